// Security identifiers: made, compared, measured and freed. A SID of ours is one
// block of its 8 + 4 * n bytes.
#include <cstdlib>

#include "security/security_internal.h"

using namespace kavplat;
using namespace kavplat::security;

namespace {

// This is the number of sub-authority parameters AllocateAndInitializeSid takes. valid_sid has its
// own, separate limit, so the other functions here also accept longer SIDs.
constexpr BYTE kMaxAllocatedSubAuthorities = 8;

} // namespace

KAVPLAT_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                 BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                                 DWORD nSubAuthority1, DWORD nSubAuthority2,
                                                 DWORD nSubAuthority3, DWORD nSubAuthority4,
                                                 DWORD nSubAuthority5, DWORD nSubAuthority6,
                                                 DWORD nSubAuthority7, PSID* pSid) {
    if (!pSid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pSid = nullptr;
    // The upper bound also protects the copy below, which reads nSubAuthorityCount entries from an
    // array of eight. A count of zero passes and gives a SID of just the 8 header bytes.
    if (!pIdentifierAuthority || nSubAuthorityCount > kMaxAllocatedSubAuthorities) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A SID comes from the process heap: the allocation hook may refuse it.
    void* block = allocation_fails() ? nullptr : std::calloc(1, sid_size(nSubAuthorityCount));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const DWORD rids[kMaxAllocatedSubAuthorities] = {nSubAuthority0, nSubAuthority1, nSubAuthority2,
                                                     nSubAuthority3, nSubAuthority4, nSubAuthority5,
                                                     nSubAuthority6, nSubAuthority7};
    BYTE* b = static_cast<BYTE*>(block);
    b[0] = SID_REVISION;
    b[1] = nSubAuthorityCount;
    std::memcpy(b + 2, pIdentifierAuthority->Value, 6);
    // Sub-authorities start after the revision, the count and six authority bytes. With a count of
    // 2 the block is 16 bytes and this fills bytes 8 to 15; the remaining arguments are ignored.
    std::memcpy(b + 8, rids, 4 * size_t(nSubAuthorityCount));
    *pSid = block;
    return TRUE;
}

// Pairs with the calloc in AllocateAndInitializeSid. A null pSid is harmless, since free ignores
// it.
KAVPLAT_API PVOID WINAPI FreeSid(PSID pSid) {
    std::free(pSid);
    return nullptr;
}

KAVPLAT_API BOOL WINAPI IsValidSid(PSID pSid) {
    return valid_sid(pSid) ? TRUE : FALSE;
}

KAVPLAT_API DWORD WINAPI GetLengthSid(PSID pSid) {
    if (!valid_sid(pSid)) {
        SetLastError(ERROR_INVALID_SID);
        return 0;
    }
    // A valid SID measures at least 8 bytes, so the 0 returned above can only mean failure.
    return DWORD(sid_size(static_cast<const BYTE*>(pSid)[1]));
}

KAVPLAT_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
    if (!valid_sid(pSid1) || !valid_sid(pSid2)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // FALSE can mean either different or invalid, so the last error is cleared here to let a
    // caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    const BYTE* a = static_cast<const BYTE*>(pSid1);
    const BYTE* b = static_cast<const BYTE*>(pSid2);
    // The counts must match before memcmp runs: the length comes from the first SID alone, and a
    // shorter second one would be read past its end.
    return a[1] == b[1] && std::memcmp(a, b, sid_size(a[1])) == 0 ? TRUE : FALSE;
}
