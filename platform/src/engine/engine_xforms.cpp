// Transforms of the engine: the world-to-device transform of a drawing call.
#include <cmath>

#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

struct Xform {
    // Every exported function here starts from this address: LiveSet's find turns the XFORMOBJ*
    // back into its Xform, and a pointer it does not find makes the call fail.
    XFORMOBJ xo{}; // first: an XFORMOBJ* is the transform's address
    ULONG uniq = 0;
    XFORML m{};
};

using Xforms = LiveSet<Xform>;

// Tests run from the most general class down, so the first hit wins: a matrix scaling by 2 with an
// offset of 5 is GX_SCALE, and GX_OFFSET needs both factors to be exactly 1.
ULONG complexity(const XFORML& m) {
    if (m.eM12 != 0 || m.eM21 != 0)
        return GX_GENERAL;
    if (m.eM11 != 1 || m.eM22 != 1)
        return GX_SCALE;
    return m.eDx != 0 || m.eDy != 0 ? GX_OFFSET : GX_IDENTITY;
}

LONG rounded(double v) {
    // The range test is negated so that NaN fails it too and gives the lowest LONG; values beyond
    // the range clamp to the nearest end. Inside it lround takes halves away from zero: 2.5 gives
    // 3 and -2.5 gives -3.
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? 0x7FFFFFFF : LONG(0x80000000);
    return LONG(std::lround(v));
}

} // namespace

void XformDeleter::operator()(XFORMOBJ* pxo) const {
    Xforms::instance().destroy(pxo);
}

XformHolder xform_of(const XFORML& m) {
    Xform* xform = Xforms::instance().make();
    if (xform == nullptr)
        return nullptr;
    // The matrix is copied, so the caller's may change or go away afterwards; the holder returned
    // below destroys the transform through XformDeleter.
    xform->m = m;
    return XformHolder(&xform->xo);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    Xform* xform = Xforms::instance().find(pxo);
    if (xform == nullptr)
        return DDI_ERROR;
    // The output is optional: with a null pointer the caller still learns the class of the
    // transform.
    if (pxform)
        *pxform = xform->m;
    return complexity(xform->m);
}

KAVPLAT_API ULONG APIENTRY XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo) {
    Xform* xform = Xforms::instance().find(pxo);
    if (xform == nullptr)
        return DDI_ERROR;
    if (pxfo) {
        const XFORML& m = xform->m;
        *pxfo = FLOATOBJ_XFORM{{m.eM11}, {m.eM12}, {m.eM21}, {m.eM22}, {m.eDx}, {m.eDy}};
    }
    return complexity(xform->m);
}

KAVPLAT_API BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                               PVOID pvOut) {
    Xform* xform = Xforms::instance().find(pxo);
    // No points with null arrays is a valid call that changes nothing.
    if (xform == nullptr || iMode > XF_INV_FXTOL || (cPoints != 0 && (pvIn == nullptr || pvOut == nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const XFORML& m = xform->m;
    double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, dx = m.eDx, dy = m.eDy;
    const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
    if (inverse) {
        const double det = a * d - b * c;
        if (det == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The inverse offset is the forward one taken back through the inverse matrix. With scale
        // 2 and dx 10, ia is 0.5 and idx is -5, so device 30 returns to 15 - 5 = 10.
        const double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
        a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
    }
    // FIX values count sixteenths: an input of 24 stands for 1.5. Output is multiplied before
    // rounding, so 4.5 becomes 72 and keeps its fraction.
    const double in = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0; // FIX input
    const double out = iMode == XF_LTOFX ? 16.0 : 1.0;        // FIX output
    // POINTL and POINTFIX have the same layout; in and out may be the same array.
    const auto* src = static_cast<const POINTL*>(pvIn);
    auto* dst = static_cast<POINTL*>(pvOut);
    for (ULONG i = 0; i < cPoints; ++i) {
        // Both coordinates are read before the point is stored; otherwise an in-place call would
        // compute y from the new x.
        const double x = src[i].x * in, y = src[i].y * in;
        dst[i] = POINTL{rounded((x * a + y * c + dx) * out), rounded((x * b + y * d + dy) * out)};
    }
    return TRUE;
}
