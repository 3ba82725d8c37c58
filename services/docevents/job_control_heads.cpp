// Job-control heads built in the application's process when setting 1333 asks for them:
// one per fax destination, or one for the job, with the spooler side's head generator
// and the job-monitor ids registered here. The spooler side writes the head of the
// current destination as received.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "ddd/printer_description.h"
#include "doc_event_escape.h"
#include "doc_events.h"
#include "fax/fax_control.h"
#include "job_control_head/vjcl_generator.h"
#include "monitor/job_monitor.h"
#include "settings/setting_access.h"

namespace {

constexpr WORD kFaxEachOwnJob = 379;
constexpr WORD kFaxRecipients = 380;
constexpr WORD kReadyMadeHeads = 1333;

// An unreadable setting counts as 0: heads are then not asked for (1333), and each fax destination
// gets a job of its own (379).
DWORD l_number(DocEventData* data, WORD id) {
    DWORD value = 0;
    return ddm_GetNumber(id, &data->devmode.tvk, &data->printerData, &value) ? value : 0;
}

// Copies at most five characters, so the zeroed sixth always ends the text. The size is in bytes:
// a size of 4 allows two characters. A missing or non-text setting gives an empty string.
void l_text(DocEventData* data, WORD id, WCHAR (&out)[6]) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    std::memset(out, 0, sizeof out);
    if (ddm_GetValue(id, &data->devmode.tvk, &data->printerData, &type, &size, &slot) != DDM_OK ||
        type != 6 || slot == 0)
        return;
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    for (size_t i = 0; i < 5 && i < size / 2 && text[i] != 0; ++i)
        out[i] = text[i];
}

// The line choices of the fax commands, from the job's settings.
FaxLineKitInfo l_lineKit(DocEventData* data) {
    FaxLineKitInfo kit{};
    kit.dwSetting4111 = l_number(data, 4111);
    l_text(data, 5141, kit.szLine2Prefix);
    kit.wLine2Kind = WORD(l_number(data, 5142));
    l_text(data, 5143, kit.szLine1Prefix);
    kit.wLine1Kind = WORD(l_number(data, 5144));
    kit.wOtherLineKind = WORD(l_number(data, 5145));
    return kit;
}

// Fills the block's heads: 1, or the generator's error.
LONG l_fillHeads(HANDLE hPrinter, DocEventData* data, Finfo* handle, LPBYTE block, WORD count,
                 DWORD entrySize, LPBYTE faxBlob, bool fax, WORD recipients, bool eachOwnJob) {
    // Same total as the allocation in GetJCLHeader_StartDocPost, since entrySize is the allowance
    // plus 4. With an allowance of 1000 and 3 heads, entrySize is 1004, the entries start at 16,
    // 1020 and 2024, the positions at 3028, and the block ends at 3040.
    const std::span<BYTE> bytes{block, JCLHEADERS_ENTRIES + (size_t(entrySize) + 4) * count};
    const BOOL monitor = data->pJCIDList != nullptr ? hbdm_IsValid() : FALSE;
    // The list starts with its u16 count, so the ids begin at byte 2.
    const WORD listed =
        data->pJCIDList != nullptr ? kav_u16le(std::span<const BYTE>(data->pJCIDList, 2), 0) : 0;
    const FaxLineKitInfo lineKit = l_lineKit(data);
    for (WORD i = 0; i < count; ++i) {
        VJCLHeadParam param{};
        param.pDevmode = &data->devmode.tvk;
        param.pPrinterData = &data->printerData;
        // Heads beyond the registered ids are built without job monitoring, which also keeps the
        // copy below inside the list.
        param.bJobMonitor = monitor && i < listed;
        if (param.bJobMonitor)
            std::memcpy(param.szJobId, data->pJCIDList + 2 + size_t(i) * DOCEV_JCID_BYTES, DOCEV_JCID_BYTES);
        // The owner the spooler side would name: the job owner found at the start.
        for (size_t c = 0; c < VJCL_USERNAME_CHARS && data->szUserName[c] != 0; ++c)
            param.szUserName[c] = data->szUserName[c];
        param.pDocName = data->szDocName;
        param.bHardCode = TRUE;
        VJCLFaxInfo faxInfo{};
        if (fax) {
            // With 3 recipients, separate jobs give the ranges 0-0, 1-1 and 2-2, and a common job
            // gives one head with 0-2. The test for 0 recipients keeps the last index from
            // wrapping to 65535.
            faxInfo.wFirst = eachOwnJob ? i : 0;
            faxInfo.wLast = eachOwnJob ? i : WORD(recipients > 0 ? recipients - 1 : 0);
            LPCVOID first = nullptr;
            if (faxBlob != nullptr && GetAddressDataPointer(1, faxBlob, faxInfo.wFirst, &first))
                faxInfo.pAddressInfo = const_cast<LPVOID>(first);
            faxInfo.pBlob = faxBlob;
            faxInfo.pLineKit = &lineKit;
            param.pFax = &faxInfo;
        }
        param.hPrinter = hPrinter;
        param.dwBookletSheets = 0;
        const size_t entryAt = JCLHEADERS_ENTRIES + size_t(i) * entrySize;
        // The text goes behind the entry's u32 length, so the generator gets 4 bytes less than the
        // entry, which is exactly the allowance.
        const LONG written = vjcl_getVJCLCommandsHead(handle->mainContext, handle->baseContext, &param,
                                                      block + entryAt + 4, entrySize - 4);
        // Leaves the block half filled; the caller frees it.
        if (written < 0)
            return written;
        kav_put_u32le(bytes, entryAt, DWORD(written));
        // The positions lie behind all the entries, not beside their own, and are read from param
        // after the generator has run.
        kav_put_u32le(bytes, JCLHEADERS_ENTRIES + size_t(count) * entrySize + size_t(i) * 4,
                      param.dwBKTPPosition);
    }
    return 1;
}

} // namespace

// Computes the size from the block's own header: count 3 and entry size 1004 give (1004 + 4) * 3 +
// 16 = 3040. It must follow any change to the layout or the allocation.
DWORD docev_JCLHeadersSize(LPCBYTE block) {
    if (block == nullptr)
        return 0;
    const std::span<const BYTE> head{block, JCLHEADERS_ENTRIES};
    return (kav_u32le(head, JCLHEADERS_ENTRYSIZE) + 4) * kav_u32le(head, JCLHEADERS_COUNT) +
           JCLHEADERS_ENTRIES;
}

// Builds the heads into the record's pJCLHeaders. Having nothing to build, or failing before the
// generator runs, still answers 1; only a generator error gives -1.
int GetJCLHeader_StartDocPost(HANDLE hPrinter, HDC hdc) {
    DocEventData* data = GetDocEventData(hPrinter);
    if (data == nullptr || l_number(data, kReadyMadeHeads) == 0)
        return 1;
    if (!docev_Ask(hdc, DOCESC_GETISFAX, sizeof data->dwFaxFlag, &data->dwFaxFlag))
        return 1;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return 1;
    const bool fax = data->dwFaxFlag != 0;
    const WORD recipients = WORD(l_number(data, kFaxRecipients));
    const bool eachOwnJob = fax && l_number(data, kFaxEachOwnJob) == 0;
    // Separate fax jobs without recipients give 0 heads: no block is made and the result stays 1.
    const WORD count = eachOwnJob ? recipients : 1;
    LPBYTE faxBlob = nullptr;
    if (fax) {
        WORD entries = 0;
        // Parsed from the record's stored fax data. The heads' parameters point into it, so it is
        // deleted only after l_fillHeads has returned.
        faxBlob = CreateFaxAddressInfoFromMem(hPrinter, data->dwFaxBlobSize, data->pFaxBlob, &entries);
    }
    int result = 1;
    const LONG allowance = vjcl_bufferSizeHead(handle->mainContext, handle->baseContext);
    LPBYTE block = nullptr;
    // Each head takes 8 bytes beyond the allowance: 4 for its length and 4 for its position.
    if (allowance >= 0 && count > 0)
        block = static_cast<LPBYTE>(GlobalAlloc(GPTR, (size_t(allowance) + 8) * count + JCLHEADERS_ENTRIES));
    if (block != nullptr) {
        const DWORD entrySize = DWORD(allowance) + 4;
        const std::span<BYTE> head{block, JCLHEADERS_ENTRIES};
        kav_put_u32le(head, JCLHEADERS_COUNT, count);
        kav_put_u32le(head, JCLHEADERS_ENTRYSIZE, entrySize);
        // The address slots mean nothing outside this process: every reader sets them again.
        kav_put_u32le(head, JCLHEADERS_FIRSTENTRY, 0);
        kav_put_u32le(head, JCLHEADERS_POSITIONS, 0);
        if (l_fillHeads(hPrinter, data, handle, block, count, entrySize, faxBlob, fax, recipients,
                        eachOwnJob) < 0) {
            GlobalFree(block);
            block = nullptr;
            result = -1;
        }
        // Also runs after a generator error, when block is null, so the record then holds no heads
        // rather than older ones.
        if (data->pJCLHeaders != nullptr)
            GlobalFree(data->pJCLHeaders);
        data->pJCLHeaders = block;
    }
    if (faxBlob != nullptr)
        DeleteFaxAddressInfo(faxBlob);
    cddd_Close(handle);
    return result;
}
