// What a failed SQLite call on registry.db means, kept apart from the store so that
// each result code's meaning stands in one table: which KAVPLAT_ROOT_* state (and so
// which advice) the machine root check gives, and which Windows error code the Reg*
// calls answer. A full disk shows as SQLITE_FULL on a write of the database or its
// log, but as SQLITE_IOERR with the host's ENOSPC where SQLite makes its shared-memory
// file or syncs; only the damaged states advise replacing the file.
#pragma once

#include "winapi/base.h"

namespace kavplat::registry {

// The host's errno behind a result: SQLite keeps it (sqlite3_system_errno) only for
// SQLITE_IOERR and SQLITE_CANTOPEN; 0 for every other result, whose errno is stale.
int failure_errno(int code, int systemErrno);

// The state of a machine root whose registry.db fails with the (extended) SQLite
// result code, hostErrno from failure_errno.
DWORD failure_state(int code, int hostErrno);
// The state of a machine root whose registry.db the host cannot look at (stat).
DWORD errno_state(int hostErrno);

// The Windows error code of a failed SQLite call in a read or a write of the store.
LONG failure_error(int code, int hostErrno, bool write);

} // namespace kavplat::registry
