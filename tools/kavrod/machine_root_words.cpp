// What the command line says of a machine root that cannot be used: what is wrong and
// what to do. Only a damaged registry is to be replaced; a full disk, a lock, missing
// rights or a failing disk leave a registry.db that holds the printers, jobs and
// favorites, so their advice keeps it.
#include <filesystem>
#include <system_error>

#include "kavrod.h"
#include "winapi/kavplat.h"

namespace fs = std::filesystem;

namespace kavrod {

std::string machine_root_words(const std::string& root, DWORD state, const std::string& reason) {
    const std::string registry = root + "/registry.db";
    switch (state) {
        case KAVPLAT_ROOT_NO_DIRECTORY: {
            std::error_code ec;
            if (fs::exists(root, ec))
                return "no machine root at " + root + ": " + reason + " (--root names the directory of one)";
            return "no machine root at " + root + ": " + reason + " (make one with: kavrod install --root " +
                   root + ")";
        }
        case KAVPLAT_ROOT_NO_REGISTRY:
            return "no machine root at " + root +
                   ": the directory has no registry.db (make one with: kavrod install --root " + root + ")";
        case KAVPLAT_ROOT_UNREADABLE:
            return "the registry of the machine root " + root + " cannot be read: " + reason +
                   " (put back a good copy of " + registry +
                   ", or make a new machine root with: kavrod install --root NEWDIR)";
        case KAVPLAT_ROOT_DISK_FULL:
            return "the disk of the machine root " + root +
                   " is full, so its registry cannot be read: " + reason +
                   " (free space on that disk and try again; keep " + registry +
                   ", it holds the printers, jobs and favorites)";
        case KAVPLAT_ROOT_NO_ACCESS:
            return "the registry of the machine root " + root + " cannot be read by this user: " + reason +
                   " (give the user access to " + root +
                   " and the registry.db files in it, or run the command as their owner)";
        case KAVPLAT_ROOT_IO_ERROR:
            return "the registry of the machine root " + root +
                   " cannot be read, the host failed: " + reason +
                   " (check the disk that holds it and try again; keep " + registry +
                   ", the file itself may be sound)";
        case KAVPLAT_ROOT_BUSY:
            return "the registry of the machine root " + root + " is locked by another process: " + reason +
                   " (let that process finish, or end it, and try again)";
        case KAVPLAT_ROOT_READ_ONLY:
            return "the machine root " + root + " is read-only: " + reason +
                   " (install writes into it: make it writable, or install into another root)";
        default:
            return "the machine root " + root + " cannot be used";
    }
}

} // namespace kavrod
