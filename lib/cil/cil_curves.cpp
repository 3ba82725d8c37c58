// Tone curves and the three-dimensional table of the colour transforms: curves from
// gamma values and tone-curve tags (plain and parametric), the views and curve
// resampling of the 8-bit and 16-bit table tags, tetrahedral interpolation of their
// grids, and the 17-point table of a table transform.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>

#include "cil/cil_builders.h"

namespace {

// The bytes of count values of a stored curve or grid.
template <bool Wide> std::span<const BYTE> l_values(const BYTE* values, size_t count) {
    return {values, Wide ? 2 * count : count};
}

// Value i of a stored curve or grid: big-endian u16, or a byte taken as value x 256; 0
// past their end.
template <bool Wide> double l_entry(std::span<const BYTE> values, size_t i) {
    if constexpr (Wide)
        return kav_u16be(values, 2 * i);
    else
        return i < values.size() ? double(values[i]) * 256.0 : 0.0;
}

// (1 - x) e[n] + x e[n + 1] truncated, for position i of entries targets over
// sourceEntries sources; the two ends take the end values.
template <bool Wide> void l_resample(WORD* out, DWORD entries, const BYTE* sourceBytes, DWORD sourceEntries) {
    if (entries == 0)
        return;
    const std::span<const BYTE> source = l_values<Wide>(sourceBytes, sourceEntries);
    out[0] = WORD(l_entry<Wide>(source, 0));
    if (entries == 1)
        return;
    for (DWORD i = 1; i + 1 < entries; ++i) {
        const uint64_t scaled = uint64_t(i) * (sourceEntries - 1);
        const uint64_t n = scaled / (entries - 1);
        const double x = double(scaled) / double(entries - 1) - double(n);
        out[i] = WORD((1.0 - x) * l_entry<Wide>(source, n) + x * l_entry<Wide>(source, n + 1));
    }
    out[entries - 1] = WORD(l_entry<Wide>(source, sourceEntries - 1));
}

template <bool Wide>
void l_tetrahedral(const BYTE* gridBytes, DWORD points, double c0, double c1, double c2, WORD out[3]) {
    const std::span<const BYTE> grid = l_values<Wide>(gridBytes, size_t(points) * points * points * 3);
    const double coordinates[3] = {c0, c1, c2};
    size_t base[3], step[3];
    double fraction[3];
    const size_t strides[3] = {size_t(points) * points * 3, size_t(points) * 3, 3};
    for (int a = 0; a < 3; ++a) {
        double position = coordinates[a];
        position = position > 0.0 ? (position < 1.0 ? position : 1.0) : 0.0;
        position *= double(points - 1);
        size_t index = size_t(position);
        if (index > points - 1)
            index = points - 1;
        base[a] = index;
        fraction[a] = position - double(index);
        step[a] = index == points - 1 ? 0 : strides[a];
    }
    // The axes in decreasing order of their fractions, chosen as the six tetrahedra of
    // the cell are.
    const double s = fraction[0], t = fraction[1], u = fraction[2];
    int order[3];
    auto setOrder = [&order](int a, int b, int c) {
        order[0] = a;
        order[1] = b;
        order[2] = c;
    };
    if (s >= t) {
        if (u <= t)
            setOrder(0, 1, 2);
        else if (u > s)
            setOrder(2, 0, 1);
        else
            setOrder(0, 2, 1);
    } else {
        if (u >= t)
            setOrder(2, 1, 0);
        else if (u < s)
            setOrder(1, 0, 2);
        else
            setOrder(1, 2, 0);
    }
    const double largest = fraction[order[0]], middle = fraction[order[1]], smallest = fraction[order[2]];
    const size_t n0 = base[0] * strides[0] + base[1] * strides[1] + base[2] * strides[2];
    const size_t n1 = n0 + step[order[0]];
    const size_t n2 = n1 + step[order[1]];
    const size_t n3 = n2 + step[order[2]];
    for (int c = 0; c < 3; ++c) {
        const double v =
            (1.0 - largest) * l_entry<Wide>(grid, n0 + c) + (largest - middle) * l_entry<Wide>(grid, n1 + c) +
            (middle - smallest) * l_entry<Wide>(grid, n2 + c) + smallest * l_entry<Wide>(grid, n3 + c);
        out[c] = WORD(v + 0.5);
    }
}

// Node value of the table: v x 65535 truncated toward zero and limited to 0..65535.
WORD l_nodeValue(double v) {
    const double scaled = v * 65535.0;
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 65535.0 ? 65535 : WORD(scaled);
}

template <bool Wide>
int l_makeTable(CSTParam* param, const LutView* view, double X, double Y, double Z, DWORD pcs) {
    if (param == nullptr || param->lut == nullptr || view == nullptr)
        return 0;
    WORD* outputCurves[3] = {};
    for (auto& curve : outputCurves) {
        curve = static_cast<WORD*>(cil_MAlloc(4096 * sizeof(WORD)));
        if (curve == nullptr) {
            for (WORD* made : outputCurves)
                cil_MFree(made);
            return 0;
        }
    }
    for (int c = 0; c < 3; ++c) {
        l_resample<Wide>(param->trc[c], 256, view->input[c], view->inputEntries);
        l_resample<Wide>(outputCurves[c], 4096, view->output[c], view->outputEntries);
    }
    double adaptation[3][3];
    MakeXYZ2sRGBFloatMatrix(adaptation, X, Y, Z);
    const double whiteScale[3] = {X / d50XYZ[0], Y / d50XYZ[1], Z / d50XYZ[2]};
    const bool lab = pcs == cil_Signature("Lab ");

    for (int i = 0; i < kCilGridPoints; ++i) {
        for (int j = 0; j < kCilGridPoints; ++j) {
            for (int k = 0; k < kCilGridPoints; ++k) {
                WORD v[3];
                l_tetrahedral<Wide>(view->grid, view->gridPoints, i / 16.0, j / 16.0, k / 16.0, v);
                double u[3];
                for (int c = 0; c < 3; ++c)
                    u[c] = outputCurves[c][v[c] >> 4];
                double xyz[3];
                if (lab) {
                    Lab2XYZ(u[0] * 100.0 / 65280.0, u[1] / 256.0 - 128.0, u[2] / 256.0 - 128.0, d50XYZ[0],
                            d50XYZ[1], d50XYZ[2], &xyz[0], &xyz[1], &xyz[2]);
                } else {
                    for (int c = 0; c < 3; ++c)
                        xyz[c] = u[c] / 32768.0;
                }
                for (int c = 0; c < 3; ++c)
                    xyz[c] *= whiteScale[c];
                WORD* node = param->lut + ((i * kCilGridPoints + j) * kCilGridPoints + k) * 3;
                for (int c = 0; c < 3; ++c) {
                    node[c] = l_nodeValue(adaptation[c][0] * xyz[0] + adaptation[c][1] * xyz[1] +
                                          adaptation[c][2] * xyz[2]);
                }
            }
        }
    }
    for (WORD* curve : outputCurves)
        cil_MFree(curve);
    return 1;
}

// Three channels in and out, at least 2 grid points and curve entries, and everything
// inside the tag. curveWidth is the byte width of a value.
int l_view(const BYTE* tag, DWORD size, DWORD headerBytes, DWORD inputEntries, DWORD outputEntries,
           DWORD curveWidth, LutView* view) {
    const DWORD points = tag[10];
    if (tag[8] != 3 || tag[9] != 3 || points < 2 || inputEntries < 2 || outputEntries < 2)
        return 0;
    const uint64_t inputBytes = uint64_t(3) * inputEntries * curveWidth;
    const uint64_t gridBytes = uint64_t(points) * points * points * 3 * curveWidth;
    const uint64_t outputBytes = uint64_t(3) * outputEntries * curveWidth;
    if (headerBytes + inputBytes + gridBytes + outputBytes > size)
        return 0;
    view->inputEntries = inputEntries;
    view->outputEntries = outputEntries;
    view->gridPoints = points;
    const BYTE* p = tag + headerBytes;
    for (auto& curve : view->input) {
        curve = p;
        p += size_t(inputEntries) * curveWidth;
    }
    view->grid = p;
    p += gridBytes;
    for (auto& curve : view->output) {
        curve = p;
        p += size_t(outputEntries) * curveWidth;
    }
    return 1;
}

// A tone-curve value 0 to 1 as a curve entry: limited to 0..1 (a value not above 0,
// also one that is not a number, becomes 0), times 65535, truncated toward zero.
WORD l_curveEntry(double v) {
    if (!(v > 0.0))
        return 0;
    return v >= 1.0 ? 65535 : WORD(v * 65535.0);
}

// Parameters of the parametric curve kinds 0 to 4, four bytes each from offset 12.
constexpr DWORD kParametricParameters[5] = {1, 3, 4, 5, 7};

// base ^ g; a negative base has no real power and counts as 0.
double l_power(double base, double g) {
    return base < 0.0 ? 0.0 : std::pow(base, g);
}

// Y at x of a parametric curve of a kind 1 to 4 with its parameters g, a, b, c, d, e, f.
double l_parametricValue(unsigned kind, const double p[7], double x) {
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    if (kind == 1 || kind == 2) {
        // (a x + b) ^ g from x = -b / a on; with a = 0 that point lies at minus infinity
        // when b > 0, else at plus infinity.
        const bool above = a != 0.0 ? x >= -b / a : b > 0.0;
        const double offset = kind == 2 ? c : 0.0;
        return (above ? l_power(a * x + b, g) : 0.0) + offset;
    }
    if (kind == 3)
        return x >= d ? l_power(a * x + b, g) : c * x;
    return x >= d ? l_power(a * x + b, g) + e : c * x + f;
}

// 256-entry tone curve of a "para" tag: the function kind (u16 at offset 8) and its
// s15.16 parameters from offset 12, evaluated at i / 255 as Gamma2Lut evaluates a gamma
// (kind 0 is a gamma). 0 for a kind above 4 or parameters that run past the tag.
int l_parametricCurve(std::span<const BYTE> tag, WORD out[256]) {
    uint16_t kind = 0;
    if (!kav_get_u16be(tag, 8, &kind) || kind >= std::size(kParametricParameters))
        return 0;
    double p[7] = {};
    for (DWORD n = 0; n < kParametricParameters[kind]; ++n) {
        uint32_t stored = 0;
        if (!kav_get_u32be(tag, 12 + 4 * size_t(n), &stored))
            return 0;
        p[n] = int32_t(stored) / 65536.0;
    }
    if (kind == 0) {
        Gamma2Lut(p[0], out);
        return 1;
    }
    for (int i = 0; i < 256; ++i)
        out[i] = l_curveEntry(l_parametricValue(kind, p, i / 255.0));
    return 1;
}

} // namespace

WORD ReverseEndian16(WORD value) {
    return WORD((value >> 8) | (value << 8));
}

DWORD ReverseEndian32(DWORD value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

void Gamma2Lut(double gamma, WORD out[256]) {
    for (int i = 0; i < 256; ++i)
        out[i] = l_curveEntry(std::pow(i / 255.0, gamma));
}

int TrcTag2Trc(const BYTE* tag, DWORD size, WORD out[256]) {
    if (tag == nullptr || size < 12)
        return 0;
    if (cil_GetU32BE({tag, size}, 0) == cil_Signature("para"))
        return l_parametricCurve({tag, size}, out);
    if (cil_GetU32BE({tag, size}, 0) != cil_Signature("curv"))
        return 0;
    const uint32_t count = cil_GetU32BE({tag, size}, 8);
    if (12 + uint64_t(count) * 2 > size)
        return 0;
    const BYTE* entries = tag + 12;
    const std::span<const BYTE> values = l_values<true>(entries, count);
    if (count == 0) {
        for (int i = 0; i < 256; ++i)
            out[i] = WORD(i * 257);
    } else if (count == 1) {
        Gamma2Lut(kav_u16be(values, 0) / 256.0, out);
    } else if (count == 256) {
        for (int i = 0; i < 256; ++i)
            out[i] = kav_u16be(values, 2 * size_t(i));
    } else {
        l_resample<true>(out, 256, entries, count);
    }
    return 1;
}

int Lut16Type2Mft(const BYTE* tag, DWORD size, LutView* view) {
    if (tag == nullptr || view == nullptr || size < 52 ||
        cil_GetU32BE({tag, size}, 0) != cil_Signature("mft2"))
        return 0;
    return l_view(tag, size, 52, kav_u16be({tag, size}, 48), kav_u16be({tag, size}, 50), 2, view);
}

int Lut8Type2Mft(const BYTE* tag, DWORD size, LutView* view) {
    if (tag == nullptr || view == nullptr || size < 48 ||
        cil_GetU32BE({tag, size}, 0) != cil_Signature("mft1"))
        return 0;
    return l_view(tag, size, 48, 256, 256, 1, view);
}

void MakeLutfromMft16Table(WORD* out, DWORD entries, const BYTE* source, DWORD sourceEntries) {
    l_resample<true>(out, entries, source, sourceEntries);
}

void MakeLutfromMft8Table(WORD* out, DWORD entries, const BYTE* source, DWORD sourceEntries) {
    l_resample<false>(out, entries, source, sourceEntries);
}

void TetraHydraHokanMft16(const BYTE* grid, DWORD points, double c0, double c1, double c2, WORD out[3]) {
    l_tetrahedral<true>(grid, points, c0, c1, c2, out);
}

void TetraHydraHokanMft8(const BYTE* grid, DWORD points, double c0, double c1, double c2, WORD out[3]) {
    l_tetrahedral<false>(grid, points, c0, c1, c2, out);
}

int MakeRGB2sRGBDlutFromLut16(CSTParam* param, const LutView* view, double X, double Y, double Z, DWORD pcs) {
    return l_makeTable<true>(param, view, X, Y, Z, pcs);
}

int MakeRGB2sRGBDlutFromLut8(CSTParam* param, const LutView* view, double X, double Y, double Z, DWORD pcs) {
    return l_makeTable<false>(param, view, X, Y, Z, pcs);
}
