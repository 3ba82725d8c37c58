// Wide-string helpers: the lstr* family and wsprintfW/wvsprintfW.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/base_internal.h"
#include "winapi/strings.h"

namespace {

// Simple case folding of the letters that have one-to-one lower-case forms in the
// ranges our texts use: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and the
// full-width Latin letters.
char16_t to_lower(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // Upper and lower case lie 32 apart in these ranges; U+00D7 and U+03A2 sit inside them but are
    // not capital letters, so they stay as they are.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    // These Cyrillic capitals lie before the main block and their small forms after it, 80 further
    // on: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Pairs: even upper/odd lower from U+0100 to U+0137 and U+014A to U+0177;
        // odd upper/even lower from U+0139 to U+0148 and U+0179 to U+017E.
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && (c % 2) == 0)
            return char16_t(c + 1);
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c % 2) == 1)
            return char16_t(c + 1);
        // The small form of this letter is in Latin-1, outside the pairs, so neither parity rule
        // finds it.
        if (c == 0x178)
            return 0xFF;
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A)
        return char16_t(c + 32);
    return c;
}

bool is_ascii_punctuation(char16_t c) {
    return c < 0x80 && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z');
}

// Primary weight of a character for the word sort of lstrcmp: punctuation and
// symbols before digits, digits before letters, letters without case.
uint32_t primary_weight(char16_t c) {
    char16_t l = to_lower(c);
    // This takes in every ASCII character that is no letter or digit, so spaces and control
    // characters sort with the punctuation.
    if (is_ascii_punctuation(l))
        return l;
    // The offset lifts the rest above any punctuation weight: '0' gives 0x10030 and 'a' 0x10061,
    // so "_" < "0" < "a". Symbols outside ASCII also land here, in code order.
    return 0x10000u + l;
}

int sign(long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// -1, 0 or 1, as the lstrcmp family answers. With `ignoreCase`, texts that differ
// only in case are equal; without it, they are ordered lower case first.
int compare(LPCWSTR a, LPCWSTR b, bool ignoreCase) {
    // Two null pointers are equal, and a null sorts before any string, even an empty one.
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    size_t i = 0;
    // Holds the first difference that is only one of case. It counts only when both texts end
    // together with equal weights throughout.
    int caseOrder = 0;
    for (;; ++i) {
        char16_t ca = a[i];
        char16_t cb = b[i];
        // A text that is a prefix of the other sorts first, whatever case difference came before:
        // "A" against "ab" gives -1 although caseOrder is 1 by then.
        if (ca == 0 || cb == 0) {
            if (ca != cb)
                return ca == 0 ? -1 : 1;
            break;
        }
        uint32_t wa = primary_weight(ca);
        uint32_t wb = primary_weight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        // The weights are equal here, so unequal characters are two cases of one letter. For "Ab"
        // against "aB" the first pair decides: 'A' is not its own lower-case form, so the answer
        // is 1.
        if (caseOrder == 0 && ca != cb)
            caseOrder = ca == to_lower(ca) ? -1 : 1; // the lower-case form first
    }
    return ignoreCase ? 0 : sign(caseOrder);
}

} // namespace

KAVPLAT_API int WINAPI lstrlenW(LPCWSTR lpString) {
    if (lpString == nullptr)
        return 0;
    int n = 0;
    while (lpString[n] != 0)
        ++n;
    return n;
}

KAVPLAT_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LPWSTR d = lpString1;
    // The NUL is copied before the loop tests it. Nothing bounds the copy: the destination must
    // hold the whole source and its NUL.
    while ((*d++ = *lpString2++) != 0) {
    }
    return lpString1;
}

// Copies at most iMaxLength - 1 characters and always terminates (when iMaxLength
// is at least 1).
KAVPLAT_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With no room even for a NUL the buffer is left untouched, so it may not be terminated.
    if (iMaxLength <= 0)
        return lpString1;
    int i = 0;
    // The + 1 keeps the last place for the NUL: a length of 4 turns "abcdef" into "abc".
    for (; i + 1 < iMaxLength && lpString2[i] != 0; ++i)
        lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

KAVPLAT_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The destination must already be terminated and have room for both texts and one NUL.
    lstrcpyW(lpString1 + lstrlenW(lpString1), lpString2);
    return lpString1;
}

KAVPLAT_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    return compare(lpString1, lpString2, false);
}

KAVPLAT_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    return compare(lpString1, lpString2, true);
}

// ---- wsprintfW -----------------------------------------------------------------------

namespace {

// wsprintf writes at most this many characters, the terminating NUL included.
constexpr size_t kWsprintfCapacity = 1024;

// Collects the formatted text directly in the caller's buffer and silently drops what goes past
// the capacity, so the formatting code needs no length checks of its own. The text is unterminated
// until finish() is called.
class Output {
public:
    explicit Output(LPWSTR out) : out_(out) {}
    void put(char16_t c) {
        // n_ stops at 1023, which leaves index 1023 for the NUL that finish() writes.
        if (n_ + 1 < kWsprintfCapacity)
            out_[n_++] = c;
    }
    void repeat(char16_t c, size_t count) {
        for (size_t i = 0; i < count; ++i)
            put(c);
    }
    void put(std::u16string_view s) {
        for (char16_t c : s)
            put(c);
    }
    int finish() {
        out_[n_] = 0;
        return static_cast<int>(n_);
    }

private:
    LPWSTR out_;
    size_t n_ = 0;
};

struct Conversion {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
};

// Pads with spaces only, so the '0' flag has no effect on strings and characters. A body wider
// than the field is written whole.
void put_padded(Output& out, const Conversion& conversion, std::u16string_view body) {
    size_t pad = conversion.width > body.size() ? conversion.width - body.size() : 0;
    if (!conversion.left)
        out.repeat(u' ', pad);
    out.put(body);
    if (conversion.left)
        out.repeat(u' ', pad);
}

// Number with sign or prefix, precision (minimum digits) and zero padding.
void put_number(Output& out, const Conversion& conversion, uint64_t magnitude, bool negative, unsigned base,
                bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Filled from the lowest digit up. A 64-bit value takes at most 20 digits in base 10 and 16 in
    // base 16, so 32 places are enough.
    char16_t buf[32];
    size_t n = 0;
    // Zero with an explicit precision of 0 gives no digits at all, as in C's printf.
    if (!(conversion.hasPrecision && conversion.precision == 0 && magnitude == 0)) {
        do {
            buf[n++] = char16_t(digits[magnitude % base]);
            magnitude /= base;
        } while (magnitude != 0);
    }
    std::u16string body;
    if (negative)
        body += u'-';
    else if (conversion.alternate && base == 16 && n > 0 && !(n == 1 && buf[0] == u'0'))
        body += upper ? u"0X" : u"0x";
    // Zero padding goes in after the sign or prefix: -42 under "%05d" has the body "-42" and
    // prefix 1, and two zeros at that place make "-0042".
    size_t prefix = body.size();
    size_t minDigits = conversion.hasPrecision ? conversion.precision : 1;
    // A huge precision would otherwise build a huge string, of which Output keeps at most 1023
    // characters anyway.
    if (minDigits > kWsprintfCapacity)
        minDigits = kWsprintfCapacity;
    for (size_t k = n; k < minDigits; ++k)
        body += u'0';
    while (n > 0)
        body += buf[--n];
    // A precision or left alignment overrides the '0' flag; put_padded then fills the field with
    // spaces.
    if (conversion.zero && !conversion.left && !conversion.hasPrecision && conversion.width > body.size())
        body.insert(prefix, conversion.width - body.size(), u'0');
    put_padded(out, conversion, body);
}

std::u16string narrow_to_wide(const char* s, size_t maxBytes) {
    size_t n = 0;
    // The limit is tested before the byte is read, so a text bounded by maxBytes needs no
    // terminator.
    while (n < maxBytes && s[n] != 0)
        ++n;
    if (n == 0)
        return {};
    // The first call only asks for the size and the second converts. An explicit byte count means
    // the result includes no NUL.
    int count = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
    if (count <= 0)
        return {};
    std::u16string wide(size_t(count), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), wide.data(), count);
    return wide;
}

size_t bounded_wide_length(LPCWSTR s, size_t max) {
    size_t n = 0;
    while (n < max && s[n] != 0)
        ++n;
    return n;
}

} // namespace

// Formats by the wsprintf rules: no '*' widths and no floating point; 'l' is 32
// bits as on Windows, "I64" 64 bits; an unknown conversion prints its character.
KAVPLAT_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    if (lpOut == nullptr)
        return 0;
    Output out(lpOut);
    if (lpFmt == nullptr)
        return out.finish();
    va_list ap;
    // Arguments are taken from a copy, so the caller's own list is not advanced.
    va_copy(ap, arglist);
    for (const WCHAR* f = lpFmt; *f != 0;) {
        if (*f != u'%') {
            out.put(*f++);
            continue;
        }
        ++f;
        Conversion conversion;
        // Flags may come in any order and repeat. Leading zeros are consumed here, so "%08X" sets
        // zero and leaves 8 for the width.
        for (;; ++f) {
            if (*f == u'-')
                conversion.left = true;
            else if (*f == u'0')
                conversion.zero = true;
            else if (*f == u'#')
                conversion.alternate = true;
            else
                break;
        }
        while (*f >= u'0' && *f <= u'9') {
            // Clamping after each digit keeps a long run of digits from overflowing, and a wider
            // field could not be written in full anyway.
            conversion.width = std::min<size_t>(conversion.width * 10 + size_t(*f - u'0'), kWsprintfCapacity);
            ++f;
        }
        if (*f == u'.') {
            // Set even when no digits follow, so "%.d" has precision 0.
            conversion.hasPrecision = true;
            ++f;
            while (*f >= u'0' && *f <= u'9') {
                conversion.precision =
                    std::min<size_t>(conversion.precision * 10 + size_t(*f - u'0'), SIZE_MAX / 2);
                ++f;
            }
        }
        enum class Size { Default, Short, Long, Wide64 } size = Size::Default;
        if (*f == u'h') {
            size = Size::Short;
            ++f;
        } else if (*f == u'l' || *f == u'w') {
            size = Size::Long;
            ++f;
        } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
            size = Size::Wide64;
            f += 3;
        }
        const WCHAR conv = *f;
        // A format that ends inside a conversion prints nothing for it; the text written so far is
        // kept and terminated.
        if (conv == 0)
            break;
        ++f;
        switch (conv) {
            case u'd':
            case u'i': {
                int64_t v;
                // The size must match what the caller passed, since a wrong one misreads this and
                // the later arguments. Short values arrive as int and are cut to 16 bits, so "%hd"
                // of 65535 prints -1.
                if (size == Size::Wide64)
                    v = va_arg(ap, long long);
                else if (size == Size::Short)
                    v = static_cast<short>(va_arg(ap, int));
                else
                    v = va_arg(ap, int);
                // Negating as unsigned also works for the lowest 64-bit value, whose positive
                // counterpart does not fit in int64_t.
                uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
                put_number(out, conversion, magnitude, v < 0, 10, false);
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                uint64_t v;
                if (size == Size::Wide64)
                    v = va_arg(ap, unsigned long long);
                else if (size == Size::Short)
                    v = static_cast<unsigned short>(va_arg(ap, unsigned));
                else
                    v = va_arg(ap, unsigned);
                put_number(out, conversion, v, false, conv == u'u' ? 10 : 16, conv == u'X');
                break;
            }
            case u'p': {
                // A fresh Conversion keeps only the width and alignment asked for. The precision
                // fixes the digit count at two per byte, 16 for an 8-byte pointer, in upper case
                // without a prefix.
                Conversion p;
                p.hasPrecision = true;
                p.precision = 2 * sizeof(void*);
                p.width = conversion.width;
                p.left = conversion.left;
                put_number(out, p, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, true);
                break;
            }
            case u'c':
            case u'C': {
                // %c and %lc: a wide character; %hc and %C: a narrow one.
                bool narrow = size == Size::Short || (conv == u'C' && size != Size::Long);
                unsigned v = va_arg(ap, unsigned);
                std::u16string body;
                if (narrow) {
                    const char c = char(v);
                    body = narrow_to_wide(&c, 1);
                } else {
                    body.assign(1, char16_t(v));
                }
                // A zero character would end the text early for whoever reads it, so it prints as
                // an empty field that still gets its padding.
                if (!body.empty() && body[0] != 0)
                    put_padded(out, conversion, body);
                else
                    put_padded(out, conversion, u"");
                break;
            }
            case u's':
            case u'S': {
                // %s and %ls: a wide string; %hs and %S: a narrow one (ANSI code page).
                bool narrow = size == Size::Short || (conv == u'S' && size != Size::Long);
                // For strings the precision is a maximum length; without one the text runs to its
                // NUL.
                size_t max = conversion.hasPrecision ? conversion.precision : SIZE_MAX;
                std::u16string body;
                if (narrow) {
                    const char* s = va_arg(ap, const char*);
                    body = s != nullptr ? narrow_to_wide(s, max) : std::u16string(u"(null)");
                } else {
                    const WCHAR* s = va_arg(ap, const WCHAR*);
                    body = s != nullptr ? std::u16string(s, bounded_wide_length(s, max))
                                        : std::u16string(u"(null)");
                }
                if (body.size() > max)
                    body.resize(max);
                put_padded(out, conversion, body);
                break;
            }
            default:
                // "%%" comes here too and prints one '%'. No argument is consumed, and any flags,
                // width and precision are dropped.
                out.put(conv);
                break;
        }
    }
    va_end(ap);
    return out.finish();
}

KAVPLAT_API int WINAPI wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list ap;
    va_start(ap, lpFmt);
    int n = wvsprintfW(lpOut, lpFmt, ap);
    va_end(ap);
    return n;
}
