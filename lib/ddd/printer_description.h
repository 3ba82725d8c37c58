// The printer description handle: a printer's model/base file pair and its
// preconfiguration, opened for one operation and closed at its end.
//
//   cddd_Open(printer) -> Finfo, records and values read through it, freed, cddd_Close.
//
// Handle errors (u16, written to the caller's error output when one is given):
// 0 none, 1 failure, 2 not found, 3 out of memory. Device description errors map to them
// through cdddErrSet (2 -> 2, 4 -> 3, any other -> 1).
//
// Everything handed out (records, strings, values) is owned by the caller, freed with
// the free function named beside it, and must be freed before the handle is closed:
// records refer into the file copies.
#pragma once

#include "ddd/ddd_access.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"

struct PreConfigFile;

// The printer description handle. Both contexts are allocated with the handle and are
// empty until the pair is opened.
struct Finfo {
    DFileContext* mainContext; // the model file
    DFileContext* baseContext; // the base file its header names (empty when none)
    PreConfigFile* preConfig;  // NULL when the printer has no preconfiguration
};

// Handle error codes.
#define CDDD_ERR_NONE 0
#define CDDD_ERR_FAILURE 1
#define CDDD_ERR_NOT_FOUND 2
#define CDDD_ERR_MEMORY 3

// The probe and the result of cdddSamePaper. In a result the name is an owned copy
// (cdddSamePaperFree); in a probe it is the caller's reference.
struct PaperSizeProbe {
    WORD paperId;
    WORD width;  // 0.1 mm
    WORD length; // 0.1 mm
    LPWSTR name;
};

// Matching modes of cdddSamePaper.
#define CDDD_SAME_PAPER_ID 1
#define CDDD_SAME_PAPER_SIZE 2
#define CDDD_SAME_PAPER_NAME 3

// A device description error as a handle error: 0 -> 0, 2 -> 2, 4 -> 3, other -> 1.
WORD cdddErrSet(WORD dddError);

// ---- Lifetime -----------------------------------------------------------------------

// Opens the description of a printer: the data file of its driver information (level
// 2), the base file its header names and, in the user-mode libraries, the
// preconfiguration file. NULL on any failure, with no message; a missing or unreadable
// preconfiguration never fails the open.
Finfo* cddd_Open(HANDLE hPrinter);
// Closes the pair and frees the handle (always, when given). FALSE for NULL or when
// closing reported a file that was not open (a model without base file).
BOOL cddd_Close(Finfo* handle);
// A new handle with two empty contexts and no preconfiguration, or NULL.
Finfo* cdddAllocFinfo();
// Frees both contexts (without closing their files), the preconfiguration and the
// handle. NULL is ignored.
void cddd_HandleFree(Finfo* handle);
// A new copy of the printer driver's data file path (driver information level 2), or
// NULL.
LPWSTR cdddGetFileName(HANDLE hPrinter);

#ifdef KAV_KERNEL
// A handle over a pair the caller keeps open: the contexts are copies of the given ones
// (sharing their file copies and string resources), without preconfiguration. NULL when
// a context is missing. Release it with cddd_HandleFree only, never cddd_Close.
Finfo* cddd_ConvertHandle(DFileContext* mainContext, DFileContext* baseContext);
#endif

// ---- Defaults of settings -------------------------------------------------------------

// The device description's default of a setting. For every type but 6 the default's
// first bytes (at most 4, zero-extended) go into *value and the default is freed; for
// type 6 *value holds the string itself, freed with cdddGetDefaultDataFree. FALSE with
// the mapped error when there is no default.
BOOL cdddGetDefaultDataInfo(Finfo* handle, WORD settingId, DDMSLOT* value, LPWORD valueType, LPWORD error);
// Frees the string of a type-6 default and clears the slot; TRUE for other types (nothing
// to free); FALSE for a NULL slot.
BOOL cdddGetDefaultDataFree(DDMSLOT* value, WORD valueType);
// The default as an owned block (free with cdddGetDefaultPDEVFree); TRUE when a block
// came.
BOOL cdddGetDefaultPDEV(Finfo* handle, WORD settingId, LPVOID* block, LPWORD error);
// FALSE for NULL.
BOOL cdddGetDefaultPDEVFree(LPVOID block);

// ---- Selection lists ------------------------------------------------------------------

// The option record of a setting (category 3 or 4, read whole), freed with
// cdddSelectItemInfoFree, and from it the selection method, the item count and the name
// (a pointer into the record). method, count and name may be NULL; record and error are
// required. A setting whose record is not an option fails with error 1.
BOOL cdddGetSelectItemInfo(Finfo* handle, WORD settingId, LPWORD method, LPWORD count, LPWSTR* name,
                           LPVOID* record, LPWORD error);
// FALSE for NULL.
BOOL cdddSelectItemInfoFree(LPVOID record);
// The GUIData of item n (1-based; 0 = the setting's own record), freed with
// cdddSelectItemDataFree.
BOOL cdddGetSelectItemData(Finfo* handle, WORD settingId, WORD n, GUIData** data, LPWORD error);
// Frees *data and clears it; TRUE also when it is already NULL; FALSE for a NULL address.
BOOL cdddSelectItemDataFree(GUIData** data);
// The four references of a GUIData (pointers into it; each output optional). FALSE for
// NULL.
BOOL cdddGetSelectItemForDataTbl(GUIData* data, LPVOID* value, LPWSTR* name, LPWORD valueType,
                                 IconRawData** icon);
// TRUE when the description has a record for the setting and value (for options an
// item whose stored value equals *value; see ddma_GetDataX for the form of value).
BOOL cdddSearchItemData(Finfo* handle, WORD settingId, LPCVOID value);

// ---- Papers ---------------------------------------------------------------------------

// The paper that the option item storing value refers to, freed with
// cdddGetPaperSizeInfoFree; NULL when there is none or the item refers to no paper.
Paper* cdddGetPaperSizeInfo(Finfo* handle, WORD settingId, LPCVOID value, LPWORD kind, LPWORD error);
// FALSE for NULL.
BOOL cdddGetPaperSizeInfoFree(Paper* paper);
// The size limits of that paper; each size output optional.
BOOL cdddGetPaperSize(Finfo* handle, WORD settingId, LPCVOID value, LPWORD lowerWidth, LPWORD lowerLength,
                      LPWORD upperWidth, LPWORD upperLength, LPWORD error);
// The lower size limit of the paper that the setting's default selects.
BOOL cdddGetDefaultPaperSize(Finfo* handle, WORD settingId, LPWORD width, LPWORD length, LPWORD error);
// A new copy of the name of that paper, or NULL (error 3 when the copy cannot be made).
LPWSTR cdddGetDefaultPaperName(Finfo* handle, WORD settingId, LPWORD error);
// 1 when the two sizes are the same paper within 10 units (1 mm): compared side by side
// when both have the same orientation, crossed otherwise (also when either is square).
int cdddIsSamePaperSize(int width1, int length1, int width2, int length2);
// The first paper among the setting's items that matches the probe: by id (mode 1), by
// size (mode 2, cdddIsSamePaperSize) or by exact name (mode 3, which needs a probe name).
// The result gets the paper's id, lower size and a copy of its name (free with
// cdddSamePaperFree). FALSE with error 2 when no paper matches, 1 on any failure.
BOOL cdddSamePaper(Finfo* handle, WORD settingId, WORD mode, const PaperSizeProbe* probe,
                   PaperSizeProbe* result, LPWORD error);
// Frees the result's name. FALSE for NULL.
BOOL cdddSamePaperFree(PaperSizeProbe* result);

// ---- Model facts ----------------------------------------------------------------------

// A new copy of the model name of the model file's header, or NULL (error 3 when the
// copy cannot be made, else the mapped error).
LPWSTR cdddGetModelName(Finfo* handle, LPWORD error);
// Printer-information item 4 (maximum copies); 0 when absent.
WORD cdddGetMaxCopies(Finfo* handle);
// Printer-information item 5: 2 colour, 1 monochrome (any other non-zero value), -1 when
// it is 0 or absent; 0xFFFF for a NULL handle.
int cdddGetPrinterColor(Finfo* handle);
// Printer-information item 7 (ICM version); 0xFFFF when absent or for a NULL handle.
WORD cdddGetICMVersion(Finfo* handle);

// ---- Spooler information (printer_info_query.cpp) ---------------------------------------

// GetPrinterW's answer of that level in a new block (qdlib_MemFree), or NULL: a size query
// that must fail with ERROR_INSUFFICIENT_BUFFER, then a block of that size and the call.
LPBYTE MyGetPrinter(HANDLE hPrinter, DWORD level);
// The same for GetPrinterDriverW in the default environment.
LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level);

// ---- Forms (form_paper.cpp) -------------------------------------------------------------

// Result codes of form_GetPaperIDByFormID, beside those of the record access.
#define FORM_PAPER_FOUND 1
#define FORM_PAPER_NOT_FOUND 2
#define FORM_PAPER_NO_FORM 10

// The paper id of the description's paper (setting 8's items) whose name equals the name
// of the form at 1-based position formId of the spooler's forms, read as a signed 16-bit
// number. 1 found, 2 no paper has that name, 10 no form name (or NULL arguments) or the
// description cannot be opened; the record access's memory error 4 is returned as it
// came, while its error 1 (which would read as "found") and a paper without name end
// the walk with 0.
WORD form_GetPaperIDByFormID(HANDLE hPrinter, DWORD formId, SHORT* paperId);
