// Brightness, contrast and saturation adjustments of three-byte pixels (B, G, R) and of
// gray bytes, and the small conversions to flat gray, inverted gray and black. The
// user-interface library's previews use the same code.
#include <cstdint>
#include <cstring>

#include "cil/cil.h"
#include "cil/cil_seams.h"

namespace {

// An adjustment value limited to -100..100.
int l_clampAdjustment(int v) {
    if (v < -99)
        return -100;
    return v > 100 ? 100 : v;
}

LONG l_fixed16(double v) {
    // The conversion truncates toward zero, so 1.3 becomes 85196 rather than 85197.
    return LONG(v * 65536.0);
}

BYTE l_limit8(int64_t v) {
    // Limiting comes before the narrowing, because a bare cast would wrap: 260 would turn into 4.
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

int cil_Create_LCC_Param_sBGR(LCCParam* param, int brightness, int saturation, int contrast) {
    if (param == nullptr)
        return -1;
    brightness = l_clampAdjustment(brightness);
    saturation = l_clampAdjustment(saturation);
    contrast = l_clampAdjustment(contrast);
    // With contrast already limited, l runs from 0.7 to 1.3.
    const double l = 1.0 + 0.003 * contrast;
    // The two slopes differ: -100 gives s = 0.5, while 100 gives 2.0.
    const double s = saturation < 0 ? 1.0 + 0.005 * saturation : 1.0 + 0.01 * saturation;
    // Rows and columns run R, G, B although pixels are stored B, G, R. The off-diagonal terms all
    // carry l - s, so channels mix only when the two factors differ.
    const double m[9] = {0.3 * l + 0.7 * s, 0.59 * (l - s),       0.11 * (l - s),
                         0.3 * (l - s),     0.59 * l + 0.401 * s, 0.11 * (l - s),
                         0.3 * (l - s),     0.59 * (l - s),       0.11 * l + 0.89 * s};
    for (int i = 0; i < 9; ++i)
        param->m[i] = l_fixed16(m[i]);
    // The (1 - l) * 255 part makes up at white for what the contrast factor adds or removes, so
    // contrast pivots on 255 and moves dark values most.
    const LONG offset = l_fixed16((1.0 - l) * 255.0 + 0.5 * brightness);
    for (LONG& o : param->o)
        o = offset;
    return 0;
}

int cil_Create_LCC_Param_sGray(LCCGrayParam* param, int brightness, int contrast) {
    if (param == nullptr)
        return -1;
    brightness = l_clampAdjustment(brightness);
    contrast = l_clampAdjustment(contrast);
    const double l = 1.0 + 0.003 * contrast;
    param->factor = l_fixed16(l);
    param->offset = l_fixed16((1.0 - l) * 255.0 + 0.5 * brightness);
    return 0;
}

void cil_LCC_Conv_sBGR(const LCCParam* param, const BYTE* source, BYTE* destination, DWORD pixels) {
    // A hook takes over the whole call, and it is asked for before the null test, so it also
    // receives null parameters.
    if (auto hook = g_cilSeams.cil_LCC_Conv_sBGR.divert()) [[unlikely]]
        return hook(param, source, destination, pixels);
    if (param == nullptr) {
        if (source != destination)
            std::memmove(destination, source, size_t(pixels) * 3);
        return;
    }
    LONG m[9];
    // Dropping two bits here pairs with the shift by 22 below: 257 / 256 * 65536 / 4 is undone so
    // that a factor of 1.0 (16384) returns each byte unchanged, 255 giving 65535 * 16384 >> 22 =
    // 255.
    for (int i = 0; i < 9; ++i)
        m[i] = param->m[i] >> 2;
    for (DWORD i = 0; i < pixels; ++i, source += 3, destination += 3) {
        const int64_t b = source[0] * 257, g = source[1] * 257, r = source[2] * 257;
        // The 64-bit operands keep the sum of three products from overflowing. The offset's shift
        // rounds down, so -76.5 counts as -77.
        const int64_t r2 = ((m[0] * r + m[1] * g + m[2] * b) >> 22) + (param->o[0] >> 16);
        const int64_t g2 = ((m[3] * r + m[4] * g + m[5] * b) >> 22) + (param->o[1] >> 16);
        const int64_t b2 = ((m[6] * r + m[7] * g + m[8] * b) >> 22) + (param->o[2] >> 16);
        // All three results are computed before the first write, so source and destination may be
        // the same buffer.
        destination[0] = l_limit8(b2);
        destination[1] = l_limit8(g2);
        destination[2] = l_limit8(r2);
    }
}

void cil_LCC_Conv_sGray(const LCCGrayParam* param, const BYTE* source, BYTE* destination, DWORD pixels) {
    if (auto hook = g_cilSeams.cil_LCC_Conv_sGray.divert()) [[unlikely]]
        return hook(param, source, destination, pixels);
    if (param == nullptr) {
        if (source != destination)
            std::memmove(destination, source, pixels);
        return;
    }
    const int64_t factor = param->factor >> 2;
    const int64_t offset = param->offset >> 16;
    // At contrast 100 and brightness 0, the factor is 21299 and the offset -77, so white gives 332
    // - 77 = 255.
    for (DWORD i = 0; i < pixels; ++i)
        destination[i] = l_limit8(((source[i] * 257 * factor) >> 22) + offset);
}

void cil_ColorToFlatGray(const BYTE* bgr, BYTE* gray, DWORD pixelsPerLine, DWORD lines) {
    if (auto hook = g_cilSeams.cil_ColorToFlatGray.divert()) [[unlikely]]
        return hook(bgr, gray, pixelsPerLine, lines);
    // Lines are taken as packed, with no padding between them; the cast widens the product before
    // multiplying.
    const size_t pixels = size_t(pixelsPerLine) * lines;
    for (size_t i = 0; i < pixels; ++i, bgr += 3) {
        const int b = bgr[0], g = bgr[1], r = bgr[2];
        // The weights 85, 86 and 85 add up to 256, so the equal-channel branch gives the same
        // value as the formula would. Pure red gives 255 * 85 >> 8 = 84.
        gray[i] = (r == g && g == b) ? BYTE(r) : BYTE(((r + b) * 85 + g * 86) >> 8);
    }
}

void cil_SGrayToDGray(const BYTE* gray, BYTE* destination, DWORD countPerLine, DWORD lines) {
    if (auto hook = g_cilSeams.cil_SGrayToDGray.divert()) [[unlikely]]
        return hook(gray, destination, countPerLine, lines);
    const size_t count = size_t(countPerLine) * lines;
    // Applying this twice restores the input.
    for (size_t i = 0; i < count; ++i)
        destination[i] = BYTE(255 - gray[i]);
}

void cil_ColorToBlack(const BYTE* bgr, BYTE* destination, DWORD pixelsPerLine, DWORD lines) {
    if (auto hook = g_cilSeams.cil_ColorToBlack.divert()) [[unlikely]]
        return hook(bgr, destination, pixelsPerLine, lines);
    const size_t pixels = size_t(pixelsPerLine) * lines;
    for (size_t i = 0; i < pixels; ++i, bgr += 3, destination += 3) {
        // The test is exact: 255, 255, 254 already becomes black. The output keeps three bytes per
        // pixel.
        const bool white = bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255;
        const BYTE v = white ? 255 : 0;
        destination[0] = destination[1] = destination[2] = v;
    }
}
