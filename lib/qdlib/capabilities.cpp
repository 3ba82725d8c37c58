// Capability bits of a device description and the feature-version test.
#include "qdlib/qdlib.h"

#include "ddd/ddd_file.h"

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

namespace {

// Reads element 0 of a printer-information item of fixed element size (1 or 4 bytes)
// into *value. The context's read position is kept as it was.
BOOL l_readItemElement(DFileContext* ddd, DWORD item, DWORD* value) {
    const DWORD saved = ddd->position;
    BOOL ok = FALSE;
    const DDDPrinterInfoDef* def = ddd_GotoPrinterInfoDef(ddd, item);
    if (def != nullptr) {
        WORD count = def->count;
        if (count != 0 || DFILE_ReadU16(ddd, &count) == DDD_OK) {
            if (count > 0 && def->elementSize == 1) {
                BYTE b = 0;
                ok = DFILE_ReadU8(ddd, &b) == DDD_OK;
                *value = b;
            } else if (count > 0 && def->elementSize == 4) {
                ok = DFILE_ReadU32(ddd, value) == DDD_OK;
            }
        }
    }
    ddd->position = saved;
    return ok;
}

} // namespace

WORD qdLib_WhatDevice(DFileContext* ddd, LPVOID /*ignored*/) {
    DWORD kind = 0;
    if (ddd == nullptr || !ddd->open || !l_readItemElement(ddd, 23, &kind))
        return 0;
    switch (kind & 0xFF) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 0;
    }
}

BOOL qdLib_GetDDDCapabilities(DFileContext* ddd, DWORD* capabilities) {
    if (ddd == nullptr || capabilities == nullptr || !ddd->open)
        return FALSE;
    capabilities[0] = 0;
    capabilities[1] = 0;
    if (!l_readItemElement(ddd, 26, &capabilities[0]))
        return FALSE;
    DWORD high = 0;
    if (ddd->formatVersion >= DDD_FORMAT_1600 && l_readItemElement(ddd, 39, &high))
        capabilities[1] = high;
    return TRUE;
}

BOOL qdLib_CheckCapability_Indirect(DFileContext* ddd, DWORD code) {
    DWORD capabilities[2];
    if (!qdLib_GetDDDCapabilities(ddd, capabilities))
        return FALSE;
    return qdLib_CheckCapability(capabilities, code);
}
