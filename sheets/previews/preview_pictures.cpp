// The preview statics: subclassing, repaint triggers, painting and the layer drawing.
#include "previews/preview_pictures.h"

#include <cstring>

#include "ddd/ddd_access.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_tables.h"
#include "previews/colour_adjustment.h"
#include "previews/graphics_hardware.h"
#include "previews/layout_preview.h"
#include "previews/margin_icons.h"
#include "previews/mixed_sizes.h"
#include "qdlib/qdlib_memory.h"
#include "winapi/property_sheets.h"

namespace {

// The controls that get the preview procedure.
constexpr int kSubclassed[] = {1105, 1186, 1187, 1212, 1217, 1282, 1285, 1310,
                               1340, 1527, 1534, 1556, 1761, 1762, 1766};
// Repainted when the page becomes active.
constexpr int kOnActive[] = {1186, 1187, 1310};
// Repainted at the redisplay after a setting change.
constexpr int kOnUpdate[] = {1186, 1187, 1212, 1282, 1285, 1310, 1340, 1527, 1534, 1556, 1766};
// Icon statics set again at activation and redisplay.
constexpr int kIcons[] = {1199, 1205, 1508, 1531};

// N is deduced from the array, so the id lists above can grow or shrink without a separate count.
// The search is linear and gives false for an id that is not listed.
template <size_t N> bool l_in(const int (&ids)[N], int id) {
    for (int v : ids)
        if (v == id)
            return true;
    return false;
}

// How a control's picture is made and drawn.
enum class Picture { none, layout, mixedSizes, hardware, graphics, colourAdjustment, logo, single };
// One control's drawing recipe. The paint procedure passes layered as both the transparent and the
// clear argument, and the background is read only when clearing, which is why the rows with
// layered FALSE can leave it 0.
struct PictureKind {
    Picture picture;
    DWORD background; // BMP_BACKGROUND_PATTERN or the face
    BOOL layered;     // transparent, off-screen, cleared
};

// Maps a control id to its recipe. A new preview control needs a case here and an entry in
// kSubclassed to be painted at all, plus one in kOnUpdate if it must follow setting changes.
PictureKind l_kind(int controlId) {
    switch (controlId) {
        case 1186:
        case 1212:
        case 1340:
        case 1534:
        case 1556:
            return {Picture::layout, BMP_BACKGROUND_PATTERN, TRUE};
        case 1527:
            return {Picture::mixedSizes, BMP_BACKGROUND_PATTERN, TRUE};
        case 1187:
        case 1310:
            return {Picture::hardware, COLOR_BTNFACE, TRUE};
        case 1285:
            return {Picture::graphics, 0, FALSE};
        case 1282:
            return {Picture::colourAdjustment, 0, FALSE};
        case 1217:
            return {Picture::logo, COLOR_BTNFACE, TRUE};
        case 1105:
        case 1761:
        case 1762:
            return {Picture::single, COLOR_BTNFACE, TRUE};
        // Id 1766 ends here although it is subclassed and repainted on update: with Picture::none
        // the paint procedure skips the building and the static keeps its own painting.
        default:
            return {Picture::none, 0, FALSE};
    }
}

// Returns the state shared by the subclassed controls that use the same uiData. Only WM_INITDIALOG
// passes make as true; the paint procedure passes false, so a message arriving after the state was
// freed finds null instead of allocating a new one. The null tests on savedProc need the block to
// come zeroed from qdlib_MemAlloc.
uiPreviewState* l_state(uiData* data, bool make) {
    if (data == nullptr)
        return nullptr;
    if (data->previewPictures == nullptr && make)
        data->previewPictures = qdlib_MemAlloc(sizeof(uiPreviewState));
    return static_cast<uiPreviewState*>(data->previewPictures);
}

// Chooses the builder and passes its result code on. On BMP_OK the list and the palette belong to
// the caller, which has to free both. A builder may leave a palette behind even when it fails, so
// the caller cleans up whatever the result is.
int l_build(PictureKind kind, HINSTANCE module, HWND dialog, HWND control, int controlId, uiData* data,
            TVKDEVMODE* devmode, PrinterData* printerData, uiBmpLayer** list, HPALETTE* palette) {
    switch (kind.picture) {
        case Picture::layout:
            return bmp_MakeLayerLayout(module, module, dialog, controlId, devmode, list, palette);
        case Picture::mixedSizes:
            return bmp_MakeLayerMixsizeLayout(module, control, controlId, devmode, printerData, list,
                                              palette);
        case Picture::hardware:
            return bmp_MakeLayerHardware(control, dialog, controlId, devmode, printerData, list, palette);
        case Picture::graphics:
            return bmp_MakeLayerGraphics(module, control, controlId, devmode, list, palette);
        case Picture::colourAdjustment:
            return bmp_MakeLayerLCC(module, control, dialog, controlId, devmode, list, palette);
        case Picture::single:
            return local_MakeLayerSingleBmp(module, dialog, controlId, list, palette);
        case Picture::logo:
            return local_MakeLayerModelLogo(module, dialog, control, controlId, data, list, palette);
        default:
            // Pictures that are not built here draw nothing: the static paints itself.
            return BMP_ERR_FAILURE;
    }
}

// A memory context selecting a bitmap for the scope.
struct Selected {
    // Both members stay null until their step succeeds, so the destructor can tell how far the
    // constructor got and undo just that much.
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    // GDI lets a bitmap be selected into one context at a time, so selecting fails while another
    // Selected still holds the same bitmap. Callers must test ok() before they use dc.
    Selected(HDC compatible, HGDIOBJ object) {
        dc = CreateCompatibleDC(compatible);
        if (dc != nullptr)
            old = SelectObject(dc, object);
    }
    // The old object goes back first, because a bitmap still selected in a context cannot be
    // deleted. Functions below put these objects in an inner block so that their bitmaps are free
    // again before the next step.
    ~Selected() {
        if (dc != nullptr) {
            if (old != nullptr)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
    }
    bool ok() const { return dc != nullptr && old != nullptr; }
};

} // namespace

// ---- The handler and the window procedure ----------------------------------------------

INT_PTR uiBitmap(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* /*typeParam*/) {
    // Runs for one control row per call and returns 0 on each path. WM_INITDIALOG installs the
    // paint procedure; the later messages only start or end the colour preview, set icons again or
    // invalidate the control, and the picture itself is drawn when WM_PAINT arrives.
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = uiGetDlgHWnd(info);
    const int id = row->controlId;
    uiData* data = uiGetUiData(dialog);
    if (message == WM_INITDIALOG) {
        if (!l_in(kSubclassed, id))
            return 0;
        HWND control = GetDlgItem(dialog, id);
        uiPreviewState* state = l_state(data, true);
        if (control == nullptr || state == nullptr)
            return 0;
        // One saved procedure serves all subclassed controls that share this state, so they must
        // have the same original window procedure. It is taken once: reading it again from a
        // control already subclassed would store bmp_ControlPaintProc itself, and its
        // CallWindowProcW would then call itself without end.
        if (state->savedProc == nullptr)
            state->savedProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
        if (state->previewProc == nullptr)
            state->previewProc = bmp_ControlPaintProc;
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->previewProc));
        return 0;
    }
    const HINSTANCE module = uiGetDlgHInst(dialog);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header == nullptr)
            return 0;
        // The PSN codes are negative numbers while the header's code is unsigned, so the cast is
        // needed for the comparison to match without a sign mismatch.
        if (header->code == UINT(PSN_SETACTIVE)) {
            // The colour preview is started only while colorPreview is null, so a second
            // activation without an end in between does not start it twice. It is ended below when
            // the page is left, applied or cancelled.
            if (id == 1282 && data != nullptr && data->colorPreview == nullptr)
                bmp_InitLCC(module, dialog);
            if (l_in(kIcons, id)) {
                TVKDEVMODE* devmode = nullptr;
                PrinterData* printerData = nullptr;
                if (uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
                    bmp_DrawMarginIcon(module, dialog, devmode, id);
            }
            if (l_in(kOnActive, id))
                bmp_SendWmPaintMsg(dialog, id);
        } else if (header->code == UINT(PSN_KILLACTIVE) || header->code == UINT(PSN_APPLY) ||
                   header->code == UINT(PSN_RESET)) {
            if (id == 1282)
                bmp_EndLCC(dialog);
        }
        return 0;
    }
    if (message == WM_QUERYNEWPALETTE) {
        bmp_SendWmPaintMsg(dialog, id);
    } else if (message == WM_PALETTECHANGED) {
        // wParam names the window that changed the palette. Answering its own change with another
        // repaint could realize the palette again and set off the same message in a loop.
        if (HWND(wParam) != GetDlgItem(dialog, id))
            bmp_SendWmPaintMsg(dialog, id);
    } else if (message == UI_MSG_UPDATE) {
        if (l_in(kOnUpdate, id))
            bmp_SendWmPaintMsg(dialog, id);
        if (l_in(kIcons, id)) {
            TVKDEVMODE* devmode = nullptr;
            PrinterData* printerData = nullptr;
            if (uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
                bmp_DrawMarginIcon(module, dialog, devmode, id);
        }
    }
    return 0;
}

// The window procedure of each subclassed control. Messages other than WM_PAINT go straight to the
// saved procedure; for WM_PAINT it builds the layers anew, draws them and frees them, so no
// picture is kept between paints and each one shows the current settings.
LRESULT CALLBACK bmp_ControlPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(window);
    const int id = GetDlgCtrlID(window);
    uiData* data = dialog != nullptr ? uiGetUiData(dialog) : nullptr;
    uiPreviewState* state = l_state(data, false);
    // Without a state the original procedure is unknown, as after bmp_FreePreviewState with the
    // window still alive, so the default procedure is the only one left to call.
    if (dialog == nullptr || id == 0 || state == nullptr || state->savedProc == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message != WM_PAINT)
        return CallWindowProcW(state->savedProc, window, message, wParam, lParam);

    // The static paints first and the picture goes over it: the window system here lets a
    // later BeginPaint draw over the whole client area, so the order that leaves the
    // picture on top is this one (a picture that cannot be built leaves the static's own).
    const LRESULT result = CallWindowProcW(state->savedProc, window, message, wParam, lParam);
    const PictureKind kind = l_kind(id);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (dc != nullptr && kind.picture != Picture::none &&
        uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData)) {
        const HINSTANCE module = uiGetDlgHInst(dialog);
        uiBmpLayer* list = nullptr;
        HPALETTE palette = nullptr;
        if (l_build(kind, module, dialog, window, id, data, devmode, printerData, &list, &palette) ==
                BMP_OK &&
            list != nullptr) {
            RECT client{};
            GetClientRect(window, &client);
            bmp_DrawLayerOnSpecifiedDC(module, window, dc, client.left, client.top, client.right,
                                       client.bottom, list, palette, kind.layered, kind.layered,
                                       kind.background);
        }
        // The drawing function has put the context's old palette back by now, so this one is no
        // longer selected and can be deleted. This and the freeing of the list stand outside the
        // success test to cover a build that failed halfway; a null list is just refused.
        if (palette != nullptr)
            DeleteObject(palette);
        bmp_FreeBitmap(list);
    }
    if (dc != nullptr)
        EndPaint(window, &ps);
    return result;
}

// Clearing the pointer matters as much as freeing: controls that still receive messages then see
// no state and fall back to the default procedure, and a second call finds null.
void bmp_FreePreviewState(uiData* data) {
    if (data == nullptr)
        return;
    qdlib_MemFree(data->previewPictures);
    data->previewPictures = nullptr;
}

// Despite the name nothing is sent or painted here. The control is marked invalid and gets
// WM_PAINT later, so several calls in a row end in one repaint.
int bmp_SendWmPaintMsg(HWND dialog, int controlId) {
    if (dialog == nullptr)
        return BMP_ERR_FAILURE;
    HWND control = GetDlgItem(dialog, controlId);
    if (control == nullptr)
        return BMP_ERR_FAILURE;
    // FALSE leaves out the background erase, which would flicker: the layered pictures are
    // composed off-screen and cover the client area in one copy.
    InvalidateRect(control, nullptr, FALSE);
    return BMP_OK;
}

// ---- Drawing the layers ------------------------------------------------------------------

int bmp_DrawLayer(HINSTANCE module, HWND window, uiBmpLayer* list, HPALETTE palette, BOOL transparent,
                  BOOL clear, DWORD background) {
    // Draws outside the paint cycle, on a context of the window's own client area. The result is
    // held in a variable so that the context is released on failure as well as on success.
    if (module == nullptr || window == nullptr || list == nullptr)
        return BMP_ERR_ARGUMENT;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return BMP_ERR_FAILURE;
    RECT client{};
    GetClientRect(window, &client);
    const int result =
        bmp_DrawLayerOnSpecifiedDC(module, window, dc, client.left, client.top, client.right, client.bottom,
                                   list, palette, transparent, clear, background);
    ReleaseDC(window, dc);
    return result;
}

// Fills the rectangle with the pattern bitmap when asked for BMP_BACKGROUND_PATTERN. Any other
// background value gives the button face colour; the value is not used as a colour index.
int bmp_ClearWindow(HINSTANCE module, HWND window, HDC dc, const RECT* rect, DWORD background) {
    HBRUSH brush = nullptr;
    if (background == BMP_BACKGROUND_PATTERN) {
        HPALETTE palette = nullptr;
        HBITMAP pattern = nullptr;
        if (bmp_LoadBitmap(module, window, BMP_PATTERN_BITMAP, &palette, &pattern) != BMP_OK) {
            if (palette != nullptr)
                DeleteObject(palette);
            return BMP_ERR_FAILURE;
        }
        // The brush keeps its own copy of the pattern, so the bitmap and its palette can go before
        // the brush is used.
        brush = CreatePatternBrush(pattern);
        DeleteObject(pattern);
        if (palette != nullptr)
            DeleteObject(palette);
    } else {
        brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    }
    if (brush == nullptr)
        return BMP_ERR_FAILURE;
    FillRect(dc, rect, brush);
    DeleteObject(brush);
    return BMP_OK;
}

// Clears, then draws the layers in list order, so a later one covers an earlier one. With
// transparent set this happens in an off-screen bitmap that is copied over only when every step
// succeeded: after a failure the screen keeps what it showed. Without it the layers go directly to
// dc, and those drawn before a failure stay.
int bmp_DrawLayerOnSpecifiedDC(HINSTANCE module, HWND window, HDC dc, int left, int top, int right,
                               int bottom, uiBmpLayer* list, HPALETTE palette, BOOL transparent, BOOL clear,
                               DWORD background) {
    if (module == nullptr || dc == nullptr || list == nullptr)
        return BMP_ERR_ARGUMENT;
    HPALETTE oldPalette = nullptr;
    if (palette != nullptr) {
        oldPalette = SelectPalette(dc, palette, FALSE);
        if (oldPalette == nullptr)
            return BMP_ERR_FAILURE;
    }
    int result = BMP_OK;
    HDC target = dc;
    HDC memory = nullptr;
    HBITMAP offscreen = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (transparent) {
        memory = CreateCompatibleDC(dc);
        // The bitmap must be compatible with dc and not with memory: a new memory context holds a
        // one-pixel monochrome bitmap, and compatibility with that would give a monochrome
        // picture.
        offscreen = memory != nullptr ? CreateCompatibleBitmap(dc, right, bottom) : nullptr;
        oldBitmap = offscreen != nullptr ? SelectObject(memory, offscreen) : nullptr;
        if (oldBitmap == nullptr)
            result = BMP_ERR_FAILURE;
        target = memory;
    }
    if (result == BMP_OK && clear) {
        const RECT rect{left, top, right, bottom};
        result = bmp_ClearWindow(module, window, target, &rect, background);
    }
    // The list carries no count; the entry with a null bitmap ends it. The first layer that fails
    // also stops the loop.
    for (uiBmpLayer* layer = list; result == BMP_OK && layer->bitmap != nullptr; ++layer)
        result = bmp_DrawParts(target, layer, transparent);
    if (result == BMP_OK && transparent)
        BitBlt(dc, left, top, right - left, bottom - top, memory, 0, 0, SRCCOPY);
    // This cleanup runs for success and failure alike. The bitmap has to leave the memory context
    // before it can be deleted, and the palette must leave dc before the caller deletes it.
    if (memory != nullptr) {
        if (oldBitmap != nullptr)
            SelectObject(memory, oldBitmap);
        DeleteDC(memory);
    }
    if (offscreen != nullptr)
        DeleteObject(offscreen);
    if (oldPalette != nullptr)
        SelectPalette(dc, oldPalette, FALSE);
    return result;
}

// With a bit count of 0 and no pixel buffer, GetDIBits only fills in the header, which reveals the
// bitmap's real depth. It answers TRUE for 16 and 32 bits, where bmp_DrawMask keeps the mask in
// colour, and FALSE when the query fails.
BOOL bmp_IsSpecialBitCount(HDC dc, HBITMAP bitmap) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    if (GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) == 0)
        return FALSE;
    return info.bmiHeader.biBitCount == 16 || info.bmiHeader.biBitCount == 32;
}

// Turns each pixel that is not white into black while the bitmap keeps its depth. The pixels are
// read as 8-bit indices, changed and written back. The bitmap must not be selected in a context
// during this. It fails if the colour table lacks an exact white or black.
BOOL bmp_ChangeToMonochrome(HDC dc, HBITMAP bitmap) {
    BITMAP described{};
    if (GetObjectW(bitmap, sizeof described, &described) == 0)
        return FALSE;
    const int width = described.bmWidth;
    const int height = described.bmHeight;
    // DIB rows are padded to four bytes. A width of 5 gives (5 + 3) & ~3 = 8 bytes a row, while a
    // width of 8 stays 8.
    const size_t stride = (size_t(width) + 3) & ~size_t(3);
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    auto* block = static_cast<BYTE*>(qdlib_MemAlloc(headerBytes + stride * size_t(height)));
    if (block == nullptr)
        return FALSE;
    auto* info = reinterpret_cast<BITMAPINFO*>(block);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biClrUsed = 256;
    BYTE* pixels = block + headerBytes;
    BOOL done = FALSE;
    if (GetDIBits(dc, bitmap, 0, UINT(height), pixels, info, DIB_RGB_COLORS) == height) {
        int white = -1;
        int black = -1;
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD& c = info->bmiColors[i];
            if (white < 0 && c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255)
                white = i;
            if (black < 0 && c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0)
                black = i;
        }
        if (white >= 0 && black >= 0) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    BYTE& p = pixels[size_t(y) * stride + size_t(x)];
                    if (p != BYTE(white))
                        p = BYTE(black);
                }
            done = SetDIBits(dc, bitmap, 0, UINT(height), pixels, info, DIB_RGB_COLORS) == height;
        }
    }
    qdlib_MemFree(block);
    return done;
}

// Makes a mask that is white where the layer is magenta and black elsewhere, or returns null. The
// caller owns it. Screens of 16 or 32 bits get a colour mask, other depths a one-bit one;
// bmp_DrawParts uses both in the same way.
HBITMAP bmp_DrawMask(HDC dc, HBITMAP layer, int width, int height) {
    HBITMAP mask = CreateCompatibleBitmap(dc, width, height);
    if (mask == nullptr)
        return nullptr;
    bool ok = false;
    {
        Selected masking(dc, mask);
        Selected source(dc, layer);
        HBRUSH magenta = CreateSolidBrush(BMP_TRANSPARENT_KEY);
        if (masking.ok() && source.ok() && magenta != nullptr) {
            const RECT all{0, 0, width, height};
            // Traced through: magenta 255, 0, 255 is inverted to 0, 255, 0. XOR with a magenta
            // layer pixel gives 255, 255, 255, with a white one 255, 0, 255 and with a black one
            // 0, 255, 0. The last two are not white and become black in the next stage.
            FillRect(masking.dc, &all, magenta);
            PatBlt(masking.dc, 0, 0, width, height, DSTINVERT);
            // Magenta XOR its inverse is white: only the layer's magenta pixels end white.
            ok = BitBlt(masking.dc, 0, 0, width, height, source.dc, 0, 0, SRCINVERT) != FALSE;
        }
        if (magenta != nullptr)
            DeleteObject(magenta);
    }
    if (!ok) {
        DeleteObject(mask);
        return nullptr;
    }
    // The inner block above has ended, so the mask is out of its context, as GetDIBits and
    // SetDIBits require.
    if (bmp_IsSpecialBitCount(dc, mask)) {
        if (!bmp_ChangeToMonochrome(dc, mask)) {
            DeleteObject(mask);
            return nullptr;
        }
        return mask;
    }
    HBITMAP mono = CreateBitmap(width, height, 1, 1, nullptr);
    if (mono != nullptr) {
        Selected from(dc, mask);
        Selected to(dc, mono);
        if (!from.ok() || !to.ok()) {
            ok = false;
        } else {
            // White (the source context's background) becomes 1, everything else 0.
            SetBkColor(from.dc, RGB(255, 255, 255));
            ok = BitBlt(to.dc, 0, 0, width, height, from.dc, 0, 0, SRCCOPY) != FALSE;
        }
    }
    DeleteObject(mask);
    if (mono != nullptr && !ok) {
        DeleteObject(mono);
        mono = nullptr;
    }
    return mono;
}

// Draws one layer at its own position and size. Opaque layers are copied whole. Transparent
// drawing alters the layer's bitmap, so a list is good for one such draw: afterwards its magenta
// is black and a new mask would find nothing transparent.
int bmp_DrawParts(HDC dc, const uiBmpLayer* layer, BOOL transparent) {
    BITMAP described{};
    if (layer == nullptr || GetObjectW(layer->bitmap, sizeof described, &described) == 0)
        return BMP_ERR_FAILURE;
    const int w = described.bmWidth;
    const int h = described.bmHeight;
    const int x = int(layer->x);
    const int y = int(layer->y);
    if (!transparent) {
        Selected source(dc, layer->bitmap);
        if (!source.ok() || !BitBlt(dc, x, y, w, h, source.dc, 0, 0, SRCCOPY))
            return BMP_ERR_FAILURE;
        return BMP_OK;
    }
    HBITMAP mask = bmp_DrawMask(dc, layer->bitmap, w, h);
    if (mask == nullptr)
        return BMP_ERR_FAILURE;
    bool ok = false;
    {
        Selected masking(dc, mask);
        Selected source(dc, layer->bitmap);
        if (masking.ok() && source.ok()) {
            // The order matters. AND with the mask keeps the target under transparent pixels and
            // blackens it under the rest. The inverted mask then blackens the layer's magenta, and
            // OR joins the two, since each is 0 where the other has its picture. A one-bit mask
            // expands through the default text and background colours, black for 0 and white for
            // 1.
            ok = BitBlt(dc, x, y, w, h, masking.dc, 0, 0, SRCAND) &&
                 PatBlt(masking.dc, 0, 0, w, h, DSTINVERT) &&
                 BitBlt(source.dc, 0, 0, w, h, masking.dc, 0, 0, SRCAND) &&
                 BitBlt(dc, x, y, w, h, source.dc, 0, 0, SRCPAINT);
        }
    }
    DeleteObject(mask);
    return ok ? BMP_OK : BMP_ERR_FAILURE;
}

// ---- Bitmaps from resources and memory -------------------------------------------------

DWORD bmp_DibColorCount(const BITMAPINFOHEADER* header) {
    // A count given in the header wins over the one implied by the depth: 8 bits with biClrUsed 0
    // means 256 entries, with biClrUsed 16 only 16. Depths above 8 without a count have no table.
    if (header->biClrUsed != 0)
        return header->biClrUsed;
    switch (header->biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// Returns a pointer into the module's mapped resource, so callers must neither write to it nor
// free it. Null means not found, or too short for its header and colour table; headers smaller
// than BITMAPINFOHEADER are refused as well.
LPBYTE LoadBitmapResource(HINSTANCE module, DWORD bitmapId, HGLOBAL* resource) {
    if (resource != nullptr)
        *resource = nullptr;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmapId), RT_BITMAP);
    if (found == nullptr)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr)
        return nullptr;
    auto* dib = static_cast<LPBYTE>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (dib == nullptr || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER header;
    // The header is copied out, so its fields are read from an aligned structure wherever the
    // packed data lies.
    std::memcpy(&header, dib, sizeof header);
    if (header.biSize < sizeof header || header.biSize + bmp_DibColorCount(&header) * 4 > size)
        return nullptr;
    if (resource != nullptr)
        *resource = loaded;
    return dib;
}

void UnloadBitmapResource(HGLOBAL /*resource*/) {
    // Resources of the resource file stay mapped for the module's life.
}

// Builds a palette from the colour table behind the header, at four bytes an entry. Null is
// returned for a DIB without a table or with more than 256 entries. The caller deletes the
// palette.
HPALETTE CreateDIBPalette(const BYTE* packedDib) {
    if (packedDib == nullptr)
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    const DWORD colours = header.biBitCount > 8 && header.biClrUsed == 0 ? 0 : bmp_DibColorCount(&header);
    if (colours == 0 || colours > 256)
        return nullptr;
    auto* logical =
        static_cast<LOGPALETTE*>(qdlib_MemAlloc(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY)));
    if (logical == nullptr)
        return nullptr;
    logical->palVersion = 0x300;
    logical->palNumEntries = WORD(colours);
    const BYTE* table = packedDib + header.biSize;
    for (DWORD i = 0; i < colours; ++i) {
        // Table entries are stored blue, green, red, the reverse of PALETTEENTRY, so the bytes are
        // picked one by one and not copied as a block.
        logical->palPalEntry[i].peBlue = table[i * 4 + 0];
        logical->palPalEntry[i].peGreen = table[i * 4 + 1];
        logical->palPalEntry[i].peRed = table[i * 4 + 2];
        logical->palPalEntry[i].peFlags = 0;
    }
    HPALETTE palette = CreatePalette(logical);
    qdlib_MemFree(logical);
    return palette;
}

// Header and pixels come as separate pointers because the colour table between them varies in
// length. The palette is only borrowed: it is selected while the pixels are converted, then taken
// out again. The returned bitmap belongs to the caller.
HBITMAP ConvertDIBToDDB(HWND /*window*/, const BYTE* headerDib, const BYTE* pixelDib, HPALETTE* palette) {
    if (headerDib == nullptr || pixelDib == nullptr)
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, headerDib, sizeof header);
    // A negative height marks a DIB stored top row first. The bitmap and the line count need the
    // positive size, while SetDIBits still reads the sign from the header.
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HPALETTE oldPalette = nullptr;
    if (memory != nullptr && palette != nullptr && *palette != nullptr) {
        oldPalette = SelectPalette(memory, *palette, FALSE);
        RealizePalette(memory);
    }
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(screen, header.biWidth, height) : nullptr;
    if (bitmap != nullptr && SetDIBits(memory, bitmap, 0, UINT(height), pixelDib,
                                       reinterpret_cast<const BITMAPINFO*>(headerDib), DIB_RGB_COLORS) == 0) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (memory != nullptr) {
        if (oldPalette != nullptr)
            SelectPalette(memory, oldPalette, FALSE);
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// The palette goes in and out: a null one is created from a 256-colour bitmap, and an existing one
// is reused, so several layers can share it. It may be set even when the call fails, and deleting
// it is the caller's task in either case.
int bmp_LoadBitmap(HINSTANCE module, HWND window, DWORD bitmapId, HPALETTE* palette, HBITMAP* bitmap) {
    if (bitmap == nullptr || palette == nullptr)
        return BMP_ERR_FAILURE;
    *bitmap = nullptr;
    HGLOBAL resource = nullptr;
    LPBYTE dib = LoadBitmapResource(module, bitmapId, &resource);
    if (dib == nullptr)
        return BMP_ERR_BITMAP;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    int result = BMP_OK;
    // Only 256-colour bitmaps need their own palette for the conversion; other resources are left
    // to LoadBitmapW, which leaves the palette as it was.
    if (header.biClrUsed == 256 || (header.biClrUsed == 0 && header.biBitCount == 8)) {
        if (*palette == nullptr)
            *palette = CreateDIBPalette(dib);
        if (*palette == nullptr)
            result = BMP_ERR_MEMORY;
        else if ((*bitmap = ConvertDIBToDDB(window, dib, dib + header.biSize + 256 * 4, palette)) == nullptr)
            result = BMP_ERR_FAILURE;
    } else if ((*bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId))) == nullptr) {
        result = BMP_ERR_FAILURE;
    }
    UnloadBitmapResource(resource);
    return result;
}

// The counterpart of bmp_LoadBitmap for a packed DIB in memory. The pixels follow the header and
// the colour table: a 40-byte header with 16 colours puts them at 40 + 16 * 4 = 104. The block is
// only read and stays the caller's.
int bmp_CreateDIBitmap(HINSTANCE /*module*/, HWND window, const BYTE* packedDib, HPALETTE* palette,
                       HBITMAP* bitmap) {
    if (packedDib == nullptr || palette == nullptr || bitmap == nullptr)
        return BMP_ERR_FAILURE;
    *bitmap = nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, packedDib, sizeof header);
    const DWORD colours = bmp_DibColorCount(&header);
    const BYTE* pixels = packedDib + header.biSize + colours * 4;
    if (colours == 256) {
        if (*palette == nullptr)
            *palette = CreateDIBPalette(packedDib);
        if (*palette == nullptr)
            return BMP_ERR_MEMORY;
        *bitmap = ConvertDIBToDDB(window, packedDib, pixels, palette);
        return *bitmap != nullptr ? BMP_OK : BMP_ERR_FAILURE;
    }
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return BMP_ERR_FAILURE;
    *bitmap = CreateDIBitmap(screen, &header, CBM_INIT, pixels,
                             reinterpret_cast<const BITMAPINFO*>(packedDib), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return *bitmap != nullptr ? BMP_OK : BMP_ERR_FAILURE;
}

// The extra entry is the terminator, whose null bitmap ends the loops over the list. The callers
// write only the used entries, so the memory has to come zeroed.
uiBmpLayer* bmp_AllocLayerList(DWORD room) {
    return static_cast<uiBmpLayer*>(qdlib_MemAlloc((size_t(room) + 1) * sizeof(uiBmpLayer)));
}

// Takes over the bitmap in every case: it goes into the list, or is deleted when there is no
// memory for one, so callers must not delete it after a failure.
int bmp_SingleLayerList(HBITMAP bitmap, uiBmpLayer** list) {
    uiBmpLayer* layers = bmp_AllocLayerList(1);
    if (layers == nullptr) {
        DeleteObject(bitmap);
        return BMP_ERR_MEMORY;
    }
    layers[0] = {bitmap, 0, 0};
    *list = layers;
    return BMP_OK;
}

// Deletes the bitmaps up to the terminator, then the array. No bitmap may still be selected in a
// context at this point, or its deletion fails.
int bmp_FreeBitmap(uiBmpLayer* list) {
    if (list == nullptr)
        return BMP_ERR_ARGUMENT;
    for (uiBmpLayer* layer = list; layer->bitmap != nullptr; ++layer)
        DeleteObject(layer->bitmap);
    qdlib_MemFree(list);
    return BMP_OK;
}

// ---- The one-bitmap and logo builders ----------------------------------------------------

int local_MakeLayerSingleBmp(HINSTANCE module, HWND dialog, int controlId, uiBmpLayer** list,
                             HPALETTE* palette) {
    // The bitmap id is not passed in. The dialog is asked for its number, and that number with the
    // control id finds the table row whose typeParam holds the id. If the dialog does not answer,
    // the number stays UI_DLGNO_NONE.
    if (list == nullptr || palette == nullptr)
        return BMP_ERR_ARGUMENT;
    *list = nullptr;
    DWORD dlgNo = DWORD(UI_DLGNO_NONE);
    SendMessageW(dialog, UI_MSG_GET_DLGNO, 0, reinterpret_cast<LPARAM>(&dlgNo));
    const UiIdTbl* row = uiSameIdTbl(dialog, int(dlgNo), controlId);
    const auto* param = row != nullptr ? static_cast<const uiBitmapParam*>(row->typeParam) : nullptr;
    if (param == nullptr)
        return BMP_ERR_FAILURE;
    HBITMAP bitmap = nullptr;
    const int loaded =
        bmp_LoadBitmap(module, GetDlgItem(dialog, controlId), param->bitmapId, palette, &bitmap);
    if (loaded != BMP_OK)
        return loaded;
    return bmp_SingleLayerList(bitmap, list);
}

// Takes the logo from the printer's data and not from the resources, and makes a one-layer list of
// it. Any failure to convert the picture is reported as BMP_ERR_BITMAP, whatever the inner code
// was.
int local_MakeLayerModelLogo(HINSTANCE module, HWND /*dialog*/, HWND window, int /*controlId*/, uiData* data,
                             uiBmpLayer** list, HPALETTE* palette) {
    if (list == nullptr || palette == nullptr || data == nullptr || data->ddd == nullptr)
        return BMP_ERR_ARGUMENT;
    *list = nullptr;
    WORD first = 0;
    WORD second = 0;
    LPBYTE picture =
        ddd_GetPrinterLogoBitmap(data->ddd->mainContext, data->ddd->baseContext, &first, &second);
    if (picture == nullptr)
        return BMP_ERR_FAILURE;
    HBITMAP bitmap = nullptr;
    const int made = bmp_CreateDIBitmap(module, window, picture, palette, &bitmap);
    // The new bitmap holds its own pixels, so the block is freed before the result is tested,
    // which covers both outcomes. ddd_Free takes the address of an LPVOID, hence the extra
    // variable.
    LPVOID block = picture;
    ddd_Free(&block, 0);
    if (made != BMP_OK)
        return BMP_ERR_BITMAP;
    return bmp_SingleLayerList(bitmap, list);
}
