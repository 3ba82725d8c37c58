// The device configuration query: the printer is asked, through the device configuration
// library named by the description file, for its options, memory, firmware, trays with
// their papers and its network address; the answers become setting values.
#pragma once

#include "winapi/windows.h"

struct Finfo;

// One setting value that the query hands on. In memory only: value holds the number, or
// for strings (type 6) the address of a UTF-16 text owned by the list.
struct AdcItem {
    WORD settingId;  // 0: unused entry
    WORD valueType;  // setting value type (3 u16, 6 string, ...)
    DWORD valueSize; // bytes; strings: characters x 2 + 2
    ULONG_PTR value;
};

// The query's result, in zeroed global memory; AdcCtl_DelInfo frees it.
struct AdcInfo {
    AdcItem network; // {8209, 6, size, address text}
    WORD conditionCount;
    AdcItem* conditions; // query records of list kind 3
    WORD trayCount;
    AdcItem* trays; // ADC_TRAY_ITEMS per reported tray
    WORD settingCount;
    AdcItem* settings; // all other query records
};

// A user-defined paper size of the printer: id and size in 0.1 mm.
struct AdcUserSize {
    WORD paperId;
    WORD width;
    WORD length;
};

#define ADC_NETWORK_SETTING 8209
#define ADC_TRAY_ITEMS 6
#define ADC_TEXT_CHARS 256
// Modes of a device.
#define ADC_MODE_INFORMATION 1
#define ADC_MODE_ADDRESS 2

// 1 with the result in *info; 0 on failure (nothing returned, partial lists freed).
int AdcCtl_GetInfo(HWND owner, Finfo* ddd, LPCWSTR port, LPCWSTR model, WORD userSizeCount,
                   const AdcUserSize* userSizes, AdcInfo** info);
// 1 with the printer's network address in address (ADC_TEXT_CHARS characters), else 0.
int AdcCtl_GetDeviceIPAddress(HWND owner, Finfo* ddd, LPCWSTR port, LPCWSTR model, LPCWSTR tryAddress,
                              LPWSTR address);
// Frees the lists (with their strings) and the block: 1, 0 for none.
int AdcCtl_DelInfo(AdcInfo* info);

// ---- The library's calls, through stubs of the same names ----
// Each stub loads the library, calls its export and frees it again. Missing library or
// export: QDZADC_OpenDevice answers 0 (no device), QDZADC_CloseDevice 1, the others 1
// (error). All but QDZADC_OpenDevice answer 0 for success.
typedef ULONG_PTR QDZADC_DEVICE;

// Fixes the library's path for the queries that follow: 1, 0 for none or too long.
BOOL QDZADC_StubInit(LPCSTR path);
QDZADC_DEVICE QDZADC_OpenDevice(LPCSTR configuration1, LPCSTR configuration2, DWORD reserved);
int QDZADC_CloseDevice(QDZADC_DEVICE device);
int QDZADC_SelectDevice(QDZADC_DEVICE device, HWND owner, LPCSTR port, LPCSTR model, LPCSTR printerInfo);
int QDZADC_SetAttribute(QDZADC_DEVICE device, LPCSTR name, LPCVOID value);
int QDZADC_GetValueBoolean(QDZADC_DEVICE device, LPCSTR name, DWORD index, BOOL* value);
int QDZADC_GetValueInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, LONG* value);
int QDZADC_GetValueUInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, DWORD* value);
// value: room for ADC_TEXT_CHARS bytes.
int QDZADC_GetValueString(QDZADC_DEVICE device, LPCSTR name, DWORD index, LPSTR value);

// The kernel32 entry points the stubs load through: 1 when all three were found.
BOOL startupStub();
// Test only: the stubs' process-wide state as a fresh process has it.
void QDZADC_ResetStubForTest();

// The firmware version of three numbers.
inline DWORD adc_FirmwareVersion(DWORD a, DWORD b, DWORD c) {
    return (a * 256 + b) * 256 + c;
}
