// The maker's optional components in a test machine: the document monitor and the
// hidden-mark library registered as the driver looks them up (a built library copied into
// the component's folder, or a registry value that names a missing file), and a variant of
// the sample model that offers hidden marks and carries the monitor's job id in its head.
// Header only; mixed into a machine fixture.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document_monitor_library.h"
#include "hidden_mark_library.h"
#include "support/machine.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace optionaltest {

inline constexpr char16_t kMonitorFolder[] = u"C:\\Program Files\\Dalmor\\Harbend\\Client\\";
inline constexpr char16_t kHiddenMarkFolder[] = u"C:\\Program Files\\Solvi Dalmor\\Ostrivane Basic\\";
inline constexpr char16_t kModelName[] = u"KAV C3520";

inline void setText(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// The sample model with capability bit 36 (hidden marks), an output tray 1 "Face Down"
// and a head command for the monitor's job id ("@JCID="), as model source text.
inline std::string variantModelSource() {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string model = text.str();
    const std::string caps = R"("39": ["0x0000000C"])";
    const std::string user =
        R"({"id": 13, "attribute": 8193, "command": "@PJL SET JOBATTR=", "argument": "@USER=", "conditions": []},)";
    const std::string records = R"("records": {)";
    if (model.find(R"("argument": "@JCID=")") != std::string::npos)
        return model; // the sample model has them itself
    if (model.find(caps) == std::string::npos || model.find(user) == std::string::npos ||
        model.find(records) == std::string::npos) {
        ADD_FAILURE() << "the sample model changed";
        return model;
    }
    model.replace(model.find(caps), caps.size(), R"("39": ["0x0000001C"])");
    model.insert(
        model.find(user) + user.size(),
        R"({"id": 21, "attribute": 8201, "command": "@PJL SET JOBATTR=", "argument": "@JCID=", "conditions": []},)");
    model.insert(model.find(records) + records.size(),
                 R"("secondTray": [{"id": 1, "name": "Face Down", "sizeId": 162, "duplex": 1}],)");
    return model;
}

// Compiles a model source into KAVC3520.DDD and KAVBASE.DDD of the host folder.
inline kavtest::ToolResult compileModel(const std::string& source, const std::string& folder) {
    return kavtest::compileModel(source, folder + "/KAVC3520.DDD", folder + "/KAVBASE.DDD");
}

template <class Base> class WithOptionalComponents : public Base {
protected:
    // Copies a built file to a Windows path of the machine.
    void installAt(const std::string& built, const std::u16string& windowsPath) {
        const std::string target = this->host(windowsPath);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
    }
    // The monitor's key: its program (made when withProgram) and the "WvnApi" value; the
    // library is copied beside the program unless built is empty.
    void registerMonitor(const std::string& built, const std::u16string& apiValue = u"kavwvnapi.dll",
                         bool withProgram = true) {
        const std::u16string program = std::u16string(kMonitorFolder) + u"kavpandor.exe";
        if (withProgram) {
            std::filesystem::create_directories(std::filesystem::path(this->host(program)).parent_path());
            this->writeHostFile(this->host(program), "monitor program");
        }
        if (!built.empty())
            installAt(built, std::u16string(kMonitorFolder) + apiValue);
        setText(HKEY_LOCAL_MACHINE, PANDOR_KEY, nullptr, program);
        setText(HKEY_LOCAL_MACHINE, PANDOR_KEY, PANDOR_VALUE_API, apiValue);
    }
    // The hidden-mark key: the library's path (copied there unless built is empty) and
    // the models the "PRINTERS" value lists.
    void registerHiddenMarks(const std::string& built, const std::u16string& models = kModelName,
                             const char16_t* valueName = u"TYPE_1") {
        const std::u16string path = std::u16string(kHiddenMarkFolder) + u"kavqdkwz.dll";
        if (!built.empty())
            installAt(built, path);
        setText(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, KWZ_VALUE_INSTALL_PATH, path);
        setText(HKEY_LOCAL_MACHINE, std::u16string(KWZ_PRODUCT_KEY) + u"\\" + KWZ_PRINTERS_SUBKEY, valueName,
                models);
    }
    // The variant model compiled over the installed sample model.
    void installVariantModel() {
        const std::string source = this->host(u"C:\\variant.json");
        this->writeHostFile(source, variantModelSource());
        const kavtest::ToolResult r = compileModel(source, this->host(KAVPLAT_DRIVER_DIRECTORY));
        ASSERT_EQ(r.status, 0) << r.out;
    }
};

} // namespace optionaltest
