// An application's questions about what a printer offers (papers, bins, resolutions,
// copies, duplex, record sizes), answered by the printer's configuration library.
#pragma once

#include "winapi/base.h"

struct DEVMODEW;

// ---- Capabilities of DeviceCapabilitiesW and of a driver's DrvDeviceCapabilities ----
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

// Characters of one entry of DC_PAPERNAMES and of DC_BINNAMES (no terminator when a name
// fills its field).
#define DC_PAPERNAME_CHARS 64
#define DC_BINNAME_CHARS 24

// Bits of the DC_TRUETYPE answer.
#define DCTT_BITMAP 0x0001
#define DCTT_DOWNLOAD 0x0002
#define DCTT_SUBDEV 0x0004
#define DCTT_DOWNLOAD_OUTLINE 0x0008

// Paper bins (dmDefaultSource values); drivers' own bins start at DMBIN_USER.
#define DMBIN_FIRST 1
#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
#define DMBIN_LAST 15
#define DMBIN_USER 256

// The configuration library's entry point, looked up by this name.
typedef DWORD(WINAPI* PFN_DrvDeviceCapabilities)(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap,
                                                 LPVOID pvOutput, DEVMODEW* pDevMode);

// Opens the printer pDevice, asks its configuration library's DrvDeviceCapabilities
// (with pDevMode as the application's record, NULL for the printer's default) and closes
// the printer again; the port is not read. The driver's answer: a count of entries
// written to pOutput (a NULL output asks only the count) or a value, -1 when the driver
// has none. -1 with ERROR_INVALID_PARAMETER for a NULL device, ERROR_INVALID_PRINTER_NAME
// for a printer that does not exist, and ERROR_UNKNOWN_PRINTER_DRIVER when the driver has
// no configuration library, it does not load or lacks the entry point.
KAVPLAT_API int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                           const DEVMODEW* pDevMode);
