// A driver's configuration library for the spooler's tests: each call of an entry
// appends a line with its arguments to the file named by $KAV_CONFIG_LOG, the entry
// point included (so a test sees every load and free). DrvConvertDevMode makes a
// default record of the printer; DevQueryPrintEx refuses a job with the text of
// $KAV_CONFIG_REFUSE when that is set. Built with KAV_CONFIG_DOUBLE_BARE it exports
// none of the entries.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavplat_text.h"
#include "winapi/gdi_records.h"
#include "winapi/modules.h"
#include "winapi/printer_driver.h"
#include "winapi/spooler.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

void log(const std::string& line) {
    const char* file = std::getenv("KAV_CONFIG_LOG");
    if (file == nullptr)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

[[maybe_unused]] std::string text(LPCWSTR s) {
    return s ? kavplat::to_utf8(s) : std::string("null");
}

// A record: its device name and the size of its private part.
[[maybe_unused]] std::string record(const DEVMODEW* dm) {
    if (dm == nullptr)
        return "null";
    std::u16string name(dm->dmDeviceName, CCHDEVICENAME);
    name.resize(std::u16string_view(name).find(u'\0') == std::u16string::npos ? name.size()
                                                                              : name.find(u'\0'));
    return kavplat::to_utf8(name) + "+" + std::to_string(dm->dmDriverExtra);
}

// The printer a handle opens, as the spooler names it; "none" when it opens none.
[[maybe_unused]] std::string printer_of(HANDLE h) {
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    if (needed == 0)
        return "none";
    std::string bytes(needed, '\0');
    if (!GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(bytes.data()), needed, &needed))
        return "none";
    PRINTER_INFO_2W info;
    std::memcpy(&info, bytes.data(), sizeof info);
    return text(info.pPrinterName);
}

[[maybe_unused]] constexpr WORD kDriverExtra = 16;

} // namespace

DOUBLE_API BOOL DllInitialize(HINSTANCE, DWORD reason, LPVOID) {
    log(reason == DLL_PROCESS_ATTACH ? "attach" : "detach");
    return TRUE;
}

#ifndef KAV_CONFIG_DOUBLE_BARE

namespace {

// The driver's default record: the printer's name as its device, A4, and a private
// part of kDriverExtra bytes 0xD0, 0xD1, ...; the size protocol of DrvConvertDevMode.
BOOL default_record(LPWSTR pPrinterName, DEVMODEW* pdmOut, LONG* pcbNeeded) {
    const LONG size = LONG(sizeof(DEVMODEW) + kDriverExtra);
    if (pdmOut == nullptr || *pcbNeeded < size) {
        *pcbNeeded = size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(pdmOut, 0, size_t(size));
    std::u16string name = pPrinterName ? pPrinterName : u"";
    name.resize(std::min<size_t>(name.size(), CCHDEVICENAME - 1));
    std::memcpy(pdmOut->dmDeviceName, name.data(), name.size() * sizeof(WCHAR));
    pdmOut->dmSpecVersion = 0x0401;
    pdmOut->dmSize = sizeof(DEVMODEW);
    pdmOut->dmDriverExtra = kDriverExtra;
    pdmOut->dmFields = DM_PAPERSIZE;
    pdmOut->dmPaperSize = 9; // A4
    auto* extra = reinterpret_cast<BYTE*>(pdmOut) + sizeof(DEVMODEW);
    for (WORD i = 0; i < kDriverExtra; ++i)
        extra[i] = BYTE(0xD0 + i);
    *pcbNeeded = size;
    return TRUE;
}

} // namespace

DOUBLE_API BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut,
                                         LONG* pcbNeeded, DWORD fMode) {
    log("DrvConvertDevMode printer=" + text(pPrinterName) + " in=" + record(pdmIn) +
        " out=" + (pdmOut ? "buffer" : "null") + " size=" + std::to_string(pcbNeeded ? *pcbNeeded : -1) +
        " mode=" + std::to_string(fMode));
    if (pcbNeeded == nullptr || fMode != CDM_DRIVER_DEFAULT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return default_record(pPrinterName, pdmOut, pcbNeeded);
}

DOUBLE_API BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
    log("DrvPrinterEvent printer=" + text(pPrinterName) + " event=" + std::to_string(DriverEvent) +
        " flags=" + std::to_string(Flags) + " lparam=" + std::to_string(lParam));
    return TRUE;
}

DOUBLE_API BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
    std::string line = "DrvUpgradePrinter level=" + std::to_string(Level);
    if (Level == 1 && pDriverUpgradeInfo != nullptr) {
        const auto* info = reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(pDriverUpgradeInfo);
        line += " printer=" + text(info->pPrinterName) + " old=" + text(info->pOldDriverDirectory);
    }
    log(line);
    return TRUE;
}

// Answers the size of its record for fMode 0, else copies its default record out.
DOUBLE_API LONG WINAPI DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                             DEVMODEW* pdmOutput, DEVMODEW* pdmInput, DWORD fMode) {
    char handles[64];
    std::snprintf(handles, sizeof handles, "hwnd=%p handle=%p", static_cast<void*>(hwnd), hPrinter);
    log(std::string("DrvDocumentProperties ") + handles + " printer=" + printer_of(hPrinter) +
        " device=" + text(pDeviceName) + " out=" + (pdmOutput ? "buffer" : "null") +
        " in=" + record(pdmInput) + " mode=" + std::to_string(fMode));
    LONG size = LONG(sizeof(DEVMODEW) + kDriverExtra);
    if (fMode == 0 || pdmOutput == nullptr)
        return size;
    if (!default_record(pDeviceName, pdmOutput, &size))
        return -1;
    SetLastError(ERROR_SUCCESS);
    return 1; // IDOK
}

DOUBLE_API BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
    log("DevQueryPrintEx size=" + std::to_string(pDQPInfo->cbSize) +
        " level=" + std::to_string(pDQPInfo->Level) + " printer=" + printer_of(pDQPInfo->hPrinter) +
        " devmode=" + record(pDQPInfo->pDevMode) + " text=" + (pDQPInfo->pszErrorStr ? "buffer" : "null") +
        " chars=" + std::to_string(pDQPInfo->cchErrorStr));
    const char* refuse = std::getenv("KAV_CONFIG_REFUSE");
    if (refuse == nullptr)
        return TRUE;
    const std::u16string why = kavplat::from_utf8(refuse);
    pDQPInfo->cchNeeded = DWORD(why.size() + 1);
    if (pDQPInfo->pszErrorStr != nullptr && pDQPInfo->cchErrorStr > why.size()) {
        std::memcpy(pDQPInfo->pszErrorStr, why.c_str(), (why.size() + 1) * sizeof(WCHAR));
    }
    return FALSE;
}

// Answers ten times the capability; a given output gets the WORD 0x1234.
DOUBLE_API DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap,
                                              LPVOID pvOutput, DEVMODEW* pDevMode) {
    log("DrvDeviceCapabilities printer=" + printer_of(hPrinter) + " device=" + text(pDeviceName) +
        " capability=" + std::to_string(iDevCap) + " out=" + (pvOutput ? "buffer" : "null") +
        " devmode=" + record(pDevMode));
    if (pvOutput != nullptr) {
        const WORD mark = 0x1234;
        std::memcpy(pvOutput, &mark, sizeof mark);
    }
    return DWORD(iDevCap) * 10;
}

#else

DOUBLE_API int KavConfigDoubleBare(void) {
    return 0;
}

#endif
