// The icons of the process (CreateIcon, LoadIconW, LoadImageW): a mask and colour rows
// each, as CreateIcon takes them.
#pragma once

#include <vector>

#include "winapi/gdi_drawing.h"

namespace kavplat::gdi {

struct IconImage {
    LONG width = 0;
    LONG height = 0;
    ULONG bits = 0;           // of the colour rows: 1, 4, 8, 16, 24 or 32
    std::vector<BYTE> mask;   // 1 bit a pixel (1: transparent), rows top first, padded to 2 bytes
    std::vector<BYTE> colour; // rows top first, padded to 2 bytes
    DWORD resourceId = 0;     // the resource (or built-in) id it was loaded from, else 0
};

// A new icon; a shared one outlives DestroyIcon.
HICON add_icon(IconImage icon, bool shared);
// A copy of the icon's image; false when the handle is none.
bool find_icon(HICON icon, IconImage& out);

} // namespace kavplat::gdi
