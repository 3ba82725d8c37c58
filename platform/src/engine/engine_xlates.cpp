// Colour translations of the engine, from a source palette into the device's BGR
// palette (0x00RRGGBB, blue in the low byte).
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

struct Xlate {
    XLATEOBJ xo{}; // first: an XLATEOBJ* is the translation's address
    std::vector<ULONG> colours; // indexed: the source colours; bit fields: the masks
    std::vector<ULONG> table;   // indexed: the device colours
};

struct Xlates {
    std::mutex lock;
    std::unordered_set<Xlate*> live;
    ULONG nextUniq = 1;
};
Xlates& xlates() {
    static Xlates* x = new Xlates;
    return *x;
}

Xlate* find_xlate(XLATEOBJ* pxlo) {
    Xlates& x = xlates();
    std::lock_guard<std::mutex> guard(x.lock);
    auto* xlate = reinterpret_cast<Xlate*>(pxlo);
    return x.live.count(xlate) ? xlate : nullptr;
}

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
    Xlates& x = xlates();
    auto* xlate = reinterpret_cast<Xlate*>(pxlo);
    {
        std::lock_guard<std::mutex> guard(x.lock);
        if (x.live.erase(xlate) == 0)
            return;
    }
    delete xlate;
}

XlateHolder xlate_of(USHORT srcType, const std::vector<ULONG>& colours) {
    auto* xlate = new (std::nothrow) Xlate;
    if (xlate == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    XLATEOBJ& xo = xlate->xo;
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
    Xlates& x = xlates();
    std::lock_guard<std::mutex> guard(x.lock);
    xo.iUniq = x.nextUniq++;
    x.live.insert(xlate);
    return XlateHolder(&xo);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    Xlate* xlate = find_xlate(pxlo);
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
    Xlate* xlate = find_xlate(pxlo);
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
