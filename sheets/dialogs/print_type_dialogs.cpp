// The print-type dialogs: their rows, the input rules chosen by the device, the checks of
// the user ID, the box number and the mailbox document name, and the two-digit start time.
#include "dialogs/print_type_dialogs.h"

#include <string>

#include "common/resource_service.h"
#include "controls/scroll.h"
#include "ddd/preconfig.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/typed_values.h"

namespace {

constexpr WORD kPrintType = 334;
constexpr WORD kUserId = 5129;
// The short and the long password are two separate settings behind one edit; kCapLongPasswords
// decides which of them is shown, checked and cleared. The box passwords 436 and 1858 are paired
// in the same way.
constexpr WORD kPasswordShort = 5130;
constexpr WORD kPasswordLong = 5159;
constexpr WORD kDocName = 1831;
constexpr WORD kDocNameFrom = 335;
constexpr WORD kStartHour = 451;
constexpr WORD kStartMinute = 452;
constexpr WORD kBoxNumber = 435;
constexpr WORD kBoxPasswordShort = 436;
constexpr WORD kBoxPasswordLong = 1858;
// The value of kPrintType that widens the document name rules and makes the OK button insist on a
// document name.
constexpr WORD kPrintTypeMailbox = 3;

constexpr DWORD kCapWideNames = 0x2;            // 24-character user IDs and document names
constexpr DWORD kCapLongPasswords = 0x40000000; // scrambled long passwords

constexpr int kCaption = 265;
constexpr UINT kMsgNone = 306;
constexpr UINT kMsgSettingLine = 706;
constexpr UINT kMsgCannotChoose = 701;
constexpr UINT kMsgChanged = 711;
constexpr UINT kMsgBoxNumber = 446;
constexpr int kMsgMailboxDocName = 4723;
constexpr int kMessageChars = 512;
// Stands in when the select information gives no readable upper limit for the box number.
constexpr LONG kBoxNumberDefaultMax = 500;

constexpr int kIdPrintTypeText = 1555;
constexpr int kIdDocNameEdit = 1552;
// The size counts the terminating null, so at most 23 characters are read; that is enough because
// only the first one is tested.
constexpr int kEditReadChars = 24; // an empty check reads this much (the mailbox OK one more)

// These lists carry no length of their own and close with a 0, so a new entry has to go in front
// of it.
const DWORD kNames[] = {9235, 9220, 9221, 0};
const DWORD kTwoByteNames[] = {9222, 0};
const DWORD kTwoByteDigits[] = {9233, 0};
const DWORD kDigits[] = {9219, 0};

// Wide and narrow names share their first list and differ in the second, so narrowing a name
// changes both its length limit and the two-byte characters it may hold.
const EditStr kStrWideNames = {kNames, kTwoByteNames, nullptr, nullptr, 425};
const EditStr kStrNarrowNames = {kNames, kTwoByteDigits, nullptr, nullptr, 445};
const EditStr kStrPassword = {kDigits, kTwoByteDigits, nullptr, nullptr, UI_NONE};
constexpr DWORD kAll = UI_EDIT_CHECK_ALL;

// User ID: 24 characters of any kind, or 8 single-byte ones.
const EditInfo kUserIdWide = {0x302, 24, &kStrWideNames, nullptr, kAll};
const EditInfo kUserIdNarrow = {0x302, 8, &kStrNarrowNames, nullptr, kAll};
// Passwords: the long forms are held scrambled; the short ones as typed.
const EditInfo kPasswordLongInfo = {0x2602, 12, &kStrPassword, nullptr, kAll};
const EditInfo kPasswordShortInfo = {0x602, 4, &kStrPassword, nullptr, kAll};
const EditInfo kBoxPasswordLongInfo = {0x2602, 20, &kStrPassword, nullptr, kAll};
const EditInfo kBoxPasswordShortInfo = {0x602, 4, &kStrPassword, nullptr, kAll};
// Document name: 24 characters of any kind (always in mailbox print), or 12 single-byte.
const EditInfo kDocNameWide = {0x202, 24, &kStrWideNames, nullptr, kAll};
const EditInfo kDocNameNarrow = {0x202, 12, &kStrNarrowNames, nullptr, kAll};

// A null info gives null instead of a crash, and uiGetUiData's own result is passed on, so callers
// test only what comes back.
uiData* l_data(const uiMsgInfo* info) {
    return info != nullptr ? uiGetUiData(info->dialog) : nullptr;
}

// Absent dialog data reads as an absent capability. Callers that want the wide rules in that case
// have to test l_data themselves first.
bool l_capability(const uiMsgInfo* info, DWORD mask) {
    const uiData* data = l_data(info);
    return data != nullptr && uiCom_CheckCapability(data, mask);
}

// The fallback is used only when the setting cannot be read; a stored 0 comes back as 0. info is
// used without a test, so the caller must have checked it.
DWORD l_number(const uiMsgInfo* info, WORD id, DWORD fallback) {
    DWORD value = 0;
    return ddm_GetNumber(id, info->devmode, info->printerData, &value) ? value : fallback;
}

// Both moments can follow a change of settings elsewhere, so the handlers set text limits and
// shown positions again on either of them.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

bool l_notification(UINT message, LPARAM lParam, UINT code) {
    // The PSN codes are unsigned constants that wrap below zero, so the wanted code is cast to int
    // to compare with the signed code from the notification.
    return message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(code);
}

// The edit handler with the chosen rules.
INT_PTR l_edit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const EditInfo* edit) {
    // The table lives on the stack for this one call, while the rules it points to are static. Its
    // address must not be kept after uiEdit returns.
    const EditTbl table = {edit};
    return uiEdit(info, message, wParam, lParam, row, &table);
}

// The edit's limit and, for a row of two settings, the one it shows.
void l_chooseRules(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit, WORD shown) {
    // 0 means the row has a single setting and its position stays as it is. Otherwise the position
    // is looked up by setting number, so the order inside the row's display list does not matter,
    // and a setting that is not in the list changes nothing.
    if (shown != 0) {
        int position = 0;
        if (uiSerchDispInfoNum(row, shown, &position))
            uiTabSetDspPos(info->dialog, row, position);
    }
    // EM_LIMITTEXT holds back typing and pasting only. Text that is already in the edit, or is set
    // by the program, is not shortened by it, so the rules still have to check the length.
    SendDlgItemMessageW(info->dialog, row->controlId, EM_LIMITTEXT, edit->maxLength, 0);
}

// The select information of a setting for this dialog alone: free with cdmSelectInfoFree.
CdmSelectItemInfo* l_selectInfo(uiMsgInfo* info, WORD id) {
    // The result is null when the dialog has no data or no ddd. The caller owns it and must copy
    // any name it needs before freeing it, as the names live inside the structure.
    uiData* data = l_data(info);
    if (data == nullptr || data->ddd == nullptr)
        return nullptr;
    const CdmPaperUnit unit{0, 0};
    return cdmCreateSelectItemInfo(data->printer, data->ddd, id, uiGetDlgHInst(info->dialog), 0, nullptr,
                                   info->devmode, info->printerData, &unit);
}

// The name of the item of the select information whose value is `value`, or null.
LPCWSTR l_itemName(const CdmSelectItemInfo* selInfo, DWORD value) {
    if (selInfo == nullptr)
        return nullptr;
    // Item values are converted to DWORD by the list's value type before comparing. The first
    // match wins, and the returned name belongs to the select information, so it is valid only
    // until that is freed.
    for (DWORD i = 0; i < selInfo->count; ++i)
        if (cdmDmConvertDWORD(selInfo->valueType, &selInfo->items[i].value) == value)
            return selInfo->items[i].name;
    return nullptr;
}

// Wraps local_CutStr so that its allocated copy is released here on each path. Null text and a
// failed allocation both give an empty string.
std::u16string l_beforeLastReturn(LPCWSTR text) {
    LPWSTR cut = nullptr;
    std::u16string out;
    if (text != nullptr && local_CutStr(text, &cut) && cut != nullptr)
        out = cut;
    qdlib_MemFree(cut);
    return out;
}

// The counterpart of l_beforeLastReturn: for "Sales\r\n300" the last return is at 5, the erase
// leaves "\n300", and dropping the line feed gives "300". Text without a return comes back whole,
// and text ending in one gives an empty string.
std::u16string l_afterLastReturn(LPCWSTR text) {
    if (text == nullptr)
        return {};
    std::u16string s = text;
    const size_t at = s.rfind(u'\r');
    if (at == std::u16string::npos)
        return s;
    s.erase(0, at + 1);
    if (!s.empty() && s[0] == u'\n')
        s.erase(0, 1);
    return s;
}

// Returns a copy, so the name outlives the select information; the message builders free that
// before they use the name.
std::u16string l_funcName(const CdmSelectItemInfo* selInfo) {
    return selInfo != nullptr && selInfo->funcName != nullptr ? std::u16string(selInfo->funcName) : u"";
}

void l_box(uiMsgInfo* info, LPCWSTR text) {
    uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
}

// String 706 of a setting's name and a value's text.
std::u16string l_settingLine(const std::u16string& name, const std::u16string& value) {
    // A line that cannot be built comes back empty, so the caller can still put together the
    // message around it.
    LPWSTR line = nullptr;
    std::u16string out;
    if (uiMakeMsg(nullptr, &line, kMessageChars, kMsgSettingLine, name.c_str(), value.c_str()) &&
        line != nullptr)
        out = line;
    qdlib_MemFree(line);
    return out;
}

std::u16string l_resourceString(HWND dialog, UINT id) {
    // The size includes the terminating null, so longer strings are cut at 128 characters. The
    // zeroed buffer makes a string that is not found read as empty.
    WCHAR text[129] = {};
    LoadStringW(uiGetDlgHInst(dialog), id, text, 129);
    return text;
}

// The rules of the user ID, the document name and the passwords.
const EditInfo* l_userIdRules(uiMsgInfo* info) {
    // The null test comes first because l_capability would answer false without dialog data and so
    // pick the narrow rules.
    return l_data(info) == nullptr || l_capability(info, kCapWideNames) ? &kUserIdWide : &kUserIdNarrow;
}
const EditInfo* l_docNameRules(uiMsgInfo* info) {
    // The narrow rules need all three: dialog data, no wide-name capability, and a print type
    // other than mailbox. A print type that cannot be read counts as 0 and so as not mailbox.
    if (l_data(info) == nullptr || l_capability(info, kCapWideNames) ||
        l_number(info, kPrintType, 0) == kPrintTypeMailbox)
        return &kDocNameWide;
    return &kDocNameNarrow;
}

// The start-time edit of a spin row: the edit row that shows the same setting.
const UiIdTbl* l_buddyRow(uiMsgInfo* info, const UiIdTbl* row) {
    // The result may be null when no such row is found; local_DelayTimePadding accepts that and
    // does nothing.
    return uiGetSameControlTbl(info, info->dialog, row, UI_CTL_EDIT);
}

// ---- Rows ----

const uiDspInfo kDspUserId[] = {{kUserId, 3}};
// Two settings share one control here and in the box password row; the handlers pick the one to
// show through l_chooseRules.
const uiDspInfo kDspPassword[] = {{kPasswordShort, 3}, {kPasswordLong, 3}};
const uiDspInfo kDspStartHour[] = {{kStartHour, 3}};
const uiDspInfo kDspStartMinute[] = {{kStartMinute, 3}};
const uiDspInfo kDspBoxNumber[] = {{kBoxNumber, 3}};
const uiDspInfo kDspBoxPassword[] = {{kBoxPasswordShort, 3}, {kBoxPasswordLong, 3}};
const uiDspInfo kDspDocNameFrom[] = {{kDocNameFrom, 3}};
const uiDspInfo kDspDocName[] = {{kDocName, 3}};

// Rows that several dialogs share are macros, so that control numbers, handlers and help stay the
// same in each table. They are undefined again after the last one.
#define ROW_USER_ID                                                                                          \
    { 1549, 1, kDspUserId, UI_CTL_EDIT, uiSecDsp_UserNameEditBox, nullptr, 1545, 9209, nullptr }
#define ROW_DOC_NAME_FROM                                                                                    \
    { 1553, 1, kDspDocNameFrom, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1547, 9210, nullptr }
#define ROW_DOC_NAME                                                                                         \
    {                                                                                                        \
        kIdDocNameEdit, 1, kDspDocName, UI_CTL_EDIT, uiDspSec_ChangeSecurityDocNameEditTbl, nullptr, 1548,   \
            9211, nullptr                                                                                    \
    }

// Edits with a null type parameter get their rules from their handler at each message, because
// those depend on the device or the print type. Edits with fixed rules name their table in the
// row.
const UiIdTbl UiIdTblSecurityPrint[] = {
    ROW_USER_ID,
    {1550, 2, kDspPassword, UI_CTL_EDIT, uiDspSec_PasswordEditBox, nullptr, 1546, 9142, nullptr},
    ROW_DOC_NAME_FROM,
    ROW_DOC_NAME,
};
const UiIdTbl UiIdTblSamplePrint[] = {ROW_USER_ID, ROW_DOC_NAME_FROM, ROW_DOC_NAME};
const UiIdTbl UiIdTblDelayPrint[] = {
    {3371, 1, kDspStartHour, UI_CTL_EDIT, uiDlyDsp_TimeEditBox, &EditTblDlyHour, 3370, 9022, nullptr},
    {3372, 1, kDspStartHour, UI_CTL_SPIN, uiDlyDsp_TimeSpin, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr},
    {3374, 1, kDspStartMinute, UI_CTL_EDIT, uiDlyDsp_TimeEditBox, &EditTblDlyMinute, 3373, 9023, nullptr},
    {3375, 1, kDspStartMinute, UI_CTL_SPIN, uiDlyDsp_TimeSpin, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr},
    ROW_DOC_NAME_FROM,
    ROW_DOC_NAME,
};
// Only this table carries an OK row: the button's own handler has to stop the dialog when mailbox
// print lacks a document name. The row has no setting, hence its count of 0 and null list.
const UiIdTbl UiIdTblLorvetPrint[] = {
    {1557, 1, kDspBoxNumber, UI_CTL_EDIT, uiLorvetBoxNumDsp_Proc, &EditTblLorvetBoxNum, 1551, 9070, nullptr},
    {1558, 2, kDspBoxPassword, UI_CTL_EDIT, uiLorvetBoxPasswordDsp_Proc, nullptr, 1556, 9071, nullptr},
    ROW_DOC_NAME_FROM,
    ROW_DOC_NAME,
    {UI_ID_OK, 0, nullptr, UI_CTL_BUTTON, uiLrvDsp_OKButton, &LrvButtonOK, UI_NONE, UI_NONE, &SubIdTbl_Admin},
};

#undef ROW_USER_ID
#undef ROW_DOC_NAME_FROM
#undef ROW_DOC_NAME

// Context help, the same controls in every dialog.
const DWORD kHelpPairs[] = {1545,  90010, 1549,  90010, 1546,  90020, 1550,  90020, 1547,  90030, 1553,
                            90030, 1548,  90060, 1552,  90060, 1554,  90070, 3370,  90130, 3371,  90130,
                            3372,  90130, 3373,  90140, 3374,  90140, 3375,  90140, 1551,  90120, 1557,
                            90120, 1559,  90120, 1556,  90110, 1558,  90110, 1560,  90110, 1092,  1520,
                            1091,  1530,  1090,  1540,  1341,  7777,  0,     0};

// The count comes from the array's type, so adding a row needs no other change, and passing a
// pointer does not compile.
template <size_t N> constexpr DWORD l_count(const UiIdTbl (&)[N]) {
    return DWORD(N);
}

// The child-dialog road with the print types' initialisation in its WM_INITDIALOG slot.
INT_PTR l_dispatchPrintType(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo) {
    constexpr int kInitSlot = 1;
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_DLG, &handler, &slot))
        return FALSE;
    // The lookup must come first, since it yields both the handler to replace and the slot it came
    // from. The slot is passed along so that only the initialisation is exchanged.
    uiMsg_ReplaceMsgFnc(uiDlgPrintTypeCommon_InitDialog, kInitSlot, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, dlgNo, UI_WIND_CHILD_DLG, handler);
}

} // namespace

const EditTbl EditTblLorvetBoxNum = {&EdtInfoLorvetBoxNum};
const EditTbl EditTblDlyHour = {&EditInfoDlyHour};
const EditTbl EditTblDlyMinute = {&EditInfoDlyMinute};

const uiControlInfo uiControlInfoSecurityPrintRows = {
    UiIdTblSecurityPrint, l_count(UiIdTblSecurityPrint), 90080, kHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoSamplePrintRows = {
    UiIdTblSamplePrint, l_count(UiIdTblSamplePrint), 90150, kHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoDelayPrintRows = {
    UiIdTblDelayPrint, l_count(UiIdTblDelayPrint), 90160, kHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoLorvetPrintRows = {
    UiIdTblLorvetPrint, l_count(UiIdTblLorvetPrint), 90170, kHelpPairs, nullptr, 0};

namespace {
constexpr DWORD kFunctionPrintType = 36896;
// The third number of each entry equals the one its dialog procedure passes to l_dispatchPrintType
// (22, 42, 44 and 43), so change both together. The empty entry closes the list and is not part of
// the count of 1.
const uiDialogEntry kSecurityEntries[] = {{533, uiDlgSecurityPrint, 22, UI_NONE, 0}, {}};
const uiDialogEntry kSampleEntries[] = {{3340, uiDlgSamplePrint, 42, UI_NONE, 0}, {}};
const uiDialogEntry kLorvetEntries[] = {{3400, uiDlgLorvetPrint, 44, UI_NONE, 0}, {}};
const uiDialogEntry kDelayEntries[] = {{3377, uiDlgDelayPrint, 43, UI_NONE, 0}, {}};
const uiMakeDialogTbl kSecurityDialog = {kSecurityEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl kSampleDialog = {kSampleEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl kLorvetDialog = {kLorvetEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl kDelayDialog = {kDelayEntries, 1, kFunctionPrintType};
} // namespace

const uiButtonTbl ButtonSecurity = {UI_BTN_DIALOG, &kSecurityDialog};
const uiButtonTbl ButtonSample = {UI_BTN_DIALOG, &kSampleDialog};
const uiButtonTbl ButtonLorvet = {UI_BTN_DIALOG, &kLorvetDialog};
const uiButtonTbl ButtonDelay = {UI_BTN_DIALOG, &kDelayDialog};

// ---- Dialog procedures ----

INT_PTR CALLBACK uiDlgSecurityPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The four procedures differ only in this dialog number; everything else comes from the shared
    // dispatch and the row tables.
    return l_dispatchPrintType(dialog, message, wParam, lParam, 22);
}

INT_PTR CALLBACK uiDlgSamplePrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatchPrintType(dialog, message, wParam, lParam, 42);
}

INT_PTR CALLBACK uiDlgDelayPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatchPrintType(dialog, message, wParam, lParam, 43);
}

INT_PTR CALLBACK uiDlgLorvetPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatchPrintType(dialog, message, wParam, lParam, 44);
}

INT_PTR uiDlgPrintTypeCommon_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                        uiDspPrpInfo* dispatch) {
    // The common initialisation runs before msgInfo is read, and its result is returned on each
    // path, so a missing print type name does not change the outcome.
    const INT_PTR result = uiMsg_InitDialogChildDlg(dialog, message, wParam, lParam, dlgNo, dispatch);
    uiMsgInfo* info = dispatch != nullptr ? dispatch->msgInfo : nullptr;
    if (info == nullptr || info->devmode == nullptr)
        return result;
    CdmSelectItemInfo* selInfo = l_selectInfo(info, kPrintType);
    // Shows just the part of the item name after its last return. Without a matching item the
    // control keeps the text it has. The name is used before the select information is freed, as
    // it points into it.
    if (LPCWSTR name = l_itemName(selInfo, l_number(info, kPrintType, 0)))
        SetDlgItemTextW(dialog, kIdPrintTypeText, l_afterLastReturn(name).c_str());
    cdmSelectInfoFree(selInfo);
    return result;
}

// ---- Local operations ----

int local_CutStr(LPCWSTR text, LPWSTR* out) {
    // Returns 0 only for a null out or a failed allocation. Null text is a success with *out null,
    // so callers must test the pointer as well as the result. The string handed out is freed with
    // qdlib_MemFree.
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (text == nullptr)
        return 1;
    // For "Sales\r\n300" the return is found at 5 and the text is cut to "Sales", which takes 6
    // characters with its null. Only the last return counts, so earlier lines stay.
    std::u16string s = text;
    const size_t at = s.rfind(u'\r');
    if (at != std::u16string::npos)
        s.resize(at);
    *out = static_cast<LPWSTR>(qdlib_MemAlloc((s.size() + 1) * sizeof(WCHAR)));
    if (*out == nullptr)
        return 0;
    // The extra character copies the terminating null, for which the allocation above has made
    // room.
    std::char_traits<char16_t>::copy(*out, s.c_str(), s.size() + 1);
    return 1;
}

int local_IsEditStringNULL(HWND dialog, int controlId) {
    // The buffer starts zeroed, so a control that does not exist counts as empty. Blanks count as
    // text.
    WCHAR text[kEditReadChars] = {};
    GetDlgItemTextW(dialog, controlId, text, kEditReadChars);
    return text[0] == 0 ? 1 : 0;
}

BOOL local_SetPasswordNULL(uiMsgInfo* info) {
    if (info == nullptr || info->devmode == nullptr)
        return FALSE;
    // Only the password setting that the device uses is cleared; the other one keeps its value.
    const WORD id = l_capability(info, kCapLongPasswords) ? kPasswordLong : kPasswordShort;
    static const WCHAR kEmpty[] = u"";
    // The slot holds the string's address, not its characters, and the size is in bytes with the
    // null included. The string is static, so the address stays valid after the return.
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(kEmpty);
    return ddm_SetValue(id, info->devmode, info->printerData, DDM_TYPE_STRING, sizeof kEmpty, &slot) ==
           DDM_OK;
}

BOOL local_UserIDNULLErrCANCEL(uiMsgInfo* info) {
    if (info == nullptr || info->devmode == nullptr)
        return FALSE;
    // The message names the item with value 0 because that is the print type the dialog falls back
    // to below, not the one chosen now.
    CdmSelectItemInfo* selInfo = l_selectInfo(info, kPrintType);
    const std::u16string line =
        l_settingLine(l_funcName(selInfo), l_beforeLastReturn(l_itemName(selInfo, 0)));
    cdmSelectInfoFree(selInfo);
    LPWSTR text = nullptr;
    if (uiMakeMsg(nullptr, &text, kMessageChars, kMsgChanged, line.c_str()) && text != nullptr)
        l_box(info, text);
    qdlib_MemFree(text);
    const uiData* data = l_data(info);
    // An enforced print type is left alone and reported as success; otherwise it is set to 0.
    if (data != nullptr && data->ddd != nullptr &&
        PreConfig_IsEnforcedProperty(kPrintType, data->ddd->preConfig))
        return TRUE;
    return ddm_SetNumber(kPrintType, info->devmode, info->printerData, 0);
}

BOOL local_DspUserIDNULLErrMsgOK(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || info->devmode == nullptr)
        return FALSE;
    // Two kinds of select information are in play: the row's own, which is only borrowed from the
    // dialog and not freed here, and the print type's, which is created for this message and freed
    // once its names are copied.
    const std::u16string line = l_settingLine(l_funcName(uiGetNowSelInfo(info->dialog, row)),
                                              l_resourceString(info->dialog, kMsgNone));
    CdmSelectItemInfo* selInfo = l_selectInfo(info, kPrintType);
    const std::u16string function = l_funcName(selInfo);
    const std::u16string item = l_beforeLastReturn(l_itemName(selInfo, l_number(info, kPrintType, 0)));
    cdmSelectInfoFree(selInfo);
    LPWSTR text = nullptr;
    const bool made = uiMakeMsg(nullptr, &text, kMessageChars, kMsgCannotChoose, function.c_str(),
                                item.c_str(), line.c_str()) &&
                      text != nullptr;
    // The return value tells only whether the message could be built and shown. The user ID
    // handler ignores it and refuses the OK either way.
    if (made)
        l_box(info, text);
    qdlib_MemFree(text);
    return made;
}

LONG local_LBoxNumMaximum(const CdmSelectItemInfo* selInfo) {
    // The limit is read from the last line of the first item's name: "Box\r\n300" gives 300. Any
    // other form falls back to the default of 500.
    LPCWSTR name = cdmGetSelectItemName(selInfo, 0);
    if (name == nullptr)
        return kBoxNumberDefaultMax;
    const std::u16string digits = l_afterLastReturn(name);
    // Nine digits make at most 999999999, which fits a LONG; a tenth could overflow the sum below.
    if (digits.empty() || digits.size() > 9)
        return kBoxNumberDefaultMax;
    LONG value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return kBoxNumberDefaultMax;
        value = value * 10 + (c - u'0');
    }
    return value;
}

int local_LBoxNumValidation(uiMsgInfo* info, const UiIdTbl* row) {
    // 1 lets the caller go on, 0 means the number was refused and the edit restored. A missing or
    // disabled edit and an empty one are not judged here and give 1.
    if (info == nullptr || row == nullptr)
        return 1;
    HWND edit = GetDlgItem(info->dialog, row->controlId);
    if (edit == nullptr || !IsWindowEnabled(edit))
        return 1;
    uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
    // At most 7 characters are read, so the value built below stays under 10000000 and cannot
    // overflow.
    WCHAR text[8] = {};
    GetWindowTextW(edit, text, 8);
    if (text[0] == 0)
        return 1;
    const CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    const LONG maximum = local_LBoxNumMaximum(selInfo);
    const EditInfo* rules = &EdtInfoLorvetBoxNum;
    bool accepted =
        uiIsStr(text, rules->str->oneByte, rules->str->twoByte, nullptr, nullptr, rules->flags, 0) == 1;
    LONG value = 0;
    // Even text that passes uiIsStr must consist of plain 0 to 9 here, since the sum is built from
    // their character codes.
    for (const WCHAR* c = text; accepted && *c != 0; ++c) {
        if (*c < u'0' || *c > u'9') {
            accepted = false;
            break;
        }
        value = value * 10 + (*c - u'0');
    }
    // With a maximum of 500, "0" and "501" are refused, while "007" counts as 7 and passes.
    if (accepted && value >= 1 && value <= maximum)
        return 1;
    // Opening the message box takes the focus from the edit, which brings EN_KILLFOCUS and so this
    // check again while the box is still up. The flag keeps that second pass from opening another
    // box.
    if (keep == nullptr || !keep->msgBusy) {
        if (keep != nullptr)
            keep->msgBusy = 1;
        LPWSTR message = nullptr;
        if (uiMakeMsg(nullptr, &message, kMessageChars, kMsgBoxNumber, l_funcName(selInfo).c_str(), 1,
                      int(maximum)) &&
            message != nullptr)
            l_box(info, message);
        qdlib_MemFree(message);
        // The keep data is fetched anew because messages were handled while the box was open, and
        // the earlier pointer may no longer hold.
        if (uiEditKeepData* again = uiEditGetKeepData(info->dialog, row->controlId))
            again->msgBusy = 0;
    }
    // The last accepted number comes back and the user types again.
    uiEditKeepData* now = uiEditGetKeepData(info->dialog, row->controlId);
    SetWindowTextW(edit, now != nullptr && now->accepted != nullptr ? now->accepted : u"");
    SetFocus(edit);
    return 0;
}

BOOL local_DelayTimePadding(uiMsgInfo* info, const UiIdTbl* editRow) {
    if (info == nullptr || editRow == nullptr || editRow->dspInfo == nullptr)
        return FALSE;
    // The number is taken from the stored setting, not from the edit, so the setting must be up to
    // date before this is called.
    DWORD value = 0;
    if (!ddm_GetNumber(editRow->dspInfo[0].id, info->devmode, info->printerData, &value))
        return FALSE;
    // 7 becomes "07" and 0 becomes "00"; values from 10 on already have two digits and are left as
    // shown. Only the display changes, not the setting.
    if (value < 10) {
        const char16_t text[3] = {u'0', char16_t(u'0' + value), 0};
        SetDlgItemTextW(info->dialog, editRow->controlId, text);
    }
    return TRUE;
}

// ---- Handlers ----

INT_PTR uiSecDsp_UserNameEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    const EditInfo* rules = l_userIdRules(info);
    const bool activation = l_activation(message, lParam);
    if (activation)
        l_chooseRules(info, row, rules, 0);
    // Leaving by Cancel with an empty user ID puts the print type back to 0, with a message,
    // before the edit handler sees the notification.
    if (l_notification(message, lParam, PSN_RESET) && local_IsEditStringNULL(info->dialog, row->controlId))
        local_UserIDNULLErrCANCEL(info);
    // An empty ID stops the OK: the message is shown, the focus goes back to the edit and 1 is
    // returned without calling the edit handler.
    if (message == UI_MSG_OK_CHECK && local_IsEditStringNULL(info->dialog, row->controlId)) {
        local_DspUserIDNULLErrMsgOK(info, row);
        SetFocus(GetDlgItem(info->dialog, row->controlId));
        return 1;
    }
    const INT_PTR result = l_edit(info, message, wParam, lParam, row, rules);
    // This check comes after l_edit so that it judges the text the handler leaves in the edit.
    // Done earlier, it could take a not yet filled edit for an empty ID and clear the password.
    if (activation && local_IsEditStringNULL(info->dialog, row->controlId))
        local_SetPasswordNULL(info);
    return result;
}

INT_PTR uiDspSec_PasswordEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool wide = l_data(info) == nullptr || l_capability(info, kCapLongPasswords);
    const EditInfo* rules = wide ? &kPasswordLongInfo : &kPasswordShortInfo;
    // The shown setting has to be switched before l_edit runs, so that the edit works on the
    // password that matches the rules passed with it.
    if (l_activation(message, lParam))
        l_chooseRules(info, row, rules, wide ? kPasswordLong : kPasswordShort);
    return l_edit(info, message, wParam, lParam, row, rules);
}

INT_PTR uiDspSec_ChangeSecurityDocNameEditTbl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                              const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    // The rules are chosen at each message because they also depend on the print type, which can
    // change; the text limit follows at the next activation.
    const EditInfo* rules = l_docNameRules(info);
    if (l_activation(message, lParam))
        l_chooseRules(info, row, rules, 0);
    return l_edit(info, message, wParam, lParam, row, rules);
}

INT_PTR uiLorvetBoxPasswordDsp_Proc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool wide = l_capability(info, kCapLongPasswords);
    const EditInfo* rules = wide ? &kBoxPasswordLongInfo : &kBoxPasswordShortInfo;
    // The limit and the shown setting come from the same capability test as the rules, so the
    // 20-character and the 4-character form cannot be mixed.
    if (l_activation(message, lParam))
        l_chooseRules(info, row, rules, wide ? kBoxPasswordLong : kBoxPasswordShort);
    return l_edit(info, message, wParam, lParam, row, rules);
}

INT_PTR uiLorvetBoxNumDsp_Proc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // An empty box number on Cancel is treated like an empty user ID and puts the print type back
    // to 0.
    if (l_notification(message, lParam, PSN_RESET) && local_IsEditStringNULL(info->dialog, row->controlId))
        local_UserIDNULLErrCANCEL(info);
    const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
    // The check runs before uiEdit, so a refused number does not reach it. By then the edit
    // already shows the last accepted text.
    if ((killFocus || message == UI_MSG_OK_CHECK) && !local_LBoxNumValidation(info, row))
        return 1;
    return uiEdit(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiLrvDsp_OKButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Other print types go straight to uiButton. In mailbox print a document name edit that is
    // missing or disabled does not hold up the OK either.
    if (message == WM_COMMAND && l_number(info, kPrintType, 0) == kPrintTypeMailbox) {
        HWND edit = GetDlgItem(info->dialog, kIdDocNameEdit);
        WCHAR text[kEditReadChars + 1] = {};
        if (edit != nullptr)
            GetWindowTextW(edit, text, kEditReadChars + 1);
        if (edit != nullptr && IsWindowEnabled(edit) && text[0] == 0) {
            uiEditKeepData* keep = uiEditGetKeepData(info->dialog, kIdDocNameEdit);
            // The same guard as in the box number check, but on the document name edit's keep
            // data, so one refusal does not stack message boxes.
            if (keep == nullptr || !keep->msgBusy) {
                if (keep != nullptr)
                    keep->msgBusy = 1;
                uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, kMsgMailboxDocName,
                            nullptr);
                if (uiEditKeepData* again = uiEditGetKeepData(info->dialog, kIdDocNameEdit))
                    again->msgBusy = 0;
            }
            uiEditKeepData* now = uiEditGetKeepData(info->dialog, kIdDocNameEdit);
            SetWindowTextW(edit, now != nullptr && now->accepted != nullptr ? now->accepted : u"");
            SetFocus(edit);
            // Returning here keeps the click from uiButton, so the OK is not carried out until a
            // name is entered.
            return 1;
        }
    }
    return uiButton(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiDlyDsp_TimeEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // uiEdit goes first because the padding reads the stored setting; padding before it would
    // write back the number from before the user's input.
    const INT_PTR result = uiEdit(info, message, wParam, lParam, row, typeParam);
    bool pad = l_activation(message, lParam);
    if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
        const uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
        // While the spin is at work a loss of focus must not rewrite the edit; uiDlyDsp_TimeSpin
        // pads it itself at the end of the step. Without keep data the padding is done.
        pad = keep == nullptr || keep->spinBusy == 0;
    }
    if (pad)
        local_DelayTimePadding(info, row);
    return result;
}

INT_PTR uiDlyDsp_TimeSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Makes the time wrap round at its ends. This has to run before uiSpin, while the setting
    // still holds the value from before the step.
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
        LONG minimum = 0, maximum = 0;
        DWORD value = 0;
        // The position arrives as 16 bits; going through SHORT keeps the sign, so 0xFFFF reads as
        // -1 and not 65535.
        const LONG reported = LONG(SHORT(HIWORD(wParam)));
        if (uiGetMinMax(info, row, &minimum, &maximum) && row->dspInfo != nullptr &&
            ddm_GetNumber(row->dspInfo[0].id, info->devmode, info->printerData, &value)) {
            HWND spin =
                lParam != 0 ? reinterpret_cast<HWND>(lParam) : GetDlgItem(info->dialog, row->controlId);
            // A step beyond an end reports that same end again. With a range of 0 to 23, a stored
            // 23 and a reported 23 mean one step too far and the spin goes to 0; a stored 22 with
            // a reported 23 is a normal step.
            if (reported == minimum && LONG(value) == minimum)
                SendMessageW(spin, UDM_SETPOS32, 0, maximum);
            else if (reported == maximum && LONG(value) == maximum)
                SendMessageW(spin, UDM_SETPOS32, 0, minimum);
        }
    }
    const INT_PTR result = uiSpin(info, message, wParam, lParam, row, typeParam);
    // The padding follows uiSpin and goes to the edit row that shows the same setting, since the
    // spin row itself has no text.
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION)
        local_DelayTimePadding(info, l_buddyRow(info, row));
    return result;
}
