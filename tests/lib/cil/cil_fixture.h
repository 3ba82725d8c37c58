// Shared helpers of the colour-transform tests: profiles written into the machine and
// read through cil_Create_CST_Param_Prof, conversions of pixel vectors, and reproducible
// pixel sets.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cil/cil_builders.h"
#include "support/icc_profiles.h"
#include "support/machine.h"

namespace kavtest {

// A transform that frees its table when the test ends.
struct OwnedTransform {
    CSTParam param{};
    OwnedTransform() { param.kind = -1; }
    ~OwnedTransform() { cil_Dispose_CST_Param(&param); }
    OwnedTransform(const OwnedTransform&) = delete;
    OwnedTransform& operator=(const OwnedTransform&) = delete;
};

class CilProfileTest : public MachineTest {
protected:
    // The Windows path of a profile file of the machine's colour folder.
    static std::string windowsPath(const std::string& name) {
        return "C:\\Windows\\System32\\spool\\drivers\\color\\" + name;
    }
    std::string hostPathOf(const std::string& name) const { return host(utf16(windowsPath(name))); }
    void writeProfile(const std::string& name, const IccBytes& bytes) const {
        writeHostFile(hostPathOf(name),
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Writes the profile and reads it into the transform.
    int load(const IccBytes& bytes, CSTParam* param, const std::string& name = "test.icm") const {
        writeProfile(name, bytes);
        return cil_Create_CST_Param_Prof(param, windowsPath(name).c_str());
    }
};

inline std::vector<BYTE> convert(const CSTParam& param, const std::vector<BYTE>& bgr) {
    std::vector<BYTE> out(bgr.size());
    cil_CST_Conv_sBGR(&param, bgr.data(), out.data(), DWORD(bgr.size() / 3));
    return out;
}

// Each pixel converted on its own (the per-pixel path of the conversion).
inline std::vector<BYTE> convertOneByOne(const CSTParam& param, const std::vector<BYTE>& bgr) {
    std::vector<BYTE> out(bgr.size());
    for (size_t i = 0; i + 3 <= bgr.size(); i += 3)
        cil_CST_Conv_sBGR(&param, bgr.data() + i, out.data() + i, 1);
    return out;
}

// count random B, G, R pixels (a fixed seed), followed by the corners of the cube and
// the gray ramp.
inline std::vector<BYTE> samplePixels(size_t count) {
    std::mt19937 random(20061);
    std::vector<BYTE> bgr;
    for (size_t i = 0; i < count * 3; ++i)
        bgr.push_back(BYTE(random() & 0xFF));
    for (int c = 0; c < 8; ++c)
        bgr.insert(bgr.end(), {BYTE(c & 4 ? 255 : 0), BYTE(c & 2 ? 255 : 0), BYTE(c & 1 ? 255 : 0)});
    for (int v = 0; v < 256; ++v)
        bgr.insert(bgr.end(), {BYTE(v), BYTE(v), BYTE(v)});
    return bgr;
}

} // namespace kavtest
