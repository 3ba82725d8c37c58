// Settings merge, check and comparison.
//
// An application's settings record may come from another printer, another driver or an
// older version. cdm_IsDevmode decides whether a record is the driver's own,
// cdmCheckData checks single values against the model, cdm_ModifyDevmode merges an
// application's record into the driver's current one field by field, and
// ddm_CompFavoriteDevmode compares two records setting by setting.
//
// Records handed in from outside are read only within their own dmSize + dmDriverExtra
// bytes: the public header is read within dmSize, the private part only when it is the
// driver's own (dmDriverExtra 1328), found at dmSize.
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

// Check modes of the field functions.
#define CDM_MODE_DEFAULT 1
#define CDM_MODE_CHECK 2
#define CDM_MODE_PUBLIC_CHECK 16

// Masks of cdmGetFields.
#define CDM_FIELDS_DEFAULT 1
#define CDM_FIELDS_SETTABLE 2

// ---- Checks ---------------------------------------------------------------------------

// TRUE when the record is the driver's own: ids 2, 4, 5, 258 and 259 pass the mode-2
// check in that order (the private part is read only after dmDriverExtra passed).
BOOL cdm_IsDevmode(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData);
// TRUE when the record's value of the id is acceptable in the mode (2 or 16): the id
// must have a default-list entry; its local record's function answers the modes the
// record lists, any other value must be one of the model's items for the id.
BOOL cdmCheckData(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD mode);
// The check function of the local records (context: CdmCheckContext): 1 the value is
// acceptable, 0 it is not, -1 the id has no check of its own in that mode.
int cdmLocalCheck(Finfo* handle, WORD mode, WORD id, LPVOID context);
// 1 acceptable: ids 12, 13, 16, 7, 17, 22, 15, 11, 18, 23 through cdmCheckData, every
// other id accepted.
int cdmPublicDataCheck(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD mode);
// The supported dmFields bits of the mask (1 default, 2 settable by an application).
BOOL cdmGetFields(Finfo* handle, DWORD* fields, WORD mask);

// ---- Merge ----------------------------------------------------------------------------

// Merges the input record into the driver record (mode 2 or 16): 1 merged, 0 failure.
// A NULL input gives 1 without a change.
int cdm_ModifyDevmode(Finfo* handle, TVKDEVMODE* driverDevmode, TVKDEVMODE* inputDevmode,
                      PrinterData* printerData, HANDLE hPrinter, WORD mode);

// ---- Conversions ----------------------------------------------------------------------

BOOL cdmInputBinToDefaultSource(TVKDEVMODE* devmode, PrinterData* printerData);
BOOL cdmDefaultSourceToInputBin(TVKDEVMODE* devmode, PrinterData* printerData);
// Copies the source id's value into the target id (with the target's type) when setting
// 457 is non-zero and the source does not hold noCopyValue.
BOOL cdmConvertInputBinAndDefaultSource(TVKDEVMODE* devmode, PrinterData* printerData, DWORD noCopyValue,
                                        WORD sourceId, WORD targetId);
BOOL cdmColorCapabilityTodmColor(TVKDEVMODE* devmode, PrinterData* printerData);
// dmColor from the values of settings 345 and 270 read in their types: 1 when both are
// 1, else 2.
BOOL cdmGetColorFromColorCapability(WORD type345, WORD type270, LPCVOID value345, LPCVOID value270,
                                    SHORT* dmColor);
// sourceId 17 (dmTTOption -> setting 292) or 292 (setting 292 -> dmTTOption).
BOOL cdmConvertTTOptionAndFontType(TVKDEVMODE* devmode, PrinterData* printerData, WORD sourceId);
BOOL cdmIcmModeToIcmMethod(TVKDEVMODE* devmode, PrinterData* printerData);
BOOL cdmApplicationZoomToDmScale(TVKDEVMODE* devmode);
BOOL cdmEnableDmPaperWidthLength(TVKDEVMODE* devmode);
BOOL cdmAdjustObjectSet(TVKDEVMODE* devmode, PrinterData* printerData);
// 2 colour, 1 monochrome, -1 unknown, 0xFFFF without a handle.
int cdmGetPrinterColor(Finfo* handle);

// ---- Comparison ---------------------------------------------------------------------

// 1 when the two records agree on every compared setting, else 0.
int ddm_CompFavoriteDevmode(TVKDEVMODE* first, TVKDEVMODE* second, PrinterData* printerData);
