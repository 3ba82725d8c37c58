// The favorites work area of a sheet: the favorites list that the Paper tab and the
// favorites dialogs share, and the saving of the last used settings when the sheet
// closes.
#pragma once

#include "settings_record.h"
#include "winapi/windows.h"

struct uiData;
struct uiComChainList;

#define UI_FAVORITE_NAME 34     // characters of a favorite item's name with the terminator
#define UI_FAVORITE_ADD_NAME 33 // characters of the add dialog's name with the terminator
#define UI_FAVORITE_COMMENT 257 // characters of a comment with the terminator

// One favorite of the list.
struct UserSelInfo {
    WCHAR name[UI_FAVORITE_NAME];
    LPWSTR comment;   // block owned by the item, or NULL
    DWORD flag;       // 0 made from a preset, 1 the user's
    DWORD number;     // favorite number 1..65535
    WORD presetEntry; // preset: its entry of the presets; user's: the entry count
};

// The work area; zero-filled when made.
struct uiUserSelWorkArea {
    TVKDEVMODE* editRecord;    // lent to the edit dialog for its life, else NULL (not owned)
    uiComChainList* favorites; // UserSelInfo items, in the order of the index list
    WCHAR addName[UI_FAVORITE_ADD_NAME];
    WCHAR comment[UI_FAVORITE_COMMENT];
    DWORD editIndex;     // list position the edit dialog starts on
    DWORD modified;      // 1 when the settings differ from the selected favorite
    HWND toolTip;        // tool tip of the favorites combo
    LONG maximum;        // maximum number of favorites
    DWORD skipSelChange; // the combo's flags
    DWORD selCancelled;
    DWORD dropped;
};

// Makes the work area and stores it in the sheet's data: 1, 0 for a NULL argument or no
// memory.
int uiUedAllocUserSelWorkArea(uiData* data);
// Frees every favorite item (comment, then item), the list and the work area; the
// data's field becomes NULL. NULL arguments do nothing.
void uiUedFreeUserSelWorkArea(uiData* data);
// When the sheet is destroyed: with applied set the current record (and its per-paper
// margins) is stored as favorite 2, except for a printer sheet. The work area is freed in
// every case.
void uiUedCloseUserSel(uiData* data, TVKDEVMODE* devmode, BOOL applied);
