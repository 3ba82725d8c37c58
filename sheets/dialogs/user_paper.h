// The user-defined paper dialog (dialog 24, template 514): the printer's user-defined
// paper slots with their width, length and optional user name, saved as spooler forms
// and as printer data.
#pragma once

#include "framework/ui_data.h"

#define UI_DEFINE_SLOTS 20
#define UI_DEFINE_NAME_CHARS 33

// One slot; the first of the chain also carries the dialog-wide fields.
struct uiDefineInfo {
    WCHAR formName[UI_DEFINE_NAME_CHARS]; // the slot's default name, also its form's name
    WORD paperId;                         // the description's paper that stands for the slot
    WORD width, length;                   // 0.1 mm
    WCHAR userName[UI_DEFINE_NAME_CHARS];
    DWORD minWidth, minLength, maxWidth, maxLength; // 0.1 mm
    uiDefineInfo* next;
    // first record only
    WORD lastWidthSpin, lastLengthSpin;
    WORD messageFlag; // a message was just shown: the next focus change shows none
    WORD unit;        // UI_UNIT_*
    DWORD admin;
};

#define UI_USER_PAPER_ROWS 13
extern const UiIdTbl UiIdTblUsrDfnPpr[UI_USER_PAPER_ROWS];
extern const DWORD UiHelpUsrDfnPpr[];
extern const int UiDimOutUsrDfnPpr[];

// Results of taking a value.
#define UI_DEFINE_TAKEN 1
#define UI_DEFINE_RANGE (-1)
#define UI_DEFINE_LENGTH_BELOW (-2)
#define UI_DEFINE_WIDTH_ABOVE (-3)
#define UI_DEFINE_UNPRINTABLE (-4)

// The slot chain of the description's variable-size papers (at most 20); null without
// any or on failure.
uiDefineInfo* uiInitDefineInfo(uiData* data, TVKDEVMODE* devmode, PrinterData* printerData);
void uiFreeDefineInfo(uiData* data);
// The typed value in 0.1 mm (millimetres) or 0.01 inch, -1 when malformed.
LONG uiGetDefineValue(LPCWSTR text, WORD unit);
// The value as typed text: "210.0", "8.27".
void uiSetDefineValue(LONG value, LPWSTR out, DWORD outChars, WORD unit);
LONG uiDefine_MmToInch(LONG tenthsMm);
LONG uiDefine_InchToMm(LONG hundredthsInch);
// The slot's limits in the current unit.
BOOL uiUspGetMinMax(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot, LONG* minWidth,
                    LONG* maxWidth, LONG* minLength, LONG* maxLength);
int uiUpdateDefineWidth(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, LONG typed);
int uiUpdateDefineLength(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, LONG typed);
// The name as the slot's user name when it fits 14 bytes of the ANSI code page: TRUE.
BOOL uiUpdateDefineName(uiDefineInfo* slot, LPCWSTR name);
BOOL uiSaveDefineSize(uiData* data, uiDefineInfo* first, TVKDEVMODE* devmode, PrinterData* printerData);
BOOL uiSaveDefineName(uiData* data, uiDefineInfo* first, TVKDEVMODE* devmode, PrinterData* printerData);

INT_PTR uiUspDfnPprList(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspDfnShrtEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspDfnLngEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspSpin(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspDfnRadio(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspNameCheck(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspDfnNameEdit(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspDEFAULT(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspOK(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiUspCANCEL(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
