// What the areas of the platform layer share among themselves (not exported).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavplat_text.h"
#include "winapi/windows.h"

namespace kavplat {

// Text helpers (wview, to_utf8, from_utf8, fold, iequals) come from kavplat_text.h.

// ---- machine root and paths (files area) --------------------------------------------

// Host directory of the current machine root, without trailing slash.
const std::string& machine_root();
// Changes whenever the process switches to another machine root, so that areas can
// drop what they keep of the old one.
uint64_t machine_generation();
// Maps a Windows path below the machine root to a host path; false when it cannot.
bool host_path(std::u16string_view windowsPath, std::string& hostPath);

// ---- handles (files area keeps the table; CloseHandle dispatches on the kind) -------

struct Object {
    enum class Kind { File, FindFile, FileMapping, Event, Thread, Other };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
};
HANDLE register_handle(std::unique_ptr<Object> object);
// NULL when h is not an open handle of that kind.
Object* lookup_handle(HANDLE h, Object::Kind kind);
// Calls use(object) with the table locked when h is an open handle of that kind, so
// that the object cannot be closed meanwhile (use must not call the table); false when
// it is not.
bool with_handle(HANDLE h, Object::Kind kind, const std::function<void(Object&)>& use);

// ---- registry area ------------------------------------------------------------------

// Creates the registry of a new machine (default settings, standard forms) in the
// current machine root; existing keys and values are kept.
bool registry_create_machine();
// Closes the current machine's database (before the root changes).
void registry_close();
// What the host directory root is as a machine root (a KAVPLAT_ROOT_* value), with the
// reason in words; see KavPlat_CheckMachineRoot.
DWORD registry_check(const std::string& root, std::string& reason);

// Machine settings (HKLM "SOFTWARE\Kavplat\Machine"); false when the value is absent
// or of another type.
bool setting_dword(const char16_t* name, DWORD& value);
bool setting_qword(const char16_t* name, ULONGLONG& value);
bool setting_string(const char16_t* name, std::u16string& value);
// Whether the process's user is an administrator: the rights of the user the process
// chose (KavPlat_SetProcessUser) on this machine root, else the machine setting
// "IsAdministrator", true unless it is stored as 0 (a machine without it has the
// default, an administrator). The spooler's rights and the process token answer it.
bool user_is_administrator();
// The process's user name: the one it chose on this machine root, else the setting
// "UserName" (`fallback` when the setting is missing; empty when it is empty).
std::u16string process_user_name(const char16_t* fallback);
// Whether the process chose its user on the current machine root; `name` and
// `administrator` then say who.
bool chosen_user(std::u16string& name, bool& administrator);

// The machine's own rights for what the spooler does for a caller once it has checked
// the caller's rights (its job records, counters, the despool through the driver's
// spooler-side library): while an object of this class lives on a thread, that
// thread's writes to HKEY_LOCAL_MACHINE and the machine's folders pass, as the
// spooler's service does them on Windows. Threads started meanwhile hold them too.
class ServiceRights {
public:
    ServiceRights();
    ~ServiceRights();
    ServiceRights(const ServiceRights&) = delete;
    ServiceRights& operator=(const ServiceRights&) = delete;
};
bool service_rights_held();
// For CreateThread: a new thread starts with the service rights of its creator.
void enter_service_rights(bool held);
// Whether the calling thread may write what belongs to the machine: HKEY_LOCAL_MACHINE
// and the machine's own folders (an administrator, or the spooler's service).
bool may_write_machine();

// Takes a number from a counter kept in the REG_DWORD `name` of the open key hKey: the
// stored number (first when it is missing or outside first..last), storing the one after
// it (first after last), in one write transaction, so that no two callers of any process
// of the machine take the same number between wraps.
LONG registry_take_number(HKEY hKey, const char16_t* name, DWORD first, DWORD last, DWORD& taken);

// ---- base area ----------------------------------------------------------------------

// True when the allocation hook says this allocation must fail (consumes one step).
bool allocation_fails();
// Appends text (UTF-8) to the machine's debugger log.
void debugger_write(std::string_view utf8);

} // namespace kavplat
