// Printer events, upgrade and forms.
#include "printer_events.h"

#include <cstring>

#include "byte_order.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "fax_blob.h"
#include "printer_data/current_user.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/tt_subst_table.h"
#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"
#include "settings_record.h"

namespace {

// Brings a printer's stored data up to date and registers the description's papers as spooler
// forms, in answer to printer events and upgrade calls. The initialize event and the upgrade entry
// point open the printer, then its description, run the same two workers and close both in reverse
// order. The workers keep no state of their own between calls; what they change is stored through
// the printer handle.
constexpr WORD kPaperCategory = 10;
// Capability 43 of the description: the printer supports the job-owner tool.
constexpr DWORD kJobOwnerToolCapability = 0xFFFF002Bu;
// Thousandths of a millimetre per tenth of a millimetre.
constexpr LONG kFormUnit = 100;
// A user-defined paper is registered as A4.
constexpr LONG kUserFormWidth = 210000;
constexpr LONG kUserFormLength = 297000;

// Opens the printer by name with all access and no data type or settings record.
HANDLE l_openForAll(LPWSTR name) {
    // Adding forms and writing printer data need administrative access to the printer, so a caller
    // without that right gets no handle here and none of the later steps run.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (name == nullptr || !OpenPrinterW(name, &h, &defaults))
        return nullptr;
    return h;
}

// The entry count in the header of a fax address blob; 0 without a blob.
WORD l_faxEntries(const BYTE* blob) {
    if (blob == nullptr)
        return 0;
    WORD count = 0;
    // The span is built over a bare pointer, so the blob must have at least DFAX_HEADER_SIZE
    // bytes. The count follows the magic directly.
    kav_get_u16le(std::span<const BYTE>(blob, DFAX_HEADER_SIZE), DFAX_MAGIC_BYTES, &count);
    return count;
}

// Whether the printer's stored "N_Dev" carries, behind its "NDEV001" record, a fax
// address list of more than 86 entries: one whose size does not fit 16 bits, which the
// loader refuses and a save cannot write back.
bool l_storedFaxListTooLong(HANDLE hPrinter) {
    LPBYTE block = nullptr;
    DWORD size = 0;
    if (!pd_LoadChunkedValue(hPrinter, u"N_Dev", &block, &size))
        return false;
    const std::span<const BYTE> bytes(block, size);
    DWORD dataSize = 0;
    WORD count = 0;
    bool tooLong = false;
    // The size is compared first because size - NDEV_RECORD_HEAD is unsigned and would wrap for a
    // short block. The record's data length is the last u32 of its head, and the fax list starts
    // right after that data.
    if (size >= NDEV_RECORD_HEAD && kav_get_u32le(bytes, NDEV_RECORD_HEAD - 4, &dataSize) &&
        dataSize <= size - NDEV_RECORD_HEAD) {
        const std::span<const BYTE> fax = bytes.subspan(NDEV_RECORD_HEAD + dataSize);
        tooLong = fax.size() >= DFAX_MAGIC_BYTES + 2 &&
                  std::memcmp(fax.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES) == 0 &&
                  kav_get_u16le(fax, DFAX_MAGIC_BYTES, &count) && count > PRINTER_FAX_BLOB_MAX_ENTRIES;
    }
    // The fax span points into this block, so it is freed only once the test is finished.
    GlobalFree(block);
    return tooLong;
}

// Adds one form at level 1; the result of AddFormW.
BOOL local_Regist_Form(HANDLE hPrinter, LPVOID paper, LPWSTR name) {
    const auto* record = static_cast<const Paper*>(paper);
    FORM_INFO_1W form{};
    form.Flags = 0;
    form.pName = name;
    if (qdLib_IsUsrDefPaper(record->header.id)) {
        form.Size.cx = kUserFormWidth;
        form.Size.cy = kUserFormLength;
    } else {
        const DDD_POINT* lower = ddd_GetPaperLower(paper);
        if (lower == nullptr)
            return FALSE;
        // A width of 2100 tenths of a millimetre becomes 210000, the thousandths that FORM_INFO_1W
        // expects.
        form.Size.cx = LONG(lower->width) * kFormUnit;
        form.Size.cy = LONG(lower->length) * kFormUnit;
    }
    DDD_POINT* a = nullptr;
    DDD_POINT* b = nullptr;
    if (ddd_GetMarginDefault(paper, &a, &b) != 0 || a == nullptr || b == nullptr)
        return FALSE;
    // The first point carries the left and bottom margins, the second the right and top ones. The
    // rectangle holds edges, not margins, so right and bottom are subtracted from the size: a
    // right margin of 42 on a width of 210000 gives 205800.
    form.ImageableArea.left = LONG(a->width) * kFormUnit;
    form.ImageableArea.top = LONG(b->length) * kFormUnit;
    form.ImageableArea.right = form.Size.cx - LONG(b->width) * kFormUnit;
    form.ImageableArea.bottom = form.Size.cy - LONG(a->length) * kFormUnit;
    return AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
}

} // namespace

BOOL AddPrinterForms(HANDLE hPrinter, Finfo* handle) {
    if (hPrinter == nullptr || handle == nullptr)
        return FALSE;
    // Wide characters: a form name of 30 characters and its NUL.
    auto* name = static_cast<LPWSTR>(GlobalAlloc(GPTR, PRINTER_FORM_NAME_CHARS * sizeof(WCHAR)));
    if (name == nullptr)
        return FALSE;
    BOOL all = TRUE;
    // Indexes start at 1, and the first one that yields no paper ends the loop.
    for (WORD n = 1;; ++n) {
        LPVOID paper = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, handle->mainContext, handle->baseContext, kPaperCategory, n,
                                &paper) != 0 ||
            paper == nullptr)
            break;
        const WORD id = static_cast<const Paper*>(paper)->header.id;
        std::memset(name, 0, PRINTER_FORM_NAME_CHARS * sizeof(WCHAR));
        if (qdLib_IsUsrDefPaper(id)) {
            qdLib_GetUsrDefPap_DefaultName(qdLib_GetUsrDefPapIndex(id), name, PRINTER_FORM_NAME_CHARS);
        } else if (LPCWSTR own = ddd_GetNameFromData(paper)) {
            // Stops one short of the buffer so that the zero from the memset stays as the end. A
            // longer name is cut to 30 characters, and the cut name serves both the lookup and the
            // registration.
            for (int i = 0; i < PRINTER_FORM_NAME_CHARS - 1 && own[i] != 0; ++i)
                name[i] = own[i];
        }
        DWORD needed = 0;
        // A size probe with no buffer: for an existing form the call fails but sets needed, while
        // an unknown name leaves it 0. That is why needed is tested and not the return value, and
        // why existing forms are not added twice.
        GetFormW(hPrinter, name, 1, nullptr, 0, &needed);
        if (needed == 0 && !local_Regist_Form(hPrinter, paper, name))
            all = FALSE;
        // Each paper is released before the next is read, after the registration has finished with
        // its sizes and margins.
        ddd_Free(&paper, DDD_KIND_PAPER);
    }
    GlobalFree(name);
    return all;
}

BOOL UpgradePrinterProperties(HANDLE hPrinter, Finfo* handle, BOOL full) {
    if (hPrinter == nullptr || handle == nullptr)
        return FALSE;
    if (!full) {
        UpgradeTrueTypeSubstTable(hPrinter, nullptr, handle);
        return TRUE;
    }
    auto* printerData = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    auto* nonDev = static_cast<LPBYTE>(GlobalAlloc(GPTR, NONDEVDAT_SIZE));
    // The chain stops at the first failure, so nothing is written back unless both buffers exist
    // and the stored printer data could be read.
    BOOL ok = printerData != nullptr && nonDev != nullptr &&
              pd_GetPrinterData(hPrinter, printerData, handle) &&
              pd_SetPrinterData(hPrinter, printerData, handle, TRUE);
    if (ok) {
        LPBYTE fax = nullptr;
        LPBYTE hiddenMark = nullptr;
        DWORD hiddenMarkSize = 0;
        bool keepStored = false;
        if (!nonDev_LoadNonDevDat(hPrinter, nullptr, nullptr, nullptr, &fax, nonDev, &hiddenMark,
                                  &hiddenMarkSize)) {
            // A fax list of more than 86 entries makes the load fail; saving defaults
            // over it would lose the list and the non-device data with it, so the
            // stored data stays as it is.
            keepStored = l_storedFaxListTooLong(hPrinter);
            // Defaults are filled in only when the load failed for another reason than the long
            // list. They are then saved below like loaded data.
            ok = keepStored || nonDev_SetDefaultData(hPrinter, nonDev);
        }
        if (ok && !keepStored) {
            // A printer without a fax list passes size 0. The cast to WORD relies on the loader
            // refusing lists of more than 86 entries.
            const WORD faxSize = fax != nullptr ? WORD(dfax_BlobSize(l_faxEntries(fax))) : 0;
            ok = nonDev_SaveNonDevDat(hPrinter, nullptr, nullptr, nullptr, fax, faxSize, nonDev, hiddenMark,
                                      hiddenMarkSize);
        }
        if (fax != nullptr)
            GlobalFree(fax);
        if (hiddenMark != nullptr)
            GlobalFree(hiddenMark);
    }
    if (ok) {
        // The value is written as 0 too when the capability is absent, so a 1 left from earlier
        // does not survive.
        DWORD support = qdLib_CheckCapability_Indirect(handle->mainContext, kJobOwnerToolCapability) ? 1 : 0;
        ok = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"SupportJobOwnerTool"), REG_DWORD,
                             reinterpret_cast<LPBYTE>(&support), sizeof support) == ERROR_SUCCESS;
    }
    // Runs only after all the earlier steps succeeded, and its outcome does not change the result.
    if (ok)
        UpgradeTrueTypeSubstTable(hPrinter, nullptr, handle);
    // Either allocation may have succeeded alone, so each buffer is checked and freed separately
    // on this common way out.
    if (printerData != nullptr)
        GlobalFree(printerData);
    if (nonDev != nullptr)
        GlobalFree(nonDev);
    return ok;
}

BOOL DDI_DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD /*Flags*/, LPARAM /*lParam*/) {
    // Adding a connection only sets the library name; the stored data and the forms are handled in
    // the initialize branch. Any other event does nothing.
    if (DriverEvent == PRINTER_EVENT_ADD_CONNECTION) {
        if (HANDLE h = l_openForAll(pPrinterName)) {
            SetSPLUMName(h);
            ClosePrinter(h);
        }
    } else if (DriverEvent == PRINTER_EVENT_INITIALIZE) {
        if (HANDLE h = l_openForAll(pPrinterName)) {
            if (Finfo* handle = cddd_Open(h)) {
                SetSPLUMName(h);
                UpgradePrinterProperties(h, handle, TRUE);
                AddPrinterForms(h, handle);
                cddd_Close(handle);
            }
            ClosePrinter(h);
        }
    }
    return TRUE;
}

BOOL DDI_DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
    const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(pDriverUpgradeInfo);
    // Level and pointer are tested before the printer name is read. A wrong level, a missing
    // structure and a printer that cannot be opened all end in the same error code below.
    HANDLE h = Level == 1 && info != nullptr ? l_openForAll(info->pPrinterName) : nullptr;
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Finfo* handle = cddd_Open(h);
    if (handle == nullptr) {
        ClosePrinter(h);
        return FALSE;
    }
    BYTE prnid[PRNID_SIZE] = {};
    // An id is created only when none can be read, so a repeated upgrade keeps the existing one.
    // It is stored only if its creation succeeded.
    if (!getPRNID(h, prnid) && CrUsrReg_QdzCreatePRNID(h, prnid))
        setPRNID(h, prnid);
    AddPrinterForms(h, handle);
    // Only this step decides the returned value; a form that could not be added does not make the
    // upgrade fail.
    const BOOL result = UpgradePrinterProperties(h, handle, TRUE);
    cddd_Close(handle);
    ClosePrinter(h);
    return result;
}
