// The Options tab of the printer sheet. The framework shows and stores every control;
// the handlers here make the value selector follow the option list, the tray combos
// follow the chosen tray, the type-name edit follow the paper type, read the hardware
// from the printer and drop a network address that no longer fits the configuration.
#include "tabs/printer_options_tab.h"

#include <cstring>
#include <string>

#include "controls/buttons.h"
#include "device_config/device_config.h"
#include "devinfo/device_display.h"
#include "framework/ui_apply.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "input_bins.h"
#include "previews/preview_pictures.h"
#include "settings/setting_access.h"

namespace {

// The setting that holds the chosen tray. uiOptTraySettingList writes it and uiOptSelChange reads
// it to find which settings the three tray combos show.
constexpr WORD kTray = 8208;
constexpr WORD kAddress = 8209;
constexpr WORD kModelName = 259;
// First and last of fifteen consecutive paper settings, the same ids as in kDspTrayPaper.
// l_remakeTrayPapers walks the range by counting, so the ids must stay without gaps and both
// places must change together.
constexpr WORD kTrayPaperFirst = 6145;
constexpr WORD kTrayPaperLast = 6159;
constexpr WORD kPaper275 = 275;
constexpr int kCtlOptionList = 1046;
constexpr int kCtlPaperType = 1741;
constexpr int kCtlTypeNameLabel = 1748;
constexpr int kCtlAddress = 1750;
// What a constraint does to an item or control. The tray search passes over dimmed and hidden
// items, and the type-name edit goes away when the paper type is hidden.
constexpr WORD kActionNone = 0;
constexpr WORD kActionDim = 1;
constexpr WORD kActionHide = 6;

// True at the two moments when a control must work out afresh which setting it shows: the page
// becomes active, or the framework announces changed values. The notify code is looked at only for
// WM_NOTIFY, because only then does lParam point to a notification.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// Hands the message to the framework's common control function. Handlers choose the setting first
// and call this afterwards, so the common function already works on the new choice. Gives 0 when
// there is no such function.
INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// Points the control at one of the settings its table row lists. An id missing from that list
// changes nothing, and the control stays on the setting it showed before.
void l_showSetting(uiMsgInfo* info, const UiIdTbl* row, WORD settingId) {
    int position = 0;
    if (uiSerchDispInfoNum(row, settingId, &position))
        uiTabSetDspPos(info->dialog, row, position);
}

// Rebuilds the choices of the paper settings of all fifteen trays, not just the chosen one, so
// that moving to another tray finds them up to date.
void l_remakeTrayPapers(uiMsgInfo* info) {
    for (WORD id = kTrayPaperFirst; id <= kTrayPaperLast; ++id)
        uiSelectinfoReMake(info->dialog, info->dlgNo, id);
}

INT_PTR l_trayDraw(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row, const UiLbCbTbl* table,
                   BOOL combo) {
    return uiAdcDsp_PaperTrayLcbxCustomDisp(info, item, row, table, combo);
}

// The stored value of a setting into a display record: FALSE when it cannot be read.
bool l_current(uiMsgInfo* info, WORD id, uiDmData* dm) {
    dm->settingId = id;
    // The size is passed by address and must be set before the call. Here it asks for the size
    // that belongs to the setting's type.
    dm->size = DDM_SIZE_OF_TYPE;
    dm->value = 0;
    return ddm_GetValue(id, info->devmode, info->printerData, &dm->valueType, &dm->size, &dm->value) ==
           DDM_OK;
}

} // namespace

const UiLbCbTbl LbCbPapTrayLst = {
    UI_LBCB_ONE_SETTING, UI_LBCB_FORMAT_NAME, 0, UI_LBCB_CUSTOM_DRAW, nullptr, nullptr, l_trayDraw, nullptr};

INT_PTR uiOptConfigListShowChange(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                  const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Must run before the common function. This combo and the option list share kDspOptions, so a
    // position taken from the list means the same setting here.
    if (l_activation(message, lParam))
        uiTabChangedDspInfoTblPosByOtherCtlId(info, nullptr, row, info->dlgNo, kCtlOptionList);
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// On page activation, the list goes back to the first tray that can be chosen; every other message
// gets just the common handling. UI_MSG_UPDATE is left out on purpose, since an ordinary value
// change must not throw away the user's tray.
INT_PTR uiOptTraySettingList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool setActive = message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE);
    // The paper choices are rebuilt before the common function runs for the activated page.
    if (setActive)
        l_remakeTrayPapers(info);
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!setActive)
        return result;
    HWND list = GetDlgItem(info->dialog, row->controlId);
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    const CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    for (DWORD i = 0; selInfo != nullptr && i < selInfo->count; ++i) {
        // Takes the first item whose action can be read and is neither dimmed nor hidden. If item
        // 0 is dimmed and item 1 is free, the value of item 1 is stored and the loop ends. When no
        // item qualifies, the stored tray stays as it was.
        WORD action = 0;
        if (!uiTabGetItemConstAction(info->dialog, kTray, int(i), &action, nullptr) || action == kActionDim ||
            action == kActionHide)
            continue;
        WORD value = WORD(selInfo->items[i].value);
        ddm_SetValue(kTray, info->devmode, info->printerData, DDM_TYPE_WORD, 2, &value);
        break;
    }
    // The tray was written straight to the settings, so the row's data is fetched again before the
    // list is drawn from it.
    uiGetDmIdData(info, row);
    uiLbCbDspApply(info, row, static_cast<const UiLbCbTbl*>(typeParam), FALSE, FALSE, TRUE);
    return result;
}

// Serves the three combos that depend on the chosen tray. The tray number is looked up in the
// input bin library, which gives one setting id per column, and the combo switches to the id of
// its own column. If the tray or its configuration cannot be read, the combo keeps its present
// setting.
INT_PTR uiOptSelChange(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_activation(message, lParam)) {
        DWORD bin = 0;
        WORD settings[INPUT_BIN_SETTINGS] = {};
        if (ddm_GetNumber(kTray, info->devmode, info->printerData, &bin) &&
            ioBinLib_GetInputBinConfig(WORD(bin), settings)) {
            // Control 1743 takes column 0 (paper), 1744 column 1 (feed), and the remaining one,
            // 1741, column 2 (type). Each id must appear in the row's own list, such as
            // kDspTrayFeed for 1744, or l_showSetting has no effect.
            const int column = row->controlId == 1743 ? 0 : row->controlId == 1744 ? 1 : 2;
            const WORD shown = settings[column];
            l_showSetting(info, row, shown);
            if (column == 0) {
                // Paper 275 stays selectable only while it is the stored value. With 275 stored
                // its item gets action 0; with another value, say 9, it gets action 1 and is
                // dimmed. A failed read leaves 0 here, which also dims it.
                DWORD current = 0;
                ddm_GetNumber(shown, info->devmode, info->printerData, &current);
                const CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, shown);
                for (DWORD i = 0; selInfo != nullptr && i < selInfo->count; ++i)
                    if (WORD(selInfo->items[i].value) == kPaper275)
                        uiTabSetConstInfoByAppointDdmId(info->dialog, shown, int(i),
                                                        current == kPaper275 ? kActionNone : kActionDim);
            }
        }
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// Lets the edit follow the paper type: on activation the type's value is turned into the id of the
// setting that holds its name, or 0 for a type without one. The framework then fills the edit, and
// last the edit and its label are enabled, disabled or hidden to match.
INT_PTR uiOptPaperKindNameEditChange(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                     const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool activation = l_activation(message, lParam);
    HWND dialog = info->dialog;
    const UiIdTbl* typeRow = uiSameIdTbl(dialog, info->dlgNo, kCtlPaperType);
    WORD nameSetting = 0;
    if (activation) {
        const uiDmData* dm = typeRow != nullptr ? uiGetNowDmData(dialog, typeRow) : nullptr;
        if (dm == nullptr || !uiAdcDsp_GetPaperTypeNameFuncId(WORD(dm->value), &nameSetting))
            nameSetting = 0;
        // 36905 is the function id for showing nothing. It stands in kDspTypeName beside the real
        // name settings, so the switch works for types without a name too.
        l_showSetting(info, row, nameSetting != 0 ? nameSetting : WORD(36905));
    } else if (uiTab_GetNowFuncID(dialog, row) >= UI_FUNC_ID_FIRST &&
               (message == WM_COMMAND || message == WM_NOTIFY || message == UI_MSG_OK_CHECK)) {
        // Nothing to name: the text is neither checked nor stored.
        const int code = message == WM_NOTIFY ? uiCtl_NotifyCode(lParam) : 0;
        // The common function is skipped on this path, so the edit's data has to be released here
        // when the page is left, applied or cancelled.
        if (code == int(PSN_KILLACTIVE) || code == int(PSN_APPLY) || code == int(PSN_RESET))
            uiEditFreeEditData(info, row);
        return 0;
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!activation)
        return result;
    HWND edit = GetDlgItem(dialog, row->controlId);
    HWND label = GetDlgItem(dialog, kCtlTypeNameLabel);
    WORD action = 0;
    // A hidden paper type takes its name edit and label along; enabling them would then be
    // pointless, so the handler returns early.
    if (typeRow != nullptr && uiGetNowFuncConst(dialog, typeRow, &action, nullptr) && action == kActionHide) {
        ShowWindow(edit, SW_HIDE);
        ShowWindow(label, SW_HIDE);
        return result;
    }
    // Done after the common function so that this state is the one that remains.
    EnableWindow(edit, nameSetting != 0);
    EnableWindow(label, nameSetting != 0);
    if (nameSetting == 0)
        SetWindowTextW(edit, u"");
    return result;
}

// On a click, asks the printer for its configuration and takes over the answer: address first,
// then conditions and trays, then the remaining settings, and finally a refresh of the page. If
// the query fails, it returns before storing anything.
INT_PTR uiOptBtnGetInfoByADC(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return result;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return result;
    // Emptied before the query, so no older address is on display while it runs or after it fails.
    SetDlgItemTextW(dialog, kCtlAddress, u"");
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    // For a string setting the slot carries a pointer. If the model name is unreadable or of
    // another type, an empty string takes its place, so the query gets a valid pointer in either
    // case.
    DDMSLOT model = 0;
    if (ddm_GetValue(kModelName, info->devmode, info->printerData, &type, &size, &model) != DDM_OK ||
        type != DDM_TYPE_STRING)
        model = reinterpret_cast<DDMSLOT>(u"");
    WORD count = 0;
    // With null outputs this call is used only for the number of user sizes; the loop below then
    // fetches them one by one.
    uiAdcDsp_GetUserDefSizeData(&count, info->printerData, nullptr, nullptr, nullptr, nullptr);
    AdcUserSize sizes[UI_CONFIG_USER_SIZE_ROWS] = {};
    WORD n = 0;
    for (WORD slot = 1; slot <= count && n < UI_CONFIG_USER_SIZE_ROWS; ++slot) {
        // A copy, because the function takes the slot by address and the call above used the same
        // parameter to return a count. Slots start at 1, and n grows only on success, which keeps
        // the array dense: with three slots and the second unreadable, slots 1 and 3 land in
        // sizes[0] and sizes[1] and n is 2.
        WORD s = slot;
        DWORD third = 0;
        if (uiAdcDsp_GetUserDefSizeData(&s, info->printerData, &sizes[n].paperId, &sizes[n].width,
                                        &sizes[n].length, &third))
            ++n;
    }
    AdcInfo* answer = nullptr;
    if (!AdcCtl_GetInfo(dialog, info->ddd, data->portName, reinterpret_cast<LPCWSTR>(model), n, sizes,
                        &answer) ||
        answer == nullptr)
        return result;
    AdcItem& address = answer->network;
    cdm_SetValue(address.settingId, info->devmode, info->printerData, address.valueSize, address.valueType,
                 &address.value);
    // The conditions and the trays go through the constraints; the rest is stored as read.
    for (int list = 0; list < 2; ++list) {
        AdcItem* items = list == 0 ? answer->conditions : answer->trays;
        const WORD itemCount = list == 0 ? answer->conditionCount : answer->trayCount;
        for (WORD i = 0; items != nullptr && i < itemCount; ++i) {
            if (items[i].settingId == 0)
                continue;
            // uiSetRightData needs the present value next to the new one. A setting that cannot be
            // read is passed over, as is an entry with id 0.
            uiDmData dm{};
            if (!l_current(info, items[i].settingId, &dm))
                continue;
            DDMSLOT value = DDMSLOT(items[i].value);
            // Receives the list of settings changed along with this one. It is not needed here,
            // but it must be released after each call.
            LPWORD ids = nullptr;
            uiSetRightData(info, nullptr, &dm, nullptr, &value, &ids);
            uiFreeChangedIds(ids);
        }
    }
    for (WORD i = 0; answer->settings != nullptr && i < answer->settingCount; ++i) {
        AdcItem& item = answer->settings[i];
        if (item.settingId != 0)
            cdm_SetValue(item.settingId, info->devmode, info->printerData, item.valueSize, item.valueType,
                         &item.value);
    }
    // The text has to reach the edit before AdcCtl_DelInfo, as the value is a pointer taken from
    // the answer.
    if (address.valueType == DDM_TYPE_STRING && address.value != 0)
        SetDlgItemTextW(dialog, kCtlAddress, reinterpret_cast<LPCWSTR>(address.value));
    l_remakeTrayPapers(info);
    // The update flag is raised just for the length of the refresh and must be lowered again
    // afterwards.
    uiSetUpDateFlag(info, 1);
    uiUpdateDisplay(info, nullptr);
    uiSetUpDateFlag(info, 0);
    AdcCtl_DelInfo(answer);
    return result;
}

// With UI_MSG_UPDATE, lParam carries the list of changed settings. When the search finds a
// relevant one, the stored address is replaced by an empty string, and the row's data is fetched
// again so that the common function shows the empty field.
INT_PTR uiOptDispNetworkAddress(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == UI_MSG_UPDATE && uiAdcDsp_SearchChangedId(reinterpret_cast<const WORD*>(lParam))) {
        const WCHAR empty[1] = {0};
        DDMSLOT value = reinterpret_cast<DDMSLOT>(empty);
        // The size is in bytes and includes the terminator: one WCHAR, so 2.
        ddm_SetValue(kAddress, info->devmode, info->printerData, DDM_TYPE_STRING, sizeof empty, &value);
        uiGetDmIdData(info, row);
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// ---- Tables ------------------------------------------------------------------------------

namespace {

// Shared by the option list and its value combo. The combo takes over the list's position, so both
// rows must keep using this one array.
const uiDspInfo kDspOptions[] = {
    {5125, 3}, {4099, 3}, {4103, 3}, {4355, 3}, {4357, 3}, {4097, 3}, {4362, 3}, {4098, 3}, {4108, 3},
    {4359, 3}, {5154, 3}, {4100, 3}, {4101, 3}, {4102, 3}, {4105, 3}, {4106, 3}, {4107, 3}, {4109, 3},
    {4110, 3}, {4111, 3}, {4112, 3}, {4113, 3}, {4114, 3}, {4115, 3}, {4116, 3}, {4117, 3}, {4118, 3},
    {4119, 3}, {4120, 3}, {4121, 3}, {4122, 3}, {5158, 3}, {4356, 3}, {4358, 3}, {4124, 3}, {4125, 3},
    {4126, 3}, {4127, 3}, {4128, 3}, {4360, 3}, {4361, 3}, {4353, 3}, {4354, 3}};
static_assert(sizeof kDspOptions / sizeof kDspOptions[0] == 43);
const uiDspInfo kDspTray[] = {{8208, 3}};
// Paper, feed and type hold fifteen settings each, in three adjoining ranges starting at 6145,
// 6160 and 6175. A tray's setting must be listed here before its combo can show it.
const uiDspInfo kDspTrayPaper[] = {{6145, 3}, {6146, 3}, {6147, 3}, {6148, 3}, {6149, 3},
                                   {6150, 3}, {6151, 3}, {6152, 3}, {6153, 3}, {6154, 3},
                                   {6155, 3}, {6156, 3}, {6157, 3}, {6158, 3}, {6159, 3}};
const uiDspInfo kDspTrayFeed[] = {{6160, 3}, {6161, 3}, {6162, 3}, {6163, 3}, {6164, 3},
                                  {6165, 3}, {6166, 3}, {6167, 3}, {6168, 3}, {6169, 3},
                                  {6170, 3}, {6171, 3}, {6172, 3}, {6173, 3}, {6174, 3}};
const uiDspInfo kDspTrayType[] = {{6175, 3}, {6176, 3}, {6177, 3}, {6178, 3}, {6179, 3},
                                  {6180, 3}, {6181, 3}, {6182, 3}, {6183, 3}, {6184, 3},
                                  {6185, 3}, {6186, 3}, {6187, 3}, {6188, 3}, {6189, 3}};
const uiDspInfo kDspTypeName[] = {{36905, 3}, {6401, 3}, {6402, 3}, {6403, 3}, {6404, 3}, {6405, 3}};
const uiDspInfo kDspAdc[] = {{36895, 3}};
const uiDspInfo kDspAddress[] = {{8209, 3}};
const uiDspInfo kDspWhole[] = {{8210, 3}};
const uiDspInfo kDspPicture[] = {{4129, 3}};
// Not in numeric order: 4613 follows 4619, and 4620 is absent. A position cannot be calculated
// from an id.
const uiDspInfo kDspTrayPictures[] = {{4609, 3}, {4610, 3}, {4611, 3}, {4612, 3}, {4614, 3},
                                      {4615, 3}, {4616, 3}, {4617, 3}, {4618, 3}, {4619, 3},
                                      {4613, 3}, {4621, 3}, {4622, 3}};

const EditTbl EditTblPaperKindName = {&EditInfoPaperKindName};
const EditTbl EditTblNetworkAddress = {&EditInfoNetworkAddress};

// Takes the number of settings from the array itself, so dsp must be a real array and not a
// pointer. The row for 1310 has no settings and is therefore written out by hand.
#define OPT_ROW(id, dsp, type, handler, param, label, name)                                                  \
    { id, DWORD(sizeof dsp / sizeof dsp[0]), dsp, type, handler, param, label, name, nullptr }

} // namespace

// Ties each control to the settings it can show, its handler and the parameter that handler
// receives as typeParam. A null handler leaves the control without special handling from this tab.
// The two controls that list 36895 are the query button and a dummy entry.
const UiIdTbl UiIdTblOptionPrt[UI_OPTION_ROWS] = {
    OPT_ROW(1046, kDspOptions, UI_CTL_LISTBOX, nullptr, &LbCbOptLst, UI_NONE, UI_NONE),
    OPT_ROW(3742, kDspOptions, UI_CTL_COMBOBOX, uiOptConfigListShowChange, &LbCbNormal, 3741, 9088),
    {1310, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    OPT_ROW(1739, kDspTray, UI_CTL_LISTBOX, uiOptTraySettingList, &LbCbPapTrayLst, 1740, 9089),
    OPT_ROW(1743, kDspTrayPaper, UI_CTL_COMBOBOX, uiOptSelChange, &LbCbNormal, 1745, 9090),
    OPT_ROW(1744, kDspTrayFeed, UI_CTL_COMBOBOX, uiOptSelChange, &LbCbNormal, 1746, 9091),
    OPT_ROW(1741, kDspTrayType, UI_CTL_COMBOBOX, uiOptSelChange, &LbCbNormal, 1747, 9092),
    OPT_ROW(1752, kDspTypeName, UI_CTL_EDIT, uiOptPaperKindNameEditChange, &EditTblPaperKindName, UI_NONE,
            UI_NONE),
    OPT_ROW(1749, kDspAdc, UI_CTL_BUTTON, uiOptBtnGetInfoByADC, &ButtonGetInfoByADC, UI_NONE, UI_NONE),
    OPT_ROW(1738, kDspAdc, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE),
    OPT_ROW(1750, kDspAddress, UI_CTL_EDIT, uiOptDispNetworkAddress, &EditTblNetworkAddress, 1751, UI_NONE),
    OPT_ROW(UI_NONE, kDspWhole, 0, nullptr, nullptr, UI_NONE, UI_NONE),
    OPT_ROW(1013, kDspPicture, 0, nullptr, nullptr, UI_NONE, UI_NONE),
    OPT_ROW(1189, kDspTrayPictures, 0, nullptr, nullptr, UI_NONE, UI_NONE),
};

// Pairs of control id and help topic, closed by 0, 0. A label and its control share a topic, as
// 1747 and 1741 both lead to 50050.
const DWORD UiHelpOptionPrt[] = {1050,  5000,  1046,  5000,  3740,  50080, 3741,  50080, 3742,  50080, 1310,
                                 5010,  1330,  5010,  1740,  50010, 1739,  50010, 1749,  50020, 1745,  50030,
                                 1743,  50030, 1746,  50040, 1744,  50040, 1747,  50050, 1741,  50050, 1748,
                                 50060, 1752,  50060, 1751,  50070, 1750,  50070, 1090,  1540,  0,     0};
const int UiDimOutOptionPrt[] = {1050, 3740, 1748, UI_NONE};
