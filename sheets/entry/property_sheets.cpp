// The property-sheet entry points: the sheet functions of the document and printer
// sheets, their shared handler, what OK writes back, and the entries that start the
// common property-sheet interface themselves.
#include "entry/property_sheets.h"

#include <cstring>

#include "common/resource_service.h"
#include "common/trace_log.h"
#include "ddd/printer_description.h"
#include "entry/document_properties.h"
#include "framework/ui_data.h"
#include "framework/ui_favorites_work.h"
#include "framework/ui_tables.h"
#include "framework/ui_tool_tips.h"
#include "printer_data/current_user.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/user_temp_files.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "settings_record.h"
#include "entry/non_device_sheet.h"
#include "entry/sheet_data.h"

namespace {

// The part of the settings record an application gets.
constexpr size_t kOutputBytes = TVKDEVMODE_PUBLIC_SIZE;
constexpr WORD kPrinterDataVersion = DDMID_PD_DRIVERVERSION; // 8203
constexpr WORD kHeaderFlags = PSUIHDRF_PROPTITLE | PSUIHDRF_NOAPPLYNOW;

uiLParamTbl* l_table(PPROPSHEETUI_INFO info) {
    return reinterpret_cast<uiLParamTbl*>(info->UserData);
}

// The sheet's data of a failed INIT, with whatever INIT had added to it.
LONG l_initFailed(uiLParamTbl* table) {
    destroyUiLParam(table);
    return -1;
}

// Step 8 of INIT: each page made with the sheet's table and handed to the sheet in
// order. False at the first page that gets no handle; a page the sheet did not take is
// destroyed here, those it took are the sheet's.
bool l_addPages(PPROPSHEETUI_INFO info, uiData* data, uiLParamTbl* table, PROPSHEETPAGEW* pages, DWORD count,
                LPFNPSPCALLBACKW pageCallback) {
    for (DWORD i = 0; i < count; ++i) {
        PROPSHEETPAGEW& p = pages[i];
        p.dwSize = sizeof p;
        p.dwFlags |= PSP_USECALLBACK;
        p.hInstance = resource_get_hInstance();
        p.lParam = reinterpret_cast<LPARAM>(table);
        p.pfnCallback = pageCallback;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&p);
        const LONG_PTR handle = page != nullptr
                                    ? info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                            reinterpret_cast<LPARAM>(page), 0)
                                    : 0;
        if (handle == 0) {
            if (page != nullptr)
                DestroyPropertySheetPage(page);
            return false;
        }
        data->pageHandles[i] = handle;
    }
    return true;
}

LONG l_init(int kind, PPROPSHEETUI_INFO info, LPVOID header, LPFNPSPCALLBACKW pageCallback) {
    if (info->pfnComPropSheet == nullptr)
        return -1;
    HANDLE printer = nullptr;
    TVKDEVMODE* input = nullptr;
    DWORD mode = 0;
    WORD sheetKind = UI_SHEET_KIND_PRINTER;
    DWORD permission = 1;
    if (kind == SHEET_DOCUMENT) {
        const auto* h = static_cast<const DOCUMENTPROPERTYHEADER*>(header);
        printer = h->hPrinter;
        input = reinterpret_cast<TVKDEVMODE*>(h->pdmIn);
        mode = h->fMode;
        sheetKind = (mode & DM_USER_DEFAULT) ? UI_SHEET_KIND_DEFAULT_DOC : UI_SHEET_KIND_APP_DOC;
        permission = (mode & DM_NOPERMISSION) ? 0 : 1;
    } else {
        const auto* h = static_cast<const DEVICEPROPERTYHEADER*>(header);
        printer = h->hPrinter;
        permission = (h->Flags & DPS_NOPERMISSION) ? 0 : 1;
    }

    uiLParamTbl* table = FillUiLParam(printer, input, mode);
    if (table == nullptr)
        return -1;
    uiData* data = table->data;
    if (const WORD report = CheckRegistryData(printer, resource_get_hInstance(), PD_CHECK_SPL_NAME, nullptr))
        ValidateRegistryData(printer, report);
    // The description stays open for the life of the sheet.
    if (data->ddd == nullptr && (data->ddd = cddd_Open(printer)) == nullptr)
        return l_initFailed(table);
    data->pfnComPropSheet = info->pfnComPropSheet;
    data->hComPropSheet = info->hComPropSheet;
    data->sheetKind = sheetKind;
    data->permission = permission;
    if (!uiData_InitDDDCapabilities(data, data->ddd->mainContext))
        return l_initFailed(table);
    uiData_InitDefaultUnit(data);
    uiData_InitAllConstCheckDone(data);
    uiData_InitEnableAltRWC(data, data->ddd->mainContext);

    DWORD count = 0, pageCount = 0;
    const uiWndInfo** windows = uiTabDef_AllocWndInfoTbl(kind, data, &count, 0);
    PROPSHEETPAGEW* pages = nullptr;
    if (windows == nullptr || !uiTabDef_MakeWndInfoTbl(kind, data, windows, 0) ||
        (pages = ui_PropSheetInit(windows, data, count, &pageCount)) == nullptr ||
        (data->pageHandles = static_cast<LONG_PTR*>(qdlib_MemAlloc(sizeof(LONG_PTR) * (pageCount + 1)))) ==
            nullptr) {
        ui_PropSheetDelete(pages);
        delete[] windows;
        return l_initFailed(table);
    }
    const bool added = l_addPages(info, data, table, pages, pageCount, pageCallback);
    ui_PropSheetDelete(pages);
    uiData_SetHelpFileName(nullptr, data);
    data->drvUiDoc = uiData_CreateDrvUiDoc(windows, count);
    delete[] windows;
    if (data->drvUiDoc == nullptr)
        return l_initFailed(table);
    // Also when a page got no handle: the pages the sheet took hold the table, and the
    // sheet's DESTROY, which follows in every case, frees it.
    info->UserData = reinterpret_cast<ULONG_PTR>(table);
    info->Result = 0;
    return added ? 1 : -1;
}

LONG l_infoHeader(LPARAM lParam, int kind, LPVOID header, const uiLParamTbl* table) {
    auto* out = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
    if (out == nullptr)
        return -1;
    out->Flags = kHeaderFlags;
    out->hInst = resource_get_hInstance();
    out->IconID = SHEET_HEADER_ICON;
    out->pTitle = kind == SHEET_DOCUMENT ? static_cast<const DOCUMENTPROPERTYHEADER*>(header)->pszPrinterName
                                         : static_cast<const DEVICEPROPERTYHEADER*>(header)->pszPrinterName;
    // The printer's own sheet is opened by its handle alone (PrinterProperties names no
    // printer): the title names the printer the sheet was made for.
    if ((out->pTitle == nullptr || out->pTitle[0] == 0) && table->data != nullptr)
        out->pTitle = table->data->printerName;
    return 1;
}

LONG l_destroy(PPROPSHEETUI_INFO info, uiLParamTbl* table) {
    if (uiData* data = table->data) {
        uiUedCloseUserSel(data, table->current.devmode, data->applied);
        uiData_DestroyDrvUiDoc(data->drvUiDoc);
        data->drvUiDoc = nullptr;
        uiFreeToolTip(data);
    }
    destroyUiLParam(table);
    info->UserData = 0;
    return 1;
}

// OK on a document sheet with DM_UPDATE or DM_COPY, steps 2 to 8: the current record to
// the application's output, its non-device data stored. 1 done, -1 failure.
LONG l_writeDocument(uiLParamTbl* table, const DOCUMENTPROPERTYHEADER* header) {
    TVKDEVMODE* current = table->current.devmode;
    uiData* data = table->data;
    std::memcpy(header->pdmOut, current, kOutputBytes);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinter(header->hPrinter, 2));
    if (info == nullptr)
        return -1;
    const bool userDefault = (header->fMode & DM_USER_DEFAULT) != 0;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW allAccess{nullptr, nullptr, PRINTER_ALL_ACCESS};
    const BOOL opened = OpenPrinterW(info->pPrinterName, &printer, userDefault ? &allAccess : nullptr);
    qdlib_MemFree(info);
    if (!opened)
        return -1;

    WCHAR file[MAX_PATH] = {};
    WORD storageKind = SHEET_STORAGE_DEFAULT;
    if (!userDefault) {
        // Only a file the driver made itself is written again; any other name that came
        // with the application's record is replaced by a new file.
        if (!GetDocumentPropertyFile(current, file)) {
            const bool named = MakeTempFileName(file);
            if (!named || !SetDocumentPropertyFile(current, file)) {
                if (named)
                    DeleteFileW(file);
                Logout_OutputString(u"No document-property file could be made in the temporary folder; "
                                    u"the settings were not saved.");
                ClosePrinter(printer);
                return -1;
            }
        }
        storageKind = SHEET_STORAGE_FILE;
    } else {
        SetDocumentPropertyFile(current, u"");
    }
    ddm_SetNumber(SHEET_DOCUMENT_PROPERTY_KIND, current, nullptr, userDefault ? 0 : 1);

    // Neither result is checked: the record is the application's all the same.
    uiNonDev_SaveNonDevDat(printer, data->ddd, userDefault ? nullptr : file, storageKind, nullptr,
                           reinterpret_cast<LPBYTE>(current) + NONDEVDAT_OFFSET, table->current.kwzData,
                           table->current.kwzSize);
    if (!userDefault)
        RegFile_SetTmpFile(table->parent, file, 2);
    UserSettingInfo user{};
    if (GetCurrentUserSettingInfo(printer, data->ddd, table->current.printerData, &user))
        SaveCurrentUserSettingInfo(printer, data->ddd, &user, CU_PART_DOCUMENT);
    ClosePrinter(printer);
    std::memcpy(header->pdmOut, current, kOutputBytes);
    return 1;
}

LONG l_documentResult(PPROPSHEETUI_INFO info, const SETRESULT_INFO* result,
                      const DOCUMENTPROPERTYHEADER* header) {
    uiLParamTbl* table = l_table(info);
    if (table == nullptr || table->data == nullptr || result == nullptr)
        return -1;
    if (result->Result == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY))) {
        // Without an output the sheet's data stay for DESTROY: the pages still hold them
        // while the sheet runs.
        if (header->pdmOut == nullptr)
            return -1;
        if (l_writeDocument(table, header) != 1)
            return -1;
    }
    info->Result = ULONG_PTR(result->Result);
    return 1;
}

} // namespace

LONG CommonPropSheetProc(int kind, PPROPSHEETUI_INFO info, LPARAM lParam, LPVOID header,
                         LPFNPSPCALLBACKW pageCallback) {
    if (info == nullptr || header == nullptr)
        return -1;
    if (info->Reason == PROPSHEETUI_REASON_INIT)
        return l_init(kind, info, header, pageCallback);
    uiLParamTbl* table = l_table(info);
    if (table == nullptr)
        return -1;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_GET_INFO_HEADER:
            return l_infoHeader(lParam, kind, header, table);
        case PROPSHEETUI_REASON_DESTROY:
            return l_destroy(info, table);
        case PROPSHEETUI_REASON_SET_RESULT:
            return 0;
    }
    return -1;
}

UINT CALLBACK PrnPropSheetPageProc(HWND, UINT, PROPSHEETPAGEW*) {
    return 1;
}

BOOL ntif_updateDeviceProperty(uiLParamTbl* table) {
    if (table == nullptr || table->data == nullptr)
        return FALSE;
    uiData* data = table->data;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinter(data->printer, 2));
    if (info == nullptr)
        return TRUE;
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW allAccess{nullptr, nullptr, PRINTER_ALL_ACCESS};
    const bool own = OpenPrinterW(info->pPrinterName, &printer, &allAccess) != FALSE;
    qdlib_MemFree(info);
    if (!own)
        printer = data->printer;

    // A newer driver's printer data (a higher version word) stay as they are.
    bool newer = false;
    DWORD size = 0;
    if (qdGetPrinterDataFromRegistry(printer, PD_KIND_PRINTER_DATA, nullptr, &size) && size != 0) {
        // Never smaller than a whole record, so that the version is read inside the block.
        auto* stored =
            static_cast<LPBYTE>(GlobalAlloc(GPTR, size < PRINTERDATA_SIZE ? PRINTERDATA_SIZE : size));
        DWORD read = size;
        DWORD storedVersion = 0, currentVersion = 0;
        if (stored != nullptr && qdGetPrinterDataFromRegistry(printer, PD_KIND_PRINTER_DATA, stored, &read) &&
            ddm_GetNumber(kPrinterDataVersion, nullptr, reinterpret_cast<PrinterData*>(stored),
                          &storedVersion) &&
            ddm_GetNumber(kPrinterDataVersion, nullptr, table->current.printerData, &currentVersion))
            newer = WORD(storedVersion) > WORD(currentVersion);
        if (stored != nullptr)
            GlobalFree(stored);
    }
    if (!newer)
        pd_SetPrinterData(printer, table->current.printerData, data->ddd, data->permission);
    if (own)
        ClosePrinter(printer);
    return TRUE;
}

LONG DDI_DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    Logout_InDDIFunctionTraceLog(u"DrvDocumentPropertySheets");
    LONG result = -1;
    if (pPSUIInfo == nullptr) {
        if (lParam != 0)
            result = SimpleDocumentProperties(reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam));
    } else if (pPSUIInfo->lParamInit != 0) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pPSUIInfo->lParamInit);
        result = CommonPropSheetProc(SHEET_DOCUMENT, pPSUIInfo, lParam, header, PrnPropSheetPageProc);
        if (result == 0 && pPSUIInfo->Reason == PROPSHEETUI_REASON_SET_RESULT)
            result = l_documentResult(pPSUIInfo, reinterpret_cast<const SETRESULT_INFO*>(lParam), header);
    }
    Logout_OutDDIFunctionTraceLog(u"DrvDocumentPropertySheets RetValue = %ld", result);
    return result;
}

LONG DDI_DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    Logout_InDDIFunctionTraceLog(u"DrvDevicePropertySheets");
    LONG result = -1;
    if (pPSUIInfo != nullptr && pPSUIInfo->lParamInit != 0) {
        auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(pPSUIInfo->lParamInit);
        result = CommonPropSheetProc(SHEET_PRINTER, pPSUIInfo, lParam, header, PrnPropSheetPageProc);
        if (result == 0 && pPSUIInfo->Reason == PROPSHEETUI_REASON_SET_RESULT) {
            // Written whatever the sheet's result: after Cancel the current set is the
            // restored one.
            const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            result = -1;
            if (set != nullptr && ntif_updateDeviceProperty(l_table(pPSUIInfo))) {
                pPSUIInfo->Result = ULONG_PTR(set->Result);
                result = 1;
            }
        }
    }
    Logout_OutDDIFunctionTraceLog(u"DrvDevicePropertySheets RetValue = %ld", result);
    return result;
}

DWORD DDI_PrinterProperties(HWND hwnd, HANDLE hPrinter) {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Flags = 0;
    header.hPrinter = hPrinter;
    header.pszPrinterName = nullptr;
    // A user who may not write the printer's data gets the sheet read-only.
    WCHAR name[] = u"Permission";
    DWORD one = 1;
    if (SetPrinterDataW(hPrinter, name, REG_DWORD, reinterpret_cast<LPBYTE>(&one), sizeof one) !=
        ERROR_SUCCESS)
        header.Flags |= DPS_NOPERMISSION;
    DWORD result = 0;
    CallCompstui(hwnd, DDI_DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    return result;
}

LONG PsDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                          DEVMODEW* pdmInput, DWORD fMode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Reserved = 0;
    header.hPrinter = hPrinter;
    header.pszPrinterName = pDeviceName;
    header.pdmIn = pdmInput;
    header.pdmOut = pdmOutput;
    header.cbOut = 0;
    header.fMode = fMode;
    if (!(fMode & DM_PROMPT))
        return SimpleDocumentProperties(&header);
    DWORD result = 0;
    if (CallCompstui(hwnd, DDI_DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return -1;
    return LONG(result);
}

LONG CallCompstui(HWND hwnd, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
    HMODULE library = LoadLibraryW(u"compstui.dll");
    if (library == nullptr)
        return -1;
    auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void*>(GetProcAddress(library, "CommonPropertySheetUIW")));
    LONG result = -1;
    if (entry != nullptr)
        result = entry(hwnd, pfnPropSheetUI, lParam, pResult);
    FreeLibrary(library);
    return result;
}
