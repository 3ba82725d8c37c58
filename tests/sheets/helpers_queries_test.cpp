// Questions the sheets ask of the description and the machine: colour, grey interface,
// fax, capabilities of the sheet (inch sizes, cover insertion), print quality from colour
// depth and resolution, the administrator test, folders, and the releases of the
// tool-tip blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_helpers.h"
#include "framework/ui_tool_tips.h"
#include "printer_fixture.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "kavplat_ui_driver.h"
#include "support/resource_container.h"
#include "support/setting_values.h"
#include "support/window_system.h"

namespace {

using namespace printer_test;
using kavtest::utf8;

// The test model with printer-information items put in: "5" colour, "23" device kind,
// "26" and "39" capability words.
std::string modelWith(const std::string& info, int color = 2) {
    // Builds the model text and inserts the items as the first members of printerInfo.
    ModelOptions options;
    options.color = color;
    std::string model = printerModel(options);
    const std::string from = "\"printerInfo\": {";
    // The text goes in right after the opening brace with the model's own items behind it, so info
    // has to end with a comma for the description to stay well formed.
    model.replace(model.find(from), from.size(), from + info);
    return model;
}

struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};

// Compiles a small description for each case and opens it through a printer of its own, so the
// queries run on real capability data. describe replaces handle_ and data_; records_ stays for the
// whole test, so a case has to set again the settings it depends on.
class SheetQueriesTest : public ServicedPrinterTest {
protected:
    // A printer of the model; its description open in handle_.
    void describe(const std::string& model) {
        handle_.reset();
        // One printer of its own for each model.
        const std::string file = "PTEST" + std::to_string(++printers_) + ".DDD";
        const std::u16string printer = u"Queries " + kavtest::utf16(std::to_string(printers_));
        compile(model, file);
        addPrinter(printer, kavtest::utf16(file));
        handle_ = openDescription(printer);
        ASSERT_NE(handle_, nullptr);
        // Starts from zeroed data so that nothing from the previous case, such as defaultUnit,
        // carries over.
        data_ = uiData{};
        data_.ddd = handle_.get();
        // Queries that take the sheet's data find the capability words in this array, so it is
        // filled from the new description before a test uses data_.
        ASSERT_TRUE(qdLib_GetDDDCapabilities(handle_->mainContext, data_.capabilities));
    }
    FinfoPtr handle_;
    int printers_ = 0;
    uiData data_{};
    kavtest::SettingRecords records_;
};

TEST_F(SheetQueriesTest, ColourGreyInterfaceAndFax) {
    struct Case {
        int color;       // printer-information item 5
        int deviceKind;  // item 23
        DWORD colorMode; // setting 270
        int support, gray;
        BOOL fax;
    } cases[] = {
        {2, 0, 2, 1, 2, FALSE}, // colour printer in colour
        {2, 0, 1, 1, 1, FALSE}, // colour printer set to grey
        {1, 0, 2, 2, 1, FALSE}, // monochrome printer
        {2, 1, 0, 1, 2, TRUE},  // a fax
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color) + " " + std::to_string(c.deviceKind) + " " +
                     std::to_string(c.colorMode));
        // An ASSERT inside describe ends describe alone. This wrapper ends the test as well, which
        // keeps the checks below from running on a null description.
        ASSERT_NO_FATAL_FAILURE(
            describe(modelWith("\"23\": " + std::to_string(c.deviceKind) + ", \"26\": 0, ", c.color)));
        kavtest::setSettingNumber(270, records_.devmode(), nullptr, c.colorMode);
        EXPECT_EQ(uiCom_CheckPrinterSupportColor(handle_.get()), c.support);
        // The grey answer joins two sources: 1 when the printer is monochrome, whatever setting
        // 270 says, or when a colour printer has 270 at 1. The third case has 270 at 2 and is
        // still grey.
        EXPECT_EQ(uiCom_IsUiGray(records_.devmode(), handle_.get()), c.gray);
        EXPECT_EQ(uiCom_IsFaxDriver(&data_), c.fax);
    }
    // Without a description or record the two int queries return values of their own, 0xFFFF and
    // -1, so a caller can tell a failure from the answers 1 and 2.
    EXPECT_EQ(uiCom_CheckPrinterSupportColor(nullptr), 0xFFFF);
    EXPECT_EQ(uiCom_IsUiGray(nullptr, handle_.get()), -1);
    EXPECT_FALSE(uiCom_IsFaxDriver(nullptr));
    EXPECT_FALSE(uiCom_CheckCapability(nullptr, 0x8000000));
}

TEST_F(SheetQueriesTest, PaperSizeUnitAndCoverInsertKind) {
    struct Case {
        const char* words; // items 26 and 39
        WORD defaultUnit;
        WORD inch, tenths;
        DWORD coverKind;
    } cases[] = {
        {"\"26\": 0, ", UI_UNIT_INCHES, 0, 0, 0},
        // 0xFFFF0022 and 0xFFFF0023 are bits 34 and 35: word 1's bits 2 and 3.
        {"\"26\": 0, \"39\": [\"0x0000000C\"], ", UI_UNIT_INCHES, 1, 1, 0},
        {"\"26\": 0, \"39\": [\"0x0000000C\"], ", UI_UNIT_METRIC, 0, 1, 0},
        {"\"26\": 0, \"39\": [\"0x00000004\"], ", UI_UNIT_INCHES, 1, 0, 0},
        // Cover insertion 0x8000000; the finisher variant is bit 38 (word 1's bit 6).
        {"\"26\": \"0x08000000\", ", UI_UNIT_METRIC, 0, 0, 1},
        {"\"26\": \"0x08000000\", \"39\": [\"0x00000040\"], ", UI_UNIT_METRIC, 0, 0, 2},
        {"\"26\": 0, \"39\": [\"0x00000040\"], ", UI_UNIT_METRIC, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + std::to_string(c.defaultUnit));
        ASSERT_NO_FATAL_FAILURE(describe(modelWith(c.words)));
        data_.defaultUnit = c.defaultUnit;
        // Preset to 9, a value that is no answer, so a field left unwritten shows up.
        WORD pair[2] = {9, 9};
        ASSERT_EQ(uiCom_GetPaperSizeUnit(&data_, pair), 1);
        // The two flags follow different rules. Bit 34 gives inches only together with an inch
        // default unit, while bit 35 gives tenths under either unit: 0x0000000C yields 1, 1 with
        // inches but 0, 1 with metric.
        EXPECT_EQ(pair[0], c.inch);
        EXPECT_EQ(pair[1], c.tenths);
        DWORD kind = 9;
        ASSERT_EQ(uiCom_GetCoverInsertDlgKind(&data_, &kind), 1);
        // The finisher bit refines cover insertion and means nothing without it: 0x08000000 alone
        // gives 1, together with bit 38 it gives 2, and bit 38 alone gives 0.
        EXPECT_EQ(kind, c.coverKind);
    }
    WORD pair[2];
    DWORD kind;
    // The cast picks the overload that takes the sheet's data, since a bare nullptr has no type to
    // choose by.
    EXPECT_EQ(uiCom_GetPaperSizeUnit(static_cast<const uiData*>(nullptr), pair), 0);
    EXPECT_EQ(uiCom_GetCoverInsertDlgKind(nullptr, &kind), 0);
}

// Which setting changed matters as well as the values: depth 257 with resolution 0 gives 300 after
// a change of setting 271 but 600 after a change of setting 16. Without the capability the quality
// stays at its start value.
TEST_F(SheetQueriesTest, PrintQualityFollowsColourDepthAndResolution) {
    struct Case {
        bool capability;
        WORD changed;
        DWORD depth;      // setting 271
        DWORD resolution; // setting 443
        DWORD quality;    // settings 20 and 21 afterwards (start 150)
    } cases[] = {
        {false, 271, 0, 0, 150}, {true, 271, 257, 0, 300}, {true, 271, 257, 2, 150}, {true, 16, 257, 0, 600},
        {true, 16, 264, 0, 300}, {true, 16, 776, 0, 600},  {true, 16, 1288, 0, 600}, {true, 16, 513, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.changed) + " " + std::to_string(c.depth) + " " +
                     std::to_string(c.resolution));
        ASSERT_NO_FATAL_FAILURE(
            describe(modelWith(c.capability ? "\"26\": \"0x00080000\", " : "\"26\": 0, ")));
        TVKDEVMODE* devmode = records_.devmode();
        // Put back to 150 in every pass, because records_ keeps the quality written by the case
        // before.
        for (WORD id : {WORD(20), WORD(21)})
            kavtest::setSettingNumber(id, devmode, &records_.pd, 150);
        kavtest::setSettingNumber(271, devmode, &records_.pd, c.depth);
        kavtest::setSettingNumber(443, devmode, &records_.pd, c.resolution);
        uiMsgInfo info{};
        info.ddd = handle_.get();
        info.devmode = devmode;
        info.printerData = &records_.pd;
        EXPECT_EQ(uiCom_SetPrtQltyByDpthAndRsltn(&info, c.changed), 1);
        EXPECT_EQ(kavtest::settingNumber(20, devmode, &records_.pd), c.quality);
        EXPECT_EQ(kavtest::settingNumber(21, devmode, &records_.pd), c.quality);
        DWORD value = 0;
        // The depth is read back to show that adjusting the quality leaves the setting it was
        // derived from alone.
        ASSERT_EQ(uiCom_GetDmWordValue(&info, 271, &value), 1);
        EXPECT_EQ(value, c.depth);
    }
    EXPECT_EQ(uiCom_SetPrtQltyByDpthAndRsltn(nullptr, 271), 0);
}

TEST_F(SheetQueriesTest, AccountingComponentIsAskedForOnlyWithItsCapability) {
    // Capability 0xFFFF002B is bit 43: word 1's bit 11. The machine registers no component.
    for (const char* words : {"\"26\": 0, ", "\"26\": 0, \"39\": [\"0x00000800\"], "}) {
        SCOPED_TRACE(words);
        ASSERT_NO_FATAL_FAILURE(describe(modelWith(words)));
        // Starts as TRUE so that the query has to write FALSE. Its result of 1 says that the
        // question could be answered, which is separate from the answer itself.
        BOOL available = TRUE;
        EXPECT_EQ(uiCom_IsEnableAltRWC(handle_.get(), &available), 1);
        EXPECT_FALSE(available);
    }
    BOOL available = TRUE;
    EXPECT_EQ(uiCom_IsEnableAltRWC(nullptr, &available), 0);
}

TEST_F(SheetQueriesTest, AdministratorTestLeavesNoValueBehind) {
    for (DWORD admin : {DWORD(1), DWORD(0)}) {
        // The test runs with the machine's administrator switch on and then off, because the
        // registry must be left clean whether or not the user has the rights.
        setDword(u"IsAdministrator", admin);
        const int answer = uiCom_IsAdmin();
        if (admin == 1) {
            EXPECT_EQ(answer, 1);
        }
        HKEY key = nullptr;
        // A null subkey opens the machine root itself, the place where a left-over WriteCheck
        // value is looked for.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD size = 0;
        // Asks for the size without a buffer, which is enough to learn whether the value exists.
        EXPECT_EQ(RegQueryValueExW(key, u"WriteCheck", nullptr, nullptr, nullptr, &size),
                  LONG(ERROR_FILE_NOT_FOUND));
        RegCloseKey(key);
    }
}

TEST_F(SheetQueriesTest, FoldersAreMadeLevelByLevelAndTestedInPlace) {
    // None of the parent folders is made beforehand, so the call has to create one, two and three
    // in turn.
    EXPECT_TRUE(uiCom_CreateDirectory(u"C:\\KavTest\\one\\two\\three"));
    EXPECT_TRUE(std::filesystem::is_directory(host(u"C:\\KavTest\\one\\two\\three")));
    EXPECT_FALSE(uiCom_CreateDirectory(u"C:\\KavTest\\one")) << "the last creation finds it there";

    // The current folder is noted before the existence tests and compared after them, since a test
    // that worked by changing into the folder would disturb the whole process.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_TRUE(uiComExistDir(u"C:\\KavTest\\one\\two"));
    EXPECT_FALSE(uiComExistDir(u"C:\\KavTest\\none"));
    writeHostFile(host(u"C:\\KavTest\\file.txt"), "x");
    EXPECT_FALSE(uiComExistDir(u"C:\\KavTest\\file.txt")) << "a file is no folder";
    EXPECT_FALSE(uiComExistDir(nullptr));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_EQ(std::string(before), std::string(after)) << "the process's current folder is left alone";
}

// A resource file holding one icon of 2 x 2 pixels.
std::string iconResourceFile(uint32_t id) {
    using kavtest::putU16le;
    using kavtest::putU32le;
    // The icon image: a 40-byte bitmap header, then the colour rows, then the mask rows.
    std::string image;
    putU32le(image, 40);
    putU32le(image, 2);
    putU32le(image, 4); // twice the height: colour rows, then mask rows
    putU16le(image, 1);
    putU16le(image, 24);
    // The last six header fields. The second is the size of the pixel data: a row of 2 pixels at 3
    // bytes takes 6, padded to 8, so two rows make 16; the two mask rows of 4 bytes add 8, which
    // gives 24.
    for (int i = 0; i < 6; ++i)
        putU32le(image, i == 1 ? 24 : 0); // BI_RGB, the rows' size, ...
    image.append(16, '\x7f');             // two colour rows of 6 bytes, padded to 8
    image.append(8, '\0');                // two mask rows, padded to 4
    std::string group;
    // The group header: a reserved 0, type 1 for icons, and a count of one entry.
    putU16le(group, 0);
    putU16le(group, 1);
    putU16le(group, 1);
    // Width 2, height 2, no colour count and a reserved byte. The explicit length is needed
    // because the text holds zero bytes, at which a plain string would end.
    group += std::string("\x02\x02\x00\x00", 4);
    putU16le(group, 1);
    putU16le(group, 24);
    // The whole image counts, header included: 40 + 16 + 8 = 64 bytes.
    putU32le(group, uint32_t(image.size()));
    putU16le(group, uint16_t(id));
    // Type 3 is the image and type 14 the group that refers to it by id. Resources of different
    // types may share an id, so one number serves for both.
    return kavtest::resourceContainer({{3, id, image}, {14, id, group}});
}

// Returns TRUE for WM_INITDIALOG, which leaves the initial focus to the system, and FALSE
// otherwise, so the default handling applies to all other messages.
INT_PTR CALLBACK quietDialog(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

TEST_F(SheetQueriesTest, IconOfTheResourceFileIsSetIntoAStaticControl) {
    // The file is written before the library services are stopped and started again, so that they
    // come up with this icon already in place.
    writeHostFile(hostFile("kavrodhr.vrz"), iconResourceFile(859));
    stopLibraryServices();
    ASSERT_NO_FATAL_FAILURE(startLibraryServices());
    KavUi_Reset();
    kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 100, 60, u"Icon");
    // The SS_ICON style makes the static control hold an icon, which STM_GETICON returns below.
    t.add(kavtest::kStatic, 1001, u"", WS_CHILD | WS_VISIBLE | SS_ICON, 4, 4, 20, 20);
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    uiMsgInfo info{};
    info.dialog = dialog;
    EXPECT_EQ(local_DrawIcon(&info, 859, 1001), 0);
    const HICON icon = HICON(SendDlgItemMessageW(dialog, 1001, STM_GETICON, 0, 0));
    ASSERT_NE(icon, nullptr);
    // Checks which resource the icon was loaded from; a handle alone would not tell icon 859 from
    // another one.
    EXPECT_EQ(KavPlat_IconResourceId(icon), 859u);
    EXPECT_EQ(local_DrawIcon(&info, 860, 1001), -1) << "no such icon";
    EXPECT_EQ(local_DrawIcon(&info, 859, 1002), -1) << "no such control";
    DestroyWindow(dialog);
    KavUi_Reset();
}

TEST_F(SheetQueriesTest, ToolTipBlocksAreReleasedAndTheirFieldsCleared) {
    uiData data{};
    // Both blocks come from qdlib_MemAlloc, the allocator that their release functions have to
    // match.
    data.trayToolTip = static_cast<uiTrayToolTip*>(qdlib_MemAlloc(sizeof(uiTrayToolTip)));
    data.layoutToolTip = static_cast<uiLayoutToolTip*>(qdlib_MemAlloc(sizeof(uiLayoutToolTip)));
    ASSERT_NE(data.trayToolTip, nullptr);
    ASSERT_NE(data.layoutToolTip, nullptr);
    uiFreeToolTip(&data);
    EXPECT_EQ(data.trayToolTip, nullptr);
    // Unlike uiFreeToolTip this release has a result, and it is 1 even when there is no block or
    // no data, so 1 does not mean that something was freed.
    EXPECT_EQ(uiBitmapLayoutTTDelete(&data), 1);
    EXPECT_EQ(data.layoutToolTip, nullptr);
    // Twice, and without data: nothing happens.
    uiFreeToolTip(&data);
    EXPECT_EQ(uiBitmapLayoutTTDelete(&data), 1);
    uiFreeToolTip(nullptr);
    EXPECT_EQ(uiBitmapLayoutTTDelete(nullptr), 1);
}

} // namespace
