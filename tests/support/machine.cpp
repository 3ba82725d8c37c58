/*
 * Gives every test its own machine root in a temporary directory and takes it away afterwards.
 * SetUp creates the root and makes it the current one, so the path, setting and log helpers work
 * only after it has run. The file helpers use plain host paths, which host() derives from Windows
 * paths.
 */
#include "support/machine.h"

#include "kavplat_text.h"
#include "driver_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace kavtest {

std::string utf8(std::u16string_view text) {
    return kavplat::to_utf8(text);
}

std::u16string utf16(std::string_view text) {
    return kavplat::from_utf8(text);
}

void MachineTest::SetUp() {
    std::string tmpl = (fs::temp_directory_path() / "kavrod-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl itself, so root_ is assigned only afterwards;
    // if it fails, root_ stays empty and TearDown removes nothing.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ASSERT_TRUE(KavPlat_CreateMachineRoot(root_.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root_.c_str()));
    // Allocation failures and the last error are reset here so that the test starts from a known
    // state.
    KavPlat_FailAllocations(0, 0);
    SetLastError(0);
}

void MachineTest::TearDown() {
    KavPlat_FailAllocations(0, 0);
    // With KAVROD_KEEP_ROOT set to any value, even an empty one, the directory stays for
    // inspection.
    if (std::getenv("KAVROD_KEEP_ROOT") == nullptr && !root_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(root_, ec);
    }
}

std::string MachineTest::host(std::u16string_view windowsPath) const {
    // The view need not end in a null character, so a copy supplies the terminated string the call
    // takes.
    std::u16string path(windowsPath);
    char buffer[4096];
    DWORD n = KavPlat_HostPathOf(path.c_str(), buffer, sizeof buffer);
    // A result of 0 becomes an empty path.
    return n ? std::string(buffer, n) : std::string();
}

void MachineTest::setDword(const char16_t* name, DWORD value) {
    ASSERT_TRUE(KavPlat_SetSettingDword(name, value));
}
void MachineTest::setString(const char16_t* name, const char16_t* value) {
    ASSERT_TRUE(KavPlat_SetSettingString(name, value));
}
void MachineTest::setQword(const char16_t* name, ULONGLONG value) {
    ASSERT_TRUE(KavPlat_SetSettingQword(name, value));
}
void MachineTest::deleteSetting(const char16_t* name) {
    KavPlat_DeleteSetting(name);
}

void MachineTest::writeHostFile(const std::string& hostPath, std::string_view bytes) const {
    // Missing parent folders are created first, as opening the stream would not make them; an
    // existing file is replaced.
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MachineTest::readHostFile(const std::string& hostPath) const {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MachineTest::hostFileExists(const std::string& hostPath) const {
    return fs::exists(hostPath);
}

std::string MachineTest::debuggerLog() const {
    return readHostFile(KavPlat_DebuggerLogPath());
}

void MachineTest::installDriverFiles() const {
    std::vector<std::string> installed;
    std::string error;
    ASSERT_TRUE(
        kavrod::install_driver_files(KAV_DRIVER_FILES_DIR, host(KAVPLAT_DRIVER_DIRECTORY), installed, error))
        << error;
}

void MachineTest::withoutDocumentEvents() const {
    // Errors are dropped, so it does not matter if the file is already gone.
    std::error_code ignored;
    std::filesystem::remove(host(KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll"), ignored);
}

} // namespace kavtest
