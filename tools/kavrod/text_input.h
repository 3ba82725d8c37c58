// Plain text files that kavrod print takes beside drawing scripts and images
// (docs/text-files.md): UTF-8 text set in a fixed-pitch TrueType face, 10 points by
// default, half an inch in from the paper's edges, one TextOutW (or, at a pitch of its
// own, one ExtTextOutW) a line.
#pragma once

#include <cstdint>
#include <deque>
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

// binary_reason of bytes given block by block (a block may end inside a UTF-8
// character), keeping none of them but such a cut character.
class BinaryCheck {
public:
    void add(std::string_view block);
    // After the last block: binary_reason of all the bytes.
    std::string reason() const;
    uint64_t size() const { return size_; }

private:
    uint64_t size_ = 0, controls_ = 0, illFormed_ = 0;
    uint64_t nulAt_ = 0, line_ = 1; // the first NUL byte's place and line, once nul_
    bool nul_ = false, afterCR_ = false;
    std::string carry_; // a character that the last block's end may cut
    void count(std::string_view bytes, bool last, uint64_t& controls, uint64_t& illFormed) const;
};

// Why a text of `size` bytes that binary_reason calls `binary` is refused before its job
// (too large, a binary file's), in words that name it (where: "'notes.txt'"); empty for a
// text that prints.
std::string text_refusal(uint64_t size, const std::string& binary, const std::string& where);

// Decodes the bytes of a text file (ill-formed UTF-8 becomes U+FFFD, a leading byte-order
// mark is dropped, CR LF, LF and a lone CR end a line, tabs stop every 8 columns); false
// with a message that names them (where: "'notes.txt'", "standard input"), also for a
// binary file's bytes (binary_reason).
bool text_from_bytes(std::string_view bytes, const std::string& where, TextInput& text, std::string& error);
// Decodes bytes that are text, without the checks.
void decode_text_input(std::string_view bytes, TextInput& text);

// One piece of a decoded text: a line (its tabs expanded), or the end of a page of the
// file (at a form feed, and at the text's end unless a form feed ended its last page).
struct TextPiece {
    std::u16string line;
    bool pageEnd = false;
};

// Decodes a text's bytes given block by block (a block may end inside a UTF-8 character)
// into its pieces, as decode_text_input decodes them whole.
class TextDecoder {
public:
    void add(std::string_view block, std::deque<TextPiece>& pieces);
    // After the last block.
    void finish(std::deque<TextPiece>& pieces);

private:
    std::string carry_; // a character that the last block's end may cut
    std::u16string line_;
    size_t column_ = 0;
    bool pending_ = false;      // a line has begun (it may be empty, as between two line ends)
    bool first_ = true;         // nothing decoded yet: a byte-order mark here is dropped
    bool afterCR_ = false;      // a CR ended the last line: a LF right after it ends none
    bool pageHasLines_ = false; // the page being decoded
    uint64_t pagesEnded_ = 0;   // by form feeds
    void decode(std::string_view bytes, std::deque<TextPiece>& pieces);
    void endLine(std::deque<TextPiece>& pieces);
};

// A text read in blocks as its pages are printed: the first `size` bytes of a file whose
// descriptor it takes (checked as text before), or bytes held whole (standard input).
class TextSource {
public:
    TextSource(std::string where, int fd, uint64_t size);
    TextSource(std::string where, std::string bytes);
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;
    ~TextSource();
    const std::string& where() const { return where_; }
    // The next piece of the text; false at its end, or with the reason when the file
    // cannot be read.
    bool next(TextPiece& piece, std::string& error);

private:
    std::string where_;
    int fd_ = -1;
    uint64_t left_ = 0; // bytes still to read of the file, or of bytes_
    std::string bytes_;
    bool ended_ = false;
    TextDecoder decoder_;
    std::deque<TextPiece> pieces_;
};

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

// Lays out a text's printed pages one at a time, as paginate_text lays them out all at
// once, from its pieces (false at the text's end, or with the reason when they cannot be
// read). With width (for layout.proportional), lines break by their width.
class TextPaginator {
public:
    using Pieces = std::function<bool(TextPiece& piece, std::string& error)>;
    TextPaginator(Pieces pieces, const TextLayout& layout, const TextWidth* width, std::string where);
    // The next printed page; false after the last, with a message when the text cannot be
    // read or measured.
    bool next(std::vector<std::u16string>& lines, std::string& error);

private:
    Pieces pieces_;
    const TextLayout& layout_;
    const TextWidth* width_;
    std::string where_;
    std::vector<std::u16string> broken_; // lines of the file's page not yet printed
    bool pagePrinted_ = false;           // the file's page has printed a page already
};

// Draws one printed page between StartPage and EndPage: one call a line that is not
// empty, transparent, from the top left of its place in the text area; false with a
// message.
bool draw_text_page(HDC dc, const TextLayout& layout, const std::vector<std::u16string>& lines,
                    const std::string& where, std::string& error);

} // namespace kavrod
