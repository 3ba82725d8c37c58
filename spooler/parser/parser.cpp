// The parser thread: reads the command stream record by record through GetData and
// dispatches each record through the parse table. It also keeps how the stream ended:
// a stream cut inside a record fails the job, and one the spooler declared complete
// must have finished its job.
#include "context/inidriver.h"
#include "output/job_output.h"
#include "parser/parse_table.h"

namespace {

BOOL l_outputAllOpen(const INIDRIVER* ctx) {
    return (ctx->pageCtrl.jobState & PAGECTRL_OUTPUT_OPEN_ALL) == PAGECTRL_OUTPUT_OPEN_ALL;
}

void l_fail(INIDRIVER* ctx) {
    ctx->bJobFailed = TRUE;
    handoff_SetOk(ctx, FALSE);
}

// The records that say where the job stands.
void l_noteJobRecord(INIDRIVER* ctx, WORD opcode) {
    switch (opcode) {
        case TVKOP_EA:
            ctx->bJobStarted = TRUE;
            break;
        case TVKOP_EB:
            ctx->bJobEnded = TRUE;
            break;
        case TVKOP_DISABLE:
            ctx->bOutputDisabled = TRUE;
            break;
        case TVKOP_ENABLE:
        case TVKOP_OPEN:
            ctx->bOutputDisabled = FALSE;
            break;
        default:
            break;
    }
}

// Whether the stream ended as a finished job. Once the spooler has ended the document,
// the job must have ended ("EB") with its output closed, or, for a document without
// pages, have started no job and disabled its output. A close without the end of the
// document is not judged on that: the spooler is giving the job up.
BOOL l_streamFinished(INIDRIVER* ctx) {
    if (ctx->bStreamCut)
        return FALSE;
    if ((ctx->dwState.load() & INIDRIVER_STATE_ENDDOC) == 0)
        return TRUE;
    if (jobOutput_isOpened(ctx) == 1)
        return FALSE;
    return ctx->bJobEnded || (!ctx->bJobStarted && ctx->bOutputDisabled);
}

} // namespace

DWORD WINAPI Parser(LPVOID context) {
    INIDRIVER* ctx = static_cast<INIDRIVER*>(context);
    for (;;) {
        uint8_t bytes[TVK_HEADER_SIZE];
        const DWORD got = GetData(ctx, bytes, TVK_HEADER_SIZE);
        if (got < TVK_HEADER_SIZE) {
            // No byte at all is the end of the data (or of a failed job); a part of a
            // header is a cut.
            if (got > 0)
                ctx->bStreamCut = TRUE;
            break;
        }
        const kavstream::ObjectHeader header = kavstream::read_header(bytes);
        const PARSETABLE* row = ParseTable_Find(header.opcode);
        if (row == nullptr) {
            l_fail(ctx);
            break;
        }
        ctx->bShortRead = FALSE;
        // A failed record leaves the loop at the next GetData, which releases the spooler.
        if (row->pfnParse == nullptr)
            Parse_SkipPayload(ctx, header.length);
        else if (!row->pfnParse(ctx, header, *row))
            l_fail(ctx);
        // A record whose payload the data did not hold is never taken, whatever its
        // handler made of the part it got.
        if (ctx->bShortRead) {
            ctx->bStreamCut = TRUE;
            l_fail(ctx);
        }
        l_noteJobRecord(ctx, header.opcode);
        if (l_outputAllOpen(ctx) && jobOutput_informEndDDI(ctx) != 0)
            l_fail(ctx);
    }
    if (!l_streamFinished(ctx))
        l_fail(ctx);
    job_SettleMonitor(ctx);
    // Output the stream left open (a job that failed or ended early) is released with
    // the thread that owns it, so that the close finds its files free.
    jobOutput_disable(ctx);
    handoff_SetOk(ctx, FALSE);
    SetEvent(ctx->hDataConsumed);
    return 0;
}
