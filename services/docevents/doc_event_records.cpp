// The document-event entry, its dispatch, the per-printer records of the process and the
// settings record handed out for a new or reset device context.
#include <cstring>
#include <mutex>

#include "byte_order.h"
#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "doc_events.h"
#include "stamps/stamps.h"
#include "printer_data/paper_margins.h"
#include "printer_data/printer_data_store.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade.h"

namespace {

// The records of the process, newest first. One lock for the life of the process: a lock
// made with the first record and deleted with the last would be raced by two device
// contexts of different threads coming and going at once.
DocEventData* S_lpRootDocEventData = nullptr;
std::mutex S_csDocEventData;

// Item number under which getAppMarginByPaperID asks the printer description for the registry root
// of the stored margins.
constexpr WORD kRegistryRootItem = 30;

// The library's own module loaded once more, so that it stays while a record lives.
HMODULE LoadLibraryForStay() {
    // Loading the module by its own path raises its reference count, so each successful call needs
    // one FreeLibrary, which DeleteDocEventData makes through FreeLibraryForStay. A null result
    // leaves the record usable, only without the extra reference.
    HMODULE self = driver_get_hInstance();
    if (self == nullptr)
        return nullptr;
    WCHAR path[DOCEV_NAME_CHARS] = {};
    const DWORD n = GetModuleFileNameW(self, path, DOCEV_NAME_CHARS);
    // GetModuleFileNameW returns the buffer size when it had to cut the path, so n == 261 counts
    // as a failure and a shortened path is never loaded.
    if (n == 0 || n >= DOCEV_NAME_CHARS)
        return nullptr;
    return LoadLibraryW(path);
}

void FreeLibraryForStay(HMODULE pin) {
    if (pin != nullptr)
        FreeLibrary(pin);
}

// Takes the pointer by reference to clear it, so that releasing a record twice frees nothing
// twice.
void l_free(LPBYTE& block) {
    if (block != nullptr)
        GlobalFree(block);
    block = nullptr;
}

// Builds the settings record first and the job record second, so a failed merge leaves no entry in
// the list. The caller owns *out until CREATEDCPOST, where l_freeHandedOut frees it.
int DocEventCreateDCPre(HANDLE hPrinter, PVOID pvIn, PVOID pvOut) {
    auto* in = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn);
    auto** out = static_cast<DEVMODEW**>(pvOut);
    if (out == nullptr)
        return -1;
    const int result = commonCreateAndResetDCPre(hPrinter, in != nullptr ? in->pdm : nullptr, out);
    // A result of 1 does not promise a record: addAppMarginInfo also answers 1 with nothing handed
    // out, hence the null test before the free.
    if (result == 1 && CreateDocEventData(hPrinter) == nullptr) {
        // The context is refused: the record handed out would have no owner.
        if (*out != nullptr)
            GlobalFree(*out);
        *out = nullptr;
        return -1;
    }
    return result;
}

// Makes no new job record: the one from CREATEDCPRE serves the context across resets.
int DocEventResetDCPre(HANDLE hPrinter, PVOID pvIn, PVOID pvOut) {
    auto** in = static_cast<DEVMODEW**>(pvIn); // its first field: the new record
    auto** out = static_cast<DEVMODEW**>(pvOut);
    if (out == nullptr)
        return -1;
    return commonCreateAndResetDCPre(hPrinter, in != nullptr ? *in : nullptr, out);
}

// The record handed out at the PRE event is freed.
int l_freeHandedOut(PVOID pvIn) {
    auto** handed = static_cast<DEVMODEW**>(pvIn);
    if (handed != nullptr && *handed != nullptr) {
        GlobalFree(*handed);
        *handed = nullptr;
    }
    return 1;
}

// The handed-out record is freed before hdc is tested, so it does not leak when the event comes
// without a device context.
int DocEventResetDCPost(HANDLE hPrinter, HDC hdc, PVOID pvIn) {
    l_freeHandedOut(pvIn);
    if (hdc == nullptr)
        return -1;
    return PutEscapeInStartDocPost(hPrinter, hdc);
}

// Stamps and header/footer texts are drawn at page start and end by the page handlers;
// without them the page events have nothing to do.
} // namespace

// ---- records ------------------------------------------------------------------------

DocEventData* CreateDocEventData(HANDLE hPrinter) {
    // GPTR zero-fills the block, which matters for devmode and printerData: InitialDocEventData
    // does not touch them.
    auto* data = static_cast<DocEventData*>(GlobalAlloc(GPTR, sizeof(DocEventData)));
    if (data == nullptr)
        return nullptr;
    data->hPrinter = hPrinter;
    {
        std::lock_guard<std::mutex> lock(S_csDocEventData);
        // Linking at the head means that with two records for one handle, GetDocEventData and
        // DeleteDocEventData both take the newer one.
        data->next = S_lpRootDocEventData;
        S_lpRootDocEventData = data;
    }
    InitialDocEventData(data);
    data->hLibraryPin = LoadLibraryForStay();
    return data;
}

// The lock covers the walk, not the use of the result: the pointer stays valid only until
// DeleteDocEventData runs for the same handle.
DocEventData* GetDocEventData(HANDLE hPrinter) {
    std::lock_guard<std::mutex> lock(S_csDocEventData);
    for (DocEventData* d = S_lpRootDocEventData; d != nullptr; d = d->next)
        if (d->hPrinter == hPrinter)
            return d;
    return nullptr;
}

// Unlinks the record under the lock and frees it outside. Once unlinked, no lookup can reach it,
// and the library is not unloaded while the lock is held. Answers 1 for an unknown handle too.
int DeleteDocEventData(HANDLE hPrinter) {
    DocEventData* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(S_csDocEventData);
        // Walks the addresses of the links rather than the records, so removing the first record
        // updates the root by the same assignment as any other.
        for (DocEventData** link = &S_lpRootDocEventData; *link != nullptr; link = &(*link)->next)
            if ((*link)->hPrinter == hPrinter) {
                found = *link;
                *link = found->next;
                break;
            }
    }
    if (found != nullptr) {
        ReleaseDocEventData(found);
        // Must come before the GlobalFree below, since the module handle is stored in the record
        // itself.
        FreeLibraryForStay(found->hLibraryPin);
        GlobalFree(found);
    }
    return 1;
}

// Overwrites the block pointers without freeing them, so it may run only on a new record or right
// after ReleaseDocEventData. It leaves hPrinter, hLibraryPin, next, devmode and printerData alone.
int InitialDocEventData(DocEventData* data) {
    data->dwStartDocFlag = 0;
    data->dwFaxFlag = 0;
    data->dwEMFSpoolFlag = 0;
    data->dwFormFileOff = 0;
    data->szDocName[0] = 0;
    data->szUserName[0] = 0;
    std::memset(data->abHeaderFooter, 0, 4);
    data->pJCLHeaders = nullptr;
    data->pJCIDList = nullptr;
    data->dwFaxBlobSize = 0;
    data->pFaxBlob = nullptr;
    std::memset(data->abPEscStatus, 0, sizeof data->abPEscStatus);
    std::memset(data->abCSDX, 0, sizeof data->abCSDX);
    data->adwKWZStatus[0] = data->adwKWZStatus[1] = 0;
    data->dwKWZDataSize = 0;
    data->pKWZData = nullptr;
    data->dwExtKWZDataSize = 0;
    data->pExtKWZData = nullptr;
    data->dwJCIDTableSize = 0;
    data->pJCIDTable = nullptr;
    return 1;
}

// Frees the job's blocks but not the record, which stays in the list. The sizes go to 0 with their
// pointers, so that no size outlives its block.
int ReleaseDocEventData(DocEventData* data) {
    l_free(data->pJCLHeaders);
    l_free(data->pJCIDList);
    l_free(data->pFaxBlob);
    data->dwFaxBlobSize = 0;
    l_free(data->pKWZData);
    data->dwKWZDataSize = 0;
    l_free(data->pExtKWZData);
    data->dwExtKWZDataSize = 0;
    l_free(data->pJCIDTable);
    data->dwJCIDTableSize = 0;
    return 1;
}

// Run at each STARTDOC, so one record serves several documents in turn. Releasing must come first,
// because the initialisation would lose the pointers.
int ResetDocEventData(DocEventData* data) {
    ReleaseDocEventData(data);
    return InitialDocEventData(data);
}

DWORD DocEvent_RecordCountForTest() {
    std::lock_guard<std::mutex> lock(S_csDocEventData);
    DWORD n = 0;
    for (DocEventData* d = S_lpRootDocEventData; d != nullptr; d = d->next)
        ++n;
    return n;
}

// ---- settings record for a new or reset context ----------------------------------------

int getAppMarginByPaperID(HANDLE hPrinter, WORD paperId, WORD* left, WORD* right, WORD* top, WORD* bottom) {
    *left = *right = *top = *bottom = APPMARGIN_DEFAULT;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return -1;
    LPWSTR root = nullptr;
    if (ddd_GetPrinterInfo_orderedString(handle->mainContext, kRegistryRootItem, 0, &root) != 0)
        root = nullptr;
    DWORD m[4] = {};
    int result = -1;
    // The stored margin needs the registry root; without a root, or when the lookup fails, the
    // defaults are read into the same array. Its order is top, bottom, left, right, unlike the
    // parameters.
    if ((root != nullptr && PpMgn_GetMargin(hPrinter, handle, root, paperId, m) == PPMGN_OK) ||
        PpMgn_GetDefaultMargin(m) == PPMGN_OK) {
        *left = WORD(m[2]);
        *right = WORD(m[3]);
        *top = WORD(m[0]);
        *bottom = WORD(m[1]);
        result = 0;
    }
    if (root != nullptr)
        ddd_Free(reinterpret_cast<LPVOID*>(&root), 0);
    cddd_Close(handle);
    return result;
}

int addAppMarginInfo(HANDLE hPrinter, TVKDEVMODE* work, DEVMODEW** output) {
    DWORD perPaper = 0;
    // An unreadable setting still answers 1 but leaves *output as it was; the later early returns
    // do the same.
    if (!ddm_GetNumber(DOCEV_APPMARGIN_SETTING, work, nullptr, &perPaper))
        return 1;
    // Setting off: the caller gets a plain copy of the first 1548 bytes, with no margins behind
    // it.
    if (perPaper == 0) {
        auto* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, TVKDEVMODE_PUBLIC_SIZE));
        if (copy != nullptr) {
            std::memcpy(copy, work, TVKDEVMODE_PUBLIC_SIZE);
            *output = reinterpret_cast<DEVMODEW*>(copy);
        }
        return 1;
    }
    DWORD formValue = 0;
    if (!ddm_GetNumber(DDMID_PAPERSIZE, work, nullptr, &formValue))
        return 1;
    // Going through WORD keeps the sign out of the lookup: a form value of 0xFFFE becomes -2 as
    // SHORT, but is looked up as 65534, not 0xFFFFFFFE.
    const SHORT form = SHORT(formValue);
    SHORT paperId = 0;
    if (form_GetPaperIDByFormID(hPrinter, DWORD(WORD(form)), &paperId) != FORM_PAPER_FOUND)
        return 1;
    WORD left, right, top, bottom;
    // The result can be ignored: on failure all four margins hold 46.
    getAppMarginByPaperID(hPrinter, WORD(paperId), &left, &right, &top, &bottom);
    // 1548 + 10 = 1558 bytes, the margins directly behind the public part.
    auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, TVKDEVMODE_PUBLIC_SIZE + APPMARGININFO_SIZE));
    if (block == nullptr)
        return 1;
    std::memcpy(block, work, TVKDEVMODE_PUBLIC_SIZE);
    auto* record = reinterpret_cast<TVKDEVMODE*>(block);
    // The extra size is raised in the copy only, so work keeps its own. A reader finds the margins
    // through this field, so a block whose field cannot be updated is dropped.
    DWORD extra = 0;
    if (!ddm_GetNumber(DDMID_DRIVEREXTRA, record, nullptr, &extra) ||
        !ddm_SetNumber(DDMID_DRIVEREXTRA, record, nullptr, WORD(extra + APPMARGININFO_SIZE))) {
        GlobalFree(block);
        return 1;
    }
    // The first field is the form from the settings, not the paper id used for the lookup. Form 9
    // with default margins gives the bytes 09 00 2E 00 2E 00 2E 00 2E 00.
    const std::span<BYTE> tail{block + TVKDEVMODE_PUBLIC_SIZE, APPMARGININFO_SIZE};
    kav_put_u16le(tail, 0, WORD(form));
    kav_put_u16le(tail, 2, left);
    kav_put_u16le(tail, 4, right);
    kav_put_u16le(tail, 6, top);
    kav_put_u16le(tail, 8, bottom);
    *output = reinterpret_cast<DEVMODEW*>(block);
    return 1;
}

// Fills a work record with the printer's settings, merges the application's record into it and
// hands out a copy. The work record, the printer data and the description handle are released here
// on every path.
int commonCreateAndResetDCPre(HANDLE hPrinter, DEVMODEW* application, DEVMODEW** output) {
    // A whole record, so that the merge and the readers of non-device ids never reach
    // past it; the first 1548 bytes are handed out.
    TVKDEVMODE* work = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    if (work == nullptr)
        return -1;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr) {
        dmDeleteTVKDEVMODE(work);
        return -1;
    }
    int result = -1;
    auto* printerData = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    DWORD size = TVKDEVMODE_PUBLIC_SIZE;
    BOOL made = FALSE;
    // Skipped when the printer data could not be allocated; made then stays FALSE, which also
    // keeps the null pointer from pd_GetPrinterData below. The returned block is not needed, as
    // the settings are taken from work.
    LPBYTE info =
        printerData != nullptr ? wNTc_MakeEnvironment(hPrinter, handle, work, &size, &made) : nullptr;
    if (info != nullptr)
        GlobalFree(info);
    if (made && pd_GetPrinterData(hPrinter, printerData, handle)) {
        auto* input = reinterpret_cast<TVKDEVMODE*>(application);
        // Without an application record the printer's settings go out unmerged. With one, a merge
        // that returns 0 leaves the result at -1 and nothing is handed out.
        if (input == nullptr ||
            cdm_ModifyDevmode(handle, work, input, printerData, hPrinter, CDM_MODE_CHECK) != 0)
            result = addAppMarginInfo(hPrinter, work, output);
    }
    if (printerData != nullptr)
        GlobalFree(printerData);
    dmDeleteTVKDEVMODE(work);
    cddd_Close(handle);
    return result;
}

// ---- dispatch -----------------------------------------------------------------------

int DDI_DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG /*cbOut*/,
                         PVOID pvOut) {
    // The answers of the handlers go back unchanged; an event not listed gives 0, meaning not
    // handled.
    switch (iEsc) {
        case DOCUMENTEVENT_CREATEDCPRE:
            return DocEventCreateDCPre(hPrinter, pvIn, pvOut);
        case DOCUMENTEVENT_CREATEDCPOST:
            return l_freeHandedOut(pvIn);
        case DOCUMENTEVENT_RESETDCPRE:
            return DocEventResetDCPre(hPrinter, pvIn, pvOut);
        case DOCUMENTEVENT_RESETDCPOST:
            return DocEventResetDCPost(hPrinter, hdc, pvIn);
        case DOCUMENTEVENT_STARTDOC:
            return DocEventStartDoc(hPrinter, hdc, cbIn, pvIn);
        case DOCUMENTEVENT_STARTPAGE:
            return DocEventStartPage(hPrinter, hdc, cbIn, pvIn);
        case DOCUMENTEVENT_ENDPAGE:
            return DocEventEndPage(hPrinter, hdc);
        // The dispatch keeps the job record after the end of a document; it is removed at
        // DELETEDC, and the next STARTDOC resets it.
        case DOCUMENTEVENT_ENDDOC:
            return DocEventEndDoc(hPrinter, hdc);
        case DOCUMENTEVENT_DELETEDC:
            // Called while the job record is still in the list; the record goes last.
            DocEventForgetPages(hPrinter);
            return DeleteDocEventData(hPrinter);
        case DOCUMENTEVENT_STARTDOCPOST:
            return DocEventStartDocPost(hPrinter, hdc, cbIn, pvIn);
        default:
            return 0;
    }
}
