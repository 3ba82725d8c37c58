// The typed-value helpers: values of the setting value types read, stored, formatted and
// compared through a pointer to their data.
#include "settings/typed_values.h"

#include <cstring>

#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "qdlib/wide_length.h"

namespace {

// Copies the bytes out instead of casting the pointer, so the data may lie at any address, aligned
// or not. The pointer must have sizeof(T) readable bytes behind it; callers check it for null
// first.
template <typename T> T l_load(LPCVOID p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Strings of records may lie at odd offsets: their characters are read bytewise.
int l_wcscmp(LPCWSTR a, LPCWSTR b) {
    for (size_t i = 0;; ++i) {
        const WCHAR ca = qdlib_UnalignedWideChar(a, i), cb = qdlib_UnalignedWideChar(b, i);
        // Orders by the numeric value of the 16-bit units, so case counts and no locale is used. A
        // shorter string comes before its extension: "ab" against "abc" differs at index 2, 0
        // against 'c', and gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// Compares rather than subtracts, since a difference of two 32-bit values could overflow and flip
// the sign.
template <typename T> int l_order(T a, T b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

} // namespace

WORD cdmDmConvertWORD(WORD type, LPCVOID value) {
    if (value == nullptr)
        return 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
            // Keeps the low 16 bits and drops the rest silently: 0x12345 becomes 0x2345.
            return WORD(l_load<DWORD>(value) & 0xFFFFu);
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            return l_load<WORD>(value);
        case DDM_TYPE_BYTE:
            return l_load<BYTE>(value);
        default:
            return 0;
    }
}

int cdmDmConvertINT(WORD type, LPCVOID value) {
    // The 32 bits are taken over as a signed number, so a DWORD of 0xFFFFFFFF comes back as -1,
    // and a SHORT keeps its sign through the widening in cdmDmConvertDWORD.
    return int(cdmDmConvertDWORD(type, value));
}

DWORD cdmDmConvertDWORD(WORD type, LPCVOID value) {
    if (value == nullptr)
        return 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
            return l_load<DWORD>(value);
        case DDM_TYPE_SHORT:
            // The step through int extends the sign: a SHORT of -1 gives 0xFFFFFFFF, while a WORD
            // with the same bits gives 0x0000FFFF.
            return DWORD(int(l_load<SHORT>(value)));
        case DDM_TYPE_WORD:
            return l_load<WORD>(value);
        case DDM_TYPE_BYTE:
            return l_load<BYTE>(value);
        default:
            return 0;
    }
}

BOOL cdmSetData(WORD type, LPVOID slot, LPCVOID value) {
    if (slot == nullptr || value == nullptr)
        return FALSE;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT: {
            // The clear comes before the copy, so value must not point into slot or it would be
            // wiped before it is read.
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 4);
            return TRUE;
        }
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            // A two-byte value leaves the upper half of the slot zero, without sign extension: a
            // SHORT of -2 is stored as FE FF 00 00 and has to be read back as a SHORT to be
            // negative again.
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 2);
            return TRUE;
        case DDM_TYPE_BYTE:
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 1);
            return TRUE;
        case DDM_TYPE_STRING: {
            // The slot holds the pointer itself: it must be pointer-sized (DDMSLOT).
            const DDMSLOT p = reinterpret_cast<DDMSLOT>(value);
            // Only the address is kept, so the characters must live as long as the slot is used.
            std::memcpy(slot, &p, sizeof p);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

LPWSTR cdmDmConvertStr(WORD type, LPCVOID value, LPWSTR text, DWORD capacity) {
    if (value == nullptr || text == nullptr || capacity == 0)
        return nullptr;
    long long number = 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_INT:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
            // A DWORD too is shown signed ("%ld" of a 32-bit value), as the formatter of
            // the system does.
            number = l_load<int>(value);
            break;
        case DDM_TYPE_SHORT:
            number = l_load<SHORT>(value);
            break;
        case DDM_TYPE_WORD:
            number = l_load<WORD>(value);
            break;
        case DDM_TYPE_BYTE:
            number = l_load<BYTE>(value);
            break;
        case DDM_TYPE_STRING: {
            const LPCWSTR s = static_cast<LPCWSTR>(value);
            size_t n = qdlib_UnalignedWideLength(s);
            // A string that is too long is cut to capacity - 1 characters and still succeeds,
            // unlike a number, which fails below when it does not fit.
            if (n >= capacity)
                n = capacity - 1;
            std::memcpy(text, s, n * sizeof(WCHAR));
            text[n] = 0;
            return text;
        }
        default:
            return nullptr;
    }
    char digits[24];
    int len = 0;
    const bool negative = number < 0;
    // Negating in unsigned arithmetic is defined for every input. For -5 it gives 5.
    unsigned long long magnitude = negative ? 0ull - (unsigned long long)number : (unsigned long long)number;
    // Digits come out lowest first, so 120 is collected as "021" and turned round below. The body
    // runs at least once, which makes zero come out as "0".
    do {
        digits[len++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[len++] = '-';
    // Equality fails too, because the closing NUL needs a place: "-2147483648" has 11 characters
    // and needs a capacity of 12. Nothing has been written to text at this point.
    if (DWORD(len) >= capacity)
        return nullptr;
    for (int i = 0; i < len; ++i)
        text[i] = WCHAR(digits[len - 1 - i]);
    text[len] = 0;
    return text;
}

int cdmCompare(WORD type, LPCVOID first, LPCVOID second) {
    // 2 lies outside the -1, 0, 1 of a real comparison, so a caller must test for it before
    // reading the result as an order.
    if (first == nullptr || second == nullptr)
        return 2;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_INT:
            return l_order(l_load<int>(first), l_load<int>(second));
        case DDM_TYPE_SHORT:
            return l_order(l_load<SHORT>(first), l_load<SHORT>(second));
        case DDM_TYPE_WORD:
            return l_order(l_load<WORD>(first), l_load<WORD>(second));
        case DDM_TYPE_DWORD:
            // Unlike the LONG case this compares unsigned: 0xFFFFFFFF is greater than 1 here, but
            // as a LONG it is -1 and smaller.
            return l_order(l_load<DWORD>(first), l_load<DWORD>(second));
        case DDM_TYPE_BYTE:
            return l_order(l_load<BYTE>(first), l_load<BYTE>(second));
        case DDM_TYPE_STRING: {
            const int r = l_wcscmp(static_cast<LPCWSTR>(first), static_cast<LPCWSTR>(second));
            return r == 0 ? 0 : (r > 0 ? 1 : -1);
        }
        default:
            return 2;
    }
}
