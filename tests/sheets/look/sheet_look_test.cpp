// What a person sees on the sample printer's sheets, played by kavrod sheet with
// --controls: texts beside a combo's or list's picture shown whole, and a walk over every
// tab and every dialog the sheets open in which no label is only its mnemonic and no text
// is cut (kavrod names the texts whose measured cell does not fit the box they show in).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/installed_machine.h"

namespace {

using kavtest::quoted;
using nlohmann::json;

class SheetLook : public kavtest::InstalledMachineTest {
protected:
    // The script played on the document sheet (or the printer sheet); the controls of
    // every window pictured, in order.
    std::vector<json> play(const std::string& script, bool printerSheet = false,
                           const std::string& printer = "KAV C3520") {
        return controlsOf(script, "--printer " + quoted(printer) + (printerSheet ? " --printer-sheet" : ""));
    }
    // The controls of every window pictured by kavrod sheet with the script and options.
    std::vector<json> controlsOf(const std::string& script, const std::string& options) {
        const std::string path = file("look.txt"), controls = file("look.json");
        writeHostFile(path, script);
        std::remove(controls.c_str());
        const kavtest::ToolResult r = run(kavrod() + " sheet --root " + quoted(root()) + " " + options +
                                          " --script " + quoted(path) + " --controls " + quoted(controls));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<json> lines;
        std::ifstream in(controls);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }
    // Installs a printer of the sample model, in the model file stem.DDD, with its
    // capabilities (printer information item 26) and their second word (item 39) as given.
    void variant(const std::string& printer, const std::string& stem, const char* capabilities,
                 const char* second = nullptr) {
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        json model = json::parse(in);
        model["printerInfo"]["26"] = capabilities;
        if (second != nullptr)
            model["printerInfo"]["39"] = json::array({second});
        const std::string source = file(stem + ".json"), ddd = file(stem + ".DDD");
        writeHostFile(source, model.dump());
        const kavtest::ToolResult c = kavtest::compileModel(source, ddd, file("KAVBASE.DDD"));
        ASSERT_EQ(c.status, 0) << c.out;
        const kavtest::ToolResult r = run(kavrod() + " install --root " + quoted(root()) + " --model " +
                                          quoted(ddd) + " --printer " + quoted(printer));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // The names of the windows pictured (their templates by number, or their titles).
    static std::set<std::string> windows(const std::vector<json>& lines) {
        std::set<std::string> shown;
        for (const json& j : lines) {
            const std::string picture = j["picture"];
            shown.insert(picture.substr(picture.find('-') + 1));
        }
        return shown;
    }
    // No label is only its mnemonic string (such as "(&C):") and no control cuts a text.
    static void expectWholeLabelsAndTexts(const std::vector<json>& lines) {
        // A label of nothing but a mnemonic, its brackets and a colon.
        const std::regex onlyMnemonic(R"(^\s*(\(&?.\))?\s*:?\s*$)");
        for (const json& j : lines) {
            const std::string where = std::string(j["picture"]) + " control " + std::to_string(int(j["id"]));
            const std::string text = j["text"];
            if (j["class"] == "Static" && !text.empty()) {
                EXPECT_FALSE(std::regex_match(text, onlyMnemonic)) << where << ": label " << text;
            }
            EXPECT_FALSE(j.contains("cut")) << where << " cuts " << j["cut"].dump();
        }
    }
    static const json* control(const std::vector<json>& lines, const std::string& picture, int id) {
        for (const json& j : lines)
            if (j["picture"] == picture && j["id"] == id)
                return &j;
        return nullptr;
    }
};

// Each control where a text stood cut beside its picture (the constraint mark's column,
// an item's picture, a tray's orientation icon) shows its items whole: every item is
// drawn once in the check, so an item not chosen now counts too.
TEST_F(SheetLook, TextsBesideAComboOrListPictureAreNotCut) {
    const std::vector<json> document = play("tab Paper\ntab Output\nclick 1004\ncancel\n");
    const std::vector<json> printer = play("tab Options\n", true);
    struct Case {
        const std::vector<json>* lines;
        const char* picture;
        int id;
        const char* item; // an item the control holds whose text was cut
    } cases[] = {
        {&document, "01-Paper", 1008, "Same as Paper Size"},
        {&document, "01-Paper", 1007, "Left to Right"},
        {&document, "01-Paper", 1007, "Right, then Down"},
        {&document, "01-Paper", 1615, "Black and White"},
        {&document, "01-Paper", 1012, "Long Edge"},
        {&document, "01-Paper", 1006, "User Defined1 210 x 297 mm"},
        {&document, "02-Output", 1016, "Bypass Tray"},
        {&document, "03-dialog-534", 1560, "Bypass Tray"},
        {&printer, "02-Options", 1739, "Bypass Tray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.id) + " " + c.item);
        const json* j = control(*c.lines, c.picture, c.id);
        ASSERT_NE(j, nullptr);
        const auto& items = (*j)["items"];
        EXPECT_NE(std::find(items.begin(), items.end(), c.item), items.end()) << j->dump();
        EXPECT_FALSE(j->contains("cut")) << j->dump();
    }
}

// Every tab of both sheets and every dialog their buttons open: no label is only its
// mnemonic string (such as "(&C):"), and no control cuts a text it draws.
TEST_F(SheetLook, EveryTabAndDialogShowsWholeLabelsAndTexts) {
    const std::string documentWalk =
        "tab Paper\n"
        "click 1355\ncancel\nclick 1356\ncancel\nclick 1352\ncancel\n"
        "click 1354\ncancel\n"
        "set 1699 \"Secure Print\"\nclick 3833\ncancel\n"
        "set 1699 \"Sample Print\"\nclick 3833\ncancel\n"
        "set 1699 \"Delay Print\"\nclick 3833\ncancel\n"
        "set 1699 \"Mailbox Print\"\nclick 3833\ncancel\n"
        "set 1699 \"Normal Print\"\n"
        "tab Output\n"
        "click 1006\ncancel\nclick 1008\ncancel\nclick 1004\ncancel\n"
        "click 1001\ncancel\nclick 1003\ncancel\n"
        "tab Graphics\nclick 1087\ncancel\nclick 1091\ncancel\nclick 1088\ncancel\n"
        "tab Stamp\nclick 1358\ncancel\nclick 1091\ncancel\n"
        "tab Detail\nclick 3311\ncancel\nclick 3312\ncancel\n"
        "cancel\n";
    const std::string printerWalk = "tab Init\nclick 1064\ncancel\nclick 1065\ncancel\ntab Options\ncancel\n";
    std::vector<json> lines = play(documentWalk);
    const std::vector<json> printer = play(printerWalk, true);
    lines.insert(lines.end(), printer.begin(), printer.end());

    // The walk reached every tab and dialog (their templates by number).
    const std::set<std::string> shown = windows(lines);
    for (const char* window :
         {"Paper",       "Output",      "Graphics",          "Stamp",          "Detail",         "Init",
          "Options",     "dialog-929",  "dialog-930",        "dialog-529",     "Margin",         "dialog-533",
          "dialog-3340", "dialog-3377", "dialog-3400",       "dialog-3460",    "dialog-3490",    "dialog-534",
          "dialog-509",  "dialog-532",  "Colour Adjustment", "Colour Balance", "Colour Profile", "dialog-525",
          "dialog-536",  "dialog-869",  "dialog-510",        "dialog-513",     "dialog-514"})
        EXPECT_TRUE(shown.count(window)) << window << " was not shown";
    expectWholeLabelsAndTexts(lines);
}

// The dialogs the sample printer does not reach, on printers of its model with the
// capabilities that open them: the accounting Init tab with its detail, font and paper
// dialogs (capability 0x2000000), the cover insert dialog (0x8000000) and the one of the
// second finisher kind (and bit 38); the accounting popup's template shown alone.
TEST_F(SheetLook, TheAccountingAndCoverInsertDialogsShowWholeLabelsAndTexts) {
    variant("KAV A3520", "KAVA3520", "0x07640A1C");
    variant("KAV Inserts", "KAVCI1", "0x0C64081C");
    variant("KAV Inserts K", "KAVCI2", "0x0C64081C", "0x0000005C");
    std::vector<json> lines =
        play("tab Init\nclick 3581\ncancel\nclick 1064\ncancel\nclick 1065\ncancel\ntab Options\ncancel\n",
             true, "KAV A3520");
    for (const char* printer : {"KAV Inserts", "KAV Inserts K"}) {
        const std::vector<json> more = play("tab Output\nclick 1004\ncancel\ncancel\n", false, printer);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    const std::vector<json> popup = controlsOf("picture popup\n", "--dialog 3550");
    lines.insert(lines.end(), popup.begin(), popup.end());

    const std::set<std::string> shown = windows(lines);
    for (const char* window :
         {"Init", "dialog-3520", "dialog-513", "dialog-514", "dialog-867", "dialog-3670", "popup"})
        EXPECT_TRUE(shown.count(window)) << window << " was not shown";
    // The accounting Init tab is the one pictured: it has the detail button.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const json& j) { return j["picture"] == "01-Init" && j["id"] == 3581; }),
              lines.end());
    expectWholeLabelsAndTexts(lines);
}

} // namespace
