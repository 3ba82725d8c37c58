// The favorites work area of a sheet and the saving of the sheet's last used settings as
// favorite 2 when the sheet closes after OK or Apply.
#include "framework/ui_favorites_work.h"

#include "constraints/constraints.h"
#include "framework/ui_data.h"
#include "framework/ui_page_tables.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"

namespace {

// Favorite 2 always holds the settings a sheet applied last.
constexpr WORD kLastUsedFavorite = 2;
constexpr WORD kMarginsPerPaper = 387;
constexpr WORD kOrientation = 7;

void l_freeItem(UserSelInfo* item) {
    if (item == nullptr)
        return;
    qdlib_MemFree(item->comment);
    qdlib_MemFree(item);
}

// Stores the record (setting 8 turned from a form index into the description's paper
// id) and its per-paper margins as favorite 2. Works on a copy: the sheet's record
// keeps its form index.
void l_saveLastUsed(uiData* data, const TVKDEVMODE* devmode) {
    if (data->printer == nullptr || data->ddd == nullptr)
        return;
    TVKDEVMODE* record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    if (record == nullptr)
        return;
    dmCopyTVKDEVMODE(record, devmode, TVKDEVMODE_KIND_FULL);
    const CnstContext context{data->ddd, record, nullptr, data->printer};
    cnstDev_ChangeFormIdToPaperId(data->printer, &context);
    if (SaveCurrentUserUserSel(data->printer, data->ddd, kLastUsedFavorite, record, nullptr, nullptr,
                               nullptr)) {
        DWORD perPaper = 0;
        DWORD orientation = 0;
        if (ddm_GetNumber(kMarginsPerPaper, record, nullptr, &perPaper) &&
            ddm_GetNumber(kOrientation, record, nullptr, &orientation)) {
            if (perPaper == 1)
                SaveCurrentUserUserSelPpMgn(data->printer, data->ddd, kLastUsedFavorite, WORD(orientation));
            else
                DeleteCurrentUserUserSelPpMgn(data->printer, data->ddd, kLastUsedFavorite);
        }
    }
    dmDeleteTVKDEVMODE(record);
}

} // namespace

int uiUedAllocUserSelWorkArea(uiData* data) {
    if (data == nullptr)
        return 0;
    auto* area = static_cast<uiUserSelWorkArea*>(qdlib_MemAlloc(sizeof(uiUserSelWorkArea)));
    if (area == nullptr)
        return 0;
    // A sheet has one work area: a second one replaces the first.
    uiUedFreeUserSelWorkArea(data);
    data->userSelWorkArea = area;
    return 1;
}

void uiUedFreeUserSelWorkArea(uiData* data) {
    if (data == nullptr || data->userSelWorkArea == nullptr)
        return;
    uiUserSelWorkArea* area = data->userSelWorkArea;
    if (area->favorites != nullptr) {
        const int count = uiComChainListGetTblNum(area->favorites);
        for (int i = 0; i < count; ++i)
            l_freeItem(static_cast<UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i))));
        uiComChainListDestroy(&area->favorites);
    }
    qdlib_MemFree(area);
    data->userSelWorkArea = nullptr;
}

void uiUedCloseUserSel(uiData* data, TVKDEVMODE* devmode, BOOL applied) {
    if (data == nullptr)
        return;
    // Every sheet closed after OK or Apply leaves its settings as the last used ones.
    if (applied && devmode != nullptr)
        l_saveLastUsed(data, devmode);
    uiUedFreeUserSelWorkArea(data);
}
