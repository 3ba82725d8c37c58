// Packed device-independent bitmaps from the picture objects of the source: a
// BITMAPINFOHEADER, the palette and the rows bottom-up, each row padded to 4 bytes.
#pragma once

#include "bytes.h"
#include "source.h"

namespace dddc {

constexpr size_t kBitmapFileHeaderSize = 14;

// The packed DIB of a picture object. With `icon`, the header height is twice the
// picture height and the AND mask (from "mask", 1 = transparent) follows the colour bits.
Bytes picture_dib(const Node& picture, bool icon);

// The 14-byte bitmap file header that goes before a packed DIB.
Bytes bitmap_file_header(const Bytes& dib);

} // namespace dddc
