// The page records the job output writes itself: page init "Ec", paper direction "AA",
// show page "FB", page end "ED" and the coordinate matrix "Aa". Operands are big-endian,
// a float32 as its IEEE bit pattern.
#include <bit>
#include <cstdint>

#include "byte_order.h"
#include "output/kelpo_output.h"
#include "parser/record_object.h"

namespace {

// Opcode and operands of one record, assembled before the write.
struct RecordBytes {
    BYTE bytes[2 + 6 * 4];
    DWORD size = 0;

    explicit RecordBytes(const char (&opcode)[3]) {
        bytes[0] = BYTE(opcode[0]);
        bytes[1] = BYTE(opcode[1]);
        size = 2;
    }
    void u8(BYTE v) { bytes[size++] = v; }
    void i16(int16_t v) {
        kav_put_u16be(bytes, size, uint16_t(v));
        size += 2;
    }
    void f32(float v) {
        kav_put_u32be(bytes, size, std::bit_cast<uint32_t>(v));
        size += 4;
    }
};

int l_put(INIDRIVER* ctx, const RecordBytes& record) {
    return ctx != nullptr && _PutData(ctx, record.bytes, record.size) ? 0 : -1;
}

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
    RecordBytes record("Ec");
    record.u8(colorCode);
    record.u8(binCode);
    record.u8(paperCode);
    if (width != 0.0f || length != 0.0f) {
        record.f32(width);
        record.f32(length);
    }
    return l_put(ctx, record);
}

int parser_OutPaperDirection(INIDRIVER* ctx, DWORD direction) {
    if (direction < 1 || direction > 4)
        return -1;
    RecordBytes record("AA");
    for (int16_t v : kDirectionMatrix[direction - 1])
        record.i16(v);
    return l_put(ctx, record);
}

int parser_OutShowPage(INIDRIVER* ctx) {
    return l_put(ctx, RecordBytes("FB"));
}

int parser_OutPageEnd(INIDRIVER* ctx) {
    return l_put(ctx, RecordBytes("ED"));
}

int parser_OutCoordF(INIDRIVER* ctx, const float matrix[6]) {
    if (matrix == nullptr)
        return -1;
    RecordBytes record("Aa");
    for (int i = 0; i < 6; ++i)
        record.f32(matrix[i]);
    return l_put(ctx, record);
}
