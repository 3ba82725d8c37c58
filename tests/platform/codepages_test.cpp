// Code pages: conversions both ways, size rules, invalid input, CPINFO, lead bytes,
// the ANSI code page setting and the engine's conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf8;

// Checks the code page functions on a test machine whose ANSI code page is 1252 unless a test
// changes the setting. Most tests walk a table of cases, and to_wide and to_bytes turn each
// conversion into a single value to compare. Outputs and the last error are often preset to
// something wrong, so that a function which writes nothing is caught. The final two tests run
// conversions on several threads at once and check the results after joining them.
class CodePages : public kavtest::MachineTest {};

// Asks for the size first, then converts into a buffer of exactly that size and expects the same
// count again. A failure comes back as text such as "<error 87>", so a failed comparison shows the
// error code. The length is passed explicitly, so no terminator is counted, and empty input ends
// as an error.
std::u16string to_wide(UINT cp, std::string_view bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return u"<error " + kavtest::utf16(std::to_string(GetLastError())) + u">";
    std::u16string out(size_t(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n), n);
    return out;
}

std::string to_bytes(UINT cp, std::u16string_view text, DWORD flags = 0, BOOL* usedDefault = nullptr,
                     const char* defaultChar = nullptr) {
    // Same two steps as to_wide. Both calls get the same flags, default character and usedDefault
    // pointer, since a default of two bytes changes the size.
    int n =
        WideCharToMultiByte(cp, flags, text.data(), int(text.size()), nullptr, 0, defaultChar, usedDefault);
    if (n <= 0)
        return "<error " + std::to_string(GetLastError()) + ">";
    std::string out(size_t(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), int(text.size()), out.data(), n, defaultChar,
                                  usedDefault),
              n);
    return out;
}

TEST_F(CodePages, TablesConvertBothWays) {
    struct Case {
        UINT cp;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {1252, "caf\xE9 \x80 \x9F", u"caf\u00E9 \u20AC \u0178"},
        {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"}, // holes of 1252 keep their value
        {1250, "\x8A\xB9", u"\u0160\u0105"},
        {1251, "\xCF\xF0\xE8", u"\u041F\u0440\u0438"},
        {1253, "\xC1", u"\u0391"},
        {437, "\x82\xDB", u"\u00E9\u2588"},
        {850, "\x82\x9B", u"\u00E9\u00F8"},
        {932, "A\x82\xA0", u"A\u3042"},             // hiragana a: a double-byte character
        {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"}, // two double-byte characters in a row
        {932, "\xB1\x5C\x7E", u"\uFF71\\~"},        // half-width katakana and ASCII
        {936, "\xD6\xD0\x80", u"\u4E2D\u20AC"},
        {949, "\xC7\xD1", u"\uD55C"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {CP_UTF8, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.cp << ": " << utf8(c.text));
        EXPECT_EQ(to_wide(c.cp, c.bytes), c.text);
        // Starts as TRUE, so the check below passes only if the conversion itself clears it. UTF-8
        // gets a null pointer instead, because that code page does not accept this argument.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(to_bytes(c.cp, c.text, 0, c.cp == CP_UTF8 ? nullptr : &usedDefault), c.bytes);
        if (c.cp != CP_UTF8) {
            EXPECT_FALSE(usedDefault);
        }
    }
}

TEST_F(CodePages, MinusOneCountsTheTerminator) {
    WCHAR wide[8];
    // Four input bytes, the terminator included, give three units: "A", one character from the
    // pair, and the zero.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "A\x82\xA0", -1, nullptr, 0), 3);
    ASSERT_EQ(MultiByteToWideChar(932, 0, "A\x82\xA0", -1, wide, 8), 3);
    // The length is given on both sides so that the terminator is part of the comparison.
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"A\u3042\0", 3));

    char bytes[8];
    // The other way, three units become 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u3042", -1, nullptr, 0, nullptr, nullptr), 4);
    ASSERT_EQ(WideCharToMultiByte(932, 0, u"A\u3042", -1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(bytes, 4), std::string("A\x82\xA0\0", 4));
}

TEST_F(CodePages, AnOutputTooSmallFails) {
    // The input needs four units: "A", two characters from the pairs, and the terminator that -1
    // includes. One unit short fails the whole call with 0, not with a partial count.
    WCHAR wide[3];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "A\x93\xFA\x96\x7B", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    // Five bytes do not hold "A" and two double-byte characters.
    char bytes[5];
    SetLastError(0);
    // The text needs 1 + 2 + 2 = 5 bytes, so a limit of 4 fails, and the last call shows that
    // exactly 5 is enough.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u65E5\u672C", 3, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"A\u65E5\u672C", 3, bytes, 5, nullptr, nullptr), 5);
}

TEST_F(CodePages, BadArgumentsAndUnknownCodePages) {
    WCHAR wide[4];
    char bytes[4];
    struct Case {
        const char* what;
        int result;
        DWORD error;
    };
    // The calls run while the array is being built, so each row already holds a finished result
    // when the loop starts.
    const Case cases[] = {
        {"unknown code page", MultiByteToWideChar(12345, 0, "a", 1, wide, 4), ERROR_INVALID_PARAMETER},
        {"unknown code page (wide)", WideCharToMultiByte(12345, 0, u"a", 1, bytes, 4, nullptr, nullptr),
         ERROR_INVALID_PARAMETER},
        {"zero input", MultiByteToWideChar(1252, 0, "a", 0, wide, 4), ERROR_INVALID_PARAMETER},
        {"NULL input", MultiByteToWideChar(1252, 0, nullptr, 1, wide, 4), ERROR_INVALID_PARAMETER},
        {"count below -1", MultiByteToWideChar(1252, 0, "a", -2, wide, 4), ERROR_INVALID_PARAMETER},
        {"NULL output with a size", MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4),
         ERROR_INVALID_PARAMETER},
        {"UTF-8 with a default char", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 4, "?", nullptr),
         ERROR_INVALID_PARAMETER},
        {"UTF-8 with flags", MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4),
         ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, 0);
    }
    // Each error on its own, since the table above ran every call first.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
    CPINFO info;
    EXPECT_FALSE(GetCPInfo(12345, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePages, UndecodableBytesBecomeAQuestionMarkOrFailWhenAsked) {
    struct Case {
        UINT cp;
        std::string bytes;
        std::u16string text; // without MB_ERR_INVALID_CHARS
    };
    // In UTF-8 the number of replacements depends on how far a sequence was valid. E2 82 is a good
    // start, so it becomes one U+FFFD and Z survives. ED may not be followed by A0, so ED, A0 and
    // 80 are each replaced. C0 can never start a character, so C0 and AF give two.
    const Case cases[] = {
        {932, "A\x82", u"A?"},                            // lead byte at the very end
        {932, "\x82 B", u"? B"},                          // lead byte before a byte that never ends a pair
        {932, "\x85\x40Z", u"?Z"},                        // a pair that means nothing is one unit
        {932, "\xFD", u"?"},                              // not a character of 932
        {1253, "\xAA", u"?"},                             // a hole of 1253
        {CP_UTF8, "a\xC3", u"a\uFFFD"},                   // truncated sequence
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong form
        {CP_UTF8, "\xE2\x82Z", u"\uFFFDZ"},               // one replacement for a broken sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.cp << ": " << utf8(c.text));
        // An exact-size copy, so that a read past the input is caught.
        std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(to_wide(c.cp, std::string_view(exact.get(), c.bytes.size())), c.text);
        SetLastError(0);
        WCHAR wide[16];
        // Sixteen units are ample for each case, so the failure can come only from the invalid
        // bytes, not from the buffer.
        EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, exact.get(), int(c.bytes.size()), wide, 16),
                  0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST_F(CodePages, ALeadByteBeforeTheTerminatorLeavesTheTerminator) {
    // Filled with ones, so the zero expected in wide[1] must have been written by the call.
    WCHAR wide[4] = {1, 1, 1, 1};
    // 0x82 wants a second byte, but the terminator must not be taken as one: the result is '?' and
    // the zero, two units.
    ASSERT_EQ(MultiByteToWideChar(932, 0, "\x82", -1, wide, 4), 2);
    EXPECT_EQ(wide[0], u'?');
    EXPECT_EQ(wide[1], 0);
}

TEST_F(CodePages, UnconvertibleCharactersUseTheDefaultChar) {
    struct Case {
        UINT cp;
        std::u16string text;
        DWORD flags;
        const char* defaultChar;
        std::string bytes;
        bool usedDefault;
    };
    // The emoji is two UTF-16 units but one character, so it yields one '?'. The yen sign shows
    // the flag's effect: best fit gives a backslash and does not count as using the default, while
    // WC_NO_BEST_FIT_CHARS turns the same character into '?' and does.
    const Case cases[] = {
        {1252, u"a\u3042b", 0, nullptr, "a?b", true},
        {1252, u"a\u3042b", 0, "*", "a*b", true},
        {1252, u"abc", 0, nullptr, "abc", false},
        {1252, u"\U0001F600", 0, nullptr, "?", true}, // one character, one default
        {1252, u"\xD800z", 0, nullptr, "?z", true},   // unpaired surrogate
        {932, u"\u00E9", 0, nullptr, "?", true},
        {932, u"\u00E9", 0, "\x81\x45", "\x81\x45", true}, // a double-byte default
        {932, u"\u00A5", 0, nullptr, "\\", false},         // best fit: yen sign to 0x5C
        {932, u"\u00A5", WC_NO_BEST_FIT_CHARS, nullptr, "?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.cp << ": " << utf8(c.text));
        // Starts as the opposite of what is expected, so the flag must be written in both the true
        // and the false cases.
        BOOL used = !c.usedDefault;
        EXPECT_EQ(to_bytes(c.cp, c.text, c.flags, &used, c.defaultChar), c.bytes);
        EXPECT_EQ(bool(used), c.usedDefault);
    }
}

TEST_F(CodePages, Utf8UnpairedSurrogates) {
    // EF BF BD is U+FFFD in UTF-8: without the flag a lone surrogate is replaced, and with
    // WC_ERR_INVALID_CHARS the call below fails.
    EXPECT_EQ(to_bytes(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");
    char bytes[8];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xDC00", 2, bytes, 8, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(CodePages, CpInfo) {
    struct Case {
        UINT cp;
        UINT maxCharSize;
        std::vector<BYTE> leads;
    };
    const Case cases[] = {
        {1252, 1, {}},          {437, 1, {}},           {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
        {936, 2, {0x81, 0xFE}}, {949, 2, {0x81, 0xFE}}, {950, 2, {0x81, 0xFE}},
        {CP_UTF8, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        CPINFO info;
        // Fills the structure with a value no checked field should keep, so a field that GetCPInfo
        // leaves unwritten fails the comparison, the zeros after the lead-byte ranges included.
        std::memset(&info, 0xEE, sizeof info);
        ASSERT_TRUE(GetCPInfo(c.cp, &info));
        EXPECT_EQ(info.MaxCharSize, c.maxCharSize);
        EXPECT_EQ(info.DefaultChar[0], '?');
        EXPECT_EQ(info.DefaultChar[1], 0);
        // The list holds first and last bytes in pairs: for 932, 0x81 to 0x9F and 0xE0 to 0xFC.
        std::vector<BYTE> leads(c.leads);
        leads.resize(MAX_LEADBYTES, 0); // the ranges end with 0, 0
        EXPECT_EQ(std::vector<BYTE>(info.LeadByte, info.LeadByte + MAX_LEADBYTES), leads);
    }
}

TEST_F(CodePages, LeadBytes) {
    struct Case {
        UINT cp;
        BYTE b;
        bool lead;
    };
    // Tests the edges of the ranges and the bytes just outside them. In 932 the bytes between the
    // two ranges include the half-width katakana, which are single bytes. 0xE2 starts a longer
    // UTF-8 sequence, yet it is no lead byte in the double-byte sense.
    const Case cases[] = {
        {932, 0x80, false},    {932, 0x81, true}, {932, 0x9F, true},   {932, 0xA0, false},
        {932, 0xDF, false},    {932, 0xE0, true}, {932, 0xFC, true},   {932, 0xFD, false},
        {936, 0x80, false},    {936, 0x81, true}, {936, 0xFE, true},   {936, 0xFF, false},
        {949, 0xB0, true},     {950, 0xA4, true}, {1252, 0x82, false}, {CP_UTF8, 0xE2, false},
        {CP_ACP, 0x82, false}, // the machine's code page is 1252
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.cp << " byte " << int(c.b));
        EXPECT_EQ(bool(IsDBCSLeadByteEx(c.cp, c.b)), c.lead);
    }
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
    // FALSE alone can mean "not a lead byte" or "no such code page"; only the last error tells
    // them apart, so it is cleared first.
    SetLastError(0);
    EXPECT_FALSE(IsDBCSLeadByteEx(12345, 0x82));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePages, TheAnsiCodePageIsAMachineSetting) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(to_wide(CP_ACP, "\xE9"), u"\u00E9");
    EXPECT_EQ(to_wide(CP_OEMCP, "\x82"), u"\u00E9"); // OEM is 437

    // The new value must take effect within the running process: GetACP, CP_ACP conversions and
    // the lead-byte tests below all follow it.
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(to_wide(CP_ACP, "\x82\xA0"), u"\u3042");
    EXPECT_EQ(to_bytes(CP_ACP, u"\u3042"), "\x82\xA0");
    EXPECT_TRUE(IsDBCSLeadByte(0x82));
    EXPECT_TRUE(IsDBCSLeadByteEx(CP_ACP, 0x82));
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    // The two values come back OEM first. Only the ANSI page has moved to 932; the OEM page is
    // still 437.
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_EQ(oem, 437);
    EXPECT_EQ(ansi, 932);

    // A code page the machine cannot convert leaves it on the default.
    setDword(u"AnsiCodePage", 12345);
    EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(CodePages, GetAcpLeavesTheLastErrorAlone) {
    // With the setting gone, the lookup finds nothing and GetACP falls back to 1252. The made-up
    // error 4321 shows whether that failed lookup leaks into the caller's last error.
    deleteSetting(u"AnsiCodePage");
    SetLastError(4321);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetLastError(), 4321u);
}

TEST_F(CodePages, EngineConversionsKeepWhatFitsInWholeCharacters) {
    // The literal is split because a \x escape takes every hex digit after it: "\xA0B" would read
    // as one escape and lose the letter B.
    char bytes[] = "A\x82\xA0"
                   "B";
    // The Eng functions measure the wide side in bytes, not characters: a limit of 4 is two units,
    // and a result of 6 is three.
    WCHAR wide[4] = {};
    // Room for two characters: "A" and the double-byte one.
    EXPECT_EQ(EngMultiByteToWideChar(932, wide, 4, bytes, 4), 4);
    EXPECT_EQ(std::u16string(wide, 2), u"A\u3042");
    // The limit of 8 bytes is more than needed; the result counts what was written, 3 units or 6
    // bytes.
    EXPECT_EQ(EngMultiByteToWideChar(932, wide, 8, bytes, 4), 6);
    EXPECT_EQ(std::u16string(wide, 3), u"A\u3042B");

    WCHAR text[] = u"A\u3042";
    char out[4] = {};
    // The input size 4 is two units in bytes. After "A" one byte of room is left, too little for
    // the pair, so the call stops there and reports 1 instead of failing as WideCharToMultiByte
    // does.
    EXPECT_EQ(EngWideCharToMultiByte(932, text, 4, out, 2), 1); // never half of a pair
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(EngWideCharToMultiByte(932, text, 4, out, 4), 3);
    EXPECT_EQ(std::string(out, 3), "A\x82\xA0");

    // Errors are reported as -1, not 0: an unknown code page, a negative size and a null output.
    EXPECT_EQ(EngMultiByteToWideChar(12345, wide, 8, bytes, 4), -1);
    EXPECT_EQ(EngWideCharToMultiByte(932, text, -2, out, 4), -1);
    EXPECT_EQ(EngMultiByteToWideChar(932, nullptr, 8, bytes, 4), -1);
}

TEST_F(CodePages, ConversionsFromSeveralThreads) {
    std::vector<std::thread> threads;
    // One counter per thread, so the threads share no element and need no lock; the counters are
    // read only after the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            const UINT cps[] = {949, 950, 936, 1258};
            const std::u16string texts[] = {u"\uD55C", u"\u4E2D", u"\u4E2D", u"\u00C0"};
            for (int i = 0; i < 50; ++i) {
                // Each thread starts at a different place in the list, so different code pages are
                // in use at the same moment, and all four are visited again and again over the 50
                // rounds.
                int k = (t + i) % 4;
                char bytes[8];
                int n = WideCharToMultiByte(cps[k], 0, texts[k].data(), 1, bytes, 8, nullptr, nullptr);
                WCHAR back[8];
                // A failed encoding skips the decoding and leaves m at 0, which counts as wrong,
                // so uninitialised bytes are never decoded.
                int m = n > 0 ? MultiByteToWideChar(cps[k], 0, bytes, n, back, 8) : 0;
                if (m != 1 || back[0] != texts[k][0])
                    ++wrong[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

// Each character's encoding is found at its first use and kept: threads that encode the
// same characters at once, in other orders, all get what one thread gets afterwards.
TEST_F(CodePages, EncodingsFirstAskedFromSeveralThreadsAgree) {
    // Every 16-bit value but zero and the surrogates, 63487 in all. Without surrogates each unit
    // is a whole character, so the reversed text below holds the same characters.
    std::u16string all;
    for (unsigned c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all += char16_t(c);
    const std::u16string backwards(all.rbegin(), all.rend());
    for (UINT cp : {1254u, 949u}) {
        SCOPED_TRACE(testing::Message() << "code page " << cp);
        std::vector<std::string> got(6);
        std::vector<std::thread> threads;
        // Even threads encode forwards and odd ones backwards, so they meet characters first in
        // opposite orders. Each writes only its own element of got, which is sized beforehand and
        // does not move.
        for (size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&, t] { got[t] = to_bytes(cp, t % 2 == 0 ? all : backwards); });
        for (auto& th : threads)
            th.join();
        // Made after the joins, on one thread, as the reference for both orders.
        const std::string forward = to_bytes(cp, all), reverse = to_bytes(cp, backwards);
        // Compares inside EXPECT_TRUE, so a mismatch names the thread without printing two very
        // long strings.
        for (size_t t = 0; t < got.size(); ++t)
            EXPECT_TRUE(got[t] == (t % 2 == 0 ? forward : reverse)) << "thread " << t;
        // What a byte or pair decodes to is encoded as bytes that decode to it again.
        for (unsigned seq = 0x20; seq < 0x10000; ++seq) {
            // seq stands for one byte when its high half is 0 and for a pair otherwise: 0x00E9 is
            // the byte E9, 0xC7D1 the pair C7 D1.
            const BYTE lead = BYTE(seq >> 8), trail = BYTE(seq);
            // Skips pairs whose first byte is no lead byte, and single bytes that are lead bytes
            // and so cannot stand alone. Code page 1254 has no lead bytes, which leaves only the
            // single bytes.
            if ((lead != 0) != (IsDBCSLeadByteEx(cp, lead) != FALSE) ||
                (lead == 0 && IsDBCSLeadByteEx(cp, trail)))
                continue;
            const std::string bytes =
                lead != 0 ? std::string{char(lead), char(trail)} : std::string(1, char(trail));
            WCHAR wide[2];
            if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), wide, 2) != 1)
                continue;
            const std::u16string one(1, wide[0]);
            // Compares characters, not bytes: where several sequences decode to one character,
            // only one of them can be its encoding, but that one must decode to the same
            // character.
            EXPECT_EQ(to_wide(cp, to_bytes(cp, one)), one) << std::hex << seq;
        }
    }
}

} // namespace
