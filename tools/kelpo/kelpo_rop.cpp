// The raster operations that Cairo lacks, done on the page raster: a drawing made on a
// group of its own is combined with the raster bit by bit.
#include <cstring>

#include "kelpo_draw.h"

namespace kavkelpo {

namespace {

// The binary mixes 1 to 16 as ternary codes (pen over destination), by the mix's low four bits.
constexpr uint8_t kMixToRop3[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

// Each bit of the result is bit (p s d) of rop3, eight bits at once.
uint8_t l_rop3(uint8_t rop3, uint8_t p, uint8_t s, uint8_t d) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (((rop3 >> i) & 1) == 0)
            continue;
        const uint8_t mp = (i & 4) ? p : uint8_t(~p), ms = (i & 2) ? s : uint8_t(~s),
                      md = (i & 1) ? d : uint8_t(~d);
        out |= uint8_t(mp & ms & md);
    }
    return out;
}

} // namespace

bool rop3_of(int kind, uint32_t code, uint8_t& rop3) {
    switch (kind) {
        case 1:
            if (code < 1 || code > 16)
                return false;
            rop3 = kMixToRop3[code & 15];
            return true;
        case 2:
            if (code > 0xFF)
                return false;
            rop3 = uint8_t(code);
            return true;
        case 3:
            rop3 = uint8_t(code & 0xFF);
            return true;
        default:
            return false;
    }
}

void combine_rop3(cairo_surface_t* page, cairo_surface_t* drawing, int x, int y, uint8_t rop3,
                  const uint8_t* pattern) {
    cairo_surface_flush(page);
    cairo_surface_flush(drawing);
    const int pw = cairo_image_surface_get_width(page), ph = cairo_image_surface_get_height(page);
    const int dw = cairo_image_surface_get_width(drawing), dh = cairo_image_surface_get_height(drawing);
    const int ps = cairo_image_surface_get_stride(page), ds = cairo_image_surface_get_stride(drawing);
    uint8_t* pd = cairo_image_surface_get_data(page);
    const uint8_t* dd = cairo_image_surface_get_data(drawing);
    if (pd == nullptr || dd == nullptr)
        return;
    for (int row = 0; row < dh; ++row) {
        const int py = y + row;
        if (py < 0 || py >= ph)
            continue;
        for (int col = 0; col < dw; ++col) {
            const int px = x + col;
            if (px < 0 || px >= pw)
                continue;
            uint32_t src, dst;
            std::memcpy(&src, dd + size_t(row) * size_t(ds) + 4 * size_t(col), 4);
            // Without anti-aliasing a pixel is covered or not.
            if ((src >> 24) == 0)
                continue;
            uint8_t* at = pd + size_t(py) * size_t(ps) + 4 * size_t(px);
            std::memcpy(&dst, at, 4);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const uint8_t s = uint8_t(src >> (8 * c)), d = uint8_t(dst >> (8 * c));
                const uint8_t p = pattern != nullptr ? pattern[c] : s;
                out |= uint32_t(l_rop3(rop3, p, s, d)) << (8 * c);
            }
            std::memcpy(at, &out, 4);
        }
    }
    cairo_surface_mark_dirty(page);
}

} // namespace kavkelpo
