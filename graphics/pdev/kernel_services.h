// Kernel services of the graphics library: the physical device's block heap, zeroed
// engine memory, file mapping through the engine, code-page helpers, unit conversions
// and record copies.
#pragma once

#include "devdata.h"
#include "winapi/windows.h"

// Engine allocation tags: the characters read in memory order.
constexpr ULONG kTagHeap = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('h') << 24;   // "Dpsh"
constexpr ULONG kTagZeroed = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('m') << 24; // "Dpsm"

// ---- Block heap: every block of a physical device, freed in one walk --------------------
PdevHeap* HEAPCREATE();
// size bytes (not zeroed) linked at the head of the list; NULL on failure.
LPVOID _HEAPALLOC(PdevHeap* heap, size_t size);
// Unlinks and frees the block; a block that is not in the list is ignored.
void HEAPFREE(PdevHeap* heap, LPVOID block);
// Frees every block, then the head.
void HEAPDESTROY(PdevHeap* heap);

// size zero-filled bytes (tag "Dpsm"), freed with EngFreeMem; NULL on failure.
LPVOID NTKernel_MAlloc(size_t size);
// A new zero-filled block of newSize holding the first min(oldSize, newSize) bytes of
// old, which is freed; NULL on failure with old untouched.
LPVOID MEMREALLOC(LPVOID old, size_t oldSize, size_t newSize);
// Loads the file as an engine module and maps it: 1 with the module, view and size, 0 on
// failure (nothing left loaded).
int MAPFILE(LPCWSTR path, HANDLE* module, LPVOID* view, ULONG* size);

// ---- Code pages ---------------------------------------------------------------------------
UINT MyGetACP();
// 1 when the byte leads a double-byte character of code page 932, 936, 949 or 950.
int MyIsDBCSLeadByteEx(UINT codePage, BYTE byte);
struct CharsetInfo {
    UINT charSet;
    UINT codePage;
};
#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
// Character set and code page of a value that is one or the other (kind 1 or 2); 0 when
// the value is not in the table or the kind is neither.
int MyTranslateCharsetInfo(UINT value, CharsetInfo* out, int kind);

// ---- Units: 0.1 mm and micrometres of description and forms, 1/256 point of forms -------
LONG MicronToPSReal(LONG v);
LONG PSRealToMicron(LONG v);
LONG PSRealToPixel(LONG v, LONG dpi);
// Bits per pixel of an engine format (BMF_1BPP .. BMF_32BPP); 0 for any other.
ULONG ConvertBpp(ULONG format);
// a x b / c rounded half up on the first decimal; 0 when c is 0.
LONG w40c_Round(LONG a, LONG b, LONG c);
// Halftone pattern size for the smaller resolution; 2 less with smaller.
ULONG PickDefaultHTPatSize(ULONG xDpi, ULONG yDpi, BOOL smaller);

// ---- Record copies -------------------------------------------------------------------------
// Copies the non-device part (bytes 1548 to 5363).
TVKDEVMODEEX* dmCopyNONDEVDAT(TVKDEVMODEEX* destination, const TVKDEVMODEEX* source);
// Copies the fax settings 376, 377, 379, 380, 381 and the strings of 374 and 375.
void copyFAXDATA(TVKDEVMODEEX* destination, TVKDEVMODEEX* source);
int PDL_InitDEVDATA(DEVDATA* pdev);
// Carries the pattern resolution and the glyph cache over when the old device has a
// document started; the old device gives up its cache.
int PDL_CopyDEVDATA(DEVDATA* oldPdev, DEVDATA* newPdev);

// TRUE for a non-NULL device with both signatures.
BOOL bValidatePDEV(const DEVDATA* pdev);
