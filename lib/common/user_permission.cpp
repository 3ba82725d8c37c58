// Whether the current user holds administrator rights: the groups of the process token
// are searched for the local Administrators group.
#include "common/user_permission.h"

#ifndef KAV_KERNEL

#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"

namespace {

constexpr DWORD kGroupsBufferSize = 1024;

} // namespace

BOOL uiGetUserPermission() {
    // The token, the larger buffer and the group are freed however the search ends.
    qdlib_Handle token;
    qdlib_Block<void> allocated;
    qdlib_Owned<PSID, FreeSid> administrators;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()))
        return FALSE;
    // Most tokens fit the buffer at hand; a larger one is read into a block of the size
    // the system asks for.
    alignas(TOKEN_GROUPS) BYTE local[kGroupsBufferSize];
    LPVOID buffer = local;
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenGroups, buffer, sizeof local, &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= sizeof local)
            return FALSE;
        allocated.reset(qdlib_MemAlloc(size));
        if (!allocated)
            return FALSE;
        buffer = allocated.get();
        if (!GetTokenInformation(token.get(), TokenGroups, buffer, size, &size))
            return FALSE;
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, administrators.out()))
        return FALSE;
    // Entries past the answer's size are not read, whatever the count says.
    const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(buffer);
    const SID_AND_ATTRIBUTES* entries = groups->Groups;
    const DWORD room = size < offsetof(TOKEN_GROUPS, Groups)
                           ? 0
                           : DWORD((size - offsetof(TOKEN_GROUPS, Groups)) / sizeof(SID_AND_ATTRIBUTES));
    for (DWORD i = 0; i < groups->GroupCount && i < room; ++i)
        if (EqualSid(entries[i].Sid, administrators.get()))
            return TRUE;
    return FALSE;
}

#endif // KAV_KERNEL
