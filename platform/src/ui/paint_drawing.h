// What the controls' painting shares: solid fills in system colours, the classic 3-D
// edges, arrows, and text laid out in a rectangle (aligned, word-wrapped, mnemonic
// prefixes removed) with the window's font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/window_system.h"

namespace kavui::paint {

// A rectangle filled with a colour (0x00BBGGRR).
void fill(HDC dc, const RECT& r, COLORREF colour);
void fill_sys(HDC dc, const RECT& r, int sysColour);

// Edges one pixel wide: the top and left in one colour, the bottom and right in another.
void frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
// The classic edges, two pixels, drawn inside r; r shrinks by them when given.
void raised_edge(HDC dc, RECT& r);
void sunken_edge(HDC dc, RECT& r);
// An etched line pair (a shadow line and a highlight line under it).
void etched_frame(HDC dc, const RECT& r);

enum class Arrow { Up, Down, Left, Right };
// A filled triangle of about size pixels pointing that way, centred in r.
void arrow(HDC dc, const RECT& r, Arrow direction, COLORREF colour);
// A raised button face with an arrow on it (scroll bars, combos, up-down controls).
void arrow_button(HDC dc, RECT r, Arrow direction, bool enabled);

enum TextFlags : unsigned {
    kLeft = 0,
    kCenter = 1,
    kRight = 2,
    kVCenter = 4,
    kWrap = 8,
    kPrefix = 16, // '&' marks a mnemonic and is not drawn ("&&" draws one)
};
// The text as drawn: with kPrefix the marks are removed.
std::u16string shown_text(std::u16string_view text, unsigned flags);
// Lines of the text broken at spaces to fit the width (at newlines too).
std::vector<std::u16string> wrap_lines(HDC dc, std::u16string_view text, int width);
SIZE text_size(HDC dc, std::u16string_view text);
int line_height(HDC dc);
// Draws the text into r, transparent, in the colour, clipped to r.
void text(HDC dc, const RECT& r, std::u16string_view text, unsigned flags, COLORREF colour);

// Whether the window itself is disabled.
bool disabled(const Window* w);
// The colour of a control's text: grey when disabled.
COLORREF text_colour(const Window* w, int enabledColour);

// The font a window draws with: its own (WM_SETFONT), else the DC's.
class FontScope {
public:
    FontScope(HDC dc, HFONT font);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// The dotted track of a scroll bar: the face and the highlight in turn.
void track(HDC dc, const RECT& r);
// A scroll bar in r: its arrows, the dotted track and, when it is on and has room, the
// thumb of the page at the position within minimum..maximum.
void scroll_bar(HDC dc, const RECT& r, bool vertical, bool on, int minimum, int maximum, int page,
                int position);
// The frame between a window's rectangle and its client area as the window system
// sizes it, and its painting into a picture (window_png.cpp).
RECT frame_widths(const Window* w);
// The visible height of a window: a drop-down combo shows its field only.
int shown_height(const Window* w);
// The height of a combo's field.
int combo_field_height(const Window* w);

} // namespace kavui::paint
