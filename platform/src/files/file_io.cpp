// File handles: CreateFileW and the calls that work on an open file.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

// The cast relies on asking for Kind::File. Callers must test for null, which they report as
// ERROR_INVALID_HANDLE.
FileObject* file_of(HANDLE h) {
    return static_cast<FileObject*>(lookup_handle(h, Object::Kind::File));
}

// Lets a BOOL function set the last error and return failure in one statement.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// The disk-full hook of WriteFile (KavPlat_FailFileWrites).
std::mutex g_writeHookMutex;
// Guarded by g_writeHookMutex. The successes are used up first, then the failures; the partial
// size stays the same for each failing write.
DWORD g_writeSuccesses = 0, g_writeFailures = 0, g_writePartial = 0;
// Atomic so that a write can test it without the mutex while the hook is off.
std::atomic<bool> g_writeHookOn{false};

// How many bytes a write of `count` bytes may place before it fails as a full disk;
// count itself when the hook lets the call through (consumes one step).
DWORD write_allowance(DWORD count) {
    if (!g_writeHookOn)
        return count;
    // The counters are read only under the lock, so concurrent writes each consume a step of their
    // own.
    std::lock_guard<std::mutex> lock(g_writeHookMutex);
    if (g_writeSuccesses > 0) {
        --g_writeSuccesses;
        return count;
    }
    // Reached by the first write after the last planned failure: it goes through whole and
    // switches the hook off.
    if (g_writeFailures == 0) {
        g_writeHookOn = false;
        return count;
    }
    --g_writeFailures;
    // For a nonzero count the result stays below count, which is how WriteFile recognises the
    // failure. With a partial size of 100, a write of 40 may place 39; with 10, it may place 10. A
    // write of 0 bytes uses up a step but still succeeds, as 0 is not less than 0.
    return g_writePartial < count ? g_writePartial : (count == 0 ? 0 : count - 1);
}

// The file of a ReadFile/WriteFile call once the call's checks pass (a file handle, a
// buffer for a nonzero count, no overlapped I/O, the handle's right to read or write);
// NULL with the last error set when the call must fail.
FileObject* transfer_file(HANDLE h, const void* buffer, DWORD count, LPOVERLAPPED overlapped, DWORD right) {
    FileObject* f = file_of(h);
    // The order of the tests decides which error is reported when several apply: the handle first,
    // then the arguments, then the access right. On success the last error is left alone.
    DWORD error = ERROR_SUCCESS;
    if (!f)
        error = ERROR_INVALID_HANDLE;
    else if (overlapped || (!buffer && count))
        error = ERROR_INVALID_PARAMETER;
    else if (!(f->access & right))
        error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    return f;
}

bool is_unchanged_time(const FILETIME* ft) {
    // NULL, 0 and the two "do not touch" markers leave a time as it is.
    return !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
           (ft->dwHighDateTime == 0xFFFFFFFF && ft->dwLowDateTime >= 0xFFFFFFFE);
}

} // namespace

KAVPLAT_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                      DWORD dwFlagsAndAttributes, HANDLE) {
    std::string host;
    if (!map_file_name(lpFileName, host))
        return INVALID_HANDLE_VALUE;
    std::u16string_view name(lpFileName);
    // The name must not be empty here, as back() has no meaning on an empty view.
    if (is_separator(name.back())) {
        // A name ending in a separator can only be a folder, which CreateFileW refuses.
        SetLastError(probe(host) == Presence::Directory ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = 0;
    bool existed = false;
    // On failure the reason comes back in error; existed tells whether the file was there before
    // the call, which decides the last error of a successful one.
    std::unique_ptr<FileObject> file = open_file(host, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                                 dwFlagsAndAttributes, error, existed);
    if (!file) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // Ownership passes to the handle here. A null result is turned into INVALID_HANDLE_VALUE, the
    // failure value that callers of CreateFileW test for.
    HANDLE h = register_handle(std::move(file));
    if (!h)
        return INVALID_HANDLE_VALUE;
    // Success sets the last error as well: these two dispositions succeed whether or not the file
    // was there, so this is how the caller can tell the cases apart.
    bool reportExisting =
        existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

KAVPLAT_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                 LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    // Cleared before the checks, so a refused call reports 0 bytes and not the caller's old value.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    FileObject* f = transfer_file(hFile, lpBuffer, nNumberOfBytesToRead, lpOverlapped, kRightRead);
    if (!f)
        return FALSE;
    auto* out = static_cast<unsigned char*>(lpBuffer);
    DWORD done = 0;
    // One read may return less than was asked, so the loop goes on until the count is met or the
    // file ends. If 100 bytes are asked and the reads give 60 and then 0, the call succeeds with
    // 60.
    while (done < nNumberOfBytesToRead) {
        ssize_t n = ::read(f->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes read before the error are still reported, as the file position has already
            // moved past them.
            if (lpNumberOfBytesRead)
                *lpNumberOfBytesRead = done;
            return fail(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
        }
        if (n == 0)
            break; // end of file: a short read is success
        done += DWORD(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                  LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    FileObject* f = transfer_file(hFile, lpBuffer, nNumberOfBytesToWrite, lpOverlapped, kRightWrite);
    if (!f)
        return FALSE;
    // The move to the end is made once per call, before the first chunk, so it overrides any
    // position set through SetFilePointer.
    if (f->appendOnly)
        ::lseek(f->fd, 0, SEEK_END);
    auto* in = static_cast<const unsigned char*>(lpBuffer);
    // Taken only after the checks have passed, so a refused call does not consume a step of the
    // hook.
    const DWORD allowed = write_allowance(nNumberOfBytesToWrite);
    DWORD done = 0;
    while (done < allowed) {
        ssize_t n = ::write(f->fd, in + done, allowed - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that places nothing counts as a full disk; retrying it could loop forever.
        if (n <= 0) {
            int e = n < 0 ? errno : ENOSPC;
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            return fail(e == ENOSPC || e == EDQUOT || e == EFBIG ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    // The allowed bytes are already in the file and reported. With 10 allowed of 40, the caller
    // sees FALSE, ERROR_DISK_FULL and a count of 10.
    if (allowed < nNumberOfBytesToWrite)
        return fail(ERROR_DISK_FULL);
    return TRUE;
}

// Replaces any plan still running. With (2, 1, 10) two writes pass, a third of 40 bytes places 10
// and fails, and the fourth passes and ends the plan. With no failures the hook is off, whatever
// the number of successes.
KAVPLAT_API void KavPlat_FailFileWrites(DWORD successes, DWORD failures, DWORD partialBytes) {
    std::lock_guard<std::mutex> lock(g_writeHookMutex);
    g_writeSuccesses = successes;
    g_writeFailures = failures;
    g_writePartial = partialBytes;
    g_writeHookOn = failures != 0;
}

KAVPLAT_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                        DWORD dwMoveMethod) {
    FileObject* f = file_of(hFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the low one is unsigned, hence the DWORD cast: high -1 and low 0xFFFFFFF0
    // make -16. Without it the low part alone is signed, so -1 moves one byte back.
    LONGLONG distance =
        lpDistanceToMoveHigh
            ? LONGLONG((ULONGLONG(DWORD(*lpDistanceToMoveHigh)) << 32) | DWORD(lDistanceToMove))
            : LONGLONG(lDistanceToMove);
    LONGLONG base;
    switch (dwMoveMethod) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = ::lseek(f->fd, 0, SEEK_CUR);
            break;
        case FILE_END: {
            struct stat st;
            // The size comes from fstat and not from a seek to the end, so the position stays
            // where it was if a later check fails.
            base = ::fstat(f->fd, &st) == 0 ? LONGLONG(st.st_size) : -1;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    LONGLONG position;
    // The sum is checked before anything moves: from position 10 a distance of -11 fails with
    // ERROR_NEGATIVE_SEEK and the position stays 10.
    if (__builtin_add_overflow(base, distance, &position) || position < 0) {
        SetLastError(position < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the new position must fit 32 bits.
    if (!lpDistanceToMoveHigh && position > LONGLONG(0xFFFFFFFF)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(f->fd, off_t(position), SEEK_SET) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = LONG(ULONGLONG(position) >> 32);
    // The low part may equal INVALID_SET_FILE_POINTER: callers tell by the last error.
    SetLastError(NO_ERROR);
    // Only the low 32 bits are returned: position 0x100000005 gives 5 here and 1 in the high part.
    return DWORD(ULONGLONG(position));
}

KAVPLAT_API BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    FileObject* f = file_of(hFile);
    if (!f)
        return fail(ERROR_INVALID_HANDLE);
    if (!(f->access & kRightWrite))
        return fail(ERROR_ACCESS_DENIED);
    // The new size is the current position, so callers first move there with SetFilePointer. The
    // file may shrink or grow.
    off_t position = ::lseek(f->fd, 0, SEEK_CUR);
    if (position < 0)
        return fail(ERROR_INVALID_HANDLE);
    // Held over both the check and the truncation. CreateFileMappingW takes the same lock, so no
    // mapping can be set up between the two. With 8192 bytes mapped, a position of 4096 is refused
    // and 8192 is accepted.
    SharingLock lock;
    // Views of a mapping must not lose the pages under them.
    if (ULONGLONG(position) < sharing_mapped_size(f->hold.key()))
        return fail(ERROR_USER_MAPPED_FILE);
    if (::ftruncate(f->fd, position) != 0)
        return fail(errno == EFBIG || errno == ENOSPC ? ERROR_DISK_FULL : error_from_errno(errno));
    return TRUE;
}

KAVPLAT_API BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    FileObject* f = file_of(hFile);
    if (!f)
        return fail(ERROR_INVALID_HANDLE);
    if (!(f->access & kRightWrite))
        return fail(ERROR_ACCESS_DENIED);
    // fsync gives EINVAL for a descriptor that does not support syncing; that counts as success.
    if (::fsync(f->fd) != 0 && errno != EINVAL)
        return fail(ERROR_WRITE_FAULT);
    return TRUE;
}

KAVPLAT_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    FileObject* f = file_of(hFile);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    ULONGLONG size = ULONGLONG(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = DWORD(size >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so the last error must be
    // cleared for callers to tell them apart. A size of 5 GiB gives 1 in the high part and returns
    // 0x40000000.
    SetLastError(NO_ERROR);
    return DWORD(size);
}

KAVPLAT_API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                    LPFILETIME lpLastWriteTime) {
    FileObject* f = file_of(hFile);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0)
        return fail(ERROR_INVALID_HANDLE);
    // Each output is optional; all three times come from the single fstat above.
    if (lpCreationTime)
        *lpCreationTime = creation_time(f->fd, std::string(), st);
    if (lpLastAccessTime)
        *lpLastAccessTime = filetime_from_timespec(st.st_atim);
    if (lpLastWriteTime)
        *lpLastWriteTime = filetime_from_timespec(st.st_mtim);
    return TRUE;
}

// The host keeps no settable creation time; that part is accepted and ignored.
KAVPLAT_API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                                    const FILETIME* lpLastWriteTime) {
    FileObject* f = file_of(hFile);
    if (!f)
        return fail(ERROR_INVALID_HANDLE);
    if (!(f->access & kRightWrite))
        return fail(ERROR_ACCESS_DENIED);
    // futimens expects the access time first and the write time second. UTIME_OMIT in the
    // nanoseconds leaves that time as it is, so one can be set without reading the other.
    struct timespec times[2];
    times[0] = is_unchanged_time(lpLastAccessTime) ? timespec{0, UTIME_OMIT}
                                                   : timespec_from_filetime(*lpLastAccessTime);
    times[1] = is_unchanged_time(lpLastWriteTime) ? timespec{0, UTIME_OMIT}
                                                  : timespec_from_filetime(*lpLastWriteTime);
    if (::futimens(f->fd, times) != 0)
        return fail(error_from_errno(errno));
    return TRUE;
}
