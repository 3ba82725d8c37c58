// Paper and form matching: finds the one paper of the model that an application's paper
// number, size and form name name, writes it into the settings record, keeps
// dmFormName in step with dmPaperSize, and manages the twenty user-defined paper slots.
//
// Sizes are in 0.1 mm; spooler form sizes (1/1000 mm) are divided by 100. Paper 256 is
// the custom size; the paper numbers of spooler forms are their 1-based positions in
// the forms database.
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

#define CDM_PAPER_CUSTOM 256
#define CDM_USER_PAPER_COUNT 20
#define CDM_USER_PAPER_NAME_CHARS 32

// Search methods.
#define CDM_SEARCH_BY_NAME 1
#define CDM_SEARCH_BY_SIZE 2
#define CDM_SEARCH_BY_NUMBER 4

// Probe and result of the searches: the name is owned by the holder.
typedef PaperSizeProbe CdmPaperInfo;

// A user paper slot as read from the records: sizes in 0.1 mm and the name with types.
struct CdmDefinePaper {
    WORD width;
    WORD length;
    WCHAR name[CDM_USER_PAPER_NAME_CHARS];
    WORD widthType;
    WORD lengthType;
    WORD nameType;
};

// Units of the display name of a user paper.
struct CdmPaperUnit {
    DWORD inch;     // non-zero: inches
    DWORD oneDigit; // non-zero: one decimal
};

// 1 done (also when nothing matched), 0 failure. With a NULL driver record the input
// record is corrected in place.
int cdmCheckAndModifyPaper(Finfo* handle, TVKDEVMODE* driverDevmode, TVKDEVMODE* inputDevmode,
                           PrinterData* printerData, HANDLE hPrinter, DWORD fields);
// Copies settings 8, 9, 10 and 19 from the printer's default settings record; the result
// of the last copy.
int cdmPaperInfoDefaultSet(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, HANDLE hPrinter);
// dmFormName from dmPaperSize, then the in-place check with DM_FORMNAME. 1/0.
int cdmConvertPaperSize_NT(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData);

// 20.
WORD cdmGetMaxDefineNum();
// TRUE when the value is one of the 20 user paper numbers; the slot's setting ids and
// its default name (nameBuffer: at least CDM_USER_PAPER_NAME_CHARS characters, optional).
BOOL cdmSearchDefineId(LPCVOID value, WORD type, LPWORD widthId, LPWORD lengthId, LPWORD nameId,
                       LPWSTR nameBuffer);
// The slot's width, length and name read from the records.
BOOL cdmSearchDefineInfo(TVKDEVMODE* devmode, PrinterData* printerData, LPCVOID value, WORD type,
                         CdmDefinePaper* slot, LPWSTR nameBuffer);
// 1 when the name begins with the name of one of the 20 slots (mode 1: names in the
// settings; mode 2: default names). Empty slot names match nothing.
int cdmSearchDefineFormName(TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR name, WORD mode);

// Search steps. Each gives TRUE with *result filled (its name a new block, freed with
// cdmPaperInfoFree) when found.
BOOL cdmFormSearch(Finfo* handle, HANDLE hPrinter, const CdmPaperInfo* key, WORD method,
                   CdmPaperInfo* result);
BOOL cdmFormSearchBySize(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                         const CdmPaperInfo* key, WORD methods, CdmPaperInfo* result);
// Among the collected forms (positions, 1-based, into forms).
BOOL cdmFormSearchFromPaperInfo(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                                const FORM_INFO_1W* forms, const DWORD* positions, DWORD count,
                                const CdmPaperInfo* key, WORD method, CdmPaperInfo* result);
// 1 the candidate is a description paper by name; 2 a description paper has its size
// (its name in *paperName, freed with qdlib_MemFree); 0 none.
int cdmIsFormDataInDDD(Finfo* handle, const CdmPaperInfo* candidate, LPWSTR* paperName);
BOOL local_SearchSamePaper_NT(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                              const CdmPaperInfo* probe, DWORD fields, CdmPaperInfo* result);
// Frees the name and clears it.
void cdmPaperInfoFree(CdmPaperInfo* info);

// The custom-paper range of the paper: 1/0.
int cdmGetPaperSize(Finfo* handle, WORD paperId, LPWORD minWidth, LPWORD minLength, LPWORD maxWidth,
                    LPWORD maxLength);
BOOL cdmCheckDmPaperUser(WORD paperId, SHORT length, SHORT width);
// A new string (qdlib_MemFree): the slot name, a blank and the size text; or NULL.
LPWSTR cdmGetDefinePaperName(HINSTANCE hModule, TVKDEVMODE* devmode, PrinterData* printerData,
                             const CdmDefinePaper* slot, const CdmPaperUnit* unit);
