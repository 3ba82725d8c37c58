// Pictures (.png): a PNG file compiled into a packed bitmap of resource type 2
// (docs/resource-file.md). The id is the number that ends the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "container_writer.h"
#include "diagnostics.h"

namespace vrzc {

constexpr uint32_t kTypeBitmap = 2; // RT_BITMAP

// The packed bitmap of a PNG: 1, 4 or 8 bits with the PNG's colours for a palette
// PNG of at most 2, 16 or 256 colours, else 24 bits. False with a problem when the
// bytes are no PNG libpng reads.
bool picture_bytes(std::string_view png, std::vector<uint8_t>& out, std::string& problem);

// Adds the picture of one PNG file.
bool compile_picture(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag);

} // namespace vrzc
