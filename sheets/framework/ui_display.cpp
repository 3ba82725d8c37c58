// Labels and fonts shown by the dialogs: titles with their keyboard mnemonic, the sample
// fonts of the style check boxes, and the font fields of the stamp and the header.
#include "framework/ui_display.h"

#include <cstring>
#include <cwctype>

#include "common/resource_service.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_helpers.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"

namespace {

// Same value as UI_NONE: a mnemonicId or suffixId of -3 loads no string and leaves that piece of
// the title empty.
constexpr int kNone = -3;
constexpr int kPieceChars = 16; // mnemonic and suffix strings
constexpr int kNameChars = 128; // a name from the resource file
constexpr UINT kMarkerString = 5188;

// out (UI_TITLE_MAX characters) += text, cut to fit.
void l_append(LPWSTR out, LPCWSTR text) {
    // A null text adds nothing, which lets callers pass a null extra. The out buffer must already
    // hold a terminated string, since the text goes after its present end.
    if (text != nullptr)
        uiCom_StrCat_toMax(out, text, UI_TITLE_MAX);
}

// Applied to both the key and the name's characters, so the match ignores case. towupper follows
// the C locale of the process, so which accented letters match depends on it.
WCHAR l_upper(WCHAR c) {
    return WCHAR(std::towupper(wint_t(c)));
}

// One row of a font group: the setting and how the LOGFONTW member is written.
struct FontRow {
    // stamp and header are the setting ids of the same font member in the two groups; type and
    // size go to ddm_SetValue with the value. For type 6 the byte count is measured from the face
    // name instead.
    WORD stamp;
    WORD header;
    WORD type;
    DWORD size;
};
// The order is tied to the switch in l_member, which picks the font member by row index. Row 0
// must stay the face name, because uiDspCom_SetFontNameInfo takes the face setting from it and
// leaves it out for printer fonts.
constexpr FontRow kFontRows[] = {
    {305, 358, 6, 64}, // lfFaceName
    {312, 365, 8, 1},  // lfUnderline
    {313, 366, 8, 1},  // lfStrikeOut
    {314, 367, 8, 1},  // lfCharSet
    {315, 368, 8, 1},  // lfOutPrecision
    {316, 369, 8, 1},  // lfClipPrecision
    {317, 370, 8, 1},  // lfQuality
    {318, 371, 8, 1},  // lfPitchAndFamily
    {319, 372, 10, 4}, // lfWidth
};
constexpr DWORD kFontRowCount = sizeof kFontRows / sizeof kFontRows[0];

// The slot for row 0 holds the face pointer itself, so the caller's buffer must live until the
// value has been written.
DDMSLOT l_member(const LOGFONTW& font, DWORD row, const WCHAR* face) {
    switch (row) {
        case 0:
            return DDMSLOT(face);
        case 1:
            return font.lfUnderline;
        case 2:
            return font.lfStrikeOut;
        case 3:
            return font.lfCharSet;
        case 4:
            return font.lfOutPrecision;
        case 5:
            return font.lfClipPrecision;
        case 6:
            return font.lfQuality;
        case 7:
            return font.lfPitchAndFamily;
        default:
            // Going through DWORD keeps a negative width to its 32 bits: -1 becomes 0xFFFFFFFF and
            // is not sign-extended over a wider slot.
            return DDMSLOT(DWORD(font.lfWidth));
    }
}

} // namespace

int local_InsertShortCutKey(HINSTANCE module, LPWSTR out, LPCWSTR name, LPCWSTR mnemonic) {
    if (out == nullptr)
        return 0;
    // Cleared before name is read, so name must not point into out.
    out[0] = 0;
    if (name == nullptr)
        return 0;
    l_append(out, name);
    WCHAR marker[kPieceChars + 1] = {};
    if (module == nullptr || mnemonic == nullptr ||
        qdlib_LoadString(module, kMarkerString, marker, kPieceChars + 1) <= 0 || marker[0] == 0)
        return 0;
    // The key is the character right after the first marker. If the marker were "&", the mnemonic
    // "(&A)" would give the key A, and "Paper" would become "P&aper". A marker at the very end
    // gives no key.
    const WCHAR* at = mnemonic;
    while (*at != 0 && *at != marker[0])
        ++at;
    if (*at == 0 || at[1] == 0)
        return 0;
    const WCHAR key = l_upper(at[1]);
    const size_t length = qdlib_WideLength(out);
    for (size_t i = 0; i < length; ++i) {
        if (l_upper(out[i]) != key)
            continue;
        // The name from that character on moves one place for the marker; the last
        // character drops off when the title is full.
        const size_t kept = length + 1 < UI_TITLE_MAX ? length : UI_TITLE_MAX - 2;
        std::memmove(out + i + 1, out + i, (kept - i) * sizeof(WCHAR));
        out[i] = u'&';
        out[kept + 1] = 0;
        return 1;
    }
    return 0;
}

int uiDspCom_MakeTitle(HINSTANCE module, LPWSTR out, LPCWSTR name, int mnemonicId, int suffixId,
                       LPCWSTR extra) {
    if (module == nullptr || out == nullptr)
        return 0;
    out[0] = 0;
    WCHAR mnemonic[kPieceChars + 1] = {};
    WCHAR suffix[kPieceChars + 1] = {};
    if (mnemonicId != kNone)
        qdlib_LoadString(module, UINT(mnemonicId), mnemonic, kPieceChars + 1);
    if (suffixId != kNone)
        qdlib_LoadString(module, UINT(suffixId), suffix, kPieceChars + 1);
    const int inserted = local_InsertShortCutKey(module, out, name != nullptr ? name : u"", mnemonic);
    l_append(out, extra);
    // Without a match the user still needs to see the key, so the whole mnemonic string follows
    // the name and extra: "Size" with "(&X)" gives "Size(&X)".
    if (!inserted)
        l_append(out, mnemonic);
    l_append(out, suffix);
    return 1;
}

int uiDspCom_MakeResTitle(HINSTANCE module, LPWSTR out, int nameId, int mnemonicId, int suffixId,
                          LPCWSTR extra) {
    if (module == nullptr || out == nullptr)
        return 0;
    WCHAR name[kNameChars + 1] = {};
    // The name id is loaded without a test for -3, so it has to be a real string id.
    qdlib_LoadString(module, UINT(nameId), name, kNameChars + 1);
    return uiDspCom_MakeTitle(module, out, name, mnemonicId, suffixId, extra);
}

int uiDspCom_MakeDDDTitle(HWND window, LPWSTR out, WORD settingId, int mnemonicId, int suffixId,
                          LPCWSTR extra) {
    HINSTANCE module = uiGetDlgHInst(window);
    if (module == nullptr || out == nullptr)
        return 0;
    out[0] = 0;
    Finfo* ddd = uiGetCFileInfoByHDlg(window);
    LPWSTR name = nullptr;
    LPVOID record = nullptr;
    WORD error = 0;
    // When the lookup fails, out stays an empty string and a record that was still handed back is
    // released.
    if (ddd == nullptr || !cdddGetSelectItemInfo(ddd, settingId, nullptr, nullptr, &name, &record, &error)) {
        if (record != nullptr)
            cdddSelectItemInfoFree(record);
        return 0;
    }
    // The name came from the same call as the record, so the record is freed only after the title
    // has been copied into out.
    const int made = uiDspCom_MakeTitle(module, out, name, mnemonicId, suffixId, extra);
    cdddSelectItemInfoFree(record);
    return made;
}

// ---- Sample fonts ---------------------------------------------------------------------------

int uiDspCom_uiDispFontSize(HWND window, uiSampleFonts* fonts, int firstId, int secondId) {
    if (window == nullptr || fonts == nullptr)
        return 0;
    // The window shows on the screen: its resolution is the screen's.
    HDC dc = GetDC(nullptr);
    if (dc == nullptr)
        return 0;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // The handles of an earlier call are deleted before new ones overwrite them. The structure
    // must therefore hold nulls or live fonts on the first call too.
    uiDspCom_DeleteSampleFonts(fonts);
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading. At 96 dpi, 96 * 10
    // / 72 gives 13 in whole numbers, so the height is -13.
    font.lfHeight = -(dpi * 10 / 72);
    font.lfWeight = 700;
    const char16_t face[] = u"Times New Roman";
    std::memcpy(font.lfFaceName, face, sizeof face);
    fonts->upright = CreateFontIndirectW(&font);
    font.lfItalic = 1;
    fonts->italic = CreateFontIndirectW(&font);
    HWND first = GetDlgItem(window, firstId);
    HWND second = GetDlgItem(window, secondId);
    // Fonts already made stay in the structure on this failure, so the caller still has to call
    // uiDspCom_DeleteSampleFonts.
    if (fonts->upright == nullptr || fonts->italic == nullptr || first == nullptr || second == nullptr)
        return 0;
    // A control does not take ownership of a font set this way, so the handles must outlive its
    // use of them. TRUE redraws it at once.
    SendMessageW(first, WM_SETFONT, WPARAM(fonts->upright), TRUE);
    SendMessageW(second, WM_SETFONT, WPARAM(fonts->italic), TRUE);
    return 1;
}

void uiDspCom_DeleteSampleFonts(uiSampleFonts* fonts) {
    if (fonts == nullptr)
        return;
    if (fonts->upright != nullptr)
        DeleteObject(fonts->upright);
    if (fonts->italic != nullptr)
        DeleteObject(fonts->italic);
    // Nulling the fields makes a second call do nothing and lets the structure be filled again.
    fonts->upright = nullptr;
    fonts->italic = nullptr;
}

// ---- Font fields ------------------------------------------------------------------------------

int uiDspCom_SetFontNameInfo(uiMsgInfo* info, uiLogFontList* list, LPWORD* ids, LPDWORD count,
                             TVKDEVMODE* devmode, PrinterData* printerData, int kind) {
    // Both outputs are cleared before any check and set only after the last write, so no failure
    // leaves a stale pointer or count.
    if (ids != nullptr)
        *ids = nullptr;
    if (count != nullptr)
        *count = 0;
    if (info == nullptr || ids == nullptr || count == nullptr || devmode == nullptr ||
        (kind != UI_FONT_GROUP_STAMP && kind != UI_FONT_GROUP_HEADER))
        return 0;
    const WORD faceSetting = kind == UI_FONT_GROUP_STAMP ? kFontRows[0].stamp : kFontRows[0].header;

    DWORD found = UI_LOGFONT_KIND_NONE;
    BYTE charSet = 0;
    BYTE pitchFamily = 0;
    const LOGFONTW* resolved =
        uiCom_GetLogFontOf(uiGetDlgHInst(info->dialog), info->ddd, devmode, printerData, list, faceSetting,
                           &found, &charSet, &pitchFamily);
    // A face that cannot be resolved takes the first font of the list.
    if (resolved == nullptr) {
        if (list == nullptr || list->fonts == nullptr || list->count == 0)
            return 0;
        resolved = &list->fonts[0];
        // Marks the substitute as no printer font, so its own face name is written along with the
        // other fields.
        found = UI_LOGFONT_KIND_NONE;
    }
    // The changes below go to a copy; the entry in the dialog's font list stays as it was.
    LOGFONTW font = *resolved;
    const bool deviceFont = found == UI_LOGFONT_KIND_DEVICE || found == UI_LOGFONT_KIND_LAST_RESORT;
    if (deviceFont) {
        font.lfCharSet = charSet;
        font.lfPitchAndFamily = pitchFamily;
    }
    WCHAR face[LF_FACESIZE] = {};
    std::memcpy(face, font.lfFaceName, sizeof face);
    // Guarantees an end for the length count below: at most 31 characters and the terminator, 64
    // bytes.
    face[LF_FACESIZE - 1] = 0;

    // Room for one id per row, without an ending 0. The caller must go by the count, and cannot
    // pass the block as a changed-id list, which ends by 0.
    auto* written = static_cast<LPWORD>(qdlib_MemAlloc(kFontRowCount * sizeof(WORD)));
    if (written == nullptr)
        return 0;
    DWORD n = 0;
    for (DWORD row = 0; row < kFontRowCount; ++row) {
        // A printer font keeps its own name; only its other fields follow the stand-in.
        if (row == 0 && deviceFont)
            continue;
        const FontRow& r = kFontRows[row];
        const WORD id = kind == UI_FONT_GROUP_STAMP ? r.stamp : r.header;
        DDMSLOT value = l_member(font, row, face);
        // "Arial" is written with (5 + 1) * 2 = 12 bytes, terminator included.
        if (ddm_SetValue(id, devmode, printerData, r.type,
                         r.type == 6 ? DWORD(qdlib_WideLength(face) + 1) * 2 : r.size, &value) != DDM_OK) {
            qdlib_MemFree(written);
            return 0;
        }
        // Counted apart from row because a printer font skips row 0: it yields 8 ids, other fonts
        // 9.
        written[n++] = id;
    }
    *ids = written;
    *count = n;
    return 1;
}
