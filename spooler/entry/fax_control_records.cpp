// The fax control records: fax information, addresses and destination selection, and
// the header and body files of a fax sent as one job per destination. The header file
// holds each destination's part one after another; the body file the pages, once.
#include <cstring>

#include "byte_order.h"
#include "context/inidriver.h"
#include "tempfiles/temp_files.h"
#include "fax/fax_control.h"
#include "output/job_output.h"
#include "parser/parse_handlers.h"

namespace {

using kavstream::ObjectHeader;

// Used where a file begins: the header file at destination 0, and the body file. Later
// destinations reopen the header file with kOpenOrCreate, so the parts already in it stay.
constexpr DWORD kCreateAnew = 1;
constexpr DWORD kOpenOrCreate = 0;

// A new temporary file name in global memory, or NULL.
LPWSTR l_makeTempName() {
    // The caller owns the name; once stored in multiFax, _release_MultiFaxJobData deletes the file
    // and frees the name.
    LPWSTR name = static_cast<LPWSTR>(GlobalAlloc(GPTR, MAX_PATH * sizeof(WCHAR)));
    if (name != nullptr && !drvio_tmpFileName_make(name)) {
        GlobalFree(name);
        name = nullptr;
    }
    return name;
}

// Closes the output file into entry n: {start, end - start, the monitor handle, which the
// entry then owns}. On failure the entry is zeroed.
BOOL l_closeIntoEntry(INIDRIVER* ctx, WORD n) {
    MultiFaxJobData& data = ctx->multiFax;
    if (data.pEntries == nullptr || n >= data.wCount)
        return FALSE;
    DWORD end = 0;
    MultiFaxEntry& entry = data.pEntries[n];
    // An end below the start would wrap the unsigned length. A zeroed entry has bRecorded FALSE,
    // so _output_MultiFaxJob passes over that destination.
    if (jobOutput_closeFile(ctx, &end) != 0 || end < data.dwStart) {
        entry = MultiFaxEntry{};
        return FALSE;
    }
    // For example, a part from 1000 to 1500 is kept as start 1000, length 500.
    entry = MultiFaxEntry{data.dwStart, end - data.dwStart, ctx->hMonitor, TRUE};
    // job_FinishOutput resets a registration still held by the context before it sends the
    // destinations, so the entry must be the only holder by then.
    ctx->hMonitor = nullptr;
    return TRUE;
}

} // namespace

BOOL Parse_ctrl_SetFaxInfo(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE info[INIDRIVER_FAXINFO_SIZE];
    // Read into a local first: a record that fails here leaves the earlier fax information and
    // destination files as they were.
    if (!Parse_ReadFixed(ctx, header, info, sizeof info))
        return FALSE;
    if (ctx->pAddressInfo != nullptr)
        faxctrl_DeleteAddressInfo(ctx);
    ctx->wCurrentDestination = 0;
    std::memcpy(ctx->abFaxInfo, info, sizeof info);
    const BOOL ok = faxctrl_InitAddressInfo(ctx) == 0;
    // A new fax information starts the destinations over; files of earlier ones go.
    _release_MultiFaxJobData(&ctx->multiFax);
    return ok;
}

BOOL Parse_ctrl_SetSheetPaper(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_ReadFixedInto(ctx, header, ctx->abSheetPaper, sizeof ctx->abSheetPaper);
}

BOOL Parse_ctrl_CreateAddressInfo(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (header.length > PARSER_MAX_PAYLOAD)
        return FALSE;
    LPBYTE block =
        static_cast<LPBYTE>(HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, header.length > 0 ? header.length : 1));
    if (block == nullptr)
        return FALSE;
    // Fewer bytes than announced arrive when the data ends early, so the count actually read is
    // passed on, not header.length.
    const DWORD got = GetData(ctx, block, header.length);
    const BOOL ok = faxctrl_CreateAddressInfoFromMem(ctx, got, block) == 0;
    HeapFree(ctx->hHeap, 0, block);
    return ok;
}

BOOL Parse_ctrl_GetAddressInfo(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE index[TVK_GETADDRESSINFO_SIZE];
    if (!Parse_ReadFixed(ctx, header, index, sizeof index))
        return FALSE;
    // Low byte first: 0x02, 0x01 gives 258.
    const WORD n = WORD(index[0] | (index[1] << 8));
    if (faxctrl_GetAddressInfo(ctx, n, ctx->abCurrentAddress) != 0)
        return FALSE;
    // Moves only after the lookup succeeded; the open and close records use this number to pick
    // their entry.
    ctx->wCurrentDestination = n;
    return TRUE;
}

// Destination 0 must come first: it drops the earlier files and sets up the entries and the header
// file, to which further destinations add their parts.
BOOL Parse_ctrl_OpenPrinter(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    MultiFaxJobData& data = ctx->multiFax;
    if (ctx->wCurrentDestination == 0) {
        _release_MultiFaxJobData(&data);
        // Three destinations with a job each give three entries; a fax sent as one job gets one,
        // and so does a count of 0, so that entry 0 exists.
        WORD count = faxinfo_EachDestinationOwnJob(ctx) ? faxinfo_DestinationCount(ctx) : 1;
        if (count == 0)
            count = 1;
        // The zeroed memory leaves each entry unrecorded until its part is closed.
        data.pEntries = static_cast<MultiFaxEntry*>(GlobalAlloc(GPTR, SIZE_T(count) * sizeof(MultiFaxEntry)));
        if (data.pEntries == nullptr)
            return FALSE;
        data.wCount = count;
        data.pHeaderFile = l_makeTempName();
        return data.pHeaderFile != nullptr &&
               jobOutput_openFile(ctx, data.pHeaderFile, &data.dwStart, kCreateAnew) == 0;
    }
    if (data.pHeaderFile == nullptr || ctx->wCurrentDestination >= data.wCount)
        return FALSE;
    return jobOutput_openFile(ctx, data.pHeaderFile, &data.dwStart, kOpenOrCreate) == 0;
}

// Ends destination 0's header part and turns the output to the body file, which receives what
// follows until Parse_ctrl_ClosePrinter.
BOOL Parse_ctrl_CloseFaxHeader(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    if (!l_closeIntoEntry(ctx, 0))
        return FALSE;
    MultiFaxJobData& data = ctx->multiFax;
    if (data.pBodyFile == nullptr)
        data.pBodyFile = l_makeTempName();
    // Kept apart from data.dwStart, which belongs to header parts; the body is later copied whole
    // from offset 0.
    DWORD start = 0;
    return data.pBodyFile != nullptr && jobOutput_openFile(ctx, data.pBodyFile, &start, kCreateAnew) == 0;
}

BOOL Parse_ctrl_ClosePrinter(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE unused[TVK_CLOSEPRINTER_SIZE];
    if (!Parse_ReadFixed(ctx, header, unused, sizeof unused))
        return FALSE;
    // Destination 0 had its entry filled by Parse_ctrl_CloseFaxHeader, so here only its body file
    // is closed. A further destination has no body of its own, and its header part is recorded
    // now.
    if (ctx->wCurrentDestination == 0) {
        DWORD size = 0;
        return jobOutput_closeFile(ctx, &size) == 0;
    }
    return l_closeIntoEntry(ctx, ctx->wCurrentDestination);
}

BOOL Parse_ctrl_SendSheetUser(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    return jobOutput_SendsheetUserForm(ctx) == 0;
}

BOOL Parse_ctrl_SendSheetDefault(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    return jobOutput_SendsheetDefault(ctx) == 0;
}

BOOL Parse_ctrl_SendSheetString(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    // The address is the one Parse_ctrl_GetAddressInfo last fetched, so that record has to come
    // before this one.
    return jobOutput_SendsheetString(ctx, ctx->abCurrentAddress) == 0;
}
