// The test seams of the per-pixel conversions (common/test_seam.h): the colour stage's
// tests see which conversion it calls with which transform or adjustment.
#pragma once

#include "cil/cil.h"
#include "common/test_seam.h"

struct CilSeams {
    TestSeam<::cil_ColorToFlatGray> cil_ColorToFlatGray;
    TestSeam<::cil_LCC_Conv_sGray> cil_LCC_Conv_sGray;
    TestSeam<::cil_SGrayToDGray> cil_SGrayToDGray;
    TestSeam<::cil_CST_Conv_sBGR> cil_CST_Conv_sBGR;
    TestSeam<::cil_LCC_Conv_sBGR> cil_LCC_Conv_sBGR;
    TestSeam<::cil_ColorToBlack> cil_ColorToBlack;
};
inline CilSeams g_cilSeams;
