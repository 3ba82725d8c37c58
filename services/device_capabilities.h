// Device capabilities: the answers an application gets about the papers, sizes, bins,
// resolutions, copies, duplex and record sizes of the printer, computed from the device
// description, a settings record built for the call and the printer data, so that they
// match what the property sheets offer.
#pragma once

#include "ddd/printer_description.h"
#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

// Readiness bits: which inputs of the answers could be built.
#define DEVCAPS_DDD_OPEN 0x0001     // the description handle is open
#define DEVCAPS_RECORD_READY 0x0002 // the settings record is built and merged
#define DEVCAPS_PRINTER_DATA 0x0004 // the printer data is read (always with the record)
#define DEVCAPS_ALL_READY 0x0007

// Resource string of a user-defined paper's name: a format filled with the slot's name,
// the width and the length in whole millimetres.
#define DEVCAPS_USER_PAPER_NAME_STRING 5174

// The worker of the export (without its trace lines): opens the description, builds the
// printer's default record with the caller's record (NULL for none) merged into it and
// reads the printer data, answers through DeviceCapabilitiesCom and frees everything.
// The device name is not read. Never fails by itself: what cannot be built only clears
// readiness bits.
DWORD DDI_DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, LPVOID pvOutput,
                                DEVMODEW* pDevMode);

// The answer of the capability's handler, -1 (0xFFFFFFFF) when the capability has none.
// Lists are written to output only when it is not NULL, and then exactly as many entries
// as the answer counts (a NULL output gives the same count).
DWORD DeviceCapabilitiesCom(HANDLE hPrinter, WORD capability, LPVOID output, WORD readiness,
                            TVKDEVMODE* devmode, PrinterData* printerData, Finfo* handle);
