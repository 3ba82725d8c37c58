// Lengths of NUL-terminated UTF-16 strings, in characters.
#pragma once

#include <cstddef>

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
