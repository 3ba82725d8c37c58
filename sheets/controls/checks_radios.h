// Check boxes (type 7), radio buttons (type 5), static texts (type 10) and help texts
// (type 11) of the sheets.
#pragma once

#include "framework/ui_data.h"

// A group of radio buttons: one row per button, each with the same table; a button's
// item is the position of its control id in the array.
struct uiRadioTbl {
    DWORD count;
    const int* controlIds;
};

// Kinds of a static text.
#define UI_TXT_ITEM_NAME 1 // the name of the current item of the row's setting
#define UI_TXT_RESOURCE 2  // the resource string of the low 16 bits of the value
#define UI_TXT_CONST 3     // no text, only the constraint display
struct uiStaticTextTbl {
    WORD kind;
    LONG value;
};

// The list whose current line decides which of the row's settings is explained, or UI_NONE.
struct uiHelpStrTbl {
    int listControlId;
};

extern const uiStaticTextTbl TxtConst_Com, TextMixMixPaperSize, TextPboHelp, TextVersion_Com, Text_OriginHelp,
    Text_OriginHelp2, TxtCvi, TextGuaranteeHelp, TextMixMixStapleHelp;
extern const uiHelpStrTbl HelpStrDtlHelp, HelpStrGrpHelp, HelpStrOhpHlp, HelpStrFprHelp;

INT_PTR uiCheckBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam);
INT_PTR uiRadio(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                const void* typeParam);
INT_PTR uiStaticText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam);
INT_PTR uiHelpText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam);

BOOL uiCheckBoxDspApply(uiMsgInfo* info, const UiIdTbl* row);
// 0 handled, 1 not handled or failed.
INT_PTR uiCheckBoxCommand(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row);
// all 0: set only this row's button; 1: every button of the group.
BOOL uiRadioDspApply(uiMsgInfo* info, const UiIdTbl* row, const uiRadioTbl* table, BOOL all);
// The row's index in the group, or -1.
int uiResMyPos(const UiIdTbl* row, const uiRadioTbl* table);
INT_PTR uiRadioCommand(uiMsgInfo* info, const UiIdTbl* row, const uiRadioTbl* table);
BOOL uiStaticTextList(uiMsgInfo* info, const UiIdTbl* row);
BOOL uiStaticTextResID(uiMsgInfo* info, const UiIdTbl* row, const uiStaticTextTbl* table);
BOOL uiStaticTextConst(uiMsgInfo* info, const UiIdTbl* row);
// 1 when a kind 2 table was copied with the new string id (*out: free with delete), else 0.
int uiStaticTextReMakeResIdTbl(const uiStaticTextTbl* table, int stringId, uiStaticTextTbl** out);
BOOL uiHelpTextSet(HWND dialog, uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                   const UiIdTbl* row, const uiHelpStrTbl* table);
