// A stamp or a header/footer text on the application's device context: a font made
// from the stored one, an optional frame, turned by the font's escapement, placed at a
// corner, edge or centre of the area or tiled over it. Every call restores the context
// and deletes what it made.
#include <cmath>
#include <cstring>
#include <string>

#include "docevents/doc_event_escape.h"
#include "stamps/stamps.h"
#include "stamps/stamp_draw_calls.h"

namespace {

// Puts one text, framed or not, on a device context once or as tiles. PrintWaterMark drives the
// rest: it scales the stored font, measures the text, widens the box for a frame, and has
// wml_create_wmc turn box, angle and position into a placement and a count of copies. wml_transPos
// then maps points of the unturned box to the page for one copy; text and frame both go through
// it, so they turn and move together. The font must be selected before the text is measured.
constexpr double kPi = 3.1415926536;
constexpr float kFrameScale = 1.2f;
constexpr float kItalicSlant = 0.2679492f; // tan 15 degrees

bool valid_frame(WORD frame) {
    return frame == STAMP_FRAME_RECT || frame == STAMP_FRAME_CIRCLE;
}

// Columns (or rows) of copies of extent e over length a: enough to cover it.
DWORD tile_count(float a, float e) {
    // Rounds up by hand: for a length of 1000 and copies of 300 the quotient is 3, which covers
    // only 900, so the result is 4.
    const double n = std::trunc(double(a) / double(e));
    // Written as a negation so that a NaN quotient also ends here.
    if (!(n >= 0))
        return 0;
    DWORD count = n >= 65535.0 ? 65535u : DWORD(n);
    if (count < 65535u && double(count) * double(e) < double(a))
        ++count;
    return count;
}

// What PrintWaterMark made and selected, undone in reverse order whatever happened.
struct MadeObjects {
    HDC hdc = nullptr;
    int saved = 0;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ oldPen = nullptr;
    HBRUSH brush = nullptr;
    HGDIOBJ oldBrush = nullptr;
    // Old objects go back into the context first, because GDI does not delete a pen or brush that
    // is still selected. A field still at its null or zero is skipped, so a return at any stage
    // undoes only what was done by then.
    ~MadeObjects() {
        const StampDrawCalls& g = stamp_draw_calls();
        if (oldFont != nullptr)
            g.selectObject(hdc, oldFont);
        if (oldBrush != nullptr)
            g.selectObject(hdc, oldBrush);
        if (oldPen != nullptr)
            g.selectObject(hdc, oldPen);
        if (font != nullptr)
            g.deleteObject(font);
        if (pen != nullptr)
            g.deleteObject(pen);
        if (brush != nullptr)
            g.deleteObject(brush);
        if (saved > 0)
            g.restoreDC(hdc, saved);
    }
};

} // namespace

int wml_create_wmc(const StampSizeF* area, const StampSizeF* box, SHORT angle, WORD mode, WORD code,
                   wmc* out) {
    if (area == nullptr || box == nullptr || out == nullptr)
        return -1;
    const double a = double(angle) * kPi / 180.0;
    // The y axis points down, so with these factors a positive angle turns the box
    // counter-clockwise on the page.
    const double s = std::sin(a), c = std::cos(a);
    const double w = box->cx, h = box->cy;
    double extentX, extentY, offsetX, offsetY;
    if (mode == 2) {
        // Turned about the box's centre: the centre stays where it was.
        extentX = w;
        extentY = h;
        const double hw = w / 2, hh = h / 2;
        // The offset is the centre minus the turned centre, which maps the centre back onto
        // itself.
        offsetX = hw - (hw * c + hh * s);
        offsetY = hh - (-hw * s + hh * c);
    } else if (angle >= 0) {
        // The size of the upright box around the turned one. Turning lifts the right end above the
        // origin, and offsetY pushes it back down: 200 by 50 at 90 degrees gives an extent of 50
        // by 200 and offsetY 200.
        extentX = c * w + s * h;
        extentY = s * w + c * h;
        offsetX = 0;
        offsetY = s * w;
    } else {
        // A clockwise turn swings the box left of the origin instead, so the shift is in x: 200 by
        // 50 at -90 degrees gives offsetX 50.
        const double s2 = std::sin(-a), c2 = std::cos(-a);
        extentX = c2 * w + s2 * h;
        extentY = s2 * w + c2 * h;
        offsetX = s2 * h;
        offsetY = 0;
    }
    wmc r{};
    r.m0 = float(c);
    r.m1 = float(s);
    r.m2 = float(-s);
    r.m3 = float(c);
    int copies = 1;
    if (code == STAMP_TILED) {
        // Tiles lie edge to edge, one turned extent apart, and start at the area's origin; the
        // alignment digits of the code are not looked at.
        r.stepX = float(extentX);
        r.stepY = float(extentY);
        // A box without extent (an empty text) has no copies.
        if (r.stepX > 0 && r.stepY > 0) {
            r.columns = WORD(tile_count(area->cx, r.stepX));
            r.rows = WORD(tile_count(area->cy, r.stepY));
        }
        const uint64_t n = uint64_t(r.columns) * r.rows;
        copies = int(n > STAMP_MAX_COPIES ? STAMP_MAX_COPIES : n);
    } else {
        // One hexadecimal digit selects the column and the lowest one the row; other values stay
        // left or top. With an area 1000 wide and an extent of 200, centring adds 400 and right
        // alignment adds 800.
        switch (code & 0x0F00) {
            case 0x200:
                offsetX += area->cx / 2.0 - extentX / 2.0;
                break;
            case 0x300:
                offsetX += area->cx - extentX;
                break;
            default:
                break;
        }
        switch (code & 0x000F) {
            case 2:
                offsetY += area->cy / 2.0 - extentY / 2.0;
                break;
            case 3:
                offsetY += area->cy - extentY;
                break;
            default:
                break;
        }
    }
    r.offsetX = float(offsetX);
    r.offsetY = float(offsetY);
    *out = r;
    return copies;
}

int wml_transPos(const wmc* placement, const StampPointF* point, int index, StampPointF* out) {
    if (placement == nullptr || point == nullptr || out == nullptr || index < 0)
        return -1;
    double offsetX = placement->offsetX, offsetY = placement->offsetY;
    // Zero means a placement that is not tiled, and the index then has no effect.
    const DWORD copies = DWORD(placement->columns) * placement->rows;
    if (copies != 0) {
        if (DWORD(index) >= copies)
            return -1;
        // Copies run row by row: with 4 columns, index 6 is column 2 of row 1.
        offsetX += double(DWORD(index) % placement->columns) * placement->stepX;
        offsetY += double(DWORD(index) / placement->columns) * placement->stepY;
    }
    // out must not be the same object as point, because x is written before y is computed from
    // point->x.
    out->x = float(point->x * placement->m0 + point->y * placement->m1 + offsetX);
    out->y = float(point->x * placement->m2 + point->y * placement->m3 + offsetY);
    return 0;
}

int stpMakeLOGFONT(int resolution, const LOGFONTW* stored, LOGFONTW* out) {
    if (stored == nullptr || out == nullptr)
        return 0;
    *out = *stored;
    // The stored height is in points, 72 to the inch. The minus sign makes GDI match the em
    // height: 12 points at 600 dots per inch give -100.
    out->lfHeight = -MulDiv(stored->lfHeight, resolution, 72);
    out->lfWidth = -MulDiv(stored->lfWidth, resolution, 72);
    return 1;
}

int MakeFramePen(HDC, COLORREF colour, const LOGFONTW* stored, int resolution, LOGPEN* out) {
    if (stored == nullptr || out == nullptr)
        return 0;
    // A stored height may be negative (an em height): the pen takes its magnitude.
    const int height = std::abs(MulDiv(stored->lfHeight, resolution, 72));
    // The pen grows with the letters: a height of 100 dots gives a width of 7 at weight 700 and 6
    // otherwise.
    const double share = stored->lfWeight == 700 ? 0.07 : 0.06;
    *out = LOGPEN{PS_SOLID, POINT{LONG(std::trunc(height * share)), 0}, colour};
    return 1;
}

int GetFrameBBoxSize(HDC, WORD frame, float width, float height, const LOGPEN* pen, StampSizeF* out) {
    if (pen == nullptr || out == nullptr)
        return 0;
    const float penWidth = float(pen->lopnWidth.x);
    if (frame == STAMP_FRAME_RECT) {
        *out = StampSizeF{width * kFrameScale + penWidth, height * kFrameScale + penWidth};
        return 1;
    }
    if (frame == STAMP_FRAME_CIRCLE) {
        // The circle goes round the text's corners, so its diameter starts from the diagonal: 400
        // by 300 with a pen of 6 gives 500 + 12 = 512.
        const float d = std::sqrt(width * width + height * height) + 2 * penWidth;
        *out = StampSizeF{d, d};
        return 1;
    }
    return 0;
}

int GetFramePoint(const wmc* placement, WORD frame, const StampPointF* origin, float frameWidth,
                  float frameHeight, const LOGPEN* pen, int index, POINT* out) {
    if (placement == nullptr || origin == nullptr || pen == nullptr || out == nullptr || !valid_frame(frame))
        return 0;
    const LONG penWidth = pen->lopnWidth.x;
    const LONG half = penWidth / 2;
    if (frame == STAMP_FRAME_CIRCLE) {
        // A circle looks the same at any angle, so only its centre is mapped and the square for
        // Ellipse stays upright around it.
        const StampPointF centre{origin->x + frameWidth / 2, origin->y + frameHeight / 2};
        StampPointF c{};
        if (wml_transPos(placement, &centre, index, &c) != 0)
            return 0;
        out[0] = POINT{LONG(c.x - frameWidth / 2 + half), LONG(c.y - frameHeight / 2 + half)};
        out[1] = POINT{LONG(c.x + frameWidth / 2 - half), LONG(c.y + frameHeight / 2 - half)};
        return 1;
    }
    // The line is drawn centred on the points, so they are drawn in by about half the pen to keep
    // the stroke inside the box: width 606 and pen 6 give 603.
    const float right = frameWidth - float(penWidth) + float(half);
    const float bottom = frameHeight - float(penWidth) + float(half);
    // In order around the box, as Polygon joins neighbours and closes the last to the first.
    const StampPointF corners[4] = {
        {float(half), float(half)}, {right, float(half)}, {right, bottom}, {float(half), bottom}};
    for (int i = 0; i < 4; ++i) {
        const StampPointF p{origin->x + corners[i].x, origin->y + corners[i].y};
        StampPointF q{};
        if (wml_transPos(placement, &p, index, &q) != 0)
            return 0;
        out[i] = POINT{LONG(q.x), LONG(q.y)};
    }
    return 1;
}

int DrawFrame(HDC hdc, WORD frame, const POINT* points) {
    if (points == nullptr)
        return 0;
    const StampDrawCalls& g = stamp_draw_calls();
    if (frame == STAMP_FRAME_RECT)
        return g.polygon(hdc, points, 4) ? 1 : 0;
    if (frame == STAMP_FRAME_CIRCLE)
        return g.ellipse(hdc, points[0].x, points[0].y, points[1].x, points[1].y) ? 1 : 0;
    return 0;
}

int GetImageableSize(HDC, const StampPageInfo* page, int mode, StampSizeF* out) {
    if (page == nullptr || out == nullptr)
        return 0;
    // Any mode other than the paper one takes the printable area. The absolute differences make
    // the order of opposite edges irrelevant.
    const float* edges = mode == STAMP_MODE_PAPER ? page->paper : page->printable;
    *out = StampSizeF{std::fabs(edges[2] - edges[0]), std::fabs(edges[3] - edges[1])};
    return 1;
}

int uiStamp_GetTextBBox(HDC hdc, LPCWSTR text, const LOGFONTW* font, StampSizeF* out) {
    if (text == nullptr || out == nullptr)
        return 0;
    RECT box{0, 0, 0, 0};
    // Only measures, with the font now selected in the context. A result of 0 is a failure unless
    // the text is empty.
    if (stamp_draw_calls().drawTextW(hdc, text, -1, &box, DT_CALCRECT | DT_NOCLIP) == 0 && text[0] != 0)
        return 0;
    out->cx = float(box.right - box.left);
    out->cy = float(box.bottom - box.top);
    // The box leaves out the lean of slanted letters, so a height of 100 adds about 26.8 to the
    // width.
    if (font != nullptr && font->lfItalic)
        out->cx += out->cy * kItalicSlant;
    return 1;
}

int PrintWaterMark(HDC hdc, const StampPageInfo* page, int resolution, WORD position, const LOGFONTW* font,
                   LPCWSTR text, COLORREF colour, WORD frame, int mode) {
    if (hdc == nullptr || page == nullptr || font == nullptr || text == nullptr)
        return -1;
    const StampDrawCalls& g = stamp_draw_calls();
    MadeObjects made;
    made.hdc = hdc;
    // Saved before the first change; the changes to mapping, alignment, clipping and colour below
    // are undone only through this level.
    made.saved = g.saveDC(hdc);
    if (made.saved == 0)
        return -1;
    // One unit becomes one device pixel with y downwards, text hangs from its top left corner, and
    // the application's viewport origin and clipping no longer apply.
    g.setMapMode(hdc, MM_TEXT);
    g.setTextAlign(hdc, TA_LEFT | TA_TOP);
    g.setViewportOrgEx(hdc, 0, 0, nullptr);
    g.setBkMode(hdc, TRANSPARENT);
    g.selectClipRgn(hdc, nullptr);

    LOGFONTW logFont{};
    stpMakeLOGFONT(resolution, font, &logFont);
    made.font = g.createFontIndirectW(&logFont);
    if (made.font == nullptr)
        return -1;
    made.oldFont = g.selectObject(hdc, made.font);
    if (made.oldFont == nullptr)
        return -1;
    StampSizeF textBox{};
    if (!uiStamp_GetTextBBox(hdc, text, font, &textBox))
        return -1;
    StampSizeF area{};
    GetImageableSize(hdc, page, mode, &area);
    POINT windowOrg{};
    g.getWindowOrgEx(hdc, &windowOrg);

    const SHORT angle = SHORT(font->lfEscapement / 10);
    LOGPEN pen{};
    StampSizeF frameBox{};
    StampPointF textOffset{0, 0};
    wmc placement{};
    int copies;
    if (frame != STAMP_FRAME_NONE) {
        MakeFramePen(hdc, colour, font, resolution, &pen);
        // An unknown kind of frame ends the call here, before a pen or brush is made.
        if (!GetFrameBBoxSize(hdc, frame, textBox.cx, textBox.cy, &pen, &frameBox))
            return -1;
        made.pen = g.createPenIndirect(&pen);
        // The frame is drawn after the text, so a filling brush would paint over it.
        const LOGBRUSH hollow{BS_NULL, 0, 0};
        made.brush = g.createBrushIndirect(&hollow);
        if (made.pen == nullptr || made.brush == nullptr)
            return -1;
        made.oldPen = g.selectObject(hdc, made.pen);
        made.oldBrush = g.selectObject(hdc, made.brush);
        if (made.oldPen == nullptr || made.oldBrush == nullptr)
            return -1;
        // Centres the text in the frame box: widths of 606 and 500 leave 53 on the left.
        textOffset = StampPointF{(frameBox.cx - textBox.cx) / 2, (frameBox.cy - textBox.cy) / 2};
        copies = wml_create_wmc(&area, &frameBox, angle, frame, position, &placement);
    } else {
        copies = wml_create_wmc(&area, &textBox, angle, 0, position, &placement);
    }
    if (copies < 0)
        return -1;
    // GDI subtracts the window origin when it maps a point, so adding it here cancels it: with an
    // origin of 100, 50 becomes 150 and lands on 50.
    placement.offsetX += float(windowOrg.x);
    placement.offsetY += float(windowOrg.y);
    g.setROP2(hdc, R2_COPYPEN);
    g.setTextColor(hdc, colour);

    const int length = int(std::char_traits<char16_t>::length(text));
    const bool tiled = position == STAMP_TILED;
    const StampPointF zero{0, 0};
    StampPointF first{};
    // Paper offsets of tiles are counted from the first copy's corner. An empty text has no
    // copies, skips the loop and still returns 1.
    if (tiled && wml_transPos(&placement, &zero, 0, &first) != 0 && copies > 0)
        return -1;
    for (int n = 0; n < copies; ++n) {
        StampPointF at{};
        if (wml_transPos(&placement, &textOffset, n, &at) != 0)
            return -1;
        LONG paperX = 0, paperY = 0;
        if (tiled || mode == STAMP_MODE_PAPER) {
            StampPointF offset = at;
            if (tiled) {
                offset.x -= first.x;
                offset.y -= first.y;
            }
            paperX = LONG(offset.x);
            paperY = LONG(offset.y);
            BYTE payload[8];
            // The payload is x and then y, four bytes each, and must be sent before the copy it
            // applies to is drawn.
            std::memcpy(payload, &paperX, 4);
            std::memcpy(payload + 4, &paperY, 4);
            if (!docev_Send(hdc, STPESC_PAPEROFFSET, sizeof payload, payload))
                return -1;
        }
        const bool relative = mode == STAMP_MODE_PAPER || tiled;
        // What went into the paper offset is taken off again. In untiled paper mode 150.7 sends
        // 150 and draws at 0; a tile is drawn near the first copy's place and the offset moves it
        // on.
        const int x = int(relative ? at.x - float(paperX) : at.x);
        const int y = int(relative ? at.y - float(paperY) : at.y);
        if (!g.textOutW(hdc, x, y, text, length))
            return -1;
        if (frame != STAMP_FRAME_NONE) {
            POINT points[4]{};
            if (!GetFramePoint(&placement, frame, &zero, frameBox.cx, frameBox.cy, &pen, n, points))
                return -1;
            // The frame of a tile gives up the same offset as its text, so the two stay together.
            if (tiled)
                for (POINT& p : points) {
                    p.x -= paperX;
                    p.y -= paperY;
                }
            if (!DrawFrame(hdc, frame, points))
                return -1;
        }
    }
    return 1;
}
