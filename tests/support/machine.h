// The one fixture every test uses: a fresh machine root in a temporary directory,
// with machine settings the test can change.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winapi/windows.h"

namespace kavtest {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host directory of this test's machine root.
    const std::string& root() const { return root_; }
    // Host path of a Windows path of this machine (the parent folders need not exist).
    std::string host(std::u16string_view windowsPath) const;

    // Machine settings (names in winapi/kavplat.h).
    void setDword(const char16_t* name, DWORD value);
    void setString(const char16_t* name, const char16_t* value);
    void setQword(const char16_t* name, ULONGLONG value);
    void deleteSetting(const char16_t* name);

    // Host file helpers.
    void writeHostFile(const std::string& hostPath, std::string_view bytes) const;
    std::string readHostFile(const std::string& hostPath) const;
    bool hostFileExists(const std::string& hostPath) const;

    // Everything written to the machine's debugger so far.
    std::string debuggerLog() const;

    // Copies the built driver files (deliverables and kavrodhr.vrz) into the driver
    // directory, as `kavrod install` does.
    void installDriverFiles() const;
    // Removes the user-interface library from the driver directory (printers are added
    // with it first): the graphics library's printer contexts then raise no document
    // events, and its streams hold what it writes alone.
    void withoutDocumentEvents() const;

private:
    std::string root_;
};

// A UTF-8 view of a UTF-16 text, for readable assertions.
std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view text);

} // namespace kavtest
