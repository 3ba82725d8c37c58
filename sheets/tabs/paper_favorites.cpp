// The favorites line of the Paper tab: the owner-drawn combo 1013 that lists the user's
// favorites and the description's presets, applies the one chosen, marks the settings
// changed after any other change, and the add and edit buttons beside it.
//
// The favorites live in the current user's registry ("Favorite": "UserIndex",
// "SelPosition", "DriverVersion" and one key per favorite); the list is built once per
// sheet into the favorites work area and shown again at every activation.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/unit_texts.h"
#include "ddd/ddd_access.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "printer_data/current_user.h"
#include "printer_data/paper_margins.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/settings_merge.h"
#include "tabs/stamp_tab.h"
#include "tabs/paper_tab_internal.h"
#include "winapi/property_sheets.h"

namespace {

constexpr WORD kFavoritePresets = 36888;
// Room for favorites on top of the presets: with 5 preset entries the index list has space for 28
// numbers.
constexpr WORD kExtraFavorites = 23;
constexpr WORD kDeviceName = 1;
constexpr WORD kOrientation = 7;
constexpr WORD kDriverVersion = 258;
// The selected position lives twice, as this setting in the record and as a single byte in the
// registry. It counts lines from 0 and is not a favorite's number.
constexpr WORD kSelPosition = 442;
constexpr int kDefaultButton = 1090;
// A favorite's stored number, not its position; the default is looked up by it wherever it stands
// in the list.
constexpr WORD kDefaultFavorite = 1;
// With TTF_IDISHWND the tool is identified by the combo's window handle, so adding the tool and
// updating its text must use the same hwnd and uId.
constexpr UINT kToolFlags = TTF_IDISHWND | TTF_SUBCLASS;
constexpr char16_t kFavoriteKey[] = u"Favorite";
constexpr char16_t kSelPositionValue[] = u"SelPosition";
constexpr char16_t kDriverVersionValue[] = u"DriverVersion";
constexpr UINT kStringFavorite = 4714, kStringChanged = 4715, kStringUserConflict = 4718,
               kStringPresetConflict = 4719;
constexpr int kCaption = 265;
constexpr DWORD kDrawBytes = 32;
constexpr int kMessageChars = 1024;

// Lets every early return below release its record without a cleanup path of its own.
struct RecordDeleter {
    void operator()(TVKDEVMODE* record) const { dmDeleteTVKDEVMODE(record); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordDeleter>;

// The favorites item table of the owner draw: an icon in front of the text.
const UiLbCbTbl kFavoriteDraw = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_CONST_ICON, nullptr, nullptr, nullptr, nullptr};

// PSN_SETACTIVE is defined as an unsigned value that wraps below zero, hence the cast before it is
// compared with the signed code.
bool l_isSetActive(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY && lParam != 0 && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE);
}

// Brings the maximum into the range of a WORD: a missing area, zero or a negative value gives 0,
// and 70000 becomes 65535.
WORD l_capacity(const uiUserSelWorkArea* area) {
    return area != nullptr && area->maximum > 0 ? WORD(std::min<LONG>(area->maximum, 0xFFFF)) : 0;
}

// Counts from 0 and returns null for a negative position or a list not yet created. The list keeps
// ownership of the item.
UserSelInfo* l_item(const uiUserSelWorkArea* area, int position) {
    if (area == nullptr || area->favorites == nullptr || position < 0)
        return nullptr;
    return static_cast<UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(position)));
}

int l_itemCount(const uiUserSelWorkArea* area) {
    return area != nullptr && area->favorites != nullptr ? uiComChainListGetTblNum(area->favorites) : 0;
}

// Cuts the text to fit and ends it with a zero in every case; null counts as empty. Capacity 4
// turns "abcdef" into "abc". The capacity must be at least 1, since the closing zero is written
// regardless.
void l_copyText(LPWSTR out, size_t capacity, LPCWSTR text) {
    size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n + 1 < capacity; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// The comment of the work area and the combo's tool tip.
void l_setComment(HWND dialog, uiUserSelWorkArea* area, LPCWSTR comment) {
    // The buffer is filled even before the tool tip exists, because the later registration takes
    // its text from the same buffer.
    l_copyText(area->comment, UI_FAVORITE_COMMENT, comment);
    if (area->toolTip == nullptr)
        return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = kToolFlags;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, 1013));
    tool.lpszText = area->comment;
    SendMessageW(area->toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

BOOL l_savePosition(uiData* data, BYTE position) {
    return SaveCurrentUserData(data->printer, data->ddd, &position, 1, REG_BINARY, kFavoriteKey,
                               kSelPositionValue);
}

} // namespace

// ---- Presets of the description --------------------------------------------------------

WORD uiPap_PresetCount(Finfo* ddd) {
    // A null description or a failed query gives 0. The name search then has nothing to go through
    // and the capacity shrinks to the extra favorites alone.
    WORD count = 0;
    LPVOID record = nullptr;
    WORD error = 0;
    if (ddd == nullptr ||
        !cdddGetSelectItemInfo(ddd, kFavoritePresets, nullptr, &count, nullptr, &record, &error))
        count = 0;
    cdddSelectItemInfoFree(record);
    return count;
}

int uiPap_GetCurrentUserDDDSelNo(Finfo* ddd, LPCWSTR name, LPWORD entry) {
    if (ddd == nullptr || name == nullptr || entry == nullptr)
        return 0;
    const WORD count = uiPap_PresetCount(ddd);
    // Starts at 1, so entry 0 is never matched although the count includes it; a count of 1
    // therefore finds nothing.
    for (WORD n = 1; n < count; ++n) {
        GUIData* gui = nullptr;
        WORD error = 0;
        if (!cdddGetSelectItemData(ddd, kFavoritePresets, n, &gui, &error))
            continue;
        LPWSTR text = nullptr;
        // This text is not freed on its own here, so the comparison has to be finished before gui
        // is released.
        cdddGetSelectItemForDataTbl(gui, nullptr, &text, nullptr, nullptr);
        LPWSTR cut = nullptr;
        bool same = false;
        // The stored name is compared with the shortened form of the preset's text when there is
        // one, and with the full text when cut stays null.
        if (text != nullptr && uiLbCbCutStr(text, &cut))
            same = std::u16string_view(cut != nullptr ? cut : text) == std::u16string_view(name);
        qdlib_MemFree(cut);
        cdddSelectItemDataFree(&gui);
        // The entry is written only on a match, so a default the caller put there beforehand
        // survives a failed search.
        if (same) {
            *entry = n;
            return 1;
        }
    }
    return 0;
}

// ---- Initialisation ------------------------------------------------------------------------

int uiPap_VersionUpList(WORD* list, WORD capacity, BYTE* position, const uiPapFavoriteProbe* probe) {
    // Drops presets that are gone and moves the selected position along. Take {1, 5, 7, 9} with
    // position 2, which is favorite 7, and preset 5 gone: 1 is kept and shown becomes 1, then for
    // 5 the old position 2 lies behind shown and selected drops to 1. The list becomes {1, 7, 9},
    // where position 1 is again favorite 7.
    if (list == nullptr || position == nullptr || probe == nullptr || probe->probe == nullptr)
        return 0;
    std::vector<WORD> kept;
    int shown = 0; // position of the entry among the favorites the list shows
    BYTE selected = *position;
    const BYTE before = *position;
    bool moved = false;
    for (WORD i = 0; i < capacity && list[i] != 0; ++i) {
        int keep = 0;
        if (!probe->probe(probe->context, list[i], &keep))
            continue; // never shown: the positions after it stay
        if (keep) {
            kept.push_back(list[i]);
            ++shown;
            continue;
        }
        // A preset that is gone: the entries after it move up by one.
        if (!moved && int(before) == shown) {
            selected = 1;
            moved = true;
        } else if (!moved && int(before) > shown) {
            selected = BYTE(selected - 1);
        }
    }
    // Clearing the whole list first leaves zeros behind the kept numbers, and the first of them
    // ends the list. A list without gaps up to its capacity has no such zero, which is why readers
    // also check the capacity.
    std::fill(list, list + capacity, WORD(0));
    std::copy(kept.begin(), kept.end(), list);
    *position = selected;
    return 1;
}

namespace {

// Carries the caller's data through the untyped context pointer. It owns nothing and lives on the
// caller's stack while the list is being worked through.
struct ProbeContext {
    uiData* data;
    TVKDEVMODE* current;
    PrinterData* printerData;
    WORD capacity;
};

// The return value and keep answer different questions: 0 means the favorite cannot be loaded at
// all, and keep is then left alone. A loadable user favorite is always kept, a preset only while
// the description still has an entry of its name.
int l_probe(LPVOID context, WORD number, int* keep) {
    auto* c = static_cast<ProbeContext*>(context);
    WCHAR name[UI_FAVORITE_NAME] = {};
    DWORD flag = 0;
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (record == nullptr ||
        !LoadCurrentUserUserSel(c->data->printer, c->data->ddd, c->current, c->printerData, number,
                                record.get(), name, UI_FAVORITE_NAME, nullptr, 0, &flag, c->capacity))
        return 0;
    WORD entry = 0;
    *keep = flag == CU_FAVORITE_USER || uiPap_GetCurrentUserDDDSelNo(c->data->ddd, name, &entry);
    return 1;
}

} // namespace

int local_VersinUpCurrentUserUserInfo(HWND dialog, uiData* data, WORD* list, WORD capacity) {
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (data == nullptr || list == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
        return 0;
    DWORD position = 0;
    if (!ddm_GetNumber(kSelPosition, devmode, printerData, &position))
        return 0;
    // The work is done on a copy, so a failure further down leaves the caller's list as it was.
    std::vector<WORD> copy(list, list + capacity);
    BYTE selected = BYTE(position);
    ProbeContext context{data, devmode, printerData, capacity};
    const uiPapFavoriteProbe probe{&context, l_probe};
    if (!uiPap_VersionUpList(copy.data(), capacity, &selected, &probe))
        return 0;
    // The position is written only when it moved, first to the setting and then to the registry.
    // The new list is handed back only if both writes succeed.
    if (selected != BYTE(position) &&
        (!ddm_SetNumber(kSelPosition, devmode, printerData, selected) || !l_savePosition(data, selected)))
        return 0;
    std::copy(copy.begin(), copy.end(), list);
    return 1;
}

namespace {

// Steps 1 to 5 of the initialisation: the index list, the version-up, the presets, the
// stored position and the items.
int local_uiPapUserSelCombInitDialog(uiMsgInfo* info) {
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    if (area == nullptr || data->ddd == nullptr)
        return 0;
    const WORD presets = uiPap_PresetCount(data->ddd);
    // The capacity depends on the description: the preset entries, entry 0 included, plus the
    // fixed extra room. The same capacity is passed to every later load of a favorite.
    area->maximum = LONG(presets) + kExtraFavorites;
    const WORD capacity = l_capacity(area);
    std::vector<WORD> list(capacity, 0);
    bool build = false;
    // A list whose first number is 0 is treated like one that cannot be loaded, and both lead to a
    // fresh list below.
    if (LoadCurrentUserUserInfo(data->printer, data->ddd, list.data(), capacity) && list[0] != 0) {
        DWORD version = 0;
        WORD stored = 0;
        ddm_GetNumber(kDriverVersion, info->devmode, info->printerData, &version);
        // This load reports success with 0. On failure the stored version becomes 0, so any driver
        // version above 0 starts the version-up.
        if (LoadCurrentUserData(data->printer, data->ddd, &stored, sizeof stored, REG_BINARY, kFavoriteKey,
                                kDriverVersionValue) != 0)
            stored = 0;
        if (WORD(version) > stored)
            build = local_VersinUpCurrentUserUserInfo(info->dialog, data, list.data(), capacity) != 0;
    } else {
        // Starts over with an empty list and position 0 and lets the base selection be created for
        // it. A partly loaded list must not remain in the buffer.
        std::fill(list.begin(), list.end(), WORD(0));
        ddm_SetNumber(kSelPosition, info->devmode, info->printerData, 0);
        build = true;
    }
    // The version is stored only after the base selection has been created. If that or the
    // version-up fails, the old version stays in the registry and the next sheet tries again.
    if (build) {
        WORD deviceType = 0;
        DWORD size = DDM_SIZE_OF_TYPE;
        DDMSLOT device = 0;
        if (ddm_GetValue(kDeviceName, info->devmode, info->printerData, &deviceType, &size, &device) ==
                DDM_OK &&
            CreateCurrentUserBaseSel(data->printer, data->ddd, reinterpret_cast<LPCWSTR>(device), list.data(),
                                     capacity)) {
            DWORD version = 0;
            ddm_GetNumber(kDriverVersion, info->devmode, info->printerData, &version);
            const WORD v = WORD(version);
            SaveCurrentUserData(data->printer, data->ddd, &v, sizeof v, REG_BINARY, kFavoriteKey,
                                kDriverVersionValue);
        }
    }
    // The registry's position is read last and replaces the one in the record, so it also picks up
    // a position the version-up has just saved.
    BYTE position = 0;
    if (LoadCurrentUserData(data->printer, data->ddd, &position, 1, REG_BINARY, kFavoriteKey,
                            kSelPositionValue) == 0)
        ddm_SetNumber(kSelPosition, info->devmode, info->printerData, position);

    if (area->favorites == nullptr && (area->favorites = uiComChainListCreate()) == nullptr)
        return 0;
    // One record serves all the loads in the loop. Only the name, the comment and the flag are
    // kept; the settings are loaded again when a favorite is compared or chosen.
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (record == nullptr)
        return 0;
    for (WORD i = 0; i < capacity && list[i] != 0; ++i) {
        // The item and its comment are separate blocks. They belong to this loop until
        // uiComChainListAdd succeeds, so each exit before that frees both.
        auto* item = static_cast<UserSelInfo*>(qdlib_MemAlloc(sizeof(UserSelInfo)));
        auto* comment = static_cast<LPWSTR>(qdlib_MemAlloc(UI_FAVORITE_COMMENT * sizeof(WCHAR)));
        if (item == nullptr || comment == nullptr) {
            qdlib_MemFree(item);
            qdlib_MemFree(comment);
            return 0;
        }
        DWORD flag = 0;
        // A favorite that cannot be loaded is left out and the others move up, so a position
        // counts the loaded favorites and not the places in the index list.
        if (!LoadCurrentUserUserSel(data->printer, data->ddd, info->devmode, info->printerData, list[i],
                                    record.get(), item->name, UI_FAVORITE_NAME, comment, UI_FAVORITE_COMMENT,
                                    &flag, capacity)) {
            qdlib_MemFree(item);
            qdlib_MemFree(comment);
            continue;
        }
        item->comment = comment;
        item->flag = flag;
        item->number = list[i];
        // A user favorite keeps the preset count as its entry, one past the last preset: with 5
        // entries, numbered 0 to 4, it holds 5. A preset missing from the description ends the
        // initialisation, while the items already added stay in the list.
        WORD entry = presets;
        if (flag != CU_FAVORITE_USER && !uiPap_GetCurrentUserDDDSelNo(data->ddd, item->name, &entry)) {
            qdlib_MemFree(comment);
            qdlib_MemFree(item);
            return 0;
        }
        item->presetEntry = entry;
        if (!uiComChainListAdd(area->favorites, item->number, 0, item)) {
            qdlib_MemFree(comment);
            qdlib_MemFree(item);
            return 0;
        }
    }
    return 1;
}

// Selects the first favorite numbered 1; 0 without one.
int local_uiPapUserSelCombDefault(uiMsgInfo* info, uiUserSelWorkArea* area, DWORD modified) {
    HWND combo = GetDlgItem(info->dialog, 1013);
    for (int i = 0; i < l_itemCount(area); ++i) {
        const UserSelInfo* item = l_item(area, i);
        if (item == nullptr || item->number != kDefaultFavorite)
            continue;
        SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
        // This setting is what lasts. The caller has just emptied the combo, and after refilling
        // it selects the line from the position stored here.
        ddm_SetNumber(kSelPosition, info->devmode, info->printerData, DWORD(i));
        area->modified = modified;
        l_setComment(info->dialog, area, item->comment);
        return 1;
    }
    return 0;
}

// Refills the combo from the favorites list and settles whether the settings count as changed. It
// serves both activation and updates, and only an update looks at which control caused it.
int local_uiPapUserSelCombSetActive(uiMsgInfo* info, UINT message) {
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    HWND combo = GetDlgItem(info->dialog, 1013);
    if (area == nullptr || combo == nullptr)
        return 0;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // Once the settings are marked as changed, the costly comparison with the stored favorite
    // below is skipped.
    bool marked = area->modified != 0;
    if (message == UI_MSG_UPDATE) {
        const UiIdTbl* cause = uiGetUpDateIdTblPtr(info);
        const int causeId = cause != nullptr ? cause->controlId : UI_NONE;
        // A change from any control other than the combo and the default button marks the settings
        // as changed. An update from the combo itself leaves the mark as the selection handler set
        // it.
        if (causeId != 1013 && causeId != kDefaultButton) {
            area->modified = 1;
            marked = true;
        } else if (causeId == kDefaultButton && uiMsgInf_GetCtrRet(info) == 1) {
            // Only a default button that reports 1 goes back to favorite 1 and clears the mark.
            // The comparison below still runs and can set it again.
            local_uiPapUserSelCombDefault(info, area, 0);
            marked = false;
        }
    }
    DWORD position = 0;
    ddm_GetNumber(kSelPosition, info->devmode, info->printerData, &position);
    const int count = l_itemCount(area);
    // A position beyond the list falls back to the default favorite without touching the mark.
    // With 4 favorites the valid positions are 0 to 3, so 4 is replaced.
    if (int(position) >= count) {
        local_uiPapUserSelCombDefault(info, area, area->modified);
        ddm_GetNumber(kSelPosition, info->devmode, info->printerData, &position);
    }
    if (!marked) {
        const UserSelInfo* selected = l_item(area, int(position));
        // Compares the current settings with the favorite as stored, which catches changes made
        // before this page was shown. If the favorite cannot be loaded, the mark stays as it is.
        RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        if (selected != nullptr && record != nullptr &&
            LoadCurrentUserUserSel(data->printer, data->ddd, info->devmode, info->printerData,
                                   WORD(selected->number), record.get(), nullptr, 0, nullptr, 0, nullptr,
                                   l_capacity(area)) &&
            !ddm_CompFavoriteDevmode(record.get(), info->devmode, info->printerData))
            area->modified = 1;
    }
    for (int i = 0; i < count; ++i) {
        UserSelInfo* item = l_item(area, i);
        if (item == nullptr)
            continue;
        // Index -1 appends without sorting, so lines keep the order of the list. The stored
        // position depends on this, as it is used both as list index and as combo line. The item
        // pointer attached to the line is what selecting and drawing read back; the list still
        // owns it.
        const LRESULT line =
            SendMessageW(combo, CB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(item->name));
        if (line >= 0)
            SendMessageW(combo, CB_SETITEMDATA, WPARAM(line), reinterpret_cast<LPARAM>(item));
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(position), 0);
    if (const UserSelInfo* item = l_item(area, int(position)))
        l_setComment(info->dialog, area, item->comment);
    return 1;
}

// The per-paper margins the favorite keeps, into the user's margins.
bool l_applyMargins(uiData* data, WORD number, TVKDEVMODE* record) {
    // A favorite without margins of its own has nothing to apply and counts as success.
    if (GetCurrentUserUserSelPpMgnNum(data->printer, data->ddd, number) == 0)
        return true;
    // The orientation comes from the favorite's record, not from the sheet, whose settings have
    // not been replaced yet.
    DWORD orientation = 0;
    if (!ddm_GetNumber(kOrientation, record, nullptr, &orientation))
        return false;
    LPWSTR root = nullptr;
    if (ddd_GetRegistry(data->ddd->mainContext, DDD_REGISTRY_MACHINE, &root) != DDD_OK)
        return false;
    HKEY key = nullptr;
    bool ok = OpenCurrentUserUserSelPpMgn(data->printer, data->ddd, &key, number) != FALSE;
    for (DWORD i = 0; ok; ++i) {
        WCHAR name[CU_PPMGN_NAME_LENGTH] = {};
        DWORD margins[4] = {};
        if (!GetCurrentUserUserSelPpMgnbyIndex(data->printer, key, i, WORD(orientation), name, margins)) {
            DWORD type = 0;
            // The count value ends nothing: only the end of the values does.
            if (RegEnumValueW(key, i, name, nullptr, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            continue;
        }
        // The value's name starts with the paper number in decimal: "12" gives 1, then 1 * 10 + 2
        // = 12. Reading stops at the first character that is not a digit.
        DWORD paper = 0;
        for (LPCWSTR c = name; *c >= u'0' && *c <= u'9'; ++c)
            paper = paper * 10 + DWORD(*c - u'0');
        // Margins are stored paper by paper. A failure ends the loop and is reported, but papers
        // already written keep their new margins.
        ok = PpMgn_SetUiMargin(data->printer, data->ddd, paper, margins, root, WORD(orientation)) == PPMGN_OK;
    }
    if (key != nullptr)
        RegCloseKey(key);
    ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);
    return ok;
}

// The ids of every setting the page's rows show: the redisplay after a favorite.
LPWORD l_allIds(uiMsgInfo* info) {
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!uiGetControlTblPtrAndNum(info->dialog, info->dlgNo, &rows, &count))
        return nullptr;
    // An id shown by several rows, such as the buttons of a radio group, is taken once, in the
    // order of its first row. Null is returned when the page's table or the memory is missing.
    std::vector<WORD> ids;
    for (DWORD r = 0; r < count; ++r)
        for (DWORD d = 0; d < rows[r].dspInfoNum; ++d)
            if (std::find(ids.begin(), ids.end(), rows[r].dspInfo[d].id) == ids.end())
                ids.push_back(rows[r].dspInfo[d].id);
    LPWORD out = uiAllocChangedIds(DWORD(ids.size()));
    if (out != nullptr)
        std::copy(ids.begin(), ids.end(), out);
    return out;
}

} // namespace

// Applies the chosen favorite. Everything is prepared in a separate record, and the sheet's own
// record is overwritten only near the end, so a failure or a refusal before that leaves the
// sheet's settings alone.
int local_uiPapUserSelComSelChange(uiMsgInfo* info, const UiIdTbl* row) {
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    HWND combo = GetDlgItem(info->dialog, 1013);
    if (area == nullptr || combo == nullptr)
        return 0;
    area->modified = 0;
    const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selection < 0)
        return 0;
    const auto* item =
        reinterpret_cast<const UserSelInfo*>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selection), 0));
    // CB_GETITEMDATA reports an error as CB_ERR, which is -1 and not null, so both values have to
    // be ruled out before the pointer is used.
    if (item == nullptr || item == reinterpret_cast<const UserSelInfo*>(CB_ERR))
        return 0;
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    WCHAR name[UI_FAVORITE_NAME] = {};
    std::u16string comment(UI_FAVORITE_COMMENT, u'\0');
    DWORD flag = 0;
    const WORD number = WORD(item->number);
    if (record == nullptr ||
        !LoadCurrentUserUserSel(data->printer, data->ddd, info->devmode, info->printerData, number,
                                record.get(), name, UI_FAVORITE_NAME, comment.data(), UI_FAVORITE_COMMENT,
                                &flag, l_capacity(area)))
        return 0;
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT device = 0;
    // The favorite brings its own device name, which must not replace the sheet's when the whole
    // record is copied later. The current name is therefore written into the favorite's record
    // first.
    if (ddm_GetValue(kDeviceName, info->devmode, info->printerData, &type, &size, &device) != DDM_OK)
        return 0;
    // The size is in bytes and includes the closing zero: a name of 10 characters takes (10 + 1) *
    // 2 = 22 bytes. The slot holds the address of the string, so deviceName has to outlive the
    // call.
    std::u16string deviceName = reinterpret_cast<LPCWSTR>(device);
    DDMSLOT nameSlot = reinterpret_cast<DDMSLOT>(deviceName.c_str());
    if (ddm_SetValue(kDeviceName, record.get(), info->printerData, type,
                     DWORD((deviceName.size() + 1) * sizeof(WCHAR)), &nameSlot) != DDM_OK)
        return 0;
    // The margins go to the user's registry before the check asks anything: the
    // favorite's margins belong to the user's per-paper margins, not to the record.
    if (!l_applyMargins(data, number, record.get()))
        return 0;

    WORD unit[2] = {0, 0};
    uiCom_GetPaperSizeUnit(data, unit);
    uiAllConstCheckTexts* texts = nullptr;
    HINSTANCE module = uiGetDlgHInst(info->dialog);
    if (!uiComAllConstCheckCreate(module, data->printer, data->ddd, record.get(), nullptr, info->printerData,
                                  TRUE, UI_ALLCONST_CHECK_DEVMODE, TRUE, 0, unit, &texts))
        return 0;
    // No text means that the check found nothing to tell the user, and the favorite is applied
    // without a question.
    const LPCWSTR text = texts != nullptr ? texts->first : nullptr;
    if (text != nullptr) {
        WCHAR favorite[64] = {};
        LoadStringW(module, kStringFavorite, favorite, 64);
        LPWSTR message = nullptr;
        const bool user = flag == CU_FAVORITE_USER;
        if (user)
            uiMakeMsg(nullptr, &message, kMessageChars, kStringUserConflict, favorite, name, text, name);
        else
            uiMakeMsg(nullptr, &message, kMessageChars, kStringPresetConflict, favorite, name, text);
        // If the message could not be built the answer is 0, which matches neither button and ends
        // in the refusal below.
        const int answer = message != nullptr
                               ? uiMsgWindow(info->dialog, kCaption, nullptr,
                                             MB_OKCANCEL | (user ? MB_ICONINFORMATION : MB_ICONEXCLAMATION),
                                             UI_NONE, message)
                               : 0;
        qdlib_MemFree(message);
        // The conflict text belongs to texts, so it may be released only after the message has
        // been built from it.
        uiComAllConstCheckDestroy(&texts);
        // OK on a user favorite saves the checked record back into it, so the favorite and the
        // sheet agree and no mark is set. Cancel on a user favorite and OK on a preset both apply
        // the record but mark the settings as changed, since the stored favorite differs. Cancel
        // on a preset applies nothing.
        if (user && answer == IDOK) {
            if (!SaveCurrentUserUserSel(data->printer, data->ddd, number, record.get(), nullptr, nullptr,
                                        nullptr))
                return 0;
        } else if ((user && answer == IDCANCEL) || (!user && answer == IDOK)) {
            area->modified = 1;
        } else {
            return 0;
        }
    }
    uiComAllConstCheckDestroy(&texts);
    // The mark is remembered here and put back at the end, so that nothing in the copying and the
    // redisplay can override what was decided above.
    const DWORD modified = area->modified;
    dmCopyTVKDEVMODE(info->devmode, record.get(), TVKDEVMODE_KIND_FULL);
    // Only the setting in the record takes the new position here; the registry value is not
    // written by this function.
    ddm_SetNumber(kSelPosition, info->devmode, info->printerData, DWORD(selection));
    uiStampCheck(info->dialog, WM_COMMAND, 0, 0);
    l_setComment(info->dialog, area, comment.c_str());
    // A favorite can change any setting, so the update lists every id the page shows. The combo's
    // row is given as the cause, which keeps the redisplay from marking the settings as changed.
    uiSetUpDateMsgInfo(info, 1, l_allIds(info), row);
    area->modified = modified;
    return 1;
}

namespace {

// Draws a favorite: its preset's icon, its name with "(changed)" in front in the field
// while the settings differ from it, cut to 32 bytes of the code page.
INT_PTR local_uiUserSelCombOwnerDraw(uiMsgInfo* info, const DRAWITEMSTRUCT* draw, const UiIdTbl* row) {
    // An item number of -1 stands for an empty combo with no line to draw. Requests that only move
    // the focus are turned away too.
    if (draw == nullptr || int(draw->itemID) < 0 || !(draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        return 0;
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    const auto* item = reinterpret_cast<const UserSelInfo*>(draw->itemData);
    if (area == nullptr || item == nullptr)
        return 0;
    HINSTANCE module = uiGetDlgHInst(info->dialog);
    HICON icon = nullptr;
    HPALETTE palette = nullptr;
    GUIData* gui = nullptr;
    WORD error = 0;
    // The picture data is reached through gui, so the icon has to be created before gui is
    // released. Without a picture the icon stays null and the line is drawn with that.
    if (cdddGetSelectItemData(data->ddd, kFavoritePresets, item->presetEntry, &gui, &error)) {
        IconRawData* raw = nullptr;
        cdddGetSelectItemForDataTbl(gui, nullptr, nullptr, nullptr, &raw);
        if (raw != nullptr && raw->picture != nullptr && raw->size != 0)
            cdmCreateSelectItemIcon(module, raw->picture, &icon, &palette);
        cdddSelectItemDataFree(&gui);
    }
    std::u16string text;
    HWND combo = draw->hwndItem != nullptr ? draw->hwndItem : GetDlgItem(info->dialog, 1013);
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, draw->itemID, 0);
    // The buffer has room for the closing zero. An error gives a negative length and leaves an
    // empty line.
    std::u16string line(length > 0 ? size_t(length) + 1 : 1, u'\0');
    if (length > 0)
        SendMessageW(combo, CB_GETLBTEXT, draw->itemID, reinterpret_cast<LPARAM>(line.data()));
    // CB_GETLBTEXTLEN may report more than the real length, so the line is trimmed to its first
    // zero before it is appended.
    line.resize(std::char_traits<char16_t>::length(line.c_str()));
    // ODS_COMBOBOXEDIT is set for the field of the closed combo, so the lines of the open list
    // never carry the prefix.
    if ((draw->itemState & ODS_COMBOBOXEDIT) && area->modified) {
        WCHAR changed[64] = {};
        LoadStringW(module, kStringChanged, changed, 64);
        text = changed;
    }
    text += line;
    text.push_back(u'\0');
    uiCom_CutString(kDrawBytes, text.data());
    const BOOL drawn = Lcbx_OwnerDrawItem(info, row, &kFavoriteDraw, draw, TRUE, nullptr, text.c_str(),
                                          reinterpret_cast<ULONG_PTR>(icon));
    // The icon and the palette are made anew for each drawing, so they must be destroyed here or
    // every redraw would use up more handles.
    if (icon != nullptr)
        DestroyIcon(icon);
    if (palette != nullptr)
        DeleteObject(palette);
    return drawn;
}

// Registers the combo once with the page's tool tip.
void local_setToolTipUserSelComb(uiMsgInfo* info, uiUserSelWorkArea* area) {
    uiData* data = uiGetUiData(info->dialog);
    HWND tip = data != nullptr ? uiData_GetToolTip(data, UI_WIND_ROOT_TAB) : nullptr;
    // Repeated activations find the same tip window and do nothing. The window is remembered only
    // when adding the tool succeeds, so a failed attempt is repeated at the next activation, and
    // until then l_setComment sends no text.
    if (tip == nullptr || area->toolTip == tip)
        return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = kToolFlags;
    tool.hwnd = info->dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(info->dialog, 1013));
    tool.lpszText = area->comment;
    if (SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        area->toolTip = tip;
}

} // namespace

INT_PTR uiPapUserSelComb(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    if (area == nullptr)
        return 0;
    // Only the list is built here; the combo itself is filled at the first activation.
    if (message == WM_INITDIALOG) {
        local_uiPapUserSelCombInitDialog(info);
    } else if (l_isSetActive(message, lParam)) {
        // The tool is registered before the refill, so that the comment set during the refill
        // reaches the tip.
        local_setToolTipUserSelComb(info, area);
        area->dropped = area->selCancelled = area->skipSelChange = 0;
        local_uiPapUserSelCombSetActive(info, message);
    } else if (message == UI_MSG_UPDATE) {
        local_uiPapUserSelCombSetActive(info, message);
    } else if (message == WM_COMMAND) {
        switch (HIWORD(wParam)) {
            // These notifications together keep a cancelled list from applying a favorite. Open,
            // move and press Esc: dropping down sets dropped, the cancel sets selCancelled,
            // closing turns both into skipSelChange, and the selection change that follows is
            // ignored. When a line is accepted there is no cancel, so the change is applied, as it
            // is when keys move through the closed combo.
            case CBN_DROPDOWN:
                area->dropped = 1;
                area->selCancelled = area->skipSelChange = 0;
                break;
            case CBN_SELENDCANCEL:
                area->selCancelled = 1;
                break;
            case CBN_CLOSEUP:
                if (area->dropped && area->selCancelled)
                    area->skipSelChange = 1;
                area->dropped = area->selCancelled = 0;
                break;
            case CBN_SELCHANGE:
                if (!area->skipSelChange)
                    local_uiPapUserSelComSelChange(info, row);
                // Cleared after either outcome, so one cancelled list suppresses at most one
                // selection change.
                area->skipSelChange = 0;
                break;
            default:
                break;
        }
    } else if (message == WM_DRAWITEM) {
        return local_uiUserSelCombOwnerDraw(info, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), row);
    }
    return 0;
}

// ---- Add and edit buttons ----------------------------------------------------------------

INT_PTR uiPapUadButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == WM_COMMAND) {
        uiData* data = uiGetUiData(info->dialog);
        uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
        if (area == nullptr)
            return 0;
        const LRESULT selection = SendDlgItemMessageW(info->dialog, 1013, CB_GETCURSEL, 0, 0);
        const UserSelInfo* item = selection >= 0 ? l_item(area, int(selection)) : nullptr;
        // Prepares the name and the comment before the button's dialog opens. A user favorite
        // offers its own name, while a preset leaves the name empty and passes on only its
        // comment; without a selection both are empty.
        l_copyText(area->addName, UI_FAVORITE_ADD_NAME,
                   item != nullptr && item->flag == CU_FAVORITE_USER ? item->name : u"");
        l_copyText(area->comment, UI_FAVORITE_COMMENT, item != nullptr ? item->comment : u"");
    }
    return uiButton(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiPapUedButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    uiData* data = uiGetUiData(info->dialog);
    uiUserSelWorkArea* area = data != nullptr ? uiGetUserSelWorkAreabyUiData(data) : nullptr;
    if (area == nullptr)
        return 0;
    const LRESULT selection = SendDlgItemMessageW(info->dialog, 1013, CB_GETCURSEL, 0, 0);
    RecordPtr buffer(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    // Without a selected line or a record to work in, the click ends here and the dialog does not
    // open.
    if (selection < 0 || buffer == nullptr)
        return 0;
    // The area only borrows the record. The pointer is valid during the uiButton call and is
    // cleared before buffer releases the record on return.
    area->editRecord = buffer.get();
    area->editIndex = area->modified ? 0 : DWORD(selection);
    const INT_PTR result = uiButton(info, message, wParam, lParam, row, typeParam);
    area->editRecord = nullptr;
    return result;
}
