// Fonts of the sheets: the font behind a font setting (listed face, device font and its
// TrueType stand-in, default face), the font fields written for a chosen font, the
// stamp fonts of the screen and the description, and the sample fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "helpers/ui_common.h"
#include "framework/ui_display.h"
#include "framework/ui_helpers.h"
#include "helpers_sheet_fixture.h"
#include "support/fonts.h"

namespace {

using namespace sheet_helpers_test;
using kavtest::utf16;
using kavtest::utf8;

// Copies the name without its terminator; the zeroed structure supplies it, so a face must stay
// shorter than lfFaceName. The fixed character set 1 and pitch 0x22 are the values later expected
// in settings 367 and 371 for a listed face.
LOGFONTW fontOf(const char16_t* face, LONG width = 0) {
    LOGFONTW f{};
    std::memcpy(f.lfFaceName, face, std::char_traits<char16_t>::length(face) * 2);
    f.lfWidth = width;
    f.lfCharSet = 1;
    f.lfPitchAndFamily = 0x22;
    return f;
}

class SheetFontsTest : public SheetHelpersTest {
protected:
    // The base fixture is set up first. list_ borrows the storage of fonts_, so fonts_ must not
    // grow or be reassigned while list_ is in use. The widths 7, 9 and 0 differ so that a test can
    // tell which font record was taken.
    void SetUp() override {
        SheetHelpersTest::SetUp();
        fonts_ = {fontOf(u"Arial", 7), fontOf(u"Courier New", 9), fontOf(u"Verdana")};
        list_ = {WORD(fonts_.size()), fonts_.data()};
    }
    std::vector<LOGFONTW> fonts_;
    uiLogFontList list_{};
};

TEST_F(SheetFontsTest, GetLogFontKinds) {
    struct Case {
        const char16_t* face;
        bool withArial;
        DWORD kind;
        const char* found; // "" none
        BYTE charSet, pitch;
    } cases[] = {
        {u"Verdana", true, UI_LOGFONT_KIND_LISTED, "Verdana", 0x77, 0x77},
        // Courier: metrics bytes 25 = 0 and 30 = 0x31 (bit 0 set: pitch 2).
        {u"Courier", true, UI_LOGFONT_KIND_DEVICE, "Courier New", 0, 0x32},
        {u"Unknown Face", true, UI_LOGFONT_KIND_DEFAULT, "Arial", 0x77, 0x77},
        // Symbol stands in for itself, which is not listed: the default face; its metrics
        // still give the character set 2 and pitch 0x52.
        {u"Symbol", true, UI_LOGFONT_KIND_LAST_RESORT, "Arial", 2, 0x52},
        {u"Unknown Face", false, UI_LOGFONT_KIND_NONE, "", 0x77, 0x77},
        {u"Symbol", false, UI_LOGFONT_KIND_NONE, "", 2, 0x52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.face));
        setText(305, c.face);
        uiLogFontList list = list_;
        // Declared outside the condition because the list may point into it until the lookup is
        // checked. Arial is the first entry, so skipping one element removes it.
        std::vector<LOGFONTW> withoutArial(fonts_.begin() + 1, fonts_.end());
        if (!c.withArial)
            list = {WORD(withoutArial.size()), withoutArial.data()};
        DWORD kind = 99;
        // 0x77 is a marker: it survives when the face is not a device font, because the lookup
        // writes these two bytes from device metrics alone. Symbol shows that they are written
        // even when no font is returned.
        BYTE charSet = 0x77, pitch = 0x77;
        const LOGFONTW* font = uiCom_GetLogFont(dialog_, &list, 305, &kind, &charSet, &pitch);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(font != nullptr ? utf8(font->lfFaceName) : std::string(), c.found);
        EXPECT_EQ(charSet, c.charSet);
        EXPECT_EQ(pitch, c.pitch);
    }
}

TEST_F(SheetFontsTest, LogFontListErrorsAndFixedStandIns) {
    DWORD error = 0;
    EXPECT_EQ(uiGetLogFontList(nullptr, u"Arial", &error), nullptr);
    EXPECT_EQ(error, DWORD(UI_LOGFONT_BAD_ARGUMENT));
    // A count of 3 without an array: the missing array has to be noticed before the count is used,
    // or the search would read through a null pointer.
    uiLogFontList empty{3, nullptr};
    EXPECT_EQ(uiGetLogFontList(&empty, u"Arial", &error), nullptr);
    EXPECT_EQ(error, DWORD(UI_LOGFONT_NO_LIST));
    EXPECT_EQ(uiGetLogFontList(&list_, u"arial", &error), nullptr) << "compared exactly";
    EXPECT_EQ(error, DWORD(UI_LOGFONT_NOT_FOUND));
    // The result points into the caller's own array, not to a copy, so it lives no longer than the
    // list's fonts.
    EXPECT_EQ(uiGetLogFontList(&list_, u"Courier New", &error), &fonts_[1]);
    EXPECT_EQ(error, DWORD(UI_LOGFONT_FOUND));

    struct Case {
        const char16_t* device;
        const char16_t* entry;
        const char* standIn;
    } cases[] = {
        {u"Helv", nullptr, "Arial"},
        {u"Tms Rmn", nullptr, "Times New Roman"},
        {u"Other", nullptr, "Arial"},
        {u"Helv", u"Courier New", "Courier New"},
    };
    // An entry name wins over the built-in pairs: Helv gives Arial by itself but Courier New when
    // that entry is passed. A device name without a pair, such as Other, falls back to Arial.
    for (const Case& c : cases) {
        WCHAR out[32];
        ASSERT_EQ(local_DevFontToTTFontName(uiGetDlgHInst(dialog_), out, c.device, c.entry), 1);
        EXPECT_EQ(utf8(out), c.standIn) << utf8(c.device);
    }
    WCHAR out[32];
    EXPECT_EQ(local_DevFontToTTFontName(uiGetDlgHInst(dialog_), out, nullptr, nullptr), 0);
}

TEST_F(SheetFontsTest, FontFieldsOfAListedFaceAndOfAPrinterFont) {
    // A listed face: all nine header settings from its font record.
    setText(358, u"Courier New");
    // The function allocates the array of changed setting ids and the caller frees it. The same
    // variables serve several calls, so the array is released before the next one overwrites the
    // pointer.
    LPWORD ids = nullptr;
    DWORD count = 0;
    ASSERT_EQ(uiDspCom_SetFontNameInfo(&info_, &list_, &ids, &count, devmode_.get(), &printerData_,
                                       UI_FONT_GROUP_HEADER),
              1);
    EXPECT_EQ(std::vector<WORD>(ids, ids + count),
              (std::vector<WORD>{358, 365, 366, 367, 368, 369, 370, 371, 372}));
    qdlib_MemFree(ids);
    EXPECT_EQ(text(358), "Courier New");
    // These come straight from the Courier New record built in SetUp: character set 1, pitch and
    // family 0x22, width 9.
    EXPECT_EQ(setting(367), 1u);
    EXPECT_EQ(setting(371), 0x22u);
    EXPECT_EQ(setting(372), 9u);

    // A printer font keeps its face name; its character set and pitch come from its
    // metrics, the rest from its stand-in.
    setText(358, u"Courier");
    ASSERT_EQ(uiDspCom_SetFontNameInfo(&info_, &list_, &ids, &count, devmode_.get(), &printerData_,
                                       UI_FONT_GROUP_HEADER),
              1);
    // Eight ids instead of nine: 358, the face name, is left out because the printer font keeps
    // the name it already has.
    EXPECT_EQ(std::vector<WORD>(ids, ids + count),
              (std::vector<WORD>{365, 366, 367, 368, 369, 370, 371, 372}));
    qdlib_MemFree(ids);
    EXPECT_EQ(text(358), "Courier");
    EXPECT_EQ(setting(367), 0u);
    EXPECT_EQ(setting(371), 0x32u);
    EXPECT_EQ(setting(372), 9u);

    // A face that cannot be resolved takes the list's first font, for the stamp group.
    std::vector<LOGFONTW> noArial(fonts_.begin() + 1, fonts_.end());
    // Without Arial the default face fails as well, so the first remaining font, Courier New, is
    // written over the unknown name in setting 305, and its width 9 arrives in setting 319.
    uiLogFontList list{WORD(noArial.size()), noArial.data()};
    setText(305, u"Unknown Face");
    ASSERT_EQ(uiDspCom_SetFontNameInfo(&info_, &list, &ids, &count, devmode_.get(), &printerData_,
                                       UI_FONT_GROUP_STAMP),
              1);
    EXPECT_EQ(count, 9u);
    qdlib_MemFree(ids);
    EXPECT_EQ(text(305), "Courier New");
    EXPECT_EQ(setting(319), 9u);

    uiLogFontList none{};
    // A non-null start value, so the check below proves that a failing call clears the pointer and
    // leaves the caller nothing to free.
    ids = reinterpret_cast<LPWORD>(1);
    EXPECT_EQ(uiDspCom_SetFontNameInfo(&info_, &none, &ids, &count, devmode_.get(), &printerData_,
                                       UI_FONT_GROUP_STAMP),
              0);
    EXPECT_EQ(ids, nullptr);
}

TEST_F(SheetFontsTest, SampleFontsAreBoldTimesUprightAndItalic) {
    uiSampleFonts fonts{};
    ASSERT_EQ(uiDspCom_uiDispFontSize(dialog_, &fonts, 1001, 1002), 1);
    ASSERT_NE(fonts.upright, nullptr);
    ASSERT_NE(fonts.italic, nullptr);
    // The fonts are held by the structure and merely shown by the controls, so they have to
    // outlive their use there and be deleted through the structure.
    EXPECT_EQ(HFONT(SendDlgItemMessageW(dialog_, 1001, WM_GETFONT, 0, 0)), fonts.upright);
    EXPECT_EQ(HFONT(SendDlgItemMessageW(dialog_, 1002, WM_GETFONT, 0, 0)), fonts.italic);
    LOGFONTW upright{}, italic{};
    ASSERT_NE(GetObjectW(fonts.upright, sizeof upright, &upright), 0);
    ASSERT_NE(GetObjectW(fonts.italic, sizeof italic, &italic), 0);
    // The expected height depends on the screen's resolution, so it is computed here rather than
    // fixed.
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // Ten points in pixels, with the division cutting off the fraction: at 96 dots per inch 96 x
    // 10 / 72 gives 13, so lfHeight is -13. A negative height asks for the character height rather
    // than the cell height.
    EXPECT_EQ(upright.lfHeight, -(dpi * 10 / 72));
    EXPECT_EQ(upright.lfWeight, 700);
    EXPECT_EQ(upright.lfItalic, 0);
    EXPECT_EQ(italic.lfItalic, 1);
    EXPECT_EQ(utf8(upright.lfFaceName), "Times New Roman");
    // The structure filled by the first call is passed again; the result is 0 although control
    // 1001 exists, because 4444 does not.
    EXPECT_EQ(uiDspCom_uiDispFontSize(dialog_, &fonts, 1001, 4444), 0) << "a missing control";
    uiDspCom_DeleteSampleFonts(&fonts);
    EXPECT_EQ(fonts.upright, nullptr);
    EXPECT_EQ(fonts.italic, nullptr);
}

// Drives the enumeration callback by hand with made-up faces, so the totals do not depend on the
// fonts of the machine.
TEST(SheetFontEnumeration, FaceNamesAreCountedByTheTrueTypeConstantAndTotalledIn32Bits) {
    uiFontEnumInfo info{};
    info.bSuccess = 1;
    // 700 names of 60 characters: 700 x 122 bytes, beyond 16 bits.
    for (int i = 0; i < 700; ++i) {
        ENUMLOGFONTW face{};
        std::u16string name = utf16(std::to_string(1000 + i));
        // The numbers 1000 to 1699 make the names distinct, and padding brings them all to 60
        // characters. That leaves room in the 64-character elfFullName for the terminator, which
        // the zeroed structure provides.
        name.resize(60, u'x');
        std::memcpy(face.elfFullName, name.data(), name.size() * 2);
        // A result of 1 tells the system's enumeration to go on; 0 would end it at this font.
        ASSERT_EQ(uiEnumFontFaceProc(&face.elfLogFont, nullptr, TRUETYPE_FONTTYPE, LPARAM(&info)), 1);
    }
    EXPECT_EQ(info.dwNameCount, 700u);
    // 61 counts the terminator and 2 is the size of a character: 700 x 61 x 2 = 85400. A 16-bit
    // total would have wrapped to 19864.
    EXPECT_EQ(info.dwByteTotal, 700u * 61u * 2u);
    // Bit 4 of the font type is not the TrueType mark (the constant is 4).
    ENUMLOGFONTW other{};
    std::memcpy(other.elfFullName, u"Other", 10);
    // A font of another type is skipped but still answered with 1, so the fonts after it are not
    // lost.
    EXPECT_EQ(uiEnumFontFaceProc(&other.elfLogFont, nullptr, 0x10, LPARAM(&info)), 1);
    EXPECT_EQ(info.dwNameCount, 700u);
    UI_FONTINFO* block = &info;
    uiFreeFontNames(block);
}

// The stamp fonts: the screen's TrueType families, then the description's device
// fonts.
class StampFontInfoTest : public SheetHelpersTest {};

TEST_F(StampFontInfoTest, ScreenFamiliesThenDeviceFonts) {
    const std::string fonts = host(u"C:\\Windows\\Fonts");
    // The families come from the font files in the Windows fonts folder, so the test puts two
    // known files there before asking for the list.
    writeHostFile(fonts + "/DejaVuSans.ttf", readHostFile(kavtest::kDejaVu + "DejaVuSans.ttf"));
    writeHostFile(fonts + "/DejaVuSansMono.ttf", readHostFile(kavtest::kDejaVu + "DejaVuSansMono.ttf"));
    uiStampFontInfo* info = uiCom_GetStampFontInfo(handle_.get());
    ASSERT_NE(info, nullptr);
    std::vector<std::string> families;
    // TrueType families form a linked list, while device fonts are an array with a count. The
    // width in each node is 0, which lets the font mapper choose it, and the node's name matches
    // the face in its font record.
    for (uiStampFontNode* n = info->first; n != nullptr; n = n->next) {
        families.push_back(utf8(n->name));
        EXPECT_EQ(n->logFont.lfWidth, 0);
        EXPECT_EQ(utf8(n->logFont.lfFaceName), utf8(n->name));
    }
    EXPECT_EQ(families, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono"}));
    EXPECT_EQ(info->trueTypeCount, 2u);
    std::vector<std::string> devices;
    for (DWORD i = 0; i < info->deviceCount; ++i)
        devices.push_back(utf8(info->deviceNames[i]));
    EXPECT_EQ(devices, (std::vector<std::string>{"Courier", "Helvetica", "Times Roman", "Symbol"}));
    uiCom_FreeStampFontInfo(info);
    EXPECT_EQ(uiCom_GetStampFontInfo(nullptr), nullptr);
}

// A description whose device fonts repeat a name and have one too long for the list.
class StampFontNamesTest : public printer_test::ServicedPrinterTest {};

// Just neighbouring repeats are merged: fonts 1 and 2 give one Mincho, but font 5 comes after
// Gothic and is listed again. A caller must not take the names to be unique.
TEST_F(StampFontNamesTest, RepeatedNamesOnceAndLongNamesTerminated) {
    const std::string longName(40, 'L');
    const std::string fonts = R"("font": [
      {"id": 1, "name": "Mincho", "vfm": "00", "values": []},
      {"id": 2, "name": "Mincho", "vfm": "00", "values": []},
      {"id": 3, "name": ")" + longName +
                              R"(", "vfm": "00", "values": []},
      {"id": 4, "name": "Gothic", "vfm": "00", "values": []},
      {"id": 5, "name": "Mincho", "vfm": "00", "values": []}
    ],
    "tray": [)";
    std::string model = printer_test::printerModel({});
    // Puts the font array in front of the tray array. The 9 replaced characters are the tray key
    // with its opening bracket, and the inserted text ends with the same ones, so the tray list
    // continues unbroken.
    model.replace(model.find("\"tray\": ["), 9, fonts);
    compile(model, "PTEST.DDD");
    addPrinter(printer_test::kTestPrinter, u"PTEST.DDD");
    printer_test::FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    uiStampFontInfo* info = uiCom_GetStampFontInfo(handle.get());
    ASSERT_NE(info, nullptr);
    std::vector<std::string> devices;
    for (DWORD i = 0; i < info->deviceCount; ++i) {
        // The 40-character name is cut to 31 so that its last place can hold the terminator;
        // without it, reading the name would run on into the next entry.
        EXPECT_EQ(info->deviceNames[i][UI_DEVICE_FONT_NAME - 1], 0) << "every name keeps its terminator";
        devices.push_back(utf8(info->deviceNames[i]));
    }
    EXPECT_EQ(devices, (std::vector<std::string>{"Mincho", std::string(31, 'L'), "Gothic", "Mincho"}));
    uiCom_FreeStampFontInfo(info);
}

} // namespace
