// The version dialog (dialog 8): the product name and the versions, each with its own
// font, a special comment, the model's logo and the support web site button.
#include <cstdlib>
#include <map>
#include <string>

#include "ddd/preconfig.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "previews/preview_pictures.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "tabs/detail_tab.h"
#include "winapi/gdi_text.h"

namespace {

constexpr int kDlgNoVersion = 8;
constexpr int kProduct = 1215;
constexpr int kVersion = 1213;
constexpr int kComment = 1761;
// Item numbers for l_printerInfo, which asks the model's data for them; the UINT ids below are
// string resources read through l_string.
constexpr WORD kInfoProduct = 38;
constexpr WORD kInfoDriverName = 31;
constexpr WORD kInfoCopyright = 32;
constexpr UINT kCopyrightString = 384;
constexpr UINT kVersionFormat = 490;
constexpr UINT kCommentUpdates = 491;
constexpr UINT kCommentFewColours = 493;
// String resources that may override the built-in font: the face as a name, the size as decimal
// digits in points.
constexpr UINT kProductFace = 5182, kProductSize = 5183, kVersionFace = 5185, kVersionSize = 5186;
constexpr WORD kSettingFewColours = 4129, kSettingSpecial1 = 5153;
// Counts the terminator, so one part of the comment holds at most 127 characters.
constexpr int kPartChars = 128;
constexpr int kCommentChars = 393;
constexpr int kTextChars = 1024;
// The driver's file version.
constexpr int kFileVersion[4] = {2, 5, 5, 16};

// The template of both fonts.
const LOGFONTW lfDefaultFont = [] {
    LOGFONTW lf{};
    // Both font functions overwrite this height with one computed from points and the device's
    // resolution; the face and the weight are what they build on.
    lf.lfHeight = 12;
    lf.lfWeight = 400;
    const char16_t face[] = u"Arial";
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i)
        lf.lfFaceName[i] = face[i];
    return lf;
}();

// What one version dialog keeps while it is open: its two fonts, and whether its texts
// were set (they are set at its first paint only).
struct VersionFonts {
    // Null until the first paint creates it. The struct has no destructor, so uiDlgVersion_Destroy
    // must delete both fonts before it erases the entry.
    HFONT product = nullptr;
    HFONT version = nullptr;
    bool textsSet = false;
};
// Keyed by dialog window, so several open version dialogs keep separate fonts. A reference to one
// entry stays valid while others are added or erased, which lets the paint handler hold one
// throughout.
std::map<HWND, VersionFonts>& l_fonts() {
    static std::map<HWND, VersionFonts> fonts;
    return fonts;
}

// Loads at most chars characters; the extra element is for the terminator LoadStringW writes. A
// missing string gives an empty one, so callers test for empty rather than for an error.
std::u16string l_string(HWND dialog, UINT id, int chars) {
    std::u16string text(size_t(chars) + 1, u'\0');
    const int n = LoadStringW(uiGetDlgHInst(dialog), id, text.data(), chars + 1);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

std::u16string l_printerInfo(Finfo* ddd, WORD item) {
    if (ddd == nullptr || ddd->mainContext == nullptr)
        return u"";
    // The returned buffer is copied into the string and freed here, so callers own nothing. A
    // missing context or text comes back as an empty string.
    LPWSTR text = ddd_GetPrinterInfo_orderedString_Indirect(ddd->mainContext, item, 0);
    std::u16string s = text != nullptr ? text : u"";
    qdlib_MemFree(text);
    return s;
}

// Cuts the text to chars - 1 characters and always terminates it: with 128, at most 127 are
// copied. A null buffer or a size below 1 is left alone.
void l_copy(const std::u16string& s, LPWSTR out, int chars) {
    if (out == nullptr || chars <= 0)
        return;
    const size_t n = std::min(s.size(), size_t(chars - 1));
    s.copy(out, n);
    out[n] = 0;
}

} // namespace

// ---- Rows -----------------------------------------------------------------------------------

namespace {
const uiDspInfo DspInfoVersionUrl[] = {{36877, 3}};
} // namespace
const UiIdTbl UiIdTblVersion[UI_VERSION_ROWS] = {
    {1353, 1, DspInfoVersionUrl, UI_CTL_BUTTON, nullptr, &ButtonURLJump, UI_NONE, 9154, nullptr},
    {1217, 0, nullptr, 3, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
};
// Pairs of a control id and its help id, closed by a pair of zeros; 1353 is the button of the rows
// above.
const DWORD VersionHelpPairs[] = {1353, 10000, 1092, 99010, 0, 0};

// ---- Texts --------------------------------------------------------------------------------------

int local_setProductString(Finfo* ddd, LPWSTR text, int chars) {
    // Without a product name the buffer stays untouched and 0 is returned, and the paint handler
    // then leaves the control's text and font as they are.
    const std::u16string product = l_printerInfo(ddd, kInfoProduct);
    if (product.empty())
        return 0;
    l_copy(product, text, chars);
    return 1;
}

// The top byte is the major and the next byte the minor number. For 2.5 only the low 16 bits are
// shown: 0x0205000A gives 10. With other versions the whole value is kept, so 0x03000010 gives
// 50331664.
DWORD local_VersionNumberArgument(DWORD packed) {
    const DWORD major = packed >> 24, minor = (packed >> 16) & 0xFF;
    return major == 2 && minor == 5 ? (packed & 0xFFFF) : packed;
}

int local_setVersionNum(Finfo* ddd, LPWSTR text, int chars) {
    if (ddd == nullptr || ddd->mainContext == nullptr)
        return 0;
    const DWORD number = local_VersionNumberArgument(ddd->mainContext->packedVersion);
    LPWSTR made = nullptr;
    // The message takes five numbers, the four of the file version and then the packed one, so
    // their order has to match the format string.
    if (uiMakeMsg(nullptr, &made, chars, kVersionFormat, kFileVersion[0], kFileVersion[1], kFileVersion[2],
                  kFileVersion[3], int(number)) != 1)
        return 0;
    l_copy(made, text, chars);
    qdlib_MemFree(made);
    return 1;
}

int local_setVersionString(HWND dialog, Finfo* ddd, LPWSTR text, int chars) {
    WCHAR number[kPartChars] = {};
    if (!local_setVersionNum(ddd, number, kPartChars))
        return 0;
    const std::u16string s = l_printerInfo(ddd, kInfoDriverName) + u" " + number + u"\n" +
                             l_string(dialog, kCopyrightString, 127) + u"\n\n" +
                             l_printerInfo(ddd, kInfoCopyright);
    l_copy(s, text, chars);
    return 1;
}

void local_DspSpecialComment(uiMsgInfo* info, HWND dialog, Finfo* ddd) {
    if (info == nullptr || ddd == nullptr)
        return;
    DWORD fewColours = 0, special = 0;
    // Both settings must be readable; otherwise the control is neither filled nor hidden.
    if (!ddm_GetNumber(kSettingFewColours, info->devmode, info->printerData, &fewColours) ||
        !ddm_GetNumber(kSettingSpecial1, info->devmode, info->printerData, &special))
        return;
    std::u16string parts[3];
    if (fewColours != 0 && special != 0)
        parts[0] = l_string(dialog, kCommentFewColours, kPartChars - 1);
    parts[1] = l_string(dialog, kCommentUpdates, kPartChars - 1);
    LPWSTR path = PreConfig_GetPreConfigFileName(ddd);
    LPWSTR model = cdddGetModelName(ddd, nullptr);
    if (LPWSTR comment = PreConfig_GetPrCfgVersionComment(model, path)) {
        parts[2] = std::u16string(comment).substr(0, kPartChars - 1);
        qdlib_MemFree(comment);
    }
    // Freed only after the comment lookup, which takes both strings.
    qdlib_MemFree(model);
    qdlib_MemFree(path);
    std::u16string joined;
    // Empty parts are skipped before the separator is added, so no blank line appears at the
    // start, the end or between two parts.
    for (const std::u16string& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += u"\r\n";
        joined += part;
    }
    HWND control = GetDlgItem(dialog, kComment);
    if (joined.empty()) {
        ShowWindow(control, SW_HIDE);
        return;
    }
    // Three parts of 127 characters and two line breaks make 385, so this limit of 392 does not
    // cut anything.
    SetWindowTextW(control, joined.substr(0, kCommentChars - 1).c_str());
}

// ---- Fonts ------------------------------------------------------------------------------------------

namespace {

// The face and the point size of the resource strings, where they are present.
void local_setFontInfoCommon(HWND dialog, LOGFONTW* font, UINT faceId, UINT sizeId, int pixelsPerInch) {
    const std::u16string face = l_string(dialog, faceId, LF_FACESIZE - 1);
    if (!face.empty())
        l_copy(face, font->lfFaceName, LF_FACESIZE);
    const std::u16string size = l_string(dialog, sizeId, 8);
    int points = 0;
    // Reads leading digits only: "12pt" gives 12. Text without a leading digit gives 0, which
    // keeps the height the caller set. Eight characters at most keep the number within an int.
    for (char16_t c : size) {
        if (c < u'0' || c > u'9')
            break;
        points = points * 10 + (c - u'0');
    }
    // A negative height asks for the character height rather than the cell height; 12 points at 96
    // pixels per inch give -16.
    if (points > 0)
        font->lfHeight = -MulDiv(points, pixelsPerInch, 72);
}

void local_setFontInfoforProduct(HWND dialog, HDC dc, LOGFONTW* font) {
    *font = lfDefaultFont;
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    // Defaults come first, 18 points and bold, because local_setFontInfoCommon replaces only the
    // face and size it finds; the weight stays. At 96 pixels per inch this is -24.
    font->lfHeight = -MulDiv(18, ppi, 72);
    font->lfWeight = 700;
    local_setFontInfoCommon(dialog, font, kProductFace, kProductSize, ppi);
}

void local_setFontInfoforVersion(HWND dialog, HDC dc, LOGFONTW* font) {
    *font = lfDefaultFont;
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    font->lfHeight = -MulDiv(9, ppi, 72);
    local_setFontInfoCommon(dialog, font, kVersionFace, kVersionSize, ppi);
}

} // namespace

// ---- Slots and procedure ----------------------------------------------------------------------

INT_PTR uiDlgVersion_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                uiDspPrpInfo* dispatch) {
    const INT_PTR result = uiMsg_InitDialogChildDlg(dialog, message, wParam, lParam, dlgNo, dispatch);
    // Starts with no fonts and unset texts, so the first paint does the work; the shared handler's
    // result is passed on unchanged.
    l_fonts()[dialog] = VersionFonts{};
    local_DspSpecialComment(dispatch->msgInfo, dialog, uiGetCFileInfoByHDlg(dialog));
    return result;
}

INT_PTR uiDlgVersion_PaintDialog(HWND dialog, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(dialog, &paint);
    FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    VersionFonts& fonts = l_fonts()[dialog];
    Finfo* ddd = uiGetCFileInfoByHDlg(dialog);
    // Read once, before anything changes the flag, so the product and version texts are handled in
    // the same paint.
    const bool setTexts = !fonts.textsSet;
    // Created here because the point size is converted with the paint context's resolution; later
    // paints reuse the handle.
    if (fonts.product == nullptr) {
        LOGFONTW lf{};
        local_setFontInfoforProduct(dialog, dc, &lf);
        fonts.product = CreateFontIndirectW(&lf);
    }
    WCHAR text[kTextChars] = {};
    if (setTexts && local_setProductString(ddd, text, kTextChars)) {
        HWND control = GetDlgItem(dialog, kProduct);
        // WM_SETFONT does not hand over ownership: the control goes on using this handle, so it
        // has to outlive this paint.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.product), TRUE);
        SetWindowTextW(control, text);
    }
    if (fonts.version == nullptr) {
        LOGFONTW lf{};
        local_setFontInfoforVersion(dialog, dc, &lf);
        fonts.version = CreateFontIndirectW(&lf);
        // BeginPaint still needs its EndPaint on this early way out. textsSet stays false, so the
        // next paint tries the version font and both texts again.
        if (fonts.version == nullptr) {
            EndPaint(dialog, &paint);
            return 1;
        }
    }
    if (setTexts && local_setVersionString(dialog, ddd, text, kTextChars)) {
        HWND control = GetDlgItem(dialog, kVersion);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.version), TRUE);
        SetWindowTextW(control, text);
    }
    fonts.textsSet = true;
    EndPaint(dialog, &paint);
    return 1;
}

INT_PTR uiDlgVersion_Destroy(HWND dialog, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*) {
    // Looks up with find, since indexing would add an entry for a dialog that has none. Erasing it
    // afterwards means a second call deletes nothing twice.
    auto found = l_fonts().find(dialog);
    if (found != l_fonts().end()) {
        if (found->second.product != nullptr)
            DeleteObject(found->second.product);
        if (found->second.version != nullptr)
            DeleteObject(found->second.version);
        l_fonts().erase(found);
    }
    return 1;
}

INT_PTR CALLBACK uiDlgVersion(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // FALSE leaves a message without a handler to the dialog manager's default processing.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_DLG, &handler, &slot))
        return FALSE;
    // The framework's choice is already in handler; each call names the slot its function is meant
    // for, and the replacements must come before uiMsg_CallMsgFnc runs the result.
    uiMsg_ReplaceMsgFnc(uiDlgVersion_InitDialog, 1, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgVersion_PaintDialog, 18, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgVersion_Destroy, 20, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, kDlgNoVersion, UI_WIND_CHILD_DLG, handler);
}
