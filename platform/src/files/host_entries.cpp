// Facts about host entries in Windows terms: presence, errors, times, attributes.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/files_internal.h"

namespace kavplat::files {

// Uses stat, which follows symbolic links, so a dangling link is reported as missing. st is
// optional and holds usable data only when the result is File or Directory.
Presence probe(const std::string& hostPath, struct stat* st) {
    struct stat local;
    if (!st)
        st = &local;
    if (::stat(hostPath.c_str(), st) == 0)
        return S_ISDIR(st->st_mode) ? Presence::Directory : Presence::File;
    int e = errno;
    // ENOENT does not say which part of the path is absent, so the parent is looked up as well.
    // For /r/C/a/b.txt, the result is Missing if /r/C/a is a directory and MissingFolder if it is
    // not there.
    if (e == ENOENT) {
        size_t slash = hostPath.rfind('/');
        std::string parent = slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash);
        struct stat ps;
        if (::stat(parent.c_str(), &ps) == 0 && S_ISDIR(ps.st_mode))
            return Presence::Missing;
        return Presence::MissingFolder;
    }
    if (e == ENOTDIR || e == ELOOP)
        return Presence::MissingFolder;
    if (e == ENAMETOOLONG)
        return Presence::TooLong;
    return Presence::Denied;
}

// Meant for the failed results of probe: File and Directory would also land in the default and
// read as access denied.
DWORD missing_error(Presence p) {
    switch (p) {
        case Presence::Missing:
            return ERROR_FILE_NOT_FOUND;
        case Presence::MissingFolder:
            return ERROR_PATH_NOT_FOUND;
        case Presence::TooLong:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

// Works from the errno alone, so ENOENT becomes "file not found" even when a folder on the way is
// absent; only probe with missing_error tells the two apart.
DWORD error_from_errno(int e) {
    switch (e) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EIO:
            return ERROR_WRITE_FAULT;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

namespace {
constexpr LONGLONG kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kEpochDifference = 11644473600LL;
} // namespace

// Counts 100-nanosecond ticks from 1601. One and a half seconds after the 1970 epoch gives
// 11644473601 * 10000000 + 5000000 = 116444736015000000. Times before 1601 cannot be expressed and
// become 0.
FILETIME filetime_from_timespec(const struct timespec& ts) {
    LONGLONG seconds = LONGLONG(ts.tv_sec) + kEpochDifference;
    ULONGLONG ticks = 0;
    if (seconds >= 0)
        ticks = ULONGLONG(seconds) * kTicksPerSecond + ULONGLONG(ts.tv_nsec) / 100;
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

struct timespec timespec_from_filetime(const FILETIME& ft) {
    ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    struct timespec ts;
    // The division is unsigned and the epoch is subtracted afterwards, so a time before 1970 gets
    // negative seconds while tv_nsec stays between 0 and 999999900.
    ts.tv_sec = time_t(LONGLONG(ticks / kTicksPerSecond) - kEpochDifference);
    ts.tv_nsec = long(ticks % kTicksPerSecond) * 100;
    return ts;
}

// An open descriptor takes precedence over the path. The modification time in st stands in when no
// birth time can be had.
FILETIME creation_time(int fd, const std::string& hostPath, const struct stat& st) {
    struct statx stx;
    int r = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx)
                    : ::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &stx);
    // statx can succeed on a file system that records no birth time; the mask tells whether the
    // field was filled in.
    if (r == 0 && (stx.stx_mask & STATX_BTIME)) {
        struct timespec ts;
        ts.tv_sec = time_t(stx.stx_btime.tv_sec);
        ts.tv_nsec = long(stx.stx_btime.tv_nsec);
        return filetime_from_timespec(ts);
    }
    return filetime_from_timespec(st.st_mtim);
}

// A directory reports just the directory bit, whatever its mode. For the rest, read-only follows
// the owner's write bit, not what this process may do: mode 0444 gives archive plus read-only,
// 0644 archive alone.
DWORD attributes_of(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    DWORD a = FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// Folds generic and specific access bits into three rights. Execute counts as read and append as
// write; "maximum allowed" yields read and write but not delete.
DWORD rights_of(DWORD access) {
    constexpr DWORD kFileReadData = 0x0001, kFileWriteData = 0x0002, kFileAppendData = 0x0004,
                    kFileExecute = 0x0020, kDelete = 0x00010000, kMaximumAllowed = 0x02000000;
    DWORD r = 0;
    if (access &
        (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | kFileReadData | kFileExecute | kMaximumAllowed))
        r |= kRightRead;
    if (access & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData | kMaximumAllowed))
        r |= kRightWrite;
    if (access & (GENERIC_ALL | kDelete))
        r |= kRightDelete;
    return r;
}

} // namespace kavplat::files
