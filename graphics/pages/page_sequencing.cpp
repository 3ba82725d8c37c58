// Page sequencing and page storing.
#include "pages/page_sequencing.h"

#include <algorithm>
#include <vector>

#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "forms/printer_forms.h"
#include "job/job_records.h"
#include "layout/imposition.h"
#include "layout/page_matrix.h"
#include "pages/page_judgement.h"
#include "pdev/drawing_state.h"
#include "pdev/private_escape_state.h"
#include "printer_language/language_features.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "stream_writers/control_records.h"
#include "stream_writers/drawing_writers.h"
#include "stream_writers/page_store_record.h"
#include "fonts/glyph_cache.h"

namespace {

constexpr WORD kAutoSelectTray = 7;
constexpr WORD kNoPage = 0xFFFF;
constexpr WORD kNoTray = 0xFFFF;
// Capacity given to a store that gathers many pages; the stores opened for a single page pass 1
// instead.
constexpr WORD kStoreCapacity = 80;
constexpr DWORD kStoreInitialised = 0x8000;
// Contains the initialised bit as well, so the store has two steps: 0x8000 alone is an open store
// between pages, 0x8001 one that is taking a page.
constexpr DWORD kStoreStoring = 0x8001;
// Bits 1 to 5 of pageStoring; the two state bits 0x8001 lie outside, so the masked value can be
// compared with a PAGESTORE_ purpose directly.
constexpr DWORD kPurposeMask = 0x3E;
constexpr DWORD kPurposeIdentityMatrix = 0x20;
constexpr WORD kFormNameSetting = 338;    // the form a job registers
constexpr WORD kOverlayFormSetting = 340; // the form a job's pages are printed on
constexpr BYTE kPaperArgSize = 'Q';
constexpr BYTE kPaperArgA4 = 5;
constexpr DWORD kReplayWholePage = 1;
constexpr DWORD kReplayTile = 9;        // start, coordinate: a poster tile or a booklet's first half
constexpr DWORD kReplaySecondHalf = 14; // show, end, coordinate
constexpr DWORD kReplayAlone = 15;      // a page alone on its booklet surface
constexpr WORD kBlankHalf = 0xFF9C;     // -100: the other half stays blank
constexpr DWORD kCapBookletSurfaceOrder = 1024;

// Turns a writer's BOOL into 0 or -1 so that results can be gathered with |. As -1 has every bit
// set, one failure keeps the sum at -1 whatever is added later, while the remaining steps still
// run.
int l_ok(BOOL ok) {
    return ok ? 0 : -1;
}

bool l_supports(DEVDATA* pdev, DWORD feature) {
    return Qf_IsSupportFunction(pdev, feature) != FALSE;
}

// Both bits must be set, hence the comparison with the whole mask: a plain non-zero test would
// also answer true for 0x8000, an open store with no page in progress.
bool l_storing(const DEVDATA* pdev) {
    return (pdev->pageControl.pageStoring & kStoreStoring) == kStoreStoring;
}

bool l_storeOpen(const DEVDATA* pdev) {
    return (pdev->pageControl.pageStoring & kStoreInitialised) != 0;
}

// A count of 0 means no N-up and is read as 1, so callers can compare with 1 and test for a full
// sheet without a case for 0.
WORD l_pagesPerSheet(const DEVDATA* pdev) {
    return pdev->layoutInfo.nupCount != 0 ? pdev->layoutInfo.nupCount : 1;
}

// Face, sheet and physical page after a physical page; a counter at its limit refuses.
int l_advancePhysical(DEVDATA* pdev) {
    PageCtrl& pc = pdev->pageControl;
    // Tested before anything is changed, so a refusal leaves face, sheet and page as they were
    // instead of wrapping to 0.
    if (pc.physicalPage == 0xFFFF || pc.sheetNumber == 0xFFFF)
        return -1;
    const WORD sides = pdev->jobInfo.sides != 0 ? pdev->jobInfo.sides : 1;
    // With two sides, face 0 of sheet 4 as page 8 goes to face 1 of sheet 4 as page 9, then to
    // face 0 of sheet 5 as page 10. With one side every page starts a sheet.
    if (++pc.face >= sides) {
        pc.face = 0;
        ++pc.sheetNumber;
    }
    pc.logicalPageOnSheet = 0;
    ++pc.physicalPage;
    return 0;
}

// One whole stored page replayed as it was drawn.
int l_replayPage(DEVDATA* pdev, WORD page) {
    return pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev, page, kReplayWholePage, nullptr, kNoPage,
                                                          kNoTray);
}

// The store of every page, opened at the first page that needs it.
int l_storePageStart(DEVDATA* pdev) {
    int r = 0;
    // Later pages find the store open and are added to it; only the first one fixes the capacity.
    if (!l_storeOpen(pdev))
        r |= pdl_ctrl_pageStoring_init(pdev, pdev->pageControl.physicalPage, kStoreCapacity);
    return r | pdl_ctrl_pageStoring_start(pdev, pdev->pageControl.physicalPage, PAGESTORE_EVERY_PAGE);
}

// A one-page store for judging the page's colours, or the job's store of every page.
int l_colourPageStart(DEVDATA* pdev) {
    if (pdev->jobInfo.storeEveryPage)
        return l_storePageStart(pdev);
    const WORD page = pdev->pageControl.physicalPage;
    return pdl_ctrl_pageStoring_init(pdev, page, 1) |
           pdl_ctrl_pageStoring_start(pdev, page, PAGESTORE_COLOUR);
}

// Reached only with the one-page store: _EndPage_Physical tests storeEveryPage first, and that
// job's store has to stay open for the replay at the document's end.
int l_colourPageEnd(DEVDATA* pdev) {
    const WORD page = pdev->pageControl.physicalPage;
    return pdl_ctrl_pageStoring_stop(pdev, page) | l_replayPage(pdev, page) |
           pdl_ctrl_pageStoring_dispose(pdev);
}

// The colour argument of a page's start-page record.
BYTE l_colourArgument(const DEVDATA* pdev) {
    // Mode 0 leaves the choice to the page's own judged mode, where 2 gives argument 2 and
    // everything else 1. Modes 1 and 2 are passed on, and other modes become 3.
    switch (pdev->jobInfo.colorMode) {
        case 0:
            return pdev->pageControl.pageColorMode == 2 ? 2 : 1;
        case 1:
            return 1;
        case 2:
            return 2;
        default:
            return 3;
    }
}

// The paper direction of a page: fixed at the job start for booklets and N-up.
DWORD l_paperDirection(const DEVDATA* pdev) {
    // Several logical pages share such a sheet, so the landscape flag of the page that happens to
    // start it must not change the direction. Other pages get 3 for landscape and 1 for portrait
    // input.
    if (pdev->jobInfo.booklet || l_pagesPerSheet(pdev) > 1)
        return pdev->pageControl.paperDirection;
    return pdev->layoutInfo.inputLandscape ? 3 : 1;
}

// Only the id and the size count; papers that differ just in margins, offsets or flag are the same
// paper and start no new sheet.
bool l_papersDiffer(const PaperInfo& a, const PaperInfo& b) {
    return a.paperId != b.paperId || a.width != b.width || a.length != b.length;
}

// The start-page record (0xEDFF) of a sheet face: the tray's argument, the output paper.
int l_startPageRecord(DEVDATA* pdev, BYTE colour, WORD tray) {
    BYTE trayArgument = 0;
    // A tray without a record of its own (automatic selection) leaves the choice to the
    // printer: argument 0.
    page_getTrayArgument(pdev, tray, &trayArgument);
    BYTE paperArgument = 0;
    FLOAT width = 0, length = 0;
    const int r = _getPaperArg(pdev, &paperArgument, &width, &length);
    return r | pdl_ctrl_startpage(pdev, colour, trayArgument, paperArgument, width, length,
                                  pdev->pageControl.paperDirection);
}

// The interleaf sheets due before the current sheet.
int l_interleavedSheets(DEVDATA* pdev) {
    JobInfo& ji = pdev->jobInfo;
    int r = 0;
    for (WORD& number : ji.interleafSheetNumbers) {
        // The listed numbers count from 1 and sheetNumber from 0, so an entry of 3 falls due when
        // sheetNumber is 2. An entry of 0 is empty or already used.
        if (number == 0 || number != pdev->pageControl.sheetNumber + 1)
            continue;
        r |= init_cgs(pdev, FALSE);
        r |= _sendWhitePage(pdev, ji.interleafTray);
        if (l_supports(pdev, QF_NEW_SECTION))
            r |= l_ok(tvk_skipnewsection(pdev));
        else if (_isNeed_InsertWhitePage(pdev, 2))
            r |= _sendWhitePage(pdev, ji.interleafTray);
        // Cleared once served: white pages sent here do not advance sheetNumber, and the back face
        // of the same sheet would otherwise match again and send a second interleaf.
        number = 0;
    }
    return r;
}

// Step 4 of the physical page start: a new tray or paper starts a new sheet.
int l_paperOrTrayChange(DEVDATA* pdev) {
    JobInfo& ji = pdev->jobInfo;
    LayoutInfo& li = pdev->layoutInfo;
    PageCtrl& pc = pdev->pageControl;
    // Paper can change only at the start of a sheet face; with N-up pages already placed on it the
    // change is refused.
    if (pc.logicalPageOnSheet != 0)
        return -1;
    bool change = false;
    // The tray is looked up per page only when it can differ from page to page. In other jobs the
    // layout's tray stands for the whole job and is just remembered from page 0.
    if (ji.paperMayChangePerPage || ji.bannerMode == 1) {
        WORD tray = kAutoSelectTray;
        if (_getInputTray_ofPage(pdev, &tray) != 0)
            tray = kAutoSelectTray;
        if (tray != li.inputTray) {
            li.inputTray = tray;
            change = true;
        }
    } else if (pc.physicalPage == 0) {
        ji.jobTray = li.inputTray;
    }
    if (ji.outputPaperFollowsInput && l_papersDiffer(li.inputPaper, li.outputPaper)) {
        // Without a command for the input paper the output paper is not copied here, because
        // page_StartPage_Common then reads it through _getOutputPaper.
        if (!pc.inputPaperNoCommand) {
            // The output paper keeps its own two-sided flag.
            const uint32_t flag = li.outputPaper.flag;
            li.outputPaper = li.inputPaper;
            li.outputPaper.flag = flag;
        }
        // Under automatic selection the printer picks the tray by paper, so another paper means
        // another sheet. With a named tray a differing paper alone does not count as a change.
        if (li.inputTray == kAutoSelectTray)
            change = true;
    }
    if (!change)
        return 0;
    // The tray or paper changed, so a pending back face is given up and the page begins on a new
    // front. On face 0 _skipBackFace returns at once.
    const int r = _skipBackFace(pdev, _isNeed_InsertWhitePage(pdev, 0));
    // The white page of the skipped face closed its own sheet face.
    pc.jobState |= JOBSTATE_PHYSICAL_PAGE;
    return r;
}

// The page information stored with a page: its input paper and landscape flag.
struct StoredPageInfo {
    PaperInfo inputPaper;
    uint32_t landscape;
};
// The pair is stored and read back as raw bytes by size, so a change to PaperInfo that alters its
// length has to stop the build here.
static_assert(sizeof(StoredPageInfo) == JOBDATA_PAGEINFO_SIZE);

int l_recordPageInfo(DEVDATA* pdev, WORD page) {
    const StoredPageInfo info = {pdev->layoutInfo.inputPaper, pdev->layoutInfo.inputLandscape};
    return jobData_page_setPageInfo(static_cast<JobData*>(pdev->jobData), page, sizeof info, &info);
}

// The layout record with the paper a stored page was drawn on (the current one when the
// page has no information).
LayoutInfo l_layoutOfStoredPage(DEVDATA* pdev, WORD page) {
    // A copy, so putting in the stored page's paper leaves the device's current layout untouched
    // while older pages are replayed.
    LayoutInfo li = pdev->layoutInfo;
    StoredPageInfo info;
    if (jobData_page_getPageInfo(static_cast<JobData*>(pdev->jobData), page, sizeof info, &info) == 0) {
        li.inputPaper = info.inputPaper;
        li.inputLandscape = info.landscape;
    }
    return li;
}

// A poster page goes into a store of its own, or into the store of every page.
int l_posterPageStart(DEVDATA* pdev) {
    const JobInfo& ji = pdev->jobInfo;
    // A poster spreads one page over several sheets, which cannot be combined with layouts that
    // put several pages on one.
    if (ji.booklet || l_pagesPerSheet(pdev) != 1)
        return -1;
    const WORD page = pdev->pageControl.physicalPage;
    int r = 0;
    // Without storeEveryPage each poster page opens its own one-page store, and l_posterPageEnd
    // replays and disposes of it. Otherwise the pages share one store, opened at the first of
    // them.
    if (!ji.storeEveryPage)
        r |= pdl_ctrl_pageStoring_init(pdev, page, 1);
    else if (!l_storeOpen(pdev))
        r |= pdl_ctrl_pageStoring_init(pdev, page, kStoreCapacity);
    r |= pdl_ctrl_pageStoring_start(pdev, page, PAGESTORE_POSTER);
    return r | l_recordPageInfo(pdev, page);
}

// A stored page once per poster tile, in reverse tile order when pages go in reverse.
int l_replayPosterTiles(DEVDATA* pdev, WORD page) {
    const LayoutInfo li = l_layoutOfStoredPage(pdev, page);
    PosterLayoutParam param;
    if (pstrJob_getLayoutParam(&li, &param) != 0)
        return -1;
    // Widened before multiplying; 2 tiles across and 3 down give 6, replayed as 0 to 5, or as 5
    // down to 0 in reverse.
    const DWORD tiles = DWORD(param.tilesAcross) * param.tilesDown;
    const bool reverse = pdev->jobInfo.reverseOrder != 0;
    int r = 0;
    for (DWORD i = 0; i < tiles; ++i) {
        tvkxform matrix;
        // A tile without a matrix is left out and makes the result -1, but the other tiles are
        // still printed.
        if (pstrJob_getPageXform(&matrix, &param, reverse ? tiles - 1 - i : i) != 0) {
            r = -1;
            continue;
        }
        r |= pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev, page, kReplayTile, &matrix, kNoPage,
                                                            kNoTray);
    }
    return r;
}

// As with the colour store, this runs only when the page has a store to itself; in a job that
// stores every page the tiles are replayed at the document's end.
int l_posterPageEnd(DEVDATA* pdev) {
    const WORD page = pdev->pageControl.physicalPage;
    return pdl_ctrl_pageStoring_stop(pdev, page) | l_replayPosterTiles(pdev, page) |
           pdl_ctrl_pageStoring_dispose(pdev);
}

// The booklet store opens at its first page; every page must be the store's next one.
int l_bookletPageStart(DEVDATA* pdev) {
    JobInfo& ji = pdev->jobInfo;
    PageCtrl& pc = pdev->pageControl;
    int r = 0;
    if (!l_storeOpen(pdev)) {
        if (ji.poster || l_pagesPerSheet(pdev) != 1)
            return -1;
        r |= pdl_ctrl_pageStoring_init(pdev, pc.physicalPage, kStoreCapacity);
        // Read once per store opening: with the capability the flag is 0, without it 1. The replay
        // combines this flag with reverse order to choose the order of the surfaces.
        DWORD caps[2] = {};
        qdLib_GetDDDCapabilities(pdev->dddMain, caps);
        ji.surfaceOrderFlag = qdLib_CheckCapability(caps, kCapBookletSurfaceOrder) ? 0 : 1;
    }
    // Stored pages must follow each other without a gap, since the replay finds them by number: a
    // store that begins at page 4 and has 3 finished pages accepts only page 7.
    if (pc.physicalPage != WORD(pc.firstStoredPage + pc.storedPagesStopped))
        return -1;
    r |= pdl_ctrl_pageStoring_start(pdev, pc.physicalPage, PAGESTORE_BOOKLET);
    return r | l_recordPageInfo(pdev, pc.physicalPage);
}

int l_bookletPageEnd(DEVDATA* pdev) {
    const JobInfo& ji = pdev->jobInfo;
    const PageCtrl& pc = pdev->pageControl;
    int r = pdl_ctrl_pageStoring_stop(pdev, pc.physicalPage);
    // Kind 2 is replayed during the job, whenever booklet_checkSession answers 1 for the stored
    // range. First page 8 with 16 finished pages asks about 8 to 23; the test for more than 0
    // keeps the end from falling below the start.
    if (ji.bookletKind == 2 && pc.storedPagesStopped > 0 &&
        booklet_checkSession(pc.firstStoredPage, WORD(pc.firstStoredPage + pc.storedPagesStopped - 1),
                             ji.sheetsPerSubBooklet, ji.coverFlag) == 1)
        r |= outputStoredPage_forBooklet(pdev) | pdl_ctrl_pageStoring_dispose(pdev);
    return r;
}

// The matrix of a stored page on its half of a booklet sheet.
int l_bookletMatrix(DEVDATA* pdev, WORD page, DWORD half, tvkxform* matrix) {
    // The matrix is built from the paper this page was drawn on, which may differ from the current
    // one. The page number goes along because its parity decides whether the anchor is mirrored.
    const LayoutInfo li = l_layoutOfStoredPage(pdev, page);
    bookletParams params;
    const int r = set_bookletParams(&li, &params, half, li.bookletBinding == 2 ? 1 : 0, page);
    return r | booklet_getLayoutMatrics(matrix, &params);
}

// A new empty glyph cache of the description's capacity in place of the device's one.
void l_restartGlyphCache(DEVDATA* pdev) {
    // The pointer is cleared right after the release, so a capacity of 0 or a failed fts_init
    // leaves the device without a cache and never with a released one.
    fts_release(static_cast<FtsCache*>(pdev->glyphCache));
    pdev->glyphCache = nullptr;
    const DWORD capacity = ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 6, 4, 0);
    FtsCache* cache = nullptr;
    if (capacity != 0 && fts_init(&cache, capacity) == FTS_OK)
        pdev->glyphCache = cache;
}

} // namespace

int init_cgs(DEVDATA* pdev, BOOL sendSettings) {
    if (pdev == nullptr)
        return -1;
    // State left from the previous page must not suppress output on the next: the path values go
    // back to 0 and the clip cache is emptied at every page start, white sheets included where
    // callers ask for it.
    for (DWORD& v : pdev->pathState)
        v = 0;
    ClipCache_Reset(pdev);
    // The stored pages of a job that stores every page are replayed in another order or
    // more than once: each page starts with an empty glyph cache, so that every glyph it
    // shows is registered on that page.
    if (pdev->glyphCacheOn && pdev->jobInfo.storeEveryPage)
        l_restartGlyphCache(pdev);
    if (!sendSettings)
        return 0;
    return l_ok(tvk_setdevmode(pdev)) | l_ok(tvk_setdocname(pdev));
}

int page_StartPage_Common(DEVDATA* pdev) {
    // The papers are read again only while the reset bit is set. _EndPage_Logical clears it, so
    // the pages after the first one keep the papers found then.
    if ((pdev->pageControl.jobState & JOBSTATE_RESET) == 0)
        return 0;
    int r = _getInputPaper(pdev);
    // Counterpart of l_paperOrTrayChange, which in this case does not copy the input paper to the
    // output paper.
    if (pdev->pageControl.inputPaperNoCommand && pdev->jobInfo.outputPaperFollowsInput)
        r |= _getOutputPaper(pdev);
    return r;
}

int page_getTrayArgument(DEVDATA* pdev, WORD tray, BYTE* argument) {
    *argument = 0;
    WORD kind = 0;
    WORD id = tray;
    LPVOID record = nullptr;
    // The argument is already 0 here, so a tray without a record returns -1 and still leaves a
    // usable value; l_startPageRecord relies on this and ignores the result.
    if (ddma_GetDataX(DDD_READ_ALL, pdev->dddMain, pdev->dddBase, DDMID_INPUTTRAYRECORDS, &id, &kind,
                      &record) != DDD_OK ||
        record == nullptr)
        return -1;
    WORD value = 0;
    const WORD status = ddd_GetTrayTVKArg(record, &value);
    // The record belongs to this method and is released before the status is judged, so the
    // failing path frees it too.
    ddd_Free(&record, DDD_FREE_OWN_KIND);
    if (status != DDD_OK)
        return -1;
    *argument = BYTE(value);
    return 0;
}

int _getPaperArg(DEVDATA* pdev, BYTE* argument, FLOAT* widthMm, FLOAT* lengthMm) {
    // The form's paper record may be missing; its argument then counts as 0, and the paper is sent
    // as 'Q' with its size.
    const Paper* paper = pdev->outputForm.paperRecord;
    const WORD a = paper != nullptr ? ddd_GetPortraitArg(const_cast<Paper*>(paper)) : 0;
    const WORD w = pdev->layoutInfo.outputPaper.width;
    const WORD l = pdev->layoutInfo.outputPaper.length;
    bool withSize = true;
    *argument = kPaperArgSize;
    int r = 0;
    if (a != 0) {
        // A standard paper sends its own argument and needs no size, unless that argument is 'Q'.
        // A custom paper must carry 'Q'; any other argument gives -1, with 'Q' and the size still
        // filled in. A custom paper of 2100 by 2970 tenths of a millimetre is sent as A4, argument
        // 5 and size 0.
        if (!IsCustomDddPaper(paper)) {
            *argument = BYTE(a);
            withSize = a == kPaperArgSize;
        } else if (a != kPaperArgSize) {
            r = -1;
        } else if (w == 2100 && l == 2970) {
            *argument = kPaperArgA4;
            withSize = false;
        }
    }
    *widthMm = withSize ? FLOAT(w) / 10 : 0;
    *lengthMm = withSize ? FLOAT(l) / 10 : 0;
    return r;
}

int _getInputTray_ofPage(DEVDATA* pdev, WORD* tray) {
    JobInfo& ji = pdev->jobInfo;
    const LayoutInfo& li = pdev->layoutInfo;
    const WORD page = pdev->pageControl.physicalPage;
    WORD t = 0;
    const int r = _getInputTray(pdev, &t);
    // Page 0 fixes the job's tray, which N-up and booklet pages use from then on, so this must run
    // for page 0 before any later page.
    if (page == 0) {
        ji.jobTray = t;
        // When the banner tray cannot print two-sided, the banner sheet holds page 0 only. The
        // cover flag records this and keeps page 1 out of the banner tray below.
        if (ji.bannerMode == 1 && !queryDup_isEnableDuplex(pdev, &li.outputPaper, ji.bannerTray))
            ji.coverFlag = 1;
    }
    // Booklet pages are only being stored now, so bannerMode stays 1:
    // outputStoredPage_forBookletWithPage needs it to choose the tray for each surface.
    if (ji.booklet) {
        t = ji.jobTray;
    } else {
        if (l_pagesPerSheet(pdev) > 1)
            t = ji.jobTray;
        if (ji.bannerMode == 1) {
            // Page 0 takes the banner tray, and so does page 1 when it is the back of the same
            // sheet. The first page after that switches bannerMode off, which also ends the
            // per-page tray lookup unless the paper may change per page.
            const bool banner = page == 0 || (ji.sides == 2 && page == 1 && !ji.coverFlag);
            if (banner)
                t = ji.bannerTray;
            else
                ji.bannerMode = 0;
        }
    }
    *tray = t;
    return r;
}

int _StartPage_Physical(DEVDATA* pdev) {
    PageCtrl& pc = pdev->pageControl;
    JobInfo& ji = pdev->jobInfo;
    LayoutInfo& li = pdev->layoutInfo;
    // A page that is still open, physical or logical, has to be ended before another can start.
    if ((pc.jobState & (JOBSTATE_PHYSICAL_PAGE | JOBSTATE_LOGICAL_PAGE)) != 0)
        return -1;
    int r = 0;
    // Sent before the page's own state bit is set, because _sendWhitePage clears that bit when it
    // ends.
    if (ji.interleavedSheets)
        r |= l_interleavedSheets(pdev);
    pc.jobState |= JOBSTATE_PHYSICAL_PAGE;

    // An application that controls the page colour by escape chooses it page by page.
    const PrivateEscapeState escapes = privateEscape_get(pdev);
    // An escape value above 2 is no known colour mode, and the job's mode is used in its place.
    const bool escapeColour = escapes.pageColourControl != 0 && escapes.pageColour <= 2;
    r |= jobInfo_pageColorMode_init(pdev, escapeColour ? escapes.pageColour : ji.colorMode);
    r |= pdl_ctrl_setcolormode(pdev, WORD(pc.pageColorMode));
    r |= init_cgs(pdev, FALSE);
    // Set before the paper change and the start-page record, as both a white page sent on the way
    // and the page itself write this direction.
    pc.paperDirection = l_paperDirection(pdev);

    // Must come before a store is started: skipping a back face advances physicalPage, and the
    // page has to be stored under its final number.
    if (l_paperOrTrayChange(pdev) != 0)
        return -1;

    // The first match decides the purpose, and _EndPage_Physical finishes the page by that
    // purpose. The colour case also covers storeEveryPage, since l_colourPageStart hands over to
    // the common store.
    if (ji.poster)
        r |= l_posterPageStart(pdev);
    else if (ji.booklet)
        r |= l_bookletPageStart(pdev);
    else if (ji.colorMode == 0 || ji.specialMode)
        r |= l_colourPageStart(pdev);
    else if (ji.storeEveryPage)
        r |= l_storePageStart(pdev);

    if (ji.sendOrientation) {
        const WORD n = l_pagesPerSheet(pdev);
        // With 2, 8 or 32 pages the sheet lies across the pages on it, so the answer is the
        // reverse of the input: portrait input sends true for 4 pages and false for 2.
        const bool turned = n == 2 || n == 8 || n == 32;
        r |= l_ok(tvk_informorientation(pdev, turned ? li.inputLandscape != 0 : li.inputLandscape == 0));
    }
    // Ordinary pages use 2 here; _sendWhitePage sets 0 or 1 for its own pages, so the value is
    // written again for each page.
    pc.colorArgKind = 2;
    pc.inputTray = li.inputTray;
    const int records = l_ok(tvk_setlayoutinfo(pdev)) | l_ok(tvk_setpagectrl(pdev));
    return r | records | l_startPageRecord(pdev, l_colourArgument(pdev), li.inputTray);
}

int _StartPage_Logical(DEVDATA* pdev) {
    JobInfo& ji = pdev->jobInfo;
    pdev->pageControl.jobState |= JOBSTATE_LOGICAL_PAGE;
    int r = l_ok(tvk_timeout(pdev, TVK_EP_LOGICALSTART));
    if (ji.formOverlay)
        r |= l_ok(tvk_formoverlayF(pdev, DDMS_GetPStr(pdev, kOverlayFormSetting)));
    tvkxform matrix = {1, 0, 0, 1, 0, 0};
    // A page being stored with purpose bit 0x20 is drawn with the identity matrix. All other
    // pages, stored or not, take the current page matrix.
    if (!(l_storing(pdev) && (pdev->pageControl.pageStoring & kPurposeIdentityMatrix) != 0))
        r |= pagemat_setPageMatrix_current(pdev, &matrix);
    r |= pdl_ctrl_setcoordinate(pdev, &matrix);
    r |= l_ok(tvk_SetCureDrawMode(pdev, ji.thinLineMode, ji.subpathMode));
    return r;
}

int _EndPage_Logical(DEVDATA* pdev) {
    PageCtrl& pc = pdev->pageControl;
    // No logical page is open, so nothing was drawn. With skipBlankPages the page vanishes without
    // touching a counter, and the following page takes its place.
    if ((pc.jobState & JOBSTATE_LOGICAL_PAGE) == 0) {
        if (pdev->jobInfo.skipBlankPages)
            return 0;
        // The page was never drawn on: start it so that the empty page exists.
        if (jobCtrl_StartPage(pdev) != 0)
            return -1;
    }
    int r = l_ok(tvk_timeout(pdev, TVK_EP_LOGICALEND));
    pc.jobState &= ~(JOBSTATE_LOGICAL_PAGE | JOBSTATE_RESET);
    ++pc.logicalPagesDone;
    ++pc.logicalPageOnSheet;
    // With 4 pages per sheet the first three leave the physical page open and the fourth ends it.
    // l_advancePhysical then sets the count back to 0.
    if (pc.logicalPageOnSheet >= l_pagesPerSheet(pdev))
        r |= _EndPage_Physical(pdev);
    return r;
}

int _EndPage_Physical(DEVDATA* pdev) {
    PageCtrl& pc = pdev->pageControl;
    const JobInfo& ji = pdev->jobInfo;
    // The logical page has to be closed first; _EndPage_Logical clears its bit before it calls
    // this.
    if ((pc.jobState & JOBSTATE_LOGICAL_PAGE) != 0)
        return -1;
    int r = 0;
    // Drawn before the page is shown, so the marks become part of the stored page and come out
    // with its tiles.
    if (ji.poster && ji.posterCropMarks)
        r |= pstrJob_drawPosterTonbo(pdev);
    // A registered form is only recorded, not printed, so its page ends without being shown.
    if (!ji.formRegistration)
        r |= pdl_ctrl_showpage(pdev);
    r |= pdl_ctrl_endpage(pdev);
    r |= l_ok(tvk_timeout(pdev, TVK_EP_PHYSICALEND));
    if (l_storing(pdev)) {
        const DWORD purpose = pc.pageStoring & kPurposeMask;
        // With storeEveryPage the page is only stopped, whatever its purpose, and the replay waits
        // for outputStoredPage_atEndDoc. Otherwise the purpose decides; one that none of the
        // branches knows is an error.
        if (ji.storeEveryPage)
            r |= pdl_ctrl_pageStoring_stop(pdev, pc.physicalPage);
        else if (purpose == PAGESTORE_BOOKLET)
            r |= l_bookletPageEnd(pdev);
        else if (purpose == PAGESTORE_POSTER)
            r |= l_posterPageEnd(pdev);
        else if (purpose == PAGESTORE_COLOUR)
            r |= l_colourPageEnd(pdev);
        else
            return -1;
    }
    // Comes after the store handling, which still finds the page under the current physicalPage.
    r |= l_advancePhysical(pdev);
    pc.jobState &= ~JOBSTATE_PHYSICAL_PAGE;
    return r;
}

// Writes one complete empty page outside the logical page steps. It does not advance face, sheet
// or page; a caller that uses up a face with it, such as _skipBackFace, does that itself.
int _sendWhitePage(DEVDATA* pdev, WORD tray) {
    PageCtrl& pc = pdev->pageControl;
    pc.jobState |= JOBSTATE_PHYSICAL_PAGE;
    pc.colorArgKind = l_supports(pdev, QF_UNCHARGED_PAGE) ? 0 : 1;
    int r = l_ok(tvk_setlayoutinfo(pdev)) | l_ok(tvk_setpagectrl(pdev));
    r |= l_startPageRecord(pdev, pdev->jobInfo.colorMode != 0 ? 3 : 1, tray);
    const tvkxform identity = {1, 0, 0, 1, 0, 0};
    r |= pdl_ctrl_setcoordinate(pdev, &identity);
    if (l_supports(pdev, QF_UNCHARGED_PAGE))
        r |= l_ok(tvk_unchargedshowpage(pdev));
    else
        r |= pdl_ctrl_showpage(pdev);
    r |= pdl_ctrl_endpage(pdev);
    pc.jobState &= ~JOBSTATE_PHYSICAL_PAGE;
    return r;
}

int _isNeed_InsertWhitePage(DEVDATA* pdev, int kind) {
    const JobInfo& ji = pdev->jobInfo;
    const LayoutInfo& li = pdev->layoutInfo;
    if (ji.sides != 2)
        return 0;
    // Kind 2 asks only whether a white sheet needs a white back as well, so the current face does
    // not matter.
    if (kind == 2)
        return queryDup_isEnableDuplex(pdev, &li.outputPaper, ji.bannerTray) ? 1 : 0;
    // The other kinds concern a back face still pending behind a printed front, so face must be 1.
    // Booklets arrange their own faces and are left out.
    if (pdev->pageControl.face != 1 || ji.booklet ||
        !queryDup_isEnableDuplex(pdev, &li.outputPaper, li.inputTray))
        return 0;
    if (ji.reverseOrder)
        return 1;
    // In forward order only kind 1 can ask for a page: copies made by repeating the store must
    // each begin on a new sheet, and without the new section feature a white back is what brings
    // that about.
    return kind == 1 && ji.collateByStoring && !l_supports(pdev, QF_NEW_SECTION) ? 1 : 0;
}

// Moves on to a fresh sheet after a white page, by a new section where the printer has it, else by
// a white back when the sheet is two-sided.
int _sendBackFaceStep(DEVDATA* pdev) {
    if (l_supports(pdev, QF_NEW_SECTION))
        return l_ok(tvk_skipnewsection(pdev));
    return _isNeed_InsertWhitePage(pdev, 2) ? _sendWhitePage(pdev, pdev->jobInfo.bannerTray) : 0;
}

int _skipBackFace(DEVDATA* pdev, BOOL whitePage) {
    PageCtrl& pc = pdev->pageControl;
    const JobInfo& ji = pdev->jobInfo;
    if (pc.face == 0)
        return 0;
    int r = 0;
    // The skipped face takes a page number of its own, so it is stored too, even when no white
    // page is sent. Otherwise the stored numbers would have a gap where the replay counts through
    // them.
    if (ji.storeEveryPage) {
        if (!l_storeOpen(pdev))
            return -1;
        r |= pdl_ctrl_pageStoring_start(pdev, pc.physicalPage, PAGESTORE_EVERY_PAGE);
    }
    if (whitePage || ji.reverseOrder)
        r |= _sendWhitePage(pdev, pdev->layoutInfo.inputTray);
    if (ji.storeEveryPage)
        r |= pdl_ctrl_pageStoring_stop(pdev, pc.physicalPage);
    return r | l_advancePhysical(pdev);
}

int _sendJobHeader(DEVDATA* pdev) {
    const JobInfo& ji = pdev->jobInfo;
    int r = l_ok(tvk_startjob(pdev, 1, 2, pdev->glyphCacheOn ? 1 : 0));
    // One of three records follows the job start. A job with an overlay but no declaration feature
    // gets the pattern resolution, and the form is still named on each page by _StartPage_Logical.
    if (ji.formRegistration)
        r |= l_ok(tvk_formregister_begin(pdev, DDMS_GetPStr(pdev, kFormNameSetting)));
    else if (ji.formOverlay && l_supports(pdev, QF_FORM_DECLARATION))
        r |= l_ok(tvk_formdeclaration(pdev, DDMS_GetPStr(pdev, kOverlayFormSetting)));
    else
        r |= l_ok(tvk_patternres(pdev, pdev->patternResolution));
    return r;
}

int _sendJobFooter(DEVDATA* pdev) {
    return l_ok(tvk_timeout(pdev, TVK_EP_JOBEND)) | l_ok(tvk_endjob(pdev));
}

int outputStoredPage_atEndDoc(DEVDATA* pdev) {
    const JobInfo& ji = pdev->jobInfo;
    const PageCtrl& pc = pdev->pageControl;
    if (!l_storeOpen(pdev))
        return -1;
    const bool reverse = ji.reverseOrder != 0;
    // Collated copies are made by replaying the whole store once per copy; any other job is
    // replayed once.
    const WORD copies = ji.collateByStoring && ji.copies > 1 ? ji.copies : 1;
    int r = 0;
    for (WORD copy = 0; copy < copies; ++copy) {
        if (copy > 0 && l_supports(pdev, QF_NEW_SECTION))
            r |= l_ok(tvk_skipnewsection(pdev));
        // The extra sheets keep their place in the finished stack. In forward order the banner
        // goes first and the trailing sheet last; in reverse order they change ends.
        if (!reverse && ji.bannerMode == 2) {
            r |= _sendWhitePage(pdev, ji.bannerTray) | _sendBackFaceStep(pdev);
        } else if (reverse && ji.trailingSheet) {
            r |= init_cgs(pdev, FALSE) | _sendWhitePage(pdev, ji.trailingSheetTray) | _sendBackFaceStep(pdev);
        }
        const WORD first = pc.firstStoredPage;
        const WORD n = pc.storedPagesStopped;
        if (ji.booklet) {
            r |= outputStoredPage_forBooklet(pdev);
        } else {
            for (WORD i = 0; i < n; ++i) {
                // With first page 0 and 5 stored pages, reverse order replays 4, 3, 2, 1, 0. A
                // booklet is not handled here because its replay applies the reverse order itself.
                const WORD page = WORD(reverse ? first + n - 1 - i : first + i);
                r |= ji.poster ? l_replayPosterTiles(pdev, page) : l_replayPage(pdev, page);
            }
        }
        if (!reverse && ji.trailingSheet) {
            r |= init_cgs(pdev, FALSE) | _sendWhitePage(pdev, ji.trailingSheetTray);
        } else if (reverse && ji.bannerMode == 2) {
            r |= _sendWhitePage(pdev, ji.bannerTray);
            if (!l_supports(pdev, QF_NEW_SECTION) && _isNeed_InsertWhitePage(pdev, 2))
                r |= _sendWhitePage(pdev, ji.bannerTray);
        }
    }
    return r;
}

int outputStoredPage_forFormRegister(DEVDATA* pdev) {
    const JobInfo& ji = pdev->jobInfo;
    int r = 0;
    // The form's page may still be in progress and has to be closed before it can be replayed.
    if (l_storing(pdev))
        r |= pdl_ctrl_pageStoring_stop(pdev, pdev->pageControl.physicalPage);
    // The spool is switched before the header so that header, form page and footer all land in the
    // form's output. The same flag guards the switch back at the end.
    if (!ji.formFileDisabled)
        r |= pdl_ctrl_changeSpool_forFormRegister(pdev);
    r |= _sendJobHeader(pdev);
    // A form consists of one page, so only stored page 0 is replayed.
    r |= l_replayPage(pdev, 0);
    r |= l_ok(tvk_formregister_end(pdev));
    r |= _sendJobFooter(pdev);
    if (!ji.formFileDisabled)
        r |= pdl_ctrl_stopSpool_forFormRegister(pdev);
    return r;
}

int set_bookletParams(const LayoutInfo* li, bookletParams* bp, DWORD half, DWORD binding2, WORD page) {
    if (li == nullptr || bp == nullptr)
        return -1;
    const LONG xd = li->xResolution, yd = li->yResolution;
    const PaperInfo& ip = li->inputPaper;
    const PaperInfo& op = li->outputPaper;
    bookletParams p{};
    p.pageWidth = f_dmm2dev(ip.width, xd);
    p.pageHeight = f_dmm2dev(ip.length, yd);
    p.pageLeft = f_dmm2dev(ip.leftOffset, xd);
    // Offsets are measured from the paper's top left corner, so bottom and right are the offset
    // plus the printable extent, added in tenths of a millimetre before the conversion.
    p.pageBottom = f_dmm2dev(ip.topOffset + ip.printableLength, yd);
    p.pageRight = f_dmm2dev(ip.leftOffset + ip.printableWidth, xd);
    p.pageTop = f_dmm2dev(ip.topOffset, yd);
    p.landscape = li->inputLandscape;
    p.outWidth = f_dmm2dev(op.width, xd);
    p.outHeight = f_dmm2dev(op.length, yd);
    p.outLeft = f_dmm2dev(op.leftOffset, xd);
    p.outBottom = f_dmm2dev(op.topOffset + op.printableLength, yd);
    p.outRight = f_dmm2dev(op.leftOffset + op.printableWidth, xd);
    p.outTop = f_dmm2dev(op.topOffset, yd);
    p.orientation = li->orientation;
    // Margins belong to the page as it is read. On landscape input left and right run along the
    // paper's length and therefore take the vertical resolution.
    const LONG across = li->inputLandscape ? yd : xd;
    const LONG down = li->inputLandscape ? xd : yd;
    p.marginLeft = f_dmm2dev(ip.leftMargin, across);
    p.marginRight = f_dmm2dev(ip.rightMargin, across);
    p.marginTop = f_dmm2dev(ip.topMargin, down);
    p.marginBottom = f_dmm2dev(ip.bottomMargin, down);
    // Odd pages lie on the other side of the fold: their anchor is mirrored.
    static constexpr DWORD kPortraitMirror[5] = {1, 0, 3, 2, 4};
    static constexpr DWORD kLandscapeMirror[5] = {3, 2, 1, 0, 4};
    const DWORD anchor = li->originAnchor;
    // Anchors above 4 are treated as 4, which has no mirrored partner; this also keeps the index
    // inside the tables. For page 3, anchor 0 becomes 1 with orientation 0 and 3 with any other
    // orientation.
    if (anchor > 4)
        p.anchor = 4;
    else if ((page & 1) == 0)
        p.anchor = anchor;
    else
        p.anchor = li->orientation == 0 ? kPortraitMirror[anchor] : kLandscapeMirror[anchor];
    p.xResolution = li->xResolution;
    p.yResolution = li->yResolution;
    p.gutter = f_dmm2dev(li->bookletGutter, xd);
    p.half = half;
    p.binding2 = binding2;
    p.rotate180 = li->rotate180;
    p.shrink = li->bookletShrink;
    p.adjustMode = li->adjustMode;
    // The shift applies in mode 1 only. The cast to SHORT makes it signed: 0xFFF6 is -10, one
    // millimetre the other way.
    FLOATOBJ_set_dmm2device(&p.adjustX, li->adjustMode == 1 ? SHORT(li->adjustX) : 0, xd);
    FLOATOBJ_set_dmm2device(&p.adjustY, li->adjustMode == 1 ? SHORT(li->adjustY) : 0, xd);
    *bp = p;
    return 0;
}

int outputStoredPage_forBookletWithPage(DEVDATA* pdev, WORD first, WORD last) {
    if ((pdev->pageControl.jobState & JOBSTATE_DOCINFO) == 0 || first > last)
        return -1;
    if (pdev->pageControl.storedPagesStopped == 0)
        return 0;
    JobInfo& ji = pdev->jobInfo;
    const BOOL cover = ji.coverFlag != 0;
    const int surfaces = booklet_getNumOfPaperSurfaces(first, last, cover);
    if (surfaces < 1)
        return -1;
    const DWORD binding = pdev->layoutInfo.bookletBinding;
    // Two reversals cancel out: the surfaces are turned when exactly one of the flag and reverse
    // order is set.
    const BOOL order = (ji.surfaceOrderFlag != 0) != (ji.reverseOrder != 0);
    WORD tray = kNoTray;
    int r = 0;
    for (int k = 0; k < surfaces; ++k) {
        // The page numbers for half 0 and half 1 of surface k. Each can also be BOOKLET_BLANK_PAGE
        // for an empty half or -1 for a failure.
        const int v = booklet_getLogicalPage(first, last, WORD(k), binding, 0, order, cover);
        const int w = booklet_getLogicalPage(first, last, WORD(k), binding, 1, order, cover);
        if (ji.bannerMode == 1) {
            // Set back for each surface, so that the banner tray does not carry over to the sheets
            // behind it.
            tray = kNoTray;
            // The banner sheet is the one with page 0, and also the one with page 1 unless a cover
            // keeps page 1 off it.
            const bool bannerSheet = v == 0 || w == 0 || (!cover && (v == 1 || w == 1));
            BYTE argument = 0;
            if (bannerSheet) {
                r |= page_getTrayArgument(pdev, ji.bannerTray, &argument);
                tray = argument;
            }
        }
        if (v == -1 || w == -1)
            return -1;
        if (v == BOOKLET_BLANK_PAGE && w == BOOKLET_BLANK_PAGE) {
            // A surface with nothing on it (it never holds the banner pages 0 and 1): a
            // white page from the job's own tray.
            if (!order)
                r |= _sendWhitePage(pdev, ji.jobTray);
            continue;
        }
        tvkxform matrix;
        if (v == BOOKLET_BLANK_PAGE || w == BOOKLET_BLANK_PAGE) {
            // The page keeps the half it was given: when half 0 is blank it is the one from w and
            // gets the matrix of half 1. This single replay both opens and shows the surface.
            const WORD page = WORD(v == BOOKLET_BLANK_PAGE ? w : v);
            r |= l_bookletMatrix(pdev, page, v == BOOKLET_BLANK_PAGE ? 1 : 0, &matrix);
            r |= pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev, page, kReplayAlone, &matrix, kBlankHalf,
                                                                tray);
            continue;
        }
        // The higher page is replayed first and opens the surface, the lower one follows, shows
        // and ends it. With v 7 and w 0, page 7 goes to half 0 first, then page 0 to half 1. Each
        // call also names the other page.
        const bool vHigher = v > w;
        const WORD high = WORD(vHigher ? v : w), low = WORD(vHigher ? w : v);
        r |= l_bookletMatrix(pdev, high, vHigher ? 0 : 1, &matrix);
        r |= pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev, high, kReplayTile, &matrix, low, tray);
        r |= l_bookletMatrix(pdev, low, vHigher ? 1 : 0, &matrix);
        r |=
            pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev, low, kReplaySecondHalf, &matrix, high, tray);
    }
    return r;
}

int outputStoredPage_forBooklet(DEVDATA* pdev) {
    const PageCtrl& pc = pdev->pageControl;
    const JobInfo& ji = pdev->jobInfo;
    if ((pc.jobState & JOBSTATE_DOCINFO) == 0)
        return -1;
    const WORD n = pc.storedPagesStopped;
    if (n == 0)
        return 0;
    const WORD f = pc.firstStoredPage;
    const WORD lastPage = WORD(f + n - 1);
    const bool reverse = ji.reverseOrder != 0;
    // A sub-booklet size of 0 cuts nothing: the stored pages are one booklet.
    const WORD sheets = ji.sheetsPerSubBooklet;
    // Once replaying has begun the finish succeeds: a failed replay is left behind it,
    // so that the later sub-booklets still print.
    if (ji.storeEveryPage && ji.bookletKind == 2 && sheets != 0) {
        // Each sheet carries four pages, two on each side.
        const LONG size = 4 * LONG(sheets);
        struct Range {
            LONG first, last;
        };
        // All ranges are cut before the first replay, so that reverse order can begin with the
        // last one.
        std::vector<Range> ranges;
        LONG start = f;
        while (start <= lastPage) {
            // With a cover the first sub-booklet holds two pages fewer. For 2 sheets, a cover and
            // pages 0 to 19 the ranges are 0 to 5, 6 to 13 and 14 to 19.
            const LONG pages = ranges.empty() && ji.coverFlag ? size - 2 : size;
            const LONG end = std::min<LONG>(start + pages - 1, lastPage);
            if (end < start)
                return -1;
            ranges.push_back(Range{start, end});
            start = end + 1;
        }
        const size_t count = ranges.size();
        for (size_t i = 0; i < count; ++i) {
            const Range& g = ranges[reverse ? count - 1 - i : i];
            outputStoredPage_forBookletWithPage(pdev, WORD(g.first), WORD(g.last));
        }
        return 0;
    }
    if (ji.bookletKind == 1) {
        // The first call with no list returns the number of partitions, the second fills the list
        // and returns 0 on success. The reverse order is already in the list, so it is walked
        // forwards.
        const int count = booklet_getBookletPartitionList(n, reverse, sheets, nullptr);
        if (count <= 0)
            return -1;
        std::vector<BookletPartition> list(static_cast<size_t>(count));
        if (booklet_getBookletPartitionList(n, reverse, sheets, list.data()) != 0)
            return -1;
        for (const BookletPartition& g : list)
            outputStoredPage_forBookletWithPage(pdev, WORD(f + g.firstPage), WORD(f + g.lastPage));
        return 0;
    }
    outputStoredPage_forBookletWithPage(pdev, f, lastPage);
    return 0;
}
