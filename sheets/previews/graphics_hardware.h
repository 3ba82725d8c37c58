// The graphics-mode picture (one bitmap from key tables of the colour settings) and the
// printer hardware picture (the images of the description's image-condition records whose
// conditions hold for the current settings).
#pragma once

#include "ddd/ddd_records.h"
#include "previews/preview_pictures.h"

#define BMP_NO_PICTURE (-3)

// A key table row; a table ends with a row whose bitmap id is BMP_NO_PICTURE.
struct BmpKeyRow {
    DWORD key;
    int bitmapId;
};

// The four values of the graphics-mode picture.
struct GraphicsValues {
    WORD colorMode; // 270
    WORD s271;
    WORD s390;
    WORD s293;
};

int bmp_MakeLayerGraphics(HINSTANCE module, HWND window, int controlId, TVKDEVMODE* devmode,
                          uiBmpLayer** list, HPALETTE* palette);
int local_SearchBmpTbl(const BmpKeyRow* table, DWORD key, int* id);
int local_SearchGrayTbl(const GraphicsValues* v);
int local_SearchColorTbl(const GraphicsValues* v);
int local_SearchColorTbl_ACCT(const GraphicsValues* v);
int local_SearchColorTbl_NonACCT(const GraphicsValues* v);
int local_SearchAutoTbl(BOOL colourAvailable, const GraphicsValues* v);
int local_SearchAutoTbl_ACCT(const GraphicsValues* v);
int local_SearchAutoTbl_NonACCT(const GraphicsValues* v);

int bmp_MakeLayerHardware(HWND window, HWND dialog, int controlId, TVKDEVMODE* devmode,
                          PrinterData* printerData, uiBmpLayer** list, HPALETTE* palette);
int CheckOptionFuncID(const ConditionEntry* condition, int controlId, DWORD capabilities);
int CheckCondition(const ConditionEntry* condition, int controlId, BYTE comparison, TVKDEVMODE* devmode,
                   PrinterData* printerData);
// Whether the conditions of a record let its image show: 1 shown, 0 not, -1 a setting
// could not be read.
int bmp_EvaluateConditions(const ConditionEntry* conditions, WORD count, int controlId, DWORD capabilities,
                           TVKDEVMODE* devmode, PrinterData* printerData);
int AddDispList(HWND window, HDC dc, const BYTE* packedDib, DWORD x, DWORD y, uiBmpLayer** list,
                DWORD* capacity, DWORD* count, HPALETTE* palette);
