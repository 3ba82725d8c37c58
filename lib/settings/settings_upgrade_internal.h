// Inner steps and tables of the settings record upgrade, shared by its three files and
// its tests.
#pragma once

#ifndef KAV_KERNEL

#include <cstddef>

#include "ddd/printer_description.h"
#include "settings_record.h"
#include "winapi/windows.h"

// ---- Translation tables of the legacy layouts ---------------------------------------------

// One setting of an old layout: its id, value type, byte offset in the old record and,
// for strings (6) and LOGFONTW (9), its size; 0 otherwise. Id 0 ends a list.
struct TransDMEntry {
    WORD id;
    WORD type;
    DWORD offset;
    DWORD size;
};

// A list of one structure version; a NULL list ends the table.
struct TransDMStructVer {
    const TransDMEntry* list;
    WORD structVersion;
};

// A generation of old layouts: its list table and the range of structure versions.
struct TransDMGeneration {
    const TransDMStructVer* table;
    WORD firstVersion;
    WORD lastVersion;
};

extern const TransDMEntry TransDM_Ver0x0100[], TransDM_Ver0x2000[], TransDM_Ver0x3000[], TransDM_Ver0x3002[],
    TransDM_Ver0x4000[], TransDM_Ver0x4001[], TransDM_Ver0x4002[], TransDM_Ver0x4003[], TransDM_Ver0x4004[],
    TransDM_Ver0x4005[], TransDM_Ver0x4006[], TransDM_Ver0x4007[], TransDM_Ver0x5000[], TransDM_Ver0x5001[],
    TransDM_Ver0x5002[];
extern const TransDMStructVer TransDM_StructVerTbl_G1[], TransDM_StructVerTbl_G2[];
#define TRANSDM_GENERATION_COUNT 2
extern const TransDMGeneration TransDM_GenerationTbl[TRANSDM_GENERATION_COUNT];

// Printer-data settings copied into the settings record by the key-by-key step.
struct CopyFuncPDtoDMEntry {
    WORD printerDataId;
    WORD devmodeId;
};
#define COPYFUNC_PDTODM_COUNT 5
extern const CopyFuncPDtoDMEntry CopyFuncPDtoDM[COPYFUNC_PDTODM_COUNT];

// The same for the generation-1 legacy step, with the value's type and size.
struct CopyFuncPDtoDMG1Entry {
    WORD printerDataId;
    WORD devmodeId;
    WORD type;
    DWORD size;
};
#define COPYFUNC_PDTODM_G1_COUNT 2
extern const CopyFuncPDtoDMG1Entry CopyFuncPDtoDM_G1[COPYFUNC_PDTODM_G1_COUNT];

// ---- Key values ---------------------------------------------------------------------------

#define UPGRADE_MODELNAME_CHARS 33

struct DevmodeKeyValue {
    WORD size;          // setting 4
    WORD specVersion;   // setting 2
    WORD privateSize;   // setting 5
    WORD structVersion; // setting 257
    WORD driverVersion; // setting 258
    WCHAR modelName[UPGRADE_MODELNAME_CHARS];
};

// Structure version of the intermediate layout of a legacy upgrade.
#define UPGRADE_INTERMEDIATE_STRUCT_VERSION 0x5003
// A private part of this size or less cannot hold the key values.
#define UPGRADE_MIN_PRIVATE_SIZE 68

// Decisions of local_VersionUpCheck_DM.
#define VERSIONUP_DEFAULTS 1
#define VERSIONUP_UNCHANGED 2
#define VERSIONUP_KEY_BY_KEY 3
#define VERSIONUP_LEGACY 4

// The incoming record as its caller vouches for it: inSize bytes may be read.
struct IncomingRecord {
    const BYTE* bytes;
    DWORD size;
};

// The key values of an incoming record; FALSE when a read fails, the private size is 68
// or less, or the record is too short for them.
BOOL local_GetDevmodeKeyValue(const IncomingRecord& in, DevmodeKeyValue* key);
// The key values of the description's default record; FALSE when any is not found.
BOOL local_GetDefaultKeyValue(Finfo* handle, DevmodeKeyValue* key);
// 1 defaults, 2 unchanged, 3 key by key, 4 legacy.
int local_VersionUpCheck_DM(const DevmodeKeyValue& incoming, const DevmodeKeyValue& defaults);

// A default record (5364 bytes) for the device name; FALSE when it cannot be made whole.
BOOL local_MakeDefaultRecord(Finfo* handle, TVKDEVMODE* record, LPCWSTR deviceName);

// Key by key from the source record (5364 bytes of which sourceSize may be read) into
// the 5364-byte out record: 0 upgraded, 2 defaults, -1 when no default record can be made.
int local_Upgrade_DM(const IncomingRecord& source, const DevmodeKeyValue& key, TVKDEVMODE* out,
                     LPCWSTR deviceName, Finfo* handle);

// Builds the intermediate record (5364 bytes) from an old record; FALSE on any failure.
BOOL Upgrade_LegacyDM(const IncomingRecord& old, const DevmodeKeyValue& key, TVKDEVMODE* intermediate,
                      const DevmodeKeyValue& intermediateKey, LPCWSTR deviceName, Finfo* handle);
// The translation of an old record into the intermediate record by the lists of its
// generation; FALSE when no generation holds the version or a write fails. Entries that
// do not lie within the old record are skipped.
BOOL local_TranslateDevmode(const IncomingRecord& old, WORD structVersion, TVKDEVMODE* intermediate);

// Reads the printer data of the printer named deviceName (opened for use only); FALSE
// when it cannot be opened or read.
BOOL local_ReadPrinterDataOf(LPCWSTR deviceName, Finfo* handle, PrinterData* printerData);

// Reads a number of `bytes` bytes (1, 2 or 4) at offset of the old record; FALSE when it
// does not lie within the record.
BOOL local_ReadOld(const IncomingRecord& old, DWORD offset, DWORD bytes, DWORD* value);

#endif // KAV_KERNEL
