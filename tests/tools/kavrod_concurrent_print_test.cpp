// kavrod print: several prints at once on one machine root. Each job's start purges
// the temporary files that earlier jobs left behind; the jobs running beside it must
// keep theirs, so every job comes out as it does when printed alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

constexpr int kPrints = 8;
constexpr int kJobs = 100;
// Pages of the distinct scripts; job n prints script (7 n) % 20. Mostly short jobs, and
// five of 300 and five of 60 pages, which run while many short jobs start and end.
constexpr int kScriptPages[] = {300, 1, 2, 3, 1, 4, 5, 2, 1, 60, 3, 1, 2, 6, 1, 2, 4, 1, 3, 2};
constexpr int kScripts = int(std::size(kScriptPages));

int scriptOf(int job) {
    return (7 * job) % kScripts;
}

// Script k draws on page p a rectangle and an ellipse of its own, so that pages of
// different scripts never print the same bytes.
std::string scriptText(int k) {
    std::ostringstream out;
    out << R"({"pages": [)";
    for (int p = 0; p < kScriptPages[k]; ++p) {
        const int at = 10 * k + p % 97;
        out << (p ? ", " : "") << R"({"draw": [{"op": "Rectangle", "left": )" << at << R"(, "top": )"
            << 2 * at << R"(, "right": )" << at + 100 + k << R"(, "bottom": )" << 2 * at + 50
            << R"(}, {"op": "Ellipse", "left": )" << 300 + p % 13 << R"(, "top": )" << 400 + k
            << R"(, "right": )" << 500 + k << R"(, "bottom": )" << 650 + p % 7 << "}]}";
    }
    out << "]}";
    return out.str();
}

class KavrodConcurrentPrint : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Result r = kavtest::runTool(kKavrod + " install --root " + quoted(root()), file("stderr.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        // The job's texts of time and elapsed time stand still, so that a job's bytes
        // depend on its pages alone.
        setQword(u"FixedTime", 133500000000000000ull);
        setDword(u"FixedTickCount", 1000);
        fs::create_directories(file("scripts"));
        fs::create_directories(file("alone"));
        fs::create_directories(file("together"));
        for (int k = 0; k < kScripts; ++k)
            writeHostFile(script(k), scriptText(k));
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    std::string script(int k) const { return file("scripts/s" + std::to_string(k) + ".json"); }
    std::string printLine(const std::string& output, const std::string& input) const {
        return kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' --output " +
               quoted(output) + " " + quoted(input);
    }
    std::vector<std::string> leftInTemp() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(file("C/Windows/Temp")))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(KavrodConcurrentPrint, ParallelPrintsKeepEachOthersTemporaryFiles) {
    std::vector<std::string> alone(kScripts);
    for (int k = 0; k < kScripts; ++k) {
        const std::string out = file("alone/s" + std::to_string(k) + ".prn");
        Result r = kavtest::runTool(printLine(out, script(k)), file("alone/stderr.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        alone[k] = readHostFile(out);
        ASSERT_FALSE(alone[k].empty());
    }

    // Print i takes jobs i, i + 8, ...: one after the other, beside the other prints.
    std::string command;
    for (int i = 0; i < kPrints; ++i) {
        command += "(";
        for (int n = i; n < kJobs; n += kPrints) {
            const std::string job = file("together/j" + std::to_string(n));
            command += printLine(job + ".prn", script(scriptOf(n))) + " >" + quoted(job + ".txt") +
                       " 2>&1; echo $? >>" + quoted(job + ".txt") + "; ";
        }
        command += ") & ";
    }
    command += "wait";
    Result all = kavtest::runTool(command);
    ASSERT_EQ(all.status, 0) << all.out;

    int lost = 0;
    for (int n = 0; n < kJobs; ++n) {
        const std::string job = file("together/j" + std::to_string(n));
        const std::string said = readHostFile(job + ".txt");
        const int k = scriptOf(n);
        SCOPED_TRACE("job " + std::to_string(n) + " (" + std::to_string(kScriptPages[k]) +
                     " pages): " + said);
        const bool printed = said.find(" printed: ") != std::string::npos && said.ends_with("\n0\n");
        EXPECT_TRUE(printed);
        EXPECT_TRUE(fs::exists(job + ".prn") && readHostFile(job + ".prn") == alone[k])
            << "the job's output differs from the same job printed alone";
        lost += printed ? 0 : 1;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(leftInTemp(), std::vector<std::string>{}) << "every job deleted its temporary files";
}

} // namespace
