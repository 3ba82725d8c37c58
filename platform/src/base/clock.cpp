// Time: the system clock (the machine's fixed clock when it has one), conversions
// between SYSTEMTIME and FILETIME, and the tick count.
#include <ctime>

#include "base/base_internal.h"
#include "winapi/system.h"

namespace {

// A tick is 100 ns, the unit of FILETIME, so a millisecond holds 10,000 of them.
constexpr ULONGLONG kTicksPerMillisecond = 10000;
constexpr ULONGLONG kTicksPerSecond = 10000000;
constexpr ULONGLONG kTicksPerDay = 86400 * kTicksPerSecond;
// FILETIME ticks from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ULL;
// Days from 0000-03-01 of the proleptic Gregorian calendar to 1601-01-01.
constexpr int64_t kDaysTo1601 = 584694;

// A FixedTime setting is returned as it stands, already in ticks since 1601, so each call then
// gives the same instant. Otherwise the host's 1970-based time is shifted to 1601, and nanoseconds
// below a whole tick are cut off.
ULONGLONG now_ticks() {
    if (auto fixed = kavplat::base::setting_qword_opt(u"FixedTime"))
        return *fixed;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + ULONGLONG(ts.tv_sec) * kTicksPerSecond + ULONGLONG(ts.tv_nsec) / 100;
}

// Days since 0000-03-01 of a date (civil calendar, month 1..12).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of a year. 1601-01-01 becomes year 1600 with day-of-year 306, and
    // 4 * 146097 + 306 gives kDaysTo1601.
    y -= m <= 2;
    const int64_t era = y / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe);
}

// The inverse of days_from_civil, for z of zero or more: the division into 400-year eras of 146097
// days truncates toward zero.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    const int64_t era = z / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days are taken out before dividing by 365. For the last day of an era, 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would come out as 400, a
    // year too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day-of-year 306 gives 1532 / 153 = 10, which is January, and
    // the first of the month.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

bool is_leap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table.
unsigned days_in_month(unsigned y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

void ticks_to_system_time(ULONGLONG ticks, SYSTEMTIME& st) {
    const ULONGLONG days = ticks / kTicksPerDay;
    ULONGLONG rest = ticks % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    civil_from_days(int64_t(days) + kDaysTo1601, y, m, d);
    // Even the largest 64-bit tick count falls near the year 60055, so the year fits a WORD.
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wDayOfWeek = WORD((days + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = WORD(rest / (3600 * kTicksPerSecond));
    rest %= 3600 * kTicksPerSecond;
    st.wMinute = WORD(rest / (60 * kTicksPerSecond));
    rest %= 60 * kTicksPerSecond;
    st.wSecond = WORD(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    st.wMilliseconds = WORD(rest / kTicksPerMillisecond);
}

FILETIME to_filetime(ULONGLONG ticks) {
    return FILETIME{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

ULONGLONG from_filetime(const FILETIME& ft) {
    // The halves are joined by shifting because a FILETIME is only DWORD-aligned and need not be a
    // valid ULONGLONG address.
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

} // namespace

KAVPLAT_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime != nullptr)
        *lpSystemTimeAsFileTime = to_filetime(now_ticks());
}

KAVPLAT_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime != nullptr)
        ticks_to_system_time(now_ticks(), *lpSystemTime);
}

// The emulated machine keeps its local time in UTC.
KAVPLAT_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    GetSystemTime(lpSystemTime);
}

KAVPLAT_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (lpSystemTime == nullptr || lpFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The order of the tests below matters: the month is checked before days_in_month uses it. The
    // year limits keep the day count from going negative and the result within what
    // FileTimeToSystemTime accepts.
    const SYSTEMTIME& st = *lpSystemTime;
    // wDayOfWeek is ignored, as on Windows.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > days_in_month(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t days = days_from_civil(st.wYear, st.wMonth, st.wDay) - kDaysTo1601;
    const ULONGLONG ticks = ULONGLONG(days) * kTicksPerDay + ULONGLONG(st.wHour) * 3600 * kTicksPerSecond +
                            ULONGLONG(st.wMinute) * 60 * kTicksPerSecond +
                            ULONGLONG(st.wSecond) * kTicksPerSecond +
                            ULONGLONG(st.wMilliseconds) * kTicksPerMillisecond;
    *lpFileTime = to_filetime(ticks);
    return TRUE;
}

KAVPLAT_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (lpFileTime == nullptr || lpSystemTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG ticks = from_filetime(*lpFileTime);
    // Values with the top bit set are refused and the output is left untouched. Ticks below a
    // millisecond are dropped in the conversion, so a round trip can lose up to 9,999 ticks.
    if (ticks > 0x7FFFFFFFFFFFFFFFULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ticks_to_system_time(ticks, *lpSystemTime);
    return TRUE;
}

KAVPLAT_API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    if (lpFileTime1 == nullptr || lpFileTime2 == nullptr)
        return 0;
    const ULONGLONG a = from_filetime(*lpFileTime1);
    const ULONGLONG b = from_filetime(*lpFileTime2);
    return a < b ? -1 : (a > b ? 1 : 0);
}

KAVPLAT_API DWORD WINAPI GetTickCount(void) {
    if (auto fixed = kavplat::base::setting_dword_opt(u"FixedTickCount"))
        return *fixed;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock isn't moved by changes to the system time. The cast keeps the low 32
    // bits, so the count wraps to 0 after about 49.7 days.
    return DWORD(ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000);
}
