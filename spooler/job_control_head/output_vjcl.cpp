// OutputVJCL: the job-control head before the job's KELPO (ready-made by the
// user-interface library, or built here) and the tail with the job comment after it.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "byte_order.h"
#include "context/inidriver.h"
#include "fax/fax_control.h"
#include "job_control_head/job_control_header.h"
#include "job_control_head/job_control_seams.h"
#include "job_control_head/vjcl_comment.h"
#include "job_control_head/vjcl_internal.h"
#include "ddd/printer_description.h"
#include "monitor/job_monitor.h"
#include "parser/record_object.h"
#include "settings/setting_access.h"

namespace {

constexpr WORD kJobIdentifier = 329;

// The booklet's sheet count for "@BKTP=", 0 when the job is no booklet.
DWORD l_bookletSheets(const INIDRIVER* ctx) {
    if (ctx->jobInfo.bookletByPrinter != 1)
        return 0;
    const WORD pages = ctx->pageCtrl.storedPagesStopped; // the job's pages, as this side reads it
    if (ctx->jobInfo.coverFlag != 0)
        return (DWORD(pages) + 5) / 4 * 2 - 1;
    return (DWORD(pages) + 3) / 4 * 2;
}

struct DescriptionCloser {
    void operator()(Finfo* handle) const { cddd_Close(handle); }
};

// The entry of a ready-made heads block for the destination, patched for the booklet.
// The block comes from the stream: its counts, the entry's text length and the
// placeholder's position are checked against the block before anything is written.
BOOL l_writeReadyMadeHead(INIDRIVER* ctx, Finfo* description, WORD index) {
    const LPBYTE block = ctx->pJCLHeaders;
    const DWORD size = ctx->dwJCLHeadersSize;
    if (size < TVK_JCL_ENTRIES)
        return FALSE;
    const std::span<const BYTE> heads{block, size};
    const DWORD count = kav_u32le(heads, TVK_JCL_COUNT);
    const DWORD entrySize = kav_u32le(heads, TVK_JCL_ENTRYSIZE);
    const uint32_t needed = tvk_jclheaders_size(count, entrySize);
    if (index >= count || entrySize < 4 || needed == 0 || needed > size)
        return FALSE;
    const size_t entryAt = TVK_JCL_ENTRIES + size_t(index) * entrySize;
    const DWORD textLength = kav_u32le(heads, entryAt);
    if (textLength > entrySize - 4)
        return FALSE;
    LPBYTE text = block + entryAt + 4;
    if (ctx->jobInfo.bookletByPrinter == 1) {
        const DWORD position =
            kav_u32le(heads, TVK_JCL_ENTRIES + size_t(count) * entrySize + size_t(index) * 4);
        if (!vjcl_overwriteVJCLCommandsBKTP(description->mainContext, description->baseContext,
                                            l_bookletSheets(ctx), position, text, textLength))
            return FALSE;
    }
    return _PutData(ctx, text, textLength);
}

// Registers the job with the job monitor when the settings ask for it.
void l_readyJobMonitor(INIDRIVER* ctx, Finfo* description, VJCLHeadParam& param) {
    if (vjcl_number(&param, 8201) == 0 || vjcl_number(&param, 1321) == 0 || !hbdm_IsValid())
        return;
    ctx->hMonitor = hbdm_ReadyForJob(ctx, description, param.pDevmode, param.szJobId);
    param.bJobMonitor = ctx->hMonitor != nullptr;
}

// The job identifier (setting 329) goes out once: when the head emptied it in its copy of
// the settings, it is emptied in the job's record too, so that the head of a further fax
// destination does not carry it again.
void l_keepUsedJobIdentifier(INIDRIVER* ctx, TVKDEVMODEEX& used, bool fromJobStart) {
    WORD type = 0;
    DWORD bytes = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kJobIdentifier, &used.tvk, &ctx->printerData, &type, &bytes, &slot) != DDM_OK ||
        type != 6 || slot == 0)
        return;
    // The text lies in the record at an odd offset: its first character is copied out.
    WCHAR first = 0;
    std::memcpy(&first, reinterpret_cast<const void*>(slot), sizeof first);
    if (first != 0)
        return;
    WCHAR empty[1] = {0};
    DDMSLOT emptySlot = reinterpret_cast<DDMSLOT>(empty);
    std::lock_guard<std::mutex> lock(ctx->handoffLock);
    TVKDEVMODEEX& record = fromJobStart ? ctx->jobStartDevmode : ctx->devmode;
    ddm_SetValue(kJobIdentifier, &record.tvk, &ctx->printerData, 6, sizeof(WCHAR), &emptySlot);
}

BOOL l_head(INIDRIVER* ctx) {
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    if (description == nullptr)
        return FALSE;
    const bool fax = faxinfo_IsFaxJob(ctx) != 0;
    if (ctx->pJCLHeaders != nullptr)
        return l_writeReadyMadeHead(ctx, description.get(), fax ? ctx->wCurrentDestination : 0);

    DFileContext* model = description->mainContext;
    DFileContext* base = description->baseContext;
    const LONG size = vjcl_bufferSizeHead(model, base);
    if (size <= 0)
        return FALSE;
    // The head reads the settings of the job's start. The spooler's first page start can
    // come before the stream's settings record, and its copy is then empty: the head
    // reads the settings received so far instead.
    auto settings = std::make_unique<TVKDEVMODEEX>();
    bool fromJobStart = false;
    {
        std::lock_guard<std::mutex> lock(ctx->handoffLock);
        fromJobStart = ctx->bJobStartDevmodeTaken && ctx->jobStartDevmode.tvk.wStructVersion != 0;
        *settings = fromJobStart ? ctx->jobStartDevmode : ctx->devmode;
    }
    auto param = std::make_unique<VJCLHeadParam>();
    param->pDevmode = &settings->tvk;
    param->pPrinterData = &ctx->printerData;
    const std::u16string user = vjcl_jobUserName();
    user.copy(param->szUserName, VJCL_USERNAME_CHARS);
    param->pDocName = ctx->szDocName;
    param->bHardCode = TRUE;
    param->hPrinter = ctx->hPrinter;
    param->dwBookletSheets = l_bookletSheets(ctx);
    VJCLFaxInfo faxInfo{};
    FaxLineKitInfo lineKit{};
    // Without an address blob the job names no destination, and the head no number. A fax
    // whose send sheet is its page (setting 381 = 1) goes out as a print job, numberless.
    const bool sheetIsPage = kav_u32le(ctx->abFaxInfo, offsetof(TvkFaxInfo, sheetIsPage)) == 1;
    if (fax && !sheetIsPage && ctx->pAddressInfo != nullptr) {
        const WORD count = faxinfo_DestinationCount(ctx);
        faxInfo.wFirst = faxinfo_EachDestinationOwnJob(ctx) ? ctx->wCurrentDestination : 0;
        faxInfo.wLast =
            faxinfo_EachDestinationOwnJob(ctx) ? ctx->wCurrentDestination : WORD(count > 0 ? count - 1 : 0);
        faxInfo.pAddressInfo = ctx->abCurrentAddress;
        faxInfo.pBlob = ctx->pAddressInfo;
        faxctrl_GetLineKitInfo(ctx, &lineKit);
        faxInfo.pLineKit = &lineKit;
        param->pFax = &faxInfo;
    }
    l_readyJobMonitor(ctx, description.get(), *param);
    auto buffer = std::make_unique<BYTE[]>(size_t(size));
    const LONG written = vjcl_getVJCLCommandsHead(model, base, param.get(), buffer.get(), DWORD(size));
    l_keepUsedJobIdentifier(ctx, *settings, fromJobStart);
    if (written < 0)
        return FALSE;
    return _PutData(ctx, buffer.get(), DWORD(written));
}

// The tail: the universal exit, the comment lines when the job has a comment, the end of
// job and the delimiter.
BOOL l_tail(INIDRIVER* ctx) {
    vjclcmnt_setJobInfo(ctx);
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    if (description == nullptr)
        return FALSE;
    DFileContext* model = description->mainContext;
    DFileContext* base = description->baseContext;
    BYTE text[64];
    LONG n = vjcl_getVJCLCommandsUniversalExit(model, base, text, sizeof text);
    if (n < 0 || !_PutData(ctx, text, DWORD(n)))
        return FALSE;
    if (ctx->pComment != nullptr) {
        const DWORD chunk = vjclcmnt_bufferSizeComment();
        auto lines = std::make_unique<BYTE[]>(chunk);
        DWORD more = 0;
        do {
            const int got = vjclcmnt_getVJCLComment(ctx, lines.get(), &more);
            if (got < 0 || DWORD(got) > chunk || !_PutData(ctx, lines.get(), DWORD(got)))
                return FALSE;
        } while (more != 0);
    }
    n = vjcl_getVJCLCommandsEndOfJob(model, base, text, sizeof text);
    return n >= 0 && _PutData(ctx, text, DWORD(n));
}

} // namespace

BOOL OutputVJCL(INIDRIVER* ctx, int head) {
    if (auto hook = g_jobControlSeams.OutputVJCL.divert()) [[unlikely]]
        return hook(ctx, head);
    if (ctx == nullptr)
        return FALSE;
    return head != 0 ? l_head(ctx) : l_tail(ctx);
}
