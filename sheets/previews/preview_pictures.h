// The preview pictures of the sheets: the handler of every preview static, its window
// procedure, the layer list a picture builder returns and the drawing of that list with
// magenta-keyed transparency over a background.
#pragma once

#include "framework/ui_data.h"
#include "winapi/windows.h"

#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#endif
#ifndef WM_PALETTECHANGED
#define WM_PALETTECHANGED 0x0311
#endif

// Results of the drawing functions and the builders.
#define BMP_OK 0
#define BMP_ERR_ARGUMENT 1
#define BMP_ERR_MEMORY 2
#define BMP_ERR_SETTING 3
#define BMP_ERR_RECORD 4
#define BMP_ERR_BITMAP 5
#define BMP_ERR_FAILURE 6

// The background choice that fills with the pattern of bitmap 374; any other value fills
// with COLOR_BTNFACE.
#define BMP_BACKGROUND_PATTERN 0x808000u
#define BMP_PATTERN_BITMAP 374
// Magenta marks the pixels of a layer that let the layer below show.
#define BMP_TRANSPARENT_KEY RGB(255, 0, 255)

// One layer: a device bitmap at a place of the control's client area. A list ends with a
// layer whose bitmap is null.
struct uiBmpLayer {
    HBITMAP bitmap;
    DWORD x;
    DWORD y;
};

// The subclassing state of a sheet, kept in uiData's preview field.
struct uiPreviewState {
    WNDPROC savedProc;   // the procedure of the first static subclassed on the sheet
    WNDPROC previewProc; // bmp_ControlPaintProc once set
};

INT_PTR uiBitmap(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam);
LRESULT CALLBACK bmp_ControlPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the subclassing state of the sheet (at the sheet's end).
void bmp_FreePreviewState(uiData* data);

int bmp_DrawLayer(HINSTANCE module, HWND window, uiBmpLayer* list, HPALETTE palette, BOOL transparent,
                  BOOL clear, DWORD background);
int bmp_DrawLayerOnSpecifiedDC(HINSTANCE module, HWND window, HDC dc, int left, int top, int right,
                               int bottom, uiBmpLayer* list, HPALETTE palette, BOOL transparent, BOOL clear,
                               DWORD background);
// One layer at its place: opaque, or magenta-keyed with the transparent flag. 0 or 6.
int bmp_DrawParts(HDC dc, const uiBmpLayer* layer, BOOL transparent);
// The mask of a layer: white where the layer is magenta, black elsewhere, as a bitmap
// compatible with dc (16 and 32 bits) or monochrome (other formats). Null on failure.
HBITMAP bmp_DrawMask(HDC dc, HBITMAP layer, int width, int height);
// TRUE when the bitmap's own format has 16 or 32 bits per pixel.
BOOL bmp_IsSpecialBitCount(HDC dc, HBITMAP bitmap);
// Every pixel that is not pure white becomes pure black. TRUE, or FALSE when the colour
// table lacks either.
BOOL bmp_ChangeToMonochrome(HDC dc, HBITMAP bitmap);
int bmp_ClearWindow(HINSTANCE module, HWND window, HDC dc, const RECT* rect, DWORD background);

int bmp_LoadBitmap(HINSTANCE module, HWND window, DWORD bitmapId, HPALETTE* palette, HBITMAP* bitmap);
int bmp_CreateDIBitmap(HINSTANCE module, HWND window, const BYTE* packedDib, HPALETTE* palette,
                       HBITMAP* bitmap);
int bmp_FreeBitmap(uiBmpLayer* list);
int bmp_SendWmPaintMsg(HWND dialog, int controlId);

LPBYTE LoadBitmapResource(HINSTANCE module, DWORD bitmapId, HGLOBAL* resource);
void UnloadBitmapResource(HGLOBAL resource);
HPALETTE CreateDIBPalette(const BYTE* packedDib);
HBITMAP ConvertDIBToDDB(HWND window, const BYTE* headerDib, const BYTE* pixelDib, HPALETTE* palette);
// The colour count of a packed DIB: its own, else 2, 16 or 256 by its bits; 0 for none.
DWORD bmp_DibColorCount(const BITMAPINFOHEADER* header);

// A zero-filled layer list of room layers plus the end mark; null without memory.
uiBmpLayer* bmp_AllocLayerList(DWORD room);
// *list = a list of the one bitmap at 0, 0; without memory the bitmap is deleted and
// the answer is BMP_ERR_MEMORY.
int bmp_SingleLayerList(HBITMAP bitmap, uiBmpLayer** list);

int local_MakeLayerSingleBmp(HINSTANCE module, HWND dialog, int controlId, uiBmpLayer** list,
                             HPALETTE* palette);
int local_MakeLayerModelLogo(HINSTANCE module, HWND dialog, HWND window, int controlId, uiData* data,
                             uiBmpLayer** list, HPALETTE* palette);

// The preview row of a one-bitmap control: its type parameter's first word is the id.
struct uiBitmapParam {
    DWORD bitmapId;
};
