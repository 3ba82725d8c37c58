// Reads everything a device description pair holds through the reader: the header,
// every printer-information item, every entry of every category table (by index, by id,
// head only and whole), the items of every option, and grouped values. Used by the
// fuzz entry, its replay test and the truncation tests: whatever the bytes, the reads
// must end in error codes, never outside the file copy.
#pragma once

#include <cstring>
#include <initializer_list>

#include "ddd/ddd_records.h"
#include "qdlib/qdlib_memory.h"

namespace ddd_fuzz {

// A context over a copy of the bytes, as DFILE_OpenFileX makes it from a file: a model
// context (parent NULL) or a base context sharing its parent's string pool. The copy is
// exactly as large as the bytes, so that a read past them is seen by the sanitizer.
inline bool openBytes(const void* bytes, size_t size, DFileContext* context, DFileContext* parent) {
    *context = DFileContext{};
    if (size > 0xFFFFFFFFu)
        return false;
    if (parent == nullptr) {
        if (local_initAccel(context) != DDD_OK)
            return false;
    } else {
        context->parent = parent;
        context->accel = parent->accel;
        ++context->accel->references;
    }
    context->data = static_cast<LPBYTE>(qdlib_MemAlloc(size > 0 ? size : 1));
    if (context->data == nullptr) {
        local_releaseAccel(context);
        return false;
    }
    if (size > 0)
        std::memcpy(context->data, bytes, size);
    context->size = DWORD(size);
    context->open = TRUE;
    return true;
}

struct Reader {
    DFileContext* model;
    DFileContext* base;
    WORD firstError = DDD_OK;
    // Bounds the work a table with huge counts can ask for.
    WORD maxEntries = 0xFFFF;

    void note(WORD error) {
        if (error != DDD_OK && firstError == DDD_OK)
            firstError = error;
    }

    void readItems(DFileContext* context) {
        for (DWORD id = 0; id < DDD_PRINTERINFO_ITEMS; ++id) {
            // Item 39 belongs to the file only from format 0x1600 on.
            if (id == 39 && context->formatVersion < DDD_FORMAT_1600)
                continue;
            const DDDPrinterInfoDef* row = ddd_GotoPrinterInfoDef(context, id);
            if (row == nullptr) {
                note(DDD_ERR_ARGUMENT);
                return;
            }
            WORD count = row->count;
            if (count == 0 && DFILE_ReadU16(context, &count) != DDD_OK) {
                note(DDD_ERR_ARGUMENT);
                return;
            }
            for (WORD k = 0; k < count && k < maxEntries; ++k) {
                if (row->elementSize != 0) {
                    BYTE element[4];
                    note(DFILE_ReadFile(context, element, row->elementSize));
                    continue;
                }
                WORD length = 0;
                WORD error = DFILE_ReadU16(context, &length);
                if (error == DDD_OK && length > 0) {
                    LPWSTR text = nullptr;
                    error = DFILE_ReadNegativeString(context, &text, &length);
                    qdlib_MemFree(text);
                }
                note(error);
                if (error != DDD_OK)
                    break;
            }
        }
    }

    // Expands a grouped value of a record, and frees the record.
    void finish(LPVOID record) {
        auto* header = static_cast<DRecordHeader*>(record);
        if (header->kind == DDD_KIND_DEVICE_OPTION_ITEM || header->kind == DDD_KIND_DOCUMENT_OPTION_ITEM)
            note(DFILE_ExpandGroupedDevmodeValues(model, &static_cast<OptionItem*>(record)->value));
        if (header->kind == DDD_KIND_CONSTRAINTS || header->kind == DDD_KIND_CONSTRAINTS2)
            note(DFILE_ExpandGroupedDevmodeValues(model, &static_cast<Constraints*>(record)->item.value));
        DFREE_FunctionOfKind(header->kind)(record);
    }

    void readCategory(WORD category) {
        WORD count = 0;
        WORD error = DFILE_GotoDataOffsetTable(model, category, 4);
        if (error == DDD_OK)
            error = DFILE_ReadU16(model, &count);
        note(error);
        if (error != DDD_OK)
            return;
        for (WORD index = 1; index <= count && index <= maxEntries; ++index) {
            for (DWORD flags : {DWORD(DDD_READ_ALL), DWORD(DDD_READ_HEAD_ONLY)}) {
                BYTE file = 0;
                error = DFILE_GotoData(DFILE_GOTO_BY_INDEX, model, base, DFILE_MODEL_FILE, category, index,
                                       &file);
                LPVOID record = nullptr;
                if (error == DDD_OK)
                    error = DFILE_GetData(flags, DFILE_ContextOfFile(model, base, file), model, base,
                                          category, &record);
                note(error);
                if (error != DDD_OK)
                    continue;
                const WORD id = static_cast<DRecordHeader*>(record)->id;
                WORD items = 0;
                if (category == DDD_KIND_DEVICE_OPTION || category == DDD_KIND_DOCUMENT_OPTION)
                    items = static_cast<Option*>(record)->itemsCount;
                finish(record);
                if (flags != DDD_READ_ALL)
                    continue;
                LPVOID again = nullptr;
                error = DFILE_GetDataByIDX(flags, model, base, category, id, 0, &again);
                note(error);
                if (error == DDD_OK)
                    finish(again);
                for (WORD n = 1; n <= items && n <= maxEntries; ++n) {
                    LPVOID item = nullptr;
                    error = DFILE_GetDataByIDX(flags, model, base, category, id, n, &item);
                    note(error);
                    if (error == DDD_OK)
                        finish(item);
                }
            }
        }
    }

    WORD readAll() {
        FileInfo* info = nullptr;
        note(ddd_GetFileInfo(model, &info));
        DFREE_FreeFileInfo(info);
        note(ddd_VersionCheck(model));
        readItems(model);
        if (base != nullptr && base->open) {
            note(ddd_VersionCheck(base));
            readItems(base);
        }
        for (WORD category : DFILE_CategoryOrder)
            readCategory(category);
        // A category outside the table order has no table.
        WORD count = 0;
        if (DFILE_GotoDataOffsetTable(model, 1, 4) == DDD_OK)
            DFILE_ReadU16(model, &count);
        return firstError;
    }
};

} // namespace ddd_fuzz
