// Colour translations of the engine, from a source palette into the device's BGR
// palette (0x00RRGGBB, blue in the low byte).
#include <bit>
#include <cstring>

#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

struct Xlate {
    XLATEOBJ xo{}; // first: an XLATEOBJ* is the translation's address
    ULONG uniq = 0;
    std::vector<ULONG> colours; // indexed: the source colours; bit fields: the masks
    std::vector<ULONG> table;   // indexed: the device colours
};

using Xlates = LiveSet<Xlate>;

// The 8-bit value of the field of a mask in a pixel (the field's top bits widened).
ULONG channel(ULONG pixel, ULONG mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    ULONG v = (pixel & mask) >> shift;
    if (width >= 8)
        return v >> (width - 8);
    const ULONG max = (1u << width) - 1;
    return (v * 255 + max / 2) / max;
}

} // namespace

void XlateDeleter::operator()(XLATEOBJ* pxlo) const {
    Xlates::instance().destroy(pxlo);
}

XlateHolder xlate_of(USHORT srcType, const std::vector<ULONG>& colours) {
    Xlate* xlate = Xlates::instance().make();
    if (xlate == nullptr)
        return nullptr;
    XLATEOBJ& xo = xlate->xo;
    xo.iUniq = xlate->uniq;
    xo.iSrcType = srcType;
    xo.iDstType = PAL_BGR;
    xlate->colours = colours;
    if (srcType == PAL_INDEXED) {
        xlate->table = colours;
        xo.flXlate = XO_TABLE;
        xo.cEntries = ULONG(xlate->table.size());
        xo.pulXlate = xlate->table.data();
    } else if (srcType == PAL_BGR) {
        xo.flXlate = XO_TRIVIAL;
    }
    if (srcType == PAL_BITFIELDS)
        xlate->colours.resize(3, 0);
    return XlateHolder(&xo);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    Xlate* xlate = Xlates::instance().find(pxlo);
    if (xlate == nullptr)
        return iColor;
    switch (xlate->xo.iSrcType) {
        case PAL_INDEXED:
            return iColor < xlate->table.size() ? xlate->table[iColor] : 0;
        case PAL_BITFIELDS: {
            const std::vector<ULONG>& m = xlate->colours;
            return channel(iColor, m[0]) << 16 | channel(iColor, m[1]) << 8 | channel(iColor, m[2]);
        }
        case PAL_RGB:
            return (iColor & 0xFF) << 16 | (iColor & 0xFF00) | (iColor >> 16 & 0xFF);
        default:
            return iColor & 0xFFFFFF;
    }
}

KAVPLAT_API ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* ppal) {
    Xlate* xlate = Xlates::instance().find(pxlo);
    if (xlate == nullptr || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE))
        return 0;
    // The device palette is BGR, which has no entries.
    if (iPal == XO_DESTPALETTE)
        return 0;
    const std::vector<ULONG>& entries = xlate->colours;
    if (xlate->xo.iSrcType != PAL_INDEXED && xlate->xo.iSrcType != PAL_BITFIELDS)
        return 0;
    if (ppal == nullptr)
        return ULONG(entries.size());
    const ULONG n = std::min<ULONG>(cPal, ULONG(entries.size()));
    std::memcpy(ppal, entries.data(), n * sizeof(ULONG));
    return n;
}
