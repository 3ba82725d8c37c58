// Small system helpers: decimal text, block sizes, the user name, file age and the
// system-version code.
#include <climits>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

constexpr WCHAR kWinlogonKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";
constexpr WCHAR kDefaultUserNameValue[] = u"DefaultUserName";
constexpr WCHAR kUnknownUser[] = u"UnknownUser";
// A stored default user name longer than this is not read at all.
constexpr DWORD kMaxStoredNameBytes = 64 * 1024;

constexpr ULONGLONG kTicksPerSecond = 10000000; // FILETIME ticks are 100 ns

bool l_isLowSurrogate(WCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Copies text (of `length` characters) into a buffer of `size` characters, cut so
// that the NUL fits and no surrogate pair is split.
void l_copyCut(LPWSTR buffer, DWORD size, LPCWSTR text, DWORD length) {
    // size must be at least 1, because size - 1 would wrap round on 0; both callers' public entry
    // points turn size 0 away first.
    DWORD n = length < size - 1 ? length : size - 1;
    // Looks at the first character left out: when it is a low surrogate, its high half would be
    // the last one kept, so that one is dropped too. With size 4 and a text of 5 characters whose
    // pair lies at 2 and 3, n starts at 3 and falls to 2.
    if (n > 0 && n < length && l_isLowSurrogate(text[n]))
        --n;
    for (DWORD i = 0; i < n; ++i)
        buffer[i] = text[i];
    buffer[n] = 0;
}

bool l_isSystemAccount(LPCWSTR name) {
    return lstrcmpW(name, u"System") == 0 || lstrcmpW(name, u"SYSTEM") == 0;
}

// The Winlogon default user name into the buffer; false when it cannot be read or is
// empty. The stored value may lack its NUL or be longer than the buffer: it is read
// whole into a block of its own and cut to the buffer.
bool l_getDefaultUserName(LPWSTR buffer, DWORD size) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query passes no buffer and so yields just the type and the byte count by which the
    // block is sized.
    if (RegQueryValueExW(key, kDefaultUserNameValue, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes <= kMaxStoredNameBytes) {
        auto* value = static_cast<LPWSTR>(qdlib_MemAlloc(bytes + sizeof(WCHAR)));
        if (value != nullptr) {
            DWORD got = bytes;
            // The value may change between the two queries; got is checked against bytes so that
            // the NUL written next stays inside the block.
            if (RegQueryValueExW(key, kDefaultUserNameValue, nullptr, &type, reinterpret_cast<LPBYTE>(value),
                                 &got) == ERROR_SUCCESS &&
                got <= bytes) {
                // An odd trailing byte is dropped: 7 bytes give length 3. The count may include a
                // stored NUL, so lstrlenW then measures the text itself.
                DWORD length = got / sizeof(WCHAR);
                value[length] = 0;
                length = static_cast<DWORD>(lstrlenW(value));
                if (length > 0) {
                    l_copyCut(buffer, size, value, length);
                    ok = true;
                }
            }
            qdlib_MemFree(value);
        }
    }
    RegCloseKey(key);
    return ok;
}

} // namespace

int qdLib_atoi(LPCWSTR text) {
    if (text == nullptr)
        return 0;
    while (*text == u' ' || *text == u'\t')
        ++text;
    bool negative = false;
    if (*text == u'-' || *text == u'+') {
        negative = *text == u'-';
        ++text;
    }
    long long value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + (*text - u'0');
        // The cap is one above INT_MAX so that a negative number can still reach INT_MIN:
        // "-2147483648" stops at 2147483648 and is negated, while the same digits without the sign
        // are brought down to INT_MAX below. Capping at each digit also keeps value from
        // overflowing on long input.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturate, keep reading digits
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

SIZE_T qdLib_GetGlobalSize(LPCVOID block) {
    return qdlib_MemSize(block);
}

void qdLib_GetUserName(LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0)
        return;
    DWORD length = size;
    // A failed call, for example on a buffer too small for the name, goes the same way as a system
    // account: the buffer is filled anew with the Winlogon name or the fixed text, each cut to
    // size.
    if (GetUserNameW(buffer, &length)) {
        if (!l_isSystemAccount(buffer))
            return;
    }
    if (!l_getDefaultUserName(buffer, size))
        l_copyCut(buffer, size, kUnknownUser, static_cast<DWORD>(lstrlenW(kUnknownUser)));
}

void qdLib_GetJobUserName(LPWSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0)
        return;
    DWORD length = size;
    // The comparison is case-sensitive, so a user called "System" is kept here, unlike in
    // qdLib_GetUserName.
    if (GetUserNameW(buffer, &length) && lstrcmpW(buffer, u"SYSTEM") != 0)
        return;
    if (!l_getDefaultUserName(buffer, size))
        buffer[0] = 0;
}

BOOL qdlib_isFilePassage(LPCWSTR path, DWORD seconds) {
    if (path == nullptr)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return FALSE;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FALSE;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime;
    const ULONGLONG present = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // A file written in the future has not aged at all.
    if (present < written)
        return FALSE;
    // The product is formed in 64 bits, as 430 seconds already make 4300000000 ticks, more than a
    // DWORD holds.
    return present - written >= static_cast<ULONGLONG>(seconds) * kTicksPerSecond ? TRUE : FALSE;
}

int osVer_GetOS(LPWORD osCode) {
    if (osCode == nullptr)
        return -1;
#ifdef KAV_KERNEL
    // The graphics library answers a fixed system.
    *osCode = QDLIB_OS_NT_4;
    return 1;
#else
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info))
        return -1;
    // A platform that is neither of the two below keeps code 0, which is stored with the result 1
    // all the same.
    WORD code = 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if ((info.dwMajorVersion == 4 && info.dwMinorVersion != 0) || info.dwMajorVersion > 4)
            code = QDLIB_OS_9X_LATER;
        else if (info.dwMajorVersion == 4)
            code = QDLIB_OS_9X_40;
        else
            code = QDLIB_OS_9X_OLD;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // Major versions above 4 share one code: 5.1, 6.0 and 10.0 all give QDLIB_OS_NT_5.
        if (info.dwMajorVersion == 4)
            code = QDLIB_OS_NT_4;
        else if (info.dwMajorVersion > 4)
            code = QDLIB_OS_NT_5;
        else
            code = QDLIB_OS_NT_OLD;
    }
    *osCode = code;
    return 1;
#endif
}

int osVer_IsAvaliableICM(LPWORD out) {
    if (out == nullptr)
        return -1;
    WORD code = 0;
    if (osVer_GetOS(&code) != 1)
        return -1;
    switch (code) {
        case QDLIB_OS_9X_OLD:
        case QDLIB_OS_9X_40:
        case QDLIB_OS_NT_OLD:
        case QDLIB_OS_NT_4:
            *out = 0;
            return 0;
        default:
            *out = 0x200;
            return 1;
    }
}

namespace {

WCHAR l_foldAscii(WCHAR c) {
    // Folds ASCII letters only, so the comparisons built on it do not depend on the locale.
    return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

bool l_isHexDigit(WCHAR c) {
    return (c >= u'0' && c <= u'9') || (l_foldAscii(c) >= u'A' && l_foldAscii(c) <= u'F');
}

} // namespace

BOOL qdlib_HasPrefixNoCase(LPCWSTR text, LPCWSTR prefix, size_t prefixChars) {
    if (text == nullptr || prefix == nullptr)
        return FALSE;
    // The NUL test comes first, so a text shorter than the prefix is not read past its end. prefix
    // itself must hold at least prefixChars characters; a count of 0 matches.
    for (size_t i = 0; i < prefixChars; ++i)
        if (text[i] == 0 || l_foldAscii(text[i]) != l_foldAscii(prefix[i]))
            return FALSE;
    return TRUE;
}

BOOL qdlib_IsTempFileName(LPCWSTR name, LPCWSTR prefix) {
    if (name == nullptr || prefix == nullptr)
        return FALSE;
    size_t prefixChars = 0;
    while (prefix[prefixChars] != 0)
        ++prefixChars;
    if (!qdlib_HasPrefixNoCase(name, prefix, prefixChars))
        return FALSE;
    name += prefixChars;
    size_t digits = 0;
    // Counts up to 5 digits, one more than allowed, to tell a longer run from one of 4. With the
    // prefix "ab", "ab1F.tmp" has 2 digits and passes, while "ab12345.tmp" reaches 5 and fails.
    while (digits < 5 && l_isHexDigit(name[digits]))
        ++digits;
    if (digits < 1 || digits > 4)
        return FALSE;
    name += digits;
    constexpr WCHAR kExtension[] = u".TMP";
    constexpr size_t kExtensionChars = sizeof kExtension / sizeof(WCHAR) - 1;
    // The NUL has to follow at once, so "ab1F.TMPX" is refused.
    return qdlib_HasPrefixNoCase(name, kExtension, kExtensionChars) && name[kExtensionChars] == 0 ? TRUE
                                                                                                  : FALSE;
}
