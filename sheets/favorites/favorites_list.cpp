// The favorites list of a sheet: its items made from the stored favorites, the presets
// of the description, the maximum, and a favorite's record.
#include <string>
#include <vector>

#include "favorites/favorites.h"
#include "favorites/favorites_local.h"
#include "framework/ui_page_tables.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "setting_ids.h"

namespace {

// The text of preset entry n: its name before the carriage return.
std::u16string l_presetName(Finfo* ddd, WORD n) {
    GUIData* data = nullptr;
    WORD error = 0;
    // An entry that cannot be read gives an empty name, so the search in uiFav_GetPresetEntry goes
    // on to the next one.
    if (!cdddGetSelectItemData(ddd, DDMID_FAVORITEPRESETS, n, &data, &error))
        return {};
    LPWSTR text = nullptr;
    cdddGetSelectItemForDataTbl(data, nullptr, &text, nullptr, nullptr);
    // The text is copied before cdddSelectItemDataFree releases the data it was read from; the
    // pointer must not be used after that.
    std::u16string name = text != nullptr ? std::u16string(text) : std::u16string();
    cdddSelectItemDataFree(&data);
    // "Draft\rfast" becomes "Draft"; a text without a carriage return is kept whole.
    const size_t cr = name.find(u'\r');
    if (cr != std::u16string::npos)
        name.resize(cr);
    return name;
}

} // namespace

WORD uiFav_GetPresetEntryCount(Finfo* ddd) {
    if (ddd == nullptr)
        return 0;
    WORD count = 0;
    LPVOID record = nullptr;
    WORD error = 0;
    // A failed query counts as no presets, whatever it may have written to count.
    if (!cdddGetSelectItemInfo(ddd, DDMID_FAVORITEPRESETS, nullptr, &count, nullptr, &record, &error))
        count = 0;
    cdddSelectItemInfoFree(record);
    return count;
}

LONG uiFav_GetMaximum(Finfo* ddd) {
    // With 5 preset entries the maximum is 28; without presets it is 23.
    return LONG(uiFav_GetPresetEntryCount(ddd)) + UI_FAVORITE_EXTRA;
}

WORD uiFav_GetPresetEntry(Finfo* ddd, LPCWSTR name, DWORD flag) {
    const WORD count = uiFav_GetPresetEntryCount(ddd);
    if (flag == CU_FAVORITE_PRESET && name != nullptr)
        for (WORD n = 1; n < count; ++n)
            if (l_presetName(ddd, n) == name)
                return n;
    return count;
}

// NULL is accepted, so uiFav_LoadList can pass on the result of a failed uiFav_NewItem.
void uiFav_FreeItem(UserSelInfo* item) {
    if (item == nullptr)
        return;
    qdlib_MemFree(item->comment);
    qdlib_MemFree(item);
}

UserSelInfo* uiFav_NewItem(LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD number, WORD presetEntry) {
    auto* item = static_cast<UserSelInfo*>(qdlib_MemAlloc(sizeof(UserSelInfo)));
    if (item == nullptr)
        return nullptr;
    uiFav_CopyText(item->name, UI_FAVORITE_NAME, name);
    // A missing comment is stored as an empty string, so an item made here has a comment pointer.
    // If the copy fails the item is released again and no half-filled item gets out.
    item->comment = qdlib_WideDup(comment != nullptr ? comment : u"", UI_FAVORITE_COMMENT - 1);
    if (item->comment == nullptr) {
        qdlib_MemFree(item);
        return nullptr;
    }
    item->flag = flag;
    item->number = number;
    item->presetEntry = presetEntry;
    return item;
}

// The item still belongs to the list; uiFav_ClearList frees it, so a caller must not.
UserSelInfo* uiFav_GetItem(const uiData* data, DWORD position) {
    if (data == nullptr || data->userSelWorkArea == nullptr || data->userSelWorkArea->favorites == nullptr)
        return nullptr;
    return static_cast<UserSelInfo*>(
        uiComChainListGetDataByIndex(data->userSelWorkArea->favorites, position));
}

void uiFav_ClearList(uiUserSelWorkArea* area) {
    if (area == nullptr || area->favorites == nullptr)
        return;
    const int count = uiComChainListGetTblNum(area->favorites);
    // The items are freed while the list can still be walked, because its entries lead to them.
    // Nothing is taken out during the walk, so the indexes stay valid.
    for (int i = 0; i < count; ++i)
        uiFav_FreeItem(static_cast<UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i))));
    uiComChainListDestroy(&area->favorites);
}

BOOL uiFav_InsertItem(uiUserSelWorkArea* area, DWORD position, UserSelInfo* item) {
    if (area == nullptr || item == nullptr)
        return FALSE;
    // The list is created at the first insertion. On FALSE the item still belongs to the caller,
    // who has to free it.
    if (area->favorites == nullptr && (area->favorites = uiComChainListCreate()) == nullptr)
        return FALSE;
    const DWORD count = DWORD(uiComChainListGetTblNum(area->favorites));
    // Index 0 is the oldest entry: appending is adding, anything else takes a place.
    if (position >= count)
        return uiComChainListAdd(area->favorites, item->number, 0, item);
    return uiComChainListAddByIndex(area->favorites, position, item->number, 0, item);
}

int uiFav_LoadList(uiData* data, TVKDEVMODE* current) {
    if (data == nullptr || data->userSelWorkArea == nullptr || data->ddd == nullptr)
        return 0;
    uiUserSelWorkArea* area = data->userSelWorkArea;
    uiFav_ClearList(area);
    area->maximum = uiFav_GetMaximum(data->ddd);
    // The slots start as 0, which is also the end mark of the list. A completely full list has no
    // 0 and ends with the vector.
    std::vector<WORD> list(size_t(area->maximum), 0);
    if (!LoadCurrentUserUserInfo(data->printer, data->ddd, list.data(), WORD(area->maximum)))
        return 0;
    for (WORD number : list) {
        if (number == 0)
            break;
        WCHAR name[UI_FAVORITE_NAME] = {};
        WCHAR comment[UI_FAVORITE_COMMENT] = {};
        DWORD flag = CU_FAVORITE_USER;
        // A favorite that cannot be read is left out of the list.
        if (!LoadCurrentUserUserSel(data->printer, data->ddd, current, nullptr, number, nullptr, name,
                                    UI_FAVORITE_NAME, comment, UI_FAVORITE_COMMENT, &flag,
                                    WORD(area->maximum)))
            continue;
        UserSelInfo* item =
            uiFav_NewItem(name, comment, flag, number, uiFav_GetPresetEntry(data->ddd, name, flag));
        // DWORD(-1) lies past any count, so the item is appended and the stored order is kept. If
        // one item fails the whole list is dropped, so a caller does not take a partial list for a
        // full one.
        if (item == nullptr || !uiFav_InsertItem(area, DWORD(-1), item)) {
            uiFav_FreeItem(item);
            uiFav_ClearList(area);
            return 0;
        }
    }
    return 1;
}

int uiFav_LoadRecord(uiData* data, TVKDEVMODE* current, WORD number, TVKDEVMODE* record) {
    if (data == nullptr || data->ddd == nullptr || record == nullptr)
        return 0;
    // The maximum is worked out from the description and not taken from the work area, so a record
    // can be loaded before any list has been made.
    const LONG maximum = uiFav_GetMaximum(data->ddd);
    return LoadCurrentUserUserSel(data->printer, data->ddd, current, nullptr, number, record, nullptr, 0,
                                  nullptr, 0, nullptr, WORD(maximum))
               ? 1
               : 0;
}

void uiFav_CopyText(LPWSTR out, size_t capacity, LPCWSTR text) {
    if (out == nullptr || capacity == 0)
        return;
    size_t n = 0;
    // The capacity includes the terminator: with a capacity of 4, "Draft" is cut to "Dra". A NULL
    // text gives an empty string.
    for (; text != nullptr && text[n] != 0 && n + 1 < capacity; ++n)
        out[n] = text[n];
    out[n] = 0;
}

std::u16string uiFav_WindowText(HWND dialog, int id, int chars) {
    // One extra zeroed place holds the terminator, so chars counts text alone and a failed read
    // gives an empty string.
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    GetDlgItemTextW(dialog, id, text.data(), chars + 1);
    return text.data();
}

DWORD uiFav_AnsiBytes(LPCWSTR text) {
    if (text == nullptr || *text == 0)
        return 0;
    // The length -1 makes the count include the terminator, which is taken off again: "abc" gives
    // 4 and returns 3. A failed conversion returns 0, like an empty text.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return n > 0 ? DWORD(n - 1) : 0;
}

std::u16string uiFav_LoadString(HWND dialog, int id, int chars) {
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    LoadStringW(uiGetDlgHInst(dialog), UINT(id), text.data(), chars + 1);
    return text.data();
}

int uiFav_Message(HWND dialog, UINT style, int messageId, const std::u16string& a1, const std::u16string& a2,
                  const std::u16string& a3) {
    LPWSTR text = nullptr;
    // The 512 leaves room for the message's own words: inserts of 10 and 5 characters give a size
    // of 527. If formatting fails, the box is shown with the message id and without the inserts.
    const int size = int(a1.size() + a2.size() + a3.size()) + 512;
    if (!uiMakeMsg(nullptr, &text, size, UINT(messageId), a1.c_str(), a2.c_str(), a3.c_str()) ||
        text == nullptr)
        return uiMsgWindow(dialog, kFavCaption, nullptr, style, messageId, nullptr);
    const int answer = uiMsgWindow(dialog, kFavCaption, nullptr, style, UI_NONE, text);
    qdlib_MemFree(text);
    return answer;
}
