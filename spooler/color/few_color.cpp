// The few-colour count of a page.
#include "color/few_color.h"

#include <cstdint>

// Gathers the distinct 24-bit colours of a page in a FewColorInfo and gives up once there are more
// than its limit. fewColor_init has to run first. After it, colours enter only through
// fewColor_countColorsOnPixel, which both the merging of two counts and the walk over an image
// call for each colour. The active field steers them all: once it is cleared, further colours are
// ignored and count and colors no longer describe the page.
int fewColor_init(FewColorInfo* info, DWORD active, WORD limit, DWORD mode) {
    if (info == nullptr)
        return -1;
    *info = FewColorInfo{};
    for (DWORD& slot : info->colors)
        slot = FEWCOLOR_WHITE;
    // The check stands after the reset, so a refused limit leaves active at 0. A limit of 0 is
    // accepted: the first colour that counts then ends the count.
    if (limit > FEWCOLOR_MAX_LIMIT)
        return -1;
    info->active = active != 0 ? 1 : 0;
    info->limit = limit;
    info->mode = mode;
    return 0;
}

void fewColor_giveup(FewColorInfo* info) {
    if (info != nullptr)
        info->active = 0;
}

void fewColor_countColorsOnPixel(FewColorInfo* info, DWORD color) {
    if (info == nullptr || info->active == 0)
        return;
    // Drops the top byte, so that color >> 16 in the gray test below is the highest colour byte
    // alone.
    color &= FEWCOLOR_WHITE;
    if ((info->mode == 0 || info->mode == 2) && color == FEWCOLOR_WHITE)
        return;
    // Equal bytes make a gray: in mode 2 0x808080 becomes 0 and shares one slot with black.
    if (info->mode == 2 && (color & 0xFF) == ((color >> 8) & 0xFF) && (color & 0xFF) == (color >> 16))
        color = 0;
    const WORD used = info->count < FEWCOLOR_SLOTS ? info->count : WORD(FEWCOLOR_SLOTS);
    // Only the slots in use are compared. An unused slot holds white, which mode 1 would otherwise
    // take for a colour already counted.
    for (WORD i = 0; i < used; ++i)
        if (info->colors[i] == color)
            return;
    // The count rises before the test, so the colour that ends it is counted but not stored: with
    // limit 15 the sixteenth colour leaves count at 16 and active at 0.
    info->count = WORD(info->count + 1);
    if (info->count > info->limit || info->count > FEWCOLOR_SLOTS)
        info->active = 0;
    else
        info->colors[info->count - 1] = color;
}

void fewColor_margeInfo(FewColorInfo* info, const FewColorInfo* other) {
    if (info == nullptr || other == nullptr)
        return;
    if (other->active == 0) {
        fewColor_giveup(info);
        return;
    }
    const WORD used = other->count < FEWCOLOR_SLOTS ? other->count : WORD(FEWCOLOR_SLOTS);
    // The colours pass through info's own mode and limit, so shared ones are not counted twice.
    for (WORD i = 0; i < used && info->active != 0; ++i)
        fewColor_countColorsOnPixel(info, other->colors[i]);
}

int fewColor_addColorCountBits(const FewColorInfo* info, DWORD value, BYTE* out) {
    if (out == nullptr)
        return -1;
    // The count goes into the high four bits: 5 colours give 5 x 16 + 2 = 82, and the largest
    // active count, 15, gives 242, which still fits the byte.
    if (value == 2 && info != nullptr && info->active != 0)
        *out = BYTE(info->count * 16u + 2u);
    else
        *out = BYTE(value);
    return 0;
}

size_t fewColor_lineBytes(DWORD bits, DWORD width) {
    switch (bits) {
        case 1:
            return (size_t(width) + 7) / 8;
        case 4:
            return (size_t(width) + 1) / 2;
        case 8:
            return width;
        case 24:
            return size_t(width) * 3;
        default:
            return 0;
    }
}

size_t fewColor_imageBytes(DWORD bits, DWORD width, DWORD height) {
    const size_t line = fewColor_lineBytes(bits, width);
    // Dividing first finds a product that would overflow before it is formed.
    if (line == 0 || height == 0 || height > SIZE_MAX / line)
        return 0;
    return line * height;
}

namespace {

DWORD l_color3(LPCBYTE p) {
    return DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2];
}

// Counts one line of palette indexes; false when an index lies past the palette.
bool l_countIndexLine(FewColorInfo* info, LPCBYTE line, DWORD width, DWORD bits, const DWORD* colors,
                      DWORD entries) {
    bool seen[2] = {false, false};
    for (DWORD x = 0; x < width; ++x) {
        const BYTE index = fewColor_pixelIndex(line, bits, x);
        // Only the first entries colours are filled in, so the index is tested before the lookup.
        if (index >= entries)
            return false;
        fewColor_countColorsOnPixel(info, colors[index]);
        if (bits == 1) {
            seen[index] = true;
            if (seen[0] && seen[1])
                break; // the rest of the line adds nothing
        }
    }
    return true;
}

} // namespace

int fewColor_countColorsInDIB(FewColorInfo* info, LPCBYTE pixels, DWORD width, DWORD height, DWORD bits,
                              DWORD colorFlag, LPCBYTE palette, DWORD paletteEntries, DWORD byteOrder) {
    if (info == nullptr || pixels == nullptr || fewColor_imageBytes(bits, width, height) == 0 ||
        colorFlag > 1 || byteOrder > 1)
        return -1;
    if (bits != 24 && (palette == nullptr || paletteEntries == 0))
        return -1;
    if (info->active == 0)
        return 0;
    const size_t lineBytes = fewColor_lineBytes(bits, width);
    DWORD colors[256];
    DWORD entries = 0;
    if (bits != 24) {
        // A palette longer than the depth can address is cut: at 4 bits 256 entries become 16.
        // This also keeps colors within its 256 places.
        entries = paletteEntries < (1u << bits) ? paletteEntries : (1u << bits);
        for (DWORD i = 0; i < entries; ++i)
            colors[i] = colorFlag != 0 ? l_color3(palette + 3 * i) : palette[i] * 0x010101u;
    }
    for (DWORD y = 0; y < height && info->active != 0; ++y) {
        LPCBYTE line = pixels + y * lineBytes;
        if (bits != 24) {
            if (!l_countIndexLine(info, line, width, bits, colors, entries)) {
                fewColor_giveup(info);
                return -1;
            }
            continue;
        }
        for (DWORD x = 0; x < width; ++x) {
            LPCBYTE p = line + 3 * size_t(x);
            const DWORD color = byteOrder == 0 ? l_color3(p) : DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0];
            fewColor_countColorsOnPixel(info, color);
        }
    }
    return 0;
}
