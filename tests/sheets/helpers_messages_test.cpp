// Messages and titles of the sheets: resource strings formatted at their size limit,
// message boxes from ids or texts, and titles with their keyboard mnemonic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/ui_common.h"
#include "framework/ui_display.h"
#include "framework/ui_helpers.h"
#include "helpers_sheet_fixture.h"

namespace {

using namespace sheet_helpers_test;
using kavtest::utf16;
using kavtest::utf8;

class SheetMessagesTest : public SheetHelpersTest {};

// The longest text that succeeds has size - 2 characters: with a size of 8, abc-de passes with 6
// and abc-def fails with 7. A failing call yields no text at all, not a shortened one.
TEST_F(SheetMessagesTest, MakeMsgFailsAtItsSizeLimit) {
    struct Case {
        int size;
        UINT id;
        const char16_t* first;
        const char16_t* second;
        int result;
        const char* text;
    } cases[] = {
        {8, 9910, u"abc", u"de", 1, "abc-de"},         // 6 characters: size - 2
        {8, 9910, u"abc", u"def", 0, "<none>"},        // 7 characters: size - 1
        {8, 9910, u"abc", u"defghijk", 0, "<none>"},   // an argument that does not fit whole
        {16, 9911, u"one", u"two", 1, "two then one"}, // positional arguments in reverse
        {16, 9999, u"a", u"b", 0, "<none>"},           // no such string
        {0, 9912, nullptr, nullptr, 1, "Hello"},       // 256 characters when size < 1
    };
    for (const Case& c : cases) {
        // A non-null start value that is no valid address: a failing call has to replace it, or
        // takeText would read through it.
        LPWSTR text = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(uiMakeMsg(nullptr, &text, c.size, c.id, c.first, c.second), c.result)
            << c.size << " " << c.id;
        EXPECT_EQ(takeText(text), c.text) << c.size << " " << c.id;
    }
}

struct Box {
    std::string text, caption;
    UINT type = 0;
};

// Stands in for the user: notes what the box would show and answers OK. The texts are copied
// because the caller's strings may be gone when the test looks at them. The context is the vector
// given along with the callback.
int recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type, void* context) {
    static_cast<std::vector<Box>*>(context)->push_back({utf8(text), utf8(caption), type});
    return IDOK;
}

// In these calls -3 in place of an id means that the string passed beside it is used. If the
// caption or the message cannot be had, the result is -1 and no box appears, which is why four
// calls leave two records.
TEST_F(SheetMessagesTest, MsgWindowTakesIdsOrTexts) {
    std::vector<Box> boxes;
    KavPlat_SetMessageBoxAnswerer(recordBox, &boxes);
    EXPECT_EQ(uiMsgWindow(dialog_, 265, nullptr, MB_OK | MB_ICONEXCLAMATION, 9912, nullptr), IDOK);
    EXPECT_EQ(uiMsgWindow(dialog_, -3, u"Own caption", MB_OK, -3, u"Own text"), IDOK);
    EXPECT_EQ(uiMsgWindow(dialog_, 9999, nullptr, MB_OK, 9912, nullptr), -1) << "caption string missing";
    EXPECT_EQ(uiMsgWindow(dialog_, 265, nullptr, MB_OK, -3, nullptr), -1) << "no message text";
    // Taken out before the first ASSERT, since a failing one leaves the test and would otherwise
    // keep the callback pointing at a vector that no longer exists.
    KavPlat_SetMessageBoxAnswerer(nullptr, nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "KELPO Printer Driver");
    EXPECT_EQ(boxes[0].text, "Hello");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[1].caption, "Own caption");
    EXPECT_EQ(boxes[1].text, "Own text");
}

// The parts are joined in a fixed order: name, extra text, keys if the letter was not found in the
// name, suffix. For Copies with the key z that gives Copies, then (1-999), then (&z), then the
// colon. When the letter is found, the marker goes in front of it and the keys are not appended.
TEST_F(SheetMessagesTest, TitlesGetTheMnemonicBeforeTheFirstMatchingLetter) {
    struct Case {
        const char16_t* name;
        int mnemonic;
        int suffix;
        const char16_t* extra;
        const char* title;
    } cases[] = {
        {u"Paper Size", 9901, 466, nullptr, "&Paper Size:"},
        {u"Size", 9901, 466, nullptr, "Size(&P):"},                 // no such letter: the keys follow
        {u"Zoom", 9902, -3, nullptr, "&Zoom"},                      // a lower-case key finds upper case
        {u"Copies", 9902, 466, u" (1-999)", "Copies (1-999)(&z):"}, // extra text before the keys
        {u"Quality", 9903, 466, nullptr, "QualityQ:"},              // keys without the marker
        {u"Paper", 9904, -3, nullptr, "Paper(&"},                   // a marker without its key
        {u"Paper", -3, -3, u" x", "Paper x"},
        {u"Top", 9901, -3, nullptr, "To&p"},
    };
    HINSTANCE module = uiGetDlgHInst(dialog_);
    for (const Case& c : cases) {
        WCHAR title[UI_TITLE_MAX];
        ASSERT_EQ(uiDspCom_MakeTitle(module, title, c.name, c.mnemonic, c.suffix, c.extra), 1);
        EXPECT_EQ(utf8(title), c.title) << utf8(c.name);
    }
    WCHAR title[UI_TITLE_MAX];
    EXPECT_EQ(uiDspCom_MakeTitle(nullptr, title, u"x", -3, -3, nullptr), 0);
    EXPECT_EQ(uiDspCom_MakeTitle(module, nullptr, u"x", -3, -3, nullptr), 0);

    // The same rules with the name taken from a string id: Hello has no z, so the keys follow it.
    ASSERT_EQ(uiDspCom_MakeResTitle(module, title, 9912, 9902, 466, nullptr), 1);
    EXPECT_EQ(utf8(title), "Hello(&z):");
    // The name of the setting's option in the sample description.
    ASSERT_EQ(uiDspCom_MakeDDDTitle(dialog_, title, 8, 9901, 466, nullptr), 1);
    EXPECT_EQ(utf8(title), "&Paper Size:");
}

TEST_F(SheetMessagesTest, AFullTitleLosesItsLastCharacterForTheMarker) {
    // The name fills the buffer up to its terminator, leaving no place for the marker.
    const std::u16string name(UI_TITLE_MAX - 1, u'p');
    WCHAR title[UI_TITLE_MAX];
    ASSERT_EQ(uiDspCom_MakeTitle(uiGetDlgHInst(dialog_), title, name.c_str(), 9901, -3, nullptr), 1);
    const std::u16string shown(title);
    ASSERT_EQ(shown.size(), size_t(UI_TITLE_MAX - 1));
    // The marker pushes the letters one place to the right and the last p falls off, so the length
    // stays at UI_TITLE_MAX - 1 and the terminator is kept.
    EXPECT_EQ(shown.substr(0, 2), u"&p");
}

} // namespace
