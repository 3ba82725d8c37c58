// Device description access: the interface through which the whole system reads device
// descriptions. A file pair is two DFileContexts, the model file and its base file;
// operations that read records take both, header and printer-information queries take
// one (in practice the model file).
//
//   ddd_...   records and items of the description
//   ddma_...  records, items and defaults by setting id
//
// Results are u16 codes (ddd_file.h): 0 success; 1 missing argument, wrong record kind,
// item or string absent, header unreadable; 2 not found (id, index, item number, icon);
// 4 out of memory. Outputs are cleared on failure unless stated.
//
// Every record, string, value block and bitmap handed out is owned by the caller and
// freed with ddd_Free (records by their kind, other blocks with kind 0) before the pair
// is closed. The field accessors never copy: their pointers point into the record.
//
// Option item lists: the entries of an option's item list are the ids of its items
// (category 13 for device options, 14 for document options). Every lookup here reads
// them as ids - item n, the default item and the item of a stored value - so all three
// agree whatever the order of the item table.
//
// Format gates: the accessors that depend on the format version (additional flags,
// duplex availability, favorites) test the format version of the model file of the pair
// the record was read from (ddd_PairFormatVersion), so that pairs of different models
// open in one process never see each other's version.
#pragma once

#include "ddd/ddd_records.h"

// Format version of the model file opened last in the process (set by every successful
// ddd_OpenFile, kept after the pair is closed). Kept for callers that want the last
// opened model's version; the accessors here do not read it.
extern DWORD dwDACCESSSTATICPackedDDDFormatVersion;

// The format version that gates the records read from this file: that of the pair's
// model file (the context's parent for a base file). 0 for NULL or a closed file.
DWORD ddd_PairFormatVersion(const DFileContext* context);
// The same for a record (its header's context). 0 for NULL.
DWORD ddd_RecordFormatVersion(LPCVOID record);

// ---- Opening and closing ----------------------------------------------------------

// Opens the model file at path (a full path whose text after the last '.' is "DDD" in
// any case) and the base file its header names (in the model file's directory; an empty
// name opens no base file). Errors: 1 for missing arguments, a wrong extension, an
// unreadable model or base file (a missing base fails the whole open) or a base name that
// is not a plain file name; 4 without memory. On failure both contexts are closed.
WORD ddd_OpenFile(LPCWSTR path, LPVOID ignored, DFileContext* model, DFileContext* base);
// Closes the base file, then the model file: the OR of the two DFILE_CloseFileX results
// (1 when a context was not open).
WORD ddd_CloseFile(DFileContext* model, DFileContext* base);
// Reads the header and keeps its packed version and format version in the context.
WORD ddd_VersionCheck(DFileContext* context);
// Frees *record by kind and clears *record: kind 0xFFFF takes the kind stored in the
// record; 1, 3-23, 517, 522 and 523 select the record's DFREE_ function; any other kind
// (0 included) frees a plain block (strings, value copies, bitmaps). 0 when freed and
// *record cleared; 1 when there is no record, or the DFREE_ function refused it (a
// record of another kind, or a block too small for a record): *record is then kept, so
// that the caller can still free it by its own kind.
#define DDD_FREE_OWN_KIND 0xFFFFu
#define DDD_FREE_BLOCK 0u
WORD ddd_Free(LPVOID* record, WORD kind);

// ---- Header and printer information -----------------------------------------------

// The header of the file as a FileInfo record (kind 1).
WORD ddd_GetFileInfo(DFileContext* context, FileInfo** info);
// Element count of printer-information item 0-39 (the table's count or the u16 in the
// file); 0 when absent or unreadable.
WORD ddd_GetPrinterInfo_numOfItem(DFileContext* context, WORD item);
// Copies element n (0-based; n at or beyond the count reads element 0) of the item into
// buffer, elementSize bytes. When elementSize differs from the item's own element size,
// min(both) bytes are copied and the rest of the buffer is zero-filled. Error 1 when the
// item does not exist, is an item of strings, has no elements, or an argument is
// missing.
WORD ddd_GetPrinterInfo_orderedItem(DFileContext* context, WORD item, WORD elementSize, WORD n,
                                    LPVOID buffer);
// Element n as an unsigned little-endian number of elementSize bytes (1-4); 0 when
// absent, unreadable or for another size.
DWORD ddd_GetPrinterInfo_orderedItem_Indirect(DFileContext* context, WORD item, WORD elementSize, WORD n);
// All elements in one new block of count x elementSize bytes (each element copied as by
// ddd_GetPrinterInfo_orderedItem); *count the element count. Error 1 when the item does
// not exist or has no elements, 4 without memory. Free the block with ddd_Free, kind 0.
WORD ddd_GetPrinterInfo_allItems(DFileContext* context, WORD item, WORD elementSize, LPWORD count,
                                 LPVOID* block);
// String n (0-based) of a string item as a new UTF-16 string (decoded as every stored
// string). Error 1 when n >= count, the item does not exist or is no string item, or the
// string is empty or unreadable (*string is then NULL); 4 without memory.
WORD ddd_GetPrinterInfo_orderedString(DFileContext* context, WORD item, WORD n, LPWSTR* string);
// That string, or NULL.
LPWSTR ddd_GetPrinterInfo_orderedString_Indirect(DFileContext* context, WORD item, WORD n);

// Library kinds of ddd_GetDLLName.
#define DDD_DLL_UNUSED 0
#define DDD_DLL_COLOR_DATA 1
#define DDD_DLL_SPOOLER 2
#define DDD_DLL_DOCUMENT_HOUSE 3
#define DDD_DLL_COLOR_ENGINE 4
#define DDD_DLL_COMPRESSION 5
#define DDD_DLL_DEVICE_CONFIG 6
#define DDD_DLL_DEVICE_CONFIG_FILE1 7
#define DDD_DLL_DEVICE_CONFIG_FILE2 8
// The name of a library (kind 0-5: items 17-22; 6-11: item 36 elements 0-5; 14, 15:
// item 36 elements 6, 7) as a new string; *name is cleared first. Error 1 for kinds 12,
// 13 and above 15, and when the string is absent or empty.
WORD ddd_GetDLLName(DFileContext* context, WORD kind, LPWSTR* name);
// Registry roots of ddd_GetRegistry.
#define DDD_REGISTRY_MACHINE 0 // item 30: root under the local-machine hive
#define DDD_REGISTRY_USER 1    // item 33: root under the current-user hive
// The registry root as a new string; *root is cleared first. Error 1 for other kinds and
// when the string is absent or empty.
WORD ddd_GetRegistry(DFileContext* context, WORD kind, LPWSTR* root);
// The packed bitmap of the image record whose id is item 1 (read with its data; the
// caller frees it with ddd_Free, kind 0) with the image's two attributes; NULL with both
// attributes 0 when there is none.
LPBYTE ddd_GetPrinterLogoBitmap(DFileContext* model, DFileContext* base, LPWORD first, LPWORD second);

// ---- Records by category ------------------------------------------------------------

// Entries in the category's data-offset table of this context (0 on any failure).
WORD ddd_GetNumOfData(DFileContext* context, WORD category);
// Record n (1-based) of the category in the model file's table. n = 0: error 1; n
// beyond the table: 2. Flags: DDD_READ_ALL or DDD_READ_HEAD_ONLY. The record's file
// selector is set.
WORD ddd_GetDataByIndexX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD n,
                         LPVOID* record);
// The record with that id in the model file's table; with a non-zero item number and
// category 3 or 4, item n of that option instead (kind 13 or 14).
WORD ddd_GetDataByIDX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD id,
                      WORD itemNumber, LPVOID* record);
// The option item at position n (1-based) of the option's item list, or with useDefault
// non-zero the option's default item; the item is read by its id (the list entry) in
// category 13 or 14 of the model file's table. *kind gets 13 or 14. Errors: 1 when the
// record is not an option or n is 0 without useDefault; 2 when n is beyond the list or
// the default item number is 0 or beyond the list, or the item id is not in the table.
WORD ddd_GetItemDataByIndexX(DWORD flags, BOOL useDefault, DFileContext* model, DFileContext* base,
                             LPVOID option, WORD n, LPWORD kind, LPVOID* record);

// ---- Records by setting id ----------------------------------------------------------

// Category and record id of a setting id (always succeeds; result 0). For the settings
// 32769, 32770, 32771 and 32779 the record id is the u16 item id at itemId (0 when
// itemId is NULL). category and recordId may be NULL.
WORD DDMIDtoCategory(WORD settingId, LPCVOID itemId, LPWORD category, LPWORD recordId);
// The device-option bit of a setting: 4097 + k and 4129 + k (k = 0-31) give 1 << k;
// every other id 0.
DWORD optionID2optionFlag(WORD settingId);

// The record of a setting. value (optional) points to the setting's current value: the
// value's bytes in its data size, for a string (type 6) its UTF-16 text; for the
// settings 32769-32779 the u16 item id. Category 1 (settings 1 and 259) gives a new copy
// of the model name in place of a record (free with ddd_Free, kind 0; *kind is not
// set); an option with a value gives the item whose stored value equals it (kind 13 or
// 14); otherwise the record by id, with *kind the category. Errors as the lookups; both
// outputs are cleared on failure.
WORD ddma_GetDataX(DWORD flags, DFileContext* model, DFileContext* base, WORD settingId, LPCVOID value,
                   LPWORD kind, LPVOID* record);
// The item of the option whose stored value equals *value (compared by the item's value
// type; see ddma_GetDataX for the form of value). Error 1 for missing arguments or a
// record that is not an option, 2 for an empty list or no equal item; read failures are
// returned. The item is read with everything.
WORD ddma_GetItemDataByDEVMODE(DFileContext* model, DFileContext* base, LPVOID option, LPCVOID value,
                               LPVOID* item);
// Item n (1-based) of a setting: for options (categories 3, 4) the option's item n
// (kinds 13, 14); for trays and papers (5, 6, 10) record n of the category by index;
// category 1 and 19: error 2; n = 0: error 1.
WORD ddma_GetItemDataX(DWORD flags, DFileContext* model, DFileContext* base, WORD settingId, WORD n,
                       LPWORD kind, LPVOID* record);
// Name and value of item n (n != 0) of a setting: a new copy of the record's name; for
// option items a new copy of their stored value and its type; for trays and papers a new
// u16 holding the record id, type 3; for options no value and type 0. Other kinds:
// error 1. All three outputs are cleared on failure. Free name and value with ddd_Free,
// kind 0.
WORD ddma_GetNameAndDEVMODE(DFileContext* model, DFileContext* base, WORD settingId, WORD n, LPWSTR* name,
                            LPVOID* value, LPWORD valueType);
// A new copy of the name of the record ddma_GetDataX returns (for the settings 1 and
// 259 the model name); error 1 when it has none.
WORD ddma_GetNameFromDDD(DFileContext* model, DFileContext* base, WORD settingId, LPCVOID value,
                         LPWSTR* name);
// The record an option item refers to (its reference category and id), read by id.
// Error 1 when the record is not an option item.
WORD ddma_GetRefDataX(DWORD flags, DFileContext* model, DFileContext* base, LPVOID optionItem, LPWORD kind,
                      LPVOID* record);
// The device description's default value of a setting as an owned block (free with
// ddd_Free, kind 0) and its value type, with the locale fix-ups of the settings 8,
// 4356, 4358 and 1804 (a fix-up sets the whole value in its type's size). The block
// holds at least what its type is read with: a shorter stored value is zero-extended,
// a LOGFONTW is 92 bytes, a string has its NUL. Errors: 1 when the setting is no option
// or its default item number is 0 or beyond the list; 2 for record id 0 or a missing
// option or item.
WORD ddma_GetDefaultPDEV(DFileContext* model, DFileContext* base, WORD settingId, LPVOID* value,
                         LPWORD valueType);
// 0 when the setting's option bit is set in the u32 of item 12; 1 otherwise (also for
// ids outside 4097-4362, ids without a bit and an unreadable item).
WORD ddma_IsDefaultOption(DFileContext* model, DFileContext* base, WORD settingId);
// The icon of an option or option item as a new IconRawData (free with ddd_Free, kind
// 0xFFFF). Error 1 for other kinds, 2 when the icon id is 0 or the icon is missing.
WORD ddma_GetIconData(DFileContext* model, DFileContext* base, LPVOID record, IconRawData** icon);
// A new GUIData for item n of a setting (n != 0) or for the setting's own record (n = 0):
// name and value as ddma_GetNameAndDEVMODE, and for options and option items their icon
// (no icon is not an error); for the settings 1 and 259 with n = 0 the model name
// without value. Free with ddd_Free, kind 0xFFFF.
WORD ddma_GetGUIData(DFileContext* model, DFileContext* base, WORD settingId, WORD n, GUIData** data);

// ---- Field accessors (no copies; pointers point into the record) --------------------

// Name of a record of kind 3-6, 10, 11, 13, 14, else NULL.
LPWSTR ddd_GetNameFromData(LPVOID record);
// Paper-size limits of a tray (5, 6), else NULL.
DDD_POINT* ddd_GetTrayLowerPaper(LPVOID tray);
DDD_POINT* ddd_GetTrayUpperPaper(LPVOID tray);
// Entry n (1-based) of a tray's acceptable paper ids / feed ids. Error 1 for n = 0 or
// another kind, 2 for n beyond the list.
WORD ddd_GetAcceptablePaperID(LPVOID tray, WORD n, ID** id);
WORD ddd_GetAcceptableFeedID(LPVOID tray, WORD n, LPWORD id);
// Size limits of a paper (10), else NULL.
DDD_POINT* ddd_GetPaperLower(LPVOID paper);
DDD_POINT* ddd_GetPaperUpper(LPVOID paper);
// The two default-margin points of a paper; error 1 for another kind.
WORD ddd_GetMarginDefault(LPVOID paper, DDD_POINT** lower, DDD_POINT** upper);
// Imageable size points of a paper, else NULL.
DDD_POINT* ddd_GetImageableSizeLower(LPVOID paper);
DDD_POINT* ddd_GetImageableSizeUpper(LPVOID paper);
// Substitute face name n (1-based) of a font. Error 1 for n = 0 or another kind, 2
// beyond the list.
WORD ddd_GetSubstFontName(LPVOID font, WORD n, LPWSTR* name);
// The device-font metric block of a font, else NULL.
LPBYTE ddd_GetVFMData(LPVOID font);
// Count of value entries of a font (11) or query (22); error 1 for another kind.
WORD ddd_GetNumOfDataEx(LPVOID record, LPWORD count);
// Value entry n (1-based): its size, its value type and the address of its value (for
// type 6 the string itself, else the 4-byte inline value). Error 1 for another kind, 2
// for n = 0 or beyond the count (outputs untouched).
WORD ddd_GetDataEx(LPVOID record, WORD n, LPWORD size, LPWORD type, LPVOID* value);
// Command / argument string of a job-control record (15), else NULL.
LPWSTR ddd_GetVJCLCommand(LPVOID vjcl);
LPWSTR ddd_GetVJCLArgument(LPVOID vjcl);
// The additional flag of a paper (10), font (11), job-control record (15) or query (22)
// when the pair's format is at least 0x0500, 0x0100, 0x0500, 0x1000 respectively;
// error 1 otherwise.
WORD ddd_GetAdditionalFlag(LPVOID record, LPWORD flag);
// Placement values of an image condition (9) and the packed bitmap of the image it names
// (read with its data; the caller frees it with ddd_Free, kind 0). Error 1 for another
// kind (outputs cleared); the image's read error when it cannot be read.
WORD ddd_GetImageFromImageCondition(DFileContext* model, DFileContext* base, LPVOID record, LPWORD first,
                                    LPWORD second, LPBYTE* bitmap);
// Duplex availability byte of a paper type (19); error 1 below format 0x0200 or for
// another kind.
WORD ddd_GetPaperTypeDuplexAvailability(LPVOID record, LPBYTE duplex);
// Entry count of a favorite (21); error 1 below format 0x0300 or for another kind.
WORD ddd_GetFavoriteSettingNum(LPVOID record, LPWORD count);
// Entry n (1-based) of a favorite: setting id, size, type and the address of the entry's
// value slot (for type 6 the slot holds the string). Error 1 for n = 0, below format
// 0x0300 or another kind; 2 beyond the count.
WORD ddd_GetFavoriteSetting(LPVOID record, WORD n, LPWORD settingId, LPWORD size, LPWORD type,
                            DValueSlot** value);
// Query string n (1-based) of a query (22). Error 1 for n = 0, beyond the count, another
// kind or an entry without string.
WORD ddd_GetQueryString(LPVOID record, WORD n, LPWSTR* string);

#ifndef KAV_KERNEL
// The metric block's size of a font; 0 for another kind.
DWORD ddd_GetVFMSize(LPVOID font);
#endif

#ifdef KAV_KERNEL
// The tray's printer-language argument; category-5 trays only (1 for a category-6 tray
// or another kind).
WORD ddd_GetTrayTVKArg(LPVOID tray, LPWORD arg);
// Duplex availability of a tray (5, 6) from format 0x0200 on; else error 1.
WORD ddd_GetTrayDuplexAvailability(LPVOID tray, LPBYTE duplex);
// The paper's portrait argument; 0 for another kind.
WORD ddd_GetPortraitArg(LPVOID paper);
// Duplex availability and duplex size limits of a paper (10) from format 0x0200 on;
// else error 1.
WORD ddd_GetPaperDuplexAvailability(LPVOID paper, LPBYTE duplex, DDD_POINT** upper, DDD_POINT** lower);
#endif
