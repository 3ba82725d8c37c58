// Calls on files and folders by name: delete, copy, move, folders, attributes.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

// Windows calls that delete, copy, move, create, remove and query files by name on a host file
// system. Names first go through map_file_name, which sets the last error itself when it refuses
// one, so its callers just return; later failures set a Windows error code, mostly through fail.
// Calls that unlink or rename a file take SharingLock, consult the in-process sharing table, then
// build a RemovalCheck for other processes, and keep both alive until the host call is done.
// MoveFileExW hands moves with nothing to replace to MoveFileW, which falls back on copy_file and
// unlink between host file systems.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// True for a path exactly one component below the machine root: with root "/m", "/m/c" has its
// last slash at index 2, the root's length, while "/m/c/x" has it further on.
bool is_drive_root(const std::string& host) {
    const std::string& root = machine_root();
    return host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
           host.rfind('/') == root.size();
}

// Copies the bytes of one open file into another; false with error on a failure.
bool copy_bytes(int from, int to, DWORD& error) {
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ERROR_READ_FAULT;
            return false;
        }
        if (n == 0)
            return true;
        // A write may take only part of the block, so the rest is offered again: if 40960 of 65536
        // bytes went out, the next write starts at offset 40960 with 24576 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write that returns 0 sets no errno, so it is tested first and counts as a full
                // disk.
                error = (w == 0 || errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
                return false;
            }
            done += w;
        }
    }
}

// Copies a file as CopyFileW does: contents, last write time, read-only attribute.
bool copy_file(const std::string& from, const std::string& to, bool failIfExists, DWORD& error) {
    bool existed = false;
    // The source stays open, with its hold in the sharing table, until the copy is finished.
    // Sharing everything here lets the copy coexist with other openers whose own share modes allow
    // a reader.
    std::unique_ptr<FileObject> source =
        open_file(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                  0, error, existed);
    if (!source)
        return false;
    // Taken before any byte is read, so the access time given to the copy is not the one the
    // copying itself causes.
    struct stat sst;
    if (::fstat(source->fd, &sst) != 0) {
        error = ERROR_READ_FAULT;
        return false;
    }
    struct stat dst;
    Presence target = probe(to, &dst);
    if (target == Presence::Directory) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (target == Presence::File) {
        if (failIfExists) {
            error = ERROR_FILE_EXISTS;
            return false;
        }
        // Source and target may be one file under two spellings. Comparing canonical keys catches
        // that before the CREATE_ALWAYS open below is tried on the source's own contents.
        if (sharing_key(to) == source->hold.key()) {
            error = ERROR_SHARING_VIOLATION;
            return false;
        }
    } else if (target != Presence::Missing) {
        error = missing_error(target);
        return false;
    }
    // Share mode 0 keeps others out of the half-written target. CREATE_NEW repeats the
    // failIfExists test at the open itself, since the target may have appeared after the probe.
    std::unique_ptr<FileObject> copy =
        open_file(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, error, existed);
    if (!copy)
        return false;
    if (!copy_bytes(source->fd, copy->fd, error)) {
        // The partial target is marked for deletion, which takes effect when copy goes out of
        // scope and its hold is released.
        copy->hold.mark_delete_on_close();
        return false;
    }
    // Set after the last write, because writing would move the modification time forward again.
    struct timespec times[2] = {sst.st_atim, sst.st_mtim};
    ::futimens(copy->fd, times);
    // A source without the owner's write bit is read-only in Windows terms. The mode changes last,
    // and on the descriptor that is already open for writing.
    if (!(sst.st_mode & S_IWUSR))
        ::fchmod(copy->fd, 0444);
    return true;
}

// rename() that never replaces an existing target.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS can mean that the file system or kernel lacks RENAME_NOREPLACE, so only
    // these go on to the plain rename. A genuine EINVAL, as for a folder moved below itself, comes
    // back from that rename too.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as an existing target.
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

KAVPLAT_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    std::string host;
    if (!map_file_name(lpFileName, host))
        return FALSE;
    // The answer is only used after the probe, so a missing file is reported as missing and not as
    // access denied.
    const bool machineFolder = machine_folder_refuses(host);
    SharingLock lock;
    struct stat st;
    Presence p = probe(host, &st);
    if (p == Presence::Directory)
        return fail(ERROR_ACCESS_DENIED);
    if (p != Presence::File)
        return fail(missing_error(p));
    if (machineFolder)
        return fail(ERROR_ACCESS_DENIED);
    if (sharing_held(sharing_key(host)))
        return fail(ERROR_SHARING_VIOLATION);
    // On the host, unlink depends on the folder's permissions and not on the file's mode, so the
    // Windows rule that a read-only file cannot be deleted must be applied here.
    if (!(st.st_mode & S_IWUSR))
        return fail(ERROR_ACCESS_DENIED);
    // Lives until the function returns, so opens by other processes wait until unlink has run.
    RemovalCheck others(host);
    if (others.error())
        return fail(others.error());
    if (::unlink(host.c_str()) != 0)
        return fail(error_from_errno(errno));
    return TRUE;
}

KAVPLAT_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    std::string from, to;
    if (!map_file_name(lpExistingFileName, from) || !map_file_name(lpNewFileName, to))
        return FALSE;
    DWORD error = 0;
    if (!copy_file(from, to, bFailIfExists != FALSE, error))
        return fail(error);
    return TRUE;
}

KAVPLAT_API BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    // toAsGiven keeps the last component as the caller spelled it, which is needed when the move
    // only changes the case of a name.
    std::string from, to, toAsGiven;
    if (!map_file_name(lpExistingFileName, from) || !map_file_name(lpNewFileName, to) ||
        !map_path(lpNewFileName, toAsGiven, false))
        return FALSE;
    if (machine_folder_refuses(from) || machine_folder_refuses(to))
        return fail(ERROR_ACCESS_DENIED);
    Presence source;
    int e;
    {
        SharingLock lock;
        source = probe(from);
        if (source != Presence::File && source != Presence::Directory)
            return fail(missing_error(source));
        std::string key = sharing_key(from);
        Presence target = probe(to);
        if (target == Presence::File || target == Presence::Directory) {
            // An existing target is acceptable only if it is the source itself. Moving "a.txt" to
            // "A.TXT" can find "a.txt" as target; the keys agree, and the rename then uses the new
            // spelling.
            if (sharing_key(to) != key)
                return fail(ERROR_ALREADY_EXISTS);
            // The same entry under another case: only the name's case changes.
            if (toAsGiven == from)
                return TRUE;
            to = toAsGiven;
        } else if (target != Presence::Missing) {
            return fail(missing_error(target));
        }
        // A file is blocked by a holder of its own key, a folder by a holder of any path below it,
        // and the two cases report different errors.
        if (source == Presence::File ? sharing_held(key) : sharing_held_below(key))
            return fail(source == Presence::File ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
        // Another process's open of the file refuses the move as this process's do.
        std::optional<RemovalCheck> others;
        if (source == Presence::File && others.emplace(from).error())
            return fail(others->error());
        // Runs while the lock and the RemovalCheck are still in force, so the checks above still
        // hold at the rename.
        e = rename_no_replace(from, to);
    }
    if (e == EXDEV && source == Presence::File) {
        // Another host file system: copy, then remove the original, as Windows does
        // between volumes.
        DWORD error = 0;
        if (!copy_file(from, to, true, error))
            return fail(error);
        // The earlier lock and RemovalCheck ended with their block, and the file may have been
        // opened during the copy, so both checks are made afresh before the original goes. EBUSY
        // stands for either refusal and becomes a sharing violation below.
        SharingLock lock;
        RemovalCheck others(from);
        e = sharing_held(sharing_key(from)) || others.error() ? EBUSY
            : ::unlink(from.c_str()) == 0                     ? 0
                                                              : errno;
    }
    if (e != 0)
        return fail(e == EEXIST   ? ERROR_ALREADY_EXISTS
                    : e == EBUSY  ? ERROR_SHARING_VIOLATION
                    : e == EINVAL ? ERROR_ACCESS_DENIED
                                  : error_from_errno(e));
    return TRUE;
}

KAVPLAT_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    std::string from, to;
    // A name that fails to map also goes to MoveFileW, which maps it again and reports the
    // failure.
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0 || !map_file_name(lpExistingFileName, from) ||
        !map_file_name(lpNewFileName, to))
        return MoveFileW(lpExistingFileName, lpNewFileName);
    // These probes only choose the path to take and run before the lock, because MoveFileW takes
    // SharingLock itself.
    const Presence there = probe(to);
    if (probe(from) != Presence::File || there == Presence::Missing ||
        (there == Presence::File && sharing_key(to) == sharing_key(from)))
        return MoveFileW(lpExistingFileName, lpNewFileName); // nothing to replace
    SharingLock lock;
    struct stat st;
    // Probed again under the lock, since the target may have changed since the first look.
    const Presence target = probe(to, &st);
    if (target != Presence::File)
        return fail(target == Presence::Directory ? ERROR_ACCESS_DENIED : missing_error(target));
    if (!(st.st_mode & S_IWUSR))
        return fail(ERROR_ACCESS_DENIED);
    if (sharing_held(sharing_key(from)) || sharing_held(sharing_key(to)))
        return fail(ERROR_SHARING_VIOLATION);
    // Another process's open of the file that moves holds it as against a delete; one
    // of the replaced file keeps reading the old file whole.
    RemovalCheck source(from);
    if (source.error())
        return fail(source.error());
    // rename swaps the new file in as one step, so a reader of the old target keeps its open file.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail(error_from_errno(errno));
    return TRUE;
}

KAVPLAT_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    std::string host;
    if (!map_file_name(lpPathName, host))
        return FALSE;
    Presence p = probe(host);
    if (p == Presence::File || p == Presence::Directory)
        return fail(ERROR_ALREADY_EXISTS);
    if (p != Presence::Missing)
        return fail(missing_error(p));
    if (machine_folder_refuses(host))
        return fail(ERROR_ACCESS_DENIED);
    // The entry or its parent may have changed since the probe, so EEXIST and ENOENT get their own
    // Windows errors here.
    if (::mkdir(host.c_str(), 0777) != 0) {
        int e = errno;
        return fail(e == EEXIST   ? ERROR_ALREADY_EXISTS
                    : e == ENOENT ? ERROR_PATH_NOT_FOUND
                                  : error_from_errno(e));
    }
    return TRUE;
}

KAVPLAT_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    std::string host;
    if (!map_file_name(lpPathName, host))
        return FALSE;
    Presence p = probe(host);
    if (p == Presence::File)
        return fail(ERROR_DIRECTORY);
    if (p != Presence::Directory)
        return fail(missing_error(p));
    if (is_drive_root(host) || machine_folder_refuses(host))
        return fail(ERROR_ACCESS_DENIED);
    if (::rmdir(host.c_str()) != 0) {
        int e = errno;
        // POSIX lets rmdir report a folder that is not empty by either of these two codes.
        return fail(e == ENOTEMPTY || e == EEXIST ? ERROR_DIR_NOT_EMPTY : error_from_errno(e));
    }
    return TRUE;
}

KAVPLAT_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    std::string host;
    if (!map_file_name(lpFileName, host))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    Presence p = probe(host, &st);
    if (p != Presence::File && p != Presence::Directory) {
        SetLastError(missing_error(p));
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes_of(st);
}

// Returns the long path unchanged as the short one, provided the file exists. For the 8 characters
// of "C:\a.txt", a buffer of 8 or less gets the needed size 9, terminator included; a buffer of 9
// gets the text and the length 8.
KAVPLAT_API DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
    if (lpszLongPath == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributesW(lpszLongPath) == INVALID_FILE_ATTRIBUTES)
        return 0;
    const std::u16string_view path(lpszLongPath);
    if (lpszShortPath == nullptr || cchBuffer <= path.size())
        return DWORD(path.size() + 1);
    std::copy(path.begin(), path.end(), lpszShortPath);
    lpszShortPath[path.size()] = 0;
    return DWORD(path.size());
}

KAVPLAT_API BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                             LPVOID lpFileInformation) {
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation)
        return fail(ERROR_INVALID_PARAMETER);
    std::string host;
    if (!map_file_name(lpFileName, host))
        return FALSE;
    struct stat st;
    Presence p = probe(host, &st);
    if (p != Presence::File && p != Presence::Directory)
        return fail(missing_error(p));
    // Filled locally and copied out at the end, so a failing call leaves the caller's buffer
    // untouched.
    WIN32_FILE_ATTRIBUTE_DATA data;
    data.dwFileAttributes = attributes_of(st);
    data.ftCreationTime = creation_time(-1, host, st);
    data.ftLastAccessTime = filetime_from_timespec(st.st_atim);
    data.ftLastWriteTime = filetime_from_timespec(st.st_mtim);
    // A folder reports size 0. The size is split into two halves: 5 GiB is 0x140000000, giving
    // high 1 and low 0x40000000.
    ULONGLONG size = p == Presence::File ? ULONGLONG(st.st_size) : 0;
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size);
    std::memcpy(lpFileInformation, &data, sizeof data);
    return TRUE;
}
