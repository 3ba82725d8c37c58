// Value-style helpers over the engine's FLOATOBJ operations, so that the layout
// formulas read as formulas while every step stays in engine arithmetic.
#pragma once

#include "winapi/engine.h"

// Wraps the engine's in-place FLOATOBJ calls in functions that take their operands by value and
// return the result. An operation changes only its own copy of the left operand, so calls can be
// nested and a caller's values stay as they were. Comparisons come back as bool instead of the
// engine's BOOL.
inline FLOATOBJ lf_long(LONG v) {
    FLOATOBJ f;
    FLOATOBJ_SetLong(&f, v);
    return f;
}
inline FLOATOBJ lf_float(FLOAT v) {
    FLOATOBJ f;
    FLOATOBJ_SetFloat(&f, v);
    return f;
}
// The engine returns the FLOAT as a bit pattern in a LONG, so it is read back through the union; a
// plain conversion would turn 1.0 into 1065353216.
inline FLOAT lf_get(FLOATOBJ f) {
    FLOAT_LONG bits;
    bits.l = FLOATOBJ_GetFloat(&f);
    return bits.e;
}
inline FLOATOBJ lf_add(FLOATOBJ a, FLOATOBJ b) {
    FLOATOBJ_Add(&a, &b);
    return a;
}
inline FLOATOBJ lf_sub(FLOATOBJ a, FLOATOBJ b) {
    FLOATOBJ_Sub(&a, &b);
    return a;
}
inline FLOATOBJ lf_mul(FLOATOBJ a, FLOATOBJ b) {
    FLOATOBJ_Mul(&a, &b);
    return a;
}
inline FLOATOBJ lf_mulLong(FLOATOBJ a, LONG b) {
    FLOATOBJ_MulLong(&a, b);
    return a;
}
inline FLOATOBJ lf_mulFloat(FLOATOBJ a, FLOAT b) {
    FLOATOBJ_MulFloat(&a, b);
    return a;
}
inline FLOATOBJ lf_div(FLOATOBJ a, FLOATOBJ b) {
    FLOATOBJ_Div(&a, &b);
    return a;
}
inline FLOATOBJ lf_divLong(FLOATOBJ a, LONG b) {
    FLOATOBJ_DivLong(&a, b);
    return a;
}
inline FLOATOBJ lf_neg(FLOATOBJ a) {
    FLOATOBJ_Neg(&a);
    return a;
}
inline bool lf_lessThan(FLOATOBJ a, FLOATOBJ b) {
    return FLOATOBJ_LessThan(&a, &b) != FALSE;
}
inline bool lf_greaterThanLong(FLOATOBJ a, LONG b) {
    return FLOATOBJ_GreaterThanLong(&a, b) != FALSE;
}
inline bool lf_lessThanLong(FLOATOBJ a, LONG b) {
    return FLOATOBJ_LessThanLong(&a, b) != FALSE;
}
inline bool lf_isZero(FLOATOBJ a) {
    return FLOATOBJ_EqualLong(&a, 0) != FALSE;
}
inline FLOATOBJ lf_abs(FLOATOBJ a) {
    return lf_lessThanLong(a, 0) ? lf_neg(a) : a;
}
// The fraction is cut off, not rounded: 236.9 gives 236.
inline LONG lf_getLong(FLOATOBJ a) {
    return FLOATOBJ_GetLong(&a);
}
// The sign of a value: -1, 0 or 1.
inline int lf_sign(FLOATOBJ a) {
    return lf_lessThanLong(a, 0) ? -1 : (lf_greaterThanLong(a, 0) ? 1 : 0);
}
