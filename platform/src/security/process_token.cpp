// The process token: GetCurrentProcess, OpenProcessToken, GetTokenInformation
// (TokenGroups) and CheckTokenMembership. The token's groups come from the rights of
// the process's user (its chosen user, else the machine setting "IsAdministrator"):
// Everyone, BUILTIN\Users and Authenticated Users always,
// BUILTIN\Administrators for an administrator. A token keeps the groups of the moment
// it was opened, as a logon token does.
#include <vector>

#include "security/security_internal.h"

namespace kavplat::security {
namespace {

constexpr DWORD kGroupAttributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
constexpr BYTE kWorldAuthority = 1;
constexpr BYTE kNtAuthority = 5;
constexpr ACCESS_MASK kMaximumAllowed = 0x02000000;
constexpr ACCESS_MASK kGenericExecute = 0x20000000;
constexpr ACCESS_MASK kGenericWrite = 0x40000000;
// What a handle of the process's own token may be opened for: everything.
constexpr ACCESS_MASK kTokenAllAccess = 0x000F01FF;

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));

struct Group {
    std::string sid;
    DWORD attributes;
};

// The groups of the process's token, in the order a logon token lists them.
std::vector<Group> token_groups(bool administrator) {
    std::vector<Group> groups;
    groups.push_back({sid_bytes(kWorldAuthority, {SECURITY_WORLD_RID}), kGroupAttributes});
    if (administrator)
        groups.push_back({sid_bytes(kNtAuthority, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}),
                          kGroupAttributes});
    groups.push_back(
        {sid_bytes(kNtAuthority, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kGroupAttributes});
    groups.push_back({sid_bytes(kNtAuthority, {SECURITY_AUTHENTICATED_USER_RID}), kGroupAttributes});
    return groups;
}

struct Token : Object {
    Token(bool administrator, ACCESS_MASK access)
        : Object(Kind::Other), administrator(administrator), access(access) {}
    const bool administrator;
    const ACCESS_MASK access;
};

ACCESS_MASK token_access(ACCESS_MASK desired) {
    if (desired & (GENERIC_ALL | kMaximumAllowed))
        desired |= kTokenAllAccess;
    if (desired & GENERIC_READ)
        desired |= TOKEN_READ;
    if (desired & kGenericWrite)
        desired |= 0x000200E0; // TOKEN_WRITE: adjusting privileges, groups and defaults
    if (desired & kGenericExecute)
        desired |= 0x00020000; // TOKEN_EXECUTE: reading the security descriptor
    return desired & kTokenAllAccess;
}

// NULL when h is no token handle.
const Token* find_token(HANDLE h) {
    return dynamic_cast<const Token*>(lookup_handle(h, Object::Kind::Other));
}

// TOKEN_GROUPS as Windows lays it out: the count (padded to 8), the entries, then the
// SIDs the entries point to.
size_t groups_size(const std::vector<Group>& groups) {
    size_t size = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    for (const Group& g : groups)
        size += g.sid.size();
    return size;
}

// Writes field by field (the caller's buffer need not be aligned).
void write_groups(const std::vector<Group>& groups, BYTE* out) {
    const DWORD count = DWORD(groups.size());
    std::memset(out, 0, offsetof(TOKEN_GROUPS, Groups));
    std::memcpy(out, &count, sizeof count);
    BYTE* entry = out + offsetof(TOKEN_GROUPS, Groups);
    BYTE* sid = entry + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    for (const Group& g : groups) {
        SID_AND_ATTRIBUTES e{};
        e.Sid = sid;
        e.Attributes = g.attributes;
        std::memcpy(entry, &e, sizeof e);
        std::memcpy(sid, g.sid.data(), g.sid.size());
        entry += sizeof e;
        sid += g.sid.size();
    }
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace
} // namespace kavplat::security

using namespace kavplat;
using namespace kavplat::security;

KAVPLAT_API HANDLE WINAPI GetCurrentProcess(void) {
    return kCurrentProcess;
}

// The process has no other handles of itself than the pseudo handle.
KAVPLAT_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
    if (!TokenHandle)
        return fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = nullptr;
    if (ProcessHandle != kCurrentProcess)
        return fail(ERROR_INVALID_HANDLE);
    HANDLE h = register_handle(std::make_unique<Token>(user_is_administrator(), token_access(DesiredAccess)));
    if (!h)
        return FALSE;
    *TokenHandle = h;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                            LPVOID TokenInformation, DWORD TokenInformationLength,
                                            PDWORD ReturnLength) {
    const Token* token = find_token(TokenHandle);
    if (!token)
        return fail(ERROR_INVALID_HANDLE);
    if (!(token->access & TOKEN_QUERY))
        return fail(ERROR_ACCESS_DENIED);
    if (TokenInformationClass != TokenGroups || !ReturnLength ||
        (!TokenInformation && TokenInformationLength))
        return fail(ERROR_INVALID_PARAMETER);
    const std::vector<Group> groups = token_groups(token->administrator);
    const size_t needed = groups_size(groups);
    *ReturnLength = DWORD(needed);
    if (TokenInformationLength < needed)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    write_groups(groups, static_cast<BYTE*>(TokenInformation));
    return TRUE;
}

KAVPLAT_API BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
    if (TokenHandle)
        return fail(find_token(TokenHandle) ? ERROR_NO_IMPERSONATION_TOKEN : ERROR_INVALID_HANDLE);
    if (!IsMember)
        return fail(ERROR_INVALID_PARAMETER);
    if (!valid_sid(SidToCheck))
        return fail(ERROR_INVALID_SID);
    const BYTE* wanted = static_cast<const BYTE*>(SidToCheck);
    const std::string_view sid(reinterpret_cast<const char*>(wanted), sid_size(wanted[1]));
    *IsMember = FALSE;
    for (const Group& g : token_groups(user_is_administrator()))
        if ((g.attributes & SE_GROUP_ENABLED) && g.sid == sid)
            *IsMember = TRUE;
    return TRUE;
}
