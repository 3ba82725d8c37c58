/*
 * Measures a text within its limit, then copies it bytewise into a block sized for exactly those
 * characters and a NUL.
 */
#include "qdlib/wide_string.h"

#include <cstring>

#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"

LPWSTR qdlib_WideDup(LPCWSTR text, size_t maxChars) {
    if (text == nullptr)
        return nullptr;
    const size_t n = qdlib_UnalignedWideLength(text, maxChars);
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc((n + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, n * sizeof(WCHAR));
    copy[n] = 0;
    return copy;
}
