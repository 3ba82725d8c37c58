// The push buttons: Default with and without conflicts, sub-dialogs and sub-sheets, the
// file choice and its checks, folder names and web addresses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "buttons_fixture.h"
#include "winapi/files.h"
#include "winapi/spooler.h"

namespace buttons_test {
namespace {

[[maybe_unused]] std::string debuggerLog() {
    std::ifstream file(KavPlat_DebuggerLogPath());
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

std::string dialogsLog() {
    std::ifstream file(std::string(KavPlat_GetMachineRoot()) + "/dialogs.log");
    std::ostringstream s;
    s << file.rdbuf();
    return s.str();
}

// ---- Default ----

TEST_F(ButtonsTest, DefaultWithoutConflictSetsEveryShownSettingAndAsksNothing) {
    Boxes boxes;
    openPage();
    setCurrent(16, 1);
    setCurrent(274, 40);
    ASSERT_TRUE(act(KAVUI_CLICK, kDefaultBtn));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(current(16), 2u);  // "Checked", its default
    EXPECT_EQ(current(270), 0u); // nothing moved
    EXPECT_EQ(IsDlgButtonChecked(page_, kCheck), BST_CHECKED);
}

// Default turns 2-sided on; the output size A3, which no row of the page shows, is then
// an error and the check puts it to its default. 2-sided is named by the check too, but
// it only keeps the value Default gave it, so the box does not list it.
TEST_F(ButtonsTest, DefaultWithAConflictAsksOnceForTheMovedSettings) {
    struct Case {
        int answer;
        bool accepted;
    };
    for (const Case& c : {Case{IDOK, true}, Case{IDCANCEL, false}}) {
        SCOPED_TRACE(c.accepted ? "accepted" : "cancelled");
        closePage();
        Boxes boxes;
        boxes.answer = c.answer;
        openPage();
        setCurrent(16, 1);
        setCurrent(262, 8);
        const std::vector<BYTE> before = record();
        const std::vector<BYTE> dataBefore = printerDataBytes();
        ASSERT_TRUE(act(KAVUI_CLICK, kDefaultBtn));
        ASSERT_EQ(boxes.shown.size(), 1u);
        const std::string text = kavtest::utf8(boxes.shown[0]);
        EXPECT_NE(text.find("Output Size"), std::string::npos) << text;
        EXPECT_EQ(text.find("2-Sided"), std::string::npos) << text;
        if (c.accepted) {
            EXPECT_EQ(current(16), 2u);
            EXPECT_EQ(current(262), 267u); // "Same as Paper Size", its default
            EXPECT_EQ(IsDlgButtonChecked(page_, kCheck), BST_CHECKED);
        } else {
            EXPECT_EQ(record(), before);
            EXPECT_EQ(printerDataBytes(), dataBefore);
            EXPECT_EQ(IsDlgButtonChecked(page_, kCheck), BST_UNCHECKED);
        }
    }
}

// The whole-record check reports the output size constrained with no setting to put back:
// Default fails and the settings are what they were before it.
TEST_F(ButtonsTest, DefaultFailsOnAConstrainedSettingWithoutIdsAndRestoresTheSettings) {
    Boxes boxes;
    openPage();
    setCurrent(16, 1);
    setCurrent(262, 9);
    const std::vector<BYTE> before = record();
    ASSERT_TRUE(act(KAVUI_CLICK, kDefaultBtn));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(record(), before);
    EXPECT_EQ(current(16), 1u);
}

TEST_F(ButtonsTest, SettingsPutBackToTheirDefaultValueAreNotListed) {
    openPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, WM_COMMAND, UI_WIND_ROOT_TAB);
    SettingData copy{};
    ASSERT_TRUE(uiSetDat_AllocSettingData(&copy));
    ASSERT_TRUE(uiSetDat_MemcpySettingData(&copy, &table_->current));
    setCurrent(270, 2); // moved since the copy
    // 16 was given its default and still holds it: dropped; 270 moved: kept; 12 is no
    // default of the dialog: kept.
    WORD ids[] = {16, 270, 12};
    DWORD count = 3;
    const WORD defaults[] = {16, 270, 0};
    ASSERT_EQ(local_CutConstDefaultSetting(&info, ids, &count, defaults, &copy), 1);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], 270);
    EXPECT_EQ(ids[1], 12);
    uiSetDat_FreeSettingData(&copy);
}

// ---- Sub-dialogs and sub-sheets ----

TEST_F(ButtonsTest, SubDialogOkCopiesTheChildsSetsIntoTheParentAndActivatesItAgain) {
    openPage();
    push(KAVUI_CLICK, kChildCheck); // 2-sided on in the child
    push(KAVUI_CLICK, kChildOk);
    ASSERT_TRUE(act(KAVUI_CLICK, kSubBtn));
    EXPECT_EQ(current(16), 2u);
    EXPECT_EQ(IsDlgButtonChecked(page_, kCheck), BST_CHECKED); // shown again by the activation
}

TEST_F(ButtonsTest, SubDialogOkWithAnObjectingRowKeepsItOpenAndCancelChangesNothing) {
    openPage();
    g_childObjects = true;
    push(KAVUI_CLICK, kChildCheck);
    push(KAVUI_CLICK, kChildOk);     // refused: the dialog stays
    push(KAVUI_CLICK, kChildCancel); // ends it
    const std::vector<BYTE> before = record();
    ASSERT_TRUE(act(KAVUI_CLICK, kSubBtn));
    EXPECT_EQ(record(), before);
    EXPECT_EQ(current(16), 1u);
}

TEST_F(ButtonsTest, SubDialogOfACheckedFunctionOpensWhenTheFunctionIsFree) {
    Boxes boxes;
    openPage();
    push(KAVUI_CLICK, kChildOk);
    ASSERT_TRUE(act(KAVUI_CLICK, kSubRefusedBtn));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_NE(dialogsLog().find("9002"), std::string::npos);
}

TEST_F(ButtonsTest, SubDialogOfARefusedFunctionDoesNotOpen) {
    Boxes boxes;
    openPage();
    setCurrent(16, 2); // the poster/booklet function is refused while 2-sided is on
    const std::vector<BYTE> before = record();
    ASSERT_TRUE(act(KAVUI_CLICK, kSubRefusedBtn));
    EXPECT_EQ(boxes.shown.size(), 1u); // the refusal, and nothing after it
    EXPECT_EQ(dialogsLog().find("9002"), std::string::npos) << dialogsLog();
    EXPECT_EQ(record(), before);
}

TEST_F(ButtonsTest, SubSheetStartsAtItsFirstPageTemplateWithoutApply) {
    openPage();
    push(KAVUI_CLICK, ID_APPLY_NOW); // refused: the sheet has no Apply button
    push(KAVUI_CLICK, IDCANCEL);
    ASSERT_TRUE(act(KAVUI_CLICK, kSheetBtn));
    EXPECT_EQ(KavUi_RefusedActions(), 1);
    ASSERT_FALSE(g_activated.empty());
    EXPECT_EQ(g_activated[0], kSheetPage2DlgNo); // the page of the table's first-page template
    std::ifstream log(std::string(KavPlat_GetMachineRoot()) + "/dialogs.log");
    std::ostringstream s;
    s << log.rdbuf();
    EXPECT_NE(s.str().find("sheet Sub-sheet"), std::string::npos) << s.str();
    EXPECT_EQ(current(16), 1u);
}

// The buttons of the poster/booklet dialog, the margin sheet and the colour set-up sheet
// open the framework's own dialogs: each entry is a template, procedure and dialog number
// of its dialog table.
TEST(ButtonTablesTest, SubDialogsAndSheetsOfTheRealDialogs) {
    struct Case {
        const char* name;
        const uiButtonTbl* button;
        DWORD kind;
        std::vector<DWORD> templates;
        int firstTemplate;
        DWORD checkFlag;
        DWORD functionId;
        int titleStringId;
        DWORD titleSettingId;
    };
    const Case cases[] = {
        {"poster/booklet", &ButtonPprPosterBooklet, UI_BTN_DIALOG, {529}, UI_NONE, 1, 36891, UI_NONE, 36891},
        {"margin", &ButtonPprMarginPap, UI_BTN_SHEET, {2590, 2770, 2440}, UI_NONE, 1, 36880, UI_NONE, 36880},
        {"colour", &ButtonGrpColor, UI_BTN_SHEET, {506, 512, 507}, 506, 0, 0, 76, 0},
        {"balance", &ButtonGrpBalance, UI_BTN_SHEET, {506, 512, 507}, 512, 0, 0, 76, 0},
        {"profile", &ButtonGrpProfile, UI_BTN_SHEET, {506, 512, 507}, 507, 0, 0, 76, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.button->kind, c.kind);
        ASSERT_NE(c.button->kindTable, nullptr);
        const uiDialogEntry* entries = nullptr;
        size_t count = 0;
        if (c.kind == UI_BTN_DIALOG) {
            const auto* t = static_cast<const uiMakeDialogTbl*>(c.button->kindTable);
            entries = t->entries;
            count = 1; // only the first entry is used
            EXPECT_EQ(t->checkFlag, c.checkFlag);
            EXPECT_EQ(t->functionId, c.functionId);
            EXPECT_EQ(entries[0].titleSettingId, c.titleSettingId);
            EXPECT_EQ(entries[1].templateId, 0u); // the list ends after it
        } else {
            const auto* t = static_cast<const uiMakeSheetTbl*>(c.button->kindTable);
            entries = t->pages;
            count = t->pageCount;
            EXPECT_EQ(t->firstTemplateId, c.firstTemplate);
            EXPECT_EQ(t->checkFlag, c.checkFlag);
            EXPECT_EQ(t->functionId, c.functionId);
            EXPECT_EQ(t->titleStringId, c.titleStringId);
            EXPECT_EQ(t->titleSettingId, c.titleSettingId);
            EXPECT_EQ(entries[count].templateId, 0u);
        }
        std::vector<DWORD> templates;
        for (size_t i = 0; i < count; ++i) {
            const uiDialogEntry& e = entries[i];
            templates.push_back(e.templateId);
            bool found = false;
            for (DWORD r = 0; r < uiDialogNumberTableNum; ++r) {
                const uiDialogNumberRow& row = uiDialogNumberTable[r];
                found = found || (row.templateId == e.templateId && row.proc == e.proc &&
                                  row.window->dlgNo == e.dlgNo && row.window->tabSheet == nullptr);
            }
            EXPECT_TRUE(found) << "template " << e.templateId << " dialog " << e.dlgNo;
        }
        EXPECT_EQ(templates, c.templates);
    }
}

// ---- The file choice ----

TEST_F(ButtonsTest, FormChoiceChecksLengthsCutsTheExtensionAndStoresBothParts) {
    Boxes boxes;
    openPage();
    const std::u16string longDir = u"C:\\" + std::u16string(130, u'd');
    KavUi_PushFileAnswer((longDir + u"\\form.frm").c_str()); // folder over 127 bytes
    KavUi_PushFileAnswer(u"C:\\forms\\toolongname.frm");     // name over 8 bytes
    KavUi_PushFileAnswer(u"C:\\forms\\invoice.frm");
    ASSERT_TRUE(act(KAVUI_CLICK, kFileBtn));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(kavtest::utf8(boxes.shown[0]), "dir 1-127 (127/63) name 8");
    EXPECT_EQ(boxes.shown[1], boxes.shown[0]);
    EXPECT_EQ(KavUi_FileChooserCalls(), 3);
    EXPECT_EQ(kavtest::utf8(kavtest::settingText(1829, table_->current.devmode, table_->current.printerData)),
              "C:\\forms");
    EXPECT_EQ(kavtest::utf8(kavtest::settingText(338, table_->current.devmode, table_->current.printerData)),
              "invoice");
}

TEST_F(ButtonsTest, FormChoiceCancelledOrFailedChangesNothing) {
    Boxes boxes;
    openPage();
    const std::vector<BYTE> before = record();
    struct Case {
        bool error;
        int expected;
    };
    for (const Case& c : {Case{false, 2}, Case{true, -1}}) {
        if (c.error)
            KavUi_PushFileError(FNERR_INVALIDFILENAME);
        else
            KavUi_PushFileAnswer(nullptr);
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, WM_COMMAND, UI_WIND_ROOT_TAB);
        EXPECT_EQ(uiButtonOpenFileDialog(page_, &info, nullptr, &ButtonFormDirectory), c.expected);
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(record(), before);
}

TEST_F(ButtonsTest, FolderNamesBetweenPercentSigns) {
    WCHAR system[UI_DIR_CHARS] = {}, windows[UI_DIR_CHARS] = {}, driver[UI_DIR_CHARS] = {};
    ASSERT_GT(GetSystemDirectoryW(system, UI_DIR_CHARS), 0u);
    ASSERT_GT(GetWindowsDirectoryW(windows, UI_DIR_CHARS), 0u);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(driver),
                                           sizeof driver, &needed));
    struct Case {
        const char16_t* text;
        int result;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%SYSTEM%", 1, system},
        {u"%ICM%", 1, windows},
        {u"%DRIVER%\\sub", 1, driver}, // the spooler's folder; what follows is not used
        {u"pre\\%SYSTEM%", 1, std::u16string(u"pre\\") + system},
        {u"%%", 0, u""},
        {u"%FOO%", 0, u""},
        {u"%SYSTEM", 0, u""},
        {u"no sign", 0, u""},
    };
    for (const Case& c : cases) {
        WCHAR out[UI_DIR_CHARS] = {};
        EXPECT_EQ(uiButtonParseDirString(c.text, out), c.result) << kavtest::utf8(c.text);
        EXPECT_EQ(std::u16string(out), c.expected) << kavtest::utf8(c.text);
    }
}

// ---- Web addresses ----

TEST_F(ButtonsTest, WebAddressesThatAreNotWebPagesOpenNothing) {
    struct Case {
        const char16_t* address;
        bool safe;
    };
    const Case cases[] = {
        {u"http://192.0.2.7/", true},
        {u"https://printer.example.com:8443/status?x=1", true},
        {u"HTTP://[2001:db8::7]/", true},
        {u"file:///x", false},
        {u"C:\\x.exe", false},
        {u"http://a b/", false},
        {u"http:///", false},
        {u"http://-bad-.example/", false},
        {u"http://host:99999/", false},
        {u"javascript:alert(1)", false},
        {u"http://host/\"quoted\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiButton_IsSafeWebAddress(c.address), c.safe ? TRUE : FALSE) << kavtest::utf8(c.address);
}

TEST_F(ButtonsTest, WebButtonWithoutAddressOrWithAnUnsafeOneMakesNoShellCall) {
    openPage();
    ASSERT_TRUE(act(KAVUI_CLICK, kUrlBtn)); // the description has no string 29
    EXPECT_EQ(KavUi_ShellCalls(), 0);
    EXPECT_NE(debuggerLog().find("no address"), std::string::npos);
}

TEST_F(ButtonsTest, WebButtonOpensAWebAddress) {
    openPage();
    ASSERT_TRUE(act(KAVUI_CLICK, kUrlFixedBtn));
    ASSERT_EQ(KavUi_ShellCalls(), 1);
    KAVUI_SHELL_CALL call{};
    ASSERT_TRUE(KavUi_ShellCall(0, &call));
    EXPECT_EQ(kavtest::utf8(call.verb), "open");
    EXPECT_EQ(kavtest::utf8(call.file), "http://192.0.2.7/");
    EXPECT_EQ(call.parameters, nullptr);
}

class UnsafeAddressTest : public ButtonsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { SetUpModel(GetParam()); }
};

TEST_P(UnsafeAddressTest, AddressOfTheDescriptionIsCheckedBeforeTheShell) {
    openPage();
    ASSERT_TRUE(act(KAVUI_CLICK, kUrlBtn));
    EXPECT_EQ(KavUi_ShellCalls(), 0);
    EXPECT_NE(debuggerLog().find("not a web address"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnsafeAddressTest,
                         ::testing::Values("file:///x", "C:\\\\x.exe", "http://a b/"));

} // namespace
} // namespace buttons_test
