// Device description access to records: by category and id or index, option items by
// their position in an option's item list, and records by setting id (the setting's
// record, the item of a value, item n, names, references, icons and selection-list
// entries).
//
// An option's item list holds the ids of its items (categories 13 / 14). Every lookup
// here reads the entries as ids in the model file's table, the lookup of the item of a
// value included, so that the default item, item n and the item of a stored value are
// always the same records whatever order the item table has.
#include <cstring>

#include "ddd/ddd_access.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "setting_ids.h"

namespace {

bool l_isKind(LPCVOID record, WORD kind1, WORD kind2) {
    if (record == nullptr)
        return false;
    const WORD kind = static_cast<const DRecordHeader*>(record)->kind;
    return kind == kind1 || kind == kind2;
}

bool l_isOption(LPCVOID record) {
    return l_isKind(record, DDD_KIND_DEVICE_OPTION, DDD_KIND_DOCUMENT_OPTION);
}

bool l_isOptionItem(LPCVOID record) {
    return l_isKind(record, DDD_KIND_DEVICE_OPTION_ITEM, DDD_KIND_DOCUMENT_OPTION_ITEM);
}

// The item category of an option kind: 13 for device options, 14 for document options.
WORD l_itemCategory(WORD optionKind) {
    return optionKind == DDD_KIND_DEVICE_OPTION ? WORD(DDD_KIND_DEVICE_OPTION_ITEM)
                                                : WORD(DDD_KIND_DOCUMENT_OPTION_ITEM);
}

// A new copy of a string (an empty string for NULL); NULL without memory.
LPWSTR l_copyString(LPCWSTR s) {
    return qdlib_WideDup(s != nullptr ? s : u"");
}

void l_freeRecord(LPVOID record) {
    ddd_Free(&record, DDD_FREE_OWN_KIND);
}

// The model name of the model file's header as a new string.
WORD l_modelNameCopy(DFileContext* model, LPWSTR* name) {
    *name = nullptr;
    FileInfo* info = nullptr;
    const WORD error = ddd_GetFileInfo(model, &info);
    if (error != DDD_OK)
        return error;
    *name = l_copyString(info->modelName);
    DFREE_FreeFileInfo(info);
    return *name != nullptr ? WORD(DDD_OK) : WORD(DDD_ERR_MEMORY);
}

// TRUE when the item's stored value equals the value at `value` (the form of a setting's
// current value: its bytes, for a string its text). Numbers compare in their type's data
// size, a shorter stored value zero-extended; strings compare as text, reading the
// caller's text no further than the stored text's length plus its NUL; floats compare
// as IEEE singles. Values without data, structures (type 9), references to grouped
// values and unknown types have no defined comparison and never match.
bool l_valueEquals(const DevmodeValue& stored, LPCVOID value) {
    if (stored.data == nullptr || stored.size == 0)
        return false;
    if (stored.type == DDD_VALUE_STRING) {
        const auto* mine = static_cast<LPCWSTR>(stored.data);
        const auto* theirs = static_cast<const char16_t*>(value);
        const size_t characters = stored.size / sizeof(WCHAR);
        for (size_t i = 0;; ++i) {
            const char16_t c = i < characters ? mine[i] : char16_t(0);
            if (c != theirs[i])
                return false;
            if (c == 0)
                return true;
        }
    }
    const WORD n = DFILE_DataSizeOfType(stored.type);
    if (n == 0)
        return false;
    BYTE mine[4] = {};
    std::memcpy(mine, stored.data, stored.size < n ? stored.size : n);
    BYTE theirs[4] = {};
    std::memcpy(theirs, value, n);
    if (stored.type == 7) {
        float a = 0;
        float b = 0;
        std::memcpy(&a, mine, 4);
        std::memcpy(&b, theirs, 4);
        return a == b;
    }
    return std::memcmp(mine, theirs, n) == 0;
}

} // namespace

// ---- Records by category ------------------------------------------------------------

WORD ddd_GetNumOfData(DFileContext* context, WORD category) {
    WORD count = 0;
    if (DFILE_GotoDataOffsetTable(context, category, 4) != DDD_OK || DFILE_ReadU16(context, &count) != DDD_OK)
        return 0;
    return count;
}

WORD ddd_GetDataByIndexX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD n,
                         LPVOID* record) {
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (n == 0)
        return DDD_ERR_ARGUMENT;
    BYTE file = 0;
    WORD error = DFILE_GotoData(DFILE_GOTO_BY_INDEX, model, base, DFILE_MODEL_FILE, category, n, &file);
    if (error != DDD_OK)
        return error;
    LPVOID read = nullptr;
    error = DFILE_GetData(flags, DFILE_ContextOfFile(model, base, file), model, base, category, &read);
    if (error != DDD_OK)
        return error;
    static_cast<DRecordHeader*>(read)->fileSelector = file;
    *record = read;
    return DDD_OK;
}

WORD ddd_GetDataByIDX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD id,
                      WORD itemNumber, LPVOID* record) {
    return DFILE_GetDataByIDX(flags, model, base, category, id, itemNumber, record);
}

WORD ddd_GetItemDataByIndexX(DWORD flags, BOOL useDefault, DFileContext* model, DFileContext* base,
                             LPVOID option, WORD n, LPWORD kind, LPVOID* record) {
    if (kind != nullptr)
        *kind = 0;
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (!l_isOption(option))
        return DDD_ERR_ARGUMENT;
    const auto* o = static_cast<const Option*>(option);
    if (useDefault)
        n = o->defaultItem;
    else if (n == 0)
        return DDD_ERR_ARGUMENT;
    if (n == 0 || n > o->itemsCount || o->items == nullptr)
        return DDD_ERR_NOT_FOUND;
    const WORD category = l_itemCategory(o->header.kind);
    const WORD error = DFILE_GetDataByIDX(flags, model, base, category, o->items[n - 1].id, 0, record);
    if (error == DDD_OK && kind != nullptr)
        *kind = category;
    return error;
}

// ---- Records by setting id ----------------------------------------------------------

WORD DDMIDtoCategory(WORD settingId, LPCVOID itemId, LPWORD category, LPWORD recordId) {
    WORD c = DDD_KIND_DOCUMENT_OPTION;
    WORD r = settingId;
    // The record id that the value names, for the record settings only: they take a u16
    // id, while other settings' values may be a single byte.
    const auto given = [itemId]() {
        WORD id = 0;
        if (itemId != nullptr)
            std::memcpy(&id, itemId, sizeof id);
        return id;
    };
    if (settingId == DDMID_FEWCOLORPRINT) {
        c = DDD_KIND_DOCUMENT_OPTION;
    } else if (settingId >= DDMID_OPTIONFLAG_FIRST && settingId <= DDMID_OPTION_LAST) {
        c = DDD_KIND_DEVICE_OPTION;
    } else if (settingId == DDMID_DEVICENAME || settingId == DDMID_MODELNAME) {
        c = DDD_KIND_FILEINFO;
    } else if (settingId >= DDMID_ADJUSTMENT_FIRST && settingId <= DDMID_ADJUSTMENT_LAST) {
        // Four settings share each option record: 274-277, 278-281, 282-285.
        r = WORD(DDMID_ADJUSTMENT_FIRST + (settingId - DDMID_ADJUSTMENT_FIRST) / 4 * 4);
    } else if (settingId == DDMID_PAPERRECORDS) {
        c = DDD_KIND_PAPER;
        r = given();
    } else if (settingId == DDMID_INPUTTRAYRECORDS) {
        c = DDD_KIND_TRAY;
        r = given();
    } else if (settingId == DDMID_OUTPUTTRAYRECORDS) {
        c = DDD_KIND_TRAY2;
        r = given();
    } else if (settingId == DDMID_PAPERTYPERECORDS) {
        c = DDD_KIND_PAPERTYPE;
        r = given();
    }
    if (category != nullptr)
        *category = c;
    if (recordId != nullptr)
        *recordId = r;
    return DDD_OK;
}

DWORD optionID2optionFlag(WORD settingId) {
    // The two words of option flags give the same bits: 4097 + k and 4129 + k bit k.
    if (settingId >= DDMID_OPTIONFLAG_FIRST && settingId <= DDMID_OPTIONFLAG_LAST)
        return DWORD(1) << ((settingId - DDMID_OPTIONFLAG_FIRST) % 32);
    return 0;
}

WORD ddma_GetItemDataByDEVMODE(DFileContext* model, DFileContext* base, LPVOID option, LPCVOID value,
                               LPVOID* item) {
    if (item == nullptr)
        return DDD_ERR_ARGUMENT;
    *item = nullptr;
    if (!l_isOption(option) || value == nullptr)
        return DDD_ERR_ARGUMENT;
    const auto* o = static_cast<const Option*>(option);
    if (o->itemsCount == 0 || o->items == nullptr)
        return DDD_ERR_NOT_FOUND;
    const WORD category = l_itemCategory(o->header.kind);
    for (WORD k = 0; k < o->itemsCount; ++k) {
        LPVOID read = nullptr;
        const WORD error = DFILE_GetDataByIDX(DDD_READ_ALL, model, base, category, o->items[k].id, 0, &read);
        if (error != DDD_OK)
            return error;
        if (l_valueEquals(static_cast<OptionItem*>(read)->value, value)) {
            *item = read;
            return DDD_OK;
        }
        l_freeRecord(read);
    }
    return DDD_ERR_NOT_FOUND;
}

WORD ddma_GetDataX(DWORD flags, DFileContext* model, DFileContext* base, WORD settingId, LPCVOID value,
                   LPWORD kind, LPVOID* record) {
    if (record != nullptr)
        *record = nullptr;
    if (model == nullptr || base == nullptr || record == nullptr) {
        if (kind != nullptr)
            *kind = 0;
        return DDD_ERR_ARGUMENT;
    }
    WORD category = 0;
    WORD id = 0;
    DDMIDtoCategory(settingId, value, &category, &id);

    WORD error = DDD_OK;
    WORD readKind = category;
    LPVOID read = nullptr;
    if (category == DDD_KIND_FILEINFO) {
        // The model name stands in for a record; the kind is left as it is.
        LPWSTR name = nullptr;
        error = l_modelNameCopy(model, &name);
        if (error == DDD_OK) {
            *record = name;
            return DDD_OK;
        }
    } else if ((category == DDD_KIND_DEVICE_OPTION || category == DDD_KIND_DOCUMENT_OPTION) &&
               value != nullptr) {
        LPVOID option = nullptr;
        error = DFILE_GetDataByIDX(DDD_READ_ALL, model, base, category, id, 0, &option);
        if (error == DDD_OK) {
            error = ddma_GetItemDataByDEVMODE(model, base, option, value, &read);
            l_freeRecord(option);
        }
        if (error == DDD_OK)
            readKind = static_cast<DRecordHeader*>(read)->kind;
    } else {
        error = DFILE_GetDataByIDX(flags, model, base, category, id, 0, &read);
    }
    if (error != DDD_OK) {
        if (kind != nullptr)
            *kind = 0;
        return error;
    }
    if (kind != nullptr)
        *kind = readKind;
    *record = read;
    return DDD_OK;
}

WORD ddma_GetItemDataX(DWORD flags, DFileContext* model, DFileContext* base, WORD settingId, WORD n,
                       LPWORD kind, LPVOID* record) {
    if (kind != nullptr)
        *kind = 0;
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (n == 0)
        return DDD_ERR_ARGUMENT;
    WORD category = 0;
    WORD id = 0;
    DDMIDtoCategory(settingId, nullptr, &category, &id);
    WORD error = DDD_ERR_NOT_FOUND;
    WORD readKind = category;
    switch (category) {
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            error = DFILE_GetDataByIDX(flags, model, base, category, id, n, record);
            readKind = l_itemCategory(category);
            break;
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
        case DDD_KIND_PAPER:
            error = ddd_GetDataByIndexX(flags, model, base, category, n, record);
            break;
        default:
            break; // the header and paper types have no items
    }
    if (error == DDD_OK && kind != nullptr)
        *kind = readKind;
    return error;
}

namespace {

// Name, value and value type of a record for a selection list: a new copy of the name;
// for option items a new copy of their stored value and its type; for trays and papers a
// new u16 holding the record id, type 3; for options no value and type 0. Error 1 for
// other kinds, 4 without memory; all outputs are cleared on failure.
WORD local_SetNameAndDevmode(LPVOID record, LPWSTR* name, LPVOID* value, LPWORD valueType) {
    *name = nullptr;
    *value = nullptr;
    *valueType = 0;
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    const auto* header = static_cast<const DRecordHeader*>(record);
    LPVOID copy = nullptr;
    WORD type = 0;
    switch (header->kind) {
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM: {
            const DevmodeValue& stored = static_cast<const OptionItem*>(record)->value;
            type = stored.type;
            if (stored.data != nullptr && stored.size > 0) {
                copy = qdlib_MemAlloc(stored.size);
                if (copy == nullptr)
                    return DDD_ERR_MEMORY;
                std::memcpy(copy, stored.data, stored.size);
            }
            break;
        }
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
        case DDD_KIND_PAPER:
            copy = qdlib_MemAlloc(sizeof(WORD));
            if (copy == nullptr)
                return DDD_ERR_MEMORY;
            std::memcpy(copy, &header->id, sizeof(WORD));
            type = 3;
            break;
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            break;
        default:
            return DDD_ERR_ARGUMENT;
    }
    LPWSTR text = l_copyString(ddd_GetNameFromData(record));
    if (text == nullptr) {
        qdlib_MemFree(copy);
        return DDD_ERR_MEMORY;
    }
    *name = text;
    *value = copy;
    *valueType = type;
    return DDD_OK;
}

} // namespace

WORD ddma_GetNameAndDEVMODE(DFileContext* model, DFileContext* base, WORD settingId, WORD n, LPWSTR* name,
                            LPVOID* value, LPWORD valueType) {
    if (name != nullptr)
        *name = nullptr;
    if (value != nullptr)
        *value = nullptr;
    if (valueType != nullptr)
        *valueType = 0;
    if (name == nullptr || value == nullptr || valueType == nullptr || n == 0)
        return DDD_ERR_ARGUMENT;
    LPVOID record = nullptr;
    WORD error = ddma_GetItemDataX(DDD_READ_ALL, model, base, settingId, n, nullptr, &record);
    if (error != DDD_OK)
        return error;
    error = local_SetNameAndDevmode(record, name, value, valueType);
    l_freeRecord(record);
    return error;
}

WORD ddma_GetNameFromDDD(DFileContext* model, DFileContext* base, WORD settingId, LPCVOID value,
                         LPWSTR* name) {
    if (name == nullptr)
        return DDD_ERR_ARGUMENT;
    *name = nullptr;
    WORD category = 0;
    DDMIDtoCategory(settingId, value, &category, nullptr);
    LPVOID record = nullptr;
    WORD error = ddma_GetDataX(DDD_READ_HEAD_ONLY, model, base, settingId, value, nullptr, &record);
    if (error != DDD_OK)
        return error;
    if (category == DDD_KIND_FILEINFO) {
        // The settings of the header have the model name for their record and its name.
        *name = static_cast<LPWSTR>(record);
        return DDD_OK;
    }
    LPCWSTR text = ddd_GetNameFromData(record);
    if (text == nullptr) {
        error = DDD_ERR_ARGUMENT;
    } else {
        *name = l_copyString(text);
        if (*name == nullptr)
            error = DDD_ERR_MEMORY;
    }
    l_freeRecord(record);
    return error;
}

WORD ddma_GetRefDataX(DWORD flags, DFileContext* model, DFileContext* base, LPVOID optionItem, LPWORD kind,
                      LPVOID* record) {
    if (kind != nullptr)
        *kind = 0;
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (!l_isOptionItem(optionItem))
        return DDD_ERR_ARGUMENT;
    const auto* item = static_cast<const OptionItem*>(optionItem);
    const WORD error =
        DFILE_GetDataByIDX(flags, model, base, item->referenceCategory, item->referenceId.id, 0, record);
    if (error == DDD_OK && kind != nullptr)
        *kind = item->referenceCategory;
    return error;
}

WORD ddma_GetIconData(DFileContext* model, DFileContext* base, LPVOID record, IconRawData** icon) {
    if (icon == nullptr)
        return DDD_ERR_ARGUMENT;
    *icon = nullptr;
    WORD iconId = 0;
    if (l_isOption(record))
        iconId = static_cast<const Option*>(record)->iconId.id;
    else if (l_isOptionItem(record))
        iconId = static_cast<const OptionItem*>(record)->iconId.id;
    else
        return DDD_ERR_ARGUMENT;
    if (iconId == 0)
        return DDD_ERR_NOT_FOUND;
    LPVOID read = nullptr;
    const WORD error = DFILE_GetDataByIDX(DDD_READ_ALL, model, base, DDD_KIND_ICON, iconId, 0, &read);
    if (error != DDD_OK)
        return error;
    // copyIconRawData: the icon's picture goes to a new IconRawData of the caller.
    auto* source = static_cast<Icon*>(read);
    auto* copy = static_cast<IconRawData*>(DALLOC_AllocData(source->header.context, DDD_KIND_ICONRAWDATA));
    WORD result = DDD_ERR_MEMORY;
    if (copy != nullptr) {
        const IconRawData* raw = source->raw;
        if (raw != nullptr && raw->picture != nullptr && raw->size > 0) {
            copy->picture = static_cast<LPBYTE>(qdlib_MemAlloc(raw->size));
            if (copy->picture != nullptr) {
                std::memcpy(copy->picture, raw->picture, raw->size);
                copy->size = raw->size;
            }
        }
        if (copy->size > 0 || raw == nullptr || raw->size == 0) {
            copy->header.id = source->header.id;
            *icon = copy;
            result = DDD_OK;
        } else {
            DFREE_FreeIconRawData(copy);
        }
    }
    DFREE_FreeIcon(source);
    return result;
}

WORD ddma_GetGUIData(DFileContext* model, DFileContext* base, WORD settingId, WORD n, GUIData** data) {
    if (data == nullptr)
        return DDD_ERR_ARGUMENT;
    *data = nullptr;
    if (model == nullptr)
        return DDD_ERR_ARGUMENT;
    auto* gui = static_cast<GUIData*>(DALLOC_AllocData(model, DDD_KIND_GUIDATA));
    if (gui == nullptr)
        return DDD_ERR_MEMORY;

    WORD error = DDD_OK;
    WORD category = 0;
    DDMIDtoCategory(settingId, nullptr, &category, nullptr);
    if (n == 0 && category == DDD_KIND_FILEINFO) {
        // The header's settings: the model name, without value.
        LPVOID name = nullptr;
        error = ddma_GetDataX(DDD_READ_ALL, model, base, settingId, nullptr, nullptr, &name);
        gui->name = static_cast<LPWSTR>(name);
    } else {
        LPVOID record = nullptr;
        error = n != 0 ? ddma_GetItemDataX(DDD_READ_ALL, model, base, settingId, n, nullptr, &record)
                       : ddma_GetDataX(DDD_READ_ALL, model, base, settingId, nullptr, nullptr, &record);
        if (error == DDD_OK)
            error = local_SetNameAndDevmode(record, &gui->name, &gui->value, &gui->valueType);
        if (error == DDD_OK && (l_isOption(record) || l_isOptionItem(record))) {
            // A missing or unreadable icon leaves the entry without one; only a lack of
            // memory fails it.
            const WORD iconError = ddma_GetIconData(model, base, record, &gui->icon);
            if (iconError == DDD_ERR_MEMORY)
                error = iconError;
        }
        l_freeRecord(record);
    }
    if (error != DDD_OK) {
        DFREE_FreeGUIData(gui);
        return error;
    }
    *data = gui;
    return DDD_OK;
}
