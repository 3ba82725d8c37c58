// Job output on the job context: opening and closing, page storing and replay with the
// merged colour mode, the page events as command blocks or KELPO, the automatic-colour
// early flush, the colour-mode queries, output files, separate print jobs and the
// whole-job temporary file.
#include "output/job_output.h"
#include "output/output_seams.h"

#include <bit>
#include <cstring>

#include "byte_order.h"
#include "color/few_color.h"
#include "common/resource_service.h"
#include "context/inidriver.h"
#include "fax/fax_control.h"
#include "features/printer_features.h"
#include "job_control_head/vjcl_comment.h"
#include "output/spool_buffer.h"
#include "output/kelpo_output.h"

namespace {

constexpr WORD kStoreMade = 0x8000;
constexpr WORD kStoring = 0x8001;
constexpr WORD kPurposeKeep = 0x02;
constexpr WORD kPurposeStartPage = 0x04;
constexpr WORD kPurposeShowPage = 0x08;
constexpr WORD kPurposeEndPage = 0x10;
constexpr WORD kPurposeSetCoordinate = 0x20;
constexpr WORD kPurposeBits = 0x3E;
constexpr WORD kNoPage = 0x8000; // bit 15 of a page number
constexpr WORD kNoBinOverride = 0xFFFF;

constexpr DWORD kEventStartPage = 1;
constexpr DWORD kEventShowPage = 2;
constexpr DWORD kEventEndPage = 4;
constexpr DWORD kEventSetCoordinate = 8;

constexpr DWORD kFeaturePaperDirection = 0x01020006;

// Stored-page information item: nine u32 left zero, the few-colour count, the colour mode.
constexpr WORD kPageInfoSize = 116;
constexpr size_t kPageInfoFewColor = 36;
constexpr size_t kPageInfoColorMode = 112;
static_assert(kPageInfoFewColor + sizeof(FewColorInfo) == kPageInfoColorMode);

// Start-page block parameters.
constexpr WORD kStartPageParamSize = 56;
constexpr size_t kSpColor = 0, kSpBin = 1, kSpPaper = 2, kSpWidth = 4, kSpLength = 8, kSpLayout = 12,
                 kSpTray = 44, kSpKind = 48, kSpDirection = 52;
// The block keeps the output paper of layoutInfo and three page-control fields.
static_assert(kSpTray - kSpLayout == sizeof(PaperInfo));
static_assert(sizeof(FewColorInfo) <= sizeof(PageCtrl::receiverState));

// A stored page's bytes go to the output in pieces of the page store's read-ahead: a
// piece beyond the spool buffer reaches the output in one write.
constexpr DWORD kReplayPiece = TEMPFILE_READ_AHEAD;

JobData* l_state(INIDRIVER* ctx) {
    return ctx != nullptr ? ctx->pJobData.get() : nullptr;
}

bool l_isOpen(INIDRIVER* ctx) {
    return l_state(ctx) != nullptr && ctx->hOutputPrinter.load() != nullptr;
}

bool l_allOpenBits(const INIDRIVER* ctx) {
    return (ctx->pageCtrl.jobState & PAGECTRL_OUTPUT_OPEN_ALL) == PAGECTRL_OUTPUT_OPEN_ALL;
}

// A page event becomes a command block while a page is stored with its purpose bit.
bool l_storesEvent(const INIDRIVER* ctx, WORD purposeBit) {
    return (ctx->wPageStoringFlags & kStoring) == kStoring && (ctx->wPageStoringFlags & purposeBit) != 0;
}

FewColorInfo l_pageFewColor(const INIDRIVER* ctx) {
    FewColorInfo info;
    std::memcpy(&info, ctx->pageCtrl.receiverState, sizeof info);
    return info;
}

void l_setPageFewColor(INIDRIVER* ctx, const FewColorInfo& info) {
    std::memcpy(ctx->pageCtrl.receiverState, &info, sizeof info);
}

float l_f32(const BYTE* bytes, size_t size, size_t offset) {
    return std::bit_cast<float>(kav_u32le({bytes, size}, offset));
}

// The page-init record, and the paper direction when the printer takes it; the page is
// then counted in the job comment.
int l_writePageInit(INIDRIVER* ctx, BYTE color, BYTE bin, BYTE paper, float width, float length,
                    DWORD direction) {
    if (parser_OutPageInitF(ctx, color, bin, paper, width, length) != 0)
        return -1;
    if (direction >= 1 && direction <= 4 && Qf_IsSupportFunction(ctx, kFeaturePaperDirection) &&
        parser_OutPaperDirection(ctx, direction) != 0)
        return -1;
    return vjclcmnt_setPageInfo(ctx);
}

// The stored colour mode and few-colour count of a page; false when it is not stored.
bool l_storedPageColor(JobData* state, WORD page, DWORD* mode, FewColorInfo* info) {
    BYTE item[kPageInfoSize];
    if (jobData_page_getPageInfo(state, page, sizeof item, item) != 0)
        return false;
    std::memcpy(info, item + kPageInfoFewColor, sizeof *info);
    *mode = kav_u32le(item, kPageInfoColorMode);
    return true;
}

// The start-page colour code of a replay of page (and other page), and the job's colour
// mode and colour count that follow from it.
int _get_margedColorModeArg(INIDRIVER* ctx, WORD page, WORD otherPage, DWORD forced, BYTE* code) {
    JobData* state = l_state(ctx);
    const bool realPage = (page & kNoPage) == 0, realOther = (otherPage & kNoPage) == 0;
    DWORD mode = 1;
    FewColorInfo info{};
    if (realPage && realOther) {
        DWORD otherMode = 0;
        FewColorInfo other{};
        if (!l_storedPageColor(state, page, &mode, &info) ||
            !l_storedPageColor(state, otherPage, &otherMode, &other))
            return -1;
        mode = mode == 2 || otherMode == 2 ? 2 : 1;
        fewColor_margeInfo(&info, &other);
    } else if (realPage || realOther) {
        if (!l_storedPageColor(state, realPage ? page : otherPage, &mode, &info))
            return -1;
    }
    *code = forced != 0 ? 3 : mode == 2 ? 2 : 1;
    if (*code == 2 && fewColor_addColorCountBits(&info, 2, code) != 0)
        return -1;
    ctx->wPageColorMode = WORD(mode);
    ctx->wReplayColorCount = info.active != 0 ? info.count : 0;
    return 0;
}

// The coordinate record of a stored matrix s combined with o, s applied first.
int l_writeCombinedMatrix(INIDRIVER* ctx, const float s[6], const float o[6]) {
    if (o == nullptr)
        return parser_OutCoordF(ctx, s);
    const float m[6] = {
        s[0] * o[0] + s[1] * o[2], s[0] * o[1] + s[1] * o[3],        s[2] * o[0] + s[3] * o[2],
        s[2] * o[1] + s[3] * o[3], s[4] * o[0] + s[5] * o[2] + o[4], s[4] * o[1] + s[5] * o[3] + o[5],
    };
    return parser_OutCoordF(ctx, m);
}

// A stored start page, written again with the replay's colour code and bin.
int l_replayStartPage(INIDRIVER* ctx, const BYTE (&p)[kStartPageParamSize], BYTE code, WORD binOverride) {
    std::memcpy(&ctx->layoutInfo.outputPaper, p + kSpLayout, sizeof(PaperInfo));
    std::memcpy(&ctx->pageCtrl.inputTray, p + kSpTray, sizeof ctx->pageCtrl.inputTray);
    std::memcpy(&ctx->pageCtrl.colorArgKind, p + kSpKind, sizeof ctx->pageCtrl.colorArgKind);
    std::memcpy(&ctx->pageCtrl.paperDirection, p + kSpDirection, sizeof ctx->pageCtrl.paperDirection);
    const BYTE bin = binOverride != kNoBinOverride ? BYTE(binOverride) : p[kSpBin];
    return l_writePageInit(ctx, code, bin, p[kSpPaper], l_f32(p, sizeof p, kSpWidth),
                           l_f32(p, sizeof p, kSpLength), kav_u32le(p, kSpDirection));
}

// Copies the raw bytes of the page being read up to its next block into the output.
int l_copyRawBytes(INIDRIVER* ctx, JobData* state) {
    BYTE piece[kReplayPiece];
    for (;;) {
        const int n = jobData_page_readToNextCmdBlock(state, sizeof piece, piece);
        if (n < 0 || (n > 0 && jobOutput_spool_write(ctx, DWORD(n), piece) != 0))
            return -1;
        if (DWORD(n) < sizeof piece)
            return 0;
    }
}

// One command block of a replay: regenerated when its event is asked for, else consumed.
int l_replayBlock(INIDRIVER* ctx, JobData* state, const JobDataCmdBlockHeader& header, DWORD events,
                  const float* matrix, BYTE code, WORD binOverride) {
    switch (header.id) {
        case JOBDATA_BLOCK_STARTPAGE: {
            BYTE p[kStartPageParamSize];
            if (header.paramSize != sizeof p || jobData_page_readCmdBlockParam(state, sizeof p, p) != 0)
                return -1;
            return (events & kEventStartPage) != 0 ? l_replayStartPage(ctx, p, code, binOverride) : 0;
        }
        case JOBDATA_BLOCK_SHOWPAGE:
        case JOBDATA_BLOCK_ENDPAGE: {
            if (header.paramSize != 0)
                return -1;
            const bool show = header.id == JOBDATA_BLOCK_SHOWPAGE;
            if ((events & (show ? kEventShowPage : kEventEndPage)) == 0)
                return 0;
            return show ? parser_OutShowPage(ctx) : parser_OutPageEnd(ctx);
        }
        case JOBDATA_BLOCK_SETCOORDINATE: {
            BYTE p[TVK_XFORM_SIZE];
            if (header.paramSize != sizeof p || jobData_page_readCmdBlockParam(state, sizeof p, p) != 0)
                return -1;
            if ((events & kEventSetCoordinate) == 0)
                return 0;
            float stored[6];
            for (size_t i = 0; i < 6; ++i)
                stored[i] = l_f32(p, sizeof p, 4 * i);
            return l_writeCombinedMatrix(ctx, stored, matrix);
        }
        default:
            return -1;
    }
}

// Writes page P of the store again. A block header that cannot be read mid-page fails
// the replay: the page would otherwise end cut short while reporting success.
int _output_aStoredPage(INIDRIVER* ctx, WORD page, DWORD events, const float* matrix, BYTE code,
                        WORD binOverride) {
    JobData* state = l_state(ctx);
    if (jobData_page_startToRead(state, page) != 0)
        return -1;
    for (;;) {
        if (l_copyRawBytes(ctx, state) != 0)
            return -1;
        JobDataCmdBlockHeader header{};
        const int status = jobData_page_readCmdBlockHeader(state, &header);
        if (status == JOBDATA_READ_PAGE_END)
            return 0;
        if (status != 0)
            return -1;
        if (l_replayBlock(ctx, state, header, events, matrix, code, binOverride) != 0)
            return -1;
    }
}

int jobOutput_flushCurrentPage_forColors(INIDRIVER* ctx) {
    if (ctx->wStoredPageCount != 0)
        return -1;
    const WORD page = ctx->wFirstStoredPage;
    int result = jobOutput_pageStoring_stop(ctx, page);
    result |= jobOutput_output_aStoredPage_withOtherPageColor(ctx, page, kEventStartPage, nullptr,
                                                              kNoPage | 0x7FFF, 0, kNoBinOverride);
    result |= jobOutput_pageStoring_dispose(ctx);
    return result;
}

} // namespace

void INIDRIVER::JobDataRelease::operator()(JobData* state) const {
    if (state != nullptr)
        tempFile_endReuse(&state->pageStore);
    jobData_disable(state);
}

int jobOutput_enable(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    ctx->wPageStoringFlags = 0;
    ctx->pJobData.reset(jobData_enable(driver_get_hInstance()));
    return ctx->pJobData != nullptr ? 0 : -1;
}

int jobOutput_disable(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    ctx->wPageStoringFlags = 0;
    ctx->hOutputPrinter = nullptr;
    ctx->pageCtrl.jobState &= ~PAGECTRL_OUTPUT_OPEN_ALL;
    JobData* state = ctx->pJobData.release();
    if (state == nullptr)
        return -1;
    const int kept = tempFile_endReuse(&state->pageStore);
    return jobData_disable(state) | kept;
}

// A stream may open output without enabling it first: the state is made then.
int jobOutput_open(INIDRIVER* ctx, HANDLE hPrinter, LPVOID, LPCWSTR, DWORD) {
    if (ctx == nullptr || hPrinter == nullptr)
        return -1;
    if (ctx->pJobData == nullptr && jobOutput_enable(ctx) != 0)
        return -1;
    ctx->pageCtrl.jobState |= PAGECTRL_OUTPUT_OPEN_ALL;
    ctx->wPageStoringFlags = 0;
    l_setPageFewColor(ctx, FewColorInfo{}); // off
    // The open makes the page store anew: a file kept from an earlier output goes.
    tempFile_endReuse(&l_state(ctx)->pageStore);
    if (jobData_open(l_state(ctx), hPrinter) != 0) {
        ctx->pageCtrl.jobState &= ~PAGECTRL_OUTPUT_OPEN_ALL;
        return -1;
    }
    ctx->hOutputPrinter = hPrinter;
    return 0;
}

int jobOutput_close(INIDRIVER* ctx, int completed) {
    JobData* state = l_state(ctx);
    if (state == nullptr)
        return -1;
    int result = 0;
    if (state->direction != JOBDATA_DIRECTION_CLOSED)
        result = jobData_close(state, completed);
    // The page store's file lives while the output is open.
    if (tempFile_endReuse(&state->pageStore) != 0)
        result = -1;
    ctx->pageCtrl.jobState &= ~PAGECTRL_OUTPUT_OPEN_ALL;
    ctx->hOutputPrinter = nullptr;
    faxctrl_DeleteAddressInfo(ctx);
    return result;
}

int jobOutput_isOpened(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    return ctx->hOutputPrinter.load() != nullptr ? 1 : 0;
}

int jobOutput_spool_write(INIDRIVER* ctx, DWORD count, LPCVOID bytes) {
    if (auto hook = g_outputSeams.jobOutput_spool_write.divert()) [[unlikely]]
        return hook(ctx, count, bytes);
    JobData* state = l_state(ctx);
    if (state == nullptr)
        return -1;
    return jobData_spool_write(state, count, bytes) == int(count) ? 0 : -1;
}

int jobOutput_informEndDDI(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    if (!l_allOpenBits(ctx) || (ctx->wPageStoringFlags & kStoring) != kStoring ||
        (ctx->wPageStoringFlags & kPurposeKeep) != 0 || ctx->wPageColorMode == 0 ||
        l_pageFewColor(ctx).active != 0)
        return 0;
    return jobOutput_flushCurrentPage_forColors(ctx);
}

// An expected count of 0 still makes a usable store: it grows one page at a time.
int jobOutput_pageStoring_init(INIDRIVER* ctx, WORD firstPage, WORD growth) {
    if (!l_isOpen(ctx) || ctx->wPageStoringFlags != 0)
        return -1;
    // One page-store file for all the pages the output stores, each page's store made
    // and disposed of in it, instead of a new file (and its registry entry) per page.
    tempFile_keepForReuse(&l_state(ctx)->pageStore);
    if (jobData_page_startToUse(l_state(ctx), firstPage, kPageInfoSize, growth != 0 ? growth : 1) != 0)
        return -1;
    ctx->wStoredPageCount = 0;
    ctx->wFirstStoredPage = firstPage;
    ctx->wPageStoringFlags = kStoreMade;
    return 0;
}

int jobOutput_pageStoring_start(INIDRIVER* ctx, WORD page, DWORD colorModeKind, DWORD purpose,
                                DWORD fewColorActive, WORD fewColorLimit, DWORD fewColorMode) {
    if (ctx == nullptr || ctx->wPageStoringFlags != kStoreMade || purpose == 0 ||
        (purpose & ~DWORD(kPurposeBits)) != 0)
        return -1;
    if (jobData_page_startToStore(l_state(ctx), page) != 0)
        return -1;
    ctx->wPageStoringFlags = WORD(kStoring | purpose);
    int result = 0;
    if (colorModeKind <= 2)
        ctx->wPageColorMode = WORD(colorModeKind);
    else
        result = -1;
    // A limit above 15 leaves the count off; the page is stored all the same.
    FewColorInfo info;
    fewColor_init(&info, fewColorActive, fewColorLimit, fewColorMode);
    l_setPageFewColor(ctx, info);
    return result;
}

int jobOutput_pageStoring_stop(INIDRIVER* ctx, WORD) {
    if (ctx == nullptr || (ctx->wPageStoringFlags & kStoring) != kStoring)
        return -1;
    JobData* state = l_state(ctx);
    // The item of the page being stored, whatever page number the stream gives.
    const WORD page = WORD(state->firstPage + state->storedCount);
    BYTE item[kPageInfoSize] = {};
    const FewColorInfo info = l_pageFewColor(ctx);
    std::memcpy(item + kPageInfoFewColor, &info, sizeof info);
    kav_put_u32le(item, kPageInfoColorMode, ctx->wPageColorMode);
    int result = jobData_page_setPageInfo(state, page, sizeof item, item);
    result |= jobData_page_endToStore(state);
    ctx->wPageStoringFlags &= WORD(~0x3Fu);
    if (ctx->wPageStoringFlags != kStoreMade)
        return -1;
    ++ctx->wStoredPageCount;
    return result;
}

// Without a store there is nothing to dispose: an automatic-colour page flushed early
// disposed it already.
int jobOutput_pageStoring_dispose(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    if (ctx->wPageStoringFlags == 0)
        return 0;
    if (ctx->wPageStoringFlags != kStoreMade)
        return -1;
    const int result = jobData_page_endToUse(l_state(ctx));
    ctx->wPageStoringFlags = 0;
    ctx->wStoredPageCount = 0;
    return result;
}

int jobOutput_output_aStoredPage_withOtherPageColor(INIDRIVER* ctx, WORD page, DWORD eventFlags,
                                                    const float matrix[6], WORD otherPage, DWORD forced,
                                                    WORD binOverride) {
    if (!l_isOpen(ctx))
        return -1;
    if ((ctx->wPageStoringFlags & kStoreMade) == 0)
        return 0;
    const bool realPage = (page & kNoPage) == 0;
    if (realPage && (otherPage & kNoPage) == 0 && page == otherPage)
        return -1;
    BYTE code = 1;
    int result = _get_margedColorModeArg(ctx, page, otherPage, forced, &code);
    if (result != 0)
        return -1;
    if (realPage)
        result |= _output_aStoredPage(ctx, page, eventFlags, matrix, code, binOverride);
    return result;
}

int jobOutput_redirect_startpage(INIDRIVER* ctx, LPCBYTE startPage) {
    if (ctx == nullptr || startPage == nullptr)
        return -1;
    const float width = l_f32(startPage, TVK_STARTPAGE_SIZE, TVK_ED_WIDTH);
    const float length = l_f32(startPage, TVK_STARTPAGE_SIZE, TVK_ED_LENGTH);
    const DWORD direction = kav_u32le({startPage, TVK_STARTPAGE_SIZE}, TVK_ED_DIRECTION);
    if (!l_storesEvent(ctx, kPurposeStartPage))
        return l_writePageInit(ctx, startPage[TVK_ED_COLORARG], startPage[TVK_ED_TRAYARG],
                               startPage[TVK_ED_PAPERARG], width, length, direction);
    BYTE p[kStartPageParamSize] = {};
    p[kSpColor] = startPage[TVK_ED_COLORARG];
    p[kSpBin] = startPage[TVK_ED_TRAYARG];
    p[kSpPaper] = startPage[TVK_ED_PAPERARG];
    std::memcpy(p + kSpWidth, startPage + TVK_ED_WIDTH, 4);
    std::memcpy(p + kSpLength, startPage + TVK_ED_LENGTH, 4);
    std::memcpy(p + kSpLayout, &ctx->layoutInfo.outputPaper, sizeof(PaperInfo));
    std::memcpy(p + kSpTray, &ctx->pageCtrl.inputTray, sizeof ctx->pageCtrl.inputTray);
    std::memcpy(p + kSpKind, &ctx->pageCtrl.colorArgKind, sizeof ctx->pageCtrl.colorArgKind);
    kav_put_u32le(p, kSpDirection, direction);
    return jobData_page_writeCmdBlock(l_state(ctx), JOBDATA_BLOCK_STARTPAGE, sizeof p, p);
}

int jobOutput_redirect_setcoordinate(INIDRIVER* ctx, const float matrix[6]) {
    if (ctx == nullptr || matrix == nullptr)
        return -1;
    if (!l_isOpen(ctx))
        return 0; // dropped
    if (!l_storesEvent(ctx, kPurposeSetCoordinate))
        return parser_OutCoordF(ctx, matrix);
    BYTE p[TVK_XFORM_SIZE];
    for (size_t i = 0; i < 6; ++i)
        kav_put_u32le(p, 4 * i, std::bit_cast<uint32_t>(matrix[i]));
    return jobData_page_writeCmdBlock(l_state(ctx), JOBDATA_BLOCK_SETCOORDINATE, sizeof p, p);
}

int jobOutput_redirect_showpage(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    if (!l_storesEvent(ctx, kPurposeShowPage))
        return parser_OutShowPage(ctx);
    return jobData_page_writeCmdBlock(l_state(ctx), JOBDATA_BLOCK_SHOWPAGE, 0, nullptr);
}

int jobOutput_redirect_endpage(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    if (!l_storesEvent(ctx, kPurposeEndPage))
        return parser_OutPageEnd(ctx);
    return jobData_page_writeCmdBlock(l_state(ctx), JOBDATA_BLOCK_ENDPAGE, 0, nullptr);
}

int jobOutput_setPageColorMode(INIDRIVER* ctx, WORD colorMode, DWORD flag1289) {
    if (ctx == nullptr || colorMode > 2)
        return -1;
    ctx->wPageColorMode = colorMode;
    ctx->dwVagueAutoFlag = flag1289;
    return 0;
}

int jobOutput_isFixedAutoColorMode(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    return l_isOpen(ctx) && ctx->wPageColorMode == 0 ? 0 : 1;
}

int jobOutput_isFixedVagueAutoColor(INIDRIVER* ctx) {
    return ctx != nullptr && ctx->wPageColorMode == 0 && ctx->dwVagueAutoFlag == 0 ? 1 : 0;
}

int jobOutput_setColorModeToColor(INIDRIVER* ctx) {
    if (!l_isOpen(ctx) || ctx->wPageColorMode != 0)
        return -1;
    ctx->wPageColorMode = 2;
    return 0;
}

// A destination file may open before the printer output: the state is made then.
int jobOutput_openFile(INIDRIVER* ctx, LPCWSTR path, LPDWORD endOffset, DWORD mode) {
    if (ctx == nullptr || (ctx->pJobData == nullptr && jobOutput_enable(ctx) != 0))
        return -1;
    return jobData_openOutfile(l_state(ctx), path, endOffset, mode);
}

int jobOutput_closeFile(INIDRIVER* ctx, LPDWORD size) {
    return jobData_closeOutfile(l_state(ctx), size);
}

int jobOutput_openPrinter(INIDRIVER* ctx, HANDLE hPrinter, LPCWSTR docName) {
    if (ctx == nullptr)
        return -1;
    if (ctx->pJobData == nullptr && jobOutput_enable(ctx) != 0)
        return -1;
    JobData* state = l_state(ctx);
    if (jobData_openPrinter(state, hPrinter, docName) != 0)
        return -1;
    ctx->hOutputPrinter = state->hPrinter;
    return 0;
}

int jobOutput_closePrinter(INIDRIVER* ctx, int flag) {
    JobData* state = l_state(ctx);
    if (state == nullptr)
        return -1;
    const int result = state->bOwnPrintJob ? jobData_closePrinter(state, flag) : jobData_close(state, flag);
    ctx->hOutputPrinter = nullptr;
    return result;
}

int jobOutput_changeSpool_toTmpFile(INIDRIVER* ctx) {
    JobData* state = l_state(ctx);
    if (state == nullptr || ctx->pTmpFileName != nullptr)
        return -1;
    auto name = static_cast<LPWSTR>(GlobalAlloc(GPTR, DRVIO_PATH_CHARS * sizeof(WCHAR)));
    if (name == nullptr)
        return -1;
    DWORD end = 0;
    if (!drvio_tmpFileName_make(name) || jobData_openOutfile(state, name, &end, DRVIO_MODE_CREATE) != 0) {
        jobOutput_releasejobOutInfo(&name);
        return -1;
    }
    ctx->pTmpFileName = name;
    return 0;
}

// Nothing to stop when no whole-job file is being written.
int jobOutput_stopSpool_toTmpFile(INIDRIVER* ctx) {
    JobData* state = l_state(ctx);
    if (state == nullptr)
        return -1;
    if (ctx->pTmpFileName == nullptr || state->direction != JOBDATA_DIRECTION_FILE)
        return 0;
    DWORD size = 0;
    return jobData_closeOutfile(state, &size);
}

int jobOutput_releasejobOutInfo(LPWSTR* tmpFileName) {
    if (tmpFileName == nullptr)
        return -1;
    if (*tmpFileName != nullptr) {
        if ((*tmpFileName)[0] != 0 && !drvio_file_delete(*tmpFileName))
            TFReg_Entry(*tmpFileName);
        GlobalFree(*tmpFileName);
        *tmpFileName = nullptr;
    }
    return 0;
}
