// MMR: the two-dimensional coding of ITU-T T.6 (pass, horizontal and vertical modes
// against the line above; an all-white line before the first), with the run-length code
// tables of ITU-T T.4. 1-bits are black, the leftmost pixel is the MSB, the code is
// written MSB first and ended by EOFB, then zero bits up to a byte.
#include <cstddef>
#include <string_view>

#include "bitmap_codecs.h"

namespace qdcmp {

namespace {

struct Code {
    uint16_t run;
    std::string_view bits;
};

// T.4 Table 2: terminating codes, run lengths 0-63.
constexpr std::string_view kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr std::string_view kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// T.4 Table 3a: make-up codes, run lengths 64-1728 in steps of 64.
constexpr std::string_view kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
constexpr std::string_view kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
// T.4 Table 3b: make-up codes of both colours, run lengths 1792-2560.
constexpr std::string_view kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};
// T.6 Table 1: mode codes.
constexpr std::string_view kPass = "0001";
constexpr std::string_view kHorizontal = "001";
// Vertical modes by a1 - b1 = -3 .. 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
constexpr std::string_view kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
constexpr std::string_view kEOL = "000000000001";

constexpr uint32_t kLongestMakeUp = 2560;

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(std::string_view bits) {
        for (char bit : bits) {
            acc_ = uint8_t((acc_ << 1) | (bit == '1' ? 1 : 0));
            if (++count_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    // Zero bits up to the next byte.
    void flush() {
        if (count_ > 0)
            out_.push_back(uint8_t(acc_ << (8 - count_)));
        acc_ = 0;
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint8_t acc_ = 0;
    int count_ = 0;
};

// One run: make-up codes while it is longer than 63, then its terminating code.
void putRun(BitWriter& w, uint32_t run, int colour) {
    while (run >= 64) {
        uint32_t makeUp = run > kLongestMakeUp ? kLongestMakeUp : run & ~63u;
        if (makeUp >= 1792)
            w.put(kExtendedMakeUp[(makeUp - 1792) / 64]);
        else
            w.put(colour == 0 ? kWhiteMakeUp[makeUp / 64 - 1] : kBlackMakeUp[makeUp / 64 - 1]);
        run -= makeUp;
    }
    w.put(colour == 0 ? kWhiteTerminating[run] : kBlackTerminating[run]);
}

// A line's pixels; positions before the line are white, at or past its end never read.
struct Line {
    const uint8_t* bytes; // NULL: all white
    uint32_t width;
    int pixel(long x) const {
        if (x < 0 || bytes == nullptr)
            return 0;
        return (bytes[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // The first changing element right of x (the line's width when there is none).
    uint32_t nextChange(long x) const {
        const int from = pixel(x);
        uint32_t p = uint32_t(x + 1);
        while (p < width && pixel(p) == from)
            ++p;
        return p;
    }
    // The first changing element right of a0 whose colour is opposite to colour.
    uint32_t nextChangeOfColour(long a0, int colour) const {
        uint32_t p = nextChange(a0);
        if (p < width && pixel(p) == colour)
            p = nextChange(p);
        return p;
    }
};

void encodeLine(BitWriter& w, const Line& coding, const Line& reference) {
    const uint32_t width = coding.width;
    long a0 = -1;
    int colour = 0;
    while (a0 < long(width)) {
        // a1: the first pixel after a0 of the other colour (pixels a0..a1-1 are colour).
        uint32_t a1 = uint32_t(a0 + 1);
        while (a1 < width && coding.pixel(a1) == colour)
            ++a1;
        const uint32_t b1 = reference.nextChangeOfColour(a0, colour);
        const uint32_t b2 = b1 < width ? reference.nextChange(b1) : width;
        if (b2 < a1) {
            w.put(kPass);
            a0 = b2;
            continue;
        }
        const long d = long(a1) - long(b1);
        if (d >= -3 && d <= 3) {
            w.put(kVertical[d + 3]);
            a0 = a1;
            colour ^= 1;
            continue;
        }
        const uint32_t a2 = a1 < width ? coding.nextChange(a1) : width;
        w.put(kHorizontal);
        putRun(w, a1 - uint32_t(a0 < 0 ? 0 : a0), colour);
        putRun(w, a2 - a1, colour ^ 1);
        a0 = a2;
    }
}

} // namespace

std::vector<uint8_t> encodeMMR(const BitmapView& bitmap) {
    std::vector<uint8_t> out;
    BitWriter w(out);
    Line reference{nullptr, bitmap.widthPx};
    for (uint32_t line = 0; line < bitmap.lines; ++line) {
        const Line coding{bitmap.bits + size_t(line) * bitmap.bytesPerLine, bitmap.widthPx};
        encodeLine(w, coding, reference);
        reference = coding;
    }
    w.put(kEOL);
    w.put(kEOL);
    w.flush();
    return out;
}

} // namespace qdcmp
