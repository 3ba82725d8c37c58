// What the sheets show of the device configuration the printer reported: the owner-drawn
// tray lines of the tray lists and combos, the printer-data settings of a tray, a user
// paper slot or a user paper-type name, whether a change touched the device
// configuration, and the printer's web page.
#pragma once

#include <string>

#include "framework/ui_data.h"
#include "constraints/select_items.h"

struct uiConfigNamingRow {
    WORD paperType;
    WORD nameSetting;
};
#define UI_CONFIG_NAMING_ROWS 5
extern const uiConfigNamingRow ConfigNaming[UI_CONFIG_NAMING_ROWS];

struct uiConfigUserDefSizeRow {
    WORD paper;
    WORD widthSetting;
    WORD lengthSetting;
    WORD thirdSetting;
};
#define UI_CONFIG_USER_SIZE_ROWS 20
extern const uiConfigUserDefSizeRow ConfigUserDefSize[UI_CONFIG_USER_SIZE_ROWS];

// Icons of a tray line's orientation.
#define UI_ICON_TRAY_ORIENT_1 1011
#define UI_ICON_TRAY_ORIENT_OTHER 1012

// TRUE when the printer's web page was opened.
BOOL uiAdcDsp_DispEWSWindow(uiMsgInfo* info);
// Slot 0 with all outputs null: *slot becomes the slot count, 1. Slots 1 to 20: the
// slot's paper number, width, length and third value, 1. Anything else 0.
int uiAdcDsp_GetUserDefSizeData(LPWORD slot, PrinterData* printerData, LPWORD paper, LPWORD width,
                                LPWORD length, LPDWORD third);
BOOL uiAdcDsp_GetTraySettingFuncId(WORD bin, LPWORD sizeId, LPWORD orientationId, LPWORD paperTypeId);
int uiAdcDsp_GetPaperTypeNameFuncId(WORD paperType, LPWORD nameSetting);
// 1 when an id of the list (ended by 0) lies in the device configuration's ranges.
int uiAdcDsp_SearchChangedId(const WORD* changedIds);
// The custom draw of the tray lists: the line's background, then the tray line.
INT_PTR uiAdcDsp_PaperTrayLcbxCustomDisp(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row,
                                         const void* listTable, BOOL combo);
// 1 drawn, 0 not.
int uiAdcDsp_OwnerDrawTrayLcbx(uiMsgInfo* info, const UiIdTbl* row, const DRAWITEMSTRUCT* item, BOOL combo,
                               int x, int y);
// Cuts text to limit bytes of the ANSI code page with string 477 at its end when it is longer.
void local_CutDspString(HINSTANCE module, std::u16string* text, DWORD limit);
// 1 when the device address is a host name, an IPv4 or IPv6 literal, with an optional port.
BOOL uiAdcDsp_IsSafeDeviceAddress(LPCWSTR address);
// The item of a number value, whatever width the description gives its items; the typed
// search for other values. -1 when none matches.
int uiSelectItemOfValue(const CdmSelectItemInfo* sel, DDMSLOT value, WORD type);
