// The free functions of the description records: one free function walks the record's
// field table (ddd_record_fields.cpp), frees what each field owns and then the record,
// and refuses a record of another kind.
#include "ddd/ddd_record_fields.h"
#include "qdlib/qdlib_memory.h"

namespace {

// An empty stored string has left its entry NULL, and that NULL goes to qdlib_MemFree like the
// other entries.
void l_freeNames(WORD count, LPWSTR* names) {
    if (names == nullptr)
        return;
    for (WORD i = 0; i < count; ++i)
        qdlib_MemFree(names[i]);
    qdlib_MemFree(names);
}

void l_freeSettingValues(WORD count, FavoriteEntry* entries) {
    if (entries == nullptr)
        return;
    // The count covers only entries read completely, so later ones are not looked at. A value that
    // is not marked owned is left alone.
    for (WORD i = 0; i < count; ++i)
        if (entries[i].value.owned)
            qdlib_MemFree(entries[i].value.value.string);
    qdlib_MemFree(entries);
}

// Frees what one field owns. A list, a name list or a value array may be only partly
// read: its count says how far.
void l_freeField(const DFieldDef& field, LPVOID record) {
    switch (field.type) {
        case DField::String:
        case DField::Block:
        case DField::Bitmap:
        case DField::Owned:
            // These four types differ in what the pointer leads to, not in how it is freed, so the
            // address is fetched without its type.
            qdlib_MemFree(local_pointerAt(record, field.at));
            break;
        case DField::List:
        case DField::CountedList:
            LOCAL_FreeList(field.extra, *local_fieldOf<WORD>(record, field.sizeAt),
                           local_pointerAt(record, field.at));
            break;
        case DField::NameList:
            l_freeNames(*local_fieldOf<WORD>(record, field.sizeAt),
                        *local_fieldOf<LPWSTR*>(record, field.at));
            break;
        case DField::SettingValues:
            l_freeSettingValues(*local_fieldOf<WORD>(record, field.sizeAt),
                                *local_fieldOf<FavoriteEntry*>(record, field.at));
            break;
        case DField::Item:
            LOCAL_ClearITEM(local_fieldOf<ITEM>(record, field.at));
            break;
        case DField::Value:
            DFREE_FreeDevmodeValue(local_fieldOf<DevmodeValue>(record, field.at));
            break;
        case DField::ChildBlock:
        case DField::Child:
            // Recurses with the child's own table, so extra must be a kind listed in kRecords. A
            // child that was not read is NULL, and the FALSE answered for it is ignored.
            local_freeRecord(*local_recordDefOfKind(field.extra), local_pointerAt(record, field.at));
            break;
        default:
            break; // held in the record itself, or inside the file copy
    }
}

// The free function with the table of the record whose kind is `ownKind`.
BOOL l_freeAs(WORD ownKind, LPVOID record) {
    return local_freeRecord(*local_recordDefOfKind(ownKind), record);
}

} // namespace

// Accepts either kind of a pair: an Option allocated as DDD_KIND_DOCUMENT_OPTION is freed with the
// row whose first kind is DDD_KIND_DEVICE_OPTION. A record of another kind is left untouched.
BOOL local_freeRecord(const DRecordDef& def, LPVOID record) {
    if (record == nullptr)
        return FALSE;
    const WORD kind = static_cast<DRecordHeader*>(record)->kind;
    if (kind != def.kind && kind != def.otherKind)
        return FALSE;
    // The fields go first because their pointers are held in the record itself, which is released
    // afterwards.
    for (const DFieldDef& field : def.fields)
        l_freeField(field, record);
    qdlib_MemFree(record);
    return TRUE;
}

// Empties the value but does not free the DevmodeValue itself. Data that is not owned is only
// forgotten. Both members are cleared, so a second call finds nothing to free.
BOOL DFREE_FreeDevmodeValue(DevmodeValue* value) {
    if (value == nullptr)
        return FALSE;
    if (value->owned && value->data != nullptr)
        qdlib_MemFree(value->data);
    value->data = nullptr;
    value->owned = FALSE;
    return TRUE;
}

void LOCAL_ClearITEM(ITEM* item) {
    if (item != nullptr)
        DFREE_FreeDevmodeValue(&item->value);
}

// This function and the similar ones below only choose the table; NULL and wrong kinds are refused
// in local_freeRecord. After TRUE the caller's pointer must not be used again.
BOOL DFREE_FreeFileInfo(LPVOID record) {
    return l_freeAs(DDD_KIND_FILEINFO, record);
}

BOOL DFREE_FreeOption(LPVOID record) {
    return l_freeAs(DDD_KIND_DEVICE_OPTION, record);
}

BOOL DFREE_FreeOptionItem(LPVOID record) {
    return l_freeAs(DDD_KIND_DEVICE_OPTION_ITEM, record);
}

BOOL DFREE_FreeTray(LPVOID record) {
    return l_freeAs(DDD_KIND_TRAY, record);
}

BOOL DFREE_FreePaper(LPVOID record) {
    return l_freeAs(DDD_KIND_PAPER, record);
}

BOOL DFREE_FreeSizeData(LPVOID record) {
    return l_freeAs(DDD_KIND_SIZEDATA, record);
}

BOOL DFREE_FreePaperType(LPVOID record) {
    return l_freeAs(DDD_KIND_PAPERTYPE, record);
}

BOOL DFREE_FreeConstraints(LPVOID record) {
    return l_freeAs(DDD_KIND_CONSTRAINTS, record);
}

BOOL DFREE_FreeImCondition(LPVOID record) {
    return l_freeAs(DDD_KIND_IMCONDITION, record);
}

BOOL DFREE_FreeTrayIndex(LPVOID record) {
    return l_freeAs(DDD_KIND_TRAYINDEX, record);
}

BOOL DFREE_FreeVJCL(LPVOID record) {
    return l_freeAs(DDD_KIND_VJCL, record);
}

BOOL DFREE_FreeTVK(LPVOID record) {
    return l_freeAs(DDD_KIND_TVK, record);
}

BOOL DFREE_FreeFont(LPVOID record) {
    return l_freeAs(DDD_KIND_FONT, record);
}

BOOL DFREE_FreeImage(LPVOID record) {
    return l_freeAs(DDD_KIND_IMAGE, record);
}

BOOL DFREE_FreeIconRawData(LPVOID record) {
    return l_freeAs(DDD_KIND_ICONRAWDATA, record);
}

BOOL DFREE_FreeIcon(LPVOID record) {
    return l_freeAs(DDD_KIND_ICON, record);
}

BOOL DFREE_FreeGUIData(LPVOID record) {
    return l_freeAs(DDD_KIND_GUIDATA, record);
}

// The elements lie in the file copy, so only the record is released.
BOOL DFREE_FreeGroupedDevmodeValues(LPVOID record) {
    return l_freeAs(DDD_KIND_GROUPED, record);
}

BOOL DFREE_FreeFavorite(LPVOID record) {
    return l_freeAs(DDD_KIND_FAVORITE, record);
}

BOOL DFREE_FreeAdcQuery(LPVOID record) {
    return l_freeAs(DDD_KIND_ADCQUERY, record);
}

// For an ITEM allocated on its own. One inside another record must go through LOCAL_ClearITEM,
// which does not free the ITEM.
BOOL DFREE_FreeITEM(LPVOID record) {
    return l_freeAs(DDD_KIND_ITEM, record);
}

// Answers NULL both for an unknown kind and for a sub-record, so a caller must test the result
// before calling it.
DFreeFunction DFREE_FunctionOfKind(WORD kind) {
    const DRecordDef* def = local_recordDefOfKind(kind);
    return def != nullptr ? def->free : nullptr;
}
