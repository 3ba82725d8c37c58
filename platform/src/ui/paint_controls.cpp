// The built-in classes' default WM_PAINT: each control paints its client area on its
// backing bitmap in the classic look, with the system colours and its font; disabled
// controls draw their text grey. Owner-drawn lists, combos and buttons ask their parent
// to draw the items (WM_DRAWITEM). Frames outside the client area (borders, client
// edges, captions) are drawn when a picture of the window is composed (window_png.cpp).
#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/paint_drawing.h"
#include "ui/tree_view.h"

namespace kavui {
namespace {

using namespace paint;

// Paints one control at a time: paint_window looks the handle up, begins the paint, selects the
// control's font and picks a painter by window class. The painter covers the client rectangle
// using the style bits and the control's state, through the shared helpers of the paint namespace.
// Owner-drawn items leave through draw_item, whose message runs the parent's code and may destroy
// the control, so painters that go on afterwards stop when it returns false, and paint_window
// looks the handle up again before it ends the paint. The list painter also writes state: it keeps
// the selection and a key of what it last drew, so that the next paint can redraw two lines
// instead of the whole list. make_dialog_font supplies a dialog's own font, which paint_window
// selects when it paints that dialog.
RECT client_of(const Window* w) {
    RECT r;
    GetClientRect(w->handle, &r);
    return r;
}

bool has_focus(const Window* w) {
    return GetFocus() == w->handle;
}

// WM_DRAWITEM to the parent, its drawing clipped to the item's box as the standard
// controls clip it (a combo's field ends at its arrow, a list's line at its scroll bar);
// false when the control went meanwhile.
bool draw_item(Window* w, UINT type, HDC dc, int item, UINT action, UINT state, const RECT& r,
               ULONG_PTR data) {
    DRAWITEMSTRUCT d{};
    d.CtlType = type;
    d.CtlID = UINT(w->id);
    // An item of -1 becomes the all-ones id, which is how an empty list, or a combo without a
    // selection, reaches the parent.
    d.itemID = UINT(item);
    d.itemAction = action;
    // The disabled bit is added here, so callers pass just the selection, focus and combo-field
    // bits.
    d.itemState = state | (disabled(w) ? ODS_DISABLED : 0);
    d.hwndItem = w->handle;
    d.hDC = dc;
    d.rcItem = r;
    d.itemData = data;
    // The handle is copied before the message goes out, because w may be gone when SendMessageW
    // returns; after that point nothing but h is used.
    HWND h = w->handle;
    // A window without a parent asks its owner instead. With neither, nothing is drawn and the
    // result still tells whether the control exists.
    if (HWND parent = w->parent ? w->parent : w->owner) {
        // Saving the context undoes more than the clip: fonts, colours and modes the parent's
        // handler leaves selected are put back too, so the next item starts from the same state.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, int(r.left), int(r.top), int(r.right), int(r.bottom));
        SendMessageW(parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&d));
        if (saved != 0)
            RestoreDC(dc, saved);
    }
    return window(h) != nullptr;
}

// ---- Static ----

void paint_static(Window* w, HDC dc, const RECT& c) {
    const DWORD type = w->style & SS_TYPEMASK;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    switch (type) {
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
            // The index relies on the three rectangle styles being consecutive, in the order
            // black, grey, white: SS_GRAYRECT minus SS_BLACKRECT is 1, which picks
            // COLOR_BTNSHADOW.
            const int colours[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
            fill_sys(dc, c, colours[type - SS_BLACKRECT]);
            return;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            // Same order and same indexing as for the filled rectangles, but here the colour goes
            // into a one-pixel outline and the inside keeps the face colour.
            const int colours[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
            fill(dc, c, face);
            const COLORREF f = GetSysColor(colours[type - SS_BLACKFRAME]);
            frame(dc, c, f, f);
            return;
        }
        case SS_ETCHEDHORZ:
            fill(dc, c, face);
            // With a height of 2 the two frames of etched_frame collapse to one row each: a shadow
            // line with a highlight line directly under it.
            etched_frame(dc, {c.left, c.top, c.right, c.top + 2});
            return;
        case SS_ETCHEDVERT:
            fill(dc, c, face);
            etched_frame(dc, {c.left, c.top, c.left + 2, c.bottom});
            return;
        case SS_ETCHEDFRAME:
            fill(dc, c, face);
            etched_frame(dc, c);
            return;
    }
    // The types handled above have returned with their own background; icon, bitmap and text types
    // share this one, so it must come before their drawing.
    fill(dc, c, face);
    if (type == SS_ICON) { // the icon at its own size in the top left corner
        if (w->state.icon)
            DrawIconEx(dc, 0, 0, w->state.icon, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    if (type == SS_BITMAP) { // the bitmap at its own size in the top left corner
        BITMAP info{};
        // GetObjectW supplies the bitmap's size and also filters: if it returns 0, the control
        // shows just its face.
        if (w->state.bitmap && GetObjectW(w->state.bitmap, sizeof info, &info)) {
            HDC source = CreateCompatibleDC(dc);
            // A bitmap selected into another context is not drawn.
            if (HGDIOBJ old = SelectObject(source, w->state.bitmap)) {
                BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
                // The previous bitmap goes back in before the context is deleted, so the control's
                // bitmap is free to be selected again at the next paint.
                SelectObject(source, old);
            }
            DeleteDC(source);
        }
        return;
    }
    // With SS_NOPREFIX an ampersand is drawn as it stands; otherwise shown_text takes it as a
    // prefix mark and removes it.
    unsigned flags = (w->style & SS_NOPREFIX) ? 0u : unsigned(kPrefix);
    // Left, right and centred statics wrap at the control's width. The types that match none of
    // the three stay on one line, aligned left.
    if (type == SS_CENTER)
        flags |= kCenter | kWrap;
    else if (type == SS_RIGHT)
        flags |= kRight | kWrap;
    else if (type == SS_LEFT)
        flags |= kWrap;
    if (w->style & SS_CENTERIMAGE)
        flags |= kVCenter;
    text(dc, c, w->text, flags, text_colour(w, COLOR_BTNTEXT));
}

// ---- Button ----

// The tick of a check box: three pixels high in each of 7 columns from (x, y).
void tick(HDC dc, int x, int y, COLORREF colour) {
    // Top row of each column. The third column is the lowest, covering rows 4 to 6, and the last
    // reaches up to row 0, so the whole mark fits a square of 7 pixels.
    const int tops[] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        fill(dc, {x + i, y + tops[i], x + i + 1, y + tops[i] + 3}, colour);
}

void paint_check_box(Window* w, HDC dc, const RECT& c, bool radio) {
    const int box = 13;
    const bool leftText = (w->style & BS_LEFTTEXT) != 0;
    const int bx = leftText ? int(c.right) - box : int(c.left);
    // Centres the box on the client height: a control 20 high gives 10 - 6 = 4, so the box covers
    // rows 4 to 16.
    const int by = int(c.top + c.bottom) / 2 - box / 2;
    const bool off = disabled(w);
    const COLORREF field = GetSysColor(off ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(off ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (!radio) {
        RECT r{bx, by, bx + box, by + box};
        // The edge takes two pixels from each side of r, leaving 9 of the 13. The 7-pixel tick
        // drawn one pixel further in therefore has a margin of one all round.
        sunken_edge(dc, r);
        fill(dc, r, field);
        // The indeterminate state uses the same tick in the shadow colour, whether the control is
        // enabled or not; the checked one follows the enabled state through mark.
        if (w->state.check == BST_CHECKED)
            tick(dc, int(r.left) + 1, int(r.top) + 1, mark);
        else if (w->state.check == BST_INDETERMINATE)
            tick(dc, int(r.left) + 1, int(r.top) + 1, GetSysColor(COLOR_BTNSHADOW));
    } else {
        // A disc of 12 pixels: its ring dark above and left, light below and right.
        const double centre = 5.5;
        // The colour depends on the distance d from the centre: beyond 6 the background stays, 5
        // to 6 is the outer ring, 4 to 5 the inner ring, and less than 2 the dot. Pixel (0, 5) has
        // d = 5.52 and lies up and left, so it gets the shadow colour. The dot comes out as 4 by 4
        // pixels without its corners, since a corner has d = 2.12.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const double dx = x - centre, dy = y - centre, d = std::sqrt(dx * dx + dy * dy);
                if (d > 6.0)
                    continue;
                COLORREF colour = field;
                if (d > 4.0)
                    colour = GetSysColor(dx + dy < 0 ? (d > 5.0 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW)
                                                     : (d > 5.0 ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT));
                else if (w->state.check && d < 2.0)
                    colour = mark;
                SetPixel(dc, bx + x, by + y, colour);
            }
    }
    // The label gets what the box leaves, with a gap of 4: a box at 0 to 13 puts the text at 17,
    // and with BS_LEFTTEXT in a control 100 wide the box starts at 87 and the text ends at 83.
    RECT t = c;
    if (leftText)
        t.right = bx - 4;
    else
        t.left = bx + box + 4;
    text(dc, t, w->text, kPrefix | kVCenter | kWrap, text_colour(w, COLOR_BTNTEXT));
}

void paint_group_box(Window* w, HDC dc, const RECT& c) {
    fill_sys(dc, c, COLOR_BTNFACE);
    const int lh = line_height(dc);
    // The frame starts half a line down, so that its top edge runs through the middle of the
    // title: at a line height of 16 it begins at row 8.
    etched_frame(dc, {c.left, c.top + lh / 2, c.right, c.bottom});
    if (w->text.empty())
        return;
    // The width is measured without the prefix marks, because text() draws the title without them;
    // measuring the raw text would leave too wide a gap in the frame.
    const std::u16string shown = shown_text(w->text, kPrefix);
    const SIZE s = text_size(dc, shown);
    // The gap starts 8 pixels in and is 4 wider than the title: a title of 40 pixels clears
    // columns 8 to 51 and is drawn from 10, with 2 pixels free at both ends. A long title is cut 2
    // pixels before the right edge.
    const RECT t{c.left + 8, c.top, std::min<LONG>(c.right - 2, c.left + 8 + s.cx + 4), c.top + lh};
    // Erases the piece of frame behind the title, so it has to come after the frame and before the
    // text.
    fill_sys(dc, t, COLOR_BTNFACE);
    text(dc, {t.left + 2, t.top, t.right, t.bottom}, w->text, kPrefix, text_colour(w, COLOR_BTNTEXT));
}

void paint_push_button(Window* w, HDC dc, const RECT& c) {
    fill_sys(dc, c, COLOR_BTNFACE);
    RECT r = c;
    // The default button has a dark frame around its edges.
    if ((w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        const COLORREF dark = GetSysColor(COLOR_WINDOWFRAME);
        frame(dc, r, dark, dark);
        // The raised edge must start inside the dark frame; without this step it would be drawn
        // over it.
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // Also shrinks r to the inside of the edge, so the caption is centred and clipped there and
    // cannot run over the edge.
    raised_edge(dc, r);
    text(dc, r, w->text, kPrefix | kCenter | kVCenter, text_colour(w, COLOR_BTNTEXT));
}

void paint_button(Window* w, HDC dc, const RECT& c) {
    switch (w->style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            fill_sys(dc, c, COLOR_BTNFACE);
            paint_check_box(w, dc, c, false);
            return;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            fill_sys(dc, c, COLOR_BTNFACE);
            paint_check_box(w, dc, c, true);
            return;
        case BS_GROUPBOX:
            paint_group_box(w, dc, c);
            return;
        case BS_OWNERDRAW:
            fill_sys(dc, c, COLOR_BTNFACE);
            // A button has a single item, number 0 with no data. The result can be ignored because
            // nothing after the call touches w.
            draw_item(w, ODT_BUTTON, dc, 0, ODA_DRAWENTIRE, has_focus(w) ? ODS_FOCUS : 0, c, 0);
            return;
    }
    // The button types without a case above end up here, the plain and the default push button
    // among them.
    paint_push_button(w, dc, c);
}

// ---- Edit ----

bool has_own_frame(const Window* w) {
    // Such a frame lies outside the client area. The field painters ask here first and draw a
    // sunken edge inside the client area just when there is none, so a field does not get two.
    return (w->style & WS_BORDER) || (w->exStyle & WS_EX_CLIENTEDGE);
}

void paint_edit(Window* w, HDC dc, const RECT& c) {
    RECT r = c;
    // A read-only edit gets the grey background but keeps its normal text colour, since
    // text_colour looks at the disabled style alone.
    const bool grey = disabled(w) || (w->style & ES_READONLY);
    if (!has_own_frame(w))
        sunken_edge(dc, r);
    fill_sys(dc, r, grey ? COLOR_BTNFACE : COLOR_WINDOW);
    // Works on a copy, so masking a password does not touch the control's text.
    std::u16string shown = w->text;
    // One mark per UTF-16 unit, so a character stored as a surrogate pair shows two. A password
    // character of 0 falls back to the asterisk.
    if (w->style & ES_PASSWORD)
        shown.assign(w->text.size(), w->state.password ? w->state.password : u'*');
    // Centring wins when both alignment styles are set. kPrefix is left out on purpose of the
    // result: typed ampersands must stay visible.
    unsigned flags = (w->style & ES_CENTER)  ? unsigned(kCenter)
                     : (w->style & ES_RIGHT) ? unsigned(kRight)
                                             : 0u;
    if (w->style & ES_MULTILINE)
        flags |= kWrap;
    text(dc, {r.left + 2, r.top + 1, r.right - 2, r.bottom}, shown, flags, text_colour(w, COLOR_WINDOWTEXT));
}

// ---- ListBox ----

// Texts with tabs: each part at the next stop (dialog units of the parent dialog; every
// 32 units without stops).
void item_text(Window* w, HDC dc, const RECT& r, const std::u16string& s, COLORREF colour) {
    if (!(w->style & LBS_USETABSTOPS) || s.find(u'\t') == std::u16string::npos) {
        text(dc, r, s, kVCenter, colour);
        return;
    }
    // The dialog's horizontal base unit turns the stops into pixels, four dialog units to one base
    // width. Without a parent window 6 is used.
    const Window* d = window(w->parent);
    const int baseX = d ? d->baseX : 6;
    const std::vector<int>& stops = w->state.tabStops;
    int x = int(r.left), stop = 0;
    size_t at = 0;
    // The comparison includes the end of the text, so the empty part after a trailing tab is
    // handled too; the last part sets at past the size, which ends the loop.
    while (at <= s.size()) {
        size_t end = s.find(u'\t', at);
        if (end == std::u16string::npos)
            end = s.size();
        const std::u16string part = s.substr(at, end - at);
        text(dc, {x, r.top, r.right, r.bottom}, part, kVCenter, colour);
        // Measured from the left edge of the line, as the stops are, and not from the start of
        // this part.
        const int used = x + int(text_size(dc, part).cx) - int(r.left);
        int next = 0;
        // Moves on to the first stop beyond the text drawn so far. With a base of 6 and no stops
        // set, they lie at 48, 96, 144: text ending at 60 passes 48 and the next part starts at
        // 96. The bound on stop ends the search where next cannot grow, as with a single stop of
        // 0.
        do {
            // A single stop repeats at its own distance, so {40} means 40, 80, 120 units. Past the
            // end of a longer list the multiples of 32 apply, counted by the stop's index.
            const int du = stop < int(stops.size())
                               ? stops[size_t(stop)]
                               : (stops.size() == 1 ? stops[0] * (stop + 1) : 32 * (stop + 1));
            next = du * baseX / 4;
            ++stop;
        } while (next <= used && stop < 64);
        x = int(r.left) + next;
        at = end + 1;
    }
}

// What the lines of an owner-drawn list depend on besides the selection: the items, the
// top index, the state, the size and the font.
size_t items_key(const Window* w) {
    size_t h = w->state.items.size() * 1000003u + size_t(w->state.top) * 31u + (disabled(w) ? 7u : 0u);
    // The size goes in but not the position: moving the list leaves its lines as they are.
    h = h * 131u + size_t(w->rect.right - w->rect.left) * 8191u + size_t(w->rect.bottom - w->rect.top);
    h = h * 131u + reinterpret_cast<uintptr_t>(w->font);
    // Multiplying before each addition makes the order count, so swapping two different items
    // changes the key. The cost is a pass over the text of the whole list at every owner-drawn
    // paint.
    for (const Item& it : w->state.items) {
        h = h * 131u + std::hash<std::u16string>{}(it.text);
        h = h * 131u + size_t(it.data);
    }
    return h;
}

void paint_list(Window* w, HDC dc, const RECT& c) {
    ControlState& s = w->state;
    const int n = int(s.items.size());
    // A line is at least one pixel high, even when the item height is 0 or negative.
    const int ih = std::max(1, s.itemHeight);
    const bool focus = has_focus(w);
    const bool ownerDraw = (w->style & LBS_OWNERDRAWFIXED) != 0;
    HWND h = w->handle;
    auto line = [&](int i) {
        // Boxes are counted from the top index: with top 3 and a height of 16, item 5 lies 32 to
        // 48 pixels below the client's top.
        return RECT{c.left, c.top + (i - s.top) * ih, c.right, c.top + (i - s.top + 1) * ih};
    };
    // A line cut off by the bottom edge still counts as visible. The test also rejects -1, the
    // missing selection, as long as the top index is not negative.
    auto visible = [&](int i) { return i >= s.top && i < n && line(i).top < c.bottom; };
    if (ownerDraw) {
        // A change of the selection alone redraws the two lines it concerns.
        const size_t key = items_key(w);
        // The short path needs an earlier paint (-2 stands for none), an unchanged key and a
        // different selection. When the selection is the same as well, the whole list is drawn, so
        // a repaint asked for other reasons is not lost.
        const bool selectOnly = w->paintedSel != -2 && w->paintedItems == key && w->paintedSel != s.cursel;
        const int before = w->paintedSel;
        // Both values are stored before the first message goes out, because after it the control
        // may no longer exist to be written to.
        w->paintedSel = s.cursel;
        w->paintedItems = key;
        if (selectOnly) {
            // The line losing the selection comes first, then the one gaining it: going from 2 to
            // 5 sends item 2 without ODS_SELECTED and item 5 with it. The background is not
            // cleared here, so the parent draws over the old contents of both lines.
            for (int i : {before, s.cursel})
                if (visible(i)) {
                    const UINT state =
                        (i == s.cursel ? ODS_SELECTED : 0) | (focus && i == s.cursel ? ODS_FOCUS : 0);
                    if (!draw_item(w, ODT_LISTBOX, dc, i, ODA_SELECT, state, line(i),
                                   ULONG_PTR(s.items[size_t(i)].data)))
                        return;
                }
            return;
        }
        fill_sys(dc, c, COLOR_WINDOW);
        // An empty list still sends one request, for item -1 in the place of the first line, so
        // that the parent can show the focus.
        if (n == 0) {
            draw_item(w, ODT_LISTBOX, dc, -1, ODA_DRAWENTIRE, focus ? ODS_FOCUS : 0, line(s.top), 0);
            return;
        }
        for (int i = s.top; visible(i); ++i) {
            const UINT state = (i == s.cursel ? ODS_SELECTED : 0) | (focus && i == s.cursel ? ODS_FOCUS : 0);
            // After a false result w and s refer to a control that is gone, so the loop has to be
            // left before its condition reads s.top again.
            if (!draw_item(w, ODT_LISTBOX, dc, i, ODA_DRAWENTIRE, state, line(i),
                           ULONG_PTR(s.items[size_t(i)].data)) ||
                !window(h))
                return;
        }
        return;
    }
    fill_sys(dc, c, COLOR_WINDOW);
    for (int i = s.top; visible(i); ++i) {
        const RECT r = line(i);
        COLORREF colour = text_colour(w, COLOR_WINDOWTEXT);
        if (i == s.cursel) {
            fill_sys(dc, r, COLOR_HIGHLIGHT);
            colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        item_text(w, dc, {r.left + 2, r.top, r.right - 1, r.bottom}, s.items[size_t(i)].text, colour);
    }
}

// ---- ComboBox ----

void paint_combo(Window* w, HDC dc, const RECT& c) {
    fill_sys(dc, c, COLOR_BTNFACE);
    // The low two bits of the style hold the combo's kind as a number, not as separate flags, so
    // they are compared as a whole.
    const bool simple = (w->style & 3) == CBS_SIMPLE;
    // The window of a closed combo can be taller than what it shows; shown_height cuts it to the
    // field. An open one has its list below, so the field height is taken directly.
    RECT field{c.left, c.top, c.right, simple ? c.top + combo_field_height(w) : c.top + shown_height(w)};
    field.bottom = std::min(field.bottom, c.bottom);
    const bool off = disabled(w);
    // From here on field is the inside of the edge, 2 pixels smaller on each side. The arrow, the
    // item box and the list's place below are worked out from that.
    sunken_edge(dc, field);
    fill_sys(dc, field, off ? COLOR_BTNFACE : COLOR_WINDOW);
    RECT inner = field;
    if (!simple) {
        // The arrow is as wide as a vertical scroll bar, but no wider than the field itself.
        const int bw = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), int(field.right - field.left));
        arrow_button(dc, {field.right - bw, field.top, field.right, field.bottom}, Arrow::Down, !off);
        inner.right -= bw;
    }
    const bool list = (w->style & 3) == CBS_DROPDOWNLIST;
    const bool focus = has_focus(w);
    const RECT item{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    // Without a valid selection the parent still gets its request, with item data 0. Selected and
    // focus bits go out just for a focused drop-down list, whose field cannot be edited.
    if (w->style & CBS_OWNERDRAWFIXED) {
        const int sel = w->state.cursel;
        const ULONG_PTR data =
            sel >= 0 && sel < int(w->state.items.size()) ? ULONG_PTR(w->state.items[size_t(sel)].data) : 0;
        // Leaving here matters for the simple style, where the code below would go on reading the
        // control's state.
        if (!draw_item(w, ODT_COMBOBOX, dc, sel, ODA_DRAWENTIRE,
                       ODS_COMBOBOXEDIT | (focus && list ? ODS_SELECTED | ODS_FOCUS : 0), item, data))
            return;
    } else {
        COLORREF colour = text_colour(w, COLOR_WINDOWTEXT);
        if (list && focus && !off) {
            fill_sys(dc, item, COLOR_HIGHLIGHT);
            colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        text(dc, {item.left + 1, item.top, item.right, item.bottom}, w->text, kVCenter, colour);
    }
    if (simple) { // the list lies open under the field
        // Adding 2 undoes the shrinking by the field's edge: a field 21 high has its bottom at 19
        // by now, and the list starts at 21.
        RECT rest{c.left, field.bottom + 2, c.right, c.bottom};
        // The edge takes 2 pixels at the top and 2 at the bottom, so a smaller rest would leave no
        // row for an item.
        if (rest.bottom - rest.top > 4) {
            sunken_edge(dc, rest);
            fill_sys(dc, rest, COLOR_WINDOW);
            const int ih = std::max(1, w->state.itemHeight);
            for (int i = 0; i < int(w->state.items.size()) && rest.top + i * ih < rest.bottom; ++i) {
                const RECT r{rest.left, rest.top + i * ih, rest.right, rest.top + (i + 1) * ih};
                COLORREF colour = text_colour(w, COLOR_WINDOWTEXT);
                if (i == w->state.cursel) {
                    fill_sys(dc, r, COLOR_HIGHLIGHT);
                    colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
                }
                text(dc, {r.left + 2, r.top, r.right, r.bottom}, w->state.items[size_t(i)].text, kVCenter,
                     colour);
            }
        }
    }
}

// ---- ScrollBar, trackbar, up-down ----

// The dotted track of a scroll bar: the face and the highlight in turn.
void paint_scroll(Window* w, HDC dc, const RECT& c) {
    // An empty range counts as disabled: the arrows turn grey and scroll_bar leaves the thumb out.
    const ControlState& s = w->state;
    scroll_bar(dc, c, (w->style & SBS_VERT) != 0, !disabled(w) && s.maximum > s.minimum, s.minimum, s.maximum,
               s.page, s.pos);
}

void paint_trackbar(Window* w, HDC dc, const RECT& c) {
    const ControlState& s = w->state;
    const bool vert = (w->style & TBS_VERT) != 0;
    fill_sys(dc, c, COLOR_BTNFACE);
    const int length = vert ? int(c.bottom - c.top) : int(c.right - c.left);
    const int thumbLong = 20, thumbShort = 11, margin = 8;
    // Takes a position along the bar and one across it and gives the rectangle for either
    // orientation, so the layout below is written once.
    auto place = [&](int along, int across0, int along1, int across1) {
        return vert ? RECT{c.left + across0, c.top + along, c.left + across1, c.top + along1}
                    : RECT{c.left + along, c.top + across0, c.left + along1, c.top + across1};
    };
    RECT channel = place(margin, 7, length - margin, 13);
    // The channel is 6 pixels thick; the edge uses 4 of them and leaves a groove of 2.
    sunken_edge(dc, channel);
    fill_sys(dc, channel, COLOR_WINDOW);
    // Minimum and maximum may come in either order; the thumb is placed from the smaller one.
    const int lo = std::min(s.minimum, s.maximum), hi = std::max(s.minimum, s.maximum);
    const int room = length - 2 * margin;
    // A bar 116 long has 100 pixels of room, so position 3 in the range 0 to 10 gives 8 + 30 = 38,
    // and the thumb covers 33 to 43. An empty range keeps the thumb at the margin and avoids
    // dividing by 0.
    const int at = hi > lo ? margin + room * (s.pos - lo) / (hi - lo) : margin;
    RECT thumb = place(at - thumbShort / 2, 0, at - thumbShort / 2 + thumbShort, thumbLong);
    fill_sys(dc, thumb, COLOR_BTNFACE);
    raised_edge(dc, thumb);
    if (!disabled(w))
        return;
    track(dc, thumb); // a disabled thumb is dotted
}

void paint_updown(Window* w, HDC dc, const RECT& c) {
    const bool across = (w->style & UDS_HORZ) != 0;
    const bool on = !disabled(w);
    if (across) {
        // Both buttons share this border, so no gap opens between them; with a width of 17 the
        // left one gets 8 pixels and the right one 9.
        const LONG mid = (c.left + c.right) / 2;
        arrow_button(dc, {c.left, c.top, mid, c.bottom}, Arrow::Left, on);
        arrow_button(dc, {mid, c.top, c.right, c.bottom}, Arrow::Right, on);
    } else {
        const LONG mid = (c.top + c.bottom) / 2;
        arrow_button(dc, {c.left, c.top, c.right, mid}, Arrow::Up, on);
        arrow_button(dc, {c.left, mid, c.right, c.bottom}, Arrow::Down, on);
    }
}

// ---- tab strip ----

void paint_tabs(Window* w, HDC dc, const RECT& c) {
    const ControlState& s = w->state;
    fill_sys(dc, c, COLOR_BTNFACE);
    const int lh = line_height(dc);
    // Limited so that the strip does not reach below the client area. A line height of 16 gives
    // tabs 22 high, with the body starting 24 below the top.
    const int tabHeight = std::min<int>(lh + 6, int(c.bottom - c.top) - 2);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                   dark = GetSysColor(COLOR_3DDKSHADOW);
    // The body under the tabs, raised.
    const LONG bodyTop = c.top + 2 + tabHeight;
    if (c.bottom - bodyTop > 2) {
        RECT body{c.left, bodyTop, c.right, c.bottom};
        fill(dc, {body.left, body.top, body.right, body.top + 1}, light);
        fill(dc, {body.left, body.top, body.left + 1, body.bottom}, light);
        // The dark lines come after the light ones and so win the corners they share.
        fill(dc, {body.right - 1, body.top, body.right, body.bottom}, dark);
        fill(dc, {body.left, body.bottom - 1, body.right, body.bottom}, dark);
    } else
        fill(dc, {c.left, bodyTop - 1, c.right, bodyTop}, light);
    // The 2 pixels left free here and above the tabs are what the selected tab grows into.
    int x = int(c.left) + 2;
    std::vector<RECT> places;
    for (const Tab& t : s.tabs) {
        // Six pixels of padding on either side of the text, and at least 24 in all: a text of 40
        // gives 52, one of 5 gives 24.
        const int width = int(text_size(dc, shown_text(t.text, kPrefix)).cx) + 12;
        places.push_back({x, c.top + 2, x + std::max(width, 24), bodyTop});
        x += std::max(width, 24);
    }
    // The other tabs first, the selected one over its neighbours.
    std::vector<size_t> order;
    for (size_t i = 0; i < places.size(); ++i)
        if (int(i) != s.cursel)
            order.push_back(i);
    // A selection of -1, or one past the last tab, is not in the order, and no tab is drawn as
    // selected.
    if (s.cursel >= 0 && s.cursel < int(places.size()))
        order.push_back(size_t(s.cursel));
    for (size_t i : order) {
        RECT r = places[i];
        const bool sel = int(i) == s.cursel;
        // The extra row at the bottom covers the body's light top line below this tab, which makes
        // the two look like one surface.
        if (sel) // the selected tab stands out, joined to the body
            r = {r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
        fill_sys(dc, r, COLOR_BTNFACE);
        fill(dc, {r.left, r.top + 2, r.left + 1, r.bottom - (sel ? 0 : 1)}, light);
        fill(dc, {r.left + 1, r.top + 1, r.left + 2, r.top + 2}, light);
        fill(dc, {r.left + 2, r.top, r.right - 2, r.top + 1}, light);
        fill(dc, {r.right - 2, r.top + 1, r.right - 1, r.bottom - (sel ? 0 : 1)}, shadow);
        fill(dc, {r.right - 1, r.top + 2, r.right, r.bottom - (sel ? 0 : 1)}, dark);
        text(dc, {r.left + 2, r.top + 1, r.right - 2, r.bottom}, s.tabs[i].text, kPrefix | kCenter | kVCenter,
             text_colour(w, COLOR_BTNTEXT));
    }
}

// ---- tree view and unknown classes ----

void paint_field(Window* w, HDC dc, const RECT& c) {
    RECT r = c;
    if (!has_own_frame(w))
        sunken_edge(dc, r);
    fill_sys(dc, r, COLOR_WINDOW);
}

// The visible lines from the first visible item on: each indented by its depth, a plus or
// minus box before an item with children (TVS_HASBUTTONS; at the root with
// TVS_LINESATROOT), the selection in the highlight colours.
void paint_tree(Window* w, HDC dc, const RECT& c) {
    paint_field(w, dc, c);
    RECT inner = c;
    // paint_field shrinks its own copy of the rectangle, so the 2 pixels of the sunken edge are
    // taken off again here; the two must stay in step.
    if (!has_own_frame(w))
        inner = {c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
    const bool buttons = (w->style & TVS_HASBUTTONS) != 0, atRoot = (w->style & TVS_LINESATROOT) != 0;
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), ink = text_colour(w, COLOR_WINDOWTEXT);
    LONG y = inner.top;
    for (const TreeLine& line : tree_visible_lines(w->handle)) {
        if (y >= inner.bottom)
            break;
        // One more step when root items have buttons, to make room for their box: an item at depth
        // 2 is then indented by 3 steps, a root item by 1.
        const int steps = line.depth + (buttons && atRoot ? 1 : 0);
        LONG x = inner.left + 2 + steps * kTreeLineHeight;
        // At step 0 there is no room to the left of the text, so root items get no box without
        // TVS_LINESATROOT.
        if (buttons && line.hasButton && steps > 0) {
            const LONG bx = x - kTreeLineHeight + 3, by = y + (kTreeLineHeight - 9) / 2;
            fill_sys(dc, {bx, by, bx + 9, by + 9}, COLOR_WINDOW);
            frame(dc, {bx, by, bx + 9, by + 9}, shadow, shadow);
            // The horizontal bar alone is a minus; a collapsed item gets the vertical one as well,
            // which makes it a plus.
            fill(dc, {bx + 2, by + 4, bx + 7, by + 5}, ink);
            if (!line.expanded)
                fill(dc, {bx + 4, by + 2, bx + 5, by + 7}, ink);
        }
        // The highlight follows the text's width with 2 pixels on both sides, and ends at the
        // field's edge when the text is longer.
        const RECT row{x, y, std::min<LONG>(x + text_size(dc, line.text).cx + 4, inner.right),
                       y + kTreeLineHeight};
        // A disabled tree shows no highlight; its selected line is drawn in grey like the others.
        const bool shown = line.selected && !disabled(w);
        if (shown)
            fill_sys(dc, row, COLOR_HIGHLIGHT);
        text(dc, {row.left + 2, row.top, inner.right, row.bottom}, line.text, kVCenter,
             shown ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        y += kTreeLineHeight;
    }
}

} // namespace

void make_dialog_font(Window* dlg, int pointSize, const std::u16string& face) {
    LOGFONTW lf{};
    // The 36 is half the divisor and rounds to the nearest pixel: 8 points give 804 / 72 = 11. The
    // minus sign asks for that character height rather than a cell height.
    lf.lfHeight = -((pointSize * 96 + 36) / 72); // points at 96 pixels per inch
    lf.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters; the structure was zeroed, so the name is
    // terminated even when it is cut.
    face.substr(0, LF_FACESIZE - 1).copy(lf.lfFaceName, LF_FACESIZE - 1);
    dlg->ownedFont = CreateFontIndirectW(&lf);
    dlg->font = dlg->ownedFont;
    if (dlg->font)
        SendMessageW(dlg->handle, WM_SETFONT, reinterpret_cast<WPARAM>(dlg->font), FALSE);
    // Whatever the handling of WM_SETFONT left in the font field, it ends up at the dialog's own
    // font.
    if (Window* still = window(dlg->handle))
        still->font = still->ownedFont;
}

void paint_window(HWND h) {
    Window* w = window(h);
    if (!w)
        return;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Without a backing bitmap nothing is drawn, but the paint is still ended below, so that
    // BeginPaint keeps its partner.
    if (dc && w->backing) {
        // Selected before the painters run, since they measure text as well as draw it. The scope
        // closes before the context is released and does not use w, which may be gone by then.
        FontScope font(dc, w->font);
        const RECT c = client_of(w);
        if (is_class(w, u"Static"))
            paint_static(w, dc, c);
        else if (is_class(w, u"Button"))
            paint_button(w, dc, c);
        else if (is_class(w, u"Edit"))
            paint_edit(w, dc, c);
        else if (is_class(w, u"ListBox"))
            paint_list(w, dc, c);
        else if (is_class(w, u"ComboBox"))
            paint_combo(w, dc, c);
        else if (is_class(w, u"ScrollBar"))
            paint_scroll(w, dc, c);
        else if (is_class(w, u"msctls_trackbar32"))
            paint_trackbar(w, dc, c);
        else if (is_class(w, u"msctls_updown32"))
            paint_updown(w, dc, c);
        else if (is_class(w, u"SysTabControl32"))
            paint_tabs(w, dc, c);
        else if (is_class(w, u"SysTreeView32"))
            paint_tree(w, dc, c);
        else
            fill_sys(dc, c, COLOR_BTNFACE); // dialogs and other windows: the face
    }
    // Looked up afresh because an owner-draw handler may have destroyed the window. EndPaint needs
    // a living window; without one the context is deleted directly.
    if (window(h))
        EndPaint(h, &ps);
    else if (dc)
        DeleteDC(dc);
}

} // namespace kavui
