// Whether the current user holds administrator rights: the groups of the process token
// are searched for the local Administrators group.
#include "common/user_permission.h"

#ifndef KAV_KERNEL

#include "qdlib/qdlib_memory.h"

namespace {

constexpr DWORD kGroupsBufferSize = 1024;

// Closes the token and frees what the search took, however it ends.
struct PermissionQuery {
    HANDLE token = nullptr;
    LPVOID allocated = nullptr;
    PSID administrators = nullptr;
    ~PermissionQuery() {
        if (administrators)
            FreeSid(administrators);
        qdlib_MemFree(allocated);
        if (token)
            CloseHandle(token);
    }
};

} // namespace

BOOL uiGetUserPermission() {
    PermissionQuery q;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &q.token))
        return FALSE;
    // Most tokens fit the buffer at hand; a larger one is read into a block of the size
    // the system asks for.
    alignas(TOKEN_GROUPS) BYTE local[kGroupsBufferSize];
    LPVOID buffer = local;
    DWORD size = 0;
    if (!GetTokenInformation(q.token, TokenGroups, buffer, sizeof local, &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= sizeof local)
            return FALSE;
        q.allocated = qdlib_MemAlloc(size);
        if (!q.allocated)
            return FALSE;
        buffer = q.allocated;
        if (!GetTokenInformation(q.token, TokenGroups, buffer, size, &size))
            return FALSE;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, &q.administrators))
        return FALSE;
    // Entries past the answer's size are not read, whatever the count says.
    const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(buffer);
    const SID_AND_ATTRIBUTES* entries = groups->Groups;
    const DWORD room = size < offsetof(TOKEN_GROUPS, Groups)
                           ? 0
                           : DWORD((size - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES));
    for (DWORD i = 0; i < groups->GroupCount && i < room; ++i)
        if (EqualSid(entries[i].Sid, q.administrators))
            return TRUE;
    return FALSE;
}

#endif // KAV_KERNEL
