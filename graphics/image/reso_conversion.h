// Resolution conversion: a large true-colour image is lowered to the target
// resolution (setting 350) before it is sent, by weighted means over the source pixels
// that each output pixel covers.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

// The largest reduction (integer quotient of source and output size) and the most
// source rows one output row may need.
#define RESOCONV_MAX_RATIO 14u
#define RESOCONV_MAX_ROWS 16u

// One output pixel of a reduction of n source pixels to m: its first and last source
// index and their weights (1..256); the pixels between count 256.
struct ResoWeight {
    ULONG first;
    ULONG firstWeight;
    ULONG last;
    ULONG lastWeight;
};
// m entries into table (0 < m <= n); FALSE for sizes that give no table.
BOOL _rv_ComputeDDA(ULONG n, ULONG m, ResoWeight* table);

// 1 when the image is converted: the plain copy (kind 2, operation 0xCC) of a 16-, 24- or
// 32-bit source with setting 1302 on and a target resolution (setting 350).
BOOL _doResoConversion(DEVDATA* pdev, BYTE kind, DWORD rop, ULONG bpp);
// The reduced size of a w x h image drawn over targetW x targetH dots at xDpi x yDpi;
// TRUE when it is smaller in either direction.
BOOL ResoConv_GetNewSize(ULONG w, ULONG h, ULONG targetW, ULONG targetH, ULONG xDpi, ULONG yDpi, ULONG target,
                         ULONG* newW, ULONG* newH);

// The conversion state of one image.
struct ResoConv;
// A state in mode 1 with the device and target resolutions; NULL without memory.
ResoConv* ResoConv_GetHandle(ULONG xDpi, ULONG yDpi, ULONG target);
// Weight tables and row buffers for w x h source rows of channels (1 or 3) bytes a pixel
// reduced to newW x newH. FALSE (the image goes unconverted) when a ratio is above 14,
// a size would grow, an output row needs more than 16 source rows, or memory fails.
BOOL ResoConv_CreateConvParam(ResoConv* conv, ULONG w, ULONG h, ULONG newW, ULONG newH, ULONG channels);
// Takes the next source row; the output row when this row completes one, else NULL.
const BYTE* ResoConv_PutRow(ResoConv* conv, const BYTE* row);
void ResoConv_ReleaseHandle(ResoConv* conv);
