// The colour profile page of the colour set-up sheet (dialog 27): the correction method
// with its two lists, and the monitor and image profiles, each off, a built-in choice or
// a profile file the user picks. A picked file is only taken when it is an RGB monitor or
// scanner profile.
#pragma once

#include "controls/checks_radios.h"
#include "framework/ui_data.h"

#define PRO_ID_MONITOR_WANTED 1303
#define PRO_ID_IMAGE_WANTED 1304
#define PRO_ID_IMAGE_SAME 1305
#define PRO_ID_MONITOR_PATH 1832
#define PRO_ID_IMAGE_PATH 1833
#define PRO_MONITOR_COMBO 1081
#define PRO_IMAGE_COMBO 1082

#define UI_PRO_ROWS 14
extern const UiIdTbl UiIdTblProfile[UI_PRO_ROWS];
extern const DWORD ProfileHelpPairs[];
extern const int ProfileDimOut[];
extern const uiRadioTbl UiRadioTblPro;

// The image combo's item for (1304, 1305) with or without a stored path: (1, 0) with a
// path 2, (0, 0) 1, anything else 0; and the settings of an item.
int uiPro_ImageItem(DWORD wanted, DWORD same, BOOL hasPath);
BOOL uiPro_ImageSettings(int item, LPDWORD wanted, LPDWORD same);

// 1 when the file at the wide path is a usable profile, else shows why (string 381 and
// the file name when it cannot be opened, 388 otherwise) and answers 0.
int local_CheckICCProfile(HWND dialog, HINSTANCE instance, LPCWSTR path);
void local_ProfileFileOpenErrorMessage(HWND dialog, HINSTANCE instance, LPCWSTR fileName);
void local_ProfileCanNotUseMessage(HWND dialog, HINSTANCE instance);

// The checks of a chosen file: 1 taken (the settings that go with it written), 0 refused
// (settings unchanged).
BOOL uiDspPro_CheckFileNameMonitor(uiMsgInfo* info, LPCWSTR path);
BOOL uiDspPro_CheckFileNameImage(uiMsgInfo* info, LPCWSTR path);

INT_PTR uiDspPro_MonitorCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* typeParam);
INT_PTR uiDspPro_ImageCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiDspPro_Text(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam);
INT_PTR uiDspPro_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);
