// 3x3 matrix operations in double precision, the inverse CIE L*a*b*, the white
// adaptation to D65 and the 16.16 matrices of presets and profiles.
#include <cmath>
#include <cstring>

#include "cil/cil_builders.h"

namespace {

// v x 65536 truncated toward zero, when that is a finite 32-bit value.
bool l_toFixed16(double v, LONG* out) {
    const double scaled = v * 65536.0;
    if (!std::isfinite(scaled) || scaled <= -2147483649.0 || scaled >= 2147483648.0)
        return false;
    *out = LONG(scaled);
    return true;
}

// The nine products a x b as 16.16 values; false when one does not fit.
bool l_productToFixed16(LONG out[9], const double a[3][3], const double b[3][3]) {
    double product[3][3];
    mulmat33(product, a, b);
    LONG fixed[9];
    for (int i = 0; i < 9; ++i) {
        if (!l_toFixed16(product[i / 3][i % 3], &fixed[i]))
            return false;
    }
    std::memcpy(out, fixed, sizeof fixed);
    return true;
}

double l_cube(double v) {
    return v * v * v;
}

// Inverse of the L*a*b* companding for X' and Z'.
double l_labInverse(double t) {
    return t > 0.206893 ? l_cube(t) : (t - 16.0 / 116.0) / 7.787;
}

// x, y, z chromaticities of an XYZ colour.
void l_chromaticity(const double xyz[3], double out[3]) {
    const double sum = xyz[0] + xyz[1] + xyz[2];
    out[0] = xyz[0] / sum;
    out[1] = xyz[1] / sum;
    out[2] = 1.0 - out[0] - out[1];
}

double l_dot(const double row[3], const double v[3]) {
    return row[0] * v[0] + row[1] * v[1] + row[2] * v[2];
}

} // namespace

double det33(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

double yoinshi33(const double m[3][3], int row, int column) {
    // The minor of the two rows and columns other than (row, column), in their order.
    const int r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
    const int c0 = column == 0 ? 1 : 0, c1 = column == 2 ? 1 : 2;
    const double minor = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    return (row + column) % 2 == 0 ? minor : -minor;
}

int inv33(double out[3][3], const double m[3][3]) {
    const double det = det33(m);
    if (det == 0.0)
        return 0;
    double inverse[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = yoinshi33(m, j, i) / det;
    }
    std::memcpy(out, inverse, sizeof inverse);
    return 1;
}

void mulmat33(double out[3][3], const double a[3][3], const double b[3][3]) {
    double product[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
    std::memcpy(out, product, sizeof product);
}

void mulcoemat33(double out[3][3], const double m[3][3], const double factors[3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = m[i][j] * factors[i];
    }
}

void Lab2XYZ(double L, double a, double b, double Xn, double Yn, double Zn, double* X, double* Y, double* Z) {
    double yPrime, ty;
    if (L < 8.0) {
        yPrime = L * 0.0011070641765103123; // L / 903.29
        ty = 7.787 * yPrime + 16.0 / 116.0;
    } else {
        ty = (L + 16.0) / 116.0;
        yPrime = l_cube(ty);
    }
    const double tx = ty + a * 0.002;
    const double tz = ty - b * 0.005;
    *X = Xn * l_labInverse(tx);
    *Y = Yn * yPrime;
    *Z = Zn * l_labInverse(tz);
}

void MakeXYZ2sRGBFloatMatrix(double out[3][3], double X, double Y, double Z) {
    // P: columns (x, y, 1 - x - y) of the adaptation primaries; Q its inverse.
    const double* primaries[3] = {wtRedxy, wtGreenxy, wtBluexy};
    double p[3][3];
    for (int c = 0; c < 3; ++c) {
        p[0][c] = primaries[c][0];
        p[1][c] = primaries[c][1];
        p[2][c] = 1.0 - primaries[c][0] - primaries[c][1];
    }
    double q[3][3] = {};
    inv33(q, p);

    const double white[3] = {X, Y, Z};
    double w[3], d[3];
    l_chromaticity(white, w);
    l_chromaticity(d65XYZ, d);
    // Each row's response to the target white over its response to the device white,
    // both taken at Y = 1.
    double k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = (l_dot(q[i], d) / d[1]) / (l_dot(q[i], w) / w[1]);

    double adapted[3][3];
    mulcoemat33(adapted, q, k);
    mulmat33(adapted, p, adapted);
    mulmat33(out, XYZ2sRGBMatrix, adapted);
}

void MakeRGB2sRGBMatrixNoWhiteCorrection(LONG out[9], const double primaries[3][3]) {
    // The preset primaries keep every product far inside the 32-bit range.
    l_productToFixed16(out, XYZ2sRGBMatrix, primaries);
}

int MakeRGB2sRGBMatrix(LONG out[9], const double colorants[3][3], double X, double Y, double Z) {
    double adaptation[3][3];
    MakeXYZ2sRGBFloatMatrix(adaptation, X, Y, Z);
    return l_productToFixed16(out, adaptation, colorants) ? 1 : 0;
}
