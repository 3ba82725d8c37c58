// The end of a job: the work after the parser thread (hidden-mark copies and the output
// of a fax sent as one job per destination, once, at the end of document or at close),
// the releases shared by the end of job, disable, abort and close (each clears what it
// frees, so a second call does nothing).
#include "byte_order.h"
#include "color/color_conv.h"
#include "compress/image_compression.h"
#include "context/inidriver.h"
#include "fax/fax_control.h"
#include "tempfiles/temp_files.h"
#include "hidden_mark/hidden_mark.h"
#include "job_control_head/vjcl_comment.h"
#include "monitor/job_monitor.h"
#include "output/job_output.h"

namespace {

constexpr DWORD kCopyPiece = 2048;

// A job that failed or was aborted sends nothing more at close.
BOOL l_jobSucceeded(const INIDRIVER* ctx) {
    return !ctx->bJobFailed && (ctx->dwState.load() & INIDRIVER_STATE_ABORT) == 0;
}

// Whether the job information asks for serially numbered hidden-mark copies.
BOOL l_hiddenMarkCopiesAsked(const INIDRIVER* ctx) {
    return ctx->jobInfo.hiddenMarkCopies != 0;
}

void l_freeName(LPWSTR* name) {
    if (*name != nullptr) {
        drvio_file_delete(*name);
        GlobalFree(*name);
        *name = nullptr;
    }
}

// Copies count bytes of the file from its position (count 0: to its end) into the job.
BOOL l_copyEntry(HANDLE hJob, LPCWSTR path, DWORD start, DWORD count, BOOL whole) {
    HANDLE file = drvio_file_open(path, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL ok = drvio_file_seekSet(file, start) == start;
    if (ok && (whole || count > 0))
        ok = _copy_file2printer(hJob, file, whole ? 0 : count);
    if (!drvio_file_close(file))
        ok = FALSE;
    return ok;
}

// Ends a further destination's job: delivered when all went well so far, else aborted,
// so that after a failure no recipient gets a fax without its pages.
BOOL l_closeDestinationJob(HANDLE hJob, BOOL result) {
    if (result)
        return drvio_printer_force_close(hJob);
    AbortPrinter(hJob);
    ClosePrinter(hJob);
    return FALSE;
}

} // namespace

void InitializeListHead(LIST_ENTRY* head) {
    head->Flink = head->Blink = head;
}

BOOL IsListEmpty(const LIST_ENTRY* head) {
    return head->Flink == head;
}

void InsertTailList(LIST_ENTRY* head, LIST_ENTRY* entry) {
    entry->Flink = head;
    entry->Blink = head->Blink;
    head->Blink->Flink = entry;
    head->Blink = entry;
}

LIST_ENTRY* RemoveHeadList(LIST_ENTRY* head) {
    LIST_ENTRY* entry = head->Flink;
    entry->Flink->Blink = head;
    head->Flink = entry->Flink;
    return entry;
}

BOOL faxinfo_IsFaxJob(const INIDRIVER* ctx) {
    return kav_u32le({ctx->abFaxInfo, INIDRIVER_FAXINFO_SIZE}, FAXINFO_IS_FAX_OFFSET) != 0;
}

WORD faxinfo_DestinationCount(const INIDRIVER* ctx) {
    return WORD(kav_u32le({ctx->abFaxInfo, INIDRIVER_FAXINFO_SIZE}, FAXINFO_DESTINATION_COUNT_OFFSET));
}

BOOL faxinfo_EachDestinationOwnJob(const INIDRIVER* ctx) {
    return kav_u32le({ctx->abFaxInfo, INIDRIVER_FAXINFO_SIZE}, FAXINFO_OWN_JOB_OFFSET) != 0;
}

void job_HeapFree(INIDRIVER* ctx, LPBYTE* block, DWORD* size) {
    if (*block != nullptr) {
        HeapFree(ctx->hHeap, 0, *block);
        *block = nullptr;
    }
    if (size != nullptr)
        *size = 0;
}

void job_ReleaseColorState(INIDRIVER* ctx) {
    ColorConv_DisposeParam(&ctx->pColorParam);
    ColorJudge_DisposeColorJudgeInfo(&ctx->pColorJudge);
    if (ctx->pCompress[0] != nullptr || ctx->pCompress[1] != nullptr) {
        CompressLibrary* first = ctx->pCompress[0];
        CompressLibrary* second = ctx->pCompress[1];
        ctx->pCompress[0] = ctx->pCompress[1] = nullptr;
        if (first != nullptr)
            Compress_FreeCompress32(first);
        if (second != nullptr && second != first)
            Compress_FreeCompress32(second);
    }
}

void job_ReleaseBlobs(INIDRIVER* ctx) {
    job_HeapFree(ctx, &ctx->pOVData, &ctx->dwOVDataSize);
    job_HeapFree(ctx, &ctx->pExtOVData, &ctx->dwExtOVDataSize);
    job_HeapFree(ctx, &ctx->pJCIDs, &ctx->dwJCIDsSize);
}

void job_ReleaseJCLHeaders(INIDRIVER* ctx) {
    job_HeapFree(ctx, &ctx->pJCLHeaders, &ctx->dwJCLHeadersSize);
}

void job_ReleaseJobState(INIDRIVER* ctx) {
    job_ReleaseColorState(ctx);
    ImageComp_DeleteRotation(ctx);
    job_ReleaseJCLHeaders(ctx);
    vjclcmnt_endVJCLComment(ctx);
    job_ReleaseBlobs(ctx);
}

BOOL PDL_InitINIDRIVER(INIDRIVER*) {
    return TRUE;
}

void job_SettleMonitor(INIDRIVER* ctx) {
    if (ctx->hMonitor == nullptr)
        return;
    if (!l_jobSucceeded(ctx)) {
        hbdm_Reset(ctx->hMonitor);
        ctx->hMonitor = nullptr;
        return;
    }
    // The job's data went into its whole-job file: the registration is the first
    // copy's, started when that copy went out.
    if (l_hiddenMarkCopiesAsked(ctx) && ctx->pTmpFileName != nullptr)
        return;
    hbdm_Go(ctx->hMonitor);
    ctx->hMonitor = nullptr;
}

BOOL job_FinishOutput(INIDRIVER* ctx) {
    std::lock_guard<std::mutex> lock(ctx->endLock);
    if (ctx->bEndWorkDone)
        return ctx->bEndWorkOk;
    ctx->bEndWorkDone = TRUE;
    // Copies of a whole-job file and destination files that a failed or aborted job
    // left incomplete are not printed.
    BOOL ok = l_jobSucceeded(ctx);
    if (ok && l_hiddenMarkCopiesAsked(ctx))
        ok = jobOutput_ForOstrivane(ctx) == 0;
    // A registration still held went to no copy, or never saw the end of the job's data.
    if (ctx->hMonitor != nullptr) {
        hbdm_Reset(ctx->hMonitor);
        ctx->hMonitor = nullptr;
    }
    if (faxinfo_IsFaxJob(ctx) && !_SplClosePrinterForPDL(ctx))
        ok = FALSE;
    ctx->bEndWorkOk = ok;
    return ok;
}

void local_OutOfThread_Proc(INIDRIVER* ctx) {
    // Nothing of a job that failed or was aborted, and nothing twice.
    job_FinishOutput(ctx);
    job_ReleaseBlobs(ctx);
    jobOutput_releasejobOutInfo(&ctx->pTmpFileName);
}

// The destination files are released whatever the fax information says: a stream may
// open destinations without marking a fax job.
// The address blob goes too: a stream that ends without closing its output leaves it.
BOOL PDL_CloseINIDRIVER(INIDRIVER* ctx) {
    _release_MultiFaxJobData(&ctx->multiFax);
    faxctrl_DeleteAddressInfo(ctx);
    return TRUE;
}

BOOL PDL_AbortINIDRIVER(INIDRIVER* ctx) {
    _release_MultiFaxJobData(&ctx->multiFax);
    faxctrl_DeleteAddressInfo(ctx);
    return TRUE;
}

BOOL _SplClosePrinterForPDL(INIDRIVER* ctx) {
    if (!faxinfo_IsFaxJob(ctx) || !faxinfo_EachDestinationOwnJob(ctx))
        return TRUE;
    // The header and body files of a failed or aborted job are partial: no destination
    // gets them, and the release drops every registration.
    if (!l_jobSucceeded(ctx))
        return FALSE;
    return _output_MultiFaxJob(ctx->hPrinter, &ctx->multiFax, ctx->szDocName);
}

BOOL _output_MultiFaxJob(HANDLE hPrinter, MultiFaxJobData* data, LPCWSTR docName) {
    if (data->pHeaderFile == nullptr || data->pBodyFile == nullptr || data->pEntries == nullptr)
        return FALSE;
    BOOL result = TRUE;
    for (WORD n = 0; n < data->wCount; ++n) {
        MultiFaxEntry& entry = data->pEntries[n];
        // A destination the stream never produced has no part of its own to send.
        if (!entry.bRecorded)
            continue;
        HANDLE hJob = n == 0 ? hPrinter : drvio_printer_force_open(hPrinter, docName);
        if (hJob == nullptr) {
            result = FALSE;
        } else {
            if (!l_copyEntry(hJob, data->pHeaderFile, entry.dwStart, entry.dwLength, FALSE))
                result = FALSE;
            if (result && !l_copyEntry(hJob, data->pBodyFile, 0, 0, TRUE))
                result = FALSE;
            if (n > 0 && hJob != hPrinter && !l_closeDestinationJob(hJob, result))
                result = FALSE;
        }
        if (entry.hMonitor != nullptr) {
            if (result)
                hbdm_Go(entry.hMonitor);
            else
                hbdm_Reset(entry.hMonitor);
            entry.hMonitor = nullptr;
        }
    }
    return result;
}

BOOL _copy_file2printer(HANDLE hJob, HANDLE hFile, DWORD count) {
    BYTE piece[kCopyPiece];
    const BOOL toEnd = count == 0;
    for (;;) {
        const DWORD want = toEnd || count > kCopyPiece ? kCopyPiece : count;
        DWORD got = 0;
        if (!drvio_file_read(hFile, piece, want, &got))
            return FALSE;
        // A file shorter than its entry ends the copy as failed rather than loop.
        if (!toEnd && got == 0)
            return FALSE;
        DWORD written = 0;
        if (!drvio_printer_write(hJob, piece, got, &written))
            return FALSE;
        if (toEnd) {
            if (written < kCopyPiece)
                return TRUE;
            continue;
        }
        count -= got;
        if (count == 0)
            return TRUE;
    }
}

void _release_MultiFaxJobData(MultiFaxJobData* data) {
    l_freeName(&data->pHeaderFile);
    l_freeName(&data->pBodyFile);
    if (data->pEntries != nullptr) {
        for (WORD n = 0; n < data->wCount; ++n) {
            if (data->pEntries[n].hMonitor != nullptr) {
                hbdm_Reset(data->pEntries[n].hMonitor);
                data->pEntries[n].hMonitor = nullptr;
            }
        }
        GlobalFree(data->pEntries);
        data->pEntries = nullptr;
    }
    data->wCount = 0;
    data->dwStart = 0;
}
