// Unit conversions of forms and description lengths in the engine's software floating
// point: no processor floating point in the kernel.
#include "winapi/engine.h"
#include "pdev/kernel_services.h"

namespace {

LONG l_mulDiv(LONG v, LONG mul, LONG div) {
    FLOATOBJ f;
    FLOATOBJ_SetLong(&f, v);
    FLOATOBJ_MulLong(&f, mul);
    FLOATOBJ_DivLong(&f, div);
    return FLOATOBJ_GetLong(&f);
}

} // namespace

LONG MicronToPSReal(LONG v) {
    return l_mulDiv(v, 18432, 25400);
}

LONG PSRealToMicron(LONG v) {
    return l_mulDiv(v, 25400, 18432);
}

LONG PSRealToPixel(LONG v, LONG dpi) {
    return l_mulDiv(v, dpi, 18432);
}

ULONG ConvertBpp(ULONG format) {
    switch (format) {
        case BMF_1BPP:
            return 1;
        case BMF_4BPP:
            return 4;
        case BMF_8BPP:
            return 8;
        case BMF_16BPP:
            return 16;
        case BMF_24BPP:
            return 24;
        case BMF_32BPP:
            return 32;
        default:
            return 0;
    }
}
