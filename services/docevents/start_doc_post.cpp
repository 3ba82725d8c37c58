// STARTDOCPOST: the job data of the record sent to the graphics library between the
// status escapes 0 and 1, after the EMF-spool question, the shared-printer warning and
// the job-monitor registration.
#include <cstring>
#include <memory>

#include "byte_order.h"
#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "doc_event_escape.h"
#include "doc_events.h"
#include "fax/fax_control.h"
#include "monitor/job_monitor.h"
#include "qdlib/paper_locale.h"
#include "settings/setting_access.h"

namespace {

// WORD constants down to kJobMonitor are setting ids looked up with ddm_GetNumber or ddm_GetValue;
// the remaining ones are an item and bit mask for the printer description and a string resource
// id.
constexpr WORD kDeviceName = 1;
constexpr WORD kRegistersForm = 336;
constexpr WORD kFaxEachOwnJob = 379;
constexpr WORD kFaxRecipients = 380;
constexpr WORD kJobMonitorRegister = 1321;
constexpr WORD kReadyMadeHeads = 1333;
constexpr WORD kHiddenMark = 1339;
constexpr WORD kJobMonitor = 8201;
constexpr WORD kCapabilityItem = 26;
constexpr DWORD kLetterCapability = 0x400000;
constexpr UINT kSharedPrinterMessage = 3;

// A failed lookup reads as 0, so callers cannot tell a missing setting from one set to 0. Both
// mean "off" in the checks below.
DWORD l_number(DocEventData* data, WORD id) {
    DWORD value = 0;
    return ddm_GetNumber(id, &data->devmode.tvk, &data->printerData, &value) ? value : 0;
}

// Both attributes of a printer reached through the network share.
bool l_sharedNetworkPrinter(HANDLE hPrinter) {
    // The first call passes no buffer and is expected to fail; it only reports the bytes needed.
    // Zero means no size came back, which counts as not shared.
    DWORD needed = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    // Sized from the spooler's answer and not from sizeof(PRINTER_INFO_2W), because the strings
    // the structure points to lie in the same block.
    auto block = std::make_unique<BYTE[]>(needed);
    if (!GetPrinterW(hPrinter, 2, block.get(), needed, &needed))
        return false;
    const DWORD attributes = reinterpret_cast<PRINTER_INFO_2W*>(block.get())->Attributes;
    constexpr DWORD both = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    return (attributes & both) == both;
}

// The warning that form registration cannot work through the share: 1 for OK, -1 for
// Cancel.
int l_warnSharedPrinter(DocEventData* data) {
    WCHAR text[512] = {};
    LoadStringW(resource_get_hInstance(), kSharedPrinterMessage, text, 512);
    WCHAR caption[64] = {};
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kDeviceName, &data->devmode.tvk, nullptr, &type, &size, &slot) == DDM_OK && type == 6 &&
        slot != 0) {
        const auto* name = reinterpret_cast<LPCWSTR>(slot);
        // size is in bytes, so size / 2 bounds the characters: a size of 20 allows at most 10. The
        // limit of 63 keeps the last element of the zeroed caption as terminator.
        for (size_t i = 0; i < 63 && i < size / 2 && name[i] != 0; ++i)
            caption[i] = name[i];
    }
    const int answer = MessageBoxW(GetActiveWindow(), text, caption, MB_OKCANCEL | MB_ICONEXCLAMATION);
    // Only Cancel gives -1. A message box that could not be shown returns 0, which counts as OK,
    // so the job goes on.
    return answer == IDCANCEL ? -1 : 1;
}

// The registration of one destination (or copy) i: its id text into the list's entry.
bool l_register(HANDLE hPrinter, DocEventData* data, Finfo* handle, LPCBYTE faxInfo, WORD i, WORD covers,
                LPBYTE jobId) {
    HarbendReadiness input{};
    input.hResource = resource_get_hInstance();
    input.hPrinter = hPrinter;
    input.description = handle;
    input.pDevmode = &data->devmode.tvk;
    input.pPrinterData = &data->printerData;
    input.bFax = data->dwFaxFlag != 0;
    input.pDocName = data->szDocName;
    LPCVOID entry = nullptr;
    // Without fax information, or when entry i cannot be fetched, pFaxEntry stays null from the
    // initialisation above and the registration still goes ahead.
    if (faxInfo != nullptr && GetAddressDataPointer(1, faxInfo, i, &entry))
        input.pFaxEntry = static_cast<LPCBYTE>(entry);
    input.wDestinationIndex = i;
    input.wDestinationCount = covers;
    char text[DOCEV_JCID_BYTES] = {};
    HANDLE monitor = Harbend_Ready(&input, text);
    if (monitor == nullptr)
        return false;
    // Copies the full fixed width, not just up to the terminator, because list entries are found
    // by multiplying the index by DOCEV_JCID_BYTES.
    std::memcpy(jobId, text, DOCEV_JCID_BYTES);
    return hbdm_Go(monitor) == HBDM_DONE;
}

} // namespace

// Returns 1 to continue and -1 to end the event. The answer to the spool question stays in the job
// data.
int GetEMFSpoolStatus(HANDLE hPrinter, HDC hdc) {
    DocEventData* data = GetDocEventData(hPrinter);
    if (data == nullptr || data->dwStartDocFlag == 0)
        return -1;
    if (!docev_Ask(hdc, DOCESC_EMFSPOOL, sizeof data->dwEMFSpoolFlag, &data->dwEMFSpoolFlag))
        return -1;
    int result = 1;
    // The tests run from cheap to costly: the spooler is queried only for an EMF-spooled job whose
    // form registration setting is 1.
    if (data->dwEMFSpoolFlag != 0 && l_number(data, kRegistersForm) == 1 &&
        l_sharedNetworkPrinter(hPrinter)) {
        result = l_warnSharedPrinter(data);
        // Set whichever button was chosen. After OK, PutEscapeInStartDocPost passes it on as
        // DOCESC_FORMFILEOFF; after Cancel, the event ends before anything is sent.
        data->dwFormFileOff = 1;
    }
    return result;
}

int Harbend_StartDocPost(HANDLE hPrinter) {
    DocEventData* data = GetDocEventData(hPrinter);
    if (data == nullptr || l_number(data, kReadyMadeHeads) == 0 || l_number(data, kJobMonitor) == 0 ||
        l_number(data, kJobMonitorRegister) == 0 || !hbdm_IsValid())
        return 1;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return 1;
    // count is the number of registrations and list entries; covers is how many recipients a
    // single registration stands for.
    WORD count = 1, covers = 1;
    LPBYTE faxInfo = nullptr;
    LPBYTE table = nullptr;
    if (data->dwFaxFlag != 0) {
        const WORD recipients = WORD(l_number(data, kFaxRecipients));
        // With three recipients, a setting of 0 gives count 3 and covers 1, one registration per
        // recipient; any other value gives count 1 and covers 3, one registration for all.
        if (l_number(data, kFaxEachOwnJob) == 0)
            count = recipients;
        else
            covers = recipients;
        WORD entries = 0;
        faxInfo = CreateFaxAddressInfoFromMem(hPrinter, data->dwFaxBlobSize, data->pFaxBlob, &entries);
    } else if (l_number(data, kHiddenMark) != 0 && data->adwKWZStatus[0] != 0) {
        count = WORD(data->adwKWZStatus[1]);
        table = static_cast<LPBYTE>(GlobalAlloc(GPTR, size_t(count) * DOCEV_JCIDTABLE_ENTRY));
        if (table == nullptr) {
            cddd_Close(handle);
            return 1;
        }
    }
    int result = 1;
    // Layout: a 16-bit little-endian count, then count fixed-width ids. GPTR zeroes the block.
    auto* list = static_cast<LPBYTE>(GlobalAlloc(GPTR, 2 + size_t(count) * DOCEV_JCID_BYTES));
    // With nothing to list, an earlier list is dropped too, so stale ids do not remain in the job
    // data; the result is still 1.
    if (list == nullptr || count == 0) {
        if (list != nullptr)
            GlobalFree(list);
        if (data->pJCIDList != nullptr)
            GlobalFree(data->pJCIDList);
        data->pJCIDList = nullptr;
    } else {
        kav_put_u16le(std::span<BYTE>(list, 2), 0, count);
        // Stops at the first failed registration, and the new list and table are then discarded.
        for (WORD i = 0; i < count && result == 1; ++i)
            if (!l_register(hPrinter, data, handle, faxInfo, i, count == 1 ? covers : 1,
                            list + 2 + size_t(i) * DOCEV_JCID_BYTES))
                result = -1;
        if (result == 1) {
            if (table != nullptr) {
                const std::span<BYTE> entries{table, size_t(count) * DOCEV_JCIDTABLE_ENTRY};
                for (WORD i = 0; i < count; ++i) {
                    // Table entries are numbered from 1. For i = 2, the entry holds the number 3,
                    // followed by the id taken from list offset 2 + 2 * 64 = 130. The literal 64
                    // must equal DOCEV_JCID_BYTES, the stride used to fill the list.
                    kav_put_u32le(entries, size_t(i) * DOCEV_JCIDTABLE_ENTRY, DWORD(i) + 1);
                    std::memcpy(table + size_t(i) * DOCEV_JCIDTABLE_ENTRY + 4, list + 2 + size_t(i) * 64, 64);
                }
                if (data->pJCIDTable != nullptr)
                    GlobalFree(data->pJCIDTable);
                data->pJCIDTable = table;
                data->dwJCIDTableSize = DWORD(count) * DOCEV_JCIDTABLE_ENTRY;
                // The job data owns the table now; clearing the local pointer keeps the cleanup
                // below from freeing it.
                table = nullptr;
            }
            if (data->pJCIDList != nullptr)
                GlobalFree(data->pJCIDList);
            data->pJCIDList = list;
        } else {
            GlobalFree(list);
        }
    }
    if (table != nullptr)
        GlobalFree(table);
    if (faxInfo != nullptr)
        DeleteFaxAddressInfo(faxInfo);
    cddd_Close(handle);
    return result;
}

int PutEscapeInStartDocPost(HANDLE hPrinter, HDC hdc) {
    DocEventData* data = GetDocEventData(hPrinter);
    if (data == nullptr)
        return -1;
    if (data->dwStartDocFlag == 0)
        return 1;
    // Fetched before the header step and the sends, since the same record is handed back with
    // DOCESC_SETDEVMODE further down.
    docev_Ask(hdc, DOCESC_GETDEVMODE, TVKDEVMODE_FULL_SIZE, &data->devmode);
    int result = GetJCLHeader_StartDocPost(hPrinter, hdc);
    // A failed send turns the result to -1 but does not stop the sequence, so the closing status 1
    // is still attempted.
    const auto send = [&](int escape, DWORD size, LPCVOID payload) {
        if (!docev_Send(hdc, escape, size, payload))
            result = -1;
    };
    const WORD before = 0, after = 1;
    send(DOCESC_STATUS, sizeof before, &before);
    if (Finfo* handle = cddd_Open(hPrinter)) {
        const DWORD capabilities =
            ddd_GetPrinterInfo_orderedItem_Indirect(handle->mainContext, kCapabilityItem, 4, 0);
        const WORD letter = driver_get_letter_flag(capabilities & kLetterCapability);
        send(DOCESC_LETTERFLAG, sizeof letter, &letter);
        cddd_Close(handle);
    } else {
        result = -1;
    }
    // Sends the whole array whatever the length of the name.
    send(DOCESC_DOCNAME, sizeof data->szDocName, data->szDocName);
    send(DOCESC_SETDEVMODE, TVKDEVMODE_FULL_SIZE, &data->devmode);
    send(DOCESC_SETPRINTERDATA, PRINTERDATA_SIZE, &data->printerData);
    send(DOCESC_SETHEADERFOOTER, DOCEV_HEADERFOOTER_SIZE, data->abHeaderFooter);
    send(DOCESC_SETPESCSTATUS, DOCEV_PESCSTATUS_SIZE, data->abPEscStatus);
    if (data->dwFormFileOff != 0)
        send(DOCESC_FORMFILEOFF, sizeof data->dwFormFileOff, &data->dwFormFileOff);
    // The fax addresses go only when the non-device data held them: the graphics library
    // refuses an empty list.
    if (data->dwFaxFlag != 0 && data->pFaxBlob != nullptr)
        send(DOCESC_FAXADDRESS, data->dwFaxBlobSize, data->pFaxBlob);
    if (data->pJCLHeaders != nullptr)
        send(DOCESC_JCLHEADERS, docev_JCLHeadersSize(data->pJCLHeaders), data->pJCLHeaders);
    send(DOCESC_CSDX, CSDX_SIZE, data->abCSDX);
    if (data->pKWZData != nullptr && data->adwKWZStatus[0] != 0) {
        send(DOCESC_KWZDATA, data->dwKWZDataSize, data->pKWZData);
        if (data->pExtKWZData != nullptr)
            send(DOCESC_EXTKWZDATA, data->dwExtKWZDataSize, data->pExtKWZData);
        send(DOCESC_KWZSTATUS, sizeof data->adwKWZStatus, data->adwKWZStatus);
        // Built by Harbend_StartDocPost, which therefore has to run before this function.
        if (data->pJCIDTable != nullptr)
            send(DOCESC_KWZJCID, data->dwJCIDTableSize, data->pJCIDTable);
    }
    if (!docev_Send(hdc, DOCESC_STATUS, sizeof after, &after))
        return -1;
    return result;
}

int DocEventStartDocPost(HANDLE hPrinter, HDC hdc, ULONG /*cbIn*/, PVOID /*pvIn*/) {
    if (hdc == nullptr)
        return -1;
    const int status = GetEMFSpoolStatus(hPrinter, hdc);
    if (status != 1)
        return status;
    // The result is not used: a failed registration does not keep the job data from being sent.
    Harbend_StartDocPost(hPrinter);
    return PutEscapeInStartDocPost(hPrinter, hdc);
}
