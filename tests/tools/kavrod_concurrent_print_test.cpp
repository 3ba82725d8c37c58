// kavrod print: several prints at once on one machine root. Each job's start purges
// the temporary files that earlier jobs left behind; the jobs running beside it must
// keep theirs, so every job comes out as it does when printed alone. Prints at once to
// one port each reach it whole, one after the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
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

namespace {

// Four prints started at once on one printer all said "printed", but the port file held
// only the last: every job replaced the port. The port now holds the four jobs, each
// whole, one after the other, and kavrod dump reads them all.
TEST_F(KavrodConcurrentPrint, FourPrintsAtOnceLeftOnlyTheLastAtThePort) {
    constexpr int kPrintsAtOnce = 4;
    std::string command;
    for (int i = 0; i < kPrintsAtOnce; ++i)
        command += kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " +
                   quoted(script(i + 1)) + " 2>" + quoted(file("print" + std::to_string(i) + ".txt")) + " & ";
    Result all = kavtest::runTool(command + "wait");
    ASSERT_EQ(all.status, 0) << all.out;

    // What each print said: its pages and the bytes it sent.
    std::multiset<std::pair<unsigned long, unsigned long>> said;
    const std::regex line(R"(job \d+ .* printed: (\d+) pages?, .*; (\d+) bytes to .*/ports/KAVPORT1)");
    unsigned long total = 0;
    for (int i = 0; i < kPrintsAtOnce; ++i) {
        const std::string text = readHostFile(file("print" + std::to_string(i) + ".txt"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, line)) << text;
        said.insert({std::stoul(m[1]), std::stoul(m[2])});
        total += std::stoul(m[2]);
    }
    const std::string port = readHostFile(file("ports/KAVPORT1"));
    ASSERT_EQ(port.size(), total) << "every job's bytes at the port";

    // The port's jobs as kavrod dump reads them: each starts with the universal exit at
    // the file's start or after a job's end of job.
    Result dump = kavtest::runTool(kKavrod + " dump " + quoted(file("ports/KAVPORT1")), file("dump.txt"));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<size_t> starts;
    std::vector<int> pageInits;
    bool ended = true;
    std::istringstream items(dump.out);
    for (std::string text; std::getline(items, text);) {
        const nlohmann::json item = nlohmann::json::parse(text);
        if (ended && item.contains("head")) {
            starts.push_back(item["offset"].get<size_t>());
            pageInits.push_back(0);
            ended = false;
        }
        if (item.contains("op") && item["op"] == "Ec")
            ++pageInits.back();
        if (item.contains("tail") && item["tail"] == "@PJL EOJ")
            ended = true;
    }
    ASSERT_EQ(starts.size(), size_t(kPrintsAtOnce));
    EXPECT_TRUE(ended) << "the last job ends whole";
    // Each job at the port is one a print sent, with its pages and all its bytes.
    starts.push_back(port.size());
    std::multiset<std::pair<unsigned long, unsigned long>> atPort;
    for (int n = 0; n < kPrintsAtOnce; ++n) {
        const std::string job = port.substr(starts[n], starts[n + 1] - starts[n]);
        EXPECT_TRUE(job.ends_with("@PJL EOJ\n")) << "job " << n + 1 << " at the port";
        atPort.insert({(unsigned long)pageInits[n], (unsigned long)job.size()});
    }
    EXPECT_EQ(atPort, said);
}

} // namespace
