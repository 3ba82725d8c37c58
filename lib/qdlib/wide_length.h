// Lengths of NUL-terminated UTF-16 strings, in characters.
#pragma once

#include <cstddef>
#include <cstring>

#include "winapi/base.h"

// Characters before the NUL.
inline size_t qdlib_WideLength(LPCWSTR text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Characters before the NUL, reading no more than limit characters (limit when none of
// them is the NUL).
inline size_t qdlib_WideLength(LPCWSTR text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

// Strings inside stored records may lie at odd addresses: these read their characters
// bytewise, never through a WCHAR access at that address.

// Character i of such a string.
inline WCHAR qdlib_UnalignedWideChar(LPCWSTR text, size_t i) {
    WCHAR c;
    std::memcpy(&c, reinterpret_cast<const BYTE*>(text) + i * sizeof(WCHAR), sizeof c);
    return c;
}

// Characters before the NUL of such a string, reading no more than limit characters
// (limit when none of them is the NUL); 0 for NULL.
inline size_t qdlib_UnalignedWideLength(LPCWSTR text, size_t limit = SIZE_MAX) {
    size_t n = 0;
    if (text == nullptr)
        return 0;
    while (n < limit && qdlib_UnalignedWideChar(text, n) != 0)
        ++n;
    return n;
}
