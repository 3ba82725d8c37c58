// The texts of the constraints engine: value formats, display names, and the box that
// each action shows with the answer it gives, answered through the installed answerer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constraints_fixture.h"
#include "helpers/ui_units.h"
#include "qdlib/qdlib_memory.h"

namespace {

using namespace cnst_test;

// Takes over a text made by the engine: copies it, then frees the block. A null pointer gives an
// empty string, so a caller that must tell the two apart has to test the pointer itself.
std::u16string takeText(LPWSTR text) {
    std::u16string s = text != nullptr ? std::u16string(text) : std::u16string();
    qdlib_MemFree(text);
    return s;
}

// The boxes shown while it lives, each answered by `answer`.
struct Boxes {
    // Owner and caption are kept too, because the action test checks both.
    struct Box {
        HWND owner;
        std::u16string text, caption;
        UINT type;
    };
    std::vector<Box> shown;
    int answer = IDOK;
    Boxes() {
        KavPlat_SetMessageBoxAnswerer(
            [](HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void* context) -> int {
                // The context is the object that installed the answerer, so each box lands in the
                // list of the Boxes alive at that moment.
                auto* self = static_cast<Boxes*>(context);
                self->shown.push_back({owner, text ? text : u"", caption ? caption : u"", type});
                return self->answer;
            },
            this);
    }
    // A copy's destructor would uninstall the answerer while the original still relies on it.
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

class MessagesTest : public EngineTest {};

// The two functions differ in the zeros after the point: 105 by 100 is 1 remainder 5, which gives
// "1.05" padded and "1.5" plain. The sign must survive a whole part of zero, as in -5 by 10, which
// is "-0.5".
TEST(ConstraintValueText, FormatsByDivisorAndType) {
    struct Case {
        // Drops the fraction without rounding: -125 by 10 gives "-12".
        BOOL whole;
        WORD divisor, type;
        LONG value;
        const char16_t* padded;
        const char16_t* plain;
    } cases[] = {
        {FALSE, 10, 2, -5, u"-0.5", u"-0.5"},         {FALSE, 100, 4, 105, u"1.05", u"1.5"},
        {FALSE, 1000, 4, 5, u"0.005", u"0.5"},        {FALSE, 10, 4, -125, u"-12.5", u"-12.5"},
        {TRUE, 10, 4, -125, u"-12", u"-12"},          {FALSE, 1, 2, -3, u"-3", u"-3"},
        {FALSE, 1, 8, 200, u"200", u"200"},           {FALSE, 10, 8, 205, u"20.5", u"20.5"},
        {FALSE, 100, 3, 65535, u"655.35", u"655.35"},
    };
    for (const Case& c : cases) {
        char16_t out[32];
        ASSERT_TRUE(local_ValueToString(c.whole, c.divisor, c.type, &c.value, out, 32)) << c.value;
        EXPECT_EQ(std::u16string(out), c.padded) << c.value << " / " << c.divisor;
        ASSERT_TRUE(cnstUtil_ValueToString(c.whole, c.divisor, c.type, &c.value, out, 32));
        EXPECT_EQ(std::u16string(out), c.plain) << c.value << " / " << c.divisor;
    }
    // For type 6 the value is the address of a pointer to the text, hence `&text` and not `text`.
    const LPCWSTR text = u"Stamp name";
    char16_t out[16];
    ASSERT_TRUE(local_ValueToString(FALSE, 1, 6, &text, out, 16));
    EXPECT_EQ(std::u16string(out), u"Stamp name");
    // "Stamp name" has 10 characters and needs an eleventh place for its terminator.
    EXPECT_FALSE(local_ValueToString(FALSE, 1, 6, &text, out, 10)) << "a text that does not fit";
}

TEST_F(MessagesTest, MakeMsgFillsTemplatesWithTextsWithinItsBuffer) {
    LPWSTR text = nullptr;
    ASSERT_TRUE(CnsMkMsg_MakeMsg(resource_get_hInstance(), &text, 0, 703, u"210", u"%1s"));
    EXPECT_EQ(takeText(text), u"210 x %1s mm") << "an argument is never read as a format";
    // The filled template, "210 x 297 mm", has 12 characters and cannot fit with its terminator.
    // takeText received the pointer by value, so `text` still holds the freed address; the null
    // checked next can only come from the failed call.
    EXPECT_FALSE(CnsMkMsg_MakeMsg(resource_get_hInstance(), &text, 12, 703, u"210", u"297"));
    EXPECT_EQ(text, nullptr) << "a result that reaches the buffer's size less one";
    EXPECT_FALSE(CnsMkMsg_MakeMsg(resource_get_hInstance(), &text, 0, 64999, u"x"));
    EXPECT_EQ(text, nullptr);
}

// The custom paper's name ends at its line break, and its size is stored in tenths of a
// millimetre: 2100 is 210 mm, or 2100 / 254 = 8.27 in.
TEST_F(MessagesTest, DisplayNamesOfSettingsAndValues) {
    set(8, 262);
    setText(5929, u"My paper\r\nsecond line");
    set(5889, 2100);
    set(5909, 2970);
    setText(5129, u"");
    struct Case {
        // Adds the range of a paper source to its name. Source 2 has none to show, so its name
        // stays bare even when this is set.
        BOOL withSize;
        WORD id;
        DWORD value; // as the setting's type; ~0 for the setting's own name
        // The first unit chooses millimetres (0) or inches (1). With inches the second one chooses
        // the decimals: 0 gives 8.27, 1 gives 8.3.
        WORD unit0, unit1;
        const char16_t* name;
    } cases[] = {
        {FALSE, 8, 0xFFFFFFFF, 0, 0, u"Paper Size"},
        {FALSE, 8, 9, 0, 0, u"A4"},
        {FALSE, 8, 262, 0, 0, u"My paper 210 x 297 mm"},
        {FALSE, 8, 262, 1, 0, u"My paper 8.27 x 11.69 in"},
        {FALSE, 8, 262, 1, 1, u"My paper 8.3 x 11.7 in"},
        {TRUE, 265, 1, 0, 0, u"Ranged 100-297 x 148-432 mm"},
        {FALSE, 265, 1, 0, 0, u"Ranged"},
        {TRUE, 265, 2, 0, 0, u"Unranged"},
        {FALSE, 12, 7, 0, 0, u"7"},
    };
    for (const Case& c : cases) {
        const WORD unit[2] = {c.unit0, c.unit1};
        char16_t out[CNST_NAME_CHARS];
        // A null value asks for the name of the setting itself, so ~0 cannot be tested as a value
        // here.
        const LPCVOID value = c.value == 0xFFFFFFFF ? nullptr : &c.value;
        ASSERT_TRUE(CnsMkMsg_MakeFunctionItemName(c.withSize, resource_get_hInstance(), &context_, out, c.id,
                                                  value, unit))
            << c.id << " " << c.value;
        EXPECT_EQ(std::u16string(out), c.name) << c.id << " " << c.value;
    }
    const LPCWSTR empty = u"";
    char16_t out[CNST_NAME_CHARS];
    const WORD mm[2] = {0, 0};
    ASSERT_TRUE(
        CnsMkMsg_MakeFunctionItemName(FALSE, resource_get_hInstance(), &context_, out, 5129, &empty, mm));
    EXPECT_EQ(std::u16string(out), u"(none)");
}

// Probe value 7 matches record 7 when 2-sided is on; each case gives that state another
// action and answers its box.
TEST_F(MessagesTest, EachActionShowsItsBoxAndAnswers) {
    set(16, 2);
    struct Case {
        WORD action;
        int user;   // the button the user presses
        UINT style; // 0: no box
        // 9 lets the change go on and 3 refuses it. Cancelling gives 3 for action 3 but 10 for
        // action 8, so callers can tell these apart.
        WORD answer;
        const char16_t* text; // checked when not null
    } cases[] = {
        {0, IDOK, 0, 9, nullptr},
        {4, IDOK, 0, 9, nullptr},
        {9, IDOK, 0, 9, nullptr},
        {1, IDOK, 0, 1, nullptr},
        {6, IDOK, 0, 1, nullptr},
        {2, IDOK, MB_OK | MB_ICONEXCLAMATION, 3,
         u"Probe \"Bit 0x100\" cannot be chosen with these settings:\n2-Sided: On\nbefore\n"},
        {3, IDOK, MB_OKCANCEL | MB_ICONINFORMATION, 9,
         u"Probe \"Bit 0x100\" does not go with these settings:\n2-Sided: On\nbefore\nThese settings will be "
         u"changed:\nafter\nChange them?"},
        {3, IDCANCEL, MB_OKCANCEL | MB_ICONINFORMATION, 3, nullptr},
        {8, IDOK, MB_OKCANCEL | MB_ICONINFORMATION, 9, nullptr},
        {8, IDCANCEL, MB_OKCANCEL | MB_ICONINFORMATION, 10, nullptr},
        {7, IDOK, MB_OK | MB_ICONEXCLAMATION, 10,
         u"Probe cannot be opened with these settings:\n2-Sided: On\n"},
        {10, IDOK, MB_OK | MB_ICONEXCLAMATION, 3,
         u"Probe \"Bit 0x100\" cannot be chosen with mixed staple or punch."},
        {12, IDOK, MB_OK | MB_ICONEXCLAMATION, 3, nullptr},
        {5, IDOK, 0, 3, nullptr}, // no margin condition: refused without a box
    };
    const HWND owner = reinterpret_cast<HWND>(0x77);
    for (const Case& c : cases) {
        Data data;
        // Type 8 is read through the address of a single byte, and `tested` below keeps that
        // address, so `v` must outlive the call.
        const BYTE v = 7;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 341, 8, &v, data.d), CNST_OK);
        // Stops the test unless record 7 alone matched, since the "2-Sided: On" line in the boxes
        // comes from that match.
        ASSERT_EQ(wordsOf(data->matchedDevice), std::vector<WORD>{7});
        // Replaces the action only after the evaluation, so each row has the same match and
        // differs in the action alone.
        data->action = c.action;
        Boxes boxes;
        boxes.answer = c.user;
        const CnstTested tested{341, 8, &v};
        // The "before" text follows the matched conditions, and "after" stands under the line that
        // announces the changes. Action 7 shows neither of them, nor the value's name.
        EXPECT_EQ(
            constDDD_ActionConfirmMsg(owner, &context_, &tested, u"before\n", u"after\n", 0, nullptr, data.d),
            c.answer)
            << "action " << c.action;
        if (c.style == 0) {
            EXPECT_TRUE(boxes.shown.empty()) << "action " << c.action;
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << "action " << c.action;
        EXPECT_EQ(boxes.shown[0].type, c.style);
        EXPECT_EQ(boxes.shown[0].owner, owner);
        EXPECT_EQ(boxes.shown[0].caption, u"KELPO Printer Driver");
        if (c.text != nullptr) {
            EXPECT_EQ(boxes.shown[0].text, c.text) << "action " << c.action;
        }
    }
}

TEST_F(MessagesTest, ChangedSettingsListAndItsQuestion) {
    set(16, 2);
    set(265, 1);
    // The second 16 is a duplicate and 346 yields no line, so all four ids give the same two lines
    // as the first two.
    const WORD ids[] = {16, 265, 16, 346};
    const WORD mm[2] = {0, 0};
    struct Case {
        UINT templateId;
        // How many of the ids are read. With 0 even the heading of template 711 is left out.
        WORD count;
        const char16_t* text;
    } cases[] = {
        {CNST_TEMPLATE_NONE, 4, u"2-Sided: On\nPaper Source: Ranged\n"},
        {711, 2, u"These settings were changed:\n2-Sided: On\nPaper Source: Ranged\n"},
        {711, 0, u""},
    };
    for (const Case& c : cases) {
        LPWSTR text = nullptr;
        ASSERT_TRUE(cnsMkMsg_ConfirmUpdatedDEVMODE(&text, resource_get_hInstance(), &context_, ids, c.count,
                                                   c.templateId, mm));
        EXPECT_EQ(takeText(text), c.text) << c.templateId << " " << c.count;
    }
    for (int user : {IDOK, IDCANCEL}) {
        Boxes boxes;
        boxes.answer = user;
        // 0 means go ahead and 8 means that the user cancelled.
        EXPECT_EQ(const_ShowChengeDevmodeConfirm(nullptr, handle_.get(), devmode_, &printerData_, ids, 2),
                  user == IDOK ? 0 : 8);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].type, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
    }
    // Made only after the loop's objects are gone, because their destructors would remove this
    // answerer.
    Boxes boxes;
    EXPECT_EQ(const_ShowChengeDevmodeConfirm(nullptr, handle_.get(), devmode_, &printerData_, ids, 0), 0);
    EXPECT_TRUE(boxes.shown.empty()) << "nothing to ask";
}

} // namespace
