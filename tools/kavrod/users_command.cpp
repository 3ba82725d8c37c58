// The machine's users: who a command runs as (--user NAME, $KAVROD_USER), the first
// administrator that install records, and kavrod users, which lists, adds and removes
// them. An emulation that runs the driver's administrator and user roads, not a login.
#include <cstdio>
#include <string>

#include "kavrod.h"
#include "winapi/kavplat.h"
#include "winapi/security.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Turns user names given on the command line into calls of the KavPlat user functions, and their
// error codes into messages. choose_user sets the process's user, and the rights check and
// GetUserNameW come after it in install_user, so the order there matters. install_user adds a
// first administrator only to an empty user list, then chooses the user, then checks its rights.
// cmd_users changes or lists the users once use_machine has succeeded. Both read the list through
// read_users.
constexpr DWORD kUserNameChars = 64;

// The user name of the arguments as UTF-16; false with a message.
bool user_argument(const std::string& given, std::u16string& name, std::string& error) {
    if (!utf16_argument(given, name, error)) {
        // The words utf16_argument left in error become the end of this sentence, so they are read
        // before error is overwritten.
        error = "the user name " + error;
        return false;
    }
    return true;
}

std::string unknown_user_words(const Arguments& args, const std::u16string& name) {
    return "no user " + in_quotes(name) + " on the machine root " + args.root +
           " (kavrod users lists its users; an administrator adds one with kavrod users --add " +
           printable_text(utf8(name)) + ")";
}

// Why a change of the users failed, in words.
std::string change_words(const Arguments& args, const std::u16string& name, DWORD code) {
    switch (code) {
        // The refused user is the one the process runs as, not the one being added or removed.
        // With no user given that is the machine's default, so the words name it differently.
        case ERROR_ACCESS_DENIED:
            return "only an administrator of the machine adds and removes users" +
                   (args.user.empty() ? std::string(" (the machine's default user is none)")
                                      : " (user \"" + printable_text(args.user) + "\" is none)") +
                   "; give --user with an administrator (kavrod users lists them)";
        case ERROR_INVALID_ACCOUNT_NAME:
            return in_quotes(name) +
                   " cannot be a user's name: a name has 1 to 20 characters, none of them a control "
                   "character "
                   "or one of \"/\\[]:;|=,+*?<>, is not only dots and blanks, and is not .DEFAULT";
        case ERROR_USER_EXISTS:
            return "the machine has a user " + in_quotes(name) + " already";
        case ERROR_NO_SUCH_USER:
            return unknown_user_words(args, name);
        case ERROR_LAST_ADMIN:
            return in_quotes(name) +
                   " is the machine's last administrator and stays (add another administrator first)";
        default:
            return "cannot change the users of " + args.root + ": " + error_words(code);
    }
}

struct UserLine {
    std::u16string name;
    bool administrator;
};

// Asks for index 0, 1, 2 and so on until a call fails. With two users, index 2 fails with
// ERROR_NO_MORE_ITEMS, which is the normal end and gives true. Any other code gives false, and the
// users read so far stay in the vector. The code is set on success too, so it means an error only
// after false.
bool read_users(std::vector<UserLine>& users, DWORD& code) {
    for (DWORD index = 0;; ++index) {
        WCHAR name[kUserNameChars];
        BOOL administrator = FALSE;
        if (!KavPlat_EnumUsers(index, name, kUserNameChars, &administrator)) {
            code = GetLastError();
            return code == ERROR_NO_MORE_ITEMS;
        }
        users.push_back({name, administrator != FALSE});
    }
}

} // namespace

bool choose_user(const Arguments& args, std::string& error) {
    // Without a name nothing is set, and the process keeps the user it already has.
    if (args.user.empty())
        return true;
    std::u16string name;
    if (!user_argument(args.user, name, error))
        return false;
    if (KavPlat_SetProcessUser(name.c_str()))
        return true;
    // Kept before the message is built, since later calls may change the last error.
    const DWORD code = GetLastError();
    error = code == ERROR_NO_SUCH_USER ? unknown_user_words(args, name)
                                       : "cannot read the users of " + args.root + ": " + error_words(code);
    return false;
}

// Builds the SID of the built-in Administrators group, S-1-5-32-544, and asks whether the caller's
// own token (the null handle) belongs to it. A failure of either call counts as not being an
// administrator.
bool process_is_administrator() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // The return value says only whether the check worked; the answer is in member, so both are
    // needed.
    const bool answered = CheckTokenMembership(nullptr, administrators, &member) != FALSE;
    FreeSid(administrators);
    return answered && member;
}

bool install_user(const Arguments& args, std::string& error) {
    std::vector<UserLine> users;
    DWORD code = 0;
    if (!read_users(users, code)) {
        error = "cannot read the users of " + args.root + ": " + error_words(code);
        return false;
    }
    // On a machine that has users, an unknown name is not added here: choose_user below refuses
    // it.
    if (users.empty()) {
        // The installing user: the one the command names, else the machine's default.
        std::u16string name;
        if (!args.user.empty()) {
            if (!user_argument(args.user, name, error))
                return false;
        } else {
            WCHAR buffer[kUserNameChars];
            DWORD chars = kUserNameChars;
            // If the system gives no name, the first administrator is called kavuser.
            name = GetUserNameW(buffer, &chars) ? std::u16string(buffer) : u"kavuser";
        }
        // Added as an administrator, and before choose_user, which can only choose a user that
        // exists.
        if (!KavPlat_AddUser(name.c_str(), TRUE)) {
            error = change_words(args, name, GetLastError());
            return false;
        }
    }
    if (!choose_user(args, error))
        return false;
    if (!process_is_administrator()) {
        WCHAR buffer[kUserNameChars];
        DWORD chars = kUserNameChars;
        // Asked of the system because args.user may be empty when the default user is refused.
        const std::u16string name = GetUserNameW(buffer, &chars) ? std::u16string(buffer) : u"";
        error = "installing drivers and printers needs an administrator of the machine, and user " +
                in_quotes(name) +
                " is none (kavrod users lists the users; give --user with an administrator)";
        return false;
    }
    return true;
}

int cmd_users(const Arguments& args) {
    std::string error;
    if (!use_machine(args, error))
        return args.fail(error);
    const bool adding = args.has("--add");
    if (adding || args.has("--remove")) {
        std::u16string name;
        // If both options are given, --add wins and --remove is ignored.
        if (!user_argument(args.value(adding ? "--add" : "--remove"), name, error))
            return args.fail(error);
        const bool administrator = args.has("--admin");
        // No rights are checked here: a refusal comes back as ERROR_ACCESS_DENIED, which
        // change_words explains. --admin has no effect on a removal.
        const BOOL done = adding ? KavPlat_AddUser(name.c_str(), administrator ? TRUE : FALSE)
                                 : KavPlat_RemoveUser(name.c_str());
        if (!done)
            return args.fail(change_words(args, name, GetLastError()));
        std::printf("%s %s %s\n", adding && administrator ? "administrator" : "user", in_quotes(name).c_str(),
                    adding ? "added" : "removed");
        return 0;
    }
    std::vector<UserLine> users;
    DWORD code = 0;
    // The result is held back so that the users read before a failure are still printed, and the
    // command then fails.
    const bool listed = read_users(users, code);
    for (const UserLine& user : users)
        std::printf("%s%s\n", printable_text(utf8(user.name)).c_str(),
                    user.administrator ? "\t(administrator)" : "");
    if (!listed)
        return args.fail("cannot read the users of " + args.root + ": " + error_words(code));
    return 0;
}

} // namespace kavrod
