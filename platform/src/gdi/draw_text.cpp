// DrawTextW: text laid out in a rectangle, measured and drawn through the text calls
// of whatever context it is given.
#include <algorithm>
#include <string>
#include <vector>

#include "winapi/gdi.h"

namespace {

// Splits the text into lines with their measured widths, then either reports the room those lines
// need or puts them out one below another. lay_out chooses the splitting from the format and
// leaves the wrapping of a paragraph to break_words. Both append to one vector whose views point
// into the caller's text, so that text must outlive the lines. A failed measurement ends the call
// with 0.
struct Line {
    std::u16string_view text;
    LONG width = 0;
};

bool measure(HDC hdc, std::u16string_view text, LONG& width) {
    SIZE size{};
    if (!GetTextExtentPoint32W(hdc, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), &size))
        return false;
    width = size.cx;
    return true;
}

// The lines of one paragraph, broken between words where a line would pass maxWidth
// (a word wider than the rectangle stands on a line of its own).
bool break_words(HDC hdc, std::u16string_view paragraph, LONG maxWidth, std::vector<Line>& lines) {
    size_t start = 0;
    while (true) {
        // lastFit is the end of the last word taken, npos until the line has one; that lets the
        // first word in however wide it is, so each pass moves forward.
        size_t end = start, lastFit = std::u16string_view::npos;
        LONG width = 0;
        // Grow the line word by word while it fits.
        while (end < paragraph.size()) {
            size_t next = paragraph.find(u' ', end);
            if (next == std::u16string_view::npos)
                next = paragraph.size();
            LONG w = 0;
            if (!measure(hdc, paragraph.substr(start, next - start), w))
                return false;
            // With maxWidth 50 and "aa bb cc" measuring 20, 45 and 70 as it grows, the third word
            // breaks off: lastFit is 5, the line is "aa bb" and the next one starts at 6 with
            // "cc".
            if (w > maxWidth && lastFit != std::u16string_view::npos)
                break;
            lastFit = next;
            width = w;
            end = next < paragraph.size() ? next + 1 : next;
        }
        // Without a fit the paragraph is empty; it still adds one line of width 0, which keeps
        // blank lines in the height.
        const size_t stop = lastFit == std::u16string_view::npos ? paragraph.size() : lastFit;
        lines.push_back(Line{paragraph.substr(start, stop - start), width});
        start = stop;
        while (start < paragraph.size() && paragraph[start] == u' ')
            ++start;
        if (start >= paragraph.size())
            return true;
    }
}

bool lay_out(HDC hdc, std::u16string_view text, const RECT& rc, UINT format, std::vector<Line>& lines) {
    if (text.empty())
        return true;
    if (format & DT_SINGLELINE) {
        Line line{text, 0};
        if (!measure(hdc, text, line.width))
            return false;
        lines.push_back(line);
        return true;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view paragraph = text.substr(start, end - start);
        // Dropping the carriage return lets both kinds of line ending split alike and keeps it out
        // of the width.
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.remove_suffix(1);
        if (format & DT_WORDBREAK) {
            if (!break_words(hdc, paragraph, rc.right - rc.left, lines))
                return false;
        } else {
            Line line{paragraph, 0};
            if (!measure(hdc, paragraph, line.width))
                return false;
            lines.push_back(line);
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return true;
}

} // namespace

KAVPLAT_API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (lprc == nullptr || cchText < -1 || (lpchText == nullptr && cchText != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t count = 0;
    if (cchText == -1)
        while (lpchText[count] != 0)
            ++count;
    else
        count = size_t(cchText);
    const std::u16string_view text(lpchText != nullptr ? lpchText : u"", count);
    TEXTMETRICW tm{};
    if (!GetTextMetricsW(hdc, &tm))
        return 0;
    std::vector<Line> lines;
    if (!lay_out(hdc, text, *lprc, format, lines))
        return 0;
    const LONG lineHeight = tm.tmHeight;
    const LONG height = LONG(lines.size()) * lineHeight;
    // Measuring only: three lines of height 16 with widths 40, 70 and 55 at (10, 20) give right
    // 80, bottom 68 and the result 48.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return int(height);
    }
    LONG y = lprc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = lprc->bottom - height;
        else if (format & DT_VCENTER)
            y = lprc->top + (lprc->bottom - lprc->top - height) / 2;
    }
    // The reference point of each line is its top left.
    const UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    bool ok = align != GDI_ERROR;
    const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const Line& line : lines) {
        if (!ok)
            break;
        LONG x = lprc->left;
        if (format & DT_RIGHT)
            x = lprc->right - line.width;
        else if (format & DT_CENTER)
            x = lprc->left + (lprc->right - lprc->left - line.width) / 2;
        ok = ExtTextOutW(hdc, int(x), int(y), options, lprc, reinterpret_cast<LPCWSTR>(line.text.data()),
                         UINT(line.text.size()), nullptr) != FALSE;
        y += lineHeight;
    }
    // The caller's alignment comes back even when a line failed to draw.
    if (align != GDI_ERROR)
        SetTextAlign(hdc, align);
    return ok ? int(height) : 0;
}
