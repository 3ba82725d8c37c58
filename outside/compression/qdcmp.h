// The compression library's exports: bitmaps of 1-bit rows compressed as delta rows or
// as MMR (two-dimensional coding of ITU-T T.6). docs/compression.md gives both formats.
#pragma once

#include <cstdint>

#define QDCMP_API extern "C" __attribute__((visibility("default")))

typedef void* QDCHANDLE;

#define QDCMP_KIND_DELTA_ROW 1
#define QDCMP_KIND_MMR 2

// A new handle, or NULL when there is no memory.
QDCMP_API QDCHANDLE qdcmp_LoadCompress(void);
// Starts one bitmap of lines rows, each bytesPerLine bytes holding widthPx pixels (MSB
// first, 1 = black); 0 ok, 1 a bad argument.
QDCMP_API int qdcmp_InitBitmap(QDCHANDLE handle, int kind, uint32_t widthPx, uint32_t lines,
                               uint32_t bytesPerLine);
// Compresses the first lines rows of bits (at most the bitmap's lines) into the handle's
// buffer and reports its size; 0 ok, 1 failure.
QDCMP_API int qdcmp_CompressBitmap(QDCHANDLE handle, const uint8_t* bits, uint32_t lines, uint32_t* outSize);
// Copies the compressed bytes (exactly the size reported) into out; 0 ok, 1 nothing to copy.
QDCMP_API int qdcmp_GetBitmap(QDCHANDLE handle, uint8_t* out);
// Ends the bitmap and frees its buffer; 0 ok, 1 no bitmap begun.
QDCMP_API int qdcmp_FinishBitmap(QDCHANDLE handle);
// Frees the handle; 0.
QDCMP_API int qdcmp_FreeCompress(QDCHANDLE handle);
