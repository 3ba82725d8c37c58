#include "text_input.h"

#include <algorithm>
#include <cctype>

#include "../read_file.h"
#include "kavplat_text.h"
#include "kavrod.h"

namespace kavrod {

namespace {

constexpr tools::InputKind kTextFile{64u << 20, "a text file"};
constexpr size_t kTabStop = 8;
constexpr int kTextPoints = 10;
// The faces a text file is set in, the first the machine has.
constexpr const char16_t* kTextFaces[] = {u"Liberation Mono", u"DejaVu Sans Mono"};

bool l_isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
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

} // namespace

bool is_text_input(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".txt";
}

void decode_text_input(std::string_view bytes, TextInput& text) {
    std::u16string all = kavplat::from_utf8(bytes);
    if (!all.empty() && all.front() == u'\uFEFF')
        all.erase(0, 1);
    text.pages.assign(1, {});
    std::u16string line;
    size_t column = 0;
    bool pending = false; // a line has begun (it may be empty, as between two line ends)
    const auto endLine = [&] {
        text.pages.back().push_back(line);
        line.clear();
        column = 0;
        pending = false;
    };
    for (size_t i = 0; i < all.size(); ++i) {
        const char16_t c = all[i];
        if (c == u'\r' || c == u'\n') {
            endLine();
            if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
                ++i;
        } else if (c == u'\f') {
            if (pending || !line.empty())
                endLine();
            text.pages.emplace_back();
        } else if (c == u'\t') {
            const size_t spaces = kTabStop - column % kTabStop;
            line.append(spaces, u' ');
            column += spaces;
            pending = true;
        } else {
            line += c;
            // The second half of a surrogate pair takes no column of its own.
            if (!l_isLowSurrogate(c))
                ++column;
            pending = true;
        }
    }
    if (pending || !line.empty())
        endLine();
    // A form feed at the very end starts no further page.
    if (text.pages.size() > 1 && text.pages.back().empty())
        text.pages.pop_back();
}

bool read_text_input(const std::string& path, TextInput& text, std::string& error) {
    text.where = "'" + path + "'";
    std::string bytes;
    if (!tools::read_file(path, kTextFile, bytes, error)) {
        error = "cannot read the text file " + text.where + ": " + error;
        return false;
    }
    // A NUL is no character of a text: the file is refused before the job, at the place
    // where the first one stands.
    if (const size_t nul = bytes.find('\0'); nul != std::string::npos) {
        size_t line = 1;
        for (size_t i = 0; i < nul; ++i)
            if (bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n'))
                ++line;
        error = "cannot print the text file " + text.where + ": it holds a NUL byte (at byte " + std::to_string(nul) +
                ", line " + std::to_string(line) + "), which no text file holds; is it a binary file?";
        return false;
    }
    decode_text_input(bytes, text);
    return true;
}

bool text_layout(HDC dc, TextLayout& layout, std::string& error) {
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
    LOGFONTW lf{};
    lf.lfHeight = -((kTextPoints * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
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
    if (!measured) {
        error = "the face " + kavplat::to_utf8(layout.face) + " cannot be set at " +
                std::to_string(kTextPoints) + " points on the printer";
        return false;
    }
    layout.lineHeight = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
    layout.columns = GetDeviceCaps(dc, HORZRES) / cell.cx;
    layout.linesPerPage = GetDeviceCaps(dc, VERTRES) / layout.lineHeight;
    if (layout.columns < 1 || layout.linesPerPage < 1) {
        error = "the printer's imageable area holds no line of text at " + std::to_string(kTextPoints) +
                " points";
        return false;
    }
    return true;
}

std::vector<std::vector<std::u16string>> paginate_text(const TextInput& text, const TextLayout& layout) {
    std::vector<std::vector<std::u16string>> printed;
    const size_t columns = size_t(layout.columns), lines = size_t(layout.linesPerPage);
    for (const std::vector<std::u16string>& page : text.pages) {
        std::vector<std::u16string> broken;
        for (const std::u16string& line : page) {
            if (line.empty())
                broken.emplace_back();
            for (size_t at = 0, taken = 0; at < line.size(); at += taken) {
                // columns characters, a surrogate pair counting as one.
                size_t units = 0;
                for (size_t counted = 0; at + units < line.size() && counted < columns; ++counted)
                    units += (at + units + 1 < line.size() && l_isLowSurrogate(line[at + units + 1])) ? 2 : 1;
                taken = units;
                broken.push_back(line.substr(at, units));
            }
        }
        if (broken.empty())
            printed.emplace_back();
        for (size_t at = 0; at < broken.size(); at += lines)
            printed.emplace_back(broken.begin() + long(at),
                                 broken.begin() + long(std::min(broken.size(), at + lines)));
    }
    return printed;
}

bool draw_text_page(HDC dc, const TextLayout& layout, const std::vector<std::u16string>& lines,
                    const std::string& where, std::string& error) {
    HGDIOBJ before = SelectObject(dc, layout.font);
    const int mode = SetBkMode(dc, TRANSPARENT);
    bool ok = before != nullptr;
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        if (!TextOutW(dc, 0, LONG(i) * layout.lineHeight, lines[i].c_str(), int(lines[i].size()))) {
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
