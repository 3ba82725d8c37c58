// Stamps and header/footer texts: drawn with ordinary drawing calls on the application's
// device context at every page end (and on an extra page at the document's end), placed
// by a small record of rotation, offset and tiling that the stamp preview shares.
#pragma once

#include <cstddef>

#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct Finfo;

// Private escapes of the stamp drawing.
#define STPESC_PAGEINFO 0x5001
#define STPESC_STAMPMODE 0x5003
#define STPESC_PAPEROFFSET 0x5004
#define STPESC_GETHEADERFOOTER 0x5006
#define STPESC_HEADERMODE 0x5008
#define STPESC_APPMARGIN 0x5010

// What the graphics library answers by escape 0x5001 (44 bytes): what is due on this
// page, and the printable area and the paper in device pixels.
#pragma pack(push, 1)
struct StampPageInfo {
    DWORD stampOnOwnSheet; // at the document's end: on an extra page
    DWORD stampOnPage;
    DWORD headerFooter;
    float printable[4]; // left, top, right, bottom
    float paper[4];     // left, top, right, bottom, turned for landscape output
};
#pragma pack(pop)
static_assert(sizeof(StampPageInfo) == 44);
static_assert(offsetof(StampPageInfo, printable) == 12);
static_assert(offsetof(StampPageInfo, paper) == 28);

// The header/footer record (768 bytes) sent at STARTDOCPOST and handed back at page end.
#define HF_RECORD_SIZE 768u
#define HF_ENABLE 0u
#define HF_POSITIONS 4u // 6 x u16: user, host, document, page, date, time; 65535 off
#define HF_USER 16u
#define HF_USER_CHARS 64u
#define HF_HOST 144u
#define HF_HOST_CHARS 32u
#define HF_DOCUMENT 208u
#define HF_DOCUMENT_CHARS 261u
#define HF_PAGENUMBER 730u
#define HF_DATE 732u
#define HF_DATE_CHARS 11u
#define HF_TIME 754u
#define HF_TIME_CHARS 6u
#define HF_ITEMS 6u
#define HF_POSITION_OFF 0xFFFFu

// Placement of a stamp: rotation, where the (rotated) box's origin goes, and for a tiled
// stamp the step between copies and their columns and rows (both 0 for one copy).
struct wmc {
    float m0, m1, m2, m3; // x' = x m0 + y m1, y' = x m2 + y m3
    float offsetX, offsetY;
    float stepX, stepY;
    WORD columns, rows;
};
struct StampSizeF {
    float cx, cy;
};
struct StampPointF {
    float x, y;
};

// Placement codes: 0 tiled; else horizontal (mask 0x0F00) 0x100 left, 0x200 centre,
// 0x300 right, and vertical (mask 0x000F) 1 top, 2 middle, 3 bottom.
#define STAMP_TILED 0
// Frame kinds (also the box mode of wml_create_wmc: 2 turns the box about its centre).
#define STAMP_FRAME_NONE 0
#define STAMP_FRAME_RECT 1
#define STAMP_FRAME_CIRCLE 2
// Placement modes of PrintWaterMark.
#define STAMP_MODE_PRINTABLE 0 // the printable area, no paper offset
#define STAMP_MODE_PAPER 1     // the paper, every copy announced by escape 0x5004
// The most copies of a tiled stamp.
#define STAMP_MAX_COPIES 0x7FFFFFF

// ---- drawing (stamp_drawing.cpp) ----
int PrintWaterMark(HDC hdc, const StampPageInfo* page, int resolution, WORD position, const LOGFONTW* font,
                   LPCWSTR text, COLORREF colour, WORD frame, int mode);
// The number of copies (1 placed, columns x rows tiled, 0 when the box has no extent), -1
// for a missing argument.
int wml_create_wmc(const StampSizeF* area, const StampSizeF* box, SHORT angle, WORD mode, WORD code,
                   wmc* out);
// 0, or -1 for a missing argument or an index beyond the copies (out untouched).
int wml_transPos(const wmc* placement, const StampPointF* point, int index, StampPointF* out);
int stpMakeLOGFONT(int resolution, const LOGFONTW* stored, LOGFONTW* out);
int MakeFramePen(HDC hdc, COLORREF colour, const LOGFONTW* stored, int resolution, LOGPEN* out);
int GetFrameBBoxSize(HDC hdc, WORD frame, float width, float height, const LOGPEN* pen, StampSizeF* out);
// Circle: out[0] top left, out[1] bottom right; rectangle: the four corners.
int GetFramePoint(const wmc* placement, WORD frame, const StampPointF* origin, float frameWidth,
                  float frameHeight, const LOGPEN* pen, int index, POINT* out);
int DrawFrame(HDC hdc, WORD frame, const POINT* points);
int GetImageableSize(HDC hdc, const StampPageInfo* page, int mode, StampSizeF* out);
// Width and height of the text in the font selected into hdc (font: the logical font
// it was made of, for its slant); 1, or 0 when it cannot be measured.
int uiStamp_GetTextBBox(HDC hdc, LPCWSTR text, const LOGFONTW* font, StampSizeF* out);

// ---- page end (stamp_page_end.cpp) ----
int DocEventStartPage(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn);
int DocEventEndPage(HANDLE hPrinter, HDC hdc);
int DocEventEndDoc(HANDLE hPrinter, HDC hdc);
// Forgets what the page events kept for the printer handle of a context being deleted.
void DocEventForgetPages(HANDLE hPrinter);
int stampCheckAndCall(HDC hdc, DWORD endOfDocument);
int PrintStamp(HDC hdc, TVKDEVMODE* devmode, const StampPageInfo* page);
int HeaderFooter(HDC hdc, TVKDEVMODE* devmode, const StampPageInfo* page);
int HeaderFooterStartDocProc(LPBYTE record, HANDLE hPrinter, HDC hdc, TVKDEVMODE* devmode,
                             PrinterData* printerData, LPCWSTR documentName, Finfo* handle);
// Copies source into destination (room n + 1 characters) when it fits n bytes of the
// system code page, else leaves it empty; the byte count, 0 for n of 1024 or more.
int WStringCopy(LPCWSTR source, LPWSTR destination, int n);

// ---- for tests ----
// The drawing calls the stamps make (NULL members: the platform's own).
struct StampDrawCalls {
    int (*saveDC)(HDC);
    BOOL (*restoreDC)(HDC, int);
    int (*setMapMode)(HDC, int);
    UINT (*setTextAlign)(HDC, UINT);
    BOOL (*setViewportOrgEx)(HDC, int, int, LPPOINT);
    int (*setBkMode)(HDC, int);
    int (*selectClipRgn)(HDC, HRGN);
    HFONT (*createFontIndirectW)(const LOGFONTW*);
    HPEN (*createPenIndirect)(const LOGPEN*);
    HBRUSH (*createBrushIndirect)(const LOGBRUSH*);
    HGDIOBJ (*selectObject)(HDC, HGDIOBJ);
    BOOL (*deleteObject)(HGDIOBJ);
    int (*drawTextW)(HDC, LPCWSTR, int, LPRECT, UINT);
    BOOL (*getWindowOrgEx)(HDC, LPPOINT);
    int (*setROP2)(HDC, int);
    COLORREF (*setTextColor)(HDC, COLORREF);
    BOOL (*textOutW)(HDC, int, int, LPCWSTR, int);
    BOOL (*polygon)(HDC, const POINT*, int);
    BOOL (*ellipse)(HDC, int, int, int, int);
    int (*startPage)(HDC);
    int (*endPage)(HDC);
};
void Stamp_SetDrawCallsForTest(const StampDrawCalls* calls);
