/*
 * Reads "<id> <text>" lines into a table shared by all string files of a run, then packs that
 * table into blocks of kStringsPerBlock strings. parse_string_table runs once per file and records
 * where each string came from, which serves duplicate messages and later block errors.
 * add_string_blocks runs after the last file and calls string_block once for each block that holds
 * at least one string.
 */
#include "string_table.h"

#include <limits>

#include "kavplat_text.h"
#include "source_lines.h"

namespace vrzc {
namespace {

// Strict UTF-8 to UTF-16: overlong forms, surrogates and values past U+10FFFF are
// refused, so that a damaged source is reported instead of compiled into U+FFFD.
// from_utf8 replaces what it cannot decode and to_utf8 writes only well-formed UTF-8,
// so the text comes back byte for byte exactly when it was well-formed.
bool decode_utf8(std::string_view in, std::u16string& out) {
    out = kavplat::from_utf8(in);
    return kavplat::to_utf8(out) == in;
}

// Resolves the escapes \n, \t and \\; any other backslash is an error.
bool unescape(std::string_view in, std::string& out, std::string& problem) {
    // Working on bytes before decoding is sound, because every byte of a multi-byte UTF-8 sequence
    // is 0x80 or above and so cannot be mistaken for a backslash.
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 == in.size()) {
            problem = "backslash at the end of the line";
            return false;
        }
        char e = in[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 't') {
            out += '\t';
        } else if (e == '\\') {
            out += '\\';
        } else {
            problem = std::string("unknown escape \\") + e;
            return false;
        }
    }
    return true;
}

// One "<id> <text>" line; problem says what is wrong when it returns false.
bool parse_line(std::string_view line, uint16_t& id, std::u16string& text, std::string& problem) {
    size_t digits = 0;
    uint32_t value = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        value = value * 10 + uint32_t(line[digits] - '0');
        // Checked after each digit, so value never exceeds 655359 and cannot overflow however many
        // digits follow.
        if (value > 65535) {
            problem = "string id out of range (0-65535)";
            return false;
        }
        ++digits;
    }
    if (digits == 0) {
        problem = "expected a string id (0-65535) at the start of the line";
        return false;
    }
    if (digits < line.size() && line[digits] != ' ') {
        problem = "expected one blank after the string id";
        return false;
    }
    id = uint16_t(value);
    // Only the first blank separates, and further ones belong to the text. A line with just an id
    // gives an empty string.
    std::string_view rest = digits < line.size() ? line.substr(digits + 1) : std::string_view();
    std::string utf8;
    if (!unescape(rest, utf8, problem))
        return false;
    if (!decode_utf8(utf8, text)) {
        problem = "text is not valid UTF-8";
        return false;
    }
    // The block stores each length in 16 bits. Characters past U+FFFF count as two here.
    if (text.size() > std::numeric_limits<uint16_t>::max()) {
        problem = "text longer than 65535 UTF-16 characters";
        return false;
    }
    return true;
}

} // namespace

bool parse_string_table(const std::string& file, std::string_view bytes, StringTable& table,
                        Diagnostics& diag) {
    bool ok = true;
    for_each_source_line(file, bytes, [&](const Origin& here, std::string_view line) {
        uint16_t id;
        std::u16string text;
        std::string problem;
        if (!parse_line(line, id, text, problem)) {
            diag.error(here, problem);
            ok = false;
            return;
        }
        // The table may already hold strings of earlier files, so an id repeated across files is
        // caught too. The first text is kept.
        auto [it, inserted] = table.try_emplace(id, StringEntry{std::move(text), here});
        if (!inserted) {
            diag.error(here, "duplicate string id " + std::to_string(id) + " (first at " +
                                 describe(it->second.origin) + ")");
            ok = false;
        }
    });
    return ok;
}

std::vector<uint8_t> string_block(const StringTable& table, uint16_t blockId) {
    std::vector<uint8_t> out;
    // Block ids start at 1, and 0 would wrap around. With N strings per block, block 1 holds ids 0
    // to N - 1 and block 2 holds N to 2N - 1.
    uint32_t first = (uint32_t(blockId) - 1) * kStringsPerBlock;
    for (uint32_t id = first; id < first + kStringsPerBlock; ++id) {
        auto it = table.find(uint16_t(id));
        if (it == table.end()) {
            // A string's id follows from its position in the block, so a missing id needs a zero
            // length to keep the later ones in place. An empty string gives the same bytes.
            kav_append_u16le(out, 0);
            continue;
        }
        const std::u16string& text = it->second.text;
        kav_append_u16le(out, uint16_t(text.size()));
        for (char16_t c : text)
            kav_append_u16le(out, uint16_t(c));
    }
    return out;
}

bool add_string_blocks(const StringTable& table, ResourceSet& set, Diagnostics& diag) {
    bool ok = true;
    uint32_t lastBlock = 0;
    for (const auto& [id, entry] : table) {
        uint32_t block = uint32_t(id) / kStringsPerBlock + 1;
        // Skips the other strings of a block already added. This needs the table to yield the ids
        // of one block one after another; lastBlock starts at 0, which is no block's id.
        if (block == lastBlock)
            continue;
        lastBlock = block;
        // The add stands before "&& ok" so that later blocks are still tried, and their errors
        // reported, after one fails. The block's first string supplies the origin.
        ok = set.add(kTypeString, block, string_block(table, uint16_t(block)), entry.origin, diag) && ok;
    }
    return ok;
}

} // namespace vrzc
