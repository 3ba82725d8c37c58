// The engine's arithmetic: EngMulDiv and the FLOATOBJ operations. Every FLOATOBJ
// operation is one IEEE single-precision operation (the host's float, rounded to
// nearest, no wider intermediate), so results are the same on every host.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "winapi/engine.h"

static_assert(std::numeric_limits<float>::is_iec559, "FLOATOBJ needs IEEE single precision");

KAVPLAT_API INT APIENTRY EngMulDiv(INT a, INT b, INT c) {
    if (c == 0)
        return -1;
    int64_t product = int64_t(a) * int64_t(b);
    // |product| < 2^62, so twice it and |c| still fit.
    int64_t magnitude = product < 0 ? -product : product;
    int64_t divisor = c < 0 ? -int64_t(c) : int64_t(c);
    int64_t quotient = (magnitude + divisor / 2) / divisor;
    bool negative = (product < 0) != (c < 0);
    int64_t result = negative ? -quotient : quotient;
    if (result > std::numeric_limits<INT>::max() || result < std::numeric_limits<INT>::min())
        return -1;
    return static_cast<INT>(result);
}

namespace {

// Volatile stores keep the compiler from fusing two operations into one (a fused
// multiply-add would round once instead of twice).
void store(PFLOATOBJ pf, float value) {
    volatile float rounded = value;
    pf->e = rounded;
}

} // namespace

KAVPLAT_API void APIENTRY FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f) {
    store(pf, f);
}

KAVPLAT_API void APIENTRY FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l) {
    store(pf, static_cast<float>(l));
}

KAVPLAT_API LONG APIENTRY FLOATOBJ_GetLong(PFLOATOBJ pf) {
    float v = pf->e;
    if (std::isnan(v))
        return 0;
    // 2^31 is exact in a float; every float below it in magnitude converts exactly.
    if (v >= 2147483648.0f)
        return std::numeric_limits<LONG>::max();
    if (v < -2147483648.0f)
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v); // truncates toward zero
}

KAVPLAT_API LONG APIENTRY FLOATOBJ_GetFloat(PFLOATOBJ pf) {
    LONG bits;
    std::memcpy(&bits, &pf->e, sizeof bits);
    return bits;
}

KAVPLAT_API void APIENTRY FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1) {
    store(pf, pf->e + pf1->e);
}
KAVPLAT_API void APIENTRY FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f) {
    store(pf, pf->e + f);
}
KAVPLAT_API void APIENTRY FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l) {
    store(pf, pf->e + static_cast<float>(l));
}
KAVPLAT_API void APIENTRY FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1) {
    store(pf, pf->e - pf1->e);
}
KAVPLAT_API void APIENTRY FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f) {
    store(pf, pf->e - f);
}
KAVPLAT_API void APIENTRY FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l) {
    store(pf, pf->e - static_cast<float>(l));
}
KAVPLAT_API void APIENTRY FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1) {
    store(pf, pf->e * pf1->e);
}
KAVPLAT_API void APIENTRY FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f) {
    store(pf, pf->e * f);
}
KAVPLAT_API void APIENTRY FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l) {
    store(pf, pf->e * static_cast<float>(l));
}
KAVPLAT_API void APIENTRY FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1) {
    store(pf, pf->e / pf1->e);
}
KAVPLAT_API void APIENTRY FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f) {
    store(pf, pf->e / f);
}
KAVPLAT_API void APIENTRY FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l) {
    store(pf, pf->e / static_cast<float>(l));
}
KAVPLAT_API void APIENTRY FLOATOBJ_Neg(PFLOATOBJ pf) {
    store(pf, -pf->e);
}

KAVPLAT_API BOOL APIENTRY FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1) {
    return pf->e == pf1->e;
}
KAVPLAT_API BOOL APIENTRY FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l) {
    return pf->e == static_cast<float>(l);
}
KAVPLAT_API BOOL APIENTRY FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1) {
    return pf->e > pf1->e;
}
KAVPLAT_API BOOL APIENTRY FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l) {
    return pf->e > static_cast<float>(l);
}
KAVPLAT_API BOOL APIENTRY FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1) {
    return pf->e < pf1->e;
}
KAVPLAT_API BOOL APIENTRY FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l) {
    return pf->e < static_cast<float>(l);
}
