// kavrod as a user runs it: install makes a machine root with the driver files, and the
// other subcommands work on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using ToolRun = kavtest::ToolResult;

ToolRun run(const std::string& args) {
    return kavtest::runTool(kavrod + " " + args);
}

// Each case works below the fixture's fresh machine root.
class KavrodTool : public kavtest::MachineTest {
protected:
    fs::path dir() const { return fs::path(root()); }
};

TEST_F(KavrodTool, InstallMakesMachineRootWithDriverFiles) {
    fs::path root = dir() / "machine";
    ToolRun r = run("install --root " + root.string());
    ASSERT_EQ(r.status, 0) << r.out;
    fs::path drivers = root / "C/Windows/System32/spool/drivers/x64/3";
    for (const char* name : {"kavrodhk.dll", "kavrodhm.dll", "kavrodhu.dll", "kavrodhr.vrz"}) {
        EXPECT_TRUE(fs::is_regular_file(drivers / name)) << name;
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "registry.db"));

    // Installing again over an existing machine keeps it working.
    EXPECT_EQ(run("install --root " + root.string()).status, 0);

    ToolRun reg = run("registry --root " + root.string());
    ASSERT_EQ(reg.status, 0) << reg.out;
    EXPECT_NE(reg.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavplat\\Machine"), std::string::npos);
    EXPECT_NE(reg.out.find("AnsiCodePage = REG_DWORD 1252"), std::string::npos);
}

TEST_F(KavrodTool, RootFromEnvironment) {
    fs::path root = dir() / "from-env";
    ToolRun r = run("install --root=" + root.string());
    ASSERT_EQ(r.status, 0) << r.out;
    ToolRun reg = run("registry --root " + root.string());
    EXPECT_EQ(reg.status, 0);
    setenv("KAVROD_ROOT", root.string().c_str(), 1);
    ToolRun viaEnv = run("registry");
    unsetenv("KAVROD_ROOT");
    EXPECT_EQ(viaEnv.status, 0) << viaEnv.out;
    EXPECT_EQ(viaEnv.out, reg.out);
}

TEST_F(KavrodTool, ErrorsGiveStatusAndMessage) {
    ToolRun missing = run("registry --root " + (dir() / "nothing-here").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("no machine root"), std::string::npos) << missing.out;

    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("install --root").status, 2);
    EXPECT_EQ(run("").status, 2);
}

} // namespace
