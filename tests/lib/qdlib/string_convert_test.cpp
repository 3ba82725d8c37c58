// Wide/multibyte conversion in code pages 1252 and 932: lengths, cuts that never split
// a double-byte character, new copies and their failure paths.
#include <gtest/gtest.h>

#include <string>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

// "A日本B" in code page 932: 日 = 93 FA, 本 = 96 7B.
const char16_t kMixedWide[] = u"A\u65e5\u672cB";
// The literal is split because B is a hexadecimal digit: written in one piece, the last escape
// would read on as 7bB.
const char kMixed932[] = "A\x93\xfa\x96\x7b"
                         "B";
// "ソー": both trail bytes are ASCII characters (5C backslash, 5B bracket).
const char16_t kSoWide[] = u"\u30bd\u30fc";
// Code that scans this text byte by byte would mistake the second byte for a backslash, so
// conversions have to step over lead and trail byte together.
const char kSo932[] = "\x83\x5c\x81\x5b";
// "Grüße" in code page 1252.
const char16_t kGruesseWide[] = u"Gr\u00fc\u00dfe";
// Split for the same reason as above: the letter e would be taken into the escape before it.
const char kGruesse1252[] = "Gr\xfc\xdf"
                            "e";

class StringConvertTest : public kavtest::MachineTest {};

TEST_F(StringConvertTest, ValidCodePage) {
    EXPECT_EQ(GetValidCodePage(932), 932u);
    EXPECT_EQ(GetValidCodePage(1252), 1252u);
    // An unknown or zero code page is replaced by the machine's ANSI code page, which is 1252
    // until a test sets another.
    EXPECT_EQ(GetValidCodePage(0), 1252u);
    EXPECT_EQ(GetValidCodePage(12345), 1252u);
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(GetValidCodePage(0), 932u);
    EXPECT_EQ(GetValidCodePage(12345), 932u);
    // A valid code page is kept even when it differs from the ANSI one.
    EXPECT_EQ(GetValidCodePage(1252), 1252u);
}

TEST_F(StringConvertTest, WideToMultiByteCopies) {
    struct Case {
        const char16_t* wide;
        UINT codePage;
        std::string bytes;
    };
    const Case cases[] = {
        {kGruesseWide, 1252, kGruesse1252},
        {kMixedWide, 932, kMixed932},
        {kSoWide, 932, kSo932},
        {kGruesseWide, 0, kGruesse1252},     // 0: the ANSI code page
        {kGruesseWide, 54321, kGruesse1252}, // unknown: the ANSI code page
        {u"", 932, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << utf8(c.wide) << " in " << c.codePage);
        LPSTR text = nullptr;
        // The odd start value shows that the length is written even for the empty text, where it
        // becomes 0.
        DWORD length = 99;
        ASSERT_TRUE(qdlib_WideCharToMultiByte(c.wide, &text, &length, c.codePage));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.bytes);
        // The length counts bytes without the NUL, and the block is one byte larger. The mixed
        // text has 4 wide characters but 6 bytes, so its length is 6 and its block 7.
        EXPECT_EQ(length, c.bytes.size());
        EXPECT_EQ(qdLib_GetGlobalSize(text), c.bytes.size() + 1);
        qdlib_MemFree(text);
    }
}

TEST_F(StringConvertTest, MultiByteToWideCopies) {
    struct Case {
        const char* bytes;
        UINT codePage;
        const char16_t* wide;
    };
    const Case cases[] = {
        {kGruesse1252, 1252, kGruesseWide},
        {kMixed932, 932, kMixedWide},
        {kSo932, 932, kSoWide},
        {kSo932, 0, u"\u0192\\\u0081["}, // the ANSI code page 1252 reads the bytes one by one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
        LPWSTR text = nullptr;
        DWORD length = 0;
        ASSERT_TRUE(qdlib_MultiByteToWideChar(c.bytes, &text, &length, c.codePage));
        EXPECT_EQ(utf8(text), utf8(c.wide));
        // The two directions count differently: this one includes the NUL, so the mixed text
        // reports 5 here.
        EXPECT_EQ(length, std::u16string(c.wide).size() + 1); // with the NUL
        qdlib_MemFree(text);
    }
}

TEST_F(StringConvertTest, CopiesLeaveNothingBehindWhenMemoryRunsOut) {
    // The outputs start with junk so that the checks below prove they were cleared. A caller that
    // frees the pointer after a failure then passes null.
    LPSTR narrow = reinterpret_cast<LPSTR>(1);
    DWORD length = 7;
    KavPlat_FailAllocations(0, 1);
    EXPECT_FALSE(qdlib_WideCharToMultiByte(kMixedWide, &narrow, &length, 932));
    EXPECT_EQ(narrow, nullptr);
    EXPECT_EQ(length, 0u);

    LPWSTR wide = reinterpret_cast<LPWSTR>(1);
    // Each armed failure is used up by one allocation, so it is set again before every call.
    KavPlat_FailAllocations(0, 1);
    EXPECT_FALSE(qdlib_MultiByteToWideChar(kMixed932, &wide, &length, 932));
    EXPECT_EQ(wide, nullptr);

    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(allocAndCopyWC2MB(932, kMixedWide), nullptr);
    int characters = 5;
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(allocAndCopyMB2WC(932, kMixed932, &characters), nullptr);
    // The count is cleared as well, so it cannot be taken for the length of a copy that does not
    // exist.
    EXPECT_EQ(characters, 0);
}

TEST_F(StringConvertTest, NullArgumentsFail) {
    LPSTR narrow = nullptr;
    LPWSTR wide = nullptr;
    DWORD length = 0;
    EXPECT_FALSE(qdlib_WideCharToMultiByte(nullptr, &narrow, &length, 932));
    EXPECT_FALSE(qdlib_WideCharToMultiByte(kMixedWide, nullptr, &length, 932));
    EXPECT_FALSE(qdlib_MultiByteToWideChar(nullptr, &wide, &length, 932));
    EXPECT_FALSE(qdlib_MultiByteToWideChar(kMixed932, nullptr, &length, 932));
    EXPECT_EQ(allocAndCopyWC2MB(932, nullptr), nullptr);
    // It is the missing text that fails here; the null count pointer is allowed, as the last test
    // of this file shows.
    EXPECT_EQ(allocAndCopyMB2WC(932, nullptr, nullptr), nullptr);
}

TEST_F(StringConvertTest, CopyStr2WideCharCountsAndCuts) {
    struct Case {
        UINT codePage;
        const char* bytes;
        int capacity;
        int result;
        const char16_t* wide; // nullptr: counting only, the buffer is untouched
    };
    // Capacity counts wide characters with the NUL, while the result leaves the NUL out: capacity
    // 4 holds 3 characters. Zero or a negative capacity only measures and returns 4 for the mixed
    // text. In code page 932 a pair of bytes counts once; in 1252 the same text counts as 6.
    const Case cases[] = {
        {932, kMixed932, 0, 4, nullptr},
        {932, kMixed932, -3, 4, nullptr},
        {932, kMixed932, 10, 4, kMixedWide},
        {932, kMixed932, 5, 4, kMixedWide},
        {932, kMixed932, 4, 3, u"A\u65e5\u672c"},
        {932, kMixed932, 3, 2, u"A\u65e5"},
        {932, kMixed932, 1, 0, u""},
        {932, kSo932, 0, 2, nullptr},
        {932, kSo932, 2, 1, u"\u30bd"},
        {932, "A\x93", 0, 2, nullptr}, // a lead byte before the NUL stands alone
        {1252, kGruesse1252, 0, 5, nullptr},
        {1252, kGruesse1252, 4, 3, u"Gr\u00fc"},
        {1252, kMixed932, 0, 6, nullptr}, // 1252 has no double-byte characters
        {932, "", 4, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " capacity " << c.capacity);
        WCHAR buffer[16];
        // The filler tells an untouched buffer from one that received an empty text, which would
        // have a NUL in front.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(CopyStr2WideChar(c.codePage, buffer, c.bytes, c.capacity), c.result);
        if (c.wide == nullptr) {
            EXPECT_EQ(buffer[0], u'#');
        } else {
            EXPECT_EQ(utf8(buffer), utf8(c.wide));
            EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity";
        }
    }
}

TEST_F(StringConvertTest, CopyStr2WideCharCodePageZeroIsTheAnsiCodePage) {
    // With the machine set to 932, code page 0 must pair the bytes; under 1252 the result would be
    // 6 characters.
    setDword(u"AnsiCodePage", 932);
    WCHAR buffer[8];
    EXPECT_EQ(CopyStr2WideChar(0, buffer, kMixed932, 8), 4);
    EXPECT_EQ(utf8(buffer), utf8(kMixedWide));
}

TEST_F(StringConvertTest, WideToMultiByteInABufferNeverSplitsADoubleByteCharacter) {
    struct Case {
        UINT codePage;
        const char16_t* wide;
        int size;
        int result;
        std::string bytes; // what the buffer holds up to its NUL
    };
    // Size counts bytes with the NUL, and a character is copied only if it fits whole. For size 5,
    // A and the first double-byte character take 3 bytes; the next would need 2 more plus the NUL,
    // 6 in all, so the copy stops at 3 and one byte stays unused.
    const Case cases[] = {
        {932, kMixedWide, 0, 7, ""}, // size 0: length plus 1, nothing written
        {932, kMixedWide, 7, 6, kMixed932},
        {932, kMixedWide, 32, 6, kMixed932},
        {932, kMixedWide, 6, 5, "A\x93\xfa\x96\x7b"},
        {932, kMixedWide, 5, 3, "A\x93\xfa"},
        {932, kMixedWide, 4, 3, "A\x93\xfa"},
        {932, kMixedWide, 3, 1, "A"},
        {932, kMixedWide, 1, 0, ""},
        {932, kSoWide, 4, 2, "\x83\x5c"},
        {1252, kGruesseWide, 0, 6, ""},
        {1252, kGruesseWide, 4, 3, "Gr\xfc"},
        {1252, u"", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << utf8(c.wide) << " in " << c.codePage << " size " << c.size);
        char buffer[40];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(copyWideCharStr2MultiByteStr(c.codePage, c.wide, buffer, c.size), c.result);
        // When measuring, the result includes the NUL, 7 for the 6-byte text, so it can be used
        // directly as a buffer size. CopyStr2WideChar measures without it.
        if (c.size == 0) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_EQ(std::string(buffer), c.bytes);
            EXPECT_EQ(buffer[c.size], '#') << "wrote past the size";
        }
    }
}

TEST_F(StringConvertTest, WideToMultiByteInABufferRefusesBadSizes) {
    char buffer[8] = "#######";
    // A negative size is an error here and gives 0, whereas CopyStr2WideChar treats it as a
    // request to measure.
    EXPECT_EQ(copyWideCharStr2MultiByteStr(932, kMixedWide, buffer, -1), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(copyWideCharStr2MultiByteStr(932, kMixedWide, nullptr, 5), 0);
    // A null buffer is accepted with size 0 because measuring writes nothing.
    EXPECT_EQ(copyWideCharStr2MultiByteStr(932, kMixedWide, nullptr, 0), 7);
}

TEST_F(StringConvertTest, NewCopiesInBothDirections) {
    LPSTR narrow = allocAndCopyWC2MB(932, kMixedWide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), kMixed932);
    // The sizeof of the array includes its NUL: 6 bytes of text and 1.
    EXPECT_EQ(qdLib_GetGlobalSize(narrow), sizeof kMixed932);

    int characters = 0;
    LPWSTR wide = allocAndCopyMB2WC(932, narrow, &characters);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(utf8(wide), utf8(kMixedWide));
    // This count leaves the NUL out, unlike the length from qdlib_MultiByteToWideChar, which would
    // be 5.
    EXPECT_EQ(characters, 4);
    qdlib_MemFree(wide);
    qdlib_MemFree(narrow);

    narrow = allocAndCopyWC2MB(1252, kGruesseWide);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::string(narrow), kGruesse1252);
    // The count pointer is optional.
    wide = allocAndCopyMB2WC(1252, narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(utf8(wide), utf8(kGruesseWide));
    qdlib_MemFree(wide);
    qdlib_MemFree(narrow);
}

} // namespace
