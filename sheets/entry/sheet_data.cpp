// The data of a document or printer sheet, from its making at the sheet's opening to its
// release, and the document-property file of a record.
#include "entry/sheet_data.h"

#include <cstring>

#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "framework/ui_data.h"
#include "framework/ui_favorites_work.h"
#include "framework/ui_helpers.h"
#include "framework/ui_tool_tips.h"
#include "monitor/job_monitor.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/user_temp_files.h"
#include "previews/colour_adjustment.h"
#include "previews/preview_pictures.h"
#include "printer_events.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade.h"
#include "entry/non_device_sheet.h"
#include "tabs/stamp_tab.h"

namespace {

constexpr WORD kUserSizeSlots = 20;
constexpr WORD kUserWidthFirst = 5889;
constexpr WORD kUserLengthFirst = 5909;
// A user-defined size without its form: A4, in tenths of a millimetre.
constexpr DWORD kMissingFormWidth = 2100;
constexpr DWORD kMissingFormLength = 2970;
constexpr WORD kJobMonitorSetting = 8201;
constexpr WORD kRegistryRootItem = 30;
constexpr int kFormNameChars = 64;

// What FillUiLParam makes on its way, freed in one place whatever step failed.
struct FillWork {
    Finfo* ddd = nullptr;
    TVKDEVMODE* record = nullptr;
    PrinterData* printerData = nullptr;
    LPBYTE printerInfo = nullptr; // level-2 block of wNTc_MakeEnvironment
    LPBYTE kwzData = nullptr;
    DWORD kwzSize = 0;
    LPWSTR registryRoot = nullptr;
    uiData* data = nullptr;

    ~FillWork() {
        if (data != nullptr) {
            // A uiData that never reached a table: what it holds goes with it.
            uiData_ReleasePortName(data);
            uiUedFreeUserSelWorkArea(data);
            uiFreeToolTip(data);
            qdlib_MemFree(data->printerName);
            qdlib_MemFree(data);
        }
        qdlib_MemFree(registryRoot);
        if (kwzData != nullptr)
            GlobalFree(kwzData);
        if (printerInfo != nullptr)
            GlobalFree(printerInfo);
        if (printerData != nullptr)
            GlobalFree(printerData);
        dmDeleteTVKDEVMODE(record);
        if (ddd != nullptr)
            cddd_Close(ddd);
    }
};

// The width and length of each user-defined size from the form of its default name, in
// tenths of a millimetre (the forms hold thousandths).
bool l_userSizesFromForms(HANDLE hPrinter, PrinterData* printerData) {
    for (WORD i = 0; i < kUserSizeSlots; ++i) {
        WCHAR name[kFormNameChars] = {};
        if (!qdLib_GetUsrDefPap_DefaultName(i, name, kFormNameChars))
            return false;
        DWORD width = kMissingFormWidth, length = kMissingFormLength;
        DWORD needed = 0;
        GetFormW(hPrinter, name, 1, nullptr, 0, &needed);
        if (needed >= sizeof(FORM_INFO_1W)) {
            auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
            if (block == nullptr)
                return false;
            if (GetFormW(hPrinter, name, 1, block, needed, &needed)) {
                const auto* form = reinterpret_cast<const FORM_INFO_1W*>(block);
                width = DWORD(form->Size.cx) / 100;
                length = DWORD(form->Size.cy) / 100;
            }
            GlobalFree(block);
        }
        if (!ddm_SetNumber(WORD(kUserWidthFirst + i), nullptr, printerData, width) ||
            !ddm_SetNumber(WORD(kUserLengthFirst + i), nullptr, printerData, length))
            return false;
    }
    return true;
}

// The default of setting 8201 when it is a flag, else 0.
DWORD l_jobMonitorDefault(Finfo* ddd) {
    DDMSLOT value = 0;
    WORD type = 0, error = 0;
    if (!cdddGetDefaultDataInfo(ddd, kJobMonitorSetting, &value, &type, &error))
        return 0;
    const DWORD flag = type == DDM_TYPE_FLAG && value != 0 ? 1 : 0;
    cdddGetDefaultDataFree(&value, type);
    return flag;
}

// The record's non-device data with its hidden-mark blob: from its document-property
// file, else from the printer data, else the defaults.
void l_loadNonDeviceData(HANDLE hPrinter, FillWork& w, WORD storageKind) {
    LPBYTE nonDev = reinterpret_cast<LPBYTE>(w.record) + NONDEVDAT_OFFSET;
    WCHAR file[MAX_PATH] = {};
    if (GetDocumentPropertyFile(w.record, file)) {
        if (uiNonDev_LoadNonDevDat(hPrinter, w.ddd, file, storageKind, nullptr, nonDev, &w.kwzData,
                                   &w.kwzSize))
            return;
    }
    // A file that cannot be read, or a name that is not the driver's own: forgotten.
    SetDocumentPropertyFile(w.record, u"");
    if (!uiNonDev_LoadNonDevDat(hPrinter, w.ddd, nullptr, storageKind, nullptr, nonDev, &w.kwzData,
                                &w.kwzSize))
        nonDev_SetDefaultData(hPrinter, nonDev);
}

} // namespace

uiLParamTbl* FillUiLParam(HANDLE hPrinter, TVKDEVMODE* input, DWORD mode) {
    FillWork w;
    w.ddd = cddd_Open(hPrinter);
    w.record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    w.printerData = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    if (w.ddd == nullptr || w.record == nullptr || w.printerData == nullptr)
        return nullptr;

    DWORD size = TVKDEVMODE_PUBLIC_SIZE; // the room of the record's public part
    BOOL made = FALSE;
    w.printerInfo = wNTc_MakeEnvironment(hPrinter, w.ddd, w.record, &size, &made);
    if (w.printerInfo == nullptr || !made)
        return nullptr;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(w.printerInfo);

    if (!pd_GetPrinterData(hPrinter, w.printerData, w.ddd) && hPrinter == nullptr)
        return nullptr;
    if (input != nullptr && !(mode & DM_USER_DEFAULT) &&
        cdmCheckData(w.ddd, DDMID_SIZE, input, w.printerData, CDM_MODE_CHECK) &&
        !cdm_ModifyDevmode(w.ddd, w.record, input, w.printerData, hPrinter, CDM_MODE_CHECK))
        return nullptr;
    AddPrinterForms(hPrinter, w.ddd);
    if (!l_userSizesFromForms(hPrinter, w.printerData))
        return nullptr;
    const DWORD monitorDefault = l_jobMonitorDefault(w.ddd);
    if (ddd_GetPrinterInfo_orderedString(w.ddd->mainContext, kRegistryRootItem, 0, &w.registryRoot) != 0)
        return nullptr;

    w.data = static_cast<uiData*>(qdlib_MemAlloc(sizeof(uiData)));
    if (w.data == nullptr)
        return nullptr;
    w.data->printerName = qdlib_WideDup(info->pPrinterName != nullptr ? info->pPrinterName : u"");
    w.data->printer = hPrinter;
    w.data->jobMonitor = hbdm_IsValid() && monitorDefault ? 1 : 0;
    uiData_RegistPortName(w.data); // 0 also when it copied the name: the copy tells
    if (w.data->printerName == nullptr || w.data->portName == nullptr || !uiUedAllocUserSelWorkArea(w.data))
        return nullptr;

    DWORD kind = 0;
    const WORD storageKind =
        ddm_GetNumber(SHEET_DOCUMENT_PROPERTY_KIND, w.record, nullptr, &kind) && kind == 1
            ? SHEET_STORAGE_FROM_FILE
            : SHEET_STORAGE_DEFAULT;
    RegFile_DeleteTmpFile();
    l_loadNonDeviceData(hPrinter, w, storageKind);

    cddd_Close(w.ddd);
    w.ddd = nullptr;
    SettingData set{w.record, w.printerData, w.kwzSize, w.kwzData};
    uiLParamTbl* table = uiLParamMakeLParamTbl(nullptr, w.data, &set, nullptr);
    if (table == nullptr)
        return nullptr;
    w.data->printerInfo30 = w.registryRoot;
    w.registryRoot = nullptr;
    w.data = nullptr; // the table's now
    return table;
}

void destroyUiLParam(uiLParamTbl* table) {
    if (table == nullptr)
        return;
    if (uiData* d = table->data) {
        if (d->ddd != nullptr)
            cddd_Close(d->ddd);
        qdlib_MemFree(d->printerName);
        qdlib_MemFree(d->pageHandles);
        qdlib_MemFree(d->printerInfo30);
        uiData_ReleasePortName(d);
        uiComAllConstCheckDestroy(&d->constCheckTexts);
        uiFreeToolTip(d);
        uiBitmapLayoutTTDelete(d);
        // What the preview pictures keep for the sheet.
        bmp_FreePreviewState(d);
        bmp_FreeLCC(d);
        uiStamp_FreeSheetState(d);
        uiData_FreeRootTabTitle(d);
        uiNonDev_FreeFaxAdrEntries(static_cast<uiFaxAdrListInfo*>(d->faxAdrList));
        uiData_FreeFaxAdrListInfo(d);
        // Left by a sheet that never reached its DESTROY (a failed INIT).
        uiUedFreeUserSelWorkArea(d);
        uiData_DestroyDrvUiDoc(d->drvUiDoc);
        qdlib_MemFree(d);
        table->data = nullptr;
    }
    uiLParamDeleteLParamTbl(&table);
}

BOOL MakeTempFileName(LPWSTR buffer) {
    if (buffer == nullptr)
        return FALSE;
    buffer[0] = 0;
    WCHAR folder[MAX_PATH + 1] = {};
    // A folder counts when its name came whole: neither 0 (failure) nor a bigger size.
    auto read = [](DWORD chars) { return chars > 0 && chars < MAX_PATH; };
    const bool found = read(GetTempPathW(MAX_PATH, folder)) || read(GetWindowsDirectoryW(folder, MAX_PATH)) ||
                       read(GetSystemDirectoryW(folder, MAX_PATH)) ||
                       read(GetCurrentDirectoryW(MAX_PATH, folder));
    // No fixed fallback name: a name every user shares would let another's file be
    // written, and the data would silently go nowhere when it is missing.
    if (!found || GetTempFileNameW(folder, REGFILE_TEMP_PREFIX, 0, buffer) == 0) {
        buffer[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL GetDocumentPropertyFile(TVKDEVMODE* devmode, LPWSTR buffer) {
    if (buffer == nullptr)
        return FALSE;
    buffer[0] = 0;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(SHEET_DOCUMENT_PROPERTY_FILE, devmode, nullptr, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return FALSE;
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    const size_t limit = size / 2 < MAX_PATH ? size / 2 : MAX_PATH - 1;
    size_t n = 0;
    for (; n < limit && text[n] != 0; ++n)
        buffer[n] = text[n];
    buffer[n] = 0;
    if (n == 0 || !_RegTempFile_IsOwnFile(buffer)) {
        buffer[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL SetDocumentPropertyFile(TVKDEVMODE* devmode, LPCWSTR path) {
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(path);
    return cdm_SetValue(SHEET_DOCUMENT_PROPERTY_FILE, devmode, nullptr, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING,
                        &slot);
}
