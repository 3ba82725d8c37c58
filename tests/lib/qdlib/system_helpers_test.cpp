// Decimal text, block memory, the user name and its fallbacks, file age and the
// system-version code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"

#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

namespace {

using kavtest::utf8;

TEST(Atoi, DecimalValues) {
    struct Case {
        const char16_t* text;
        int value;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit, so "  7x" is 7. A leading zero does not switch to octal. Values beyond the int
    // range stop at its limits and do not wrap.
    const Case cases[] = {
        {u"123", 123},
        {u"-45", -45},
        {u"+9", 9},
        {u"  7x", 7},
        {u"\t12", 12},
        {u"", 0},
        {u"abc", 0},
        {u"0033", 33},
        {u"2147483647", INT_MAX},
        {u"99999999999999", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-99999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qdLib_atoi(c.text), c.value) << utf8(c.text);
    // A null text reads as 0, the same as an empty or non-numeric one, so the result alone does
    // not reveal bad input.
    EXPECT_EQ(qdLib_atoi(nullptr), 0);
}

class MemoryTest : public kavtest::MachineTest {};

TEST_F(MemoryTest, BlocksAreZeroedAndKnowTheirSize) {
    // A request for 0 bytes must still give a block, so null can be read as a failed allocation.
    for (SIZE_T size : {SIZE_T(0), SIZE_T(1), SIZE_T(100), SIZE_T(5364)}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        auto* block = static_cast<BYTE*>(qdlib_MemAlloc(size));
        ASSERT_NE(block, nullptr);
        for (SIZE_T i = 0; i < size; ++i)
            ASSERT_EQ(block[i], 0) << "byte " << i;
        EXPECT_EQ(qdLib_GetGlobalSize(block), size);
        qdlib_MemFree(block);
    }
    int onTheStack = 0;
    // The size query has to recognise foreign pointers and answer 0 for them. An empty block of
    // the library answers 0 too, so the two cannot be told apart this way.
    EXPECT_EQ(qdLib_GetGlobalSize(&onTheStack), 0u);
    EXPECT_EQ(qdLib_GetGlobalSize(nullptr), 0u);
    qdlib_MemFree(nullptr);
}

TEST_F(MemoryTest, BlocksAreThoseOfTheVariant) {
    void* block = qdlib_MemAlloc(48);
    ASSERT_NE(block, nullptr);
#ifdef KAV_KERNEL
    // A plain engine block: the graphics library may free it with EngFreeMem.
    EXPECT_EQ(GlobalSize(block), 0u);
    // The block goes back through the engine's own call, not qdlib_MemFree, to show that it
    // carries no private header in front of the pointer.
    EngFreeMem(block);
#else
    EXPECT_EQ(GlobalSize(block), 48u);
    // GlobalFree returns null on success and the handle on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);
#endif
}

TEST_F(MemoryTest, OutOfMemoryGivesNull) {
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(qdlib_MemAlloc(16), nullptr);
    void* block = qdlib_MemAlloc(16); // the failure is spent
    EXPECT_NE(block, nullptr);
    qdlib_MemFree(block);
}

// ---- user name --------------------------------------------------------------------

const char16_t kWinlogon[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class UserNameTest : public kavtest::MachineTest {
protected:
    // Writes the Winlogon value "DefaultUserName" as raw bytes of the given type.
    void setDefaultUserName(const void* bytes, DWORD size, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        // RegCreateKeyExW opens the key if it already exists, so a test may store the name several
        // times.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kWinlogon, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size is passed on as given, which lets a test store a text without its NUL or with
        // an odd number of bytes.
        ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, type, static_cast<const BYTE*>(bytes), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void setDefaultUserName(const std::u16string& name) {
        // The registry wants the size in bytes, and for a text it includes the NUL.
        setDefaultUserName(name.c_str(), static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
    }
    // The size is in characters and must stay below 80, because the element at that index is read
    // back to detect an overrun.
    std::string userName(DWORD size = 64) {
        WCHAR buffer[80];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        qdLib_GetUserName(buffer, size);
        EXPECT_EQ(buffer[size], u'#') << "wrote past the buffer";
        return utf8(buffer);
    }
};

TEST_F(UserNameTest, LoginNameWhenItIsAPerson) {
    setString(u"UserName", u"alice");
    // A default user is stored as well, so the test would notice if it won over a usable login
    // name.
    setDefaultUserName(u"bob");
    EXPECT_EQ(userName(), "alice");
    // Only the exact spellings of the system account are replaced.
    setString(u"UserName", u"system");
    EXPECT_EQ(userName(), "system");
}

TEST_F(UserNameTest, SystemAccountFallsBackToTheDefaultUserName) {
    setDefaultUserName(u"bob");
    // Both spellings are replaced here, while qdLib_GetJobUserName below replaces the first alone.
    for (const char16_t* account : {u"SYSTEM", u"System"}) {
        setString(u"UserName", account);
        EXPECT_EQ(userName(), "bob") << utf8(account);
    }
    // A login name that cannot be read counts the same.
    setString(u"UserName", u"");
    EXPECT_EQ(userName(), "bob");
}

TEST_F(UserNameTest, UnknownUserWhenThereIsNoDefault) {
    setString(u"UserName", u"SYSTEM");
    EXPECT_EQ(userName(), "UnknownUser"); // no value, no key
    setDefaultUserName(u"");
    EXPECT_EQ(userName(), "UnknownUser"); // empty value
    // The bytes of 42 would read as the text "*" if the value's type were ignored.
    const DWORD number = 42;
    setDefaultUserName(&number, sizeof number, REG_DWORD);
    EXPECT_EQ(userName(), "UnknownUser"); // not a text
}

// The name a job-control head names its job by replaces only "SYSTEM", and is empty when
// no default user can stand in for it.
TEST_F(UserNameTest, TheJobsUserNameReplacesOnlySystemAndFallsBackToNothing) {
    struct Case {
        const char16_t* login;
        const char16_t* defaultUser; // nullptr: no value stored yet
        const char* expected;
    };
    // The cases without a stored default come first, while the machine has none.
    const Case cases[] = {
        {u"SYSTEM", nullptr, ""},      {u"", nullptr, ""},         {u"alice", u"bob", "alice"},
        {u"System", u"bob", "System"}, {u"SYSTEM", u"bob", "bob"}, {u"", u"bob", "bob"},
        {u"SYSTEM", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.login) + " / " + (c.defaultUser != nullptr ? utf8(c.defaultUser) : "none"));
        setString(u"UserName", c.login);
        if (c.defaultUser != nullptr)
            setDefaultUserName(c.defaultUser);
        WCHAR buffer[65];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        qdLib_GetJobUserName(buffer, 65);
        EXPECT_EQ(utf8(buffer), c.expected);
    }
}

TEST_F(UserNameTest, DefaultUserNameIsBoundedAndTerminated) {
    setString(u"UserName", u"SYSTEM");
    // Stored without its NUL.
    const char16_t unterminated[] = {u'c', u'a', u'r', u'o', u'l'};
    // The size of the array is 10 bytes, five characters with no NUL, so the function has to add
    // the terminator itself.
    setDefaultUserName(unterminated, sizeof unterminated);
    EXPECT_EQ(userName(), "carol");
    // Longer than the buffer: cut to it.
    setDefaultUserName(u"administrator-of-the-whole-building");
    // Size 8 leaves 7 characters and the NUL. A default name that is too long is cut, not
    // rejected.
    EXPECT_EQ(userName(8), "adminis");
    // An odd byte count leaves no half character.
    setDefaultUserName(u"dave", 7);
    // Seven bytes hold three whole characters and half of the fourth; the half is dropped.
    EXPECT_EQ(userName(), "dav");
}

TEST_F(UserNameTest, SmallBufferGetsACutFallback) {
    setString(u"UserName", u"averylongname");
    // A login name of 13 characters does not fit and is not cut: it counts as unreadable. With no
    // default user stored, the built-in fallback is used, and that is cut to 4 characters and the
    // NUL.
    EXPECT_EQ(userName(5), "Unkn");
    EXPECT_EQ(userName(1), "");
    qdLib_GetUserName(nullptr, 10); // nothing to write into
}

// ---- file age ---------------------------------------------------------------------

constexpr ULONGLONG kTicksPerSecond = 10000000;
// FILETIME counts steps of 100 nanoseconds, hence the ten million to a second above.
constexpr ULONGLONG kWritten = 133000000000000000ULL; // a moment in 2022

// Splits the 64-bit count into the two halves of a FILETIME; the low half is the first member.
FILETIME fileTime(ULONGLONG ticks) {
    return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

class FilePassageTest : public kavtest::MachineTest {
protected:
    void makeFile(LPCWSTR path, ULONGLONG writeTicks) {
        HANDLE file =
            CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const FILETIME written = fileTime(writeTicks);
        // Only the last-write time is set; the null arguments leave the creation and access times
        // alone.
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }
};

TEST_F(FilePassageTest, AgeAgainstTheSystemClock) {
    const LPCWSTR path = u"C:\\Windows\\Temp\\aged.tmp";
    makeFile(path, kWritten);
    // The clock is pinned 100 seconds after the write, so the result does not depend on when or
    // how fast the test runs.
    setQword(u"FixedTime", kWritten + 100 * kTicksPerSecond);
    struct Case {
        DWORD seconds;
        BOOL expected;
    };
    // The limit is inclusive: a file exactly 100 seconds old has passed 100 seconds but not 101.
    const Case cases[] = {{0, TRUE}, {99, TRUE}, {100, TRUE}, {101, FALSE}, {0xFFFFFFFF, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(qdlib_isFilePassage(path, c.seconds), c.expected) << c.seconds << " seconds";
}

TEST_F(FilePassageTest, FileFromTheFutureHasNotAged) {
    const LPCWSTR path = u"C:\\Windows\\Temp\\future.tmp";
    makeFile(path, kWritten + 10 * kTicksPerSecond);
    setQword(u"FixedTime", kWritten);
    // The age would be negative. An unsigned subtraction would wrap it to a huge number and answer
    // TRUE, so the order of the two times has to be checked first.
    EXPECT_FALSE(qdlib_isFilePassage(path, 0));
    EXPECT_FALSE(qdlib_isFilePassage(path, 5));
}

TEST_F(FilePassageTest, NoFileNoPassage) {
    setQword(u"FixedTime", kWritten);
    // Zero seconds is the easiest limit to meet, so a FALSE here comes from the missing file and
    // not from its age.
    EXPECT_FALSE(qdlib_isFilePassage(u"C:\\Windows\\Temp\\missing.tmp", 0));
    EXPECT_FALSE(qdlib_isFilePassage(u"C:\\Windows\\Temp", 0)); // a folder is no file
    EXPECT_FALSE(qdlib_isFilePassage(nullptr, 0));
}

// ---- system version ---------------------------------------------------------------

class OsVersionTest : public kavtest::MachineTest {};

TEST_F(OsVersionTest, SystemCodesAndColourManagement) {
    struct Case {
        DWORD platform;
        DWORD major;
        DWORD minor;
        WORD code;
        int icm; // osVer_IsAvaliableICM
    };
    // The high byte of the code is the platform, 1 or 2. The low byte is 0 for major version 3, 1
    // for 4.0 and 2 for anything later: platform 1 with 4.10 gives 0x102. Other platforms give 0.
    // Colour management is reported for a low byte of 2, and also for the unknown code 0.
    const Case cases[] = {
        {1, 3, 10, 0x100, 0}, {1, 4, 0, 0x101, 0},  {1, 4, 10, 0x102, 1}, {1, 4, 90, 0x102, 1},
        {1, 5, 0, 0x102, 1},  {2, 3, 51, 0x200, 0}, {2, 4, 0, 0x201, 0},  {2, 5, 0, 0x202, 1},
        {2, 5, 1, 0x202, 1},  {2, 10, 0, 0x202, 1}, {0, 3, 1, 0, 1},      {3, 10, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "platform " << c.platform << " version " << c.major << "." << c.minor);
        setDword(u"OsPlatform", c.platform);
        setDword(u"OsMajor", c.major);
        setDword(u"OsMinor", c.minor);
        // The start values show that both outputs are written, even where the answer is 0.
        WORD code = 0xBEEF;
        WORD icm = 0xBEEF;
        EXPECT_EQ(osVer_GetOS(&code), 1);
#ifdef KAV_KERNEL
        // The graphics library answers a fixed system: NT 4.
        EXPECT_EQ(code, 0x201);
        EXPECT_EQ(osVer_IsAvaliableICM(&icm), 0);
        EXPECT_EQ(icm, 0);
#else
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(osVer_IsAvaliableICM(&icm), c.icm);
        // The value written is 0x200 on either platform, so it does not repeat the system code.
        EXPECT_EQ(icm, c.icm == 1 ? 0x200 : 0);
#endif
    }
}

TEST_F(OsVersionTest, NullPointers) {
    // The -1 keeps a missing pointer apart from 0, which means that colour management is not
    // available.
    EXPECT_EQ(osVer_GetOS(nullptr), -1);
    EXPECT_EQ(osVer_IsAvaliableICM(nullptr), -1);
}

} // namespace
