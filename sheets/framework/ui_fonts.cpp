// The fonts of the sheets: the screen's TrueType families with the description's device
// fonts (stamp and header fonts), the font record behind a font setting, and the
// TrueType face that stands in for a device font on the screen.
#include <cstring>

#include "common/resource_service.h"
#include "ddd/ddd_records.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_helpers.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"

namespace {

// String id of the default face, which local_DevFontToTTFontName and both later lookups of
// uiCom_GetLogFontOf load from the resources.
constexpr UINT kDefaultFaceString = 735;
constexpr int kFaceChars = 32; // a face name with its terminator
constexpr size_t kVfmCharSet = 25;
// uiCom_GetLogFontOf tests the metrics size against this offset alone, as it is the larger of the
// two. A new offset above 30 would need that test raised with it.
constexpr size_t kVfmPitchFamily = 30;
constexpr BYTE kVfmCharSetNone = 200;

// Carries the build state through the enumeration callback. tail points at the link to fill next,
// first info->first and later the last node's next, so appending needs no walk and keeps the
// enumeration order. failed records short memory, so that the caller can discard a partial list.
struct StampEnum {
    uiStampFontInfo* info;
    uiStampFontNode** tail;
    bool failed;
};

// Compares up to and including the terminator, so a prefix does not equal a longer name. Texts
// that agree in their first limit characters count as equal whatever follows; SIZE_MAX lets the
// comparison run to the terminator.
bool l_sameText(LPCWSTR a, LPCWSTR b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (a[i] != b[i])
            return false;
        // Both characters are equal at this point, so a zero ends both texts.
        if (a[i] == 0)
            return true;
    }
    return true;
}

// Copies at most capacity - 1 characters and the terminator.
void l_copyName(LPWSTR out, LPCWSTR name, size_t capacity) {
    // capacity must be at least 1, because 0 would wrap around here. With capacity 32, a name of
    // 40 characters gives length 31 and the terminator goes into out[31].
    const size_t length = qdlib_WideLength(name, capacity - 1);
    std::memcpy(out, name, length * sizeof(WCHAR));
    out[length] = 0;
}

// Font record n (1-based) of the description, read whole; NULL when there is none.
Font* l_readFont(Finfo* ddd, WORD n) {
    LPVOID record = nullptr;
    if (ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, DDD_KIND_FONT, n, &record) != 0)
        return nullptr;
    return static_cast<Font*>(record);
}

void l_freeFont(Font* font) {
    LPVOID record = font;
    ddd_Free(&record, DDD_KIND_FONT);
}

// The description's device font named face (exact comparison), or NULL.
Font* l_findDeviceFont(Finfo* ddd, LPCWSTR face) {
    if (ddd == nullptr || ddd->mainContext == nullptr)
        return nullptr;
    const WORD count = ddd_GetNumOfData(ddd->mainContext, DDD_KIND_FONT);
    for (WORD n = 1; n <= count; ++n) {
        // A record that cannot be read ends the search with NULL; it is not skipped.
        Font* font = l_readFont(ddd, n);
        if (font == nullptr)
            return nullptr;
        // The matching record is handed over still allocated, and the caller releases it with
        // l_freeFont. Records that do not match are released before the next one is read.
        if (font->name != nullptr && l_sameText(font->name, face, SIZE_MAX))
            return font;
        l_freeFont(font);
    }
    return nullptr;
}

} // namespace

void uiFreeFontInfo(uiData* data) {
    if (data == nullptr || data->fontInfo == nullptr)
        return;
    // The release function takes the address of a UI_FONTINFO pointer, so the block goes through a
    // local of that type. The call cannot reach the field itself, which is why it is cleared
    // afterwards.
    UI_FONTINFO* info = data->fontInfo;
    uiFreeFontInfo(&info);
    data->fontInfo = nullptr;
}

// ---- Stamp fonts ---------------------------------------------------------------------------

int CALLBACK uiCom_EnumFontInfoProc(const LOGFONTW* lpelf, const TEXTMETRICW*, DWORD fontType,
                                    LPARAM lParam) {
    // lParam is the address of a StampEnum, not of the font information itself. Returning 0 stops
    // the enumeration and 1 continues it, so fonts that are not TrueType are passed over with 1.
    auto* state = reinterpret_cast<StampEnum*>(lParam);
    if (state == nullptr || lpelf == nullptr)
        return 0;
    if (!(fontType & TRUETYPE_FONTTYPE))
        return 1;
    auto* node = static_cast<uiStampFontNode*>(qdlib_MemAlloc(sizeof(uiStampFontNode)));
    LPWSTR name = qdlib_WideDup(lpelf->lfFaceName, LF_FACESIZE - 1);
    // Both allocations are made before the test, so on failure one of them may have succeeded and
    // has to be released here. The node is not linked yet, so uiCom_FreeStampFontInfo could not
    // reach it.
    if (node == nullptr || name == nullptr) {
        qdlib_MemFree(node);
        qdlib_MemFree(name);
        state->failed = true;
        return 0;
    }
    node->name = name;
    node->logFont = *lpelf;
    // A zero width lets GDI choose the width that fits the height, so the enumerated width does
    // not distort text drawn at another size.
    node->logFont.lfWidth = 0;
    *state->tail = node;
    state->tail = &node->next;
    ++state->info->trueTypeCount;
    return 1;
}

void uiCom_FreeStampFontInfo(uiStampFontInfo* info) {
    if (info == nullptr)
        return;
    for (uiStampFontNode* node = info->first; node != nullptr;) {
        // The link is read before the node that holds it is freed.
        uiStampFontNode* next = node->next;
        qdlib_MemFree(node->name);
        qdlib_MemFree(node);
        node = next;
    }
    qdlib_MemFree(info->deviceNames);
    qdlib_MemFree(info);
}

uiStampFontInfo* uiCom_GetStampFontInfo(Finfo* ddd) {
    if (ddd == nullptr || ddd->mainContext == nullptr)
        return nullptr;
    auto* info = static_cast<uiStampFontInfo*>(qdlib_MemAlloc(sizeof(uiStampFontInfo)));
    if (info == nullptr)
        return nullptr;

    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        uiCom_FreeStampFontInfo(info);
        return nullptr;
    }
    // From here on info owns the nodes that the callback appends, so uiCom_FreeStampFontInfo
    // releases a partly built list as well.
    StampEnum state{info, &info->first, false};
    EnumFontFamiliesW(screen, nullptr, uiCom_EnumFontInfoProc, reinterpret_cast<LPARAM>(&state));
    ReleaseDC(nullptr, screen);
    if (state.failed) {
        uiCom_FreeStampFontInfo(info);
        return nullptr;
    }

    const WORD count = ddd_GetNumOfData(ddd->mainContext, DDD_KIND_FONT);
    // A description without font records still succeeds, with the TrueType families alone and no
    // deviceNames block.
    if (count == 0)
        return info;
    // Sized for one name per record, so the index deviceCount stays inside the block however few
    // names are left out as repeats.
    info->deviceNames = static_cast<WCHAR(*)[UI_DEVICE_FONT_NAME]>(
        qdlib_MemAlloc(size_t(count) * sizeof(*info->deviceNames)));
    if (info->deviceNames == nullptr) {
        uiCom_FreeStampFontInfo(info);
        return nullptr;
    }
    for (WORD n = 1; n <= count; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_HEAD_ONLY, ddd->mainContext, ddd->baseContext, DDD_KIND_FONT, n,
                                &record) != 0) {
            uiCom_FreeStampFontInfo(info);
            return nullptr;
        }
        LPCWSTR name = ddd_GetNameFromData(record);
        // The name is cut to 31 characters before it is compared, so neighbouring names that
        // differ only after that point become one entry. A record without a name gives an empty
        // text.
        WCHAR cut[UI_DEVICE_FONT_NAME] = {};
        if (name != nullptr)
            l_copyName(cut, name, UI_DEVICE_FONT_NAME);
        ddd_Free(&record, DDD_KIND_FONT);
        // A name equal to the one before it is the same font in another size or set.
        if (info->deviceCount > 0 &&
            l_sameText(info->deviceNames[info->deviceCount - 1], cut, UI_DEVICE_FONT_NAME))
            continue;
        // Only neighbours are compared: records named A, A, B, A give the entries A, B, A.
        std::memcpy(info->deviceNames[info->deviceCount], cut, sizeof cut);
        ++info->deviceCount;
    }
    return info;
}

// ---- The font behind a font setting ----------------------------------------------------------

LOGFONTW* uiGetLogFontList(uiLogFontList* list, LPCWSTR faceName, LPDWORD error) {
    if (error != nullptr)
        *error = UI_LOGFONT_BAD_ARGUMENT;
    if (list == nullptr || faceName == nullptr || error == nullptr)
        return nullptr;
    if (list->fonts == nullptr) {
        *error = UI_LOGFONT_NO_LIST;
        return nullptr;
    }
    for (WORD i = 0; i < list->count; ++i) {
        // The comparison is case-sensitive. The result points into the list's own array, so it is
        // valid only as long as that array and must not be freed.
        if (l_sameText(list->fonts[i].lfFaceName, faceName, LF_FACESIZE)) {
            *error = UI_LOGFONT_FOUND;
            return &list->fonts[i];
        }
    }
    *error = UI_LOGFONT_NOT_FOUND;
    return nullptr;
}

int local_DevFontToTTFontName(HINSTANCE module, LPWSTR out, LPCWSTR deviceName, LPCWSTR entry) {
    if (out == nullptr || deviceName == nullptr)
        return 0;
    out[0] = 0;
    if (entry != nullptr) {
        l_copyName(out, entry, kFaceChars);
        return 1;
    }
    // Strings 731 and 732 name two device fonts whose stand-ins are 733 and 734.
    for (UINT pair = 0; pair < 2; ++pair) {
        WCHAR name[kFaceChars] = {};
        if (qdlib_LoadString(module, 731 + pair, name, kFaceChars) > 0 &&
            l_sameText(name, deviceName, kFaceChars))
            return qdlib_LoadString(module, 733 + pair, out, kFaceChars) > 0 ? 1 : 0;
    }
    return qdlib_LoadString(module, kDefaultFaceString, out, kFaceChars) > 0 ? 1 : 0;
}

LOGFONTW* uiCom_GetLogFont(HWND window, uiLogFontList* list, WORD settingId, LPDWORD kind, LPBYTE charSet,
                           LPBYTE pitchFamily) {
    if (kind != nullptr)
        *kind = UI_LOGFONT_KIND_NONE;
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (kind == nullptr || !uiGetDdmPrtDataByHDlg(window, &devmode, &printerData))
        return nullptr;
    return uiCom_GetLogFontOf(uiGetDlgHInst(window), uiGetCFileInfoByHDlg(window), devmode, printerData, list,
                              settingId, kind, charSet, pitchFamily);
}

LOGFONTW* uiCom_GetLogFontOf(HINSTANCE module, Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                             uiLogFontList* list, WORD settingId, LPDWORD kind, LPBYTE charSet,
                             LPBYTE pitchFamily) {
    if (kind == nullptr)
        return nullptr;
    *kind = UI_LOGFONT_KIND_NONE;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    // The setting must be of type 6, whose slot is used as a pointer to the face name. The type
    // test has to stay ahead of the cast, since the slot of another type need not be a pointer.
    if (devmode == nullptr || ddm_GetValue(settingId, devmode, printerData, &type, &size, &slot) != DDM_OK ||
        type != 6 || slot == 0)
        return nullptr;
    WCHAR face[LF_FACESIZE] = {};
    l_copyName(face, reinterpret_cast<LPCWSTR>(slot), LF_FACESIZE);

    DWORD error = 0;
    // The setting's own face comes first. On this path charSet and pitchFamily are left as the
    // caller set them, so the caller should initialise them.
    if (LOGFONTW* font = uiGetLogFontList(list, face, &error)) {
        *kind = UI_LOGFONT_KIND_LISTED;
        return font;
    }

    WCHAR standIn[kFaceChars] = {};
    DWORD standInKind = UI_LOGFONT_KIND_DEFAULT;
    if (Font* device = l_findDeviceFont(ddd, face)) {
        LPCWSTR entry = device->substCount > 0 ? device->substNames[0] : nullptr;
        const bool named = local_DevFontToTTFontName(module, standIn, face, entry) != 0;
        LPBYTE vfm = ddd_GetVFMData(device);
        // More than 30 bytes means that offsets 25 and 30 both lie inside the block.
        if (vfm != nullptr && ddd_GetVFMSize(device) > kVfmPitchFamily) {
            const BYTE set = vfm[kVfmCharSet];
            const BYTE pitch = vfm[kVfmPitchFamily];
            if (charSet != nullptr)
                *charSet = set == kVfmCharSetNone ? 0 : set;
            // The high four bits are kept and the low four replaced: bit 0 set gives 2
            // (VARIABLE_PITCH), clear gives 1 (FIXED_PITCH). For example 0x31 becomes 0x32 and
            // 0x30 becomes 0x31.
            if (pitchFamily != nullptr)
                *pitchFamily = BYTE((pitch & 0xF0) | ((pitch & 1) ? 2 : 1));
        }
        // Released only now, because entry and vfm were obtained from this record and are used
        // above.
        l_freeFont(device);
        if (!named)
            standIn[0] = 0;
        standInKind = UI_LOGFONT_KIND_DEVICE;
    } else if (qdlib_LoadString(module, kDefaultFaceString, standIn, kFaceChars) <= 0) {
        return nullptr;
    }
    if (standIn[0] != 0) {
        if (LOGFONTW* font = uiGetLogFontList(list, standIn, &error)) {
            *kind = standInKind;
            return font;
        }
    }
    WCHAR fallback[kFaceChars] = {};
    if (qdlib_LoadString(module, kDefaultFaceString, fallback, kFaceChars) > 0) {
        if (LOGFONTW* font = uiGetLogFontList(list, fallback, &error)) {
            *kind = UI_LOGFONT_KIND_LAST_RESORT;
            return font;
        }
    }
    return nullptr;
}
