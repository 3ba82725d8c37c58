// Plain text files that kavrod print takes beside drawing scripts and images
// (docs/text-files.md): UTF-8 text set in a fixed-pitch TrueType face, 10 points by
// default, half an inch in from the paper's edges, one TextOutW (or, at a pitch of its
// own, one ExtTextOutW) a line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/windows.h"

namespace kavrod {

// A text file as read: its pages (a form feed starts one) of lines, tabs already
// expanded. Line breaks of the width come later, when the printer's page is known.
struct TextInput {
    std::string where; // "'notes.txt'", for messages
    std::vector<std::vector<std::u16string>> pages;
};

// TRUE for a name ending in .txt (in any case).
bool is_text_input(const std::string& path);

// Why bytes are no text but a binary file's: a NUL byte ("it holds a NUL byte (at byte
// 17, line 2), which no text file holds"), control bytes that no text holds making more
// than 1 in 32 of the bytes, or ill-formed UTF-8 making more than half of them. Empty
// for bytes that print as text.
std::string binary_reason(std::string_view bytes);

// Decodes the bytes of a text file (ill-formed UTF-8 becomes U+FFFD, a leading byte-order
// mark is dropped, CR LF, LF and a lone CR end a line, tabs stop every 8 columns); false
// with a message that names them (where: "'notes.txt'", "standard input"), also for a
// binary file's bytes (binary_reason).
bool text_from_bytes(std::string_view bytes, const std::string& where, TextInput& text, std::string& error);
// Decodes bytes that are text, without the checks.
void decode_text_input(std::string_view bytes, TextInput& text);

// What the user asks of the text's look (kavrod print's text options). Lengths are in
// points; 0 for lpi or cpi is the face's own line and character pitch.
struct TextOptions {
    std::u16string face; // empty: Liberation Mono, else DejaVu Sans Mono, else any fixed-pitch face
    double points = 10;
    double lpi = 0;
    double cpi = 0;
    int columns = 1;
    double margins[4] = {36, 36, 36, 36}; // left, right, top, bottom, from the paper's edges
};

// The text options and what each takes, for the parser and the help.
inline constexpr const char* kTextOptionNames[] = {"--text-face", "--text-size", "--lpi",
                                                   "--cpi",       "--columns",   "--margins"};

// Takes one text option (one of kTextOptionNames) with its value; false with a message
// that says what it takes.
bool text_option(const std::string& option, const std::string& value, TextOptions& options,
                 std::string& error);

// How a device context sets text: the face, where the text area lies on the imageable
// area, the pitches, and the lines and characters of each of its columns.
struct TextLayout {
    HFONT font = nullptr;
    std::u16string face;
    LONG left = 0, top = 0;  // the text area's top left, device pixels from the imageable area's
    double lineHeight = 0;   // from one line's top to the next
    LONG advance = 0;        // from one character to the next; 0: the face's own (TextOutW)
    double columnStep = 0;   // from one column's left to the next
    LONG textColumns = 1;    // columns of text side by side
    LONG linesPerColumn = 0; // lines of one column
    LONG charsPerLine = 0;   // characters of one line (for a face of variable pitch, of its M)
    // A face of variable pitch set at its own advances: its lines break by their width.
    bool proportional = false;
    LONG lineWidth = 0; // the widest a line may be, device pixels (its column's width)
    LONG linesPerPage() const { return linesPerColumn * textColumns; }
};

// The face of the options (else the machine's fixed-pitch one: "Liberation Mono", else
// "DejaVu Sans Mono", else any fixed-pitch TrueType face the context finds) at their size
// on the context, with the text area inside their margins and the imageable area, and the
// lines and characters that fit it; false with a message. The caller deletes layout.font.
bool text_layout(HDC dc, const TextOptions& options, TextLayout& layout, std::string& error);

// The printed pages of a text: lines longer than charsPerLine broken (never inside a
// surrogate pair), each page of the file split into pages of linesPerPage() lines, which
// fill the first column, then the next; a page without lines stays one empty page.
std::vector<std::vector<std::u16string>> paginate_text(const TextInput& text, const TextLayout& layout);

// How wide a piece of a line is set in the layout's face, device pixels; false when it
// cannot be measured.
using TextWidth = std::function<bool(std::u16string_view piece, LONG& width)>;

// The same for a face of variable pitch (layout.proportional): a line wider than
// layout.lineWidth, as width measures it, breaks at its last space that fits, the spaces
// there left out; a word wider than a line breaks after the last character that fits (a
// surrogate pair kept whole, at least one character a line). False with a message (where
// names the text) when a piece cannot be measured.
bool paginate_text(const TextInput& text, const TextLayout& layout, const TextWidth& width,
                   std::vector<std::vector<std::u16string>>& printed, std::string& error);

// Draws one printed page between StartPage and EndPage: one call a line that is not
// empty, transparent, from the top left of its place in the text area; false with a
// message.
bool draw_text_page(HDC dc, const TextLayout& layout, const std::vector<std::u16string>& lines,
                    const std::string& where, std::string& error);

} // namespace kavrod
