// MMR: the two-dimensional coding of ITU-T T.6 (pass, horizontal and vertical modes
// against the line above; an all-white line before the first), with the run-length code
// tables of ITU-T T.4. 1-bits are black, the leftmost pixel is the MSB, the code is
// written MSB first and ended by EOFB, then zero bits up to a byte.
#include <cstddef>
#include <string_view>

#include "bitmap_codecs.h"
#include "t4_codes.h"

namespace qdcmp {

namespace {

struct Code {
    uint16_t run;
    std::string_view bits;
};

using t4::kBlackMakeUp;
using t4::kBlackTerminating;
using t4::kExtendedMakeUp;
using t4::kWhiteMakeUp;
using t4::kWhiteTerminating;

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
