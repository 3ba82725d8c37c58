// Security identifiers and the process token, as far as the system asks who the user
// is: the token's groups answer the rights of the process's user (kavplat.h).
#pragma once

#include "winapi/base.h"

typedef BOOL* PBOOL;
typedef DWORD* PDWORD;
typedef PVOID PSID;

#ifndef ERROR_NO_IMPERSONATION_TOKEN
#define ERROR_NO_IMPERSONATION_TOKEN 1309L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
typedef SID_IDENTIFIER_AUTHORITY* PSID_IDENTIFIER_AUTHORITY;
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6);

// A SID's bytes: revision, count of sub-authorities, the authority (big-endian, 6
// bytes), then SubAuthorityCount DWORDs. 8 + 4 * SubAuthorityCount bytes.
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
static_assert(sizeof(SID) == 12);

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15

#define SECURITY_WORLD_SID_AUTHORITY                                                                         \
    { 0, 0, 0, 0, 0, 1 }
#define SECURITY_NT_AUTHORITY                                                                                \
    { 0, 0, 0, 0, 0, 5 }

#define SECURITY_WORLD_RID 0x00000000L              // S-1-1-0, Everyone
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000BL // S-1-5-11
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020L     // S-1-5-32
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220L         // S-1-5-32-544
#define DOMAIN_ALIAS_RID_USERS 0x00000221L          // S-1-5-32-545

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
typedef SID_AND_ATTRIBUTES* PSID_AND_ATTRIBUTES;
static_assert(sizeof(SID_AND_ATTRIBUTES) == 16);

#define SE_GROUP_MANDATORY 0x00000001L
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002L
#define SE_GROUP_ENABLED 0x00000004L
#define SE_GROUP_USE_FOR_DENY_ONLY 0x00000010L

// GroupCount entries; the SIDs they point to follow them in the same buffer.
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};
typedef TOKEN_GROUPS* PTOKEN_GROUPS;
static_assert(sizeof(TOKEN_GROUPS) == 24 && offsetof(TOKEN_GROUPS, Groups) == 8);

enum TOKEN_INFORMATION_CLASS {
    TokenGroups = 2,
};

#define TOKEN_QUERY 0x0008
#define TOKEN_READ (0x00020000L | TOKEN_QUERY)

// The pseudo handle of the calling process; it needs no closing.
KAVPLAT_API HANDLE WINAPI GetCurrentProcess(void);
// The process's primary token; closed with CloseHandle. Queries need TOKEN_QUERY.
KAVPLAT_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// TokenGroups only (other classes: ERROR_INVALID_PARAMETER). A buffer smaller than
// the answer gives ERROR_INSUFFICIENT_BUFFER with the needed size in *ReturnLength.
KAVPLAT_API BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                            LPVOID TokenInformation, DWORD TokenInformationLength,
                                            PDWORD ReturnLength);
// Whether SidToCheck is an enabled group of the token. A NULL token is the process's;
// any other must be an impersonation token, which this machine never hands out
// (ERROR_NO_IMPERSONATION_TOKEN for a process token).
KAVPLAT_API BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember);

// Up to 8 sub-authorities; the SID is freed with FreeSid.
KAVPLAT_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                 BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                                 DWORD nSubAuthority1, DWORD nSubAuthority2,
                                                 DWORD nSubAuthority3, DWORD nSubAuthority4,
                                                 DWORD nSubAuthority5, DWORD nSubAuthority6,
                                                 DWORD nSubAuthority7, PSID* pSid);
// NULL when freed.
KAVPLAT_API PVOID WINAPI FreeSid(PSID pSid);
// Revision 1 and at most 15 sub-authorities.
KAVPLAT_API BOOL WINAPI IsValidSid(PSID pSid);
// 8 + 4 * sub-authorities; 0 for a SID that is not valid.
KAVPLAT_API DWORD WINAPI GetLengthSid(PSID pSid);
// FALSE when they differ (last error ERROR_SUCCESS) or either is not valid
// (ERROR_INVALID_SID).
KAVPLAT_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
