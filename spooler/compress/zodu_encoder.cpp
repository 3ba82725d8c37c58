// The ZODU lossless image encoder. Each pixel is coded either as part of a run that
// repeats one of five reference pixels, kept in a move-to-front list, or as byte
// differences to its left neighbour. Symbols use one of two prefix codes; the encoder
// switches between them after a line in which runs or differences clearly dominate.
#include "compress/zodu_encoder.h"
#include "compress/compress_seams.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Symbol codes of the two tables, most significant bit first.
//   symbol:   0      1      2      3        4        5        6
//   table 0:  10     0      110    11100    11101    11110    11111
//   table 1:  0      10     110    11100    11101    11110    11111
constexpr BYTE codeTable[2][7] = {{2, 0, 6, 28, 29, 30, 31}, {0, 2, 6, 28, 29, 30, 31}};
constexpr BYTE lengthTable[2][7] = {{2, 1, 3, 5, 5, 5, 5}, {1, 2, 3, 5, 5, 5, 5}};

constexpr int kSymbolDifference = 0;
constexpr int kSymbolRunOnFront = 1; // also the symbol of every further chunk of a long run
constexpr int kSymbolEscape = 6;

// Run-length groups 1 to 14: group i holds the lengths runGroupTab[i] .. runGroupTab[i+1]-1,
// coded as its group code and runAddBitTab[i] bits of length - runGroupTab[i]. Index 0 is
// not a group.
constexpr DWORD runGroupTab[16] = {1, 1, 2, 3, 4, 6, 10, 26, 34, 42, 50, 66, 98, 162, 674, 17058};
constexpr BYTE runAddBitTab[15] = {0, 0, 0, 0, 1, 2, 4, 3, 3, 3, 4, 5, 6, 9, 14};
// Group codes: 00, 010, 011, 100, 101, 110, then 111000 .. 111111 for groups 7 to 14.
constexpr BYTE runGroupCode[15] = {0, 0, 2, 3, 4, 5, 6, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr BYTE runGroupCodeLength[15] = {0, 2, 3, 3, 3, 3, 3, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr DWORD kMaxRunChunk = runGroupTab[15] - 1; // 17057

// Difference groups: 0 (000), +1 (001), -1 (010), then 2, 4, 8, 16 (011 .. 110), 48 (1110)
// and 80 (1111); from group 3 on a sign bit (1 negative) and diffAddBitTab[j] bits of
// b - diffGroupTab[j] follow.
constexpr BYTE diffGroupTab[9] = {0, 1, 255, 2, 4, 8, 16, 48, 80};
constexpr BYTE diffAddBitTab[9] = {0, 0, 0, 1, 2, 3, 5, 5, 6};
constexpr BYTE diffGroupCode[9] = {0, 1, 2, 3, 4, 5, 6, 14, 15};
constexpr BYTE diffGroupCodeLength[9] = {3, 3, 3, 3, 3, 3, 3, 4, 4};

struct DiffCode {
    WORD bits;
    BYTE length;
};

// The code of every difference -255 .. 255 (index d + 255), folded to b = |d| <= 128.
// 128 and -128 fold to the same b with opposite signs, so the table cannot be indexed
// modulo 256.
constexpr std::array<DiffCode, 511> makeDiffCodes() {
    std::array<DiffCode, 511> codes{};
    for (int d = -255; d <= 255; ++d) {
        int b = d < 0 ? -d : d;
        bool negative = d < 0;
        if (b > 128) {
            b = 256 - b;
            negative = !negative;
        }
        int j = 0;
        if (b == 1)
            j = negative ? 2 : 1;
        else if (b >= 2)
            for (j = 8; diffGroupTab[j] > b; --j) {
            }
        DWORD bits = diffGroupCode[j];
        int length = diffGroupCodeLength[j];
        if (j >= 3) {
            bits = (bits << 1) | (negative ? 1 : 0);
            bits = (bits << diffAddBitTab[j]) | DWORD(b - diffGroupTab[j]);
            length += 1 + diffAddBitTab[j];
        }
        codes[size_t(d + 255)] = {WORD(bits), BYTE(length)};
    }
    return codes;
}
constexpr std::array<DiffCode, 511> kDiffCodes = makeDiffCodes();

// The longest codes: a difference byte (1111, sign, 6 bits) and a symbol.
constexpr uint64_t kLongestDiffBits = 11;
constexpr uint64_t kLongestSymbolBits = 5;

// Line buffers keep room around the line so that every reference of every pixel, and
// the sentinel after the line, lie inside the buffer.
constexpr DWORD kLineBefore = 8;
constexpr DWORD kLineAfter = 12;
constexpr uint64_t kMaxLineBuffer = 65535;

constexpr int kStateReady = 1;
constexpr int kStateDone = 0;
constexpr int kStateOutputFull = -4;

// Where a reference lies for a pixel x: in the current or the previous line, at a slot
// offset from x.
struct Reference {
    bool previousLine;
    int slotOffset;
};
// 8-bit: left, above-left, above, above-right, eight to the left.
constexpr Reference kReferences8[5] = {{false, -1}, {true, -1}, {true, 0}, {true, 1}, {false, -8}};
// 24/32-bit slots: left, then the previous line at x - 1, x, x + 1, x + 2.
constexpr Reference kReferences32[5] = {{false, -1}, {true, -1}, {true, 0}, {true, 1}, {true, 2}};

constexpr BYTE kInitialReferenceList[5] = {0, 2, 1, 3, 4};

struct BitWriter {
    DWORD pending; // the low `used` bits are the unfinished byte
    DWORD used;
    int table;
    LPBYTE out;
    DWORD size;
    DWORD written;
    bool full; // a completed byte found no room; nothing more is stored
};

} // namespace

struct ZoduEncoder {
    int state;
    DWORD height; // 0: no limit
    DWORD linesEncoded;
    DWORD width;
    DWORD lineBytes;  // L
    DWORD pixelBytes; // P: bytes a pixel is fed with and coded in differences
    DWORD slotBytes;  // 1 for 8-bit, 4 otherwise
    BYTE fill;        // F
    BYTE* previousBuffer;
    BYTE* currentBuffer;
    BitWriter* writer;
    DWORD runLength;   // pending run, 0 when none
    DWORD runPosition; // its list position 1 to 5
    int s;             // 1 after a run that ended inside a line: list position 1 cannot follow
    BYTE referenceList[5];
};

namespace {

int lineBytesFor(DWORD width, DWORD bitsPerPixel, uint64_t& lineBytes) {
    switch (bitsPerPixel) {
        case 8:
            lineBytes = width;
            return 1;
        case 24:
            lineBytes = uint64_t(width) * 4;
            return 3;
        case 32:
            lineBytes = uint64_t(width) * 4;
            return 4;
        default:
            return 0;
    }
}

void putBits(BitWriter& w, DWORD bits, DWORD count) {
    w.pending = (w.pending << count) | bits;
    w.used += count;
    while (w.used >= 8) {
        w.used -= 8;
        if (w.written >= w.size) {
            w.full = true;
        } else if (!w.full) {
            w.out[w.written++] = BYTE(w.pending >> w.used);
        }
    }
    w.pending &= (1u << w.used) - 1;
}

void putSymbol(BitWriter& w, int symbol) {
    putBits(w, codeTable[w.table][symbol], lengthTable[w.table][symbol]);
}

// The length code of one chunk of 1 to 17057 pixels.
void putRun(BitWriter& w, DWORD n) {
    int i = 14;
    while (runGroupTab[i] > n)
        --i;
    putBits(w, runGroupCode[i], runGroupCodeLength[i]);
    if (runAddBitTab[i] != 0)
        putBits(w, n - runGroupTab[i], runAddBitTab[i]);
}

// Completes the last byte with 1-bits.
void stuff(BitWriter& w) {
    if (w.used != 0)
        putBits(w, (1u << (8 - w.used)) - 1, 8 - w.used);
}

void putDifference(BitWriter& w, int d) {
    const DiffCode& code = kDiffCodes[size_t(d + 255)];
    putBits(w, code.bits, code.length);
}

// A run of n pixels: its symbol and chunks of at most 17057 pixels, the further ones
// with symbol 1 (their reference is then at the front of the list).
void encodeRun(BitWriter& w, int symbol, DWORD n) {
    for (;;) {
        DWORD chunk = n < kMaxRunChunk ? n : kMaxRunChunk;
        putSymbol(w, symbol);
        putRun(w, chunk);
        n -= chunk;
        if (n == 0)
            return;
        symbol = kSymbolRunOnFront;
    }
}

BYTE* lineStart(BYTE* buffer) {
    return buffer + kLineBefore;
}

// The bookkeeping after every run that is written: its reference moves to the front, and
// s tells the decoder that the front reference cannot start the next run (unless the run
// was cut into full chunks, where symbol 1 continues it).
void finishRun(ZoduEncoder& e, DWORD position, DWORD n) {
    BYTE reference = e.referenceList[position - 1];
    for (DWORD i = position - 1; i > 0; --i)
        e.referenceList[i] = e.referenceList[i - 1];
    e.referenceList[0] = reference;
    e.s = n % kMaxRunChunk != 0 ? 1 : 0;
}

// The byte after the previous line goes back to F; the byte after the current line gets
// a value that differs from every reference of the pixel after the line, so that each
// run stops at the line end. The value itself never reaches the output.
void setSentinel(ZoduEncoder& e) {
    BYTE* current = lineStart(e.currentBuffer);
    BYTE* previous = lineStart(e.previousBuffer);
    const DWORD L = e.lineBytes;
    previous[L] = e.fill;
    const BYTE lastCurrent = *(current + L - e.slotBytes);
    const BYTE lastPrevious = *(previous + L - e.slotBytes);
    const BYTE eightBefore = *(current + L - 8);
    DWORD v = e.fill;
    do
        v = (v + 1) % 255;
    while (v == lastCurrent || v == lastPrevious || v == eightBefore);
    current[L] = BYTE(v);
}

template <DWORD Slot> DWORD loadSlot(const BYTE* p) {
    if constexpr (Slot == 1) {
        return *p;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <DWORD Slot> class LineCoder {
public:
    explicit LineCoder(ZoduEncoder& e)
        : e_(e), w_(*e.writer), current_(lineStart(e.currentBuffer)), previous_(lineStart(e.previousBuffer)) {
    }

    void encodeLine() {
        int balance = 0;
        DWORD x = 0;
        if (e_.runLength != 0) {
            // The pending run goes on with the same list position from the line start.
            DWORD n = countRun(e_.referenceList[e_.runPosition - 1], 0);
            e_.runLength += n;
            x = n;
            if (x < e_.width) {
                encodeRun(w_, int(e_.runPosition) - e_.s, e_.runLength);
                finishRun(e_, e_.runPosition, e_.runLength);
                e_.runLength = 0;
            }
        }
        while (x < e_.width) {
            DWORD position = 0;
            DWORD n = findLongestRun(x, position);
            if (n == 0) {
                encodeDifference(x);
                e_.s = 0;
                --balance;
                ++x;
            } else if (x + n < e_.width) {
                const int symbol = int(position) - e_.s;
                encodeRun(w_, symbol, n);
                if (symbol == kSymbolRunOnFront)
                    ++balance;
                finishRun(e_, position, n);
                x += n;
            } else {
                e_.runLength = n;
                e_.runPosition = position;
                x = e_.width;
            }
        }
        if ((balance > 7 && w_.table == 1) || (balance < -7 && w_.table == 0)) {
            w_.table ^= 1;
            putSymbol(w_, kSymbolEscape);
            putBits(w_, 0, 1);
        }
    }

private:
    // Pixels from x on that equal their reference; the sentinel ends every run at the
    // line end.
    DWORD countRun(BYTE reference, DWORD x) const {
        const Reference& r = Slot == 1 ? kReferences8[reference] : kReferences32[reference];
        const BYTE* p = current_ + size_t(x) * Slot;
        const BYTE* q = (r.previousLine ? previous_ : current_) +
                        (std::ptrdiff_t(x) + r.slotOffset) * std::ptrdiff_t(Slot);
        DWORD n = 0;
        while (loadSlot<Slot>(p) == loadSlot<Slot>(q)) {
            ++n;
            p += Slot;
            q += Slot;
        }
        return n;
    }

    // The longest run over list positions 1 to 5; a later position must be strictly
    // longer to win.
    DWORD findLongestRun(DWORD x, DWORD& position) const {
        DWORD best = 0;
        for (DWORD i = 0; i < 5; ++i) {
            DWORD n = countRun(e_.referenceList[i], x);
            if (n > best) {
                best = n;
                position = i + 1;
            }
        }
        return best;
    }

    void encodeDifference(DWORD x) {
        putSymbol(w_, kSymbolDifference);
        const BYTE* p = current_ + size_t(x) * Slot;
        for (DWORD i = 0; i < e_.pixelBytes; ++i)
            putDifference(w_, int(p[i]) - int(p[std::ptrdiff_t(i) - std::ptrdiff_t(Slot)]));
    }

    ZoduEncoder& e_;
    BitWriter& w_;
    const BYTE* current_;
    const BYTE* previous_;
};

void copyLine(ZoduEncoder& e, LPCBYTE pixels) {
    BYTE* current = lineStart(e.currentBuffer);
    if (e.pixelBytes == 3) {
        // Three bytes into each 4-byte slot; the fourth keeps F.
        for (DWORD x = 0; x < e.width; ++x)
            std::memcpy(current + size_t(x) * 4, pixels + size_t(x) * 3, 3);
    } else {
        std::memcpy(current, pixels, e.lineBytes);
    }
}

void freeEncoder(ZoduEncoder* e) {
    std::free(e->previousBuffer);
    std::free(e->currentBuffer);
    std::free(e->writer);
    std::free(e);
}

} // namespace

ZoduEncoder* zoduEncInit(DWORD width, DWORD height, DWORD bitsPerPixel) {
    if (auto hook = g_compressSeams.zoduEncInit.divert()) [[unlikely]]
        return hook(width, height, bitsPerPixel);
    uint64_t lineBytes = 0;
    const int pixelBytes = lineBytesFor(width, bitsPerPixel, lineBytes);
    if (pixelBytes == 0 || lineBytes + kLineBefore + kLineAfter > kMaxLineBuffer)
        return nullptr;
    auto* e = static_cast<ZoduEncoder*>(std::calloc(1, sizeof(ZoduEncoder)));
    if (e == nullptr)
        return nullptr;
    const size_t bufferBytes = size_t(lineBytes) + kLineBefore + kLineAfter;
    e->previousBuffer = static_cast<BYTE*>(std::malloc(bufferBytes));
    e->currentBuffer = static_cast<BYTE*>(std::malloc(bufferBytes));
    e->writer = static_cast<BitWriter*>(std::calloc(1, sizeof(BitWriter)));
    if (e->previousBuffer == nullptr || e->currentBuffer == nullptr || e->writer == nullptr) {
        freeEncoder(e);
        return nullptr;
    }
    e->state = kStateReady;
    e->height = height;
    e->width = width;
    e->lineBytes = DWORD(lineBytes);
    e->pixelBytes = DWORD(pixelBytes);
    e->slotBytes = bitsPerPixel == 8 ? 1 : 4;
    e->fill = bitsPerPixel == 8 ? 0x00 : 0xFF;
    std::memset(e->previousBuffer, e->fill, bufferBytes);
    std::memset(e->currentBuffer, e->fill, bufferBytes);
    std::memcpy(e->referenceList, kInitialReferenceList, sizeof e->referenceList);
    return e;
}

namespace {

void giveOutput(BitWriter& w, LPBYTE out, DWORD size) {
    w.out = out;
    w.size = size;
    w.written = 0;
}

} // namespace

int zoduEncLine(ZoduEncoder* encoder, LPCBYTE pixels, LPBYTE out, DWORD size) {
    if (auto hook = g_compressSeams.zoduEncLine.divert()) [[unlikely]]
        return hook(encoder, pixels, out, size);
    if (encoder == nullptr || pixels == nullptr || out == nullptr)
        return -1;
    ZoduEncoder& e = *encoder;
    if (e.state <= 0)
        return -1;
    if (e.height != 0 && e.linesEncoded >= e.height) {
        e.state = kStateDone;
        return -1;
    }
    BitWriter& w = *e.writer;
    giveOutput(w, out, size);
    copyLine(e, pixels);
    setSentinel(e);
    if (e.slotBytes == 1)
        LineCoder<1>(e).encodeLine();
    else
        LineCoder<4>(e).encodeLine();
    if (w.full) {
        e.state = kStateOutputFull;
        return -1;
    }
    ++e.linesEncoded;
    std::swap(e.previousBuffer, e.currentBuffer);
    return int(w.written);
}

int zoduEncTerminate(ZoduEncoder* encoder, LPBYTE out, DWORD size) {
    if (auto hook = g_compressSeams.zoduEncTerminate.divert()) [[unlikely]]
        return hook(encoder, out, size);
    if (encoder == nullptr)
        return -1;
    ZoduEncoder& e = *encoder;
    int result = 0;
    if (e.state == kStateOutputFull) {
        // The stream already lost bytes; an end code would not make it whole.
        result = -1;
    } else if (out != nullptr) {
        BitWriter& w = *e.writer;
        giveOutput(w, out, size);
        if (e.runLength != 0)
            encodeRun(w, int(e.runPosition) - e.s, e.runLength);
        putSymbol(w, kSymbolEscape);
        putBits(w, 7, 3);
        stuff(w);
        result = w.full ? -1 : int(w.written);
    }
    freeEncoder(encoder);
    return result;
}

uint64_t zoduEncMaxOutputSize(DWORD width, DWORD height, DWORD bitsPerPixel) {
    uint64_t lineBytes = 0;
    const int pixelBytes = lineBytesFor(width, bitsPerPixel, lineBytes);
    if (pixelBytes == 0 || lineBytes + kLineBefore + kLineAfter > kMaxLineBuffer)
        return 0;
    // Every pixel costs at most a difference in table 0 (symbol 0 in two bits and the
    // longest code for each byte); a run never costs more per pixel. Each line adds at
    // most one table switch, and the end code and its stuffing follow.
    const uint64_t pixelBits = lengthTable[0][kSymbolDifference] + uint64_t(pixelBytes) * kLongestDiffBits;
    const uint64_t switchBits = kLongestSymbolBits + 1;
    const uint64_t endBits = kLongestSymbolBits + 3;
    const uint64_t bits = uint64_t(width) * height * pixelBits + uint64_t(height) * switchBits + endBits;
    return (bits + 7) / 8;
}
