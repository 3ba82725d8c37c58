// Which edge a margin or a booklet binding lies on, as an icon of the resource file.
#include "previews/margin_icons.h"

#include "settings/setting_access.h"

namespace {

// Turns two settings into an icon id and sets that icon into a dialog control. The control id
// decides the path: 1199 and 1205 look up setting 267 in a table, with setting 437 picking the
// column, while other ids choose from settings 1291 and 322. Both paths end in the same load and
// send steps, reached only with a non-zero id.
struct MarginRow {
    WORD position;
    DWORD icon1199[2]; // columns A, B
    DWORD icon1205[2];
};
constexpr MarginRow kMarginRows[] = {
    {0, {363, 363}, {363, 363}}, {1, {359, 999}, {364, 369}}, {2, {360, 997}, {365, 370}},
    {3, {359, 999}, {364, 369}}, {7, {360, 997}, {365, 370}}, {4, {361, 996}, {366, 372}},
    {5, {362, 998}, {367, 371}}, {6, {362, 998}, {367, 371}}, {8, {361, 996}, {366, 372}},
};

// Leaves *value unchanged when the read fails, so the result must be tested before the number is
// used.
bool l_number(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return false;
    *value = DWORD(slot);
    return true;
}

} // namespace

int GetIconID(BYTE rotation, WORD marginPosition, int controlId, DWORD* icon) {
    if (icon == nullptr || (controlId != 1199 && controlId != 1205))
        return 0;
    // A position with no row leaves *icon untouched and returns 0.
    for (const MarginRow& row : kMarginRows) {
        if (row.position != marginPosition)
            continue;
        // Rotation 2 at position 1 gives 999 for control 1199 but 364 for 1205; rotation 3 takes
        // the second column for both.
        if (controlId == 1199)
            *icon = row.icon1199[rotation == 2 || rotation == 3 ? 1 : 0];
        else
            *icon = row.icon1205[rotation == 1 || rotation == 3 ? 1 : 0];
        return 1;
    }
    return 0;
}

int GetBookletIconID(DWORD value1291, DWORD value322, int controlId, DWORD* icon) {
    if (icon == nullptr)
        return 0;
    const bool a = value1291 != 0;
    const bool b = value322 != 0;
    if (controlId == 1531)
        *icon = a ? (b ? 802 : 808) : (b ? 801 : 807);
    else
        *icon = a ? (b ? 803 : 804) : (b ? 805 : 806);
    return 1;
}

int bmp_DrawMarginIcon(HINSTANCE module, HWND dialog, TVKDEVMODE* devmode, int controlId) {
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    // The dialog supplies the printer data; the settings themselves are read from the caller's
    // devmode, not the sheet's.
    if (devmode == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return 3;
    DWORD icon = 0;
    DWORD first = 0;
    DWORD second = 0;
    if (controlId == 1199 || controlId == 1205) {
        if (!l_number(437, devmode, printerData, &first) || !l_number(267, devmode, printerData, &second))
            return 3;
        if (!GetIconID(BYTE(first), WORD(second), controlId, &icon))
            return 1;
    } else {
        if (!l_number(1291, devmode, printerData, &first) || !l_number(322, devmode, printerData, &second))
            return 3;
        GetBookletIconID(first, second, controlId, &icon);
    }
    if (icon == 0)
        return 1;
    // LoadIconW returns a shared icon, so the handle is not destroyed after it is set.
    HICON loaded = LoadIconW(module, MAKEINTRESOURCEW(icon));
    if (loaded == nullptr)
        return 5;
    SendDlgItemMessageW(dialog, controlId, STM_SETICON, reinterpret_cast<WPARAM>(loaded), 0);
    return 0;
}
