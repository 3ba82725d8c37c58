// Plain text files that kavrod print takes beside drawing scripts and images
// (docs/text-files.md): UTF-8 text set in a fixed-pitch TrueType face at 10 points
// inside the imageable area, one TextOutW a line.
#pragma once

#include <string>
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

// Reads and decodes the file (ill-formed UTF-8 becomes U+FFFD, a leading byte-order mark
// is dropped, CR LF, LF and a lone CR end a line, tabs stop every 8 columns); false with
// a message that names it, also for a file that holds a NUL byte.
bool read_text_input(const std::string& path, TextInput& text, std::string& error);
// The same for bytes already read.
void decode_text_input(std::string_view bytes, TextInput& text);

// How a device context sets text: the face, the line pitch and the lines and columns of
// its imageable area.
struct TextLayout {
    HFONT font = nullptr;
    std::u16string face;
    LONG lineHeight = 0;
    LONG linesPerPage = 0;
    LONG columns = 0;
};

// The fixed-pitch face of the machine ("Liberation Mono", else "DejaVu Sans Mono", else
// any fixed-pitch TrueType face the context finds) at 10 points on the context, with
// the lines and columns that fit its imageable area; false with a message. The caller
// deletes layout.font.
bool text_layout(HDC dc, TextLayout& layout, std::string& error);

// The printed pages of a text: lines longer than the columns broken (never inside a
// surrogate pair), each page of the file split into pages of linesPerPage lines; a page
// without lines stays one empty page.
std::vector<std::vector<std::u16string>> paginate_text(const TextInput& text, const TextLayout& layout);

// Draws one printed page between StartPage and EndPage: one TextOutW a line that is not
// empty, transparent, from the top left of the imageable area; false with a message.
bool draw_text_page(HDC dc, const TextLayout& layout, const std::vector<std::u16string>& lines,
                    const std::string& where, std::string& error);

} // namespace kavrod
