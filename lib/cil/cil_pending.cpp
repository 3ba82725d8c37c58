// The colour transforms as far as this library carries them yet: none can be built,
// and every conversion copies.
#include "cil/cil.h"

#include <cstring>

// Stands in for the colour transforms with fixed results: pixels pass through whatever the
// transform record holds. The two creators of a CSTParam fail and mark the record with kind -1,
// and disposal sets the same mark, while the LCC creators clear their record and report 0 even for
// null. The last three conversions ignore transforms altogether and treat the image as one run of
// lines without padding between them.
int cil_Create_CST_Param_Prof(CSTParam* param, const char*) {
    if (param == nullptr)
        return -1;
    param->kind = -1;
    return -8;
}

int cil_Create_CST_Param_WpGm(CSTParam* param, int, int) {
    if (param != nullptr)
        param->kind = -1;
    return -1;
}

int cil_Dispose_CST_Param(CSTParam* param) {
    if (param == nullptr)
        return -1;
    param->kind = -1;
    return 0;
}

void cil_CST_Conv_sBGR(const CSTParam*, const BYTE* source, BYTE* destination, DWORD pixels) {
    std::memmove(destination, source, size_t(pixels) * 3);
}

int cil_Create_LCC_Param_sBGR(LCCParam* param, int, int, int) {
    if (param != nullptr)
        *param = LCCParam{};
    return 0;
}

int cil_Create_LCC_Param_sGray(LCCGrayParam* param, int, int) {
    if (param != nullptr)
        *param = LCCGrayParam{};
    return 0;
}

void cil_LCC_Conv_sBGR(const LCCParam*, const BYTE* source, BYTE* destination, DWORD pixels) {
    std::memmove(destination, source, size_t(pixels) * 3);
}

void cil_LCC_Conv_sGray(const LCCGrayParam*, const BYTE* source, BYTE* destination, DWORD pixels) {
    std::memmove(destination, source, pixels);
}

void cil_ColorToFlatGray(const BYTE* bgr, BYTE* gray, DWORD pixelsPerLine, DWORD lines) {
    // The product is widened to size_t before multiplying, so a 64-bit build does not wrap it at
    // 32 bits. Gray is the middle byte of each triple: 10, 20, 30 gives 20.
    for (size_t i = 0; i < size_t(pixelsPerLine) * lines; ++i)
        gray[i] = bgr[i * 3 + 1];
}

void cil_SGrayToDGray(const BYTE* gray, BYTE* destination, DWORD countPerLine, DWORD lines) {
    // Inverts each value, so 0 becomes 255 and 200 becomes 55.
    for (size_t i = 0; i < size_t(countPerLine) * lines; ++i)
        destination[i] = BYTE(255 - gray[i]);
}

void cil_ColorToBlack(const BYTE* bgr, BYTE* destination, DWORD pixelsPerLine, DWORD lines) {
    std::memmove(destination, bgr, size_t(pixelsPerLine) * lines * 3);
}
