// Decoders of the compressed image data of KELPO. Every count is checked against the
// data before it is used: a code that would place pixels past a line, a line past the
// image or a read past the data ends the decoding with the reason.
#include "kelpo_decode.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "t4_codes.h"

namespace kavkelpo {

namespace {

// No decoded image is larger: a page of 600 dpi colour is about 100 MiB.
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 30;

// Bits most significant first. Peeking past the data reads 0-bits; taking them fails.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data), left_(uint64_t(data.size()) * 8) {}

    // The next n bits (0 to 32) without taking them.
    uint32_t peek(unsigned n) {
        if (n == 0)
            return 0;
        if (count_ < n)
            fill();
        return uint32_t(cache_ >> (64 - n));
    }
    // Takes n bits; false when fewer remain.
    bool skip(unsigned n) {
        if (left_ < n)
            return false;
        if (count_ < n)
            fill();
        cache_ <<= n;
        count_ -= n;
        left_ -= n;
        return true;
    }
    bool take(unsigned n, uint32_t& value) {
        value = peek(n);
        return skip(n);
    }
    uint64_t left() const { return left_; }
    // At least 57 bits in the cache, for peekRaw and drop.
    void ensure() {
        if (count_ < 57)
            fill();
    }
    uint32_t peekRaw(unsigned n) const { return uint32_t(cache_ >> (64 - n)); }
    // Takes n bits that ensure put in the cache and that left() holds.
    void drop(unsigned n) {
        cache_ <<= n;
        count_ -= n;
        left_ -= n;
    }

private:
    void fill() {
        // Eight bytes at once where the data hold them; the bits below the whole bytes
        // taken are the next bytes' own, so that filling them again changes nothing.
        if (at_ + 8 <= data_.size()) {
            uint64_t v;
            std::memcpy(&v, data_.data() + at_, 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
            cache_ |= v >> count_;
            const unsigned bytes = (64 - count_) / 8;
            at_ += bytes;
            count_ += 8 * bytes;
            return;
        }
        while (count_ <= 56) {
            const uint64_t byte = at_ < data_.size() ? data_[at_] : 0;
            ++at_;
            cache_ |= byte << (56 - count_);
            count_ += 8;
        }
    }
    std::span<const uint8_t> data_;
    size_t at_ = 0;
    uint64_t cache_ = 0; // the next bits from the top
    unsigned count_ = 0; // bits in the cache, 0-bits past the data included
    uint64_t left_;      // bits not yet taken
};

bool fail(std::string& why, std::string words) {
    why = std::move(words);
    return false;
}

// ---- MMR ------------------------------------------------------------------------------

using t4::kBlackMakeUp;
using t4::kBlackTerminating;
using t4::kExtendedMakeUp;
using t4::kWhiteMakeUp;
using t4::kWhiteTerminating;

// The longest run code is 13 bits: a table indexed by the next 13 bits gives each code.
constexpr unsigned kRunBits = 13;

struct RunCode {
    uint16_t run = 0;
    uint8_t length = 0; // 0: no code starts with these bits
};
using RunTable = std::array<RunCode, size_t(1) << kRunBits>;

constexpr void enter(RunTable& table, std::string_view bits, uint16_t run) {
    uint32_t code = 0;
    for (char bit : bits)
        code = (code << 1) | (bit == '1' ? 1u : 0u);
    const unsigned shift = kRunBits - unsigned(bits.size());
    for (uint32_t i = code << shift; i < (code + 1) << shift; ++i)
        table[i] = RunCode{run, uint8_t(bits.size())};
}

constexpr RunTable makeRunTable(const std::string_view (&terminating)[64],
                                const std::string_view (&makeUp)[27]) {
    RunTable table{};
    for (uint16_t i = 0; i < 64; ++i)
        enter(table, terminating[i], i);
    for (uint16_t i = 0; i < 27; ++i)
        enter(table, makeUp[i], uint16_t(64 * (i + 1)));
    for (uint16_t i = 0; i < 13; ++i)
        enter(table, kExtendedMakeUp[i], uint16_t(1792 + 64 * i));
    return table;
}

const RunTable& runTable(int colour) {
    static const RunTable white = makeRunTable(kWhiteTerminating, kWhiteMakeUp);
    static const RunTable black = makeRunTable(kBlackTerminating, kBlackMakeUp);
    return colour == 0 ? white : black;
}

// One run of a horizontal mode: make-up codes, then a terminating code.
bool readRun(BitReader& bits, int colour, uint32_t limit, uint32_t& run, std::string& why) {
    const RunTable& table = runTable(colour);
    run = 0;
    for (;;) {
        const RunCode code = table[bits.peek(kRunBits)];
        if (code.length == 0)
            return fail(why, colour == 0 ? "bad white run code" : "bad black run code");
        if (!bits.skip(code.length))
            return fail(why, "MMR data end inside a run");
        run += code.run;
        if (run > limit)
            return fail(why, "a run passes the line end");
        if (code.run < 64)
            return true;
    }
}

// Sets the pixels [from, to) of a row.
void setBlack(uint8_t* row, uint32_t from, uint32_t to) {
    while (from < to && (from & 7) != 0) {
        row[from >> 3] |= uint8_t(0x80 >> (from & 7));
        ++from;
    }
    if (from + 8 <= to) {
        std::memset(row + (from >> 3), 0xFF, (to - from) >> 3);
        from += (to - from) & ~7u;
    }
    while (from < to) {
        row[from >> 3] |= uint8_t(0x80 >> (from & 7));
        ++from;
    }
}

enum class Mode { Pass, Horizontal, Vertical, Eol, Bad };

// The mode code at the reader: its kind, its length in bits and, for a vertical mode,
// a1 - b1.
Mode readMode(BitReader& bits, unsigned& length, int& delta) {
    const uint32_t v = bits.peek(12);
    if (v >> 11 == 1) { // 1
        length = 1, delta = 0;
        return Mode::Vertical;
    }
    if (v >> 9 == 3 || v >> 9 == 2) { // 011 VR1, 010 VL1
        length = 3, delta = v >> 9 == 3 ? 1 : -1;
        return Mode::Vertical;
    }
    if (v >> 9 == 1) { // 001
        length = 3;
        return Mode::Horizontal;
    }
    if (v >> 8 == 1) { // 0001
        length = 4;
        return Mode::Pass;
    }
    if (v >> 6 == 3 || v >> 6 == 2) { // 000011 VR2, 000010 VL2
        length = 6, delta = v >> 6 == 3 ? 2 : -2;
        return Mode::Vertical;
    }
    if (v >> 5 == 3 || v >> 5 == 2) { // 0000011 VR3, 0000010 VL3
        length = 7, delta = v >> 5 == 3 ? 3 : -3;
        return Mode::Vertical;
    }
    if (v == 1) {
        length = 12;
        return Mode::Eol;
    }
    return Mode::Bad;
}

// The changing elements of a line (where its colour changes, the first to black), then
// the width three times, so that b1 and b2 always exist.
struct Changes {
    std::vector<uint32_t> at;
    void begin() { at.clear(); }
    // A change at x; two changes at one place cancel.
    void add(uint32_t x) {
        if (!at.empty() && at.back() == x)
            at.pop_back();
        else
            at.push_back(x);
    }
    void end(uint32_t width) { at.insert(at.end(), {width, width, width}); }
};

bool decodeLine(BitReader& bits, uint32_t width, const Changes& reference, Changes& coding, uint8_t* row,
                std::string& why) {
    coding.begin();
    int64_t a0 = -1;
    int colour = 0;
    size_t k = 0; // the first reference change right of a0
    while (a0 < int64_t(width)) {
        while (int64_t(reference.at[k]) <= a0)
            ++k;
        // b1: the first change right of a0 to the colour opposite a0's; b2 the next.
        const size_t b1At = (k & 1) == size_t(colour) ? k : k + 1;
        const uint32_t b1 = reference.at[b1At], b2 = reference.at[b1At + 1];
        const uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
        unsigned length = 0;
        int delta = 0;
        switch (readMode(bits, length, delta)) {
            case Mode::Pass:
                if (!bits.skip(length))
                    return fail(why, "MMR data end inside a line");
                if (b2 >= width)
                    return fail(why, "a pass mode passes the line end");
                if (colour == 1)
                    setBlack(row, start, b2);
                a0 = b2;
                break;
            case Mode::Horizontal: {
                if (!bits.skip(length))
                    return fail(why, "MMR data end inside a line");
                uint32_t run1 = 0, run2 = 0;
                if (!readRun(bits, colour, width - start, run1, why) ||
                    !readRun(bits, colour ^ 1, width - start - run1, run2, why))
                    return false;
                const uint32_t a1 = start + run1, a2 = a1 + run2;
                setBlack(row, colour == 1 ? start : a1, colour == 1 ? a1 : a2);
                if (a1 < width)
                    coding.add(a1);
                if (a2 < width)
                    coding.add(a2);
                a0 = a2;
                break;
            }
            case Mode::Vertical: {
                if (!bits.skip(length))
                    return fail(why, "MMR data end inside a line");
                const int64_t a1 = int64_t(b1) + delta;
                if (a1 <= a0 || a1 < 0 || a1 > int64_t(width))
                    return fail(why, "a vertical mode leaves the line");
                if (colour == 1)
                    setBlack(row, start, uint32_t(a1));
                if (a1 < int64_t(width))
                    coding.add(uint32_t(a1));
                a0 = a1;
                colour ^= 1;
                break;
            }
            case Mode::Eol:
                return fail(why, a0 < 0 ? "MMR data end before the last line" : "an end code inside a line");
            case Mode::Bad:
                return fail(why, bits.left() == 0 ? "MMR data end inside a line" : "bad MMR mode code");
        }
    }
    coding.end(width);
    return true;
}

// ---- delta row --------------------------------------------------------------------------

bool readVarint(std::span<const uint8_t> data, size_t& at, uint32_t& value) {
    value = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
        if (at >= data.size())
            return false;
        const uint8_t byte = data[at++];
        const uint64_t part = uint64_t(byte & 0x7F) << shift;
        if (part > 0xFFFFFFFFu || (value | part) > 0xFFFFFFFFu)
            return false;
        value |= uint32_t(part);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// ---- ZODU -------------------------------------------------------------------------------

// Run-length groups: group i holds the lengths kRunBase[i] .. kRunBase[i] + 2^kRunExtra[i] - 1.
constexpr uint32_t kRunBase[15] = {0, 1, 2, 3, 4, 6, 10, 26, 34, 42, 50, 66, 98, 162, 674};
constexpr uint8_t kRunExtra[15] = {0, 0, 0, 0, 1, 2, 4, 3, 3, 3, 4, 5, 6, 9, 14};
constexpr uint32_t kMaxRunChunk = 17057;
// Difference groups: 000 = 0, 001 = +1, 010 = -1, then 011, 100, 101, 110, 1110 and 1111,
// each followed by a sign bit (1 negative) and extra bits over its base.
constexpr uint8_t kDiffCode[9] = {0, 1, 2, 3, 4, 5, 6, 14, 15};
constexpr uint8_t kDiffBase[9] = {0, 1, 1, 2, 4, 8, 16, 48, 80};
constexpr uint8_t kDiffExtra[9] = {0, 0, 0, 1, 2, 3, 5, 5, 6};

// The longest difference code is 11 bits (1111, sign, 6 bits): a table indexed by the next
// 11 bits gives each code's difference and length.
constexpr unsigned kDiffBits = 11;
struct DiffCode {
    int16_t delta = 0;
    uint8_t length = 0;
};
using DiffTable = std::array<DiffCode, size_t(1) << kDiffBits>;

constexpr void enter(DiffTable& table, uint32_t code, unsigned length, int delta) {
    const unsigned shift = kDiffBits - length;
    for (uint32_t i = code << shift; i < (code + 1) << shift; ++i)
        table[i] = DiffCode{int16_t(delta), uint8_t(length)};
}

constexpr DiffTable makeDiffTable() {
    DiffTable table{};
    for (unsigned j = 0; j < 9; ++j) {
        const unsigned codeBits = j < 7 ? 3 : 4;
        if (j < 3) {
            enter(table, kDiffCode[j], codeBits, j == 0 ? 0 : j == 1 ? 1 : -1);
            continue;
        }
        for (uint32_t sign = 0; sign < 2; ++sign)
            for (uint32_t extra = 0; extra < (1u << kDiffExtra[j]); ++extra)
                enter(table, (((kDiffCode[j] << 1) | sign) << kDiffExtra[j]) | extra,
                      codeBits + 1 + kDiffExtra[j],
                      sign != 0 ? -int(kDiffBase[j] + extra) : int(kDiffBase[j] + extra));
    }
    return table;
}
constexpr DiffTable kDiffTable = makeDiffTable();

// The symbols of the two tables by their next 5 bits:
//   symbol   0      1      2      3        4        5        6
//   table 0  10     0      110    11100    11101    11110    11111
//   table 1  0      10     110    11100    11101    11110    11111
struct SymbolCode {
    uint8_t symbol = 0;
    uint8_t length = 0;
};
constexpr std::array<std::array<SymbolCode, 32>, 2> makeSymbols() {
    std::array<std::array<SymbolCode, 32>, 2> t{};
    for (int table = 0; table < 2; ++table)
        for (uint32_t v = 0; v < 32; ++v) {
            if (v >> 4 == 0)
                t[table][v] = {uint8_t(table == 0 ? 1 : 0), 1};
            else if (v >> 3 == 2)
                t[table][v] = {uint8_t(table == 0 ? 0 : 1), 2};
            else if (v >> 2 == 6)
                t[table][v] = {2, 3};
            else
                t[table][v] = {uint8_t(3 + (v & 3)), 5};
        }
    return t;
}
constexpr std::array<std::array<SymbolCode, 32>, 2> kSymbols = makeSymbols();

constexpr uint32_t kLineBefore = 8;
constexpr uint32_t kLineAfter = 12;
constexpr uint32_t kMaxLineBuffer = 65535;

// The references of a pixel: in the current or the line above, a slot offset from x.
struct Reference {
    bool above;
    int slot;
};
constexpr Reference kReferences8[5] = {{false, -1}, {true, -1}, {true, 0}, {true, 1}, {false, -8}};
constexpr Reference kReferences32[5] = {{false, -1}, {true, -1}, {true, 0}, {true, 1}, {true, 2}};

class ZoduDecoder {
public:
    ZoduDecoder(std::span<const uint8_t> data, uint32_t width, uint32_t height, uint32_t bitsPerPixel)
        : bits_(data), width_(width), height_(height), pixelBytes_(bitsPerPixel / 8),
          slot_(bitsPerPixel == 8 ? 1 : 4), fill_(bitsPerPixel == 8 ? 0x00 : 0xFF) {}

    bool run(std::vector<uint8_t>& pixels, std::string& why) {
        const size_t lineBytes = size_t(width_) * slot_;
        above_.assign(lineBytes + kLineBefore + kLineAfter, fill_);
        current_.assign(lineBytes + kLineBefore + kLineAfter, fill_);
        pixels.assign(size_t(width_) * height_ * pixelBytes_, 0);
        out_ = pixels.data();
        while (line_ < height_) {
            // A difference whose bits all lie in the data (a symbol and at most four codes of
            // 11 bits) takes the short road.
            bits_.ensure();
            const SymbolCode code = kSymbols[table_][bits_.peekRaw(5)];
            if (code.symbol == 0 && bits_.left() >= 64) {
                bits_.drop(code.length);
                uint8_t* p = slotAt(false, x_);
                const uint8_t* left = p - slot_;
                for (uint32_t i = 0; i < pixelBytes_; ++i) {
                    const DiffCode d = kDiffTable[bits_.peekRaw(kDiffBits)];
                    bits_.drop(d.length);
                    p[i] = uint8_t(left[i] + d.delta);
                }
                s_ = 0;
                if (++x_ == width_)
                    finishLine();
                continue;
            }
            uint32_t symbol = 0;
            if (!readSymbol(symbol, why))
                return false;
            if (symbol == 6) {
                uint32_t escape = 0;
                if (!bits_.take(1, escape))
                    return fail(why, "ZODU data end inside an escape");
                if (escape != 0)
                    return fail(why, "ZODU end code before the last line");
                table_ ^= 1;
            } else if (symbol == 0) {
                if (!difference(why))
                    return false;
            } else if (!runs(symbol, why)) {
                return false;
            }
        }
        // Table switches may stand before the end code.
        for (;;) {
            uint32_t symbol = 0, escape = 0;
            if (!readSymbol(symbol, why))
                return false;
            if (symbol != 6)
                return fail(why, "ZODU pixels past the last line");
            if (!bits_.take(1, escape))
                return fail(why, "ZODU data end inside an escape");
            if (escape == 0) {
                table_ ^= 1;
                continue;
            }
            if (!bits_.take(2, escape))
                return fail(why, "ZODU data end inside the end code");
            if (escape != 3)
                return fail(why, "bad ZODU escape code");
            return true;
        }
    }

private:
    uint8_t* slotAt(bool above, int64_t x) {
        return (above ? above_.data() : current_.data()) + kLineBefore + x * int64_t(slot_);
    }

    bool readSymbol(uint32_t& symbol, std::string& why) {
        const SymbolCode code = kSymbols[table_][bits_.peek(5)];
        symbol = code.symbol;
        if (!bits_.skip(code.length))
            return fail(why, "ZODU data end inside a code");
        return true;
    }

    bool difference(std::string& why) {
        uint8_t* p = slotAt(false, x_);
        const uint8_t* left = p - slot_;
        for (uint32_t i = 0; i < pixelBytes_; ++i) {
            const DiffCode code = kDiffTable[bits_.peek(kDiffBits)];
            if (!bits_.skip(code.length))
                return fail(why, "ZODU data end inside a difference");
            p[i] = uint8_t(left[i] + code.delta);
        }
        s_ = 0;
        return advance(1, why);
    }

    // A run symbol and its chunks: each chunk's reference moves to the front after it, so
    // that a further chunk (symbol 1, s 0 after a full chunk) goes on with it.
    bool runs(uint32_t symbol, std::string& why) {
        const uint32_t position = symbol + uint32_t(s_);
        if (position > 5)
            return fail(why, "bad ZODU run symbol");
        uint32_t group = bits_.peek(6), length = 0, extra = 0;
        unsigned codeBits;
        uint32_t g;
        if (group >> 4 == 0) {
            g = 1, codeBits = 2;
        } else if (group >> 3 < 7) {
            g = group >> 3, codeBits = 3; // 010 .. 110: groups 2 .. 6
        } else {
            g = 7 + (group & 7), codeBits = 6;
        }
        if (!bits_.skip(codeBits) || !bits_.take(kRunExtra[g], extra))
            return fail(why, "ZODU data end inside a run length");
        length = kRunBase[g] + extra;
        if (length > kMaxRunChunk)
            return fail(why, "a ZODU run chunk is too long");
        const uint8_t reference = list_[position - 1];
        for (uint32_t i = position - 1; i > 0; --i)
            list_[i] = list_[i - 1];
        list_[0] = reference;
        s_ = length % kMaxRunChunk != 0 ? 1 : 0;
        const Reference& r = slot_ == 1 ? kReferences8[reference] : kReferences32[reference];
        // A run that reaches the line end goes on in the next line from its start.
        while (length > 0) {
            const uint32_t n = std::min(length, width_ - x_);
            uint8_t* p = slotAt(false, x_);
            const uint8_t* q = slotAt(r.above, int64_t(x_) + r.slot);
            const size_t bytes = size_t(n) * slot_;
            if (r.above) {
                std::memcpy(p, q, bytes);
            } else if (r.slot == -1 && slot_ == 1) {
                std::memset(p, *q, bytes); // the pixel to the left, repeated
            } else if (r.slot == -1) {
                for (size_t i = 0; i < bytes; i += slot_)
                    std::memcpy(p + i, q, slot_);
            } else {
                // Byte by byte: the reference repeats what this run wrote.
                for (size_t i = 0; i < bytes; ++i)
                    p[i] = q[i];
            }
            length -= n;
            if (!advance(n, why))
                return false;
            if (length > 0 && line_ >= height_)
                return fail(why, "a ZODU run passes the last line");
        }
        return true;
    }

    // The pixels up to x + n are decoded; a full line goes out and becomes the line above.
    bool advance(uint32_t n, std::string&) {
        x_ += n;
        if (x_ == width_)
            finishLine();
        return true;
    }

    void finishLine() {
        const uint8_t* line = slotAt(false, 0);
        uint8_t* out = out_ + size_t(line_) * width_ * pixelBytes_;
        if (slot_ == pixelBytes_) {
            std::memcpy(out, line, size_t(width_) * pixelBytes_);
        } else {
            for (uint32_t x = 0; x < width_; ++x)
                std::memcpy(out + size_t(x) * 3, line + size_t(x) * 4, 3);
        }
        std::swap(above_, current_);
        // The bytes around a line always read as the fill value.
        std::memset(current_.data(), fill_, current_.size());
        x_ = 0;
        ++line_;
    }

    BitReader bits_;
    uint32_t width_, height_, pixelBytes_, slot_;
    uint8_t fill_;
    std::vector<uint8_t> above_, current_;
    uint8_t* out_ = nullptr;
    uint32_t x_ = 0, line_ = 0;
    int table_ = 0;
    int s_ = 0;
    uint8_t list_[5] = {0, 2, 1, 3, 4};
};

} // namespace

bool decode_mmr(std::span<const uint8_t> data, uint32_t width, uint32_t lines, uint32_t bytesPerLine,
                std::vector<uint8_t>& rows, std::string& why) {
    rows.clear();
    if (width == 0 || uint64_t(bytesPerLine) * 8 < width)
        return fail(why, "MMR rows too short for their width");
    // Every line takes at least one bit.
    if (lines > uint64_t(data.size()) * 8 || uint64_t(lines) * bytesPerLine > kMaxDecodedBytes)
        return fail(why, "MMR data too short for " + std::to_string(lines) + " lines");
    rows.assign(size_t(lines) * bytesPerLine, 0);
    BitReader bits(data);
    Changes reference, coding;
    reference.begin();
    reference.end(width);
    for (uint32_t line = 0; line < lines; ++line) {
        if (!decodeLine(bits, width, reference, coding, rows.data() + size_t(line) * bytesPerLine, why)) {
            why = "line " + std::to_string(line) + ": " + why;
            rows.clear();
            return false;
        }
        std::swap(reference, coding);
    }
    uint32_t eofb = 0;
    if (!bits.take(24, eofb) || eofb != 0x001001) {
        rows.clear();
        return fail(why, "MMR data do not end with EOFB");
    }
    return true;
}

bool decode_delta_row(std::span<const uint8_t> data, uint32_t lines, uint32_t bytesPerLine,
                      std::vector<uint8_t>& rows, std::string& why) {
    rows.clear();
    // Every row takes at least its count byte.
    if (lines > data.size() || uint64_t(lines) * bytesPerLine > kMaxDecodedBytes)
        return fail(why, "delta row data too short for " + std::to_string(lines) + " rows");
    rows.assign(size_t(lines) * bytesPerLine, 0);
    size_t at = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        uint8_t* row = rows.data() + size_t(line) * bytesPerLine;
        if (line > 0)
            std::memcpy(row, row - bytesPerLine, bytesPerLine);
        uint32_t count = 0;
        if (!readVarint(data, at, count)) {
            rows.clear();
            return fail(why, "row " + std::to_string(line) + ": bad run count");
        }
        uint64_t x = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t skip = 0, length = 0;
            if (!readVarint(data, at, skip) || !readVarint(data, at, length)) {
                rows.clear();
                return fail(why, "row " + std::to_string(line) + ": bad run");
            }
            x += skip;
            if (length == 0 || x + length > bytesPerLine || length > data.size() - at) {
                rows.clear();
                return fail(why, "row " + std::to_string(line) + ": a run passes the row or the data");
            }
            std::memcpy(row + x, data.data() + at, length);
            at += length;
            x += length;
        }
    }
    if (at != data.size()) {
        rows.clear();
        return fail(why, std::to_string(data.size() - at) + " delta row bytes after the last row");
    }
    return true;
}

bool decode_zodu(std::span<const uint8_t> data, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                 std::vector<uint8_t>& pixels, std::string& why) {
    pixels.clear();
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return fail(why, "ZODU codes 8, 24 or 32 bits a pixel, not " + std::to_string(bitsPerPixel));
    const uint64_t slotBytes = bitsPerPixel == 8 ? 1 : 4;
    if (width == 0 || uint64_t(width) * slotBytes + kLineBefore + kLineAfter > kMaxLineBuffer)
        return fail(why, "ZODU line of " + std::to_string(width) + " pixels");
    // A run chunk of 17057 pixels takes at least 21 bits.
    const uint64_t most = (uint64_t(data.size()) * 8 / 21 + 1) * kMaxRunChunk;
    if (uint64_t(width) * height > most || uint64_t(width) * height * (bitsPerPixel / 8) > kMaxDecodedBytes)
        return fail(why, "ZODU data too short for " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels");
    ZoduDecoder decoder(data, width, height, bitsPerPixel);
    if (!decoder.run(pixels, why)) {
        pixels.clear();
        return false;
    }
    return true;
}

} // namespace kavkelpo
