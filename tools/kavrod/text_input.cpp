#include "text_input.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "../read_file.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "utf8_sequence.h"

namespace kavrod {

namespace {

constexpr tools::InputKind kTextFile{64u << 20, "a text file"};
constexpr size_t kTabStop = 8;
// The faces a text file is set in, the first the machine has.
constexpr const char16_t* kTextFaces[] = {u"Liberation Mono", u"DejaVu Sans Mono"};
// The space between two columns of text, in points.
constexpr double kGutterPoints = 18;

bool l_isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The columns a character of a fixed-pitch line takes: two for the wide characters of East
// Asian scripts, which print about an em wide (from a fallback face of the Fonts folder),
// one for any other.
size_t l_columnsOf(char16_t c) {
    if (c < 0x1100)
        return 1; // below every wide range
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

// The first TrueType family of the context that is named (or, with name empty, is of
// fixed pitch).
std::u16string l_findFace(HDC dc, const char16_t* name) {
    struct Search {
        bool anyFixed;
        std::u16string found;
    } search{name == nullptr, {}};
    auto proc = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        auto* s = reinterpret_cast<Search*>(p);
        if (type != TRUETYPE_FONTTYPE || (s->anyFixed && (lf->lfPitchAndFamily & 3) != FIXED_PITCH))
            return 1;
        s->found = lf->lfFaceName;
        return 0;
    };
    EnumFontFamiliesW(dc, name, proc, LPARAM(&search));
    return search.found;
}

// A control byte that no text holds: the C0 controls but tab, line feed, vertical tab,
// form feed, carriage return, backspace, escape and the end-of-file mark, and DEL.
bool l_foreignControl(unsigned char c) {
    if (c == 0x7F)
        return true;
    if (c >= 0x20)
        return false;
    return !(c >= 0x08 && c <= 0x0D) && c != 0x1A && c != 0x1B;
}

// A block with the character cut at the end of the block before it (carry) in front, in
// joined when there is one.
std::string_view l_afterCarry(const std::string& carry, std::string_view block, std::string& joined) {
    if (carry.empty())
        return block;
    joined = carry;
    joined += block;
    return joined;
}

// A number of the whole text, finite; false otherwise.
bool l_number(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && stop == end && !text.empty() && std::isfinite(value);
}

// "36", "36pt", "0.5in" or "12.7mm" in points; false otherwise.
bool l_length(std::string text, double& points) {
    double scale = 1;
    const auto unit = [&](const char* suffix, double perUnit) {
        const size_t n = std::char_traits<char>::length(suffix);
        if (text.size() > n && text.compare(text.size() - n, n, suffix) == 0) {
            text.resize(text.size() - n);
            scale = perUnit;
        }
    };
    unit("pt", 1);
    unit("in", 72);
    unit("mm", 72 / 25.4);
    if (!l_number(text, points) || points < 0)
        return false;
    points *= scale;
    return true;
}

// The whole lines or characters of `pitch` that fit `room` when the last one needs `cell`.
LONG l_fit(double room, double cell, double pitch) {
    if (room < cell || pitch <= 0)
        return 0;
    return LONG(std::floor((room - cell) / pitch + 1e-9)) + 1;
}

// points on an axis of dpi pixels an inch, rounded.
LONG l_pixels(double points, int dpi) {
    return LONG(std::lround(points * dpi / 72));
}

} // namespace

bool is_text_input(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".txt";
}

void BinaryCheck::count(std::string_view bytes, bool last, uint64_t& controls, uint64_t& illFormed) const {
    const size_t end = last ? bytes.size() : utf8_whole_prefix(bytes);
    for (size_t i = 0; i < end;) {
        // Printable ASCII, most of a text, is one whole character and no control.
        if (const unsigned char b = (unsigned char)bytes[i]; b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        const size_t length = utf8_sequence(bytes.substr(0, end), i);
        if (length == 0) {
            ++illFormed;
            ++i;
            continue;
        }
        controls += length == 1 && l_foreignControl((unsigned char)bytes[i]) ? 1 : 0;
        i += length;
    }
}

void BinaryCheck::add(std::string_view block) {
    const uint64_t at = size_;
    size_ += block.size();
    if (nul_)
        return; // the first NUL byte decides
    for (size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (afterCR_ && c != '\n')
            ++line_; // a lone CR
        afterCR_ = c == '\r';
        if (c == '\0') {
            nul_ = true;
            nulAt_ = at + i;
            carry_.clear();
            return;
        }
        line_ += c == '\n' ? 1 : 0;
    }
    std::string joined;
    const std::string_view bytes = l_afterCarry(carry_, block, joined);
    count(bytes, false, controls_, illFormed_);
    carry_ = std::string(bytes.substr(utf8_whole_prefix(bytes)));
}

std::string BinaryCheck::reason() const {
    if (nul_)
        return "it holds a NUL byte (at byte " + std::to_string(nulAt_) + ", line " + std::to_string(line_) +
               "), which no text file holds";
    uint64_t controls = controls_, illFormed = illFormed_;
    count(carry_, true, controls, illFormed);
    if (controls * 32 > size_)
        return std::to_string(controls) + " of its " + std::to_string(size_) +
               " bytes are control characters that no text holds";
    if (illFormed * 2 > size_)
        return std::to_string(illFormed) + " of its " + std::to_string(size_) +
               " bytes are no part of a UTF-8 character";
    return {};
}

std::string binary_reason(std::string_view bytes) {
    BinaryCheck check;
    check.add(bytes);
    return check.reason();
}

void TextDecoder::endLine(std::deque<TextPiece>& pieces) {
    // The next line gets the room this one took, so that it grows in one allocation and
    // not in several as its characters come.
    const size_t length = line_.size();
    pieces.push_back(TextPiece{std::move(line_), false});
    line_.clear();
    line_.reserve(length);
    column_ = 0;
    pending_ = false;
    pageHasLines_ = true;
}

void TextDecoder::decode(std::string_view bytes, std::deque<TextPiece>& pieces) {
    const std::u16string units = kavplat::from_utf8(bytes);
    size_t i = 0;
    if (first_ && !units.empty()) {
        first_ = false;
        i = units.front() == u'\uFEFF' ? 1 : 0;
    }
    for (; i < units.size(); ++i) {
        const char16_t c = units[i];
        const bool afterCR = afterCR_;
        afterCR_ = false;
        if (c == u'\n' && afterCR)
            continue; // CR LF ends one line
        if (c == u'\r' || c == u'\n') {
            endLine(pieces);
            afterCR_ = c == u'\r';
        } else if (c == u'\f') {
            if (pending_ || !line_.empty())
                endLine(pieces);
            pieces.push_back(TextPiece{{}, true});
            pageHasLines_ = false;
            ++pagesEnded_;
        } else if (c == u'\t') {
            const size_t spaces = kTabStop - column_ % kTabStop;
            line_.append(spaces, u' ');
            column_ += spaces;
            pending_ = true;
        } else {
            line_ += c;
            // The second half of a surrogate pair takes no column of its own.
            if (!l_isLowSurrogate(c))
                column_ += l_columnsOf(c);
            pending_ = true;
        }
    }
}

void TextDecoder::add(std::string_view block, std::deque<TextPiece>& pieces) {
    std::string joined;
    const std::string_view bytes = l_afterCarry(carry_, block, joined);
    const size_t whole = utf8_whole_prefix(bytes);
    decode(bytes.substr(0, whole), pieces);
    carry_ = std::string(bytes.substr(whole));
}

void TextDecoder::finish(std::deque<TextPiece>& pieces) {
    decode(carry_, pieces);
    carry_.clear();
    if (pending_ || !line_.empty())
        endLine(pieces);
    // A form feed at the very end starts no further page.
    if (pagesEnded_ == 0 || pageHasLines_)
        pieces.push_back(TextPiece{{}, true});
    pageHasLines_ = false;
}

void decode_text_input(std::string_view bytes, TextInput& text) {
    TextDecoder decoder;
    std::deque<TextPiece> pieces;
    decoder.add(bytes, pieces);
    decoder.finish(pieces);
    text.pages.clear();
    std::vector<std::u16string> page;
    for (TextPiece& piece : pieces) {
        if (!piece.pageEnd) {
            page.push_back(std::move(piece.line));
            continue;
        }
        text.pages.push_back(std::move(page));
        page.clear();
    }
}

std::string text_refusal(uint64_t size, const std::string& binary, const std::string& where) {
    if (size > kTextFile.maxBytes)
        return "cannot read the text file " + where + ": " +
               tools::too_large(kTextFile, std::to_string(size));
    // A binary file is refused before the job, with what makes it one.
    if (!binary.empty())
        return "cannot print the text file " + where + ": " + binary +
               "; is it a binary file? (kavrod print takes text, drawing scripts and PNG or JPEG images)";
    return {};
}

bool text_from_bytes(std::string_view bytes, const std::string& where, TextInput& text, std::string& error) {
    text.where = where;
    error = text_refusal(bytes.size(), bytes.size() > kTextFile.maxBytes ? "" : binary_reason(bytes), where);
    if (!error.empty())
        return false;
    decode_text_input(bytes, text);
    return true;
}

namespace {

// Bytes read of a text file at a time.
constexpr size_t kTextBlock = 64u << 10;

} // namespace

TextSource::TextSource(std::string where, int fd, uint64_t size)
    : where_(std::move(where)), fd_(fd), left_(size) {}

TextSource::TextSource(std::string where, std::string bytes)
    : where_(std::move(where)), left_(bytes.size()), bytes_(std::move(bytes)) {}

TextSource::~TextSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TextSource::next(TextPiece& piece, std::string& error) {
    while (pieces_.empty()) {
        if (ended_)
            return false;
        const size_t want = size_t(std::min<uint64_t>(left_, kTextBlock));
        if (fd_ < 0) {
            decoder_.add(std::string_view(bytes_).substr(bytes_.size() - left_, want), pieces_);
            left_ -= want;
        } else if (want > 0) {
            char block[kTextBlock];
            const ssize_t n = ::read(fd_, block, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = "cannot read " + where_ + ": " + std::strerror(errno);
                return false;
            }
            // A file cut short since it was checked ends there.
            left_ = n == 0 ? 0 : left_ - uint64_t(n);
            decoder_.add(std::string_view(block, size_t(n)), pieces_);
        }
        if (left_ == 0) {
            decoder_.finish(pieces_);
            ended_ = true;
            if (fd_ >= 0) {
                ::close(fd_);
                fd_ = -1;
            }
            std::string().swap(bytes_);
        }
    }
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    return true;
}

bool text_option(const std::string& option, const std::string& value, TextOptions& options,
                 std::string& error) {
    double number = 0;
    if (option == "--text-face") {
        bool wellFormed = true;
        for (size_t i = 0, length = 0; wellFormed && i < value.size(); i += length)
            wellFormed = (length = utf8_sequence(value, i)) != 0;
        const std::u16string face = kavplat::from_utf8(value);
        if (!wellFormed || face.empty() || face.size() > LF_FACESIZE - 1 ||
            face.find(u'\0') != std::u16string::npos) {
            error = "--text-face takes the name of a TrueType face of 1 to 31 characters (UTF-8), not '" +
                    value + "'";
            return false;
        }
        options.face = face;
        return true;
    }
    if (option == "--text-size") {
        if (!l_number(value, number) || number < 1 || number > 144) {
            error = "--text-size takes the size of the text in points, from 1 to 144 (such as 10 or 10.5), "
                    "not '" +
                    value + "'";
            return false;
        }
        options.points = number;
        return true;
    }
    if (option == "--lpi" || option == "--cpi") {
        if (!l_number(value, number) || number < 1 || number > 72) {
            error = option + " takes the " + (option == "--lpi" ? "lines" : "characters") +
                    " per inch, a number from 1 to 72 (such as 6 or 7.5), not '" + value + "'";
            return false;
        }
        (option == "--lpi" ? options.lpi : options.cpi) = number;
        return true;
    }
    if (option == "--columns") {
        double columns = 0;
        if (!l_number(value, columns) || columns != std::floor(columns) || columns < 1 || columns > 16) {
            error = "--columns takes the columns of text side by side on a page, from 1 to 16, not '" +
                    value + "'";
            return false;
        }
        options.columns = int(columns);
        return true;
    }
    if (option == "--margins") {
        std::vector<double> lengths;
        for (size_t at = 0;;) {
            const size_t comma = value.find(',', at);
            double points = 0;
            if (!l_length(value.substr(at, comma - at), points) || points > 720) {
                lengths.clear();
                break;
            }
            lengths.push_back(points);
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        if (lengths.size() != 1 && lengths.size() != 4) {
            error = "--margins takes one margin for every edge or four, LEFT,RIGHT,TOP,BOTTOM, each a length "
                    "from 0 to 10 inches in points or with a unit (36, 36pt, 0.5in, 12.7mm), not '" +
                    value + "'";
            return false;
        }
        for (size_t i = 0; i < 4; ++i)
            options.margins[i] = lengths[lengths.size() == 1 ? 0 : i];
        return true;
    }
    error = "no text option " + option;
    return false;
}

bool text_layout(HDC dc, const TextOptions& options, TextLayout& layout, std::string& error) {
    if (!options.face.empty()) {
        layout.face = l_findFace(dc, options.face.c_str());
        if (layout.face.empty()) {
            error =
                "--text-face: the machine has no TrueType face \"" + kavplat::to_utf8(options.face) +
                "\" in C:\\Windows\\Fonts (kavrod install puts Liberation Mono and DejaVu Sans Mono there)";
            return false;
        }
    }
    for (const char16_t* name : kTextFaces)
        if (layout.face.empty())
            layout.face = l_findFace(dc, name);
    if (layout.face.empty())
        layout.face = l_findFace(dc, nullptr);
    if (layout.face.empty()) {
        error = "the machine has no fixed-pitch TrueType face in C:\\Windows\\Fonts to set text files in "
                "(kavrod install puts Liberation Mono and DejaVu Sans Mono there)";
        return false;
    }
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    LOGFONTW lf{};
    lf.lfHeight = -std::max<LONG>(1, l_pixels(options.points, dpiY));
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    layout.face.substr(0, LF_FACESIZE - 1).copy(lf.lfFaceName, LF_FACESIZE - 1);
    layout.font = CreateFontIndirectW(&lf);
    HGDIOBJ before = layout.font != nullptr ? SelectObject(dc, layout.font) : nullptr;
    TEXTMETRICW tm{};
    SIZE cell{};
    const bool measured = before != nullptr && GetTextMetricsW(dc, &tm) &&
                          GetTextExtentPoint32W(dc, u"M", 1, &cell) && cell.cx > 0;
    if (before != nullptr)
        SelectObject(dc, before);
    char points[32];
    std::snprintf(points, sizeof points, "%g", options.points);
    if (!measured || dpiX <= 0 || dpiY <= 0) {
        error = "the face " + kavplat::to_utf8(layout.face) + " cannot be set at " + points +
                " points on the printer";
        return false;
    }
    // The text area: the paper less the margins, inside the imageable area.
    const LONG offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    const LONG horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
    LONG paperW = GetDeviceCaps(dc, PHYSICALWIDTH), paperH = GetDeviceCaps(dc, PHYSICALHEIGHT);
    if (paperW <= 0 || paperH <= 0) {
        paperW = horz + 2 * offsetX;
        paperH = vert + 2 * offsetY;
    }
    layout.left = std::max<LONG>(0, l_pixels(options.margins[0], dpiX) - offsetX);
    layout.top = std::max<LONG>(0, l_pixels(options.margins[2], dpiY) - offsetY);
    const LONG right = std::min<LONG>(horz, paperW - l_pixels(options.margins[1], dpiX) - offsetX);
    const LONG bottom = std::min<LONG>(vert, paperH - l_pixels(options.margins[3], dpiY) - offsetY);
    layout.lineHeight =
        options.lpi > 0 ? dpiY / options.lpi : double(std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading));
    layout.advance = options.cpi > 0 ? std::max<LONG>(1, LONG(std::lround(dpiX / options.cpi))) : 0;
    layout.textColumns = options.columns;
    const double gutter = kGutterPoints * dpiX / 72;
    const double columnWidth =
        (double(right - layout.left) - (options.columns - 1) * gutter) / options.columns;
    layout.columnStep = columnWidth + gutter;
    layout.charsPerLine = l_fit(columnWidth, cell.cx, layout.advance > 0 ? layout.advance : cell.cx);
    // TMPF_FIXED_PITCH set is a face of variable pitch; at a pitch of --cpi every
    // character takes one step, as in a fixed-pitch face.
    layout.proportional = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0 && layout.advance == 0;
    layout.lineWidth = LONG(std::floor(columnWidth + 1e-9));
    layout.linesPerColumn = l_fit(double(bottom - layout.top), tm.tmHeight, layout.lineHeight);
    if (layout.charsPerLine < 1 || layout.linesPerColumn < 1) {
        error =
            "the text area (the paper less the margins of --margins, inside the printer's imageable area, "
            "in " +
            std::to_string(options.columns) + (options.columns == 1 ? " column" : " columns") +
            ") holds no line of text in " + kavplat::to_utf8(layout.face) + " at " + points +
            " points: give smaller margins, fewer columns or a smaller --text-size";
        return false;
    }
    return true;
}

namespace {

// The code units of the character at `at`: two for a surrogate pair, else one.
size_t l_unitsAt(const std::u16string& line, size_t at) {
    return at + 1 < line.size() && l_isLowSurrogate(line[at + 1]) ? 2 : 1;
}

// The pieces of a line set in a face of variable pitch, at most lineWidth wide each as
// width measures them. The most characters that fit are found by doubling a guess of a
// line's code units (guess, at least 1) until they pass the width or the line's end, then
// halving back, so that a line costs a few measures of about a piece each, however long
// it is; the piece then ends at its last space, if any, with the spaces there left out
// of both pieces. A piece ends where a character ends: never before the low half of a
// surrogate pair.
bool l_breakByWidth(const std::u16string& line, LONG lineWidth, size_t guess, const TextWidth& width,
                    std::vector<std::u16string>& broken) {
    const std::u16string_view all(line);
    for (size_t first = 0; first < line.size();) {
        // fits(n): the n code units from `first` are at most lineWidth wide.
        bool failed = false;
        const auto fits = [&](size_t n) {
            LONG w = 0;
            failed = failed || !width(all.substr(first, n), w);
            return !failed && w <= lineWidth;
        };
        // A length that ends where a character ends, at or after n.
        const auto whole = [&](size_t n) {
            return first + n < line.size() && l_isLowSurrogate(line[first + n]) ? n + 1 : n;
        };
        const size_t rest = line.size() - first;
        // At least one character a line; then lo code units fit and hi do not.
        size_t lo = l_unitsAt(line, first), hi = rest;
        for (size_t n = whole(guess);; n = whole(n * 2)) {
            if (n >= rest) {
                if (fits(rest)) {
                    broken.emplace_back(all.substr(first));
                    return true;
                }
                break;
            }
            if (!fits(n)) {
                hi = n;
                break;
            }
            lo = std::max(lo, n);
        }
        while (!failed && hi - lo > 1) {
            const size_t mid = whole(lo + (hi - lo) / 2);
            if (mid >= hi)
                break; // no character ends between them
            (fits(mid) ? lo : hi) = mid;
        }
        if (failed)
            return false;
        // The last space that ends a piece with something but spaces in it: the space right
        // after the characters that fit, or one among them.
        size_t end = first + lo, next = end;
        for (size_t k = first + lo; k > first; --k) {
            if (line[k] != u' ')
                continue;
            size_t text = k;
            while (text > first && line[text - 1] == u' ')
                --text;
            if (text == first)
                break; // only the spaces that begin the piece
            end = text;
            next = k;
            while (next < line.size() && line[next] == u' ')
                ++next;
            break;
        }
        broken.emplace_back(all.substr(first, end - first));
        first = next;
    }
    return true;
}

} // namespace

namespace {

// Breaks a line of a fixed-pitch face into the lines it prints as: as many characters as
// fill the columns, a surrogate pair counting as one and a wide character as two; a line
// takes at least one character.
void l_breakByColumns(const std::u16string& line, size_t columns, std::vector<std::u16string>& broken) {
    for (size_t at = 0, taken = 0; at < line.size(); at += taken) {
        size_t units = 0;
        for (size_t counted = 0; at + units < line.size();) {
            const size_t n = l_unitsAt(line, at + units);
            const size_t wide = l_columnsOf(line[at + units]);
            if (units > 0 && counted + wide > columns)
                break;
            counted += wide;
            units += n;
        }
        taken = units;
        broken.push_back(line.substr(at, units));
    }
}

// The pieces of a text decoded whole: each page's lines, then its end.
TextPaginator::Pieces l_piecesOf(const TextInput& text) {
    return [&text, page = size_t(0), line = size_t(0)](TextPiece& piece, std::string&) mutable {
        if (page == text.pages.size())
            return false;
        if (line < text.pages[page].size()) {
            piece = TextPiece{text.pages[page][line++], false};
            return true;
        }
        piece = TextPiece{{}, true};
        ++page;
        line = 0;
        return true;
    };
}

// Every printed page of a paginator; false with its message.
bool l_allPages(TextPaginator& paginator, std::vector<std::vector<std::u16string>>& printed,
                std::string& error) {
    printed.clear();
    error.clear();
    for (std::vector<std::u16string> lines; paginator.next(lines, error);)
        printed.push_back(std::move(lines));
    return error.empty();
}

} // namespace

TextPaginator::TextPaginator(Pieces pieces, const TextLayout& layout, const TextWidth* width,
                             std::string where)
    : pieces_(std::move(pieces)), layout_(layout), width_(layout.proportional ? width : nullptr),
      where_(std::move(where)) {}

bool TextPaginator::next(std::vector<std::u16string>& lines, std::string& error) {
    // Each page of the file is split into pages of linesPerPage() lines; a page of the
    // file without lines stays one empty page.
    const size_t perPage = size_t(std::max<LONG>(1, layout_.linesPerPage()));
    for (;;) {
        if (broken_.size() >= perPage) {
            lines.assign(std::make_move_iterator(broken_.begin()),
                         std::make_move_iterator(broken_.begin() + long(perPage)));
            broken_.erase(broken_.begin(), broken_.begin() + long(perPage));
            pagePrinted_ = true;
            return true;
        }
        TextPiece piece;
        if (!pieces_(piece, error))
            return false;
        if (piece.pageEnd) {
            const bool printed = pagePrinted_;
            pagePrinted_ = false;
            if (broken_.empty() && printed)
                continue;
            lines = std::move(broken_);
            broken_.clear();
            return true;
        }
        if (piece.line.empty()) {
            broken_.emplace_back();
        } else if (width_ == nullptr) {
            l_breakByColumns(piece.line, size_t(std::max<LONG>(1, layout_.charsPerLine)), broken_);
        } else if (!l_breakByWidth(piece.line, std::max<LONG>(1, layout_.lineWidth),
                                   size_t(std::max<LONG>(1, layout_.charsPerLine)), *width_, broken_)) {
            error = where_ + ": its lines cannot be measured in the face " + kavplat::to_utf8(layout_.face) +
                    " (" + error_words(GetLastError()) + ")";
            return false;
        }
    }
}

std::vector<std::vector<std::u16string>> paginate_text(const TextInput& text, const TextLayout& layout) {
    TextPaginator paginator(l_piecesOf(text), layout, nullptr, text.where);
    std::vector<std::vector<std::u16string>> printed;
    std::string error;
    l_allPages(paginator, printed, error);
    return printed;
}

bool paginate_text(const TextInput& text, const TextLayout& layout, const TextWidth& width,
                   std::vector<std::vector<std::u16string>>& printed, std::string& error) {
    TextPaginator paginator(l_piecesOf(text), layout, &width, text.where);
    return l_allPages(paginator, printed, error);
}

bool draw_text_page(HDC dc, const TextLayout& layout, const std::vector<std::u16string>& lines,
                    const std::string& where, std::string& error) {
    HGDIOBJ before = SelectObject(dc, layout.font);
    const int mode = SetBkMode(dc, TRANSPARENT);
    bool ok = before != nullptr;
    const size_t perColumn = size_t(std::max<LONG>(1, layout.linesPerColumn));
    std::vector<INT> pitch;
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const LONG x = layout.left + LONG(std::lround(double(i / perColumn) * layout.columnStep));
        const LONG y = layout.top + LONG(std::lround(double(i % perColumn) * layout.lineHeight));
        // At a pitch of its own every character steps by it; the system takes one step a glyph.
        // A wide character takes two steps, as it takes two columns.
        pitch.resize(lines[i].size());
        for (size_t k = 0; k < lines[i].size(); ++k)
            pitch[k] = INT(layout.advance) * INT(l_columnsOf(lines[i][k]));
        const BOOL drawn = layout.advance > 0 ? ExtTextOutW(dc, x, y, 0, nullptr, lines[i].c_str(),
                                                            UINT(lines[i].size()), pitch.data())
                                              : TextOutW(dc, x, y, lines[i].c_str(), int(lines[i].size()));
        if (!drawn) {
            error = where + ": line " + std::to_string(i + 1) +
                    " cannot be printed: " + error_words(GetLastError());
            ok = false;
        }
    }
    if (mode != 0)
        SetBkMode(dc, mode);
    if (before != nullptr)
        SelectObject(dc, before);
    else
        error = where + ": the text face cannot be selected";
    return ok;
}

} // namespace kavrod
