// The spooler's hooks of the spooler-side library (the seven DrvSpl* exports and
// DllEntryPoint), each traced in and out, and their workers: job start, pages, end of
// document, close and abort.
#include <cstdint>
#include <new>

#include "common/resource_service.h"
#include "common/trace_log.h"
#include "ddd/printer_description.h"
#include "context/inidriver.h"
#include "entry/spooler_entry.h"
#include "tempfiles/temp_files.h"
#include "monitor/job_monitor.h"
#include "output/job_output.h"
#include "printer_data/printer_data_store.h"
#include "settings/setting_access.h"

#define KAV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr WORD kRegistryRootItem = 30;

// Copies at most capacity characters of text, always terminated behind them.
void l_copyCut(LPWSTR destination, DWORD capacity, LPCWSTR text) {
    DWORD i = 0;
    for (; text != nullptr && i < capacity && text[i] != 0; ++i)
        destination[i] = text[i];
    destination[i] = 0;
}

// Port and printer name from the printer's level-2 information; missing names stay empty.
void l_readPrinterNames(INIDRIVER* ctx) {
    DWORD needed = 0;
    if (GetPrinterW(ctx->hPrinter, 2, nullptr, 0, &needed) || needed < sizeof(PRINTER_INFO_2W))
        return;
    LPBYTE block = static_cast<LPBYTE>(HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, needed));
    if (block == nullptr)
        return;
    if (GetPrinterW(ctx->hPrinter, 2, block, needed, &needed)) {
        const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
        l_copyCut(ctx->szPortName, INIDRIVER_PORTNAME_CHARS, info->pPortName);
        l_copyCut(ctx->szPrinterName, INIDRIVER_PRINTERNAME_CHARS, info->pPrinterName);
    }
    HeapFree(ctx->hHeap, 0, block);
}

// Printer data, and the registry root of the temporary-file list from the description.
BOOL l_readDescription(INIDRIVER* ctx) {
    Finfo* description = cddd_Open(ctx->hPrinter);
    if (description == nullptr)
        return FALSE;
    BOOL ok = pd_GetPrinterData(ctx->hPrinter, &ctx->printerData, description);
    if (ok) {
        LPWSTR root = nullptr;
        if (ddd_GetPrinterInfo_orderedString(description->mainContext, kRegistryRootItem, 0, &root) == 0 &&
            root != nullptr)
            TFReg_SetRegRoot(root);
        if (root != nullptr)
            ddd_Free(reinterpret_cast<LPVOID*>(&root), 0);
    }
    cddd_Close(description);
    return ok;
}

// Releases everything a context holds once its parser thread is gone.
void l_freeContext(INIDRIVER* ctx) {
    if (ctx->hThread != nullptr)
        CloseHandle(ctx->hThread);
    if (ctx->hDataReady != nullptr)
        CloseHandle(ctx->hDataReady);
    if (ctx->hDataConsumed != nullptr)
        CloseHandle(ctx->hDataConsumed);
    TVKReleaseLarge(ctx);
    if (ctx->hHeap != nullptr)
        HeapDestroy(ctx->hHeap);
    ctx->dwSignature = 0;
    ctx->~INIDRIVER();
    GlobalFree(ctx);
}

} // namespace

INIDRIVER* INIDRIVER_FromHandle(LPVOID handle) {
    INIDRIVER* ctx = static_cast<INIDRIVER*>(handle);
    return ctx != nullptr && ctx->dwSignature == INIDRIVER_SIGNATURE ? ctx : nullptr;
}

HANDLE DDI_DrvSplStartDoc(HANDLE hPrinter, DWORD jobId) {
    void* memory = GlobalAlloc(GPTR, sizeof(INIDRIVER));
    if (memory == nullptr)
        return nullptr;
    INIDRIVER* ctx = new (memory) INIDRIVER();
    ctx->dwSignature = INIDRIVER_SIGNATURE;
    ctx->hPrinter = hPrinter;
    ctx->dwJobId = jobId;
    ctx->dwState = INIDRIVER_STATE_START;
    ctx->hHeap = HeapCreate(0, 1, 0);
    if (ctx->hHeap == nullptr) {
        l_freeContext(ctx);
        return nullptr;
    }
    l_readPrinterNames(ctx);
    ctx->hDataReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ctx->hDataConsumed = ctx->hDataReady != nullptr ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
    if (ctx->hDataConsumed == nullptr) {
        l_freeContext(ctx);
        return nullptr;
    }
    ctx->pReadPos = nullptr;
    ctx->lBytesLeft = 0;
    ctx->dwBufferInHand = 0;
    ctx->lOk = 1;
    if (!l_readDescription(ctx)) {
        l_freeContext(ctx);
        return nullptr;
    }
    ctx->multiFax = MultiFaxJobData{};
    ctx->pJCLHeaders = nullptr;
    ctx->pComment = nullptr;
    ctx->hThread = CreateThread(nullptr, 0, Parser, ctx, 0, nullptr);
    if (ctx->hThread == nullptr) {
        l_freeContext(ctx);
        return nullptr;
    }
    PDL_InitINIDRIVER(ctx);
    return ctx;
}

BOOL DDI_DrvSplWritePrinter(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD written) {
    INIDRIVER* ctx = INIDRIVER_FromHandle(handle);
    if (ctx == nullptr || (buffer == nullptr && size > 0))
        return FALSE;
    return DataAvail(ctx, buffer, size, written);
}

BOOL DDI_DrvSplStartPage(HANDLE handle) {
    INIDRIVER* ctx = INIDRIVER_FromHandle(handle);
    if (ctx != nullptr && !ctx->bJobStartDevmodeTaken) {
        // The parser may be storing a settings record at this moment.
        std::lock_guard<std::mutex> lock(ctx->handoffLock);
        ctx->jobStartDevmode = ctx->devmode;
        ctx->bJobStartDevmodeTaken = TRUE;
    }
    return TRUE;
}

BOOL DDI_DrvSplEndPage(HANDLE) {
    return TRUE;
}

// The document is complete: the data ends here. The parser finishes with what it got,
// and the job's end (hidden-mark copies, further fax destinations) is worked out now,
// so that the spooler hears whether the job can be printed: FALSE for a stream that was
// cut or did not finish its job, a failed record, an abort or a failed copy.
BOOL DDI_DrvSplEndDoc(HANDLE handle) {
    INIDRIVER* ctx = INIDRIVER_FromHandle(handle);
    if (ctx == nullptr)
        return FALSE;
    ctx->dwState |= INIDRIVER_STATE_ENDDOC;
    handoff_EndAndJoin(ctx);
    return job_FinishOutput(ctx);
}

void DDI_DrvSplClose(HANDLE handle) {
    INIDRIVER* ctx = INIDRIVER_FromHandle(handle);
    if (ctx == nullptr)
        return;
    handoff_EndAndJoin(ctx);
    local_OutOfThread_Proc(ctx);
    // A job that ended without its end-of-job record still holds its colour state.
    job_ReleaseJobState(ctx);
    PDL_CloseINIDRIVER(ctx);
    l_freeContext(ctx);
}

void DDI_DrvSplAbort(HANDLE handle) {
    INIDRIVER* ctx = INIDRIVER_FromHandle(handle);
    if (ctx == nullptr)
        return;
    ctx->dwState |= INIDRIVER_STATE_ABORT;
    if (jobOutput_isOpened(ctx) != 1)
        return;
    handoff_EndAndJoin(ctx);
    // The end of document may be at the job's end work on another thread.
    std::lock_guard<std::mutex> lock(ctx->endLock);
    job_ReleaseJobState(ctx);
    jobOutput_releasejobOutInfo(&ctx->pTmpFileName);
    jobOutput_close(ctx, 0);
    jobOutput_disable(ctx);
    PDL_AbortINIDRIVER(ctx);
}

KAV_EXPORT HANDLE DrvSplStartDoc(HANDLE hPrinter, DWORD jobId) {
    Logout_InDDIFunctionTraceLog(u"DrvSplStartDoc");
    HANDLE result = DDI_DrvSplStartDoc(hPrinter, jobId);
    // Eight hex digits at least, as for a 32-bit handle; a 64-bit handle is never cut.
    Logout_OutDDIFunctionTraceLog(u"DrvSplStartDoc RetValue = 0x%08I64X",
                                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(result)));
    return result;
}

KAV_EXPORT BOOL DrvSplWritePrinter(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD written) {
    Logout_InDDIFunctionTraceLog(u"DrvSplWritePrinter");
    const BOOL result = DDI_DrvSplWritePrinter(handle, buffer, size, written);
    Logout_OutDDIFunctionTraceLog(u"DrvSplWritePrinter RetValue = %d", result);
    return result;
}

KAV_EXPORT BOOL DrvSplStartPage(HANDLE handle) {
    Logout_InDDIFunctionTraceLog(u"DrvSplStartPage");
    const BOOL result = DDI_DrvSplStartPage(handle);
    Logout_OutDDIFunctionTraceLog(u"DrvSplStartPage RetValue = %d", result);
    return result;
}

KAV_EXPORT BOOL DrvSplEndPage(HANDLE handle) {
    Logout_InDDIFunctionTraceLog(u"DrvSplEndPage");
    const BOOL result = DDI_DrvSplEndPage(handle);
    Logout_OutDDIFunctionTraceLog(u"DrvSplEndPage RetValue = %d", result);
    return result;
}

KAV_EXPORT BOOL DrvSplEndDoc(HANDLE handle) {
    Logout_InDDIFunctionTraceLog(u"DrvSplEndDoc");
    const BOOL result = DDI_DrvSplEndDoc(handle);
    Logout_OutDDIFunctionTraceLog(u"DrvSplEndDoc");
    return result;
}

KAV_EXPORT void DrvSplClose(HANDLE handle) {
    Logout_InDDIFunctionTraceLog(u"DrvSplClose");
    DDI_DrvSplClose(handle);
    Logout_OutDDIFunctionTraceLog(u"DrvSplClose");
}

KAV_EXPORT void DrvSplAbort(HANDLE handle) {
    Logout_InDDIFunctionTraceLog(u"DrvSplAbort");
    DDI_DrvSplAbort(handle);
    Logout_OutDDIFunctionTraceLog(u"DrvSplAbort");
}

KAV_EXPORT BOOL DllEntryPoint(HINSTANCE hModule, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        Logout_SetLibraryKind(LOGOUT_LIBRARY_SPOOLER);
        resource_startToUse(hModule, nullptr);
        ddm_AccessInit(hModule);
        DisableThreadLibraryCalls(hModule);
    } else if (reason == DLL_PROCESS_DETACH) {
        resource_finishToUse();
        ddm_AccessEnd();
    }
    return TRUE;
}
