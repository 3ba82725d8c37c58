// The stamp preview of the Stamp tab (control 1451) and the stamp editor (1453): a small
// sheet of paper with the stamp drawn on it as the printed page carries it, placed by the
// same placement record as the stamp printing, scaled to a 106 x 151 pixel sheet.
#pragma once

#include "framework/ui_data.h"
#include "stamps/stamps.h"
#include "winapi/windows.h"

struct uiBmpLayer;

// The sheet pictures: portrait and landscape.
#define UI_STAMP_PAPER_PORTRAIT_BITMAP 530
#define UI_STAMP_PAPER_LANDSCAPE_BITMAP 529
// The short and the long side of the preview sheet, in pixels.
#define UI_STAMP_PAPER_SHORT 106.0f
#define UI_STAMP_PAPER_LONG 151.0f
// Entries of the stamp palette: seven stock colours, the stamp's colour, their light versions.
#define UI_STAMP_PALETTE_ENTRIES 16
// The resolution a preview takes when the settings give none.
#define UI_STAMP_DEFAULT_RESOLUTION 600

// What the preview keeps for a sheet (uiData's stampPreview).
struct uiStampPreviewState {
    WNDPROC savedProc; // the controls' own procedure
    WNDPROC drawProc;  // uiStampDraw once set
};
void uiStamp_FreePreviewState(uiData* data);

INT_PTR uiStampPreview(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam);
LRESULT CALLBACK uiStampDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The drawing colour (palette-relative) and the stamp palette: 1, 0 on failure.
int uiStamp_GetColorPalette(TVKDEVMODE* devmode, PrinterData* printerData, uiData* data, COLORREF* colour,
                            HPALETTE* palette);
// The 16 palette entries alone (grey when grey is set): 1, 0 when a stock colour is missing.
int uiStamp_MakePaletteEntries(COLORREF stampColour, BOOL grey, PALETTEENTRY* entries);
// The sheet picture of the orientation drawn into dc over the client rectangle, and the
// paper rectangle it yields: 1, 0 on failure.
int uiStamp_DrawPaper(HINSTANCE module, HWND window, HDC dc, const RECT* client, DWORD orientation,
                      StampSizeF* paperSize, StampPointF* paperOrigin, DWORD background);
int uiStamp_MakeBitmapList(HINSTANCE module, HWND window, DWORD orientation, uiBmpLayer** list);
// The frame's box around a text box: 1, 0 for a frame kind other than 1 and 2.
int uiStamp_GetFrameBBox(HDC dc, WORD frame, float width, float height, const LOGPEN* pen, StampSizeF* box);
// The preview font and frame pen of the stamp: 1, 0 when a setting cannot be read.
int uiStamp_GetLogFontAndLogPen(HDC dc, TVKDEVMODE* devmode, PrinterData* printerData, COLORREF colour,
                                const LOGFONTW* stampFont, LOGFONTW* font, LOGPEN* pen);
// The frame's points for copy index: four corners (rectangle) or two (the ellipse's box).
int uiStamp_GetFrameVertex(const wmc* placement, WORD frame, float width, float height, const LOGPEN* pen,
                           int index, const StampPointF* origin, POINT* points);
int uiStamp_DrawFrame(HDC dc, WORD frame, const LOGPEN* pen, const POINT* points);
