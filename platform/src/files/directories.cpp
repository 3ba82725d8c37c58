// The machine's fixed folders and temporary file names.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

// Windows convention: the length without the NUL when the text fits, else the size
// needed with the NUL (and nothing written).
DWORD copy_folder(std::u16string_view text, LPWSTR buffer, DWORD size) {
    if (!buffer || size <= text.size())
        return DWORD(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

std::u16string hex(UINT value) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out;
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value);
    return out;
}

// Where uUnique 0 starts looking, varied per call as the tick count varies on Windows.
std::atomic<UINT> g_tempCounter{UINT(::time(nullptr) ^ ::getpid())};

// The process's current directory: a spooler process starts in the system directory.
std::mutex g_currentMutex;
std::u16string& g_currentDirectory = *new std::u16string(u"C:\\Windows\\System32");

} // namespace

KAVPLAT_API DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    return copy_folder(g_currentDirectory, lpBuffer, nBufferLength);
}

// Any existing folder of the machine; kept as given, without a trailing separator
// (unless it is a drive's root).
KAVPLAT_API BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
    std::string host;
    if (!map_file_name(lpPathName, host))
        return FALSE;
    const Presence p = probe(host);
    if (p != Presence::Directory) {
        SetLastError(p == Presence::File ? ERROR_DIRECTORY : missing_error(p));
        return FALSE;
    }
    std::u16string path(lpPathName);
    while (path.size() > 3 && is_separator(path.back()))
        path.pop_back();
    if (path.size() >= MAX_PATH - 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_currentDirectory = path;
    return TRUE;
}

KAVPLAT_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return copy_folder(u"C:\\Windows\\System32", lpBuffer, uSize);
}

KAVPLAT_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return copy_folder(u"C:\\Windows", lpBuffer, uSize);
}

KAVPLAT_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return copy_folder(u"C:\\Windows\\Temp\\", lpBuffer, nBufferLength);
}

// "<path>\<prefix up to 3 characters><hex number>.TMP". With uUnique 0 a new empty file
// of a number not in use is created; otherwise only the name is made.
KAVPLAT_API UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                         LPWSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string_view dir(lpPathName);
    std::u16string base(dir);
    if (!base.empty() && !is_separator(base.back()))
        base += u'\\';
    std::u16string_view prefix = wview(lpPrefixString);
    base += prefix.substr(0, 3);
    // The caller's buffer is MAX_PATH characters; the longest name must fit it.
    if (base.size() + 4 + 4 >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    auto make = [&](UINT number) { return base + hex(number) + u".TMP"; };
    auto deliver = [&](const std::u16string& name, UINT number) {
        std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return number;
    };

    uUnique &= 0xFFFF;
    if (uUnique != 0)
        return deliver(make(uUnique), uUnique);

    UINT start = g_tempCounter.fetch_add(1);
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT number = (start + i) & 0xFFFF;
        if (number == 0)
            continue;
        std::u16string name = make(number);
        HANDLE h =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            g_tempCounter.store(number + 1);
            SetLastError(ERROR_SUCCESS);
            return deliver(name, number);
        }
        DWORD error = GetLastError();
        // Taken by a file, or by a folder of that name: try the next. A folder that
        // refuses new files ends the search.
        bool taken =
            error == ERROR_FILE_EXISTS ||
            (error == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!taken) {
            SetLastError(error);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
