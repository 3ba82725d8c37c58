// Fuzz entry of a colour profile as the spooler side reads it for the colour pipeline:
// the input is the profile file, read by cil_Create_CST_Param_Prof from the machine's
// colour folder. A profile is either refused with a profile error, leaving an empty
// transform, or becomes a matrix or table transform that converts every kind of pixel.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cil/cil_builders.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kCilMaxProfileBytes || !kav_fuzz::machineRoot())
        return 0;
    static const char kPath[] = "C:\\Windows\\System32\\spool\\drivers\\color\\fuzz.icm";
    static const std::string host =
        kav_fuzz::hostPath(u"C:\\Windows\\System32\\spool\\drivers\\color\\fuzz.icm");
    kav_fuzz::writeHostFile(host, std::span<const uint8_t>(data, size));
    CSTParam param{};
    const int result = cil_Create_CST_Param_Prof(&param, kPath);
    if (result != 0) {
        if (result > 0 || result < CIL_PROF_NO_MEMORY || param.kind != -1 || param.lut != nullptr)
            __builtin_trap(); // a refusal leaves no transform
        return 0;
    }
    if (param.kind != 0 && !(param.kind == 1 && param.lut != nullptr))
        __builtin_trap();
    // Every byte in every channel, and enough pixels for the tabulated matrix path.
    std::vector<BYTE> pixels;
    for (int i = 0; i < 1024; ++i)
        pixels.insert(pixels.end(), {BYTE(i), BYTE(i * 7), BYTE(255 - i)});
    std::vector<BYTE> out(pixels.size());
    cil_CST_Conv_sBGR(&param, pixels.data(), out.data(), DWORD(pixels.size() / 3));
    cil_CST_Conv_sBGR(&param, pixels.data(), out.data(), 1);
    cil_Dispose_CST_Param(&param);
    return 0;
}
