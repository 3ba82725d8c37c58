// Job-monitor readiness of a job whose head is built here: the readiness input from the
// job context.
#include "common/resource_service.h"
#include "context/inidriver.h"
#include "monitor/job_monitor.h"

// The input lives on the stack and borrows its pointers from ctx, so nothing is copied or freed
// here.
HANDLE hbdm_ReadyForJob(INIDRIVER* ctx, Finfo* description, TVKDEVMODE* devmode, LPSTR jobId) {
    if (ctx == nullptr)
        return nullptr;
    // Zeroing leaves pUserName NULL, which asks for the settings' or account's name, and keeps the
    // fax fields empty for other jobs.
    HarbendReadiness input{};
    input.hResource = driver_get_hInstance();
    input.hPrinter = ctx->hPrinter;
    input.description = description;
    input.pDevmode = devmode;
    input.pPrinterData = &ctx->printerData;
    input.bFax = faxinfo_IsFaxJob(ctx);
    input.pDocName = ctx->szDocName;
    // An empty name must become NULL, the value that selects the printer's own.
    input.pPortName = ctx->szPortName[0] != 0 ? ctx->szPortName : nullptr;
    input.pPrinterName = ctx->szPrinterName[0] != 0 ? ctx->szPrinterName : nullptr;
    if (input.bFax) {
        input.pFaxEntry = ctx->abCurrentAddress;
        input.wDestinationIndex = ctx->wCurrentDestination;
        // With one job per destination, five destinations still give a count of 1.
        input.wDestinationCount = faxinfo_EachDestinationOwnJob(ctx) ? 1 : faxinfo_DestinationCount(ctx);
    }
    return Harbend_Ready(&input, jobId);
}
