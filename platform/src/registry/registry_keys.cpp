// The Reg* calls: key handles and Windows semantics (results, size queries, rights)
// over the store of registry_store.cpp. Like on Windows, the Reg* calls return their
// error and leave the thread's last error alone.
#include <cstring>
#include <optional>
#include <unordered_map>

#include "byte_order.h"
#include "registry/registry_internal.h"
#include "winapi/registry.h"

namespace kavplat::registry {
namespace {

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
// The rights that change a key: its values, subkeys, links, the key itself and its
// security.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | 0x00040000 | 0x00080000;

// An open key: which key of which machine, with the rights it was opened with, and
// whether it lies in HKEY_LOCAL_MACHINE. A handle of another machine root than the
// current one is not valid there.
struct KeyObject {
    int64_t id;
    REGSAM access;
    std::string root;
    bool machine;
};

// Our key handles are 2 modulo 4 and below 2^31, so that no file handle (a multiple
// of 4) is ever taken for a key and a handle fits a 32-bit slot.
constexpr uintptr_t kFirstKeyHandle = 0x40000002;
constexpr uintptr_t kKeyHandleLimit = 0x7FFFFFF0;

std::unordered_map<uintptr_t, KeyObject>& g_keys = *new std::unordered_map<uintptr_t, KeyObject>;
uintptr_t g_nextKey = kFirstKeyHandle;

bool is_predefined(HKEY h) {
    return reinterpret_cast<uintptr_t>(h) - reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT) <= 6;
}

// What a call works on, once the handle is checked. For HKEY_CURRENT_USER the id is
// known only inside the transaction: the hive of `user`.
struct Target {
    int64_t id = kNoKey;
    REGSAM access = 0;
    const KeyObject* object = nullptr; // NULL for a hive
    bool currentUser = false;
    bool machine = false; // a key of HKEY_LOCAL_MACHINE
    std::u16string user;
};

REGSAM normalize_access(REGSAM sam) {
    if (sam & (GENERIC_ALL | kMaximumAllowed))
        sam |= KEY_ALL_ACCESS;
    if (sam & GENERIC_READ)
        sam |= KEY_READ;
    if (sam & GENERIC_WRITE)
        sam |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE)
        sam |= KEY_EXECUTE;
    return sam & KEY_ALL_ACCESS;
}

// The handle part of a check, before the call's transaction (the user's name comes
// from the settings cache, which may read the database in a transaction of its own).
// HKEY_LOCAL_MACHINE is read by everybody and written by administrators (and the
// spooler's service), as its keys' security says on Windows.
LONG lookup(HKEY h, bool mayWriteMachine, Target& t) {
    if (h == HKEY_LOCAL_MACHINE) {
        t.id = kLocalMachineId;
        t.access = mayWriteMachine ? KEY_ALL_ACCESS : KEY_READ;
        t.machine = true;
        return ERROR_SUCCESS;
    }
    if (h == HKEY_CURRENT_USER) {
        t.currentUser = true;
        t.user = current_user_name();
        t.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (h == HKEY_CLASSES_ROOT || h == HKEY_USERS)
        return ERROR_FILE_NOT_FOUND; // hives this machine does not keep
    if (is_predefined(h))
        return ERROR_INVALID_HANDLE;
    auto it = g_keys.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_keys.end())
        return ERROR_INVALID_HANDLE;
    t.id = it->second.id;
    t.access = it->second.access;
    t.object = &it->second;
    t.machine = it->second.machine;
    return ERROR_SUCCESS;
}

// The rights a new handle of a key gets: those asked for, where the caller holds them.
// A caller who may not write HKEY_LOCAL_MACHINE is refused a handle of one of its keys
// that asks for a right to change it (ERROR_ACCESS_DENIED), and gets only the reading
// rights for MAXIMUM_ALLOWED, as the Windows access check answers.
LONG granted_access(const Target& parent, bool mayWriteMachine, REGSAM desired, REGSAM& granted) {
    granted = normalize_access(desired);
    if (!parent.machine || mayWriteMachine)
        return ERROR_SUCCESS;
    if (desired & (GENERIC_ALL | kMaximumAllowed)) {
        granted &= ~kWriteRights;
        return ERROR_SUCCESS;
    }
    return (granted & kWriteRights) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The database part, inside the transaction: the handle belongs to this machine and
// its key still exists. The current user's hive is looked up, and made by a write
// (a read of a user without one sees an empty hive).
LONG check(Target& t, bool write, uint64_t now) {
    if (t.currentUser)
        return user_hive(t.user, write, now, t.id);
    if (t.object && t.object->root != connection_root())
        return ERROR_INVALID_HANDLE;
    LONG e;
    if (!key_exists(t.id, e))
        return e != ERROR_SUCCESS ? e : ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

// `access` as granted_access gave it.
LONG new_handle(int64_t id, REGSAM access, bool machine, PHKEY result) {
    for (uintptr_t tries = 0; tries < (kKeyHandleLimit - kFirstKeyHandle) / 4; ++tries) {
        uintptr_t h = g_nextKey;
        g_nextKey = g_nextKey + 4 >= kKeyHandleLimit ? kFirstKeyHandle : g_nextKey + 4;
        if (g_keys.find(h) == g_keys.end()) {
            g_keys.emplace(h, KeyObject{id, access, connection_root(), machine});
            *result = reinterpret_cast<HKEY>(h);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NOT_ENOUGH_MEMORY;
}

// The start of a call that hands out a key handle: the result cleared, the path of
// the subkey split.
LONG start_open(LPCWSTR lpSubKey, PHKEY phkResult, std::vector<std::u16string_view>& parts) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return split_path(wview(lpSubKey), parts);
}

// Copies a name into a caller's buffer of `capacity` characters (NUL included).
bool copy_name(const std::u16string& name, LPWSTR buffer, DWORD capacity) {
    if (name.size() >= capacity)
        return false;
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = u'\0';
    return true;
}

void store_filetime(uint64_t ticks, LPFILETIME ft) {
    if (ft) {
        ft->dwLowDateTime = DWORD(ticks);
        ft->dwHighDateTime = DWORD(ticks >> 32);
    }
}

// The empty class every key has here.
LONG empty_class(LPWSTR lpClass, LPDWORD lpcchClass) {
    if (lpClass) {
        if (!lpcchClass)
            return ERROR_INVALID_PARAMETER;
        if (*lpcchClass < 1)
            return ERROR_MORE_DATA;
        lpClass[0] = u'\0';
    }
    if (lpcchClass)
        *lpcchClass = 0;
    return ERROR_SUCCESS;
}

// A value's type and data into a caller's buffers. A data buffer too small gives
// ERROR_MORE_DATA with the needed size; no buffer gives the size alone.
LONG copy_data(const StoredValue& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType)
        *lpType = v.type;
    const DWORD size = DWORD(v.data.size());
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size)
            std::memcpy(lpData, v.data.data(), size);
    }
    if (lpcbData)
        *lpcbData = size;
    return ERROR_SUCCESS;
}

// One Reg* call on a key handle: the registry lock, the handle checked, then the
// transaction opened and the key checked in it, then the rights. status() is the
// first failure of these; a handle that fails its check opens no transaction.
class KeyCall {
public:
    // `rights`: the handle needs at least one of them (0: none needed). A write call
    // gives the time (read before the lock) that a user's new hive is stamped with.
    KeyCall(HKEY h, bool write, REGSAM rights, uint64_t now = 0)
        : mayWriteMachine_(h == HKEY_CURRENT_USER || may_write_machine()), lock_(registry_mutex()) {
        if ((status_ = lookup(h, mayWriteMachine_, target_)) != ERROR_SUCCESS)
            return;
        txn_.emplace(write);
        if ((status_ = txn_->status()) != ERROR_SUCCESS ||
            (status_ = check(target_, write, now)) != ERROR_SUCCESS)
            return;
        if (rights && !(target_.access & rights))
            status_ = ERROR_ACCESS_DENIED;
    }
    KeyCall(const KeyCall&) = delete;
    KeyCall& operator=(const KeyCall&) = delete;

    LONG status() const { return status_; }
    const Target& target() const { return target_; }
    int64_t id() const { return target_.id; }
    LONG commit() { return txn_->commit(); }
    // The rights a handle of a key below the call's key gets; see granted_access.
    LONG grant(REGSAM desired, REGSAM& granted) const {
        return granted_access(target_, mayWriteMachine_, desired, granted);
    }

private:
    // Read before the lock: the user's rights come from the settings cache.
    const bool mayWriteMachine_;
    std::lock_guard<std::mutex> lock_;
    Target target_;
    std::optional<Transaction> txn_;
    LONG status_ = ERROR_SUCCESS;
};

} // namespace

LONG key_values(HKEY hKey, std::vector<StoredValue>& values) {
    values.clear();
    KeyCall call(hKey, false, KEY_QUERY_VALUE);
    const LONG e = call.status();
    if (e != ERROR_SUCCESS || call.id() == kEmptyHive) // a user without a hive has none
        return e;
    return all_values(call.id(), values);
}

LONG key_value(HKEY hKey, const char16_t* name, StoredValue& value) {
    KeyCall call(hKey, false, KEY_QUERY_VALUE);
    const LONG e = call.status();
    return e != ERROR_SUCCESS ? e : get_value(call.id(), wview(name), value);
}

LONG put_values(HKEY hKey, const std::vector<StoredValue>& values) {
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, KEY_SET_VALUE, now);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    for (const StoredValue& v : values)
        if ((e = put_value(call.id(), v.name, v.type, v.data.data(), v.data.size(), now)) != ERROR_SUCCESS)
            return e;
    return call.commit();
}

LONG read_paths(HKEY root, const std::function<LONG(const PathRead& read)>& reads) {
    KeyCall call(root, false, 0);
    if (LONG e = call.status(); e != ERROR_SUCCESS)
        return e;
    const PathRead read = [&call](std::u16string_view path, const char16_t* name,
                                  std::vector<StoredValue>& values, size_t& levels) {
        values.clear();
        levels = 0;
        std::vector<std::u16string_view> parts;
        LONG e = split_path(path, parts);
        if (e != ERROR_SUCCESS)
            return e;
        // Level by level, so that the caller learns where the path ends.
        int64_t id = call.id();
        for (std::u16string_view part : parts) {
            const std::vector<std::u16string_view> one = {part};
            if ((e = find_key(id, one, id)) != ERROR_SUCCESS)
                return e;
            ++levels;
        }
        if (name == nullptr)
            return all_values(id, values);
        values.emplace_back();
        if ((e = get_value(id, wview(name), values.back())) != ERROR_SUCCESS)
            values.clear();
        return e;
    };
    return reads(read);
}

} // namespace kavplat::registry

using namespace kavplat;
using namespace kavplat::registry;

KAVPLAT_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                      PHKEY phkResult) {
    (void)ulOptions;
    std::vector<std::u16string_view> parts;
    LONG e = start_open(lpSubKey, phkResult, parts);
    if (e != ERROR_SUCCESS)
        return e;
    // A handle on the current user's hive itself needs the hive: that open makes it
    // (in a write transaction of its own) when the user has none yet.
    const bool needsHive = hKey == HKEY_CURRENT_USER && parts.empty();
    const uint64_t now = needsHive ? now_ticks() : 0;
    KeyCall call(hKey, needsHive, 0, now);
    if ((e = call.status()) != ERROR_SUCCESS)
        return e;
    int64_t id = kNoKey;
    REGSAM granted = 0;
    if ((e = find_key(call.id(), parts, id)) != ERROR_SUCCESS ||
        (e = call.grant(samDesired, granted)) != ERROR_SUCCESS ||
        (needsHive && (e = call.commit()) != ERROR_SUCCESS))
        return e;
    return new_handle(id, granted, call.target().machine, phkResult);
}

// As on Windows, an empty subkey gives back the handle passed in, and the key is opened
// with the most rights the caller holds.
KAVPLAT_API LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    if (lpSubKey && *lpSubKey)
        return RegOpenKeyExW(hKey, lpSubKey, 0, kMaximumAllowed, phkResult);
    *phkResult = nullptr;
    KeyCall call(hKey, false, 0);
    if (LONG e = call.status(); e != ERROR_SUCCESS)
        return e;
    *phkResult = hKey;
    return ERROR_SUCCESS;
}

// Creating a level needs KEY_CREATE_SUB_KEY on the handle; opening levels that exist
// does not. REG_OPTION_VOLATILE keys are kept like the others.
KAVPLAT_API LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                        LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)lpClass;
    (void)dwOptions;
    (void)lpSecurityAttributes;
    std::vector<std::u16string_view> parts;
    LONG e = start_open(lpSubKey, phkResult, parts);
    if (e != ERROR_SUCCESS)
        return e;
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, 0, now);
    if ((e = call.status()) != ERROR_SUCCESS)
        return e;
    int64_t id = kNoKey;
    bool created = false;
    REGSAM granted = 0;
    e = create_key(call.id(), parts, now, (call.target().access & KEY_CREATE_SUB_KEY) != 0, id, created);
    if (e != ERROR_SUCCESS || (e = call.grant(samDesired, granted)) != ERROR_SUCCESS ||
        (e = call.commit()) != ERROR_SUCCESS)
        return e;
    if ((e = new_handle(id, granted, call.target().machine, phkResult)) != ERROR_SUCCESS)
        return e;
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

KAVPLAT_API LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    if (!lpSubKey || !*lpSubKey)
        return RegOpenKeyW(hKey, lpSubKey, phkResult);
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed, nullptr,
                           phkResult, nullptr);
}

KAVPLAT_API LONG WINAPI RegCloseKey(HKEY hKey) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    if (is_predefined(hKey))
        return ERROR_SUCCESS;
    return g_keys.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

KAVPLAT_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    KeyCall call(hKey, false, KEY_QUERY_VALUE);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    StoredValue v;
    if ((e = get_value(call.id(), wview(lpValueName), v)) != ERROR_SUCCESS)
        return e;
    return copy_data(v, lpType, lpData, lpcbData);
}

KAVPLAT_API LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData) {
    (void)Reserved;
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, KEY_SET_VALUE, now);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = put_value(call.id(), wview(lpValueName), dwType, lpData, cbData, now)) != ERROR_SUCCESS)
        return e;
    return call.commit();
}

namespace kavplat {

LONG registry_take_number(HKEY hKey, const char16_t* name, DWORD first, DWORD last, DWORD& taken) {
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, KEY_SET_VALUE, now);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    StoredValue v;
    e = get_value(call.id(), name, v);
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        return e;
    taken = first;
    if (e == ERROR_SUCCESS && v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t stored = 0;
        kav_get_u32le(std::span(reinterpret_cast<const uint8_t*>(v.data.data()), 4), 0, &stored);
        if (stored >= first && stored <= last)
            taken = stored;
    }
    uint8_t next[4];
    kav_put_u32le(next, 0, taken == last ? first : taken + 1);
    if ((e = put_value(call.id(), name, REG_DWORD, next, sizeof next, now)) != ERROR_SUCCESS)
        return e;
    return call.commit();
}

} // namespace kavplat

KAVPLAT_API LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, KEY_SET_VALUE, now);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    if ((e = delete_value(call.id(), wview(lpValueName), now)) != ERROR_SUCCESS)
        return e;
    return call.commit();
}

// Deleting is a write: the handle needs a write right (or DELETE). "" deletes the key
// of the handle itself.
KAVPLAT_API LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string_view> parts;
    LONG e = split_path(lpSubKey, parts);
    if (e != ERROR_SUCCESS)
        return e;
    const uint64_t now = now_ticks();
    KeyCall call(hKey, true, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kDelete, now);
    if ((e = call.status()) != ERROR_SUCCESS)
        return e;
    int64_t id = kNoKey;
    if ((e = find_key(call.id(), parts, id)) != ERROR_SUCCESS || (e = delete_key(id, now)) != ERROR_SUCCESS)
        return e;
    return call.commit();
}

KAVPLAT_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                      LPFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName || lpReserved)
        return ERROR_INVALID_PARAMETER;
    KeyCall call(hKey, false, KEY_ENUMERATE_SUB_KEYS);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    std::u16string name;
    uint64_t written = 0;
    if ((e = subkey_at(call.id(), dwIndex, name, written)) != ERROR_SUCCESS)
        return e;
    if (!copy_name(name, lpName, *lpcchName))
        return ERROR_MORE_DATA;
    *lpcchName = DWORD(name.size());
    if ((e = empty_class(lpClass, lpcchClass)) != ERROR_SUCCESS)
        return e;
    store_filetime(written, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

KAVPLAT_API LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    DWORD count = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

// A name buffer too small gives ERROR_MORE_DATA and leaves the counts alone; a data
// buffer too small gives ERROR_MORE_DATA with the name stored and the needed size.
KAVPLAT_API LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    KeyCall call(hKey, false, KEY_QUERY_VALUE);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    StoredValue v;
    if ((e = value_at(call.id(), dwIndex, v)) != ERROR_SUCCESS)
        return e;
    if (!copy_name(v.name, lpValueName, *lpcchValueName))
        return ERROR_MORE_DATA;
    *lpcchValueName = DWORD(v.name.size());
    return copy_data(v, lpType, lpData, lpcbData);
}

// Keys have no class and no security descriptor of their own here: both report 0.
KAVPLAT_API LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                         LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                         LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) {
    if (lpReserved || (lpClass && !lpcchClass))
        return ERROR_INVALID_PARAMETER;
    KeyCall call(hKey, false, KEY_QUERY_VALUE);
    LONG e = call.status();
    if (e != ERROR_SUCCESS)
        return e;
    KeyInfo info; // a user without a hive has an empty one
    if (call.id() != kEmptyHive && (e = key_info(call.id(), info)) != ERROR_SUCCESS)
        return e;
    if ((e = empty_class(lpClass, lpcchClass)) != ERROR_SUCCESS)
        return e;
    if (lpcSubKeys)
        *lpcSubKeys = info.subkeys;
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = info.maxSubkeyName;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = info.values;
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = info.maxValueName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = info.maxValueData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    store_filetime(info.written, lpftLastWriteTime);
    return ERROR_SUCCESS;
}
