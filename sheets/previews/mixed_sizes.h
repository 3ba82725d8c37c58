// The mixed-size preview: a smaller sheet on a larger one with the staple and punch
// positions of mixed-size finishing, from tables indexed by keys of eight settings.
#pragma once

#include "previews/preview_pictures.h"

#define MIX_NONE 32767
#define MIX_SLOTS 8

struct MixValues {
    WORD orientation; // 7
    WORD value328;    // 328
    WORD paperSize;   // 8
    BYTE stapleKind;  // 342
    DWORD punchFlag;  // 343
    BYTE rotation;    // 437
    DWORD mixedSize;  // 1329
    BYTE punchHoles;  // 445
};
struct MixDigits {
    WORD k[9];
};
struct MixIndices {
    WORD paper;
    WORD size;
    WORD white;
    WORD staple;
    WORD punch;
};
struct MixSlot {
    DWORD bitmapId;
    BYTE x;
    BYTE y;
    BYTE source;
};
// A table: rows at an index.
struct MixTable {
    WORD rows;
    MixSlot (*row)(WORD index);
};

int bmp_MakeLayerMixsizeLayout(HINSTANCE module, HWND window, int controlId, TVKDEVMODE* devmode,
                               PrinterData* printerData, uiBmpLayer** list, HPALETTE* palette);
int mix_GetLayoutOption(TVKDEVMODE* devmode, PrinterData* printerData, MixIndices* indices);
int mix_GetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, MixValues* values);
int mix_GetSearchKey(const MixValues* values, MixDigits* digits);
int mix_GetSearchIndex(const MixDigits* digits, MixIndices* indices);
int mix_MakeLayerLayoutMix(const MixIndices* indices, MixSlot* slots, WORD* count);
int mix_MakeLayerLayout(WORD index, const MixTable* table, MixSlot* slots, WORD* count);
