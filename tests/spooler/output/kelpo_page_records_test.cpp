// The page records that the parser makes from the page events of the stream: "Ec" with
// and without its sizes, "AA" only where the printer language has it, "Aa", "FB", "ED".
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

// Payload of 15 bytes: three single bytes, two floats and the direction. A width and length of 0
// stand for a page without sizes.
Bytes startPage(uint8_t colour, uint8_t tray, uint8_t paper, float width, float length, uint32_t direction) {
    Bytes p{colour, tray, paper};
    putF32(p, width);
    putF32(p, length);
    putU32(p, direction);
    return StreamBuilder().record(TVKOP_STARTPAGE, p).bytes();
}

// Takes signed values so that the matrices below can be written with -1, which the cast turns into
// FF FF.
Bytes be16s(std::initializer_list<int16_t> values) {
    Bytes b;
    for (int16_t v : values)
        be16(b, uint16_t(v));
    return b;
}

using KelpoPageRecordsTest = KelpoJobTest;

TEST_F(KelpoPageRecordsTest, EachPageEventGivesItsRecord) {
    // Put before each event; it adds nothing to the expected bytes.
    const Bytes open = StreamBuilder().record(TVKOP_OPEN).bytes();
    // 209.96 rounds to 210.0 at tenths, so the exact bytes of 210.0 are expected.
    Bytes sizes;
    bef(sizes, 210.0f);
    bef(sizes, 297.0f);
    // Unlike a golden row, a case names its version, because the direction record depends on it.
    struct Case {
        const char* what;
        Bytes stream;
        DWORD version;
        Bytes kelpo;
    };
    // Directions 1 to 4 each have a matrix of their own, while 0 and 5 give none. Direction 1 is
    // tried at 0x01020006 and again at 0x01020005, which marks the first version with the record.
    const Case cases[] = {
        {"no sizes, no direction", startPage(1, 2, 9, 0, 0, 0), 0x01020006, cat({op("Ec"), {1, 2, 9}})},
        {"sizes, rounded to tenths", startPage(2, 1, 9, 209.96f, 297.0f, 0), 0x01020006,
         cat({op("Ec"), {2, 1, 9}, sizes})},
        {"direction 1", startPage(1, 0, 9, 0, 0, 1), 0x01020006,
         cat({op("Ec"), {1, 0, 9}, op("AA"), be16s({1, 0, 0, -1, 0, 0})})},
        {"direction 2", startPage(1, 0, 9, 0, 0, 2), 0x01020006,
         cat({op("Ec"), {1, 0, 9}, op("AA"), be16s({-1, 0, 0, 1, 0, 0})})},
        {"direction 3", startPage(1, 0, 9, 0, 0, 3), 0x01020006,
         cat({op("Ec"), {1, 0, 9}, op("AA"), be16s({0, 1, 1, 0, 0, 0})})},
        {"direction 4", startPage(1, 0, 9, 0, 0, 4), 0x01020006,
         cat({op("Ec"), {1, 0, 9}, op("AA"), be16s({0, -1, -1, 0, 0, 0})})},
        {"direction 5 has no record", startPage(1, 0, 9, 0, 0, 5), 0x01020006, cat({op("Ec"), {1, 0, 9}})},
        {"a language without the direction record", startPage(1, 0, 9, 0, 0, 1), 0x01020005,
         cat({op("Ec"), {1, 0, 9}})},
        {"show page and end page",
         cat({StreamBuilder().record(TVKOP_SHOWPAGE).bytes(), StreamBuilder().record(TVKOP_ENDPAGE).bytes()}),
         0x01020006, cat({op("FB"), op("ED")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The open record and the event go in as one stream, so the page event meets a job that
        // has been opened.
        const Run r = run(cat({open, c.stream}), c.version);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytes, c.kelpo);
    }
}

TEST_F(KelpoPageRecordsTest, TheSetCoordinateRecordGivesTheMatrix) {
    // The six floats must come out in the same order with only their bytes turned round: no
    // rounding to tenths here, unlike the page sizes.
    Bytes p;
    for (float v : {0.12f, 0.0f, 0.0f, -0.12f, 11.5f, 830.0f})
        putF32(p, v);
    const Run r = run(cat({StreamBuilder().record(TVKOP_OPEN).bytes(),
                           StreamBuilder().record(TVKOP_SETCOORDINATE, p).bytes()}));
    Bytes matrix;
    for (float v : {0.12f, 0.0f, 0.0f, -0.12f, 11.5f, 830.0f})
        bef(matrix, v);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({op("Aa"), matrix}));
}

} // namespace
} // namespace spooltest
