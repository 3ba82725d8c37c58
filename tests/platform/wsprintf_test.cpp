// wsprintfW by its rules and the lstr* helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/machine.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf8;

// The machine matters for %hs: narrow text is in the ANSI code page.
class WideStrings : public kavtest::MachineTest {};

// Formats through wvsprintfW and returns the text. The buffer holds 1024 characters, the
// function's own limit with the NUL. The returned length is compared with the text up to the first
// NUL, so each table entry built with this helper also checks the return value.
std::u16string format(const char16_t* fmt, ...) {
    WCHAR out[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintfW(out, fmt, ap);
    va_end(ap);
    std::u16string text(out);
    EXPECT_EQ(size_t(n), text.size()) << "the result is the length without the NUL";
    return text;
}

TEST_F(WideStrings, WsprintfCases) {
    // The nulls have pointer types, so %s and %hs get a real wide or narrow pointer argument.
    const WCHAR* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    const LONG minusOne = -1;
    struct Case {
        const char16_t* expected;
        std::u16string actual;
    };
    // The calls run while the table is built, so a length failure inside format() is reported
    // without the trace of its case. In "%5.3d" the precision first makes 007 from 7, then the
    // width adds two blanks. With %hd only the low 16 bits count: 0x18000 leaves 0x8000, which is
    // -32768, and 65537 leaves 1 for %hu. The '#' prefix is dropped for a zero value.
    const Case cases[] = {
        {u"42", format(u"%d", 42)},
        {u"-42", format(u"%i", -42)},
        {u"-2147483648", format(u"%d", INT_MIN)},
        {u"4294967295", format(u"%u", 0xFFFFFFFFu)},
        {u"ff FF", format(u"%x %X", 255, 255)},
        {u"0xff 0XFF 0", format(u"%#x %#X %#x", 255, 255, 0)},
        {u"0000BEEF", format(u"%08X", 0xBEEF)},
        {u"7    |", format(u"%-5d|", 7)},
        {u"   -7|", format(u"%5d|", -7)},
        {u"-0007", format(u"%05d", -7)},
        {u"  007", format(u"%5.3d", 7)},
        {u"7    ", format(u"%-05d", 7)}, // '-' wins over '0'
        {u"-1 4294967295 ffffffff", format(u"%ld %lu %lx", minusOne, 0xFFFFFFFFu, 0xFFFFFFFFu)},
        {u"-32768 1", format(u"%hd %hu", 0x18000, 65537)},
        {u"-9000000000 9000000000", format(u"%I64d %I64u", -9000000000LL, 9000000000ULL)},
        {u"wide|wide|(null)", format(u"%s|%ls|%s", u"wide", u"wide", nullWide)},
        {u"narrow|caf\u00E9|narrow|(null)",
         format(u"%hs|%hs|%S|%hs", "narrow", "caf\xE9", "narrow", nullNarrow)},
        {u"A\u20ACx", format(u"%c%lc%hc", u'A', u'\u20AC', 'x')},
        {u"      text|text      |", format(u"%10s|%-10s|", u"text", u"text")},
        {u"ab|na", format(u"%.2s|%.2hs", u"abcdef", "narrow")},
        {u"100% q", format(u"100%% %q")}, // an unknown conversion prints its character
        {u"end", format(u"end%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.expected));
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(WideStrings, WsprintfStopsAt1024CharactersWithTheNul) {
    std::u16string longText(2000, u'x');
    // The buffer is longer than the limit and filled with '#', so a write past character 1024
    // shows up as a changed mark.
    std::vector<WCHAR> out(1100, u'#');
    int n = wsprintfW(out.data(), u"%s", longText.c_str());
    // 1023 characters of text and the NUL at index 1023 make up the 1024.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1022], u'x');
    EXPECT_EQ(out[1023], 0);
    for (size_t i = 1024; i < out.size(); ++i)
        ASSERT_EQ(out[i], u'#') << "written past the 1024 characters at " << i;

    // Padding counts against the same limit.
    n = wsprintfW(out.data(), u"%2000d", 5);
    // The width alone asks for 1999 blanks and the digit, so the result is cut to 1023 again.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1024], u'#');
}

TEST_F(WideStrings, NarrowTextFollowsTheAnsiCodePage) {
    // In code page 932 these characters take two bytes each: the four bytes 93 FA 96 7B become two
    // wide characters. The setting has to be in place before the text is formatted.
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(format(u"[%hs]", "\x93\xFA\x96\x7B"), u"[\u65E5\u672C]");
}

TEST(LstrFunctions, LengthCopyAndConcatenate) {
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u""), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);

    WCHAR buf[16];
    // Copy and concatenate return the destination pointer itself, which is why the result is
    // compared with buf and not with a text.
    EXPECT_EQ(lstrcpyW(buf, u"abc"), buf);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(lstrcatW(buf, u"def"), buf);
    EXPECT_EQ(std::u16string(buf), u"abcdef");
    // A null on either side gives a null result and not a fault.
    EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
    EXPECT_EQ(lstrcatW(buf, nullptr), nullptr);
}

TEST(LstrFunctions, CopyNAlwaysTerminatesWithinTheCount) {
    struct Case {
        int count;
        const char16_t* expected;
    };
    // The count includes the NUL: 4 leaves room for "abc", 7 is just enough for the whole text,
    // and 100 copies no more than the text has.
    const Case cases[] = {{1, u""}, {2, u"a"}, {4, u"abc"}, {7, u"abcdef"}, {100, u"abcdef"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Four marked characters follow the counted ones. For a count of 4 the buffer has 8, and
        // buf[4] must still be '#'.
        std::vector<WCHAR> buf(size_t(std::max(c.count, 1)) + 4, u'#');
        EXPECT_EQ(lstrcpynW(buf.data(), u"abcdef", c.count), buf.data());
        EXPECT_EQ(std::u16string(buf.data()), c.expected);
        if (size_t(c.count) < buf.size()) {
            EXPECT_EQ(buf[size_t(c.count)], u'#') << "written beyond the count";
        }
    }
    // With a count of 0 there is no room even for the NUL, so nothing is written, yet the
    // destination is still returned.
    WCHAR untouched[2] = {u'#', u'#'};
    EXPECT_EQ(lstrcpynW(untouched, u"abc", 0), untouched);
    EXPECT_EQ(untouched[0], u'#');
}

TEST(LstrFunctions, Compare) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int cmp;
        int cmpi;
    };
    // The results are compared as exactly -1, 0 or 1, not by sign alone. The order is not that of
    // the character codes: 'a' (0x61) comes before 'A' (0x41). A null pointer equals another null
    // and sorts before a text.
    const Case cases[] = {
        {u"abc", u"abc", 0, 0},        {u"abc", u"abd", -1, -1},
        {u"abd", u"abc", 1, 1},        {u"a", u"A", -1, 0}, // lower case first, equal without case
        {u"Apple", u"banana", -1, -1}, {u"ab", u"abc", -1, -1},
        {u"", u"a", -1, -1},           {u"\u00C9COLE", u"\u00E9cole", 1, 0},
        {u"_x", u"ax", -1, -1}, // punctuation before letters
        {u"9", u"a", -1, -1},          {nullptr, nullptr, 0, 0},
        {nullptr, u"a", -1, -1},       {u"a", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        // A null is replaced for the trace, since a string cannot be built from a null pointer.
        SCOPED_TRACE(utf8(c.a ? c.a : u"(null)") + " vs " + utf8(c.b ? c.b : u"(null)"));
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
    }
}

} // namespace
