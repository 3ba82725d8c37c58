// Edit fields: the character check, fixed-point numbers, and bad input refused with its
// message while nothing is stored; passwords and the sheet's unit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/password_scramble.h"
#include "controls_fixture.h"

namespace controls_test {
namespace {

const DWORD kDigits[] = {9219, 0};
const DWORD kTwoByteDigits[] = {9233, 0};
const DWORD kNames[] = {9235, 9220, 9221, 0};
const DWORD kTwoByteNames[] = {9222, 0};

struct IsStrCase {
    const char16_t* text;
    DWORD flags;
    DWORD decimals;
    int valid;
};

class EditCheck : public ControlsTest {};

TEST_F(EditCheck, NumberTextsFollowTheSignAndPointRules) {
    const IsStrCase cases[] = {
        {u"-5", 0x0011, 0, 1},                              // a sign accepted
        {u"-5", 0x0021, 0, 0},                              // a sign refused
        {u"-5", 0x0001, 0, 0},                              // neither: the sign is a character like any other
        {u"+5", 0x0011, 0, 1},    {u"1.2.3", 0x0061, 1, 0}, // a second point
        {u"12.34", 0x0061, 1, 0},                           // too many decimals
        {u"12.34", 0x0261, 1, 1},                           // ... cut off instead
        {u"12.3", 0x0061, 1, 1},  {u".5", 0x0061, 1, 1},    // an empty integer part in a decimal field
        {u".5", 0x0021, 0, 0},                              // ... is no integer
        {u"-", 0x0011, 0, 0},                               // nothing left after the sign
        {u"", 0x0021, 0, 0},      {u"", 0x0221, 0, 1},
    };
    for (const IsStrCase& c : cases)
        EXPECT_EQ(uiIsStr(c.text, kDigits, kTwoByteDigits, nullptr, nullptr, c.flags, c.decimals), c.valid)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " " << c.flags;
}

TEST_F(EditCheck, TextsFollowTheirTablesBlanksAndEmptiness) {
    ASSERT_TRUE(KavPlat_SetSettingDword(u"AnsiCodePage", 932));
    struct TextCase {
        const char16_t* text;
        DWORD flags;
        bool twoByteTable; // the names' two-byte table, else no two-byte check
        int valid;
    };
    const TextCase cases[] = {
        {u"Draft1", 0x0102, true, 1},
        {u"Draft!", 0x0102, true, 0},        // outside the one-byte ranges
        {u"", 0x0102, true, 0},              // an empty stamp name
        {u"", 0x0302, true, 1},              // an empty mail address
        {u"\u3000\u3000", 0x0102, false, 0}, // two double-byte blanks: blanks only
        {u"\u3000A", 0x0102, false, 1},      // a blank and a letter
        {u"\u3000\u3000", 0x0002, false, 1}, // blanks allowed without 0x0100
        {u"\uFF10\uFF19", 0x0102, true, 1},  // full-width 0 and 9: the ends of the two-byte range
        {u"\uFF21", 0x0102, true, 0},        // full-width A lies past it
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(
            uiIsStr(c.text, kNames, c.twoByteTable ? kTwoByteNames : nullptr, nullptr, nullptr, c.flags, 0),
            c.valid)
            << "case " << (&c - cases);
    KavPlat_SetSettingDword(u"AnsiCodePage", 1252);
}

TEST_F(EditCheck, FormNameRefusesItsInhibitedCodesInsideTheRanges) {
    const EditStr& s = EditStrFormRegName;
    EXPECT_EQ(uiIsStr(u"FORM1", s.oneByte, s.twoByte, s.inhibitOneByte, s.inhibitTwoByte, 0x0002, 0), 1);
    // "." lies in no range; a space and "*" are in the inhibited codes whatever the ranges.
    const DWORD wide[] = {9235, 9220, 9221, 9231, 0};
    for (const char16_t* text : {u"A B", u"A*B", u"A:B"})
        EXPECT_EQ(uiIsStr(text, wide, nullptr, s.inhibitOneByte, nullptr, 0x0002, 0), 0);
    EXPECT_EQ(uiIsStr(u"A@B", wide, nullptr, s.inhibitOneByte, nullptr, 0x0002, 0), 1);
}

struct FloatCase {
    const char16_t* text;
    DWORD decimals;
    DWORD flags;
    int ok;
    LONG value;
};

TEST_F(EditCheck, FixedPointNumbersAreReadCutAndRounded) {
    const FloatCase cases[] = {
        {u"12.34", 1, 0x0041, 0, 0},  {u"12.34", 1, 0x0241, 1, 123}, {u"10.3", 1, 0x1041, 1, 100},
        {u"10.7", 1, 0x1041, 1, 105}, {u"10.5", 1, 0x1041, 1, 105},  {u"12.", 1, 0x0041, 1, 120},
        {u"12", 1, 0x0041, 1, 120},   {u"-1.5", 1, 0x0051, 1, -15},  {u".5", 1, 0x0041, 1, 5},
        {u"1.2.3", 1, 0x0041, 0, 0},  {u".", 1, 0x0041, 0, 0},       {u"99999999999", 1, 0x0041, 0, 0},
        {u"1.25", 2, 0x0041, 1, 125},
    };
    for (const FloatCase& c : cases) {
        LONG value = 0;
        EXPECT_EQ(uiEditGetFloatData(c.text, &value, c.decimals, c.flags), c.ok) << "case " << (&c - cases);
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "case " << (&c - cases);
        }
    }
}

class EditPage : public ControlsTest {
protected:
    static std::string machineBoxLog() {
        std::ifstream in(KavPlat_MessageBoxLogPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(EditPage, ValuesAreShownInTheirFormats) {
    openPage();
    EXPECT_EQ(textOf(kCopies), u"1");
    EXPECT_EQ(textOf(kMargin), u"5") << "stored 50 in tenths";
    EXPECT_EQ(textOf(kStampName), u"Draft");
}

TEST_F(EditPage, BadNumbersAreRefusedWithTheRangeAndStoreNothing) {
    openPage();
    for (const char16_t* typed : {u"abc", u"-5"}) {
        Boxes boxes;
        typeAndLeave(kCopies, typed);
        // The field shows no message of its own: the write of maximum + 1 draws the range
        // box of the constraints engine, with the setting's name and range.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], u"Copies must lie between 1 and 999.");
        EXPECT_EQ(current(12), 1u) << "nothing stored";
        EXPECT_EQ(textOf(kCopies), u"1") << "the old value is shown";
        EXPECT_EQ(GetFocus(), GetDlgItem(page_, kCopies));
    }
    EXPECT_NE(machineBoxLog().find("Copies must lie between 1 and 999."), std::string::npos)
        << "the machine's message box log holds the box";
    {
        // Left while it holds a bad number, the page is kept.
        Boxes boxes;
        act(KAVUI_TYPE, kCopies, 0, u"abc");
        EXPECT_EQ(notify(PSN_KILLACTIVE), 1);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(current(12), 1u);
    }
    typeAndLeave(kCopies, u"7");
    EXPECT_EQ(current(12), 7u);
    // A margin's range is told in its shown form, millimetres of the stored tenths.
    Boxes boxes;
    typeAndLeave(kMargin, u"x");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], u"Margin must lie between 0 and 20.");
    EXPECT_EQ(current(268), 50u);
    EXPECT_EQ(textOf(kMargin), u"5");
}

// A number field has its keep data from the page's activation like a text field: while
// its spin button works (the spin flag set) a focus loss commits nothing of its typed
// text; without the flag it does.
TEST_F(EditPage, ANumberFieldCommitsNothingOnAFocusLossWhileItsSpinWorks) {
    openPage();
    uiEditKeepData* keep = uiEditGetKeepData(page_, kCopies);
    ASSERT_NE(keep, nullptr);
    keep->spinBusy = 1;
    typeAndLeave(kCopies, u"7");
    EXPECT_EQ(current(12), 1u);
    keep->spinBusy = 0;
    typeAndLeave(kCopies, u"7");
    EXPECT_EQ(current(12), 7u);
}

TEST_F(EditPage, BadTextsGiveTheirMessageAndKeepThePage) {
    openPage();
    Boxes boxes;
    typeAndLeave(kStampName, u"Dr!ft");
    EXPECT_EQ(storedText(297), u"Draft");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // 425: name, minimum, maximum, maximum and half of it.
    EXPECT_EQ(
        boxes.shown[0],
        u"Stamp Name must be 1 to 8 characters long: at most 8 single-byte or 4 double-byte characters.");
    EXPECT_EQ(textOf(kStampName), u"Draft");
    EXPECT_EQ(GetFocus(), GetDlgItem(page_, kStampName));
    // Left while it holds bad text, the page is kept.
    act(KAVUI_TYPE, kStampName, 0, u"Dr!ft");
    EXPECT_EQ(notify(PSN_KILLACTIVE), 1);
    EXPECT_EQ(storedText(297), u"Draft");
}

TEST_F(EditPage, MailAddressMessageCountsFromOne) {
    openPage();
    Boxes boxes;
    typeAndLeave(kMail, u"a b");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], u"Mail Address must be 1 to 20 characters long, of letters and digits.");
    EXPECT_EQ(storedText(5147), u"");
}

TEST_F(EditPage, InvalidTextWithoutAMessageIsRefusedSilently) {
    openPage();
    Boxes boxes;
    uiEditKeepData* keep = uiEditGetKeepData(page_, kStampName);
    ASSERT_NE(keep, nullptr);
    keep->msgBusy = 1; // a box of the field is up
    typeAndLeave(kStampName, u"Dr!ft");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(storedText(297), u"Draft");
    EXPECT_EQ(textOf(kStampName), u"Draft");
}

TEST_F(EditPage, TypingPastTheByteMaximumUndoesTheKeystroke) {
    openPage();
    act(KAVUI_FOCUS, kStampName);
    act(KAVUI_TYPE, kStampName, 0, u"Draft12");
    act(KAVUI_TYPE, kStampName, 0, u"Draft1234");
    EXPECT_EQ(textOf(kStampName), u"Draft12");
}

TEST_F(EditPage, PasswordsAreStoredScrambledAndShownPlain) {
    openPage();
    typeAndLeave(kPassword, u"1234");
    const std::u16string stored = storedText(5185);
    EXPECT_NE(stored, u"1234");
    LPWSTR plain = nullptr;
    ASSERT_TRUE(qdlib_EncodeOrDecodeData(2, stored.c_str(), &plain));
    EXPECT_EQ(std::u16string(plain), u"1234");
    qdlib_MemFree(plain);
    closePage();
    setText(5185, u"not base64 !");
    SettingData source{devmode_, &printerData_, 0, nullptr};
    uiLParamDeleteLParamTbl(&table_);
    table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
    openPage();
    EXPECT_EQ(textOf(kPassword), u"not base64 !") << "a value that does not decode is shown as stored";
}

TEST_F(EditPage, InchModeShowsTheMarginWithOneDecimalAndRoundTrips) {
    data_.defaultUnit = UI_UNIT_INCHES;
    data_.dspUnit = UI_UNIT_INCHES;
    openPage();
    uiData_SetDspUnit(&data_, UI_UNIT_INCHES);
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, UI_MSG_RESET, UI_WIND_ROOT_TAB);
    uiEditSetNowDataToControl(&info, row(kMargin), &EditInfoNumMgn);
    EXPECT_EQ(textOf(kMargin), u"0.2") << "5 mm";
    typeAndLeave(kMargin, u"0.2");
    EXPECT_EQ(current(268), 50u) << "unchanged through inch and back";
    {
        Boxes boxes;
        typeAndLeave(kMargin, u"x");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], u"Margin must lie between 0.0 and 0.8.") << "20 mm in inches";
        EXPECT_EQ(current(268), 50u);
    }
    uiData_SetDspUnit(&data_, UI_UNIT_METRIC);
    uiEditSetNowDataToControl(&info, row(kMargin), &EditInfoNumMgn);
    EXPECT_EQ(textOf(kMargin), u"5");
}

} // namespace
} // namespace controls_test
