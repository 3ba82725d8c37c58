// The covers and insert sheets dialogs (the cover insertion of the finisher, in two
// kinds) and the insert-position field they share: a text of comma-separated page
// numbers spread over the twenty insert-position settings.
#pragma once

#include "controls/insert_positions.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"

#define UI_CVI_FIRST_POSITION 1834

// Answers of the text check.
#define UI_CVI_VALID 0
#define UI_CVI_BAD_TEXT (-10)
#define UI_CVI_BAD_VALUE (-20)
#define UI_CVI_DUPLICATE (-30)
#define UI_CVI_TOO_MANY (-40)
#define UI_CVI_FAILURE (-1)

// Keep data of the field.
struct uiCviKeepData {
    WCHAR activeText[UI_CVI_TEXT_CHARS];   // as the page was activated
    WCHAR acceptedText[UI_CVI_TEXT_CHARS]; // the last accepted typing
    DWORD reserved;
    DWORD messageShown; // set while the field's message is up
    DWORD refusedShown; // the text now in the field was refused with a message on leaving it
};

extern const EditTbl EditTblInsertPosition;

#define UI_COVER_INSERT_ROWS 18
#define UI_COVER_INSERT_K_ROWS 11
extern const UiIdTbl UiIdTblCoverInsert[UI_COVER_INSERT_ROWS],
    UiIdTblCoverInsertKFinisher[UI_COVER_INSERT_K_ROWS];
extern const DWORD HelpIdCoverInsert[], HelpIdCoverInsertKFinisher[];

INT_PTR uiDspCvi_InsertPositionEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam);

// The check of a text: one of UI_CVI_*, with the positions (the rest 0) in values. kind 1
// refuses a position given twice and keeps the typed order; kind 2 sorts; kind 0 neither.
// The range is [minimum, maximum], compared unsigned.
int local_CheckDispString(LPCWSTR text, const EditInfo* edit, DWORD kind, DWORD minimum, DWORD maximum,
                          WORD values[UI_CVI_POSITIONS]);
// 1 accepted, 2 refused, 3 disabled (not checked), -1 failure.
int local_CviEditKillFocus(uiMsgInfo* info, const UiIdTbl* row);
// Ascending, in place: 1.
int local_SortData(LPWORD values, DWORD count);
// Of sorted values: 0, or UI_CVI_DUPLICATE when two neighbours are equal.
int local_CheckDupliData(const WORD* values, DWORD count);
