// The machine root of a command: what is wrong with it, in words, before any Windows
// call answers a bare error code for it.
#include <filesystem>
#include <system_error>

#include "kavrod.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

struct RootState {
    DWORD state;
    std::string reason;
};

RootState check_root(const std::string& root) {
    char reason[512];
    const DWORD state = KavPlat_CheckMachineRoot(root.c_str(), reason, sizeof reason);
    return {state, reason};
}

// Whether the root holds a registry.db that the check cannot use as it is: install
// neither works on it nor makes a machine over it.
bool unusable_registry(DWORD state) {
    return state != KAVPLAT_ROOT_USABLE && state != KAVPLAT_ROOT_NO_DIRECTORY &&
           state != KAVPLAT_ROOT_NO_REGISTRY;
}

bool switch_to(const std::string& root, std::string& error) {
    if (KavPlat_SetMachineRoot(root.c_str()))
        return true;
    error = "cannot switch to the machine root " + root + " (" + error_words(GetLastError()) + ")";
    return false;
}

} // namespace

bool use_machine(const Arguments& args, std::string& error) {
    const RootState s = check_root(args.root);
    if (s.state != KAVPLAT_ROOT_USABLE && s.state != KAVPLAT_ROOT_READ_ONLY) {
        error = machine_root_words(args.root, s.state, s.reason);
        return false;
    }
    return switch_to(args.root, error) && choose_user(args, error);
}

bool check_install_root(const Arguments& args, bool& existing, std::string& error) {
    const RootState s = check_root(args.root);
    existing = s.state == KAVPLAT_ROOT_USABLE;
    if (unusable_registry(s.state)) {
        error = machine_root_words(args.root, s.state, s.reason);
        return false;
    }
    return !existing || switch_to(args.root, error);
}

bool make_machine(const Arguments& args, std::string& error) {
    std::error_code ec;
    fs::create_directories(args.root, ec);
    if (ec) {
        error = "cannot make the directory " + args.root + ": " + ec.message();
        return false;
    }
    if (!KavPlat_CreateMachineRoot(args.root.c_str()) || !KavPlat_SetMachineRoot(args.root.c_str())) {
        const DWORD code = GetLastError();
        // The words of the check when it can tell what went wrong.
        const RootState s = check_root(args.root);
        const bool told = unusable_registry(s.state);
        error = told ? machine_root_words(args.root, s.state, s.reason)
                     : "cannot make a machine root at " + args.root + " (" + error_words(code) + ")";
        return false;
    }
    return true;
}

} // namespace kavrod
