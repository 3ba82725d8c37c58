// The colour road on the A4 photo page: our transform from a matrix/TRC profile
// (cil_Create_CST_Param_Prof, cil_CST_Conv_sBGR) beside Little CMS's transform from the
// same profile to sRGB (cmsCreateTransform, cmsDoTransform), 8-bit BGR both.
#include <lcms2.h>

#include <cstring>
#include <filesystem>

#include "bench_machine.h"
#include "bench_parts.h"
#include "cil/cil.h"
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

void BM_ColourOurs(benchmark::State& state) {
    const std::vector<uint8_t>& photo = pagePhoto();
    const ProfilePaths& profile = benchProfile();
    std::vector<uint8_t> out(photo.size());
    const DWORD pixels = DWORD(photo.size() / 3);
    bool refused = false;
    for (auto _ : state) {
        CSTParam param;
        std::memset(&param, 0, sizeof param);
        // A transform that cannot be built has kind -1, and the conversion copies.
        refused = cil_Create_CST_Param_Prof(&param, profile.windows.c_str()) != 0;
        cil_CST_Conv_sBGR(&param, photo.data(), out.data(), pixels);
        cil_Dispose_CST_Param(&param);
        benchmark::DoNotOptimize(out.data());
    }
    if (refused)
        state.SetLabel("the profile was refused: the conversion copied");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo.size()));
}

void BM_ColourLcms(benchmark::State& state) {
    const std::vector<uint8_t>& photo = pagePhoto();
    const ProfilePaths& profile = benchProfile();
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

} // namespace

BENCHMARK(BM_ColourOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourLcms)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
