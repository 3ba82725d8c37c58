// The pictures in front of the items of some lists: the duplex binding, the pages per
// sheet and their order, colour modes, poster divisions, staple and punch positions, fold
// kinds and the colour engine's choices, chosen by the item's value and, where the
// picture depends on it, the output paper's orientation or the punch holes.
#include "controls/ui_controls.h"
#include "settings/setting_access.h"

// With a larger UI_ITEM_ICON_CONTROLS and no new entry, the spare elements would be 0 and control
// id 0 would pass as a picture control; with a smaller one the list does not compile.
const int LcbxWithItemIcon[UI_ITEM_ICON_CONTROLS] = {1012, 1351, 1007, 1615, 1476,
                                                     1018, 1019, 1020, 1079, 1225};

// uiLcbx_SetHeight asks this to choose the taller line. It looks at the ids alone, not at the
// table flags, so a control given pictures through UI_LBCB_ITEM_ICON must be entered in the list
// as well.
BOOL Lcbx_IsItemIconCtr(int controlId) {
    for (int id : LcbxWithItemIcon)
        if (id == controlId)
            return TRUE;
    return FALSE;
}

// Closes each picture table. The searches stop at nothing else, so a table without this row would
// be read past its end, and no real item may have this value.
constexpr DWORD kEnd = UI_ITEM_ICON_END;

// The first picture is for orientation 1, the second for orientation 2: value 2 gives 2355 or
// 2406.
const ItemIconTwo ItemIconTbl_Duplex[] = {
    {1, {2354, 2405}}, {2, {2355, 2406}}, {3, {2356, 2407}}, {kEnd, {0, 0}}};
const ItemIconTwo ItemIconTbl_Nup[] = {{1, {2357, 2357}}, {2, {2358, 2359}},  {4, {2360, 2361}},
                                       {8, {2362, 2363}}, {16, {2364, 2365}}, {32, {2366, 2367}},
                                       {kEnd, {0, 0}}};
// Value 0 has a row whose pictures are 0, which the caller sees just as it sees a value without a
// row: no picture is drawn.
const ItemIconTwo ItemIconTbl_NupOrient[] = {{0, {0, 0}},       {1, {2369, 2371}}, {2, {2368, 2370}},
                                             {3, {2375, 2375}}, {4, {2374, 2374}}, {5, {2373, 2373}},
                                             {6, {2372, 2372}}, {kEnd, {0, 0}}};
// Values 0 to 8 show the same picture in both orientations; only 9, 10 and 11 depend on it.
const ItemIconTwo ItemIconTbl_Staple[] = {
    {0, {2382, 2382}},  {1, {2388, 2388}},  {2, {2386, 2386}}, {3, {2390, 2390}}, {4, {2384, 2384}},
    {5, {2389, 2389}},  {6, {2383, 2383}},  {7, {2387, 2387}}, {8, {2385, 2385}}, {9, {2392, 2391}},
    {10, {2394, 2393}}, {11, {2424, 2423}}, {kEnd, {0, 0}}};
const ItemIconOne ItemIconTbl_ColorMode[] = {{0, 2376}, {1, 2377}, {2, 2378}, {kEnd, 0}};
const ItemIconOne ItemIconTbl_PboDivision[] = {
    {258, 2425}, {514, 2379}, {771, 2380}, {1028, 2381}, {kEnd, 0}};
// The picture numbers do not follow the values (2 gives 2398, 4 gives 2397), so they must be
// looked up, not computed.
const ItemIconOne ItemIconTbl_FoldPaper[] = {{0, 2395}, {1, 2396}, {2, 2398}, {3, 2399},
                                             {4, 2397}, {5, 2426}, {kEnd, 0}};
const ItemIconOne ItemIconTbl_VUQ[] = {{0, 2400}, {3, 2401}, {4, 2402}, {5, 2403}, {6, 2404}, {kEnd, 0}};
// The column comes from local_GetPunchHoles: value 3 with column 1 gives 2415. Value 5 has no row
// because the selector deals with it before it searches.
const ItemIconThree ItemIconTbl_Punch[] = {{0, {2408, 2408, 2408}}, {1, {2409, 2413, 2417}},
                                           {2, {2410, 2414, 2418}}, {3, {2411, 2415, 2419}},
                                           {4, {2412, 2416, 2420}}, {kEnd, {0, 0, 0}}};

namespace {

constexpr WORD kOrientation = 7;
constexpr WORD kPagesPerSheet = 295;
constexpr WORD kLayout = 321;
constexpr WORD kPunchHoles = 445;
constexpr DWORD kBooklet = 2;
constexpr DWORD kMixedPunch = 5;
constexpr DWORD kMixedPunchPortrait = 2421;
constexpr DWORD kMixedPunchLandscape = 2422;

// On failure *value is left as it was, so callers test the result before they use it. The number
// is cut to its low 16 bits.
BOOL local_GetWordValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD settingId, LPWORD value) {
    DWORD v = 0;
    if (!ddm_GetNumber(settingId, devmode, printerData, &v))
        return FALSE;
    *value = WORD(v);
    return TRUE;
}

DWORD l_byOrientation(const ItemIconTwo* table, WORD value, WORD orientation) {
    for (const ItemIconTwo* row = table; row->value != kEnd; ++row) {
        if (row->value != value)
            continue;
        // The first row with the value decides; an orientation other than 1 or 2 yields 0 and the
        // search does not go on.
        if (orientation == 1)
            return row->icon[0];
        if (orientation == 2)
            return row->icon[1];
        return 0;
    }
    return 0;
}

// Uses the orientation setting as it stands, without the turn that local_IsOutPaperOrient applies
// for N-up.
DWORD local_SelectIconIDByPaperOrient(TVKDEVMODE* devmode, PrinterData* printerData, WORD value,
                                      const ItemIconTwo* table) {
    WORD orientation = 0;
    if (!local_GetWordValue(devmode, printerData, kOrientation, &orientation))
        return 0;
    return l_byOrientation(table, value, orientation);
}

DWORD l_single(const ItemIconOne* table, WORD value) {
    for (const ItemIconOne* row = table; row->value != kEnd; ++row)
        if (row->value == value)
            return row->icon;
    return 0;
}

// The orientation of the printed sheet: N-up counts other than 1, 4 and 16 turn it.
BOOL local_IsOutPaperOrient(TVKDEVMODE* devmode, PrinterData* printerData, LPWORD orientation) {
    WORD layout = 0, paper = 0;
    if (!local_GetWordValue(devmode, printerData, kLayout, &layout) ||
        !local_GetWordValue(devmode, printerData, kOrientation, &paper))
        return FALSE;
    // With this layout the pages per sheet are not read at all, and the paper's orientation is
    // taken unchanged.
    if (layout == kBooklet) {
        *orientation = paper;
        return TRUE;
    }
    WORD pages = 0;
    if (!local_GetWordValue(devmode, printerData, kPagesPerSheet, &pages))
        return FALSE;
    // Example: 2 pages on paper of orientation 1 give 2, and on orientation 2 give 1; 4 pages
    // leave either one as it is.
    if (pages == 1 || pages == 4 || pages == 16)
        *orientation = paper;
    else
        *orientation = paper == 1 ? 2 : 1;
    return TRUE;
}

BOOL local_GetPunchHoles(TVKDEVMODE* devmode, PrinterData* printerData, int* column) {
    WORD holes = 0;
    if (!local_GetWordValue(devmode, printerData, kPunchHoles, &holes))
        return FALSE;
    // Only the low byte counts: 0x0102 becomes 2 and picks column 1. Anything but 0 and 2 falls to
    // column 2, so the column stays within the three pictures of a row.
    holes &= 0xFF;
    *column = holes == 0 ? 0 : holes == 2 ? 1 : 2;
    return TRUE;
}

// Tested first in each selector, before the value is dereferenced or a setting is read; the
// selector then answers 0.
bool missing(const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    return value == nullptr || devmode == nullptr || printerData == nullptr;
}

} // namespace

// The one selector that goes by the printed sheet: with 2 pages per sheet on paper of orientation
// 1 the sheet counts as 2, so value 1 shows 2405 and not 2354.
DWORD ItemIcon_SelectIconResID_Duplex(int, const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD orientation = 0;
    if (missing(value, devmode, printerData) || !local_IsOutPaperOrient(devmode, printerData, &orientation))
        return 0;
    return l_byOrientation(ItemIconTbl_Duplex, *value, orientation);
}

DWORD ItemIcon_SelectIconResID_Nup(int, const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (missing(value, devmode, printerData))
        return 0;
    return local_SelectIconIDByPaperOrient(devmode, printerData, *value, ItemIconTbl_Nup);
}

DWORD ItemIcon_SelectIconResID_NupOrient(int, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData) {
    if (missing(value, devmode, printerData))
        return 0;
    return local_SelectIconIDByPaperOrient(devmode, printerData, *value, ItemIconTbl_NupOrient);
}

DWORD ItemIcon_SelectIconResID_ColorMode(int, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData) {
    return missing(value, devmode, printerData) ? 0 : l_single(ItemIconTbl_ColorMode, *value);
}

DWORD ItemIcon_SelectIconResID_PboDivision(int, const WORD* value, TVKDEVMODE* devmode,
                                           PrinterData* printerData) {
    return missing(value, devmode, printerData) ? 0 : l_single(ItemIconTbl_PboDivision, *value);
}

DWORD ItemIcon_SelectIconResID_Staple(int, const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (missing(value, devmode, printerData))
        return 0;
    return local_SelectIconIDByPaperOrient(devmode, printerData, *value, ItemIconTbl_Staple);
}

DWORD ItemIcon_SelectIconResID_Punch(int, const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (missing(value, devmode, printerData))
        return 0;
    // This value depends on the orientation instead of the punch holes, so it is answered before
    // the hole count is read and works even when that read would fail.
    if (*value == kMixedPunch) {
        WORD orientation = 0;
        if (!local_GetWordValue(devmode, printerData, kOrientation, &orientation))
            return 0;
        return orientation == 1 ? kMixedPunchPortrait : orientation == 2 ? kMixedPunchLandscape : 0;
    }
    int column = 0;
    if (!local_GetPunchHoles(devmode, printerData, &column))
        return 0;
    for (const ItemIconThree* row = ItemIconTbl_Punch; row->value != kEnd; ++row)
        if (row->value == *value)
            return row->icon[column];
    return 0;
}

DWORD ItemIcon_SelectIconResID_FoldPaper(int, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData) {
    return missing(value, devmode, printerData) ? 0 : l_single(ItemIconTbl_FoldPaper, *value);
}

DWORD ItemIcon_SelectIconResID_VUQ(int, const WORD* value, TVKDEVMODE* devmode, PrinterData* printerData) {
    return missing(value, devmode, printerData) ? 0 : l_single(ItemIconTbl_VUQ, *value);
}
