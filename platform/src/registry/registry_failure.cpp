// The meaning of SQLite's failures on registry.db (registry_failure.h).
#include "registry/registry_failure.h"

#include <sqlite3.h>

#include <cerrno>

#include "winapi/kavplat.h"

namespace kavplat::registry {

namespace {

// A host error that says the disk, or the user's share of it, has no room left.
bool disk_full(int hostErrno) {
    return hostErrno == ENOSPC || hostErrno == EDQUOT;
}

} // namespace

int failure_errno(int code, int systemErrno) {
    const int primary = code & 0xFF;
    return primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ? systemErrno : 0;
}

DWORD errno_state(int hostErrno) {
    if (disk_full(hostErrno))
        return KAVPLAT_ROOT_DISK_FULL;
    if (hostErrno == EACCES || hostErrno == EPERM)
        return KAVPLAT_ROOT_NO_ACCESS;
    return KAVPLAT_ROOT_IO_ERROR;
}

DWORD failure_state(int code, int hostErrno) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return KAVPLAT_ROOT_DISK_FULL;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return KAVPLAT_ROOT_UNREADABLE;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return errno_state(hostErrno);
        case SQLITE_READONLY: // a log or shared-memory file the user may not write
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return KAVPLAT_ROOT_NO_ACCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return KAVPLAT_ROOT_BUSY;
        default:
            // Out of memory and the like: nothing says the file is at fault, so the
            // advice must not be to replace it.
            return KAVPLAT_ROOT_IO_ERROR;
    }
}

LONG failure_error(int code, int hostErrno, bool write) {
    switch (code & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_TOOBIG:
            return ERROR_INVALID_PARAMETER;
        case SQLITE_CANTOPEN:
            return disk_full(hostErrno) ? ERROR_DISK_FULL : ERROR_CANTOPEN;
        case SQLITE_READONLY:
            return ERROR_ACCESS_DENIED; // a machine root that cannot be written
        case SQLITE_IOERR:
            if (disk_full(hostErrno))
                return ERROR_DISK_FULL;
            [[fallthrough]];
        default:
            return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

} // namespace kavplat::registry
