// Pictures of windows: a window as shown, its frame (borders, client edges, a caption
// with its title) drawn around its backing bitmap, and its visible children composed
// over it at their places, later children over earlier ones, each cut to its parent's
// client area; written as a 24-bit PNG.
#include <algorithm>

#include "ui/paint_drawing.h"

namespace kavui {
namespace {

using namespace paint;

// Rectangles that do not meet give an inverted result instead of a zeroed one: {0,0,10,10} and
// {20,0,30,10} give {20,0,10,10}. Test the result with empty() before drawing with it.
RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Paints every invalid window of the tree, shown or not, parents first.
void paint_tree(HWND h) {
    Window* w = window(h);
    if (!w)
        return;
    if (w->invalid)
        SendMessageW(h, WM_PAINT, 0, 0);
    // The WM_PAINT handler may destroy windows or change the child list, so the window is looked
    // up again, the loop runs over a copy of the handles, and each handle is checked before use.
    if (Window* still = window(h))
        for (HWND c : std::vector<HWND>(still->children))
            if (Window* cw = window(c); cw && (cw->style & WS_VISIBLE))
                paint_tree(c);
}

// Borrows its handles: KavPlat_SaveWindowPng creates and deletes them. picture holds the bitmap
// being built; source takes each window's backing in turn.
struct Composer {
    HDC picture = nullptr;
    HDC source = nullptr;
    HFONT captionFont = nullptr;

    void clip_to(const RECT& clip) {
        // IntersectClipRect can only shrink a clip, so the old one is dropped first; otherwise a
        // window would also be cut to the area of the sibling drawn before it.
        SelectClipRgn(picture, nullptr);
        IntersectClipRect(picture, clip.left, clip.top, clip.right, clip.bottom);
    }

    // The caption: the active caption colour, the title in bold on the left and a
    // close box on the right.
    void caption(const Window* w, const RECT& bar) {
        fill_sys(picture, bar, COLOR_ACTIVECAPTION);
        // A bar 17 high gives closeSize 13 and a box 15 wide by 13 high. At 6 or less the box is
        // left out and the title may use its room.
        const int closeSize = int(bar.bottom - bar.top) - 4;
        RECT close{bar.right - 2 - closeSize - 2, bar.top + 2, bar.right - 2, bar.bottom - 2};
        const bool hasClose = (w->style & WS_SYSMENU) && closeSize > 6;
        if (hasClose) {
            fill_sys(picture, close, COLOR_BTNFACE);
            RECT inner = close;
            raised_edge(picture, inner);
            const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
            const int n = std::min(inner.right - inner.left, inner.bottom - inner.top) - 4;
            const int x0 = int(inner.left + inner.right) / 2 - n / 2,
                      y0 = int(inner.top + inner.bottom) / 2 - n / 2;
            // Each row draws one two-pixel dash per diagonal. With n = 5, row 0 starts them at x0
            // and x0 + 4, row 2 has both at x0 + 2, and row 4 has them swapped.
            for (int i = 0; i < n; ++i) {
                fill(picture, {x0 + i, y0 + i, x0 + i + 2, y0 + i + 1}, ink);
                fill(picture, {x0 + n - 1 - i, y0 + i, x0 + n + 1 - i, y0 + i + 1}, ink);
            }
        }
        FontScope font(picture, captionFont);
        text(picture, {bar.left + 4, bar.top, (hasClose ? close.left : bar.right) - 2, bar.bottom}, w->text,
             kVCenter, GetSysColor(COLOR_CAPTIONTEXT));
    }

    // The frame between the window's rectangle r and its client area.
    void frame_of(const Window* w, RECT r, const RECT& f) {
        if (f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0)
            return;
        fill_sys(picture, r, COLOR_BTNFACE);
        const bool popup = !(w->style & WS_CHILD);
        if (popup && (w->style & (WS_DLGFRAME | DS_MODALFRAME))) {
            frame(picture, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            frame(picture, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        } else if (w->style & WS_BORDER) {
            const COLORREF dark = GetSysColor(COLOR_WINDOWFRAME);
            frame(picture, r, dark, dark);
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
        // plain border alone must not bring a caption.
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            caption(w, {r.left, r.top, r.right, r.top + 17});
            r.top += 18;
        }
        if (w->exStyle & WS_EX_CLIENTEDGE)
            sunken_edge(picture, r);
        if (list_shows_scroll_bar(w)) { // the list's vertical bar: a page of its visible lines
            const int bar = GetSystemMetrics(SM_CXVSCROLL);
            const ControlState& s = w->state;
            // Only whole lines count: a height of 100 with items 16 high gives 6. The inner max
            // avoids a division by zero when itemHeight is 0.
            const int lines = std::max(1, int(r.bottom - r.top) / std::max(1, s.itemHeight));
            const int n = int(s.items.size());
            const bool on = n > lines && !(w->style & WS_DISABLED);
            scroll_bar(picture, {r.right - bar, r.top, r.right, r.bottom}, true, on, 0, std::max(0, n - 1),
                       lines, s.top);
        }
    }

    // The window with its top left at (x, y), cut to clip.
    void compose(Window* w, LONG x, LONG y, RECT clip) {
        const RECT whole{x, y, x + (w->rect.right - w->rect.left), y + shown_height(w)};
        clip = intersect(clip, whole);
        if (empty(clip))
            return;
        clip_to(clip);
        const RECT f = frame_widths(w);
        frame_of(w, whole, f);
        RECT client;
        GetClientRect(w->handle, &client);
        const RECT place{x + f.left, y + f.top, x + f.left + client.right, y + f.top + client.bottom};
        const RECT inside = intersect(clip, place);
        if (empty(inside))
            return;
        clip_to(inside);
        // The backing keeps at most the screen's size of a larger client area; the rest
        // shows the face colour.
        const SIZE kept = kept_pixels(client.right, client.bottom);
        const RECT drawn =
            intersect(inside, {place.left, place.top, place.left + kept.cx, place.top + kept.cy});
        // drawn and inside share their left and top edges, so only right and bottom can differ. If
        // 1024 columns are kept of a client area 2000 wide, the fill covers the other 976 before
        // the backing is copied.
        if (!w->backing || empty(drawn) || drawn.right != inside.right || drawn.bottom != inside.bottom)
            fill_sys(picture, inside, COLOR_BTNFACE);
        if (w->backing && !empty(drawn)) {
            const HGDIOBJ first = SelectObject(source, w->backing);
            // The source offset skips what the clip cut off: a child placed at -5 with its clip
            // starting at 0 is copied from column 5 of its backing.
            BitBlt(picture, drawn.left, drawn.top, drawn.right - drawn.left, drawn.bottom - drawn.top, source,
                   drawn.left - place.left, drawn.top - place.top, SRCCOPY);
            // A bitmap can be selected into only one device context at a time, so the backing is
            // released for its window's next painting.
            SelectObject(source, first);
        }
        for (HWND c : w->children)
            if (Window* cw = window(c); cw && (cw->style & WS_VISIBLE))
                compose(cw, place.left + cw->rect.left, place.top + cw->rect.top, inside);
    }
};

} // namespace
} // namespace kavui

KAVPLAT_API BOOL WINAPI KavPlat_SaveWindowPng(HWND hWnd, const char* hostPath) {
    kavui::Window* w = kavui::window(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!hostPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KavUi_PaintInvalid();
    // Composing copies only backings, so painting has to come first. It runs window procedures,
    // which may destroy hWnd, hence the second lookup below.
    kavui::paint_tree(hWnd);
    w = kavui::window(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const SIZE kept = kavui::kept_pixels(w->rect.right - w->rect.left, kavui::paint::shown_height(w));
    // A window of zero width or height still gets one pixel, as a DIB section cannot be created
    // with an empty side.
    const int width = std::max<int>(1, int(kept.cx));
    const int height = std::max<int>(1, int(kept.cy));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so row 0 is the window's top line.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    kavui::Composer c;
    c.picture = CreateCompatibleDC(nullptr);
    c.source = CreateCompatibleDC(nullptr);
    if (!bitmap || !c.picture || !c.source) {
        if (bitmap)
            DeleteObject(bitmap);
        if (c.picture)
            DeleteDC(c.picture);
        if (c.source)
            DeleteDC(c.source);
        // Set after the clean-up, so that the delete calls cannot replace the error the caller
        // reads.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const HGDIOBJ pictureFirst = SelectObject(c.picture, bitmap);
    LOGFONTW lf{};
    // A negative height asks for characters 11 pixels high, not for a line cell of that height.
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    c.captionFont = CreateFontIndirectW(&lf);
    c.compose(w, 0, 0, {0, 0, width, height});
    // The bitmap must leave the device context before it is saved and deleted; the font is deleted
    // only once the context that used it is gone.
    SelectObject(c.picture, pictureFirst);
    DeleteDC(c.picture);
    DeleteDC(c.source);
    if (c.captionFont)
        DeleteObject(c.captionFont);
    const BOOL saved = KavPlat_SaveBitmapPng(bitmap, hostPath);
    // Read before DeleteObject, which could change the last error, and put back only when saving
    // failed.
    const DWORD error = GetLastError();
    DeleteObject(bitmap);
    if (!saved)
        SetLastError(error);
    return saved;
}
