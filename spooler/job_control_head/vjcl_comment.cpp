// The job information comment on the job context: the record made at the start of the
// job, a page added at every page-init record, the job items filled from the job
// records just before the tail writes the lines.
#include "job_control_head/vjcl_comment.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "byte_order.h"
#include "context/inidriver.h"
#include "job_info/job_info_comment.h"
#include "qdlib/paper_locale.h"

namespace {

constexpr DWORD kInitialPages = 10;
constexpr DWORD kPageGrowth = 10;
constexpr DWORD kBufferSize = 513;

// Page kinds of the page-control record.
constexpr DWORD kBlankPage = 0;
constexpr DWORD kBlankPageOldLanguage = 1;

constexpr DWORD kTrayOther = 0x8000;

// Input tray codes of the page and the INTRAY numbers the printer knows them by.
struct TrayNumber {
    WORD code;
    DWORD number;
};
constexpr TrayNumber kTrayNumbers[] = {
    {7, 0},   {1, 1}, {3, 2},   {2, 3},     {261, 3},   {257, 4},
    {262, 4}, {4, 5}, {260, 5}, {265, 201}, {266, 202}, {267, 203},
};

bool l_isFax(const INIDRIVER* ctx) {
    return faxinfo_IsFaxJob(ctx) != FALSE;
}

DWORD l_jobType(const INIDRIVER* ctx) {
    if (ctx->jobInfo.formRegistration != 0)
        return IJ_JOB_FORMREGISTRATION;
    if (l_isFax(ctx) && kav_u32le(ctx->abFaxInfo, offsetof(TvkFaxInfo, sheetIsPage)) != 1)
        return IJ_JOB_VURARAZAD;
    return IJ_JOB_PRINT;
}

DWORD l_storedType(const INIDRIVER* ctx) {
    if (l_isFax(ctx) && kav_u32le(ctx->abFaxInfo, offsetof(TvkFaxInfo, delayedSending)) == 1)
        return IJ_STORED_DELAY;
    switch (ctx->jobInfo.jobType) {
        case 1:
            return IJ_STORED_SECURITY;
        case 2:
            return IJ_STORED_PROOF;
        case 3:
            return IJ_STORED_PERSONALBOX;
        default:
            return IJ_STORED_IMMEDIATE;
    }
}

// Copies the printer makes itself are not repeated in the comment; collated copies and
// proof jobs are whole-job copies, the others copies of each page.
void l_setCopies(VJCLComment* c, const INIDRIVER* ctx) {
    const LONG copies = ctx->jobInfo.copies;
    LONG jobCopies = 1, pageCopies = copies;
    if (ctx->jobInfo.printerMakesCopies != 0) {
        pageCopies = 1;
    } else if (ctx->jobInfo.collate == 1 || ctx->jobInfo.jobType == 2) {
        jobCopies = copies;
        pageCopies = 1;
    }
    IJ_lSetJobCopies(c, jobCopies);
    IJ_lSetPageCopies(c, pageCopies);
}

DWORD l_duplexType(const INIDRIVER* ctx) {
    const uint32_t duplex = ctx->layoutInfo.duplex;
    if (ctx->jobInfo.booklet != 0 || duplex == 1)
        return IJ_DUPLEX_TUMBLE;
    return duplex == 2 ? IJ_DUPLEX_DUPLEX : IJ_DUPLEX_SIMPLEX;
}

void l_setBooklet(VJCLComment* c, const INIDRIVER* ctx) {
    if (ctx->jobInfo.booklet == 0) {
        IJ_lSetBooklet(c, IJ_BOOKLET_NOBOOKLET, 1);
        return;
    }
    const LONG threshold = ctx->jobInfo.sheetsPerSubBooklet;
    switch (ctx->jobInfo.bookletKind) {
        case 0:
            IJ_lSetBooklet(c, IJ_BOOKLET_NONEDIVIDE, threshold);
            break;
        case 1:
            IJ_lSetBooklet(c, IJ_BOOKLET_AUTODIVIDE, threshold);
            break;
        case 2:
            IJ_lSetBooklet(c, IJ_BOOKLET_MANUALDIVIDE, threshold);
            break;
        default:
            IJ_lSetBooklet(c, IJ_BOOKLET_NOBOOKLET, 1);
            break;
    }
}

DWORD l_slipSheet(const INIDRIVER* ctx) {
    switch (ctx->jobInfo.slipSheetMode) {
        case 1:
            return IJ_SLIP_EMPTY;
        case 2:
            return IJ_SLIP_COPY;
        default:
            return IJ_SLIP_NOSLIPSHEET;
    }
}

// "%d.%dX%d.%d" in millimetres, shorter side first; "*" in front for a user size.
void l_setPaperSize(VJCLComment* c, const INIDRIVER* ctx) {
    const PaperInfo& paper = ctx->layoutInfo.outputPaper;
    const unsigned shorter = std::min(paper.width, paper.length),
                   longer = std::max(paper.width, paper.length);
    char text[32]; // room for any two numbers; the page entry keeps IJ_PAGE_SIZE_CHARS of it
    std::snprintf(text, sizeof text, "%s%u.%uX%u.%u", qdLib_IsUsrDefPaper(paper.paperId) ? "*" : "",
                  shorter / 10, shorter % 10, longer / 10, longer % 10);
    IJ_lSetPaperSize(c, text);
}

DWORD l_pageColorMode(const INIDRIVER* ctx) {
    const uint32_t kind = ctx->pageCtrl.colorArgKind;
    if (kind == kBlankPage)
        return IJ_MODE_EMPTY;
    switch (ctx->jobInfo.colorMode) {
        case 0: // automatic: what the page turned out to be
            if (kind == kBlankPageOldLanguage)
                return IJ_MODE_MONOCHROME;
            return ctx->wPageColorMode == 2 ? IJ_MODE_COLOR : IJ_MODE_MONOCHROME;
        case 1:
            return IJ_MODE_MONOCHROME;
        case 2:
            return IJ_MODE_COLOR;
        default:
            return IJ_MODE_UNKNOWN;
    }
}

DWORD l_trayNumber(WORD code) {
    for (const TrayNumber& t : kTrayNumbers)
        if (t.code == code)
            return t.number;
    return kTrayOther;
}

} // namespace

int vjclcmnt_initVJCLComment(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    if (ctx->pComment != nullptr) // one record per job: a repeated start keeps its pages
        return 0;
    ctx->pComment = IJ_lInit(kInitialPages, kPageGrowth);
    return ctx->pComment != nullptr ? 0 : -1;
}

void vjclcmnt_endVJCLComment(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return;
    IJ_lEnd(ctx->pComment);
    ctx->pComment = nullptr;
}

int vjclcmnt_setPageInfo(INIDRIVER* ctx) {
    VJCLComment* c = ctx != nullptr ? ctx->pComment : nullptr;
    if (c == nullptr)
        return 0;
    // A form is registered from its first page.
    if (ctx->jobInfo.formRegistration != 0 && IJ_lGetIndex(c) != 0)
        return 0;
    if (IJ_lAppendPage(c) == 0)
        return -1;
    l_setPaperSize(c, ctx);
    const DWORD mode = l_pageColorMode(ctx);
    IJ_lSetColorMode(c, mode);
    const bool fewColors = ctx->jobInfo.specialMode != 0 && mode == IJ_MODE_COLOR;
    IJ_lSetColors(c, fewColors ? LONG(ctx->wReplayColorCount) : 0);
    IJ_lSetInTray(c, l_trayNumber(ctx->pageCtrl.inputTray));
    return 0;
}

void vjclcmnt_setJobInfo(INIDRIVER* ctx) {
    VJCLComment* c = ctx != nullptr ? ctx->pComment : nullptr;
    if (c == nullptr)
        return;
    const uint32_t version = ctx->jobInfo.pdlVersion;
    char versionText[16];
    std::snprintf(versionText, sizeof versionText, "%d.%d.%d", int((version >> 16) & 0xFF),
                  int((version >> 8) & 0xFF), int(version & 0xFF));
    IJ_lSetPdlType(c, IJ_PDL_KELPO, versionText);
    IJ_lSetJobType(c, l_jobType(ctx));
    IJ_lSetStoredType(c, l_storedType(ctx));
    l_setCopies(c, ctx);
    IJ_lSetDuplexType(c, l_duplexType(ctx));
    IJ_lSetNUp(c, ctx->layoutInfo.nupCount);
    const LONG tiles =
        ctx->jobInfo.poster != 0 ? LONG(ctx->jobInfo.posterColumns) * ctx->jobInfo.posterRows : 1;
    IJ_lSetPoster(c, tiles);
    l_setBooklet(c, ctx);
    IJ_lSetPageOrder(c, ctx->jobInfo.reverseOrder != 0 ? IJ_ORDER_NTO1 : IJ_ORDER_1TON);
    IJ_lSetSlipSheet(c, l_slipSheet(ctx));
    IJ_lSetTonerSave(c, ctx->jobInfo.tonerSave != 0 ? IJ_TONER_ON : IJ_TONER_OFF);
    IJ_lSetLogicalPages(c, ctx->pageCtrl.logicalPagesDone);
}

DWORD vjclcmnt_bufferSizeComment() {
    return kBufferSize;
}

int vjclcmnt_getVJCLComment(INIDRIVER* ctx, LPBYTE buffer, LPDWORD more) {
    DWORD status = 0;
    const int written =
        IJ_lGetComment(ctx != nullptr ? ctx->pComment : nullptr, buffer, kBufferSize, more, &status);
    if (written < 0 && more != nullptr)
        *more = 0;
    return written;
}
