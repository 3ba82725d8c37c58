// Code pages: MultiByteToWideChar/WideCharToMultiByte with Windows semantics, the
// ANSI code page (a machine setting), CPINFO and lead bytes, and the engine's
// conversions.
//
// Each table code page is read once from iconv into a table of bytes to UTF-16; the
// encoding of a character is asked from iconv once, at its first use, under the table's
// lock, and kept. Conversions are thread-safe and never depend on the state of an iconv
// descriptor. A double-byte sequence is converted as one unit. UTF-8 is converted by
// hand.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/base_internal.h"
#include "byte_order.h"
#include "winapi/engine.h"
#include "winapi/strings.h"

namespace {

constexpr UINT kOemCodePage = 437;
constexpr UINT kDefaultAnsiCodePage = 1252;
constexpr UINT CP_MACCP_ = 2;
constexpr UINT CP_THREAD_ACP_ = 3;

constexpr DWORD MB_COMPOSITE_ = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS_ = 0x00000004;
constexpr DWORD WC_DISCARDNS_ = 0x00000010;
constexpr DWORD WC_SEPCHARS_ = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR_ = 0x00000040;
constexpr DWORD WC_COMPOSITECHECK_ = 0x00000200;

constexpr char16_t kReplacementChar = u'\uFFFD'; // undecodable UTF-8
constexpr char16_t kDecodedDefault = u'?';       // undecodable bytes of a table code page
constexpr BYTE kDefaultChar = '?';

struct ByteRange {
    BYTE first;
    BYTE last;
};

// The table code pages we support, their iconv names and their lead-byte ranges.
struct CodePageInfo {
    UINT id;
    const char* iconvName;
    std::array<ByteRange, 2> leadRanges; // unused entries are {0, 0}
};

constexpr CodePageInfo kCodePages[] = {
    {437, "CP437", {}},
    {850, "CP850", {}},
    {874, "CP874", {}},
    {932, "CP932", {{{0x81, 0x9F}, {0xE0, 0xFC}}}},
    {936, "CP936", {{{0x81, 0xFE}}}},
    {949, "CP949", {{{0x81, 0xFE}}}},
    {950, "CP950", {{{0x81, 0xFE}}}},
    {1250, "CP1250", {}},
    {1251, "CP1251", {}},
    {1252, "CP1252", {}},
    {1253, "CP1253", {}},
    {1254, "CP1254", {}},
    {1255, "CP1255", {}},
    {1256, "CP1256", {}},
    {1257, "CP1257", {}},
    {1258, "CP1258", {}},
};
constexpr size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

const CodePageInfo* find_info(UINT id) {
    for (const CodePageInfo& info : kCodePages)
        if (info.id == id)
            return &info;
    return nullptr;
}

bool is_lead(const CodePageInfo& info, BYTE b) {
    for (const ByteRange& r : info.leadRanges)
        if (r.first != 0 && b >= r.first && b <= r.last)
            return true;
    return false;
}

bool is_dbcs(const CodePageInfo& info) {
    return info.leadRanges[0].first != 0;
}

// ---- tables ------------------------------------------------------------------------

constexpr char16_t kNoChar = 0xFFFF;    // no code page here decodes to U+FFFF
constexpr uint16_t kNoBytes = 0xFFFF;   // 0xFF is never a lead byte, so FFFF is free
constexpr uint16_t kDoubleFlag = 0x100; // sequences >= 0x100 are lead << 8 | trail
constexpr uint32_t kEncodeKnown = 0x10000;

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input from the initial state; the number of output bytes,
    // or -1 when any part of the input cannot be converted.
    int convert(const char* in, size_t inSize, char* out, size_t outSize) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in);
        char* op = out;
        size_t il = inSize;
        size_t ol = outSize;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
            return -1;
        // Some converters hold back a base letter to combine it with what follows.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
            return -1;
        return static_cast<int>(outSize - ol);
    }

private:
    iconv_t cd_;
};

// Frees a block of calloc.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// A table code page. Decoding is read whole at first use. The encoding of a character
// is asked from iconv at the first time the character is encoded (iconv's choice, else
// the first byte or pair that decodes to it) and kept; asking iconv for all 65,536
// characters up front took milliseconds at the first conversion of every process.
struct CodePageTable {
    const CodePageInfo* info = nullptr;
    bool dbcs = false;
    std::array<bool, 256> lead{};
    std::array<bool, 256> trail{};    // byte that ends a valid pair after some lead
    std::array<char16_t, 256> single; // decoding of a byte on its own (kNoChar for a lead byte)
    std::vector<char16_t> pairs;      // (lead << 8 | trail) -> character (DBCS only)
    std::vector<uint16_t> decodedBy;  // character -> the first byte, else pair, that decodes to it
    // character -> kEncodeKnown | byte or lead << 8 | trail, 0 while not asked yet; read
    // and written atomically. From calloc: its pages are touched only where characters
    // are encoded, not all 256 KiB at the first conversion.
    std::unique_ptr<uint32_t[], FreeBlock> encoded;
    std::unique_ptr<Iconv> encoder; // used under encoding only
    std::mutex encoding;
};

// One UTF-16 code unit decoded from bytes, or kNoChar.
char16_t decode_one(Iconv& dec, const BYTE* bytes, size_t n) {
    unsigned char out[8];
    int got = dec.convert(reinterpret_cast<const char*>(bytes), n, reinterpret_cast<char*>(out), sizeof out);
    uint16_t c = 0;
    if (got != 2 || !kav_get_u16le(out, 0, &c))
        return kNoChar;
    return (c >= 0xD800 && c <= 0xDFFF) ? kNoChar : c;
}

bool build_table(const CodePageInfo& info, CodePageTable& t) {
    Iconv dec("UTF-16LE", info.iconvName);
    auto enc = std::make_unique<Iconv>(info.iconvName, "UTF-16LE");
    if (!dec.ok() || !enc->ok())
        return false;
    t.info = &info;
    t.dbcs = is_dbcs(info);
    for (int b = 0; b < 256; ++b) {
        BYTE byte = BYTE(b);
        t.lead[b] = is_lead(info, byte);
        t.single[b] = t.lead[b] ? kNoChar : decode_one(dec, &byte, 1);
    }
    // Windows gives the undefined bytes 0x80-0x9F of its 125x pages the C1 control
    // of the same value, so every byte of them decodes and round-trips.
    if (info.id >= 1250 && info.id <= 1258)
        for (int b = 0x80; b <= 0x9F; ++b)
            if (t.single[b] == kNoChar)
                t.single[b] = char16_t(b);
    if (t.dbcs) {
        t.pairs.assign(0x10000, kNoChar);
        for (int lead = 0; lead < 256; ++lead) {
            if (!t.lead[lead])
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                const BYTE seq[2] = {BYTE(lead), BYTE(trail)};
                char16_t c = decode_one(dec, seq, 2);
                t.pairs[(lead << 8) | trail] = c;
                if (c != kNoChar)
                    t.trail[trail] = true;
            }
        }
    }

    // What decodes to each character, singles before pairs: the encoding of a character
    // iconv has no choice for.
    t.decodedBy.assign(0x10000, kNoBytes);
    for (int b = 0; b < 256; ++b)
        if (t.single[b] != kNoChar && t.decodedBy[t.single[b]] == kNoBytes)
            t.decodedBy[t.single[b]] = uint16_t(b);
    if (t.dbcs)
        for (unsigned seq = 0; seq < 0x10000; ++seq)
            if (t.pairs[seq] != kNoChar && t.decodedBy[t.pairs[seq]] == kNoBytes)
                t.decodedBy[t.pairs[seq]] = uint16_t(seq);
    t.encoded.reset(static_cast<uint32_t*>(std::calloc(0x10000, sizeof(uint32_t))));
    if (!t.encoded)
        return false;
    t.encoder = std::move(enc);
    return true;
}

// Tables are built on first use and kept for the life of the process.
CodePageTable* table_for(UINT id) {
    struct Slot {
        std::once_flag once;
        CodePageTable* table = nullptr;
    };
    static Slot slots[kCodePageCount];
    for (size_t i = 0; i < kCodePageCount; ++i) {
        if (kCodePages[i].id != id)
            continue;
        std::call_once(slots[i].once, [i] {
            auto* t = new CodePageTable;
            if (build_table(kCodePages[i], *t))
                slots[i].table = t;
            else
                delete t;
        });
        return slots[i].table;
    }
    return nullptr;
}

UINT resolve_code_page(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP_:
            return GetACP();
        case CP_OEMCP:
            return kOemCodePage;
        case CP_MACCP_:
            return 10000; // not supported here
        default:
            return codePage;
    }
}

// ---- decoding ----------------------------------------------------------------------

// Where decoded text goes: at most `limit` code units are kept; a character that
// does not fit whole is not written and ends the conversion.
struct WideSink {
    std::u16string text;
    size_t limit = SIZE_MAX;
    bool full = false;
    void put(char16_t c) {
        if (text.size() + 1 > limit)
            full = true;
        else
            text += c;
    }
    void put_pair(char16_t hi, char16_t lo) {
        if (text.size() + 2 > limit) {
            full = true;
        } else {
            text += hi;
            text += lo;
        }
    }
};

// false when `strict` and the input holds an undecodable sequence.
bool decode_table(const CodePageTable& t, std::string_view in, bool strict, WideSink& out) {
    const auto* p = reinterpret_cast<const BYTE*>(in.data());
    const size_t n = in.size();
    for (size_t i = 0; i < n && !out.full;) {
        BYTE b = p[i];
        char16_t c = t.single[b]; // kNoChar for a lead byte
        size_t units = 1;
        // A lead byte with a byte after it that can end a pair is one unit, even when
        // the pair means nothing; a lead byte at the end of the input or before a byte
        // that never ends a pair stands alone.
        if (t.lead[b] && i + 1 < n && t.trail[p[i + 1]]) {
            c = t.pairs[(b << 8) | p[i + 1]];
            units = 2;
        }
        if (c == kNoChar) {
            if (strict)
                return false;
            c = kDecodedDefault;
        }
        out.put(c);
        i += units;
    }
    return true;
}

// Length of the valid UTF-8 sequence at in[i], or 0 with `bad` set to the length of
// its longest valid start (at least 1), which is replaced as one unit.
size_t utf8_sequence(const BYTE* p, size_t n, size_t i, uint32_t& cp, size_t& bad) {
    BYTE b = p[i];
    size_t len;
    BYTE lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= n) {
            bad = k;
            return 0;
        }
        BYTE t = p[i + k];
        BYTE tlo = k == 1 ? lo : 0x80;
        BYTE thi = k == 1 ? hi : 0xBF;
        if (t < tlo || t > thi) {
            bad = k;
            return 0;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    return len;
}

bool decode_utf8(std::string_view in, bool strict, WideSink& out) {
    const auto* p = reinterpret_cast<const BYTE*>(in.data());
    const size_t n = in.size();
    for (size_t i = 0; i < n && !out.full;) {
        if (p[i] < 0x80) {
            out.put(char16_t(p[i]));
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t bad = 0;
        size_t len = utf8_sequence(p, n, i, cp, bad);
        if (len == 0) {
            if (strict)
                return false;
            out.put(kReplacementChar);
            i += bad;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.put_pair(char16_t(0xD800 + (cp >> 10)), char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.put(char16_t(cp));
        }
        i += len;
    }
    return true;
}

// ---- encoding ----------------------------------------------------------------------

struct ByteSink {
    std::string bytes;
    size_t limit = SIZE_MAX;
    bool full = false;
    void put(const char* s, size_t n) {
        if (bytes.size() + n > limit)
            full = true;
        else
            bytes.append(s, n);
    }
};

struct EncodeOptions {
    std::string defaultSeq{char(kDefaultChar)};
    bool noBestFit = false;
    bool strict = false; // UTF-8 only: fail on unpaired surrogates
};

bool is_high(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The bytes of a character (not a surrogate) in the table's code page, or kNoBytes:
// iconv's choice (it knows which of two sequences of the same character Windows
// writes), else what decodes to the character.
uint16_t encoding_of(CodePageTable& t, char16_t c) {
    const std::atomic_ref<uint32_t> slot(t.encoded[c]);
    uint32_t kept = slot.load(std::memory_order_acquire);
    if ((kept & kEncodeKnown) != 0)
        return uint16_t(kept);
    std::lock_guard<std::mutex> hold(t.encoding);
    kept = slot.load(std::memory_order_relaxed);
    if ((kept & kEncodeKnown) != 0)
        return uint16_t(kept);
    const char in[2] = {char(c & 0xFF), char(c >> 8)};
    unsigned char out[8];
    const int got = t.encoder->convert(in, 2, reinterpret_cast<char*>(out), sizeof out);
    uint16_t seq = t.decodedBy[c];
    if (got == 1 && !t.lead[out[0]])
        seq = out[0];
    else if (got == 2 && t.lead[out[0]])
        seq = uint16_t((out[0] << 8) | out[1]);
    slot.store(kEncodeKnown | seq, std::memory_order_release);
    return seq;
}

void encode_table(CodePageTable& t, std::u16string_view in, const EncodeOptions& opt, bool& usedDefault,
                  ByteSink& out) {
    for (size_t i = 0; i < in.size() && !out.full; ++i) {
        char16_t c = in[i];
        uint16_t seq = (c >= 0xD800 && c <= 0xDFFF) ? kNoBytes : encoding_of(t, c);
        // A surrogate pair is one character beyond the BMP, which no table code page
        // has: its high half already gave kNoBytes.
        if (is_high(c) && i + 1 < in.size() && is_low(in[i + 1]))
            ++i;
        if (seq != kNoBytes && opt.noBestFit) {
            char16_t back = seq >= kDoubleFlag ? t.pairs[seq] : t.single[seq];
            if (back != c)
                seq = kNoBytes;
        }
        if (seq == kNoBytes) {
            usedDefault = true;
            out.put(opt.defaultSeq.data(), opt.defaultSeq.size());
        } else if (seq >= kDoubleFlag) {
            const char two[2] = {char(seq >> 8), char(seq & 0xFF)};
            out.put(two, 2);
        } else {
            const char one = char(seq);
            out.put(&one, 1);
        }
    }
}

bool encode_utf8(std::u16string_view in, bool strict, ByteSink& out) {
    for (size_t i = 0; i < in.size() && !out.full; ++i) {
        uint32_t c = in[i];
        if (is_high(char16_t(c)) && i + 1 < in.size() && is_low(in[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict)
                return false;
            c = kReplacementChar;
        }
        char buf[4];
        size_t n;
        if (c < 0x80) {
            buf[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            buf[0] = char(0xC0 | (c >> 6));
            buf[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = char(0xE0 | (c >> 12));
            buf[1] = char(0x80 | ((c >> 6) & 0x3F));
            buf[2] = char(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = char(0xF0 | (c >> 18));
            buf[1] = char(0x80 | ((c >> 12) & 0x3F));
            buf[2] = char(0x80 | ((c >> 6) & 0x3F));
            buf[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        out.put(buf, n);
    }
    return true;
}

// ---- shared by the Windows and engine entry points -----------------------------------

enum class Result { Ok, UnknownCodePage, Untranslatable };

bool is_supported(UINT codePage) {
    return codePage == CP_UTF8 || find_info(codePage) != nullptr;
}

// The checks both Windows conversions start with: the input is NUL-terminated (-1) or
// counted, the output is a size query (0) or a buffer apart from the input, and the
// code page (CP_ACP and the like resolved into cp) is one we convert. Sets
// ERROR_INVALID_PARAMETER when the call must fail.
bool start_conversion(UINT codePage, const void* in, int inCount, const void* out, int outCount, UINT& cp) {
    if (in == nullptr || inCount == 0 || inCount < -1 || outCount < 0 || (outCount > 0 && out == nullptr) ||
        in == out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    cp = resolve_code_page(codePage);
    if (!is_supported(cp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// true for Result::Ok; else false with the Windows error of the result set.
bool converted(Result r) {
    switch (r) {
        case Result::Ok:
            return true;
        case Result::UnknownCodePage:
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        case Result::Untranslatable:
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
    }
    return false;
}

// Hands a converted text to a Windows caller's buffer of `capacity` units: 0 asks for
// the size; a buffer too small receives what fits and the call fails with
// ERROR_INSUFFICIENT_BUFFER.
template <class Char> int deliver(const std::basic_string<Char>& text, Char* buffer, int capacity) {
    if (text.size() > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(text.size());
    if (capacity == 0)
        return needed;
    if (needed > capacity) {
        std::copy_n(text.data(), size_t(capacity), buffer);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy_n(text.data(), text.size(), buffer);
    return needed;
}

Result decode(UINT codePage, std::string_view in, bool strict, WideSink& out) {
    if (codePage == CP_UTF8)
        return decode_utf8(in, strict, out) ? Result::Ok : Result::Untranslatable;
    const CodePageTable* t = table_for(codePage);
    if (t == nullptr)
        return Result::UnknownCodePage;
    return decode_table(*t, in, strict, out) ? Result::Ok : Result::Untranslatable;
}

Result encode(UINT codePage, std::u16string_view in, const EncodeOptions& opt, bool& usedDefault,
              ByteSink& out) {
    if (codePage == CP_UTF8)
        return encode_utf8(in, opt.strict, out) ? Result::Ok : Result::Untranslatable;
    CodePageTable* t = table_for(codePage);
    if (t == nullptr)
        return Result::UnknownCodePage;
    encode_table(*t, in, opt, usedDefault, out);
    return Result::Ok;
}

size_t wide_length(LPCWSTR s) {
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

} // namespace

KAVPLAT_API UINT WINAPI GetACP(void) {
    DWORD cp = kavplat::base::setting_dword_or(u"AnsiCodePage", kDefaultAnsiCodePage);
    // A machine set to a code page we cannot convert keeps working in the default.
    return is_supported(cp) ? cp : kDefaultAnsiCodePage;
}

KAVPLAT_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                           int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    UINT cp = 0;
    if (!start_conversion(CodePage, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar, cp))
        return 0;
    const DWORD allowed = cp == CP_UTF8
                              ? MB_ERR_INVALID_CHARS
                              : (MB_PRECOMPOSED | MB_COMPOSITE_ | MB_USEGLYPHCHARS_ | MB_ERR_INVALID_CHARS);
    if ((dwFlags & ~allowed) != 0 || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE_))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t inSize = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    WideSink out;
    if (!converted(
            decode(cp, std::string_view(lpMultiByteStr, inSize), (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)))
        return 0;
    return deliver(out.text, lpWideCharStr, cchWideChar);
}

KAVPLAT_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                           int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                           LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    UINT cp = 0;
    if (!start_conversion(CodePage, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte, cp))
        return 0;
    EncodeOptions opt;
    if (cp == CP_UTF8) {
        if ((dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // UTF-8 has no default character.
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        opt.strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    } else {
        const DWORD allowed =
            WC_COMPOSITECHECK_ | WC_DISCARDNS_ | WC_SEPCHARS_ | WC_DEFAULTCHAR_ | WC_NO_BEST_FIT_CHARS;
        if ((dwFlags & ~allowed) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        opt.noBestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) != 0;
        if (lpDefaultChar != nullptr) {
            // The first character of the caller's string: one byte, or two when the
            // first is a lead byte of this code page.
            const CodePageTable* t = table_for(cp);
            opt.defaultSeq.assign(1, lpDefaultChar[0]);
            if (t != nullptr && t->lead[BYTE(lpDefaultChar[0])] && lpDefaultChar[1] != 0)
                opt.defaultSeq += lpDefaultChar[1];
        }
    }
    size_t inSize = cchWideChar == -1 ? wide_length(lpWideCharStr) + 1 : size_t(cchWideChar);
    bool usedDefault = false;
    ByteSink out;
    if (!converted(encode(cp, std::u16string_view(lpWideCharStr, inSize), opt, usedDefault, out)))
        return 0;
    if (lpUsedDefaultChar != nullptr)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return deliver(out.bytes, lpMultiByteStr, cbMultiByte);
}

KAVPLAT_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
    UINT cp = resolve_code_page(CodePage);
    if (lpCPInfo == nullptr || !is_supported(cp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memset(lpCPInfo, 0, sizeof *lpCPInfo);
    lpCPInfo->DefaultChar[0] = kDefaultChar;
    if (cp == CP_UTF8) {
        lpCPInfo->MaxCharSize = 4;
        return TRUE;
    }
    const CodePageTable* t = table_for(cp);
    if (t == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpCPInfo->MaxCharSize = t->dbcs ? 2 : 1;
    size_t k = 0;
    for (const ByteRange& r : t->info->leadRanges) {
        if (r.first == 0)
            break;
        lpCPInfo->LeadByte[k++] = r.first;
        lpCPInfo->LeadByte[k++] = r.last;
    }
    return TRUE;
}

KAVPLAT_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    UINT cp = resolve_code_page(CodePage);
    if (!is_supported(cp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CodePageInfo* info = find_info(cp);
    return info != nullptr && is_lead(*info, TestChar) ? TRUE : FALSE;
}

KAVPLAT_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

// ---- engine ------------------------------------------------------------------------

KAVPLAT_API void APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
    if (OemCodePage != nullptr)
        *OemCodePage = USHORT(kOemCodePage);
    if (AnsiCodePage != nullptr)
        *AnsiCodePage = USHORT(GetACP());
}

// The engine's conversions take byte counts on both sides, convert exactly the
// bytes given (no terminator is looked for) and, like the kernel's, keep what fits
// when the output is too small (never half a character).
KAVPLAT_API INT APIENTRY EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString) {
    if (WideCharString == nullptr || MultiByteString == nullptr || BytesInWideCharString < 0 ||
        BytesInMultiByteString < 0)
        return -1;
    WideSink out;
    out.limit = size_t(BytesInWideCharString) / sizeof(WCHAR);
    if (decode(resolve_code_page(CodePage), std::string_view(MultiByteString, size_t(BytesInMultiByteString)),
               false, out) != Result::Ok)
        return -1;
    std::copy_n(out.text.data(), out.text.size(), WideCharString);
    return static_cast<INT>(out.text.size() * sizeof(WCHAR));
}

KAVPLAT_API INT APIENTRY EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString) {
    if (WideCharString == nullptr || MultiByteString == nullptr || BytesInWideCharString < 0 ||
        BytesInMultiByteString < 0)
        return -1;
    EncodeOptions opt;
    bool usedDefault = false;
    ByteSink out;
    out.limit = size_t(BytesInMultiByteString);
    std::u16string_view in(WideCharString, size_t(BytesInWideCharString) / sizeof(WCHAR));
    if (encode(resolve_code_page(CodePage), in, opt, usedDefault, out) != Result::Ok)
        return -1;
    std::memcpy(MultiByteString, out.bytes.data(), out.bytes.size());
    return static_cast<INT>(out.bytes.size());
}
