// The device information of the sheets: tray lines drawn with the paper the printer
// reported in each tray, the lookups of the printer-data settings behind them, the test
// whether a change touched the device configuration, and the printer's web page.
#include "devinfo/device_display.h"

#include <algorithm>
#include <string>

#include "controls/buttons.h"
#include "device_config/device_config.h"
#include "helpers/ui_common.h"
#include "helpers/ui_common_text.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "input_bins.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "winapi/gdi_drawing.h"
#include "winapi/gdi_text.h"
#include "winapi/shell.h"

// Paints a tray list line in up to three columns: the bin's name, its paper size with an
// orientation icon, and its paper type. The paint handler fills the background and sets the
// colours; the line drawer then turns the item text back into a bin, finds the settings of that
// bin and reads their item names from the message's records. The same records supply the stored
// address and model name for opening the device's web page. The value-to-item search at the end
// serves the name lookups.
const uiConfigNamingRow ConfigNaming[UI_CONFIG_NAMING_ROWS] = {
    {13, 6401}, {14, 6402}, {15, 6403}, {16, 6404}, {17, 6405}};

namespace {
// The three setting ids of a row lie in consecutive blocks of 20, so n must stay within 0 to 19.
// Paper 287 has n = 5 and gets 5894, 5914 and 5934.
constexpr uiConfigUserDefSizeRow l_userRow(WORD paper, WORD n) {
    return {paper, WORD(5889 + n), WORD(5909 + n), WORD(5929 + n)};
}
} // namespace

// The paper ids jump from 266 to 287, which is why n is given beside each paper and not computed
// from it.
const uiConfigUserDefSizeRow ConfigUserDefSize[UI_CONFIG_USER_SIZE_ROWS] = {
    l_userRow(262, 0),  l_userRow(263, 1),  l_userRow(264, 2),  l_userRow(265, 3),  l_userRow(266, 4),
    l_userRow(287, 5),  l_userRow(288, 6),  l_userRow(289, 7),  l_userRow(290, 8),  l_userRow(291, 9),
    l_userRow(292, 10), l_userRow(293, 11), l_userRow(294, 12), l_userRow(295, 13), l_userRow(296, 14),
    l_userRow(297, 15), l_userRow(298, 16), l_userRow(299, 17), l_userRow(300, 18), l_userRow(301, 19),
};

namespace {

constexpr WORD kAddressSetting = 8209, kModelName = 259;
constexpr WORD kSizeNoOrientation = 273, kSizeInner = 275;
constexpr WORD kBinAuto = 7, kBinManual = 4, kBinManual2 = 260;
constexpr WORD kAutoPaperType = 453, kManualPaperType = 388, kAutoPlainType = 48;
constexpr int kNoAutoTypeControl = 1210, kAutoTypeControl = 1016;
constexpr UINT kCutMark = 477;
// Column limits are in bytes as uiCom_GetStringLength counts them, not in characters, and they
// include the cut mark.
constexpr DWORD kTrayNameBytes = 20, kSizeBytes = 13, kPaperTypeBytes = 22;
// The first two are horizontal dialog units and scale with the dialog font; kSizeAfterIcon is
// added after the conversion and is in pixels.
constexpr int kIconDialogUnits = 65, kPaperTypeDialogUnits = 117, kSizeAfterIcon = 14;

struct l_Range {
    WORD first, last;
};
// Both ends of each range count as inside.
constexpr l_Range kConfigRanges[] = {{4097, 4362}, {6145, 6159}, {6160, 6174}, {6175, 6189}, {6401, 6410}};

// Gives a copy of a string setting, and an empty string if the read fails, the type is no string
// or the pointer is null. Callers cannot tell these cases apart.
std::u16string l_text(const uiMsgInfo* info, WORD id) {
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return {};
    return reinterpret_cast<LPCWSTR>(slot);
}

// The current item's name of a setting of the message's records.
std::u16string l_itemName(const uiMsgInfo* info, WORD settingId, DWORD* value) {
    uiData* data = uiGetUiData(info->dialog);
    CdmSelectItemInfo* sel = cdmCreateSelectItemInfo(data != nullptr ? data->printer : nullptr, info->ddd,
                                                     settingId, uiGetDlgHInst(info->dialog), 0, nullptr,
                                                     info->devmode, info->printerData, nullptr);
    std::u16string out;
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    if (ddm_GetValue(settingId, info->devmode, info->printerData, &type, &size, &slot) == DDM_OK) {
        // The number is passed on even when there is no select information. After a failed read it
        // is not written, so callers set it to 0 beforehand.
        if (value != nullptr)
            *value = DWORD(slot);
        if (sel != nullptr)
            if (LPCWSTR name = cdmGetSelectItemName(sel, uiSelectItemOfValue(sel, slot, type)))
                out = name;
    }
    cdmSelectInfoFree(sel);
    return out;
}

void l_draw(HDC dc, int x, int y, const std::u16string& text) {
    TextOutW(dc, x, y, text.c_str(), int(text.size()));
}

// Only the left field is used, so this converts horizontal units. With an average character width
// of 8 pixels, 65 units give 65 * 8 / 4 = 130.
int l_dialogUnits(HWND dialog, int units) {
    RECT r{units, 0, 0, 0};
    MapDialogRect(dialog, &r);
    return r.left;
}

// The paper type's display name: a user paper type's stored name, else the item name
// without its last parenthesised part.
std::u16string l_paperTypeName(const uiMsgInfo* info, WORD settingId) {
    DWORD value = 0;
    std::u16string name = l_itemName(info, settingId, &value);
    WORD nameSetting = 0;
    if (uiAdcDsp_GetPaperTypeNameFuncId(WORD(value), &nameSetting)) {
        const std::u16string stored = l_text(info, nameSetting);
        // A user paper type with no stored name falls back to the ordinary item name.
        if (!stored.empty())
            return stored;
    }
    name.push_back(0);
    uiCom_CutParenthesis(name.data());
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    return name;
}

} // namespace

void local_CutDspString(HINSTANCE module, std::u16string* text, DWORD limit) {
    if (text == nullptr || uiCom_GetStringLength(text->c_str()) <= limit)
        return;
    WCHAR mark[8] = {};
    LoadStringW(module, kCutMark, mark, 8);
    const DWORD markBytes = uiCom_GetStringLength(mark);
    text->push_back(0);
    // The mark counts towards the limit: at 20 bytes and a mark of 3, the text keeps 17. A limit
    // no larger than the mark gives 0, where the unsigned subtraction could wrap.
    uiCom_CutString(limit > markBytes ? limit - markBytes : 0, text->data());
    text->resize(std::char_traits<char16_t>::length(text->c_str()));
    *text += mark;
}

int uiAdcDsp_GetUserDefSizeData(LPWORD slot, PrinterData* printerData, LPWORD paper, LPWORD width,
                                LPWORD length, LPDWORD third) {
    if (slot == nullptr)
        return 0;
    // Slot 0 with no outputs asks for the number of slots, which is returned in the slot itself.
    // Asking for data with slot 0 is refused.
    if (*slot == 0) {
        if (paper != nullptr || width != nullptr || length != nullptr || third != nullptr)
            return 0;
        *slot = UI_CONFIG_USER_SIZE_ROWS;
        return 1;
    }
    if (*slot > UI_CONFIG_USER_SIZE_ROWS || printerData == nullptr)
        return 0;
    // Slots count from 1 to 20 and the table from 0.
    const uiConfigUserDefSizeRow& row = ConfigUserDefSize[*slot - 1];
    // The settings lie in the printer data; the access layer reads them beside a record.
    TVKDEVMODE* record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    DWORD w = 0, l = 0, t = 0;
    bool read = record != nullptr && ddm_GetNumber(row.widthSetting, record, printerData, &w) &&
                ddm_GetNumber(row.lengthSetting, record, printerData, &l);
    // The third settings have no field in the printer data of this system: 0 then.
    if (read) {
        WORD type = 0;
        DWORD size = DDM_SIZE_OF_TYPE;
        DDMSLOT slot = 0;
        const WORD e = ddm_GetValue(row.thirdSetting, record, printerData, &type, &size, &slot);
        // DDM_ERR_NORANGE is accepted and leaves the third value at 0; any other error makes the
        // whole slot fail.
        read = e == DDM_OK || e == DDM_ERR_NORANGE;
        t = e == DDM_OK ? DWORD(slot) : 0;
    }
    dmDeleteTVKDEVMODE(record);
    if (!read)
        return 0;
    // Outputs are written only after all reads succeeded, and each may be null if the caller does
    // not need it.
    if (paper != nullptr)
        *paper = row.paper;
    if (width != nullptr)
        *width = WORD(w);
    if (length != nullptr)
        *length = WORD(l);
    if (third != nullptr)
        *third = t;
    return 1;
}

// The order of the array is size, orientation, paper type. For a bin without a configuration the
// result is FALSE and the outputs stay untouched.
BOOL uiAdcDsp_GetTraySettingFuncId(WORD bin, LPWORD sizeId, LPWORD orientationId, LPWORD paperTypeId) {
    WORD settings[INPUT_BIN_SETTINGS] = {};
    if (!ioBinLib_GetInputBinConfig(bin, settings))
        return FALSE;
    if (sizeId != nullptr)
        *sizeId = settings[0];
    if (orientationId != nullptr)
        *orientationId = settings[1];
    if (paperTypeId != nullptr)
        *paperTypeId = settings[2];
    return TRUE;
}

int uiAdcDsp_GetPaperTypeNameFuncId(WORD paperType, LPWORD nameSetting) {
    for (const uiConfigNamingRow& row : ConfigNaming)
        if (row.paperType == paperType) {
            // A null output turns the lookup into a plain test for a user paper type.
            if (nameSetting != nullptr)
                *nameSetting = row.nameSetting;
            return 1;
        }
    return 0;
}

int uiAdcDsp_SearchChangedId(const WORD* changedIds) {
    // The list ends with 0, and a null list counts as empty. An id of 6160 lies in the third range
    // and gives 1; 4363 lies in none.
    for (const WORD* id = changedIds; id != nullptr && *id != 0; ++id)
        for (const l_Range& range : kConfigRanges)
            if (*id >= range.first && *id <= range.last)
                return 1;
    return 0;
}

int uiAdcDsp_OwnerDrawTrayLcbx(uiMsgInfo* info, const UiIdTbl* row, const DRAWITEMSTRUCT* item, BOOL combo,
                               int x, int y) {
    // Windows sends item id -1 for an empty list that has the focus; as a signed number it is
    // negative and nothing is drawn.
    if (info == nullptr || row == nullptr || item == nullptr || item->hDC == nullptr || int(item->itemID) < 0)
        return 0;
    HWND control = item->hwndItem;
    const UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const LRESULT n = SendMessageW(control, lengthMessage, item->itemID, 0);
    if (n < 0)
        return 0;
    std::u16string line(size_t(n) + 1, u'\0');
    if (SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, item->itemID,
                     reinterpret_cast<LPARAM>(line.data())) < 0)
        return 0;
    // The length message may report more characters than the text has, so the string is shortened
    // to its real end.
    line.resize(std::char_traits<char16_t>::length(line.c_str()));
    HINSTANCE module = uiGetDlgHInst(info->dialog);
    HDC dc = item->hDC;

    // Only a copy is cut, because the full line is needed below as the key to the bin.
    std::u16string name = line;
    local_CutDspString(module, &name, kTrayNameBytes);
    l_draw(dc, x, y, name);

    const CdmSelectItem* binItem =
        cdmGetSelectItemDevDataByItemName(uiGetNowSelInfo(info->dialog, row), line.c_str());
    // The name is already drawn, so a line that matches no item still counts as handled.
    if (binItem == nullptr)
        return 1;
    const WORD bin = WORD(binItem->value);
    const int iconX = item->rcItem.left + l_dialogUnits(info->dialog, kIconDialogUnits);
    const int typeX = item->rcItem.left + l_dialogUnits(info->dialog, kPaperTypeDialogUnits);
    WORD sizeId = 0, orientationId = 0, typeId = 0;
    WORD typeSetting = 0;
    if (uiAdcDsp_GetTraySettingFuncId(bin, &sizeId, &orientationId, &typeId)) {
        DWORD size = 0;
        std::u16string sizeText = l_itemName(info, sizeId, &size);
        std::u16string orientation;
        // This size value has no orientation: no icon is drawn, and the empty orientation text
        // adds nothing to the size.
        if (WORD(size) != kSizeNoOrientation) {
            DWORD o = 0;
            orientation = l_itemName(info, orientationId, &o);
            // LoadIconW returns a shared icon, which must not be destroyed after drawing.
            HICON icon = LoadIconW(
                module, MAKEINTRESOURCEW(o == 1 ? UI_ICON_TRAY_ORIENT_1 : UI_ICON_TRAY_ORIENT_OTHER));
            if (icon != nullptr)
                DrawIconEx(dc, iconX, item->rcItem.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
        // For this size the text inside the parentheses is the one shown, and the full name stays
        // if there is none. Other sizes lose their parenthesised part instead.
        if (WORD(size) == kSizeInner) {
            WCHAR inner[256] = {};
            DWORD length = 0;
            if (uiCom_CutOutString(inner, 256, &length, sizeText.c_str(), u'(', u')'))
                sizeText = inner;
        } else {
            sizeText.push_back(0);
            uiCom_CutParenthesis(sizeText.data());
            sizeText.resize(std::char_traits<char16_t>::length(sizeText.c_str()));
        }
        // The orientation is added after the parentheses are dealt with, so that its own text is
        // not cut by that step; the 13-byte limit then applies to both together.
        sizeText += orientation;
        local_CutDspString(module, &sizeText, kSizeBytes);
        l_draw(dc, iconX + kSizeAfterIcon, y, sizeText);
        typeSetting = typeId;
    } else if (bin == kBinAuto) {
        // A failed read leaves 0, which differs from kAutoPlainType, so the type column is still
        // shown.
        DWORD autoType = 0;
        ddm_GetNumber(kAutoPaperType, info->devmode, info->printerData, &autoType);
        // One control never shows a type for the automatic bin; another hides it only while the
        // type is kAutoPlainType.
        if (row->controlId != kNoAutoTypeControl &&
            !(row->controlId == kAutoTypeControl && autoType == kAutoPlainType))
            typeSetting = kAutoPaperType;
    } else if (bin == kBinManual || bin == kBinManual2) {
        typeSetting = kManualPaperType;
    }
    // Zero means that no setting supplies a type, and the column stays blank.
    if (typeSetting != 0) {
        std::u16string type = l_paperTypeName(info, typeSetting);
        local_CutDspString(module, &type, kPaperTypeBytes);
        l_draw(dc, typeX, y, type);
    }
    return 1;
}

INT_PTR uiAdcDsp_PaperTrayLcbxCustomDisp(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row,
                                         const void*, BOOL combo) {
    if (info == nullptr || item == nullptr || item->hDC == nullptr)
        return 0;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // The background has to come first, since the text is drawn transparently and would otherwise
    // lie over the old line.
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // The gap of 2 pixels moves only the bin name; the icon and type columns are measured from the
    // left edge of the item.
    return uiAdcDsp_OwnerDrawTrayLcbx(info, row, item, combo, item->rcItem.left + 2, item->rcItem.top);
}

BOOL uiAdcDsp_IsSafeDeviceAddress(LPCWSTR address) {
    // The null test comes first because taking the length reads through the pointer.
    return address != nullptr &&
           uiButton_IsSafeHostPort(address, std::char_traits<char16_t>::length(address), TRUE);
}

BOOL uiAdcDsp_DispEWSWindow(uiMsgInfo* info) {
    if (info == nullptr)
        return FALSE;
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr)
        return FALSE;
    const std::u16string tryAddress = l_text(info, kAddressSetting);
    const std::u16string model = l_text(info, kModelName);
    WCHAR address[ADC_TEXT_CHARS] = {};
    if (!AdcCtl_GetDeviceIPAddress(info->dialog, info->ddd, data->portName, model.c_str(), tryAddress.c_str(),
                                   address))
        return FALSE;
    // The address comes from the network: it is opened only as a host of a web address.
    if (!uiAdcDsp_IsSafeDeviceAddress(address)) {
        const std::u16string line =
            std::u16string(u"kavrodhu: printer web page: not a host address, nothing opened: ") + address +
            u"\n";
        OutputDebugStringW(line.c_str());
        return FALSE;
    }
    const std::u16string host = address;
    // A host with a port has one colon and stays as it is. Two or more colons mean a bare IPv6
    // address, which a URL needs in square brackets; one that already has them is not wrapped
    // again.
    const bool bareIPv6 = host[0] != u'[' && std::count(host.begin(), host.end(), u':') >= 2;
    const std::u16string url = u"http://" + (bareIPv6 ? u"[" + host + u"]" : host) + u"/";
    if (url.size() > 263)
        return FALSE;
    const auto r =
        reinterpret_cast<INT_PTR>(ShellExecuteW(info->dialog, u"open", url.c_str(), u"", u"", SW_SHOW));
    // ShellExecuteW reports success with a value above 32; smaller values are error codes.
    return r > 32;
}

// The item of a number value, whatever width the description gives its items; the
// typed search for other values.
int uiSelectItemOfValue(const CdmSelectItemInfo* sel, DDMSLOT value, WORD type) {
    // sel must not be null, as its value type is read below; both name lookups test it before
    // calling.
    const int typed = uiSelectSearchSelPos(sel, &value, type);
    if (typed >= 0 || ddm_NumberSize(type) == 0 || ddm_NumberSize(sel->valueType) == 0)
        return typed;
    // The narrower width of the value decides how many low bits are compared: a 2-byte 0xFFFF
    // matches a 4-byte item 0xFFFFFFFF, because both give 0xFFFF under the mask.
    const DWORD mask = ddm_NumberSize(type) >= 4 ? 0xFFFFFFFFu : ddm_NumberSize(type) == 2 ? 0xFFFFu : 0xFFu;
    // The first match wins when several items agree in the compared bits.
    for (DWORD i = 0; i < sel->count; ++i)
        if ((DWORD(sel->items[i].value) & mask) == (DWORD(value) & mask))
            return int(i);
    return -1;
}
