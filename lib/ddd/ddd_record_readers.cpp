// The reader of the description records, one for every category, walking the record's
// field table (ddd_record_fields.cpp), and DFILE_GetData, which reads the record of a
// category and completes it with the size records it names.
//
// The reader allocates the record, skips the 4 bytes that are not interpreted, reads
// the record id and then the fields of the table in file order; a field marked by a
// format version is read only from files of that version on. The first failing step
// frees the partly read record: a failed read never hands out a record.
#include "ddd/ddd_record_fields.h"
#include "qdlib/qdlib_memory.h"

namespace {

bool l_isOpen(const DFileContext* context) {
    return context != nullptr && context->open && context->data != nullptr;
}

DWORD l_remaining(const DFileContext* context) {
    return context->position < context->size ? context->size - context->position : 0;
}

bool l_atLeast(const DFileContext* context, DWORD formatVersion) {
    return context->formatVersion >= formatVersion;
}

// Skips a list by its u32 length, as reads of the head only do.
WORD l_skipList(DFileContext* context) {
    DWORD length = 0;
    WORD error = DFILE_ReadU32(context, &length);
    if (error == DDD_OK)
        error = DFILE_Skip(context, length);
    return error;
}

WORD l_readByteAsWord(DFileContext* context, WORD& value) {
    BYTE byte = 0;
    const WORD error = DFILE_ReadU8(context, &byte);
    value = byte;
    return error;
}

// The stored size of a block: a u16 or a u32.
WORD l_readSize(DFileContext* context, WORD width, DWORD& size) {
    size = 0;
    if (width == sizeof(DWORD))
        return DFILE_ReadU32(context, &size);
    WORD narrow = 0;
    const WORD error = DFILE_ReadU16(context, &narrow);
    size = narrow;
    return error;
}

void l_setSize(LPVOID record, WORD at, WORD width, DWORD size) {
    if (width == sizeof(DWORD))
        *local_fieldOf<DWORD>(record, at) = size;
    else
        *local_fieldOf<WORD>(record, at) = WORD(size);
}

// An owned copy of the next n bytes (NULL for 0). The bytes must be in the file before
// anything is allocated for them.
WORD l_readBlock(DFileContext* context, DWORD n, LPBYTE& block) {
    block = nullptr;
    if (n == 0)
        return DDD_OK;
    if (n > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    block = static_cast<LPBYTE>(qdlib_MemAlloc(n));
    if (block == nullptr)
        return DDD_ERR_MEMORY;
    const WORD error = DFILE_ReadFile(context, block, n);
    if (error != DDD_OK) {
        qdlib_MemFree(block);
        block = nullptr;
    }
    return error;
}

// A block of n bytes into the block row of a record; its size member is set once the
// bytes are read.
WORD l_readBlockInto(DFileContext* context, const DFieldDef& field, LPVOID record, DWORD n) {
    const WORD error = l_readBlock(context, n, *local_fieldOf<LPBYTE>(record, field.at));
    if (error == DDD_OK)
        l_setSize(record, field.sizeAt, field.extra, n);
    return error;
}

// A list of strings stored as all lengths first, then all string bytes.
WORD l_readNameList(DFileContext* context, WORD& count, LPWSTR*& names) {
    count = 0;
    names = nullptr;
    WORD n = 0;
    WORD error = DFILE_ReadU16(context, &n);
    if (error != DDD_OK || n == 0)
        return error;
    if (DWORD(n) * 2 > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    auto* lengths = static_cast<LPWORD>(qdlib_MemAlloc(size_t(n) * sizeof(WORD)));
    auto* array = static_cast<LPWSTR*>(qdlib_MemAlloc(size_t(n) * sizeof(LPWSTR)));
    if (lengths == nullptr || array == nullptr) {
        qdlib_MemFree(lengths);
        qdlib_MemFree(array);
        return DDD_ERR_MEMORY;
    }
    for (WORD i = 0; i < n && error == DDD_OK; ++i)
        error = DFILE_ReadU16(context, &lengths[i]);
    for (WORD i = 0; i < n && error == DDD_OK; ++i) {
        if (lengths[i] == 0)
            continue; // an empty string leaves its entry NULL
        WORD length = lengths[i];
        error = DFILE_ReadNegativeString(context, &array[i], &length);
    }
    qdlib_MemFree(lengths);
    if (error != DDD_OK) {
        for (WORD i = 0; i < n; ++i)
            qdlib_MemFree(array[i]);
        qdlib_MemFree(array);
        return error;
    }
    count = n;
    names = array;
    return DDD_OK;
}

// A count and that many {u16 setting id, DEV value} entries. The count follows the
// entries read, so that the free function frees what was read.
WORD l_readSettingValues(DFileContext* context, WORD& count, FavoriteEntry*& entries) {
    WORD n = 0;
    WORD error = DFILE_ReadU16(context, &n);
    if (error != DDD_OK || n == 0)
        return error;
    // Each entry takes at least a setting id and a DEV value's type and size.
    if (DWORD(n) * 5 > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    entries = static_cast<FavoriteEntry*>(qdlib_MemAlloc(size_t(n) * sizeof(FavoriteEntry)));
    if (entries == nullptr)
        return DDD_ERR_MEMORY;
    for (WORD i = 0; i < n && error == DDD_OK; ++i) {
        error = DFILE_ReadU16(context, &entries[i].settingId);
        if (error == DDD_OK)
            error = LOCAL_ReadTypeSizeValue(context, &entries[i].value);
        if (error == DDD_OK)
            count = WORD(i + 1);
    }
    return error;
}

// u16 size and that many bytes in a new child record that the record owns.
WORD l_readChildBlock(DFileContext* context, const DFieldDef& field, LPVOID record) {
    WORD size = 0;
    WORD error = DFILE_ReadU16(context, &size);
    if (error != DDD_OK)
        return error;
    if (size > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    LPVOID child = DALLOC_AllocData(context, field.extra);
    if (child == nullptr)
        return DDD_ERR_MEMORY;
    local_setPointerAt(record, field.at, child);
    return l_readBlockInto(context, local_recordDefOfKind(field.extra)->fields[0], child, size);
}

// The picture of an image: T counts the 14-byte bitmap file header that comes first; a
// T smaller than that header describes no picture.
WORD l_readBitmap(DFileContext* context, const DFieldDef& field, LPVOID record) {
    DWORD total = 0;
    WORD error = DFILE_ReadU32(context, &total);
    if (error != DDD_OK)
        return error;
    if (total < 14)
        return DDD_ERR_ARGUMENT;
    error = DFILE_Skip(context, 14);
    if (error != DDD_OK)
        return error;
    LPBYTE& bitmap = *local_fieldOf<LPBYTE>(record, field.at);
    error = l_readBlock(context, total - 14, bitmap);
    if (error == DDD_OK)
        *local_fieldOf<DWORD>(record, field.sizeAt) = total - 14;
    return error;
}

WORD l_readField(DFileContext* context, const DFieldDef& field, LPVOID record) {
    switch (field.type) {
        case DField::String:
            return LOCAL_ReadStringField(context, local_fieldOf<WORD>(record, field.sizeAt),
                                         local_fieldOf<LPWSTR>(record, field.at));
        case DField::Byte:
            return DFILE_ReadU8(context, local_fieldOf<BYTE>(record, field.at));
        case DField::ByteAsWord:
            return l_readByteAsWord(context, *local_fieldOf<WORD>(record, field.at));
        case DField::Word:
            return DFILE_ReadU16(context, local_fieldOf<WORD>(record, field.at));
        case DField::ValueSize: {
            WORD* size = local_fieldOf<WORD>(record, field.at);
            const WORD error = DFILE_ReadU16(context, size);
            if (error == DDD_OK && *local_fieldOf<WORD>(record, field.sizeAt) == DDD_VALUE_FLAG)
                *size = 4; // a flag is held as a 4-byte value
            return error;
        }
        case DField::Id:
            return DFILE_ReadID(context, local_fieldOf<ID>(record, field.at));
        case DField::Point:
            return DFILE_ReadPOINT(context, local_fieldOf<DDD_POINT>(record, field.at));
        case DField::Item:
            return DFILE_ReadITEM(context, local_fieldOf<ITEM>(record, field.at));
        case DField::ImStruct:
            return DFILE_ReadImStruct(context, local_fieldOf<ImStruct>(record, field.at));
        case DField::Value:
            return LOCAL_ReadDEVValue_refer(context, local_fieldOf<DevmodeValue>(record, field.at));
        case DField::List:
        case DField::CountedList: {
            LPVOID entries = nullptr;
            WORD* count = local_fieldOf<WORD>(record, field.sizeAt);
            const WORD error = field.type == DField::List
                                   ? LOCAL_ReadList(field.extra, context, count, &entries)
                                   : LOCAL_ReadCountedList(field.extra, context, count, &entries);
            local_setPointerAt(record, field.at, entries);
            return error;
        }
        case DField::NameList:
            return l_readNameList(context, *local_fieldOf<WORD>(record, field.sizeAt),
                                  *local_fieldOf<LPWSTR*>(record, field.at));
        case DField::SettingValues:
            return l_readSettingValues(context, *local_fieldOf<WORD>(record, field.sizeAt),
                                       *local_fieldOf<FavoriteEntry*>(record, field.at));
        case DField::Skip:
            return DFILE_Skip(context, field.extra);
        case DField::SkipSized: {
            WORD skipped = 0;
            WORD error = DFILE_ReadU16(context, &skipped);
            if (error == DDD_OK)
                error = DFILE_Skip(context, skipped);
            return error;
        }
        case DField::Block: {
            DWORD size = 0;
            const WORD error = l_readSize(context, field.extra, size);
            if (error != DDD_OK)
                return error;
            return l_readBlockInto(context, field, record, size);
        }
        case DField::ChildBlock:
            return l_readChildBlock(context, field, record);
        case DField::KindOneOrTwo: {
            const BYTE kind = *local_fieldOf<BYTE>(record, field.at);
            return kind == 1 || kind == 2 ? WORD(DDD_OK) : WORD(DDD_ERR_ARGUMENT);
        }
        case DField::Bitmap:
            return l_readBitmap(context, field, record);
        case DField::FileBytes: {
            const DWORD n =
                DWORD(*local_fieldOf<WORD>(record, field.sizeAt)) * *local_fieldOf<WORD>(record, field.extra);
            return DFILE_ReferBytes(context, n, local_fieldOf<const BYTE*>(record, field.at));
        }
        case DField::Owned:
        case DField::Child:
            break;
    }
    return DDD_ERR_ARGUMENT; // not a field of the file
}

// What a read of the head only does in place of a field it passes over.
WORD l_skipField(DFileContext* context, const DFieldDef& field) {
    switch (field.type) {
        case DField::Id:
            return DFILE_Skip(context, 2);
        case DField::List:
            return l_skipList(context);
        case DField::Block: {
            DWORD size = 0;
            WORD error = l_readSize(context, field.extra, size);
            if (error == DDD_OK)
                error = DFILE_Skip(context, size);
            return error;
        }
        default:
            return DDD_ERR_ARGUMENT; // no table passes over another field
    }
}

WORD l_readFields(DWORD flags, DFileContext* context, const DRecordDef& def, LPVOID record) {
    for (const DFieldDef& field : def.fields) {
        if (!l_atLeast(context, field.since))
            continue;
        const bool headOnly = flags == DDD_READ_HEAD_ONLY;
        if (headOnly && field.headOnly == DHeadOnly::Stop)
            return DDD_OK;
        const WORD error = headOnly && field.headOnly == DHeadOnly::Skip
                               ? l_skipField(context, field)
                               : l_readField(context, field, record);
        if (error != DDD_OK)
            return error;
    }
    return DDD_OK;
}

// The reader of every record kind: checks its arguments (an open context, an out record,
// a kind of the record), allocates, skips 4 bytes, reads the id and the fields, and frees
// the record when a step fails.
WORD l_readRecord(const DRecordDef& def, DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (!l_isOpen(context) || (kind != def.kind && kind != def.otherKind))
        return DDD_ERR_ARGUMENT;
    if (!l_atLeast(context, def.since))
        return DDD_ERR_ARGUMENT; // the record does not exist in files of this format
    LPVOID read = DALLOC_AllocData(context, kind);
    if (read == nullptr)
        return def.noMemory;
    WORD error = DFILE_Skip(context, 4);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &static_cast<DRecordHeader*>(read)->id);
    if (error == DDD_OK)
        error = l_readFields(flags, context, def, read);
    if (error != DDD_OK) {
        def.free(read);
        return error;
    }
    *record = read;
    return DDD_OK;
}

// The reader with the table of the record whose kind is `ownKind`.
WORD l_readAs(WORD ownKind, DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readRecord(*local_recordDefOfKind(ownKind), flags, context, kind, record);
}

} // namespace

LPVOID DALLOC_AllocData(DFileContext* context, WORD kind) {
    const DRecordDef* def = local_recordDefOfKind(kind);
    if (def == nullptr)
        return nullptr;
    auto* header = static_cast<DRecordHeader*>(qdlib_MemAlloc(def->size));
    if (header == nullptr)
        return nullptr;
    header->kind = kind;
    header->context = context;
    return header;
}

WORD LOCAL_GetOptionData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_DEVICE_OPTION, flags, context, kind, record);
}

WORD LOCAL_GetOptionItemData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_DEVICE_OPTION_ITEM, flags, context, kind, record);
}

WORD LOCAL_GetTrayData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_TRAY, flags, context, kind, record);
}

WORD LOCAL_GetPaperData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_PAPER, flags, context, kind, record);
}

WORD LOCAL_GetSizeData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_SIZEDATA, flags, context, kind, record);
}

WORD LOCAL_GetPaperTypeData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_PAPERTYPE, flags, context, kind, record);
}

WORD LOCAL_GetConstraintsData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_CONSTRAINTS, flags, context, kind, record);
}

WORD LOCAL_GetImConditionData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_IMCONDITION, flags, context, kind, record);
}

WORD LOCAL_GetTrayIndexData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_TRAYINDEX, flags, context, kind, record);
}

WORD LOCAL_GetVJCLData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_VJCL, flags, context, kind, record);
}

WORD LOCAL_GetTVKData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_TVK, flags, context, kind, record);
}

WORD LOCAL_GetFontData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_FONT, flags, context, kind, record);
}

WORD LOCAL_GetImageData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_IMAGE, flags, context, kind, record);
}

WORD LOCAL_GetIconData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_ICON, flags, context, kind, record);
}

WORD LOCAL_GetGroupedDevmodeValues(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_GROUPED, flags, context, kind, record);
}

WORD LOCAL_GetFavoriteData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_FAVORITE, flags, context, kind, record);
}

WORD LOCAL_GetAdcQueryData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    return l_readAs(DDD_KIND_ADCQUERY, flags, context, kind, record);
}

WORD LOCAL_setSizeData(DFileContext* model, DFileContext* base, WORD id, DDD_POINT* lower, DDD_POINT* upper) {
    if (lower == nullptr || upper == nullptr)
        return DDD_ERR_ARGUMENT;
    LPVOID record = nullptr;
    const WORD error = DFILE_GetDataByIDX(DDD_READ_ALL, model, base, DDD_KIND_SIZEDATA, id, 0, &record);
    if (error != DDD_OK)
        return error;
    const auto* size = static_cast<const SizeData*>(record);
    *lower = size->lower;
    *upper = size->upper;
    DFREE_FreeSizeData(record);
    return DDD_OK;
}

WORD DFILE_GetData(DWORD flags, DFileContext* file, DFileContext* model, DFileContext* base, WORD category,
                   LPVOID* record) {
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    const DRecordDef* def = local_recordDefOfKind(category);
    if (def == nullptr || !def->fromFile)
        return DDD_ERR_ARGUMENT;
    LPVOID read = nullptr;
    WORD error = l_readRecord(*def, flags, file, category, &read);
    if (error != DDD_OK)
        return error;

    // Trays and papers carry the points of the size records they name.
    for (const DSizeLink& link : def->sizes) {
        const WORD id = *local_fieldOf<WORD>(read, link.idAt);
        if (link.zeroIsNone && id == 0)
            continue;
        error = LOCAL_setSizeData(model, base, id, local_fieldOf<DDD_POINT>(read, link.lowerAt),
                                  local_fieldOf<DDD_POINT>(read, link.upperAt));
        if (error != DDD_OK) {
            def->free(read);
            return error;
        }
    }
    *record = read;
    return DDD_OK;
}
