// The data blocks of the property sheets: the settings sets, the page parameter, the
// sheet's root data and the message information, with their accessors.
#include "framework/ui_data.h"

#include <cstring>
#include <memory>
#include <new>

#include "helpers/ui_common.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"
#include "qdlib/wide_string.h"
#include "settings/default_settings.h"

namespace {

// The user locale's measurement system ("0" metric, "1" US).
constexpr LCTYPE kLocaleMeasure = 0x0000000D;
// The capability that lets the user's locale choose the default unit; without it the sheets start
// in metric.
constexpr DWORD kCapabilityLocaleUnit = 0x800000;

// The starting point of the window accessors below: the dialog's DWLP_USER slot holds the page's
// uiLParamTbl, whose data member leads on to the uiData. The slot must have been filled before
// they are called. Until then it reads 0, and they answer with null, FALSE or their other fallback
// value.
uiLParamTbl* l_table(HWND window) {
    return window != nullptr ? reinterpret_cast<uiLParamTbl*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}

// The lists of a table that still hold entries stay: the list never owns its data, and
// whoever put an entry there still reaches it through the list.
void l_destroyIfEmpty(uiComChainList** list) {
    if (*list != nullptr && (*list)->num == 0)
        uiComChainListDestroy(list);
}

// Also used on a table that was only partly built, so each part may still be null. The uiData and
// the parent window are borrowed and are left alone; the table itself is deleted by the caller.
void l_freeTableParts(uiLParamTbl* table) {
    uiLParamDeleteSettingData(table);
    for (uiComChainList*& list : table->keepData)
        l_destroyIfEmpty(&list);
    if (table->lists != nullptr) {
        l_destroyIfEmpty(&table->lists->dspState);
        l_destroyIfEmpty(&table->lists->constInfo);
        delete table->lists;
        table->lists = nullptr;
    }
}

} // namespace

// ---- Settings sets ---------------------------------------------------------------------

BOOL uiSetDat_AllocSettingData(SettingData* set) {
    if (set == nullptr)
        return FALSE;
    *set = SettingData{};
    set->devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    set->printerData = static_cast<PrinterData*>(qdlib_MemAlloc(sizeof(PrinterData)));
    if (set->devmode == nullptr || set->printerData == nullptr) {
        // One of the two blocks may exist already. The free routine releases it and clears the
        // set, so a failed call leaves no half-filled set behind.
        uiSetDat_FreeSettingData(set);
        return FALSE;
    }
    return TRUE;
}

// Releases the three blocks the set owns and clears it, after which uiSetDat_IsExistSettingData
// reports FALSE. The clearing also means a second call does not release the same blocks twice.
BOOL uiSetDat_FreeSettingData(SettingData* set) {
    if (set == nullptr)
        return FALSE;
    dmDeleteTVKDEVMODE(set->devmode);
    qdlib_MemFree(set->printerData);
    qdlib_MemFree(set->kwzData);
    *set = SettingData{};
    return TRUE;
}

// Makes a deep copy into blocks that must already exist on both sides. The devmode and printer
// data blocks of the destination are overwritten in place, so pointers to them held elsewhere stay
// valid; the kwzData block is replaced by a new one.
BOOL uiSetDat_MemcpySettingData(SettingData* destination, const SettingData* source) {
    if (destination == nullptr || source == nullptr || !uiSetDat_IsExistSettingData(destination) ||
        !uiSetDat_IsExistSettingData(source))
        return FALSE;
    // Without this test, copying a set onto itself would free its kwzData below before it could be
    // copied.
    if (destination == source)
        return TRUE;
    dmCopyTVKDEVMODE(destination->devmode, source->devmode, TVKDEVMODE_KIND_FULL);
    std::memcpy(destination->printerData, source->printerData, sizeof(PrinterData));
    qdlib_MemFree(destination->kwzData);
    // Pointer and size are cleared together before the new allocation. If that fails, the set has
    // no kwzData and a size of 0, while the devmode and printer data have already been copied.
    destination->kwzData = nullptr;
    destination->kwzSize = 0;
    if (source->kwzData != nullptr && source->kwzSize != 0) {
        destination->kwzData = static_cast<LPBYTE>(qdlib_MemAlloc(source->kwzSize));
        if (destination->kwzData == nullptr)
            return FALSE;
        std::memcpy(destination->kwzData, source->kwzData, source->kwzSize);
        destination->kwzSize = source->kwzSize;
    }
    return TRUE;
}

// The kwzData block is optional and does not count: a set exists when it has its devmode and its
// printer data.
BOOL uiSetDat_IsExistSettingData(const SettingData* set) {
    return set != nullptr && set->devmode != nullptr && set->printerData != nullptr;
}

// ---- Page parameter ---------------------------------------------------------------------

uiLParamTbl* uiLParamMakeLParamTbl(HWND parent, uiData* data, SettingData* current, SettingData* applied) {
    if (data == nullptr || !uiSetDat_IsExistSettingData(current))
        return nullptr;
    auto* table = new (std::nothrow) uiLParamTbl{};
    if (table == nullptr)
        return nullptr;
    table->data = data;
    table->parent = parent;
    bool ok =
        uiSetDat_AllocSettingData(&table->current) && uiSetDat_MemcpySettingData(&table->current, current) &&
        uiSetDat_AllocSettingData(&table->opened) && uiSetDat_MemcpySettingData(&table->opened, current);
    // A missing applied set is no error. It stays empty, uiLParamCancelSettingData then falls back
    // to opened, and uiLParamRenewalSettingData allocates it when first needed.
    if (ok && uiSetDat_IsExistSettingData(applied))
        ok = uiSetDat_AllocSettingData(&table->applied) &&
             uiSetDat_MemcpySettingData(&table->applied, applied);
    for (uiComChainList*& list : table->keepData)
        ok = ok && (list = uiComChainListCreate()) != nullptr;
    if (ok)
        table->lists = new (std::nothrow) uiChainListPair{uiComChainListCreate(), uiComChainListCreate()};
    ok = ok && table->lists != nullptr && table->lists->dspState != nullptr &&
         table->lists->constInfo != nullptr;
    // The single cleanup point for a failure in the steps above; it works because the table
    // started out zeroed.
    if (!ok) {
        l_freeTableParts(table);
        delete table;
        return nullptr;
    }
    return table;
}

// Takes the address of the caller's pointer so that it can be set to null, and a repeated call
// then returns TRUE without doing anything. The dialog's DWLP_USER slot is not cleared here, so
// the window must not be asked for its table afterwards.
BOOL uiLParamDeleteLParamTbl(uiLParamTbl** table) {
    if (table == nullptr)
        return FALSE;
    if (*table == nullptr)
        return TRUE;
    l_freeTableParts(*table);
    delete *table;
    *table = nullptr;
    return TRUE;
}

// Frees the three settings sets but keeps the table. A uiMsgInfo filled earlier still points to
// the freed current blocks and must be initialised again before its settings are used.
BOOL uiLParamDeleteSettingData(uiLParamTbl* table) {
    if (table == nullptr)
        return FALSE;
    uiSetDat_FreeSettingData(&table->current);
    uiSetDat_FreeSettingData(&table->opened);
    uiSetDat_FreeSettingData(&table->applied);
    return TRUE;
}

BOOL uiLParamCancelSettingData(uiLParamTbl* table, BOOL toOpened) {
    if (table == nullptr || !uiSetDat_IsExistSettingData(&table->current))
        return FALSE;
    // The applied set is chosen only when toOpened is 0 and something has been applied; otherwise
    // the state at opening is restored. The copy goes into the existing blocks, so the devmode and
    // printer data pointers in a uiMsgInfo remain valid.
    const SettingData* source =
        !toOpened && uiSetDat_IsExistSettingData(&table->applied) ? &table->applied : &table->opened;
    return uiSetDat_MemcpySettingData(&table->current, source);
}

BOOL uiLParamRenewalSettingData(uiLParamTbl* table) {
    if (table == nullptr || !uiSetDat_IsExistSettingData(&table->current))
        return FALSE;
    // The first renewal may find no applied set, so it is allocated here; later ones reuse its
    // blocks. From then on, a cancel with toOpened 0 returns to this state.
    if (!uiSetDat_IsExistSettingData(&table->applied) && !uiSetDat_AllocSettingData(&table->applied))
        return FALSE;
    return uiSetDat_MemcpySettingData(&table->applied, &table->current);
}

uiLParamTbl* uiTabGetUiLParamTblPtr(HWND window) {
    return l_table(window);
}

uiData* uiGetUiData(HWND window) {
    uiLParamTbl* table = l_table(window);
    return table != nullptr ? table->data : nullptr;
}

// Hands out the table's own blocks of the current set, not copies. What the caller writes through
// them changes the settings being edited, and the caller must not free them.
BOOL uiGetDdmPrtDataByHDlg(HWND window, TVKDEVMODE** devmode, PrinterData** printerData) {
    uiLParamTbl* table = l_table(window);
    if (table == nullptr || devmode == nullptr || printerData == nullptr)
        return FALSE;
    *devmode = table->current.devmode;
    *printerData = table->current.printerData;
    return TRUE;
}

// The counterpart for the opened set, the state uiLParamCancelSettingData can restore. Writing
// through these pointers would change what a cancel brings back.
BOOL uiGetCancelDdmPrtDataByHDlg(HWND window, TVKDEVMODE** devmode, PrinterData** printerData) {
    uiLParamTbl* table = l_table(window);
    if (table == nullptr || devmode == nullptr || printerData == nullptr)
        return FALSE;
    *devmode = table->opened.devmode;
    *printerData = table->opened.printerData;
    return TRUE;
}

// ---- Message information -------------------------------------------------------------

BOOL uiInitMsgInfo(uiMsgInfo* info, HWND dialog, HWND parent, int dlgNo, UINT message, WORD windKind) {
    if (info == nullptr)
        return FALSE;
    *info = uiMsgInfo{};
    info->message = message;
    info->dialog = dialog;
    info->parent = parent;
    info->dlgNo = dlgNo;
    info->windKind = windKind;
    info->buttonKind = UI_BUTTON_KIND_NONE;
    if (uiData* data = uiGetUiData(dialog)) {
        info->permission = data->permission;
        info->ddd = data->ddd;
    }
    if (uiLParamTbl* table = l_table(dialog)) {
        // The pointers lead into the table's current set, so handlers that change settings through
        // the message information edit the page's live data.
        info->devmode = table->current.devmode;
        info->printerData = table->current.printerData;
    }
    return TRUE;
}

UINT uiMsgInf_GetMessage(const uiMsgInfo* info) {
    return info != nullptr ? info->message : 0;
}
BOOL uiMsgInf_SetMessage(uiMsgInfo* info, UINT message) {
    if (info == nullptr)
        return FALSE;
    info->message = message;
    return TRUE;
}
INT_PTR uiMsgInf_GetCtrRet(const uiMsgInfo* info) {
    return info != nullptr ? info->ctrRet : 0;
}
BOOL uiMsgInf_SetCtrRet(uiMsgInfo* info, INT_PTR result) {
    if (info == nullptr)
        return FALSE;
    info->ctrRet = result;
    return TRUE;
}
HWND uiGetDlgHWnd(const uiMsgInfo* info) {
    return info != nullptr ? info->dialog : nullptr;
}
HWND uiGetDlgHWndParent(const uiMsgInfo* info) {
    return info != nullptr ? info->parent : nullptr;
}
int uiGetDlgNo(const uiMsgInfo* info) {
    // A missing info gives -1 here, as in uiGetDialogButtonKind, where uiMsgInf_GetWindKind and
    // uiGetEnable give 0.
    return info != nullptr ? info->dlgNo : -1;
}
DWORD uiGetEnable(const uiMsgInfo* info) {
    return info != nullptr ? info->permission : 0;
}
DWORD uiGetUpDateFlag(const uiMsgInfo* info) {
    return info != nullptr ? info->updateFlag : 0;
}
BOOL uiSetUpDateFlag(uiMsgInfo* info, DWORD flag) {
    if (info == nullptr)
        return FALSE;
    info->updateFlag = flag;
    return TRUE;
}
LPWORD uiGetChangedID(const uiMsgInfo* info) {
    return info != nullptr ? info->changedIds : nullptr;
}
BOOL uiSetChangedID(uiMsgInfo* info, LPWORD ids) {
    if (info == nullptr)
        return FALSE;
    // Only stores the pointer; an earlier list is not freed. uiSetUpDateMsgInfo is the setter that
    // releases the list it replaces.
    info->changedIds = ids;
    return TRUE;
}
uiControlFuncPtr uiGetCommonFuncPtr(const uiMsgInfo* info) {
    return info != nullptr ? info->commonFunc : nullptr;
}
const UiIdTbl* uiGetUpDateIdTblPtr(const uiMsgInfo* info) {
    return info != nullptr ? info->updateIdTbl : nullptr;
}
int uiGetDialogButtonKind(const uiMsgInfo* info) {
    return info != nullptr ? info->buttonKind : -1;
}
BOOL uiSetDialogButtonKind(uiMsgInfo* info, int kind) {
    if (info == nullptr)
        return FALSE;
    info->buttonKind = kind;
    return TRUE;
}
Finfo* uiGetFileInfo(const uiMsgInfo* info) {
    return info != nullptr ? info->ddd : nullptr;
}
TVKDEVMODE* uiGetDevmodeData(const uiMsgInfo* info) {
    return info != nullptr ? info->devmode : nullptr;
}
PrinterData* uiGetPrinterData(const uiMsgInfo* info) {
    return info != nullptr ? info->printerData : nullptr;
}
WORD uiMsgInf_GetWindKind(const uiMsgInfo* info) {
    return info != nullptr ? info->windKind : 0;
}

BOOL uiGetDdmPrtData(const uiMsgInfo* info, TVKDEVMODE** devmode, PrinterData** printerData) {
    if (info == nullptr || devmode == nullptr || printerData == nullptr)
        return FALSE;
    *devmode = info->devmode;
    *printerData = info->printerData;
    return TRUE;
}

// Fills the set with borrowed pointers, so it must never be passed to uiSetDat_FreeSettingData.
// The devmode and printer data come from the info, the kwzData from the dialog's table. The
// kwzData pointer goes stale as soon as something is copied into the table's current set.
BOOL uiGetSettingData(const uiMsgInfo* info, SettingData* set) {
    if (info == nullptr || set == nullptr)
        return FALSE;
    uiLParamTbl* table = l_table(info->dialog);
    set->devmode = info->devmode;
    set->printerData = info->printerData;
    set->kwzSize = table != nullptr ? table->current.kwzSize : 0;
    set->kwzData = table != nullptr ? table->current.kwzData : nullptr;
    return TRUE;
}

BOOL uiSetUpDateMsgInfo(uiMsgInfo* info, DWORD flag, LPWORD changedIds, const UiIdTbl* row) {
    if (info == nullptr)
        return FALSE;
    info->updateFlag = flag;
    // The info takes over the new list, which must therefore come from uiAllocChangedIds or be
    // null. Passing the list already held is allowed; the comparison keeps it from being freed and
    // then stored again.
    if (info->changedIds != changedIds)
        uiFreeChangedIds(info->changedIds);
    info->changedIds = changedIds;
    info->updateIdTbl = row;
    return TRUE;
}

BOOL uiSearchChangedId(const uiMsgInfo* info, WORD settingId) {
    if (info == nullptr || info->changedIds == nullptr)
        return FALSE;
    // The list ends with 0, so 0 itself can never be found as a setting.
    for (const WORD* id = info->changedIds; *id != 0; ++id)
        if (*id == settingId)
            return TRUE;
    return FALSE;
}

LPWORD uiAllocChangedIds(DWORD count) {
    // One more WORD than asked for leaves space for the closing 0 that uiSearchChangedId relies
    // on: 3 settings take 4 WORDs, or 8 bytes. The count is widened before the addition so that in
    // a 64-bit build it cannot wrap.
    return static_cast<LPWORD>(qdlib_MemAlloc((SIZE_T(count) + 1) * sizeof(WORD)));
}

void uiFreeChangedIds(LPWORD ids) {
    qdlib_MemFree(ids);
}

// ---- Root data -----------------------------------------------------------------------------

LPWSTR uiGetHelpFileNameForReg(HANDLE printer) {
    // The driver's help file comes with the level-3 driver information; the machine's
    // spooler keeps none for its drivers, so the sheets have no help file.
    (void)printer;
    return nullptr;
}

BOOL uiData_SetHelpFileName(LPVOID /*ignored*/, uiData* data) {
    if (data == nullptr)
        return FALSE;
    // The lookup returns null, so the call ends with FALSE just below and helpFile keeps its
    // contents.
    LPWSTR name = uiGetHelpFileNameForReg(data->printer);
    if (name == nullptr)
        return FALSE;
    lstrcpynW(data->helpFile, name, UI_HELP_FILE_CHARS);
    qdlib_MemFree(name);
    return TRUE;
}

LPWSTR uiGetHelpFileName(HWND window) {
    uiData* data = uiGetUiData(window);
    // Points into the uiData itself, so the caller must not free it, and it is valid as long as
    // the uiData is.
    return data != nullptr ? data->helpFile : nullptr;
}

DrvUiDoc* uiData_CreateDrvUiDoc(const uiWndInfo* const* windows, DWORD count) {
    auto* doc = new (std::nothrow) DrvUiDoc{};
    if (doc == nullptr)
        return nullptr;
    doc->controlInfo = uiTabCopyIdTblInfo(windows, count);
    doc->selInfo = uiComChainListCreate();
    // Either part may have failed. The destroy function takes the partly built document, so the
    // part that was created is released with it.
    if (doc->controlInfo == nullptr || doc->selInfo == nullptr) {
        uiData_DestroyDrvUiDoc(doc);
        return nullptr;
    }
    return doc;
}

BOOL uiData_DestroyDrvUiDoc(DrvUiDoc* doc) {
    if (doc == nullptr)
        return FALSE;
    uiTabFreeCopyIdTblInfo(doc->controlInfo);
    if (doc->selInfo != nullptr) {
        // The list does not own its records, so they are freed here before the list is destroyed.
        // Deleting a record inside the loop is possible because the next step goes by the list
        // node in cursor, not by the record.
        uiComChainNode* cursor = nullptr;
        for (auto* record = static_cast<uiSelInfoTbl*>(uiComChainListSeqSearchStart(doc->selInfo, &cursor));
             record != nullptr;
             record = static_cast<uiSelInfoTbl*>(uiComChainListSeqSearchNext(cursor, &cursor))) {
            cdmSelectInfoFree(record->selInfo);
            delete record;
        }
        uiComChainListDestroy(&doc->selInfo);
    }
    delete doc;
    return TRUE;
}

uiControlInfo** uiGetControlInfo(HWND window) {
    uiData* data = uiGetUiData(window);
    return data != nullptr && data->drvUiDoc != nullptr ? data->drvUiDoc->controlInfo : nullptr;
}

uiComChainList* uiData_GetTabSelInfo(HWND window) {
    uiData* data = uiGetUiData(window);
    return data != nullptr && data->drvUiDoc != nullptr ? data->drvUiDoc->selInfo : nullptr;
}

Finfo* uiGetCFileInfoByHDlg(HWND window) {
    uiData* data = uiGetUiData(window);
    return data != nullptr ? data->ddd : nullptr;
}

// The flag lives in the uiData, not in the message information, so dialogs whose tables refer to
// the same uiData see the same value.
BOOL uiGetEndCopy(const uiMsgInfo* info, LPDWORD flag) {
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    if (data == nullptr || flag == nullptr)
        return FALSE;
    *flag = data->endCopy;
    return TRUE;
}

BOOL uiSetEndCopy(const uiMsgInfo* info, DWORD flag) {
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    if (data == nullptr)
        return FALSE;
    data->endCopy = flag;
    return TRUE;
}

int uiData_GetDspDlgNo(const uiData* data) {
    return data != nullptr ? data->dspDlgNo : -1;
}

BOOL uiData_RegistPortName(uiData* data) {
    if (data == nullptr)
        return FALSE;
    // A name fetched earlier is kept and the printer is not asked again until
    // uiData_ReleasePortName clears it.
    if (data->portName != nullptr)
        return TRUE;
    DWORD needed = 0;
    // The first call passes no buffer and is expected to fail; it is made for the size in needed.
    // If that is still 0, the printer could not be queried at all.
    GetPrinterW(data->printer, 2, nullptr, 0, &needed);
    if (needed == 0)
        return FALSE;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
    if (buffer == nullptr || !GetPrinterW(data->printer, 2, buffer.get(), needed, &needed))
        return FALSE;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
    // pPortName points into the buffer, which is released on return, so the name has to be
    // duplicated. The copy is freed by uiData_ReleasePortName.
    if (info->pPortName != nullptr)
        data->portName = qdlib_WideDup(info->pPortName);
    return FALSE;
}

BOOL uiData_ReleasePortName(uiData* data) {
    if (data == nullptr)
        return FALSE;
    qdlib_MemFree(data->portName);
    data->portName = nullptr;
    return TRUE;
}

uiTrayToolTip* uiData_GetTrayToolTip(const uiData* data) {
    return data != nullptr ? data->trayToolTip : nullptr;
}
BOOL uiData_SetTrayToolTip(uiData* data, uiTrayToolTip* tip) {
    if (data == nullptr)
        return FALSE;
    // Just the pointer is stored; an earlier one is not freed, so whoever created it stays
    // responsible. The work area and layout tooltip setters do the same.
    data->trayToolTip = tip;
    return TRUE;
}

BOOL uiSetUserSelWorkArea(uiData* data, uiUserSelWorkArea* area) {
    if (data == nullptr)
        return FALSE;
    data->userSelWorkArea = area;
    return TRUE;
}
uiUserSelWorkArea* uiGetUserSelWorkAreabyHDlg(HWND window) {
    return uiGetUserSelWorkAreabyUiData(uiGetUiData(window));
}
uiUserSelWorkArea* uiGetUserSelWorkAreabyUiData(const uiData* data) {
    return data != nullptr ? data->userSelWorkArea : nullptr;
}

// Reads data->capabilities, so uiData_InitDDDCapabilities has to run first. Metric is set at the
// start and remains when the capability is missing or the locale cannot be read.
BOOL uiData_InitDefaultUnit(uiData* data) {
    if (data == nullptr)
        return FALSE;
    data->defaultUnit = UI_UNIT_METRIC;
    if (!qdLib_CheckCapability(data->capabilities, kCapabilityLocaleUnit))
        return TRUE;
    WCHAR measure[4] = {};
    // The answer is a digit as text, "1" for US measurement; with its NUL it takes 2 of the 4
    // characters.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, kLocaleMeasure, measure, 4) > 0 && measure[0] == u'1')
        data->defaultUnit = UI_UNIT_INCHES;
    return TRUE;
}
WORD uiData_GetDefaultUnit(const uiData* data) {
    return data != nullptr ? data->defaultUnit : 0;
}
BOOL uiData_InitDspUnit(uiData* data) {
    if (data == nullptr)
        return FALSE;
    // Copies the default unit, so this must follow uiData_InitDefaultUnit. Later changes through
    // uiData_SetDspUnit leave the default alone.
    data->dspUnit = data->defaultUnit;
    return TRUE;
}
BOOL uiData_SetDspUnit(uiData* data, WORD unit) {
    if (data == nullptr)
        return FALSE;
    data->dspUnit = unit;
    return TRUE;
}
WORD uiData_GetDspUnit(const uiData* data) {
    return data != nullptr ? data->dspUnit : 0;
}

WORD uiData_GetOwnerNameBeforeSelection(const uiData* data) {
    return data != nullptr ? data->ownerNameBeforeSelection : 0;
}
BOOL uiData_SetOwnerNameBeforeSelection(uiData* data, WORD selection) {
    if (data == nullptr)
        return FALSE;
    data->ownerNameBeforeSelection = selection;
    return TRUE;
}
WORD uiData_GetChildDlgTitleDdmId(const uiData* data) {
    return data != nullptr ? data->childDlgTitleDdmId : 0;
}
BOOL uiData_SetChildDlgTitleDdmId(uiData* data, WORD settingId) {
    if (data == nullptr)
        return FALSE;
    data->childDlgTitleDdmId = settingId;
    return TRUE;
}

BOOL uiData_InitRootTabTitle(uiData* data, DWORD size) {
    if (data == nullptr)
        return FALSE;
    uiData_FreeRootTabTitle(data);
    // The array gets one extra entry, and the parentheses at the end set the entries to null. A
    // size of 3 gives 4 pointers, the last one marking the end for uiData_FreeRootTabTitle.
    data->rootTabTitle = new (std::nothrow) LPWSTR[SIZE_T(size) + 1]();
    return data->rootTabTitle != nullptr;
}

BOOL uiData_FreeRootTabTitle(uiData* data) {
    if (data == nullptr)
        return FALSE;
    if (data->rootTabTitle != nullptr) {
        // Stops at the first null, so titles must be filled in from the front without gaps; one
        // placed after a gap would not be freed. The titles come from the qdlib allocator and the
        // array from new[], hence the two ways of releasing them.
        for (LPWSTR* title = data->rootTabTitle; *title != nullptr; ++title)
            qdlib_MemFree(*title);
        delete[] data->rootTabTitle;
        data->rootTabTitle = nullptr;
    }
    return TRUE;
}

DWORD uiData_GetSkipNULLCheck(const uiData* data) {
    return data != nullptr ? data->skipNullCheck : 0;
}
BOOL uiData_SetSkipNULLCheck(uiData* data, DWORD flag) {
    if (data == nullptr)
        return FALSE;
    data->skipNullCheck = flag;
    return TRUE;
}

HWND uiData_GetToolTip(const uiData* data, WORD kind) {
    if (data == nullptr)
        return nullptr;
    // Any kind other than the root tab, including an unknown one, is answered with the child
    // tooltip; the setter divides them the same way.
    return kind == UI_WIND_ROOT_TAB ? data->rootToolTip : data->childToolTip;
}
BOOL uiData_SetToolTip(uiData* data, WORD kind, HWND window) {
    if (data == nullptr)
        return FALSE;
    (kind == UI_WIND_ROOT_TAB ? data->rootToolTip : data->childToolTip) = window;
    return TRUE;
}

LPWSTR uiData_GetZoomToolTipString(uiData* data) {
    return data != nullptr ? data->zoomToolTip : nullptr;
}

BOOL uiData_SetZoomToolTipString(uiData* data, LPCWSTR text) {
    if (data == nullptr || text == nullptr)
        return FALSE;
    LPSTR multiByte = nullptr;
    DWORD length = 0;
    // The conversion is made only to learn the length in multibyte form, and its text is freed at
    // once. The limit is thus tested on bytes: a text of double-byte characters reaches it with
    // about half as many characters.
    if (!qdlib_WideCharToMultiByte(text, &multiByte, &length, 0))
        return FALSE;
    qdlib_MemFree(multiByte);
    // A text that is too long is refused as a whole, not cut, and the previous tooltip text stays.
    if (length >= UI_ZOOM_TIP_CHARS)
        return FALSE;
    lstrcpynW(data->zoomToolTip, text, UI_ZOOM_TIP_CHARS);
    return TRUE;
}

uiLayoutToolTip* uiData_GetLayoutToolTip(const uiData* data) {
    return data != nullptr ? data->layoutToolTip : nullptr;
}
BOOL uiData_SetLayoutToolTip(uiData* data, uiLayoutToolTip* tip) {
    if (data == nullptr)
        return FALSE;
    data->layoutToolTip = tip;
    return TRUE;
}

BOOL uiData_FreeFaxAdrListInfo(uiData* data) {
    if (data == nullptr)
        return FALSE;
    qdlib_MemFree(data->faxAdrList);
    data->faxAdrList = nullptr;
    return TRUE;
}

BOOL uiData_InitDDDCapabilities(uiData* data, DFileContext* mainContext) {
    if (data == nullptr)
        return FALSE;
    // Both words are cleared before the read, so capabilities from an earlier description cannot
    // linger when it fails.
    data->capabilities[0] = data->capabilities[1] = 0;
    return qdLib_GetDDDCapabilities(mainContext, data->capabilities);
}
const DWORD* uiData_GetDDDCapabilities(const uiData* data) {
    return data != nullptr ? data->capabilities : nullptr;
}

BOOL uiData_InitAllConstCheckDone(uiData* data) {
    return uiData_SetAllConstCheckDone(data, 0);
}
DWORD uiData_GetAllConstCheckDone(const uiData* data) {
    return data != nullptr ? data->allConstCheckDone : 0;
}
BOOL uiData_SetAllConstCheckDone(uiData* data, DWORD flag) {
    if (data == nullptr)
        return FALSE;
    data->allConstCheckDone = flag;
    return TRUE;
}

BOOL uiData_InitEnableAltRWC(uiData* data, DFileContext* mainContext) {
    if (data == nullptr)
        return FALSE;
    data->enableAltRWC = 0;
    // Stands in for the description when data->ddd is not set yet, carrying just the main context.
    // It lives on the stack, so it is good for the call below and must not be kept.
    Finfo handle{mainContext, nullptr, nullptr};
    Finfo* ddd = data->ddd != nullptr ? data->ddd : &handle;
    BOOL available = FALSE;
    // The return value says whether the question could be answered, available holds the answer. On
    // failure enableAltRWC stays at the 0 set above, so the component counts as not available.
    if (!uiCom_IsEnableAltRWC(ddd, &available))
        return FALSE;
    data->enableAltRWC = available ? 1 : 0;
    return TRUE;
}
DWORD uiData_GetEnableAltRWC(const uiData* data) {
    return data != nullptr ? data->enableAltRWC : 0;
}
