// The fixture of the command-line tests: a fresh machine root that `kavrod install` has
// made, with the sample printer "KAV C3520", and the ways to run kavrod on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/machine.h"
#include "support/run_tool.h"

namespace kavtest {

class InstalledMachineTest : public MachineTest {
protected:
    // The kavrod of this build.
    static std::string kavrod() { return std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod"; }

    void SetUp() override {
        MachineTest::SetUp();
        ToolResult r = run(kavrod() + " install --root " + quoted(root()));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // A path below the machine root.
    std::string file(const std::string& name) const {
        return (std::filesystem::path(root()) / name).string();
    }
    // Runs a command line, standard error kept apart.
    ToolResult run(const std::string& command) { return runTool(command, file("stderr.txt")); }
    // kavrod print on the sample printer with the arguments.
    ToolResult print(const std::string& args) {
        return run(kavrod() + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args);
    }
    // Writes an input file below the machine root; its path, quoted for the shell.
    std::string input(const std::string& name, const std::string& bytes) {
        writeHostFile(file(name), bytes);
        return quoted(file(name));
    }
#ifdef KAV_DRIVER_DOUBLE
    // The printer's graphics library replaced by one that writes a line per call.
    void useDriverDouble() {
        std::filesystem::copy_file(KAV_DRIVER_DOUBLE,
                                   file("C/Windows/System32/spool/drivers/x64/3/kavrodhk.dll"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
#endif
};

} // namespace kavtest
