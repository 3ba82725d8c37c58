// What a failure of SQLite on registry.db means: the machine root check's state (and so
// the command line's advice) and the Reg* calls' error code. A full disk must never pass
// for a damaged registry, whose advice is to replace the file and its printers, jobs and
// favorites with it.
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "registry/registry_failure.h"
#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

using kavplat::registry::failure_errno;
using kavplat::registry::failure_error;
using kavplat::registry::failure_state;

TEST(RegistryFailure, EachResultCodeHasItsStateAndErrorCode) {
    struct Case {
        int code;        // extended result code
        int systemErrno; // what sqlite3_system_errno says, stale or not
        DWORD state;
        LONG readError;
        LONG writeError;
    };
    const Case cases[] = {
        // Full: a write of the database or its log, or the host's ENOSPC/EDQUOT where
        // SQLite makes its shared-memory file, syncs or creates a file.
        {SQLITE_FULL, 0, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {SQLITE_IOERR_SHMSIZE, ENOSPC, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {SQLITE_IOERR_WRITE, ENOSPC, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {SQLITE_IOERR_FSYNC, EDQUOT, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {SQLITE_IOERR_TRUNCATE, ENOSPC, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {SQLITE_CANTOPEN, ENOSPC, KAVPLAT_ROOT_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL},
        // Other host failures: the file may be sound.
        {SQLITE_IOERR_READ, EIO, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_IOERR_SHMSIZE, EIO, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_IOERR_SHORT_READ, 0, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_IOERR, 0, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_CANTOPEN, ENOENT, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTOPEN, ERROR_CANTOPEN},
        {SQLITE_NOMEM, 0, KAVPLAT_ROOT_IO_ERROR, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {SQLITE_ERROR, 0, KAVPLAT_ROOT_IO_ERROR, ERROR_CANTREAD, ERROR_CANTWRITE},
        // Damaged, or no database: only these advise another copy.
        {SQLITE_CORRUPT, 0, KAVPLAT_ROOT_UNREADABLE, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_CORRUPT},
        {SQLITE_CORRUPT_VTAB, 0, KAVPLAT_ROOT_UNREADABLE, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_CORRUPT},
        {SQLITE_NOTADB, 0, KAVPLAT_ROOT_UNREADABLE, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_CORRUPT},
        {SQLITE_FORMAT, 0, KAVPLAT_ROOT_UNREADABLE, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_CORRUPT},
        // Rights of the user.
        {SQLITE_CANTOPEN, EACCES, KAVPLAT_ROOT_NO_ACCESS, ERROR_CANTOPEN, ERROR_CANTOPEN},
        {SQLITE_IOERR_SHMOPEN, EPERM, KAVPLAT_ROOT_NO_ACCESS, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_READONLY_CANTINIT, 0, KAVPLAT_ROOT_NO_ACCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {SQLITE_READONLY, 0, KAVPLAT_ROOT_NO_ACCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {SQLITE_PERM, 0, KAVPLAT_ROOT_NO_ACCESS, ERROR_CANTREAD, ERROR_CANTWRITE},
        // Locks of other processes.
        {SQLITE_BUSY, 0, KAVPLAT_ROOT_BUSY, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_BUSY_RECOVERY, 0, KAVPLAT_ROOT_BUSY, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_LOCKED, 0, KAVPLAT_ROOT_BUSY, ERROR_CANTREAD, ERROR_CANTWRITE},
        // SQLite keeps the host's errno only for I/O and open failures: one left over from
        // an earlier failure says nothing of these.
        {SQLITE_BUSY, ENOSPC, KAVPLAT_ROOT_BUSY, ERROR_CANTREAD, ERROR_CANTWRITE},
        {SQLITE_CORRUPT, ENOSPC, KAVPLAT_ROOT_UNREADABLE, ERROR_REGISTRY_CORRUPT, ERROR_REGISTRY_CORRUPT},
        {SQLITE_READONLY, ENOSPC, KAVPLAT_ROOT_NO_ACCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sqlite3_errstr(c.code)) + " (" + std::to_string(c.code) + "), errno " +
                     std::to_string(c.systemErrno));
        const int hostErrno = failure_errno(c.code, c.systemErrno);
        EXPECT_EQ(failure_state(c.code, hostErrno), c.state);
        EXPECT_EQ(failure_error(c.code, hostErrno, false), c.readError);
        EXPECT_EQ(failure_error(c.code, hostErrno, true), c.writeError);
    }
    for (int done : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE})
        EXPECT_EQ(failure_error(done, 0, true), ERROR_SUCCESS);
}

// SQLite's own seam of its unix file layer: the system calls it makes go through a
// table that a test may change. While a HostFault lives, the calls of its kind fail with
// its errno, as they do on a full, failing or forbidden disk; SQLite's handling of them
// is its own.
int g_faultErrno = 0;

ssize_t fail_read(int, void*, size_t) {
    errno = g_faultErrno;
    return -1;
}
ssize_t fail_pread(int, void*, size_t, off_t) {
    errno = g_faultErrno;
    return -1;
}
ssize_t fail_write(int, const void*, size_t) {
    errno = g_faultErrno;
    return -1;
}
ssize_t fail_pwrite(int, const void*, size_t, off_t) {
    errno = g_faultErrno;
    return -1;
}
int fail_open(const char*, int, int) {
    errno = g_faultErrno;
    return -1;
}

class HostFault {
public:
    enum Calls { kWrites, kReads, kOpens };
    HostFault(Calls calls, int error) : vfs_(sqlite3_vfs_find("unix")) {
        g_faultErrno = error;
        auto set = [&](const char* name, auto function) {
            // pread64 and pwrite64 take the same arguments on a 64-bit host.
            EXPECT_EQ(vfs_->xSetSystemCall(vfs_, name, reinterpret_cast<sqlite3_syscall_ptr>(function)),
                      SQLITE_OK)
                << name;
        };
        if (calls == kWrites) {
            set("write", &fail_write);
            set("pwrite", &fail_pwrite);
            set("pwrite64", &fail_pwrite);
        } else if (calls == kReads) {
            set("read", &fail_read);
            set("pread", &fail_pread);
            set("pread64", &fail_pread);
        } else {
            set("open", &fail_open);
        }
    }
    ~HostFault() { vfs_->xSetSystemCall(vfs_, nullptr, nullptr); } // every call back to its own
    HostFault(const HostFault&) = delete;
    HostFault& operator=(const HostFault&) = delete;

private:
    sqlite3_vfs* vfs_;
};

class RegistryHostFaults : public kavtest::MachineTest {
protected:
    // A machine root of its own, its registry closed again (no log, no shared memory).
    std::string madeRoot(const std::string& name) const {
        const std::string dir = root() + "/" + name;
        EXPECT_TRUE(KavPlat_CreateMachineRoot(dir.c_str()));
        EXPECT_FALSE(fs::exists(dir + "/registry.db-shm"));
        return dir;
    }
    static std::string check(const std::string& dir, DWORD& state) {
        char reason[256] = "unset";
        state = KavPlat_CheckMachineRoot(dir.c_str(), reason, sizeof reason);
        return reason;
    }
};

// The check of a full disk, as kavrod print, settings and jobs met it: SQLite cannot
// make the shared-memory file it reads a database in write-ahead-log mode through
// ("disk I/O error", SQLITE_IOERR_SHMSIZE with ENOSPC). It said the registry was
// unreadable, and so that it was to be replaced.
TEST_F(RegistryHostFaults, CheckTellsAFullDiskFromADamagedRegistry) {
    const std::string good = madeRoot("good");
    const std::string registry = readHostFile(good + "/registry.db");
    std::string flipped = registry;
    for (size_t i = 4096; i < 4096 + 64; ++i)
        flipped[i] = char(0xA5);
    const std::string damaged = madeRoot("damaged");
    writeHostFile(damaged + "/registry.db", flipped);

    struct Case {
        const char* what;
        const std::string& dir;
        HostFault::Calls calls;
        int error; // 0: no fault
        DWORD state;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        {"full disk", good, HostFault::kWrites, ENOSPC, KAVPLAT_ROOT_DISK_FULL, "No space left on device"},
        {"quota used up", good, HostFault::kWrites, EDQUOT, KAVPLAT_ROOT_DISK_FULL, "quota"},
        {"failing writes", good, HostFault::kWrites, EIO, KAVPLAT_ROOT_IO_ERROR, "Input/output error"},
        {"failing reads", good, HostFault::kReads, EIO, KAVPLAT_ROOT_IO_ERROR, "Input/output error"},
        {"refused open", good, HostFault::kOpens, EACCES, KAVPLAT_ROOT_NO_ACCESS, "Permission denied"},
        {"damaged file", damaged, HostFault::kWrites, 0, KAVPLAT_ROOT_UNREADABLE, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD state = 99;
        std::string reason;
        if (c.error != 0) {
            HostFault fault(c.calls, c.error);
            reason = check(c.dir, state);
        } else {
            reason = check(c.dir, state);
        }
        EXPECT_EQ(state, c.state) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
        // Once the host works again, the registry is as it was.
        if (c.dir == good) {
            EXPECT_EQ(check(good, state), "");
            EXPECT_EQ(state, DWORD(KAVPLAT_ROOT_USABLE));
        }
    }
    EXPECT_EQ(readHostFile(good + "/registry.db"), registry);
}

// A registry write on a full disk answers ERROR_DISK_FULL (the command line's "the disk
// is full"), and the value keeps what it held.
TEST_F(RegistryHostFaults, WriteOnAFullDiskSaysTheDiskIsFull) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelpo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    DWORD value = 1;
    ASSERT_EQ(
        RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    value = 2;
    {
        HostFault full(HostFault::kWrites, ENOSPC);
        EXPECT_EQ(
            RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_DISK_FULL);
    }
    DWORD read = 0;
    DWORD size = sizeof read;
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(
        RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Making a machine on a full disk fails with ERROR_DISK_FULL and leaves no empty
// registry.db, which passed for a damaged registry and kept the root from being made
// once there was room again.
TEST_F(RegistryHostFaults, MakingAMachineOnAFullDiskLeavesNoRegistry) {
    const std::string dir = root() + "/new";
    fs::create_directories(dir);
    // The fixture's registry is closed first, while its writes still work.
    ASSERT_TRUE(KavPlat_SetMachineRoot(dir.c_str()));
    {
        HostFault full(HostFault::kWrites, ENOSPC);
        EXPECT_FALSE(KavPlat_CreateMachineRoot(dir.c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    }
    EXPECT_FALSE(fs::exists(dir + "/registry.db"));
    DWORD state = 99;
    check(dir, state);
    EXPECT_EQ(state, DWORD(KAVPLAT_ROOT_NO_REGISTRY));
    EXPECT_TRUE(KavPlat_CreateMachineRoot(dir.c_str()));
    check(dir, state);
    EXPECT_EQ(state, DWORD(KAVPLAT_ROOT_USABLE));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
}

} // namespace
