// The colour balance page: its rows, the edits and spins that follow the chosen colour,
// and the picture of the three ranges' levels.
#include "dialogs/colour_balance.h"

#include "controls/buttons.h"
#include "controls/scroll.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "settings/setting_access.h"

namespace {

// Shows one colour's balance at a time, with three ranges of seven levels each stored as single
// bits in that colour's settings. The row table binds an edit and a spin to each range; when the
// page is activated or updated, their handler points them at the settings of the chosen colour
// before the common handler runs. The picture is a subclassed static: its row handler only
// invalidates it, and its window procedure reads the settings afresh at each paint. Colour and
// range index the tables throughout, so the tables must keep the same order.
constexpr WORD F = 3;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

const uiDspInfo DspClbOn[] = {{CLB_ID_ON, F}};
const uiDspInfo DspClbColour[] = {{CLB_ID_COLOUR, F}};
// Each range's settings in the order of the colour list: black, cyan, magenta, yellow.
const uiDspInfo DspClbRange0[] = {{401, F}, {392, F}, {395, F}, {398, F}};
// The entries must agree with wIDtable, which holds the same ids by colour first: cyan's second
// range is 393 here at index 1 and there at [1][1].
const uiDspInfo DspClbRange1[] = {{402, F}, {393, F}, {396, F}, {399, F}};
const uiDspInfo DspClbRange2[] = {{403, F}, {394, F}, {397, F}, {400, F}};

// Takes the count from the array itself, so info must be a real array and not a pointer. The
// picture row has no settings and is therefore written out in full.
#define ROW(id, info, type, custom, param)                                                                   \
    { id, sizeof info / sizeof info[0], info, type, custom, param, UI_NONE, UI_NONE, nullptr }

// The two occasions on which the page has to follow the settings again: an update message, or the
// property sheet making the page active.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// What the picture shows: whether the balance is on (switch enabled and 1315 set), the
// colour, and the level of each range. FALSE when a setting cannot be read.
struct BalanceLook {
    bool on = false;
    DWORD colour = 0;
    int level[CLB_RANGES] = {};
};

BOOL l_readLook(HWND dialog, BalanceLook* look) {
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (!uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
        return FALSE;
    HWND picture = GetDlgItem(dialog, CLB_PICTURE_ID);
    const bool pictureEnabled = picture != nullptr && IsWindowEnabled(picture);
    HWND onOff = GetDlgItem(dialog, CLB_SWITCH_ID);
    DWORD on = 0;
    // With the switch missing or disabled nothing is read and on stays 0. That still counts as
    // success, so the picture is drawn with no cell lit.
    if (onOff != nullptr && IsWindowEnabled(onOff)) {
        if (!ddm_GetNumber(CLB_ID_ON, devmode, printerData, &on) ||
            !ddm_GetNumber(CLB_ID_COLOUR, devmode, printerData, &look->colour))
            return FALSE;
    }
    // A colour beyond the four of the tables shows as a balance that is off.
    look->on = on != 0 && pictureEnabled && look->colour < CLB_COLOURS;
    // Levels are read only when the balance is on; otherwise they keep 0. Colour 1 and range 2,
    // for example, read setting 394.
    for (int r = 0; r < CLB_RANGES && look->on; ++r) {
        DWORD value = 0;
        if (!ddm_GetNumber(wIDtable[look->colour][r], devmode, printerData, &value))
            return FALSE;
        look->level[r] = local_GetBalanceRange(value, r);
    }
    return TRUE;
}

// Paints the picture into the control's paint context.
void l_paintPicture(HWND dialog, HWND picture, HDC target) {
    BalanceLook look;
    if (!l_readLook(dialog, &look))
        return;
    RECT client{};
    GetClientRect(picture, &client);
    // The picture is composed in a memory bitmap and copied in one step, so the cells do not
    // flicker as they are drawn one by one.
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap =
        memory != nullptr ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    HGDIOBJ old = bitmap != nullptr ? SelectObject(memory, bitmap) : nullptr;
    if (old != nullptr) {
        HBRUSH black = CreateSolidBrush(kBlack);
        HBRUSH white = CreateSolidBrush(kWhite);
        // Black over the whole area and then white one pixel further in leaves a black frame one
        // pixel wide.
        FillRect(memory, &client, black);
        RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        FillRect(memory, &inner, white);
        DeleteObject(black);
        DeleteObject(white);
        for (int r = 0; r < CLB_RANGES; ++r)
            for (int c = 0; c < CLB_CELLS; ++c) {
                const int cell = iRangeToBitmapID[r][c];
                // Unlit cells are painted as well, in white, so each paint rebuilds the complete
                // picture.
                const int lit = look.on ? local_BitmapColorOrBackground(cell, r, look.level[r]) : 0;
                local_PaintBalanceColor(dialog, memory, CLB_PICTURE_ID, cell,
                                        local_SetBitmapColor(lit, look.colour, r));
            }
        BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap has to be selected out of the device context before it can be deleted.
        SelectObject(memory, old);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (memory != nullptr)
        DeleteDC(memory);
}

// The static's own window procedure, which l_pictureProc calls for messages other than WM_PAINT.
WNDPROC g_staticProc = nullptr;

// The picture covers the static's whole client area; when its settings cannot be read
// the static keeps what it showed before.
LRESULT CALLBACK l_pictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_staticProc == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message != WM_PAINT)
        return CallWindowProcW(g_staticProc, window, message, wParam, lParam);
    PAINTSTRUCT ps{};
    if (HDC dc = BeginPaint(window, &ps)) {
        l_paintPicture(GetParent(window), window, dc);
        EndPaint(window, &ps);
    }
    return 0;
}

} // namespace

// Cells of a range from level 1 to level 7; the control ids run downwards, so 1242 is the first
// cell of range 0 and 1236 its last.
const int iRangeToBitmapID[CLB_RANGES][CLB_CELLS] = {{1242, 1241, 1240, 1239, 1238, 1237, 1236},
                                                     {1249, 1248, 1247, 1246, 1245, 1244, 1243},
                                                     {1256, 1255, 1254, 1253, 1252, 1251, 1250}};
// Each range has its own byte of the setting, with one bit per level: level 3 of range 1 is 0x400.
// The column matches the column of iRangeToBitmapID.
const DWORD dwRangeToDEVMODE[CLB_RANGES][CLB_CELLS] = {
    {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40},
    {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000},
    {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000}};
const WORD wIDtable[CLB_COLOURS][CLB_RANGES] = {
    {401, 402, 403}, {392, 393, 394}, {395, 396, 397}, {398, 399, 400}};
// COLORREF keeps red in the lowest byte, so 0xFFFF00 is cyan and 0x00FFFF yellow. A range has one
// shade for all its cells.
const COLORREF dwColorToDensity[CLB_COLOURS][CLB_RANGES] = {{0x787878, 0x464646, 0x000000},
                                                            {0xF9F9A4, 0xFFFF00, 0xCDCD30},
                                                            {0xF9A4F9, 0xFF00FF, 0xCD1ECD},
                                                            {0xA4F9F9, 0x00FFFF, 0x30CDCD}};

const EditTbl EditTblClb = {&EditInfoClb};
const uiStaticTextTbl TextClbColour = {UI_TXT_ITEM_NAME, 0};

// The edit and the spin of a range share one settings array, 2600 with 2603 for example, and one
// handler, so both move to the same colour.
const UiIdTbl UiIdTblClrBlnc[UI_CLB_ROWS] = {
    ROW(1227, DspClbOn, UI_CTL_CHECKBOX, nullptr, nullptr),
    ROW(1228, DspClbColour, UI_CTL_LISTBOX, nullptr, &LbCbNormal),
    ROW(2600, DspClbRange0, UI_CTL_EDIT, uiDspClb_ChangeDspInfoPos, &EditTblClb),
    ROW(2601, DspClbRange1, UI_CTL_EDIT, uiDspClb_ChangeDspInfoPos, &EditTblClb),
    ROW(2602, DspClbRange2, UI_CTL_EDIT, uiDspClb_ChangeDspInfoPos, &EditTblClb),
    ROW(2603, DspClbRange0, UI_CTL_SPIN, uiDspClb_ChangeDspInfoPos, &SpinTblClb),
    ROW(2604, DspClbRange1, UI_CTL_SPIN, uiDspClb_ChangeDspInfoPos, &SpinTblClb),
    ROW(2605, DspClbRange2, UI_CTL_SPIN, uiDspClb_ChangeDspInfoPos, &SpinTblClb),
    {CLB_PICTURE_ID, 0, nullptr, 0, uiDspClb_Bitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    ROW(1260, DspClbColour, UI_CTL_STATIC_TEXT, nullptr, &TextClbColour),
    ROW(1261, DspClbColour, UI_CTL_STATIC_TEXT, nullptr, &TextClbColour),
    ROW(1262, DspClbColour, UI_CTL_STATIC_TEXT, nullptr, &TextClbColour),
};
#undef ROW

// The lowest set bit of the range decides: 0x8 in range 0 matches at index 3 and gives level 4. No
// bit set, or a range outside the table, gives 0.
int local_GetBalanceRange(DWORD value, int range) {
    if (range < 0 || range >= CLB_RANGES)
        return 0;
    for (int c = 0; c < CLB_CELLS; ++c)
        if (value & dwRangeToDEVMODE[range][c])
            return c + 1;
    return 0;
}

// A level lights its own cell and those before it: level 3 in range 0 lights 1242, 1241 and 1240,
// while 1239 stays background.
int local_BitmapColorOrBackground(int cellId, int range, int level) {
    if (range < 0 || range >= CLB_RANGES)
        return 0;
    for (int c = 0; c < CLB_CELLS && c < level; ++c)
        if (iRangeToBitmapID[range][c] == cellId)
            return 1;
    return 0;
}

COLORREF local_SetBitmapColor(int lit, DWORD colour, int range) {
    if (!lit || colour >= CLB_COLOURS || range < 0 || range >= CLB_RANGES)
        return kWhite;
    return dwColorToDensity[colour][range];
}

// The cell controls serve as position marks. Their screen rectangles are converted to the
// picture's client coordinates, which are also those of the memory bitmap. FALSE when a control is
// not found, and nothing is drawn then.
BOOL local_PaintBalanceColor(HWND dialog, HDC memory, int pictureId, int cellId, COLORREF colour) {
    HWND picture = GetDlgItem(dialog, pictureId);
    HWND cell = GetDlgItem(dialog, cellId);
    RECT box{};
    if (picture == nullptr || cell == nullptr || !GetWindowRect(cell, &box))
        return FALSE;
    MapWindowPoints(nullptr, picture, reinterpret_cast<LPPOINT>(&box), 2);
    HBRUSH black = CreateSolidBrush(kBlack);
    HBRUSH fill = CreateSolidBrush(colour);
    FillRect(memory, &box, black);
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    FillRect(memory, &inner, fill);
    DeleteObject(black);
    DeleteObject(fill);
    return TRUE;
}

INT_PTR uiDspClb_ChangeDspInfoPos(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                  const UiIdTbl* row, const void* typeParam) {
    if (info != nullptr && row != nullptr && l_activation(message, lParam)) {
        DWORD on = 0, colour = 0;
        if (!uiCom_GetDmWordValue(info, CLB_ID_ON, &on) ||
            !uiCom_GetDmWordValue(info, CLB_ID_COLOUR, &colour))
            return 1;
        // The colour is the index into the row's settings: colour 2 in range 0 selects 395. A
        // colour beyond the row's count leaves the position as it was.
        if (colour < row->dspInfoNum) {
            int position = -1;
            if (uiSerchDispInfoNum(row, row->dspInfo[colour].id, &position))
                uiTabSetDspPos(info->dialog, row, position);
            WORD action = 0;
            // The range setting takes over the constraint action of the colour setting, so the
            // common handler called below finds it under the new id.
            if (uiTabGetFuncConstAction(info->dialog, CLB_ID_COLOUR, &action, nullptr))
                uiTabSetFuncConstAction(info->dialog, row->dspInfo[colour].id, action);
        }
    }
    // Other messages come straight here. On activation the position has to be changed first, or
    // the common handler would still work with the previous colour's setting.
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

INT_PTR uiDspClb_Bitmap(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, LPARAM lParam, const UiIdTbl* row,
                        const void* /*typeParam*/) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND picture = GetDlgItem(dialog, row->controlId);
    if (message == WM_INITDIALOG) {
        // The picture paints itself from the settings whenever it is painted.
        if (picture != nullptr) {
            // Saved once only: reading it again from a picture already subclassed would return
            // l_pictureProc itself, which would then call itself without end.
            if (g_staticProc == nullptr)
                g_staticProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(picture, GWLP_WNDPROC));
            SetWindowLongPtrW(picture, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(l_pictureProc));
        }
        return 0;
    }
    if (message != WM_PAINT && !l_activation(message, lParam))
        return 0;
    BalanceLook look;
    // The values read are not used here; the read only tells whether the picture can be drawn. On
    // failure 1 is returned and no repaint is requested.
    if (picture == nullptr || !l_readLook(dialog, &look))
        return 1;
    // No background erase is requested, as the new picture covers the whole client area.
    InvalidateRect(picture, nullptr, FALSE);
    return 0;
}

// Dialog 26 has no slots of its own: the shared handler of the message, as a child tab.
INT_PTR CALLBACK uiDlgBalance(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // A message without a shared handler returns 0, which leaves it to the dialog's default
    // processing.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_TAB, &handler, &slot) ||
        handler == nullptr)
        return 0;
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, 26, UI_WIND_CHILD_TAB, handler);
}
