// What the files of the registry area share among themselves: the store of the
// current machine (one SQLite database), its transactions, and the settings cache.
//
// The database (<machine root>/registry.db, schema version 2):
//   keys(id, parent, name, folded, written)  one row per key; the rows 1
//       (HKEY_LOCAL_MACHINE) and 2 (the users) have parent 0. Each user has a hive of
//       their own: the key below row 2 named after the user (machine setting
//       "UserName"; ".DEFAULT" when it is empty), made on the first write.
//       HKEY_CURRENT_USER is the hive of the current user; row 2 itself is never
//       reachable through a handle. (Version 1 kept one HKEY_CURRENT_USER in row 2;
//       opening such a database moves its keys and values into the hive of the user
//       named by the settings.)
//   vals(id, key, name, folded, type, data)  one row per value; "" is the default value.
// Names are UTF-16LE blobs as created; `folded` is the same text with ASCII letters
// folded to lower case, unique per parent, so lookups ignore case and enumeration
// keeps the creator's spelling. Ids come from AUTOINCREMENT: creation order is id
// order and the id of a deleted key is never given to another one, so a stale handle
// is recognised. `written` is the key's last write time in FILETIME ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

namespace kavplat::registry {

constexpr int64_t kNoKey = 0;
constexpr int64_t kLocalMachineId = 1;
constexpr int64_t kUsersId = 2;
// Stands for the hive of a user who has none yet: no key has it as id or parent, so
// lookups below it find nothing and enumerations are empty.
constexpr int64_t kEmptyHive = -1;
// The hive name of a user without a name.
constexpr std::u16string_view kDefaultUserHive = u".DEFAULT";
// Longest key name (one level) and value name, in characters, as on Windows.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// Guards the connection, the statement cache, the handle table and the settings
// cache. Every function below needs it held.
std::mutex& registry_mutex();

// One transaction on the current machine's database, opened (or reopened after a
// machine switch or fork) on first use. Write transactions take the write lock at
// once (BEGIN IMMEDIATE), so that two writers never deadlock on an upgrade; the busy
// timeout lets writers of other processes finish first. Not committed: rolled back.
class Transaction {
public:
    explicit Transaction(bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // ERROR_SUCCESS when the transaction is open.
    LONG status() const { return status_; }
    LONG commit();

private:
    // Marks the end of the transaction for the read cache.
    void end();

    bool write_;
    bool open_ = false;
    LONG status_ = ERROR_SUCCESS;
};

// Opens the current machine's database, making registry.db when it is missing (only a
// new machine does that; every other open needs the file).
LONG open_store();

// Host root the open connection belongs to (valid inside a transaction).
const std::string& connection_root();

// Components of a key path ("A\B\C"; trailing backslashes allowed). A leading
// backslash or an empty component inside the path gives ERROR_BAD_PATHNAME.
LONG split_path(std::u16string_view path, std::vector<std::u16string_view>& parts);

// ---- keys (inside a transaction) ----------------------------------------------------

bool key_exists(int64_t id, LONG& error);
// The key below `from` named by `parts`; ERROR_FILE_NOT_FOUND when a level is missing.
LONG find_key(int64_t from, const std::vector<std::u16string_view>& parts, int64_t& id);
// Like find_key, creating the missing levels (each stamped with `now`). `created`
// tells whether any level was new; canCreate false fails with ERROR_ACCESS_DENIED
// where a level would have to be made.
LONG create_key(int64_t from, const std::vector<std::u16string_view>& parts, uint64_t now, bool canCreate,
                int64_t& id, bool& created);
// Deletes a key without subkeys and its values (ERROR_ACCESS_DENIED when it has
// subkeys or is a hive or a user's hive, ERROR_KEY_DELETED when it is gone).
LONG delete_key(int64_t id, uint64_t now);
// The index-th subkey in creation order; ERROR_NO_MORE_ITEMS past the last.
LONG subkey_at(int64_t key, DWORD index, std::u16string& name, uint64_t& written);

struct KeyInfo {
    DWORD subkeys = 0;
    DWORD maxSubkeyName = 0; // characters
    DWORD values = 0;
    DWORD maxValueName = 0; // characters
    DWORD maxValueData = 0; // bytes
    uint64_t written = 0;
};
LONG key_info(int64_t key, KeyInfo& info);

// ---- values (inside a transaction) --------------------------------------------------

struct StoredValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};
// ERROR_FILE_NOT_FOUND when the key has no such value.
LONG get_value(int64_t key, std::u16string_view name, StoredValue& value);
// Creates the value (at the end of the key's order) or replaces its type and data in
// place (keeping its position and the spelling of its name).
LONG put_value(int64_t key, std::u16string_view name, DWORD type, const void* data, size_t size,
               uint64_t now);
// Stores the value only when the key has none of that name (machine creation keeps
// what is there).
LONG put_value_if_missing(int64_t key, std::u16string_view name, DWORD type, const void* data, size_t size,
                          uint64_t now);
LONG all_values(int64_t key, std::vector<StoredValue>& values);
// Every value of an open key in creation order, read in one transaction (the values
// RegEnumValueW gives one call each); called outside a transaction.
LONG key_values(HKEY key, std::vector<StoredValue>& values);
// One value of an open key, as RegQueryValueExW finds it, read in one transaction
// (not a size query and a read); called outside a transaction.
LONG key_value(HKEY key, const char16_t* name, StoredValue& value);
// Reads below an open key in one transaction, without handles: `reads` gets the function
// that does one read and answers the call's result. One read takes the key `path` (below
// the open key) as a handle opened with KEY_READ would read it: the value `name`, or every
// value in creation order when `name` is NULL; `levels` is how many components of the
// path were found (all of them when the key exists). Called outside a transaction;
// `reads` makes no other registry call.
using PathRead = std::function<LONG(std::u16string_view path, const char16_t* name,
                                    std::vector<StoredValue>& values, size_t& levels)>;
LONG read_paths(HKEY root, const std::function<LONG(const PathRead& read)>& reads);
// Stores values of an open key as RegSetValueExW does, in the order given, all in one
// write transaction (none of them when one fails); called outside a transaction.
LONG put_values(HKEY key, const std::vector<StoredValue>& values);
// The index-th value in creation order; ERROR_NO_MORE_ITEMS past the last.
LONG value_at(int64_t key, DWORD index, StoredValue& value);
// ERROR_FILE_NOT_FOUND when the key has no such value.
LONG delete_value(int64_t key, std::u16string_view name, uint64_t now);

// FILETIME ticks of the platform clock, read before the registry lock is taken (the
// clock reads a machine setting).
uint64_t now_ticks();

// The hive of the user named `user` (see current_user_name). When the user has none:
// with `create` it is made (stamped `now`), else `id` is kEmptyHive.
LONG user_hive(const std::u16string& user, bool create, uint64_t now, int64_t& id);

// ---- settings cache (registry_settings.cpp) -----------------------------------------

// The cached machine setting `name`, NULL when absent. Reads the settings key in a
// transaction of its own when the cache is stale, so it is called outside one.
const StoredValue* find_setting(const char16_t* name);
// The text of a REG_SZ value up to its first NUL (a value stored without one ends at
// its last whole character).
std::u16string sz_text(const std::string& data);
// The hive name of the current user: the setting "UserName" ("kavuser" when it is
// missing, as GetUserNameW answers), ".DEFAULT" when it is empty or not REG_SZ. Called outside a transaction,
// like find_setting.
std::u16string current_user_name();

// Told by every write of the store, so that cached settings never outlive a change.
void settings_key_written(int64_t key);
void settings_key_created();
void settings_forget();

} // namespace kavplat::registry
