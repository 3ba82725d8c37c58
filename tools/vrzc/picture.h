// Pictures (.png) and icons (.icon.png): a PNG file compiled into a packed bitmap of
// resource type 2, or into an icon image (type 3) and its group (type 14)
// (docs/resource-file.md). The id is the number that ends the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "container_writer.h"
#include "diagnostics.h"

namespace vrzc {

constexpr uint32_t kTypeBitmap = 2;     // RT_BITMAP
constexpr uint32_t kTypeIcon = 3;       // RT_ICON
constexpr uint32_t kTypeGroupIcon = 14; // RT_GROUP_ICON

// The packed bitmap of a PNG: 1, 4 or 8 bits with the PNG's colours for a palette
// PNG of at most 2, 16 or 256 colours, else 24 bits. False with a problem when the
// bytes are no PNG libpng reads.
bool picture_bytes(std::string_view png, std::vector<uint8_t>& out, std::string& problem);

// Adds the picture of one PNG file.
bool compile_picture(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag);

// The icon image of a PNG: a 24-bit packed bitmap of twice the height, the colour rows
// (black where transparent) then the 1-bit mask rows (1 where the PNG's alpha is
// below 128), both bottom row first.
bool icon_bytes(std::string_view png, std::vector<uint8_t>& out, uint32_t& width, uint32_t& height,
                std::string& problem);

// Adds the icon of one PNG file (".icon.png"): its image as (3, id) and a group of one
// image as (14, id).
bool compile_icon(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag);

} // namespace vrzc
