// kavrod settings through the constraints engine: --set ID=VALUE checked as a property
// sheet's change, --check FILE as a sheet that opens on a record, --items ID as a sheet's
// list, on the sample printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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
using nlohmann::json;

class KavrodSettingsConstraints : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Result r = kavtest::runTool(kKavrod + " install --root " + quoted(root()), errFile());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string errFile() const { return (fs::path(root()) / "stderr.txt").string(); }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }

    Result settings(const std::string& args, const std::string& printer = "KAV C3520") {
        return kavtest::runTool(kKavrod + " settings --root " + quoted(root()) + " --printer " +
                                    quoted(printer) + " " + args,
                                errFile());
    }
    // Every output line as JSON.
    static std::vector<json> lines(const std::string& out) {
        std::vector<json> all;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            all.push_back(json::parse(line));
        return all;
    }
    // The lines of the changes (they come first), and the record's value of a setting.
    static std::vector<json> changes(const std::string& out) {
        std::vector<json> found;
        for (const json& line : lines(out))
            if (line.contains("set"))
                found.push_back(line);
        return found;
    }
    static json value(const std::string& out, int id) {
        for (const json& line : lines(out))
            if (line.contains("id") && line["id"] == id)
                return line["value"];
        return nullptr;
    }
};

// An envelope allows no 2-sided printing: the second change is refused with the error box,
// and the record keeps the first change only.
TEST_F(KavrodSettingsConstraints, AChangeThatBreaksAConstraintIsRefusedWithItsText) {
    const Result r = settings("--set 8=20 --set 16=2");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> set = changes(r.out);
    ASSERT_EQ(set.size(), 2u) << r.out;
    EXPECT_EQ(set[0]["result"], "written");
    EXPECT_EQ(set[0]["changed"], json::array({8}));
    EXPECT_EQ(set[1]["set"], 16);
    EXPECT_EQ(set[1]["action"], 2);
    EXPECT_EQ(set[1]["result"], "refused");
    EXPECT_EQ(set[1]["changed"], json::array());
    ASSERT_EQ(set[1]["boxes"].size(), 1u);
    const std::string text = set[1]["boxes"][0]["text"];
    EXPECT_NE(text.find("2-Sided Printing"), std::string::npos) << text;
    EXPECT_NE(text.find("Envelope #10"), std::string::npos) << text;
    EXPECT_EQ(value(r.out, 8), 20);
    EXPECT_EQ(value(r.out, 16), 1);
}

// A setting named by name takes the road of the setting named by id: the engine rates it,
// refuses the 2-sided envelope with the same box, and writes the same record.
TEST_F(KavrodSettingsConstraints, ANamedChangeGoesThroughTheEngineAsANumberedOne) {
    const Result byId = settings("--set 8=20 --set 16=2");
    ASSERT_EQ(byId.status, 0) << byId.err;
    const Result byName = settings("--set paper=\"Envelope #10\" --set duplex=long_edge");
    ASSERT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(byName.out, byId.out);
    const std::vector<json> set = changes(byName.out);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[1]["result"], "refused");
    EXPECT_EQ(value(byName.out, 16), 1);
}

// A value that is no item of its setting is refused before the engine sees it, by id as by
// name, with the words kavrod print gives, and nothing is printed.
TEST_F(KavrodSettingsConstraints, AValueThatIsNoItemIsRefusedBeforeTheEngine) {
    for (const char* set : {"8=9999", "paper=9999", "7=5", "orientation=5", "12=0"}) {
        SCOPED_TRACE(set);
        const Result r = settings(std::string("--set ") + set);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("--set ") + set + ": setting "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" takes "), std::string::npos) << r.err;
    }
}

// What the other actions of the model do to a change: a silent report writes the
// solution and tells it, a hidden value is refused without a box, a warning answered
// Cancel keeps the record.
TEST_F(KavrodSettingsConstraints, EachActionDecidesTheChange) {
    const struct {
        const char* args;
        int action;
        const char* result;
        json changed;
        size_t boxes;
    } cases[] = {
        {"--set 16=2 --set 24=260", 9, "written", json::array({24, 16}), 1},
        {"--set 4105=0 --set 265=3", 6, "refused", json::array(), 0},
        {"--set 4355=1 --set 14=0x04B004B0 --answer cancel", 3, "refused", json::array(), 1},
        {"--set 4355=1 --set 14=0x04B004B0 --answer ok", 3, "written", json::array({14}), 1},
        // An error whose conditions name a setting the model does not offer has no text for
        // a box: the change is still refused.
        {"--set 404=1 --set 407=4 --set 410=11 --set 24=259", 2, "refused", json::array(), 0},
        // A margin question whose records name no margin setting has no text either: the
        // punch on landscape A5 is refused without a box, as an error is.
        {"--set 8=11 --set 7=2 --set 341=1", 5, "refused", json::array(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = settings(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<json> set = changes(r.out);
        ASSERT_GE(set.size(), 2u) << r.out;
        for (size_t i = 0; i + 1 < set.size(); ++i)
            EXPECT_EQ(set[i]["result"], "written") << i;
        const json& last = set.back();
        EXPECT_EQ(last["action"], c.action);
        EXPECT_EQ(last["result"], c.result);
        EXPECT_EQ(last["changed"], c.changed);
        EXPECT_EQ(last["boxes"].size(), c.boxes);
    }
}

// The poster layout goes without a stamp: the question names the stamp; OK clears it with
// the change, Cancel keeps the record as it was.
TEST_F(KavrodSettingsConstraints, ThePosterLayoutClearsTheStampOnlyWhenTheQuestionIsAnsweredOk) {
    const std::string stamp = "--set 297=Confidential --set 299=CONFIDENTIAL --set 321=1 --answer ";
    const Result ok = settings(stamp + "ok");
    ASSERT_EQ(ok.status, 0) << ok.err;
    std::vector<json> set = changes(ok.out);
    ASSERT_EQ(set.size(), 3u) << ok.out;
    EXPECT_EQ(set[0]["result"], "written");
    EXPECT_EQ(set[2]["set"], 321);
    EXPECT_EQ(set[2]["action"], 3);
    EXPECT_EQ(set[2]["result"], "written");
    EXPECT_EQ(set[2]["changed"], json::array({321, 297, 299}));
    ASSERT_EQ(set[2]["boxes"].size(), 1u);
    EXPECT_EQ(set[2]["boxes"][0]["answer"], "ok");
    EXPECT_NE(set[2]["boxes"][0]["text"].get<std::string>().find("Stamp: Confidential"), std::string::npos);
    EXPECT_EQ(value(ok.out, 297), "");
    EXPECT_EQ(value(ok.out, 299), "");
    EXPECT_EQ(value(ok.out, 321), 1);

    const Result cancel = settings(stamp + "cancel");
    ASSERT_EQ(cancel.status, 0) << cancel.err;
    set = changes(cancel.out);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[2]["result"], "refused");
    EXPECT_EQ(set[2]["boxes"][0]["answer"], "cancel");
    EXPECT_EQ(value(cancel.out, 321), 0);
    EXPECT_EQ(value(cancel.out, 297), "Confidential");
}

// The engine rates the envelope's constraint on the duplex: with the duplex set first, the
// paper is taken and the record breaks the constraint. The check repairs it and tells so;
// the repaired record then passes clean, as the defaults do.
TEST_F(KavrodSettingsConstraints, TheWholeRecordCheckRepairsARecordAndTellsWhatItChanged) {
    const std::string broken = file("broken.dm"), repaired = file("repaired.dm"), plain = file("plain.dm");
    const Result made =
        settings("--set duplex=2 --set paper=\"Envelope #10\" --save-devmode " + quoted(broken));
    ASSERT_EQ(made.status, 0) << made.err;
    for (const json& change : changes(made.out.substr(0, made.out.rfind("saved"))))
        EXPECT_EQ(change["result"], "written") << change;
    const Result r = settings("--check " + quoted(broken) + " --save-devmode " + quoted(repaired));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> told = lines(r.out.substr(0, r.out.rfind("saved")));
    ASSERT_EQ(told.size(), 2u) << r.out;
    EXPECT_EQ(told[0], json({{"id", 16}, {"before", 2}, {"after", 1}}));
    const std::string text = told[1]["text"];
    EXPECT_NE(text.find("2-Sided Printing: Off"), std::string::npos) << text;

    // Colour printing without the colour capability: the check leaves it (it checks no
    // colour mode), the walk over all settings still finds it. The engine dims colour for a
    // monochrome capability, so the record is the monochrome one with its colour-mode byte
    // (offset 316) made colour.
    const std::string colour = file("colour.dm");
    ASSERT_EQ(settings("--set colour_capability=1 --save-devmode " + quoted(colour)).status, 0);
    std::string bytes = readHostFile(colour);
    ASSERT_EQ(bytes.size(), 5364u);
    ASSERT_EQ(bytes[316], '\0');
    bytes[316] = 2;
    writeHostFile(colour, bytes);
    const Result walk = settings("--check " + quoted(colour));
    ASSERT_EQ(walk.status, 0) << walk.err;
    EXPECT_EQ(lines(walk.out), std::vector<json>{json({{"constrained", 270}, {"related", {345, 270}}})});

    ASSERT_EQ(settings("--save-devmode " + quoted(plain)).status, 0);
    for (const std::string& clean : {repaired, plain}) {
        const Result again = settings("--check " + quoted(clean));
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "") << clean;
    }
}

// Records that a sheet opens and print prints, but whose check fails (a stamp angle or a
// margin edge out of range): the refusal names each setting it comes from and its value.
TEST_F(KavrodSettingsConstraints, ARecordTheCheckRefusesNamesTheSettingAndItsValue) {
    const std::string plain = file("plain.dm");
    ASSERT_EQ(settings("--save-devmode " + quoted(plain)).status, 0);
    const struct {
        size_t offset;
        const char* check;
        std::vector<const char*> named;
    } cases[] = {
        {602,
         "the walk of the constraints engine over all settings failed on ",
         {"setting 310 (STAMP_LFORIENTATION) = 16711680 (its default 0 passes)",
          "setting 311 (STAMPANGLE) holding a value that does not read (its default 0 passes)"}},
        {686,
         "the whole-record check of the constraints engine failed on ",
         {"setting 325 (MARGINEDGE) = 255 (its default 0 passes)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string bytes = readHostFile(plain);
        ASSERT_EQ(bytes[c.offset], '\0');
        bytes[c.offset] = char(0xFF);
        const std::string flipped = file("flipped.dm");
        writeHostFile(flipped, bytes);
        const Result r = settings("--check " + quoted(flipped));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.check), std::string::npos) << r.err;
        for (const char* named : c.named)
            EXPECT_NE(r.err.find(named), std::string::npos) << named << "\n" << r.err;
    }
}

// A sheet's list rates each of its items in the current record.
TEST_F(KavrodSettingsConstraints, TheItemsOfASettingCarryTheirActions) {
    const Result r = settings("--set 8=20 --items 16");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> all = lines(r.out);
    ASSERT_EQ(all.size(), 5u) << r.out;
    EXPECT_EQ(all[1]["id"], 16);
    EXPECT_EQ(all[1]["name"], "2-Sided Printing");
    EXPECT_EQ(all[1]["count"], 3);
    const int actions[] = {0, 2, 2};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(all[2 + n]["item"], n + 1);
        EXPECT_EQ(all[2 + n]["value"], n + 1);
        EXPECT_EQ(all[2 + n]["action"], actions[n]) << n;
    }
}

TEST_F(KavrodSettingsConstraints, WhatTheEngineCannotTakeIsRefusedWithoutARecord) {
    const std::string notRecord = file("short.dm");
    ASSERT_EQ(settings("--save-devmode " + quoted(notRecord)).status, 0);
    fs::resize_file(notRecord, 100);
    const std::string unknown = "60000";
    const struct {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--set " + unknown + "=1", 1, "has no setting 60000"},
        {"--set 16=70000", 1, "setting 16 holds 16 bits: 70000 does not fit"},
        {"--set 16=two", 1,
         "setting 16 (DUPLEX) of printer \"KAV C3520\" has no choice \"two\"; it takes 1 (Off)"},
        {"--set 297=" + std::string(40, 'x'), 1, "setting 297 takes at most 32 characters"},
        {"--check " + quoted(notRecord), 1, "is no settings record"},
        {"--items 60000", 1, "setting 60000 has no choices"},
        {"--set 16=2 --answer maybe", 2, "--answer takes ok or cancel"},
        {"--answer ok", 2, "--answer goes with --set"},
        {"--items 16 --list", 2, "exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = settings(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// The margin question takes its margin from the first condition of the matched record that
// names the binding edge, read or not: on a model whose punch margin record asks for "A5
// or binding edge Left", A5 decides the record and the box still names the margin.
TEST_F(KavrodSettingsConstraints, TheMarginQuestionNamesTheMarginOfAConditionInTheUnreadRestOfAnOr) {
    std::ifstream in(fs::path(KAV_SOURCE_DIR) / "models" / "kavc3520.json");
    json source = json::parse(in);
    json* margin = nullptr;
    for (json& record : source["records"]["deviceConstraint"])
        if (record["id"] == 7)
            margin = &record;
    ASSERT_NE(margin, nullptr);
    (*margin)["conditions"] =
        json::array({{{"op", 1}, {"setting", 8}, {"value", {{"type", 2}, {"value", 11}}}, {"link", 2}},
                     {{"op", 1}, {"setting", 267}, {"value", {{"type", 3}, {"value", 1}}}, {"link", 3}}});
    fs::create_directories(file("models"));
    std::ofstream(file("models/margin.json")) << source.dump();
    Result r = kavtest::compileModel(file("models/margin.json"), file("models/KAVC3520.DDD"),
                                     file("models/KAVBASE.DDD"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = kavtest::runTool(kKavrod + " install --root " + quoted(root()) + " --model " +
                             quoted(file("models/KAVC3520.DDD")) + " --printer 'KAV Margin'",
                         errFile());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* answer : {"ok", "cancel"}) {
        SCOPED_TRACE(answer);
        r = settings(std::string("--set 8=11 --set 341=1 --answer ") + answer, "KAV Margin");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<json> set = changes(r.out);
        ASSERT_EQ(set.size(), 2u) << r.out;
        EXPECT_EQ(set[1]["action"], 5);
        ASSERT_EQ(set[1]["boxes"].size(), 1u) << r.out;
        const std::string text = set[1]["boxes"][0]["text"];
        EXPECT_NE(text.find("margin"), std::string::npos) << text;
        EXPECT_EQ(set[1]["result"], std::string(answer) == "ok" ? "written" : "refused") << r.out;
    }
}

} // namespace
