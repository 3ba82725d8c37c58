// Glyph sets (.gset): the characters of a device font's encoding and their glyph
// handles, compiled into one resource of type 260 (docs/resource-file.md).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "container_writer.h"
#include "diagnostics.h"

namespace vrzc {

constexpr uint32_t kTypeGlyphSet = 260;

// The resource's bytes for characters and their handles: a u32 run count, then per run
// of consecutive characters a u16 first character, a u16 count and count u16 handles.
std::vector<uint8_t> glyph_set_bytes(const std::map<uint16_t, uint16_t>& handles);

// Parses one glyph-set file ("glyphset ID", then "U+XXXX 0xHHHH" lines) and adds its
// resource; bad lines are reported with file:line and make it return false.
bool compile_glyph_set(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag);

} // namespace vrzc
