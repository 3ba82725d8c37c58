// What the command line says of each state of a machine root: what is wrong and what to
// do. Only a damaged registry is to be replaced; a full disk said "put back a good copy
// of registry.db, or make a new machine root", which throws away the printers, jobs and
// favorites that the file still holds.
#include <gtest/gtest.h>

#include <string>

#include "kavrod.h"
#include "winapi/kavplat.h"

namespace {

TEST(MachineRootWords, EachStateSaysWhatToDo) {
    const std::string root = "/no/such/root";
    struct Case {
        DWORD state;
        const char* reason;
        std::string words;
    };
    const Case cases[] = {
        {KAVPLAT_ROOT_DISK_FULL, "disk I/O error: No space left on device",
         "the disk of the machine root /no/such/root is full, so its registry cannot be read: disk I/O "
         "error: "
         "No space left on device (free space on that disk and try again; keep /no/such/root/registry.db, it "
         "holds the printers, jobs and favorites)"},
        {KAVPLAT_ROOT_UNREADABLE, "database disk image is malformed",
         "the registry of the machine root /no/such/root cannot be read: database disk image is malformed "
         "(put back a good copy of /no/such/root/registry.db, or make a new machine root with: kavrod "
         "install "
         "--root NEWDIR)"},
        {KAVPLAT_ROOT_NO_ACCESS, "unable to open database file: Permission denied",
         "the registry of the machine root /no/such/root cannot be read by this user: unable to open "
         "database "
         "file: Permission denied (give the user access to /no/such/root and the registry.db files in it, or "
         "run the command as their owner)"},
        {KAVPLAT_ROOT_IO_ERROR, "disk I/O error: Input/output error",
         "the registry of the machine root /no/such/root cannot be read, the host failed: disk I/O error: "
         "Input/output error (check the disk that holds it and try again; keep /no/such/root/registry.db, "
         "the "
         "file itself may be sound)"},
        {KAVPLAT_ROOT_BUSY, "database is locked",
         "the registry of the machine root /no/such/root is locked by another process: database is locked "
         "(let "
         "that process finish, or end it, and try again)"},
        {KAVPLAT_ROOT_READ_ONLY, "registry.db cannot be written: Permission denied",
         "the machine root /no/such/root is read-only: registry.db cannot be written: Permission denied "
         "(install writes into it: make it writable, or install into another root)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const std::string words = kavrod::machine_root_words(root, c.state, c.reason);
        EXPECT_EQ(words, c.words);
        const bool replaces = words.find("good copy") != std::string::npos ||
                              words.find("new machine root") != std::string::npos;
        EXPECT_EQ(replaces, c.state == KAVPLAT_ROOT_UNREADABLE) << "only a damaged registry is replaced";
    }
}

} // namespace
