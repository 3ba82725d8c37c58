// What the files of the security area share: SIDs as bytes.
#pragma once

#include <cstring>
#include <string>

#include "internal.h"
#include "winapi/security.h"

namespace kavplat::security {

// The bytes of a SID: 8 + 4 * count.
inline size_t sid_size(BYTE subAuthorities) {
    return 8 + 4 * size_t(subAuthorities);
}

// Whether p points at a SID this machine accepts (revision 1, at most 15
// sub-authorities); only its first two bytes are read for that.
inline bool valid_sid(const void* p) {
    if (!p)
        return false;
    const BYTE* b = static_cast<const BYTE*>(p);
    return b[0] == SID_REVISION && b[1] <= SID_MAX_SUB_AUTHORITIES;
}

// The bytes of the SID S-1-<authority>-<rids...>.
inline std::string sid_bytes(BYTE authority, std::initializer_list<DWORD> rids) {
    std::string out;
    out += char(SID_REVISION);
    out += char(rids.size());
    out.append(5, '\0');
    out += char(authority);
    for (DWORD rid : rids) {
        char le[4];
        std::memcpy(le, &rid, 4); // the sub-authorities are host DWORDs, as on Windows
        out.append(le, 4);
    }
    return out;
}

} // namespace kavplat::security
