// Drawing pieces shared by the controls' painting: fills, the classic edges, arrows and
// text laid out in rectangles.
#include <algorithm>

#include "ui/paint_drawing.h"

namespace kavui::paint {

// Gives the control painters their shared drawing steps, most of which come down to filled
// rectangles. The edge functions draw two rings and shrink the caller's rectangle to what is left
// inside, so a painter draws the edge first and then fills or writes into the same rectangle. Text
// goes through prefix removal, optional wrapping and measuring before it is drawn clipped to its
// box. Measuring uses the font selected in the context, so a FontScope has to be in place
// beforehand. Empty or inverted rectangles are skipped by the fills, which lets callers subtract
// margins without checking first.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void fill_sys(HDC dc, const RECT& r, int sysColour) {
    // GetSysColorBrush lends a brush owned by the system, so unlike in fill() there is nothing to
    // delete.
    if (r.right > r.left && r.bottom > r.top)
        FillRect(dc, &r, GetSysColorBrush(sysColour));
}

void frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The top and left lines go first, so the top right and bottom left corners end up in the
    // second colour.
    fill(dc, {r.left, r.top, r.right, r.top + 1}, topLeft);
    fill(dc, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
    fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

namespace {
// A small rectangle can come out inverted; frame() and the fills then draw nothing.
RECT inset(const RECT& r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}
} // namespace

// The light comes from the upper left: highlight outside and light grey inside on that side, the
// dark shades opposite. On return r is 2 pixels smaller on each side, so 20 by 20 becomes 16 by
// 16.
void raised_edge(HDC dc, RECT& r) {
    frame(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    frame(dc, inset(r, 1), GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    r = inset(r, 2);
}

void sunken_edge(HDC dc, RECT& r) {
    frame(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    frame(dc, inset(r, 1), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    r = inset(r, 2);
}

void etched_frame(HDC dc, const RECT& r) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The highlight frame lies one pixel lower and further right. It has to be drawn first, so
    // that the shadow frame stays whole where the two cross.
    frame(dc, {r.left + 1, r.top + 1, r.right, r.bottom}, light, light);
    frame(dc, {r.left, r.top, r.right - 1, r.bottom - 1}, shadow, shadow);
}

void arrow(HDC dc, const RECT& r, Arrow direction, COLORREF colour) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Tells which side of the box limits the triangle: the width for Up and Down, the height for
    // Left and Right.
    const bool across = direction == Arrow::Up || direction == Arrow::Down;
    // A triangle of n rows, each one pixel shorter at both ends.
    const int n = std::max(1, std::min(across ? (w - 2) / 4 + 1 : (h - 2) / 4 + 1, across ? h / 2 : w / 2));
    const int cx = r.left + w / 2, cy = r.top + h / 2;
    for (int i = 0; i < n; ++i) {
        // A row is 2 * half + 1 pixels long. A box of 12 by 12 gives n = 3, and rows of 5, 3 and 1
        // pixels.
        const int half = n - 1 - i; // widest row first
        switch (direction) {
            case Arrow::Down:
                fill(dc, {cx - half - 1, cy - n / 2 + i, cx + half, cy - n / 2 + i + 1}, colour);
                break;
            case Arrow::Up:
                fill(dc, {cx - half - 1, cy + n / 2 - i, cx + half, cy + n / 2 - i + 1}, colour);
                break;
            case Arrow::Right:
                fill(dc, {cx - n / 2 + i, cy - half - 1, cx - n / 2 + i + 1, cy + half}, colour);
                break;
            case Arrow::Left:
                fill(dc, {cx + n / 2 - i, cy - half - 1, cx + n / 2 - i + 1, cy + half}, colour);
                break;
        }
    }
}

// Takes the rectangle by value: raised_edge shrinks the copy, the arrow is fitted to what remains,
// and the caller's rectangle stays as it was.
void arrow_button(HDC dc, RECT r, Arrow direction, bool enabled) {
    fill_sys(dc, r, COLOR_BTNFACE);
    raised_edge(dc, r);
    arrow(dc, r, direction, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

std::u16string shown_text(std::u16string_view text, unsigned flags) {
    if (!(flags & kPrefix))
        return std::u16string(text);
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the mark and copies the character after it unseen, so "&File" gives "File" and "A
        // && B" gives "A & B". A mark at the very end has nothing to introduce and is dropped.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

SIZE text_size(HDC dc, std::u16string_view text) {
    SIZE s{0, 0};
    // If measuring fails, a cell of 6 by 13 pixels per character stands in, so layouts still get
    // usable sizes; line_height falls back to the same 13.
    if (!GetTextExtentPoint32W(dc, text.data(), int(text.size()), &s))
        s = {LONG(text.size()) * 6, 13};
    return s;
}

int line_height(HDC dc) {
    TEXTMETRICW tm{};
    return GetTextMetricsW(dc, &tm) ? int(tm.tmHeight) : 13;
}

std::vector<std::u16string> wrap_lines(HDC dc, std::u16string_view text, int width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Including the end gives at least one line, even for empty text, and a final line break adds
    // an empty line: "a\n" becomes "a" and "".
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view para = text.substr(start, end - start);
        // Lines ending in CR LF lose the CR here, as it would otherwise be measured and drawn.
        if (!para.empty() && para.back() == u'\r')
            para.remove_suffix(1);
        // Words are added while the line fits; a word longer than the line stands alone.
        std::u16string line;
        size_t at = 0;
        while (at < para.size()) {
            size_t next = para.find(u' ', at);
            if (next == std::u16string_view::npos)
                next = para.size();
            const std::u16string word(para.substr(at, next - at));
            const std::u16string tried = line.empty() ? word : line + u' ' + word;
            // At 6 pixels a character and a width of 50, "one two" takes 42 and fits, while "one
            // two six" would take 66, so "six" starts a new line. The test for an empty line keeps
            // an overlong first word from pushing an empty line ahead of it.
            if (!line.empty() && text_size(dc, tried).cx > width) {
                lines.push_back(line);
                line = word;
            } else
                line = tried;
            at = next + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void text(HDC dc, const RECT& r, std::u16string_view raw, unsigned flags, COLORREF colour) {
    if (raw.empty() || r.right <= r.left || r.bottom <= r.top)
        return;
    // The marks go before wrapping, so that lines are broken by the width that is really drawn.
    const std::u16string s = shown_text(raw, flags);
    const std::vector<std::u16string> lines =
        (flags & kWrap) ? wrap_lines(dc, s, int(r.right - r.left)) : std::vector<std::u16string>{s};
    const int lh = line_height(dc);
    int y = int(r.top);
    // Centres the block of lines as a whole: two lines of 16 in a box from 0 to 40 start at 20 -
    // 16 = 4. A block taller than the box starts above it and is clipped at both ends.
    if (flags & kVCenter)
        y = int(r.top + r.bottom) / 2 - lh * int(lines.size()) / 2;
    SetTextColor(dc, colour);
    // Keeps the background already painted, such as the highlight under a selected line. The mode
    // and the text colour stay set in the context after the call.
    SetBkMode(dc, TRANSPARENT);
    for (const std::u16string& line : lines) {
        const int width = int(text_size(dc, line).cx);
        int x = int(r.left);
        if (flags & kCenter)
            x = int(r.left + r.right) / 2 - width / 2;
        else if (flags & kRight)
            x = int(r.right) - width;
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &r, line.c_str(), UINT(line.size()), nullptr);
        y += lh;
    }
}

bool disabled(const Window* w) {
    return (w->style & WS_DISABLED) != 0;
}

// Takes the index of a system colour, not a colour value.
COLORREF text_colour(const Window* w, int enabledColour) {
    return GetSysColor(disabled(w) ? COLOR_GRAYTEXT : enabledColour);
}

FontScope::FontScope(HDC dc, HFONT font) : dc_(dc) {
    // Without a font the context keeps the one it has, and the destructor has nothing to put back.
    if (font)
        old_ = SelectObject(dc, font);
}

FontScope::~FontScope() {
    if (old_)
        SelectObject(dc_, old_);
}

void track(HDC dc, const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // A 2 by 2 pattern tiled from the context's origin: highlight where x + y is even.
    const COLORREF a = GetSysColor(COLOR_BTNHIGHLIGHT), b = GetSysColor(COLOR_BTNFACE);
    // The pixels must follow the header directly, since the brush is made from one packed block;
    // at 32 bits per pixel no colour table comes between them.
    struct {
        BITMAPINFOHEADER head;
        DWORD pixels[4];
    } dib{};
    dib.head.biSize = sizeof dib.head;
    dib.head.biWidth = 2;
    // A negative height stores the top row first. With a positive one the rows would swap and the
    // highlight would fall where x + y is odd.
    dib.head.biHeight = -2;
    dib.head.biPlanes = 1;
    dib.head.biBitCount = 32;
    dib.head.biCompression = BI_RGB;
    // A COLORREF holds red in its lowest byte, a 32-bit pixel holds blue there, so the outer two
    // are exchanged: 0x112233 becomes 0x332211.
    auto pixel = [](COLORREF c) { return DWORD((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF)); };
    dib.pixels[0] = dib.pixels[3] = pixel(a);
    dib.pixels[1] = dib.pixels[2] = pixel(b);
    HBRUSH checker = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    FillRect(dc, &r, checker);
    DeleteObject(checker);
}

void scroll_bar(HDC dc, const RECT& c, bool vert, bool on, int minimum, int maximum, int page, int pos) {
    const int length = vert ? int(c.bottom - c.top) : int(c.right - c.left);
    const int thick = vert ? int(c.right - c.left) : int(c.bottom - c.top);
    // The buttons are square until the bar gets too short for two of them: 20 long and 16 thick
    // gives 10 for each.
    const int button = std::min(thick, length / 2);
    auto part = [&](int from, int to) {
        return vert ? RECT{c.left, c.top + from, c.right, c.top + to}
                    : RECT{c.left + from, c.top, c.left + to, c.bottom};
    };
    track(dc, part(button, length - button));
    arrow_button(dc, part(0, button), vert ? Arrow::Up : Arrow::Left, on);
    arrow_button(dc, part(length - button, length), vert ? Arrow::Down : Arrow::Right, on);
    const int room = length - 2 * button;
    // The return also ensures room is at least 8, which the clamp below needs for its bounds to be
    // in order.
    if (!on || room < 8)
        return;
    const int range = maximum - minimum + 1;
    // Both ends of the range count, so 0 to 99 is 100 positions. With a room of 168 a page of 20
    // gives a thumb of 33; without a page the thumb is as long as the bar is thick.
    int size = page > 0 ? room * page / range : thick;
    size = std::clamp(size, 8, room);
    // The position runs to the last page's start; a position past it stands at the end.
    const int span = range - std::max(page, 1);
    // Continuing that example, the span is 80, and position 40 puts the thumb 135 * 40 / 80 = 67
    // pixels behind the first button. A page covering the whole range leaves no span, and the
    // thumb stays at the start.
    const int at = span > 0 ? (room - size) * std::clamp(pos - minimum, 0, span) / span : 0;
    RECT thumb = part(button + at, button + at + size);
    fill_sys(dc, thumb, COLOR_BTNFACE);
    raised_edge(dc, thumb);
}

RECT frame_widths(const Window* w) {
    RECT wr, cr;
    GetWindowRect(w->handle, &wr);
    GetClientRect(w->handle, &cr);
    // The client origin in screen coordinates, less the window's corner, gives the left and top
    // widths. Right and bottom are what remains of the window's size after those and the client's
    // size, and do not go below 0.
    POINT o{0, 0};
    ClientToScreen(w->handle, &o);
    const LONG left = o.x - wr.left, top = o.y - wr.top;
    return {left, top, std::max<LONG>(0, wr.right - wr.left - left - cr.right),
            std::max<LONG>(0, wr.bottom - wr.top - top - cr.bottom)};
}

int combo_field_height(const Window* w) {
    // An item height of 16 gives a field of 24; item heights under 13 count as 13, so the field is
    // at least 21.
    return std::max(w->state.itemHeight, 13) + 8;
}

int shown_height(const Window* w) {
    const int h = int(w->rect.bottom - w->rect.top);
    // A combo whose rectangle is 120 high, with items of 16, shows 24 of it. One that is smaller
    // than its field keeps its own height, as do simple combos and other classes.
    if (is_class(w, u"ComboBox") && (w->style & 3) != CBS_SIMPLE)
        return std::min(h, combo_field_height(w));
    return h;
}

} // namespace kavui::paint
