// Printer identifier and access to the per-user key in HKEY_CURRENT_USER.
//
// The key of a user's settings for a printer is the description's user registry root
// followed by the 32 hexadecimal digits of the printer's identifier "PRNID", which is
// made once (MD5 of the time and the printer's name) and kept in the printer data.
#ifndef KAV_KERNEL
#include "printer_data/current_user.h"

#include <cstring>
#include <string>

#include "byte_order.h"
#include "qdlib/md5_digest.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"

namespace {

constexpr char16_t kPrnIdValue[] = u"PRNID";
constexpr char16_t kUserSettingInfoValue[] = u"UserSettingInfo";
constexpr char16_t kStampsKey[] = u"Stamps";
constexpr char16_t kStampsOthersKey[] = u"Stamps\\Others";
constexpr char16_t kPaperMarginKey[] = u"Paper Margin";

// Names of values and subkeys that RegCopyAll copies: at most 260 characters.
constexpr DWORD kCopyNameLength = 260;
// The largest value LoadCurrentUserData copies into a caller's buffer.
constexpr DWORD kLoadLimit = 65535;

// FILETIME ticks (100 ns since 1601) at the start of 1970.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ull;

// Seconds since 1970 from the platform clock (which tests can stand still), as the
// 32-bit value the identifier is made of.
DWORD l_time32() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const long long seconds = ticks >= kUnixEpochTicks
                                  ? (long long)((ticks - kUnixEpochTicks) / 10000000ull)
                                  : -(long long)((kUnixEpochTicks - ticks + 9999999ull) / 10000000ull);
    return DWORD(seconds); // the low 32 bits, as a 32-bit time() keeps them
}

// The user registry root of the description as a new string (ddd_Free), or NULL.
LPWSTR l_userRoot(Finfo* handle) {
    if (handle == nullptr || handle->mainContext == nullptr)
        return nullptr;
    LPWSTR root = nullptr;
    if (ddd_GetRegistry(handle->mainContext, DDD_REGISTRY_USER, &root) != DDD_OK || root == nullptr) {
        if (root != nullptr)
            ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);
        return nullptr;
    }
    return root;
}

// The path of the per-user key [+ subkey] for an identifier, as a new string.
LPWSTR l_userKeyPath(Finfo* handle, const BYTE* prnid, LPCWSTR subkey) {
    LPWSTR root = l_userRoot(handle);
    if (root == nullptr)
        return nullptr;
    LPWSTR path = nullptr;
    if (!local_CreatePRNIDKey(root, prnid, subkey, &path))
        path = nullptr;
    ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);
    return path;
}

} // namespace

// ---- Printer identifier -------------------------------------------------------------

BOOL getPRNID(HANDLE hPrinter, LPBYTE prnid) {
    if (hPrinter == nullptr || prnid == nullptr)
        return FALSE;
    BYTE buffer[PRNID_SIZE] = {};
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD e =
        GetPrinterDataW(hPrinter, const_cast<LPWSTR>(kPrnIdValue), &type, buffer, sizeof buffer, &needed);
    if (e != ERROR_SUCCESS || needed != PRNID_SIZE)
        return FALSE;
    std::memcpy(prnid, buffer, PRNID_SIZE);
    return TRUE;
}

BOOL setPRNID(HANDLE hPrinter, const BYTE* prnid) {
    if (hPrinter == nullptr || prnid == nullptr)
        return FALSE;
    // An identifier once stored is never replaced.
    DWORD type = 0;
    DWORD needed = 0;
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(kPrnIdValue), &type, nullptr, 0, &needed) ==
        ERROR_MORE_DATA)
        return TRUE;
    BYTE copy[PRNID_SIZE];
    std::memcpy(copy, prnid, PRNID_SIZE);
    return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(kPrnIdValue), REG_BINARY, copy, PRNID_SIZE) ==
                   ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

BOOL CrUsrReg_QdzCreatePRNID(HANDLE hPrinter, LPBYTE prnid) {
    if (hPrinter == nullptr || prnid == nullptr)
        return FALSE;
    LPBYTE block = MyGetPrinter(hPrinter, 1);
    if (block == nullptr)
        return FALSE;
    const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(block);
    if (info->pName == nullptr) {
        qdlib_MemFree(block);
        return FALSE;
    }
    // The name lies in the block behind the structure: never read past the block.
    const SIZE_T blockSize = qdlib_MemSize(block);
    const auto* nameStart = reinterpret_cast<const BYTE*>(info->pName);
    if (nameStart < block || nameStart >= block + blockSize) {
        qdlib_MemFree(block);
        return FALSE;
    }
    const size_t limit = (block + blockSize - nameStart) / sizeof(WCHAR);
    const size_t length = qdlib_WideLength(info->pName, limit);

    const DWORD now = l_time32();
    BYTE timeBytes[4];
    kav_put_u32le(timeBytes, 0, now);
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, timeBytes, sizeof timeBytes);
    md5_append(&state, nameStart, length * sizeof(WCHAR));
    md5_finish(&state, prnid);
    qdlib_MemFree(block);
    return TRUE;
}

// ---- Key and value access -----------------------------------------------------------

BOOL local_CreatePRNIDKey(LPCWSTR root, const BYTE* prnid, LPCWSTR subkey, LPWSTR* path) {
    if (path == nullptr)
        return FALSE;
    *path = nullptr;
    if (root == nullptr || prnid == nullptr)
        return FALSE;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text(root);
    for (unsigned i = 0; i < PRNID_SIZE; ++i) {
        text += kHex[prnid[i] >> 4];
        text += kHex[prnid[i] & 0x0F];
    }
    // An empty subkey names the key itself (a trailing "\" would name no key).
    if (subkey != nullptr && subkey[0] != 0) {
        text += u'\\';
        text += subkey;
    }
    *path = qdlib_WideDup(text.c_str());
    return *path != nullptr ? TRUE : FALSE;
}

namespace {

// The stored identifier, made and stored first when the printer has none.
BOOL l_ensurePRNID(HANDLE hPrinter, LPBYTE prnid) {
    if (getPRNID(hPrinter, prnid))
        return TRUE;
    BYTE made[PRNID_SIZE] = {};
    if (!CrUsrReg_QdzCreatePRNID(hPrinter, made) || !setPRNID(hPrinter, made))
        return FALSE;
    // The key is named after the stored identifier: another process may have stored its
    // own first, and a stored value that is not 16 bytes is kept but cannot name a key.
    return getPRNID(hPrinter, prnid);
}

// The per-user key path [+ subkey]; `create` makes sure of the identifier first.
LPWSTR l_keyPathOf(HANDLE hPrinter, Finfo* handle, LPCWSTR subkey, BOOL create) {
    if (hPrinter == nullptr || handle == nullptr)
        return nullptr;
    BYTE prnid[PRNID_SIZE] = {};
    if (!(create ? l_ensurePRNID(hPrinter, prnid) : getPRNID(hPrinter, prnid)))
        return nullptr;
    return l_userKeyPath(handle, prnid, subkey);
}

} // namespace

BOOL OpenCurrentUser(HANDLE hPrinter, Finfo* handle, LPCWSTR subkey, PHKEY key) {
    if (key == nullptr)
        return FALSE;
    *key = nullptr;
    LPWSTR path = l_keyPathOf(hPrinter, handle, subkey, TRUE);
    if (path == nullptr)
        return FALSE;
    HKEY opened = nullptr;
    LONG e = RegOpenKeyW(HKEY_CURRENT_USER, path, &opened);
    if (e != ERROR_SUCCESS)
        e = RegCreateKeyW(HKEY_CURRENT_USER, path, &opened);
    qdlib_MemFree(path);
    if (e != ERROR_SUCCESS)
        return FALSE;
    *key = opened;
    return TRUE;
}

BOOL DeleteCurrentUser(HANDLE hPrinter, Finfo* handle, LPCWSTR subkey) {
    LPWSTR path = l_keyPathOf(hPrinter, handle, subkey, TRUE);
    if (path == nullptr)
        return FALSE;
    const LONG e = RegDeleteKeyW(HKEY_CURRENT_USER, path);
    qdlib_MemFree(path);
    return e == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL SaveCurrentUserData(HANDLE hPrinter, Finfo* handle, LPCVOID data, DWORD size, DWORD type, LPCWSTR subkey,
                         LPCWSTR valueName) {
    if (data == nullptr && size != 0)
        return FALSE;
    qdlib_Key key;
    if (!OpenCurrentUser(hPrinter, handle, subkey, key.out()))
        return FALSE;
    return RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size) ==
                   ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

int local_LoadCurrentUserData(HANDLE hPrinter, Finfo* handle, LPBYTE* data, LPDWORD size, DWORD type,
                              LPCWSTR subkey, LPCWSTR valueName) {
    if (data == nullptr || size == nullptr)
        return -1;
    *data = nullptr;
    *size = 0;
    if (hPrinter == nullptr || handle == nullptr)
        return -1;
    BYTE prnid[PRNID_SIZE] = {};
    if (!getPRNID(hPrinter, prnid))
        return 1;
    LPWSTR path = l_userKeyPath(handle, prnid, subkey);
    if (path == nullptr)
        return -1;
    qdlib_Key key;
    const LONG opened = RegOpenKeyW(HKEY_CURRENT_USER, path, key.out());
    qdlib_MemFree(path);
    if (opened != ERROR_SUCCESS) {
        key.release(); // a key that did not open is not closed
        return 1;
    }
    DWORD storedType = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &storedType, nullptr, &bytes) != ERROR_SUCCESS ||
        storedType != type)
        return 1;
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(bytes != 0 ? bytes : 1));
    if (block == nullptr)
        return -1;
    DWORD read = bytes;
    // The value may have changed since the size query: read only what the block holds.
    if (RegQueryValueExW(key.get(), valueName, nullptr, &storedType, block, &read) != ERROR_SUCCESS ||
        storedType != type || read > bytes) {
        qdlib_MemFree(block);
        return 1;
    }
    *data = block;
    *size = read;
    return 0;
}

int LoadCurrentUserData(HANDLE hPrinter, Finfo* handle, LPVOID buffer, DWORD capacity, DWORD type,
                        LPCWSTR subkey, LPCWSTR valueName) {
    if (buffer == nullptr)
        return -1;
    LPBYTE data = nullptr;
    DWORD size = 0;
    const int result = local_LoadCurrentUserData(hPrinter, handle, &data, &size, type, subkey, valueName);
    if (result != 0)
        return result;
    // A stored value larger than the caller's buffer is refused, not cut.
    const DWORD limit = capacity < kLoadLimit ? capacity : kLoadLimit;
    if (size > limit) {
        qdlib_MemFree(data);
        return 1;
    }
    std::memcpy(buffer, data, size);
    qdlib_MemFree(data);
    return 0;
}

BOOL GetCurrentUserStampKey(HANDLE hPrinter, Finfo* handle, LPWSTR* path, WORD kind) {
    if (path == nullptr)
        return FALSE;
    *path = nullptr;
    LPCWSTR subkey = nullptr;
    if (kind == CU_STAMP_KEY)
        subkey = kStampsKey;
    else if (kind == CU_STAMP_OTHERS_KEY)
        subkey = kStampsOthersKey;
    else
        return FALSE;
    *path = l_keyPathOf(hPrinter, handle, subkey, TRUE);
    return *path != nullptr ? TRUE : FALSE;
}

BOOL GetCurrentUserPpMgnKey(HANDLE hPrinter, Finfo* handle, LPWSTR* path) {
    if (path == nullptr)
        return FALSE;
    *path = l_keyPathOf(hPrinter, handle, kPaperMarginKey, TRUE);
    return *path != nullptr ? TRUE : FALSE;
}

int RegCopyAll(HKEY destination, HKEY source) {
    if (destination == nullptr || source == nullptr)
        return 0;
    WCHAR name[kCopyNameLength + 1];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kCopyNameLength + 1;
        const LONG e = RegEnumValueW(source, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS) // also a name longer than 260 characters: no silent gap
            return 0;
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExW(source, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
            return 0;
        auto* data = static_cast<LPBYTE>(qdlib_MemAlloc(bytes != 0 ? bytes : 1));
        if (data == nullptr)
            return 0;
        DWORD read = bytes;
        const LONG readError = RegQueryValueExW(source, name, nullptr, &type, data, &read);
        const LONG writeError =
            readError == ERROR_SUCCESS ? RegSetValueExW(destination, name, 0, type, data, read) : readError;
        qdlib_MemFree(data);
        // A copy that lost a value is no copy.
        if (writeError != ERROR_SUCCESS)
            return 0;
    }
    for (DWORD index = 0;; ++index) {
        const LONG e = RegEnumKeyW(source, index, name, kCopyNameLength + 1);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return 0;
        qdlib_Key created;
        if (RegCreateKeyW(destination, name, created.out()) != ERROR_SUCCESS) {
            created.release(); // a key that was not made is not closed
            return 0;
        }
        qdlib_Key opened;
        if (RegOpenKeyW(source, name, opened.out()) != ERROR_SUCCESS) {
            opened.release(); // a key that did not open is not closed
            return 0;
        }
        if (RegCopyAll(created.get(), opened.get()) == 0)
            return 0;
    }
    return 1;
}

BOOL CurrentUserSettingInfoRegCheck(HANDLE hPrinter, Finfo* handle) {
    BYTE prnid[PRNID_SIZE] = {};
    if (!getPRNID(hPrinter, prnid))
        return FALSE;
    BYTE buffer[USER_SETTING_INFO_SIZE];
    return LoadCurrentUserData(hPrinter, handle, buffer, sizeof buffer, REG_BINARY, nullptr,
                               kUserSettingInfoValue) == 0
               ? TRUE
               : FALSE;
}

#endif // KAV_KERNEL
