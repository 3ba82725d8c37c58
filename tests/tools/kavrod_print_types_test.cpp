// kavrod print with the settings of the print-type dialogs and the margin sheet: the
// job-control head names the print type and the box, and a binding margin moves the
// pages.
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

class KavrodPrintTypes : public kavtest::InstalledMachineTest {
protected:
    // The printer's bytes of a one-page job printed with the options.
    std::string printed(const std::string& options) {
        const std::string one = input("one.json", R"({"pages": [{}]})");
        const std::string out = file("job.prn");
        const Result r = print(options + " --output " + quoted(out) + " " + one);
        EXPECT_EQ(r.status, 0) << r.err;
        return readHostFile(out);
    }
    // The page matrices ("Aa") of the printer's bytes as kavrod dump shows them.
    std::vector<nlohmann::json> matrices(const std::string& options) {
        const std::string out = file("pages.prn");
        const std::string one = input("one.json", R"({"pages": [{}]})");
        EXPECT_EQ(print(options + " --output " + quoted(out) + " " + one).status, 0);
        const Result dump = run(kavrod() + " dump " + quoted(out));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> found;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("op", "") == "Aa")
                found.push_back(j["matrix"]);
        }
        return found;
    }
};

TEST_F(KavrodPrintTypes, TheHeadNamesThePrintTypeAndTheBox) {
    const std::string secure = printed("--set print_type=secure");
    EXPECT_NE(secure.find("@JOBK=SECURE"), std::string::npos);
    EXPECT_NE(secure.find("@JOPW="), std::string::npos);
    EXPECT_EQ(secure.find("@BOXN="), std::string::npos);

    const std::string mailbox = printed("--set print_type=mailbox --set 435=12");
    EXPECT_NE(mailbox.find("\"@JOBK=BOX\""), std::string::npos);
    EXPECT_NE(mailbox.find("\"@BOXN=12\""), std::string::npos);

    const std::string normal = printed("");
    EXPECT_EQ(normal.find("@JOBK="), std::string::npos);
}

TEST_F(KavrodPrintTypes, ABindingMarginOfTenMillimetresOnTheLeftMovesThePage) {
    const std::vector<nlohmann::json> plain = matrices("");
    const std::vector<nlohmann::json> bound =
        matrices("--set binding_edge=Left --set shift_image=On --set front_margin=100");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(bound.size(), 1u);
    // The page starts 10 mm (28.35 points) from the left edge and is made smaller to fit.
    EXPECT_NEAR(bound[0]["dx"].get<double>(), 28.3465, 0.01);
    EXPECT_LT(bound[0]["m11"].get<double>(), plain[0]["m11"].get<double>());
    EXPECT_EQ(bound[0]["dy"], plain[0]["dy"]);
}

} // namespace
