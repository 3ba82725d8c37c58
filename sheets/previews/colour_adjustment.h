// The colour-adjustment preview: the 256-colour sample 373 with palette entries 2 to 127
// run through the colour adjustment the spooler side applies to the print data.
#pragma once

#include "previews/preview_pictures.h"

#define LCC_SAMPLE_BITMAP 373

// A range of palette entries of one object kind (0 text, 1 graphics, 2 images, 3 all).
struct LccRange {
    WORD kind;
    WORD first;
    WORD last;
};
extern const LccRange AllData[1];
extern const LccRange ObjectData[4]; // ended by a row whose last index is 0

struct LccValues {
    WORD first;
    WORD last;
    WORD brightness;
    WORD saturation;
    WORD contrast;
    WORD colorMode; // setting 270
};

// The working block kept in uiData while the page is active.
struct LccBlock {
    HGLOBAL resource;
    BYTE* copy;      // header and colour table, rewritten for every paint
    const BYTE* dib; // the resource's packed DIB
    DWORD colours;
};

int bmp_InitLCC(HINSTANCE module, HWND dialog);
void bmp_EndLCC(HWND dialog);
// The same for the sheet's data, at the sheet's end.
void bmp_FreeLCC(uiData* data);
int bmp_MakeLayerLCC(HINSTANCE module, HWND window, HWND dialog, int controlId, TVKDEVMODE* devmode,
                     uiBmpLayer** list, HPALETTE* palette);
int LCC_Conv(const LccRange* range, TVKDEVMODE* devmode, PrinterData* printerData, LccValues* values,
             HWND dialog);
int GetLCCValue(WORD kind, TVKDEVMODE* devmode, PrinterData* printerData, LccValues* values);
int ChangeInfoHeaderLCC(const LccValues* values, BYTE* copy, const BYTE* dib);
