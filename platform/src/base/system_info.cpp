// Locale, user name and system version, answered from the machine settings.
#include <algorithm>
#include <string>

#include "base/base_internal.h"
#include "winapi/strings.h"
#include "winapi/system.h"

namespace {

constexpr LCID kUserLcid = 0x0409;
constexpr DWORD LOCALE_NOUSEROVERRIDE_ = 0x80000000;

// The machine has one locale: the defaults, the neutral locale (0) and its own id.
bool is_our_locale(LCID locale) {
    return locale == 0 || locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
           locale == kUserLcid;
}

// Copies text and its NUL into a caller buffer of `capacity` characters with the
// size-query rules of GetLocaleInfoW: capacity 0 answers the size needed.
int copy_with_size_query(const std::u16string& text, LPWSTR buffer, int capacity) {
    const int needed = static_cast<int>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return needed;
}

} // namespace

KAVPLAT_API int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!is_our_locale(Locale)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text;
    switch (LCType & ~LOCALE_NOUSEROVERRIDE_) {
        case LOCALE_ICOUNTRY: {
            text = kavplat::base::setting_string_opt(u"Country").value_or(u"1");
            // An empty country is how a machine with an unreadable locale is made.
            if (text.empty()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            break;
        }
        case LOCALE_IDATE: {
            // The short date order: "0" month-day-year, "1" day-month-year, "2"
            // year-month-day; "" makes it unreadable.
            text = kavplat::base::setting_string_opt(u"DateOrder").value_or(u"0");
            if (text.empty()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            break;
        }
        case LOCALE_ILANGUAGE:
            text = u"0409";
            break;
        case LOCALE_IDEFAULTANSICODEPAGE:
            text = kavplat::from_utf8(std::to_string(GetACP()));
            break;
        default:
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
    }
    return copy_with_size_query(text, lpLCData, cchData);
}

KAVPLAT_API LCID WINAPI GetUserDefaultLCID(void) {
    return kUserLcid;
}

KAVPLAT_API LANGID WINAPI GetUserDefaultLangID(void) {
    return LANGID(kUserLcid);
}

// *pcbBuffer counts characters, the NUL included, both ways.
KAVPLAT_API BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
    if (pcbBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = kavplat::process_user_name(u"kavuser");
    // An empty name stands for a user whose name cannot be read.
    if (name.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (lpBuffer == nullptr || *pcbBuffer < needed) {
        *pcbBuffer = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), lpBuffer);
    lpBuffer[name.size()] = 0;
    *pcbBuffer = needed;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
    if (lpVersionInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    using kavplat::base::setting_dword_or;
    lpVersionInformation->dwMajorVersion = setting_dword_or(u"OsMajor", 5);
    lpVersionInformation->dwMinorVersion = setting_dword_or(u"OsMinor", 1);
    lpVersionInformation->dwBuildNumber = setting_dword_or(u"OsBuild", 2600);
    lpVersionInformation->dwPlatformId = setting_dword_or(u"OsPlatform", VER_PLATFORM_WIN32_NT);
    std::fill(std::begin(lpVersionInformation->szCSDVersion), std::end(lpVersionInformation->szCSDVersion),
              0);
    return TRUE;
}
