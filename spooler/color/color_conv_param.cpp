// The job's colour parameters: the condition flags read from the settings record, the
// adjustments and transforms they ask for, the colour engine loaded from the driver
// directory, and the warning when a colour profile cannot be used.
#include <cstring>

#include "color/color_conv.h"
#include "color/color_image.h"
#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings_record.h"
#include "tempfiles/temp_files.h"

namespace {

// Picks the colour correction: 1 reads the white point and gamma indexes, 2 reads the profile
// settings, and other values, or one that cannot be read, give neither.
constexpr WORD kCorrectionKind = 286;
constexpr WORD kWhitePointIndex = 287;
constexpr WORD kGammaIndex = 288;
constexpr WORD kProfile1Wanted = 1303;
constexpr WORD kProfile2Wanted = 1304;
constexpr WORD kProfile2SameAs1 = 1305;
constexpr WORD kProfile1Name = 1832;
constexpr WORD kProfile2Name = 1833;
constexpr WORD kGrayAdjustText = 1326;
constexpr WORD kGrayAdjustGraphics = 1327;

// Indexed directly by the white point setting. Index 3 is accepted and yields 0, which is handed
// on to the transform like the other values.
constexpr int kWhitePoints[4] = {5000, 6500, 9300, 0};
// Indexes 5 to 7 are in range and yield 0. The range checks in
// _ColorConv_CheckConditionCreateParam repeat the sizes 4 and 8, so they must change together with
// these tables.
constexpr int kGammas[8] = {10, 14, 18, 22, 26, 0, 0, 0};

// The three adjustment values (brightness, saturation, contrast) of one object kind.
struct AdjustIds {
    WORD brightness, saturation, contrast;
};
constexpr AdjustIds kTextIds{DDMID_LIGHTNESS_TEXT, DDMID_SATURATION_TEXT, DDMID_CONTRAST_TEXT};
constexpr AdjustIds kGraphicsIds{DDMID_LIGHTNESS_GRAPHICS, DDMID_SATURATION_GRAPHICS,
                                 DDMID_CONTRAST_GRAPHICS};
constexpr AdjustIds kImageIds{DDMID_LIGHTNESS_IMAGE, DDMID_SATURATION_IMAGE, DDMID_CONTRAST_IMAGE};
// Used when the objects are not adjusted one by one; the result then serves text, graphics and
// images together.
constexpr AdjustIds kAllIds{DDMID_LIGHTNESS_ALL, DDMID_SATURATION_ALL, DDMID_CONTRAST_ALL};

// Profile names: 258 bytes of the record, and at most 258 bytes in the ANSI code page.
constexpr size_t kProfileNameChars = 129;
// WideCharToMultiByte counts the terminator too: 128 characters of two bytes each need 257 bytes
// and fit.
constexpr int kProfileAnsiBytes = 258;

constexpr char16_t kIccFallbackText[] =
    u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";
constexpr char16_t kIccCaption[] = u"警告";
constexpr UINT kIccStringId = 1;

// Exactly 1 counts as on; a setting that cannot be read, or holds another number such as 2, is
// off.
bool l_isOn(TVKDEVMODEEX* devmode, WORD id) {
    return colorconv::setting_or(devmode, id, 0) == 1;
}

// Zero means no change, so three zeros, read or defaulted, leave the object kind without an
// adjustment flag. Negative values count as a change.
bool l_anyValue(TVKDEVMODEEX* devmode, const AdjustIds& ids) {
    return colorconv::setting_or(devmode, ids.brightness, 0) != 0 ||
           colorconv::setting_or(devmode, ids.saturation, 0) != 0 ||
           colorconv::setting_or(devmode, ids.contrast, 0) != 0;
}

// A text setting, cut to the field's characters; empty when it cannot be read.
void l_readName(TVKDEVMODEEX* devmode, WORD id, WCHAR (&out)[kProfileNameChars]) {
    // Set before the first return, so callers can test out[0] after a failed read instead of a
    // return value.
    out[0] = 0;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, &devmode->tvk, nullptr, &type, &size, &slot) != DDM_OK || type != DDM_TYPE_STRING ||
        slot == 0)
        return;
    // For a string the slot carries the address of the text rather than a number.
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    size_t chars = 0;
    // The size is in bytes and the text need not be terminated within it: with size 10 and no zero
    // character, five characters are copied. Stopping at 128 keeps room for the terminator.
    while (chars < kProfileNameChars - 1 && chars < size / sizeof(WCHAR) && text[chars] != 0)
        ++chars;
    std::memcpy(out, text, chars * sizeof(WCHAR));
    out[chars] = 0;
}

// Builds the adjustment in the caller's storage, which lies inside the parameter block. The
// returned pointer therefore lives as long as the block and is not freed on its own; NULL means
// the library refused the values.
LCCParam* l_makeAdjustment(TVKDEVMODEEX* devmode, const AdjustIds& ids, LCCParam* storage) {
    const int b = int(colorconv::setting_or(devmode, ids.brightness, 0));
    const int s = int(colorconv::setting_or(devmode, ids.saturation, 0));
    const int c = int(colorconv::setting_or(devmode, ids.contrast, 0));
    return cil_Create_LCC_Param_sBGR(storage, b, s, c) == 0 ? storage : nullptr;
}

// Saturation is left out here although it counts in l_anyValue: when only saturation is set, this
// is still called, with brightness and contrast 0.
LCCGrayParam* l_makeGrayAdjustment(TVKDEVMODEEX* devmode, const AdjustIds& ids, LCCGrayParam* storage) {
    const int b = int(colorconv::setting_or(devmode, ids.brightness, 0));
    const int c = int(colorconv::setting_or(devmode, ids.contrast, 0));
    return cil_Create_LCC_Param_sGray(storage, b, c) == 0 ? storage : nullptr;
}

// A transform from the profile file; NULL when the name does not fit the ANSI code page's
// 258 bytes or the profile cannot be used (the transform then stays empty).
CSTParam* l_makeProfile(LPCWSTR name, CSTParam* storage) {
    char ansi[kProfileAnsiBytes];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, kProfileAnsiBytes, nullptr, nullptr) <= 0)
        return nullptr;
    return cil_Create_CST_Param_Prof(storage, ansi) == 0 ? storage : nullptr;
}

// Writes the pointer even when the export is missing, so a failed lookup leaves NULL in *out.
template <class Fn> bool l_resolve(HMODULE module, LPCSTR name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *out != nullptr;
}

// Unloads the library and clears what pointed into it, since those addresses are invalid
// afterwards. The engine handle in apEntry is not touched, so a live handle must be released
// before this call.
void l_forgetEngine(ColorConvParam* param) {
    if (param->hEngine != nullptr)
        FreeLibrary(param->hEngine);
    param->hEngine = nullptr;
    param->pfnLoadVUQ = nullptr;
    param->pfnFreeVUQ = nullptr;
    param->pfnCreateParamBegin = nullptr;
    param->pfnCreateParam = nullptr;
    param->pfnCreateParamEnd = nullptr;
    param->pfnDeleteParam = nullptr;
    param->pfnColorConvert = nullptr;
}

// The colour engine of the description (library kind 4) with its data file (kind 1).
// Without the library, one of its seven exports or a handle the engine stays unused.
void l_loadEngine(ColorConvParam* param, HANDLE hPrinter) {
    LPWSTR libraryPath = MakeDllFullPath(hPrinter, DDD_DLL_COLOR_ENGINE);
    if (libraryPath == nullptr)
        return;
    param->hEngine = LoadLibraryW(libraryPath);
    qdlib_MemFree(libraryPath);
    if (param->hEngine == nullptr)
        return;
    // The lookups stop at the first missing export, which can leave some pointers set and others
    // NULL; l_forgetEngine below clears such a partial set. The indexes follow the order of
    // kVuqExportNames.
    const bool all = l_resolve(param->hEngine, kVuqExportNames[0], &param->pfnLoadVUQ) &&
                     l_resolve(param->hEngine, kVuqExportNames[1], &param->pfnFreeVUQ) &&
                     l_resolve(param->hEngine, kVuqExportNames[2], &param->pfnCreateParamBegin) &&
                     l_resolve(param->hEngine, kVuqExportNames[3], &param->pfnCreateParam) &&
                     l_resolve(param->hEngine, kVuqExportNames[4], &param->pfnCreateParamEnd) &&
                     l_resolve(param->hEngine, kVuqExportNames[5], &param->pfnDeleteParam) &&
                     l_resolve(param->hEngine, kVuqExportNames[6], &param->pfnColorConvert);
    LPWSTR dataPath = all ? MakeDllFullPath(hPrinter, DDD_DLL_COLOR_DATA) : nullptr;
    char ansi[MAX_PATH * 2];
    // A path that does not fit the buffer converts to 0 bytes. The handle then stays NULL, just as
    // when the engine fails to load its data.
    if (dataPath != nullptr &&
        WideCharToMultiByte(CP_ACP, 0, dataPath, -1, ansi, int(sizeof ansi), nullptr, nullptr) > 0)
        param->apEntry[COLORCONV_ENTRY_ENGINE] = param->pfnLoadVUQ(ansi);
    qdlib_MemFree(dataPath);
    // One test covers a missing export, a missing or unconvertible data path and a refused data
    // file: without a handle the library is unloaded again.
    if (param->apEntry[COLORCONV_ENTRY_ENGINE] == nullptr)
        l_forgetEngine(param);
}

} // namespace

namespace colorconv {

// On failure *value is left untouched, and callers rely on this by presetting their defaults, such
// as -1 for an index that must not pass a range check.
bool setting_number(TVKDEVMODEEX* devmode, WORD id, LONG* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (devmode == nullptr || ddm_GetValue(id, &devmode->tvk, nullptr, &type, &size, &slot) != DDM_OK)
        return false;
    switch (type) {
        // The low 16 bits are sign-extended here, so 0xFFF6 reads as -10; under the types below
        // the same slot would read as 65526.
        case DDM_TYPE_SHORT:
            *value = SHORT(WORD(slot));
            return true;
        case DDM_TYPE_FLAG:
        case DDM_TYPE_WORD:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_BYTE:
        case DDM_TYPE_INT:
            *value = LONG(DWORD(slot));
            return true;
        // Strings and other types are no numbers, so a setting of an unexpected type counts as
        // unreadable.
        default:
            return false;
    }
}

LONG setting_or(TVKDEVMODEEX* devmode, WORD id, LONG fallback) {
    LONG value = 0;
    return setting_number(devmode, id, &value) ? value : fallback;
}

} // namespace colorconv

// Decides from the settings alone which parameters the job needs and allocates nothing;
// _ColorConv_FillParameterList later builds what the returned flags name. whitePoint and gamma may
// be NULL, and they are written only when COLORCONV_WPGAMMA is set.
WORD _ColorConv_CheckConditionCreateParam(TVKDEVMODEEX* devmode, int* whitePoint, int* gamma) {
    using colorconv::setting_number;
    WORD flags = 0;
    LONG colorMode = 0, kinds = 0, each = 0, correction = 0;
    const bool haveMode = setting_number(devmode, DDMID_COLORMODE, &colorMode);
    // An unreadable colour mode is treated as gray output, which suppresses the separate gray
    // adjustments below.
    const bool grayOutput = !haveMode || colorMode == 1; // "not 1" needs the mode read
    setting_number(devmode, DDMID_OBJECTKINDMASK, &kinds);
    setting_number(devmode, DDMID_ADJUSTEACHOBJECT, &each);
    const bool grayText = l_isOn(devmode, kGrayAdjustText),
               grayGraphics = l_isOn(devmode, kGrayAdjustGraphics);
    // Bits 1, 2 and 4 of the mask stand for text, graphics and images. With a mask of 3, image
    // values are ignored even when they are set. This branch and the next exclude each other, so
    // per-object flags and the common flags do not occur together.
    if (each == 1) {
        if ((kinds & 1) && l_anyValue(devmode, kTextIds)) {
            flags |= COLORCONV_TEXT_ADJUST;
            if (!grayOutput && grayText)
                flags |= COLORCONV_TEXT_GRAY_ADJUST;
        }
        if ((kinds & 2) && l_anyValue(devmode, kGraphicsIds)) {
            flags |= COLORCONV_GRAPH_ADJUST;
            if (!grayOutput && grayGraphics)
                flags |= COLORCONV_GRAPH_GRAY_ADJUST;
        }
        if ((kinds & 4) && l_anyValue(devmode, kImageIds))
            flags |= COLORCONV_IMAGE_ADJUST;
    } else if ((kinds & 7) != 0 && l_anyValue(devmode, kAllIds)) {
        flags |= COLORCONV_ALL_ADJUST;
        // The common gray adjustment serves both text and graphics, so either of the two gray
        // settings is enough to ask for it.
        if (!grayOutput && (grayText || grayGraphics))
            flags |= COLORCONV_ALL_GRAY_ADJUST;
    }
    setting_number(devmode, kCorrectionKind, &correction);
    LONG wpIndex = -1, gammaIndex = -1;
    // Both indexes must be readable and in range, otherwise no flag is set and the outputs keep
    // their values. Indexes 1 and 3, for example, give 6500 and 22.
    if (correction == 1 && setting_number(devmode, kWhitePointIndex, &wpIndex) &&
        setting_number(devmode, kGammaIndex, &gammaIndex) && wpIndex >= 0 && wpIndex < 4 && gammaIndex >= 0 &&
        gammaIndex < 8) {
        flags |= COLORCONV_WPGAMMA;
        if (whitePoint != nullptr)
            *whitePoint = kWhitePoints[wpIndex];
        if (gamma != nullptr)
            *gamma = kGammas[gammaIndex];
    }
    if (correction == 2) {
        WCHAR name1[kProfileNameChars], name2[kProfileNameChars];
        l_readName(devmode, kProfile1Name, name1);
        l_readName(devmode, kProfile2Name, name2);
        if (l_isOn(devmode, kProfile1Wanted) && name1[0] != 0)
            flags |= COLORCONV_PROFILE1;
        // Starts at -1 so that an unreadable setting matches neither 0 nor 1 and profile 2 is not
        // asked for.
        LONG same = -1;
        setting_number(devmode, kProfile2SameAs1, &same);
        // The name checked is the one that setting selects: profile 1's when shared, otherwise
        // profile 2's own.
        if (l_isOn(devmode, kProfile2Wanted) &&
            ((same == 1 && name1[0] != 0) || (same == 0 && name2[0] != 0)))
            flags |= COLORCONV_PROFILE2;
    }
    if (colorconv::setting_or(devmode, DDMID_COLORENGINEMODE, 0) != 0)
        flags |= COLORCONV_ENGINE;
    return flags;
}

// Builds the entries named by wCondition inside the block. Failed adjustments or a failed white
// point transform just leave their entry NULL; only an unusable profile gives an error, -3 for
// profile 1 and -4 for profile 2, with its name in failedProfile. The block must come in zeroed,
// because entries not asked for are not written.
int _ColorConv_FillParameterList(ColorConvParam* param, TVKDEVMODEEX* devmode, HANDLE hPrinter,
                                 int whitePoint, int gamma, LPWSTR failedProfile, size_t capacity) {
    if (param == nullptr || devmode == nullptr)
        return -1;
    const WORD flags = param->wCondition;
    LPVOID* entry = param->apEntry;
    if (flags & COLORCONV_TEXT_ADJUST)
        entry[COLORCONV_ENTRY_ADJUST_TEXT] = l_makeAdjustment(devmode, kTextIds, &param->lcc[0]);
    if (flags & COLORCONV_TEXT_GRAY_ADJUST)
        entry[COLORCONV_ENTRY_GRAY_TEXT] = l_makeGrayAdjustment(devmode, kTextIds, &param->gray[0]);
    if (flags & COLORCONV_GRAPH_ADJUST)
        entry[COLORCONV_ENTRY_ADJUST_GRAPH] = l_makeAdjustment(devmode, kGraphicsIds, &param->lcc[1]);
    if (flags & COLORCONV_GRAPH_GRAY_ADJUST)
        entry[COLORCONV_ENTRY_GRAY_GRAPH] = l_makeGrayAdjustment(devmode, kGraphicsIds, &param->gray[1]);
    if (flags & COLORCONV_IMAGE_ADJUST)
        entry[COLORCONV_ENTRY_ADJUST_IMAGE] = l_makeAdjustment(devmode, kImageIds, &param->lcc[2]);
    // The three entries point to one storage, lcc[0]. Text uses the same storage in per-object
    // mode, which is no conflict because the two modes exclude each other.
    if (flags & COLORCONV_ALL_ADJUST) {
        LCCParam* all = l_makeAdjustment(devmode, kAllIds, &param->lcc[0]);
        entry[COLORCONV_ENTRY_ADJUST_TEXT] = entry[COLORCONV_ENTRY_ADJUST_GRAPH] =
            entry[COLORCONV_ENTRY_ADJUST_IMAGE] = all;
    }
    if (flags & COLORCONV_ALL_GRAY_ADJUST) {
        LCCGrayParam* all = l_makeGrayAdjustment(devmode, kAllIds, &param->gray[0]);
        entry[COLORCONV_ENTRY_GRAY_TEXT] = entry[COLORCONV_ENTRY_GRAY_GRAPH] = all;
    }
    // cst[0] is shared with profile 1 below. The flags come from correction kinds 1 and 2, so one
    // job does not need both.
    if ((flags & COLORCONV_WPGAMMA) && cil_Create_CST_Param_WpGm(&param->cst[0], whitePoint, gamma) == 0)
        entry[COLORCONV_ENTRY_WPGAMMA] = &param->cst[0];
    int result = 0;
    auto failed = [&](LPCWSTR name, int code) {
        if (failedProfile != nullptr && capacity > 0) {
            size_t n = 0;
            // Keeps one place for the terminator: a capacity of 129 takes at most 128 characters,
            // and a longer name is cut.
            while (n + 1 < capacity && name[n] != 0) {
                failedProfile[n] = name[n];
                ++n;
            }
            failedProfile[n] = 0;
        }
        result = code;
    };
    WCHAR name1[kProfileNameChars], name2[kProfileNameChars];
    l_readName(devmode, kProfile1Name, name1);
    l_readName(devmode, kProfile2Name, name2);
    if (flags & COLORCONV_PROFILE1) {
        entry[COLORCONV_ENTRY_PROFILE1] = l_makeProfile(name1, &param->cst[0]);
        if (entry[COLORCONV_ENTRY_PROFILE1] == nullptr)
            failed(name1, -3);
    }
    // After profile 1 has failed, profile 2 is not tried, so the reported name and code belong to
    // the first failure.
    if ((flags & COLORCONV_PROFILE2) && result == 0) {
        // "Same as profile 1" shares the profile-1 transform, which exists only when
        // profile 1 is wanted: without it the images stay uncorrected.
        const bool same = colorconv::setting_or(devmode, kProfile2SameAs1, 0) == 1;
        if (same) {
            entry[COLORCONV_ENTRY_PROFILE2] = entry[COLORCONV_ENTRY_PROFILE1];
        } else {
            entry[COLORCONV_ENTRY_PROFILE2] = l_makeProfile(name2, &param->cst[1]);
            if (entry[COLORCONV_ENTRY_PROFILE2] == nullptr)
                failed(name2, -4);
        }
    }
    // Runs even after a profile failure, because the user may choose to continue and the job then
    // still needs its engine. An engine that cannot be loaded is not an error here.
    if ((flags & COLORCONV_ENGINE) && entry[COLORCONV_ENTRY_ENGINE] == nullptr)
        l_loadEngine(param, hPrinter);
    return result;
}

// Asks whether to go on without the profile. Only OK gives TRUE; Cancel or closing the box makes
// ColorConv_CreateParam give up with the profile's error code.
BOOL _ColorConv_ICCErrorMessageBox(HINSTANCE resourceModule, LPCWSTR profileName) {
    constexpr int kChars = 1024;
    WCHAR format[kChars], text[kChars];
    bool composed = false;
    if (resourceModule != nullptr && profileName != nullptr && profileName[0] != 0 &&
        qdlib_LoadString(resourceModule, kIccStringId, format, kChars) > 0)
        composed = OrderedSprintf(text, kChars, format, profileName) > 0;
    // Taken when there is no resource module, no name, no string or no formatted result. The
    // copied size includes the terminator.
    if (!composed)
        std::memcpy(text, kIccFallbackText, sizeof kIccFallbackText);
    return MessageBoxW(GetActiveWindow(), text, kIccCaption, MB_ICONINFORMATION | MB_OKCANCEL) == IDOK;
}

// Checks the settings, fills a new block and hands it over on success. Returns 0, -1 for a missing
// argument, -2 without memory, or -3 or -4 when a profile failed and the user cancelled. *param is
// NULL after a failure, except that nothing is written for a missing argument.
int ColorConv_CreateParam(ColorConvParam** param, TVKDEVMODEEX* devmode, HINSTANCE resourceModule,
                          HANDLE hPrinter) {
    if (param == nullptr || devmode == nullptr)
        return -1;
    *param = nullptr;
    // GPTR zeroes the block, so entries, engine pointers and the queue start out NULL, which the
    // filling and the disposal depend on.
    auto* block = static_cast<ColorConvParam*>(GlobalAlloc(GPTR, sizeof(ColorConvParam)));
    if (block == nullptr)
        return -2;
    // Disposal runs over both transforms whether or not they were created, so their kind is set
    // before anything that can fail.
    block->cst[0].kind = block->cst[1].kind = -1;
    int whitePoint = 0, gamma = 0;
    block->wCondition = _ColorConv_CheckConditionCreateParam(devmode, &whitePoint, &gamma);
    WCHAR failed[kProfileNameChars] = {};
    int result =
        _ColorConv_FillParameterList(block, devmode, hPrinter, whitePoint, gamma, failed, kProfileNameChars);
    // On OK the error is dropped and the block is kept; the entry of the failed profile stays
    // NULL.
    if (result != 0 && _ColorConv_ICCErrorMessageBox(resourceModule, failed))
        result = 0;
    if (result != 0) {
        // Releases whatever was built before the failure, including a loaded engine.
        ColorConv_DisposeParam(&block);
        return result;
    }
    *param = block;
    return 0;
}

// Takes the block apart and clears the caller's pointer, so a second call does nothing. Also used
// for a partly filled block.
int ColorConv_DisposeParam(ColorConvParam** param) {
    if (param == nullptr || *param == nullptr)
        return 0;
    ColorConvParam* block = *param;
    // Held records stay on the job heap, which ends with the job; only the entries go.
    for (VUQSpoolEntry* e = block->pQueueHead; e != nullptr;) {
        // Read before the entry is freed, as the link lies in the freed memory.
        VUQSpoolEntry* next = e->next;
        GlobalFree(e);
        e = next;
    }
    // Each storage once, however many entries share it.
    cil_Dispose_CST_Param(&block->cst[0]);
    cil_Dispose_CST_Param(&block->cst[1]);
    // Must come before l_forgetEngine, which unloads the library that contains this function.
    if (block->apEntry[COLORCONV_ENTRY_ENGINE] != nullptr && block->pfnFreeVUQ != nullptr)
        block->pfnFreeVUQ(block->apEntry[COLORCONV_ENTRY_ENGINE]);
    l_forgetEngine(block);
    GlobalFree(block);
    *param = nullptr;
    return 0;
}

// Gives access by number to single fields of the block: 1 to 4 are entries, 5 to 11 the engine's
// functions in the order of kVuqExportNames, so 5 is the load function and 11 the conversion. NULL
// means an unknown number, or a parameter or engine the job does not have.
LPVOID ColorConv_GetParamAddr(ColorConvParam* param, int number) {
    if (param == nullptr)
        return nullptr;
    // Function pointers do not convert to LPVOID implicitly, so each one goes through this cast.
    auto fn = [](auto pointer) { return reinterpret_cast<LPVOID>(pointer); };
    switch (number) {
        case 1:
            return param->apEntry[COLORCONV_ENTRY_ADJUST_IMAGE];
        case 2:
            return param->apEntry[COLORCONV_ENTRY_WPGAMMA];
        case 3:
            return param->apEntry[COLORCONV_ENTRY_PROFILE2];
        case 4:
            return param->apEntry[COLORCONV_ENTRY_ENGINE];
        case 5:
            return fn(param->pfnLoadVUQ);
        case 6:
            return fn(param->pfnFreeVUQ);
        case 7:
            return fn(param->pfnCreateParamBegin);
        case 8:
            return fn(param->pfnCreateParam);
        case 9:
            return fn(param->pfnCreateParamEnd);
        case 10:
            return fn(param->pfnDeleteParam);
        case 11:
            return fn(param->pfnColorConvert);
        default:
            return nullptr;
    }
}
