// Capability bits of a device description and the feature-version test.
#include "qdlib.h"

BOOL qdLib_CheckCapability(const DWORD* capabilities, DWORD code) {
    if (capabilities == nullptr)
        return FALSE;
    if (HIWORD(code) == 0xFFFF) {
        const DWORD bit = LOWORD(code);
        if (bit < 32)
            return (capabilities[0] >> bit) & 1u ? TRUE : FALSE;
        if (bit < 64)
            return (capabilities[1] >> (bit - 32)) & 1u ? TRUE : FALSE;
        // A bit number past the two words is taken as a plain mask.
    }
    return (code & capabilities[0]) != 0 ? TRUE : FALSE;
}

BOOL qdLib_IsSupportFuncWithVersion(DWORD version, DWORD required) {
    return version >= required ? TRUE : FALSE;
}
