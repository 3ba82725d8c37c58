/*
 * Compiles the text description of a dialog box into the binary dialog template that Windows
 * defines, and adds it to the resource set. Each source line is split into words and then read
 * into a Dialog by its keyword; the bytes are produced only after the last line, because the
 * control count and the font flag come before the controls and the font. A faulty line is reported
 * and reading goes on, so one run shows the errors of several lines, but a dialog with any error
 * is not added.
 */
#include "dialog_template.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "kavplat_text.h"
#include "source_lines.h"

namespace vrzc {
namespace {

// Tells the reader of a template that a point size and a face name follow the caption.
constexpr uint32_t kDsSetFont = 0x40;

// The classes that the template names by ordinal (0xFFFF, then the ordinal).
struct ClassOrdinal {
    std::string_view name;
    uint16_t ordinal;
};
constexpr ClassOrdinal kOrdinals[] = {{"Button", 0x80},  {"Edit", 0x81},      {"Static", 0x82},
                                      {"ListBox", 0x83}, {"ScrollBar", 0x84}, {"ComboBox", 0x85}};

// Folds only ASCII letters, independent of the locale, so "BUTTON" finds "Button".
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (low(a[i]) != low(b[i]))
            return false;
    }
    return true;
}

// The words of a line: bare words, or texts in double quotes with the escapes \" and
// \\; false with a problem for an unclosed quote or an unknown escape.
struct Word {
    std::string text;
    bool quoted = false;
};
bool split_words(std::string_view line, std::vector<Word>& words, std::string& problem) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Word w;
        if (line[i] == '"') {
            // Kept apart from the text because a quoted word may be empty, and because a quoted
            // "12" must not pass as a number.
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // The index moves past the character at once, so after a backslash it already
                // points at the escaped one, and after the closing quote at the rest of the line.
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i == line.size() || (line[i] != '"' && line[i] != '\\')) {
                        problem = "a quoted text knows only the escapes \\\" and \\\\";
                        return false;
                    }
                    w.text += line[i++];
                    continue;
                }
                w.text += c;
            }
            if (!closed) {
                problem = "a quoted text is not closed";
                return false;
            }
        } else {
            // A bare word ends only at a blank or tab; a quote inside it is an ordinary character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w.text += line[i++];
        }
        words.push_back(std::move(w));
    }
    return true;
}

// A decimal or 0x-hexadecimal number, optionally negative, within [low, high].
std::optional<int64_t> number(const Word& w, int64_t low, int64_t high) {
    if (w.quoted || w.text.empty())
        return std::nullopt;
    std::string_view t = w.text;
    bool negative = false;
    if (t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    int base = 10;
    // A lone "0x" is too short to count as a prefix, stays decimal and is refused at the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // Ten digits are enough for 4294967295, and ten hexadecimal digits stay below 2^40, so v
    // cannot overflow before the range check. Leading zeros count towards the ten.
    if (t.empty() || t.size() > 10)
        return std::nullopt;
    int64_t v = 0;
    for (char c : t) {
        const int d = c >= '0' && c <= '9'                 ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                           : -1;
        if (d < 0)
            return std::nullopt;
        // For 0x1F, v is 1 and then 1 * 16 + 15 = 31.
        v = v * base + d;
    }
    if (negative)
        v = -v;
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// One control as parsed. The class stays a name here and becomes an ordinal, where it has one,
// when the template is written.
struct Control {
    std::string className;
    uint16_t id = 0;
    std::u16string text;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t rect[4] = {};
};

// What the lines read so far have set. Lines that are left out keep these defaults: zero styles
// and rectangle, an empty caption, no font. A repeated line other than control replaces the
// earlier value.
struct Dialog {
    uint32_t id = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t rect[4] = {};
    std::u16string caption;
    bool hasFont = false;
    uint16_t pointSize = 0;
    std::u16string face;
    std::vector<Control> controls;
};

// Writes UTF-16 code units, low byte first, and a terminating zero unit; an empty text is
// therefore two zero bytes.
void put_text(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t c : text)
        kav_append_u16le(out, uint16_t(c));
    kav_append_u16le(out, 0);
}

// Pads relative to the start of the template. This holds in the container as well, since each
// resource's data starts there on a multiple of 4.
void align4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The order of the writes is the format: a reader finds each field only by passing those before
// it. The caller has to make sure that there are at most 65535 controls, as the count has 16 bits.
std::vector<uint8_t> template_bytes(const Dialog& d) {
    std::vector<uint8_t> out;
    // The flag follows from the font line, so the source need not set it in its style.
    kav_append_u32le(out, d.style | (d.hasFont ? kDsSetFont : 0));
    kav_append_u32le(out, d.exStyle);
    kav_append_u16le(out, uint16_t(d.controls.size()));
    for (int16_t v : d.rect)
        kav_append_u16le(out, uint16_t(v));
    kav_append_u16le(out, 0); // no menu
    kav_append_u16le(out, 0); // the dialog class
    put_text(out, d.caption);
    if (d.hasFont) {
        kav_append_u16le(out, d.pointSize);
        put_text(out, d.face);
    }
    for (const Control& c : d.controls) {
        // The part before the caption takes 22 bytes. The caption "A" adds 4, making 26, so
        // without a font the first control is padded to start at 28.
        align4(out);
        kav_append_u32le(out, c.style);
        kav_append_u32le(out, c.exStyle);
        for (int16_t v : c.rect)
            kav_append_u16le(out, uint16_t(v));
        kav_append_u16le(out, c.id);
        bool ordinal = false;
        // The names in the table differ from one another, so at most one matches and only one
        // ordinal is written.
        for (const ClassOrdinal& o : kOrdinals)
            if (equals_nocase(c.className, o.name)) {
                kav_append_u16le(out, 0xFFFF);
                kav_append_u16le(out, o.ordinal);
                ordinal = true;
            }
        // Any other class goes in by name, as a zero-terminated text in place of the 0xFFFF pair.
        if (!ordinal)
            put_text(out, kavplat::from_utf8(c.className));
        put_text(out, c.text);
        kav_append_u16le(out, 0); // no creation data
    }
    return out;
}

// Converts to UTF-16 and back, and refuses the word when the bytes differ, which is how text that
// is not valid UTF-8 shows up. The output is overwritten even on failure.
bool text_of(const Word& w, std::u16string& out) {
    out = kavplat::from_utf8(w.text);
    return kavplat::to_utf8(out) == w.text;
}

// Reads a line into the dialog; problem says what is wrong when it returns false.
bool parse_line(const std::vector<Word>& w, bool first, Dialog& d, std::string& problem) {
    // The line must have at least one word.
    const std::string& key = w[0].text;
    // True in two cases: the first line is not "dialog", or a later one is. The value of first
    // then picks the message.
    if (first != (key == "dialog")) {
        problem = first ? "a dialog source starts with \"dialog ID\", ID from 1 to 65535"
                        : "\"dialog\" is given twice";
        return false;
    }
    // Reads four words from position at without checking that they exist, so callers test the word
    // count first. Negative values are allowed and are later written in two's complement, -1 as
    // 0xFFFF.
    auto rect = [&](size_t at, int16_t out[4]) {
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<int64_t> v = number(w[at + i], -32768, 32767);
            if (!v)
                return false;
            out[i] = int16_t(*v);
        }
        return true;
    };
    if (key == "dialog") {
        const std::optional<int64_t> id = w.size() == 2 ? number(w[1], 1, 0xFFFF) : std::nullopt;
        if (!id) {
            problem = "a dialog source starts with \"dialog ID\", ID from 1 to 65535";
            return false;
        }
        d.id = uint32_t(*id);
        return true;
    }
    if (key == "caption") {
        if (w.size() != 2 || !w[1].quoted || !text_of(w[1], d.caption)) {
            problem = "expected caption \"TEXT\" (UTF-8)";
            return false;
        }
        return true;
    }
    if (key == "font") {
        const std::optional<int64_t> size = w.size() == 3 ? number(w[1], 1, 0xFFFF) : std::nullopt;
        if (!size || !w[2].quoted || w[2].text.empty() || !text_of(w[2], d.face)) {
            problem = "expected font POINTS \"FACE\"";
            return false;
        }
        d.hasFont = true;
        d.pointSize = uint16_t(*size);
        return true;
    }
    if (key == "style" || key == "exstyle") {
        const std::optional<int64_t> v = w.size() == 2 ? number(w[1], 0, 0xFFFFFFFF) : std::nullopt;
        if (!v) {
            problem = "expected " + key + " VALUE, a 32-bit number";
            return false;
        }
        (key == "style" ? d.style : d.exStyle) = uint32_t(*v);
        return true;
    }
    if (key == "rect") {
        if (w.size() != 5 || !rect(1, d.rect)) {
            problem = "expected rect X Y WIDTH HEIGHT in dialog units (-32768 to 32767)";
            return false;
        }
        return true;
    }
    if (key == "control") {
        // control CLASS ID "TEXT" STYLE X Y WIDTH HEIGHT [EXSTYLE]
        Control c;
        // Guards the accesses below: with a wrong word count id stays empty, and the condition
        // stops at !id before rect or text_of touches w[3] or w[5] to w[8].
        const bool shape = (w.size() == 9 || w.size() == 10) && !w[1].text.empty() && w[3].quoted;
        const std::optional<int64_t> id = shape ? number(w[2], -1, 0xFFFF) : std::nullopt;
        const std::optional<int64_t> style = shape ? number(w[4], 0, 0xFFFFFFFF) : std::nullopt;
        // A missing tenth word means 0, while one that is present but malformed gives no value and
        // fails the line.
        const std::optional<int64_t> ex =
            shape && w.size() == 10 ? number(w[9], 0, 0xFFFFFFFF) : std::optional<int64_t>(0);
        if (!id || !style || !ex || !rect(5, c.rect) || !text_of(w[3], c.text)) {
            problem =
                "expected control CLASS ID \"TEXT\" STYLE X Y WIDTH HEIGHT [EXSTYLE], ID from -1 to 65535";
            return false;
        }
        c.className = w[1].text;
        // An ID of -1 is stored as 65535, the same as writing 65535.
        c.id = uint16_t(*id);
        c.style = uint32_t(*style);
        c.exStyle = uint32_t(*ex);
        // Keeps the count within the 16-bit field of the template.
        if (d.controls.size() == 0xFFFF) {
            problem = "a dialog holds at most 65535 controls";
            return false;
        }
        d.controls.push_back(std::move(c));
        return true;
    }
    problem = "unknown line \"" + key + "\": expected caption, font, style, exstyle, rect or control";
    return false;
}

} // namespace

// Returns true only when every line was accepted and the ID was still free in the set.
bool compile_dialog(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag) {
    bool ok = true;
    bool first = true;
    Origin headerAt{file, 0};
    Dialog d;
    for_each_source_line(file, bytes, [&](const Origin& here, std::string_view line) {
        std::vector<Word> words;
        std::string problem;
        // Remembers where the first line stands, so that a duplicate ID is reported at the dialog
        // line and not at the end of the file.
        if (first)
            headerAt = here;
        if (!split_words(line, words, problem) || !parse_line(words, first, d, problem)) {
            diag.error(here, problem);
            ok = false;
        }
        // Cleared even when the first line failed, so the lines after it are judged by their own
        // keywords instead of each repeating the missing header error.
        first = false;
    });
    // Still set only when no line was handed over at all; the error then names the file without a
    // line.
    if (first) {
        diag.error(Origin{file, 0}, "a dialog source starts with \"dialog ID\", ID from 1 to 65535");
        return false;
    }
    // The order matters: after an error the ID may still be 0 and the dialog incomplete, so add
    // must not run.
    return ok && set.add(kTypeDialog, d.id, template_bytes(d), headerAt, diag);
}

} // namespace vrzc
