// User-defined paper ids, the paper defaults of the user's country, length units and
// the language of the resource file.
#include <cstdint>
#include <limits>

#include "qdlib/qdlib.h"
#include "common/resource_service.h"
#include "setting_ids.h"

namespace {

// ---- user-defined papers ----------------------------------------------------------

constexpr WORD kUsrDefPapFirstLow = 262; // slots 0-4: 262-266
constexpr WORD kUsrDefPapLastLow = 266;
constexpr WORD kUsrDefPapFirstHigh = 287; // slots 5-19: 287-301
constexpr WORD kUsrDefPapLastHigh = 301;
constexpr WORD kUsrDefPapSlots = 20;
constexpr WORD kNoSlot = 0xFFFF;

constexpr UINT kIdsUsrDefPapName = 16;
constexpr int kUsrDefPapNameMax = 32; // characters of resource string 16
constexpr UINT kIdsLanguage = 5146;
constexpr int kLanguageMax = 5; // characters of resource string 5146

// Copies text into a buffer of `capacity` characters, cut so that the NUL fits and no
// surrogate pair is split.
void l_copyCut(LPWSTR buffer, int capacity, LPCWSTR text) {
    int n = 0;
    while (text[n] != 0 && n < capacity - 1)
        ++n;
    if (n > 0 && text[n] != 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    for (int i = 0; i < n; ++i)
        buffer[i] = text[i];
    buffer[n] = 0;
}

// ---- locale defaults --------------------------------------------------------------

struct PapSizeGrpRow {
    DWORD country;       // LOCALE_ICOUNTRY of the user's locale
    BYTE paperSizeGroup; // paper-size group default
    BYTE default8K16K;   // 8K/16K default
};

// First matching row wins; a country not listed gives 0 for both.
constexpr PapSizeGrpRow PapSizeGrp_8K16K_DefTable[] = {
    {1, 4, 0},   {2, 4, 0},   {7, 0, 0},   {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},
    {33, 0, 0},  {34, 0, 0},  {36, 0, 0},  {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},
    {45, 0, 0},  {46, 0, 0},  {47, 0, 0},  {48, 0, 0},  {49, 0, 0},  {51, 3, 0},  {52, 3, 0},  {54, 3, 0},
    {55, 3, 0},  {56, 3, 0},  {57, 3, 0},  {58, 3, 0},  {60, 2, 0},  {61, 0, 0},  {62, 2, 0},  {63, 2, 0},
    {64, 0, 0},  {65, 2, 0},  {66, 2, 0},  {81, 1, 0},  {82, 2, 0},  {84, 2, 0},  {86, 2, 1},  {90, 0, 0},
    {91, 0, 0},  {212, 0, 0}, {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0}, {420, 0, 0}, {593, 3, 0},
    {852, 2, 1}, {886, 2, 0},
};
static_assert(sizeof(PapSizeGrp_8K16K_DefTable) / sizeof(PapSizeGrp_8K16K_DefTable[0]) == 50);

constexpr WORD kLetterFamily = 1;
constexpr WORD kA4Family = 2;
constexpr signed char kLocaleUnknown = -2;
constexpr BYTE kNotYetKnown = 0xFF;

// Kept answers: computed on first use and kept for the life of the process.
WORD local_wLetterFlag = 0; // 0: not yet known
BYTE local_g_wDefalut_PaperSizeGrp = kNotYetKnown;
BYTE local_g_wDefalut_8K16K = kNotYetKnown;

#ifndef KAV_KERNEL
// The user's country code, false when the locale cannot be read.
bool l_getCountryCode(DWORD* country) {
    WCHAR text[16] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) == 0)
        return false;
    *country = static_cast<DWORD>(qdLib_atoi(text));
    return true;
}

const PapSizeGrpRow* l_findCountry(DWORD country) {
    for (const PapSizeGrpRow& row : PapSizeGrp_8K16K_DefTable) {
        if (row.country == country)
            return &row;
    }
    return nullptr;
}

// One column of the user's country's row: 0 for a country not listed, kLocaleUnknown
// when the locale cannot be read.
signed char l_countryDefault(BYTE PapSizeGrpRow::*column) {
    DWORD country = 0;
    if (!l_getCountryCode(&country))
        return kLocaleUnknown;
    const PapSizeGrpRow* row = l_findCountry(country);
    return row != nullptr ? static_cast<signed char>(row->*column) : 0;
}
#endif

// Saturates a 64-bit result into a LONG.
LONG l_toLong(int64_t v) {
    if (v > std::numeric_limits<LONG>::max())
        return std::numeric_limits<LONG>::max();
    if (v < std::numeric_limits<LONG>::min())
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

} // namespace

// ---- user-defined papers ----------------------------------------------------------

BOOL qdLib_IsUsrDefPaper(WORD paperId) {
    return qdLib_GetUsrDefPapIndex(paperId) != kNoSlot ? TRUE : FALSE;
}

BOOL qdLib_IsUsrDefPapSizeDdmId(WORD settingId) {
    return settingId >= DDMID_USERPAPERWIDTH_FIRST && settingId <= DDMID_USERPAPERLENGTH_LAST ? TRUE : FALSE;
}

WORD qdLib_GetUsrDefPapIndex(WORD paperId) {
    if (paperId >= kUsrDefPapFirstLow && paperId <= kUsrDefPapLastLow)
        return static_cast<WORD>(paperId - kUsrDefPapFirstLow);
    if (paperId >= kUsrDefPapFirstHigh && paperId <= kUsrDefPapLastHigh)
        return static_cast<WORD>(paperId - kUsrDefPapFirstHigh +
                                 (kUsrDefPapLastLow - kUsrDefPapFirstLow + 1));
    return kNoSlot;
}

WORD qdLib_GetUsrDefPapID(WORD slot) {
    constexpr WORD lowSlots = kUsrDefPapLastLow - kUsrDefPapFirstLow + 1;
    if (slot < lowSlots)
        return static_cast<WORD>(kUsrDefPapFirstLow + slot);
    if (slot < kUsrDefPapSlots)
        return static_cast<WORD>(kUsrDefPapFirstHigh + (slot - lowSlots));
    return kNoSlot;
}

BOOL qdLib_GetUsrDefPap_DefaultName(WORD slot, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1)
        return FALSE;
    WCHAR stem[kUsrDefPapNameMax + 1] = {};
    HINSTANCE resources = resource_get_hInstance();
    if (resources == nullptr ||
        qdlib_LoadString(resources, kIdsUsrDefPapName, stem, kUsrDefPapNameMax + 1) <= 0)
        l_copyCut(stem, kUsrDefPapNameMax + 1, CDM_USERNAME);
    // 32 characters of stem and at most 5 digits.
    WCHAR name[kUsrDefPapNameMax + 8] = {};
    wsprintfW(name, u"%s%d", stem, slot + 1);
    l_copyCut(buffer, capacity, name);
    return TRUE;
}

// ---- locale defaults --------------------------------------------------------------

#ifdef KAV_KERNEL

// The graphics library has no locale: the letter flag is what the user-interface
// library sent, and the other defaults are unknown.
WORD driver_get_letter_flag(DWORD flag) {
    if (flag == 0)
        return kA4Family;
    return local_wLetterFlag == kLetterFamily ? kLetterFamily : kA4Family;
}

void driver_put_letter_flag(WORD letterFlag) {
    if (letterFlag == kLetterFamily || letterFlag == kA4Family)
        local_wLetterFlag = letterFlag;
}

signed char qdlib_GetPaperSizeGroupDefault(DWORD flag) {
    (void)flag;
    return kLocaleUnknown;
}

signed char qdlib_Get8K16KDefault() {
    return kLocaleUnknown;
}

#else

WORD driver_get_letter_flag(DWORD flag) {
    if (flag == 0)
        return kA4Family;
    if (local_wLetterFlag != 0)
        return local_wLetterFlag;
    DWORD country = 0;
    WORD answer = kA4Family;
    if (l_getCountryCode(&country)) {
        if ((country >= 1 && country <= 2) || (country >= 50 && country <= 59) ||
            (country >= 500 && country <= 599))
            answer = kLetterFamily;
    }
    local_wLetterFlag = answer;
    return answer;
}

signed char qdlib_GetPaperSizeGroupDefault(DWORD flag) {
    if (local_g_wDefalut_PaperSizeGrp != kNotYetKnown)
        return static_cast<signed char>(local_g_wDefalut_PaperSizeGrp);
    signed char answer = l_countryDefault(&PapSizeGrpRow::paperSizeGroup);
    if (flag != 0) {
        if (answer == 2)
            answer = 1;
        else if (answer == 3)
            answer = 0;
    }
    local_g_wDefalut_PaperSizeGrp = static_cast<BYTE>(answer);
    return answer;
}

signed char qdlib_Get8K16KDefault() {
    if (local_g_wDefalut_8K16K != kNotYetKnown)
        return static_cast<signed char>(local_g_wDefalut_8K16K);
    const signed char answer = l_countryDefault(&PapSizeGrpRow::default8K16K);
    local_g_wDefalut_8K16K = static_cast<BYTE>(answer);
    return answer;
}

#endif

void qdlib_ResetLocaleCacheForTest() {
    local_wLetterFlag = 0;
    local_g_wDefalut_PaperSizeGrp = kNotYetKnown;
    local_g_wDefalut_8K16K = kNotYetKnown;
}

BOOL qdLib_GetLANGID(LPWORD langId) {
    if (langId == nullptr)
        return FALSE;
    WCHAR text[kLanguageMax + 1] = {};
    HINSTANCE resources = resource_get_hInstance();
    if (resources == nullptr || qdlib_LoadString(resources, kIdsLanguage, text, kLanguageMax + 1) <= 0)
        return FALSE;
    *langId = static_cast<WORD>(qdLib_atoi(text));
    return TRUE;
}

// ---- units ------------------------------------------------------------------------

LONG qdlib_MMToInch(LONG value) {
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t inch = (magnitude * 1000 / 254 + 5) / 10;
    return l_toLong(value < 0 ? -inch : inch);
}

LONG qdlib_InchToMM(LONG value) {
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t mm = (magnitude * 254 / 10 + 5) / 10;
    return l_toLong(value < 0 ? -mm : mm);
}

BOOL qdlib_SeparatePaperSize(BOOL oneDigit, LONG value, LONG* whole, LONG* fraction) {
    if (whole == nullptr || fraction == nullptr)
        return FALSE;
    *whole = value / 100;
    *fraction = oneDigit ? (value % 100) / 10 : value % 100;
    return TRUE;
}
