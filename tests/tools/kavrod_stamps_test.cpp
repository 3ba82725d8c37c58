// kavrod print with a stamp and with header/footer items: the user-interface library
// draws them at every page end, the graphics library marks them, and the printer gets
// their text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/run_tool.h"

namespace {

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodStamps : public kavtest::InstalledMachineTest {
protected:
    // The records kavrod dump shows of a file (a spool file, or KELPO with kind "kelpo").
    std::vector<nlohmann::json> dumped(const std::string& path, const std::string& kind = "") {
        const Result dump =
            run(kavrod() + " dump " + (kind.empty() ? "" : "--kind " + kind + " ") + quoted(path));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> out;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
    static bool isText(const nlohmann::json& j) {
        if (!j.contains("op") || !j["op"].is_string())
            return false;
        const std::string op = j["op"];
        return op.size() == 2 && op[0] == 'D';
    }
    static size_t count(const std::vector<nlohmann::json>& records, const std::string& op) {
        size_t n = 0;
        for (const auto& j : records)
            n += j.contains("op") && j["op"] == op ? 1 : 0;
        return n;
    }
    // Pages that draw: the graphics library opens a physical page with the first drawing.
    static constexpr char kPage[] =
        R"({"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 200, "bottom": 200}]})";
    // The text records inside each stamp or header/footer bracket (F8FF ... F7FF).
    static std::vector<size_t> brackets(const std::vector<nlohmann::json>& records) {
        std::vector<size_t> out;
        bool inside = false;
        for (const auto& j : records) {
            if (j.contains("op") && j["op"] == "F8FF") {
                inside = true;
                out.push_back(0);
            } else if (j.contains("op") && j["op"] == "F7FF") {
                inside = false;
            } else if (inside && isText(j)) {
                ++out.back();
            }
        }
        return out;
    }
    static size_t texts(const std::vector<nlohmann::json>& records) {
        size_t n = 0;
        for (const auto& j : records)
            n += isText(j) ? 1 : 0;
        return n;
    }
};

TEST_F(KavrodStamps, AStampReachesTheStreamAndThePrinter) {
    const std::string one = input("one.json", std::string(R"({"pages": [)") + kPage + "]}");
    const std::string plainSpool = file("plain.spl"), plainOut = file("plain.prn");
    Result r = print("--spool " + quoted(plainSpool) + " --output " + quoted(plainOut) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(texts(dumped(plainOut, "kelpo")), 0u);
    EXPECT_TRUE(brackets(dumped(plainSpool)).empty());

    const std::string spool = file("s.spl"), out = file("s.prn");
    r = print("--stamp Confidential --spool " + quoted(spool) + " --output " + quoted(out) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<size_t> stamps = brackets(dumped(spool));
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GT(stamps[0], 0u);
    EXPECT_GT(texts(dumped(out, "kelpo")), 0u);
}

TEST_F(KavrodStamps, AnUnknownStampIsRefusedWithTheStampsThereAre) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const Result r = print("--stamp Nonesuch " + one);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Nonesuch"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Confidential"), std::string::npos) << r.err;
}

TEST_F(KavrodStamps, EveryPageCarriesTheUserNameAndItsNumber) {
    const std::string two = input("two.json", std::string(R"({"pages": [)") + kPage + "," + kPage + "]}");
    // Header/footer items alone, without a stamp: per page one bracket with the user name
    // and the page number, at least a record for each of the ten glyphs of "kavuser" and
    // "1 p.".
    const std::string spool = file("h.spl"), out = file("h.prn");
    const Result r = print("--set 1296=1 --set 351=0x101 --set 1299=1 --set 354=0x203 --spool " +
                           quoted(spool) + " --output " + quoted(out) + " " + two);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<size_t> items = brackets(dumped(spool));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_GE(items[0], 10u);
    EXPECT_GE(items[1], 10u);
    EXPECT_GT(texts(dumped(out, "kelpo")), 0u);

    // With the tiled stamp as well: per page the stamp, then the header/footer.
    const std::string both = file("b.spl");
    const Result s = print("--stamp Draft --set 1288=1 --set 1296=1 --set 351=0x101 --set 1299=1 "
                           "--set 354=0x203 --spool " +
                           quoted(both) + " " + two);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<size_t> withStamp = brackets(dumped(both));
    ASSERT_EQ(withStamp.size(), 4u);
    EXPECT_GT(withStamp[0], 0u);
    EXPECT_GE(withStamp[1], 10u);
}

} // namespace
