// Golden KELPO bytes: stream records through the parser, the cache and the writers, for
// every layout family, in both number forms and each colour kind; and the failure of a
// record whose bytes could not all be written.
#include "color/few_color.h"
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

// One row of the table that drives the first two tests: a stream holding one record and the exact
// printer bytes it must give. A new layout is covered by adding a row; both tests then pick it up
// without further code.
struct Golden {
    // Goes into the failure trace only. Several rows share an opcode, such as "AH style 2" and "AH
    // style 6", so the name also tells the style, kind or option the row is about.
    const char* name;
    // The record as the parser takes it, little-endian, opcode and payload already joined by rec.
    Bytes stream;
    // The whole expected output, big-endian. It is empty for a record that writes nothing, and the
    // write-failure test relies on that to leave such rows out.
    Bytes kelpo;
};

// Wraps one payload as a record through a fresh StreamBuilder, so a row has to spell only the
// payload. Offsets inside a payload count from the payload's own start, not from the start of this
// result.
Bytes rec(uint16_t opcode, const Bytes& payload) {
    return StreamBuilder().record(opcode, payload).bytes();
}
// Gives a braced list the type Bytes, so that it can stand inside cat next to the other pieces. It
// serves both sides of a row, as single bytes have no byte order.
Bytes u8s(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}
// The le helpers build stream fields and the b helpers build expected output. Mixing them up in a
// row swaps the bytes: 300 is 2C 01 from le16 and 01 2C from b16.
Bytes le16(uint16_t v) {
    Bytes b;
    putU16(b, v);
    return b;
}
// Used for the offsets and byte counts of a payload as well as for values. Many of these are not
// written by the output, so a row may have an le32 with no b32 opposite it.
Bytes le32(uint32_t v) {
    Bytes b;
    putU32(b, v);
    return b;
}
// Stream side of the float layouts, which are the rows whose second letter is small, such as "Ab"
// and "Cc", and the matrices.
Bytes lef(float v) {
    Bytes b;
    putF32(b, v);
    return b;
}
// Expected side of a 16-bit value: the output must turn the bytes of the stream's field round, so
// 5 becomes 00 05.
Bytes b16(uint16_t v) {
    Bytes b;
    be16(b, v);
    return b;
}
// Expected side of a 32-bit value. Signed values pass through a cast, as in option 0x51 of "Eg",
// where -3 is expected as FF FF FF FD.
Bytes b32(uint32_t v) {
    Bytes b;
    be32(b, v);
    return b;
}
// Expected side of a float, compared bit for bit later on. A computed value must therefore be
// reached by the same arithmetic as in the output, not merely lie close to it.
Bytes bf(float v) {
    Bytes b;
    bef(b, v);
    return b;
}
// Applies one encoder to each value in order. With the same list and only le16 exchanged for b16,
// the two sides of a row show that the values are kept and just their byte order changes: {1, 2}
// is 01 00 02 00 in the stream and 00 01 00 02 in the output.
Bytes repeat(Bytes (*f)(uint16_t), std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values)
        out = cat({out, f(v)});
    return out;
}
// The float twin of repeat. Whole numbers in its list, as in {1, 2, 3, 4}, are constants that a
// float holds exactly, so the braces accept them without a narrowing error.
Bytes repeatF(Bytes (*f)(float), std::initializer_list<float> values) {
    Bytes out;
    for (float v : values)
        out = cat({out, f(v)});
    return out;
}

// A colour field of the stream: kind, four value bytes.
Bytes colour(uint8_t kind, uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0) {
    // The stream field is five bytes long for each kind, with unused value bytes left at zero. How
    // many go out is the output's choice: kind 3 with 0x80 enters as 03 80 00 00 00 and leaves
    // "AM" as 03 80.
    return {kind, b0, b1, b2, b3};
}
// Multiplies by the reciprocal instead of dividing by 255, because the two can differ in the last
// bit and the rows compare raw float bytes. The ends stay exact: 0 gives 0 and 255 gives 1.0,
// which some rows spell as 3F 80 00 00.
float by255(uint8_t v) {
    return float(v) * (1.0f / 255.0f);
}

// Builds the rows anew at each call. Offsets in the payloads must be recounted when a field is
// added: in "CP" the fields before the data take 8 + 1 + 12 + 4 + 4 = 29 bytes, hence le32(29). In
// "DF" two offsets are used, 20 for the advance and 22 for the glyph block, since the advance
// takes two bytes. These offsets are not written, and the output places the parts in its own
// order: "DD" sends the advance 12 before the text length 4, though the stream gives the length
// first.
std::vector<Golden> goldenTable() {
    // Scale for the one signed colour value, in "An kind 2". Its stream bytes 01 FF FF FF read
    // little-endian as 0xFFFFFF01, which is -255 as a signed number, so the float expected is -255
    // * k. The other kinds of "An" scale each byte by itself.
    const float k = 1.0f / 255.0f;
    // Rows worth knowing before a change: "DC L=5" keeps the length 5 in the output but sends only
    // the codes 0x41 and 0x3042, dropping the odd byte 0x7A. "Eg" moves the name from the end of
    // the payload to just after the count, one byte a character. Its option 0x51 cuts floats
    // toward zero, 2.7 to 2 and -3.9 to -3, while another second byte, 0x10, sends no values after
    // it. "EP" with kind 15 goes out as 0.
    return {
        {"FF", rec(letter("FF"), u8s({5})), cat({op("FF"), u8s({5})})},
        {"AI", rec(letter("AI"), u8s({1})), cat({op("AI"), u8s({1})})},
        {"AB", rec(letter("AB"), repeat(le16, {1, 2, 300, 0xFFFE})),
         cat({op("AB"), repeat(b16, {1, 2, 300, 0xFFFE})})},
        {"Ab", rec(letter("Ab"), repeatF(lef, {1.5f, 2, 3, 4})),
         cat({op("Ab"), repeatF(bf, {1.5f, 2, 3, 4})})},
        {"AC", rec(letter("AC"), {}), op("AC")},
        {"AD", rec(letter("AD"), le16(5)), cat({op("AD"), b16(5)})},
        {"Ad", rec(letter("Ad"), lef(1.5f)), cat({op("Ad"), u8s({0x3F, 0xC0, 0, 0})})},
        {"AE", rec(letter("AE"), u8s({2})), cat({op("AE"), u8s({2})})},
        {"AF", rec(letter("AF"), u8s({3})), cat({op("AF"), u8s({3})})},
        {"AG", rec(letter("AG"), u8s({10})), cat({op("AG"), u8s({10})})},
        {"Ag", rec(letter("Ag"), lef(10.25f)), cat({op("Ag"), bf(10.25f)})},
        // Style 2: three bytes, whatever the dash fields hold.
        {"AH style 2", rec(letter("AH"), cat({u8s({2}), le16(0), u8s({0}), le32(8)})),
         cat({op("AH"), u8s({2})})},
        {"AH style 6", rec(letter("AH"), cat({u8s({6}), le16(3), u8s({2}), le32(8), le16(10), le16(20)})),
         cat({op("AH"), u8s({6}), b16(3), u8s({2}), b16(10), b16(20)})},
        {"Ah style 6", rec(letter("Ah"), cat({u8s({6}), lef(1.0f), u8s({1}), le32(10), lef(2.0f)})),
         cat({op("Ah"), u8s({6}), bf(1.0f), u8s({1}), bf(2.0f)})},
        {"Ah style 1", rec(letter("Ah"), cat({u8s({1}), lef(0), u8s({0}), le32(10)})),
         cat({op("Ah"), u8s({1})})},
        {"AJ", rec(letter("AJ"), u8s({2})), cat({op("AJ"), u8s({2})})},
        {"AK", rec(letter("AK"), u8s({3})), cat({op("AK"), u8s({3})})},
        {"AL", rec(letter("AL"), cat({u8s({2}), le32(204)})), cat({op("AL"), u8s({2}), b32(204)})},
        {"AR", rec(letter("AR"), {}), op("AR")},
        {"BA", rec(letter("BA"), {}), op("BA")},
        {"BB", rec(letter("BB"), repeat(le16, {7, 0x8000})), cat({op("BB"), repeat(b16, {7, 0x8000})})},
        {"Bb", rec(letter("Bb"), repeatF(lef, {0.5f, -2})), cat({op("Bb"), repeatF(bf, {0.5f, -2})})},
        {"BC", rec(letter("BC"), {}), op("BC")},
        {"BD", rec(letter("BD"), {}), op("BD")},
        // The deltas pass unchanged; their byte count is not written.
        {"B0", rec(letter("B0"), cat({le16(2), le32(3), le32(10), u8s({0x01, 0x82, 0x05})})),
         cat({op("B0"), b16(2), u8s({0x01, 0x82, 0x05})})},
        {"BP", rec(letter("BP"), cat({le16(2), le32(6), repeat(le16, {1, 2, 3, 4})})),
         cat({op("BP"), b16(2), repeat(b16, {1, 2, 3, 4})})},
        {"Bp", rec(letter("Bp"), cat({le16(1), le32(6), repeatF(lef, {1.25f, 2.5f})})),
         cat({op("Bp"), b16(1), repeatF(bf, {1.25f, 2.5f})})},
        {"BU", rec(letter("BU"), cat({le16(1), le32(6), repeat(le16, {1, 2, 3, 4, 5, 6})})),
         cat({op("BU"), b16(1), repeat(b16, {1, 2, 3, 4, 5, 6})})},
        {"Bu", rec(letter("Bu"), cat({le16(1), le32(6), repeatF(lef, {1, 2, 3, 4, 5, 6.5f})})),
         cat({op("Bu"), b16(1), repeatF(bf, {1, 2, 3, 4, 5, 6.5f})})},
        {"BV", rec(letter("BV"), repeat(le16, {3, 4})), cat({op("BV"), repeat(b16, {3, 4})})},
        {"Bv", rec(letter("Bv"), repeatF(lef, {3, 4})), cat({op("Bv"), repeatF(bf, {3, 4})})},
        {"CC", rec(letter("CC"), repeat(le16, {1, 2, 3, 4, 5, 6})),
         cat({op("CC"), repeat(b16, {1, 2, 3, 4, 5, 6})})},
        {"Cc", rec(letter("Cc"), repeatF(lef, {1, 2, 3, 4, 5, 6})),
         cat({op("Cc"), repeatF(bf, {1, 2, 3, 4, 5, 6})})},
        {"CG", rec(letter("CG"), repeat(le16, {1, 2, 3, 4})), cat({op("CG"), repeat(b16, {1, 2, 3, 4})})},
        {"Cg", rec(letter("Cg"), repeatF(lef, {1, 2, 3, 4})), cat({op("Cg"), repeatF(bf, {1, 2, 3, 4})})},
        {"CP",
         rec(letter("CP"), cat({repeat(le16, {1, 2, 8, 2}), u8s({1}), repeat(le16, {1, 0, 0, 1, 5, 6}),
                                le32(2), le32(29), u8s({0xAA, 0x55})})),
         cat({op("CP"), repeat(b16, {1, 2, 8, 2}), u8s({1}), repeat(b16, {1, 0, 0, 1, 5, 6}), b32(2),
              u8s({0xAA, 0x55})})},
        {"Cp",
         rec(letter("Cp"), cat({repeatF(lef, {1, 2}), le16(8), le16(1), u8s({0}),
                                repeatF(lef, {1, 0, 0, 1, 5, 6}), le32(1), le32(45), u8s({0xF0})})),
         cat({op("Cp"), repeatF(bf, {1, 2}), b16(8), b16(1), u8s({0}), repeatF(bf, {1, 0, 0, 1, 5, 6}),
              b32(1), u8s({0xF0})})},
        {"DA", rec(letter("DA"), le16(0x0103)), cat({op("DA"), b16(0x0103)})},
        {"DB", rec(letter("DB"), repeat(le16, {1, 2, 3, 4, 5, 6})),
         cat({op("DB"), repeat(b16, {1, 2, 3, 4, 5, 6})})},
        {"Db", rec(letter("Db"), repeatF(lef, {1, 2, 3, 4, 5, 6})),
         cat({op("Db"), repeatF(bf, {1, 2, 3, 4, 5, 6})})},
        // A text length of 5 bytes writes two character codes.
        {"DC L=5",
         rec(letter("DC"), cat({le16(1), le16(2), u8s({1}), le16(10), le16(5), le32(13), le16(0x41),
                                le16(0x3042), u8s({0x7A})})),
         cat({op("DC"), b16(1), b16(2), u8s({1}), b16(10), b16(5), b16(0x41), b16(0x3042)})},
        {"Dc", rec(letter("Dc"), cat({lef(1), lef(2), u8s({2}), lef(0.5f), le16(2), le32(19), le16(0x42)})),
         cat({op("Dc"), bf(1), bf(2), u8s({2}), bf(0.5f), b16(2), b16(0x42)})},
        {"DD",
         rec(letter("DD"), cat({le16(1), le16(2), u8s({1}), le16(1), le32(17), le16(4), le32(19), le16(12),
                                le16(0x41), le16(0x42)})),
         cat({op("DD"), b16(1), b16(2), u8s({1}), b16(1), b16(12), b16(4), b16(0x41), b16(0x42)})},
        {"Dd",
         rec(letter("Dd"),
             cat({lef(1), lef(2), u8s({1}), le16(1), le32(21), le16(2), le32(25), lef(7.5f), le16(0x43)})),
         cat({op("Dd"), bf(1), bf(2), u8s({1}), b16(1), bf(7.5f), b16(2), b16(0x43)})},
        // Kind 3 carries two advances, any other one; then the glyph count and the block.
        {"DE kind 3",
         rec(letter("DE"), cat({le16(1), le16(2), u8s({3}), le16(4), le16(5), le16(1), le32(19), le32(4),
                                u8s({0x00, 0x00, 0x00, 0x08})})),
         cat({op("DE"), b16(1), b16(2), u8s({3}), b16(4), b16(5), b16(1), u8s({0x00, 0x00, 0x00, 0x08})})},
        {"DE kind 1",
         rec(letter("DE"), cat({le16(1), le16(2), u8s({1}), le16(4), le16(0), le16(1), le32(19), le32(4),
                                u8s({0x00, 0x00, 0x00, 0x08})})),
         cat({op("DE"), b16(1), b16(2), u8s({1}), b16(4), b16(1), u8s({0x00, 0x00, 0x00, 0x08})})},
        {"De kind 3",
         rec(letter("De"),
             cat({lef(1), lef(2), u8s({3}), lef(4), lef(5), le16(1), le32(27), le32(4), u8s({1, 2, 3, 4})})),
         cat({op("De"), bf(1), bf(2), u8s({3}), bf(4), bf(5), b16(1), u8s({1, 2, 3, 4})})},
        {"De kind 2",
         rec(letter("De"),
             cat({lef(1), lef(2), u8s({2}), lef(4), le32(0), le16(1), le32(27), le32(4), u8s({1, 2, 3, 4})})),
         cat({op("De"), bf(1), bf(2), u8s({2}), bf(4), b16(1), u8s({1, 2, 3, 4})})},
        {"DF",
         rec(letter("DF"), cat({le16(1), le16(2), u8s({1, 1}), le16(1), le32(20), le32(22), le32(4), le16(9),
                                u8s({9, 8, 7, 6})})),
         cat({op("DF"), b16(1), b16(2), u8s({1, 1}), b16(1), b16(9), u8s({9, 8, 7, 6})})},
        {"Df",
         rec(letter("Df"), cat({lef(1), lef(2), u8s({1, 2}), le16(1), le32(24), le32(28), le32(4), lef(9),
                                u8s({9, 8, 7, 6})})),
         cat({op("Df"), bf(1), bf(2), u8s({1, 2}), b16(1), bf(9), u8s({9, 8, 7, 6})})},
        // An outline glyph: never compressed.
        {"DL", rec(letter("DL"), cat({le16(3), le32(8), le32(10), u8s({0, 0, 0, 8, 0, 0, 0, 0})})),
         cat({op("DL"), b16(3), u8s({0, 0, 0, 8, 0, 0, 0, 0})})},
        {"DH", rec(letter("DH"), cat({le32(0x40), le32(4), le32(12), u8s({0, 0, 0, 4})})),
         cat({op("DH"), b32(0x40), u8s({0, 0, 0, 4})})},
        {"DM", rec(letter("DM"), repeat(le16, {1, 2, 3})), cat({op("DM"), repeat(b16, {1, 2, 3})})},
        {"Dm", rec(letter("Dm"), cat({lef(1), lef(2), le16(3)})), cat({op("Dm"), bf(1), bf(2), b16(3)})},
        {"DN", rec(letter("DN"), repeat(le16, {1, 2})), cat({op("DN"), repeat(b16, {1, 2})})},
        {"DI", rec(letter("DI"), cat({le16(1), le16(2), le32(0x80)})),
         cat({op("DI"), b16(1), b16(2), b32(0x80)})},
        {"Di", rec(letter("Di"), cat({lef(1), lef(2), le32(0x80)})),
         cat({op("Di"), bf(1), bf(2), b32(0x80)})},
        {"DJ", rec(letter("DJ"), cat({le32(1), le32(2)})), cat({op("DJ"), b32(1), b32(2)})},
        {"FE", rec(letter("FE"), u8s({0x11})), cat({op("FE"), u8s({0x11})})},
        {"FI", rec(letter("FI"), u8s({2})), cat({op("FI"), u8s({2})})},
        {"FA", rec(letter("FA"), cat({u8s({1}), le16(300)})), cat({op("FA"), u8s({1}), b16(300)})},
        {"Fa", rec(letter("Fa"), cat({u8s({1}), lef(300)})), cat({op("Fa"), u8s({1}), bf(300)})},
        // Colours: the use byte of AM is not written; kind 1 and 2 four bytes, 3 one, others three.
        {"AM kind 4", rec(letter("AM"), cat({u8s({1, 2}), colour(4, 1, 2, 3)})),
         cat({op("AM"), u8s({2, 4, 1, 2, 3})})},
        {"AM kind 3", rec(letter("AM"), cat({u8s({1, 1}), colour(3, 0x80)})),
         cat({op("AM"), u8s({1, 3, 0x80})})},
        {"AM kind 1", rec(letter("AM"), cat({u8s({0, 1}), colour(1, 1, 2, 3, 4)})),
         cat({op("AM"), u8s({1, 1, 1, 2, 3, 4})})},
        {"AM kind 2", rec(letter("AM"), cat({u8s({0, 2}), colour(2, 0xFF, 0xFF, 0xFF, 0xFF)})),
         cat({op("AM"), u8s({2, 2, 0xFF, 0xFF, 0xFF, 0xFF})})},
        {"AN kind 3", rec(letter("AN"), cat({le16(1), le16(2), u8s({2}), colour(3, 0x40), u8s({5})})),
         cat({op("AN"), b16(1), b16(2), u8s({2, 3, 0x40, 5})})},
        {"AN kind 4", rec(letter("AN"), cat({le16(1), le16(2), u8s({1}), colour(4, 9, 8, 7), u8s({6})})),
         cat({op("AN"), b16(1), b16(2), u8s({1, 4, 9, 8, 7, 6})})},
        {"An kind 2",
         rec(letter("An"), cat({lef(1), lef(2), u8s({2}), colour(2, 0x01, 0xFF, 0xFF, 0xFF), u8s({5})})),
         cat({op("An"), bf(1), bf(2), u8s({2, 2}), bf(-255.0f * k), u8s({5})})},
        {"An kind 1", rec(letter("An"), cat({lef(1), lef(2), u8s({1}), colour(1, 0, 51, 255, 1), u8s({5})})),
         cat({op("An"), bf(1), bf(2), u8s({1, 1}), bf(0), bf(by255(51)), u8s({0x3F, 0x80, 0, 0}),
              bf(by255(1)), u8s({5})})},
        {"An kind 3", rec(letter("An"), cat({lef(1), lef(2), u8s({1}), colour(3, 255), u8s({5})})),
         cat({op("An"), bf(1), bf(2), u8s({1, 3}), u8s({0x3F, 0x80, 0, 0}), u8s({5})})},
        {"An kind 4", rec(letter("An"), cat({lef(1), lef(2), u8s({1}), colour(4, 0, 128, 255), u8s({5})})),
         cat({op("An"), bf(1), bf(2), u8s({1, 4}), bf(0), bf(by255(128)), bf(1.0f), u8s({5})})},
        {"AO kind 3",
         rec(letter("AO"), cat({le16(1), le16(2), u8s({1}), colour(3, 0x7F), u8s({1}), le16(9), le16(2),
                                le32(19), u8s({0x80, 0x00, 0x7F, 0x80})})),
         cat({op("AO"), b16(1), b16(2), u8s({1, 3, 0x7F, 1}), b16(9), b16(2),
              u8s({0x80, 0x00, 0x7F, 0x80})})},
        {"Ao kind 3",
         rec(letter("Ao"), cat({lef(1), lef(2), u8s({2}), colour(3, 0xFF), u8s({1}), le16(8), le16(1),
                                le32(23), u8s({0xC3})})),
         cat({op("Ao"), bf(1), bf(2), u8s({2, 3}), bf(1.0f), u8s({1}), b16(8), b16(1), u8s({0xC3})})},
        {"Ao kind 4",
         rec(letter("Ao"), cat({lef(1), lef(2), u8s({2}), colour(4, 255, 0, 255), u8s({1}), le16(8), le16(1),
                                le32(23), u8s({0xC3})})),
         cat({op("Ao"), bf(1), bf(2), u8s({2, 4}), bf(1.0f), bf(0), bf(1.0f), u8s({1}), b16(8), b16(1),
              u8s({0xC3})})},
        {"AP",
         rec(letter("AP"), cat({le16(1), le16(2), u8s({2, 4, 8}), le16(1), le16(1), u8s({1}), le32(3),
                                le32(20), u8s({1, 2, 3})})),
         cat({op("AP"), b16(1), b16(2), u8s({2, 4, 8}), b16(1), b16(1), u8s({1}), b32(3), u8s({1, 2, 3})})},
        {"Ap",
         rec(letter("Ap"), cat({lef(1), lef(2), u8s({1, 3, 8}), le16(2), le16(1), u8s({1}), le32(2), le32(24),
                                u8s({7, 8})})),
         cat({op("Ap"), bf(1), bf(2), u8s({1, 3, 8}), b16(2), b16(1), u8s({1}), b32(2), u8s({7, 8})})},
        {"AQ kind 4", rec(letter("AQ"), cat({u8s({1, 2}), colour(4, 4, 5, 6)})),
         cat({op("AQ"), u8s({1, 2, 4, 4, 5, 6})})},
        {"AQ kind 3", rec(letter("AQ"), cat({u8s({2, 1}), colour(3, 9)})),
         cat({op("AQ"), u8s({2, 1, 3, 9})})},
        // Matrices: the stream's Aa and the geometric transform are both written as "Aa".
        {"Aa", rec(TVKOP_Aa, repeatF(lef, {1, 0, 0, 1, 10, 20})),
         cat({op("Aa"), repeatF(bf, {1, 0, 0, 1, 10, 20})})},
        {"0xFDFF", rec(0xFDFF, repeatF(lef, {0, 1, -1, 0, 5, 6})),
         cat({op("Aa"), repeatF(bf, {0, 1, -1, 0, 5, 6})})},
        // Control records that write nothing.
        {"0xFEFF", rec(0xFEFF, Bytes(8, 1)), {}},
        // Forms.
        {"EE", rec(TVKOP_EE, cat({le16(2), u8s({'A', 'B'})})), cat({op("EE"), b16(2), u8s({'A', 'B'})})},
        {"EH", rec(TVKOP_EH, cat({le16(1), le16(3), u8s({'X', 'Y', 'Z'})})),
         cat({op("EH"), b16(1), b16(3), u8s({'X', 'Y', 'Z'})})},
        {"Eg 3 characters",
         rec(TVKOP_Eg, cat({le16(3), repeatF(lef, {1, 0, 0, 1, 0, 0}), zeros(10), utf16le(u"abc")})),
         cat({op("Eg"), b16(3), u8s({'a', 'b', 'c'}), repeatF(bf, {1, 0, 0, 1, 0, 0}), u8s({0})})},
        {"Eg option 0x51",
         rec(TVKOP_Eg, cat({le16(1), repeatF(lef, {1, 0, 0, 1, 0, 0}), u8s({2, 0x51}), lef(2.7f), lef(-3.9f),
                            zeros(0), utf16le(u"f")})),
         cat({op("Eg"), b16(1), u8s({'f'}), repeatF(bf, {1, 0, 0, 1, 0, 0}), u8s({2, 0x51}), b32(2),
              b32(uint32_t(-3))})},
        {"Eg option 2 other",
         rec(TVKOP_Eg,
             cat({le16(1), repeatF(lef, {1, 0, 0, 1, 0, 0}), u8s({2, 0x10}), zeros(8), utf16le(u"f")})),
         cat({op("Eg"), b16(1), u8s({'f'}), repeatF(bf, {1, 0, 0, 1, 0, 0}), u8s({2, 0x10})})},
        {"EP kind 15", rec(TVKOP_EP, cat({u8s({15}), zeros(5)})), cat({op("EP"), u8s({0})})},
    };
}

using KelpoOutputTest = KelpoJobTest;

// Runs each row as a job of its own, so that an expected value holds the bytes of one record and a
// wrong row can't shift the next.
TEST_F(KelpoOutputTest, GoldenBytesOfEveryLayoutFamily) {
    for (const Golden& g : goldenTable()) {
        // Both checks below let the loop go on after a failure, so one run may report several
        // rows; the trace tells them apart.
        SCOPED_TRACE(g.name);
        const Run r = run(g.stream);
        // Checked apart from the bytes, because a job could write the right output and still
        // answer failure. For the row that writes nothing, this also shows that the record was
        // accepted.
        EXPECT_TRUE(r.ok);
        // Compares the full vectors, so surplus bytes at the end fail as well as missing or
        // changed ones.
        EXPECT_EQ(r.bytes, g.kelpo);
    }
}

// Every output operation answers failure as soon as a write fails, "EE", "EH" and "Eg"
// included, and the job fails; the bytes written before stay written.
TEST_F(KelpoOutputTest, AFailedWriteFailsTheRecordAndTheJob) {
    for (const Golden& g : goldenTable()) {
        // A record without output has no write that could fail. Its size is also 0, and size() - 1
        // below would wrap round to a huge limit.
        if (g.kelpo.empty())
            continue;
        SCOPED_TRACE(g.name);
        // The two ends of the range: a limit of 0 makes the very first write fail, and size() - 1
        // leaves just the last byte without room. For "AD", which writes four bytes, the limits
        // are 0 and 3. The second one catches an operation that ignores the result of its last
        // write.
        for (size_t failAfter : {size_t(0), g.kelpo.size() - 1}) {
            // The version has to be named here only because the byte limit is the argument after
            // it.
            const Run r = run(g.stream, 0x01020006, failAfter);
            EXPECT_FALSE(r.ok) << "failing after " << failAfter << " bytes";
            // An upper bound and not an equality: when a field of several bytes meets the limit,
            // the test leaves open whether a part of it is kept.
            EXPECT_LE(r.bytes.size(), failAfter);
            // What did arrive must be the beginning of the normal output. With a limit of 0 the
            // range is empty and the check holds by itself.
            EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), g.kelpo.begin()));
        }
    }
}

// The Part lets "EE", "EH" and "Eg" answer success when their writes fail, which would
// leave the printer a stream without the record while later records still go out.
TEST_F(KelpoOutputTest, FormRecordWriteFailuresAreNoLongerAnsweredAsSuccess) {
    // The same payloads as in the table. Their outputs are 6, 9 and 32 bytes long, so the limits
    // tried below, 5 at most, stop each of them before its end.
    const Bytes records[] = {
        rec(TVKOP_EE, cat({le16(2), u8s({'A', 'B'})})),
        rec(TVKOP_EH, cat({le16(1), le16(3), u8s({'X', 'Y', 'Z'})})),
        rec(TVKOP_Eg, cat({le16(3), repeatF(lef, {1, 0, 0, 1, 0, 0}), zeros(10), utf16le(u"abc")})),
    };
    for (const Bytes& record : records) {
        // There are no row names here, so the record's first two bytes serve as the trace.
        SCOPED_TRACE(std::string(record.begin(), record.begin() + 2));
        // The control run without a limit: the record itself is good, so a failure in the loop
        // below can come only from the limit.
        EXPECT_TRUE(run(record).ok);
        // The limits fall on different writes: 0 on the opcode, 2 right after it, 4 after the
        // first 16-bit count, and 5 one byte later. For "EE" 5 is one short of the whole record;
        // for "EH" it lies inside the second count.
        for (size_t failAfter : {0, 2, 4, 5})
            EXPECT_FALSE(run(record, 0x01020006, failAfter).ok) << failAfter;
    }
}

// The count written and the bytes that follow it must agree even when the name does not fit, or
// whoever reads the output would take matrix bytes for name characters.
TEST_F(KelpoOutputTest, FormNameLongerThanItsBufferIsPaddedWithZeros) {
    // 300 characters against room for 256, so that 44 are lost.
    const std::u16string name(300, u'n');
    const Run r =
        run(rec(TVKOP_Eg, cat({le16(300), repeatF(lef, {1, 0, 0, 1, 0, 0}), zeros(10), utf16le(name)})));
    // Fatal, since comparing the bytes of a failed job would only add noise.
    ASSERT_TRUE(r.ok);
    // The count stays 300, and 256 letters plus 44 zeros make up those 300 bytes. The matrix and
    // the option byte then follow at the place the count promises, for 2 + 2 + 300 + 24 + 1 = 329
    // bytes in all.
    const Bytes expected =
        cat({op("Eg"), b16(300), Bytes(256, 'n'), Bytes(44, 0), repeatF(bf, {1, 0, 0, 1, 0, 0}), u8s({0})});
    EXPECT_EQ(r.bytes, expected);
}

// A count or a fixed layout that asks for more than the payload holds must end in failure instead
// of a read beyond the record. "EE" claims 5 characters and has 1.
TEST_F(KelpoOutputTest, RecordsShorterThanTheirLayoutFailTheJob) {
    // A form name count beyond the payload, and a matrix record cut short.
    EXPECT_FALSE(run(rec(TVKOP_EE, cat({le16(5), u8s({'A'})}))).ok);
    // The length is the second count in "EH": 9 characters claimed, 1 present.
    EXPECT_FALSE(run(rec(TVKOP_EH, cat({le16(1), le16(9), u8s({'A'})}))).ok);
    // The name length is counted in characters, two bytes each here: 4 claimed need 8 bytes, and
    // "ab" gives 4.
    EXPECT_FALSE(
        run(rec(TVKOP_Eg, cat({le16(4), repeatF(lef, {1, 0, 0, 1, 0, 0}), zeros(10), utf16le(u"ab")}))).ok);
    // Five floats are 20 bytes, while the matrix needs six, or 24.
    EXPECT_FALSE(run(rec(0xFDFF, repeatF(lef, {1, 0, 0, 1, 0}))).ok);
    // The full payload is seven bytes, two and then the five of the colour field. This one stops
    // right after the colour kind.
    EXPECT_FALSE(run(rec(letter("AM"), u8s({1, 1, 4}))).ok);
}

// ---- the few-colour give-up after JPEG image data ------------------------------------

Bytes imageHead(bool isFloat, uint8_t kind, uint8_t method, uint32_t dataLength) {
    // The two forms differ only in the first eight values, 16 bytes against 32. The two counts
    // after them stay 16-bit in both.
    Bytes head = isFloat ? cat({repeatF(lef, {1, 2, 1, 0, 0, 1, 0, 0}), le16(1), le16(1)})
                         : cat({repeat(le16, {1, 2, 1, 0, 0, 1, 0, 0}), le16(1), le16(1)});
    // Fixed part of the head, which brings it to 58 bytes in the 16-bit form and 74 in the float
    // form. It describes an image with neither mask nor palette, so those lengths are zero. Only
    // the colour kind, the method and the data length vary between the tests.
    head = cat({head, u8s({1, 0}), le32(0), u8s({2, kind, 8}), le16(0), le16(0), le32(0), u8s({1, 8, method}),
                le32(dataLength), le32(0), le32(0), le16(0), le32(0)});
    return head;
}

// Besides the data, this fixes which head fields are left out when there is no mask and no
// palette.
TEST_F(KelpoOutputTest, ImagesInBothFormsCarryTheirDataAfterTheHead) {
    // Three bytes, matching the data length passed to imageHead in both runs; the two must be
    // changed together.
    const Bytes data{0x10, 0x20, 0x30};
    const Run q = run(rec(letter("CQ"), cat({imageHead(false, 4, 1, 3), data})));
    ASSERT_TRUE(q.ok);
    // After the ten 16-bit values come 1, 2, the colour kind 4, then 1, 8 and the method 1. The
    // zero fields for mask and palette do not appear, nor does the 8 that follows the kind in the
    // stream.
    EXPECT_EQ(q.bytes, cat({op("CQ"), repeat(b16, {1, 2, 1, 0, 0, 1, 0, 0, 1, 1}), u8s({1, 2, 4, 1, 8, 1}),
                            b32(3), data}));
    const Run f = run(rec(letter("Cq"), cat({imageHead(true, 3, 1, 3), data})));
    ASSERT_TRUE(f.ok);
    // The eight values are floats here, but the two counts after them remain 16-bit. Everything
    // behind them matches the other form apart from the colour kind, 3 instead of 4.
    EXPECT_EQ(f.bytes, cat({op("Cq"), repeatF(bf, {1, 2, 1, 0, 0, 1, 0, 0}), b16(1), b16(1),
                            u8s({1, 2, 3, 1, 8, 1}), b32(3), data}));
}

// The image tail: the mask fields, the data fields with the palette inside, then the
// mask bytes and the data bytes.
TEST_F(KelpoOutputTest, AnImageWithMaskAndPaletteKeepsTheTailOrder) {
    // Built by hand because imageHead leaves out mask and palette. The le32(2) is the mask's byte
    // count, the pair of 3s belongs to the palette, and le32(4) is the data's byte count.
    Bytes head =
        cat({repeat(le16, {1, 2, 1, 0, 0, 1, 0, 0, 4, 1}), u8s({2, 0}), le32(2), u8s({2, 8, 8}), le16(3),
             le16(3), le32(0), u8s({1, 8, 1}), le32(4), le32(0), le32(0), le16(0), le32(0)});
    // Guards the hand-built head: a field of the wrong width would shift everything after it and
    // make the later comparison hard to read.
    ASSERT_EQ(head.size(), 58u);
    // Sizes 2, 3 and 4, all different and equal to the lengths in the head, so that parts swapped
    // in the output can't pass unnoticed.
    const Bytes mask{0xF0, 0x0F}, palette{0, 128, 255}, data{0, 1, 2, 1};
    // 0x0101FFFF is the last value below the 0x01020000 of the second run, so the two runs
    // together pin the exact version at which the palette moves out of the image.
    const Run r = run(rec(letter("CQ"), cat({head, mask, palette, data})), 0x0101FFFF);
    ASSERT_TRUE(r.ok);
    // The stream has mask, palette, data after the head. The output puts the palette straight
    // after its two counts, inside the head, and keeps mask and data for the end.
    EXPECT_EQ(r.bytes, cat({op("CQ"), repeat(b16, {1, 2, 1, 0, 0, 1, 0, 0, 4, 1}), u8s({2, 0}), b32(2),
                            u8s({2, 8, 8}), b16(3), b16(3), palette, u8s({1, 8, 1}), b32(4), mask, data}));
    // A later version sends the palette first and the image names kind 15.
    const Run v = run(rec(letter("CQ"), cat({head, mask, palette, data})), 0x01020000);
    // The same stream must also be accepted at the higher version; only the output differs.
    ASSERT_TRUE(v.ok);
    // The palette leaves first in an "AV" record, with its counts. In the image, kind 15 then
    // stands in place of 8, and the palette counts and bytes are gone from the head.
    EXPECT_EQ(v.bytes, cat({op("AV"), u8s({8, 8}), b16(3), b16(3), palette, op("CQ"),
                            repeat(b16, {1, 2, 1, 0, 0, 1, 0, 0, 4, 1}), u8s({2, 0}), b32(2),
                            u8s({2, 15, 1, 8, 1}), b32(4), mask, data}));
}

// Follows the state inside an open job instead of the output bytes, so it uses begin, feed and end
// in place of run.
TEST_F(KelpoOutputTest, JpegImageDataGivesUpThePageColourCountInBothForms) {
    for (bool isFloat : {false, true}) {
        SCOPED_TRACE(isFloat ? "Cq" : "CQ");
        // Method 4 must clear the active state and method 1 must leave it alone. Without the
        // second case, code that gave up after each image would pass.
        for (uint8_t method : {uint8_t(4), uint8_t(1)}) {
            // A new job for each combination, so that a state cleared in one pass can't be
            // mistaken for the result of the next.
            INIDRIVER* job = begin();
            ASSERT_NE(job, nullptr);
            FewColorInfo info;
            // The state has to start out active, or the check after the image would hold for
            // method 4 whatever the output did.
            ASSERT_EQ(fewColor_init(&info, 1, 4, 0), 0);
            // Planted after begin and before the image is fed. It is copied as bytes because the
            // job holds this state in a plain storage area and not as a FewColorInfo.
            std::memcpy(job->pageCtrl.receiverState, &info, sizeof info);
            // The two data bytes match the length 2 given to imageHead. The result is checked so
            // that a refused record isn't taken for one that left the state unchanged.
            ASSERT_TRUE(feed(rec(isFloat ? letter("Cq") : letter("CQ"),
                                 cat({imageHead(isFloat, 5, method, 2), u8s({0xFF, 0xD8})}))));
            // Read back while the job is still open, as job is not to be used after end().
            std::memcpy(&info, job->pageCtrl.receiverState, sizeof info);
            // For method 4 active must be 0, for method 1 it must still be set.
            EXPECT_EQ(info.active != 0, method != 4) << "method " << int(method);
            // Closes the job before the next pass begins another.
            end();
        }
    }
}

} // namespace
} // namespace spooltest
