// Units of the property sheets and the value conversions of their controls.
#include "helpers/ui_units.h"

#include <cstring>

#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"

namespace {

// Converts values between controls and stored settings, choosing the arithmetic by setting id, and
// forwards questions about a window's sheet to registered callbacks. The queries share this one
// pointer. It is borrowed, not copied, so the registered table must stay alive until another one
// or NULL replaces it.
const uiSheetLookup* g_lookup = nullptr;

BOOL l_isLevelSetting(WORD id) {
    return id >= 392 && id <= 403;
}

BOOL l_isTenfoldSetting(WORD id) {
    return id == 268 || id == 269 || id == 311 || id == 324;
}

} // namespace

BOOL uiCom_GetPaperSizeUnit(const uiUnitData* data, LPWORD pair) {
    if (data == nullptr || pair == nullptr || data->ddd == nullptr)
        return FALSE;
    pair[0] = qdLib_CheckCapability_Indirect(data->ddd->mainContext, 0xFFFF0022) &&
                      data->defaultUnit == UI_UNIT_INCH
                  ? 1
                  : 0;
    pair[1] = qdLib_CheckCapability_Indirect(data->ddd->mainContext, 0xFFFF0023) ? 1 : 0;
    return TRUE;
}

LONG uiMMToInchByDdmId(LONG value, WORD settingId) {
    LONG inch = qdlib_MMToInch(value);
    if (settingId == 268 || settingId == 269 || settingId == 324) {
        if (inch < -19)
            inch = -19;
        if (inch > 19)
            inch = 19;
    }
    return inch;
}

BOOL uiCalcSetData(WORD direction, WORD settingId, LPCVOID unused, LPCVOID value, LONG* out) {
    (void)unused;
    if (value == nullptr || out == nullptr)
        return FALSE;
    LONG v = 0;
    // The id decides how many bytes are read: four for a level setting, two for any other. The
    // caller's buffer must be at least that wide, but need not be aligned, because the bytes are
    // copied.
    if (l_isLevelSetting(settingId)) {
        DWORD u = 0;
        std::memcpy(&u, value, sizeof u);
        v = LONG(u);
    } else {
        SHORT s = 0;
        std::memcpy(&s, value, sizeof s);
        v = s;
    }
    *out = v;
    // Division truncates toward zero, so a stored 47 is shown as 4 and would be stored again as
    // 40.
    if (l_isTenfoldSetting(settingId)) {
        *out = direction == 1 ? v * 10 : v / 10;
        return TRUE;
    }
    if (!l_isLevelSetting(settingId))
        return FALSE;
    // Each colour level is one byte of the stored u32: level l from -3 up is the byte's
    // base doubled l + 3 times.
    const DWORD base = DWORD(1) << (8 * ((settingId - 392) % 3));
    // Setting 393 has base 256, so level 0 is stored as 256 << 3 = 2048, and a level below -3 as
    // 128.
    if (direction == 1) {
        *out = v < -3 ? LONG(base / 2) : LONG(base << (v + 3));
        return TRUE;
    }
    const DWORD stored = DWORD(v);
    if (stored < base) {
        *out = -4;
        return TRUE;
    }
    LONG level = -3;
    // Values between two levels round up: with base 1, a stored 5 passes 1, 2 and 4 and stops at
    // 8, which is level 0. The limit of 5 also ends the loop for large values, where b would
    // otherwise be shifted out to 0 and stay below stored.
    for (DWORD b = base; b < stored && level < 5; b <<= 1)
        ++level;
    *out = level;
    return TRUE;
}

void uiSheet_SetLookup(const uiSheetLookup* lookup) {
    g_lookup = lookup;
}

BOOL uiSheet_HasLookup() {
    return g_lookup != nullptr;
}

BOOL uiSheet_GetPaperSizeUnit(HWND page, LPWORD pair) {
    if (page == nullptr || pair == nullptr)
        return FALSE;
    if (g_lookup == nullptr || g_lookup->paperSizeUnit == nullptr) {
        pair[0] = 0;
        pair[1] = 0;
        return TRUE;
    }
    return g_lookup->paperSizeUnit(page, pair);
}

BOOL uiSheet_FindEditControl(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags) {
    if (g_lookup == nullptr || g_lookup->editControl == nullptr || page == nullptr || decimals == nullptr ||
        flags == nullptr)
        return FALSE;
    return g_lookup->editControl(page, settingId, byShownIds, decimals, flags);
}
