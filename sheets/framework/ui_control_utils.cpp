// Utilities the control handlers and dialogs share: lengths by setting, rectangles,
// multibyte-safe text cuts, folders, print quality from colour depth and resolution,
// the administrator test, sheet capability questions and the icon of a static control.
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"
#include "qdlib/wide_length.h"

namespace {

// Capability codes for the questions further down. The first four are asked of the sheet's uiData
// through uiCom_CheckCapability. kQualityByDepth is asked of the description's main context,
// because its caller works from a uiMsgInfo.
constexpr DWORD kInchPaperSizes = 0xFFFF0022u;
constexpr DWORD kInchTenths = 0xFFFF0023u;
constexpr DWORD kCoverInsertFinisher = 0xFFFF0026u;
constexpr DWORD kCoverInsert = 0x8000000u;
constexpr DWORD kQualityByDepth = 0x80000u;

// The text in the ANSI code page, without its NUL; false when it cannot be converted.
bool l_toMultiByte(LPCWSTR text, std::string& out) {
    // With length -1 the count includes the NUL, so "abc" gives 4 and is cut back to 3 bytes at
    // the end. An empty text gives 1 and ends as an empty string with true; 0 is the failure
    // value.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    out.assign(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), bytes, nullptr, nullptr) != bytes)
        return false;
    out.resize(size_t(bytes - 1));
    return true;
}

// Writes the multibyte text back over the wide one; the result is never longer than the
// text it came from (each character takes at least one byte).
bool l_backToWide(const std::string& bytes, LPWSTR text) {
    // The room is measured from the text still in the buffer, so this must come before anything is
    // written. A text of 5 characters gives 6: at most 5 characters and the NUL.
    const size_t room = qdlib_WideLength(text) + 1;
    // MultiByteToWideChar treats a length of 0 as an error, so an emptied text needs its own path.
    if (bytes.empty()) {
        text[0] = 0;
        return true;
    }
    const int chars = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (chars <= 0 || size_t(chars) >= room)
        return false;
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text, chars);
    // The byte count was passed without a NUL, so the conversion writes none and it has to be
    // added here.
    text[chars] = 0;
    return true;
}

// IsDBCSLeadByte asks about the ANSI code page, the same one both conversions use. The two must
// agree, or the byte pairs would be split in the wrong places.
bool l_isDoubleByteLead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

} // namespace

// ---- Lengths by setting ----------------------------------------------------------------

LONG uiInchToMMByDdmId(LONG value, WORD /*settingId*/) {
    return qdlib_InchToMM(value);
}

// Gives the number of decimals by setting and unit: 268 has 1 in inches and 0 otherwise, 460 has 2
// in inches and 1 otherwise. For a setting outside both groups the result is 0 and *decimals keeps
// its old value.
int uiGetMmInchDotPos(WORD settingId, WORD unit, LPDWORD decimals) {
    if (decimals == nullptr)
        return 0;
    const bool inch = unit == UI_UNIT_INCHES;
    if (settingId == 268 || settingId == 269 || settingId == 324) {
        *decimals = inch ? 1 : 0;
        return 1;
    }
    if (settingId == 460 || settingId == 461 || (settingId >= 1825 && settingId <= 1828) ||
        qdLib_IsUsrDefPapSizeDdmId(settingId)) {
        *decimals = inch ? 2 : 1;
        return 1;
    }
    return 0;
}

// ---- Rectangles and setting words --------------------------------------------------------

int uiCom_SetRectValue(DWORD rect[4], int which, DWORD left, DWORD top, DWORD right, DWORD bottom) {
    // With a single edge chosen, the other three arguments are ignored and their array entries
    // stay as they were.
    if (rect == nullptr)
        return 0;
    switch (which) {
        case UI_RECT_LEFT:
            rect[0] = left;
            break;
        case UI_RECT_TOP:
            rect[1] = top;
            break;
        case UI_RECT_RIGHT:
            rect[2] = right;
            break;
        case UI_RECT_BOTTOM:
            rect[3] = bottom;
            break;
        case UI_RECT_ALL:
            rect[0] = left;
            rect[1] = top;
            rect[2] = right;
            rect[3] = bottom;
            break;
        default:
            return 0;
    }
    return 1;
}

int uiCom_GetRectValue(const DWORD rect[4], int which, LPDWORD left, LPDWORD top, LPDWORD right,
                       LPDWORD bottom) {
    if (rect == nullptr || which < UI_RECT_LEFT || which > UI_RECT_ALL)
        return 0;
    LPDWORD outs[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        // The edge code is compared with the array index, so the codes must stay 0 to 3 in the
        // order left, top, right, bottom, with UI_RECT_ALL above them. A null output is skipped,
        // so a caller may ask for some edges.
        if ((which == i || which == UI_RECT_ALL) && outs[i] != nullptr)
            *outs[i] = rect[i];
    }
    return 1;
}

int uiCom_GetDmWordValue(uiMsgInfo* info, WORD settingId, LPDWORD value) {
    if (info == nullptr || value == nullptr)
        return 0;
    return ddm_GetNumber(settingId, info->devmode, info->printerData, value) ? 1 : 0;
}

// ---- Text helpers ----------------------------------------------------------------------

int uiComNotFileChar(LPWSTR text, LPCWSTR remove) {
    if (text == nullptr || remove == nullptr)
        return 0;
    std::string bytes;
    std::string removed;
    if (!l_toMultiByte(text, bytes) || !l_toMultiByte(remove, removed))
        return 0;
    std::string kept;
    kept.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A double-byte character is copied as a pair before the list is looked at. Its second
        // byte can have the value of a listed character, such as the backslash in Japanese code
        // page 932, and removing it would break the character.
        if (l_isDoubleByteLead(byte) && i + 1 < bytes.size()) {
            kept.push_back(bytes[i]);
            kept.push_back(bytes[++i]);
            continue;
        }
        // Only the single-byte characters of the list are removed.
        bool drop = false;
        for (size_t j = 0; j < removed.size(); ++j) {
            const auto r = static_cast<unsigned char>(removed[j]);
            // Double-byte characters in the list are stepped over whole, so their second bytes are
            // not taken for characters to remove. With the list "/:" the text "a/b:c" becomes
            // "abc".
            if (l_isDoubleByteLead(r) && j + 1 < removed.size()) {
                ++j;
                continue;
            }
            if (r == byte) {
                drop = true;
                break;
            }
        }
        if (!drop)
            kept.push_back(bytes[i]);
    }
    return l_backToWide(kept, text) ? 1 : 0;
}

int uiCom_CutString(DWORD maxBytes, LPWSTR text) {
    if (text == nullptr)
        return 0;
    std::string bytes;
    if (!l_toMultiByte(text, bytes))
        return 0;
    // The limit counts ANSI bytes without the NUL. A text that fits is left untouched. Past this
    // point the text is longer than maxBytes, which keeps the index in the loop below within the
    // string.
    if (bytes.size() <= maxBytes)
        return 1;
    size_t end = 0;
    while (end < maxBytes) {
        const size_t step = l_isDoubleByteLead(static_cast<unsigned char>(bytes[end])) ? 2 : 1;
        // A character that would cross the limit is dropped whole. With one single-byte and two
        // double-byte characters and a limit of 4, end goes 1, 3 and stops, as 3 + 2 exceeds 4.
        if (end + step > maxBytes)
            break;
        end += step;
    }
    bytes.resize(end);
    return l_backToWide(bytes, text) ? 1 : 0;
}

// Cuts at the last opening parenthesis, so "Tray (A) (B)" becomes "Tray (A) ", with the blank
// before it kept. A text without one is unchanged.
void uiCom_CutParenthesis(LPWSTR text) {
    if (text == nullptr)
        return;
    LPWSTR last = nullptr;
    for (LPWSTR p = text; *p != 0; ++p) {
        if (*p == u'(')
            last = p;
    }
    if (last != nullptr)
        *last = 0;
}

int uiCom_StrCat_toMax(LPWSTR dest, LPCWSTR source, DWORD maxChars) {
    if (dest == nullptr || source == nullptr)
        return 0;
    const size_t have = qdlib_WideLength(dest);
    const size_t add = qdlib_WideLength(source);
    size_t take = add;
    // maxChars includes the NUL, hence the >= test. Appending "defg" to "abc" with a maximum of 6
    // takes 6 - 3 - 1 = 2 characters and gives "abcde". The comparison before the subtraction
    // keeps the unsigned result from wrapping when dest is already full.
    if (have + add >= maxChars)
        take = maxChars > have + 1 ? maxChars - have - 1 : 0;
    std::memcpy(dest + have, source, take * sizeof(WCHAR));
    dest[have + take] = 0;
    return 1;
}

BOOL uiCom_CreateDirectory(LPCWSTR path) {
    if (path == nullptr || *path == 0)
        return FALSE;
    std::u16string prefix;
    bool firstSeen = false;
    for (LPCWSTR p = path; *p != 0; ++p) {
        if (*p == u'\\') {
            // The first backslash creates nothing, as it normally follows the drive. For "C:\a\b"
            // the second one creates "C:\a" and the final call "C:\a\b". Results in the loop are
            // ignored because parent folders often exist already.
            if (firstSeen)
                CreateDirectoryW(prefix.c_str(), nullptr);
            firstSeen = true;
        }
        prefix.push_back(*p);
    }
    return CreateDirectoryW(path, nullptr);
}

// ---- Print quality -----------------------------------------------------------------------

int uiCom_SetPrintQualityXY(TVKDEVMODE* devmode, PrinterData* printerData, WORD dpi) {
    if (devmode == nullptr)
        return 0;
    // The second setting is written only when the first succeeded, so a result of 0 can leave
    // setting 20 changed and 21 not.
    return ddm_SetNumber(20, devmode, printerData, dpi) && ddm_SetNumber(21, devmode, printerData, dpi) ? 1
                                                                                                        : 0;
}

int uiCom_SetPrtQltyByDpthAndRsltn(uiMsgInfo* info, WORD changedId) {
    if (info == nullptr || info->ddd == nullptr)
        return 0;
    if (!qdLib_CheckCapability_Indirect(info->ddd->mainContext, kQualityByDepth))
        return 1;
    DWORD value = 0;
    WORD dpi = 0;
    // The setting that did not change is the one read: after a change of 271 the value of 443
    // decides, otherwise the value of 271 does.
    if (changedId == 271) {
        if (!ddm_GetNumber(443, info->devmode, info->printerData, &value))
            return 0;
        if (value == 0)
            dpi = 300;
    } else {
        if (!ddm_GetNumber(271, info->devmode, info->printerData, &value))
            return 0;
        if (value == 257 || value == 776 || value == 1288)
            dpi = 600;
        else if (value == 264)
            dpi = 300;
    }
    // A dpi of 0 means that no rule matched, for example when 271 holds a value not listed above.
    // The quality then stays as it is, and that counts as success.
    if (dpi == 0)
        return 1;
    return uiCom_SetPrintQualityXY(info->devmode, info->printerData, dpi);
}

// ---- Sheet questions ---------------------------------------------------------------------

int uiCom_IsAdmin() {
    // The rights are tested by trying: open the machine's registry root for full access, write a
    // value and delete it again. A refusal at either step gives 0.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    const DWORD one = 1;
    int admin = 0;
    if (RegSetValueExW(key, u"WriteCheck", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, u"WriteCheck");
        admin = 1;
    }
    RegCloseKey(key);
    return admin;
}

int uiCom_GetPaperSizeUnit(const uiData* data, LPWORD pair) {
    if (data == nullptr || pair == nullptr)
        return 0;
    // The first word needs both the capability and inches as the default unit; the second depends
    // on its capability alone.
    pair[0] = uiCom_CheckCapability(data, kInchPaperSizes) && data->defaultUnit == UI_UNIT_INCHES ? 1 : 0;
    pair[1] = uiCom_CheckCapability(data, kInchTenths) ? 1 : 0;
    return 1;
}

int uiCom_GetCoverInsertDlgKind(const uiData* data, LPDWORD kind) {
    if (data == nullptr || kind == nullptr)
        return 0;
    if (!uiCom_CheckCapability(data, kCoverInsert))
        *kind = 0;
    else
        *kind = uiCom_CheckCapability(data, kCoverInsertFinisher) ? 2 : 1;
    return 1;
}

// ---- Icons ---------------------------------------------------------------------------------

int local_DrawIcon(uiMsgInfo* info, int iconId, int controlId) {
    if (info == nullptr || info->dialog == nullptr)
        return -1;
    HWND control = GetDlgItem(info->dialog, controlId);
    if (control == nullptr)
        return -1;
    // LoadIconW returns a shared icon, so neither this icon nor an earlier one set the same way
    // has to be destroyed.
    HICON icon = LoadIconW(resource_get_hInstance_forIcon(), MAKEINTRESOURCEW(iconId));
    if (icon == nullptr)
        return -1;
    SendMessageW(control, STM_SETICON, WPARAM(icon), 0);
    return 0;
}

int uiCom_DrawIconByUiSetting(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, int notification,
                              const UiIdTbl* row, uiIconQueryFunc iconFunc) {
    if (info == nullptr || row == nullptr || iconFunc == nullptr)
        return 0;
    // The icon is drawn when the page becomes active and again on UI_MSG_UPDATE; other messages
    // are ignored. PSN_SETACTIVE is an unsigned constant, so it is cast to match the signed
    // notification code.
    const bool activated = message == WM_NOTIFY && notification == int(PSN_SETACTIVE);
    if (!activated && message != UI_MSG_UPDATE)
        return 0;
    int iconId = 0;
    // The query function reports success with 0, and only then is iconId used. The setting it is
    // asked about is the one uiTab_GetNowFuncID finds for the row.
    if (iconFunc(info, uiTab_GetNowFuncID(info->dialog, row), row->controlId, &iconId) == 0)
        local_DrawIcon(info, iconId, row->controlId);
    return 0;
}
