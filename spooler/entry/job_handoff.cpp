// The hand-off of the spooler's buffers to the parser thread. The spooler side publishes
// a buffer and waits until the parser has used it up; the parser copies out of it
// record by record, so a record may straddle any number of buffers. The fields are kept
// under the context's lock because DrvSplAbort may come from another spooler thread
// while a DrvSplWritePrinter waits.
#include <cstring>

#include "context/inidriver.h"
#include "monitor/job_monitor.h"
#include "output/job_output.h"

namespace {

// Drops a held job-monitor registration: the job failed or was aborted.
void l_dropMonitor(INIDRIVER* ctx) {
    if (ctx->hMonitor == nullptr)
        return;
    hbdm_Reset(ctx->hMonitor);
    ctx->hMonitor = nullptr;
}

} // namespace

BOOL handoff_IsOk(INIDRIVER* ctx) {
    std::lock_guard<std::mutex> lock(ctx->handoffLock);
    return ctx->lOk != 0;
}

void handoff_SetOk(INIDRIVER* ctx, BOOL ok) {
    std::lock_guard<std::mutex> lock(ctx->handoffLock);
    ctx->lOk = ctx->lOk != 0 && ok;
}

BOOL DataAvail(INIDRIVER* ctx, LPVOID buffer, DWORD size, LPDWORD written) {
    {
        std::lock_guard<std::mutex> lock(ctx->handoffLock);
        // A parser that has stopped, or a job whose end is published, takes nothing more.
        if (ctx->lOk == 0 || ctx->lBytesLeft < 0) {
            if (written != nullptr)
                *written = 0;
            return FALSE;
        }
        ctx->pReadPos = static_cast<const BYTE*>(buffer);
        ctx->lBytesLeft = LONGLONG(size);
        ctx->bPublished = TRUE;
    }
    SetEvent(ctx->hDataReady);
    WaitForSingleObject(ctx->hDataConsumed, INFINITE);
    const BOOL ok = handoff_IsOk(ctx);
    if (written != nullptr)
        *written = ok ? size : 0;
    return ok;
}

namespace {

// Copies a few bytes without a call: record heads and short payloads are a few bytes
// each, and a copy of unknown size is a libc call. Two copies that may overlap in the
// middle cover any size from the smaller width to twice it.
inline void l_copy(BYTE* out, const BYTE* in, DWORD n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else {
        std::memcpy(out, in, n);
    }
}

// GetData the locked way: the end of a buffer, the wait for the next one, the end of data.
[[gnu::noinline]] DWORD l_getDataLocked(INIDRIVER* ctx, LPVOID destination, DWORD wanted) {
    std::unique_lock<std::mutex> lock(ctx->handoffLock);
    if (ctx->lOk == 0) {
        lock.unlock();
        l_dropMonitor(ctx);
        jobOutput_disable(ctx);
        SetEvent(ctx->hDataConsumed);
        return 0;
    }
    if ((ctx->dwState.load() & INIDRIVER_STATE_ABORT) != 0) {
        lock.unlock();
        l_dropMonitor(ctx);
        lock.lock();
    }
    if (wanted == 0)
        return 0;
    BYTE* out = static_cast<BYTE*>(destination);
    DWORD total = 0;
    for (;;) {
        if (ctx->lBytesLeft < 0) {
            // End of data: the end of document, close or abort published it. The parser
            // judges what it got and settles the job-monitor registration.
            ctx->dwBufferInHand = 0;
            ctx->dwHeldLeft = 0;
            ctx->bShortRead = TRUE;
            return total;
        }
        if (ctx->dwBufferInHand == 0) {
            if (!ctx->bPublished) {
                lock.unlock();
                WaitForSingleObject(ctx->hDataReady, INFINITE);
                lock.lock();
                continue; // the wake may be for the end, or a repeated signal
            }
            ctx->bPublished = FALSE;
            ctx->dwBufferInHand = 1;
            ctx->pHeldPos = ctx->pReadPos;
            ctx->dwHeldLeft = DWORD(ctx->lBytesLeft);
        }
        const DWORD n = wanted < ctx->dwHeldLeft ? wanted : ctx->dwHeldLeft;
        if (n > 0) {
            std::memcpy(out + total, ctx->pHeldPos, n);
            ctx->pHeldPos += n;
            ctx->dwHeldLeft -= n;
            total += n;
            wanted -= n;
        }
        if (ctx->dwHeldLeft == 0) {
            ctx->lBytesLeft = 0;
            ctx->dwBufferInHand = 0;
            lock.unlock();
            SetEvent(ctx->hDataConsumed);
            if (wanted == 0)
                return total;
            lock.lock();
            continue;
        }
        if (wanted == 0)
            return total;
    }
}

} // namespace

DWORD GetData(INIDRIVER* ctx, LPVOID destination, DWORD wanted) {
    // Inside the buffer the parser holds, while the job goes on, the copy needs no lock:
    // only the parser moves in that buffer, and the end of data shows in its flag. The
    // last bytes of a buffer go the locked way, which hands the buffer back.
    if (wanted != 0 && wanted < ctx->dwHeldLeft && ctx->lOk != 0 &&
        (ctx->dwState.load() & INIDRIVER_STATE_ABORT) == 0 && !ctx->bEndPublished.load()) {
        l_copy(static_cast<BYTE*>(destination), ctx->pHeldPos, wanted);
        ctx->pHeldPos += wanted;
        ctx->dwHeldLeft -= wanted;
        return wanted;
    }
    return l_getDataLocked(ctx, destination, wanted);
}

void handoff_EndAndJoin(INIDRIVER* ctx) {
    {
        std::lock_guard<std::mutex> lock(ctx->handoffLock);
        ctx->lBytesLeft = -1;
        ctx->bPublished = FALSE;
        ctx->bEndPublished = TRUE;
    }
    SetEvent(ctx->hDataReady);
    if (ctx->hThread != nullptr)
        WaitForSingleObject(ctx->hThread, INFINITE);
}
