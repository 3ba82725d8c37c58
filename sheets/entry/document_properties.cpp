// Settings records without a sheet.
#include "entry/document_properties.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "printer_data/printer_data_store.h"
#include "entry/property_sheets.h"
#include "qdlib/system_helpers.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade.h"
#include "settings_record.h"

namespace {

// Set to 1 after the first successful SimpleDocumentProperties has run the registry
// check; never reset. A race between threads can at most run the check twice.
DWORD bCheckedReg = 0;

// Setting 1341: hand an application that cannot take the private part the public
// record alone.
constexpr WORD kPublicRecordOnlySetting = 1341;

constexpr DWORD kRecordSize = TVKDEVMODE_PUBLIC_SIZE;
constexpr DWORD kPublicSize = TVK_DM_SIZE;

BOOL l_flagSet(WORD id, TVKDEVMODE* record) {
    DWORD value = 0;
    return ddm_GetNumber(id, record, nullptr, &value) && value != 0;
}

// How many bytes of the record go to the output: the public part alone when setting
// 1341 asks for it and the output cannot hold more, or, where its size cannot be told,
// when the application handed in a bare public record.
DWORD l_bytesToCopy(TVKDEVMODE* record, DEVMODEW* output, DEVMODEW* input, Finfo* handle) {
    if (!l_flagSet(kPublicRecordOnlySetting, record))
        return kRecordSize;
    const SIZE_T outputSize = qdLib_GetGlobalSize(output);
    if (outputSize != 0)
        return outputSize < kRecordSize ? kPublicSize : kRecordSize;
    auto* in = reinterpret_cast<TVKDEVMODE*>(input);
    if (in == nullptr || !cdmCheckData(handle, DDMID_SPECVERSION, in, nullptr, CDM_MODE_CHECK) ||
        !cdmCheckData(handle, DDMID_SIZE, in, nullptr, CDM_MODE_CHECK))
        return kRecordSize;
    DWORD driverExtra = 0;
    ddm_GetNumber(DDMID_DRIVEREXTRA, in, nullptr, &driverExtra); // a failed read counts as 0
    return driverExtra == 0 ? kPublicSize : kRecordSize;
}

// Steps 4 to 10 of SimpleDocumentProperties: 1 with the output written, or -1.
LONG l_writeRecord(PDOCUMENTPROPERTYHEADER header) {
    Finfo* handle = cddd_Open(header->hPrinter);
    if (handle == nullptr)
        return -1;
    // A whole record, so that the merge never reaches past it.
    TVKDEVMODE* record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    auto* printerData = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    LONG result = -1;
    BOOL made = FALSE;
    LPBYTE info = record != nullptr
                      ? wNTc_MakeEnvironment(header->hPrinter, handle, record, &header->cbOut, &made)
                      : nullptr;
    if (info != nullptr)
        GlobalFree(info);
    if (made && printerData != nullptr) {
        pd_GetPrinterData(header->hPrinter, printerData, handle); // a failure leaves it empty
        auto* input = reinterpret_cast<TVKDEVMODE*>(header->pdmIn);
        bool merged = true;
        if (input != nullptr && !(header->fMode & DM_USER_DEFAULT) &&
            cdmCheckData(handle, DDMID_SIZE, input, printerData, CDM_MODE_CHECK))
            merged =
                cdm_ModifyDevmode(handle, record, input, printerData, header->hPrinter, CDM_MODE_CHECK) != 0;
        if (merged) {
            const DWORD n = l_bytesToCopy(record, header->pdmOut, header->pdmIn, handle);
            std::memcpy(header->pdmOut, record, n);
            if (n != kRecordSize)
                ddm_SetNumber(DDMID_DRIVEREXTRA, reinterpret_cast<TVKDEVMODE*>(header->pdmOut), nullptr, 0);
            result = 1;
        }
    }
    if (printerData != nullptr)
        GlobalFree(printerData);
    dmDeleteTVKDEVMODE(record);
    cddd_Close(handle);
    return result;
}

// One formatter output: writes while the buffer has room, counts every character.
struct DqpOutput {
    LPWSTR buffer;
    DWORD size;
    DWORD written = 0;
    DWORD counted = 0;
    bool full = false;

    void put(WCHAR c) {
        ++counted;
        if (full || buffer == nullptr)
            return;
        if (written + 1 >= size) {
            full = true;
            return;
        }
        buffer[written++] = c;
    }
    void put(LPCWSTR text) {
        for (; text != nullptr && *text != 0; ++text)
            put(*text);
    }
    void putAscii(const char* text) {
        for (; *text != 0; ++text)
            put(WCHAR(*text));
    }
};

} // namespace

LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER pDPHdr) {
    if (pDPHdr == nullptr)
        return -1;
    pDPHdr->cbOut = kRecordSize;
    if (pDPHdr->fMode == 0 || pDPHdr->pdmOut == nullptr)
        return LONG(kRecordSize);
    if (!(pDPHdr->fMode & (DM_UPDATE | DM_COPY)))
        return -1;
    const LONG result = l_writeRecord(pDPHdr);
    if (result == 1 && bCheckedReg == 0) {
        if (const WORD report =
                CheckRegistryData(pDPHdr->hPrinter, resource_get_hInstance(), PD_CHECK_SPL_NAME, nullptr))
            ValidateRegistryData(pDPHdr->hPrinter, report);
        bCheckedReg = 1;
    }
    return result;
}

void SimpleDocumentProperties_ResetForTest() {
    bCheckedReg = 0;
}

LONG DDI_DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                               DEVMODEW* pdmInput, DWORD fMode) {
    if (fMode == 0 || pdmOutput == nullptr)
        return LONG(kRecordSize);
    const LONG r = PsDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
    if (r > 0)
        return IDOK;
    return r == 0 ? IDCANCEL : r;
}

LONG DDI_DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                       DEVMODEW* pdmInput) {
    if (pdmOutput == nullptr)
        return LONG(kRecordSize);
    return PsDocumentProperties(hwnd, hPrinter, pDeviceName, pdmOutput, pdmInput,
                                DM_ADVANCED | DM_PROMPT | DM_COPY);
}

BOOL DDI_DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded,
                           DWORD fMode) {
    if (pPrinterName == nullptr || pcbNeeded == nullptr)
        return FALSE;
    // The last error is the conversion's alone: opening and closing the printer and
    // its description leave the caller's value in place.
    const DWORD callersError = GetLastError();
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(pPrinterName, &hPrinter, nullptr))
        return FALSE;
    Finfo* handle = cddd_Open(hPrinter);
    ClosePrinter(hPrinter);
    if (handle == nullptr)
        return FALSE;
    SetLastError(callersError);
    // The size protocol works on the caller's LONG as the unsigned size it stands for.
    DWORD size = DWORD(*pcbNeeded);
    const int r = CommonConvertDevmode(pPrinterName, handle, reinterpret_cast<const TVKDEVMODE*>(pdmIn),
                                       reinterpret_cast<TVKDEVMODE*>(pdmOut), &size, WORD(fMode));
    *pcbNeeded = LONG(size);
    const DWORD conversionError = GetLastError();
    cddd_Close(handle);
    SetLastError(conversionError);
    return r != -1 && r != -2;
}

BOOL DDI_DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
    if (pDQPInfo == nullptr)
        return FALSE;
    if (pDQPInfo->pDevMode == nullptr)
        return TRUE;
    if (!wNTc_IsDevmodeOurs(reinterpret_cast<TVKDEVMODE*>(pDQPInfo->pDevMode))) {
        DQPsprintf(resource_get_hInstance(), pDQPInfo->pszErrorStr, pDQPInfo->cchErrorStr,
                   &pDQPInfo->cchNeeded, u"Invalid DEVMODE structure.");
        return FALSE;
    }
    return TRUE;
}

int DQPsprintf(HINSTANCE module, LPWSTR buffer, DWORD size, LPDWORD needed, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    DqpOutput out{buffer, size};
    for (LPCWSTR f = format; f != nullptr && *f != 0; ++f) {
        if (out.full && needed == nullptr)
            break;
        if (*f != u'%') {
            out.put(*f);
            continue;
        }
        const WCHAR directive = *++f;
        if (directive == 0)
            break;
        char number[16];
        switch (directive) {
            case u'!': {
                WCHAR text[257] = {};
                LoadStringW(module, va_arg(args, UINT), text, 257);
                out.put(text);
                break;
            }
            case u'X':
            case u'x':
            case u'u':
            case u'd': {
                // The number as "%lX", "%lx", "%lu" or "%ld" of a 32-bit value.
                const char format[] = {'%', char(directive), 0};
                const DWORD bits = va_arg(args, DWORD);
                if (directive == u'd')
                    std::snprintf(number, sizeof number, format, int(LONG(bits)));
                else
                    std::snprintf(number, sizeof number, format, unsigned(bits));
                out.putAscii(number);
                break;
            }
            case u's':
                out.put(va_arg(args, LPCWSTR));
                break;
            case u'c':
                out.put(WCHAR(va_arg(args, int)));
                break;
            default:
                out.put(directive);
                break;
        }
    }
    va_end(args);
    if (buffer != nullptr && size > 0)
        buffer[out.written] = 0;
    if (needed != nullptr)
        *needed = out.counted + 1;
    return int(out.written);
}
