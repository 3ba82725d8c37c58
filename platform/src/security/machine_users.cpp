// Who the process is: the machine's list of users (HKEY_LOCAL_MACHINE
// "SOFTWARE\Kavplat\Users"), the user a process chooses from it, and the service
// rights with which the spooler does its own work once it has checked its caller's.
// An emulation that lets the driver's administrator and user roads run, not a login.
#include <cstring>
#include <mutex>

#include "internal.h"
#include "winapi/kavplat.h"
#include "winapi/registry.h"

namespace kavplat {
namespace {

constexpr const char16_t* kUsersKey = u"SOFTWARE\\Kavplat\\Users";
constexpr const char16_t* kAdministratorValue = u"Administrator";
// Windows keeps user names to 20 characters.
constexpr size_t kMaxUserName = 20;

struct ChosenUser {
    std::mutex mutex;
    bool chosen = false;
    std::string root; // the machine root it was chosen on
    std::u16string name;
    bool administrator = false;
};
ChosenUser& g_chosen = *new ChosenUser;

thread_local int t_serviceDepth = 0;

struct Key {
    HKEY key = nullptr;
    ~Key() {
        if (key)
            RegCloseKey(key);
    }
};

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The names Windows refuses for an account, and the name of the hive of a user
// without a name.
bool valid_user_name(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxUserName || iequals(name, u".DEFAULT"))
        return false;
    bool onlyDotsAndBlanks = true;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F ||
            std::u16string_view(u"\"/\\[]:;|=,+*?<>").find(c) != std::u16string_view::npos)
            return false;
        if (c != u'.' && c != u' ')
            onlyDotsAndBlanks = false;
    }
    return !onlyDotsAndBlanks;
}

struct ListedUser {
    std::u16string name;
    bool administrator = false;
};

// The users of the list in the order they were added; false with the last error set
// when the list cannot be read (a machine without one has none).
bool read_users(std::vector<ListedUser>& users) {
    users.clear();
    Key list;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsersKey, 0, KEY_READ, &list.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return true;
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD chars = 256;
        e = RegEnumKeyExW(list.key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            return true;
        if (e != ERROR_SUCCESS)
            return fail(DWORD(e));
        ListedUser user{std::u16string(name, chars), false};
        Key k;
        if (RegOpenKeyExW(list.key, name, 0, KEY_READ, &k.key) == ERROR_SUCCESS) {
            DWORD type = REG_NONE, value = 0, size = sizeof value;
            if (RegQueryValueExW(k.key, kAdministratorValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                 &size) == ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof value)
                user.administrator = value != 0;
        }
        users.push_back(std::move(user));
    }
}

const ListedUser* find_user(const std::vector<ListedUser>& users, std::u16string_view name) {
    for (const ListedUser& u : users)
        if (iequals(u.name, name))
            return &u;
    return nullptr;
}

// The user of that name in the machine's list, read into users; nullptr with the last
// error set when the list cannot be read or holds no such user.
const ListedUser* listed_user(std::vector<ListedUser>& users, LPCWSTR name) {
    if (!read_users(users))
        return nullptr;
    const ListedUser* user = find_user(users, wview(name));
    if (!user)
        SetLastError(ERROR_NO_SUCH_USER);
    return user;
}

} // namespace

bool chosen_user(std::u16string& name, bool& administrator) {
    std::lock_guard<std::mutex> lock(g_chosen.mutex);
    if (!g_chosen.chosen || g_chosen.root != machine_root())
        return false;
    name = g_chosen.name;
    administrator = g_chosen.administrator;
    return true;
}

ServiceRights::ServiceRights() {
    ++t_serviceDepth;
}

ServiceRights::~ServiceRights() {
    --t_serviceDepth;
}

bool service_rights_held() {
    return t_serviceDepth > 0;
}

void enter_service_rights(bool held) {
    t_serviceDepth = held ? 1 : 0;
}

bool may_write_machine() {
    return service_rights_held() || user_is_administrator();
}

} // namespace kavplat

using namespace kavplat;

KAVPLAT_API BOOL KavPlat_SetProcessUser(LPCWSTR name) {
    if (!name) {
        std::lock_guard<std::mutex> lock(g_chosen.mutex);
        g_chosen.chosen = false;
        return TRUE;
    }
    std::vector<ListedUser> users;
    const ListedUser* user = listed_user(users, name);
    if (!user)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_chosen.mutex);
    g_chosen.chosen = true;
    g_chosen.root = machine_root();
    g_chosen.name = user->name; // spelt as the list keeps it
    g_chosen.administrator = user->administrator;
    return TRUE;
}

KAVPLAT_API BOOL KavPlat_AddUser(LPCWSTR name, BOOL administrator) {
    if (!name || !valid_user_name(wview(name)))
        return fail(ERROR_INVALID_ACCOUNT_NAME);
    // The registry's rules decide who may: HKEY_LOCAL_MACHINE is the administrators'.
    Key list;
    LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUsersKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &list.key, nullptr);
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    std::vector<ListedUser> users;
    if (!read_users(users))
        return FALSE;
    if (find_user(users, wview(name)))
        return fail(ERROR_USER_EXISTS);
    Key user;
    if ((e = RegCreateKeyExW(list.key, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             &user.key, nullptr)) != ERROR_SUCCESS)
        return fail(DWORD(e));
    const DWORD value = administrator ? 1 : 0;
    e = RegSetValueExW(user.key, kAdministratorValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    if (e != ERROR_SUCCESS) {
        // No user without rights stays behind.
        RegCloseKey(user.key);
        user.key = nullptr;
        RegDeleteKeyW(list.key, name);
        return fail(DWORD(e));
    }
    return TRUE;
}

KAVPLAT_API BOOL KavPlat_RemoveUser(LPCWSTR name) {
    if (!name)
        return fail(ERROR_INVALID_PARAMETER);
    Key list;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUsersKey, 0, KEY_READ | KEY_WRITE, &list.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return fail(ERROR_NO_SUCH_USER);
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    std::vector<ListedUser> users;
    const ListedUser* user = listed_user(users, name);
    if (!user)
        return FALSE;
    if (user->administrator) {
        size_t administrators = 0;
        for (const ListedUser& u : users)
            administrators += u.administrator ? 1 : 0;
        if (administrators == 1)
            return fail(ERROR_LAST_ADMIN);
    }
    if ((e = RegDeleteKeyW(list.key, user->name.c_str())) != ERROR_SUCCESS)
        return fail(DWORD(e));
    return TRUE;
}

KAVPLAT_API BOOL KavPlat_EnumUsers(DWORD index, LPWSTR name, DWORD capacity, BOOL* administrator) {
    std::vector<ListedUser> users;
    if (!read_users(users))
        return FALSE;
    if (index >= users.size())
        return fail(ERROR_NO_MORE_ITEMS);
    const ListedUser& user = users[index];
    if (!name || user.name.size() >= capacity)
        return fail(ERROR_MORE_DATA);
    std::memcpy(name, user.name.c_str(), (user.name.size() + 1) * sizeof(char16_t));
    if (administrator)
        *administrator = user.administrator ? TRUE : FALSE;
    return TRUE;
}
