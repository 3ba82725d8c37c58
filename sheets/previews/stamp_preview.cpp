// The stamp preview: the sheet picture, then the stamp's text (and frame) placed by the
// stamp printing's placement record, all drawn into a memory bitmap and copied to the
// control in one step, so that a failure leaves the control's previous picture.
#include "previews/stamp_preview.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "controls/buttons.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "previews/preview_pictures.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/stamp_colors.h"
#include "tabs/stamp_tab.h"
#include "winapi/property_sheets.h"

namespace {

// Shows the current stamp settings on a small sheet in one of two dialog controls. uiStampPreview
// replaces the control's window procedure at WM_INITDIALOG and afterwards just asks for a repaint;
// uiStampDraw does the work on WM_PAINT, reading the settings afresh each time. A paint builds the
// palette, then the bitmap, the sheet and finally the stamp copies, and each step needs what the
// one before it set up. The replaced procedure is kept in uiData's stampPreview, which both
// controls share.
constexpr WORD kOrientation = 7, kStampName = 297, kStampText = 299, kStampFace = 305, kPosition = 303,
               kItalic = 308, kFrame = 302, kAngle = 311, kRepeat = 1288, kColour = 301, kLightColour = 1287,
               kFontSize = 306, kFontWidth = 319, kWeight = 307, kResolution = 20;
constexpr int kTabPreview = 1451, kEditorPreview = 1453;
// The high byte 2 marks a palette-relative colour: GDI takes the nearest match from the palette
// selected into the device context.
constexpr DWORD kPaletteRelative = 0x02000000;
// 106 pixels of the preview stand for this many inches of the page (its printable width).
constexpr double kScaleInches = 7.952755928;
// The frame's pen is 6% of the scaled text height.
constexpr float kPenShare = 0.06f;

// Without create, the answer is null until WM_INITDIALOG has made the state. Painting asks that
// way, so it never allocates.
uiStampPreviewState* l_state(uiData* data, BOOL create) {
    if (data == nullptr)
        return nullptr;
    if (data->stampPreview == nullptr && create) {
        auto* state = static_cast<uiStampPreviewState*>(qdlib_MemAlloc(sizeof(uiStampPreviewState)));
        // The handler tells a first call by null procedures, so the fresh block must be cleared.
        if (state != nullptr)
            *state = {};
        data->stampPreview = state;
    }
    return static_cast<uiStampPreviewState*>(data->stampPreview);
}

// A number setting that must come in the given type: 1, 0 otherwise.
int l_number(WORD id, WORD wanted, TVKDEVMODE* devmode, PrinterData* printerData, LONG* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK || type != wanted)
        return 0;
    // The slot carries raw bits, and the type decides the sign: 0xFFFC is -4 as a SHORT but 65532
    // as a WORD. The default case keeps all 32 bits, so a negative font size stays negative. On
    // failure the caller's value is untouched.
    switch (type) {
        case DDM_TYPE_SHORT:
            *value = LONG(SHORT(WORD(slot)));
            break;
        case DDM_TYPE_WORD:
            *value = LONG(WORD(slot));
            break;
        case DDM_TYPE_BYTE:
            *value = LONG(BYTE(slot));
            break;
        default:
            *value = LONG(DWORD(slot));
            break;
    }
    return 1;
}

// Hands on the pointer carried in the slot without copying the string, so the caller must not free
// it. Null means a failed read or a setting of another type.
LPCWSTR l_text(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK || type != DDM_TYPE_STRING)
        return nullptr;
    return reinterpret_cast<LPCWSTR>(slot);
}

// Goes half way to white: 0 becomes 128, 100 becomes 178 and 255 stays 255.
BYTE l_light(BYTE c) {
    return BYTE(128 + c / 2);
}

} // namespace

// The controls keep uiStampDraw as their procedure. Once the state is gone, it passes the messages
// it does not paint to DefWindowProcW.
void uiStamp_FreePreviewState(uiData* data) {
    if (data == nullptr)
        return;
    qdlib_MemFree(data->stampPreview);
    data->stampPreview = nullptr;
}

// ---- Handler --------------------------------------------------------------------------------------

INT_PTR uiStampPreview(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, LPARAM lParam, const UiIdTbl* row,
                       const void* /*typeParam*/) {
    if (info == nullptr || row == nullptr ||
        (row->controlId != kTabPreview && row->controlId != kEditorPreview))
        return 0;
    HWND control = GetDlgItem(info->dialog, row->controlId);
    if (control == nullptr)
        return 0;
    if (message == WM_INITDIALOG) {
        uiStampPreviewState* state = l_state(uiGetUiData(info->dialog), TRUE);
        if (state == nullptr)
            return 0;
        WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
        // Saved once: if initialisation ran again on a subclassed control, its current procedure
        // would be uiStampDraw, and saving that would make it call itself without end. With two
        // controls on one uiData, the first one's procedure serves both.
        if (state->savedProc == nullptr)
            state->savedProc = own;
        if (state->drawProc == nullptr)
            state->drawProc = uiStampDraw;
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->drawProc));
        return 0;
    }
    // No drawing happens here; the new settings are read when the control paints.
    if (message == UI_MSG_UPDATE || (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE)))
        bmp_SendWmPaintMsg(info->dialog, row->controlId);
    return 0;
}

// ---- Palette -------------------------------------------------------------------------------------

int uiStamp_MakePaletteEntries(COLORREF stampColour, BOOL grey, PALETTEENTRY* entries) {
    if (entries == nullptr)
        return 0;
    // The first half holds the full colours and the second half their lightened copies, 8 places
    // on. Slots past the stamp colour table take the stamp's own colour. The literal 8, and the
    // indexes 7 and 15 in uiStamp_GetColorPalette, fit a palette of 16 entries.
    for (int i = 0; i < UI_STAMP_PALETTE_ENTRIES / 2; ++i) {
        COLORREF colour = stampColour;
        if (i < CDM_STAMP_COLOR_COUNT && !cdmStampColorGet(0, &colour, i))
            return 0;
        // PC_NOCOLLAPSE asks for a system palette entry of its own instead of a match with an
        // existing one.
        entries[i] = PALETTEENTRY{BYTE(colour & 0xFF), BYTE((colour >> 8) & 0xFF),
                                  BYTE((colour >> 16) & 0xFF), BYTE(PC_NOCOLLAPSE)};
        entries[i + 8] = PALETTEENTRY{l_light(entries[i].peRed), l_light(entries[i].peGreen),
                                      l_light(entries[i].peBlue), BYTE(PC_NOCOLLAPSE)};
    }
    if (grey) {
        for (int i = 0; i < UI_STAMP_PALETTE_ENTRIES; ++i) {
            // The weights 85, 85 and 86 add up to 256, so white stays 255, while pure red gives
            // 255 * 85 / 256 = 84. Grey is worked out after lightening, so the light half stays
            // lighter.
            const BYTE g =
                BYTE(((entries[i].peRed + entries[i].peBlue) * 85 + entries[i].peGreen * 86) / 256);
            entries[i].peRed = entries[i].peGreen = entries[i].peBlue = g;
        }
    }
    return 1;
}

// On success the caller owns the palette and must delete it after deselecting it. On failure the
// palette is null, once the arguments have passed the first test.
int uiStamp_GetColorPalette(TVKDEVMODE* devmode, PrinterData* printerData, uiData* data, COLORREF* colour,
                            HPALETTE* palette) {
    if (data == nullptr || colour == nullptr || palette == nullptr)
        return 0;
    *palette = nullptr;
    // The answer has three states: 1 for grey, -1 for failure, which ends the call here.
    const int grey = uiCom_IsUiGray(devmode, data->ddd);
    DWORD light = 0, stampColour = 0;
    if (grey == -1 || !ddm_GetNumber(kLightColour, devmode, printerData, &light) ||
        !ddm_GetNumber(kColour, devmode, printerData, &stampColour))
        return 0;
    // LOGPALETTE already contains one entry, so the block has room for one more than needed.
    BYTE block[sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * UI_STAMP_PALETTE_ENTRIES] = {};
    auto* logPalette = reinterpret_cast<LOGPALETTE*>(block);
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = UI_STAMP_PALETTE_ENTRIES;
    if (!uiStamp_MakePaletteEntries(stampColour, grey == 1, logPalette->palPalEntry))
        return 0;
    // Slot 7 is the stamp's own colour, and 15 its light copy, as long as CDM_STAMP_COLOR_COUNT
    // stays below 8.
    const PALETTEENTRY& use = logPalette->palPalEntry[light != 0 ? 15 : 7];
    *colour = kPaletteRelative | RGB(use.peRed, use.peGreen, use.peBlue);
    *palette = CreatePalette(logPalette);
    return *palette != nullptr;
}

// ---- The sheet ------------------------------------------------------------------------------------

int uiStamp_MakeBitmapList(HINSTANCE module, HWND window, DWORD orientation, uiBmpLayer** list) {
    if (list == nullptr)
        return 0;
    *list = nullptr;
    // Any orientation other than 1 is drawn as landscape.
    const bool portrait = orientation == 1;
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    if (bmp_LoadBitmap(module, window,
                       portrait ? UI_STAMP_PAPER_PORTRAIT_BITMAP : UI_STAMP_PAPER_LANDSCAPE_BITMAP, &palette,
                       &bitmap) != BMP_OK ||
        bitmap == nullptr) {
        if (palette != nullptr)
            DeleteObject(palette);
        return 0;
    }
    // The bitmap's own palette is not needed, since the paint has already selected the stamp
    // palette into its context.
    if (palette != nullptr)
        DeleteObject(palette);
    // The list takes over the bitmap; on failure bmp_SingleLayerList has deleted it, so it must
    // not be deleted again here.
    if (bmp_SingleLayerList(bitmap, list) != BMP_OK)
        return 0;
    (*list)->x = portrait ? 40 : 5;
    (*list)->y = portrait ? 5 : 40;
    return 1;
}

int uiStamp_DrawPaper(HINSTANCE module, HWND window, HDC dc, const RECT* client, DWORD orientation,
                      StampSizeF* paperSize, StampPointF* paperOrigin, DWORD background) {
    if (dc == nullptr || client == nullptr || paperSize == nullptr || paperOrigin == nullptr)
        return 0;
    // The origin lies 2 pixels inside the bitmap's corner set in uiStamp_MakeBitmapList: 40, 5
    // becomes 42, 7 in portrait. The stamp is placed and clipped from this origin, so both pairs
    // must move together.
    const bool portrait = orientation == 1;
    *paperOrigin = portrait ? StampPointF{42.0f, 7.0f} : StampPointF{7.0f, 42.0f};
    *paperSize = portrait ? StampSizeF{UI_STAMP_PAPER_SHORT, UI_STAMP_PAPER_LONG}
                          : StampSizeF{UI_STAMP_PAPER_LONG, UI_STAMP_PAPER_SHORT};
    uiBmpLayer* list = nullptr;
    if (!uiStamp_MakeBitmapList(module, window, orientation, &list))
        return 0;
    // No palette is passed because the caller has selected one into dc. The list is freed whatever
    // the drawing returns.
    const int drawn = bmp_DrawLayerOnSpecifiedDC(module, window, dc, client->left, client->top, client->right,
                                                 client->bottom, list, nullptr, TRUE, TRUE, background);
    bmp_FreeBitmap(list);
    return drawn == BMP_OK;
}

// ---- Text, frame and pen -------------------------------------------------------------------------

int uiStamp_GetFrameBBox(HDC /*dc*/, WORD frame, float width, float height, const LOGPEN* pen,
                         StampSizeF* box) {
    if (pen == nullptr || box == nullptr)
        return 0;
    const float p = float(pen->lopnWidth.x);
    switch (frame) {
        // The rectangle is a fifth larger than the text plus one pen width: text of 50 by 10 with
        // a pen of 2 gives 62 by 14.
        case STAMP_FRAME_RECT:
            *box = {width * 1.2f + p, height * 1.2f + p};
            return 1;
        case STAMP_FRAME_CIRCLE: {
            // The circle encloses the text's diagonal, with a pen width on each side: text of 30
            // by 40 with a pen of 2 gives a square of 50 + 4 = 54.
            const float side = std::sqrt(width * width + height * height) + 2 * p;
            *box = {side, side};
            return 1;
        }
        // No frame also ends here as a failure, so callers test for STAMP_FRAME_NONE first.
        default:
            return 0;
    }
}

int uiStamp_GetLogFontAndLogPen(HDC /*dc*/, TVKDEVMODE* devmode, PrinterData* printerData, COLORREF colour,
                                const LOGFONTW* stampFont, LOGFONTW* font, LOGPEN* pen) {
    if (stampFont == nullptr || font == nullptr || pen == nullptr)
        return 0;
    LONG size = 0, width = 0, angle = 0, weight = 0, italic = 0, resolution = 0;
    // Each setting must come in exactly the type named, or the whole font is refused.
    if (!l_number(kFontSize, DDM_TYPE_INT, devmode, printerData, &size) ||
        !l_number(kFontWidth, DDM_TYPE_INT, devmode, printerData, &width) ||
        !l_number(kAngle, DDM_TYPE_INT, devmode, printerData, &angle) ||
        !l_number(kWeight, DDM_TYPE_INT, devmode, printerData, &weight) ||
        !l_number(kItalic, DDM_TYPE_BYTE, devmode, printerData, &italic) ||
        !l_number(kResolution, DDM_TYPE_SHORT, devmode, printerData, &resolution))
        return 0;
    // A print quality of 0 or below (a draft mode code) stands for no resolution.
    if (resolution <= 0)
        resolution = UI_STAMP_DEFAULT_RESOLUTION;
    *font = *stampFont;
    // Pixels of the preview per device unit. At 600 dpi this is 106 / (600 * 7.95) = 0.0222, so a
    // 72 point stamp, 600 units high, becomes 13 pixels.
    const double scale = 106.0 / (double(resolution) * kScaleInches);
    // A stored size below 0 is a cell height, as the stamp printing reads it: the preview
    // takes its magnitude and keeps the printing's sign.
    const int deviceHeight = std::abs(MulDiv(size, resolution, 72));
    const LONG height = LONG(double(deviceHeight) * scale);
    // Heights below 4 pixels are raised to 4. At 600 dpi, size 72 gives -13, size -72 gives 13,
    // and size 10 (83 units, 1 pixel) gives -4.
    font->lfHeight = (size < 0 ? 1 : -1) * (height > 4 ? height : 4);
    // A width that scales to 0 leaves the choice of character width to the font mapper.
    font->lfWidth = LONG(double(MulDiv(width, resolution, 72)) * scale);
    // GDI's default graphics mode needs escapement and orientation to be equal. Both are in tenths
    // of a degree, and the setting is used in that unit unchanged.
    font->lfEscapement = angle;
    font->lfOrientation = angle;
    font->lfWeight = weight;
    font->lfItalic = BYTE(italic);
    // The pen follows the height before the minimum of 4 is applied, and is at least 1 pixel wide:
    // 13.3 pixels of height give 0.8, which is cut to 0 and raised to 1.
    const LONG penWidth = LONG(double(deviceHeight) * scale * kPenShare);
    *pen = {};
    pen->lopnStyle = PS_SOLID;
    pen->lopnColor = colour;
    pen->lopnWidth.x = penWidth > 1 ? penWidth : 1;
    return 1;
}

int uiStamp_GetFrameVertex(const wmc* placement, WORD frame, float width, float height, const LOGPEN* pen,
                           int index, const StampPointF* origin, POINT* points) {
    if (placement == nullptr || pen == nullptr || origin == nullptr || points == nullptr)
        return 0;
    const float p = float(pen->lopnWidth.x);
    if (frame == STAMP_FRAME_RECT) {
        // The corners are moved in by half the pen so that the stroke stays inside the box. A box
        // of 62 by 14 with a pen of 2 gives (1, 1), (61, 1), (61, 13) and (1, 13), which are then
        // turned for this copy and shifted to the sheet.
        const StampPointF corners[4] = {
            {p / 2, p / 2}, {width - p / 2, p / 2}, {width - p / 2, height - p / 2}, {p / 2, height - p / 2}};
        for (int i = 0; i < 4; ++i) {
            StampPointF turned{};
            if (wml_transPos(placement, &corners[i], index, &turned) != 0)
                return 0;
            points[i] = {LONG(turned.x + origin->x), LONG(turned.y + origin->y)};
        }
        return 1;
    }
    if (frame == STAMP_FRAME_CIRCLE) {
        // The ellipse's box stays upright about the turned centre.
        const StampPointF centre{width / 2, width / 2};
        StampPointF c{};
        if (wml_transPos(placement, &centre, index, &c) != 0)
            return 0;
        // Two opposite corners are enough, since a circle looks the same at any angle. With width
        // 54 and a pen of 2, they lie 26 pixels either side of the centre.
        points[0] = {LONG(c.x - (width - p) / 2 + origin->x), LONG(c.y - (height - p) / 2 + origin->y)};
        points[1] = {LONG(c.x + (width - p) / 2 + origin->x), LONG(c.y + (height - p) / 2 + origin->y)};
        return 1;
    }
    return 0;
}

int uiStamp_DrawFrame(HDC dc, WORD frame, const LOGPEN* pen, const POINT* points) {
    if (dc == nullptr || pen == nullptr || points == nullptr ||
        (frame != STAMP_FRAME_RECT && frame != STAMP_FRAME_CIRCLE))
        return 0;
    HPEN framePen = CreatePenIndirect(pen);
    // The hollow brush keeps the shape from painting over the text drawn before it.
    LOGBRUSH hollow{BS_HOLLOW, 0, 0};
    HBRUSH brush = CreateBrushIndirect(&hollow);
    int done = 0;
    if (framePen != nullptr && brush != nullptr) {
        HGDIOBJ oldPen = SelectObject(dc, framePen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        done = frame == STAMP_FRAME_RECT ? Polygon(dc, points, 4)
                                         : Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
        // The old objects go back before the deletions below, because GDI does not delete a pen or
        // brush that is still selected.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
    if (framePen != nullptr)
        DeleteObject(framePen);
    if (brush != nullptr)
        DeleteObject(brush);
    return done != 0;
}

// ---- Painting --------------------------------------------------------------------------------------

namespace {

// The objects of one paint, released in every case.
struct PaintObjects {
    HDC paint = nullptr;
    HDC memory = nullptr;
    HPALETTE palette = nullptr;
    HPALETTE oldPaintPalette = nullptr;
    HPALETTE oldMemoryPalette = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HRGN clip = nullptr;

    // Fonts, bitmaps and palettes are deselected before they are deleted, and the memory context
    // goes last. Null members are skipped, so this serves a paint that stopped at any step.
    ~PaintObjects() {
        if (memory != nullptr) {
            if (oldFont != nullptr)
                SelectObject(memory, oldFont);
            SelectClipRgn(memory, nullptr);
            if (oldBitmap != nullptr)
                SelectObject(memory, oldBitmap);
            if (oldMemoryPalette != nullptr)
                SelectPalette(memory, oldMemoryPalette, FALSE);
        }
        if (paint != nullptr && oldPaintPalette != nullptr)
            SelectPalette(paint, oldPaintPalette, FALSE);
        if (clip != nullptr)
            DeleteObject(clip);
        if (font != nullptr)
            DeleteObject(font);
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (palette != nullptr)
            DeleteObject(palette);
        if (memory != nullptr)
            DeleteDC(memory);
    }
};

// The stamp on the sheet in the memory context: 1, or 0 on failure.
int l_drawStamp(HWND dialog, PaintObjects& o, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData,
                COLORREF colour, const StampSizeF& paperSize, const StampPointF& paperOrigin) {
    LPCWSTR name = l_text(kStampName, devmode, printerData);
    LPCWSTR text = l_text(kStampText, devmode, printerData);
    if (name == nullptr || text == nullptr)
        return 0;
    // A stamp without a name or text is not an error: the answer 1 lets the bare sheet reach the
    // control.
    if (name[0] == 0 || text[0] == 0)
        return 1;
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, FALSE);
    DWORD kind = 0;
    const LOGFONTW* stampFont =
        state != nullptr ? uiCom_GetLogFont(dialog, &state->fonts, kStampFace, &kind, nullptr, nullptr)
                         : nullptr;
    LOGFONTW font{};
    LOGPEN pen{};
    if (stampFont == nullptr ||
        !uiStamp_GetLogFontAndLogPen(o.memory, devmode, printerData, colour, stampFont, &font, &pen))
        return 0;
    // TextOutW then takes the text's top left corner, the point that the placement below computes.
    SetTextAlign(o.memory, TA_TOP | TA_LEFT);
    SetTextColor(o.memory, colour);
    // The font must be selected before uiStamp_GetTextBBox is given this context to measure the
    // text with.
    if ((o.font = CreateFontIndirectW(&font)) == nullptr ||
        (o.oldFont = SelectObject(o.memory, o.font)) == nullptr)
        return 0;
    LONG position = 0, frame = 0, angle = 0, repeat = 0;
    StampSizeF textBox{};
    if (!l_number(kPosition, DDM_TYPE_WORD, devmode, printerData, &position) ||
        !uiStamp_GetTextBBox(o.memory, text, &font, &textBox))
        return 0;
    // Limits the drawing to the paper, so copies running over its edge are cut there. The context
    // keeps its own copy of the region, and PaintObjects deletes this one.
    o.clip = CreateRectRgn(int(paperOrigin.x), int(paperOrigin.y), int(paperOrigin.x + paperSize.cx),
                           int(paperOrigin.y + paperSize.cy));
    if (o.clip == nullptr || SelectClipRgn(o.memory, o.clip) == ERROR)
        return 0;
    if (!l_number(kFrame, DDM_TYPE_WORD, devmode, printerData, &frame) ||
        !l_number(kAngle, DDM_TYPE_INT, devmode, printerData, &angle) ||
        !l_number(kRepeat, DDM_TYPE_FLAG, devmode, printerData, &repeat))
        return 0;
    // Repeating overrides the chosen position with the tiled layout.
    const WORD code = repeat == 0 ? WORD(position) : WORD(STAMP_TILED);
    StampSizeF box = textBox;
    StampPointF offset{0, 0};
    if (frame != STAMP_FRAME_NONE) {
        if (!uiStamp_GetFrameBBox(o.memory, WORD(frame), textBox.cx, textBox.cy, &pen, &box))
            return 0;
        // Centres the text in its frame: text of 50 by 10 in a box of 62 by 14 starts at (6, 2).
        // Without a frame the offset stays 0.
        offset = {(box.cx - textBox.cx) / 2, (box.cy - textBox.cy) / 2};
    }
    wmc placement{};
    // The placement takes whole degrees, so 450 is passed as 45. The result is the number of
    // copies, and a negative one means failure; 0 copies would leave the sheet bare and still
    // succeed.
    const int copies = wml_create_wmc(&paperSize, &box, SHORT(angle / 10), WORD(frame), code, &placement);
    if (copies < 0)
        return 0;
    const int length = int(std::char_traits<char16_t>::length(text));
    for (int i = 0; i < copies; ++i) {
        StampPointF at{};
        // The offset is turned along with its copy, so a slanted text starts at the right point of
        // its slanted frame.
        if (wml_transPos(&placement, &offset, i, &at) != 0)
            return 0;
        TextOutW(o.memory, int(at.x + paperOrigin.x), int(at.y + paperOrigin.y), text, length);
        if (frame != STAMP_FRAME_NONE) {
            POINT points[4] = {};
            if (!uiStamp_GetFrameVertex(&placement, WORD(frame), box.cx, box.cy, &pen, i, &paperOrigin,
                                        points) ||
                !uiStamp_DrawFrame(o.memory, WORD(frame), &pen, points))
                return 0;
        }
    }
    (void)data;
    return 1;
}

} // namespace

LRESULT CALLBACK uiStampDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(window);
    uiData* data = uiGetUiData(dialog);
    uiStampPreviewState* state = l_state(data, FALSE);
    WNDPROC saved = state != nullptr ? state->savedProc : nullptr;
    // Messages other than WM_PAINT go to the static's former procedure, as does a paint without
    // uiData.
    if (message != WM_PAINT || data == nullptr)
        return saved != nullptr ? CallWindowProcW(saved, window, message, wParam, lParam)
                                : DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC paint = BeginPaint(window, &ps);
    if (paint != nullptr) {
        // Lives in this inner block so that its destructor runs before EndPaint, while the paint
        // context can still take back its old palette.
        PaintObjects o;
        o.paint = paint;
        RECT client{};
        GetClientRect(window, &client);
        const DWORD background = GetDlgCtrlID(window) == kEditorPreview ? DWORD(COLOR_BTNFACE) : 0;
        TVKDEVMODE* devmode = nullptr;
        PrinterData* printerData = nullptr;
        COLORREF colour = 0;
        LONG orientation = 0;
        StampSizeF paperSize{};
        StampPointF paperOrigin{};
        HINSTANCE module = uiGetDlgHInst(dialog);
        // The chain stops at the first failure, and its order matters: the palette is realized
        // before anything is drawn. The bitmap is made compatible with the paint context because a
        // new memory context holds a monochrome bitmap and would yield another.
        const bool drawn = (o.memory = CreateCompatibleDC(paint)) != nullptr &&
                           uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData) &&
                           uiStamp_GetColorPalette(devmode, printerData, data, &colour, &o.palette) &&
                           (o.oldPaintPalette = SelectPalette(paint, o.palette, FALSE)) != nullptr &&
                           (o.oldMemoryPalette = SelectPalette(o.memory, o.palette, FALSE)) != nullptr &&
                           RealizePalette(o.memory) != GDI_ERROR &&
                           (o.bitmap = CreateCompatibleBitmap(paint, client.right - client.left,
                                                              client.bottom - client.top)) != nullptr &&
                           (o.oldBitmap = SelectObject(o.memory, o.bitmap)) != nullptr &&
                           l_number(kOrientation, DDM_TYPE_SHORT, devmode, printerData, &orientation) &&
                           uiStamp_DrawPaper(module, window, o.memory, &client, DWORD(orientation),
                                             &paperSize, &paperOrigin, background) &&
                           l_drawStamp(dialog, o, data, devmode, printerData, colour, paperSize, paperOrigin);
        if (drawn)
            BitBlt(paint, client.left, client.top, client.right - client.left, client.bottom - client.top,
                   o.memory, 0, 0, SRCCOPY);
    }
    // Runs even when nothing was copied. BeginPaint has already validated the area, so a failed
    // paint is not retried until the next repaint request.
    EndPaint(window, &ps);
    return 0;
}
