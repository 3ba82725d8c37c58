// The per-page tables of the property sheets: the keyed chain list and the four tables
// kept in it, and the making and freeing of a dialog's tables.
#include "framework/ui_page_tables.h"

#include <cstring>
#include <new>

#include "ddd/preconfig.h"
#include "helpers/ui_common.h"
#include "helpers/ui_units.h"
#include "settings/setting_fields.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "settings/typed_values.h"

namespace {

// The select method whose values come from the shared list of kind 2.
constexpr WORD kSelectMethodList2 = 2;

// The wildcard works on the search side only: passing UI_CHAIN_ANY_KEY accepts whatever key2 a
// node has. A node stored under UI_CHAIN_ANY_KEY is not a wildcard itself; a search with a
// specific key2 misses it.
bool l_keyMatches(const uiComChainNode* node, DWORD key1, ULONG_PTR key2) {
    return node->key1 == key1 && (key2 == UI_CHAIN_ANY_KEY || node->key2 == key2);
}

// Looks the list up through the window's own uiLParamTbl, so the display states belong to one
// dialog. A NULL result may be passed on as it is: the chain list searches treat a NULL list as
// one without a match.
uiComChainList* l_dspList(HWND window) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(window);
    return table != nullptr && table->lists != nullptr ? table->lists->dspState : nullptr;
}

uiComChainList* l_constList(HWND window) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(window);
    return table != nullptr && table->lists != nullptr ? table->lists->constInfo : nullptr;
}

// Unlike the display and constraint lists, this one hangs on drvUiDoc, which the pages of a sheet
// share. That is why its records carry a user count and the other two kinds do not.
uiComChainList* l_selList(HWND window) {
    uiData* data = uiGetUiData(window);
    return data != nullptr && data->drvUiDoc != nullptr ? data->drvUiDoc->selInfo : nullptr;
}

// Turns the handle into the integer form of key2, so that equal control ids in different windows
// stay separate entries.
ULONG_PTR l_windowKey(HWND window) {
    return reinterpret_cast<ULONG_PTR>(window);
}

// Frees the state and its entry array, but not the chain node that points to it. Callers take the
// node out of the list first, or call this when the node was never added.
void l_freeDspState(uiCtlDspDataState* state) {
    if (state == nullptr)
        return;
    delete[] state->entries;
    delete state;
}

// Also accepts a half-made record, as uiTabConstInfoMake leaves it when a step fails. The item
// array goes first because uiFreeItemConst needs the record's itemNum to walk it.
void l_freeConstInfo(uiTabConstInfo* record) {
    if (record == nullptr)
        return;
    uiFreeItemConst(record);
    const_FreeConstData(record->funcConst);
    delete record;
}

// The paper-size unit of the window's sheet, as the item lists take it.
CdmPaperUnit l_paperUnit(HWND window) {
    // Zeros stand for an unknown unit: they are returned both when the window has no uiData and
    // when uiCom_GetPaperSizeUnit fails.
    CdmPaperUnit unit{0, 0};
    uiData* data = uiGetUiData(window);
    if (data == nullptr)
        return unit;
    const uiUnitData unitData{data->ddd, data->defaultUnit};
    WORD pair[2] = {0, 0};
    if (uiCom_GetPaperSizeUnit(&unitData, pair)) {
        unit.inch = pair[0];
        unit.oneDigit = pair[1];
    }
    return unit;
}

// The select information of the setting made from the description: NULL with *none TRUE
// when the setting has none.
CdmSelectItemInfo* l_makeSelInfo(HWND window, HINSTANCE module, Finfo* ddd, WORD settingId, DWORD callerCount,
                                 LPCWSTR* callerList, bool* none) {
    *none = false;
    uiData* data = uiGetUiData(window);
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(window);
    if (data == nullptr || table == nullptr)
        return nullptr;
    const CdmPaperUnit unit = l_paperUnit(window);
    // The items are built against the table's current devmode and printer data, so the result
    // reflects the settings at the time of the call. uiSelectinfoReMake exists to build them again
    // later.
    CdmSelectItemInfo* info =
        cdmCreateSelectItemInfo(data->printer, ddd, settingId, module, callerCount, callerList,
                                table->current.devmode, table->current.printerData, &unit);
    if (info != nullptr)
        return info;
    // Settings outside the default lists, and those without an option record in the
    // description (free texts, numbers), have no select information.
    if (cdmSerchDmDataFuncTbl(settingId) == nullptr) {
        *none = true;
        return nullptr;
    }
    LPVOID record = nullptr;
    WORD error = 0;
    // The record is fetched only to learn whether the description has one, and is released at
    // once. If it exists, the creation above failed for another reason and *none stays false. If
    // it does not, the setting has no select information, unless the lookup itself ran out of
    // memory, which counts as a failure.
    if (cdddGetSelectItemInfo(ddd, settingId, nullptr, nullptr, nullptr, &record, &error))
        cdddSelectItemInfoFree(record);
    else if (error != CDDD_ERR_MEMORY)
        *none = true;
    return nullptr;
}

} // namespace

// ---- Keyed chain list ---------------------------------------------------------------------

uiComChainList* uiComChainListCreate() {
    return new (std::nothrow) uiComChainList{0, nullptr};
}

// Puts the entry at the front, so a search meets the newest entry first. Duplicate keys are not
// refused here; the table makers search before they add. NULL data is refused, which lets
// uiComChainListSearch use NULL for "not found". On FALSE the caller still owns data.
BOOL uiComChainListAdd(uiComChainList* list, DWORD key1, ULONG_PTR key2, LPVOID data) {
    if (list == nullptr || data == nullptr)
        return FALSE;
    auto* node = new (std::nothrow) uiComChainNode{key1, key2, list->first, data};
    if (node == nullptr)
        return FALSE;
    list->first = node;
    ++list->num;
    return TRUE;
}

// Besides the match it reports the node before it, which a singly linked list needs for unlinking.
// *previous is NULL both when nothing matches and when the match is the first node, so the return
// value has to be checked first.
uiComChainNode* uiComChainListSearchForChainList(const uiComChainList* list, DWORD key1, ULONG_PTR key2,
                                                 uiComChainNode** previous) {
    if (previous != nullptr)
        *previous = nullptr;
    if (list == nullptr)
        return nullptr;
    uiComChainNode* before = nullptr;
    for (uiComChainNode* node = list->first; node != nullptr; before = node, node = node->next) {
        if (l_keyMatches(node, key1, key2)) {
            if (previous != nullptr)
                *previous = before;
            return node;
        }
    }
    return nullptr;
}

LPVOID uiComChainListSearch(const uiComChainList* list, DWORD key1, ULONG_PTR key2) {
    uiComChainNode* node = uiComChainListSearchForChainList(list, key1, key2, nullptr);
    return node != nullptr ? node->data : nullptr;
}

// Removes the first match only and frees the node, not the data it points to. A caller that owns
// the data must fetch the pointer before this call, since the list no longer leads to it
// afterwards.
BOOL uiComChainListDelete(uiComChainList* list, DWORD key1, ULONG_PTR key2) {
    uiComChainNode* previous = nullptr;
    uiComChainNode* node = uiComChainListSearchForChainList(list, key1, key2, &previous);
    if (node == nullptr)
        return FALSE;
    (previous != nullptr ? previous->next : list->first) = node->next;
    --list->num;
    delete node;
    return TRUE;
}

// Frees the nodes and the list head, then clears the caller's pointer. The data of entries still
// in the list is not freed, so the records have to be released before the list goes.
BOOL uiComChainListDestroy(uiComChainList** list) {
    if (list == nullptr || *list == nullptr)
        return FALSE;
    for (uiComChainNode* node = (*list)->first; node != nullptr;) {
        // The link is read before the node is deleted, because it lives inside that node.
        uiComChainNode* next = node->next;
        delete node;
        node = next;
    }
    delete *list;
    *list = nullptr;
    return TRUE;
}

// Tells a missing list (-1) from an empty one (0).
int uiComChainListGetTblNum(const uiComChainList* list) {
    return list != nullptr ? int(list->num) : -1;
}

// Starts a walk from the newest entry to the oldest. The cursor stays on the node whose data was
// returned and is the argument for uiComChainListSeqSearchNext.
LPVOID uiComChainListSeqSearchStart(const uiComChainList* list, uiComChainNode** cursor) {
    if (cursor != nullptr)
        *cursor = nullptr;
    if (list == nullptr || list->first == nullptr)
        return nullptr;
    if (cursor != nullptr)
        *cursor = list->first;
    return list->first->data;
}

// Returns the data of the node after the cursor and hands that node out as the new cursor. The
// cursor is passed by value, so the same variable can serve for both arguments. Its node must
// still exist: deleting the current entry during the walk leaves the cursor dangling.
LPVOID uiComChainListSeqSearchNext(uiComChainNode* cursor, uiComChainNode** next) {
    if (next != nullptr)
        *next = nullptr;
    if (cursor == nullptr || cursor->next == nullptr)
        return nullptr;
    if (next != nullptr)
        *next = cursor->next;
    return cursor->next->data;
}

namespace {

// The node at an index counted from the oldest entry, and the node before it (newer).
uiComChainNode* l_nodeByIndex(const uiComChainList* list, DWORD index, uiComChainNode** previous) {
    *previous = nullptr;
    // Also protects the subtraction below: with num 0 or an index past the end, the unsigned step
    // count would wrap round.
    if (list == nullptr || index >= list->num)
        return nullptr;
    uiComChainNode* node = list->first;
    // The front node is the newest, so the index is turned round. With three entries, index 2
    // takes 3 - 1 - 2 = 0 steps and gives the front node, while index 0 takes 2 steps and gives
    // the last node, the oldest.
    for (DWORD steps = list->num - 1 - index; steps > 0; --steps) {
        *previous = node;
        node = node->next;
    }
    return node;
}

} // namespace

LPVOID uiComChainListGetDataByIndex(const uiComChainList* list, DWORD index) {
    uiComChainNode* previous = nullptr;
    uiComChainNode* node = l_nodeByIndex(list, index, &previous);
    return node != nullptr ? node->data : nullptr;
}

// Entries newer than the removed one move down by one index, so a loop that deletes by rising
// index would skip entries. As with deletion by key, the data stays with the caller.
BOOL uiComChainListDeleteByIndex(uiComChainList* list, DWORD index) {
    uiComChainNode* previous = nullptr;
    uiComChainNode* node = l_nodeByIndex(list, index, &previous);
    if (node == nullptr)
        return FALSE;
    (previous != nullptr ? previous->next : list->first) = node->next;
    --list->num;
    delete node;
    return TRUE;
}

// Needs an entry at the index already, so it cannot append at index num or fill an empty list;
// uiComChainListAdd does that. With A, B, C at indexes 0, 1, 2, adding X at 1 changes the walk
// from C, B, A to C, B, X, A: X now has index 1, B has 2 and C has 3.
BOOL uiComChainListAddByIndex(uiComChainList* list, DWORD index, DWORD key1, ULONG_PTR key2, LPVOID data) {
    uiComChainNode* previous = nullptr;
    uiComChainNode* old = l_nodeByIndex(list, index, &previous);
    if (old == nullptr || data == nullptr)
        return FALSE;
    // The new entry takes the old one's index: it goes right after it in the walk from
    // the front, which is one place newer.
    auto* node = new (std::nothrow) uiComChainNode{key1, key2, old->next, data};
    if (node == nullptr)
        return FALSE;
    old->next = node;
    ++list->num;
    return TRUE;
}

// ---- Control display state ---------------------------------------------------------------

int uiTabCtlDspDataStateMakeTbl(HWND window, const UiIdTbl* row, uiComChainList* list) {
    if (row == nullptr || list == nullptr)
        return -1;
    if (uiComChainListSearch(list, DWORD(row->controlId), l_windowKey(window)) != nullptr)
        return 2;
    auto* state = new (std::nothrow) uiCtlDspDataState{DWORD(row->controlId), UI_DSPPOS_NONE, nullptr};
    if (state == nullptr)
        return -1;
    // A row without display infos gets a state whose entries stay NULL, which is why the readers
    // check entries as well as the state.
    if (row->dspInfoNum != 0) {
        state->entries = new (std::nothrow) uiCtlDspDataEntry[row->dspInfoNum]();
        if (state->entries == nullptr) {
            delete state;
            return -1;
        }
        // The entries run parallel to row->dspInfo: entry i holds the value of the setting
        // dspInfo[i].id. A selItemPos of -1 means that no item is selected yet.
        for (DWORD i = 0; i < row->dspInfoNum; ++i) {
            state->entries[i].selItemPos = -1;
            state->entries[i].dm.settingId = row->dspInfo[i].id;
        }
    }
    if (!uiComChainListAdd(list, DWORD(row->controlId), l_windowKey(window), state)) {
        l_freeDspState(state);
        return -1;
    }
    return 0;
}

// The pointer is looked up first, then the node is removed, then the state is freed. Once the node
// is gone, the state can no longer be reached through the list.
BOOL uiTabFreeCtlDspDataStateByAppointResId(HWND window, int controlId, uiComChainList* list) {
    auto* state =
        static_cast<uiCtlDspDataState*>(uiComChainListSearch(list, DWORD(controlId), l_windowKey(window)));
    if (state == nullptr)
        return FALSE;
    uiComChainListDelete(list, DWORD(controlId), l_windowKey(window));
    l_freeDspState(state);
    return TRUE;
}

uiCtlDspDataState* uiTabGetCtlDspDataState(HWND window, const UiIdTbl* row) {
    if (row == nullptr)
        return nullptr;
    return static_cast<uiCtlDspDataState*>(
        uiComChainListSearch(l_dspList(window), DWORD(row->controlId), l_windowKey(window)));
}

// A row with exactly one display info is at position 0 whatever its state says, even if no state
// was made. Other rows give the stored position, which starts as UI_DSPPOS_NONE, or -1 without a
// state. Callers therefore check the result against dspInfoNum before using it as an index.
int uiTabGetDspPos(HWND window, const UiIdTbl* row) {
    if (row != nullptr && row->dspInfoNum == 1)
        return 0;
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(window, row);
    return state != nullptr ? state->dspPos : -1;
}

BOOL uiTabSetDspPos(HWND window, const UiIdTbl* row, int position) {
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(window, row);
    // The state test comes first on purpose: a NULL row yields a NULL state, so row->dspInfoNum is
    // not read in that case. The accessors below rely on the same order.
    if (state == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return FALSE;
    state->dspPos = position;
    return TRUE;
}

int uiTabGetDspSelItemPosByAppointTblPos(HWND window, const UiIdTbl* row, int position) {
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(window, row);
    if (state == nullptr || state->entries == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return -1;
    return state->entries[position].selItemPos;
}

// A row that has no valid position yet ends in -1 through the range check of the called function.
int uiTabGetDspSelItemPosByShowPos(HWND window, const UiIdTbl* row) {
    return uiTabGetDspSelItemPosByAppointTblPos(window, row, uiTabGetDspPos(window, row));
}

const uiDspInfo* uiTab_GetNowDspInfo(HWND window, const UiIdTbl* row) {
    const int position = uiTabGetDspPos(window, row);
    // The row can be checked after the call above because uiTabGetDspPos copes with NULL itself.
    if (row == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return nullptr;
    return &row->dspInfo[position];
}

// Returns 0 when no display info is current.
WORD uiTab_GetNowFuncID(HWND window, const UiIdTbl* row) {
    const uiDspInfo* info = uiTab_GetNowDspInfo(window, row);
    return info != nullptr ? info->id : 0;
}

// The pointer leads into the entry array of the control's state, so it becomes invalid when that
// state is freed.
uiDmData* uiGetPosDmData(const uiMsgInfo* info, const UiIdTbl* row, int position) {
    if (info == nullptr)
        return nullptr;
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(info->dialog, row);
    if (state == nullptr || state->entries == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return nullptr;
    return &state->entries[position].dm;
}

uiDmData* uiGetNowDmData(HWND window, const UiIdTbl* row) {
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(window, row);
    const int position = uiTabGetDspPos(window, row);
    if (state == nullptr || state->entries == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return nullptr;
    return &state->entries[position].dm;
}

// Each output is optional. *value receives the address of the slot inside dm, not a copy: writing
// through it changes the stored data, and it lives no longer than dm.
BOOL uiGetDmDataValue(uiDmData* dm, LPWORD settingId, LPWORD type, LPDWORD size, LPVOID* value) {
    if (dm == nullptr)
        return FALSE;
    if (settingId != nullptr)
        *settingId = dm->settingId;
    if (type != nullptr)
        *type = dm->valueType;
    if (size != nullptr)
        *size = dm->size;
    if (value != nullptr)
        *value = &dm->value;
    return TRUE;
}

WORD uiGetDmDataType(const uiDmData* dm) {
    return dm != nullptr ? dm->valueType : 0;
}

LPVOID uiGetDmDevData(uiDmData* dm) {
    return dm != nullptr ? &dm->value : nullptr;
}

WORD uiGetDmDdmId(const uiDmData* dm) {
    return dm != nullptr ? dm->settingId : 0;
}

// ---- Select information ---------------------------------------------------------------

int uiTabSelInfoMakeTbl(HWND window, HINSTANCE module, Finfo* ddd, WORD settingId, DWORD callerCount,
                        LPCWSTR* callerList, CdmSelectItemInfo** selInfo) {
    if (selInfo != nullptr)
        *selInfo = nullptr;
    uiComChainList* list = l_selList(window);
    if (list == nullptr || ddd == nullptr)
        return -1;
    // A setting another page or row already uses is shared, not built again. The caller's module
    // and item list have no effect in this case; the items are those of the first call.
    if (auto* shared = static_cast<uiSelInfoTbl*>(uiComChainListSearch(list, settingId, UI_CHAIN_ANY_KEY))) {
        ++shared->users;
        if (selInfo != nullptr)
            *selInfo = shared->selInfo;
        return 0;
    }
    bool none = false;
    CdmSelectItemInfo* info = l_makeSelInfo(window, module, ddd, settingId, callerCount, callerList, &none);
    if (info == nullptr)
        return none ? -2 : -1;
    auto* record = new (std::nothrow) uiSelInfoTbl{settingId, info, 1};
    // Until the add succeeds nothing else refers to record or info, so both are released here.
    // Deleting a NULL record is harmless.
    if (record == nullptr || !uiComChainListAdd(list, settingId, UI_CHAIN_ANY_KEY, record)) {
        delete record;
        cdmSelectInfoFree(info);
        return -1;
    }
    if (selInfo != nullptr)
        *selInfo = info;
    return 0;
}

// Gives back one use. With two users the first call only lowers the count to 1, and the second
// removes the node and frees the information. TRUE therefore does not mean that the information is
// gone.
BOOL uiTabFreeSelInfoByAppointDdmId(HWND window, WORD settingId) {
    uiComChainList* list = l_selList(window);
    auto* record = static_cast<uiSelInfoTbl*>(uiComChainListSearch(list, settingId, UI_CHAIN_ANY_KEY));
    if (record == nullptr)
        return FALSE;
    if (record->users > 1) {
        --record->users;
        return TRUE;
    }
    uiComChainListDelete(list, settingId, UI_CHAIN_ANY_KEY);
    cdmSelectInfoFree(record->selInfo);
    delete record;
    return TRUE;
}

uiSelInfoTbl* uiTabGetUiSelInfoTblPtr(HWND window, WORD settingId) {
    return static_cast<uiSelInfoTbl*>(uiComChainListSearch(l_selList(window), settingId, UI_CHAIN_ANY_KEY));
}

CdmSelectItemInfo* uiTabGetSelInfoTblPtr(const uiMsgInfo* info, WORD settingId) {
    if (info == nullptr)
        return nullptr;
    uiSelInfoTbl* record = uiTabGetUiSelInfoTblPtr(info->dialog, settingId);
    return record != nullptr ? record->selInfo : nullptr;
}

// Finds the information by the setting id of the display info at that position. NULL can also mean
// that the setting has no select information, since uiTabSelInfoMakeTbl adds no record for those.
CdmSelectItemInfo* uiGetPosSelInfo(HWND window, const UiIdTbl* row, int position) {
    if (row == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return nullptr;
    uiSelInfoTbl* record = uiTabGetUiSelInfoTblPtr(window, row->dspInfo[position].id);
    return record != nullptr ? record->selInfo : nullptr;
}

CdmSelectItemInfo* uiGetNowSelInfo(HWND window, const UiIdTbl* row) {
    return uiGetPosSelInfo(window, row, uiTabGetDspPos(window, row));
}

LPWSTR uiGetPosFuncName(HWND window, const UiIdTbl* row, int position) {
    return cdmGetSelectFuncName(uiGetPosSelInfo(window, row, position));
}

// Returns the index of the first item equal to the value, or -1. The value argument is the address
// of a slot, also for strings, where the slot contains the text pointer.
int uiSelectSearchSelPos(const CdmSelectItemInfo* selInfo, LPCVOID value, WORD valueType) {
    if (selInfo == nullptr || value == nullptr || selInfo->items == nullptr)
        return -1;
    // A string travels as the pointer in its slot: the texts are compared, not the slots.
    const bool text = valueType == DDM_TYPE_STRING;
    LPCVOID wanted = text ? *static_cast<const LPCWSTR*>(value) : value;
    for (DWORD i = 0; i < selInfo->count; ++i) {
        // Both sides must have the same form for cdmCompare: the text pointers themselves for
        // strings, the addresses of the slots for other types.
        LPCVOID item = text ? reinterpret_cast<LPCVOID>(selInfo->items[i].value) : &selInfo->items[i].value;
        if (cdmCompare(valueType, item, wanted) == 0)
            return int(i);
    }
    return -1;
}

// Reads the setting's present value from the devmode and printer data of info and finds the item
// that matches it. *item points into the shared select information, so it must not be freed by the
// caller and is invalid after uiSelectinfoReMake for that setting.
BOOL uiDoc_GetNowSelectItemByDdmID(const uiMsgInfo* info, WORD settingId, CdmSelectItem** item) {
    if (item != nullptr)
        *item = nullptr;
    if (info == nullptr || item == nullptr)
        return FALSE;
    CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, settingId);
    // Missing information is made on demand. The new record remains in the sheet's list with a
    // user count of 1, so later calls find it there.
    if (selInfo == nullptr && uiTabSelInfoMakeTbl(info->dialog, uiGetDlgHInst(info->dialog), info->ddd,
                                                  settingId, 0, nullptr, &selInfo) != 0)
        return FALSE;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
    if (ddm_GetValue(settingId, info->devmode, info->printerData, &type, &size, &value) != 0)
        return FALSE;
    const int position = uiSelectSearchSelPos(selInfo, &value, type);
    if (position < 0)
        return FALSE;
    *item = &selInfo->items[position];
    return TRUE;
}

LPWSTR uiDoc_GetNowSelectItemNameByDdmID(const uiMsgInfo* info, WORD settingId) {
    CdmSelectItem* item = nullptr;
    return uiDoc_GetNowSelectItemByDdmID(info, settingId, &item) ? item->name : nullptr;
}

// Gives the input limits of the setting the row currently shows. Rows of type 1 use fixed limits
// chosen by setting id; other rows derive them from the select information and its method.
BOOL uiGetMinMax(const uiMsgInfo* info, const UiIdTbl* row, LONG* minimum, LONG* maximum) {
    if (info == nullptr || row == nullptr || minimum == nullptr || maximum == nullptr)
        return FALSE;
    if (row->type == 1) {
        // Ids not listed here leave both outputs as the caller set them, so the caller should give
        // them values beforehand.
        switch (uiTab_GetNowFuncID(info->dialog, row)) {
            case 306:
                *minimum = 7;
                *maximum = 600;
                break;
            case 359:
                *minimum = 5;
                *maximum = 24;
                break;
            case 385:
                *minimum = 50;
                *maximum = 240;
                break;
            default:
                break;
        }
        return TRUE;
    }
    const CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    if (selInfo == nullptr)
        return FALSE;
    switch (selInfo->method) {
        // The limits are one-based item numbers: a list of 12 items gives 1 to 12.
        case kSelectMethodList2:
            *minimum = 1;
            *maximum = LONG(selInfo->count);
            return TRUE;
        case CDM_SELECT_METHOD_INPUT:
        case CDM_SELECT_METHOD_INPUT_RANGE: {
            // For the input methods the items are not choices: items[0] holds the lower limit and
            // items[1] the upper one, so fewer than two cannot give a range.
            if (selInfo->count < 2 || selInfo->items == nullptr)
                return FALSE;
            // Plain input converts the limits by the value type in the select information, while
            // the range method uses the fixed type 2 whatever valueType says.
            const WORD kind = selInfo->method == CDM_SELECT_METHOD_INPUT ? selInfo->valueType : 2;
            *minimum = cdmDmConvertINT(kind, &selInfo->items[0].value);
            *maximum = cdmDmConvertINT(kind, &selInfo->items[1].value);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Rebuilds the items after something they depend on has changed. Pointers obtained earlier to the
// select information or its items are invalid afterwards, and the item constraints start afresh,
// so actions set on single items have to be set again. The function constraint is kept.
BOOL uiSelectinfoReMake(HWND dialog, int dlgNo, WORD settingId) {
    uiData* data = uiGetUiData(dialog);
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    if (data == nullptr || table == nullptr || data->drvUiDoc == nullptr || dlgNo < 0 ||
        dlgNo >= UI_DLGNO_COUNT || data->drvUiDoc->controlInfo == nullptr ||
        data->drvUiDoc->controlInfo[dlgNo] == nullptr)
        return FALSE;
    uiSelInfoTbl* record = uiTabGetUiSelInfoTblPtr(dialog, settingId);
    if (record == nullptr)
        return FALSE;
    // The record stays in the sheet's list with its users: every page that shares it sees
    // the new items. Only its contents and this page's item constraints are made anew.
    cdmSelectInfoFree(record->selInfo);
    // Cleared at once so that the record does not keep a pointer to freed memory if the rebuild
    // below fails. After such a failure the record stays in the list with NULL information.
    record->selInfo = nullptr;
    uiTabConstInfo* constInfo = uiTabGetConstInfoByAppointDdmId(dialog, settingId);
    if (constInfo != nullptr)
        uiFreeItemConst(constInfo);
    bool none = false;
    // No caller list is passed, so items first built from one given to uiTabSelInfoMakeTbl are not
    // carried over.
    record->selInfo = l_makeSelInfo(dialog, uiGetDlgHInst(dialog), data->ddd, settingId, 0, nullptr, &none);
    if (record->selInfo == nullptr)
        return FALSE;
    // The constraint array must have one entry per item, and the new item count may differ from
    // the old one.
    if (constInfo != nullptr && !uiMakeItemConst(constInfo, record->selInfo->count))
        return FALSE;
    return TRUE;
}

// ---- Constraint information ------------------------------------------------------------

BOOL uiMakeItemConst(uiTabConstInfo* record, DWORD itemNum) {
    if (record == nullptr)
        return FALSE;
    uiFreeItemConst(record);
    if (itemNum == 0)
        return TRUE;
    record->itemConst = new (std::nothrow) ConstData*[itemNum]();
    if (record->itemConst == nullptr)
        return FALSE;
    // Set before the loop so that uiFreeItemConst can walk the array if an allocation fails
    // halfway. The entries not reached yet are NULL from the value-initialising new.
    record->itemNum = itemNum;
    for (DWORD i = 0; i < itemNum; ++i) {
        record->itemConst[i] = const_AllocConstData();
        if (record->itemConst[i] == nullptr) {
            uiFreeItemConst(record);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL uiFreeItemConst(uiTabConstInfo* record) {
    if (record == nullptr)
        return FALSE;
    if (record->itemConst != nullptr) {
        for (DWORD i = 0; i < record->itemNum; ++i)
            const_FreeConstData(record->itemConst[i]);
        delete[] record->itemConst;
    }
    // Resetting both fields keeps pointer and count in step and makes a second call harmless,
    // which uiMakeItemConst relies on when it frees before it allocates.
    record->itemConst = nullptr;
    record->itemNum = 0;
    return TRUE;
}

// Returns 0 when made, 2 when the window already has a record for the setting and -1 on failure.
// There is no user count: two rows of one dialog with the same setting share one record, and the
// first free removes it.
int uiTabConstInfoMake(HWND window, WORD settingId, DWORD itemNum) {
    uiComChainList* list = l_constList(window);
    if (list == nullptr)
        return -1;
    if (uiComChainListSearch(list, settingId, UI_CHAIN_ANY_KEY) != nullptr)
        return 2;
    auto* record = new (std::nothrow) uiTabConstInfo{settingId, 0, const_AllocConstData(), nullptr};
    if (record == nullptr)
        return -1;
    // The order matters: the add comes last, so a record that fails at any step is not yet in the
    // list and can be freed directly.
    if (record->funcConst == nullptr || !uiMakeItemConst(record, itemNum) ||
        !uiComChainListAdd(list, settingId, UI_CHAIN_ANY_KEY, record)) {
        l_freeConstInfo(record);
        return -1;
    }
    return 0;
}

// The node is found by setting id and the record is freed by pointer, so the record passed must be
// the one the list holds for that setting.
BOOL uiTabFreeConstInfo(WORD settingId, uiComChainList* list, uiTabConstInfo* record) {
    if (record == nullptr)
        return FALSE;
    uiComChainListDelete(list, settingId, UI_CHAIN_ANY_KEY);
    l_freeConstInfo(record);
    return TRUE;
}

BOOL uiTabFreeConstInfoByAppointDdmId(WORD settingId, uiComChainList* list) {
    return uiTabFreeConstInfo(
        settingId, list,
        static_cast<uiTabConstInfo*>(uiComChainListSearch(list, settingId, UI_CHAIN_ANY_KEY)));
}

uiTabConstInfo* uiTabGetConstInfoByAppointDdmId(HWND window, WORD settingId) {
    return static_cast<uiTabConstInfo*>(
        uiComChainListSearch(l_constList(window), settingId, UI_CHAIN_ANY_KEY));
}

ConstData* uiTabGetFuncConstTblForConstInfo(const uiTabConstInfo* record) {
    return record != nullptr ? record->funcConst : nullptr;
}

// The item index is the index in the select information, because uiMakeItemConst made one entry
// per item in the same order.
ConstData* uiTabGetSelItemConstTbl(const uiTabConstInfo* record, int item) {
    if (record == nullptr || record->itemConst == nullptr || item < 0 || DWORD(item) >= record->itemNum)
        return nullptr;
    return record->itemConst[item];
}

ConstData* uiTabGetFuncConstTbl(HWND window, WORD settingId) {
    return uiTabGetFuncConstTblForConstInfo(uiTabGetConstInfoByAppointDdmId(window, settingId));
}

ConstData* uiTabGetItemConstTbl(HWND window, WORD settingId, int item) {
    return uiTabGetSelItemConstTbl(uiTabGetConstInfoByAppointDdmId(window, settingId), item);
}

// The preconfiguration of the description overrides the constraint table. Its flags are tested in
// the order hide, dim, show, so a setting flagged both hide and show is hidden. In these cases
// *firstWord is not written; it is filled only from the table.
BOOL uiTabGetFuncConstAction(HWND window, WORD settingId, LPWORD action, LPWORD firstWord) {
    if (action == nullptr)
        return FALSE;
    Finfo* ddd = uiGetCFileInfoByHDlg(window);
    WORD flags = 0;
    if (ddd != nullptr && ddd->preConfig != nullptr &&
        PreConfig_GetPropertyFlg(settingId, ddd->preConfig, &flags)) {
        if (flags & PRECONFIG_FLAG_HIDE) {
            *action = CNST_ACTION_HIDE;
            return TRUE;
        }
        if (flags & PRECONFIG_FLAG_DIMOUT) {
            *action = CNST_ACTION_DIM;
            return TRUE;
        }
        // The show flag does more than nothing: it returns before the table is read, so a
        // constraint that would hide or dim the setting has no effect.
        if (flags & PRECONFIG_FLAG_SHOW) {
            *action = CNST_ACTION_NONE;
            return TRUE;
        }
    }
    const ConstData* data = uiTabGetFuncConstTbl(window, settingId);
    if (data == nullptr)
        return FALSE;
    *action = data->action;
    if (firstWord != nullptr)
        *firstWord = data->detail;
    return TRUE;
}

// Writes the table only. For a setting with a preconfiguration flag, uiTabGetFuncConstAction still
// reports the flag's action afterwards.
BOOL uiTabSetFuncConstAction(HWND window, WORD settingId, WORD action) {
    ConstData* data = uiTabGetFuncConstTbl(window, settingId);
    if (data == nullptr)
        return FALSE;
    data->action = action;
    return TRUE;
}

// Reads the item table alone; the preconfiguration flags apply to whole settings and are not
// consulted here.
BOOL uiTabGetItemConstAction(HWND window, WORD settingId, int item, LPWORD action, LPWORD firstWord) {
    const ConstData* data = uiTabGetItemConstTbl(window, settingId, item);
    if (data == nullptr || action == nullptr)
        return FALSE;
    *action = data->action;
    if (firstWord != nullptr)
        *firstWord = data->detail;
    return TRUE;
}

BOOL uiTabSetConstInfoByAppointDdmId(HWND window, WORD settingId, int item, WORD action) {
    ConstData* data = uiTabGetItemConstTbl(window, settingId, item);
    if (data == nullptr)
        return FALSE;
    data->action = action;
    return TRUE;
}

BOOL uiGetNowFuncConst(HWND window, const UiIdTbl* row, LPWORD action, LPWORD firstWord) {
    const uiDspInfo* shown = uiTab_GetNowDspInfo(window, row);
    if (shown == nullptr)
        return FALSE;
    return uiTabGetFuncConstAction(window, shown->id, action, firstWord);
}

// Hands out the word list of the constraint record itself, without copying it, so the caller must
// not free it. The outputs are written only on success.
BOOL uiTab_GetCnstRelationID(HWND window, const UiIdTbl* row, LPWORD* ids, LPWORD count) {
    const uiDspInfo* shown = uiTab_GetNowDspInfo(window, row);
    ConstData* data = shown != nullptr ? uiTabGetFuncConstTbl(window, shown->id) : nullptr;
    if (data == nullptr || ids == nullptr || count == nullptr)
        return FALSE;
    *ids = data->related.words;
    *count = data->related.count;
    return TRUE;
}

// ---- Keep data -----------------------------------------------------------------------------

uiComChainList* uiTabSearchCtlKeepDataHandlePtr(int kind, HWND window) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(window);
    if (table == nullptr || kind < 0 || kind >= UI_KEEP_KINDS)
        return nullptr;
    return table->keepData[kind];
}

uiCtlKeepData* uiTabSearchCtlKeepData(uiComChainList* list, int /*kind*/, DWORD id, HWND keyWindow) {
    return static_cast<uiCtlKeepData*>(uiComChainListSearch(list, id, l_windowKey(keyWindow)));
}

// Returns 0 when added, 2 when the key is already in use and -1 on failure. On 2 the old data
// stays; to replace it, delete the entry first. The window argument selects the table, while
// keyWindow is only part of the key.
int uiTabAddCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow, LPVOID data) {
    uiComChainList* list = uiTabSearchCtlKeepDataHandlePtr(kind, window);
    if (list == nullptr)
        return -1;
    if (uiTabSearchCtlKeepData(list, kind, id, keyWindow) != nullptr)
        return 2;
    auto* record = new (std::nothrow) uiCtlKeepData{id, data};
    if (record == nullptr || !uiComChainListAdd(list, id, l_windowKey(keyWindow), record)) {
        delete record;
        return -1;
    }
    return 0;
}

// NULL means either that there is no entry or that NULL was stored, because uiTabAddCtlKeepDataX
// accepts NULL data.
LPVOID uiTabGetCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow) {
    uiCtlKeepData* record =
        uiTabSearchCtlKeepData(uiTabSearchCtlKeepDataHandlePtr(kind, window), kind, id, keyWindow);
    return record != nullptr ? record->data : nullptr;
}

// Frees the record but not the data pointer in it, which remains the caller's. Fetch it with
// uiTabGetCtlKeepDataX first if it has to be released.
BOOL uiTabDelCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow) {
    uiComChainList* list = uiTabSearchCtlKeepDataHandlePtr(kind, window);
    uiCtlKeepData* record = uiTabSearchCtlKeepData(list, kind, id, keyWindow);
    if (record == nullptr)
        return FALSE;
    uiComChainListDelete(list, id, l_windowKey(keyWindow));
    delete record;
    return TRUE;
}

// ---- A dialog's tables ---------------------------------------------------------------------

namespace {

// Frees what the display infos [0, taken) of a row hold in the window's tables.
void l_freeRowTables(HWND window, const UiIdTbl& row, DWORD taken) {
    uiTabFreeCtlDspDataStateByAppointResId(window, row.controlId, l_dspList(window));
    // Settings that never got select information or a constraint record are simply not found, so
    // they need no special case here.
    for (DWORD d = 0; d < taken && d < row.dspInfoNum; ++d) {
        uiTabFreeSelInfoByAppointDdmId(window, row.dspInfo[d].id);
        uiTabFreeConstInfoByAppointDdmId(row.dspInfo[d].id, l_constList(window));
    }
}

} // namespace

// Makes the display state of each row, then the select information and constraint record of each
// of its display infos. It is all or nothing: on FALSE, what was made is given back. The dialog's
// lists and the sheet's select list must exist beforehand.
BOOL uiTabMakeAllDataTbl(HWND window, uiMsgInfo* /*info*/, uiLParamTbl* table, const UiIdTbl* rows,
                         DWORD count) {
    HINSTANCE module = uiGetDlgHInst(window);
    Finfo* ddd = uiGetCFileInfoByHDlg(window);
    if (ddd == nullptr || module == nullptr || table == nullptr || table->lists == nullptr ||
        table->lists->dspState == nullptr || table->lists->constInfo == nullptr ||
        l_selList(window) == nullptr)
        return FALSE;
    for (DWORD r = 0; r < count; ++r) {
        const UiIdTbl& row = rows[r];
        // An existing state (2) passes as well as a new one (0).
        bool ok = uiTabCtlDspDataStateMakeTbl(window, &row, table->lists->dspState) >= 0;
        DWORD taken = 0;
        for (; ok && taken < row.dspInfoNum; ++taken) {
            const WORD id = row.dspInfo[taken].id;
            CdmSelectItemInfo* selInfo = nullptr;
            const int made = uiTabSelInfoMakeTbl(window, module, ddd, id, 0, nullptr, &selInfo);
            // A setting without select information is no error. It gets no constraint record
            // either, and the loop still counts it in taken.
            if (made == -2)
                continue;
            // Here taken is not raised, because the failed call added no user. Raising it would
            // make the cleanup give back a use that belongs to another page.
            if (made != 0) {
                ok = false;
                break;
            }
            // The item count of the select information fixes the size of the constraint array, so
            // the select information has to come first. A result of 2, when another row has the
            // same setting, is accepted.
            if (uiTabConstInfoMake(window, id, selInfo->count) < 0) {
                ++taken; // the select information was taken: it goes back too
                ok = false;
                break;
            }
        }
        if (!ok) {
            // What this dialog made so far goes, and nothing of another page's.
            l_freeRowTables(window, row, taken);
            for (DWORD done = 0; done < r; ++done)
                l_freeRowTables(window, rows[done], rows[done].dspInfoNum);
            return FALSE;
        }
    }
    return TRUE;
}

// Gives back what uiTabMakeAllDataTbl took, so it needs the same rows. The lists are found through
// the dialog window, so this must run while the window's table is still attached and its lists
// exist. The lists themselves are left in place, and select information that other pages use only
// loses this dialog's uses.
BOOL uiTabFreeAllDataTbl(uiMsgInfo* info, const UiIdTbl* rows, DWORD count) {
    if (info == nullptr || rows == nullptr)
        return TRUE;
    for (DWORD r = 0; r < count; ++r)
        l_freeRowTables(info->dialog, rows[r], rows[r].dspInfoNum);
    return TRUE;
}
