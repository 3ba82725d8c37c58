// The tips of the trays over the printer picture: each fitted tray's rectangle comes from
// the description, its text names the paper loaded in it.
#include <string>

#include "controls/unit_texts.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "devinfo/device_display.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "previews/preview_tool_tips.h"

namespace {

constexpr int kPrinterPicture = 1187;
constexpr WORD kTrayRecords = 32770;
constexpr WORD kPaperSource = 265;
// The same number serves as a tray and as a value of setting 265, so local_SetToolText can look
// the manual feed's name up in the paper source list.
constexpr WORD kManualFeed = 4;
constexpr DWORD kCapSwappedFeed = 0x80000000u;

// The sheet's select information of the setting, made when no page has made it yet.
CdmSelectItemInfo* l_selInfo(const uiMsgInfo* info, Finfo* ddd, WORD id) {
    // A table already held for the dialog is used as it is. Otherwise one is made on demand, where
    // any result other than 0 counts as failure and gives null.
    CdmSelectItemInfo* sel = uiTabGetSelInfoTblPtr(info, id);
    if (sel == nullptr &&
        uiTabSelInfoMakeTbl(info->dialog, uiGetDlgHInst(info->dialog), ddd, id, 0, nullptr, &sel) != 0)
        return nullptr;
    return sel;
}

// The name of the current item of the setting, or empty.
std::u16string l_nowName(const uiMsgInfo* info, WORD id) {
    LPCWSTR name = uiDoc_GetNowSelectItemNameByDdmID(info, id);
    return name != nullptr ? std::u16string(name) : std::u16string();
}

} // namespace

// Finds the rectangle in two steps: option 1 of the picture setting yields an item, and the item
// refers to the record with the corners. The result is 1 only for a size-data record; on every
// other path rect keeps what the caller put in it.
int local_SetToolRect(Finfo* ddd, WORD pictureSetting, LONG left, LONG top, RECT* rect) {
    if (ddd == nullptr || rect == nullptr)
        return 0;
    WORD kind = 0;
    LPVOID item = nullptr;
    if (ddma_GetItemDataX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, pictureSetting, 1, &kind,
                          &item) != DDD_OK ||
        item == nullptr)
        return 0;
    WORD refKind = 0;
    LPVOID record = nullptr;
    const WORD read =
        ddma_GetRefDataX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, item, &refKind, &record);
    // The item is needed only to reach the record, so it is released before the result is tested
    // and the early return below need not do it.
    ddd_Free(&item, DDD_FREE_OWN_KIND);
    if (read != DDD_OK || record == nullptr)
        return 0;
    int result = 0;
    // The rectangle is held as the two corners of a size-data record.
    if (refKind == DDD_KIND_SIZEDATA) {
        const auto* corners = static_cast<const SizeData*>(record);
        // The corners count from the picture's own origin, and left and top move them to where the
        // picture lies. With left 20, a lower width of 5 and an upper width of 45, the rectangle
        // runs from 25 to 65.
        rect->left = left + corners->lower.width;
        rect->top = top + corners->lower.length;
        rect->right = left + corners->upper.width;
        rect->bottom = top + corners->upper.length;
        result = 1;
    }
    ddd_Free(&record, DDD_FREE_OWN_KIND);
    return result;
}

// Looks the loaded paper up among those the tray accepts and turns its feed and the orientation
// into a kind. The result tells whether the tray's record could be read, not whether the paper was
// found: an unknown paper still returns 1, with feed -1 handed on.
int local_TrayAblePaperOrient(const uiMsgInfo* info, Finfo* ddd, WORD tray, WORD paper, WORD orientation,
                              int* kind) {
    if (info == nullptr || ddd == nullptr || kind == nullptr)
        return 0;
    *kind = 1;
    WORD recordKind = 0;
    LPVOID record = nullptr;
    if (ddma_GetDataX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, kTrayRecords, &tray, &recordKind,
                      &record) != DDD_OK ||
        record == nullptr)
        return 0;
    int feed = -1;
    ID* accepted = nullptr;
    // Entries count from 1, and the first call that does not return DDD_OK ends the list.
    for (WORD n = 1; ddd_GetAcceptablePaperID(record, n, &accepted) == DDD_OK; ++n)
        if (accepted != nullptr && accepted->id == paper) {
            WORD value = 0;
            feed = ddd_GetAcceptableFeedID(record, n, &value) == DDD_OK ? int(value) : -1;
            break;
        }
    ddd_Free(&record, DDD_FREE_OWN_KIND);
    *kind = local_TrayOrientKind(feed, orientation,
                                 uiCom_CheckCapability(uiGetUiData(info->dialog), kCapSwappedFeed));
    return 1;
}

// Chooses one of three texts: the paper source's name for the manual feed, the first size entry
// for kind 1, or else size and orientation joined by a space, such as "A4 Portrait". On a 0 return
// the text is left unchanged.
int local_SetToolText(const uiMsgInfo* info, Finfo* ddd, WORD tray, std::u16string* text) {
    if (info == nullptr || text == nullptr)
        return 0;
    if (tray == kManualFeed) {
        const CdmSelectItemInfo* sel = l_selInfo(info, ddd, kPaperSource);
        const int item = sel != nullptr ? uiSelectItemOfValue(sel, kManualFeed, sel->valueType) : -1;
        if (item < 0 || sel->items[item].name == nullptr)
            return 0;
        *text = sel->items[item].name;
        return 1;
    }
    WORD sizeId = 0, orientationId = 0;
    DWORD size = 0, orientation = 0;
    if (!uiAdcDsp_GetTraySettingFuncId(tray, &sizeId, &orientationId, nullptr) ||
        !ddm_GetNumber(sizeId, info->devmode, info->printerData, &size) ||
        !ddm_GetNumber(orientationId, info->devmode, info->printerData, &orientation))
        return 0;
    int kind = 1;
    if (!local_TrayAblePaperOrient(info, ddd, tray, WORD(size), WORD(orientation), &kind))
        return 0;
    // Both lists must be obtainable, even though kind 1 goes on to use only the one with the
    // sizes.
    const CdmSelectItemInfo* sizes = l_selInfo(info, ddd, sizeId);
    if (sizes == nullptr || l_selInfo(info, ddd, orientationId) == nullptr)
        return 0;
    if (kind == 1) {
        if (sizes->count == 0 || sizes->items[0].name == nullptr)
            return 0;
        *text = sizes->items[0].name;
    } else {
        *text = l_nowName(info, sizeId) + u" " + l_nowName(info, orientationId);
    }
    return 1;
}

// Goes through the tray table and gives each tray in the block's mask its rectangle and text. The
// first failure ends the run with 0, and trays handled before it keep their new tips.
int uiSettooltoToolTip(const uiMsgInfo* info, HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    uiTrayToolTip* block = data != nullptr ? data->trayToolTip : nullptr;
    if (info == nullptr || block == nullptr || block->toolTip == nullptr || data->ddd == nullptr)
        return 0;
    RECT picture{};
    HWND control = GetDlgItem(dialog, kPrinterPicture);
    if (control == nullptr || !GetWindowRect(control, &picture))
        return 0;
    // GetWindowRect gives screen coordinates while the tools are placed in the dialog's, so both
    // corners are converted as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&picture), 2);
    for (const TrayToolTipRow* row = TrayToolTip_TrayInfo; row->tray != 0; ++row) {
        if ((block->trayMask & row->mask) == 0)
            continue;
        DWORD present = 0;
        if (!ddm_GetNumber(row->presenceSetting, info->devmode, info->printerData, &present))
            return 0;
        // A tray that is not present keeps this all-zero rectangle. Its tool then covers no area,
        // but its text is still made.
        RECT rect{};
        if (present != 0 &&
            !local_SetToolRect(data->ddd, row->pictureSetting, picture.left, picture.top, &rect))
            return 0;
        std::u16string text;
        if (!local_SetToolText(info, data->ddd, row->tray, &text))
            return 0;
        // A tip holds 127 characters.
        if (text.size() >= UI_TRAY_TIP_TEXT)
            text.resize(UI_TRAY_TIP_TEXT - 1);
        // The table counts texts from 1, the array from 0. The text is kept in the block, not in a
        // local, so it outlasts this call.
        WCHAR* slot = block->texts[row->text - 1];
        // copy writes no terminator, so the next line adds it; the cut above leaves room for it.
        text.copy(slot, text.size());
        slot[text.size()] = u'\0';
        uiTltp_NewToolRect(dialog, block->toolTip, row->tray, UI_TOOL_SUBCLASS, rect.left, rect.top,
                           rect.right, rect.bottom);
        uiTltp_UpdateText(dialog, block->toolTip, row->tray, UI_TOOL_SUBCLASS, slot);
    }
    return 1;
}
