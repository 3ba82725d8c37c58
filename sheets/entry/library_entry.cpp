// The user-interface library's entry point DllInitialize and its exported entry points,
// each traced in and out around its worker.
#include "common/resource_service.h"
#include "common/trace_log.h"
#include "device_capabilities.h"
#include "docevents/doc_events.h"
#include "entry/document_properties.h"
#include "printer_data/system_font_list.h"
#include "printer_events.h"
#include "entry/property_sheets.h"
#include "settings/setting_access.h"

#define KAV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Rewrites the system font list file; the font enumeration's work slot lives in a
// zero-filled block for the call, and the step is skipped when it cannot be had.
void l_rewriteSystemFontList() {
    auto* slot = static_cast<UI_FONTINFO**>(GlobalAlloc(GPTR, sizeof(UI_FONTINFO*)));
    if (slot == nullptr)
        return;
    SetSystemTrueTypeFontList(slot);
    GlobalFree(slot);
}

} // namespace

// Attach opens the trace log first and detach closes it last, so that both are traced.
// No step's failure is reported: what needs a missing part fails later on its own.
KAV_EXPORT BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        Logout_OpenFile();
        Logout_InDDIFunctionTraceLog(u"DllInitialize_ATTACH");
        resource_startToUse(hModule, nullptr);
        ddm_AccessInit(hModule);
        l_rewriteSystemFontList();
        Logout_OutDDIFunctionTraceLog(u"DllInitialize_ATTACH");
    } else if (reason == DLL_PROCESS_DETACH) {
        Logout_InDDIFunctionTraceLog(u"DllInitialize_DETACH");
        resource_finishToUse();
        ddm_AccessEnd();
        Logout_OutDDIFunctionTraceLog(u"DllInitialize_DETACH");
        Logout_CloseFile();
    }
    return TRUE;
}

KAV_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
    Logout_InDDIFunctionTraceLog(u"DevQueryPrintEx");
    const BOOL result = DDI_DevQueryPrintEx(pDQPInfo);
    Logout_OutDDIFunctionTraceLog(u"DevQueryPrintEx RetValue = %d", result);
    return result;
}

KAV_EXPORT BOOL DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                              DEVMODEW* pdmOutput, DEVMODEW* pdmInput) {
    Logout_InDDIFunctionTraceLog(u"DrvAdvancedDocumentProperties");
    const LONG r = DDI_DrvAdvancedDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput);
    Logout_OutDDIFunctionTraceLog(u"DrvAdvancedDocumentProperties RetValue = %ld", r);
    return r > 0;
}

KAV_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded,
                                  DWORD fMode) {
    Logout_InDDIFunctionTraceLog(u"DrvConvertDevMode");
    const BOOL result = DDI_DrvConvertDevMode(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
    Logout_OutDDIFunctionTraceLog(u"DrvConvertDevMode RetValue = %d", result);
    return result;
}

KAV_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, LPVOID pvOutput,
                                       DEVMODEW* pDevMode) {
    Logout_InDDIFunctionTraceLog(u"DrvDeviceCapabilities");
    const DWORD result = DDI_DrvDeviceCapabilities(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
    Logout_OutDDIFunctionTraceLog(u"DrvDeviceCapabilities RetValue = 0x%08lX", result);
    return result;
}

KAV_EXPORT LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                      DEVMODEW* pdmInput, DWORD fMode) {
    Logout_InDDIFunctionTraceLog(u"DrvDocumentProperties");
    const LONG result = DDI_DrvDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
    Logout_OutDDIFunctionTraceLog(u"DrvDocumentProperties RetValue = %ld", result);
    return result;
}

KAV_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
    Logout_InDDIFunctionTraceLog(u"DrvPrinterEvent");
    const BOOL result = DDI_DrvPrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
    Logout_OutDDIFunctionTraceLog(u"DrvPrinterEvent");
    return result;
}

KAV_EXPORT BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
    Logout_InDDIFunctionTraceLog(u"DrvUpgradePrinter");
    const BOOL result = DDI_DrvUpgradePrinter(Level, pDriverUpgradeInfo);
    Logout_OutDDIFunctionTraceLog(u"DrvUpgradePrinter RetValue = %d", result);
    return result;
}

// A null printer handle fails before the exit line is written.
KAV_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                PVOID pvOut) {
    Logout_InDDIFunctionTraceLog(u"DrvDocumentEvent");
    if (hPrinter == nullptr)
        return -1;
    const int result = DDI_DrvDocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
    Logout_OutDDIFunctionTraceLog(u"DrvDocumentEvent RetValue = %d", result);
    return result;
}

// The sheet functions carry their own trace lines: the common property-sheet interface
// calls them directly, once for each reason.
KAV_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return DDI_DrvDocumentPropertySheets(pPSUIInfo, lParam);
}

KAV_EXPORT LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return DDI_DrvDevicePropertySheets(pPSUIInfo, lParam);
}

// TRUE when the printer sheet ended with a nonzero result.
KAV_EXPORT BOOL PrinterProperties(HWND hwnd, HANDLE hPrinter) {
    Logout_InDDIFunctionTraceLog(u"PrinterProperties");
    const DWORD result = DDI_PrinterProperties(hwnd, hPrinter);
    Logout_OutDDIFunctionTraceLog(u"PrinterProperties RetValue = %d", result);
    return result != 0;
}
