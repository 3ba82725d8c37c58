// kavrod sheet: a printer's sheet opened as an application opens it and played by a
// script, its pages pictured; one dialog template shown alone; bad scripts and wrong
// command lines. The sheets are those of the configuration library double (two pages,
// "First" and "Second", installed as the sample printer's kavrodhu.dll); the system's own
// sheets are in sheet_entry_points_test.cpp.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sheets/sheet_resources.h"
#include "support/installed_machine.h"
#include "winapi/printer_driver.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

// The files of a folder, sorted by name.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so the names are sorted before
    // tests compare them with a list. The picture numbers have two digits, so text order is also
    // the order of taking: 01-First.png before 02-Second.png. A folder that does not exist makes
    // the iterator throw, which fails the test.
    std::sort(names.begin(), names.end());
    return names;
}

// A PNG's size and how many of its pixels have the colour (0xRRGGBB); width 0 when it
// cannot be read.
struct PictureLook {
    int width = 0, height = 0, pixels = 0;
};
// Counts exact matches of one colour rather than comparing with a stored picture, so a test can
// ask whether a window was drawn without fixing each glyph and edge. An unreadable file leaves all
// three fields at 0.
PictureLook look_at(const std::string& path, uint32_t rgb) {
    PictureLook look;
    // Cairo returns a surface object even when the file is missing or is no PNG; the failure shows
    // in its status. That is why the status is asked before any pixel is read, and why the destroy
    // below runs on both paths.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo asks for a flush before a surface's memory is read directly, so that drawing still
        // held back reaches the pixels.
        cairo_surface_flush(s);
        look.width = cairo_image_surface_get_width(s);
        look.height = cairo_image_surface_get_height(s);
        // The bytes from one row to the next may be more than width * 4 because of padding, so
        // rows are found by the stride and not by the width.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < look.height; ++y)
            for (int x = 0; x < look.width; ++x) {
                uint32_t p = 0;
                // A pixel is taken as four bytes holding one 32-bit number in the host's byte
                // order, red above green above blue. Copying the bytes avoids reading the char
                // buffer through a uint32_t pointer.
                std::memcpy(&p, data + y * stride + x * 4, 4);
                // The mask drops the top byte, which holds alpha or nothing of use, and the
                // comparison adds 1 or 0. With kFace, a pixel 0xFFD4D0C8 becomes 0xD4D0C8 and
                // counts; 0xFFFFFFFF becomes 0xFFFFFF and does not.
                look.pixels += (p & 0xFFFFFF) == rgb;
            }
    }
    cairo_surface_destroy(s);
    return look;
}

// Red is the high byte here, as in cairo's pixels. A Windows COLORREF has the bytes the other way
// round, 0xC8D0D4 for the same grey, and would match nothing in look_at.
constexpr uint32_t kFace = 0xD4D0C8; // COLOR_BTNFACE as RGB

// A file that cannot be opened reads as an empty string, not as an error, so a test notices a
// missing file when the text it looks for is not found.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs kavrod sheet against a machine root of the test's own. A test may first put the double in
// place, then goes through play() for a scripted printer sheet or through sheet() for other
// command lines, and judges the exit status, the two output streams and the files left below the
// root.
class KavrodSheet : public kavtest::InstalledMachineTest {
protected:
    // The sample printer's configuration library replaced by the sheet double.
    void useSheetDouble() {
        // The copy takes the place of the library in the driver folder; without
        // overwrite_existing, copy_file reports an error when the target exists. It lasts for the
        // rest of the test, so whatever needs the printer's own library must run before this call.
        fs::copy_file(KAV_SHEET_DOUBLE, file("C/Windows/System32/spool/drivers/x64/3/kavrodhu.dll"),
                      fs::copy_options::overwrite_existing);
    }
    // The arguments are joined to the command as they are, so callers must quote paths and names
    // with spaces themselves, as in --printer 'KAV C3520'.
    ToolResult sheet(const std::string& args) {
        return run(kavrod() + " sheet --root " + quoted(root()) + " " + args);
    }
    // The printer's sheet with the script (written below the root as script.txt).
    ToolResult play(const std::string& script, const std::string& more = "") {
        // Every call writes the same script.txt, so a second play() in a test replaces the first
        // script. Error messages start from this file name, which the tests of bad lines rely on.
        writeHostFile(file("script.txt"), script);
        return sheet("--printer 'KAV C3520' --script " + quoted(file("script.txt")) + " " + more);
    }
    // A resource file of the dialog source, compiled by the build's vrzc.
    std::string resources(const std::string& name, const std::string& source) {
        writeHostFile(file(name + ".dlg"), source);
        const ToolResult r =
            kavtest::runTool(std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " + quoted(file(name + ".vrz")) +
                             " " + quoted(file(name + ".dlg")));
        // EXPECT and not ASSERT, since ASSERT returns without a value and so does not compile in a
        // function that returns a string. After a failed build the path is still returned, and the
        // sheet command that uses it comes next.
        EXPECT_EQ(r.status, 0) << r.out;
        return file(name + ".vrz");
    }
};

TEST_F(KavrodSheet, APrinterWithoutItsUserInterfaceLibraryShowsNoSheets) {
    withoutDocumentEvents();
    // The empty kind asks for the document sheet, the other for the printer sheet; both must
    // refuse with status 1 and print nothing on stdout, where a caller would expect a record or
    // printer data.
    for (const char* kind : {"", "--printer-sheet"}) {
        SCOPED_TRACE(kind);
        const ToolResult r = sheet(std::string("--printer 'KAV C3520' ") + kind);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("configuration library shows no property sheets"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(KavrodSheet, TheDocumentSheetIsAskedForAsAnApplicationAsksForIt) {
    // A record file of the printer, saved while its own library is in place.
    const std::string record = file("application.devmode");
    // This run must come before useSheetDouble(), because the saved record is to be one that the
    // printer's own library made.
    const ToolResult saved = run(kavrod() + " settings --root " + quoted(root()) +
                                 " --printer 'KAV C3520' --save-devmode " + quoted(record));
    ASSERT_EQ(saved.status, 0) << saved.err;
    useSheetDouble();
    struct Row {
        std::string args;
        int mode; // what the sheet function hears
    };
    // All rows prompt and want a record back. Giving a record adds DM_IN_BUFFER, and asking for
    // the user's defaults adds DM_USER_DEFAULT. With the Windows values 2, 4 and 8 the first row
    // is mode 6 and the second is mode 14.
    const Row rows[] = {
        {"", DM_OUT_BUFFER | DM_PROMPT},
        {"--devmode " + quoted(record), DM_OUT_BUFFER | DM_PROMPT | DM_IN_BUFFER},
        {"--user-default", DM_OUT_BUFFER | DM_PROMPT | DM_USER_DEFAULT},
    };
    const std::string log = file("sheets.log");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        // The log of the row before is removed, so a line left from it cannot satisfy this row. On
        // the first pass there is no file, which remove() takes without an error.
        fs::remove(log);
        // The command is put together here and not by sheet(), because the variable that names the
        // log has to stand before the program.
        const ToolResult r = run("KAV_SHEET_LOG=" + quoted(log) + " " + kavrod() + " sheet --root " +
                                 quoted(root()) + " --printer 'KAV C3520' " + row.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string heard = read_text(log);
        // The text " out=" after the number ends the match: without it, an expected mode=6 would
        // also be found in mode=64.
        EXPECT_NE(heard.find("document INIT printer=KAV C3520 mode=" + std::to_string(row.mode) + " out="),
                  std::string::npos)
            << heard;
    }
}

TEST_F(KavrodSheet, WithoutAScriptEveryTabIsShownThenOk) {
    useSheetDouble();
    const std::string pictures = file("pictures"), controls = file("controls.jsonl");
    const ToolResult r =
        sheet("--printer 'KAV C3520' --png " + quoted(pictures) + " --controls " + quoted(controls));
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared whole and not searched, so a box, a chooser or a warning that came up unasked would
    // fail the test.
    EXPECT_EQ(r.err, "sheet closed with OK\n");
    // The record as kavrod settings prints it, with what the double wrote at OK.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), R"({"id": 1, "name": "DEVICENAME", "value": "sheet"})");
    ASSERT_EQ(files_in(pictures), (std::vector<std::string>{"01-First.png", "02-Second.png"}));
    for (const std::string& name : files_in(pictures)) {
        const PictureLook look = look_at(pictures + "/" + name, kFace);
        EXPECT_GT(look.width, 200) << name;
        // A picture of 300 by 200 has 60000 pixels and needs more than 20000 of the face colour.
        // An unreadable picture fails here too, since 0 is not greater than 0.
        EXPECT_GT(look.pixels, look.width * look.height / 3) << name; // mostly the dialog face
    }
    const std::string lines = read_text(controls);
    // These are samples, not the whole file: one control of the first tab, the tab control itself
    // and a disabled button of the second. The selection counts from 0, so 1 is Second. The
    // newline added in the search makes sure that nothing follows the closing brace on the line.
    for (
        const char* line :
        {R"({"picture": "01-First", "id": 302, "class": "Edit", "text": "", "enabled": true, "visible": true, )"
         R"("pictures": []})",
         R"({"picture": "02-Second", "id": 12320, "class": "SysTabControl32", "text": "", "enabled": true, )"
         R"("visible": true, "items": ["First", "Second"], "selection": 1, "pictures": []})",
         R"({"picture": "02-Second", "id": 303, "class": "Button", "text": "Locked", "enabled": false, )"
         R"("visible": true, "pictures": []})"})
        EXPECT_NE(lines.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << lines;
}

TEST_F(KavrodSheet, AScriptActsChecksAnswersBoxesAndPictures) {
    useSheetDouble();
    const std::string pictures = file("pictures"), saved = file("saved.devmode");
    // An answer stands before the click that opens its box, because the box is already answered
    // when the click is done. The first click is answered no, so the option stays unchecked; the
    // second is answered yes and checks it. The copies are set on the first tab before the script
    // leaves it.
    const ToolResult r = play("# the copies by their label, then the second page's option twice\n"
                              "set Copies 3\n"
                              "expect Copies text \"3\"\n"
                              "expect Locked disabled\n"
                              "tab Second\n"
                              "answer no \"Turn the option\"\n"
                              "click Option\n"
                              "expect box \"option on\"\n"
                              "expect 300 unchecked\n"
                              "answer yes\n"
                              "click Option\n"
                              "expect Option checked\n"
                              "picture checked\n",
                              "--png " + quoted(pictures) + " --save-devmode " + quoted(saved) +
                                  " --controls " + quoted(file("controls.jsonl")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "box \"Turn the option on?\": No\n"
                     "box \"Turn the option on?\": Yes\n"
                     "sheet closed with OK\n");
    // The 3 typed into the sheet comes back in the printed record, which shows that the end of the
    // script closed the sheet with OK and that the double's record was taken over.
    EXPECT_NE(r.out.find(R"({"id": 12, "name": "COPIES", "value": 3})"), std::string::npos) << r.out;
    // The record's size as the double's sheet function gives it without a sheet.
    EXPECT_EQ(fs::file_size(saved), 236u);
    // First as shown and as left after the copies, Second as shown, each box, the
    // script's own picture; Second is not pictured again at OK since nothing changed.
    EXPECT_EQ(files_in(pictures), (std::vector<std::string>{"01-First.png", "02-First.png", "03-Second.png",
                                                            "04-box.png", "05-box.png", "06-checked.png"}));
    EXPECT_GT(look_at(pictures + "/04-box.png", kFace).width, 0);
    // The box's controls, with the question icon its static draws.
    const std::string lines = read_text(file("controls.jsonl"));
    // A box is listed like a page, one line for each control. Its icon and its text are two
    // statics: the icon's line has an empty text and a picture number, the text's line has the
    // question and no picture. Id 65535 is -1 in 16 bits, the usual id of a static nobody refers
    // to.
    for (const char* line :
         {R"({"picture": "04-box", "id": 20, "class": "Static", "text": "", "enabled": true, )"
          R"("visible": true, "pictures": [32514]})",
          R"({"picture": "05-box", "id": 65535, "class": "Static", "text": "Turn the option )"
          R"(on?", "enabled": true, "visible": true, "pictures": []})"})
        EXPECT_NE(lines.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << lines;
}

// A page pictured as it was before the step that left it gets its number and name in the
// controls file too, as its picture does; the file names every picture there is.
TEST_F(KavrodSheet, PicturesTakenBeforeAPageIsLeftAreNamedInTheControlsFile) {
    useSheetDouble();
    const std::string pictures = file("pictures"), controls = file("controls.jsonl");
    const ToolResult r =
        play("set Copies 3\ntab Second\n", "--png " + quoted(pictures) + " --controls " + quoted(controls));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = files_in(pictures);
    EXPECT_EQ(names, (std::vector<std::string>{"01-First.png", "02-First.png", "03-Second.png"}));
    std::vector<std::string> listed;
    const std::string lines = read_text(controls);
    // The word must not occur anywhere in the finished file: a line has to carry the number and
    // name of its picture.
    EXPECT_EQ(lines.find("pending"), std::string::npos) << lines;
    // Each turn finds the next key, steps over it and takes the text up to the closing quote.
    // Since the step moves the start past the match, the next search cannot find the same key
    // again, and the loop ends when none is left.
    for (size_t at = 0; (at = lines.find(R"({"picture": ")", at)) != std::string::npos;) {
        at += std::strlen(R"({"picture": ")");
        const std::string name = lines.substr(at, lines.find('"', at) - at) + ".png";
        // A picture has one line for each of its controls, so a run of equal names is kept once:
        // 01-First, 01-First, 02-First gives two entries. Only neighbours are compared, so a
        // picture whose lines were split up would be listed twice and fail the comparison, which
        // therefore checks the order too.
        if (listed.empty() || listed.back() != name)
            listed.push_back(name);
    }
    EXPECT_EQ(listed, names);

    // A link is followed: the file it names gets the lines, the link stays.
    fs::create_symlink(controls, file("link.jsonl"));
    // The same script runs again with no --png, and the lines must still be the same: the pictures
    // are numbered and named in the controls file even when no picture files are asked for.
    ASSERT_EQ(play("set Copies 3\ntab Second\n", "--controls " + quoted(file("link.jsonl"))).status, 0);
    EXPECT_TRUE(fs::is_symlink(file("link.jsonl")));
    // Equality also shows that the second run replaced the earlier lines; adding to them would
    // give the text twice.
    EXPECT_EQ(read_text(controls), lines);
}

TEST_F(KavrodSheet, LinesAfterAClickThatOpensADialogActInItUntilItCloses) {
    useSheetDouble();
    const std::string pictures = file("pictures");
    // The ok in the script closes the dialog and not the sheet, so the line after it looks for
    // Copies on the sheet again and finds the 7 that was entered as Count. The sheet itself is
    // closed with OK when the script ends.
    const ToolResult r = play("click More...\n"
                              "expect Count text \"\"\n"
                              "set Count 7\n"
                              "picture more\n"
                              "ok\n"
                              "expect Copies text \"7\"\n",
                              "--png " + quoted(pictures));
    ASSERT_EQ(r.status, 0) << r.err;
    // The 7 went from the dialog to the sheet and from there into the record at the sheet's OK.
    EXPECT_NE(r.out.find(R"({"id": 12, "name": "COPIES", "value": 7})"), std::string::npos) << r.out;
    // The dialog as shown and as the script pictured it (its OK changed nothing after
    // that); First as shown and as it was before the sheet's OK.
    EXPECT_EQ(files_in(pictures),
              (std::vector<std::string>{"01-First.png", "02-dialog.png", "03-more.png", "04-First.png"}));
}

TEST_F(KavrodSheet, ChoosersTakeTheScriptsAnswersElseTheMachinesRule) {
    useSheetDouble();
    // An answer serves one chooser. The file name is used up by the first Browse, so the second
    // falls back to the machine's rule, which cancels. For the colour both answers are given, the
    // second being an explicit cancel.
    const ToolResult r = play("file C:\\Forms\\a.vfd\n"
                              "click Browse...\n"
                              "click Browse...\n"
                              "colour 1A2B3C\n"
                              "click Colour...\n"
                              "colour cancel\n"
                              "click Colour...\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The script holds single backslashes, but the message prints the path with each one doubled;
    // hence four in this literal for one in the path.
    EXPECT_EQ(r.err, "open file chooser: \"C:\\\\Forms\\\\a.vfd\"\n"
                     "open file chooser: cancel\n"
                     "colour chooser: 1A2B3C\n"
                     "colour chooser: cancel\n"
                     "sheet closed with OK\n");
}

TEST_F(KavrodSheet, ListLinesAreNamedByTheirTextBeforeAnyTab) {
    useSheetDouble();
    const std::string controls = file("controls.jsonl");
    // The list's first line is "Plain", a tab and "(80 g)", and the script knows it as Plain.
    // Names are matched without regard to case, as "set Media plain" and "tray 2" show. The double
    // click on Envelope moves the list's selection last, so the picture shows index 2.
    const ToolResult r = play("expect Media items \"Plain|Thick|Envelope\"\n"
                              "expect Source selected \"Tray 1\"\n"
                              "set Media plain\n"
                              "expect Media selected \"Plain\"\n"
                              "set Source \"tray 2\"\n"
                              "dblclick 310 Envelope\n"
                              "picture lists\n",
                              "--controls " + quoted(controls));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lines = read_text(controls);
    // The delimiter x is needed in the second half of the list's line: its text contains a closing
    // parenthesis followed by a quote, after "80 g", which would end a plain raw string there. The
    // \t is a backslash and a t, as JSON writes a tab.
    for (
        const char* line :
        {R"({"picture": "02-lists", "id": 310, "class": "ListBox", "text": "", "enabled": true, "visible": true, )"
         R"x("items": ["Plain\t(80 g)", "Thick", "Envelope"], "selection": 2, "pictures": []})x",
         R"({"picture": "02-lists", "id": 312, "class": "ComboBox", "text": "Tray 2", "enabled": true, )"
         R"("visible": true, "items": ["Tray 1", "Tray 2"], "selection": 1, "pictures": []})"})
        EXPECT_NE(lines.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << lines;
}

TEST_F(KavrodSheet, ABoxTheScriptDoesNotAnswerTakesTheAnswerOptionElseTheMachinesRule) {
    useSheetDouble();
    struct Row {
        const char* option;
        const char* answer;
        const char* state; // of the option after the box
    };
    // No script here has an answer line, so the option decides, and where it is missing or names a
    // button the box lacks, the machine's rule does. The state column checks that the reported
    // answer is also the one the double acted on.
    const Row rows[] = {
        {"", "Yes", "checked"}, // a Yes/No box: the machine's rule gives its first button
        {"--answer no", "No", "unchecked"},
        {"--answer cancel", "Yes", "checked"}, // the box has no Cancel: the machine's rule
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        const ToolResult r =
            play(std::string("tab Second\nclick Option\nexpect Option ") + row.state + "\n", row.option);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  std::string("box \"Turn the option on?\": ") + row.answer + "\nsheet closed with OK\n");
    }
}

TEST_F(KavrodSheet, CancelLeavesTheRecordUnsavedAndThePrinterSheetPrintsPrinterData) {
    useSheetDouble();
    const std::string saved = file("saved.devmode");
    // The save file is asked for on purpose: Cancel counts as success, status 0, yet must neither
    // write it nor print a record.
    ToolResult r = play("cancel\n", "--save-devmode " + quoted(saved));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "sheet closed with Cancel\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(saved));

    // Without a script the printer sheet is closed with OK at once, and its stdout must equal that
    // of the settings command run after it on the same root.
    r = sheet("--printer 'KAV C3520' --printer-sheet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "sheet closed with OK\n");
    // The printer data as kavrod settings --printer-data prints it.
    const ToolResult data = run(kavrod() + " settings --root " + quoted(root()) +
                                " --printer 'KAV C3520' "
                                "--printer-data");
    ASSERT_EQ(data.status, 0) << data.err;
    EXPECT_EQ(r.out, data.out);
}

TEST_F(KavrodSheet, ALineThatCannotBeDoneStopsWithItsLineAndSavesNothing) {
    useSheetDouble();
    struct Row {
        const char* script;
        const char* message; // after "script.txt:"
    };
    const Row rows[] = {
        {"click 999\n", "1: no control \"999\" on tab \"First\""},
        {"expect Option unchecked\nclick Locked\n", "2: control \"Locked\" on tab \"First\" is disabled"},
        {"set 301 5\n", "1: control \"301\" on tab \"First\" is a static text"},
        {"tab Second\nanswer yes \"Something else\"\nclick Option\n",
         "2: the box says \"Turn the option on?\", not \"Something else\""},
        {"expect Option checked\n", "1: control \"Option\" on tab \"First\" is unchecked, not checked"},
        {"expect Copies text \"2\"\n", "1: control \"Copies\" reads \"\", not \"2\""},
        {"expect box \"x\"\n", "1: no box was shown"},
        {"tab Third\n", "1: no tab \"Third\"; the tabs are First|Second"},
        {"ok\nclick 300\n", "2: nothing is open any more"},
        {"answer yes\nclick Option\n", "1: no box came for this answer"},
        {"apply\n", "1: the sheet has no Apply button"},
        {"set Media Glossy\n",
         "1: control \"Media\" has no item \"Glossy\"; its items are \"Plain|Thick|Envelope\""},
        {"expect Source items \"Tray 1\"\n",
         "1: control \"Source\" has the items \"Tray 1|Tray 2\", not \"Tray 1\""},
        {"click More...\nset Count 2\n",
         "2: a dialog (opened by line 1) is still open at the end of the script"},
        {"\n  # a comment\nfrobnicate 1\n", "3: no action 'frobnicate'"},
        {"set Copies\n", "1: set CONTROL VALUE is the form of this line"},
        {"type Copies\n", "1: type CONTROL TEXT is the form of this line"},
        {"click \"Option\n", "1: a text in double quotes has no closing quote"},
    };
    const std::string saved = file("saved.devmode");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const ToolResult r = play(row.script, "--save-devmode " + quoted(saved));
        EXPECT_EQ(r.status, 1);
        // The message begins with the line number, so joining it to the file name and a colon
        // checks the number as well. It is searched for because boxes answered before the bad line
        // may have printed their own lines.
        EXPECT_NE(r.err.find(file("script.txt") + ":" + row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The save file is shared by all rows, and its absence after each shows that changes made
        // before the bad line, such as an option already set, are dropped with the rest.
        EXPECT_FALSE(fs::exists(saved));
    }
}

// The static "&Name:" stands right before the edit field, which lets a script call the field Name.
// Button 2002 is hidden because its style 0x40010000 lacks the visible bit 0x10000000 that the
// others have. The low digit 3 in the style of 2003 makes it a check box.
constexpr const char* kLabels = "dialog 950\n"
                                "caption \"Labels\"\n"
                                "font 8 \"Sans\"\n"
                                "style 0x80C80080\n"
                                "rect 0 0 200 100\n"
                                "control Static 2000 \"&Name:\" 0x50000000 7 7 40 8\n"
                                "control Edit 2001 \"\" 0x50810080 50 5 80 12\n"
                                "control Button 2002 \"Hidden\" 0x40010000 7 30 50 14\n"
                                "control Button 2003 \"Keep\" 0x50010003 7 50 50 10\n"
                                "control Button 1 \"OK\" 0x50010001 90 80 50 14\n"
                                "control Button 2 \"Cancel\" 0x50010000 143 80 50 14\n";

TEST_F(KavrodSheet, ADialogTemplateAloneIsPicturedAndListed) {
    const std::string gallery = file("gallery.vrz"), pictures = file("pictures");
    const ToolResult build =
        kavtest::runTool(std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " + quoted(gallery) + " " +
                         quoted(KAV_SOURCE_DIR "/tests/platform_ui/gallery.dlg"));
    ASSERT_EQ(build.status, 0) << build.out;
    const ToolResult r = sheet("--dialog 900 --resources " + quoted(gallery) + " --png " + quoted(pictures));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dialog closed with OK\n");
    EXPECT_NE(r.out.find(R"({"id": 1008, "class": "ComboBox", "text": "", "enabled": true, "visible": true, )"
                         R"("items": [], "selection": -1, "pictures": []})"),
              std::string::npos)
        << r.out;
    // The picture is named by the template's number because a lone template has no tab to name it.
    // The list must hold just this one file: closing with OK changed nothing, so no second picture
    // is taken.
    ASSERT_EQ(files_in(pictures), std::vector<std::string>{"01-dialog-900.png"});
    const PictureLook look = look_at(pictures + "/01-dialog-900.png", kFace);
    EXPECT_GT(look.width, 300);
    EXPECT_GT(look.pixels, look.width * look.height / 3);

    // A tab's template is a child dialog; alone it shows as the dialog it is.
    const std::string page = resources("page", "dialog 520\n"
                                               "caption \"Paper\"\n"
                                               "font 8 \"Sans\"\n"
                                               "style 0x40000040\n"
                                               "rect 0 0 200 100\n"
                                               "control Static 2000 \"&Size:\" 0x50000000 7 7 40 8\n"
                                               "control ComboBox 1351 \"\" 0x50210003 50 5 80 60\n");
    const ToolResult tab = sheet("--dialog 520 --resources " + quoted(page) + " --png " + quoted(pictures));
    ASSERT_EQ(tab.status, 0) << tab.err;
    EXPECT_NE(tab.out.find(R"({"id": 1351, "class": "ComboBox", )"), std::string::npos) << tab.out;
    // Both templates are pictured into one folder. Numbering starts again with each run, so this
    // file is 01 too and lies beside that of template 900; for that reason the folder's whole list
    // is not compared here.
    EXPECT_GT(look_at(pictures + "/01-dialog-520.png", kFace).width, 200);

    // A template the file lacks.
    const ToolResult missing = sheet("--dialog 901 --resources " + quoted(gallery));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot show dialog template 901"), std::string::npos) << missing.err;
}

// Every template of the system's resource file shows alone, closes with OK and is
// pictured at the size of its window; the Paper tab lists its favorites combo.
TEST_F(KavrodSheet, EveryTemplateOfTheResourceFileIsPictured) {
    const std::string bytes = readHostFile(kavtest::builtResourcePath());
    int shown = 0;
    // The file itself is read for its dialog entries, so a template added to it later is tested
    // without a change here. Entries of other types are passed over.
    for (const kavtest::ResourceEntry& e : kavtest::resourceEntries(bytes)) {
        if (e.type != kavtest::kTypeDialog)
            continue;
        // Each template gets a folder of its own; in a shared one, the check for exactly one file
        // would fail from the second template on.
        const std::string id = std::to_string(e.id), pictures = file("pictures-" + id);
        // No --resources is given, so the command must find the template in the system's resource
        // file by itself.
        const ToolResult r = sheet("--dialog " + id + " --png " + quoted(pictures));
        ASSERT_EQ(r.status, 0) << id << ": " << r.err;
        ASSERT_EQ(files_in(pictures), std::vector<std::string>{"01-dialog-" + id + ".png"}) << id;
        const PictureLook look = look_at(pictures + "/01-dialog-" + id + ".png", kFace);
        EXPECT_GT(look.width, 150) << id;
        EXPECT_GT(look.pixels, look.width * look.height / 4) << id << ": mostly the dialog's face";
        if (e.id == 520) {
            EXPECT_NE(r.out.find(R"({"id": 1351, "class": "ComboBox", )"), std::string::npos) << r.out;
        }
        ++shown;
    }
    // Without this count the test would pass when no dialog entry was found, since the loop would
    // then check nothing.
    EXPECT_GT(shown, 30) << "the sheets' templates are in the resource file";
}

TEST_F(KavrodSheet, ScriptsNameADialogsControlsByLabel) {
    const std::string labels = resources("labels", kLabels);
    struct Row {
        const char* script;
        int status;
        const char* err; // a part of stderr
    };
    const Row rows[] = {
        {"set Name \"Ann Lee\"\nexpect 2001 text \"Ann Lee\"\nset Keep on\nexpect Keep checked\nset Keep on\n"
         "expect 2003 checked\nok\n",
         0, "dialog closed with OK\n"},
        {"cancel\n", 0, "dialog closed with Cancel\n"},
        {"expect Hidden hidden\nclick Hidden\n", 1,
         "script.txt:2: control \"Hidden\" in dialog 950 is hidden"},
        {"set OK on\n", 1, "script.txt:1: control \"OK\" is a push button: click it"},
        {"set Keep maybe\n", 1, "script.txt:1: set on a check box or radio button takes on or off"},
        {"tab 1\n", 1, "script.txt:1: tab: only a property sheet has tabs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // The script is written here because play() adds --printer, which the command does not
        // accept together with --dialog.
        writeHostFile(file("script.txt"), row.script);
        const ToolResult r =
            sheet("--dialog 950 --resources " + quoted(labels) + " --script " + quoted(file("script.txt")));
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    }
}

// Labels with a mnemonic suffix, and two fields under one label text.
constexpr const char* kSuffixes = "dialog 951\n"
                                  "caption \"Suffixes\"\n"
                                  "font 8 \"Sans\"\n"
                                  "style 0x80C80080\n"
                                  "rect 0 0 200 100\n"
                                  "control Static 2000 \"2-Sided Printing(&U):\" 0x50000000 7 7 40 8\n"
                                  "control Edit 2001 \"\" 0x50810080 50 5 80 12\n"
                                  "control Static 2002 \"Side:\" 0x50000000 7 22 40 8\n"
                                  "control Edit 2003 \"\" 0x50810080 50 20 80 12\n"
                                  "control Static 2004 \"&Side:\" 0x50000000 7 37 40 8\n"
                                  "control Edit 2005 \"\" 0x50810080 50 35 80 12\n"
                                  "control Button 2006 \"Copy (&2)\" 0x50010000 7 55 50 14\n"
                                  "control Button 1 \"OK\" 0x50010001 90 80 50 14\n"
                                  "control Button 2 \"Cancel\" 0x50010000 143 80 50 14\n";

// A script names a control by its label without the mnemonic suffix, or with it as the
// label shows it; a name two controls answer to is refused with both of them.
TEST_F(KavrodSheet, MnemonicSuffixesAreLeftOutAndANameOfTwoControlsIsRefused) {
    const std::string suffixes = resources("suffixes", kSuffixes);
    struct Row {
        const char* script;
        int status;
        const char* err; // a part of stderr
    };
    // The first three rows name one field in three ways: without the suffix, with it but without
    // the ampersand, and just as written but in other case. Since 2001 is an edit field, "on" is
    // plain text there. "Side:" and "&Side:" both come down to Side, so that name is refused,
    // while the id 2005 still works. The refusal gives the ids of the fields, not of the statics
    // that label them.
    const Row rows[] = {
        {"set \"2-Sided Printing\" on\nexpect 2001 text \"on\"\nok\n", 0, "dialog closed with OK\n"},
        {"set \"2-Sided Printing(U)\" on\nexpect 2001 text \"on\"\nok\n", 0, "dialog closed with OK\n"},
        {"set \"2-sided printing(&U):\" on\nexpect 2001 text \"on\"\nok\n", 0, "dialog closed with OK\n"},
        {"click Copy\nok\n", 0, "dialog closed with OK\n"},
        {"set Side 1\n", 1,
         "script.txt:1: the name \"Side\" in dialog 951 fits the controls 2003 (\"Side:\") and 2005 "
         "(\"&Side:\"); name one by its id"},
        {"set 2005 1\nexpect 2005 text \"1\"\nok\n", 0, "dialog closed with OK\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        writeHostFile(file("script.txt"), row.script);
        const ToolResult r =
            sheet("--dialog 951 --resources " + quoted(suffixes) + " --script " + quoted(file("script.txt")));
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    }
}

// The document sheet's duplex box is named as its label reads without "(U)".
TEST_F(KavrodSheet, TheDuplexBoxIsNamedWithoutItsMnemonicSuffix) {
    // The double is not installed, so this is the printer's own sheet. The box is set by its label
    // and read back by its id, which proves that the label led to control 1012. Both texts contain
    // a space and so need their quotes.
    const ToolResult r = play("set \"2-Sided Printing\" \"Long Edge\"\nexpect 1012 selected \"Long Edge\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sheet closed with OK"), std::string::npos) << r.err;
}

TEST_F(KavrodSheet, OkAndCancelAreTheButtonsLabelledSoWhateverTheirIds) {
    // The first push button takes the focus, so Enter alone would press it.
    const std::string own = resources("own", "dialog 952\n"
                                             "caption \"Own buttons\"\n"
                                             "font 8 \"Sans\"\n"
                                             "style 0x80C80080\n"
                                             "rect 0 0 200 60\n"
                                             "control Button 1353 \"&Web Site\" 0x50010000 7 40 60 14\n"
                                             "control Button 1092 \"OK\" 0x50010000 90 40 50 14\n"
                                             "control Button 1091 \"Cancel\" 0x50010000 143 40 50 14\n");
    struct Row {
        const char* script; // nullptr: none
        const char* err;
    };
    // None of the buttons has the usual ids 1 and 2, so closing by those would miss them. The
    // first row ends without a script, the second uses the cancel action, and the third clicks the
    // button by its label.
    for (const Row& row :
         {Row{nullptr, "dialog closed with OK\n"}, Row{"cancel\n", "dialog closed with Cancel\n"},
          Row{"click Cancel\n", "dialog closed with Cancel\n"}}) {
        SCOPED_TRACE(row.script ? row.script : "no script");
        std::string args = "--dialog 952 --resources " + quoted(own);
        // A null script leaves --script off the command line, which takes the path for runs
        // without a script; an empty script file would take the other one.
        if (row.script) {
            writeHostFile(file("script.txt"), row.script);
            args += " --script " + quoted(file("script.txt"));
        }
        const ToolResult r = sheet(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole of stderr is compared, so a press of the Web Site button that left a message
        // there would fail the test.
        EXPECT_EQ(r.err, row.err);
    }
}

// Without --printer and --dialog the sheet is the default printer's (kavrod_printers_test.cpp).
TEST_F(KavrodSheet, AWrongCommandLineGivesTheUsage) {
    // The rows are options that exclude each other, values that are no template number or no
    // answer, and options given without the one they belong to or with a sheet they do not fit.
    for (const char* args :
         {"--printer P --dialog 900", "--dialog abc", "--dialog 0", "--printer P --answer maybe",
          "--printer P --printer-sheet --user-default", "--resources f.vrz", "--dialog 900 --devmode f",
          "--printer P --printer-sheet "
          "--save-devmode f"}) {
        SCOPED_TRACE(args);
        const ToolResult r = sheet(args);
        // Status 2 is for a command line that is wrong in itself; a sheet or script that fails
        // when run gives 1, as the tests above expect.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: kavrod sheet"), std::string::npos) << r.err;
    }
}

} // namespace
