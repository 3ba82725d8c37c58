// Units of the property sheets, the value conversions between a control and its setting,
// and what the constraint checks read of the sheet that owns a window.
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

// What the unit pair is made from: the description (capabilities 0xFFFF0022 and
// 0xFFFF0023) and the sheet's default unit.
#define UI_UNIT_MM 0
#define UI_UNIT_INCH 1
struct uiUnitData {
    Finfo* ddd;
    WORD defaultUnit; // UI_UNIT_MM or UI_UNIT_INCH
};

// pair[0] 1 when sizes are shown in inches (capability 0xFFFF0022 and a default unit of
// inch), else 0; pair[1] 1 when inches are shown with one decimal place (capability
// 0xFFFF0023). 1, or 0 for missing arguments.
BOOL uiCom_GetPaperSizeUnit(const uiUnitData* data, LPWORD pair);
// A length in tenths of a millimetre (millimetres) as hundredths of an inch (tenths);
// the settings 268, 269 and 324 clamped to -19..19.
LONG uiMMToInchByDdmId(LONG value, WORD settingId);
// Direction 1 turns a control's value into the stored value, any other direction the
// reverse. The value is read as a u32 for the settings 392-403, else as a sign-extended
// s16. 1 when the setting is converted; 0 (out = the value) when it is not.
BOOL uiCalcSetData(WORD direction, WORD settingId, LPCVOID unused, LPCVOID value, LONG* out);

// ---- The sheet behind a window ------------------------------------------------------
// The property-sheet framework registers how its pages answer; until it does, a window
// has no sheet.
#define UI_EDIT_CONVERTED 0x0001 // the control converts between shown and stored form
#define UI_EDIT_LENGTH 0x0002    // the value is a length shown in the sheet's unit
struct uiSheetLookup {
    // The unit pair of the sheet of the page; FALSE when it cannot be had.
    BOOL (*paperSizeUnit)(HWND page, LPWORD pair);
    // The edit control of the page's shown dialog that shows the setting (byShownIds:
    // found among every setting id a control can show, else by the id it shows now):
    // its decimal places and UI_EDIT_* flags. FALSE when no edit control shows it.
    BOOL (*editControl)(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags);
};
// NULL: windows have no sheet again.
void uiSheet_SetLookup(const uiSheetLookup* lookup);
// TRUE when a sheet framework answers for windows.
BOOL uiSheet_HasLookup();
// The unit pair of the page's sheet; without a framework millimetres with two decimal
// places ({0, 0}). FALSE for a NULL page or when the framework has no answer.
BOOL uiSheet_GetPaperSizeUnit(HWND page, LPWORD pair);
// FALSE when no edit control shows the setting (always without a framework).
BOOL uiSheet_FindEditControl(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags);
