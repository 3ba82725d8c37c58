// The Graphics tab and the colour adjustment page: rows, handlers and dialog procedures.
#include "tabs/graphics_tab.h"

#include "controls/buttons.h"
#include "controls/scroll.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "previews/preview_pictures.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"

#include <vector>

namespace {

constexpr DWORD kDepthFine = 1032;       // the print mode whose print quality Default puts back
constexpr DWORD kDepthGuarantee = 0x201; // with colour mode 3 and no memory extension: the note
constexpr DWORD kColourModeVague = 3;
constexpr UINT kMessageCurrentValue = 707;
constexpr int kCaption = 265;

// Namespace-wide constant with a one-letter name; the display tables below use it, so another F in
// this file would shadow or clash with it.
constexpr WORD F = 3; // display flags of the rows: renewed at activation and after a change

// ---- Display infos ----

const uiDspInfo DspColorMode[] = {{GRP_ID_COLORMODE, F}};
const uiDspInfo DspDepth[] = {{GRP_ID_DEPTH, F}};
const uiDspInfo DspIcmMode[] = {{GRP_ID_ICM_MODE, F}};
// The order is the contract with uiGrp_ParamListPos, which returns an index into this table: 0
// shows nothing, 1 the intent, 2 the preset. Reordering the entries means changing that function
// too.
const uiDspInfo DspParamList[] = {{GRP_FUNC_NOTHING, 0}, {GRP_ID_ICM_INTENT, F}, {GRP_ID_PRESET, F}};
const uiDspInfo DspVagueAuto[] = {{1289, F}};
const uiDspInfo DspGrpDummy[] = {{36879, F}};
// Indexed by uiGrp_HelpTextPos and kept parallel to UiIdTblGraphicsHelpText. Entry 0 must stay the
// colour matching mode, because uiGrpHelpText reads the mode through position 0 of its own row.
const uiDspInfo DspHelpText[] = {{GRP_ID_ICM_MODE, F}, {GRP_ID_ICM_INTENT, F}, {GRP_ID_PRESET, F}};
const uiDspInfo DspScreen[] = {{291, F}};
// Shared by the monochrome variant and the colour adjustment page, as is the object kind table
// below, so a change here reaches both dialogs.
const uiDspInfo DspEachObject[] = {{GRP_ID_EACH_OBJECT, F}};
const uiDspInfo DspObjectKind[] = {{GRP_ID_OBJECT_KIND, F}};
// The four settings of an adjustment: object kinds 0, 1, 2, then all kinds.
const uiDspInfo DspLightness[] = {{275, F}, {276, F}, {277, F}, {274, F}};
// Same order as the lightness table, since uiHVC_DspPos yields the index for all three tables.
// With the per-object switch on, kind 1 gives entry 1, setting 280; with it off, the last entry,
// setting 278.
const uiDspInfo DspSaturation[] = {{279, F}, {280, F}, {281, F}, {278, F}};
const uiDspInfo DspContrast[] = {{283, F}, {284, F}, {285, F}, {282, F}};

// The two radio buttons of the per-object switch; both radio tables below point here.
const int EachObjIds[] = {1311, 1317};

// The entry count comes from sizeof, so info has to be a real array and not a pointer.
// uiHVC_ChangeDspInfoPos later uses that count to find the "all kinds" entry, which it takes to be
// the last one.
#define ROW(id, info, type, custom, param, label, name, admin)                                               \
    { id, sizeof info / sizeof info[0], info, type, custom, param, label, name, admin }
// A row bound to no setting: the display info is null with count 0, and it has neither a label nor
// a name.
#define PLAIN(id, type, custom, param, admin)                                                                \
    { id, 0, nullptr, type, custom, param, UI_NONE, UI_NONE, admin }

// True at the two moments when a control has to pick its setting anew: the update message and the
// activation of the page. The notify code is read only under WM_NOTIFY, because for other messages
// lParam need not point to a notification header.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// Passes a message on to the common control function that info supplies, or returns 0 if there is
// none. The custom handlers below do their own step and leave the rest of the work to this one.
INT_PTR l_common(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// Message 707 with the name of the setting and of its current value.
void l_showCurrentValue(uiMsgInfo* info, WORD settingId) {
    // Uses the selection info the tab already holds and builds it only when there is none. A
    // nonzero result from the build ends the function without a message.
    CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, settingId);
    if (selInfo == nullptr && uiTabSelInfoMakeTbl(info->dialog, uiGetDlgHInst(info->dialog), info->ddd,
                                                  settingId, 0, nullptr, &selInfo) != 0)
        return;
    LPCWSTR valueName = uiDoc_GetNowSelectItemNameByDdmID(info, settingId);
    if (selInfo == nullptr || selInfo->funcName == nullptr || valueName == nullptr)
        return;
    // uiMakeMsg allocates the text through this pointer; it is released with qdlib_MemFree once
    // the message window has returned.
    LPWSTR text = nullptr;
    if (!uiMakeMsg(nullptr, &text, 0, kMessageCurrentValue, selInfo->funcName, valueName) || text == nullptr)
        return;
    uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text);
    qdlib_MemFree(text);
}

} // namespace

// ---- Type parameters ----

const uiHelpStrTbl UiIdTblGraphicsHelpText[3] = {{UI_NONE}, {UI_NONE}, {UI_NONE}};
// Both buttons of the pair use the same table and the same setting, so each button's row refers to
// the complete group.
const uiRadioTbl UiRadioTblEachObj = {2, EachObjIds};
const uiRadioTbl UiRadioTblClrEachObj = {2, EachObjIds};
const EditTbl EditTblLightness = {&EditInfoNumSigned};
const EditTbl EditTblContrast = {&EditInfoNumSigned};
const EditTbl EditTblClrLight = {&EditInfoNumSigned};
// Belongs to edit control 1099, whose row shows the saturation settings.
const EditTbl EditTblClrChromad = {&EditInfoNumSigned};
const EditTbl EditTblClrContrast = {&EditInfoNumSigned};

// ---- Rows ----

const UiIdTbl UiIdTblGraphicsColor[UI_GRP_COLOR_ROWS] = {
    ROW(1079, DspColorMode, UI_CTL_COMBOBOX, nullptr, &Lbcb_GrpColorMode, 1075, 9048, nullptr),
    ROW(1080, DspDepth, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1077, 9049, nullptr),
    ROW(1093, DspIcmMode, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1082, 9050, nullptr),
    ROW(1224, DspParamList, UI_CTL_LISTBOX, uiGrpParamListCng, &LbCbNormalBitmap, 1084, 9051, nullptr),
    ROW(1353, DspVagueAuto, UI_CTL_CHECKBOX, nullptr, nullptr, 1353, 9052, nullptr),
    ROW(1094, DspGrpDummy, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1086, DspHelpText, UI_CTL_HELP_TEXT, uiGrpHelpText, UiIdTblGraphicsHelpText, UI_NONE, UI_NONE,
        nullptr),
    ROW(1225, DspScreen, UI_CTL_LISTBOX, nullptr, &Lbcb_VUQ, 1170, 9053, nullptr),
    PLAIN(1087, UI_CTL_BUTTON, nullptr, &ButtonGrpColor, &SubIdTbl_Admin),
    PLAIN(1091, UI_CTL_BUTTON, nullptr, &ButtonGrpBalance, &SubIdTbl_Admin),
    PLAIN(1088, UI_CTL_BUTTON, nullptr, &ButtonGrpProfile, &SubIdTbl_Admin),
    PLAIN(1285, 0, uiBitmap, nullptr, nullptr),
    PLAIN(1092, UI_CTL_STATIC_TEXT, uiDspGrpGuaranteeHelp, &TextGuaranteeHelp, nullptr),
    PLAIN(1090, UI_CTL_BUTTON, uiDspGrp_Default, &GrpButtonDefault, nullptr),
};

// The edit, spin, scroll bar and two static texts of one adjustment share a display table and a
// handler, so they all move to the same object kind together. Control ids are reused between
// dialogs: 1094 is the lightness edit here but a dummy row in the colour variant. Too few rows for
// UI_GRP_MONO_ROWS would compile and leave zeroed rows at the end, so change the count along with
// the table.
const UiIdTbl UiIdTblGraphicsMono[UI_GRP_MONO_ROWS] = {
    ROW(1080, DspDepth, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1077, 9054, nullptr),
    ROW(1311, DspEachObject, UI_CTL_RADIO, nullptr, &UiRadioTblEachObj, UI_NONE, UI_NONE, nullptr),
    ROW(1317, DspEachObject, UI_CTL_RADIO, nullptr, &UiRadioTblEachObj, UI_NONE, UI_NONE, nullptr),
    ROW(1098, DspObjectKind, UI_CTL_LISTBOX, nullptr, &LbCbNormal, 3560, 9055, nullptr),
    ROW(1094, DspLightness, UI_CTL_EDIT, uiHVC_ChangeDspInfoPos, &EditTblLightness, 1173, 9056, nullptr),
    ROW(3563, DspLightness, UI_CTL_SPIN, uiHVC_ChangeDspInfoPos, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(1097, DspLightness, UI_CTL_SCROLL, uiHVC_ChangeDspInfoPos, &LCCScrollTbl, UI_NONE, UI_NONE, nullptr),
    ROW(1147, DspLightness, UI_CTL_STATIC_TEXT, uiHVC_ChangeDspInfoPos, &TxtConst_Com, UI_NONE, UI_NONE,
        nullptr),
    ROW(1146, DspLightness, UI_CTL_STATIC_TEXT, uiHVC_ChangeDspInfoPos, &TxtConst_Com, UI_NONE, UI_NONE,
        nullptr),
    ROW(1103, DspContrast, UI_CTL_EDIT, uiHVC_ChangeDspInfoPos, &EditTblContrast, 1107, 9057, nullptr),
    ROW(3562, DspContrast, UI_CTL_SPIN, uiHVC_ChangeDspInfoPos, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(1104, DspContrast, UI_CTL_SCROLL, uiHVC_ChangeDspInfoPos, &LCCScrollTbl, UI_NONE, UI_NONE, nullptr),
    ROW(1151, DspContrast, UI_CTL_STATIC_TEXT, uiHVC_ChangeDspInfoPos, &TxtConst_Com, UI_NONE, UI_NONE,
        nullptr),
    ROW(1150, DspContrast, UI_CTL_STATIC_TEXT, uiHVC_ChangeDspInfoPos, &TxtConst_Com, UI_NONE, UI_NONE,
        nullptr),
    PLAIN(1282, 0, uiBitmap, nullptr, &SubIdTbl_Admin),
    PLAIN(1090, UI_CTL_BUTTON, uiDspGrp_Default, &GrpMonoButtonDefault, nullptr),
};

// Lightness, saturation and contrast each have an edit, a spin and a scroll row, all repositioned
// by uiHVC_ChangeDspInfoPos. Unlike the two Graphics tables, this one has no Default button row.
const UiIdTbl UiIdTblLCCColor[UI_LCC_COLOR_ROWS] = {
    ROW(1311, DspEachObject, UI_CTL_RADIO, nullptr, &UiRadioTblClrEachObj, UI_NONE, UI_NONE, nullptr),
    ROW(1317, DspEachObject, UI_CTL_RADIO, nullptr, &UiRadioTblClrEachObj, UI_NONE, UI_NONE, nullptr),
    ROW(1098, DspObjectKind, UI_CTL_LISTBOX, nullptr, &LbCbNormal, 3530, 9002, nullptr),
    ROW(1094, DspLightness, UI_CTL_EDIT, uiHVC_ChangeDspInfoPos, &EditTblClrLight, 1173, 9003, nullptr),
    ROW(1099, DspSaturation, UI_CTL_EDIT, uiHVC_ChangeDspInfoPos, &EditTblClrChromad, 1106, 9004, nullptr),
    ROW(1103, DspContrast, UI_CTL_EDIT, uiHVC_ChangeDspInfoPos, &EditTblClrContrast, 1107, 9005, nullptr),
    ROW(3531, DspLightness, UI_CTL_SPIN, uiHVC_ChangeDspInfoPos, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(3533, DspSaturation, UI_CTL_SPIN, uiHVC_ChangeDspInfoPos, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(3532, DspContrast, UI_CTL_SPIN, uiHVC_ChangeDspInfoPos, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(1097, DspLightness, UI_CTL_SCROLL, uiHVC_ChangeDspInfoPos, &ScrollTbl, UI_NONE, UI_NONE, nullptr),
    ROW(1101, DspSaturation, UI_CTL_SCROLL, uiHVC_ChangeDspInfoPos, &ScrollTbl, UI_NONE, UI_NONE, nullptr),
    ROW(1104, DspContrast, UI_CTL_SCROLL, uiHVC_ChangeDspInfoPos, &ScrollTbl, UI_NONE, UI_NONE, nullptr),
    PLAIN(1282, 0, uiBitmap, nullptr, &SubIdTbl_Admin),
};

#undef ROW
#undef PLAIN

// Pairs of control id and help id, closed by two zeros. A control and its label share one help id:
// list 1079 and label 1075 both lead to 2000. A control added to the rows needs its own pair here.
const DWORD GrpColorHelpPairs[] = {1285, 2090, 1075, 2000,  1079, 2000,  1353, 2005, 1077, 2010, 1080, 2010,
                                   1082, 2015, 1093, 2015,  1084, 2020,  1224, 2020, 1087, 2050, 1091, 2060,
                                   1088, 2070, 1170, 20000, 1225, 20000, 1090, 1540, 1575, 2030, 0,    0};
const DWORD GrpMonoHelpPairs[] = {1080, 2010, 1077, 2010, 3561, 20020, 1317, 2500, 1311, 2510, 1098, 2510,
                                  3560, 2510, 1282, 2550, 1108, 2520,  1173, 2520, 1146, 2520, 1097, 2520,
                                  1147, 2520, 1094, 2520, 3563, 2520,  1105, 2540, 1107, 2540, 1150, 2540,
                                  1104, 2540, 1151, 2540, 1103, 2540,  3562, 2540, 1090, 1540, 0,    0};
const DWORD LCCColorHelpPairs[] = {1317, 2500, 1311, 2510, 3530, 2510, 1098, 2510, 1282, 2550, 1100, 2520,
                                   1173, 2520, 1146, 2520, 1097, 2520, 1147, 2520, 1094, 2520, 3531, 2520,
                                   1102, 2530, 1106, 2530, 1148, 2530, 1101, 2530, 1149, 2530, 1099, 2530,
                                   3533, 2530, 1105, 2540, 1107, 2540, 1150, 2540, 1104, 2540, 1151, 2540,
                                   1103, 2540, 3532, 2540, 1090, 1540, 0,    0};
// This list and the two after it end with UI_NONE, which has to stay the last element.
const int GrpColorDimOut[] = {1575, UI_NONE};
const int GrpMonoDimOut[] = {3561, UI_NONE};
const int LCCColorDimOut[] = {1147, 1149, 1151, 1146, 1150, 1148, UI_NONE};

// ---- Pure rules ----

int uiGrp_ParamListPos(DWORD icmMode) {
    // Modes and positions run crosswise: mode 2 gives position 2 (setting 390), mode 3 gives
    // position 1 (setting 23). Every other mode falls to 0, the entry that leaves the list empty.
    return icmMode == 2 ? 2 : icmMode == 3 ? 1 : 0;
}

// Unlike uiGrp_ParamListPos, an unknown mode has no neutral entry to fall back on, so it yields -1
// and the caller must test for it before indexing.
int uiGrp_HelpTextPos(DWORD icmMode) {
    switch (icmMode) {
        case 1:
        case 4:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return -1;
    }
}

// With count 4 and kind 2, the result is 2 when the per-object switch is on and 3, the "all kinds"
// entry, when it is off. The kind is checked in both cases, so kind 4 gives -1 even with the
// switch off.
int uiHVC_DspPos(DWORD eachObject, DWORD kind, DWORD count) {
    if (count == 0 || kind >= count)
        return -1;
    return eachObject != 0 ? int(kind) : int(count - 1);
}

// All three conditions must hold: memory option 0, colour mode 3 and depth 0x201. Any other value
// in one of them hides the note.
BOOL uiGrp_GuaranteeShown(DWORD memoryOption, DWORD colourMode, DWORD depth) {
    return memoryOption == 0 && colourMode == kColourModeVague && depth == kDepthGuarantee;
}

// ---- Handlers ----

INT_PTR uiGrpParamListCng(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    // The position is set before the common function runs, so that it works with the setting just
    // chosen. If the mode can't be read, the list keeps its previous position and the message is
    // still passed on.
    if (info != nullptr && row != nullptr && l_activation(message, lParam)) {
        DWORD mode = 0;
        if (uiCom_GetDmWordValue(info, GRP_ID_ICM_MODE, &mode))
            uiTabSetDspPos(info->dialog, row, uiGrp_ParamListPos(mode));
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiGrpHelpText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_activation(message, lParam)) {
        // The mode as the control's own first setting holds it.
        uiDmData* dm = uiGetPosDmData(info, row, 0);
        // Without a value there is nothing to choose a text by; the handler ends here and the
        // common function is not called. The same happens below for a mode without a help text,
        // such as 0 or 5.
        if (dm == nullptr)
            return 0;
        const int position = uiGrp_HelpTextPos(DWORD(dm->value));
        if (position < 0)
            return 0;
        uiTabSetDspPos(info->dialog, row, position);
        // Replaces the row's own parameter with the help table for the chosen position. Mode 3,
        // for example, gives position 1, so the intent setting is paired with the second table.
        // Other messages keep the parameter they came with.
        return l_common(info, message, wParam, lParam, row, &UiIdTblGraphicsHelpText[position]);
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiDspGrpGuaranteeHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* typeParam) {
    // The common function goes first, so the show or hide decision below has the last word on the
    // control's visibility.
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    if (info == nullptr || row == nullptr || !l_activation(message, lParam))
        return result;
    DWORD memory = 0, mode = 0, depth = 0;
    // All three settings must be readable; otherwise the note stays as visible or hidden as it
    // was.
    if (uiCom_GetDmWordValue(info, GRP_ID_MEMORY_OPTION, &memory) &&
        uiCom_GetDmWordValue(info, GRP_ID_COLORMODE, &mode) &&
        uiCom_GetDmWordValue(info, GRP_ID_DEPTH, &depth))
        ShowWindow(GetDlgItem(info->dialog, row->controlId),
                   uiGrp_GuaranteeShown(memory, mode, depth) ? SW_SHOW : SW_HIDE);
    return result;
}

INT_PTR uiHVC_ChangeDspInfoPos(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam) {
    if (info != nullptr && row != nullptr && l_activation(message, lParam)) {
        DWORD each = 0, kind = 0;
        // If either setting can't be read, the handler returns 1 without calling the common
        // function.
        if (!uiCom_GetDmWordValue(info, GRP_ID_EACH_OBJECT, &each) ||
            !uiCom_GetDmWordValue(info, GRP_ID_OBJECT_KIND, &kind))
            return 1;
        // The count is that of the row's own display table, 4 for the three adjustments. A result
        // of -1 leaves the position alone, and the message still goes to the common function.
        const int position = uiHVC_DspPos(each, kind, row->dspInfoNum);
        if (position >= 0)
            uiTabSetDspPos(info->dialog, row, position);
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiDspGrp_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    // Only a click on the button gets the special treatment; everything else goes straight to the
    // common function.
    if (info == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return l_common(info, message, wParam, lParam, row, typeParam);
    // The depth has to be read before the common function handles the click, because the test
    // against kDepthFine below concerns the depth in force before Default was pressed.
    DWORD before = 0;
    if (!uiCom_GetDmWordValue(info, GRP_ID_DEPTH, &before))
        return 1;
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    // The follow-ups run only when the control result left in info is 1; otherwise the common
    // function's result is returned as it is.
    if (uiMsgInf_GetCtrRet(info) != 1)
        return result;
    if (!uiCom_SetPrtQltyByDpthAndRsltn(info, GRP_ID_DEPTH))
        return 1;
    // Collects the ids to be reported in one call at the end. Ids 20 and 21 are always in it; the
    // others join only after their default has been written.
    std::vector<WORD> changed = {20, 21};
    if (before == kDepthFine) {
        if (!cdmSetDefaultData(info->ddd, info->devmode, GRP_ID_RESOLUTION, info->printerData))
            return 1;
        changed.push_back(GRP_ID_RESOLUTION);
        // Comes after the default has been written, so the message names the restored value and
        // not the previous one.
        l_showCurrentValue(info, GRP_ID_RESOLUTION);
    }
    // The depth is read again, since it may differ from the one saved before the click. Setting
    // 350 returns to its default only if the depth now equals its own default; if either value
    // can't be obtained, it is left alone.
    DWORD now = 0, standard = 0;
    if (uiCom_GetDmWordValue(info, GRP_ID_DEPTH, &now) &&
        cdmGetDefaultNumber(info->ddd, GRP_ID_DEPTH, &standard) && now == standard) {
        if (!cdmSetDefaultData(info->ddd, info->devmode, GRP_ID_RESCONVERSION, info->printerData))
            return 1;
        changed.push_back(GRP_ID_RESCONVERSION);
    }
    uiAddChangedId(info, changed.data(), DWORD(changed.size()));
    return result;
}

// ---- Dialog procedures ----

INT_PTR CALLBACK uiDlgGraphics(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Holds no logic of its own: the dispatcher receives every message together with the dialog
    // number, 3 here, and the window kind, a root tab.
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 3, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgLCC_Color(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Same route as uiDlgGraphics, but as dialog 11 and as a child tab.
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 11, UI_WIND_CHILD_TAB);
}
