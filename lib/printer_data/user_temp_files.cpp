// The user-side temporary-file lists: registering a file for its window, and purging
// the entries whose file is gone or whose window went away while the file aged.
#include "printer_data/user_temp_files.h"

#include <atomic>
#include <cstring>
#include <span>

#include "byte_order.h"
#include "qdlib/qdlib.h"

namespace {

// Value names longer than this are not entries and are passed over.
constexpr DWORD kNameChars = 260;
// A window tree deeper than this is taken to end there.
constexpr int kMaxParentSteps = 1024;

HWND l_noParent(HWND) {
    return nullptr;
}
BOOL l_noWindow(HWND) {
    return FALSE;
}
LONG_PTR l_noInstance(HWND) {
    return 0;
}
constexpr RegFileWindowQueries kNoWindows = {l_noParent, l_noWindow, l_noInstance};
std::atomic<const RegFileWindowQueries*> g_windowQueries{&kNoWindows};

const RegFileWindowQueries& l_windows() {
    return *g_windowQueries.load();
}

struct TempEntry {
    WCHAR path[REGFILE_PATH_CHARS];
    DWORD window;
    DWORD instance;
};

// Reads one entry value; false when it is not exactly an entry's 532 bytes of binary
// data with a terminated path.
bool l_readEntry(HKEY key, LPCWSTR name, TempEntry& entry) {
    BYTE data[REGFILE_ENTRY_BYTES];
    DWORD type = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size != sizeof data)
        return false;
    bool terminated = false;
    for (DWORD i = 0; i < REGFILE_PATH_CHARS; ++i) {
        WORD c = 0;
        kav_get_u16le(data, 2 * i, &c);
        entry.path[i] = static_cast<WCHAR>(c);
        if (entry.path[i] == 0) {
            terminated = true;
            break;
        }
    }
    if (!terminated)
        return false;
    kav_get_u32le(data, REGFILE_WINDOW_OFFSET, &entry.window);
    kav_get_u32le(data, REGFILE_INSTANCE_OFFSET, &entry.instance);
    return true;
}

// Window and instance handles are kept in 4 bytes; they are compared at that width.
DWORD l_storedHandle(ULONG_PTR handle) {
    return static_cast<DWORD>(handle);
}

bool l_windowLives(const TempEntry& entry) {
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(entry.window));
    const RegFileWindowQueries& windows = l_windows();
    return window != nullptr && windows.isWindow(window) &&
           l_storedHandle(static_cast<ULONG_PTR>(windows.getInstance(window))) == entry.instance;
}

enum class FileState { Missing, Present, InUse };

// The file exists when it opens for shared reading; a file that someone holds without
// sharing it for reading exists too, and is in use.
FileState l_fileState(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? FileState::InUse : FileState::Missing;
    CloseHandle(file);
    return FileState::Present;
}

// Stores {path, window, instance} as an entry's bytes.
void l_encodeEntry(BYTE* data, LPCWSTR path, size_t pathChars, DWORD window, DWORD instance) {
    const std::span<BYTE> entry(data, REGFILE_ENTRY_BYTES);
    std::memset(data, 0, REGFILE_ENTRY_BYTES);
    for (size_t i = 0; i < pathChars; ++i)
        kav_put_u16le(entry, 2 * i, path[i]);
    kav_put_u32le(entry, REGFILE_WINDOW_OFFSET, window);
    kav_put_u32le(entry, REGFILE_INSTANCE_OFFSET, instance);
}

// True when the list already holds this path (without case) for this window and
// instance.
bool l_isListed(HKEY key, LPCWSTR path, DWORD window, DWORD instance) {
    for (DWORD index = 0;; ++index) {
        WCHAR name[kNameChars + 1];
        DWORD nameChars = kNameChars + 1;
        const LONG result = RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return false;
        TempEntry entry;
        if (_IsDFaxInfoEntry(name) && l_readEntry(key, name, entry) && entry.window == window &&
            entry.instance == instance && lstrcmpiW(entry.path, path) == 0)
            return true;
    }
}

} // namespace

BOOL _IsDFaxInfoEntry(LPCWSTR valueName) {
    constexpr WCHAR kPrefix[] = REGFILE_ENTRY_PREFIX;
    return valueName != nullptr &&
                   qdlib_HasPrefixNoCase(valueName, kPrefix, sizeof kPrefix / sizeof(WCHAR) - 1)
               ? TRUE
               : FALSE;
}

BOOL _IsThereFile(LPCWSTR path) {
    return path != nullptr && l_fileState(path) == FileState::Present ? TRUE : FALSE;
}

BOOL _RegTempFile_IsOwnFile(LPCWSTR path) {
    if (path == nullptr)
        return FALSE;
    WCHAR folder[MAX_PATH + 1];
    const DWORD folderChars = GetTempPathW(MAX_PATH + 1, folder);
    if (folderChars == 0 || folderChars > MAX_PATH || folder[folderChars - 1] != u'\\')
        return FALSE;
    if (!qdlib_HasPrefixNoCase(path, folder, folderChars))
        return FALSE;
    return qdlib_IsTempFileName(path + folderChars, REGFILE_TEMP_PREFIX);
}

LONG _RegTempFile_TryAllDelete(LPCWSTR keyPath) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyW(HKEY_CURRENT_USER, keyPath, &key);
    if (opened != ERROR_SUCCESS)
        return opened;
    DWORD index = 0;
    for (;;) {
        WCHAR name[kNameChars + 1];
        DWORD nameChars = kNameChars + 1;
        const LONG result = RegEnumValueW(key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        TempEntry entry;
        if (!_IsDFaxInfoEntry(name) || !l_readEntry(key, name, entry)) {
            ++index;
            continue;
        }
        const FileState file = l_fileState(entry.path);
        const bool keep =
            file == FileState::InUse ||
            (file == FileState::Present &&
             (l_windowLives(entry) || !qdlib_isFilePassage(entry.path, REGFILE_MAX_AGE_SECONDS)));
        if (keep) {
            ++index;
            continue;
        }
        // The list is outside input: only a file the library made is deleted. One that
        // cannot be deleted now (held open) keeps its entry for a later purge.
        if (file == FileState::Present && _RegTempFile_IsOwnFile(entry.path) && !DeleteFileW(entry.path) &&
            GetLastError() != ERROR_FILE_NOT_FOUND) {
            ++index;
            continue;
        }
        // Values move up when one goes: the walk starts again from the first.
        if (RegDeleteValueW(key, name) == ERROR_SUCCESS)
            index = 0;
        else
            ++index;
    }
    return RegCloseKey(key);
}

LONG _RegTempFile_Add(LPCWSTR path, HWND window, LONG_PTR instance) {
    if (path == nullptr)
        return ERROR_INVALID_PARAMETER;
    size_t pathChars = 0;
    while (pathChars < REGFILE_PATH_CHARS && path[pathChars] != 0)
        ++pathChars;
    if (pathChars >= REGFILE_PATH_CHARS)
        return ERROR_INVALID_PARAMETER;
    const DWORD storedWindow = l_storedHandle(reinterpret_cast<ULONG_PTR>(window));
    const DWORD storedInstance = l_storedHandle(static_cast<ULONG_PTR>(instance));

    HKEY key = nullptr;
    const LONG created = RegCreateKeyW(HKEY_CURRENT_USER, REGFILE_TEMP_KEY, &key);
    if (created != ERROR_SUCCESS)
        return created;
    if (l_isListed(key, path, storedWindow, storedInstance)) {
        RegCloseKey(key);
        return ERROR_SUCCESS;
    }
    // The lowest number without a value.
    WCHAR name[kNameChars + 1];
    DWORD number = 1;
    for (;; ++number) {
        wsprintfW(name, u"%s%lu", REGFILE_ENTRY_PREFIX, number);
        if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
            break;
        if (number == 0xFFFFFFFFu) {
            RegCloseKey(key);
            return ERROR_NO_MORE_ITEMS;
        }
    }
    BYTE data[REGFILE_ENTRY_BYTES];
    l_encodeEntry(data, path, pathChars, storedWindow, storedInstance);
    const LONG written = RegSetValueExW(key, name, 0, REG_BINARY, data, sizeof data);
    RegCloseKey(key);
    return written;
}

LONG RegFile_SetTmpFile(HWND window, LPCWSTR path, DWORD) {
    _RegTempFile_TryAllDelete(REGFILE_TEMP_KEY);
    _RegTempFile_TryAllDelete(REGFILE_OLD_TEMP_KEY);
    const RegFileWindowQueries& windows = l_windows();
    HWND top = window;
    for (int step = 0; top != nullptr && step < kMaxParentSteps; ++step) {
        HWND parent = windows.getParent(top);
        if (parent == nullptr)
            break;
        top = parent;
    }
    const LONG_PTR instance = top != nullptr ? windows.getInstance(top) : 0;
    return _RegTempFile_Add(path, top, instance);
}

LONG RegFile_DeleteTmpFile() {
    _RegTempFile_TryAllDelete(REGFILE_TEMP_KEY);
    return _RegTempFile_TryAllDelete(REGFILE_OLD_TEMP_KEY);
}

void RegFile_SetWindowQueriesForTest(const RegFileWindowQueries* queries) {
    g_windowQueries.store(queries != nullptr ? queries : &kNoWindows);
}
