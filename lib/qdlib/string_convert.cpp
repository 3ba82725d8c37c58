// Conversion between wide text and multibyte text of a code page. Texts for the
// printer and for outside libraries are multibyte; a text that is cut to a buffer
// never ends inside a double-byte character (or a surrogate pair).
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

bool l_isHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool l_isLowSurrogate(WCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code units of the wide character at text[i]: 2 for a surrogate pair, else 1.
int l_wideCharUnits(LPCWSTR text, int i) {
    return l_isHighSurrogate(text[i]) && l_isLowSurrogate(text[i + 1]) ? 2 : 1;
}

// Bytes of the multibyte character at text[i]: 2 for a lead byte with a trail byte.
int l_multiByteCharBytes(UINT codePage, LPCSTR text, int i) {
    return IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[i])) && text[i + 1] != 0 ? 2 : 1;
}

// Converts a whole NUL-terminated text into a new block of qdlib_MemAlloc: `convert`
// (page, text, buffer, capacity) is the platform conversion of the text with its NUL,
// asked first for the size (no buffer) and then into the block. *length gets the
// units written, the NUL counted only when lengthWithNul.
template <class In, class Out, class Convert>
BOOL l_convertToNewBlock(const In* text, Out** out, LPDWORD length, UINT codePage, bool lengthWithNul,
                         Convert convert) {
    if (out != nullptr)
        *out = nullptr;
    if (length != nullptr)
        *length = 0;
    if (text == nullptr || out == nullptr)
        return FALSE;
    const UINT page = GetValidCodePage(codePage);
    const int needed = convert(page, text, nullptr, 0);
    if (needed <= 0)
        return FALSE;
    auto* block = static_cast<Out*>(qdlib_MemAlloc(static_cast<SIZE_T>(needed) * sizeof(Out)));
    if (block == nullptr)
        return FALSE;
    if (convert(page, text, block, needed) <= 0) {
        qdlib_MemFree(block);
        return FALSE;
    }
    *out = block;
    if (length != nullptr)
        *length = static_cast<DWORD>(lengthWithNul ? needed : needed - 1);
    return TRUE;
}

} // namespace

UINT GetValidCodePage(UINT codePage) {
    CPINFO info;
    if (codePage != 0 && GetCPInfo(codePage, &info))
        return codePage;
    return GetACP();
}

BOOL qdlib_WideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length, UINT codePage) {
    return l_convertToNewBlock(
        wide, out, length, codePage, false, [](UINT page, LPCWSTR in, LPSTR buffer, int capacity) {
            return WideCharToMultiByte(page, 0, in, -1, buffer, capacity, nullptr, nullptr);
        });
}

BOOL qdlib_MultiByteToWideChar(LPCSTR multiByte, LPWSTR* out, LPDWORD length, UINT codePage) {
    return l_convertToNewBlock(multiByte, out, length, codePage, true,
                               [](UINT page, LPCSTR in, LPWSTR buffer, int capacity) {
                                   return MultiByteToWideChar(page, 0, in, -1, buffer, capacity);
                               });
}

int CopyStr2WideChar(UINT codePage, LPWSTR out, LPCSTR multiByte, int capacity) {
    const bool convert = out != nullptr && capacity >= 1;
    if (multiByte == nullptr) {
        if (convert)
            out[0] = 0;
        return 0;
    }
    const UINT page = codePage == 0 ? GetACP() : codePage;
    int count = 0;
    for (int i = 0; multiByte[i] != 0; i += l_multiByteCharBytes(page, multiByte, i))
        ++count;
    if (!convert)
        return count;

    // The longest prefix of whole characters whose conversion fits with the NUL. A
    // counted character normally gives one code unit; when one gives more (a lead
    // byte before a byte that cannot end a pair), the prefix is shortened until it fits.
    int characters = count < capacity - 1 ? count : capacity - 1;
    while (characters > 0) {
        int bytes = 0;
        for (int k = 0; k < characters; ++k)
            bytes += l_multiByteCharBytes(page, multiByte, bytes);
        const int written = MultiByteToWideChar(page, 0, multiByte, bytes, out, capacity - 1);
        if (written > 0) {
            out[written] = 0;
            return characters;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        --characters;
    }
    out[0] = 0;
    return 0;
}

int copyWideCharStr2MultiByteStr(UINT codePage, LPCWSTR wide, LPSTR out, int size) {
    if (size < 0 || (size > 0 && out == nullptr))
        return 0;
    if (wide == nullptr) {
        if (size > 0)
            out[0] = 0;
        return size == 0 ? 1 : 0;
    }
    const int withNul = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (withNul <= 0) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    if (size == 0)
        return withNul;
    if (withNul <= size) {
        const int written = WideCharToMultiByte(codePage, 0, wide, -1, out, size, nullptr, nullptr);
        if (written <= 0) {
            out[0] = 0;
            return 0;
        }
        out[written - 1] = 0;
        return written - 1;
    }

    // Cut: measure each character on its own and keep the whole ones that fit.
    int units = 0;
    int bytes = 0;
    while (wide[units] != 0) {
        const int charUnits = l_wideCharUnits(wide, units);
        CHAR scratch[8];
        const int charBytes = WideCharToMultiByte(codePage, 0, wide + units, charUnits, scratch,
                                                  sizeof scratch, nullptr, nullptr);
        if (charBytes <= 0 || bytes + charBytes > size - 1)
            break;
        bytes += charBytes;
        units += charUnits;
    }
    int written = 0;
    if (units > 0)
        written = WideCharToMultiByte(codePage, 0, wide, units, out, size - 1, nullptr, nullptr);
    if (written < 0)
        written = 0;
    out[written] = 0;
    return written;
}

LPSTR allocAndCopyWC2MB(UINT codePage, LPCWSTR wide) {
    if (wide == nullptr)
        return nullptr;
    const int size = copyWideCharStr2MultiByteStr(codePage, wide, nullptr, 0);
    if (size <= 0)
        return nullptr;
    auto* text = static_cast<LPSTR>(qdlib_MemAlloc(static_cast<SIZE_T>(size)));
    if (text == nullptr)
        return nullptr;
    copyWideCharStr2MultiByteStr(codePage, wide, text, size);
    return text;
}

LPWSTR allocAndCopyMB2WC(UINT codePage, LPCSTR multiByte, int* characters) {
    if (characters != nullptr)
        *characters = 0;
    if (multiByte == nullptr)
        return nullptr;
    const UINT page = codePage == 0 ? GetACP() : codePage;
    int capacity = CopyStr2WideChar(page, nullptr, multiByte, 0) + 1;
    // Room for what the conversion itself asks, should it give more code units than
    // the characters counted.
    const int units = MultiByteToWideChar(page, 0, multiByte, -1, nullptr, 0);
    if (units > capacity)
        capacity = units;
    auto* text = static_cast<LPWSTR>(qdlib_MemAlloc(static_cast<SIZE_T>(capacity) * sizeof(WCHAR)));
    if (text == nullptr)
        return nullptr;
    const int copied = CopyStr2WideChar(page, text, multiByte, capacity);
    if (characters != nullptr)
        *characters = copied;
    return text;
}
