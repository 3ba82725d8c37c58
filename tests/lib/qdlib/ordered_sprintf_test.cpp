// The positional formatter: escapes, argument order, pieces that do not fit and the
// piece limit.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qdlib/qdlib.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

// One call of the formatter with its expected text. The call is wrapped in a function because the
// number and types of the variadic arguments differ from case to case.
struct FormatCase {
    const char* name;
    std::u16string expected;
    // Calls OrderedSprintf with the case's format and arguments into (buffer, capacity).
    std::function<int(LPWSTR, UINT)> format;
    // 0 means no limit, so cases that leave it out must produce text that fits the buffer in
    // check().
    UINT capacity = 0;
};

// The output is checked together with the returned length.
void check(const FormatCase& c) {
    SCOPED_TRACE(c.name);
    WCHAR buffer[256];
    // Filled with a visible character, so that text the formatter did not write or end properly
    // shows up in the comparison.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const int length = c.format(buffer, c.capacity);
    EXPECT_EQ(utf8(buffer), utf8(c.expected));
    // The returned length counts characters without the terminator.
    EXPECT_EQ(length, static_cast<int>(c.expected.size()));
}

TEST(OrderedSprintf, EscapeTable) {
    // Arguments are taken in slot order, not in the order of the text: in "%2s-%1s" slot 1 takes
    // "a" and slot 2 takes "b", which gives "b-a". An escape without a digit uses the slot of its
    // own position among the escapes.
    const FormatCase cases[] = {
        {"positions reorder", u"b-a",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%2s-%1s", u"a", u"b"); }},
        {"plain then positional number", u"text 42",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%s %2d", u"text", 42); }},
        {"upper case takes an argument and shows nothing", u"b",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%S%s", u"a", u"b"); }},
        {"hidden number", u"[2]", [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%D[%d]", 1, 2); }},
        {"slot past the escape count is printed unchanged", u"a %3s",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%s %3s", u"a"); }},
        {"percent percent", u"100% done",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"100%% done"); }},
        {"number then percent", u"5%", [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%d%%", 5); }},
        {"percent before other characters", u"%x %0s %1x 50% %",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%x %0s %1x 50% %"); }},
        {"negative number", u"-12 and 0",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%d and %d", -12, 0); }},
        {"repeated slot takes one argument per escape and keeps the last", u"b=b",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%1s=%1s", u"a", u"b"); }},
        {"a slot shows what it took last, in that type", u"z-z",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%1d-%1s", 7, u"z"); }},
        {"unused slot takes nothing", u"x %3s",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%1s %3s", u"x"); }},
        {"null string argument shows nothing", u"<>",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"<%s>", static_cast<LPCWSTR>(nullptr)); }},
        {"argument escapes after the ninth are text", u"123456789%d",
         [](LPWSTR o, UINT n) {
             // Ten escapes but nine arguments: the tenth must not fetch one, as there is none to
             // fetch.
             return OrderedSprintf(o, n, u"%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9);
         }},
        {"all nine positional slots", u"9abcdefgh",
         [](LPWSTR o, UINT n) {
             // %9d stands first in the text, yet its number is passed last because slot 9 is
             // served last.
             return OrderedSprintf(o, n, u"%9d%1s%2s%3s%4s%5s%6s%7s%8s", u"a", u"b", u"c", u"d", u"e", u"f",
                                   u"g", u"h", 9);
         }},
        {"empty format", u"", [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u""); }},
    };
    for (const FormatCase& c : cases)
        check(c);
}

TEST(OrderedSprintf, PiecesThatDoNotFitAreLeftOutWhole) {
    // Three pieces of 6, 1 and 2 characters. A piece is kept only if it and the terminator still
    // fit: capacity 9 holds 7 characters but not 7 + 2 + 1. At 6 the first piece is dropped and
    // the shorter ones after it still go in, 1 + 2 + 1 = 4.
    auto threePieces = [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"%s-%s", u"abcdef", u"xy"); };
    const FormatCase cases[] = {
        {"no limit", u"abcdef-xy", threePieces, 0},
        {"room for all", u"abcdef-xy", threePieces, 10},
        {"last piece no longer fits", u"abcdef-", threePieces, 9},
        {"long piece dropped, later ones kept", u"-xy", threePieces, 6},
        {"only the one-character piece", u"-", threePieces, 3},
        {"nothing fits", u"", threePieces, 1},
        {"literal exactly one short of the capacity", u"abc",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"abc"); }, 4},
        {"literal as long as the capacity", u"",
         [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"abc"); }, 3},
        {"number piece dropped", u"n=", [](LPWSTR o, UINT n) { return OrderedSprintf(o, n, u"n=%d", 12345); },
         6},
    };
    for (const FormatCase& c : cases)
        check(c);
}

TEST(OrderedSprintf, NoEscapeAfterNineteenPieces) {
    // Each "%%" makes a piece of its own, so 19 of them reach the piece limit.
    std::u16string format;
    // Eighteen pieces leave room for one more, so the %s that follows is still an escape.
    for (int i = 0; i < 18; ++i)
        format += u"%%";
    std::u16string eighteen(18, u'%');
    WCHAR buffer[128];
    // 18 percent signs and the 3 letters of the argument.
    EXPECT_EQ(OrderedSprintf(buffer, 0, (format + u"%s").c_str(), u"arg"), 21);
    EXPECT_EQ(utf8(buffer), utf8(eighteen + u"arg"));

    // The nineteenth piece. Whatever follows is copied as it stands, so "%s%%" stays four
    // characters and takes no argument.
    format += u"%%";
    const int length = OrderedSprintf(buffer, 0, (format + u"%s%%").c_str(), u"arg");
    EXPECT_EQ(utf8(buffer), utf8(eighteen + u"%%s%%"));
    // 19 + 4, as the last "%%" is no longer reduced to one sign.
    EXPECT_EQ(length, 23);
}

// OrderedVSprintf takes the argument list of a variadic caller.
int formatThrough(LPWSTR output, UINT capacity, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    // The callee reads through args, so the list must not be used again afterwards except for
    // va_end.
    const int length = OrderedVSprintf(output, capacity, format, args);
    va_end(args);
    return length;
}

TEST(OrderedVSprintf, TakesAnArgumentList) {
    WCHAR buffer[64];
    // Slots 1, 2 and 3 take "one", "two" and 3 in turn, although the text names them backwards.
    EXPECT_EQ(formatThrough(buffer, 64, u"%3d %2s %1s", u"one", u"two", 3), 9);
    EXPECT_EQ(utf8(buffer), "3 two one");
}

TEST(OrderedSprintf, MissingOutputOrFormat) {
    EXPECT_EQ(OrderedSprintf(nullptr, 10, u"%s", u"a"), 0);
    // Filled with x, so the check below proves that a null format still writes an empty string.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(OrderedSprintf(buffer, 4, nullptr), 0);
    EXPECT_EQ(buffer[0], 0);
}

} // namespace
