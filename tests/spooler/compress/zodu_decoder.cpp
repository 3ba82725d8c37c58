/*
 * Rebuilds the pixels of a ZODU stream by reading one symbol after another with the current table.
 * A symbol leads to a difference, a run chunk, a table switch or the end code; pixels go into the
 * current line, and advance() hands completed lines to the result. The table, the reference list,
 * s_ and the pixel position carry over from code to code and across line ends, so codes can only
 * be decoded in stream order. The first failure sets the error text, which stops the main loop.
 */
#include "compress/zodu_decoder.h"

#include <algorithm>
#include <cstring>

namespace zodutest {

namespace {

// The symbol codes of tables 0 and 1 (symbols 0 to 6).
const char* const kSymbolCodes[2][7] = {
    {"10", "0", "110", "11100", "11101", "11110", "11111"},
    {"0", "10", "110", "11100", "11101", "11110", "11111"},
};

// A run length is start plus the value of the extra bits, and each group begins where the one
// before ends: "101" covers 6 to 9, "110" starts at 10.
struct RunGroup {
    const char* code;
    DWORD start;
    int extraBits;
};
const RunGroup kRunGroups[] = {
    {"00", 1, 0},      {"010", 2, 0},     {"011", 3, 0},      {"100", 4, 1},       {"101", 6, 2},
    {"110", 10, 4},    {"111000", 26, 3}, {"111001", 34, 3},  {"111010", 42, 3},   {"111011", 50, 4},
    {"111100", 66, 5}, {"111101", 98, 6}, {"111110", 162, 9}, {"111111", 674, 14},
};

struct DiffGroup {
    const char* code;
    int value; // b, or the signed value for the groups without a sign bit
    bool signBit;
    int extraBits;
};
const DiffGroup kDiffGroups[] = {
    {"000", 0, false, 0}, {"001", 1, false, 0},  {"010", -1, false, 0},
    {"011", 2, true, 1},  {"100", 4, true, 2},   {"101", 8, true, 3},
    {"110", 16, true, 5}, {"1110", 48, true, 5}, {"1111", 80, true, 6},
};

// The top of the last run group: 674 + 2^14 - 1.
constexpr DWORD kLongestChunk = 17057;
// Padding in bytes around a line, so that references may leave it without a bounds check: x - 8 at
// pixel 0 needs all 8 in front, and x + 2 at the last four-byte pixel ends 8 bytes behind the
// line.
constexpr int kBefore = 8;
constexpr int kAfter = 12;

class BitReader {
public:
    explicit BitReader(std::span<const BYTE> data) : data_(data) {}
    // 0 or 1, or -1 past the end.
    int bit() {
        if (pos_ >= data_.size() * 8)
            return -1;
        // The highest bit of a byte comes first.
        int b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    // A count of 0 succeeds with value 0 and consumes nothing, as groups without extra bits need.
    bool bits(int count, DWORD& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            int b = bit();
            if (b < 0)
                return false;
            value = (value << 1) | DWORD(b);
        }
        return true;
    }
    // Reads bits until they spell one of the codes; its index, or -1.
    template <typename Entry, size_t N, typename CodeOf> int match(const Entry (&entries)[N], CodeOf codeOf) {
        // Comparing after every bit works because no code in a table is the beginning of another.
        std::string read;
        while (read.size() < 8) {
            int b = bit();
            if (b < 0)
                return -1;
            read += char('0' + b);
            for (size_t i = 0; i < N; ++i)
                if (read == codeOf(entries[i]))
                    return int(i);
        }
        return -1;
    }
    size_t position() const { return pos_; }
    size_t size() const { return data_.size() * 8; }

private:
    std::span<const BYTE> data_;
    size_t pos_ = 0;
};

class Decoder {
public:
    Decoder(std::span<const BYTE> stream, DWORD width, DWORD bitsPerPixel, DWORD maxLines)
        : in_(stream), width_(width), maxLines_(maxLines) {
        feedBytes_ = bitsPerPixel == 8 ? 1 : bitsPerPixel == 24 ? 3 : 4;
        // A 24-bit pixel is stored in four bytes; differences leave the fourth alone and runs copy
        // it, so it stays 0xFF.
        slot_ = bitsPerPixel == 8 ? 1 : 4;
        fill_ = bitsPerPixel == 8 ? 0x00 : 0xFF;
        const size_t bytes = size_t(width) * slot_ + kBefore + kAfter;
        // The fill gives the first line something to refer to. Pixels are written inside the line
        // alone, so the padding keeps it for all lines.
        above_.assign(bytes, fill_);
        here_.assign(bytes, fill_);
    }

    Decoded run() {
        while (out_.error.empty()) {
            int symbol = in_.match(kSymbolCodes[table_], [](const char* c) { return std::string(c); });
            if (symbol < 0)
                return fail("no symbol");
            // Symbol 6 is an escape: a following 0 switches the table, 111 ends the stream.
            if (symbol == 6) {
                int b = in_.bit();
                if (b == 0) {
                    out_.codes.push_back({CodeKind::Switch, table_, 6, 0, out_.lines, x_});
                    table_ ^= 1;
                    continue;
                }
                DWORD rest = 0;
                if (b < 0 || !in_.bits(2, rest) || rest != 3)
                    return fail("bad escape");
                finish();
                break;
            }
            // Tested after the escape, since a switch or the end code may still follow the last
            // line.
            if (out_.lines >= maxLines_)
                return fail("pixels past the last line");
            if (symbol == 0)
                difference();
            else
                runChunk(symbol);
        }
        return out_;
    }

private:
    Decoded fail(const std::string& why) {
        out_.error = why + " at bit " + std::to_string(in_.position());
        return out_;
    }

    // x is signed because references left of the line start give negative values.
    BYTE* pixel(std::vector<BYTE>& line, long x) { return line.data() + kBefore + x * long(slot_); }

    // Predicts each byte from the same byte of the left pixel.
    void difference() {
        out_.codes.push_back({CodeKind::Difference, table_, 0, 1, out_.lines, x_});
        BYTE* p = pixel(here_, long(x_));
        const BYTE* left = pixel(here_, long(x_) - 1);
        for (int i = 0; i < feedBytes_; ++i) {
            int g = in_.match(kDiffGroups, [](const DiffGroup& d) { return std::string(d.code); });
            if (g < 0) {
                fail("no difference");
                return;
            }
            const DiffGroup& group = kDiffGroups[g];
            int d = group.value;
            if (group.signBit) {
                DWORD sign = 0, extra = 0;
                if (!in_.bits(1, sign) || !in_.bits(group.extraBits, extra)) {
                    fail("short difference");
                    return;
                }
                // For "1110 1 01000" this is 48 + 8 = 56, made negative; from a left byte of 0 the
                // sum wraps to 200.
                d = (group.value + int(extra)) * (sign ? -1 : 1);
            }
            p[i] = BYTE(left[i] + d);
        }
        // After a difference the next run symbol counts from the front of the list again.
        s_ = 0;
        advance();
    }

    // The reference pixel of list entry `ref` for pixel x.
    const BYTE* reference(int ref, long x) {
        // Entries 0 to 3 mean the same at every depth; the last is 8 pixels to the left for 8-bit
        // lines, but two to the right in the line above for wider pixels.
        if (slot_ == 1) {
            switch (ref) {
                case 0:
                    return pixel(here_, x - 1);
                case 1:
                    return pixel(above_, x - 1);
                case 2:
                    return pixel(above_, x);
                case 3:
                    return pixel(above_, x + 1);
                default:
                    return pixel(here_, x - 8);
            }
        }
        switch (ref) {
            case 0:
                return pixel(here_, x - 1);
            case 1:
                return pixel(above_, x - 1);
            case 2:
                return pixel(above_, x);
            case 3:
                return pixel(above_, x + 1);
            default:
                return pixel(above_, x + 2);
        }
    }

    void runChunk(int symbol) {
        // With s_ at 1 the front entry is skipped. From the initial list, symbol 2 takes position
        // 2 (the pixel above) and moves it to the front; symbol 2 straight after that takes
        // position 3 (above left).
        const int position = symbol + s_;
        if (position > 5) {
            fail("list position past 5");
            return;
        }
        int g = in_.match(kRunGroups, [](const RunGroup& r) { return std::string(r.code); });
        DWORD extra = 0;
        if (g < 0 || !in_.bits(kRunGroups[g].extraBits, extra)) {
            fail("no run length");
            return;
        }
        const DWORD n = kRunGroups[g].start + extra;
        out_.codes.push_back({CodeKind::Run, table_, symbol, n, out_.lines, x_});
        const int ref = list_[position - 1];
        // Copies pixel by pixel, since a reference in the same line may read what this run has
        // just written, and advance() may swap the lines midway. The height is checked each time
        // for the same reason.
        for (DWORD i = 0; i < n; ++i) {
            if (out_.lines >= maxLines_) {
                fail("run past the last line");
                return;
            }
            std::memcpy(pixel(here_, long(x_)), reference(ref, long(x_)), slot_);
            advance();
        }
        std::rotate(list_, list_ + position - 1, list_ + position);
        // A chunk of the longest length may be continued, so the front entry stays reachable: a
        // run of 17058 is 17057 and then 1, both with symbol 1.
        s_ = n == kLongestChunk ? 0 : 1;
    }

    void advance() {
        if (++x_ < width_)
            return;
        for (DWORD x = 0; x < width_; ++x) {
            const BYTE* p = pixel(here_, long(x));
            // Leaves out the unused fourth byte of 24-bit pixels.
            out_.pixels.insert(out_.pixels.end(), p, p + feedBytes_);
        }
        ++out_.lines;
        x_ = 0;
        // The new current line still holds older pixels, which is harmless because references into
        // it point left, to pixels already rewritten or to padding.
        std::swap(above_, here_);
    }

    // Accepts the end only at a line start, with 1-bits up to the byte boundary and no byte after
    // it.
    void finish() {
        if (x_ != 0) {
            fail("end code inside a line");
            return;
        }
        while (in_.position() % 8 != 0)
            if (in_.bit() != 1) {
                fail("stuffing not 1-bits");
                return;
            }
        if (in_.position() != in_.size())
            fail("bytes after the end code");
    }

    BitReader in_;
    DWORD width_;
    DWORD maxLines_;
    int feedBytes_;
    DWORD slot_;
    BYTE fill_;
    std::vector<BYTE> above_;
    std::vector<BYTE> here_;
    int table_ = 0;
    int s_ = 0;
    int list_[5] = {0, 2, 1, 3, 4};
    DWORD x_ = 0;
    Decoded out_;
};

} // namespace

Decoded zoduDecode(std::span<const BYTE> stream, DWORD width, DWORD bitsPerPixel, DWORD maxLines) {
    // With no width, advance() would count a line for every pixel decoded.
    if (width == 0)
        return {{}, 0, {}, "no width"};
    return Decoder(stream, width, bitsPerPixel, maxLines).run();
}

std::vector<BYTE> packBits(const std::string& bits) {
    std::vector<BYTE> out;
    int used = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        if (used == 0)
            out.push_back(0);
        out.back() = BYTE(out.back() | ((c - '0') << (7 - used)));
        used = (used + 1) % 8;
    }
    // Sets the unused low bits: "0 1000 11111 111" leaves 5 bits in the second byte, and 3 more
    // ones give 47 FF.
    if (used != 0)
        out.back() = BYTE(out.back() | ((1 << (8 - used)) - 1));
    return out;
}

} // namespace zodutest
