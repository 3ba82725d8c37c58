// Range labels, unit names and unit radios of lengths; the zoom condition and its tool
// tip; the zoom percentage; the lookups and texts of the device information display.
#include <gtest/gtest.h>

#include "buttons_fixture.h"
#include "devinfo/device_display.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "kavplat_draw_log.h"
#include "support/fonts.h"

namespace buttons_test {
namespace {

// setCurrent changes a setting without any action by a user, so a test has to run the update
// itself before the controls show the new value.
void redisplay(HWND page) {
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page, GetParent(page), kPageDlgNo, UI_MSG_UPDATE, UI_WIND_ROOT_TAB);
    uiUpdateDisplay(&info, nullptr);
}

TEST_F(ButtonsTest, RangeLabelAndUnitNameFollowTheUnitRadios) {
    openPage();
    // 268 runs -1000..1000 stored, -100..100 mm shown; in inches it is held to 1.9.
    EXPECT_EQ(kavtest::utf8(textOf(kRangeText)), "&Shift (-100 to 100 mm):");
    EXPECT_EQ(kavtest::utf8(textOf(kUnitText)), "mm");
    EXPECT_EQ(IsDlgButtonChecked(page_, kUnitMm), BST_CHECKED);
    // Both texts change with the click alone, without a call of redisplay. 100 mm would be about
    // 3.9 inch, but the label stops at 1.9; the click back to mm has to bring the full 100 back.
    ASSERT_TRUE(act(KAVUI_CLICK, kUnitInch));
    EXPECT_EQ(uiData_GetDspUnit(&data_), UI_UNIT_INCHES);
    EXPECT_EQ(kavtest::utf8(textOf(kRangeText)), "&Shift (-1.9 to 1.9 inch):");
    EXPECT_EQ(kavtest::utf8(textOf(kUnitText)), "inch");
    ASSERT_TRUE(act(KAVUI_CLICK, kUnitMm));
    EXPECT_EQ(kavtest::utf8(textOf(kRangeText)), "&Shift (-100 to 100 mm):");
}

TEST_F(ButtonsTest, ZoomConditionNamesThePapersAndThePercentageAndIsTheToolTip) {
    openPage();
    struct Case {
        DWORD output, zoom, compose;
        const char* text;
    };
    // The output paper decides whether one name or two are shown, zoom and compose what stands in
    // the brackets. Output 8 with zoom 1 gives 143%, but the same row with compose 2 gives Auto,
    // so compose goes before the fixed zoom.
    const Case cases[] = {
        {267, 0, 0, "A4 (Auto)"},
        {267, 1, 0, "A4 (100%)"},
        {8, 1, 0, "A4 -> A3 (143%)"},
        {8, 1, 2, "A4 -> A3 (Auto)"},
    };
    HWND tip = uiData_GetToolTip(&data_, UI_WIND_ROOT_TAB);
    ASSERT_NE(tip, nullptr);
    // The tool tip check below expects the text of the last row, because the tip follows the
    // latest redisplay. A row added at the end changes what has to be expected there.
    for (const Case& c : cases) {
        setCurrent(262, c.output);
        setCurrent(295, c.zoom);
        setCurrent(321, c.compose);
        redisplay(page_);
        EXPECT_EQ(kavtest::utf8(textOf(kZoomText)), c.text);
        EXPECT_EQ(kavtest::utf8(uiData_GetZoomToolTipString(&data_)), c.text);
    }
    bool found = false;
    for (int i = 0; i < KavUi_ToolCount(tip); ++i) {
        TOOLINFOW tool{};
        ASSERT_TRUE(KavUi_Tool(tip, i, &tool));
        // The tool carries the control's id and not a window handle, so it covers a rectangle of
        // the page, which has to lie where the text control lies.
        if (tool.uId != UINT_PTR(kZoomText))
            continue;
        found = true;
        EXPECT_EQ(kavtest::utf8(tool.lpszText), "A4 -> A3 (Auto)");
        RECT rect{};
        GetWindowRect(GetDlgItem(page_, kZoomText), &rect);
        MapWindowPoints(nullptr, page_, reinterpret_cast<LPPOINT>(&rect), 2);
        EXPECT_EQ(tool.rect.left, rect.left);
        EXPECT_EQ(tool.rect.bottom, rect.bottom);
    }
    // If no tool had the id, the loop would compare nothing and the test would pass without this
    // check.
    EXPECT_TRUE(found);
}

TEST_F(ButtonsTest, ZoomScaleOfPapersPostersAndShifts) {
    struct Case {
        const char* what;
        WORD paper, output;
        DWORD whole, compose, division, shiftOn, shift, edge;
        int result;
        DWORD percentage;
    };
    // The last two rows differ in the shift alone: 30000 gives result 0, while 0 gives result 1
    // and 100%.
    const Case cases[] = {
        {"same paper", 9, 9, 0, 0, 0, 0, 0, 0, 1, 100},
        {"A4 onto A3", 9, 8, 0, 0, 0, 0, 0, 0, 1, 143},
        {"two-sheet poster", 9, 9, 1, 1, 0x102, 0, 0, 0, 1, 141},
        {"source without width", 10, 9, 1, 0, 0, 0, 0, 0, 0, 0},
        {"shift beyond the paper", 9, 9, 1, 0, 0, 1, 30000, 1, 0, 0},
        {"shift within the margin", 9, 9, 1, 0, 0, 1, 0, 1, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(383, c.whole);
        set(321, c.compose);
        set(296, c.division);
        set(1283, c.shiftOn);
        set(268, c.shift);
        set(267, c.edge);
        DWORD percentage = 0;
        EXPECT_EQ(
            local_CalcZoomScale(handle_.get(), devmode_, &printerData_, c.paper, c.output, 2, &percentage),
            c.result);
        // With result 0 the percentage is not compared, so the 0 in those rows is a filler and
        // promises nothing about the output.
        if (c.result == 1) {
            EXPECT_EQ(percentage, c.percentage);
        }
    }
}

TEST_F(ButtonsTest, ParenthesisAndTheCharacterBeforeItAreCut) {
    KavPlat_SetSettingDword(u"AnsiCodePage", 932);
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // The cut begins one character before the parenthesis, whatever that character is. In the
    // first row the parenthesis is at index 3 and the text ends at 2, losing a blank; in
    // "Letter(8.5x11)" it is at 6 and the text ends at 5, losing the r.
    const Case cases[] = {
        {u"A4 (210 x 297 mm)", u"A4"},
        {u"Letter(8.5x11)", u"Lette"},
        {u"\u7528\u7d19(A4)", u"\u7528"}, // a double-byte character is never split
        {u"Plain", u"Plain"},
    };
    for (const Case& c : cases) {
        // The copy takes the characters without their terminator, so the zeroed buffer is what
        // ends the text.
        WCHAR text[64] = {};
        std::char_traits<char16_t>::copy(text, c.text, std::char_traits<char16_t>::length(c.text));
        local_CutParenthesis(text);
        EXPECT_EQ(std::u16string(text), std::u16string(c.expected)) << kavtest::utf8(c.text);
    }
    // The loop uses EXPECT, which does not leave the test, so the code page is put back after a
    // failed row too.
    KavPlat_SetSettingDword(u"AnsiCodePage", 1252);
}

TEST_F(ButtonsTest, DeviceConfigurationRangesAndLookups) {
    struct Case {
        WORD id;
        int result;
    };
    // The ids probe both sides of three ranges: 4097 to 4362, 6145 to 6189 and 6401 to 6410 are
    // hits, their neighbours outside are not.
    const Case cases[] = {{4096, 0}, {4097, 1}, {4362, 1}, {4363, 0}, {6144, 0}, {6145, 1}, {6170, 1},
                          {6189, 1}, {6190, 0}, {6400, 0}, {6401, 1}, {6410, 1}, {6411, 0}};
    for (const Case& c : cases) {
        // The id under test comes second, so the search has to go on past 12, which is no hit
        // itself.
        const WORD list[] = {12, c.id, 0};
        EXPECT_EQ(uiAdcDsp_SearchChangedId(list), c.result) << c.id;
    }
    EXPECT_EQ(uiAdcDsp_SearchChangedId(nullptr), 0);

    // Slot 0 asks for the number of slots: 20 comes back through the first argument, and the other
    // pointers can be null. Slot 21, one past that count, is refused.
    WORD slot = 0;
    EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&slot, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(slot, 20);
    slot = 21;
    WORD paper = 0, width = 0, length = 0;
    DWORD third = 0;
    EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&slot, &printerData_, &paper, &width, &length, &third), 0);
    slot = 6;
    set(5894, 1500);
    set(5914, 2500);
    EXPECT_EQ(uiAdcDsp_GetUserDefSizeData(&slot, &printerData_, &paper, &width, &length, &third), 1);
    EXPECT_EQ(paper, 287);
    EXPECT_EQ(width, 1500);
    EXPECT_EQ(length, 2500);

    WORD name = 0;
    // Type 15 has a setting for its name, 6403, where the tray line test stores "Recycled"; type
    // 18 has none and gives 0.
    EXPECT_EQ(uiAdcDsp_GetPaperTypeNameFuncId(15, &name), 1);
    EXPECT_EQ(name, 6403);
    EXPECT_EQ(uiAdcDsp_GetPaperTypeNameFuncId(18, &name), 0);
    WORD size = 0, orientation = 0, type = 0;
    EXPECT_TRUE(uiAdcDsp_GetTraySettingFuncId(1, &size, &orientation, &type));
    EXPECT_EQ(size, 6145);
    EXPECT_EQ(orientation, 6160);
    EXPECT_EQ(type, 6175);
}

TEST_F(ButtonsTest, DeviceAddressesOpenedOnlyAsHosts) {
    struct Case {
        const char16_t* address;
        bool safe;
    };
    // An IPv6 address passes bare, its colons not taken for a port, and in brackets with a port.
    // Port 0 is refused although the host before it is well formed.
    const Case cases[] = {
        {u"192.0.2.7", true},
        {u"printer-3.example.com", true},
        {u"printer:8080", true},
        {u"2001:db8::7", true},
        {u"[2001:db8::7]:443", true},
        {u"", false},
        {u"a b", false},
        {u"host/path", false},
        {u"x\"y", false},
        {u"host:0", false},
        {u"\\\\server\\share", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiAdcDsp_IsSafeDeviceAddress(c.address), c.safe ? TRUE : FALSE) << kavtest::utf8(c.address);
}

TEST_F(ButtonsTest, LongTrayTextsEndInTheCutMarkWithoutASplitCharacter) {
    KavPlat_SetSettingDword(u"AnsiCodePage", 932);
    HINSTANCE module = uiGetDlgHInst(nullptr);
    struct Case {
        std::u16string text;
        DWORD limit;
        std::u16string expected;
    };
    // The limit includes the three dots: the second row keeps 20 - 3 = 17 characters. In the last
    // row the a and four characters take 9 bytes; a fifth would make 11, over the 10 left, so the
    // result stays one byte short of the limit.
    const Case cases[] = {
        {u"Tray 1", 20, u"Tray 1"},
        {u"Large Capacity Tray 12", 20, u"Large Capacity Tr..."},
        // Each of these takes two bytes: 13 - 3 leaves 10 bytes, five characters.
        {u"\u7528\u7d19\u7528\u7d19\u7528\u7d19\u7528", 13, u"\u7528\u7d19\u7528\u7d19\u7528..."},
        {u"a\u7528\u7d19\u7528\u7d19\u7528\u7d19\u7528", 13, u"a\u7528\u7d19\u7528\u7d19..."},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        local_CutDspString(module, &text, c.limit);
        EXPECT_EQ(text, c.expected) << kavtest::utf8(c.text);
        EXPECT_LE(uiCom_GetStringLength(text.c_str()), c.limit);
    }
    KavPlat_SetSettingDword(u"AnsiCodePage", 1252);
}

} // namespace
} // namespace buttons_test

namespace buttons_test {
namespace {

// The texts and icons a tray line draws, from the draw log.
struct Drawn {
    std::vector<std::string> texts;
    std::vector<DWORD> icons;
};

class TrayLineTest : public ButtonsTest {
protected:
    void SetUp() override {
        ButtonsTest::SetUp();
        const std::string fonts = host(u"C:\\Windows\\Fonts");
        writeHostFile(fonts + "/DejaVuSans.ttf", readHostFile(kavtest::kDejaVu + "DejaVuSans.ttf"));
    }
    // Needs an open page, since the list and its row are looked up there. The draw routine is
    // called directly, with an item made by hand.
    Drawn draw(const char16_t* line) {
        HWND list = GetDlgItem(page_, kTrayList);
        // Emptying the list gives the new line index 0, the itemID in the draw item below.
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 20);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT item{ODT_LISTBOX, UINT(kTrayList),     0, ODA_DRAWENTIRE, 0, list,
                            dc,          RECT{0, 0, 400, 20}, 0};
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, WM_DRAWITEM, UI_WIND_ROOT_TAB);
        KavPlat_StartDrawLog();
        uiAdcDsp_OwnerDrawTrayLcbx(&info, uiSameIdTbl(page_, kPageDlgNo, kTrayList), &item, FALSE, 2, 0);
        Drawn drawn;
        for (int i = 0; i < KavPlat_DrawLogCount(); ++i) {
            KAVPLAT_DRAW_ENTRY e{};
            KavPlat_DrawLogEntry(i, &e);
            if (e.kind == KAVPLAT_DRAW_TEXT)
                drawn.texts.push_back(kavtest::utf8(e.text));
            else if (e.kind == KAVPLAT_DRAW_ICON)
                drawn.icons.push_back(e.resourceId);
        }
        KavPlat_ResetDrawLog();
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return drawn;
    }
};

TEST_F(TrayLineTest, TrayLinesShowTheReportedPaperOfTheirTray) {
    openPage();
    setCurrent(6145, 9);
    setCurrent(6160, 2);
    setCurrent(6175, 15);
    kavtest::setSettingText(6403, table_->current.devmode, table_->current.printerData, u"Recycled");
    Drawn d = draw(u"Tray 1");
    EXPECT_EQ(d.texts, (std::vector<std::string>{"Tray 1", "A4 Landscape", "Recycled"}));
    EXPECT_EQ(d.icons, (std::vector<DWORD>{UI_ICON_TRAY_ORIENT_OTHER}));

    // Without a stored name the type's item name loses its parenthesised part; a size
    // without orientation shows no icon.
    setCurrent(6145, 273);
    setCurrent(6160, 1);
    kavtest::setSettingText(6403, table_->current.devmode, table_->current.printerData, u"");
    d = draw(u"Tray 1");
    // The blank at the end stays: the parenthesised part goes alone here, while
    // local_CutParenthesis also takes the character before it.
    EXPECT_EQ(d.texts, (std::vector<std::string>{"Tray 1", "Unknown", "User Type 3 "}));
    EXPECT_TRUE(d.icons.empty());

    // The manual feed shows the paper type of its own setting; a long name is cut.
    setCurrent(388, 3);
    d = draw(u"Manual Feed Tray at the side");
    // "Manual Feed Tray " has 17 characters and fills 20 with the dots. This line has no paper
    // size, hence two texts.
    EXPECT_EQ(d.texts, (std::vector<std::string>{"Manual Feed Tray ...", "Thick "}));
}

} // namespace
} // namespace buttons_test
