// The page records the job output writes itself: page init "Ec", paper direction "AA",
// show page "FB", page end "ED" and the coordinate matrix "Aa". Operands are big-endian,
// a float32 as its IEEE bit pattern.
#include "output/kelpo_output.h"
#include "output/kelpo_writer.h"

namespace {

// A record of the opcode letters as they read.
struct PageRecord : kelpo::Writer {
    PageRecord(INIDRIVER* ctx, const char (&opcode)[3]) : kelpo::Writer(ctx) {
        u8(BYTE(opcode[0]));
        u8(BYTE(opcode[1]));
    }
    int put() { return finish() ? 0 : -1; }
};

// The "AA" values of paper directions 1 to 4.
constexpr int16_t kDirectionMatrix[4][6] = {
    {1, 0, 0, -1, 0, 0},
    {-1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 0, 0},
    {0, -1, -1, 0, 0, 0},
};

} // namespace

int parser_OutPageInitF(INIDRIVER* ctx, BYTE colorCode, BYTE binCode, BYTE paperCode, float width,
                        float length) {
    if (ctx == nullptr)
        return -1;
    PageRecord record(ctx, "Ec");
    record.u8(colorCode);
    record.u8(binCode);
    record.u8(paperCode);
    if (width != 0.0f || length != 0.0f) {
        record.f32(width);
        record.f32(length);
    }
    return record.put();
}

int parser_OutPaperDirection(INIDRIVER* ctx, DWORD direction) {
    if (ctx == nullptr || direction < 1 || direction > 4)
        return -1;
    PageRecord record(ctx, "AA");
    for (int16_t v : kDirectionMatrix[direction - 1])
        record.u16(WORD(v));
    return record.put();
}

int parser_OutShowPage(INIDRIVER* ctx) {
    return ctx != nullptr ? PageRecord(ctx, "FB").put() : -1;
}

int parser_OutPageEnd(INIDRIVER* ctx) {
    return ctx != nullptr ? PageRecord(ctx, "ED").put() : -1;
}

int parser_OutCoordF(INIDRIVER* ctx, const float matrix[6]) {
    if (ctx == nullptr || matrix == nullptr)
        return -1;
    PageRecord record(ctx, "Aa");
    for (int i = 0; i < 6; ++i)
        record.f32(matrix[i]);
    return record.put();
}
