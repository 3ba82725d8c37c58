// The sheets' value helpers: numbers to and from text, lengths by setting, the level
// settings, rectangles and the text cuts, in the single-byte and the double-byte code page.
#include <gtest/gtest.h>

#include <string>

#include "helpers/ui_common_text.h"
#include "framework/ui_helpers.h"
#include "helpers/ui_units.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

std::string takeText(LPWSTR text) {
    std::string s = text != nullptr ? utf8(text) : std::string("<none>");
    qdlib_MemFree(text);
    return s;
}

// The value is a whole number scaled by the decimals: 1205 with two decimals is 12.05, and -5
// keeps its sign although its whole part is zero. Adding 0x100 to 0x40 drops a fraction of zeros,
// so 1200 gives "12" instead of "12.00"; 0x100 alone is refused.
TEST(SheetHelperNumbers, FloatNumtoStrFormatsFixedPoint) {
    struct Case {
        DWORD decimals;
        BOOL signedFlag;
        DWORD flags;
        LONG value;
        int result;
        const char* text;
    } cases[] = {
        {2, FALSE, 0x40, 1205, 1, "12.05"},
        {2, FALSE, 0x140, 1200, 1, "12"},
        {2, FALSE, 0x40, 1200, 1, "12.00"},
        {2, TRUE, 0x40, -5, 1, "-0.05"},
        {1, TRUE, 0x140, -250, 1, "-25"},
        {3, FALSE, 0x40, 7, 1, "0.007"},
        {0, FALSE, 0x40, 42, 1, "42"},
        {1, FALSE, 0x40, LONG(0xFFFFFFFF), 1, "429496729.5"}, // unsigned without the signed flag
        {2, FALSE, 0x100, 1205, 0, "<none>"},                 // not fixed-point
    };
    for (const Case& c : cases) {
        LPWSTR text = nullptr;
        EXPECT_EQ(uiCom_FloatNumtoStr(&text, c.decimals, c.signedFlag, c.flags, c.value), c.result)
            << c.value;
        EXPECT_EQ(takeText(text), c.text) << c.value;
    }
}

// Leading zeros count towards the ten digits, so twelve written with ten digits passes and with
// eleven fails. A minus narrows the range to -2147483648, and the negative result is stored as its
// unsigned bit pattern.
TEST(SheetHelperNumbers, AtoDWTakesASignAndTenDigitsAtMost) {
    struct Case {
        const char* text;
        int result;
        DWORD value;
    } cases[] = {
        {"4294967295", 1, 0xFFFFFFFFu},
        {"4294967296", 0, 0},
        {"12a", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+5", 1, 5},
        {"-2147483648", 1, 0x80000000u},
        {"-2147483649", 0, 0},
        {"00000000012", 0, 0},
        {"0000000012", 1, 12},
        {"-17", 1, DWORD(-17)},
        {" 1", 0, 0},
        {"9999999999", 0, 0},
    };
    for (const Case& c : cases) {
        // 77 is no expected value, so a call that reports success without writing is caught.
        DWORD value = 77;
        EXPECT_EQ(uiComAtoDW(c.text, &value), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Direction 1 turns a level into a bit value, direction 0 turns it back. The id picks the byte,
// whose lowest bit stands for level -3 and top bit for 4. For 393 the base is 256: 300 lies above
// it and below 512, one doubling up, hence -3 + 1 = -2.
TEST(SheetHelperNumbers, LevelSettingsAtTheirEnds) {
    struct Case {
        WORD direction, id;
        DWORD value;
        LONG out;
    } cases[] = {
        {1, 392, 4, 128},     // level 4: the byte's top bit
        {0, 392, 128, 4},     // and back
        {1, 394, 4, 1 << 23}, // third byte
        {0, 393, 300, -2},    // one doubling of the base passes 300
        {0, 393, 255, -4},    // below the base of byte 1
    };
    for (const Case& c : cases) {
        LONG out = 0;
        ASSERT_TRUE(uiCalcSetData(c.direction, c.id, nullptr, &c.value, &out)) << c.id;
        EXPECT_EQ(out, c.out) << c.direction << " " << c.id << " " << c.value;
    }
}

// To inches the value is divided by 2.54 and rounded to nearest: 1 gives 0, 2 gives 1. The id
// matters in this direction: under 268 and 269 a length of 64 gives 19, where plain rounding would
// give 25.
TEST(SheetHelperLengths, ConversionsAndDecimalsBySetting) {
    struct Case {
        LONG mm;
        WORD id;
        LONG inch;
    } toInch[] = {
        {254, 8, 100}, {-254, 8, -100}, {1, 8, 0},     {2, 8, 1},     {2100, 460, 827},
        {64, 268, 19}, {-64, 269, -19}, {48, 324, 19}, {25, 324, 10},
    };
    for (const Case& c : toInch)
        EXPECT_EQ(uiMMToInchByDdmId(c.mm, c.id), c.inch) << c.mm << " " << c.id;
    EXPECT_EQ(uiInchToMMByDdmId(100, 268), 254) << "the id plays no part";
    // 827 * 2.54 is 2100.58, which rounds away from zero, so 2100 converted to inches and back
    // comes out as 2101.
    EXPECT_EQ(uiInchToMMByDdmId(-827, 5889), -2101);

    struct Dot {
        WORD id, unit;
        int result;
        DWORD decimals;
    } dots[] = {
        {268, 0, 1, 0},  {269, 1, 1, 1},   {324, 1, 1, 1},   {460, 0, 1, 1},
        {461, 1, 1, 2},  {1825, 0, 1, 1},  {1828, 1, 1, 2},  {5889, 1, 1, 2},
        {5928, 0, 1, 1}, {5929, 0, 0, 99}, {1829, 0, 0, 99}, {8, 1, 0, 99},
    };
    for (const Dot& d : dots) {
        // Stays 99 for a refused id, which shows that the call leaves the output untouched.
        DWORD decimals = 99;
        EXPECT_EQ(uiGetMmInchDotPos(d.id, d.unit, &decimals), d.result) << d.id;
        EXPECT_EQ(decimals, d.decimals) << d.id;
    }
}

TEST(SheetHelperTexts, StringHelpers) {
    WCHAR dest[16] = u"abcde";
    ASSERT_EQ(uiCom_StrCat_toMax(dest, u"fghij", 8), 1);
    EXPECT_EQ(utf8(dest), "abcdefg") << "maximum 8: seven characters and the end";
    WCHAR roomy[16] = u"ab";
    ASSERT_EQ(uiCom_StrCat_toMax(roomy, u"cd", 8), 1);
    EXPECT_EQ(utf8(roomy), "abcd");
    EXPECT_EQ(uiCom_StrCat_toMax(nullptr, u"x", 8), 0);

    WCHAR name[] = u"Paper (A4) (Short Edge)";
    // Cuts in place from the last opening parenthesis; the earlier group and the blank before the
    // cut stay.
    uiCom_CutParenthesis(name);
    EXPECT_EQ(utf8(name), "Paper (A4) ");

    EXPECT_EQ(utf8(uiCom_GetFileNamePointer(u"C:\\a\\b\\file.fav")), "file.fav");
    EXPECT_EQ(utf8(uiCom_GetFileNamePointer(u"file.fav")), "file.fav");

    // The cut runs from the first opening mark to the last closing one, so "(a)(b)" gives "a)(b".
    // An empty pair still counts as found.
    struct Cut {
        const char* text;
        int found;
        const char* inner;
    } cuts[] = {
        {"Name (x)", 1, "x"}, {"Name ()", 1, ""}, {"Name (x", 0, ""}, {"(", 0, ""}, {"(a)(b)", 1, "a)(b"},
    };
    for (const Cut& c : cuts) {
        WCHAR out[32];
        DWORD length = 99;
        const std::u16string text = utf16(c.text);
        EXPECT_EQ(uiCom_CutOutString(out, 32, &length, text.c_str(), u'(', u')'), c.found) << c.text;
        // The buffer is not initialised, so it is read only after a find.
        if (c.found) {
            EXPECT_EQ(utf8(out), c.inner) << c.text;
        }
    }

    DWORD rect[4] = {};
    ASSERT_EQ(uiCom_SetRectValue(rect, UI_RECT_ALL, 1, 2, 3, 4), 1);
    // Only the selected side is written: the zeros passed for the other three are ignored, leaving
    // 1, 20, 3, 4.
    ASSERT_EQ(uiCom_SetRectValue(rect, UI_RECT_TOP, 0, 20, 0, 0), 1);
    DWORD l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(uiCom_GetRectValue(rect, UI_RECT_ALL, &l, &t, &r, &b), 1);
    EXPECT_EQ((std::vector<DWORD>{l, t, r, b}), (std::vector<DWORD>{1, 20, 3, 4}));
    EXPECT_EQ(uiCom_SetRectValue(rect, 5, 0, 0, 0, 0), 0);
}

// The cuts work in bytes of the machine's code page.
class SheetHelperCodePage : public kavtest::MachineTest {};

TEST_F(SheetHelperCodePage, CutsNeverSplitADoubleByteCharacter) {
    setDword(u"AnsiCodePage", 932);
    // Three double-byte characters (6 bytes), then "ab".
    const std::u16string text = u"\u3042\u3044\u3046ab";
    // A character that does not fit whole is dropped: 7 bytes hold three double-byte characters
    // and "a", while 5 hold only two, since the third would need 6.
    struct Case {
        DWORD maxBytes;
        std::u16string expected;
    } cases[] = {
        {8, text}, {7, u"\u3042\u3044\u3046a"}, {5, u"\u3042\u3044"}, {4, u"\u3042\u3044"}, {1, u""},
        {0, u""},
    };
    for (const Case& c : cases) {
        // The cut works in place, so each case starts from a fresh copy.
        std::u16string work = text;
        ASSERT_EQ(uiCom_CutString(c.maxBytes, work.data()), 1) << c.maxBytes;
        EXPECT_EQ(utf8(work.c_str()), utf8(c.expected)) << c.maxBytes;
    }
    // Counts bytes, not characters: the five characters take 3 * 2 + 2 = 8.
    EXPECT_EQ(uiCom_GetStringLength(text.c_str()), 8u);

    // A double-byte character whose trail byte is a listed character stays whole: U+8868
    // is 0x95 0x5C in code page 932, and 0x5C is the backslash.
    std::u16string name = u"a\\b\u8868c/d";
    ASSERT_EQ(uiComNotFileChar(name.data(), u"\\/"), 1);
    // The text shrinks inside its buffer while the string object keeps its old size, so it is read
    // up to its terminator.
    EXPECT_EQ(utf8(name.c_str()), utf8(u"ab\u8868cd"));
}

// Listed characters are removed, not replaced, and the rest closes up; the dot stays because it is
// not in the list. A null name is refused with 0.
TEST_F(SheetHelperCodePage, NotFileCharInTheSingleByteCodePage) {
    std::u16string name = u"re:port*?.txt";
    ASSERT_EQ(uiComNotFileChar(name.data(), u":*?"), 1);
    EXPECT_EQ(utf8(name.c_str()), "report.txt");
    EXPECT_EQ(uiComNotFileChar(nullptr, u":"), 0);
}

} // namespace
