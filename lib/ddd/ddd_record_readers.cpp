// The readers of the description records, one per category, and DFILE_GetData, which
// picks the reader of a category and completes trays and papers with their sizes.
//
// Every reader allocates its record, skips the 4 bytes that are not interpreted, reads
// the record id and then its fields in file order; a field marked by a format version
// is read only from files of that version on. The first failing step frees the partly
// read record: a failed read never hands out a record.
#include <cstring>
#include <initializer_list>

#include "ddd/ddd_records.h"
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

// A typed view of LOCAL_ReadList.
template <class T> WORD l_readList(WORD kind, DFileContext* context, WORD& count, T*& array) {
    LPVOID entries = nullptr;
    const WORD error = LOCAL_ReadList(kind, context, &count, &entries);
    array = static_cast<T*>(entries);
    return error;
}

// Skips a list by its u32 length, as readers of the head only do.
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

// The steps every reader shares: check, allocate, skip 4 bytes, read the id, read the
// fields, and free the record when a step fails.
template <class R, class Fields>
WORD l_readRecord(DFileContext* context, WORD kind, LPVOID* record, BOOL (*freeRecord)(LPVOID), WORD noMemory,
                  Fields fields) {
    auto* r = static_cast<R*>(DALLOC_AllocData(context, kind));
    if (r == nullptr)
        return noMemory;
    WORD error = DFILE_Skip(context, 4);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &r->header.id);
    if (error == DDD_OK)
        error = fields(*r);
    if (error != DDD_OK) {
        freeRecord(r);
        return error;
    }
    *record = r;
    return DDD_OK;
}

// Argument checks of the readers: an open context, an out record, and a kind that the
// reader's record has.
WORD l_check(DFileContext* context, WORD kind, LPVOID* record, WORD kind1, WORD kind2) {
    if (record == nullptr)
        return DDD_ERR_ARGUMENT;
    *record = nullptr;
    if (!l_isOpen(context) || (kind != kind1 && kind != kind2))
        return DDD_ERR_ARGUMENT;
    return DDD_OK;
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

// In-memory size of each record kind.
size_t l_recordSize(WORD kind) {
    switch (kind) {
        case DDD_KIND_FILEINFO:
            return sizeof(FileInfo);
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            return sizeof(Option);
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
            return sizeof(Tray);
        case DDD_KIND_CONSTRAINTS:
        case DDD_KIND_CONSTRAINTS2:
            return sizeof(Constraints);
        case DDD_KIND_IMCONDITION:
            return sizeof(ImCondition);
        case DDD_KIND_PAPER:
            return sizeof(Paper);
        case DDD_KIND_FONT:
            return sizeof(Font);
        case DDD_KIND_IMAGE:
            return sizeof(Image);
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM:
            return sizeof(OptionItem);
        case DDD_KIND_VJCL:
            return sizeof(VJCL);
        case DDD_KIND_TVK:
            return sizeof(TVK);
        case DDD_KIND_SIZEDATA:
            return sizeof(SizeData);
        case DDD_KIND_ICON:
            return sizeof(Icon);
        case DDD_KIND_PAPERTYPE:
            return sizeof(PaperType);
        case DDD_KIND_GROUPED:
            return sizeof(GroupedDevmodeValues);
        case DDD_KIND_FAVORITE:
            return sizeof(Favorite);
        case DDD_KIND_ADCQUERY:
            return sizeof(AdcQuery);
        case DDD_KIND_TRAYINDEX:
            return sizeof(TrayIndex);
        case DDD_KIND_ID:
            return sizeof(ID);
        case DDD_KIND_ITEM:
            return sizeof(ITEM);
        case DDD_KIND_IMSTRUCT:
            return sizeof(ImStruct);
        case DDD_KIND_POINT:
            return sizeof(DDD_POINT);
        case DDD_KIND_STRDATA:
            return sizeof(StrData);
        case DDD_KIND_CONDITION:
            return sizeof(ConditionEntry);
        case DDD_KIND_ICONRAWDATA:
            return sizeof(IconRawData);
        case DDD_KIND_GUIDATA:
            return sizeof(GUIData);
        case DDD_KIND_INDEXEDTRAY:
            return sizeof(IndexedTray);
        case DDD_KIND_TYPESIZEVALUE:
            return sizeof(TypeSizeValue);
        default:
            return 0;
    }
}

} // namespace

LPVOID DALLOC_AllocData(DFileContext* context, WORD kind) {
    const size_t size = l_recordSize(kind);
    if (size == 0)
        return nullptr;
    auto* header = static_cast<DRecordHeader*>(qdlib_MemAlloc(size));
    if (header == nullptr)
        return nullptr;
    header->kind = kind;
    header->context = context;
    return header;
}

WORD LOCAL_GetOptionData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_DEVICE_OPTION, DDD_KIND_DOCUMENT_OPTION);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Option>(context, kind, record, DFREE_FreeOption, DDD_ERR_MEMORY, [&](Option& r) {
        WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
        if (e == DDD_OK)
            e = l_readByteAsWord(context, r.selectionMethod);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.defaultItem);
        if (e == DDD_OK)
            e = DFILE_ReadID(context, &r.referenceId);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_ID, context, r.itemsCount, r.items);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_ID, context, r.list2Count, r.list2);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_ID, context, r.list3Count, r.list3);
        if (e == DDD_OK)
            e = DFILE_ReadID(context, &r.iconId);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0400))
            e = LOCAL_ReadStringField(context, &r.name2Size, &r.name2);
        return e;
    });
}

WORD LOCAL_GetOptionItemData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_DEVICE_OPTION_ITEM, DDD_KIND_DOCUMENT_OPTION_ITEM);
    if (error != DDD_OK)
        return error;
    return l_readRecord<OptionItem>(context, kind, record, DFREE_FreeOptionItem, DDD_ERR_MEMORY,
                                    [&](OptionItem& r) {
                                        WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
                                        if (e == DDD_OK)
                                            e = DFILE_ReadU16(context, &r.referenceCategory);
                                        if (e == DDD_OK)
                                            e = DFILE_ReadID(context, &r.referenceId);
                                        if (flags != DDD_READ_HEAD_ONLY) {
                                            if (e == DDD_OK)
                                                e = DFILE_ReadID(context, &r.itemReferenceId);
                                            if (e == DDD_OK)
                                                e = l_readList(DDD_KIND_ID, context, r.list1Count, r.list1);
                                            if (e == DDD_OK)
                                                e = l_readList(DDD_KIND_ID, context, r.list2Count, r.list2);
                                        } else {
                                            if (e == DDD_OK)
                                                e = DFILE_Skip(context, 2);
                                            if (e == DDD_OK)
                                                e = l_skipList(context);
                                            if (e == DDD_OK)
                                                e = l_skipList(context);
                                        }
                                        if (e == DDD_OK)
                                            e = LOCAL_ReadDEVValue_refer(context, &r.value);
                                        if (e == DDD_OK)
                                            e = DFILE_ReadID(context, &r.iconId);
                                        return e;
                                    });
}

WORD LOCAL_GetTrayData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_TRAY, DDD_KIND_TRAY2);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Tray>(context, kind, record, DFREE_FreeTray, DDD_ERR_MEMORY, [&](Tray& r) {
        WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.sizeId);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.tvkArg);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_ID, context, r.papersCount, r.papers);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_ID, context, r.feedsCount, r.feeds);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0200))
            e = DFILE_ReadU8(context, &r.duplex);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0400))
            e = LOCAL_ReadStringField(context, &r.name2Size, &r.name2);
        return e;
    });
}

WORD LOCAL_GetPaperData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_PAPER, DDD_KIND_PAPER);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Paper>(context, kind, record, DFREE_FreePaper, DDD_ERR_MEMORY, [&](Paper& r) {
        WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
        if (e == DDD_OK)
            e = l_readByteAsWord(context, r.attribute);
        for (WORD* field : {&r.sizeId, &r.imageableSizeId, &r.marginId, &r.portraitArg, &r.secondArg})
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, field);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0200)) {
            e = DFILE_ReadU8(context, &r.duplex);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.duplexSizeId);
        }
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0500))
            e = DFILE_ReadU16(context, &r.additionalFlag);
        return e;
    });
}

WORD LOCAL_GetSizeData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_SIZEDATA, DDD_KIND_SIZEDATA);
    if (error != DDD_OK)
        return error;
    return l_readRecord<SizeData>(context, kind, record, DFREE_FreeSizeData, DDD_ERR_MEMORY,
                                  [&](SizeData& r) {
                                      WORD e = DFILE_ReadPOINT(context, &r.lower);
                                      if (e == DDD_OK)
                                          e = DFILE_ReadPOINT(context, &r.upper);
                                      return e;
                                  });
}

WORD LOCAL_GetPaperTypeData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_PAPERTYPE, DDD_KIND_PAPERTYPE);
    if (error != DDD_OK)
        return error;
    if (!l_atLeast(context, DDD_FORMAT_0200))
        return DDD_ERR_ARGUMENT; // paper types exist from format 0x0200 on
    return l_readRecord<PaperType>(context, kind, record, DFREE_FreePaperType, DDD_ERR_MEMORY,
                                   [&](PaperType& r) {
                                       WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
                                       if (e == DDD_OK)
                                           e = DFILE_ReadU8(context, &r.duplex);
                                       if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0400))
                                           e = LOCAL_ReadStringField(context, &r.name2Size, &r.name2);
                                       return e;
                                   });
}

WORD LOCAL_GetConstraintsData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_CONSTRAINTS, DDD_KIND_CONSTRAINTS2);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Constraints>(
        context, kind, record, DFREE_FreeConstraints, DDD_ERR_MEMORY, [&](Constraints& r) {
            WORD e = DFILE_ReadITEM(context, &r.item);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.code);
            if (e == DDD_OK)
                e = LOCAL_ReadStringField(context, &r.messageSize, &r.message);
            if (e == DDD_OK)
                e = l_readList(DDD_KIND_CONDITION, context, r.conditionsCount, r.conditions);
            if (e == DDD_OK)
                e = l_readList(DDD_KIND_ITEM, context, r.solutionsCount, r.solutions);
            return e;
        });
}

WORD LOCAL_GetImConditionData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_IMCONDITION, DDD_KIND_IMCONDITION);
    if (error != DDD_OK)
        return error;
    return l_readRecord<ImCondition>(
        context, kind, record, DFREE_FreeImCondition, DDD_ERR_MEMORY, [&](ImCondition& r) {
            WORD e = l_readList(DDD_KIND_CONDITION, context, r.conditionsCount, r.conditions);
            if (e == DDD_OK)
                e = DFILE_ReadImStruct(context, &r.image);
            return e;
        });
}

WORD LOCAL_GetTrayIndexData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_TRAYINDEX, DDD_KIND_TRAYINDEX);
    if (error != DDD_OK)
        return error;
    return l_readRecord<TrayIndex>(
        context, kind, record, DFREE_FreeTrayIndex, DDD_ERR_MEMORY, [&](TrayIndex& r) {
            WORD e = l_readList(DDD_KIND_CONDITION, context, r.conditionsCount, r.conditions);
            if (e == DDD_OK)
                e = l_readList(DDD_KIND_INDEXEDTRAY, context, r.traysCount, r.trays);
            return e;
        });
}

WORD LOCAL_GetVJCLData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_VJCL, DDD_KIND_VJCL);
    if (error != DDD_OK)
        return error;
    return l_readRecord<VJCL>(context, kind, record, DFREE_FreeVJCL, DDD_ERR_MEMORY, [&](VJCL& r) {
        WORD e = DFILE_ReadU16(context, &r.attribute);
        if (e == DDD_OK)
            e = l_readList(DDD_KIND_CONDITION, context, r.conditionsCount, r.conditions);
        if (e == DDD_OK)
            e = LOCAL_ReadStringField(context, &r.commandSize, &r.command);
        if (e == DDD_OK)
            e = LOCAL_ReadStringField(context, &r.argumentSize, &r.argument);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0500))
            e = DFILE_ReadU16(context, &r.additionalFlag);
        return e;
    });
}

WORD LOCAL_GetTVKData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_TVK, DDD_KIND_TVK);
    if (error != DDD_OK)
        return error;
    return l_readRecord<TVK>(context, kind, record, DFREE_FreeTVK, DDD_ERR_MEMORY, [&](TVK& r) {
        WORD e = l_readList(DDD_KIND_CONDITION, context, r.conditionsCount, r.conditions);
        if (e == DDD_OK)
            e = DFILE_ReadU8(context, &r.first);
        if (e == DDD_OK)
            e = DFILE_ReadU8(context, &r.second);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.dataSize);
        if (e == DDD_OK)
            e = l_readBlock(context, r.dataSize, r.data);
        return e;
    });
}

WORD LOCAL_GetFontData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_FONT, DDD_KIND_FONT);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Font>(context, kind, record, DFREE_FreeFont, DDD_ERR_MEMORY, [&](Font& r) {
        WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
        if (e == DDD_OK)
            e = LOCAL_ReadStringField(context, &r.secondSize, &r.second);
        if (e == DDD_OK)
            e = l_readNameList(context, r.substCount, r.substNames);
        if (e == DDD_OK)
            e = l_readNameList(context, r.names2Count, r.names2);
        WORD skipped = 0;
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &skipped);
        if (e == DDD_OK)
            e = DFILE_Skip(context, skipped);
        DWORD vfmSize = 0;
        if (e == DDD_OK)
            e = DFILE_ReadU32(context, &vfmSize);
        if (e == DDD_OK) {
            if (flags != DDD_READ_HEAD_ONLY) {
                e = l_readBlock(context, vfmSize, r.vfm);
                if (e == DDD_OK)
                    r.vfmSize = vfmSize;
            } else {
                e = DFILE_Skip(context, vfmSize);
            }
        }
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.additionalFlag);
        if (e == DDD_OK && l_atLeast(context, DDD_FORMAT_0400)) {
            // A count and that many DEV values, without the list's length.
            WORD n = 0;
            e = DFILE_ReadU16(context, &n);
            if (e == DDD_OK && n > 0) {
                if (DWORD(n) * 3 > l_remaining(context))
                    return WORD(DDD_ERR_ARGUMENT);
                r.values = static_cast<TypeSizeValue*>(qdlib_MemAlloc(size_t(n) * sizeof(TypeSizeValue)));
                if (r.values == nullptr)
                    return WORD(DDD_ERR_MEMORY);
                for (WORD i = 0; i < n && e == DDD_OK; ++i) {
                    e = LOCAL_ReadTypeSizeValue(context, &r.values[i]);
                    if (e == DDD_OK)
                        r.valuesCount = WORD(i + 1); // the free function frees what was read
                }
            }
        }
        return e;
    });
}

WORD LOCAL_GetImageData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_IMAGE, DDD_KIND_IMAGE);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Image>(context, kind, record, DFREE_FreeImage, DDD_ERR_MEMORY, [&](Image& r) {
        WORD e = DFILE_ReadU8(context, &r.imageKind);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.attribute1);
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &r.attribute2);
        WORD skipped = 0;
        if (e == DDD_OK)
            e = DFILE_ReadU16(context, &skipped);
        if (e == DDD_OK)
            e = DFILE_Skip(context, skipped);
        if (e != DDD_OK || flags == DDD_READ_HEAD_ONLY)
            return e;
        if (r.imageKind != 1 && r.imageKind != 2)
            return WORD(DDD_ERR_ARGUMENT);
        // T counts the 14-byte bitmap file header that comes first; a T smaller than
        // that header describes no picture.
        DWORD total = 0;
        e = DFILE_ReadU32(context, &total);
        if (e != DDD_OK)
            return e;
        if (total < 14)
            return WORD(DDD_ERR_ARGUMENT);
        e = DFILE_Skip(context, 14);
        if (e == DDD_OK)
            e = l_readBlock(context, total - 14, r.bitmap);
        if (e == DDD_OK)
            r.bitmapSize = total - 14;
        return e;
    });
}

WORD LOCAL_GetIconData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_ICON, DDD_KIND_ICON);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Icon>(context, kind, record, DFREE_FreeIcon, DDD_ERR_MEMORY, [&](Icon& r) {
        WORD size = 0;
        WORD e = DFILE_ReadU16(context, &size);
        if (e != DDD_OK)
            return e;
        if (size > l_remaining(context))
            return WORD(DDD_ERR_ARGUMENT);
        r.raw = static_cast<IconRawData*>(DALLOC_AllocData(context, DDD_KIND_ICONRAWDATA));
        if (r.raw == nullptr)
            return WORD(DDD_ERR_MEMORY);
        e = l_readBlock(context, size, r.raw->picture);
        if (e == DDD_OK)
            r.raw->size = size;
        return e;
    });
}

WORD LOCAL_GetGroupedDevmodeValues(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_GROUPED, DDD_KIND_GROUPED);
    if (error != DDD_OK)
        return error;
    // This reader answers 1, not 4, when its record cannot be allocated.
    return l_readRecord<GroupedDevmodeValues>(
        context, kind, record, DFREE_FreeGroupedDevmodeValues, DDD_ERR_ARGUMENT,
        [&](GroupedDevmodeValues& r) {
            WORD e = DFILE_ReadU16(context, &r.attribute);
            if (e == DDD_OK)
                e = l_readByteAsWord(context, r.elementType);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.elementSize);
            if (e == DDD_OK)
                e = DFILE_Skip(context, 4);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.count);
            if (e == DDD_OK)
                e = DFILE_ReferBytes(context, DWORD(r.count) * r.elementSize, &r.elements);
            return e;
        });
}

WORD LOCAL_GetFavoriteData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_FAVORITE, DDD_KIND_FAVORITE);
    if (error != DDD_OK)
        return error;
    return l_readRecord<Favorite>(
        context, kind, record, DFREE_FreeFavorite, DDD_ERR_MEMORY, [&](Favorite& r) {
            WORD e = LOCAL_ReadStringField(context, &r.nameSize, &r.name);
            if (e == DDD_OK)
                e = DFILE_Skip(context, 4);
            WORD n = 0;
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &n);
            if (e != DDD_OK || n == 0)
                return e;
            // Each entry takes at least a setting id and a DEV value's type and size.
            if (DWORD(n) * 5 > l_remaining(context))
                return WORD(DDD_ERR_ARGUMENT);
            r.entries = static_cast<FavoriteEntry*>(qdlib_MemAlloc(size_t(n) * sizeof(FavoriteEntry)));
            if (r.entries == nullptr)
                return WORD(DDD_ERR_MEMORY);
            for (WORD i = 0; i < n && e == DDD_OK; ++i) {
                e = DFILE_ReadU16(context, &r.entries[i].settingId);
                if (e == DDD_OK)
                    e = LOCAL_ReadTypeSizeValue(context, &r.entries[i].value);
                if (e == DDD_OK)
                    r.count = WORD(i + 1); // the free function frees what was read
            }
            return e;
        });
}

WORD LOCAL_GetAdcQueryData(DWORD, DFileContext* context, WORD kind, LPVOID* record) {
    WORD error = l_check(context, kind, record, DDD_KIND_ADCQUERY, DDD_KIND_ADCQUERY);
    if (error != DDD_OK)
        return error;
    return l_readRecord<AdcQuery>(
        context, kind, record, DFREE_FreeAdcQuery, DDD_ERR_MEMORY, [&](AdcQuery& r) {
            WORD e = DFILE_ReadU16(context, &r.group);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.code);
            if (e == DDD_OK)
                e = l_readByteAsWord(context, r.valueType);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.valueSize);
            if (e == DDD_OK && r.valueType == DDD_VALUE_FLAG)
                r.valueSize = 4; // a flag is held as a 4-byte value
            if (e == DDD_OK)
                e = l_readByteAsWord(context, r.handler);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.flags);
            if (e == DDD_OK)
                e = DFILE_ReadU16(context, &r.targetId);
            if (e == DDD_OK)
                e = l_readList(DDD_KIND_STRDATA, context, r.stringsCount, r.strings);
            if (e == DDD_OK)
                e = l_readList(DDD_KIND_TYPESIZEVALUE, context, r.valuesCount, r.values);
            return e;
        });
}

// ---- Dispatch -------------------------------------------------------------------------

namespace {

typedef WORD (*DRecordReader)(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);

DRecordReader l_readerOf(WORD category) {
    switch (category) {
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            return LOCAL_GetOptionData;
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
            return LOCAL_GetTrayData;
        case DDD_KIND_CONSTRAINTS:
        case DDD_KIND_CONSTRAINTS2:
            return LOCAL_GetConstraintsData;
        case DDD_KIND_IMCONDITION:
            return LOCAL_GetImConditionData;
        case DDD_KIND_PAPER:
            return LOCAL_GetPaperData;
        case DDD_KIND_FONT:
            return LOCAL_GetFontData;
        case DDD_KIND_IMAGE:
            return LOCAL_GetImageData;
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM:
            return LOCAL_GetOptionItemData;
        case DDD_KIND_VJCL:
            return LOCAL_GetVJCLData;
        case DDD_KIND_TVK:
            return LOCAL_GetTVKData;
        case DDD_KIND_SIZEDATA:
            return LOCAL_GetSizeData;
        case DDD_KIND_ICON:
            return LOCAL_GetIconData;
        case DDD_KIND_PAPERTYPE:
            return LOCAL_GetPaperTypeData;
        case DDD_KIND_GROUPED:
            return LOCAL_GetGroupedDevmodeValues;
        case DDD_KIND_FAVORITE:
            return LOCAL_GetFavoriteData;
        case DDD_KIND_ADCQUERY:
            return LOCAL_GetAdcQueryData;
        case DDD_KIND_TRAYINDEX:
            return LOCAL_GetTrayIndexData;
        default:
            return nullptr;
    }
}

} // namespace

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
    DRecordReader reader = l_readerOf(category);
    if (reader == nullptr)
        return DDD_ERR_ARGUMENT;
    LPVOID read = nullptr;
    WORD error = reader(flags, file, category, &read);
    if (error != DDD_OK)
        return error;

    // Trays and papers carry the points of the size records they name.
    if (category == DDD_KIND_TRAY || category == DDD_KIND_TRAY2) {
        auto* tray = static_cast<Tray*>(read);
        error = LOCAL_setSizeData(model, base, tray->sizeId, &tray->lower, &tray->upper);
    } else if (category == DDD_KIND_PAPER) {
        auto* paper = static_cast<Paper*>(read);
        error = LOCAL_setSizeData(model, base, paper->sizeId, &paper->sizeLower, &paper->sizeUpper);
        if (error == DDD_OK)
            error = LOCAL_setSizeData(model, base, paper->imageableSizeId, &paper->imageableLower,
                                      &paper->imageableUpper);
        if (error == DDD_OK)
            error = LOCAL_setSizeData(model, base, paper->marginId, &paper->marginLower, &paper->marginUpper);
        if (error == DDD_OK && paper->duplexSizeId != 0)
            error =
                LOCAL_setSizeData(model, base, paper->duplexSizeId, &paper->duplexLower, &paper->duplexUpper);
    }
    if (error != DDD_OK) {
        DFREE_FunctionOfKind(category)(read);
        return error;
    }
    *record = read;
    return DDD_OK;
}
