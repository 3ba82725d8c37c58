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
    std::string file(const std::string& name) const { return (std::filesystem::path(root()) / name).string(); }
    // Runs a command line, standard error kept apart.
    ToolResult run(const std::string& command) { return runTool(command, file("stderr.txt")); }
    // kavrod print on the sample printer with the arguments.
    ToolResult print(const std::string& args) {
        return run(kavrod() + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args);
    }
};

} // namespace kavtest
