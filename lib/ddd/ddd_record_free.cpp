// The free functions of the description records: each frees what its record owns and
// then the record, and refuses a record of another kind.
#include "ddd/ddd_records.h"
#include "qdlib/qdlib_memory.h"

namespace {

template <class R> R* l_recordOf(LPVOID record, WORD kind1, WORD kind2) {
    if (record == nullptr)
        return nullptr;
    auto* r = static_cast<R*>(record);
    return r->header.kind == kind1 || r->header.kind == kind2 ? r : nullptr;
}

void l_freeNames(WORD count, LPWSTR* names) {
    if (names == nullptr)
        return;
    for (WORD i = 0; i < count; ++i)
        qdlib_MemFree(names[i]);
    qdlib_MemFree(names);
}

} // namespace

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

BOOL DFREE_FreeFileInfo(LPVOID record) {
    auto* r = l_recordOf<FileInfo>(record, DDD_KIND_FILEINFO, DDD_KIND_FILEINFO);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->title);
    qdlib_MemFree(r->modelName);
    qdlib_MemFree(r->baseName);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeOption(LPVOID record) {
    auto* r = l_recordOf<Option>(record, DDD_KIND_DEVICE_OPTION, DDD_KIND_DOCUMENT_OPTION);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    LOCAL_FreeList(DDD_KIND_ID, r->itemsCount, r->items);
    LOCAL_FreeList(DDD_KIND_ID, r->list2Count, r->list2);
    LOCAL_FreeList(DDD_KIND_ID, r->list3Count, r->list3);
    qdlib_MemFree(r->name2);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeOptionItem(LPVOID record) {
    auto* r = l_recordOf<OptionItem>(record, DDD_KIND_DEVICE_OPTION_ITEM, DDD_KIND_DOCUMENT_OPTION_ITEM);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    LOCAL_FreeList(DDD_KIND_ID, r->list1Count, r->list1);
    LOCAL_FreeList(DDD_KIND_ID, r->list2Count, r->list2);
    DFREE_FreeDevmodeValue(&r->value);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeTray(LPVOID record) {
    auto* r = l_recordOf<Tray>(record, DDD_KIND_TRAY, DDD_KIND_TRAY2);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    LOCAL_FreeList(DDD_KIND_ID, r->papersCount, r->papers);
    LOCAL_FreeList(DDD_KIND_ID, r->feedsCount, r->feeds);
    qdlib_MemFree(r->name2);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreePaper(LPVOID record) {
    auto* r = l_recordOf<Paper>(record, DDD_KIND_PAPER, DDD_KIND_PAPER);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeSizeData(LPVOID record) {
    auto* r = l_recordOf<SizeData>(record, DDD_KIND_SIZEDATA, DDD_KIND_SIZEDATA);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreePaperType(LPVOID record) {
    auto* r = l_recordOf<PaperType>(record, DDD_KIND_PAPERTYPE, DDD_KIND_PAPERTYPE);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    qdlib_MemFree(r->name2);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeConstraints(LPVOID record) {
    auto* r = l_recordOf<Constraints>(record, DDD_KIND_CONSTRAINTS, DDD_KIND_CONSTRAINTS2);
    if (r == nullptr)
        return FALSE;
    LOCAL_ClearITEM(&r->item);
    qdlib_MemFree(r->message);
    LOCAL_FreeList(DDD_KIND_CONDITION, r->conditionsCount, r->conditions);
    LOCAL_FreeList(DDD_KIND_ITEM, r->solutionsCount, r->solutions);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeImCondition(LPVOID record) {
    auto* r = l_recordOf<ImCondition>(record, DDD_KIND_IMCONDITION, DDD_KIND_IMCONDITION);
    if (r == nullptr)
        return FALSE;
    LOCAL_FreeList(DDD_KIND_CONDITION, r->conditionsCount, r->conditions);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeTrayIndex(LPVOID record) {
    auto* r = l_recordOf<TrayIndex>(record, DDD_KIND_TRAYINDEX, DDD_KIND_TRAYINDEX);
    if (r == nullptr)
        return FALSE;
    LOCAL_FreeList(DDD_KIND_CONDITION, r->conditionsCount, r->conditions);
    LOCAL_FreeList(DDD_KIND_INDEXEDTRAY, r->traysCount, r->trays);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeVJCL(LPVOID record) {
    auto* r = l_recordOf<VJCL>(record, DDD_KIND_VJCL, DDD_KIND_VJCL);
    if (r == nullptr)
        return FALSE;
    LOCAL_FreeList(DDD_KIND_CONDITION, r->conditionsCount, r->conditions);
    qdlib_MemFree(r->command);
    qdlib_MemFree(r->argument);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeTVK(LPVOID record) {
    auto* r = l_recordOf<TVK>(record, DDD_KIND_TVK, DDD_KIND_TVK);
    if (r == nullptr)
        return FALSE;
    LOCAL_FreeList(DDD_KIND_CONDITION, r->conditionsCount, r->conditions);
    qdlib_MemFree(r->data);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeFont(LPVOID record) {
    auto* r = l_recordOf<Font>(record, DDD_KIND_FONT, DDD_KIND_FONT);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    qdlib_MemFree(r->second);
    l_freeNames(r->substCount, r->substNames);
    l_freeNames(r->names2Count, r->names2);
    qdlib_MemFree(r->vfm);
    // The value array may be only partly read: valuesCount says how far.
    LOCAL_FreeList(DDD_KIND_TYPESIZEVALUE, r->valuesCount, r->values);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeImage(LPVOID record) {
    auto* r = l_recordOf<Image>(record, DDD_KIND_IMAGE, DDD_KIND_IMAGE);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->bitmap);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeIconRawData(LPVOID record) {
    auto* r = l_recordOf<IconRawData>(record, DDD_KIND_ICONRAWDATA, DDD_KIND_ICONRAWDATA);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->picture);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeIcon(LPVOID record) {
    auto* r = l_recordOf<Icon>(record, DDD_KIND_ICON, DDD_KIND_ICON);
    if (r == nullptr)
        return FALSE;
    DFREE_FreeIconRawData(r->raw);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeGUIData(LPVOID record) {
    auto* r = l_recordOf<GUIData>(record, DDD_KIND_GUIDATA, DDD_KIND_GUIDATA);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    qdlib_MemFree(r->value);
    DFREE_FreeIconRawData(r->icon);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeGroupedDevmodeValues(LPVOID record) {
    auto* r = l_recordOf<GroupedDevmodeValues>(record, DDD_KIND_GROUPED, DDD_KIND_GROUPED);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r); // the elements belong to the file copy
    return TRUE;
}

BOOL DFREE_FreeFavorite(LPVOID record) {
    auto* r = l_recordOf<Favorite>(record, DDD_KIND_FAVORITE, DDD_KIND_FAVORITE);
    if (r == nullptr)
        return FALSE;
    qdlib_MemFree(r->name);
    if (r->entries != nullptr) {
        for (WORD i = 0; i < r->count; ++i)
            if (r->entries[i].value.owned)
                qdlib_MemFree(r->entries[i].value.value.string);
        qdlib_MemFree(r->entries);
    }
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeAdcQuery(LPVOID record) {
    auto* r = l_recordOf<AdcQuery>(record, DDD_KIND_ADCQUERY, DDD_KIND_ADCQUERY);
    if (r == nullptr)
        return FALSE;
    LOCAL_FreeList(DDD_KIND_STRDATA, r->stringsCount, r->strings);
    LOCAL_FreeList(DDD_KIND_TYPESIZEVALUE, r->valuesCount, r->values);
    qdlib_MemFree(r);
    return TRUE;
}

BOOL DFREE_FreeITEM(LPVOID record) {
    auto* r = l_recordOf<ITEM>(record, DDD_KIND_ITEM, DDD_KIND_ITEM);
    if (r == nullptr)
        return FALSE;
    LOCAL_ClearITEM(r);
    qdlib_MemFree(r);
    return TRUE;
}

DFreeFunction DFREE_FunctionOfKind(WORD kind) {
    switch (kind) {
        case DDD_KIND_FILEINFO:
            return DFREE_FreeFileInfo;
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            return DFREE_FreeOption;
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
            return DFREE_FreeTray;
        case DDD_KIND_CONSTRAINTS:
        case DDD_KIND_CONSTRAINTS2:
            return DFREE_FreeConstraints;
        case DDD_KIND_IMCONDITION:
            return DFREE_FreeImCondition;
        case DDD_KIND_PAPER:
            return DFREE_FreePaper;
        case DDD_KIND_FONT:
            return DFREE_FreeFont;
        case DDD_KIND_IMAGE:
            return DFREE_FreeImage;
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM:
            return DFREE_FreeOptionItem;
        case DDD_KIND_VJCL:
            return DFREE_FreeVJCL;
        case DDD_KIND_TVK:
            return DFREE_FreeTVK;
        case DDD_KIND_SIZEDATA:
            return DFREE_FreeSizeData;
        case DDD_KIND_ICON:
            return DFREE_FreeIcon;
        case DDD_KIND_PAPERTYPE:
            return DFREE_FreePaperType;
        case DDD_KIND_GROUPED:
            return DFREE_FreeGroupedDevmodeValues;
        case DDD_KIND_FAVORITE:
            return DFREE_FreeFavorite;
        case DDD_KIND_ADCQUERY:
            return DFREE_FreeAdcQuery;
        case DDD_KIND_TRAYINDEX:
            return DFREE_FreeTrayIndex;
        case DDD_KIND_ITEM:
            return DFREE_FreeITEM;
        case DDD_KIND_ICONRAWDATA:
            return DFREE_FreeIconRawData;
        case DDD_KIND_GUIDATA:
            return DFREE_FreeGUIData;
        default:
            return nullptr;
    }
}
