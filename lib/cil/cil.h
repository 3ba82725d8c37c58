// Colour transforms and adjustments of three-byte pixels (byte order B, G, R): a
// device-RGB to sRGB transform from an ICC profile or a white-point and gamma preset,
// brightness, contrast and saturation adjustments, and the small conversions to gray,
// inverted gray and black. Integer arithmetic per pixel; floating point only while a
// transform is built.
#pragma once

#include "winapi/windows.h"

struct CSTParam {
    // Input tone curves R, G, B: 16-bit linear values; for the table kind the upper 4 bits
    // are the grid index and the lower 12 the fraction.
    WORD trc[3][256];
    LONG matrix[9]; // 16.16, row-major: rows output R, G, B; columns input R, G, B
    WORD* lut;      // 17 x 17 x 17 nodes of linear sRGB R, G, B (29,478 bytes), or NULL
    int kind;       // -1 none, 0 matrix, 1 table
    int whiteCorrection;
    LONG corners[24]; // eight corners of output R, G, B (presets of 5000 and 9300 K)
    // The matrix path's per-byte products and output table, made with a matrix transform
    // and freed by cil_Dispose_CST_Param (NULL without memory for them: each conversion
    // then makes its own). The tone curves and the matrix stay as they were made.
    void* matrixTables;
};

struct LCCParam {
    LONG m[9]; // 16.16
    LONG o[3]; // 16.16
};

struct LCCGrayParam {
    LONG factor; // 16.16
    LONG offset; // 16.16
};

// Profile: 0, or -1 no record, -2 cannot open, -3 read or seek, -4 close, -5 no "acsp",
// -6 colour space or class, -7 connection space or tags missing, -8 no memory.
int cil_Create_CST_Param_Prof(CSTParam* param, const char* profilePath);
// White point 5000 / 6500 / 9300, gamma 10 / 14 / 18 / 22 / 26 tenths: 0; else -1.
int cil_Create_CST_Param_WpGm(CSTParam* param, int whitePoint, int gamma);
int cil_Dispose_CST_Param(CSTParam* param);
// A null transform or kind -1 copies.
void cil_CST_Conv_sBGR(const CSTParam* param, const BYTE* source, BYTE* destination, DWORD pixels);

// Each value is limited to -100..100: 0, or -1 without a record.
int cil_Create_LCC_Param_sBGR(LCCParam* param, int brightness, int saturation, int contrast);
int cil_Create_LCC_Param_sGray(LCCGrayParam* param, int brightness, int contrast);
// Null parameters copy.
void cil_LCC_Conv_sBGR(const LCCParam* param, const BYTE* source, BYTE* destination, DWORD pixels);
void cil_LCC_Conv_sGray(const LCCGrayParam* param, const BYTE* source, BYTE* destination, DWORD pixels);

void cil_ColorToFlatGray(const BYTE* bgr, BYTE* gray, DWORD pixelsPerLine, DWORD lines);
// 255 - v.
void cil_SGrayToDGray(const BYTE* gray, BYTE* destination, DWORD countPerLine, DWORD lines);
// White stays white, every other pixel becomes black.
void cil_ColorToBlack(const BYTE* bgr, BYTE* destination, DWORD pixelsPerLine, DWORD lines);
