// Copies of UTF-16 strings in new blocks of the library's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi/base.h"

// A new block (qdlib_MemAlloc) holding the first characters of text, at most maxChars of
// them, and a NUL; NULL for NULL text or without memory. The text may lie at an odd
// address (a string inside a stored record) and may lack its NUL within maxChars.
LPWSTR qdlib_WideDup(LPCWSTR text, size_t maxChars = SIZE_MAX);
