// The colour road on the A4 photo page: our transform from a profile
// (cil_Create_CST_Param_Prof, cil_CST_Conv_sBGR) beside Little CMS's transform from the
// same profile to sRGB (cmsCreateTransform, cmsDoTransform), 8-bit BGR both, on two
// profiles: the benchmark's own matrix/TRC profile and colord's version-4 sRGB profile
// with parametric tone curves, as a user picks it. Beside the speed, the accuracy of our
// 8-bit output on the page's pixels against Little CMS in double precision, split into
// the part our transform's own model gives (its white adaptation, computed in double
// precision) and the part its integer arithmetic adds. A profile our reader refuses
// gives no figures (the stage would only copy), and a line says so.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_machine.h"
#include "bench_parts.h"
#include "cil/cil_builders.h"
#include "figures.h"
#include "photo.h"

namespace kavbench {

const ProfilePaths& benchProfile() {
    static const ProfilePaths paths = [] {
        ProfilePaths p;
        p.windows = "C:\\Windows\\System32\\spool\\drivers\\color\\kavbench-srgb.icc";
        p.host = hostPath(u"C:\\Windows\\System32\\spool\\drivers\\color\\kavbench-srgb.icc");
        std::filesystem::create_directories(std::filesystem::path(p.host).parent_path());
        writeFile(p.host, makeMatrixTrcProfile());
        return p;
    }();
    return paths;
}

namespace {

constexpr char kColordSrgb[] = "/usr/share/color/icc/colord/sRGB.icc";

// colord's sRGB profile copied into the machine's colour folder; an empty host path
// when the host has none.
const ProfilePaths& colordProfile() {
    static const ProfilePaths paths = [] {
        ProfilePaths p;
        std::vector<uint8_t> bytes;
        if (!readFile(kColordSrgb, bytes))
            return p;
        p.windows = "C:\\Windows\\System32\\spool\\drivers\\color\\kavbench-colord-srgb.icc";
        p.host = hostPath(u"C:\\Windows\\System32\\spool\\drivers\\color\\kavbench-colord-srgb.icc");
        std::filesystem::create_directories(std::filesystem::path(p.host).parent_path());
        if (!writeFile(p.host, bytes))
            p.host.clear();
        return p;
    }();
    return paths;
}

// The lines that say why figures are missing, printed before the figures.
std::vector<std::string>& notes() {
    static std::vector<std::string> all;
    return all;
}

void note(const std::string& line) {
    if (std::find(notes().begin(), notes().end(), line) == notes().end())
        notes().push_back(line);
}

// The page's distinct colours (B, G, R) and how many pixels have each: the accuracy is
// weighed by the page's pixels but each colour is converted once.
struct PageColours {
    std::vector<uint8_t> bgr;
    std::vector<uint32_t> count;
    uint64_t pixels = 0;
};

const PageColours& pageColours() {
    static const PageColours colours = [] {
        const std::vector<uint8_t>& photo = pagePhoto();
        std::vector<uint32_t> counts(size_t(1) << 24);
        for (size_t i = 0; i + 3 <= photo.size(); i += 3)
            ++counts[size_t(photo[i]) << 16 | size_t(photo[i + 1]) << 8 | photo[i + 2]];
        PageColours c;
        for (size_t v = 0; v < counts.size(); ++v) {
            if (counts[v] == 0)
                continue;
            c.bgr.insert(c.bgr.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
            c.count.push_back(counts[v]);
            c.pixels += counts[v];
        }
        return c;
    }();
    return colours;
}

// The sRGB transfer function of a linear value limited to 0..1, times 255: the function
// of our transform's output table, without its 12-bit steps.
double l_encode(double linear) {
    const double x = std::clamp(linear, 0.0, 1.0);
    return 255.0 * (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055);
}

// The Bradford adaptation (Little CMS's) from the white to our target white d65XYZ.
void l_bradford(double out[3][3], const double white[3]) {
    static const double kCone[3][3] = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    double inverse[3][3], from[3], to[3];
    inv33(inverse, kCone);
    for (int i = 0; i < 3; ++i) {
        from[i] = kCone[i][0] * white[0] + kCone[i][1] * white[1] + kCone[i][2] * white[2];
        to[i] = kCone[i][0] * d65XYZ[0] + kCone[i][1] * d65XYZ[1] + kCone[i][2] * d65XYZ[2];
    }
    const double gains[3] = {to[0] / from[0], to[1] / from[1], to[2] / from[2]};
    double scaled[3][3];
    mulcoemat33(scaled, kCone, gains);
    mulmat33(out, inverse, scaled);
}

// Our matrix transform of a profile in double precision: the profile's tone curves
// (evaluated by Little CMS), its colorants scaled to its white and the white adaptation
// of our transform (MakeXYZ2sRGBFloatMatrix), or Bradford's in its place, as doubles, the
// output unrounded. False when the profile lacks the tags.
struct DoubleModel {
    double tone[3][256]; // R, G, B
    double matrix[3][3]; // rows R, G, B of linear sRGB; columns R, G, B
    bool make(cmsHPROFILE profile, bool bradford);
    void apply(const uint8_t* bgr, double out[3]) const; // out B, G, R, 0..255
};

bool DoubleModel::make(cmsHPROFILE profile, bool bradford) {
    static const cmsTagSignature kTrc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    static const cmsTagSignature kXyz[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                            cmsSigBlueColorantTag};
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    if (white == nullptr)
        return false;
    double colorants[3][3]; // rows X, Y, Z; columns R, G, B
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kTrc[c]));
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kXyz[c]));
        if (curve == nullptr || xyz == nullptr)
            return false;
        for (int v = 0; v < 256; ++v)
            tone[c][v] = double(cmsEvalToneCurveFloat(curve, cmsFloat32Number(v / 255.0)));
        colorants[0][c] = xyz->X;
        colorants[1][c] = xyz->Y;
        colorants[2][c] = xyz->Z;
    }
    // As the profile reader does: each row scaled so that (1, 1, 1) is the white.
    const double w[3] = {white->X, white->Y, white->Z};
    for (int row = 0; row < 3; ++row) {
        const double sum = colorants[row][0] + colorants[row][1] + colorants[row][2];
        for (double& v : colorants[row])
            v *= w[row] / sum;
    }
    double adaptation[3][3];
    if (bradford) {
        double cone[3][3];
        l_bradford(cone, w);
        mulmat33(adaptation, XYZ2sRGBMatrix, cone);
    } else {
        MakeXYZ2sRGBFloatMatrix(adaptation, w[0], w[1], w[2]);
    }
    mulmat33(matrix, adaptation, colorants);
    return true;
}

void DoubleModel::apply(const uint8_t* bgr, double out[3]) const {
    const double in[3] = {tone[0][bgr[2]], tone[1][bgr[1]], tone[2][bgr[0]]};
    for (int r = 0; r < 3; ++r)
        out[2 - r] = l_encode(matrix[r][0] * in[0] + matrix[r][1] * in[1] + matrix[r][2] * in[2]);
}

// Maximum and mean of absolute differences per channel B, G, R, weighed by pixels.
struct Differences {
    double max[3] = {};
    double sum[3] = {};
    void add(const double a[3], const double b[3], uint32_t pixels) {
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(a[c] - b[c]);
            max[c] = std::max(max[c], d);
            sum[c] += d * pixels;
        }
    }
    void figures(const std::string& prefix, uint64_t pixels, bool means) const {
        static const char kChannel[3] = {'b', 'g', 'r'};
        for (int c = 0; c < 3; ++c)
            setFigure(prefix + "max_diff_" + kChannel[c], max[c]);
        for (int c = 0; means && c < 3; ++c)
            setFigure(prefix + "mean_diff_" + kChannel[c], sum[c] / double(pixels));
    }
};

// Little CMS's transform of the profile to its sRGB, perceptual intent, no flags.
cmsHTRANSFORM l_lcmsTransform(cmsHPROFILE input, cmsUInt32Number format) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(input, format, srgb, format, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    return t;
}

// The accuracy figures of a profile (prefix "colour_" or "colour_NAME_"), once a run:
// over the page's pixels, our 8-bit output against Little CMS in double precision
// (max_diff, mean_diff), our model in double precision against the same (model_:
// what the model accounts for), that model with Bradford's adaptation in place of ours
// (bradford_model_: what is left when the white is adapted as Little CMS adapts it), our
// 8-bit output against our model (arith_: what the integer arithmetic adds), and on the
// gray ramp our output against Little CMS's 8-bit transform (gray_vs_lcms8_max_diff).
void accuracyFigures(const std::string& prefix, const CSTParam& ours, const ProfilePaths& profile) {
    static std::vector<std::string> done;
    if (std::find(done.begin(), done.end(), prefix) != done.end())
        return;
    done.push_back(prefix);
    cmsHPROFILE input = cmsOpenProfileFromFile(profile.host.c_str(), "r");
    cmsHTRANSFORM exact = input != nullptr ? l_lcmsTransform(input, TYPE_BGR_DBL) : nullptr;
    cmsHTRANSFORM eight = input != nullptr ? l_lcmsTransform(input, TYPE_BGR_8) : nullptr;
    DoubleModel model, bradford;
    const bool modelled =
        input != nullptr && ours.kind == 0 && model.make(input, false) && bradford.make(input, true);
    if (exact == nullptr || eight == nullptr) {
        note(prefix + "*: accuracy withheld: Little CMS refused the profile");
    } else {
        const PageColours& page = pageColours();
        Differences total, adaptation, arithmetic, rest;
        constexpr size_t kChunk = 1 << 16;
        std::vector<uint8_t> converted(kChunk * 3);
        std::vector<double> in(kChunk * 3), reference(kChunk * 3);
        const size_t colours = page.count.size();
        for (size_t first = 0; first < colours; first += kChunk) {
            const size_t n = std::min(kChunk, colours - first);
            const uint8_t* bgr = page.bgr.data() + first * 3;
            cil_CST_Conv_sBGR(&ours, bgr, converted.data(), DWORD(n));
            for (size_t i = 0; i < n * 3; ++i)
                in[i] = bgr[i] / 255.0;
            cmsDoTransform(exact, in.data(), reference.data(), cmsUInt32Number(n));
            for (size_t i = 0; i < n; ++i) {
                const double ours8[3] = {double(converted[i * 3]), double(converted[i * 3 + 1]),
                                         double(converted[i * 3 + 2])};
                double lcms[3];
                for (int c = 0; c < 3; ++c)
                    lcms[c] = 255.0 * std::clamp(reference[i * 3 + c], 0.0, 1.0);
                const uint32_t pixels = page.count[first + i];
                total.add(ours8, lcms, pixels);
                if (modelled) {
                    double exactOurs[3];
                    model.apply(bgr + i * 3, exactOurs);
                    adaptation.add(exactOurs, lcms, pixels);
                    arithmetic.add(ours8, exactOurs, pixels);
                    double exactBradford[3];
                    bradford.apply(bgr + i * 3, exactBradford);
                    rest.add(exactBradford, lcms, pixels);
                }
            }
        }
        total.figures(prefix, page.pixels, true);
        if (modelled) {
            adaptation.figures(prefix + "model_", page.pixels, true);
            arithmetic.figures(prefix + "arith_", page.pixels, false);
            rest.figures(prefix + "bradford_model_", page.pixels, false);
        } else {
            note(prefix + "model_*, " + prefix + "arith_* and " + prefix +
                 "bradford_model_*: withheld: not a matrix transform");
        }
        std::vector<uint8_t> gray, gray8(256 * 3), grayOurs(256 * 3);
        for (int v = 0; v < 256; ++v)
            gray.insert(gray.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
        cmsDoTransform(eight, gray.data(), gray8.data(), 256);
        cil_CST_Conv_sBGR(&ours, gray.data(), grayOurs.data(), 256);
        int grayMax = 0;
        for (size_t i = 0; i < gray.size(); ++i)
            grayMax = std::max(grayMax, std::abs(int(gray8[i]) - int(grayOurs[i])));
        setFigure(prefix + "gray_vs_lcms8_max_diff", grayMax);
    }
    if (eight != nullptr)
        cmsDeleteTransform(eight);
    if (exact != nullptr)
        cmsDeleteTransform(exact);
    if (input != nullptr)
        cmsCloseProfile(input);
}

// Our transform of the profile, made and disposed in each iteration, converting the
// page at once or line by line; the accuracy figures are computed before the first
// timed iteration. A refused profile ends the benchmark with an error, so that its
// figures are withheld.
void l_ours(benchmark::State& state, const ProfilePaths& profile, const std::string& prefix, bool byLine) {
    if (profile.host.empty()) {
        note(prefix + "*: withheld: " + kColordSrgb + " is not installed (colord-data)");
        state.SkipWithError("the profile is not installed");
        return;
    }
    const std::vector<uint8_t>& photo = pagePhoto();
    std::vector<uint8_t> out(photo.size());
    {
        CSTParam param{};
        const int result = cil_Create_CST_Param_Prof(&param, profile.windows.c_str());
        if (result != 0) {
            cil_Dispose_CST_Param(&param);
            note(prefix + "*: withheld: our reader refused the profile (result " + std::to_string(result) +
                 "), so the colour stage would only copy");
            state.SkipWithError("the profile was refused: the conversion only copies");
            return;
        }
        if (!byLine)
            accuracyFigures(prefix, param, profile);
        cil_Dispose_CST_Param(&param);
    }
    const DWORD pixels = DWORD(photo.size() / 3);
    for (auto _ : state) {
        CSTParam param{};
        cil_Create_CST_Param_Prof(&param, profile.windows.c_str());
        if (byLine) {
            for (size_t line = 0; line < kPageHeight; ++line)
                cil_CST_Conv_sBGR(&param, photo.data() + line * kPageWidth * 3,
                                  out.data() + line * kPageWidth * 3, kPageWidth);
        } else {
            cil_CST_Conv_sBGR(&param, photo.data(), out.data(), pixels);
        }
        cil_Dispose_CST_Param(&param);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo.size()));
}

void l_lcms(benchmark::State& state, const ProfilePaths& profile) {
    if (profile.host.empty()) {
        state.SkipWithError("the profile is not installed");
        return;
    }
    const std::vector<uint8_t>& photo = pagePhoto();
    std::vector<uint8_t> out(photo.size());
    const cmsUInt32Number pixels = cmsUInt32Number(photo.size() / 3);
    for (auto _ : state) {
        cmsHPROFILE input = cmsOpenProfileFromFile(profile.host.c_str(), "r");
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            input != nullptr ? cmsCreateTransform(input, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0)
                             : nullptr;
        if (transform == nullptr) {
            state.SkipWithError("Little CMS refused the profile");
            break;
        }
        cmsDoTransform(transform, photo.data(), out.data(), pixels);
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(input);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo.size()));
}

void BM_ColourOurs(benchmark::State& state) {
    l_ours(state, benchProfile(), "colour_", false);
}

void BM_ColourOursByLine(benchmark::State& state) {
    l_ours(state, benchProfile(), "colour_", true);
}

void BM_ColourLcms(benchmark::State& state) {
    l_lcms(state, benchProfile());
}

void BM_ColourOursColordSrgb(benchmark::State& state) {
    l_ours(state, colordProfile(), "colour_colord_srgb_", false);
}

void BM_ColourLcmsColordSrgb(benchmark::State& state) {
    l_lcms(state, colordProfile());
}

} // namespace

void printColourNotes() {
    for (const std::string& line : notes())
        std::printf("colour: %s\n", line.c_str());
    std::fflush(stdout);
}

BENCHMARK(BM_ColourOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOursByLine)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourLcms)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOursColordSrgb)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourLcmsColordSrgb)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
