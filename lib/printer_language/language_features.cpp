// The feature test on the printer-language version.
#include "printer_language/language_features.h"

#include "qdlib/capabilities.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

#ifdef KAV_KERNEL
#include "devdata.h"
#endif

BOOL Qf_IsSupportFunction(TVKDEVMODE* devmode, PrinterData* printerData, DWORD feature) {
    DWORD version = 0;
    if (!ddm_GetNumber(DDMID_PDLVERSION, devmode, printerData, &version))
        return FALSE;
    // The codes compare as plain unsigned numbers: version 0x01010901 passes for QF_COMPRESS_FIRST
    // (0x01010801) but fails for QF_UNCHARGED_PAGE (0x01020000).
    return qdLib_IsSupportFuncWithVersion(version, feature);
}

#ifdef KAV_KERNEL
BOOL Qf_IsSupportFunction(DEVDATA* pdev, DWORD feature) {
    // Must come first: the call below reads pdev->printerData and forms an address inside pdev.
    if (pdev == nullptr)
        return FALSE;
    return Qf_IsSupportFunction(&pdev->settings.tvk, pdev->printerData, feature);
}
#endif
