// The default settings record and the memory of settings records.
//
// A settings record is created zero-filled and then filled with the default of every
// setting, from one of three sources in order of precedence: a built-in default of this
// library (a constant or a default function), else the device description's default,
// and on top of either the preconfiguration file's default. The same machinery gives the
// default of one single setting.
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

// Modes of a local default record.
#define CDM_LOCAL_DEFAULT 1
#define CDM_LOCAL_CHECK 2
#define CDM_LOCAL_LIST_HEADER 4
#define CDM_LOCAL_LIST_ITEM 8
#define CDM_LOCAL_PUBLIC_CHECK 16

// A built-in constant default.
struct CdmSetDataConst {
    WORD flags; // bit 0: use this constant
    WORD type;
    DWORD size; // DDM_SIZE_OF_TYPE: from the type
    DWORD value;
};

// The size of A4 in the description, once looked up while one record is made: every
// user paper's width and length starts as it.
struct CdmPaperSize {
    BOOL known;
    WORD width;
    WORD length;
};

// What a default function gets for mode 1 and fills through cdmSetParamDefaultData.
struct CdmDefaultContext {
    PrinterData* printerData;
    LPCWSTR deviceName;
    DDMSLOT* value;
    LPWORD type;
    LPDWORD size;
    CdmPaperSize* a4; // NULL, or the record's A4 size kept across its settings
};

// (description handle, mode, id, context): 1 when it gave a default, 0 when not. A
// string or LOGFONTW default is a block of qdlib_MemAlloc that the caller frees.
typedef BOOL (*CdmDefaultFunc)(Finfo* handle, WORD mode, WORD id, LPVOID context);

// What a local record's function gets in the check modes (2 and 16): the value read
// from the record and its type. The function then answers 1 acceptable, 0 not, -1 no
// check of its own in that mode.
struct CdmCheckContext {
    WORD type;
    DDMSLOT value;
};

struct CdmLocalRecord {
    const CdmSetDataConst* constant;
    CdmDefaultFunc func;
    WORD modes;
};

// One entry of a default list.
struct CdmDmDataFuncEntry {
    WORD id;
    const CdmLocalRecord* local; // NULL: the description's default
};

// Kinds of the default lists.
#define CDM_LIST_PD_OPTION 0
#define CDM_LIST_PD_BITFLAG 1
#define CDM_LIST_PD_INIT 2
#define CDM_LIST_PD_OTHER 3
#define CDM_LIST_DM_PUBLIC 4
#define CDM_LIST_DM_PRIVATE_1 5
#define CDM_LIST_DM_BITFLAG 10
#define CDM_LIST_NONDEVDAT 11
#define CDM_LIST_END 12

extern const CdmSetDataConst SetDataPrinterDataSize, SetDataDmStructVersion, SetDataDocPropType;

// ---- Record memory ---------------------------------------------------------------------

// 1548 for kind 1 (TVKDEVMODE_KIND_PUBLIC), 5364 for any other.
DWORD dmGetSizeTVKDEVMODE(WORD kind);
// A new zero-filled record of that size, or NULL; freed with dmDeleteTVKDEVMODE.
TVKDEVMODE* dmCreateTVKDEVMODE(WORD kind);
void dmDeleteTVKDEVMODE(TVKDEVMODE* devmode);
// Copies the kind's size; FALSE for NULL records.
BOOL dmCopyTVKDEVMODE(TVKDEVMODE* destination, const TVKDEVMODE* source, WORD kind);
// Zero-fills the kind's size; 0.
int dmZeroClearTVKDEVMODE(TVKDEVMODE* devmode, WORD kind);
// The private part (record + 220), or NULL for NULL.
LPBYTE cdm_GetPrivateDataAddr(TVKDEVMODE* devmode);
// 1328.
DWORD cdm_GetExtraSize();

// An application's record as its own two size words lay it out: the private part right
// after the public header (at dmSize for the older 212-byte header, at 220 for the
// current one and for a record whose dmSize counts all 1548 bytes).
DWORD cdm_GetOutsidePrivateOffset(WORD dmSize);
// The bytes such a record claims, dmSize + dmDriverExtra: where a record enters from
// outside, one handed over in fewer bytes is refused, and the library reads no further.
DWORD cdm_GetOutsideRecordSize(WORD dmSize, WORD dmDriverExtra);

// ---- Defaults ------------------------------------------------------------------------

// Fills the outputs of a default function's context: the value (numbers in their data
// size, a string or LOGFONTW as the pointer), the type and the size (cdmSetParamSize of
// the value, type and size). FALSE for a NULL context.
BOOL cdmSetParamDefaultData(DDMSLOT value, WORD type, DWORD size, LPVOID context);

// The default-list entry of the id, or NULL.
const CdmDmDataFuncEntry* cdmSerchDmDataFuncTbl(WORD id);
// The list of a kind (0-11) with its entry count and area: 1, else 0.
BOOL local_GetCdmDmDataFuncTbl(WORD kind, const CdmDmDataFuncEntry** list, LPWORD count, LPWORD area);
// Whether the entry has a local record with that mode.
BOOL local_IsLocalFuncSupported(const CdmDmDataFuncEntry* entry, WORD mode);

// The default of one entry: 1 given, 0 not. *error is 0 for a local default, else the
// description's error (2: it has no default). The preconfiguration's default replaces a
// found value. Release the value with cdmGetDefaultDataFree.
BOOL cdmGetDefaultDataInfo(Finfo* handle, PrinterData* printerData, LPCWSTR deviceName,
                           const CdmDmDataFuncEntry* entry, DDMSLOT* value, LPWORD type, LPDWORD size,
                           LPWORD error);
// Releases what cdmGetDefaultDataInfo gave; 1, 0 for a NULL entry or slot.
BOOL cdmGetDefaultDataFree(const CdmDmDataFuncEntry* entry, DDMSLOT* value, WORD type);

// The default of an id: 1 found, 2 the description has no default, -1 the id has no
// default-list entry or another failure. Release with cdmDmIdDefaultDataFree.
int cdmGetDefaultData(Finfo* handle, WORD id, LPWORD type, LPDWORD size, DDMSLOT* value);
BOOL cdmDmIdDefaultDataFree(WORD id, DDMSLOT* value, WORD type);
// The default of a number setting as 32 bits; FALSE unless it is found and is a number.
BOOL cdmGetDefaultNumber(Finfo* handle, WORD id, DWORD* value);

// Writes the default of the id into the records: the write's result (cdm_SetValue), or
// 1 without writing when there is no default.
BOOL cdmSetDefaultData(Finfo* handle, TVKDEVMODE* devmode, WORD id, PrinterData* printerData);

// Zero-fills the settings record (5364 bytes) and the printer data record when given and
// writes the default of every setting of the lists whose record is given. 1 when every
// list was walked to its end, 0 when any list stopped at a failure (later lists are still
// filled).
BOOL cdm_SetDefaultDevmode(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR deviceName);
