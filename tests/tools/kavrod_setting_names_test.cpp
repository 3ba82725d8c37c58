// Settings by name: kavrod settings --list shows what a printer offers a user under the
// stable names of docs/settings.md, and --set NAME=CHOICE in kavrod settings and kavrod
// print takes a setting by that name and a choice by its display name, stable name or
// number, exactly as --set ID=NUMBER does. Display names come from the description at
// run time; the tests read them from --list or use one unlikely to change ("Long Edge").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const char* const kPrinters[] = {"KAV C3520", "KAV F200"};

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodSettingNames : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        Result r =
            run(kKavrod + " install --root " + quoted(root()) + " --model " +
                quoted((fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD").string()) + " --printer 'KAV F200'");
        ASSERT_EQ(r.status, 0) << r.err;
        // The job's texts of time and elapsed time stand still, so that two jobs with the
        // same settings print the same bytes.
        setQword(u"FixedTime", 133500000000000000ull);
        setDword(u"FixedTickCount", 1000);
        writeHostFile(file("four.json"), R"({"pages": [{"draw": [{"op": "Rectangle", "left": 100, "top": 100,
            "right": 900, "bottom": 700}]}, {}, {}, {}]})");
        // Three pages told apart by their rectangle's left edge: 100, 200, 300.
        writeHostFile(file("three.json"), R"({"pages": [
            {"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 1100, "bottom": 1100}]},
            {"draw": [{"op": "Rectangle", "left": 200, "top": 200, "right": 2200, "bottom": 2200}]},
            {"draw": [{"op": "Rectangle", "left": 300, "top": 300, "right": 3300, "bottom": 3300}]}]})");
    }
    Result settings(const std::string& printer, const std::string& args) {
        return run(kKavrod + " settings --root " + quoted(root()) + " --printer " + quoted(printer) + " " +
                   args);
    }
    Result print(const std::string& args, const std::string& output, const std::string& input = "four.json") {
        return run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args +
                   " --output " + quoted(output) + " " + quoted(file(input)));
    }
    // The records of a KELPO job as kavrod dump decodes them.
    std::vector<json> dump(const std::string& output) {
        const Result r = run(kKavrod + " dump " + quoted(output));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<json> records;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            records.push_back(json::parse(line, nullptr, false));
        return records;
    }
    // The job information comment's items of a KELPO job ("PAGEORDER=NTO1").
    std::vector<std::string> jobInfo(const std::string& output) {
        std::vector<std::string> items;
        constexpr std::string_view kPrefix = "@PJL COMMENT QDJOBINFO ";
        for (const json& record : dump(output))
            if (record.is_object() && record.contains("tail")) {
                const std::string tail = record.at("tail");
                if (tail.substr(0, kPrefix.size()) == kPrefix)
                    items.push_back(tail.substr(kPrefix.size()));
            }
        return items;
    }
    // The left edges of the rectangles of a KELPO job, in the order the printer gets them.
    std::vector<int> rectangleOrder(const std::string& output) {
        std::vector<int> order;
        for (const json& record : dump(output))
            if (record.is_object() && record.value("op", "") == "CG")
                order.push_back(record.at("left").get<int>());
        return order;
    }
    static bool holds(const std::vector<std::string>& items, const std::string& text) {
        return std::any_of(items.begin(), items.end(),
                           [&](const std::string& item) { return item.find(text) != std::string::npos; });
    }
    // The --list lines of a printer by id; each line must be one JSON object. The lines of
    // the changes of --set come first; they go to `changes` when it is given.
    std::map<int, json> list(const std::string& printer, const std::string& args = "",
                             std::vector<json>* changes = nullptr) {
        std::map<int, json> lines;
        const Result r = settings(printer, "--list " + args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string text;
        while (std::getline(in, text)) {
            const json line = json::parse(text, nullptr, false);
            EXPECT_TRUE(line.is_object()) << text;
            if (!line.is_object())
                continue;
            if (line.contains("set")) {
                EXPECT_TRUE(lines.empty()) << "a change after the list: " << text;
                if (changes != nullptr)
                    changes->push_back(line);
            } else {
                lines[line.at("id").get<int>()] = line;
            }
        }
        return lines;
    }
    static std::vector<long long> choiceValues(const json& line) {
        std::vector<long long> values;
        for (const json& c : line.at("choices"))
            values.push_back(c.at("value").get<long long>());
        return values;
    }
};

TEST_F(KavrodSettingNames, ListShowsEverySettingOfBothModelsUnderOneStableName) {
    for (const char* printer : kPrinters) {
        SCOPED_TRACE(printer);
        const std::map<int, json> lines = list(printer);
        ASSERT_FALSE(lines.empty());
        std::set<std::string> names;
        for (const auto& [id, line] : lines) {
            ASSERT_TRUE(line.at("name").is_string()) << line;
            const std::string name = line.at("name");
            EXPECT_TRUE(std::regex_match(name, std::regex("[a-z][a-z0-9_]*"))) << line;
            EXPECT_TRUE(names.insert(name).second) << "two settings are named " << name;
            ASSERT_TRUE(line.contains("value")) << line;
            if (line.contains("choices")) {
                ASSERT_TRUE(line.at("display").is_string()) << line;
                for (const json& c : line.at("choices"))
                    EXPECT_TRUE(c.at("display").is_string()) << line;
            }
        }
        // What every model offers, under the names the command line and the README use.
        const std::map<std::string, int> named = {{"orientation", 7},   {"paper", 8}, {"copies", 12},
                                                  {"duplex", 16},       {"nup", 295}, {"colour_mode", 270},
                                                  {"output_paper", 262}};
        for (const auto& [name, id] : named) {
            ASSERT_TRUE(lines.count(id)) << name;
            EXPECT_EQ(lines.at(id).at("name"), name);
        }
        EXPECT_EQ(lines.at(12).at("range").at("low"), 1);
        EXPECT_GE(lines.at(12).at("range").at("high").get<int>(), 1);
        // The current value's display name is that of the choice holding it.
        for (const auto& [id, line] : lines) {
            if (!line.contains("choices") || !line.at("value").is_number())
                continue;
            std::string display;
            for (const json& c : line.at("choices")) {
                if (c.at("value") == line.at("value"))
                    display = c.at("display");
            }
            if (!display.empty()) {
                EXPECT_EQ(line.at("value_display"), display) << line;
            }
        }
    }
    const std::map<int, json> colour = list("KAV C3520");
    EXPECT_EQ(choiceValues(colour.at(295)), (std::vector<long long>{1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(colour.at(265).at("name"), "tray");
    EXPECT_EQ(colour.at(320).at("name"), "staple");
    const json& duplex = colour.at(16);
    EXPECT_EQ(duplex.at("value"), 1);
    bool longEdge = false;
    for (const json& c : duplex.at("choices"))
        longEdge =
            longEdge || (c.at("value") == 2 && c.at("name") == "long_edge" && c.at("display") == "Long Edge");
    EXPECT_TRUE(longEdge) << duplex;
    const std::map<int, json> fax = list("KAV F200");
    EXPECT_EQ(choiceValues(fax.at(295)), (std::vector<long long>{1}));
    EXPECT_EQ(choiceValues(fax.at(16)), (std::vector<long long>{1}));
}

// The sample's device options lie on the ids of their units, so each has the unit's name.
TEST_F(KavrodSettingNames, TheSampleDeviceOptionsHaveTheNamesOfTheirUnits) {
    const std::map<int, json> lines = list("KAV C3520");
    const std::map<int, std::string> names = {{4101, "finisher"},    {4102, "punch_unit"},
                                              {4103, "duplex_unit"}, {4105, "paper_feeder_1"},
                                              {4108, "hard_disk"},   {4355, "memory"}};
    for (const auto& [id, name] : names) {
        ASSERT_TRUE(lines.count(id)) << name;
        EXPECT_EQ(lines.at(id).at("name"), name);
        EXPECT_EQ(lines.at(id).at("value"), id == 4355 ? 2 : 1) << name; // installed, 512 MB
    }
}

// Setting 295 is the pages per sheet: its code name was EDGECODE.
TEST_F(KavrodSettingNames, PagesPerSheetAreNamedNupNotEdgeCode) {
    const Result fields = run(kKavrod + " fields");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_NE(fields.out.find("{\"id\": 295, \"name\": \"NUP\","), std::string::npos);
    EXPECT_EQ(fields.out.find("EDGECODE"), std::string::npos);
    EXPECT_EQ(list("KAV C3520").at(295).at("name"), "nup");
}

TEST_F(KavrodSettingNames, ListShowsTheRecordWithTheChangesOfSet) {
    std::vector<json> changes;
    const std::map<int, json> lines =
        list("KAV C3520", "--set nup=4 --set duplex=\"Long Edge\" --set copies=3", &changes);
    // Each change by name went through the constraints engine, with the value its choice
    // stands for.
    ASSERT_EQ(changes.size(), 3u);
    const int ids[] = {295, 16, 12}, values[] = {4, 2, 3};
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].at("set"), ids[i]) << changes[i];
        EXPECT_EQ(changes[i].at("value"), values[i]) << changes[i];
        EXPECT_EQ(changes[i].at("result"), "written") << changes[i];
    }
    EXPECT_EQ(lines.at(295).at("value"), 4);
    EXPECT_EQ(lines.at(295).at("value_display"), "4");
    EXPECT_EQ(lines.at(16).at("value"), 2);
    EXPECT_EQ(lines.at(16).at("value_display"), "Long Edge");
    EXPECT_EQ(lines.at(12).at("value"), 3);
    // A choice by the display name that --list shows for it.
    const std::string display = lines.at(8).at("choices").at(0).at("display");
    const long long value = lines.at(8).at("choices").at(0).at("value");
    EXPECT_EQ(list("KAV C3520", "--set paper=" + quoted(display)).at(8).at("value"), value);
}

// Every --set that the README, docs/ and the tests give names a setting that a model
// lists under a stable name: a name by its name, an id by its id.
TEST_F(KavrodSettingNames, EverySetOfTheDocumentsAndTestsHasAListedName) {
    std::set<std::string> listedNames;
    std::set<long long> namedIds;
    for (const char* printer : kPrinters)
        for (const auto& [id, line] : list(printer)) {
            listedNames.insert(line.at("name").get<std::string>());
            namedIds.insert(id);
        }
    const fs::path source = KAV_SOURCE_DIR;
    std::vector<fs::path> files = {source / "README.md"};
    for (const fs::path& folder : {source / "docs", source / "tests"})
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && (e.path().extension() == ".md" || e.path().extension() == ".cpp"))
                files.push_back(e.path());
    // "--set nup=4", "--set=nup=4", "{"--set", "nup=4"}", "--set 0x10=2"; upper-case words
    // (ID, NAME) are the placeholders of the usage.
    const std::regex set(R"re(--set[ ="',]+([A-Za-z0-9_]+)=)re");
    int seen = 0;
    for (const fs::path& path : files) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator m(text.begin(), text.end(), set), end; m != end; ++m) {
            const std::string word = (*m)[1];
            if (std::regex_match(word, std::regex("[A-Z]+")))
                continue;
            ++seen;
            if (std::isdigit(static_cast<unsigned char>(word[0])))
                EXPECT_TRUE(namedIds.count(std::stoll(word, nullptr, 0))) << path << ": --set " << word;
            else
                EXPECT_TRUE(listedNames.count(word)) << path << ": --set " << word;
        }
    }
    EXPECT_GT(seen, 0);
}

// A setting by name prints the very bytes that the setting by id prints.
TEST_F(KavrodSettingNames, ANamedSetPrintsAsTheNumberedSet) {
    const Result plain = print("", file("plain.prn"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const struct {
        const char* named;
        const char* numbered;
    } cases[] = {
        {"--set nup=4", "--set 295=4"},
        {"--set copies=3", "--set 12=3"},
        {"--set duplex=\"Long Edge\"", "--set 16=2"},
        {"--set duplex=long_edge", "--set 16=2"},
        {"--set duplex=2", "--set 16=2"},
        {"--set orientation=landscape --set nup=2", "--set 7=2 --set 295=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const Result byName = print(c.named, file("named.prn"));
        ASSERT_EQ(byName.status, 0) << byName.err;
        const Result byId = print(c.numbered, file("numbered.prn"));
        ASSERT_EQ(byId.status, 0) << byId.err;
        const std::string named = readHostFile(file("named.prn"));
        ASSERT_FALSE(named.empty());
        EXPECT_EQ(named, readHostFile(file("numbered.prn")));
        EXPECT_NE(named, readHostFile(file("plain.prn"))) << "the setting changed nothing";
    }
}

// A name or a choice the printer does not have is refused before anything is printed,
// with the same words by both commands, naming the values it takes.
TEST_F(KavrodSettingNames, AChoiceOutsideTheItemsIsRefusedWithTheAllowedValues) {
    const struct {
        const char* set;
        int status;
        const char* says;
    } cases[] = {
        {"nup=3", 1, "--set nup=3: setting 295 (NUP) of printer \"KAV C3520\" takes 1, 2, 4, 8, 16, 32"},
        {"duplex=Sideways", 1, "has no choice \"Sideways\"; it takes 1 ("},
        {"copies=0", 1, "--set copies=0: setting 12 (COPIES) of printer \"KAV C3520\" takes 1 to 999"},
        {"colour_mode=7", 1, "setting 270 (COLORMODE) of printer \"KAV C3520\" takes 0 ("},
        // By id the same check: a paper and an orientation that are no item.
        {"8=9999", 1,
         "--set 8=9999: setting 8 (PAPERSIZE) of printer \"KAV C3520\" takes 9 (A4), 1 (Letter)"},
        {"7=5", 1,
         "--set 7=5: setting 7 (ORIENTATION) of printer \"KAV C3520\" takes 1 (Portrait), 2 (Landscape)"},
        // The description offers a fourth intent, which the driver's own check refuses: the
        // message names only what it takes.
        {"matching_intent=4", 1,
         "setting 23 (ICMINTENT) of printer \"KAV C3520\" takes 1 (Saturation), 2 (Perceptual), 3 (Relative "
         "Colorimetric)\n"},
        {"bogus=1", 2,
         "NAME a setting's name (kavrod settings --list names them, docs/settings.md), not 'bogus=1'"},
        {"nup", 2, "not 'nup'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const std::string output = file("refused.prn");
        const Result printed = print(std::string("--set ") + quoted(c.set), output);
        EXPECT_EQ(printed.status, c.status);
        EXPECT_NE(printed.err.find(c.says), std::string::npos) << printed.err;
        EXPECT_EQ(printed.err.find("kavrod print: "), 0u) << printed.err;
        EXPECT_FALSE(hostFileExists(output));
        const Result shown = settings("KAV C3520", std::string("--list --set ") + quoted(c.set));
        EXPECT_EQ(shown.status, c.status);
        EXPECT_TRUE(shown.out.empty()) << shown.out;
        EXPECT_EQ(shown.err.substr(0, shown.err.find('\n')).substr(std::string("kavrod settings: ").size()),
                  printed.err.substr(0, printed.err.find('\n')).substr(std::string("kavrod print: ").size()));
    }
}

// Every stable name names the setting whose meaning the table gives, and a print with it
// shows that meaning in the job information comment the printer gets. Reverse order is the
// page order (1312); 1332 only decides which functions an application may ask for.
TEST_F(KavrodSettingNames, EachStableNameSetsTheSettingOfItsMeaning) {
    const struct {
        const char* name;
        int id;
        const char* meaning;
        const char* choice;
        long long value;
        const char* shows; // an item of the job information comment
        bool plainShows;   // the plain print shows it as well
    } cases[] = {
        {"reverse_order", 1312, "the pages come out last page first", "On", 1, "PAGEORDER=NTO1", false},
        {"functions_by_language_version", 1332, "the application functions follow the language version", "On",
         1, "PAGEORDER=1TON", true},
        {"duplex", 16, "2-sided on the long edge", "long_edge", 2, "DUPLEXTYPE=DUPLEX", false},
        {"duplex", 16, "2-sided on the short edge", "short_edge", 3, "DUPLEXTYPE=TUMBLE", false},
        {"nup", 295, "pages per sheet", "2", 2, "NUP=2", false},
        {"page_layout", 321, "a poster of the default 2 x 2 tiles", "poster", 1, "POSTER=4", false},
        {"print_type", 334, "sample print: the printer keeps the job", "sample", 2, "STOREDJOBTYPE=PROOF",
         false},
        {"separator_sheets", 1313, "empty separator sheets", "1", 1, "SLIPSHEET=EMPTY", false},
        {"toner_save", 1320, "toner save", "1", 1, "TONERSAVE=ON", false},
        {"colour_mode", 270, "colour pages", "colour", 2, "MODE[COLOR]", false},
        {"paper", 8, "the paper", "A4", 9, "SIZE[210.0X297.0]", false},
    };
    const std::string plain = file("plain.prn");
    ASSERT_EQ(print("", plain).status, 0);
    const std::vector<std::string> plainItems = jobInfo(plain);
    ASSERT_FALSE(plainItems.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.choice + ": " + c.meaning);
        std::vector<json> changes;
        const std::map<int, json> lines =
            list("KAV C3520", "--set " + quoted(std::string(c.name) + "=" + c.choice), &changes);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].at("set"), c.id);
        EXPECT_EQ(changes[0].at("value"), c.value);
        ASSERT_TRUE(lines.count(c.id));
        EXPECT_EQ(lines.at(c.id).at("name"), c.name);
        EXPECT_EQ(lines.at(c.id).at("value"), c.value);

        const std::string output = file("named.prn");
        const Result printed = print("--set " + quoted(std::string(c.name) + "=" + c.choice), output);
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(holds(jobInfo(output), c.shows));
        EXPECT_EQ(holds(plainItems, c.shows), c.plainShows);
    }
}

TEST_F(KavrodSettingNames, ReverseOrderPrintsTheLastPageFirst) {
    const struct {
        const char* set;
        std::vector<int> order;
    } cases[] = {
        {"", {100, 200, 300}},
        {"--set reverse_order=1", {300, 200, 100}},
        {"--set reverse_order=On", {300, 200, 100}},
        {"--set 1312=1", {300, 200, 100}},
        {"--set functions_by_language_version=1", {100, 200, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const std::string output = file("order.prn");
        const Result printed = print(c.set, output, "three.json");
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_NE(printed.err.find("3 pages, 3 sheets"), std::string::npos) << printed.err;
        EXPECT_EQ(rectangleOrder(output), c.order);
    }
}

// A description's item name holds its help text after a carriage return: --list gives the
// two apart, a choice is taken by the name before it, and a message never holds the
// carriage return.
TEST_F(KavrodSettingNames, AChoiceIsTakenByItsNameWithoutItsHelpText) {
    const std::map<int, json> lines = list("KAV C3520");
    std::set<std::string> described;
    for (const auto& [id, line] : lines) {
        if (!line.contains("choices"))
            continue;
        for (const json& c : line.at("choices")) {
            const std::string display = c.at("display");
            EXPECT_EQ(display.find_first_of("\r\n"), std::string::npos) << line;
            if (c.contains("description")) {
                EXPECT_FALSE(c.at("description").get<std::string>().empty()) << line;
                described.insert(line.at("name").get<std::string>());
            }
        }
        if (line.at("value_display").is_string()) {
            EXPECT_EQ(line.at("value_display").get<std::string>().find('\r'), std::string::npos) << line;
        }
    }
    for (const char* name : {"matching_intent", "colour_matching", "print_type", "colour_preset",
                             "print_quality", "document_monitor", "application_zoom", "reverse_order"})
        EXPECT_TRUE(described.count(name)) << name;
    // Every choice of a setting with help texts is taken by its display name, as the value
    // it stands for.
    for (const auto& [id, line] : lines) {
        if (!described.count(line.at("name").get<std::string>()) ||
            !line.at("choices").front().at("value").is_number())
            continue;
        const json& choice = line.at("choices").front();
        SCOPED_TRACE(line.dump());
        std::vector<json> changes;
        list("KAV C3520",
             "--set " +
                 quoted(line.at("name").get<std::string>() + "=" + choice.at("display").get<std::string>()),
             &changes);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].at("value"), choice.at("value"));
    }
    const Result printed = print("--set matching_intent=Saturation", file("intent.prn"));
    EXPECT_EQ(printed.status, 0) << printed.err;
    const Result refused = print("--set matching_intent=Vivid", file("refused.prn"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.err.find("has no choice \"Vivid\"; it takes 1 (Saturation), 2 (Perceptual), 3 (Relative "
                         "Colorimetric)\n"),
        std::string::npos)
        << refused.err;
}

// What a message quotes of the command line or of a description is shown with its control
// characters escaped, so that a terminal shows the whole line.
TEST_F(KavrodSettingNames, NoMessagePrintsAControlCharacter) {
    const struct {
        std::string set;
        int status;
        const char* says;
    } cases[] = {
        {"duplex=Side\rways", 1, "has no choice \"Side\\rways\"; it takes 1 (Off)"},
        {"matching_intent=Sat\x1b[2Jx", 1, "has no choice \"Sat\\u001b[2Jx\""},
        {"bo\tgus=1", 2, "not 'bo\\tgus=1'"},
        {"copies=\x7f", 1, "copies=\\u007f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const Result printed = print("--set " + quoted(c.set), file("refused.prn"));
        const Result shown = settings("KAV C3520", "--set " + quoted(c.set));
        for (const Result* r : {&printed, &shown}) {
            EXPECT_EQ(r->status, c.status);
            EXPECT_NE(r->err.find(c.says), std::string::npos) << r->err;
            for (char ch : r->err)
                EXPECT_TRUE(ch == '\n' || (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F))
                    << "control character " << int(ch) << " in: " << r->err;
        }
    }
}

} // namespace
