// Profile (INI) reading with Windows' rules.
#include <random>
#include <string>
#include <vector>

#include "support/machine.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

// Windows-1252 text; "caf\xe9" is "café".
const char kKelpoIni[] = "; a comment line\r\n"
                         "  ;an indented comment\r\n"
                         "[Main]\r\n"
                         "Name = Kelpo 100  \r\n"
                         "Quoted=\"  spaced  \"\r\n"
                         "Single='x'\r\n"
                         "Half=\"open\r\n"
                         "Empty=\r\n"
                         "NoEquals\r\n"
                         "Number=42\r\n"
                         "Hex=0x1F\r\n"
                         "Neg=-5\r\n"
                         "Mixed=12abc\r\n"
                         "caf\xe9=latte\r\n"
                         "Inline=a;b\n"
                         "\t[ Other ]  trailing\n"
                         "k=v\n"
                         "k=second\n"
                         "[main]\r\n"
                         "Name=second section\r\n";

// Fixture that puts kelpo.ini into the machine's Windows directory before each test. Buffers in
// the tests are filled with '#', a character the INI data does not contain, so any place a call
// left alone can be told from the NULs it wrote.
class ProfileTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        // The explicit length drops the literal's closing NUL, which would otherwise become a last
        // byte of the file.
        writeHostFile(host(u"C:\\Windows\\kelpo.ini"), std::string_view(kKelpoIni, sizeof kKelpoIni - 1));
    }
    // A double-NUL list as its strings.
    static std::vector<std::string> split(const std::u16string& buffer, DWORD length) {
        // `length` is the count the call returned, which leaves out the list's final NUL.
        // "Main\0Other\0main\0" with 16 gives three strings, and the loop ends at i = 16 without
        // adding an empty one.
        std::vector<std::string> out;
        std::u16string_view all(buffer.data(), length);
        size_t i = 0;
        while (i < all.size()) {
            size_t end = all.find(u'\0', i);
            // The last string of a cut list has no NUL within `length`: "Main\0Other\0mai" with 14
            // ends in "mai".
            if (end == std::u16string_view::npos)
                end = all.size();
            out.push_back(utf8(all.substr(i, end - i)));
            i = end + 1;
        }
        return out;
    }
};

TEST_F(ProfileTest, ReadsValuesWithWindowsRules) {
    struct Case {
        const char16_t* app;
        const char16_t* key;
        // May be null, which reads as an empty default.
        const char16_t* def;
        DWORD size;
        const char16_t* file;
        const char* expected;
        // The last error expected after the call, also on success.
        DWORD error;
    };
    const char16_t* ini = u"kelpo.ini";
    // A key with nothing after its '=' is found and gives "", while a line without '=' counts as a
    // missing key and gives the default. Quotes go only as a matching pair, so "open keeps its
    // single one. Trailing blanks of a default are dropped, and a default is cut to the buffer
    // like a value.
    const Case cases[] = {
        {u"Main", u"Name", u"d", 64, ini, "Kelpo 100", ERROR_SUCCESS}, // bare name: Windows directory
        {u"MAIN", u"NAME", u"d", 64, ini, "Kelpo 100", ERROR_SUCCESS},
        {u" Main\t", u"  Name ", u"d", 64, ini, "Kelpo 100", ERROR_SUCCESS},
        {u"Main", u"Name", u"d", 64, u"C:\\Windows\\KELPO.INI", "Kelpo 100", ERROR_SUCCESS},
        {u"main", u"Name", u"d", 64, ini, "Kelpo 100", ERROR_SUCCESS}, // the first of two sections
        {u"Main", u"Quoted", u"d", 64, ini, "  spaced  ", ERROR_SUCCESS},
        {u"Main", u"Single", u"d", 64, ini, "x", ERROR_SUCCESS},
        {u"Main", u"Half", u"d", 64, ini, "\"open", ERROR_SUCCESS},
        {u"Main", u"Empty", u"def", 64, ini, "", ERROR_SUCCESS},
        {u"Main", u"caf\u00e9", u"d", 64, ini, "latte", ERROR_SUCCESS},
        {u"Main", u"Inline", u"d", 64, ini, "a;b", ERROR_SUCCESS},
        {u"Other", u"k", u"d", 64, ini, "v", ERROR_SUCCESS}, // the first of two keys
        {u"Main", u"NoEquals", u"def  ", 64, ini, "def", ERROR_FILE_NOT_FOUND},
        {u"Main", u"Missing", u"def \t ", 64, ini, "def", ERROR_FILE_NOT_FOUND},
        {u"Nope", u"Name", u"def", 64, ini, "def", ERROR_FILE_NOT_FOUND},
        {u"Main", u"Name", nullptr, 64, u"missing.ini", "", ERROR_FILE_NOT_FOUND},
        {u"Main", u"Name", u"def", 64, u"C:\\Windows\\System32\\kelpo.ini", "def", ERROR_FILE_NOT_FOUND},
        {u"Main", u"Name", u"d", 5, ini, "Kelp", ERROR_MORE_DATA}, // cut: nSize - 1
        {u"Main", u"Name", u"d", 1, ini, "", ERROR_MORE_DATA},
        {u"Main", u"Missing", u"long default", 5, ini, "long", ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << utf8(c.app) << "/" << utf8(c.key) << " size " << c.size << " in " << utf8(c.file));
        // Longer than the largest size in the table, 64, so that buffer[c.size] below is always a
        // valid index.
        std::u16string buffer(80, u'#');
        // A value no row expects: a call that left the last error untouched on success would fail
        // the check for ERROR_SUCCESS.
        SetLastError(12345);
        DWORD n = GetPrivateProfileStringW(c.app, c.key, c.def, buffer.data(), c.size, c.file);
        EXPECT_EQ(utf8(buffer.substr(0, n)), c.expected);
        // The result counts UTF-16 units without the closing NUL. With size 5, "Kelpo 100" becomes
        // "Kelp", the result is 4, buffer[4] is the NUL and buffer[5] is still '#'.
        EXPECT_EQ(n, DWORD(utf16(c.expected).size()));
        EXPECT_EQ(buffer[n], u'\0');
        EXPECT_EQ(buffer[c.size], u'#'); // nothing written past nSize
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(ProfileTest, ListsSectionsKeysAndSectionLines) {
    using Names = std::vector<std::string>;
    std::u16string buffer(512, u'#');
    // A null section asks for the section names, and the key then has no effect. Both spellings of
    // the repeated section are listed, although a lookup by name stops at the first.
    DWORD n = GetPrivateProfileStringW(nullptr, u"ignored", u"def", buffer.data(), 512, u"kelpo.ini");
    EXPECT_EQ(split(buffer, n), (Names{"Main", "Other", "main"}));
    // 5 + 6 + 5: each name with its own NUL, without the second NUL that closes the list.
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(buffer.substr(n, 2), std::u16string(u"\0#", 2)); // the list ends with a second NUL

    buffer.assign(512, u'#');
    n = GetPrivateProfileSectionNamesW(buffer.data(), 512, u"kelpo.ini");
    EXPECT_EQ(split(buffer, n), (Names{"Main", "Other", "main"}));

    buffer.assign(512, u'#');
    // Only the first of the two matching sections is listed, so "Name" appears once. "NoEquals" is
    // listed as a key here, though reading its value gives the default.
    n = GetPrivateProfileStringW(u"main", nullptr, u"def", buffer.data(), 512, u"kelpo.ini");
    EXPECT_EQ(split(buffer, n), (Names{"Name", "Quoted", "Single", "Half", "Empty", "NoEquals", "Number",
                                       "Hex", "Neg", "Mixed", "caf\xc3\xa9", "Inline"}));
    // The key list of a missing section is the default.
    buffer.assign(512, u'#');
    n = GetPrivateProfileStringW(u"Nope", nullptr, u"def  ", buffer.data(), 512, u"kelpo.ini");
    // Comparing n + 1 characters fixes both the length, 3 without the trailing blanks, and the NUL
    // right after it. A result that counted that NUL, as a list does, would fail.
    EXPECT_EQ(utf8(buffer.substr(0, n + 1)), std::string("def\0", 4));

    buffer.assign(512, u'#');
    n = GetPrivateProfileSectionW(u"OTHER", buffer.data(), 512, u"kelpo.ini");
    EXPECT_EQ(split(buffer, n), (Names{"k=v", "k=second"}));
    // "k=v" and "k=second" with a NUL each: 4 + 9. The repeated key is kept here, unlike in a
    // lookup by key.
    EXPECT_EQ(n, 13u);
    buffer.assign(512, u'#');
    n = GetPrivateProfileSectionW(u"Main", buffer.data(), 512, u"kelpo.ini");
    // Stops the test before the indexes 1 and 5 below could run past a shorter list.
    ASSERT_GE(split(buffer, n).size(), 6u);
    EXPECT_EQ(split(buffer, n)[1], "Quoted=\"  spaced  \""); // lines keep their quotes
    EXPECT_EQ(split(buffer, n)[5], "NoEquals");
    buffer.assign(512, u'#');
    n = GetPrivateProfileSectionW(u"Nope", buffer.data(), 512, u"kelpo.ini");
    EXPECT_EQ(n, 0u);
    // Even an empty list is closed by two NULs, neither of them counted in the result.
    EXPECT_EQ(buffer.substr(0, 3), std::u16string(u"\0\0#", 3));
}

// A cut list keeps size - 2 characters and ends in two NULs, and the result is size - 2. The cut
// may fall inside a name: size 16 keeps 14 characters, ending in "mai". With size 1 there is room
// for one NUL only.
TEST_F(ProfileTest, ListsThatDoNotFitAreCutWithTwoNuls) {
    struct Case {
        DWORD size;
        DWORD result;
        std::u16string content; // the first `size` characters written
    };
    // The lengths given to the u16string constructor are needed because the texts hold NULs;
    // without them each would stop at its first one.
    const Case cases[] = {
        {17, 16, std::u16string(u"Main\0Other\0main\0\0", 17)}, // fits exactly
        {16, 14, std::u16string(u"Main\0Other\0mai\0\0", 16)},
        {8, 6, std::u16string(u"Main\0O\0\0", 8)},
        {3, 1, std::u16string(u"M\0\0", 3)},
        {2, 0, std::u16string(u"\0\0", 2)},
        {1, 0, std::u16string(u"\0", 1)},
    };
    for (const Case& c : cases) {
        std::u16string buffer(32, u'#');
        EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), c.size, u"kelpo.ini"), c.result) << c.size;
        EXPECT_EQ(buffer.substr(0, c.size), c.content) << c.size;
        EXPECT_EQ(buffer[c.size], u'#') << c.size;
    }
    std::u16string buffer(32, u'#');
    // Size 6 keeps four characters, "k=v" and its own NUL, so the cut falls exactly between two
    // lines. The two closing NULs follow, which makes three in a row before the untouched '#'.
    EXPECT_EQ(GetPrivateProfileSectionW(u"Other", buffer.data(), 6, u"kelpo.ini"), 4u);
    EXPECT_EQ(buffer.substr(0, 7), std::u16string(u"k=v\0\0\0#", 7));
    // No buffer, or a size of 0, gives 0 whatever the file holds.
    EXPECT_EQ(GetPrivateProfileStringW(u"Main", u"Name", u"", nullptr, 10, u"kelpo.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer.data(), 0, u"kelpo.ini"), 0u);
}

TEST_F(ProfileTest, ReadsIntegers) {
    struct Case {
        const char16_t* key;
        UINT expected;
    };
    // Reading stops at the first character that is no digit, so "12abc" is 12 and the text of
    // "Name" is 0. A negative number gives 0. The default 77 is for a key that is missing, empty
    // or without '='; text that is no number does not bring it back.
    const Case cases[] = {
        {u"Number", 42}, {u"Hex", 31},     {u"Neg", 0},    {u"Mixed", 12},
        {u"Name", 0},    {u"Missing", 77}, {u"Empty", 77}, {u"NoEquals", 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(u"Main", c.key, 77, u"kelpo.ini"), c.expected) << utf8(c.key);
    EXPECT_EQ(GetPrivateProfileIntW(u"Main", u"Number", 5, u"missing.ini"), 5u);
    // A negative default is not turned into 0 as a negative value in the file is: it comes back
    // with its bits unchanged as a UINT.
    EXPECT_EQ(GetPrivateProfileIntW(u"Main", u"Number", -1, u"missing.ini"), UINT(-1));
}

TEST_F(ProfileTest, ReadsUtf16AndTheMachinesAnsiCodePage) {
    // The last line has no line end and must still be read.
    std::u16string text = u"\uFEFF[Sec]\r\nKey = \u65E5\u672C\u8A9E \r\n[\u8A2D\u5B9A]\r\nx=1";
    std::string bytes;
    for (char16_t c : text) {
        // Low byte first, so the U+FEFF at the start becomes the bytes FF FE that mark the file as
        // UTF-16.
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    writeHostFile(root() + "/C/Windows/System32/wide.ini", bytes);
    std::u16string buffer(64, u'#');
    // A relative path with a separator is below the current directory, System32.
    DWORD n = GetPrivateProfileStringW(u"sec", u"key", u"", buffer.data(), 64, u".\\wide.ini");
    EXPECT_EQ(buffer.substr(0, n), u"\u65E5\u672C\u8A9E");
    EXPECT_EQ(GetPrivateProfileIntW(u"\u8A2D\u5B9A", u"X", 0, u"C:\\Windows\\System32\\wide.ini"), 1u);

    // Shift-JIS bytes read as text of code page 932 once the machine says so.
    writeHostFile(host(u"C:\\Windows\\sjis.ini"), "[S]\nv=\x93\xfa\x96\x7b\n");
    // Must come before the read: in code page 932 the four bytes after "v=" are two characters, in
    // a single-byte code page they would be four.
    setDword(u"AnsiCodePage", 932);
    n = GetPrivateProfileStringW(u"S", u"v", u"", buffer.data(), 64, u"sjis.ini");
    EXPECT_EQ(buffer.substr(0, n), u"\u65E5\u672C");
}

TEST_F(ProfileTest, DamagedFilesNeverCrash) {
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::string garbage(65536, '\0');
    for (char& c : garbage)
        c = char(random());
    // The intact key stands before the garbage, so nothing in the garbage can come ahead of it in
    // a lookup. The line break after the garbage ends whatever line it left open, which lets the
    // sections behind it be found. Those have headers without ']', a name, key and value of 70000
    // characters or more, a line without a key, and a lone quote as the file's last byte.
    std::string damaged = "[Good]\nkey=value\n" + garbage + "\n[" + std::string(70000, 'S') + "\nk" +
                          std::string(70000, 'x') + "=" + std::string(70000, 'v') + "\n[unterminated\nz=1\n" +
                          "=no key\n[Last]\nkey=\"";
    writeHostFile(host(u"C:\\Windows\\damaged.ini"), damaged);
    std::u16string buffer(64, u'#');
    DWORD n = GetPrivateProfileStringW(u"Good", u"key", u"", buffer.data(), 64, u"damaged.ini");
    EXPECT_EQ(buffer.substr(0, n), u"value");
    n = GetPrivateProfileStringW(u"unterminated", u"z", u"", buffer.data(), 64, u"damaged.ini");
    EXPECT_EQ(buffer.substr(0, n), u"1");
    n = GetPrivateProfileStringW(u"Last", u"key", u"", buffer.data(), 64, u"damaged.ini");
    // One quote is no pair, so it stays as the value.
    EXPECT_EQ(buffer.substr(0, n), u"\"");
    // The smallest sizes leave little or no room beside the closing NULs; 63 is the largest that
    // still leaves one '#' to check in a buffer of 64. Only the bound is tested, not what is
    // written.
    for (DWORD size : {1u, 2u, 3u, 63u}) {
        buffer.assign(64, u'#');
        GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), size, u"damaged.ini");
        EXPECT_EQ(buffer[size], u'#');
        buffer.assign(64, u'#');
        GetPrivateProfileSectionW(u"Good", buffer.data(), size, u"damaged.ini");
        EXPECT_EQ(buffer[size], u'#');
    }
    // A long value is cut to the buffer.
    std::u16string big(1000, u'#');
    std::u16string longKey = u"k" + std::u16string(70000, u'x');
    std::u16string section(70000, u'S');
    // The unclosed header and the key are both matched at their full length. Size 999 in a buffer
    // of 1000 gives 998 characters and a NUL at index 998, and index 999 stays the guard.
    n = GetPrivateProfileStringW(section.c_str(), longKey.c_str(), u"", big.data(), 999, u"damaged.ini");
    EXPECT_EQ(n, 998u);
    EXPECT_EQ(big.substr(0, 998), std::u16string(998, u'v'));
    EXPECT_EQ(big[999], u'#');

    // Odd sizes of UTF-16 files and a lone BOM.
    for (std::string_view bytes : {std::string_view("\xff\xfe", 2), std::string_view("\xff\xfe[", 3),
                                   std::string_view("\xff\xfe[\0a\0]", 7), std::string_view("", 0)}) {
        writeHostFile(host(u"C:\\Windows\\odd.ini"), bytes);
        buffer.assign(64, u'#');
        GetPrivateProfileSectionNamesW(buffer.data(), 64, u"odd.ini");
        // Whether "[a" with half a ']' counts as a section is left open: an empty list and the
        // name "a" both pass.
        EXPECT_EQ(buffer[0] == u'\0' || buffer[0] == u'a', true);
    }
}

TEST_F(ProfileTest, AFileHeldWithoutSharingReadsAsMissing) {
    // Share mode 0 refuses every other open of the file while the handle lives, so the read below
    // falls back to its default.
    HANDLE h = CreateFileW(u"C:\\Windows\\kelpo.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::u16string buffer(64, u'#');
    DWORD n = GetPrivateProfileStringW(u"Main", u"Name", u"def", buffer.data(), 64, u"kelpo.ini");
    EXPECT_EQ(buffer.substr(0, n), u"def");
    CloseHandle(h);
    // The same call finds the value once the handle is closed, so the failed read must not be
    // remembered.
    n = GetPrivateProfileStringW(u"Main", u"Name", u"def", buffer.data(), 64, u"kelpo.ini");
    EXPECT_EQ(buffer.substr(0, n), u"Kelpo 100");
}

} // namespace

namespace {

TEST_F(ProfileTest, WritesKeysSectionsAndDeletions) {
    const char16_t* file = u"C:\\Windows\\written.ini";
    // The file and its sections are made; a new key goes at the end of its section, a key
    // written again keeps its place.
    EXPECT_TRUE(WritePrivateProfileStringW(u"One", u"a", u"1", file));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Two", u"b", u"2", file));
    // Section names match without regard to case, so "c" joins [One] and lands before [Two], not
    // at the end of the file.
    EXPECT_TRUE(WritePrivateProfileStringW(u"one", u"c", u"3", file));
    EXPECT_TRUE(WritePrivateProfileStringW(u"One", u"A", u"caf\u00e9 \u65E5", file));
    // "A" replaced the value of "a" but the key keeps its first spelling. The é is written as the
    // byte E9, and the Japanese character, which the ANSI code page lacks, as '?'.
    EXPECT_EQ(readHostFile(host(file)), "[One]\r\na=caf\xe9 ?\r\nc=3\r\n[Two]\r\nb=2\r\n");
    // A NULL value deletes the key, a NULL key the section.
    EXPECT_TRUE(WritePrivateProfileStringW(u"One", u"a", nullptr, file));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Two", nullptr, nullptr, file));
    // The other key of [One] stays, and [Two] goes with its header and its key.
    EXPECT_EQ(readHostFile(host(file)), "[One]\r\nc=3\r\n");
    // A folder that does not exist: no file.
    EXPECT_FALSE(WritePrivateProfileStringW(u"One", u"a", u"1", u"C:\\NoSuchFolder\\x.ini"));
    // A null section is refused, even for a file that exists.
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"a", u"1", file));
}

} // namespace
