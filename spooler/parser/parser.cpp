// The parser thread: reads the command stream record by record through GetData and
// dispatches each record through the parse table.
#include "entry/inidriver.h"
#include "output/job_output.h"
#include "parser/parse_table.h"

namespace {

BOOL l_outputAllOpen(const INIDRIVER* ctx) {
    return (ctx->abPageCtrl[0] & PAGECTRL_OUTPUT_OPEN_ALL) == PAGECTRL_OUTPUT_OPEN_ALL;
}

void l_fail(INIDRIVER* ctx) {
    ctx->bJobFailed = TRUE;
    handoff_SetOk(ctx, FALSE);
}

} // namespace

DWORD WINAPI Parser(LPVOID context) {
    INIDRIVER* ctx = static_cast<INIDRIVER*>(context);
    for (;;) {
        uint8_t bytes[TVK_HEADER_SIZE];
        if (GetData(ctx, bytes, TVK_HEADER_SIZE) < TVK_HEADER_SIZE)
            break;
        const kavstream::ObjectHeader header = kavstream::read_header(bytes);
        const PARSETABLE* row = ParseTable_Find(header.opcode);
        if (row == nullptr) {
            l_fail(ctx);
            break;
        }
        // A failed record leaves the loop at the next GetData, which releases the spooler.
        if (row->pfnParse == nullptr)
            Parse_SkipPayload(ctx, header.length);
        else if (!row->pfnParse(ctx, header, *row))
            l_fail(ctx);
        if (l_outputAllOpen(ctx) && jobOutput_informEndDDI(ctx) != 0)
            l_fail(ctx);
    }
    // Output the stream left open (a job that failed or ended early) is released with
    // the thread that owns it, so that the close finds its files free.
    jobOutput_disable(ctx);
    handoff_SetOk(ctx, FALSE);
    SetEvent(ctx->hDataConsumed);
    return 0;
}
