// Machine settings (HKLM "SOFTWARE\Kavplat\Machine") and the registry of a new
// machine. Settings are read very often (the ANSI code page for every string
// conversion), so their values are cached per machine generation; the store drops
// the cache whenever that key or one of its values is written, by any Reg* call.
// A change made by another process is seen after the next machine switch.
//
// The cache has a lock of its own, taken inside the registry's: a setting read from a
// fresh cache takes only that lock, so that a thread's string conversions do not wait
// for another thread's registry transaction. The cache changes only with both locks
// held; filling it takes the registry's lock, as the database is read.
#include <array>
#include <span>

#include "byte_order.h"
#include "registry/registry_internal.h"
#include "spooler/forms_database.h"
#include "winapi/kavplat.h"
#include "winapi/registry.h"

namespace kavplat::registry {
namespace {

const std::vector<std::u16string_view>& machine_key_parts() {
    static const std::vector<std::u16string_view> parts = {u"SOFTWARE", u"Kavplat", u"Machine"};
    return parts;
}

struct SettingsCache {
    bool valid = false;
    uint64_t generation = 0;
    int64_t key = kNoKey; // the settings key, kNoKey while it does not exist
    std::vector<StoredValue> values;
};
SettingsCache& g_settings = *new SettingsCache;
// Guards g_settings; taken inside the registry's mutex when both are held.
std::mutex& g_settingsMutex = *new std::mutex;

const StoredValue* cached_setting(const char16_t* name) {
    for (const StoredValue& v : g_settings.values)
        if (iequals(v.name, name))
            return &v;
    return nullptr;
}

// Calls use(the setting or NULL) and returns what it returns: from a fresh cache under
// the cache's lock alone, else under the registry's mutex, the cache filled first.
template <class Use> bool with_setting(const char16_t* name, Use use) {
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        if (g_settings.valid && g_settings.generation == machine_generation())
            return use(name ? cached_setting(name) : nullptr);
    }
    std::lock_guard<std::mutex> lock(registry_mutex());
    return use(find_setting(name));
}

} // namespace

const StoredValue* find_setting(const char16_t* name) {
    if (!name)
        return nullptr;
    const uint64_t generation = machine_generation();
    if (!g_settings.valid || g_settings.generation != generation) {
        Transaction txn(false);
        if (txn.status() != ERROR_SUCCESS)
            return nullptr;
        int64_t key = kNoKey;
        std::vector<StoredValue> values;
        LONG e = find_key(kLocalMachineId, machine_key_parts(), key);
        if (e == ERROR_FILE_NOT_FOUND)
            key = kNoKey;
        else if (e != ERROR_SUCCESS || all_values(key, values) != ERROR_SUCCESS)
            return nullptr; // not cached: the next read tries again
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        g_settings.values = std::move(values);
        g_settings.key = key;
        g_settings.generation = generation;
        g_settings.valid = true;
    }
    return cached_setting(name);
}

std::u16string sz_text(const std::string& data) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::u16string text;
    uint16_t c = 0;
    for (size_t i = 0; kav_get_u16le(bytes, i, &c) && c != 0; i += 2)
        text += char16_t(c);
    return text;
}

std::u16string current_user_name() {
    // The user the process chose, else the machine setting: a missing setting is the
    // user GetUserNameW names then; an empty one has no name.
    std::u16string chosen;
    bool administrator = false;
    if (chosen_user(chosen, administrator))
        return chosen;
    const StoredValue* v = find_setting(u"UserName");
    if (v == nullptr)
        return u"kavuser";
    std::u16string name = v->type == REG_SZ ? sz_text(v->data) : std::u16string();
    return name.empty() ? std::u16string(kDefaultUserHive) : name;
}

namespace {

// A DWORD (4 bytes) or QWORD (8 bytes) value: little-endian, the low word first.
uint64_t little_endian(const std::string& data) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    uint32_t low = 0, high = 0;
    kav_get_u32le(bytes, 0, &low);
    kav_get_u32le(bytes, 4, &high);
    return uint64_t(high) << 32 | low;
}

template <size_t N> std::array<BYTE, N> le_bytes(uint64_t v) {
    static_assert(N == 4 || N == 8);
    std::array<BYTE, N> out{};
    kav_put_u32le(out, 0, uint32_t(v));
    kav_put_u32le(out, 4, uint32_t(v >> 32));
    return out;
}

std::string sz_bytes(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    out.append(2, '\0');
    return out;
}

// Runs `work` (a LONG()) in one write transaction with the registry mutex held, and
// commits when it succeeds. The first error, or ERROR_SUCCESS.
template <class Work> LONG in_write_transaction(Work work) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    Transaction txn(true);
    LONG e = txn.status();
    if (e == ERROR_SUCCESS)
        e = work();
    if (e == ERROR_SUCCESS)
        e = txn.commit();
    return e;
}

// TRUE for ERROR_SUCCESS; else FALSE with the error as the thread's last error.
BOOL succeeded(LONG e) {
    if (e != ERROR_SUCCESS) {
        SetLastError(DWORD(e));
        return FALSE;
    }
    return TRUE;
}

// The machine setting `name` when it is stored as `type` with exactly `size` bytes,
// read as a little-endian number.
bool setting_number(const char16_t* name, DWORD type, size_t size, uint64_t& value) {
    return with_setting(name, [&](const StoredValue* v) {
        if (!v || v->type != type || v->data.size() != size)
            return false;
        value = little_endian(v->data);
        return true;
    });
}

// Writes one setting in one transaction, making the settings key when needed.
BOOL write_setting(LPCWSTR name, DWORD type, const void* data, size_t size) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t now = now_ticks();
    const LONG e = in_write_transaction([&] {
        int64_t key = kNoKey;
        bool created = false;
        LONG made = create_key(kLocalMachineId, machine_key_parts(), now, true, key, created);
        return made == ERROR_SUCCESS ? put_value(key, name, type, data, size, now) : made;
    });
    return succeeded(e);
}

struct DefaultSetting {
    const char16_t* name;
    DWORD type;
    DWORD number;         // REG_DWORD
    const char16_t* text; // REG_SZ
};
constexpr DefaultSetting kDefaultSettings[] = {
    {u"AnsiCodePage", REG_DWORD, 1252, nullptr}, {u"Country", REG_SZ, 0, u"1"},
    {u"UserName", REG_SZ, 0, u"kavuser"},        {u"IsAdministrator", REG_DWORD, 1, nullptr},
    {u"OsMajor", REG_DWORD, 5, nullptr},         {u"OsMinor", REG_DWORD, 1, nullptr},
    {u"OsBuild", REG_DWORD, 2600, nullptr},      {u"OsPlatform", REG_DWORD, 2, nullptr},
};

// With the mutex held and a write transaction open.
LONG create_machine_keys(uint64_t now) {
    std::vector<std::u16string_view> parts;
    int64_t key = kNoKey;
    bool created = false;
    LONG e = create_key(kLocalMachineId, machine_key_parts(), now, true, key, created);
    for (const DefaultSetting& s : kDefaultSettings) {
        if (e != ERROR_SUCCESS)
            return e;
        if (s.type == REG_DWORD) {
            auto bytes = le_bytes<4>(s.number);
            e = put_value_if_missing(key, s.name, REG_DWORD, bytes.data(), bytes.size(), now);
        } else {
            std::string bytes = sz_bytes(s.text);
            e = put_value_if_missing(key, s.name, REG_SZ, bytes.data(), bytes.size(), now);
        }
    }
    if (e != ERROR_SUCCESS || (e = split_path(spooler::kPrintersKeyPath, parts)) != ERROR_SUCCESS ||
        (e = create_key(kLocalMachineId, parts, now, true, key, created)) != ERROR_SUCCESS ||
        (e = split_path(spooler::kFormsKeyPath, parts)) != ERROR_SUCCESS ||
        (e = create_key(kLocalMachineId, parts, now, true, key, created)) != ERROR_SUCCESS)
        return e;
    // Standard forms missing from the database are added in paper-number order; on a
    // new machine that makes a form's position its paper number.
    for (const spooler::StandardForm& form : spooler::standard_forms()) {
        const auto bytes = spooler::encode_form(spooler::standard_record(form));
        e = put_value_if_missing(key, form.name, REG_BINARY, bytes.data(), bytes.size(), now);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

} // namespace

void settings_key_written(int64_t key) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (g_settings.valid && key == g_settings.key)
        g_settings.valid = false;
}

void settings_key_created() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (g_settings.valid && g_settings.key == kNoKey)
        g_settings.valid = false;
}

void settings_forget() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_settings.valid = false;
    g_settings.values.clear();
}

} // namespace kavplat::registry

namespace kavplat {

bool setting_dword(const char16_t* name, DWORD& value) {
    uint64_t number = 0;
    if (!registry::setting_number(name, REG_DWORD, 4, number))
        return false;
    value = DWORD(number);
    return true;
}

bool setting_qword(const char16_t* name, ULONGLONG& value) {
    uint64_t number = 0;
    if (!registry::setting_number(name, REG_QWORD, 8, number))
        return false;
    value = number;
    return true;
}

// The text up to its first NUL (a value stored without one ends at its last whole
// character).
bool setting_string(const char16_t* name, std::u16string& value) {
    return registry::with_setting(name, [&](const registry::StoredValue* v) {
        if (!v || v->type != REG_SZ)
            return false;
        value = registry::sz_text(v->data);
        return true;
    });
}

// The chosen user's rights; else anything but a stored 0 is an administrator, as a
// machine without the setting is.
bool user_is_administrator() {
    std::u16string name;
    bool administrator = false;
    if (chosen_user(name, administrator))
        return administrator;
    DWORD value = 1;
    return !setting_dword(u"IsAdministrator", value) || value != 0;
}

std::u16string process_user_name(const char16_t* fallback) {
    std::u16string name;
    bool administrator = false;
    if (chosen_user(name, administrator))
        return name;
    if (!setting_string(u"UserName", name))
        return fallback;
    return name;
}

bool registry_create_machine() {
    {
        std::lock_guard<std::mutex> lock(registry::registry_mutex());
        if (!registry::succeeded(registry::open_store()))
            return false;
    }
    const uint64_t now = registry::now_ticks();
    const LONG e = registry::in_write_transaction([now] { return registry::create_machine_keys(now); });
    return registry::succeeded(e) != FALSE;
}

} // namespace kavplat

using namespace kavplat;

KAVPLAT_API BOOL KavPlat_SetSettingDword(LPCWSTR name, DWORD value) {
    auto bytes = registry::le_bytes<4>(value);
    return registry::write_setting(name, REG_DWORD, bytes.data(), bytes.size());
}

KAVPLAT_API BOOL KavPlat_SetSettingQword(LPCWSTR name, ULONGLONG value) {
    auto bytes = registry::le_bytes<8>(value);
    return registry::write_setting(name, REG_QWORD, bytes.data(), bytes.size());
}

KAVPLAT_API BOOL KavPlat_SetSettingString(LPCWSTR name, LPCWSTR value) {
    if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string bytes = registry::sz_bytes(value);
    return registry::write_setting(name, REG_SZ, bytes.data(), bytes.size());
}

// FALSE with ERROR_FILE_NOT_FOUND when the machine has no such setting.
KAVPLAT_API BOOL KavPlat_DeleteSetting(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t now = registry::now_ticks();
    const LONG e = registry::in_write_transaction([&] {
        int64_t key = registry::kNoKey;
        LONG found = registry::find_key(registry::kLocalMachineId, registry::machine_key_parts(), key);
        return found == ERROR_SUCCESS ? registry::delete_value(key, name, now) : found;
    });
    return registry::succeeded(e);
}
