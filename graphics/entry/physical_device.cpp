// The physical device: DrvEnablePDEV and its fill of the device record, GDIINFO and
// DEVINFO; completion, surface, reset and disable.
#include "entry/physical_device.h"

#include <cstring>
#include <initializer_list>

#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "escapes/private_escapes.h"
#include "fonts/device_font_enable.h"
#include "forms/printer_forms.h"
#include "image/image_output.h"
#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "pdev/kernel_services.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/tt_subst_table.h"
#include "qdlib/capabilities.h"
#include "stream_writers/page_store_record.h"
#include "stream_writers/output_buffer.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "winapi/engine.h"
#include "fonts/glyph_cache.h"

HSEMAPHORE hDddSemaphore = nullptr;
HSEMAPHORE hFontNameSemaphore = nullptr;

namespace {

constexpr DWORD kAppMarginDriverExtra = TVKDEVMODE_PRIVATE_SIZE + sizeof(AppMarginInfo); // 1338
constexpr ULONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                                HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS; // 0x4EB

DEVDATA* l_pdev(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<DEVDATA*>(dhpdev);
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev;
}

// The bytes the caller's devmode claims; the record is read no further.
DWORD l_claimedSize(const DEVMODEW* devmode) {
    return devmode == nullptr ? 0 : DWORD(devmode->dmSize) + devmode->dmDriverExtra;
}

// A devmode of ours that holds at least the 1548-byte record.
bool l_usableDevmode(const DEVMODEW* devmode) {
    if (devmode == nullptr || devmode->dmSize != TVK_DM_SIZE ||
        l_claimedSize(devmode) < TVKDEVMODE_PUBLIC_SIZE)
        return false;
    const auto* tvk = reinterpret_cast<const TVKDEVMODE*>(devmode);
    return tvk->wStructVersion == TVK_STRUCT_VERSION && tvk->wDriverVersion == TVK_DRIVER_VERSION;
}

// pw, pl, W, L, ox, oy in 0.1 mm.
struct PrintableArea {
    LONG pw, pl, W, L, ox, oy;
};

LONG l_clampSpan(LONG size, LONG a, LONG b) {
    const LONG v = size - a - b;
    return v < 0 ? 0 : v;
}

BOOL l_areaOfForm(DEVDATA* pdev, PrintableArea* area) {
    const PrinterForm& form = pdev->currentForm;
    Paper* paper = form.paperRecord;
    if (paper == nullptr) {
        area->pw = PSRealToTenthMm(form.right - form.left);
        area->pl = PSRealToTenthMm(form.bottom - form.top);
        area->W = PSRealToTenthMm(form.width);
        area->L = PSRealToTenthMm(form.length);
        area->ox = (area->W - area->pw) / 2;
        area->oy = (area->L - area->pl) / 2;
        return TRUE;
    }
    DDD_POINT lt{}, rb{};
    if (!getMarginDefaultEx(paper, FALSE, &lt, &rb))
        return FALSE;
    DDD_POINT* minArea = ddd_GetImageableSizeLower(paper);
    DDD_POINT* maxArea = ddd_GetImageableSizeUpper(paper);
    if (minArea == nullptr || maxArea == nullptr)
        return FALSE;
    // The size of the form as the database knows it; a form the database lacks (custom
    // paper, a paper of the description only) has its own size.
    WORD sizes[6] = {};
    LONG width = 0, length = 0;
    if (form_GetPaperSize(pdev->printer, form.name, 0, sizes) == FORM_FOUND) {
        width = sizes[0];
        length = sizes[1];
    } else {
        width = PSRealToTenthMm(form.landscape ? form.length : form.width);
        length = PSRealToTenthMm(form.landscape ? form.width : form.length);
    }
    LONG pw = l_clampSpan(width, rb.width, lt.width);
    LONG pl = l_clampSpan(length, lt.length, rb.length);
    pw = pw > maxArea->width ? maxArea->width : pw;
    pw = pw < minArea->width ? minArea->width : pw;
    pl = pl > maxArea->length ? maxArea->length : pl;
    pl = pl < minArea->length ? minArea->length : pl;
    if (!form.landscape) {
        *area = {pw, pl, width, length, lt.width, rb.length};
    } else {
        *area = {pl, pw, length, width, lt.length, lt.width};
    }
    return TRUE;
}

// The colour information of the default halftone set-up.
constexpr COLORINFO kDefDevHTColorInfo = {{6380, 3350, 0},
                                          {2345, 6075, 0},
                                          {1410, 932, 0},
                                          {2000, 2450, 0},
                                          {5210, 2100, 0},
                                          {4750, 5100, 0},
                                          {3127, 3290, 0},
                                          12500,
                                          12500,
                                          12500,
                                          585,
                                          120,
                                          0,
                                          0,
                                          0,
                                          10000};

} // namespace

BOOL FillPsDevData(DEVDATA* pdev, const DEVMODEW* devmode, LPCWSTR deviceName) {
    pdev->signature = DEVDATA_SIGNATURE;
    pdev->endSignature = DEVDATA_SIGNATURE;
    pdev->deviceFlags = 0;
    pdev->printerData = static_cast<PrinterData*>(_HEAPALLOC(pdev->heap, sizeof(PrinterData)));
    if (pdev->printerData == nullptr)
        return FALSE;
    std::memset(pdev->printerData, 0, sizeof(PrinterData));
    Finfo* handle = cddd_ConvertHandle(pdev->dddMain, pdev->dddBase);
    if (handle == nullptr)
        return FALSE;
    BOOL ok = pd_GetPrinterData(pdev->printer, pdev->printerData, handle);
    if (ok) {
        // A devmode that is missing, not ours or shorter than the record is never read:
        // the device takes the description's defaults instead.
        // Built here the default record always reports a failure: this library has no
        // default header font, so the walk of its list stops at setting 357 and leaves
        // 357 to 399 zero. Every other setting has its default, so the record is used.
        if (l_usableDevmode(devmode))
            ok = dmCopyTVKDEVMODE(&pdev->settings.tvk, reinterpret_cast<const TVKDEVMODE*>(devmode),
                                  TVKDEVMODE_KIND_PUBLIC);
        else
            cdm_SetDefaultDevmode(handle, &pdev->settings.tvk, nullptr,
                                  deviceName != nullptr ? deviceName : u"");
        // The record in the device keeps its own size words whatever the caller's were.
        pdev->settings.tvk.dm.dmDriverExtra = TVKDEVMODE_PRIVATE_SIZE;
    }
    ok = ok && SetFormMetrics(pdev);
    if (ok) {
        pdev->copies = DDMS_GetShort(pdev, DDMID_COPIES);
        pdev->substTable = ttsb_CurrentTrueTypeSubstTable(pdev->printer, nullptr, nullptr);
        if (pdev->substTable == nullptr)
            pdev->substTable = ttsb_DefaultTrueTypeSubstTable(handle);
        ok = pdev->substTable != nullptr;
    }
    cddd_HandleFree(handle);
    if (!ok)
        return FALSE;
    pdev->logicalDpi =
        DWORD(SHORT(DDMS_GetShort(pdev, DDMID_PRINTQUALITY))) * DDMS_GetShort(pdev, DDMID_SCALE) / 100;
    pdev->stampMode = 0;
    pdev->faxDevice = qdLib_WhatDevice(pdev->dddMain, nullptr) == 2 ? 1 : 0;
    pdev->startDocFlag = 0;
    return TRUE;
}

BOOL FillPsDevCaps(DEVDATA* pdev, const AppMarginInfo* margins, ULONG size, GDIINFO* gdiInfo) {
    PrintableArea a{};
    if (!l_areaOfForm(pdev, &a))
        return FALSE;
    if (DDMS_GetShort(pdev, DDMID_NOMARGINPRINT) == 1) {
        a.ox = a.oy = 0;
        a.pw = a.W;
        a.pl = a.L;
    }
    if (DDMS_GetShort(pdev, DDMID_PAPERAPPMARGINS) == 1 && margins != nullptr &&
        margins->paperId == DDMS_GetShort(pdev, DDMID_PAPERSIZE)) {
        if (DDMS_GetShort(pdev, DDMID_ORIENTATION) == 1) {
            a.pw = l_clampSpan(a.W, margins->left, margins->right);
            a.pl = l_clampSpan(a.L, margins->top, margins->bottom);
            a.ox = margins->left;
            a.oy = margins->top;
        } else {
            a.pw = l_clampSpan(a.W, margins->top, margins->bottom);
            a.pl = l_clampSpan(a.L, margins->left, margins->right);
            a.ox = margins->bottom;
            a.oy = margins->left;
        }
    }
    const LONG dpi = SHORT(DDMS_GetShort(pdev, DDMID_PRINTQUALITY));
    const LONG scale = SHORT(DDMS_GetShort(pdev, DDMID_SCALE));
    const bool colour = DDMS_GetShort(pdev, DDMID_COLOR) == 2;
    GDIINFO info{};
    info.ulVersion = 0x400;
    info.ulTechnology = 2;
    info.ulHorzSize = ULONG(w40c_Round(a.pw, 10, scale));
    info.ulVertSize = ULONG(w40c_Round(a.pl, 10, scale));
    info.ulHorzRes = ULONG(w40c_Round(a.pw, dpi, 254));
    info.ulVertRes = ULONG(w40c_Round(a.pl, dpi, 254));
    info.cBitsPixel = colour ? 24 : 1;
    info.cPlanes = 1;
    info.ulNumColors = colour ? (DDMS_GetShort(pdev, DDMID_FULLCOLORCOUNT) == 1 ? 0xFFFFFF : 16) : 2;
    info.ulLogPixelsX = info.ulLogPixelsY = pdev->logicalDpi;
    info.flTextCaps = 0x19F7;
    info.ulAspectX = info.ulAspectY = ULONG(dpi);
    info.ulAspectXY = ULONG(dpi * 1414 / 1000);
    info.xStyleStep = info.yStyleStep = 1;
    info.denStyleStep = dpi / 25;
    info.ptlPhysOffset = {w40c_Round(a.ox, dpi, 254), w40c_Round(a.oy, dpi, 254)};
    info.szlPhysSize = {w40c_Round(a.W, dpi, 254), w40c_Round(a.L, dpi, 254)};
    info.ciDevice = kDefDevHTColorInfo;
    info.ulHTPatternSize = PickDefaultHTPatSize(ULONG(dpi), ULONG(dpi), FALSE);
    if (info.ulHTPatternSize > 15)
        info.ulHTPatternSize = 5;
    info.ulHTOutputFormat = colour && DDMS_GetShort(pdev, DDMID_COLORMODE) != 1 ? 2 : 0;
    info.flHTFlags = 2;
    std::memcpy(gdiInfo, &info, size < GDIINFO_COPY_SIZE ? size : GDIINFO_COPY_SIZE);
    jobCtrl_privateEscape_init(pdev);
    return TRUE;
}

BOOL FillPsDevInfo(DEVDATA* pdev, ULONG size, DEVINFO* devInfo) {
    DEVINFO info{};
    info.flGraphicsCaps = 0x11F | (DDMS_GetShort(pdev, DDMID_JOURNALING) == 0 ? 0x2000 : 0);
    if (pdev->deviceFontCount > 0) {
        if (!SetDefaultFont_pdl(pdev, &info.lfDefaultFont))
            return FALSE;
        info.lfAnsiVarFont = info.lfDefaultFont;
        info.lfAnsiFixFont = info.lfDefaultFont;
        std::memset(info.lfAnsiVarFont.lfFaceName, 0, sizeof info.lfAnsiVarFont.lfFaceName);
        std::memcpy(info.lfAnsiVarFont.lfFaceName, u"Helvetica", sizeof u"Helvetica");
        info.lfAnsiVarFont.lfCharSet = 0;
        info.lfAnsiVarFont.lfPitchAndFamily = 0x22;
        std::memset(info.lfAnsiFixFont.lfFaceName, 0, sizeof info.lfAnsiFixFont.lfFaceName);
        std::memcpy(info.lfAnsiFixFont.lfFaceName, u"Courier", sizeof u"Courier");
        info.lfAnsiFixFont.lfCharSet = 0;
        info.lfAnsiFixFont.lfPitchAndFamily = 0x31;
    }
    info.cFonts = DDMS_GetShort(pdev, DDMID_TRUETYPEHANDLING) == 1 ? 0 : pdev->deviceFontCount;
    info.iDitherFormat = BMF_24BPP;
    HPALETTE palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (palette == nullptr)
        return FALSE;
    if (pdev->palette != nullptr)
        EngDeletePalette(HPALETTE(pdev->palette));
    pdev->palette = palette;
    info.hpalDefault = palette;
    std::memcpy(devInfo, &info, size < DEVINFO_COPY_SIZE ? size : DEVINFO_COPY_SIZE);
    return TRUE;
}

void FreePdevMemory(DEVDATA* pdev) {
    // A glyph cache still held (a document that never ended, or one carried over).
    fts_release(static_cast<FtsCache*>(pdev->glyphCache));
    pdev->glyphCache = nullptr;
    ttsb_FreeTrueTypeSubstTable(pdev->substTable);
    pdev->substTable = nullptr;
    HEAPFREE(pdev->heap, pdev->printerData);
    pdev->printerData = nullptr;
    if (pdev->dddMain != nullptr && pdev->dddMain->open)
        ddd_CloseFile(pdev->dddMain, pdev->dddBase);
    FreeFormPapers(pdev);
    HEAPDESTROY(pdev->heap);
}

DHPDEV DDI_DrvEnablePDEV(DEVMODEW* devmode, LPWSTR /*logAddress*/, ULONG patternCount, HSURF* patterns,
                         ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                         LPWSTR deviceName, HANDLE printer) {
    if (gdiInfo == nullptr || devInfo == nullptr || hdev == nullptr || printer == nullptr)
        return nullptr;
    PdevHeap* heap = HEAPCREATE();
    if (heap == nullptr)
        return nullptr;
    auto* pdev = static_cast<DEVDATA*>(_HEAPALLOC(heap, sizeof(DEVDATA)));
    if (pdev == nullptr) {
        HEAPDESTROY(heap);
        return nullptr;
    }
    std::memset(pdev, 0, sizeof *pdev);
    pdev->heap = heap;
    pdev->printer = printer;
    pdev->engineDevice = hdev;

    LPWSTR driverName = EngGetDriverName(hdev);
    HANDLE module = driverName != nullptr ? EngLoadModule(driverName) : nullptr;
    if (module == nullptr) {
        FreePdevMemory(pdev);
        return nullptr;
    }
    resource_startToUse(HINSTANCE(module), driverName);
    EngFreeModule(module);
    auto fail = [&]() -> DHPDEV {
        if (pdev->palette != nullptr)
            EngDeletePalette(HPALETTE(pdev->palette));
        FreePdevMemory(pdev);
        resource_unload();
        return nullptr;
    };

    // Application margins: the user-interface library appended a 10-byte record behind
    // the 1548-byte devmode and counted it in dmDriverExtra.
    const AppMarginInfo* margins = nullptr;
    AppMarginInfo marginCopy{};
    if (devmode != nullptr && devmode->dmSize == TVK_DM_SIZE &&
        devmode->dmDriverExtra == kAppMarginDriverExtra && l_usableDevmode(devmode) &&
        CoreDDM_GetValueEx(reinterpret_cast<TVKDEVMODE*>(devmode), nullptr, DDMID_PAPERAPPMARGINS, 0) == 1) {
        devmode->dmDriverExtra = TVKDEVMODE_PRIVATE_SIZE;
        std::memcpy(&marginCopy, reinterpret_cast<const BYTE*>(devmode) + TVKDEVMODE_PUBLIC_SIZE,
                    sizeof marginCopy);
        margins = &marginCopy;
    }

    EngAcquireSemaphore(hDddSemaphore);
    pdev->dddMain = static_cast<DFileContext*>(_HEAPALLOC(heap, sizeof(DFileContext)));
    pdev->dddBase = static_cast<DFileContext*>(_HEAPALLOC(heap, sizeof(DFileContext)));
    bool opened = false;
    if (pdev->dddMain != nullptr && pdev->dddBase != nullptr) {
        std::memset(pdev->dddMain, 0, sizeof(DFileContext));
        std::memset(pdev->dddBase, 0, sizeof(DFileContext));
        LPWSTR dataFile = EngGetPrinterDataFileName(hdev);
        opened =
            dataFile != nullptr && ddd_OpenFile(dataFile, nullptr, pdev->dddMain, pdev->dddBase) == DDD_OK;
    }
    EngReleaseSemaphore(hDddSemaphore);
    if (!opened) {
        // Nothing was opened: the contexts must not be closed.
        if (pdev->dddMain != nullptr)
            std::memset(pdev->dddMain, 0, sizeof(DFileContext));
        return fail();
    }

    psinitbuf(pdev);
    // Device fonts that cannot be built (no font records, or one that cannot be read)
    // leave a device without device fonts: its text goes as TrueType.
    EnablePDEVDeviceFonts(pdev);
    if (!FillPsDevData(pdev, devmode, deviceName))
        return fail();
    pdev->headerFooter = nullptr;
    if (!FillPsDevCaps(pdev, margins, gdiInfoSize, reinterpret_cast<GDIINFO*>(gdiInfo)) ||
        !FillPsDevInfo(pdev, devInfoSize, devInfo))
        return fail();
    if (patterns != nullptr)
        std::memset(patterns, 0, sizeof(HSURF) * patternCount);
    if (!EnableMergeImage(pdev))
        return fail();
    PDL_InitDEVDATA(pdev);
    return reinterpret_cast<DHPDEV>(pdev);
}

void DDI_DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    DEVDATA* pdev = l_pdev(dhpdev);
    if (pdev != nullptr)
        pdev->engineDevice = hdev;
}

HSURF DDI_DrvEnableSurface(DHPDEV dhpdev) {
    DEVDATA* pdev = l_pdev(dhpdev);
    if (pdev == nullptr)
        return nullptr;
    const LONG dpi = SHORT(DDMS_GetShort(pdev, DDMID_PRINTQUALITY));
    const PrinterForm& form = pdev->currentForm;
    const SIZEL size = {PSRealToPixel(form.right - form.left, dpi),
                        PSRealToPixel(form.bottom - form.top, dpi)};
    HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
    if (surface == nullptr)
        return nullptr;
    if (!EngAssociateSurface(surface, HDEV(pdev->engineDevice), kSurfaceHooks)) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    pdev->surface = surface;
    return surface;
}

void DDI_DrvDisableSurface(DHPDEV dhpdev) {
    DEVDATA* pdev = l_pdev(dhpdev);
    if (pdev == nullptr || pdev->surface == nullptr)
        return;
    EngDeleteSurface(HSURF(pdev->surface));
    pdev->surface = nullptr;
}

void DDI_DrvDisablePDEV(DHPDEV dhpdev) {
    DEVDATA* pdev = l_pdev(dhpdev);
    if (pdev == nullptr)
        return;
    DisableMergeImage(pdev);
    if (pdev->palette != nullptr)
        EngDeletePalette(HPALETTE(pdev->palette));
    pdev->palette = nullptr;
    psinitbuf(pdev);
    // An aborted document never disables its job: its job-data record goes with the device.
    if (pdev->jobData != nullptr)
        jobData_disable(static_cast<JobData*>(pdev->jobData));
    pdev->jobData = nullptr;
    // Blocks the escapes handed over outside a job go with the device too.
    jobCtrl_releaseJobAllocations(pdev);
    PDL_InitDEVDATA(pdev);
    FreePdevMemory(pdev);
    resource_unload();
}

namespace {

// Settings a ResetDC in the middle of a job takes from the application's new record: the
// orientation, the paper and its size, the tray and the form name.
constexpr WORD kResetSettings[] = {DDMID_ORIENTATION, DDMID_PAPERSIZE,     DDMID_PAPERLENGTH,
                                   DDMID_PAPERWIDTH,  DDMID_DEFAULTSOURCE, DDMID_FORMNAME};
constexpr WORD kStringType = 6;
constexpr DWORD kFormNameBytes = 32 * sizeof(WCHAR);

// The old job's settings record in the new device, with the reset's own settings kept
// from the new record. FALSE when one of them cannot be read or written.
bool l_takeJobSettings(DEVDATA* oldPdev, DEVDATA* newPdev) {
    struct Kept {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 0;
        WCHAR text[32] = {};
    } kept[sizeof kResetSettings / sizeof kResetSettings[0]];
    for (size_t i = 0; i < sizeof kResetSettings / sizeof kResetSettings[0]; ++i) {
        Kept& k = kept[i];
        if (ddm_GetValue(kResetSettings[i], &newPdev->settings.tvk, newPdev->printerData, &k.type, &k.size,
                         &k.value) != 0)
            return false;
        if (k.type == kStringType) {
            // The slot points into the record that is overwritten below.
            const auto* text = reinterpret_cast<const WCHAR*>(k.value);
            for (size_t c = 0; c + 1 < 32 && text != nullptr && text[c] != 0; ++c)
                k.text[c] = text[c];
            k.size = kFormNameBytes;
            k.value = reinterpret_cast<DDMSLOT>(k.text);
        }
    }
    newPdev->settings = oldPdev->settings;
    for (size_t i = 0; i < sizeof kResetSettings / sizeof kResetSettings[0]; ++i) {
        Kept& k = kept[i];
        if (k.type == kStringType)
            k.value = reinterpret_cast<DDMSLOT>(k.text);
        if (ddm_SetValue(kResetSettings[i], &newPdev->settings.tvk, newPdev->printerData, k.type, k.size,
                         &k.value) != 0)
            return false;
    }
    return true;
}

// The job-lifetime blocks change owner: the giving device keeps none of them, so that its
// disable frees nothing the job still uses.
void l_moveJobBlocks(DEVDATA* from, DEVDATA* to) {
    for (auto member : {&DEVDATA::jobData, &DEVDATA::hiddenMark, &DEVDATA::hiddenMarkExt,
                        &DEVDATA::headerFooter, &DEVDATA::jobIdentifiers}) {
        to->*member = from->*member;
        from->*member = nullptr;
    }
    to->hiddenMarkSize = from->hiddenMarkSize;
    to->hiddenMarkExtSize = from->hiddenMarkExtSize;
    from->hiddenMarkSize = 0;
    from->hiddenMarkExtSize = 0;
}

} // namespace

BOOL DDI_DrvResetPDEV(DHPDEV oldHandle, DHPDEV newHandle) {
    DEVDATA* oldPdev = l_pdev(oldHandle);
    DEVDATA* newPdev = oldPdev != nullptr ? l_pdev(newHandle) : nullptr;
    if (oldPdev == nullptr || newPdev == nullptr)
        return FALSE;
    PDL_CopyDEVDATA(oldPdev, newPdev);
    if ((oldPdev->deviceFlags & PDEV_DOCUMENT_STARTED) == 0 && oldPdev->startDocFlag == 0) {
        psinitbuf(newPdev);
        return TRUE;
    }
    // A job that cannot move stays whole on the old device.
    if ((oldPdev->pageControl.jobState & (JOBSTATE_ABORTED | JOBSTATE_LOGICAL_PAGE)) != 0)
        return FALSE;
    psflush(oldPdev);
    newPdev->jobInfo = oldPdev->jobInfo;
    newPdev->layoutInfo = oldPdev->layoutInfo;
    newPdev->pageControl = oldPdev->pageControl;
    std::memcpy(newPdev->faxState, oldPdev->faxState, sizeof newPdev->faxState);
    newPdev->stampMode = oldPdev->stampMode;
    std::memcpy(newPdev->privateEscapes, oldPdev->privateEscapes, sizeof newPdev->privateEscapes);
    std::memcpy(newPdev->pathState, oldPdev->pathState, sizeof newPdev->pathState);
    newPdev->startDocFlag = oldPdev->startDocFlag;
    l_moveJobBlocks(oldPdev, newPdev);

    bool settingsWritten = true;
    if (jobCtrl_isJobOpened(newPdev)) {
        settingsWritten = l_takeJobSettings(oldPdev, newPdev);
        // A job whose paper may not change per page keeps the output paper it started with.
        if (oldPdev->jobInfo.paperMayChangePerPage == 0) {
            if (newPdev->outputForm.paperRecord != nullptr)
                ddd_Free(reinterpret_cast<LPVOID*>(&newPdev->outputForm.paperRecord), DDD_FREE_OWN_KIND);
            newPdev->outputForm = oldPdev->outputForm;
            oldPdev->outputForm.paperRecord = nullptr;
        }
    } else {
        dmCopyNONDEVDAT(&newPdev->settings, &oldPdev->settings);
        if (newPdev->faxDevice)
            copyFAXDATA(&newPdev->settings, &oldPdev->settings);
    }
    newPdev->deviceFlags |=
        PDEV_CONTINUED_JOB | (oldPdev->deviceFlags & (PDEV_DOCUMENT_STARTED | PDEV_JOB_DEVICE_DATA));
    if (jobCtrl_ResetDC(newPdev, oldPdev) != 0 || !settingsWritten) {
        // The new device is disabled after a failed reset: the job's blocks go back.
        l_moveJobBlocks(newPdev, oldPdev);
        return FALSE;
    }
    psinitbuf(newPdev);
    return TRUE;
}
