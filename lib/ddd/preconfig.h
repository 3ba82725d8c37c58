// The preconfiguration file: an INI file in the driver directory, named after the model's
// base file with the extension "cfg", that fixes (enforced) or presets (default) some
// settings of a model for every user and tells the property sheets to hide, dim or show
// their controls. It is read once, when the printer description handle is opened, and
// lives in that handle.
//
// Section: the model name with ' ', '/' and '-' made '_', found among the file's sections
// without case, else "default". Keys (without case): "F.enforced=", "F.default=" and
// "F.display=" for each function F of PreConfigFuncIdTbl, "M=" for each macro M of
// PreConfigMacroIdTbl, and "COMMENT". Values: a name of PreConfigValueTbl (without case)
// or leading decimal digits. What the file holds is outside input: anything the reader
// does not recognise is ignored.
//
// The graphics library (kernel variant) has no preconfiguration: there is never a handle.
#pragma once

#include "printer_data.h"
#include "settings_record.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "winapi/windows.h"

struct Finfo;

// Flags of an entry.
#define PRECONFIG_FLAG_DEFAULT 0x0001
#define PRECONFIG_FLAG_ENFORCED 0x0002
#define PRECONFIG_FLAG_HIDE 0x0004
#define PRECONFIG_FLAG_DIMOUT 0x0008
#define PRECONFIG_FLAG_SHOW 0x0010

// Modes of PreConfig_SetAllDataToDDM.
#define PRECONFIG_MODE_DEFAULT 0  // enforced and default entries
#define PRECONFIG_MODE_ENFORCED 1 // enforced entries only (what every caller passes)

// Macro ids.
#define PRECONFIG_MACRO_USE_SPECIAL1 0
#define PRECONFIG_MACRO_MONOCOLOR_PRINT 1
#define PRECONFIG_MACRO_SECURE_PRINT 2
#define PRECONFIG_MACRO_LOG 999

// A row of the function and macro tables: a name and a setting id (macro id); an empty
// name ends the table.
struct PreConfigIdRow {
    WCHAR name[33];
    WORD id;
};
// A row of the value table; an empty name ends it.
struct PreConfigValueRow {
    WCHAR name[34];
    DWORD value;
};

extern const PreConfigIdRow PreConfigFuncIdTbl[];
extern const PreConfigIdRow PreConfigMacroIdTbl[];
extern const PreConfigValueRow PreConfigValueTbl[];

// One preconfigured setting: a function entry of the file, or an entry of a macro's list.
struct PreConfigFuncEntry {
    WORD settingId;
    DWORD value; // the value as the file gives it (before DataToDdm)
    WORD flags;  // PRECONFIG_FLAG_...; never 0
};
// A macro key with a valid value.
struct PreConfigMacroEntry {
    WORD macroId;
    DWORD value; // the macro takes effect only when this is 1
};

// The entries that each macro stands for.
struct MacroInfo {
    WORD macroId;
    const PreConfigFuncEntry* entries;
    WORD count;
};
extern const MacroInfo PreConfigMacroInfoTbl[];

// Value conversion: per setting id the pairs {file value, setting value}. A value without
// a pair, or a setting without a row, is never applied.
struct PreConfigValuePair {
    DWORD fileValue;
    DWORD settingValue;
};
struct DataToDdmRow {
    WORD settingId;
    const PreConfigValuePair* pairs;
    WORD count;
};
extern const DataToDdmRow DataToDdm[];

// The preconfiguration handle: the parsed file. Within each array the entries stand in
// the reverse of their table order; each setting id occurs at most once among the
// function entries.
struct PreConfigFile {
    WORD funcCount;
    WORD macroCount;
    PreConfigFuncEntry* funcs;   // NULL when funcCount is 0
    PreConfigMacroEntry* macros; // NULL when macroCount is 0
};

// The file's path (driver directory + the header's base file name with the text after
// its last '.' replaced by "cfg") as a new string; NULL when the header cannot be read,
// the base name is empty or has no '.', or the driver directory is not known. The
// kernel variant always gives NULL.
LPWSTR PreConfig_GetPreConfigFileName(Finfo* handle);
// The handle of the file at path for the model, or NULL when the file does not exist or
// cannot be parsed; the trace-log mask is read again when the file exists. The kernel
// variant only reads the mask again and gives NULL.
PreConfigFile* PreConfig_OpenFileEx(LPCWSTR modelName, LPCWSTR path);
// 1; frees the handle (NULL is ignored).
BOOL PreConfig_CloseFileEx(PreConfigFile* handle);

// The preconfiguration's default or enforced value of a setting (entries of value-1
// macros first, then function entries) that converts, written into *value in the width
// of *valueType (numeric types only; the slot is cleared first): 1 when written, else 0
// (also for a NULL handle). The kernel variant answers 1 and writes nothing.
BOOL PreConfig_GetDefaultData(WORD settingId, PreConfigFile* handle, DDMSLOT* value, LPWORD valueType);

// Writes the preconfigured values of the mode into the records (either may be NULL; the
// settings of a missing record are skipped, and so are string and LOGFONT settings).
// Macros come after the function entries, so a macro's value wins. 1, or 0 for a NULL
// handle.
BOOL PreConfig_SetAllDataToDDM(PreConfigFile* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                               WORD mode);

#ifndef KAV_KERNEL
// Parses the file with the given tables; NULL for a missing argument, a file that
// cannot be opened, is empty or too large, or when memory runs out.
PreConfigFile* PreConfig_OpenFile(LPCWSTR modelName, LPCWSTR path, const PreConfigIdRow* funcTable,
                                  const PreConfigValueRow* valueTable, const PreConfigIdRow* macroTable);
// 1; frees the two arrays and the handle (NULL is ignored).
BOOL PreConfig_CloseFile(PreConfigFile* handle);

// The flags of the setting's entry (entries of value-1 macros first, then function
// entries): 1 when found, else 0 with *flags 0.
BOOL PreConfig_GetPropertyFlg(WORD settingId, PreConfigFile* handle, LPWORD flags);
// TRUE when those flags hold PRECONFIG_FLAG_ENFORCED.
BOOL PreConfig_IsEnforcedProperty(WORD settingId, PreConfigFile* handle);

// The key's value in the model's section as a new string, or NULL when the file is
// missing or empty or the value is empty.
LPWSTR PreConfig_GetValueDirect(LPCWSTR modelName, LPCWSTR path, LPCWSTR key);
// The value of "COMMENT" (shown by the version dialog), as PreConfig_GetValueDirect.
LPWSTR PreConfig_GetPrCfgVersionComment(LPCWSTR modelName, LPCWSTR path);
#endif
