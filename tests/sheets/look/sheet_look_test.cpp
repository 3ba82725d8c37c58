// What a person sees on the sample printer's sheets, played by kavrod sheet with
// --controls: texts beside a combo's or list's picture shown whole, and a walk over every
// tab and every dialog the sheets open in which no label is only its mnemonic and no text
// is cut (kavrod names the texts whose measured cell does not fit the box they show in).
#include <gtest/gtest.h>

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
    std::vector<json> play(const std::string& script, bool printerSheet = false) {
        const std::string path = file("look.txt"), controls = file("look.json");
        writeHostFile(path, script);
        std::remove(controls.c_str());
        const kavtest::ToolResult r =
            run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520'" +
                (printerSheet ? " --printer-sheet" : "") + " --script " + quoted(path) + " --controls " +
                quoted(controls));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<json> lines;
        std::ifstream in(controls);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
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
    std::set<std::string> shown;
    for (const json& j : lines) {
        const std::string picture = j["picture"];
        shown.insert(picture.substr(picture.find('-') + 1));
    }
    for (const char* window :
         {"Paper",       "Output",      "Graphics",          "Stamp",          "Detail",         "Init",
          "Options",     "dialog-929",  "dialog-930",        "dialog-529",     "Margin",         "dialog-533",
          "dialog-3340", "dialog-3377", "dialog-3400",       "dialog-3460",    "dialog-3490",    "dialog-534",
          "dialog-509",  "dialog-532",  "Colour Adjustment", "Colour Balance", "Colour Profile", "dialog-525",
          "dialog-536",  "dialog-869",  "dialog-510",        "dialog-513",     "dialog-514"})
        EXPECT_TRUE(shown.count(window)) << window << " was not shown";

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

} // namespace
