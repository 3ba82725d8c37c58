// The machine-wide list of temporary files: one key per file below the root under
// HKEY_LOCAL_MACHINE, so that the next job deletes what an interrupted job left behind.
// The list is outside input: only files the library itself names are ever deleted.
#include <cstring>
#include <mutex>
#include <string>

#include "tempfiles/temp_files.h"

namespace {

// The root is process-wide and every job's start sets it; the lock keeps concurrent
// jobs from reading half a text.
std::mutex g_rootMutex;
WCHAR g_root[TFREG_ROOT_CHARS + 1] = TFREG_DEFAULT_ROOT;

// root + "TempFile\" (+ the path with every "\" as "/").
std::u16string l_listKey() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return std::u16string(g_root) + TFREG_SUBKEY;
}

std::u16string l_entryKey(LPCWSTR path) {
    std::u16string key = l_listKey();
    for (size_t i = 0; path[i] != 0; ++i)
        key += path[i] == u'\\' ? u'/' : path[i];
    return key;
}

// Whether the file of an entry is gone or held by a job (it cannot be opened for shared
// reading), else deletes it: true when the entry may go.
bool l_fileGoneOrDeleted(LPCWSTR path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(h);
    return drvio_file_delete(path) != FALSE;
}

} // namespace

int TFReg_SetRegRoot(LPCWSTR root) {
    if (root == nullptr)
        return -1;
    const size_t chars = std::char_traits<char16_t>::length(root);
    if (chars > TFREG_ROOT_CHARS)
        return -1;
    std::lock_guard<std::mutex> lock(g_rootMutex);
    std::memcpy(g_root, root, (chars + 1) * sizeof(WCHAR));
    return 0;
}

void TFReg_GetRegRoot(LPWSTR root) {
    if (root == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_rootMutex);
    std::memcpy(root, g_root, sizeof g_root);
}

int TFReg_Entry(LPCWSTR path) {
    if (path == nullptr)
        return -1;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, l_entryKey(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return -1;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR stamp[40];
    wsprintfW(stamp, u"[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond);
    const DWORD bytes = DWORD((std::char_traits<char16_t>::length(stamp) + 1) * sizeof(WCHAR));
    const LONG set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stamp), bytes);
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : -1;
}

int TFReg_Delete(LPCWSTR path) {
    if (path == nullptr)
        return -1;
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, l_entryKey(path).c_str()) == ERROR_SUCCESS ? 0 : -1;
}

namespace {

int l_walkList() {
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, l_listKey().c_str(), 0, KEY_ALL_ACCESS, &list) != ERROR_SUCCESS)
        return -1;
    int result = 0;
    DWORD index = 0;
    for (;;) {
        // Room for any path of the library; a longer name is none of its entries.
        constexpr DWORD kNameChars = 2 * MAX_PATH;
        WCHAR name[kNameChars + 1];
        DWORD nameChars = kNameChars + 1;
        const LONG e = RegEnumKeyExW(list, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (e != ERROR_SUCCESS) {
            result = -1;
            break;
        }
        WCHAR path[kNameChars + 1];
        for (DWORD i = 0; i <= nameChars; ++i)
            path[i] = name[i] == u'/' ? u'\\' : name[i];
        // An entry that names a file of someone else only loses its entry.
        if (drvio_tmpFileName_isOwn(path) && !l_fileGoneOrDeleted(path)) {
            ++index;
            continue;
        }
        if (RegDeleteKeyW(list, name) != ERROR_SUCCESS) {
            result = -1;
            break;
        }
        index = 0;
    }
    RegCloseKey(list);
    return result;
}

} // namespace

int TFReg_TryAllDelete() {
    const int result = l_walkList();
    // Files that a killed job made but had not listed, or whose entry a purge dropped
    // while the job held the file.
    tmpName_sweepLeftovers();
    return result;
}
