// Values and sub-records inside description records: DEV values, string fields, the
// small sub-records (ID, POINT, ITEM, ImStruct, StrData, condition, IndexedTray,
// TypeSizeValue), lists of them, and the expansion of grouped values.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "ddd/ddd_records.h"
#include "qdlib/qdlib_memory.h"

namespace {

// Compares before subtracting because the type is unsigned: position 12 in a file of size 10 would
// otherwise wrap to 4294967294 instead of giving 0, and the count check in LOCAL_ReadCountedList
// would pass everything.
DWORD l_remaining(const DFileContext* context) {
    return context->position < context->size ? context->size - context->position : 0;
}

void l_setHeader(DRecordHeader& header, DFileContext* context, WORD kind) {
    header.kind = kind;
    header.context = context;
}

// One kind of list entry: its in-memory size, the fewest bytes it takes in the file
// (to refuse counts that the file cannot hold before anything is allocated), its reader.
struct ListKind {
    // The key that l_listKind matches; a kind without a row cannot be read as a list.
    WORD kind;
    // The stride between entries in the allocated array, unrelated to how many bytes an entry
    // takes in the file.
    size_t entrySize;
    // A lower bound with every variable part empty. For an ITEM: number 2, op 1, settingId 2, then
    // a DEV value's type 1 and size 2, which makes 8; a condition adds its link byte and needs 9.
    DWORD minStored;
    // A reader that fails must leave nothing owned in its entry, since the list reader then frees
    // only the entries before it.
    WORD (*read)(DFileContext* context, void* entry);
};

// clang-format off
constexpr ListKind kListKinds[] = {
    {DDD_KIND_ID, sizeof(ID), 2,
     [](DFileContext* c, void* e) { return DFILE_ReadID(c, static_cast<ID*>(e)); }},
    {DDD_KIND_ITEM, sizeof(ITEM), 8,
     [](DFileContext* c, void* e) { return DFILE_ReadITEM(c, static_cast<ITEM*>(e)); }},
    {DDD_KIND_IMSTRUCT, sizeof(ImStruct), 6,
     [](DFileContext* c, void* e) { return DFILE_ReadImStruct(c, static_cast<ImStruct*>(e)); }},
    {DDD_KIND_STRDATA, sizeof(StrData), 2,
     [](DFileContext* c, void* e) { return LOCAL_ReadStrData(c, static_cast<StrData*>(e)); }},
    {DDD_KIND_CONDITION, sizeof(ConditionEntry), 9,
     [](DFileContext* c, void* e) { return LOCAL_ReadCondition(c, static_cast<ConditionEntry*>(e)); }},
    {DDD_KIND_INDEXEDTRAY, sizeof(IndexedTray), 6,
     [](DFileContext* c, void* e) { return LOCAL_ReadIndexedTray(c, static_cast<IndexedTray*>(e)); }},
    {DDD_KIND_TYPESIZEVALUE, sizeof(TypeSizeValue), 3,
     [](DFileContext* c, void* e) { return LOCAL_ReadTypeSizeValue(c, static_cast<TypeSizeValue*>(e)); }},
};
// clang-format on

const ListKind* l_listKind(WORD kind) {
    // DDD_KIND_POINT and other kinds without a row fall through to NULL, which the list readers
    // turn into DDD_ERR_ARGUMENT.
    for (const ListKind& k : kListKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// A new owned 4-byte value.
LPVOID l_newDword(DWORD value) {
    // NULL when the allocation fails; otherwise the caller owns the block.
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(4));
    if (block != nullptr)
        std::memcpy(block, &value, 4);
    return block;
}

} // namespace

// ---- DEV values -------------------------------------------------------------------

WORD LOCAL_ReadDEVValue_refer(DFileContext* context, DevmodeValue* value) {
    // Reads a type byte, a 2-byte size and then the data. Flags, strings and longs end up in
    // memory that the value owns, while other types point into the file copy, so callers must look
    // at owned before they free or keep the data.
    if (value == nullptr)
        return DDD_ERR_ARGUMENT;
    *value = DevmodeValue{};
    BYTE type = 0;
    WORD size = 0;
    WORD error = DFILE_ReadU8(context, &type);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &size);
    if (error != DDD_OK)
        return error;
    // Set before the data is read, so an empty value still reports its type.
    value->type = type;
    if (size == 0)
        return DDD_OK; // an empty value reads no data, whatever its type

    switch (type) {
        case DDD_VALUE_FLAG: {
            // The first stored byte counts; further bytes of a wider value are skipped.
            BYTE flag = 0;
            error = DFILE_ReadU8(context, &flag);
            // Keeps the position right for the next field: a flag stored with size 4 reads one
            // byte and skips three, one with size 1 skips none.
            if (error == DDD_OK)
                error = DFILE_Skip(context, DWORD(size) - 1);
            if (error != DDD_OK)
                return error;
            // Any nonzero byte is normalised, so a stored 0x80 becomes 1, and the size is reported
            // as 4 whatever was stored.
            value->data = l_newDword(flag != 0 ? 1 : 0);
            if (value->data == nullptr)
                return DDD_ERR_MEMORY;
            value->size = 4;
            break;
        }
        case DDD_VALUE_STRING: {
            LPWSTR text = nullptr;
            // Passed in as the stored size; what the string reader leaves in it becomes the size
            // of the value.
            WORD length = size;
            error = DFILE_ReadNegativeString(context, &text, &length);
            if (error != DDD_OK)
                return error;
            value->data = text;
            value->size = length;
            break;
        }
        case DDD_VALUE_LONG: {
            // Four bytes; a narrower stored value has no four bytes to give.
            BYTE bytes[4];
            // Checked before any data byte is read: a long of size 2 is refused rather than
            // borrowing two bytes from the field behind it.
            if (size < 4)
                return DDD_ERR_ARGUMENT;
            error = DFILE_ReadFile(context, bytes, 4);
            // A long stored with size 6 keeps its first four bytes and skips two.
            if (error == DDD_OK)
                error = DFILE_Skip(context, DWORD(size) - 4);
            if (error != DDD_OK)
                return error;
            // Allocated only after the reads have succeeded, so a read error has no block to
            // release.
            auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(4));
            if (block == nullptr)
                return DDD_ERR_MEMORY;
            std::memcpy(block, bytes, 4);
            value->data = block;
            value->size = 4;
            break;
        }
        default: {
            // Values of other types are referred to inside the file copy.
            const BYTE* bytes = nullptr;
            error = DFILE_ReferBytes(context, size, &bytes);
            if (error != DDD_OK)
                return error;
            // The cast only fits the field's type. The bytes belong to the file copy, owned stays
            // FALSE from the reset at the top, and the holder must neither change nor free them.
            value->data = const_cast<BYTE*>(bytes);
            value->size = size;
            value->count = 1;
            return DDD_OK;
        }
    }
    // Reached only by the flag, string and long cases; the default case returns earlier.
    value->owned = TRUE;
    value->count = 1;
    return DDD_OK;
}

// Flattens a DEV value into a fixed slot: a string is handed over as a pointer, everything else is
// copied inline. The caller has something to free only when *owned is TRUE.
WORD LOCAL_ReadDEVValue_toAnyType(DFileContext* context, LPWORD type, LPWORD size, DValueSlot* slot,
                                  LPBOOL owned) {
    if (type == nullptr || size == nullptr || slot == nullptr || owned == nullptr)
        return DDD_ERR_ARGUMENT;
    *slot = DValueSlot{};
    *owned = FALSE;
    *type = 0;
    *size = 0;
    DevmodeValue value;
    const WORD error = LOCAL_ReadDEVValue_refer(context, &value);
    if (error != DDD_OK)
        return error;
    *type = value.type;
    if (value.type == DDD_VALUE_STRING && value.data != nullptr) {
        // Ownership of the text moves to the slot, which is why the local value is not freed on
        // this path.
        slot->string = static_cast<LPWSTR>(value.data);
        *size = value.size;
        *owned = TRUE;
        return DDD_OK;
    }
    // The slot holds 4 bytes; a wider stored value keeps its first 4 and says so.
    const WORD n = value.size < DDD_INLINE_VALUE_SIZE ? value.size : WORD(DDD_INLINE_VALUE_SIZE);
    // An empty value has NULL data, so the copy is skipped and the slot keeps its cleared
    // contents.
    if (n > 0)
        std::memcpy(slot->bytes, value.data, n);
    *size = n;
    // The bytes now live in the slot, so the 4-byte block that a flag or long allocated has to go
    // here.
    DFREE_FreeDevmodeValue(&value);
    return DDD_OK;
}

// Gives the caller data of its own in every case, so that it need not know which types are merely
// referred to. An empty value succeeds with NULL data and size 0.
WORD DFILE_ReadDEVValue(DFileContext* context, LPWORD type, LPWORD size, LPVOID* data) {
    // Cleared ahead of the argument check, so that *data is NULL on every error return, even when
    // type or size is missing.
    if (data != nullptr)
        *data = nullptr;
    if (type == nullptr || size == nullptr || data == nullptr)
        return DDD_ERR_ARGUMENT;
    DevmodeValue value;
    const WORD error = LOCAL_ReadDEVValue_refer(context, &value);
    if (error != DDD_OK)
        return error;
    // Only referred data needs a copy; flags, strings and longs already own their block, which is
    // passed on as it is.
    if (!value.owned && value.size > 0) {
        LPVOID copy = qdlib_MemAlloc(value.size);
        if (copy == nullptr)
            return DDD_ERR_MEMORY;
        std::memcpy(copy, value.data, value.size);
        value.data = copy;
    }
    *type = value.type;
    *size = value.size;
    *data = value.size > 0 ? value.data : nullptr;
    return DDD_OK;
}

// Replaces a value that holds a group index with the elements of that group. The new contents are
// complete before the old ones are released, so an error leaves the value as it was.
WORD DFILE_ExpandGroupedDevmodeValues(DFileContext* model, DevmodeValue* value) {
    if (model == nullptr || !model->open || value == nullptr)
        return DDD_ERR_ARGUMENT;
    // Values that are not grouped, or are empty, pass through unchanged, so callers may use this
    // on any value.
    if (value->type != DDD_VALUE_GROUPED || value->data == nullptr || value->size == 0)
        return DDD_OK;
    if (value->size < 2)
        return DDD_ERR_ARGUMENT;
    WORD index = 0;
    // The index is stored low byte first: the bytes 2C 01 mean group 300.
    kav_get_u16le(std::span<const BYTE>(static_cast<const BYTE*>(value->data), value->size), 0, &index);

    // The group is read from the model file whatever its entry's file byte says: the
    // copy of the model context stands for both files of the pair.
    DFileContext copy = *model;
    BYTE file = 0;
    WORD error =
        DFILE_GotoData(DFILE_GOTO_BY_INDEX, &copy, &copy, DFILE_MODEL_FILE, DDD_KIND_GROUPED, index, &file);
    LPVOID record = nullptr;
    // Reads through the local context, so the caller's model context keeps its own position.
    if (error == DDD_OK)
        error = LOCAL_GetGroupedDevmodeValues(DDD_READ_ALL, &copy, DDD_KIND_GROUPED, &record);
    if (error != DDD_OK)
        return error;
    auto* group = static_cast<GroupedDevmodeValues*>(record);
    // The fields are taken out now because the record itself is freed a few lines below.
    const WORD type = group->elementType;
    const WORD elementSize = group->elementSize;
    const WORD count = group->count;
    const BYTE* elements = group->elements;
    DFREE_FreeGroupedDevmodeValues(group); // the elements stay in the file copy

    if (type == DDD_VALUE_FLAG || type == DDD_VALUE_LONG) {
        // Widened to 4 bytes each: a flag from its element's first byte, a type-10
        // value from its element's first 4 bytes, which the element must hold.
        if ((type == DDD_VALUE_LONG && elementSize < 4) || (type == DDD_VALUE_FLAG && elementSize < 1))
            return DDD_ERR_ARGUMENT;
        LPBYTE widened = nullptr;
        if (count > 0) {
            // An empty group allocates nothing and ends with NULL data and count 0.
            widened = static_cast<LPBYTE>(qdlib_MemAlloc(size_t(count) * 4));
            if (widened == nullptr)
                return DDD_ERR_MEMORY;
            for (size_t i = 0; i < count; ++i) {
                // The source advances by the stored element size and the target by 4: with 6-byte
                // elements, element 2 is read at offset 12 and written at offset 8.
                const BYTE* element = elements + i * elementSize;
                if (type == DDD_VALUE_FLAG) {
                    const DWORD flag = element[0] != 0 ? 1 : 0;
                    std::memcpy(widened + 4 * i, &flag, 4);
                } else {
                    std::memcpy(widened + 4 * i, element, 4);
                }
            }
        }
        // Must come after the index was read and the new block was filled, since this releases the
        // old data.
        DFREE_FreeDevmodeValue(value);
        value->type = type;
        value->size = 4;
        value->count = count;
        value->data = widened;
        value->owned = widened != nullptr;
        return DDD_OK;
    }
    // Other types are not converted. The value refers to the elements in the file copy, so it is
    // usable only as long as that copy exists.
    DFREE_FreeDevmodeValue(value);
    value->type = type;
    value->size = elementSize;
    value->count = count;
    value->data = const_cast<BYTE*>(elements);
    value->owned = FALSE;
    return DDD_OK;
}

// ---- Sub-records --------------------------------------------------------------------

WORD LOCAL_ReadStringField(DFileContext* context, LPWORD size, LPWSTR* string) {
    // Reads a 2-byte length and then the string. A length of 0 is a valid empty field: the result
    // is DDD_OK with a NULL string and no further bytes read.
    if (size == nullptr || string == nullptr)
        return DDD_ERR_ARGUMENT;
    *size = 0;
    *string = nullptr;
    WORD length = 0;
    WORD error = DFILE_ReadU16(context, &length);
    if (error != DDD_OK || length == 0)
        return error;
    error = DFILE_ReadNegativeString(context, string, &length);
    // The size is set only on success, so an error never reports a length for text that was not
    // read.
    if (error == DDD_OK)
        *size = length;
    return error;
}

WORD DFILE_ReadID(DFileContext* context, ID* id) {
    if (id == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(id->header, context, DDD_KIND_ID);
    return DFILE_ReadU16(context, &id->id);
}

WORD DFILE_ReadPOINT(DFileContext* context, DDD_POINT* point) {
    if (point == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(point->header, context, DDD_KIND_POINT);
    WORD error = DFILE_ReadU16(context, &point->width);
    // Each further read runs only while there is no error, so the first failure is the one
    // returned and the fields after it are not read.
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &point->length);
    return error;
}

WORD DFILE_ReadITEM(DFileContext* context, ITEM* item) {
    if (item == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(item->header, context, DDD_KIND_ITEM);
    WORD error = DFILE_ReadU16(context, &item->number);
    if (error == DDD_OK)
        error = DFILE_ReadU8(context, &item->op);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &item->settingId);
    // The value is read last, so no later read can fail and strand memory that it owns.
    if (error == DDD_OK)
        error = LOCAL_ReadDEVValue_refer(context, &item->value);
    // Corrects the count for an empty value, which succeeds without data and must count as 0.
    if (error == DDD_OK)
        item->value.count = item->value.data != nullptr ? 1 : 0;
    return error;
}

WORD DFILE_ReadImStruct(DFileContext* context, ImStruct* imStruct) {
    if (imStruct == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(imStruct->header, context, DDD_KIND_IMSTRUCT);
    WORD error = DFILE_ReadU16(context, &imStruct->first);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &imStruct->second);
    // The nested ID sets its own header, so it carries its kind and context independently of the
    // enclosing record.
    if (error == DDD_OK)
        error = DFILE_ReadID(context, &imStruct->imageId);
    return error;
}

WORD LOCAL_ReadStrData(DFileContext* context, StrData* strData) {
    if (strData == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(strData->header, context, DDD_KIND_STRDATA);
    return LOCAL_ReadStringField(context, &strData->size, &strData->string);
}

WORD LOCAL_ReadCondition(DFileContext* context, ConditionEntry* condition) {
    if (condition == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(condition->header, context, DDD_KIND_CONDITION);
    WORD error = DFILE_ReadITEM(context, &condition->item);
    if (error == DDD_OK) {
        error = DFILE_ReadU8(context, &condition->link);
        // The item may already own a string or a 4-byte block. LOCAL_FreeList does not cover the
        // entry that failed, so it has to be released here.
        if (error != DDD_OK)
            LOCAL_ClearITEM(&condition->item);
    }
    return error;
}

WORD LOCAL_ReadIndexedTray(DFileContext* context, IndexedTray* tray) {
    if (tray == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(tray->header, context, DDD_KIND_INDEXEDTRAY);
    WORD error = DDD_OK;
    // After an error the loop runs on without reading, and the remaining values stay as they were.
    for (WORD& v : tray->values)
        if (error == DDD_OK)
            error = DFILE_ReadU16(context, &v);
    return error;
}

WORD LOCAL_ReadTypeSizeValue(DFileContext* context, TypeSizeValue* value) {
    if (value == nullptr)
        return DDD_ERR_ARGUMENT;
    l_setHeader(value->header, context, DDD_KIND_TYPESIZEVALUE);
    // A string value makes the entry an owner; LOCAL_FreeList later goes by the owned field to
    // decide whether to free it.
    return LOCAL_ReadDEVValue_toAnyType(context, &value->type, &value->size, &value->value, &value->owned);
}

// ---- Lists --------------------------------------------------------------------------

WORD LOCAL_ReadList(WORD kind, DFileContext* context, LPWORD count, LPVOID* array) {
    // The variant with a 4-byte length ahead of the count. That length is read only to get past
    // it; the entries are bounded by the count and the bytes left in the file.
    if (count == nullptr || array == nullptr)
        return DDD_ERR_ARGUMENT;
    *count = 0;
    *array = nullptr;
    // Checked before the first read, so an unknown kind does not move the file position.
    if (l_listKind(kind) == nullptr)
        return DDD_ERR_ARGUMENT;
    DWORD unusedLength = 0;
    const WORD error = DFILE_ReadU32(context, &unusedLength);
    if (error != DDD_OK)
        return error;
    return LOCAL_ReadCountedList(kind, context, count, array);
}

WORD LOCAL_ReadCountedList(WORD kind, DFileContext* context, LPWORD count, LPVOID* array) {
    // Reads a 2-byte count and then that many entries into one block. The caller releases the
    // result with LOCAL_FreeList, using the same kind and the returned count.
    if (count == nullptr || array == nullptr)
        return DDD_ERR_ARGUMENT;
    *count = 0;
    *array = nullptr;
    const ListKind* listKind = l_listKind(kind);
    if (listKind == nullptr)
        return DDD_ERR_ARGUMENT;
    WORD n = 0;
    WORD error = DFILE_ReadU16(context, &n);
    // An empty list is a success with count 0 and a NULL array.
    if (error != DDD_OK || n == 0)
        return error;
    // 100 ITEM entries need at least 800 bytes, so with 500 left the list is refused. Passing is
    // no guarantee, since entries may be longer than their minimum and a reader can still run out.
    // The product of a WORD and these small minimums fits a DWORD.
    if (DWORD(n) * listKind->minStored > l_remaining(context))
        return DDD_ERR_ARGUMENT; // the file cannot hold that many entries
    auto* entries = static_cast<LPBYTE>(qdlib_MemAlloc(size_t(n) * listKind->entrySize));
    if (entries == nullptr)
        return DDD_ERR_MEMORY;
    for (WORD i = 0; i < n; ++i) {
        void* entry = entries + size_t(i) * listKind->entrySize;
        error = listKind->read(context, entry);
        if (error != DDD_OK) {
            // The entries read so far own their strings and values: free them too.
            LOCAL_FreeList(kind, i, entries);
            return error;
        }
        // The cast relies on the header being the first member of every entry type in kListKinds;
        // a new list kind must keep to that.
        static_cast<DRecordHeader*>(entry)->context = context;
    }
    *count = n;
    *array = entries;
    return DDD_OK;
}

// The kind must be the one the list was read with, because it selects the entry type and with it
// the stride through the array.
void LOCAL_FreeList(WORD kind, WORD count, LPVOID array) {
    if (array == nullptr)
        return;
    for (WORD i = 0; i < count; ++i) {
        switch (kind) {
            case DDD_KIND_ITEM:
                LOCAL_ClearITEM(static_cast<ITEM*>(array) + i);
                break;
            case DDD_KIND_CONDITION:
                // Only the embedded item of a condition can own memory.
                LOCAL_ClearITEM(&(static_cast<ConditionEntry*>(array) + i)->item);
                break;
            case DDD_KIND_STRDATA: {
                StrData& entry = static_cast<StrData*>(array)[i];
                qdlib_MemFree(entry.string);
                entry.string = nullptr;
                break;
            }
            case DDD_KIND_TYPESIZEVALUE: {
                TypeSizeValue& entry = static_cast<TypeSizeValue*>(array)[i];
                // The string pointer is valid only for an owned entry; otherwise the slot holds
                // inline value bytes, which must not reach the allocator.
                if (entry.owned)
                    qdlib_MemFree(entry.value.string);
                entry.value.string = nullptr;
                entry.owned = FALSE;
                break;
            }
            // IDs, ImStructs and IndexedTrays hold plain numbers, so freeing the array is enough.
            // A new kind whose entries own memory needs its own case above.
            default:
                break;
        }
    }
    // Entries share the single block made by LOCAL_ReadCountedList, so this one call releases them
    // together, after their own data.
    qdlib_MemFree(array);
}
