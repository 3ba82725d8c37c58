// kavrod print through the user-interface library's document events: the job data it
// sends at the start of the document reaches the command stream, and a job-control head
// it builds is the one the printer gets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace {

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodDocumentEvents : public kavtest::InstalledMachineTest {
protected:
    // The records of the spool file as kavrod dump shows them, with this opcode.
    std::vector<nlohmann::json> records(const std::string& spool, const std::string& op) {
        const Result dump = run(kavrod() + " dump " + quoted(spool));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> found;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            nlohmann::json j = nlohmann::json::parse(line);
            if (j["op"] == op)
                found.push_back(j);
        }
        return found;
    }
};

// The client data names the computer, the document, the job's owner and the printer.
TEST_F(KavrodDocumentEvents, ClientDataNamesTheDocumentOwnerAndPrinter) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const std::string spool = file("j.spl");
    const Result r = print("--spool " + quoted(spool) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto client = records(spool, "D0FF");
    ASSERT_EQ(client.size(), 1u);
    WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD chars = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &chars));
    EXPECT_EQ(client[0]["text1"], kavtest::utf8(computer));
    EXPECT_EQ(client[0]["text2"], "one.json");
    EXPECT_EQ(client[0]["text4"], "kavuser");
    EXPECT_EQ(client[0]["text5"], "KAV C3520");
    EXPECT_TRUE(records(spool, "D7FF").empty());
}

// With setting 1333 the library builds the head: the printer's bytes begin with it.
TEST_F(KavrodDocumentEvents, AReadyMadeHeadIsTheOneThePrinterGets) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const std::string spool = file("k.spl"), out = file("k.prn");
    const Result r = print("--set 1333=1 --spool " + quoted(spool) + " --output " + quoted(out) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto heads = records(spool, "D7FF");
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_EQ(heads[0]["count"], 1);
    const size_t length = heads[0]["heads"][0]["length"].get<size_t>();
    const size_t at = heads[0]["offset"].get<size_t>() + 6 + 16 + 4;
    const std::string stream = readHostFile(spool), printed = readHostFile(out);
    ASSERT_GT(length, 0u);
    ASSERT_LE(at + length, stream.size());
    EXPECT_EQ(printed.substr(0, length), stream.substr(at, length));
}

} // namespace
