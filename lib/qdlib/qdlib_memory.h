// Memory that the library hands to its callers: zero-initialised global memory in the
// user-mode variant, zero-initialised engine memory in the kernel variant. Every
// function of the library that returns a block takes it from here, so the caller frees
// it with qdlib_MemFree (or with GlobalFree / EngFreeMem, whichever its variant uses).
#pragma once

#include "winapi/windows.h"

// A new zero-filled block of `bytes` bytes; NULL when memory runs out.
LPVOID qdlib_MemAlloc(SIZE_T bytes);
// Frees a block of qdlib_MemAlloc; NULL is ignored.
void qdlib_MemFree(LPVOID block);
// Size in bytes of a live block of qdlib_MemAlloc; 0 for NULL or any other pointer.
SIZE_T qdlib_MemSize(LPCVOID block);
