// Control records: job data kept in the context, job output and page storing, the
// start of the job, and the blobs of hidden-mark data and job identifiers.
#include <bit>
#include <cstring>

#include "byte_order.h"
#include "cache/attribute_cache.h"
#include "color/color_conv.h"
#include "common/resource_service.h"
#include "compress/image_compression.h"
#include "ddd/printer_description.h"
#include "context/inidriver.h"
#include "tempfiles/temp_files.h"
#include "features/printer_features.h"
#include "job_control_head/vjcl_comment.h"
#include "output/job_output.h"
#include "parser/parse_handlers.h"
#include "qdlib/qdlib_memory.h"

namespace {

using kavstream::ObjectHeader;

// Parse_ctrl_startjob asks for these two features separately; each decides whether its own slot of
// ctx->pCompress gets the library.
constexpr DWORD kFeatureCompressGlyphs = 0x1010801;
constexpr DWORD kFeatureCompressImages = 0x1010901;

// A blob {u32 n, n bytes} into a new block of the job heap, replacing *block.
BOOL l_readBlob(INIDRIVER* ctx, const ObjectHeader& header, LPBYTE* block, DWORD* size) {
    BYTE count[4];
    // The lower bound keeps the four count bytes inside the record and stops length - 4 below from
    // wrapping around.
    if (header.length <= 3 || header.length > PARSER_MAX_PAYLOAD || GetData(ctx, count, 4) != 4)
        return FALSE;
    const DWORD n = kav_u32le({count, 4}, 0);
    // The count must match the rest of the payload exactly: a length of 12 needs n = 8, and both 7
    // and 9 fail.
    if (n != header.length - 4)
        return FALSE;
    // The old block goes before the new one is allocated, so a failure further down does not bring
    // the earlier blob back.
    job_HeapFree(ctx, block, size);
    // An empty blob still gets a one-byte block, so a non-NULL pointer with size 0 means
    // "received, but empty".
    LPBYTE data = static_cast<LPBYTE>(HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, n > 0 ? n : 1));
    if (data == nullptr)
        return FALSE;
    // The caller's pointer is set only after the whole read, so the context never points at a
    // partly filled block.
    if (GetData(ctx, data, n) != n) {
        HeapFree(ctx->hHeap, 0, data);
        return FALSE;
    }
    *block = data;
    if (size != nullptr)
        *size = n;
    return TRUE;
}

} // namespace

// Consumes a payload so that the next record is read from the right place. A stream that ends
// early is not reported: the function just returns. A length of 1,300 is read as 512, 512 and 276
// bytes.
void Parse_SkipPayload(INIDRIVER* ctx, DWORD length) {
    BYTE sink[512];
    while (length > 0) {
        const DWORD piece = length < sizeof sink ? length : DWORD(sizeof sink);
        const DWORD got = GetData(ctx, sink, piece);
        // A short read means that the stream has ended; going on would loop forever once GetData
        // returns 0.
        if (got < piece)
            return;
        length -= got;
    }
}

// The length is compared first, so a record of the wrong size consumes nothing and leaves the
// destination alone. A short read can leave the destination partly written; callers that must keep
// their old value read into a local copy.
BOOL Parse_ReadFixed(INIDRIVER* ctx, const ObjectHeader& header, LPVOID destination, DWORD size) {
    return header.length == size && GetData(ctx, destination, size) == size;
}

// Goes through a local copy so that the record changes only when all its bytes have arrived. The
// size check protects that stack buffer and has to come before the read.
BOOL Parse_ReadFixedInto(INIDRIVER* ctx, const ObjectHeader& header, LPVOID record, DWORD size) {
    BYTE copy[TVK_DEVMODE_SIZE]; // the largest fixed record
    if (size > sizeof copy || !Parse_ReadFixed(ctx, header, copy, size))
        return FALSE;
    std::memcpy(record, copy, size);
    return TRUE;
}

BOOL Parse_NoPayload(const ObjectHeader& header) {
    return header.length == 0;
}

// Both structures are filled straight from the stream's bytes, so a changed member or padding that
// alters their size must stop the build.
static_assert(sizeof(TVKDEVMODEEX) == TVK_DEVMODE_SIZE && sizeof(PrinterData) == TVK_PRINTERDATA_SIZE);

// The spooler's thread copies the settings record at its first page start, so it is
// stored under the hand-off lock.
BOOL ParseDevMode(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    // The stream is read before the lock is taken, so the spooler's thread waits only for the
    // assignment and never for input. A failed read leaves the earlier settings in place.
    TVKDEVMODEEX copy;
    if (!Parse_ReadFixed(ctx, header, &copy, sizeof copy))
        return FALSE;
    std::lock_guard<std::mutex> lock(ctx->handoffLock);
    ctx->devmode = copy;
    return TRUE;
}

BOOL ParsePrinterData(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_ReadFixedInto(ctx, header, &ctx->printerData, sizeof ctx->printerData);
}

// The name is kept terminated: 520 bytes fill the 260 characters before the NUL.
BOOL ParseSetDocName(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (header.length > INIDRIVER_DOCNAME_CHARS * sizeof(WCHAR))
        return FALSE;
    // The zeroed array ends shorter names: 10 bytes fill five characters and the rest stay 0.
    // Copying the whole array also clears the tail of a longer earlier name.
    WCHAR name[INIDRIVER_DOCNAME_CHARS + 1] = {};
    GetData(ctx, name, header.length);
    name[INIDRIVER_DOCNAME_CHARS] = 0;
    std::memcpy(ctx->szDocName, name, sizeof name);
    return TRUE;
}

namespace {

// A job record of exactly its size, decoded into the context; a record of another
// length fails and leaves the context's copy as it was.
template <class Record> BOOL l_readJobRecord(INIDRIVER* ctx, const ObjectHeader& header, Record* record) {
    BYTE bytes[sizeof(Record)];
    return Parse_ReadFixed(ctx, header, bytes, sizeof bytes) && jobRecord_decode<Record>(bytes, record);
}

} // namespace

BOOL ParseJobInfo(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return l_readJobRecord(ctx, header, &ctx->jobInfo);
}

BOOL ParseLayoutInfo(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return l_readJobRecord(ctx, header, &ctx->layoutInfo);
}

// The job state (output-open flags) and the receiver's bytes (few-colour count) are this
// side's own bookkeeping; only the rest comes from the stream.
BOOL ParsePageCtrl(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE bytes[sizeof(PageCtrl)];
    return Parse_ReadFixed(ctx, header, bytes, sizeof bytes) && pageCtrl_decodeOver(bytes, &ctx->pageCtrl);
}

BOOL Parse_SetClientData(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_ReadFixedInto(ctx, header, ctx->abClientData, sizeof ctx->abClientData);
}

// The flag stays set for the records that follow until ParseEndStamp clears it. The payload
// carries nothing used here, but must be consumed.
BOOL ParseBeginStamp(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    ctx->bStamp = TRUE;
    return TRUE;
}

BOOL ParseEndStamp(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    ctx->bStamp = FALSE;
    return TRUE;
}

// The jobOutput functions return 0 for success while handlers return TRUE, hence the comparison
// with 0 here and in the handlers below.
BOOL Parse_ctrl_enable(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && jobOutput_enable(ctx) == 0;
}

BOOL Parse_ctrl_disable(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (!Parse_NoPayload(header))
        return FALSE;
    // The releases come before jobOutput_disable, so they happen even when that call fails.
    job_ReleaseColorState(ctx);
    job_ReleaseJCLHeaders(ctx);
    vjclcmnt_endVJCLComment(ctx);
    return jobOutput_disable(ctx) == 0;
}

BOOL Parse_ctrl_open(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    // Without a payload the job gets a fixed document name; otherwise the payload itself is the
    // name, in UTF-16.
    if (header.length == 0)
        return jobOutput_open(ctx, ctx->hPrinter, nullptr, u"unknown document", 0) == 0;
    if (header.length > PARSER_MAX_PAYLOAD)
        return FALSE;
    // Room for a terminator behind the payload's last character.
    LPBYTE block = static_cast<LPBYTE>(HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, SIZE_T(header.length) + 2));
    if (block == nullptr)
        return FALSE;
    GetData(ctx, block, header.length);
    const BOOL ok = jobOutput_open(ctx, ctx->hPrinter, nullptr, reinterpret_cast<LPCWSTR>(block), 0) == 0;
    // The block is needed only for the call above and is freed whether or not the open succeeded.
    HeapFree(ctx->hHeap, 0, block);
    return ok;
}

namespace {

// Records an image link still holds go out before its page or its job ends, so that a
// link without its end loses nothing and nothing lands on the wrong page.
bool l_sendHeld(INIDRIVER* ctx) {
    // Holding nothing counts as success; VUQSpoolFlush reports success as non-zero, unlike the
    // jobOutput functions.
    return !VUQSpool_IsHolding(ctx) || VUQSpoolFlush(ctx) != 0;
}

} // namespace

BOOL Parse_ctrl_close(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    // The order of the && matters: held records are sent first, and if that fails the output is
    // not closed here.
    return Parse_NoPayload(header) && l_sendHeld(ctx) && jobOutput_close(ctx, 1) == 0;
}

BOOL Parse_ctrl_pageStoring_init(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE p[TVK_PAGESTORING_INIT_SIZE];
    if (!Parse_ReadFixed(ctx, header, p, sizeof p))
        return FALSE;
    return jobOutput_pageStoring_init(ctx, kav_u16le(p, 0), kav_u16le(p, 2)) == 0;
}

BOOL Parse_ctrl_pageStoring_start(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE p[TVK_PAGESTORING_START_SIZE];
    if (!Parse_ReadFixed(ctx, header, p, sizeof p))
        return FALSE;
    // Without this flag bit the request is a successful no-op. The test comes after the read, so
    // the payload is consumed either way.
    if ((ctx->wPageStoringFlags & 0x8000u) == 0)
        return TRUE;
    // The fields are packed, with a 32-bit value at offset 2 right behind a 16-bit one, so they
    // are read by offset and not through a structure.
    return jobOutput_pageStoring_start(ctx, kav_u16le(p, 0), kav_u32le(p, 2), kav_u32le(p, 6),
                                       kav_u32le(p, 10), kav_u16le(p, 14), kav_u32le(p, 16)) == 0;
}

BOOL Parse_ctrl_pageStoring_stop(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    BYTE p[TVK_PAGESTORING_STOP_SIZE];
    if (!Parse_ReadFixed(ctx, header, p, sizeof p))
        return FALSE;
    // Runs for every complete stop record, even when the flag test below skips the stop itself.
    cgs_dispose_atPage(ctx);
    // Both bits must be set: flags of 0x8000 alone give 0x8000, not 0x8001, and the record
    // succeeds without stopping anything.
    if ((ctx->wPageStoringFlags & 0x8001u) != 0x8001u)
        return TRUE;
    return jobOutput_pageStoring_stop(ctx, kav_u16le(p, 0)) == 0;
}

BOOL Parse_ctrl_pageStoring_dispose(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && jobOutput_pageStoring_dispose(ctx) == 0;
}

// A short read of a stored-page request has no effect and succeeds.
BOOL Parse_ctrl_output_aStoredPage(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (header.length != TVK_OUTPUT_STORED_PAGE_SIZE)
        return FALSE;
    BYTE p[TVK_OUTPUT_STORED_PAGE_SIZE];
    if (GetData(ctx, p, sizeof p) != sizeof p)
        return TRUE;
    float matrix[6];
    // The bits are reinterpreted, not converted: 0x3F800000 becomes 1.0. The six values take bytes
    // 6 to 29, so the next field starts at 30.
    for (int i = 0; i < 6; ++i)
        matrix[i] = std::bit_cast<float>(kav_u32le(p, 6 + 4 * i));
    return jobOutput_output_aStoredPage_withOtherPageColor(ctx, kav_u16le(p, 0), kav_u32le(p, 2), matrix,
                                                           kav_u16le(p, 30), kav_u32le(p, 32),
                                                           kav_u16le(p, 36)) == 0;
}

BOOL Parse_ctrl_form_spool_on(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && jobOutput_changeSpool_forFormRegister(ctx) == 0;
}

BOOL Parse_ctrl_form_spool_off(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && jobOutput_stopSpool_forFormRegister(ctx) == 0;
}

BOOL Parse_ctrl_showpage(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && l_sendHeld(ctx) && jobOutput_redirect_showpage(ctx) == 0;
}

BOOL Parse_ctrl_endpage(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return Parse_NoPayload(header) && l_sendHeld(ctx) && jobOutput_redirect_endpage(ctx) == 0;
}

// Unlike the form spool records, this one and its stop accept a payload of any length and drop it.
BOOL Parse_ctrl_ChangeToTmpFile(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    return jobOutput_changeSpool_toTmpFile(ctx) == 0;
}

BOOL Parse_ctrl_StopToTmpFile(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    Parse_SkipPayload(ctx, header.length);
    return jobOutput_stopSpool_toTmpFile(ctx) == 0;
}

// Start of the job: leftover temporary files, the colour state and the compression
// library for this job, and the job comment. A repeated start replaces what the
// earlier one made.
BOOL Parse_ctrl_startjob(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (!Parse_NoPayload(header))
        return FALSE;
    TFReg_TryAllDelete();
    job_ReleaseColorState(ctx);
    // This call sees ctx->devmode as it stands now, so the settings record must come before the
    // start of the job to count here.
    const int created =
        ColorConv_CreateParam(&ctx->pColorParam, &ctx->devmode, resource_get_hInstance(), ctx->hPrinter);
    if (created != 0 || ColorJudge_InitColorJudgeInfo(&ctx->pColorJudge) != 0)
        return FALSE;
    const BOOL glyphs = Qf_IsSupportFunction(ctx, kFeatureCompressGlyphs);
    const BOOL images = Qf_IsSupportFunction(ctx, kFeatureCompressImages);
    if (glyphs || images) {
        LPWSTR path = MakeDllFullPath(ctx->hPrinter, DDD_DLL_COMPRESSION);
        // A missing path or library does not fail the job: the slots are then set to NULL and the
        // start goes on.
        CompressLibrary* library = path != nullptr ? Compress_LoadCompress32(path) : nullptr;
        qdlib_MemFree(path);
        // With both features supported the two slots share one library, loaded once, so it must
        // not be released once per slot.
        ctx->pCompress[0] = glyphs ? library : nullptr;
        ctx->pCompress[1] = images ? library : nullptr;
    }
    return vjclcmnt_initVJCLComment(ctx) == 0;
}

BOOL Parse_ctrl_setJCLHeaders(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    if (header.length > PARSER_MAX_PAYLOAD)
        return FALSE;
    // The earlier headers go first, so a failed allocation or short read below leaves the job
    // without them.
    job_ReleaseJCLHeaders(ctx);
    LPBYTE block =
        static_cast<LPBYTE>(HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, header.length > 0 ? header.length : 1));
    if (block == nullptr)
        return FALSE;
    if (GetData(ctx, block, header.length) != header.length) {
        HeapFree(ctx->hHeap, 0, block);
        return FALSE;
    }
    // Pointer and size are set together, only after a complete read. The payload has no count of
    // its own: the record's length is the size.
    ctx->pJCLHeaders = block;
    ctx->dwJCLHeadersSize = header.length;
    return TRUE;
}

// This blob and the two below share one reader but keep their own pointer and size, so replacing
// one leaves the others alone.
BOOL Parse_SetOVData(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return l_readBlob(ctx, header, &ctx->pOVData, &ctx->dwOVDataSize);
}

BOOL Parse_SetExtOVData(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return l_readBlob(ctx, header, &ctx->pExtOVData, &ctx->dwExtOVDataSize);
}

// A payload of just a zero count is valid: it replaces the earlier identifiers with an empty block
// of size 0.
BOOL Parse_SetJCIDs(INIDRIVER* ctx, const ObjectHeader& header, const PARSETABLE&) {
    return l_readBlob(ctx, header, &ctx->pJCIDs, &ctx->dwJCIDsSize);
}
