// Favorites: the add dialog (35), the edit dialog (36) with its settings tree, the
// favorites file, and the functions the Paper tab calls to list and apply favorites.
//
// A favorite is stored per user and printer below "Favorite" (printer_data/current_user.h);
// the sheet keeps its list in the favorites work area (framework/ui_favorites_work.h).
#pragma once

#include "framework/ui_data.h"
#include "framework/ui_favorites_work.h"
#include "settings_record.h"
#include "winapi/windows.h"

// Control ids of the add dialog (template 929).
#define UI_UAD_NAME 1698
#define UI_UAD_COMMENT 1700
// Control ids of the edit dialog (template 930).
#define UI_UED_LIST 1707
#define UI_UED_UP 1710
#define UI_UED_DOWN 1709
#define UI_UED_DELETE 1708
#define UI_UED_NAME 1705
#define UI_UED_NAME_LABEL 1704
#define UI_UED_COMMENT 1702
#define UI_UED_COMMENT_LABEL 1703
#define UI_UED_READ 1715
#define UI_UED_WRITE 1716
#define UI_UED_TREE 1759

// The favorite that the add dialog is refused for, that the edit dialog selects after a
// deletion, and that the favorites file is written against.
#define UI_FAVORITE_BASE 1
#define UI_FAVORITE_NAME_BYTES 32     // bytes of a name in the ANSI code page
#define UI_FAVORITE_COMMENT_BYTES 255 // bytes of a comment in the ANSI code page
// Favorites beyond the presets: the maximum is the entry count of the presets plus this.
#define UI_FAVORITE_EXTRA 23

// ---- Rows of the two dialogs (ui_tables.cpp points their control information here) ----

#define UI_UAD_ROWS 3
#define UI_UED_ROWS 10
extern const UiIdTbl UiIdTblUad[UI_UAD_ROWS];
extern const UiIdTbl UiIdTblUed[UI_UED_ROWS];
extern const DWORD UadHelpPairs[];
extern const DWORD UedHelpPairs[];

// ---- Control handlers ----------------------------------------------------------------

INT_PTR uiUadNameEditComb(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUadCommentEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUadOKButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedAllList(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedUpButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedDownButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedDeleteButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedNameEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedCommentEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedReadFileButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedWriteFileButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedOKButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUedCancelButton(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);

// ---- For the Paper tab: the list, the maximum and a favorite's record -----------------

// The entry count of the presets item (36888): its last entry marks the user's own
// favorites. 0 when the description has none.
WORD uiFav_GetPresetEntryCount(Finfo* ddd);
// The maximum number of favorites: the entry count + 23.
LONG uiFav_GetMaximum(Finfo* ddd);
// The preset entry of a favorite: for a preset (flag 0) the entry of the presets item
// whose name (the text before its carriage return) equals the name; for a user's
// favorite, or a preset no entry names, the entry count.
WORD uiFav_GetPresetEntry(Finfo* ddd, LPCWSTR name, DWORD flag);
// Makes the work area's list afresh from "UserIndex": one item per listed favorite whose
// name can be read (name, comment, flag, number, preset entry), in list order; sets the
// work area's maximum. 1 done, 0 failure (the list is then empty).
int uiFav_LoadList(uiData* data, TVKDEVMODE* current);
// The item at a list position, or NULL.
UserSelInfo* uiFav_GetItem(const uiData* data, DWORD position);
// Loads favorite `number` (brought to the current layout) into record. 1, 0 failure.
int uiFav_LoadRecord(uiData* data, TVKDEVMODE* current, WORD number, TVKDEVMODE* record);
// Frees an item (its comment, then the item).
void uiFav_FreeItem(UserSelInfo* item);
// A new item {name, a copy of the comment, flag, number, preset entry}, or NULL.
UserSelInfo* uiFav_NewItem(LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD number, WORD presetEntry);

// ---- The favorites file ------------------------------------------------------------------

// Writes favorite `number` (the record in the work area's buffer, the name and comment
// given) to the file at path against favorite 1, written whole beside it and then put in
// its place. 1 written; 0 failed, with the file at path as it was.
int local_saveUserSelFile(HWND dialog, Finfo* ddd, WORD number, LPCWSTR path);
// The same with the record, name and comment given (the writer behind the dialog's).
int uiFav_WriteFile(HANDLE printer, Finfo* ddd, TVKDEVMODE* current, const TVKDEVMODE* record, WORD number,
                    LPCWSTR name, LPCWSTR comment, LPCWSTR path);

#define UI_FAV_FILE_NAME_CHARS 33 // name with its terminator
// What the reader took from a file.
struct uiFavFileRead {
    WCHAR name[UI_FAV_FILE_NAME_CHARS];
    LPWSTR comment; // qdlib_MemFree
    DWORD margins;  // paper margin lines stored
};
// Reads a favorites file into record (favorite 1 with the file's settings) and, with a
// number other than 0, stores it as that favorite (record, name, comment, flag 1,
// margins). Every value of the file is checked. 1 accepted; 0 refused with *why a short
// text of what is wrong (static).
int uiFav_ReadFile(HANDLE printer, Finfo* ddd, TVKDEVMODE* current, LPCWSTR path, WORD number,
                   TVKDEVMODE* record, uiFavFileRead* out, LPCSTR* why);
// The check function of the read button's file dialog: reads the chosen file into a
// free favorite number and appends its line to the edit list. 1 accepted, 0 refused
// (message 4716, the file dialog comes again).
BOOL uiDspUed_CheckFile(uiMsgInfo* info, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

// ---- The settings tree -------------------------------------------------------------------

// Fills tree control treeId of the dialog with the settings of record (copied into the
// work area's buffer) or, without one, of favorite `number` loaded into the buffer.
// 1 filled, 0 failure (the tree is left empty).
int uiDispFavoriteTree(uiMsgInfo* info, HWND dialog, Finfo* ddd, const TVKDEVMODE* record, WORD number,
                       int treeId);
