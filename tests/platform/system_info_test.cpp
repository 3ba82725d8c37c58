// Locale, user name, version, clock and debugger output, answering the machine's
// settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf8;

// The tests set up a machine through the fixture's setters and read it back through Win32 calls,
// so a setting has to be in place before the call that should see it. The calls read settings
// afresh, which lets one test change a value halfway and expect the new answer. Most failure
// checks clear the last error first, because a value left by an earlier call could otherwise
// satisfy them. The clock tests go through 64-bit tick counts, and the debugger tests write from
// one or several threads and then read the log back as UTF-8.
class SystemInfo : public kavtest::MachineTest {};

// A failed call becomes "<error>", so the caller's comparison fails with readable text. The count
// is checked against the text found in the buffer: "81" must return 3.
std::u16string locale_info(LCID lcid, LCTYPE type) {
    WCHAR buf[32];
    int n = GetLocaleInfoW(lcid, type, buf, 32);
    if (n <= 0)
        return u"<error>";
    EXPECT_EQ(size_t(n), std::u16string(buf).size() + 1) << "the count includes the NUL";
    return buf;
}

// The size goes in as the buffer's capacity and comes back as the characters written with the NUL,
// so "kavuser" gives 8.
std::u16string user_name() {
    WCHAR buf[UNLEN + 1];
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(buf, &size))
        return u"<error>";
    EXPECT_EQ(size, std::u16string(buf).size() + 1);
    return buf;
}

TEST_F(SystemInfo, LocaleAnswersTheMachine) {
    EXPECT_EQ(locale_info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
    EXPECT_EQ(locale_info(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY), u"1");
    EXPECT_EQ(locale_info(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), u"0409");
    EXPECT_EQ(locale_info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), u"1252");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409);

    setString(u"Country", u"81");
    // The code page is stored as a number but answered as decimal text, here "932".
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(locale_info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"81");
    EXPECT_EQ(locale_info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), u"932");
}

TEST_F(SystemInfo, LocaleSizeQueryAndShortBuffer) {
    setString(u"Country", u"49");
    // A null buffer of size 0 asks for the length: two digits and the NUL make 3.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
    // The filler shows how far a call writes. After the three-character answer the fourth place
    // must still hold its mark.
    WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
    SetLastError(0);
    // Room for the digits without the NUL is not enough. The call fails and does not cut the text.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 3), 3);
    EXPECT_EQ(std::u16string(buf), u"49");
    EXPECT_EQ(buf[3], u'#');
}

TEST_F(SystemInfo, AnUnreadableLocaleFails) {
    // An empty country is an error, not an empty answer. The size query must fail as well, or a
    // caller would allocate for a text it can't get.
    setString(u"Country", u"");
    WCHAR buf[8];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SystemInfo, LocaleRejectsWhatItDoesNotKnow) {
    WCHAR buf[8];
    SetLastError(0);
    // An unknown type and an unknown locale are told apart by their error codes: invalid flags
    // here, invalid parameter for the locale below.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Null is accepted only together with size 0. With a size of 8 it promises a buffer that isn't
    // there.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 8), 0);
}

TEST_F(SystemInfo, UserName) {
    EXPECT_EQ(user_name(), u"kavuser");
    setString(u"UserName", u"Ada Lovelace");
    EXPECT_EQ(user_name(), u"Ada Lovelace");

    WCHAR small[4];
    // The size is both input and output. The failed call replaces 4 with the 13 needed for twelve
    // letters and the NUL, so it must be set again before each further call.
    DWORD size = 4;
    SetLastError(0);
    EXPECT_FALSE(GetUserNameW(small, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 13u);
    size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(size, 13u);

    // Four characters would hold an empty name, so this failure comes from the name itself and
    // carries a different error from the short buffer.
    setString(u"UserName", u"");
    size = 4;
    SetLastError(0);
    EXPECT_FALSE(GetUserNameW(small, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// The computer name is the machine's host name, as the job-control head sends it.
TEST_F(SystemInfo, ComputerName) {
    setString(u"HostName", u"KAVHOST");
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(std::u16string(name), u"KAVHOST");
    // On success the count leaves out the NUL, unlike the user name: "KAVHOST" gives 7. The
    // failure below reports the room needed, which includes it and gives 8.
    EXPECT_EQ(size, 7u);

    WCHAR small[4];
    size = 4;
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameW(small, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 8u);

    // With the setting gone the answer falls back to the real host's name. That can be longer than
    // MAX_COMPUTERNAME_LENGTH, hence the larger buffer.
    deleteSetting(u"HostName");
    char host[256];
    ASSERT_GT(KavPlat_GetHostName(host, sizeof host), 0u);
    WCHAR own[261];
    size = 261;
    ASSERT_TRUE(GetComputerNameW(own, &size));
    EXPECT_EQ(utf8(own), host);
    EXPECT_EQ(size, std::strlen(host));
}

TEST_F(SystemInfo, Version) {
    OSVERSIONINFOW v{};
    // The caller has to fill in the structure's size before the call, which checks it.
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 2600u);
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));

    setDword(u"OsMajor", 6);
    setDword(u"OsMinor", 0);
    setDword(u"OsBuild", 6002);
    setDword(u"OsPlatform", VER_PLATFORM_WIN32_WINDOWS);
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 0u);
    EXPECT_EQ(v.dwBuildNumber, 6002u);
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));

    // Only the exact size is accepted: zero, one byte too few and eight bytes too many are all
    // refused.
    for (DWORD size : {DWORD(0), DWORD(sizeof v - 1), DWORD(sizeof v + 8)}) {
        v.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(&v));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST_F(SystemInfo, AnswersLeaveTheLastErrorAlone) {
    // Missing settings make the calls use their defaults. The failed lookups on the way must not
    // show through in the caller's last error, which 4321 stands guard over.
    deleteSetting(u"UserName");
    deleteSetting(u"OsMajor");
    SetLastError(4321);
    EXPECT_EQ(user_name(), u"kavuser");
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    EXPECT_TRUE(GetVersionExW(&v));
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(GetLastError(), 4321u);
}

// ---- clock --------------------------------------------------------------------------

constexpr ULONGLONG kLeapDayTicks = 133536879302500000ULL; // 2024-02-29 13:45:30.250, a Thursday

// The high half is widened before the shift, since shifting a 32-bit value by 32 bits is
// undefined.
ULONGLONG ticks_of(const FILETIME& ft) {
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST_F(SystemInfo, TheFixedClock) {
    setQword(u"FixedTime", kLeapDayTicks);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    EXPECT_EQ(ticks_of(ft), kLeapDayTicks);
    SYSTEMTIME st, local;
    GetSystemTime(&st);
    GetLocalTime(&local);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    // Days of the week count from Sunday as 0, so Thursday is 4.
    EXPECT_EQ(st.wDayOfWeek, 4);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wMinute, 45);
    EXPECT_EQ(st.wSecond, 30);
    EXPECT_EQ(st.wMilliseconds, 250);
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares every field.
    EXPECT_EQ(std::memcmp(&st, &local, sizeof st), 0) << "local time is UTC";
}

TEST_F(SystemInfo, WithoutAFixedClockTheHostClock) {
    deleteSetting(u"FixedTime");
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // A tick is 100 ns, so ten million make a second. The subtracted figure is the number of
    // seconds from 1601 to 1970.
    const long long unixSeconds = (long long)(ticks_of(ft) / 10000000ULL) - 11644473600LL;
    EXPECT_NEAR(double(unixSeconds), double(std::time(nullptr)), 5.0);
}

TEST_F(SystemInfo, SystemTimeAndFileTimeConvertBothWays) {
    struct Case {
        SYSTEMTIME st; // wDayOfWeek is what FileTimeToSystemTime answers
        ULONGLONG ticks;
    };
    // The fields run year, month, day of week, day, so {2000, 2, 2, 29} is Tuesday 29 February.
    // The rows cover the first tick, the Unix epoch, leap days including one in a century year,
    // and the end of year 9999.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ULL},
        {{2024, 2, 4, 29, 13, 45, 30, 250}, kLeapDayTicks},
        {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(ticks_of(ft), c.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0);
    }
}

TEST_F(SystemInfo, InvalidTimesAreRefused) {
    // Each entry breaks one rule, such as a year before 1601, 29 February in 1900, which was no
    // leap year, day 0, hour 24 or millisecond 1000.
    const SYSTEMTIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0},
        {1900, 2, 0, 29, 0, 0, 0, 0},  {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0, 0},
        {2023, 1, 0, 1, 24, 0, 0, 0},  {2023, 1, 0, 1, 0, 60, 0, 0}, {2023, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay);
        FILETIME ft{};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The top bit is set, which makes the 64-bit value negative when read as signed.
    const FILETIME tooLate{0, 0x80000000u};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
}

TEST_F(SystemInfo, CompareFileTime) {
    // The first value is one tick below the second although its low part is the largest possible.
    // Comparing low parts first would give the wrong order.
    const FILETIME a{0xFFFFFFFFu, 1}, b{0, 2}, c{5, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1); // the high part decides first
    EXPECT_EQ(CompareFileTime(&c, &b), 1);
    EXPECT_EQ(CompareFileTime(&b, &b), 0);
}

TEST_F(SystemInfo, TickCountMovesForward) {
    DWORD before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned subtraction stays right even if the counter wraps to zero between the two reads.
    DWORD elapsed = GetTickCount() - before;
    // The lower bound sits under the 30 ms slept to allow for a coarse tick, and the upper one
    // leaves room for a busy host.
    EXPECT_GE(elapsed, 25u);
    EXPECT_LT(elapsed, 5000u);
}

// ---- debugger -----------------------------------------------------------------------

void eng_print(const char* prefix, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    EngDebugPrint(const_cast<PCHAR>(prefix), const_cast<PCHAR>(format), ap);
    va_end(ap);
}

TEST_F(SystemInfo, DebuggerOutputGoesToTheMachineLog) {
    const char* path = KavPlat_DebuggerLogPath();
    EXPECT_EQ(std::string(path), root() + "/debugger.log");
    // Both sides are char pointers, so this compares addresses and not text.
    EXPECT_EQ(KavPlat_DebuggerLogPath(), path) << "the pointer is stable";

    OutputDebugStringW(u"h\u00E9llo ");
    OutputDebugStringA("caf\xE9\n"); // ANSI 1252
    // A null string adds nothing to the log, as the expected text shows.
    OutputDebugStringW(nullptr);
    const LONG minusOne = -1;
    // The 64-bit value doesn't fit in 32 bits, so reading it too narrowly would change the digits.
    // "%5.1f" pads 2.5 to five places, which with the space before it gives three spaces.
    eng_print("KAV: ", "%d %s %ls %ld %I64u %5.1f%%\n", 42, "narrow", u"wide \u65E5", minusOne, 9000000000ULL,
              2.5);
    // In a narrow format "%S" and "%C" take wide arguments. "%-4ws" pads "ws" on the right to four
    // places, and "%.2ls" cuts "abc" to "ab".
    eng_print("KAV: ", "%S|%-4ws|%C|%.2ls\n", u"S", u"ws", u'\u00E9', u"abc");
    EXPECT_EQ(debuggerLog(), "h\xC3\xA9llo caf\xC3\xA9\n"
                             "KAV: 42 narrow wide \xE6\x97\xA5 -1 9000000000   2.5%\n"
                             "KAV: S|ws  |\xC3\xA9|ab\n");
}

TEST_F(SystemInfo, DebuggerAppendsFromThreadsDoNotInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing its own copy.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // The tail is 200 copies of a letter belonging to the thread, so text from another
                // thread landing inside a line would spoil it.
                std::u16string line =
                    kavtest::utf16("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                   std::string(200, char('a' + t)) + "\n");
                OutputDebugStringW(line.c_str());
            }
        });
    }
    // The log is read only after all writers have ended, or lines could still be on their way.
    for (auto& th : threads)
        th.join();
    std::istringstream log(debuggerLog());
    std::set<std::string> seen;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string word1, word2, tail;
        int t = -1, i = -1;
        fields >> word1 >> t >> word2 >> i >> tail;
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kLines) << line;
        ASSERT_EQ(tail, std::string(200, char('a' + t))) << line;
        seen.insert(line);
    }
    // The set counts distinct lines, so a line written twice can't make up for a lost one. 8
    // threads of 100 lines must give 800.
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

} // namespace
