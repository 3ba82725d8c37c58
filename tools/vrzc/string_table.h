// String tables: "<id> <text>" lines (UTF-8) compiled into RT_STRING blocks laid out
// as Windows string tables are (block id/16+1, sixteen counted UTF-16LE strings).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "container_writer.h"
#include "diagnostics.h"

namespace vrzc {

struct StringEntry {
    std::u16string text;
    Origin origin;
};
// All strings of a compilation by id; ids are unique across its files.
using StringTable = std::map<uint16_t, StringEntry>;

constexpr size_t kStringsPerBlock = 16;

// Parses one string-table file into table. Bad lines and ids already in the table are
// reported with file:line; returns false when there was any.
bool parse_string_table(const std::string& file, std::string_view bytes, StringTable& table,
                        Diagnostics& diag);

// The bytes of block blockId (1..4096): for each of its sixteen ids a u16 length in
// UTF-16 units and that many UTF-16LE units; a missing string has length 0.
std::vector<uint8_t> string_block(const StringTable& table, uint16_t blockId);

// Adds one RT_STRING resource for every block that holds at least one string.
bool add_string_blocks(const StringTable& table, ResourceSet& set, Diagnostics& diag);

} // namespace vrzc
