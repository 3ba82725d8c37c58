// Windows sharing rules between the processes of one machine: every open file holds
// byte-range locks of its open file description (OFD locks) far beyond any data, one
// slot per right it holds and per right it does not share. The locks go with the last
// descriptor of the open (a mapping's duplicate keeps them) and with the process, so a
// killed job never keeps a file held. Locks never touch the file's bytes.
//
// An open first takes its locks as pending, then looks for the locks of other opens:
// a conflict with a committed open is a sharing violation; one with a pending open (or
// a removal in progress) is a race that both sides back off from and retry after a
// short random pause. An open that passes commits its locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "files/files_internal.h"

namespace kavplat::files {
namespace {

// Slot kinds; each has a pending and a committed range.
enum Slot : int {
    kHeld = 0,     // every open, also one without data access
    kHasRead,      // the open reads
    kHasWrite,     //        writes
    kHasDelete,    //        deletes
    kDeniesRead,   // the open does not share reading
    kDeniesWrite,  //                         writing
    kDeniesDelete, //                         deleting
    kRemoving,     // a delete or rename is checking the file (pending only)
    kSlotKinds
};

constexpr off_t kLockBase = off_t(1) << 62;
// A readable open takes a shared lock on a slot's first byte; a write-only open (which
// cannot take shared locks) takes an exclusive lock on a byte of its own in the range.
constexpr off_t kSlotSpan = off_t(1) << 16;
constexpr int kAttempts = 6;

off_t slot_start(int kind, bool committed) {
    return kLockBase + (off_t(kind) + (committed ? kSlotKinds : 0)) * kSlotSpan;
}

bool set_lock(int fd, short type, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

enum class Take { Done, Unsupported };

Take take(int fd, bool readable, int kind, bool committed) {
    const off_t start = slot_start(kind, committed);
    if (readable)
        return set_lock(fd, F_RDLCK, start, 1) ? Take::Done : Take::Unsupported;
    for (off_t i = 1; i < kSlotSpan; ++i) {
        if (set_lock(fd, F_WRLCK, start + i, 1))
            return Take::Done;
        if (errno != EAGAIN && errno != EACCES)
            break;
    }
    return Take::Unsupported;
}

void release(int fd, bool committed) {
    set_lock(fd, F_UNLCK, slot_start(0, committed), kSlotKinds * kSlotSpan);
}

// Whether an open other than fd's holds a lock in the slot.
bool others_in(int fd, int kind, bool committed) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = slot_start(kind, committed);
    fl.l_len = kSlotSpan;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool readable(int fd) {
    return (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY;
}

// The slots an open with these rights and share mode holds.
int slots_of(DWORD rights, DWORD share, int (&kinds)[kSlotKinds]) {
    int n = 0;
    kinds[n++] = kHeld;
    if (rights == 0)
        return n; // takes no part in the sharing rules, as inside the process
    constexpr DWORD kBits[] = {kRightRead, kRightWrite, kRightDelete};
    for (int i = 0; i < 3; ++i) {
        if (rights & kBits[i])
            kinds[n++] = kHasRead + i;
        if (!(share & kBits[i])) // kRight* and FILE_SHARE_* use the same bits
            kinds[n++] = kDeniesRead + i;
    }
    return n;
}

enum class Seen { Nothing, Race, Conflict };

Seen conflicts(int fd, DWORD rights, DWORD share) {
    if (others_in(fd, kRemoving, false))
        return Seen::Race;
    if (rights == 0)
        return Seen::Nothing;
    Seen seen = Seen::Nothing;
    constexpr DWORD kBits[] = {kRightRead, kRightWrite, kRightDelete};
    for (int i = 0; i < 3; ++i) {
        // A right this open asks for that another does not share; one that another
        // holds and this open does not share.
        const int against[] = {(rights & kBits[i]) ? kDeniesRead + i : -1,
                               !(share & kBits[i]) ? kHasRead + i : -1};
        for (int kind : against) {
            if (kind < 0)
                continue;
            if (others_in(fd, kind, true))
                return Seen::Conflict;
            if (others_in(fd, kind, false))
                seen = Seen::Race;
        }
    }
    return seen;
}

// The pause grows with each attempt; its random part (from the clock and the process,
// so that processes forked from one another differ) keeps two racing opens apart.
void pause_before_retry(int attempt) {
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long mixed =
        static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) * 2654435761ul);
    const long micros = (50L << attempt) + long((mixed >> 7) % 100);
    struct timespec pause = {0, micros * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

DWORD cross_process_open(int fd, DWORD rights, DWORD share) {
    share &= FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    int kinds[kSlotKinds];
    const int n = slots_of(rights, share, kinds);
    const bool canRead = readable(fd);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (int i = 0; i < n; ++i) {
            if (take(fd, canRead, kinds[i], false) == Take::Unsupported) {
                // A file system without these locks: only the process's own rules hold.
                release(fd, false);
                return ERROR_SUCCESS;
            }
        }
        const Seen seen = conflicts(fd, rights, share);
        if (seen == Seen::Nothing) {
            for (int i = 0; i < n; ++i)
                take(fd, canRead, kinds[i], true);
            release(fd, false);
            return ERROR_SUCCESS;
        }
        release(fd, false);
        if (seen == Seen::Conflict)
            break;
        pause_before_retry(attempt);
    }
    return ERROR_SHARING_VIOLATION;
}

RemovalCheck::RemovalCheck(const std::string& hostPath) {
    fd_ = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        fd_ = ::open(hostPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A file this process cannot open at all is checked against its own opens only.
    if (fd_ < 0)
        return;
    const bool canRead = readable(fd_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (take(fd_, canRead, kRemoving, false) == Take::Unsupported)
            return;
        if (others_in(fd_, kHeld, true)) {
            error_ = ERROR_SHARING_VIOLATION;
            return;
        }
        if (!others_in(fd_, kHeld, false)) {
            error_ = ERROR_SUCCESS;
            return;
        }
        release(fd_, false);
        pause_before_retry(attempt);
    }
    error_ = ERROR_SHARING_VIOLATION;
}

RemovalCheck::~RemovalCheck() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool same_file(int fd, const std::string& hostPath) {
    struct stat a, b;
    return ::fstat(fd, &a) == 0 && ::stat(hostPath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace kavplat::files
