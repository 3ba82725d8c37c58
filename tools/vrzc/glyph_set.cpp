/*
 * Turns the text of a glyph set into the bytes of one resource. compile_glyph_set takes the first
 * content line as the header and each later one as a character with its handle, gathering them in
 * a map ordered by character. glyph_set_bytes relies on that order to join neighbouring characters
 * into runs. A bad line does not stop the parse, so one pass reports the errors of the whole file,
 * but the resource is added only when there were none.
 */
#include "glyph_set.h"

#include "source_lines.h"

namespace vrzc {
namespace {

// Exactly `digits` hexadecimal digits after `prefix`; false otherwise.
bool parse_hex(std::string_view text, std::string_view prefix, size_t digits, uint32_t& value) {
    // The exact length check comes first, so the loop below sees just the wanted digits: with
    // prefix "U+" and 4 digits, "U+41" and "U+00041" are both refused.
    if (text.size() != prefix.size() + digits || text.substr(0, prefix.size()) != prefix)
        return false;
    value = 0;
    for (char c : text.substr(prefix.size())) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0)
            return false;
        value = value * 16 + uint32_t(d);
    }
    return true;
}

// "glyphset ID" with ID 1-65535.
bool parse_header(std::string_view line, uint32_t& id) {
    constexpr std::string_view kWord = "glyphset ";
    // At most five digits get through, so the sum below stays at 99999 or less and cannot overflow
    // before the range check.
    if (line.substr(0, kWord.size()) != kWord || line.size() == kWord.size() ||
        line.size() > kWord.size() + 5)
        return false;
    id = 0;
    for (char c : line.substr(kWord.size())) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + uint32_t(c - '0');
    }
    return id >= 1 && id <= 0xFFFF;
}

} // namespace

std::vector<uint8_t> glyph_set_bytes(const std::map<uint16_t, uint16_t>& handles) {
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> runs;
    // A new run starts when c is not the character right after the last run. Characters 0x41, 0x42
    // and 0x44 give the runs (0x41, 2 handles) and (0x44, 1 handle), 4 + 8 + 6 = 18 bytes in all.
    // The sum is taken in 32 bits so that it cannot wrap to 0 past 0xFFFF.
    for (const auto& [c, hg] : handles) {
        // A run's count is 16 bits wide.
        if (runs.empty() || uint32_t(runs.back().first) + runs.back().second.size() != c ||
            runs.back().second.size() == 0xFFFF)
            runs.push_back({c, {}});
        runs.back().second.push_back(hg);
    }
    std::vector<uint8_t> out;
    kav_append_u32le(out, uint32_t(runs.size()));
    for (const auto& [first, run] : runs) {
        kav_append_u16le(out, first);
        kav_append_u16le(out, uint16_t(run.size()));
        for (uint16_t hg : run)
            kav_append_u16le(out, hg);
    }
    return out;
}

bool compile_glyph_set(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag) {
    bool ok = true;
    bool haveHeader = false;
    uint32_t id = 0;
    Origin headerAt{file, 0};
    std::map<uint16_t, uint16_t> handles;
    std::map<uint16_t, unsigned> lines; // where each character was given
    for_each_source_line(file, bytes, [&](const Origin& here, std::string_view line) {
        if (!haveHeader) {
            // Set even when the header turns out bad, so that the following lines are still
            // checked as characters and not as further headers.
            haveHeader = true;
            headerAt = here;
            if (!parse_header(line, id)) {
                diag.error(here, "a glyph set starts with \"glyphset ID\", ID from 1 to 65535");
                ok = false;
            }
            return;
        }
        const size_t blank = line.find(' ');
        uint32_t c = 0, hg = 0;
        if (blank == std::string_view::npos || !parse_hex(line.substr(0, blank), "U+", 4, c) ||
            !parse_hex(line.substr(blank + 1), "0x", 4, hg)) {
            diag.error(here, "expected \"U+XXXX 0xHHHH\": a character and its glyph handle, four hexadecimal "
                             "digits each");
            ok = false;
            return;
        }
        // try_emplace leaves an existing entry alone, so the message names the first line and the
        // first handle stays in force.
        auto [it, inserted] = lines.try_emplace(uint16_t(c), here.line);
        if (!inserted) {
            diag.error(here, "character " + std::string(line.substr(0, blank)) +
                                 " is given twice (first at " + file + ":" + std::to_string(it->second) +
                                 ")");
            ok = false;
            return;
        }
        handles[uint16_t(c)] = uint16_t(hg);
    });
    if (!haveHeader || (ok && handles.empty())) {
        diag.error(haveHeader ? headerAt : Origin{file, 0}, "a glyph set needs at least one character");
        return false;
    }
    return ok && set.add(kTypeGlyphSet, id, glyph_set_bytes(handles), headerAt, diag);
}

} // namespace vrzc
