// The pieces the colour transforms are built from: the constant tables, the profile
// reader's memory and file helpers, the 3x3 matrix operations, the tone-curve and table
// builders and the white adaptation. All floating-point work of the colour transforms
// happens here, once per transform.
#pragma once

#include <span>

#include "byte_order.h"
#include "cil/cil.h"

// Primaries (X, Y, Z) of the white-point presets.
extern const double sRedXYZ[3], sGreenXYZ[3], sBlueXYZ[3];             // 6500 K
extern const double d50RedXYZ[3], d50GreenXYZ[3], d50BlueXYZ[3];       // 5000 K
extern const double k9300RedXYZ[3], k9300GreenXYZ[3], k9300BlueXYZ[3]; // 9300 K
extern const double d50XYZ[3]; // connection-space white of the table builder
extern const double d65XYZ[3]; // target white of the white adaptation
extern const double XYZ2sRGBMatrix[3][3];
// Chromaticities (x, y) of the primaries of the adaptation space.
extern const double wtRedxy[2], wtGreenxy[2], wtBluexy[2];
// Tone curves of the gamma presets: entry i = (i / 255) ^ gamma x 65535, rounded.
extern const WORD gamma10TRC[256], gamma14TRC[256], gamma18TRC[256], gamma22TRC[256], gamma26TRC[256];
// Output table: entry i = the sRGB transfer function of i / 4095, times 255, rounded.
extern const BYTE XYZ2sRGBTrc[4096];

// A big-endian u32 at offset of a profile's bytes (0 past their end), and a
// four-character code as such a u32.
inline DWORD cil_GetU32BE(std::span<const BYTE> bytes, size_t offset) {
    uint32_t v = 0;
    return kav_get_u32be(bytes, offset, &v) ? v : 0;
}
constexpr DWORD cil_Signature(const char (&s)[5]) {
    return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | BYTE(s[3]);
}

// Results of cil_Create_CST_Param_Prof.
enum {
    CIL_PROF_OK = 0,
    CIL_PROF_NO_RECORD = -1,
    CIL_PROF_OPEN_FAILED = -2,
    CIL_PROF_READ_FAILED = -3, // also a header shorter than 132 bytes, or data past the file
    CIL_PROF_CLOSE_FAILED = -4,
    CIL_PROF_NOT_ICC = -5,    // no "acsp"
    CIL_PROF_WRONG_KIND = -6, // not "RGB ", or neither "scnr" nor "mntr" with "XYZ "
    CIL_PROF_UNUSABLE = -7,   // connection space, or the tags needed missing or malformed
    CIL_PROF_NO_MEMORY = -8,
};
// Largest profile file the reader takes.
constexpr DWORD kCilMaxProfileBytes = 16 * 1024 * 1024;

// Number of nodes per axis of a transform's table, and the table's size.
constexpr int kCilGridPoints = 17;
constexpr DWORD kCilLutBytes = kCilGridPoints * kCilGridPoints * kCilGridPoints * 3 * sizeof(WORD);
static_assert(kCilLutBytes == 29478);

// Zero-filled global memory kept locked for the block's life, or NULL; cil_MFree
// ignores NULL.
void* cil_MAlloc(DWORD size);
void cil_MFree(void* block);
// Reads up to size bytes, looping until the size or the end of the file: the bytes read,
// or -1 when a read fails.
long huge_read(HANDLE file, void* buffer, DWORD size);

WORD ReverseEndian16(WORD value);
DWORD ReverseEndian32(DWORD value);

// 3x3 matrices of doubles, [row][column].
double det33(const double m[3][3]);
// Signed cofactor at (row, column).
double yoinshi33(const double m[3][3], int row, int column);
// out = inverse of m: 1, or 0 for a zero determinant (out untouched).
int inv33(double out[3][3], const double m[3][3]);
// out = a x b (out may be a or b).
void mulmat33(double out[3][3], const double a[3][3], const double b[3][3]);
// out = row i of m times factor i (out may be m).
void mulcoemat33(double out[3][3], const double m[3][3], const double factors[3]);

// Inverse CIE 1976 L*a*b* with the white (Xn, Yn, Zn).
void Lab2XYZ(double L, double a, double b, double Xn, double Yn, double Zn, double* X, double* Y, double* Z);

// The matrix that takes XYZ of a device whose white is (X, Y, Z) to linear sRGB, adapted
// to the D65 white.
void MakeXYZ2sRGBFloatMatrix(double out[3][3], double X, double Y, double Z);
// 16.16 matrix of the presets: XYZ2sRGBMatrix x primaries (rows X, Y, Z; columns
// red, green, blue), without adaptation.
void MakeRGB2sRGBMatrixNoWhiteCorrection(LONG out[9], const double primaries[3][3]);
// 16.16 matrix of a profile: adaptation matrix of the white times the colorant matrix.
// 1, or 0 when a product is not finite or leaves the 32-bit range.
int MakeRGB2sRGBMatrix(LONG out[9], const double colorants[3][3], double X, double Y, double Z);

// 256-entry tone curve of a gamma: entry i = (i / 255) ^ gamma limited to 0..1, x 65535,
// truncated.
void Gamma2Lut(double gamma, WORD out[256]);
// 256-entry tone curve of a tone-curve tag of size bytes: type "curv" (count at offset 8,
// u16 entries from 12) or "para" (function kind 0 to 4 at offset 8, its s15.16 parameters
// g, a, b, c, d, e, f from 12, as many as the kind has: 1, 3, 4, 5, 7). 1, or 0 when the
// tag is neither, a parametric kind is above 4, or entries or parameters run past size.
int TrcTag2Trc(const BYTE* tag, DWORD size, WORD out[256]);

// A table tag ("mft1" 8-bit, "mft2" 16-bit) read in place: entry counts, grid points and
// the positions of the curves and of the grid inside the tag's bytes. 16-bit values are
// big-endian as stored.
struct LutView {
    DWORD inputEntries;    // entries of each input curve
    DWORD outputEntries;   // entries of each output curve
    DWORD gridPoints;      // nodes per axis of the grid
    const BYTE* input[3];  // input curves R, G, B
    const BYTE* output[3]; // output curves
    const BYTE* grid;      // points^3 nodes of three values, first input channel slowest
};
// Views of a table tag of size bytes (tag points at the tag's type signature). 1, or 0
// when the tag is not three channels in and out, has fewer than 2 grid points or curve
// entries, or its curves and grid run past size.
int Lut16Type2Mft(const BYTE* tag, DWORD size, LutView* view);
int Lut8Type2Mft(const BYTE* tag, DWORD size, LutView* view);

// Linear resampling of a curve of sourceEntries values (>= 2; big-endian u16, or bytes
// taken as value x 256) to entries values.
void MakeLutfromMft16Table(WORD* out, DWORD entries, const BYTE* source, DWORD sourceEntries);
void MakeLutfromMft8Table(WORD* out, DWORD entries, const BYTE* source, DWORD sourceEntries);

// Tetrahedral interpolation of a grid of points^3 nodes at coordinates 0 to 1.
void TetraHydraHokanMft16(const BYTE* grid, DWORD points, double c0, double c1, double c2, WORD out[3]);
void TetraHydraHokanMft8(const BYTE* grid, DWORD points, double c0, double c1, double c2, WORD out[3]);

// Fill the transform's (allocated) table from a table tag: tone curves from the input
// curves, each node through the grid, the output curves, the connection space (pcs, a
// four-character code) and the white adaptation of the profile white. 1, or 0 without
// memory.
int MakeRGB2sRGBDlutFromLut16(CSTParam* param, const LutView* view, double X, double Y, double Z, DWORD pcs);
int MakeRGB2sRGBDlutFromLut8(CSTParam* param, const LutView* view, double X, double Y, double Z, DWORD pcs);

// The matrix path's tables of a matrix transform into param->matrixTables (left NULL
// without memory, or for sums too wide to tabulate).
void MakeMatrixTables(CSTParam* param);
