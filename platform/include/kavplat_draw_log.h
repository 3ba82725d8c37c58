// The draw log: while it is on, every drawing call on a memory context (window
// contexts from BeginPaint included) adds an entry of what it drew, for tests that
// check what was painted without reading pixels.
#pragma once

#include "winapi/windows_ui.h"

enum KAVPLAT_DRAW_KIND {
    KAVPLAT_DRAW_TEXT = 1,        // TextOutW, ExtTextOutW
    KAVPLAT_DRAW_RECTANGLE = 2,   // Rectangle
    KAVPLAT_DRAW_ELLIPSE = 3,     // Ellipse
    KAVPLAT_DRAW_POLYGON = 4,     // Polygon
    KAVPLAT_DRAW_LINE = 5,        // LineTo, Polyline
    KAVPLAT_DRAW_ICON = 6,        // DrawIcon, DrawIconEx
    KAVPLAT_DRAW_BITMAP_BLIT = 7, // BitBlt, StretchBlt from a memory context
};

struct KAVPLAT_DRAW_ENTRY {
    int kind;            // KAVPLAT_DRAW_KIND
    HBITMAP bitmap;      // the bitmap of the context drawn into
    RECT rect;           // the box drawn: the text's cell, the figure's, the icon's, the blit's target
    const POINT* points; // the figure's points (LineTo: from and to); valid until the log is reset
    int pointCount;
    LPCWSTR text;         // the text drawn (NUL-terminated); NULL for the other kinds
    DWORD resourceId;     // of the icon, or of the blit's source bitmap (0: none)
    COLORREF penColour;   // the figures' pen (CLR_INVALID: a null pen)
    COLORREF brushColour; // the figures' solid brush (CLR_INVALID: hollow or a pattern)
    COLORREF textColour;  // the context's text and background colours
    COLORREF bkColour;
    int bkMode;     // TRANSPARENT or OPAQUE
    HBITMAP source; // the blit's source bitmap (NULL for the other kinds)
    RECT clip;      // texts: the part of the bitmap the text can show in (the clip region,
                    // ETO_CLIPPED's rectangle and the bitmap); a cell beyond it is cut
};

// Clears the log and starts logging.
KAVPLAT_API void WINAPI KavPlat_StartDrawLog(void);
// Stops logging and clears the log.
KAVPLAT_API void WINAPI KavPlat_ResetDrawLog(void);
// Entries since the start.
KAVPLAT_API int WINAPI KavPlat_DrawLogCount(void);
// Entry index (0 the first): FALSE with ERROR_INVALID_PARAMETER beyond the last.
KAVPLAT_API BOOL WINAPI KavPlat_DrawLogEntry(int index, KAVPLAT_DRAW_ENTRY* entry);
