// Document and job control.
#include "document_state/document_state.h"

#include <cstring>
#include <initializer_list>

#include "ddd/ddd_access.h"
#include "fonts/font_set.h"
#include "job/job_records.h"
#include "pages/page_sequencing.h"
#include "pdev/drawing_state.h"
#include "pdev/kernel_services.h"
#include "pdev/private_escape_state.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "stream_writers/control_records.h"
#include "stream_writers/output_buffer.h"
#include "fonts/glyph_cache.h"

namespace {

constexpr DWORD kErrorInvalidParameter = 87;

DWORD& l_state(DEVDATA* pdev) {
    return pdev->pageControl.jobState;
}

bool l_aborted(const DEVDATA* pdev) {
    return (pdev->pageControl.jobState & JOBSTATE_ABORTED) != 0;
}

bool l_enabled(const DEVDATA* pdev) {
    return (pdev->pageControl.jobState & JOBSTATE_ENABLED) != 0;
}

int l_ok(BOOL ok) {
    return ok ? 0 : -1;
}

// The settings that the layout escape forces, in the order of the forced values, then
// the colour mode that page colour control clears.
constexpr WORD kSettingNupOrder = 264;
constexpr WORD kSettingNupOrientation = 294;
constexpr WORD kForcedSettings[7] = {DDMID_NUP,        kSettingNupOrder,  kSettingNupOrientation,
                                     DDMID_PAGELAYOUT, DDMID_POSTERTILES, DDMID_DUPLEX,
                                     DDMID_COLORMODE};

// Number settings in their own types (the forced ones are bytes and words).
WORD l_getNumber(DEVDATA* pdev, WORD id) {
    DWORD value = 0;
    ddm_GetNumber(id, &pdev->settings.tvk, pdev->printerData, &value);
    return WORD(value);
}
void l_setNumber(DEVDATA* pdev, WORD id, WORD value) {
    ddm_SetNumber(id, &pdev->settings.tvk, pdev->printerData, value);
}

// At the job start: the forced values go into the settings record, the old ones are kept.
void l_applyForcedSettings(DEVDATA* pdev) {
    PrivateEscapeState s = privateEscape_get(pdev);
    if (s.forced != 0)
        return;
    const WORD forced[6] = {s.forcedNupCount,   s.forcedNupOrder,    s.forcedOrientation,
                            s.forcedLayoutKind, s.forcedPosterTiles, s.forcedDuplex};
    for (size_t i = 0; i < 7; ++i)
        s.saved[i] = l_getNumber(pdev, kForcedSettings[i]);
    for (size_t i = 0; i < 6; ++i)
        if (forced[i] != 0xFFFF)
            l_setNumber(pdev, kForcedSettings[i], forced[i]);
    if (s.pageColourControl != 0)
        l_setNumber(pdev, DDMID_COLORMODE, 0);
    s.forced = 1;
    privateEscape_put(pdev, s);
}

// At the document end: the settings as they were before forcing.
void l_restoreForcedSettings(DEVDATA* pdev) {
    PrivateEscapeState s = privateEscape_get(pdev);
    if (s.forced == 0)
        return;
    for (size_t i = 0; i < 7; ++i)
        l_setNumber(pdev, kForcedSettings[i], s.saved[i]);
    s.forced = 0;
    privateEscape_put(pdev, s);
}

// The physical device of an engine surface; last error 87 without a valid one.
DEVDATA* l_surfacePdev(SURFOBJ* surface) {
    DEVDATA* pdev = surface != nullptr ? reinterpret_cast<DEVDATA*>(surface->dhpdev) : nullptr;
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return pdev;
}

void l_copyName(char16_t (&to)[JOBINFO_NAME_CHARS], LPCWSTR from) {
    std::memset(to, 0, sizeof to);
    if (from == nullptr)
        return;
    for (size_t i = 0; i < JOBINFO_NAME_CHARS && from[i] != 0; ++i)
        to[i] = from[i];
}

// Releases the device's printer glyph cache.
void page_ReleaseFontCache_pdl(DEVDATA* pdev) {
    fts_release(static_cast<FtsCache*>(pdev->glyphCache));
    pdev->glyphCache = nullptr;
    pdev->glyphCacheOn = 0;
}

// The printer glyph cache of the job: a new one of the description's capacity when the
// printer has glyph memory and TrueType text may use it (setting 292 not 0).
int page_InitFontCache_StartPage_pdl(DEVDATA* pdev) {
    page_ReleaseFontCache_pdl(pdev);
    const DWORD capacity = ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 6, 4, 0);
    if (capacity == 0 || DDMS_GetShort(pdev, DDMID_TRUETYPEHANDLING) == 0)
        return 0;
    FtsCache* cache = nullptr;
    if (fts_init(&cache, capacity) != FTS_OK)
        return 0;
    pdev->glyphCache = cache;
    pdev->glyphCacheOn = 1;
    return 0;
}

// The settings record and the document name at the first page, and the pattern
// resolution of the job.
int page_setDEVData_pdl(DEVDATA* pdev) {
    pdev->patternResolution = DDMS_GetShort(pdev, DDMID_PATTERNRESOLUTION);
    return l_ok(tvk_setdevmode(pdev)) | l_ok(tvk_setdocname(pdev));
}

} // namespace

void jobCtrl_releaseJobAllocations(DEVDATA* pdev) {
    // Job-lifetime blocks are engine memory owned by the job, never blocks of the
    // device's heap, so that a reset can hand them to the next device.
    for (void** block :
         {&pdev->headerFooter, &pdev->hiddenMark, &pdev->hiddenMarkExt, &pdev->jobIdentifiers}) {
        if (*block != nullptr)
            EngFreeMem(*block);
        *block = nullptr;
    }
    pdev->hiddenMarkSize = 0;
    pdev->hiddenMarkExtSize = 0;
    pdev->startDocFlag = 0;
}

int jobCtrl_Enable(DEVDATA* pdev, HANDLE printer) {
    if (pdev == nullptr)
        return -1;
    int r = jobInfo_jobInfo_init(&pdev->jobInfo);
    DWORD caps[2] = {};
    if (!qdLib_GetDDDCapabilities(pdev->dddMain, caps))
        r = -1;
    pdev->jobInfo.pdlVersion = jobInfo_getPDLVersion(&pdev->settings.tvk, pdev->printerData);
    // The application margins of the layout record belong to the device, not the job.
    const LayoutInfo kept = pdev->layoutInfo;
    r |= jobInfo_layoutInfo_init(&pdev->layoutInfo);
    pdev->layoutInfo.appLeft = kept.appLeft;
    pdev->layoutInfo.appRight = kept.appRight;
    pdev->layoutInfo.appTop = kept.appTop;
    pdev->layoutInfo.appBottom = kept.appBottom;
    pdev->layoutInfo.appPaperId = kept.appPaperId;
    r |= _pageCtrl_init(&pdev->pageControl);
    pdev->jobInfo.printerHandle = uint32_t(reinterpret_cast<uintptr_t>(printer));
    // The face-name alias groups of the text road: the set of 15 for capability 0x800,
    // or when neither 0x800 nor 0x1000 is set; the set of 7 for 0x1000 alone.
    common_set_Fontset((caps[0] & 0x800u) != 0 || (caps[0] & 0x1000u) == 0 ? 1 : 0);
    return r | pdl_ctrl_enable(pdev);
}

int jobCtrl_StartDoc(DEVDATA* pdev, LPCWSTR documentName, LPCWSTR outputName) {
    if (pdev == nullptr)
        return -1;
    l_state(pdev) = JOBSTATE_ENABLED;
    pdev->pageControl.pageStoring = 0;
    l_copyName(pdev->jobInfo.documentName, documentName);
    l_copyName(pdev->jobInfo.outputName, outputName);
    return pdl_ctrl_open(pdev, documentName);
}

int jobCtrl_SetDocInfo(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev) || !l_enabled(pdev) || pdev->pageControl.pageStoring != 0)
        return -1;
    l_state(pdev) |= JOBSTATE_DOCINFO;
    // A drawing call may open the job before any page start did: the job's device data
    // count as sent with its header, so that the document end closes the job, and the
    // header's pattern resolution is the job's.
    if ((pdev->deviceFlags & PDEV_JOB_DEVICE_DATA) == 0) {
        pdev->patternResolution = DDMS_GetShort(pdev, DDMID_PATTERNRESOLUTION);
        pdev->deviceFlags |= PDEV_JOB_DEVICE_DATA;
    }
    l_applyForcedSettings(pdev);
    int r = _setJobCtrl_atJobStart(pdev);
    r |= pdl_ctrl_startjob(pdev);
    r |= l_ok(tvk_setprinterdata(pdev));
    r |= l_ok(tvk_setjobinfo(pdev));
    r |= l_ok(tvk_setlayoutinfo(pdev));
    r |= l_ok(tvk_setpagectrl(pdev));
    if (r != 0) {
        jobCtrl_AbortDoc(pdev);
        return -1;
    }
    r |= jobCtrl_initCGS(pdev, TRUE);
    JobInfo& ji = pdev->jobInfo;
    TvkFaxInfo* fax = page_faxState(pdev);
    const bool sendSheet = fax->faxDevice && fax->sheetOn;
    if (sendSheet)
        r |= page_sendSheetPaper(pdev);
    if (ji.formRegistration) {
        ji.storeEveryPage = 1;
    } else if (fax->faxDevice && fax->repeatPerDestination) {
        page_fixFirstPaper(pdev);
        ji.storeEveryPage = 1;
    } else {
        if (!ji.jobHeaderDeferred)
            r |= _sendJobHeader(pdev);
        if (sendSheet) {
            r |= pdl_ctrl_GetAddressInfo(pdev, 0) | page_sendSheetPage(pdev);
            if (fax->sheetIsPage)
                ++pdev->pageControl.logicalPagesDone;
        }
        if (ji.bannerMode == 2 && !ji.storeEveryPage)
            r |= _sendWhitePage(pdev, ji.bannerTray) | _sendBackFaceStep(pdev);
    }
    if (r != 0) {
        jobCtrl_AbortDoc(pdev);
        return -1;
    }
    return 0;
}

int jobCtrl_StartPage(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev) || !l_enabled(pdev) ||
        (l_state(pdev) & JOBSTATE_LOGICAL_PAGE) != 0)
        return -1;
    if ((l_state(pdev) & JOBSTATE_DOCINFO) == 0 && jobCtrl_SetDocInfo(pdev) != 0)
        return -1;
    // The send sheet stands for the application's pages.
    if (page_isSkipFlag(pdev))
        return 0;
    int r = page_StartPage_Common(pdev);
    if ((l_state(pdev) & JOBSTATE_PHYSICAL_PAGE) == 0)
        r |= _StartPage_Physical(pdev);
    if (r == 0)
        r = _StartPage_Logical(pdev);
    if (r != 0) {
        jobCtrl_AbortDoc(pdev);
        return -1;
    }
    return 0;
}

int jobCtrl_EndPage(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev))
        return -1;
    if (page_isSkipFlag(pdev)) {
        if (pdev->pageControl.logicalPagesDone == 0 && !jobCtrl_isJobOpened(pdev))
            return jobCtrl_SetDocInfo(pdev);
        return 0;
    }
    if (_EndPage_Logical(pdev) != 0) {
        jobCtrl_AbortDoc(pdev);
        return -1;
    }
    return 0;
}

int jobCtrl_EndDoc(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev) || !l_enabled(pdev))
        return -1;
    int r = 0;
    if ((l_state(pdev) & JOBSTATE_LOGICAL_PAGE) != 0) {
        r |= l_ok(tvk_timeout(pdev, TVK_EP_JOBEND)) | _EndPage_Logical(pdev);
        if ((l_state(pdev) & JOBSTATE_LOGICAL_PAGE) != 0)
            return -1;
    }
    if ((l_state(pdev) & JOBSTATE_PHYSICAL_PAGE) != 0) {
        r |= l_ok(tvk_timeout(pdev, TVK_EP_JOBEND)) | _EndPage_Physical(pdev);
        if ((l_state(pdev) & JOBSTATE_PHYSICAL_PAGE) != 0)
            return -1;
    }
    if (_isNeed_InsertWhitePage(pdev, 1))
        r |= _skipBackFace(pdev, TRUE);
    r |= l_ok(tvk_setpagectrl(pdev));
    const JobInfo& ji = pdev->jobInfo;
    if (pdev->pageControl.logicalPagesDone > 0) {
        if ((pdev->pageControl.pageStoring & 0x8000u) != 0) {
            if (ji.formRegistration) {
                r |= outputStoredPage_forFormRegister(pdev);
            } else if (page_faxState(pdev)->faxDevice && page_faxState(pdev)->repeatPerDestination) {
                r |= page_faxRepeatPerDestination(pdev);
            } else if (ji.storeEveryPage || ji.booklet) {
                if (ji.hiddenMarkCopies)
                    r |= pdl_ctrl_changeSpool_toTmpFile(pdev);
                if (ji.jobHeaderDeferred)
                    r |= _sendJobHeader(pdev);
                r |= outputStoredPage_atEndDoc(pdev);
                r |= _sendJobFooter(pdev);
                if (ji.hiddenMarkCopies)
                    r |= pdl_ctrl_stopSpool_toTmpFile(pdev);
            }
            r |= pdl_ctrl_pageStoring_dispose(pdev);
        } else {
            if (ji.trailingSheet)
                r |= _sendWhitePage(pdev, ji.trailingSheetTray);
            r |= _sendJobFooter(pdev);
        }
    }
    pdl_ctrl_close(pdev, r == 0 ? 1 : 0);
    l_restoreForcedSettings(pdev);
    jobCtrl_releaseJobAllocations(pdev);
    l_state(pdev) &= ~(JOBSTATE_ENABLED | JOBSTATE_DOCINFO);
    return 0;
}

int jobCtrl_AbortDoc(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev) || !l_enabled(pdev))
        return -1;
    l_state(pdev) |= JOBSTATE_ABORTED;
    const int r = pdl_ctrl_close(pdev, 0);
    l_restoreForcedSettings(pdev);
    jobCtrl_releaseJobAllocations(pdev);
    l_state(pdev) &= ~(JOBSTATE_ENABLED | JOBSTATE_DOCINFO);
    return r;
}

int jobCtrl_Disable(DEVDATA* pdev) {
    if (pdev == nullptr)
        return -1;
    pdev->jobInfo.printerHandle = 0;
    l_state(pdev) = 0;
    pdev->pageControl.pageStoring = 0;
    const int r = pdl_ctrl_disable(pdev);
    jobCtrl_releaseJobAllocations(pdev);
    return r;
}

int jobCtrl_informStartDDI(DEVDATA* pdev) {
    if (pdev == nullptr || l_aborted(pdev))
        return -1;
    if (!l_enabled(pdev)) {
        pdev->deviceFlags |= PDEV_OUTPUT_FAILED;
        return -1;
    }
    if (jobCtrl_isStampDrawMode(pdev) || (l_state(pdev) & JOBSTATE_LOGICAL_PAGE) != 0)
        return 0;
    if (jobCtrl_StartPage(pdev) != 0) {
        pdev->deviceFlags |= PDEV_OUTPUT_FAILED;
        return -1;
    }
    return 0;
}

int jobCtrl_ResetDC(DEVDATA* newPdev, DEVDATA* oldPdev) {
    if (newPdev == nullptr || oldPdev == nullptr || l_aborted(oldPdev) || l_aborted(newPdev) ||
        (l_state(newPdev) & JOBSTATE_LOGICAL_PAGE) != 0)
        return -1;
    l_state(newPdev) |= JOBSTATE_RESET;
    return 0;
}

int jobCtrl_isJobStarted(const DEVDATA* pdev) {
    return pdev != nullptr && l_enabled(pdev) ? 1 : 0;
}

int jobCtrl_isJobOpened(const DEVDATA* pdev) {
    constexpr DWORD kOpened = JOBSTATE_ENABLED | JOBSTATE_DOCINFO;
    return pdev != nullptr && (pdev->pageControl.jobState & kOpened) == kOpened ? 1 : 0;
}

int jobCtrl_initCGS(DEVDATA* pdev, BOOL sendSettings) {
    return init_cgs(pdev, sendSettings);
}

int jobCtrl_setFaxInfo(DEVDATA* pdev, DWORD size, const void* addressBlock) {
    if (pdev == nullptr || addressBlock == nullptr || size == 0)
        return -1;
    return page_startFaxJob(pdev, addressBlock, size);
}

int jobCtrl_setStampDrawMode(DEVDATA* pdev, BOOL stamp, BOOL header) {
    constexpr DWORD kNeeded = JOBSTATE_ENABLED | JOBSTATE_DOCINFO | JOBSTATE_PHYSICAL_PAGE;
    if (pdev == nullptr || (l_state(pdev) & kNeeded) != kNeeded)
        return -1;
    PageCtrl& pc = pdev->pageControl;
    pc.headerDrawing = header ? 1 : 0;
    if (!stamp) {
        pc.stampDrawing = 0;
        return 0;
    }
    pc.stampDrawing = 1;
    return pdev->jobInfo.stampOnLogicalPages || pdev->jobInfo.stampOnPhysicalSheet ? 0 : -1;
}

int jobCtrl_isStampDrawMode(const DEVDATA* pdev) {
    const PageCtrl& pc = pdev->pageControl;
    const bool kind = pdev->jobInfo.stampOnLogicalPages || pdev->jobInfo.stampOnPhysicalSheet;
    return pc.stampDrawing ? (kind ? 1 : 0) : (pc.headerDrawing ? 1 : 0);
}

int jobCtrl_isPhysicalStampMode(const DEVDATA* pdev) {
    const PageCtrl& pc = pdev->pageControl;
    const bool kind = pdev->jobInfo.stampOnLogicalPages || pdev->jobInfo.stampOnPhysicalSheet;
    if (pc.stampDrawing && kind)
        return pc.headerDrawing ? 1 : (pdev->jobInfo.stampOnPhysicalSheet ? 1 : 0);
    return pc.headerDrawing ? 1 : 0;
}

int jobCtrl_isStampTransparency(const DEVDATA* pdev) {
    const bool kind = pdev->jobInfo.stampOnLogicalPages || pdev->jobInfo.stampOnPhysicalSheet;
    return pdev->pageControl.stampDrawing && kind ? (pdev->jobInfo.stampTransparent ? 1 : 0) : 0;
}

// ---- the engine's document calls ----------------------------------------------------

BOOL DDI_DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD /*jobId*/) {
    DEVDATA* pdev = l_surfacePdev(surface);
    if (pdev == nullptr)
        return FALSE;
    pdev->deviceFlags |= PDEV_DOCUMENT_STARTED;
    if ((pdev->deviceFlags & PDEV_CONTINUED_JOB) != 0)
        return TRUE;
    // A new document is a new job: a failed write or a stray drawing call of an earlier
    // one (or of none) does not stop it. Within a document the failure holds to its end.
    if ((pdev->deviceFlags & PDEV_OUTPUT_FAILED) != 0) {
        pdev->deviceFlags &= ~PDEV_OUTPUT_FAILED;
        psinitbuf(pdev);
        pdev->outOwed = 0;
    }
    // A job that cannot be enabled or opened must not be reported as started.
    int r = jobCtrl_Enable(pdev, pdev->printer);
    r |= jobCtrl_StartDoc(pdev, documentName, nullptr);
    pdev->deviceFlags &= ~(PDEV_JOB_DEVICE_DATA | PDEV_PAGE_OPEN);
    return r == 0;
}

BOOL DDI_DrvStartPage(SURFOBJ* surface) {
    DEVDATA* pdev = l_surfacePdev(surface);
    if (pdev == nullptr)
        return FALSE;
    if ((pdev->deviceFlags & PDEV_OUTPUT_FAILED) != 0)
        return FALSE;
    if ((pdev->deviceFlags & PDEV_PAGE_OPEN) != 0)
        return TRUE;
    BOOL result = TRUE;
    if (!jobCtrl_isJobOpened(pdev)) {
        page_InitFontCache_StartPage_pdl(pdev);
        result = page_setDEVData_pdl(pdev) == 0;
        pdev->deviceFlags |= PDEV_JOB_DEVICE_DATA;
    }
    init_cgs(pdev, FALSE);
    pdev->deviceFlags |= PDEV_PAGE_OPEN;
    pdev->deviceFlags &= ~PDEV_CONTINUED_JOB;
    return result;
}

BOOL DDI_DrvSendPage(SURFOBJ* surface) {
    DEVDATA* pdev = l_surfacePdev(surface);
    if (pdev == nullptr)
        return FALSE;
    const bool aborted = l_aborted(pdev);
    // An image link still open ends with its page.
    SendMergeImage(pdev);
    // A page whose end fails aborts the document; the caller hears of it.
    const int r = jobCtrl_EndPage(pdev);
    pdev->deviceFlags &= ~PDEV_PAGE_OPEN;
    return aborted || r == 0;
}

BOOL DDI_DrvEndDoc(SURFOBJ* surface, FLONG flags) {
    DEVDATA* pdev = l_surfacePdev(surface);
    if (pdev == nullptr)
        return FALSE;
    const bool abort = (flags & ED_ABORTDOC) != 0;
    if (abort) {
        jobCtrl_AbortDoc(pdev);
    } else {
        if ((pdev->deviceFlags & PDEV_JOB_DEVICE_DATA) != 0)
            jobCtrl_EndDoc(pdev);
        jobCtrl_Disable(pdev);
        psflush(pdev);
    }
    page_ReleaseFontCache_pdl(pdev);
    pdev->deviceFlags &= ~(PDEV_DOCUMENT_STARTED | PDEV_JOB_DEVICE_DATA | PDEV_CONTINUED_JOB);
    // A stream that stopped at a failed write is no printed document.
    return abort || (pdev->deviceFlags & PDEV_OUTPUT_FAILED) == 0;
}
