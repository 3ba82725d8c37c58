// The user-defined paper dialog: the slots of the description's variable-size papers,
// each with its width, length and optional user name. Sizes are typed in millimetres or
// inches and checked against the slot's limits, against each other and against the
// printable-area rule; at OK administrators save the sizes as spooler forms and printer
// data, and everyone the names.
#include "dialogs/user_paper.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "controls/buttons.h"
#include "controls/unit_texts.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_display.h"
#include "framework/ui_helpers.h"
#include "framework/ui_tables.h"
#include "previews/imageable_area.h"
#include "common/resource_service.h"
#include "common/user_permission.h"
#include "printer_data/printer_data_store.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "winapi/spooler.h"

namespace {

// Keeps the variable-size papers as a linked list hanging off the sheet's uiData, built when the
// dialog opens and deleted when it closes. Slots hold sizes in tenths of a millimetre; typed text
// is parsed in the current unit, checked against limits, order and printable area, and then
// converted back. The first slot also carries the state shared by the dialog: unit, admin flag,
// last spin positions and the flag that holds back a repeated message. A slot's place in the list
// is its list box index and its offset in the setting ids, so the order must not change.
constexpr int kCtlList = 1286;
constexpr int kCtlWidth = 1010;
constexpr int kCtlWidthSpin = 1029;
constexpr int kCtlLength = 1011;
constexpr int kCtlLengthSpin = 1030;
constexpr int kCtlMillimetres = 1565;
constexpr int kCtlInches = 1566;
constexpr int kCtlNameCheck = 1014;
constexpr int kCtlNameLabel = 1274;
constexpr int kCtlName = 1204;
constexpr int kCtlWidthTitle = 1275;
constexpr int kCtlLengthTitle = 1276;
constexpr int kCtlWidthUnit = 1278;
constexpr int kCtlLengthUnit = 1279;
constexpr UINT kStrDefaultName = 16;
constexpr int kStrWidth = 372;
constexpr int kStrLength = 373;
constexpr int kStrLengthBelow = 377;
constexpr int kStrWidthAbove = 379;
constexpr int kStrColon = 466;
constexpr UINT kStrRange = 700;
constexpr int kStrUnprintable = 728;
constexpr int kStrLengthMnemonic = 9213;
constexpr int kStrWidthMnemonic = 9214;
constexpr UINT kStrSizeMm = 9254;
constexpr UINT kStrSizeInch = 9255;
constexpr int kCaption = 265;
constexpr DWORD kCapInches = 0xFFFF0000 + 34;
constexpr DWORD kCapInchTenths = 0xFFFF0000 + 35;
// Sizes are in tenths of a millimetre, so 2100 by 2970 is 210.0 by 297.0 mm, the A4 format.
constexpr WORD kDefaultWidth = 2100;
constexpr WORD kDefaultLength = 2970;
// Counts bytes of the ANSI code page, while the edit's own limit counts characters;
// uiUpdateDefineName therefore checks the length again.
constexpr DWORD kNameBytes = 14;
constexpr int kNameReadChars = 32;
constexpr int kValueChars = 20;
// First ids of three runs of settings: slot i uses 5889 + i, 5909 + i and 5929 + i. The runs start
// 20 apart, so more than 20 slots would make them overlap.
constexpr WORD kWidthFirst = 5889;
constexpr WORD kLengthFirst = 5909;
constexpr WORD kNameFirst = 5929;

// Null before the list is built, after it is freed, and when the printer description has no
// variable-size paper. The handlers rely on this to do nothing in those cases.
uiDefineInfo* l_first(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    return data != nullptr ? static_cast<uiDefineInfo*>(data->userDefinePaper) : nullptr;
}

// Walks the list to the given position. A negative index or one past the end gives null.
uiDefineInfo* l_slot(uiDefineInfo* first, int index) {
    for (int i = 0; first != nullptr && i < index; ++i)
        first = first->next;
    return index >= 0 ? first : nullptr;
}

// With no selection in the list box the first slot counts as selected, the same choice as in
// l_selectedIndex.
uiDefineInfo* l_selected(HWND dialog, uiDefineInfo* first) {
    const LRESULT at = SendDlgItemMessageW(dialog, kCtlList, LB_GETCURSEL, 0, 0);
    return l_slot(first, at == LB_ERR ? 0 : int(at));
}

bool l_capability(HWND dialog, DWORD code) {
    const uiData* data = uiGetUiData(dialog);
    const DWORD* words = data != nullptr ? uiData_GetDDDCapabilities(data) : nullptr;
    return words != nullptr && qdLib_CheckCapability(words, code);
}

std::u16string l_text(HWND control, int chars) {
    std::u16string text(size_t(chars) + 1, u'\0');
    const int n = control != nullptr ? GetWindowTextW(control, text.data(), chars + 1) : 0;
    text.resize(size_t(n > 0 ? n : 0));
    return text;
}

// Copies at most UI_DEFINE_NAME_CHARS - 1 characters and terminates the result; a null text gives
// an empty name.
void l_copyName(WCHAR* out, LPCWSTR text) {
    size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n + 1 < UI_DEFINE_NAME_CHARS; ++n)
        out[n] = text[n];
    out[n] = 0;
}

std::u16string l_value(LONG value, WORD unit) {
    WCHAR text[kValueChars] = {};
    uiSetDefineValue(value, text, kValueChars, unit);
    return text;
}

// Rounds hundredths of an inch to whole tenths for devices with that capability: 827 gives 832 /
// 10 * 10 = 830, shown as 8.3.
LONG l_round10(LONG v) {
    return (v + 5) / 10 * 10;
}

// A value in the current unit from 0.1 mm.
LONG l_shown(const uiDefineInfo* first, DWORD tenthsMm) {
    return first->unit == UI_UNIT_INCHES ? uiDefine_MmToInch(LONG(tenthsMm)) : LONG(tenthsMm);
}

// A value in the current unit to 0.1 mm, kept within the slot's limits.
WORD l_stored(const uiDefineInfo* first, LONG value, DWORD minimum, DWORD maximum) {
    // Converted limits may fall just outside the slot's own after rounding, so the value is
    // clamped. A minimum of 900 (90.0 mm) shows as 354 (3.54 inches), which converts back to 899
    // and is raised to 900 again.
    LONG v = first->unit == UI_UNIT_INCHES ? uiDefine_InchToMm(value) : value;
    if (v < LONG(minimum))
        v = LONG(minimum);
    if (v > LONG(maximum))
        v = LONG(maximum);
    return WORD(v);
}

LRESULT l_notify(HWND dialog, UINT code) {
    // Sends the dialog a property sheet notification as if it came from a sheet. SendMessageW
    // returns after the handlers have run, so the caller can rely on their work being done.
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = code;
    return SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

int l_message(HWND dialog, int id) {
    return uiMsgWindow(dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, id, nullptr);
}

std::u16string l_decimal(int v) {
    std::u16string out;
    // The loop body runs before the test, so 0 gives one digit. Digits are put in front as they
    // are split off; the number must not be negative.
    do {
        out.insert(out.begin(), char16_t(u'0' + v % 10));
        v /= 10;
    } while (v > 0);
    return out;
}

// Inches only where the device offers them and the user's unit is inches.
WORD l_defaultUnit(const uiData* data) {
    const DWORD* words = uiData_GetDDDCapabilities(data);
    return uiData_GetDefaultUnit(data) == UI_UNIT_INCHES && words != nullptr &&
                   qdLib_CheckCapability(words, kCapInches)
               ? UI_UNIT_INCHES
               : UI_UNIT_METRIC;
}

} // namespace

// ---- Values ------------------------------------------------------------------------------

LONG uiDefine_MmToInch(LONG v) {
    // Goes from 0.1 mm to 0.01 inch with integers, keeping one extra digit for rounding: 2100
    // gives 8267, plus 5 is 8272, divided by 10 is 827, or 8.27 inches. The sign is set aside so
    // that negative values round the same way.
    const LONG m = v < 0 ? -v : v;
    const LONG r = (m * 1000 / 254 + 5) / 10;
    return v < 0 ? -r : r;
}

LONG uiDefine_InchToMm(LONG v) {
    // The reverse conversion is not an exact inverse: 827 gives 21005, plus 5 is 21010, divided by
    // 10 is 2101, although 827 came from 2100. Keep sizes in tenths of a millimetre and convert
    // for display, not back and forth.
    const LONG m = v < 0 ? -v : v;
    const LONG r = (m * 254 / 10 + 5) / 10;
    return v < 0 ? -r : r;
}

// Turns typed text into units of 0.01 inch or 0.1 mm, or -1 if it is refused. A sign, a blank or
// another character is refused, so a negative result cannot be a value. In inches "8.5" gives 850
// and ".5" gives 50; in millimetres "210" gives 2100; a lone point is refused for having no digit.
LONG uiGetDefineValue(LPCWSTR text, WORD unit) {
    if (text == nullptr || *text == 0)
        return -1;
    const int fraction = unit == UI_UNIT_INCHES ? 2 : 1;
    LONG whole = 0;
    int digits = 0;
    const WCHAR* p = text;
    for (; *p >= u'0' && *p <= u'9'; ++p, ++digits) {
        whole = whole * 10 + (*p - u'0');
        // Stops a long row of digits before it can overflow; the largest whole part, 100000, times
        // 100 still fits a LONG.
        if (whole > 100000)
            return -1;
    }
    LONG part = 0;
    int partDigits = 0;
    if (*p == u'.') {
        for (++p; *p >= u'0' && *p <= u'9'; ++p) {
            // More decimals than the unit has are refused rather than rounded: two for inches, one
            // for millimetres.
            if (++partDigits > fraction)
                return -1;
            part = part * 10 + (*p - u'0');
        }
    }
    if (*p != 0 || (digits == 0 && partDigits == 0))
        return -1;
    // Missing decimals are filled with zeros, so the 5 of "8.5" inches counts as 50 hundredths.
    for (int i = partDigits; i < fraction; ++i)
        part *= 10;
    return whole * (fraction == 2 ? 100 : 10) + part;
}

void uiSetDefineValue(LONG value, LPWSTR out, DWORD outChars, WORD unit) {
    if (out == nullptr || outChars == 0)
        return;
    char text[32];
    // The sign is printed separately because dividing a small negative value gives 0 and would
    // lose it. 827 in inches becomes "8.27", 2100 in millimetres "210.0"; a short buffer gets a
    // cut but terminated text.
    const LONG m = value < 0 ? -value : value;
    if (unit == UI_UNIT_INCHES)
        std::snprintf(text, sizeof text, "%s%d.%02d", value < 0 ? "-" : "", m / 100, m % 100);
    else
        std::snprintf(text, sizeof text, "%s%d.%d", value < 0 ? "-" : "", m / 10, m % 10);
    DWORD i = 0;
    for (; text[i] != 0 && i + 1 < outChars; ++i)
        out[i] = WCHAR(text[i]);
    out[i] = 0;
}

// ---- Slots -------------------------------------------------------------------------------

uiDefineInfo* uiInitDefineInfo(uiData* data, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (data == nullptr || data->ddd == nullptr)
        return nullptr;
    struct Found {
        WORD id;
        DWORD limits[4];
    } papers[UI_DEFINE_SLOTS] = {};
    int count = 0;
    // Paper indexes start at 1 and are read until one fails or the slots are full. The record is
    // freed on both paths, so the id and the limits are copied out before that.
    for (WORD n = 1; count < UI_DEFINE_SLOTS; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, data->ddd->mainContext, data->ddd->baseContext,
                                              DDD_KIND_PAPER, n, &record);
        if (read != 0 || record == nullptr) {
            ddd_Free(&record, DDD_KIND_PAPER);
            break;
        }
        const DDD_POINT* lower = ddd_GetPaperLower(record);
        const DDD_POINT* upper = ddd_GetPaperUpper(record);
        // Each slot takes the limits of its own paper.
        if (lower != nullptr && upper != nullptr && lower->width != upper->width &&
            lower->length != upper->length)
            papers[count++] = {static_cast<Paper*>(record)->header.id,
                               {lower->width, lower->length, upper->width, upper->length}};
        ddd_Free(&record, DDD_KIND_PAPER);
    }
    if (count == 0)
        return nullptr;
    WCHAR base[UI_DEFINE_NAME_CHARS] = {};
    if (LoadStringW(resource_get_hInstance(), kStrDefaultName, base, 20) <= 0)
        l_copyName(base, u"ユーザー定義");
    uiDefineInfo* first = nullptr;
    // link points at the place for the next slot, so slots are appended in the description's order
    // and the chain stays terminated after each step, which the cleanup below relies on.
    uiDefineInfo** link = &first;
    for (int i = 0; i < count; ++i) {
        auto* slot = new (std::nothrow) uiDefineInfo{};
        if (slot == nullptr) {
            while (first != nullptr) {
                uiDefineInfo* next = first->next;
                delete first;
                first = next;
            }
            return nullptr;
        }
        *link = slot;
        link = &slot->next;
        slot->paperId = papers[i].id;
        // The form name is the base text and the slot's number from 1. The same name finds the
        // spooler form here and in uiSaveDefineSize, so both must see the same text.
        const std::u16string name = std::u16string(base) + l_decimal(i + 1);
        l_copyName(slot->formName, name.c_str());
        slot->width = kDefaultWidth;
        slot->length = kDefaultLength;
        BYTE buffer[256] = {};
        DWORD needed = 0;
        // The buffer has room for the structure and the strings it points to; just the size is
        // used. Forms are measured in thousandths of a millimetre, so 210000 / 100 gives 2100.
        // Without a printer or a matching form the default size stays.
        if (data->printer != nullptr &&
            GetFormW(data->printer, slot->formName, 1, buffer, sizeof buffer, &needed)) {
            FORM_INFO_1W form{};
            std::memcpy(&form, buffer, sizeof form);
            slot->width = WORD(form.Size.cx / 100);
            slot->length = WORD(form.Size.cy / 100);
        }
        WORD type = 0;
        DWORD size = DDM_SIZE_OF_TYPE;
        DDMSLOT value = 0;
        // The stored name is copied into the slot, so the slot does not depend on the setting's
        // memory. If the setting cannot be read or is not a string, the name stays empty.
        if (ddm_GetValue(WORD(kNameFirst + i), devmode, printerData, &type, &size, &value) == DDM_OK &&
            type == DDM_TYPE_STRING)
            l_copyName(slot->userName, reinterpret_cast<LPCWSTR>(value));
        slot->minWidth = papers[i].limits[0];
        slot->minLength = papers[i].limits[1];
        slot->maxWidth = papers[i].limits[2];
        slot->maxLength = papers[i].limits[3];
    }
    // Unit and admin flag are set on the first slot alone; read them through first, not through
    // the selected slot.
    first->unit = l_defaultUnit(data);
    first->admin = DWORD(uiCom_IsAdmin());
    return first;
}

void uiFreeDefineInfo(uiData* data) {
    if (data == nullptr)
        return;
    auto* slot = static_cast<uiDefineInfo*>(data->userDefinePaper);
    while (slot != nullptr) {
        uiDefineInfo* next = slot->next;
        delete slot;
        slot = next;
    }
    // Clearing the pointer makes a second call harmless, which happens when the dialog is opened,
    // cancelled or closed after the list has already gone.
    data->userDefinePaper = nullptr;
}

BOOL uiUspGetMinMax(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot, LONG* minWidth,
                    LONG* maxWidth, LONG* minLength, LONG* maxLength) {
    if (first == nullptr || slot == nullptr)
        return FALSE;
    // Limits are returned in the current unit, ready to compare with typed values. On FALSE the
    // four outputs are left untouched, so callers set them to 0 beforehand.
    LONG v[4] = {l_shown(first, slot->minWidth), l_shown(first, slot->maxWidth),
                 l_shown(first, slot->minLength), l_shown(first, slot->maxLength)};
    // Rounding to tenths can move a limit past the stored one: 2970 is 1169 hundredths and becomes
    // 1170, which converts back to 2972. l_stored brings such a value back to 2970.
    if (first->unit == UI_UNIT_INCHES && l_capability(dialog, kCapInchTenths))
        for (LONG& x : v)
            x = l_round10(x);
    *minWidth = v[0];
    *maxWidth = v[1];
    *minLength = v[2];
    *maxLength = v[3];
    return TRUE;
}

namespace {

// which 0 width, 1 length.
int l_update(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, LONG typed, int which) {
    LONG minW = 0, maxW = 0, minL = 0, maxL = 0;
    if (!uiUspGetMinMax(info->dialog, first, slot, &minW, &maxW, &minL, &maxL))
        return UI_DEFINE_RANGE;
    const LONG width = l_shown(first, slot->width), length = l_shown(first, slot->length);
    if (which == 0) {
        if (typed < minW || typed > maxW)
            return UI_DEFINE_RANGE;
        // Width must not exceed length, but the length is consulted only when it lies within its
        // own limits; otherwise a bad stored length could block the correction of the width. With
        // a length of 2970, a width of 3000 within its limits is refused here. The length branch
        // mirrors this.
        if (length >= minL && length <= maxL && typed > length)
            return UI_DEFINE_WIDTH_ABOVE;
    } else {
        if (typed < minL || typed > maxL)
            return UI_DEFINE_RANGE;
        if (width >= minW && width <= maxW && typed < width)
            return UI_DEFINE_LENGTH_BELOW;
    }
    const WORD stored = which == 0 ? l_stored(first, typed, slot->minWidth, slot->maxWidth)
                                   : l_stored(first, typed, slot->minLength, slot->maxLength);
    // The check gets the clamped value in tenths of a millimetre, the one that would be stored; -1
    // means refused.
    if (uiCnstIA_UICheckImageableArea(info, nullptr, slot->paperId, which, stored, TRUE) == -1)
        return UI_DEFINE_UNPRINTABLE;
    (which == 0 ? slot->width : slot->length) = stored;
    return UI_DEFINE_TAKEN;
}

} // namespace

int uiUpdateDefineWidth(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, LONG typed) {
    return info != nullptr ? l_update(info, first, slot, typed, 0) : UI_DEFINE_RANGE;
}

int uiUpdateDefineLength(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, LONG typed) {
    return info != nullptr ? l_update(info, first, slot, typed, 1) : UI_DEFINE_RANGE;
}

BOOL uiUpdateDefineName(uiDefineInfo* slot, LPCWSTR name) {
    if (slot == nullptr || name == nullptr)
        return FALSE;
    // The count includes the terminator, hence the minus 1. A failed conversion returns 0 and
    // becomes -1, which is refused; an empty name skips the call and counts 0 bytes. Seven
    // double-byte characters make 14 bytes and pass, eight do not.
    const int bytes =
        *name == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (bytes < 0 || DWORD(bytes) > kNameBytes)
        return FALSE;
    l_copyName(slot->userName, name);
    return TRUE;
}

// ---- Display -------------------------------------------------------------------------------

namespace {

// Fills the list box anew from the slots. Emptying it loses the selection and the scroll position,
// so the caller passes the selection, and the top line is read before and restored after.
void uiSetDefineLB(HWND dialog, uiDefineInfo* first, int selection) {
    HWND list = GetDlgItem(dialog, kCtlList);
    if (list == nullptr)
        return;
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    const INT stops[2] = {70, 120};
    SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const bool tenths = l_capability(dialog, kCapInchTenths);
    for (uiDefineInfo* slot = first; slot != nullptr; slot = slot->next) {
        char w[16], l[16];
        if (first->unit == UI_UNIT_INCHES) {
            const LONG a = uiDefine_MmToInch(slot->width), b = uiDefine_MmToInch(slot->length);
            if (tenths) {
                // With the tenths capability 827 is first rounded to 830, then split into 8 and 3.
                // The rounding concerns the display; the slot keeps its size.
                std::snprintf(w, sizeof w, "%2d.%d", l_round10(a) / 100, l_round10(a) % 100 / 10);
                std::snprintf(l, sizeof l, "%2d.%d", l_round10(b) / 100, l_round10(b) % 100 / 10);
            } else {
                std::snprintf(w, sizeof w, "%2d.%02d", a / 100, a % 100);
                std::snprintf(l, sizeof l, "%2d.%02d", b / 100, b % 100);
            }
        } else {
            // The list shows whole millimetres and drops the tenth: 2105 appears as 210, while the
            // edit shows 210.5.
            std::snprintf(w, sizeof w, "%3d", slot->width / 10);
            std::snprintf(l, sizeof l, "%3d", slot->length / 10);
        }
        const std::u16string wt(w, w + std::strlen(w)), lt(l, l + std::strlen(l));
        LPWSTR size = nullptr;
        uiMakeMsg(nullptr, &size, 64, first->unit == UI_UNIT_INCHES ? kStrSizeInch : kStrSizeMm, wt.c_str(),
                  lt.c_str());
        std::u16string line =
            std::u16string(slot->formName) + u"\t" + (size != nullptr ? size : u"") + u"\t" + slot->userName;
        qdlib_MemFree(size);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageW(list, LB_SETCURSEL, WPARAM(selection), 0);
    // Comes after the selection, because selecting a line can scroll the list.
    if (top != LB_ERR)
        SendMessageW(list, LB_SETTOPINDEX, WPARAM(top), 0);
}

void uiSetDefineWidth(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot) {
    if (slot != nullptr)
        SetDlgItemTextW(dialog, kCtlWidth, l_value(l_shown(first, slot->width), first->unit).c_str());
}

void uiSetDefineLength(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot) {
    if (slot != nullptr)
        SetDlgItemTextW(dialog, kCtlLength, l_value(l_shown(first, slot->length), first->unit).c_str());
}

void uiSetDefineName(HWND dialog, const uiDefineInfo* slot) {
    if (slot == nullptr)
        return;
    // The check box has no state of its own in the slot: a name that is not empty means checked.
    // Editing also needs the user's permission.
    const bool named = slot->userName[0] != 0;
    const bool may = named && uiGetUserPermission();
    CheckDlgButton(dialog, kCtlNameCheck, named ? BST_CHECKED : BST_UNCHECKED);
    // Label and edit are switched before the text is set, because the new text raises EN_CHANGE
    // and uiUspDfnNameEdit reads the text from an enabled edit.
    EnableWindow(GetDlgItem(dialog, kCtlNameLabel), may);
    EnableWindow(GetDlgItem(dialog, kCtlName), may);
    SetDlgItemTextW(dialog, kCtlName, named ? slot->userName : u"");
}

void uiSetDefineUnit(HWND dialog, const uiDefineInfo* first) {
    CheckRadioButton(dialog, kCtlMillimetres, kCtlInches,
                     first->unit == UI_UNIT_INCHES ? kCtlInches : kCtlMillimetres);
}

void uiSetDefineTitle(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot) {
    // uiDlgUserDefine_InitDialog calls this even when no list could be built, so null is a normal
    // case here.
    if (first == nullptr || slot == nullptr)
        return;
    const int unitIds[] = {kCtlWidthUnit, kCtlLengthUnit, 0};
    uiMmInchUpdateUnitTxt(dialog, first->unit, unitIds);
    LONG minW = 0, maxW = 0, minL = 0, maxL = 0;
    uiUspGetMinMax(dialog, first, slot, &minW, &maxW, &minL, &maxL);
    HINSTANCE module = uiGetDlgHInst(dialog);
    const DWORD decimals = first->unit == UI_UNIT_INCHES ? 2 : 1;
    WCHAR range[UI_RANGE_TEXT_CHARS] = {}, title[UI_LABEL_CHARS] = {};
    if (uiCom_MakeMmInchRangeString(module, minW, maxW, decimals, first->unit, range) &&
        uiDspCom_MakeResTitle(module, title, kStrWidth, kStrWidthMnemonic, kStrColon, range))
        SetDlgItemTextW(dialog, kCtlWidthTitle, title);
    if (uiCom_MakeMmInchRangeString(module, minL, maxL, decimals, first->unit, range) &&
        uiDspCom_MakeResTitle(module, title, kStrLength, kStrLengthMnemonic, kStrColon, range))
        SetDlgItemTextW(dialog, kCtlLengthTitle, title);
}

void uiDisplayDefineValueMessage(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot,
                                 int which) {
    LONG minW = 0, maxW = 0, minL = 0, maxL = 0;
    uiUspGetMinMax(dialog, first, slot, &minW, &maxW, &minL, &maxL);
    WCHAR name[64] = {};
    LoadStringW(uiGetDlgHInst(dialog), UINT(which == 0 ? kStrWidth : kStrLength), name, 64);
    const std::u16string low = l_value(which == 0 ? minW : minL, first->unit);
    const std::u16string high = l_value(which == 0 ? maxW : maxL, first->unit);
    LPWSTR text = nullptr;
    // The message names the dimension and both limits in the current unit. Its text is allocated
    // by uiMakeMsg and freed here, also when no box was shown.
    if (uiMakeMsg(nullptr, &text, 256, kStrRange, name, low.c_str(), high.c_str()) && text != nullptr)
        uiMsgWindow(dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
    qdlib_MemFree(text);
}

// The message for a refused value.
void l_showRefusal(HWND dialog, const uiDefineInfo* first, const uiDefineInfo* slot, int answer, int which) {
    if (answer == UI_DEFINE_WIDTH_ABOVE)
        l_message(dialog, kStrWidthAbove);
    else if (answer == UI_DEFINE_LENGTH_BELOW)
        l_message(dialog, kStrLengthBelow);
    else if (answer == UI_DEFINE_UNPRINTABLE)
        l_message(dialog, kStrUnprintable);
    else
        uiDisplayDefineValueMessage(dialog, first, slot, which);
}

// Pass the selected slot: setting the name text raises EN_CHANGE, and its handler writes to
// whichever slot the list box has selected.
void l_showSlot(HWND dialog, uiDefineInfo* first, uiDefineInfo* slot) {
    uiSetDefineWidth(dialog, first, slot);
    uiSetDefineLength(dialog, first, slot);
    uiSetDefineName(dialog, slot);
    uiSetDefineTitle(dialog, first, slot);
}

int l_selectedIndex(HWND dialog) {
    const LRESULT at = SendDlgItemMessageW(dialog, kCtlList, LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? 0 : int(at);
}

// Takes the typed width or length of the selected slot: 1 taken, else the refusal shown
// (unless one was just shown) and the stored value back in the edit.
int l_takeEdit(uiMsgInfo* info, int which, bool fromOk) {
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    uiDefineInfo* slot = l_selected(dialog, first);
    if (first == nullptr || slot == nullptr)
        return 1;
    const int control = which == 0 ? kCtlWidth : kCtlLength;
    // A message box takes the focus from the edit and so brings EN_KILLFOCUS while the first
    // refusal is still being shown. The flag marks that case: it is used up here and the second
    // message is left out.
    if (!fromOk && first->messageFlag) {
        first->messageFlag = 0;
        return 0;
    }
    const std::u16string typed = l_text(GetDlgItem(dialog, control), kValueChars);
    const LONG value = uiGetDefineValue(typed.c_str(), first->unit);
    const int answer = value < 0 ? UI_DEFINE_RANGE : l_update(info, first, slot, value, which);
    if (answer == UI_DEFINE_TAKEN) {
        const int at = l_selectedIndex(dialog);
        (which == 0 ? uiSetDefineWidth : uiSetDefineLength)(dialog, first, slot);
        uiSetDefineLB(dialog, first, at);
        return 1;
    }
    // Set before the box opens, since the EN_KILLFOCUS that must find the flag arrives while the
    // box is opening.
    if (fromOk)
        first->messageFlag = 1;
    l_showRefusal(dialog, first, slot, answer, which);
    (which == 0 ? uiSetDefineWidth : uiSetDefineLength)(dialog, first, slot);
    SetFocus(GetDlgItem(dialog, control));
    return 0;
}

// One spin step of the selected slot's width or length (direction +1 up, -1 down).
int l_spinStep(uiMsgInfo* info, uiDefineInfo* first, uiDefineInfo* slot, int which, int direction) {
    HWND dialog = info->dialog;
    const int control = which == 0 ? kCtlWidth : kCtlLength;
    LONG minW = 0, maxW = 0, minL = 0, maxL = 0;
    uiUspGetMinMax(dialog, first, slot, &minW, &maxW, &minL, &maxL);
    const LONG width = l_shown(first, slot->width), length = l_shown(first, slot->length);
    const std::u16string typed = l_text(GetDlgItem(dialog, control), kValueChars);
    // The step starts from the text in the edit, which may be newer than the slot; text that
    // cannot be read falls back to the stored size.
    LONG value = uiGetDefineValue(typed.c_str(), first->unit);
    if (value < 0)
        value = which == 0 ? width : length;
    const LONG before = value;
    value += direction;
    const WORD stored = which == 0 ? l_stored(first, value, slot->minWidth, slot->maxWidth)
                                   : l_stored(first, value, slot->minLength, slot->maxLength);
    // An unprintable step is reported here and undone, and the limit and order tests then run on
    // the value from before the step.
    if (uiCnstIA_UICheckImageableArea(info, nullptr, slot->paperId, which, stored, TRUE) == -1) {
        l_message(dialog, kStrUnprintable);
        value = before;
    }
    if (which == 0) {
        // A width past its maximum comes down to the length if that is valid and smaller,
        // otherwise to the maximum. A width above a valid length is then refused: at 2970 by 2970
        // one step up gives 2971 and UI_DEFINE_WIDTH_ABOVE. The length branch works the same way
        // from below.
        const bool lengthIn = length >= minL && length <= maxL;
        if (value < minW)
            value = minW;
        else if (value > maxW)
            value = lengthIn && length < maxW ? length : maxW;
        if (lengthIn && value > length)
            return UI_DEFINE_WIDTH_ABOVE;
        slot->width = l_stored(first, value, slot->minWidth, slot->maxWidth);
    } else {
        const bool widthIn = width >= minW && width <= maxW;
        if (value > maxL)
            value = maxL;
        else if (value < minL)
            value = widthIn && width > minL ? width : minL;
        if (widthIn && value < width)
            return UI_DEFINE_LENGTH_BELOW;
        slot->length = l_stored(first, value, slot->minLength, slot->maxLength);
    }
    SetDlgItemTextW(dialog, control, l_value(value, first->unit).c_str());
    return UI_DEFINE_TAKEN;
}

} // namespace

// ---- Handlers ------------------------------------------------------------------------------

INT_PTR uiUspDfnPprList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*, const void*) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    if (message == WM_INITDIALOG) {
        uiSetDefineLB(dialog, first, 0);
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE && first != nullptr) {
        // Showing the slot sets the name text, whose EN_CHANGE rebuilds the list, so the scroll
        // position is kept across it.
        const LRESULT top = SendDlgItemMessageW(dialog, kCtlList, LB_GETTOPINDEX, 0, 0);
        l_showSlot(dialog, first, l_selected(dialog, first));
        SendDlgItemMessageW(dialog, kCtlList, LB_SETTOPINDEX, WPARAM(top), 0);
    }
    return 0;
}

namespace {
// Serves both size edits, which 0 being width and 1 length. At initialisation it shows the first
// slot directly instead of asking the list box. Later the value is taken when the focus leaves;
// once the list is freed, a late EN_KILLFOCUS finds null and does nothing.
INT_PTR l_sizeEdit(uiMsgInfo* info, UINT message, WPARAM wParam, int which) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    if (message == WM_INITDIALOG) {
        SendDlgItemMessageW(dialog, which == 0 ? kCtlWidth : kCtlLength, EM_LIMITTEXT, kValueChars, 0);
        (which == 0 ? uiSetDefineWidth : uiSetDefineLength)(dialog, first, l_slot(first, 0));
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && first != nullptr)
        l_takeEdit(info, which, false);
    return 0;
}
} // namespace

INT_PTR uiUspDfnShrtEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*, const void*) {
    return l_sizeEdit(info, message, wParam, 0);
}

INT_PTR uiUspDfnLngEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*, const void*) {
    return l_sizeEdit(info, message, wParam, 1);
}

INT_PTR uiUspSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr || message != WM_VSCROLL)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    uiDefineInfo* slot = l_selected(dialog, first);
    if (first == nullptr || slot == nullptr)
        return 0;
    const int which = row->controlId == kCtlWidthSpin ? 0 : 1;
    // The end of scrolling is the time to bring the list box up to date, so it is not rebuilt at
    // each step while an arrow is held.
    if (LOWORD(wParam) == SB_ENDSCROLL) {
        uiSetDefineLB(dialog, first, l_selectedIndex(dialog));
        return 0;
    }
    if (LOWORD(wParam) != SB_THUMBPOSITION)
        return 0;
    // The class's range runs from 100 down to 0: the up arrow lowers the position.
    const WORD position = HIWORD(wParam);
    WORD& last = which == 0 ? first->lastWidthSpin : first->lastLengthSpin;
    // The direction comes from comparing with the last position: from 5 to 4 is a step up, from 5
    // to 6 a step down. At either end the position stops changing, so a repeated 0 counts as up
    // and a repeated 100 as down.
    const int direction = position != 0 && position >= last ? -1 : 1;
    last = position;
    const int answer = l_spinStep(info, first, slot, which, direction);
    if (answer == UI_DEFINE_TAKEN)
        return 0;
    // The flag is set before the message, so the EN_KILLFOCUS that the box causes in a size edit
    // passes silently. If it is still set at the next refusal, that one clears it without a
    // message.
    if (!first->messageFlag) {
        first->messageFlag = 1;
        l_showRefusal(dialog, first, slot, answer, which);
    } else {
        first->messageFlag = 0;
    }
    (which == 0 ? uiSetDefineWidth : uiSetDefineLength)(dialog, first, slot);
    SetFocus(GetDlgItem(dialog, which == 0 ? kCtlWidth : kCtlLength));
    return 0;
}

INT_PTR uiUspDfnRadio(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    if (first == nullptr)
        return 0;
    if (message == WM_INITDIALOG) {
        uiSetDefineUnit(dialog, first);
        // Inches only where the device offers them.
        if (!l_capability(dialog, kCapInches))
            EnableWindow(GetDlgItem(dialog, kCtlInches), FALSE);
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const WORD unit = row->controlId == kCtlInches ? UI_UNIT_INCHES : UI_UNIT_METRIC;
        if (unit == first->unit)
            return 0;
        // Slots stay in tenths of a millimetre, so changing the unit converts no stored size;
        // edits, titles and list are just shown again from the same values.
        first->unit = unit;
        uiSetDefineUnit(dialog, first);
        l_showSlot(dialog, first, l_selected(dialog, first));
        uiSetDefineLB(dialog, first, l_selectedIndex(dialog));
    }
    return 0;
}

INT_PTR uiUspNameCheck(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*, const void*) {
    if (info == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    uiDefineInfo* slot = l_selected(dialog, first);
    if (slot == nullptr)
        return 0;
    const bool on = IsDlgButtonChecked(dialog, kCtlNameCheck) == BST_CHECKED;
    // Unchecking erases the name at once, and checking again starts with an empty edit. The edit
    // is enabled before its text is set, for the EN_CHANGE that follows.
    if (!on)
        slot->userName[0] = 0;
    EnableWindow(GetDlgItem(dialog, kCtlNameLabel), on);
    EnableWindow(GetDlgItem(dialog, kCtlName), on);
    SetDlgItemTextW(dialog, kCtlName, slot->userName);
    uiSetDefineLB(dialog, first, l_selectedIndex(dialog));
    return 0;
}

// Stores the name at each change of the text. Restoring a refused name raises EN_CHANGE again, so
// the stored name itself has to pass the byte check. The label's row shares this handler and is
// turned away by its control id.
INT_PTR uiUspDfnNameEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row,
                         const void*) {
    if (info == nullptr || row == nullptr || row->controlId != kCtlName)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, kCtlName);
    if (message == WM_INITDIALOG) {
        SendMessageW(edit, EM_LIMITTEXT, kNameBytes, 0);
        uiSetDefineName(dialog, l_slot(l_first(dialog), 0));
        return 0;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return 0;
    uiDefineInfo* first = l_first(dialog);
    uiDefineInfo* slot = l_selected(dialog, first);
    if (slot == nullptr)
        return 0;
    const std::u16string text = IsWindowEnabled(edit) ? l_text(edit, kNameReadChars) : std::u16string();
    if (!uiUpdateDefineName(slot, text.c_str())) {
        // Too long in bytes: the stored name comes back, the caret at its end.
        SetWindowTextW(edit, slot->userName);
        SendMessageW(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
        return 0;
    }
    uiSetDefineLB(dialog, first, l_selectedIndex(dialog));
    return 0;
}

INT_PTR uiUspDEFAULT(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = info->dialog;
    uiDefineInfo* first = l_first(dialog);
    if (first == nullptr)
        return 0;
    // Takes the focus from an edit first, so that its EN_KILLFOCUS is handled before the values
    // and the message flag are reset.
    SetFocus(GetDlgItem(dialog, row->controlId));
    first->unit = l_defaultUnit(uiGetUiData(dialog));
    first->lastWidthSpin = first->lastLengthSpin = 0;
    first->messageFlag = 0;
    // Names go back to the form names for everyone; sizes are reset for administrators alone,
    // matching uiSaveDefineSize, which saves for nobody else.
    for (uiDefineInfo* slot = first; slot != nullptr; slot = slot->next) {
        l_copyName(slot->userName, slot->formName);
        if (first->admin) {
            slot->width = kDefaultWidth;
            slot->length = kDefaultLength;
        }
    }
    // The first line is selected before its slot is shown, so that the name handler started by the
    // new text writes to the first slot.
    uiSetDefineLB(dialog, first, 0);
    l_showSlot(dialog, first, first);
    uiSetDefineUnit(dialog, first);
    // The controls' positions must match the last positions reset above, or the next press of an
    // arrow would be read in the wrong direction.
    SendDlgItemMessageW(dialog, kCtlWidthSpin, UDM_SETPOS, 0, 0);
    SendDlgItemMessageW(dialog, kCtlLengthSpin, UDM_SETPOS, 0, 0);
    return 0;
}

INT_PTR uiUspOK(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    uiDefineInfo* first = l_first(dialog);
    HWND focus = GetFocus();
    if (first != nullptr) {
        // Pressing Enter can trigger OK while an edit keeps the focus, so no EN_KILLFOCUS has
        // delivered its text. The value is taken here instead, and a refusal leaves the dialog
        // open.
        if (focus == GetDlgItem(dialog, kCtlWidth) && !l_takeEdit(info, 0, true))
            return 0;
        if (focus == GetDlgItem(dialog, kCtlLength) && !l_takeEdit(info, 1, true))
            return 0;
        // A message shown when the focus left an edit for this button keeps the dialog.
        if (first->messageFlag) {
            first->messageFlag = 0;
            return 0;
        }
        // Sizes and names are saved separately because names need no administrator. The results
        // are not looked at; the dialog closes in either case.
        uiSaveDefineSize(data, first, info->devmode, info->printerData);
        uiSaveDefineName(data, first, info->devmode, info->printerData);
    }
    // Freed before the notifications and EndDialog, so that a control message they cause finds no
    // list and neither checks nor stores anything.
    uiFreeDefineInfo(data);
    // The page's road closes the dialog's tables and keeps its sets.
    l_notify(dialog, PSN_KILLACTIVE);
    l_notify(dialog, PSN_APPLY);
    EndDialog(dialog, row->controlId);
    return 0;
}

INT_PTR uiUspCANCEL(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    // Deleting the slots is enough to discard the edits, since sizes and names reach the settings
    // and the spooler through uiUspOK alone. PSN_RESET takes the place of PSN_APPLY.
    uiFreeDefineInfo(uiGetUiData(info->dialog));
    l_notify(info->dialog, PSN_KILLACTIVE);
    l_notify(info->dialog, PSN_RESET);
    EndDialog(info->dialog, row->controlId);
    return 0;
}

// ---- Saving --------------------------------------------------------------------------------

namespace {

// The printer of the sheet opened anew by name, closed when the scope ends.
struct PrinterHolder {
    // Stays null when there is no printer name or the printer cannot be opened, so callers test it
    // before use. The holder must not be copied, because both copies would close the same handle.
    HANDLE handle = nullptr;
    explicit PrinterHolder(const uiData* data) {
        if (data != nullptr && data->printerName != nullptr)
            OpenPrinterW(data->printerName, &handle, nullptr);
    }
    ~PrinterHolder() {
        if (handle != nullptr)
            ClosePrinter(handle);
    }
};

// Writes into the sheet's settings and into the stored printer data: TRUE when every
// write succeeded.
template <typename Write>
BOOL l_saveToPrinterData(uiData* /*data*/, HANDLE printer, TVKDEVMODE* devmode, PrinterData* printerData,
                         Write write) {
    auto* stored = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    if (stored == nullptr || printerData == nullptr)
        return FALSE;
    // The stored record; a printer without one starts from the sheet's.
    DWORD size = PRINTERDATA_SIZE;
    // A record shorter than PRINTERDATA_SIZE counts as missing, as its tail would not be filled;
    // the sheet's data then takes its place as a whole.
    if (!qdGetPrinterDataFromRegistry(printer, PD_KIND_PRINTER_DATA, stored, &size) ||
        size < PRINTERDATA_SIZE)
        std::memcpy(stored, printerData, PRINTERDATA_SIZE);
    // The sheet's settings take the values whatever the stored record does.
    BOOL ok = write(devmode, printerData);
    // The call stands before ok on purpose: with the operands swapped, a failure in the sheet's
    // settings would skip the write to the stored record.
    ok = write(nullptr, stored) && ok;
    // The stored record goes back to the printer only if both writes succeeded, so a partly filled
    // record is not saved.
    if (ok)
        ok = qdSavePrinterDataToRegistry(printer, stored, PRINTERDATA_SIZE, PD_KIND_PRINTER_DATA, nullptr);
    GlobalFree(stored);
    return ok;
}

} // namespace

BOOL uiSaveDefineSize(uiData* data, uiDefineInfo* first, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (data == nullptr || first == nullptr || !first->admin)
        return FALSE;
    PrinterHolder printer(data);
    if (printer.handle == nullptr)
        return FALSE;
    // Forms are set one by one; a failed one ends the save with the earlier ones kept.
    for (uiDefineInfo* slot = first; slot != nullptr; slot = slot->next) {
        // The form structure takes a writable name, so the slot's name is copied into a zeroed
        // buffer of 31 characters and a terminator.
        WCHAR name[32] = {};
        for (int i = 0; i < 31 && slot->formName[i] != 0; ++i)
            name[i] = slot->formName[i];
        FORM_INFO_1W form{};
        form.Flags = 0;
        form.pName = name;
        // Turns tenths into the spooler's thousandths of a millimetre, 2100 into 210000, the
        // reverse of the division in uiInitDefineInfo. The printable area is set to the whole
        // form.
        form.Size.cx = LONG(slot->width) * 100;
        form.Size.cy = LONG(slot->length) * 100;
        form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
        if (!SetFormW(printer.handle, name, 1, reinterpret_cast<LPBYTE>(&form)))
            return FALSE;
    }
    // Reached once the forms are all set. The lambda runs twice, on the sheet's settings and on
    // the stored record, and counts slots from 0 each time to form the setting ids.
    return l_saveToPrinterData(data, printer.handle, devmode, printerData,
                               [&](TVKDEVMODE* dm, PrinterData* pd) {
                                   int i = 0;
                                   for (uiDefineInfo* slot = first; slot != nullptr; slot = slot->next, ++i)
                                       if (!ddm_SetNumber(WORD(kWidthFirst + i), dm, pd, slot->width) ||
                                           !ddm_SetNumber(WORD(kLengthFirst + i), dm, pd, slot->length))
                                           return FALSE;
                                   return TRUE;
                               });
}

BOOL uiSaveDefineName(uiData* data, uiDefineInfo* first, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (data == nullptr || first == nullptr)
        return FALSE;
    PrinterHolder printer(data);
    if (printer.handle == nullptr)
        return FALSE;
    return l_saveToPrinterData(
        data, printer.handle, devmode, printerData, [&](TVKDEVMODE* dm, PrinterData* pd) {
            int i = 0;
            for (uiDefineInfo* slot = first; slot != nullptr; slot = slot->next, ++i) {
                DDMSLOT value = reinterpret_cast<DDMSLOT>(slot->userName);
                // The size is in bytes and includes the terminator, so an empty name is written as
                // 2 bytes and replaces an older one.
                const DWORD bytes =
                    DWORD((std::char_traits<char16_t>::length(slot->userName) + 1) * sizeof(WCHAR));
                if (ddm_SetValue(WORD(kNameFirst + i), dm, pd, DDM_TYPE_STRING, bytes, &value) != DDM_OK)
                    return FALSE;
            }
            return TRUE;
        });
}

// ---- Tables and the dialog procedure ---------------------------------------------------------

#define USP_ROW(id, type, handler, name, admin)                                                              \
    { id, 0, nullptr, type, handler, nullptr, UI_NONE, name, admin }

// Connects controls to handlers. Both spins share uiUspSpin and both radio buttons uiUspDfnRadio,
// which tell them apart by the row's control id, so a new id here needs a matching constant above.
const UiIdTbl UiIdTblUsrDfnPpr[UI_USER_PAPER_ROWS] = {
    USP_ROW(1286, UI_CTL_LISTBOX, uiUspDfnPprList, 9149, &SubIdTbl_Admin),
    USP_ROW(1010, UI_CTL_EDIT, uiUspDfnShrtEdit, 9150, nullptr),
    USP_ROW(1029, UI_CTL_SPIN, uiUspSpin, UI_NONE, nullptr),
    USP_ROW(1011, UI_CTL_EDIT, uiUspDfnLngEdit, 9151, nullptr),
    USP_ROW(1030, UI_CTL_SPIN, uiUspSpin, UI_NONE, nullptr),
    USP_ROW(1565, UI_CTL_RADIO, uiUspDfnRadio, 9207, &SubIdTbl_Admin),
    USP_ROW(1566, UI_CTL_RADIO, uiUspDfnRadio, 9208, &SubIdTbl_Admin),
    USP_ROW(1014, UI_CTL_CHECKBOX, uiUspNameCheck, 9152, nullptr),
    USP_ROW(1274, UI_CTL_STATIC_TEXT, uiUspDfnNameEdit, UI_NONE, nullptr),
    USP_ROW(1204, UI_CTL_EDIT, uiUspDfnNameEdit, 9153, nullptr),
    USP_ROW(1304, UI_CTL_BUTTON, uiUspDEFAULT, UI_NONE, nullptr),
    USP_ROW(1306, UI_CTL_BUTTON, uiUspOK, UI_NONE, nullptr),
    USP_ROW(1305, UI_CTL_BUTTON, uiUspCANCEL, UI_NONE, &SubIdTbl_Admin),
};

// Pairs of control id and help number, ended by a pair of zeros. A title, edit, spin and unit of
// one dimension share a number.
const DWORD UiHelpUsrDfnPpr[] = {1273,  4200, 1286, 4200, 1320, 4205, 1275, 4210,  1010, 4210,  1029,
                                 4210,  1278, 4210, 1276, 4220, 1011, 4220, 1030,  4220, 1279,  4220,
                                 1014,  4230, 1274, 4230, 1204, 4230, 1564, 42000, 1565, 42010, 1566,
                                 42020, 1304, 4240, 1306, 4250, 1305, 4260, 1341,  7777, 0,     0};
const int UiDimOutUsrDfnPpr[] = {1320, UI_NONE};

namespace {

INT_PTR uiDlgUserDefine_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                   uiDspPrpInfo* dispatch) {
    auto* table = reinterpret_cast<uiLParamTbl*>(lParam);
    uiData* data = table != nullptr ? table->data : nullptr;
    if (data != nullptr) {
        // An earlier list is dropped and the new one built before the common initialisation,
        // because the controls' WM_INITDIALOG handlers fill themselves from it.
        uiFreeDefineInfo(data);
        data->userDefinePaper = uiInitDefineInfo(data, table->current.devmode, table->current.printerData);
    }
    const INT_PTR result = uiMsg_InitDialogChildDlg(dialog, message, wParam, lParam, dlgNo, dispatch);
    auto* first = data != nullptr ? static_cast<uiDefineInfo*>(data->userDefinePaper) : nullptr;
    uiSetDefineTitle(dialog, first, first);
    // The size controls are switched off when there is no slot to edit, or when the common
    // initialisation returned 0 and the user is not an administrator. This comes last so that the
    // initialisation cannot enable them again.
    if (first == nullptr || (result == 0 && !first->admin))
        for (int id : {kCtlWidth, kCtlWidthSpin, kCtlLength, kCtlLengthSpin})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    return result;
}

INT_PTR uiDlgUserDefine_Command(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                uiDspPrpInfo* dispatch) {
    // Closing with Esc or the title bar arrives as IDCANCEL and not as the Cancel button's own id,
    // so the list is freed here before the controls get the message.
    if (LOWORD(wParam) == IDCANCEL)
        uiFreeDefineInfo(uiGetUiData(dialog));
    return uiMsg_SndMsgTargetControl(dialog, message, wParam, lParam, dlgNo, dispatch);
}

} // namespace

INT_PTR CALLBACK uiDlgUserDefine(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // A message without a handler returns FALSE, which leaves it to the system's dialog
    // processing. The two replacements must be made before the call below, which runs whichever
    // handler is then chosen for dialog 24.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_DLG, &handler, &slot))
        return FALSE;
    uiMsg_ReplaceMsgFnc(uiDlgUserDefine_InitDialog, 1, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgUserDefine_Command, 0, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, 24, UI_WIND_CHILD_DLG, handler);
}
