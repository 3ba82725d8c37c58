// Selection-item lists: what a list, combo box or typed-input control of the property
// sheets offers for one setting (its name, how it is chosen, one entry per item with
// value, display name, icon and palette), from the description or from this library's
// own list functions; and the walk over all settings that finds the next one the
// current choices constrain.
//
// These functions call the constraints engine and the input-bin table of the
// printer-interface services, so they are built into the user-interface library only.
#pragma once

#include "ddd/printer_description.h"
#include "settings/paper_matching.h"
#include "settings/setting_access.h"
#include "winapi/windows.h"

// One item: its value (in its type's width, for type 6 a string the info owns), its
// display name (owned), its icon and palette (NULL when it has none).
struct CdmSelectItem {
    DDMSLOT value;
    LPWSTR name;
    HICON icon;
    HPALETTE palette;
};

struct CdmSelectItemInfo {
    WORD settingId;
    LPWSTR funcName; // the setting's display name (owned), or NULL
    WORD method;     // 4 and 6: typed input whose items are limits
    WORD valueType;  // of the items
    DWORD count;
    CdmSelectItem* items;
};

// Selection methods of typed input.
#define CDM_SELECT_METHOD_INPUT 4
#define CDM_SELECT_METHOD_INPUT_RANGE 6

// The enumeration data of a list: for setting 298 the stored stamps' names (each with
// its NUL, then a final NUL).
struct CdmEnumItemData {
    WORD count;
    LPWSTR names;
};

CdmSelectItemInfo* cdmCreateSelectItemInfo(HANDLE hPrinter, Finfo* handle, WORD settingId, HINSTANCE hModule,
                                           DWORD callerCount, LPCWSTR* callerList, TVKDEVMODE* devmode,
                                           PrinterData* printerData, const CdmPaperUnit* unit);
// TRUE: frees the names, icons and owned strings, then the table and the info.
// Palettes are the caller's.
BOOL cdmSelectInfoFree(CdmSelectItemInfo* info);

// Readers, safe on a NULL info.
LPWSTR cdmGetSelectFuncName(const CdmSelectItemInfo* info);
CdmSelectItem* cdmGetSelectItem(const CdmSelectItemInfo* info);
// -1 for NULL.
int cdmGetSelectItemNum(const CdmSelectItemInfo* info);
// Entry n (0-based), NULL outside 0..count-1.
CdmSelectItem* cdmGetSelectItemData(const CdmSelectItemInfo* info, int n);
LPWSTR cdmGetSelectItemName(const CdmSelectItemInfo* info, int n);
// The entry itself: its first field is the value.
CdmSelectItem* cdmGetSelectItemDevData(const CdmSelectItemInfo* info, int n);
HICON cdmGetIconHandle(const CdmSelectItemInfo* info, int n);
HPALETTE cdmGetPaletteHandle(const CdmSelectItemInfo* info, int n);
// The first entry whose display name begins with name; NULL when none does.
CdmSelectItem* cdmGetSelectItemDevDataByItemName(const CdmSelectItemInfo* info, LPCWSTR name);
// 0 for NULL.
WORD cdmGetSelMethod(const CdmSelectItemInfo* info);
BOOL cdmSetSelMethod(CdmSelectItemInfo* info, WORD method);

BOOL cdmCreateEnumItemData(HANDLE hPrinter, WORD settingId, CdmEnumItemData* data, Finfo* handle);
BOOL cdmDestroyEnumItemData(CdmEnumItemData* data);

// The icon of a packed bitmap whose header height counts the colour rows and the AND
// mask rows (halved in place); a palette for 8-bit pictures. TRUE/FALSE.
BOOL cdmCreateSelectItemIcon(HINSTANCE hModule, LPBYTE picture, HICON* icon, HPALETTE* palette);
HPALETTE cdmDIBCreatePalette(const BITMAPINFOHEADER* header);
// Colour-table entries of a packed bitmap's header (a core header's own bit count).
WORD cdmDIBNumColors(const BITMAPINFOHEADER* header);

// The user-paper display names of a paper list.
BOOL cdmEditPaperSelectData(HINSTANCE hModule, WORD valueType, CdmSelectItemInfo* info, TVKDEVMODE* devmode,
                            PrinterData* printerData, const CdmPaperUnit* unit);
BOOL local_EditPaperSelectData(HINSTANCE hModule, WORD valueType, CdmSelectItemInfo* info,
                               TVKDEVMODE* devmode, PrinterData* printerData, const CdmPaperUnit* unit);

// ---- Skip array --------------------------------------------------------------------

#define CDM_SKIP_ENTRIES 100
struct CdmSkipEntry {
    WORD id;
    DWORD met;
};

// 100 zero-filled entries, or NULL.
CdmSkipEntry* cdmNewSkipArray();
void cdmFreeSkipArray(CdmSkipEntry* array);
void cdmInitSkipFlag(CdmSkipEntry* array);
// 1, 0 when full.
int cdmSkipAddID(CdmSkipEntry* array, WORD id, DWORD flag);
// 1 when the id is in the array (its met flag set when flag is non-zero).
int cdmFindSkipDataByDdmID(CdmSkipEntry* array, WORD id, DWORD flag);

// Walks all settings of the default lists through the constraints engine: 1 nothing
// constrained; 2 a constrained setting found, its id in *lastId and its changed-ids
// block (global memory) in *changedIds for the caller; -1 on failure. A setting
// reported twice in a row goes into the skip array and is passed over from then on.
int cdmAllDataConstUpdate(HINSTANCE hModule, HANDLE hPrinter, Finfo* handle, TVKDEVMODE* devmode,
                          PrinterData* printerData, LPWORD* changedIds, HWND hWnd, CdmSkipEntry* skip,
                          LPWORD lastId);
