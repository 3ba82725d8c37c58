// Colour-space transforms of three-byte pixels (B, G, R) to sRGB: the white-point and
// gamma presets, disposal, and the per-pixel conversion of matrix and table transforms.
// The per-pixel paths use integers only: 16-bit tone values, 16.16 matrices, 12-bit
// fractions and the 4096-entry output table.
#include <cstdint>
#include <cstring>
#include <utility>

#include "cil/cil_builders.h"
#include "cil/cil_seams.h"

namespace {

constexpr LONG kCornerHigh = 0xFFFF, kCornerLow = 0xEFFF;
// Tone values from which the white correction takes over from the matrix.
constexpr WORD kWhiteCorrectionFrom = 0xF000;
// From this many pixels the matrix path first tabulates its products per byte.
constexpr DWORD kTabulateFrom = 512;

// The four weights of a cell's tetrahedron and its path: the axes (0 R, 1 G, 2 B) in
// decreasing order of their 12-bit fractions. Equal fractions give the node between
// them a weight of 0, so the order of ties does not change a result.
struct l_Tetra {
    int weight[4];
    int axis[3];
};

inline l_Tetra l_tetra(int fR, int fG, int fB) {
    l_Tetra t;
    int a0 = 0, a1 = 1, a2 = 2;
    const int f[3] = {fR, fG, fB};
    if (f[a0] < f[a1])
        std::swap(a0, a1);
    if (f[a1] < f[a2])
        std::swap(a1, a2);
    if (f[a0] < f[a1])
        std::swap(a0, a1);
    t.axis[0] = a0;
    t.axis[1] = a1;
    t.axis[2] = a2;
    t.weight[0] = 4096 - f[a0];
    t.weight[1] = f[a0] - f[a1];
    t.weight[2] = f[a1] - f[a2];
    t.weight[3] = f[a2];
    return t;
}

inline int l_limit12(int64_t v) {
    return v < 0 ? 0 : (v > 4095 ? 4095 : int(v));
}

inline void l_store(BYTE* out, int r, int g, int b) {
    out[0] = XYZ2sRGBTrc[b];
    out[1] = XYZ2sRGBTrc[g];
    out[2] = XYZ2sRGBTrc[r];
}

// The white correction of tone values that are all at least 0xF000: the tetrahedron of
// the eight corners that the 12-bit fractions select.
void l_whiteCorner(const CSTParam* p, int lR, int lG, int lB, BYTE* out) {
    static constexpr int kCornerBit[3] = {1, 2, 4};
    const l_Tetra t = l_tetra(lR & 0xFFF, lG & 0xFFF, lB & 0xFFF);
    int corner[4];
    corner[0] = 0;
    corner[1] = kCornerBit[t.axis[0]];
    corner[2] = corner[1] | kCornerBit[t.axis[1]];
    corner[3] = 7;
    int result[3];
    for (int r = 0; r < 3; ++r) {
        int64_t sum = 0;
        for (int n = 0; n < 4; ++n)
            sum += int64_t(t.weight[n]) * p->corners[corner[n] * 3 + r];
        result[r] = l_limit12(sum >> 16);
    }
    l_store(out, result[0], result[1], result[2]);
}

inline bool l_inWhiteCorrection(const CSTParam* p, int lR, int lG, int lB) {
    return p->whiteCorrection && lR >= kWhiteCorrectionFrom && lG >= kWhiteCorrectionFrom &&
           lB >= kWhiteCorrectionFrom;
}

// One pixel of a matrix transform, as the formulas give it.
void l_matrixPixel(const CSTParam* p, const BYTE* in, BYTE* out) {
    const int lR = p->trc[0][in[2]], lG = p->trc[1][in[1]], lB = p->trc[2][in[0]];
    if (l_inWhiteCorrection(p, lR, lG, lB)) {
        l_whiteCorner(p, lR, lG, lB, out);
        return;
    }
    int result[3];
    for (int r = 0; r < 3; ++r) {
        const LONG* m = p->matrix + r * 3;
        const int64_t sum = int64_t(lR) * (m[0] >> 2) + int64_t(lG) * (m[1] >> 2) + int64_t(lB) * (m[2] >> 2);
        result[r] = l_limit12(sum >> 18);
    }
    l_store(out, result[0], result[1], result[2]);
}

// The matrix path over many pixels: per input channel and byte, the tone value times the
// three matrix columns, so that each output is three lookups, two adds, the shift and
// one lookup in the output table widened over every value the shift can give (limited
// to 0..4095 in advance). Acc is 32-bit when no sum of three products can leave the
// 32-bit range, else 64-bit; both give the results of l_matrixPixel.
template <class Acc> struct l_Products {
    // [input channel R, G, B][byte][output row R, G, B; 1 when the tone value reaches
    // the white correction]
    Acc v[3][256][4];
};

// The lowest and highest sums of one product per input channel over all rows, and
// whether every partial sum fits 32 bits.
struct l_SumRange {
    int64_t lowest = 0, highest = 0;
    bool fits32 = true;
};

l_SumRange l_sumRange(const CSTParam* p) {
    l_SumRange range;
    for (int r = 0; r < 3; ++r) {
        int64_t high = 0, low = 0, positive = 0, negative = 0;
        for (int c = 0; c < 3; ++c) {
            int64_t most = INT64_MIN, least = INT64_MAX;
            for (int byte = 0; byte < 256; ++byte) {
                const int64_t product = int64_t(p->trc[c][byte]) * (p->matrix[r * 3 + c] >> 2);
                most = product > most ? product : most;
                least = product < least ? product : least;
            }
            high += most;
            low += least;
            positive += most > 0 ? most : 0;
            negative += least < 0 ? least : 0;
        }
        range.highest = high > range.highest ? high : range.highest;
        range.lowest = low < range.lowest ? low : range.lowest;
        range.fits32 = range.fits32 && positive <= INT32_MAX && negative >= INT32_MIN;
    }
    return range;
}

// Widest output table the matrix path makes (a wider range only comes from matrices far
// beyond any profile's, which take the per-pixel path).
constexpr int64_t kMaxWidenedOutput = 1 << 20;

// One block: this head, the products of the accumulator it names, then the widened
// output table.
struct l_MatrixTables {
    int64_t first; // the output table's first value (the lowest sum >> 18)
    bool wide;     // 64-bit products
};

template <class Acc> l_Products<Acc>* l_productsOf(l_MatrixTables* tables) {
    return reinterpret_cast<l_Products<Acc>*>(tables + 1);
}

// output[v] for v from the lowest to the highest sum >> 18.
template <class Acc> const BYTE* l_outputOf(l_MatrixTables* tables) {
    return reinterpret_cast<const BYTE*>(l_productsOf<Acc>(tables) + 1) - tables->first;
}

template <class Acc> l_MatrixTables* l_fillTables(const CSTParam* p, const l_SumRange& range) {
    const int64_t first = range.lowest >> 18, last = range.highest >> 18;
    const size_t span = size_t(last - first + 1);
    auto* tables = static_cast<l_MatrixTables*>(
        cil_MAlloc(DWORD(sizeof(l_MatrixTables) + sizeof(l_Products<Acc>) + span)));
    if (tables == nullptr)
        return nullptr;
    tables->first = first;
    tables->wide = sizeof(Acc) == sizeof(int64_t);
    l_Products<Acc>* t = l_productsOf<Acc>(tables);
    for (int c = 0; c < 3; ++c) {
        for (int byte = 0; byte < 256; ++byte) {
            const int64_t tone = p->trc[c][byte];
            for (int r = 0; r < 3; ++r)
                t->v[c][byte][r] = Acc(tone * (p->matrix[r * 3 + c] >> 2));
            t->v[c][byte][3] = tone >= kWhiteCorrectionFrom ? 1 : 0;
        }
    }
    BYTE* widened = reinterpret_cast<BYTE*>(t + 1);
    for (size_t i = 0; i < span; ++i)
        widened[i] = XYZ2sRGBTrc[l_limit12(first + int64_t(i))];
    return tables;
}

// The tables of the transform's matrix and tone curves, or NULL when their sums range
// too wide or memory is short.
l_MatrixTables* l_makeTables(const CSTParam* p) {
    const l_SumRange range = l_sumRange(p);
    if ((range.highest >> 18) - (range.lowest >> 18) >= kMaxWidenedOutput)
        return nullptr;
    return range.fits32 ? l_fillTables<int32_t>(p, range) : l_fillTables<int64_t>(p, range);
}

template <class Acc>
void l_matrixRun(const CSTParam* p, l_MatrixTables* tables, const BYTE* in, BYTE* out, DWORD pixels) {
    const l_Products<Acc>* t = l_productsOf<Acc>(tables);
    const BYTE* output = l_outputOf<Acc>(tables);
    const bool correction = p->whiteCorrection != 0;
    for (DWORD i = 0; i < pixels; ++i, in += 3, out += 3) {
        const BYTE b = in[0], g = in[1], r = in[2];
        const Acc* pr = t->v[0][r];
        const Acc* pg = t->v[1][g];
        const Acc* pb = t->v[2][b];
        if (correction && (pr[3] & pg[3] & pb[3])) {
            l_whiteCorner(p, p->trc[0][r], p->trc[1][g], p->trc[2][b], out);
            continue;
        }
        out[0] = output[(pr[2] + pg[2] + pb[2]) >> 18];
        out[1] = output[(pr[1] + pg[1] + pb[1]) >> 18];
        out[2] = output[(pr[0] + pg[0] + pb[0]) >> 18];
    }
}

// One pixel of a table transform: tetrahedral interpolation in the 17-point table with
// the grid index in the upper 4 bits of each tone value and the fraction in the lower 12.
void l_tablePixel(const CSTParam* p, const BYTE* in, BYTE* out) {
    static constexpr int kStep[3] = {867, 51, 3};
    const int r = p->trc[0][in[2]], g = p->trc[1][in[1]], b = p->trc[2][in[0]];
    const WORD* origin = p->lut + (r >> 12) * kStep[0] + (g >> 12) * kStep[1] + (b >> 12) * kStep[2];
    const l_Tetra t = l_tetra(r & 0xFFF, g & 0xFFF, b & 0xFFF);
    const WORD* node[4];
    node[0] = origin;
    node[1] = node[0] + kStep[t.axis[0]];
    node[2] = node[1] + kStep[t.axis[1]];
    node[3] = node[2] + kStep[t.axis[2]];
    int result[3];
    for (int c = 0; c < 3; ++c) {
        const int sum = t.weight[0] * node[0][c] + t.weight[1] * node[1][c] + t.weight[2] * node[2][c] +
                        t.weight[3] * node[3][c];
        const int v = sum >> 16;
        result[c] = v > 4094 ? 4095 : v;
    }
    l_store(out, result[0], result[1], result[2]);
}

const WORD* l_gammaTable(int gamma) {
    switch (gamma) {
        case 10:
            return gamma10TRC;
        case 14:
            return gamma14TRC;
        case 18:
            return gamma18TRC;
        case 22:
            return gamma22TRC;
        case 26:
            return gamma26TRC;
        default:
            return nullptr;
    }
}

} // namespace

int cil_Create_CST_Param_WpGm(CSTParam* param, int whitePoint, int gamma) {
    if (param == nullptr)
        return -1;
    param->kind = -1;
    param->lut = nullptr;
    param->matrixTables = nullptr;
    param->whiteCorrection = 0;
    const double* const* primaries = nullptr;
    static const double* const k6500[3] = {sRedXYZ, sGreenXYZ, sBlueXYZ};
    static const double* const k5000[3] = {d50RedXYZ, d50GreenXYZ, d50BlueXYZ};
    static const double* const k9300[3] = {k9300RedXYZ, k9300GreenXYZ, k9300BlueXYZ};
    if (whitePoint == 6500)
        primaries = k6500;
    else if (whitePoint == 5000)
        primaries = k5000;
    else if (whitePoint == 9300)
        primaries = k9300;
    const WORD* curve = l_gammaTable(gamma);
    if (primaries == nullptr || curve == nullptr)
        return -1;

    for (auto& trc : param->trc)
        std::memcpy(trc, curve, sizeof trc);
    double matrix[3][3]; // rows X, Y, Z; columns red, green, blue
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix[row][column] = primaries[column][row];
    }
    MakeRGB2sRGBMatrixNoWhiteCorrection(param->matrix, matrix);

    if (whitePoint != 6500) {
        // Without adaptation the device white misses sRGB white; the corners of the
        // top cell of tone values put it back.
        param->whiteCorrection = 1;
        for (int c = 0; c < 8; ++c) {
            const int64_t high[3] = {(c & 1) ? kCornerHigh : kCornerLow, (c & 2) ? kCornerHigh : kCornerLow,
                                     (c & 4) ? kCornerHigh : kCornerLow};
            for (int r = 0; r < 3; ++r) {
                const LONG* m = param->matrix + r * 3;
                const int64_t sum = (m[0] >> 2) * high[0] + (m[1] >> 2) * high[1] + (m[2] >> 2) * high[2];
                param->corners[c * 3 + r] = LONG(sum >> 14);
            }
        }
        for (int r = 0; r < 3; ++r)
            param->corners[7 * 3 + r] = kCornerHigh;
    }
    param->kind = 0;
    MakeMatrixTables(param);
    return 0;
}

void MakeMatrixTables(CSTParam* param) {
    param->matrixTables = l_makeTables(param);
}

int cil_Dispose_CST_Param(CSTParam* param) {
    if (param == nullptr)
        return -1;
    cil_MFree(param->lut);
    param->lut = nullptr;
    cil_MFree(param->matrixTables);
    param->matrixTables = nullptr;
    param->kind = -1;
    param->whiteCorrection = 0;
    return 0;
}

void cil_CST_Conv_sBGR(const CSTParam* param, const BYTE* source, BYTE* destination, DWORD pixels) {
    if (auto hook = g_cilSeams.cil_CST_Conv_sBGR.divert()) [[unlikely]]
        return hook(param, source, destination, pixels);
    const bool matrix = param != nullptr && param->kind == 0;
    const bool table = param != nullptr && param->kind == 1 && param->lut != nullptr;
    if (!matrix && !table) {
        if (source != destination)
            std::memmove(destination, source, size_t(pixels) * 3);
        return;
    }
    if (table) {
        for (DWORD i = 0; i < pixels; ++i)
            l_tablePixel(param, source + size_t(i) * 3, destination + size_t(i) * 3);
        return;
    }
    if (pixels < kTabulateFrom) {
        for (DWORD i = 0; i < pixels; ++i)
            l_matrixPixel(param, source + size_t(i) * 3, destination + size_t(i) * 3);
        return;
    }
    // A transform made without its tables (no memory, or made by hand) tabulates for
    // this call only.
    auto* tables = static_cast<l_MatrixTables*>(param->matrixTables);
    const bool own = tables == nullptr;
    if (own)
        tables = l_makeTables(param);
    if (tables == nullptr) {
        for (DWORD i = 0; i < pixels; ++i)
            l_matrixPixel(param, source + size_t(i) * 3, destination + size_t(i) * 3);
    } else if (tables->wide) {
        l_matrixRun<int64_t>(param, tables, source, destination, pixels);
    } else {
        l_matrixRun<int32_t>(param, tables, source, destination, pixels);
    }
    if (own)
        cil_MFree(tables);
}
