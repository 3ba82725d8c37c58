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

// The message of a root that cannot be used: what is wrong and what to do.
std::string unusable(const std::string& root, const RootState& s) {
    switch (s.state) {
        case KAVPLAT_ROOT_NO_DIRECTORY: {
            std::error_code ec;
            if (fs::exists(root, ec))
                return "no machine root at " + root + ": " + s.reason +
                       " (--root names the directory of one)";
            return "no machine root at " + root + ": " + s.reason +
                   " (make one with: kavrod install --root " + root + ")";
        }
        case KAVPLAT_ROOT_NO_REGISTRY:
            return "no machine root at " + root +
                   ": the directory has no registry.db (make one with: kavrod install --root " + root + ")";
        case KAVPLAT_ROOT_UNREADABLE:
            return "the registry of the machine root " + root + " cannot be read: " + s.reason +
                   " (put back a good copy of " + root +
                   "/registry.db, or make a new machine root with: kavrod install --root NEWDIR)";
        case KAVPLAT_ROOT_READ_ONLY:
            return "the machine root " + root + " is read-only: " + s.reason +
                   " (install writes into it: make it writable, or install into another root)";
        default:
            return "the machine root " + root + " cannot be used";
    }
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
        error = unusable(args.root, s);
        return false;
    }
    return switch_to(args.root, error);
}

bool check_install_root(const Arguments& args, bool& existing, std::string& error) {
    const RootState s = check_root(args.root);
    existing = s.state == KAVPLAT_ROOT_USABLE;
    if (s.state == KAVPLAT_ROOT_UNREADABLE || s.state == KAVPLAT_ROOT_READ_ONLY) {
        error = unusable(args.root, s);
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
        const bool told = s.state == KAVPLAT_ROOT_UNREADABLE || s.state == KAVPLAT_ROOT_READ_ONLY;
        error = told ? unusable(args.root, s)
                     : "cannot make a machine root at " + args.root + " (" + error_words(code) + ")";
        return false;
    }
    return true;
}

} // namespace kavrod
