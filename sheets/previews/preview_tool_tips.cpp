// Tool tips of the trays of the printer picture and of the layout preview's icons.
#include "previews/preview_tool_tips.h"

#include <string>

#include "constraints/constraints.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "qdlib/qdlib_memory.h"
#include "winapi/property_sheets.h"

// Creates the tool tip windows, registers their tools and keeps the layout icons' texts and
// rectangles current. For trays, uiCreateToolTip must come first: it stores the mask of fitted
// trays in uiData, and uiAddtooltoToolTip turns each known bit into a tool. For layout icons,
// uiBitmap_withToolTip registers the tools at WM_INITDIALOG and refreshes them on updates and page
// activation. Both paths take their window from uiData by kind, so one window can serve both. The
// tray number 0 ends this table, and the loops stop there.
const TrayToolTipRow TrayToolTip_TrayInfo[12] = {
    {1, 0x1, 4609, 4609, 1},      {3, 0x2, 4610, 4610, 2},    {2, 0x4, 4611, 4611, 3},
    {257, 0x8, 4612, 4612, 4},    {261, 0x10, 4614, 4614, 5}, {262, 0x20, 4615, 4615, 6},
    {11, 0x40, 4616, 4097, 7},    {265, 0x80, 4617, 4617, 8}, {266, 0x100, 4618, 4618, 9},
    {267, 0x200, 4619, 4619, 10}, {4, 0x800, 4613, 4613, 11}, {0, 0, 0, 0, 0}};

namespace {

constexpr UINT kStamp = 481;
constexpr UINT kHeaderFooter = 5122;
constexpr UINT kNameValue = 5314;
constexpr UINT kBetweenParts = 5315;
constexpr UINT kHeaderFooterValue = 5316;

// LoadStringW cuts a text at 255 characters plus the terminator. A missing string gives an empty
// text rather than a failure, so callers simply join nothing.
std::u16string l_string(HINSTANCE module, UINT id) {
    WCHAR buffer[256] = {};
    const int n = LoadStringW(module, id, buffer, 256);
    return n > 0 ? std::u16string(buffer, size_t(n)) : std::u16string();
}

// Returns the window already stored for this kind, or creates and stores one, so repeated calls
// share a single tool tip window.
HWND l_toolTipWindow(uiData* data, WORD kind, HWND dialog) {
    HWND window = uiData_GetToolTip(data, kind);
    if (window != nullptr)
        return window;
    window =
        CreateWindowExW(0, u"tooltips_class32", nullptr, 0, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    // A maximum width also switches the tip to multi-line display, which long joined texts need.
    SendMessageW(window, TTM_SETMAXTIPWIDTH, 0, 256);
    uiData_SetToolTip(data, kind, window);
    return window;
}

// The tool is an area of the dialog identified by hwnd and id, not a child window. Its rectangle
// starts empty, so no tip appears until a later message sets one. The subclass flag lets the tool
// tip see the dialog's mouse messages itself.
BOOL l_addTool(HWND toolTip, HWND dialog, UINT_PTR id, LPCWSTR text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = UI_TOOL_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = id;
    tool.lpszText = const_cast<LPWSTR>(text);
    return SendMessageW(toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

// The texts of one icon: parts joined by the part separator.
struct IconText {
    HINSTANCE module;
    const CnstContext* context;
    std::u16string text;
    bool parts = false;
    bool failed = false;

    // The flag, not the text's length, decides on the separator, so an empty first part still
    // counts. Parts A and B give A, separator, B.
    void join(const std::u16string& part) {
        if (parts)
            text += l_string(module, kBetweenParts);
        text += part;
        parts = true;
    }
    // The option name of the setting, the name-value separator and the name of its item
    // of that value (cut at its last carriage return).
    void setting(WORD id, DWORD value) {
        WCHAR name[CNST_NAME_CHARS] = {};
        WCHAR item[CNST_NAME_CHARS] = {};
        // The name maker takes a pointer to a DDMSLOT, so the DWORD is widened into a local first.
        // The first call passes no slot and yields the option's name; the second passes the slot
        // and yields the item's name.
        DDMSLOT slot = value;
        if (!CnsMkMsg_MakeFunctionItemName(FALSE, module, context, name, id, nullptr, nullptr) ||
            !CnsMkMsg_MakeFunctionItemName(FALSE, module, context, item, id, &slot, nullptr)) {
            // The failure is only noted here; local_MakeIconStrings tests it after all parts have
            // been tried.
            failed = true;
            return;
        }
        std::u16string itemName = item;
        if (const size_t cr = itemName.rfind(u'\r'); cr != std::u16string::npos)
            itemName.resize(cr);
        join(std::u16string(name) + l_string(module, kNameValue) + itemName);
    }
};

} // namespace

// ---- Trays ---------------------------------------------------------------------------------

BOOL local_SetdwTray(Finfo* ddd, DWORD* mask) {
    if (ddd == nullptr || mask == nullptr)
        return FALSE;
    *mask = 0;
    // Record numbers start at 1, and the answer 2 means there are no more, which is the normal way
    // out. Any other nonzero answer fails and leaves the bits gathered so far in the mask. Trays 1
    // and 261 give 0x1 | 0x10 = 0x11; a tray absent from the table adds nothing.
    for (WORD n = 1;; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_HEAD_ONLY, ddd->mainContext, ddd->baseContext,
                                              DDD_KIND_TRAY, n, &record);
        if (read == 2)
            return TRUE;
        if (read != 0 || record == nullptr)
            return FALSE;
        const WORD tray = static_cast<const Tray*>(record)->header.id;
        for (const TrayToolTipRow* row = TrayToolTip_TrayInfo; row->tray != 0; ++row)
            if (row->tray == tray)
                *mask |= row->mask;
        ddd_Free(&record, DDD_KIND_TRAY);
    }
}

int uiCreateToolTip(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return 0;
    // A repeated call succeeds at once and keeps the first mask; the trays are not read again.
    if (data->trayToolTip != nullptr)
        return 1;
    auto* block = static_cast<uiTrayToolTip*>(qdlib_MemAlloc(sizeof(uiTrayToolTip)));
    if (block == nullptr)
        return 0;
    // The mask is read before the window is made, so a failed read has just the block to release.
    if (!local_SetdwTray(data->ddd, &block->trayMask)) {
        qdlib_MemFree(block);
        return 0;
    }
    block->toolTip = l_toolTipWindow(data, UI_WIND_ROOT_TAB, dialog);
    if (block->toolTip == nullptr || !uiData_SetTrayToolTip(data, block)) {
        if (block->toolTip != nullptr)
            DestroyWindow(block->toolTip);
        qdlib_MemFree(block);
        return 0;
    }
    return 1;
}

int uiAddtooltoToolTip(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    uiTrayToolTip* block = data != nullptr ? data->trayToolTip : nullptr;
    if (block == nullptr || block->toolTip == nullptr)
        return 0;
    // One failed tool does not stop the others from being added, but it makes the whole result 0.
    // The tools start with an empty text and an empty rectangle.
    int result = 1;
    for (const TrayToolTipRow* row = TrayToolTip_TrayInfo; row->tray != 0; ++row)
        if ((block->trayMask & row->mask) != 0 && !l_addTool(block->toolTip, dialog, row->tray, u""))
            result = 0;
    return result;
}

int local_TrayOrientKind(int feedKind, WORD orientation, BOOL swapped) {
    switch (feedKind) {
        case 0:
            return 3;
        case 3:
            return 2;
        case 1:
            // Feed kind 1 with orientation 1 gives 2, or 1 when swapped; kind 2 is the mirror
            // case. An unlisted paper (-1) falls to the default 1.
            return (swapped ? orientation == 2 : orientation == 1) ? 2 : 1;
        case 2:
            return (swapped ? orientation == 1 : orientation == 2) ? 2 : 1;
        default:
            return 1;
    }
}

// ---- Layout icons ----------------------------------------------------------------------------

RECT local_LayoutIconRect(POINT preview, int icon) {
    // Icons run down columns of four, 34 pixels apart. For a preview at (10, 20), icon 5 is in
    // column 1, row 1: left 10 + 2 + 34 = 46, top 20 + 32 = 52, right 78, bottom 84.
    const LONG left = preview.x + 2 + 34 * (icon / 4);
    const LONG top = preview.y + 32 * (icon % 4);
    return {left, top, left + 32, top + 32};
}

int local_MakeIconStrings(HINSTANCE module, HWND dialog, TVKDEVMODE* devmode, uiLayoutToolTip* block) {
    uiData* data = uiGetUiData(dialog);
    if (block == nullptr || data == nullptr)
        return 0;
    // The entries are reset before the steps that can fail, so a failure cannot leave texts of
    // earlier settings behind.
    for (uiLayoutToolTipEntry& e : block->entries)
        e = uiLayoutToolTipEntry{};
    bmpLayoutOption o{};
    // Unlike the neighbouring calls, this one reports success with 0.
    if (bmp_GetLayoutOption(devmode, dialog, &o) != 0)
        return 0;
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    if (!uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return 0;
    // The context uses the caller's devmode; the sheet's own is fetched merely because the call
    // returns it along with the printer data.
    const CnstContext context{data->ddd, devmode, printerData, data->printer};
    IconText texts[UI_LAYOUT_ICONS] = {{module, &context, {}}, {module, &context, {}},
                                       {module, &context, {}}, {module, &context, {}},
                                       {module, &context, {}}, {module, &context, {}}};
    // Orientation, always shown.
    texts[0].setting(7, o.orient);
    if (o.rotate != 0)
        texts[0].setting(437, o.rotate);
    // Collation, not on a fax.
    const bool fax = uiCom_IsFaxDriver(data) != FALSE;
    if (!fax)
        texts[1].setting(18, o.collate ? 1 : 0);
    // Added sheets.
    if (o.ohpFlag != 0)
        texts[2].setting(1313, o.ohpFlag);
    // With this capability the three inserts are separate settings and coverKind is ignored, even
    // when set. With insert1 and insert3 at 1, the names of 404 and 406 are joined. Without it,
    // the single setting 332 speaks for the covers.
    if (uiCom_CheckCapability(data, 0x8000000u)) {
        if (o.insert1 == 1)
            texts[2].setting(404, 1);
        if (o.insert2 == 1)
            texts[2].setting(405, 1);
        if (o.insert3 == 1)
            texts[2].setting(406, 1);
    } else if (o.coverKind != 0) {
        texts[2].setting(332, o.coverKind);
    }
    if (o.value458 == 1)
        texts[2].setting(458, 1);
    // Stamp and header.
    if (o.stampName != nullptr && o.stampName[0] != 0)
        texts[3].join(l_string(module, kStamp) + l_string(module, kNameValue) + o.stampName);
    // The text gives a fixed value string, whichever header item is chosen.
    if (o.headerItem != 0)
        texts[3].join(l_string(module, kHeaderFooter) + l_string(module, kNameValue) +
                      l_string(module, kHeaderFooterValue));
    if (o.value339 == 1)
        texts[3].setting(339, 1);
    // Mixed output.
    if (o.staplePos == 9 || o.staplePos == 10)
        texts[4].setting(320, o.staplePos);
    if (o.punchPos == 5)
        texts[4].setting(341, 5);
    if (o.mixSize != 0)
        texts[4].setting(1330, o.mixSize);
    // Folding.
    if (o.foldKind != 0)
        texts[5].setting(448, o.foldKind);

    // The first failed icon ends the loop: if icon 2 fails, icons 0 and 1 keep their texts while 2
    // to 5 stay reset. An icon without parts is left hidden and is no failure.
    int result = 1;
    for (int i = 0; i < UI_LAYOUT_ICONS; ++i) {
        if (texts[i].failed) {
            result = 0;
            break;
        }
        if (!texts[i].parts)
            continue;
        block->entries[i].shown = 1;
        block->entries[i].text[0] = 0;
        uiCom_StrCat_toMax(block->entries[i].text, texts[i].text.c_str(), UI_LAYOUT_TIP_TEXT - 1);
    }
    return result;
}

int local_LayoutIconToolTipInit(const uiMsgInfo* info) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return 0;
    // The block is made once per uiData and kept, because the tools and later updates refer to its
    // entries.
    if (data->layoutToolTip == nullptr) {
        auto* block = static_cast<uiLayoutToolTip*>(qdlib_MemAlloc(sizeof(uiLayoutToolTip)));
        if (block == nullptr || !uiData_SetLayoutToolTip(data, block)) {
            qdlib_MemFree(block);
            return 0;
        }
    }
    HWND toolTip = l_toolTipWindow(data, info->windKind, dialog);
    if (toolTip == nullptr)
        return 0;
    int result = 1;
    // Layout tools are numbered from 7000, clear of the tray tools, whose ids are tray values up
    // to 267 under the same dialog handle.
    for (int i = 0; i < UI_LAYOUT_ICONS; ++i)
        if (!l_addTool(toolTip, dialog, UI_LAYOUT_TOOL_FIRST + i, data->layoutToolTip->entries[i].text))
            result = 0;
    return result;
}

int local_LayoutIconToolTipUpdate(HWND dialog, int controlId) {
    uiData* data = uiGetUiData(dialog);
    uiLayoutToolTip* block = data != nullptr ? data->layoutToolTip : nullptr;
    HWND control = GetDlgItem(dialog, controlId);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (block == nullptr || control == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
        return 0;
    HWND toolTip = data->rootToolTip != nullptr ? data->rootToolTip : data->childToolTip;
    if (toolTip == nullptr)
        return 0;
    // A result of 0 does not stop the update: the reset entries must still reach the tool tip, or
    // old tips would remain over the picture.
    int result = local_MakeIconStrings(uiGetDlgHInst(dialog), dialog, devmode, block);
    RECT placed{};
    // Tool rectangles are relative to the client area of the tool's window, here the dialog, so
    // the control's screen corner is converted first.
    GetWindowRect(control, &placed);
    POINT corner{placed.left, placed.top};
    ScreenToClient(dialog, &corner);
    for (int i = 0; i < UI_LAYOUT_ICONS; ++i) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = dialog;
        tool.uId = UI_LAYOUT_TOOL_FIRST + i;
        // An empty rectangle can never contain the mouse, which is how a hidden icon's tip is
        // switched off without removing the tool.
        tool.rect = block->entries[i].shown ? local_LayoutIconRect(corner, i) : RECT{0, 0, 0, 0};
        tool.lpszText = block->entries[i].text;
        // Both messages find the tool by hwnd and uId, which must match those given to l_addTool;
        // the first takes the rectangle, the second the text.
        SendMessageW(toolTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return result;
}

INT_PTR uiBitmap_withToolTip(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    // The tips are handled first and their results dropped, so a tool tip failure never keeps the
    // message from uiBitmap, whose answer is returned.
    if (info != nullptr && row != nullptr) {
        if (message == WM_INITDIALOG) {
            local_LayoutIconToolTipInit(info);
        } else if (message == UI_MSG_UPDATE ||
                   (message == WM_NOTIFY && lParam != 0 &&
                    reinterpret_cast<const NMHDR*>(lParam)->code == UINT(PSN_SETACTIVE))) {
            local_LayoutIconToolTipUpdate(info->dialog, row->controlId);
        }
    }
    return uiBitmap(info, message, wParam, lParam, row, typeParam);
}
