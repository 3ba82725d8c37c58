// The printer description handle: open and close for a printer, defaults of settings,
// selection-list data, paper lookups and model facts.
#include "ddd/printer_description.h"

#include <cstring>
#include <string_view>

#include "ddd/preconfig.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"

namespace {

void l_setError(LPWORD error, WORD code) {
    if (error != nullptr)
        *error = code;
}

// A handle is usable only with both contexts set, because the lookups below pass the two together.
// The entry points test this before any lookup, so a null handle ends as an error return and not
// as a dereference.
bool l_valid(const Finfo* handle) {
    return handle != nullptr && handle->mainContext != nullptr && handle->baseContext != nullptr;
}

bool l_isHeaderSetting(WORD settingId) {
    // The category starts at 0, so a setting for which the call stores nothing counts as an
    // ordinary setting and not as a header one.
    WORD category = 0;
    DDMIDtoCategory(settingId, nullptr, &category, nullptr);
    return category == 1;
}

// Frees what ddma_GetDataX gave for a setting: the model name copy of the header
// settings is a plain block, everything else a record of its own kind.
void l_freeSettingRecord(WORD settingId, LPVOID* record) {
    if (*record != nullptr)
        ddd_Free(record, l_isHeaderSetting(settingId) ? DDD_FREE_BLOCK : DDD_FREE_OWN_KIND);
}

// The data file of the printer. The graphics engine of our platform has no call for the
// printer's data file name yet, so the graphics library asks the spooler as well.
LPWSTR l_dataFilePath(HANDLE hPrinter) {
    return cdddGetFileName(hPrinter);
}

// The paper that the setting's description default selects, or NULL.
Paper* l_defaultPaper(Finfo* handle, WORD settingId, LPWORD error) {
    DDMSLOT value = 0;
    WORD type = 0;
    if (!cdddGetDefaultDataInfo(handle, settingId, &value, &type, error))
        return nullptr;
    // A string default is looked up by its text, any other by the bytes of its slot.
    LPCVOID probe = type == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(value) : &value;
    // The slot must stay alive until this lookup is done, because probe points either at its
    // string or at the slot itself. Only afterwards is the default released, and the paper is then
    // a separate record that the caller frees with cdddGetPaperSizeInfoFree.
    Paper* paper = cdddGetPaperSizeInfo(handle, settingId, probe, nullptr, error);
    cdddGetDefaultDataFree(&value, type);
    return paper;
}

} // namespace

// Narrows the reader's codes to the few that callers of this layer see. Codes without a case of
// their own, DDD_ERR_ARGUMENT among them, come out as CDDD_ERR_FAILURE.
WORD cdddErrSet(WORD dddError) {
    switch (dddError) {
        case DDD_OK:
            return CDDD_ERR_NONE;
        case DDD_ERR_NOT_FOUND:
            return CDDD_ERR_NOT_FOUND;
        case DDD_ERR_MEMORY:
            return CDDD_ERR_MEMORY;
        default:
            return CDDD_ERR_FAILURE;
    }
}

// ---- Lifetime -----------------------------------------------------------------------

Finfo* cdddAllocFinfo() {
    auto* handle = static_cast<Finfo*>(qdlib_MemAlloc(sizeof(Finfo)));
    if (handle == nullptr)
        return nullptr;
    handle->mainContext = static_cast<DFileContext*>(qdlib_MemAlloc(sizeof(DFileContext)));
    handle->baseContext = static_cast<DFileContext*>(qdlib_MemAlloc(sizeof(DFileContext)));
    if (handle->mainContext == nullptr || handle->baseContext == nullptr) {
        // The preConfig field has not been assigned at this point. cddd_HandleFree still reads it,
        // so this path depends on the allocation being zero-filled.
        cddd_HandleFree(handle);
        return nullptr;
    }
    // Zero-filled blocks are empty contexts; say so in the type's own terms as well.
    *handle->mainContext = DFileContext{};
    *handle->baseContext = DFileContext{};
    handle->preConfig = nullptr;
    return handle;
}

// Releases memory only: the two context blocks, the preconfiguration and the handle. It does not
// close the data files, so an opened handle has to go through cddd_Close, while this call alone
// serves handles whose files were never opened.
void cddd_HandleFree(Finfo* handle) {
    if (handle == nullptr)
        return;
    qdlib_MemFree(handle->mainContext);
    qdlib_MemFree(handle->baseContext);
    if (handle->preConfig != nullptr)
        PreConfig_CloseFileEx(handle->preConfig);
    qdlib_MemFree(handle);
}

LPWSTR cdddGetFileName(HANDLE hPrinter) {
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(MyGetPrinterDriver(hPrinter, 2));
    if (info == nullptr)
        return nullptr;
    // The path is copied before the info block goes, so the result belongs to the caller and does
    // not depend on that block. A missing and an empty data file name both give NULL, which makes
    // cddd_Open fail early.
    LPWSTR path =
        info->pDataFile != nullptr && info->pDataFile[0] != 0 ? qdlib_WideDup(info->pDataFile) : nullptr;
    qdlib_MemFree(info);
    return path;
}

// Builds the handle in stages and undoes the earlier ones when a later one fails. The data file is
// required: without its path or a successful open there is no handle. The preconfiguration is
// optional and its result is not checked.
Finfo* cddd_Open(HANDLE hPrinter) {
    if (hPrinter == nullptr)
        return nullptr;
    Finfo* handle = cdddAllocFinfo();
    if (handle == nullptr)
        return nullptr;
    LPWSTR path = l_dataFilePath(hPrinter);
    if (path == nullptr) {
        cddd_HandleFree(handle);
        return nullptr;
    }
    const WORD error = ddd_OpenFile(path, nullptr, handle->mainContext, handle->baseContext);
    qdlib_MemFree(path);
    // The open failed, so there is nothing for ddd_CloseFile to close and the handle is only
    // freed.
    if (error != DDD_OK) {
        cddd_HandleFree(handle);
        return nullptr;
    }
    // A missing or unreadable preconfiguration leaves the printer without one.
    LPWSTR preConfigPath = PreConfig_GetPreConfigFileName(handle);
    // The model name and the preconfiguration path both come from the data file's header, so this
    // step has to follow the successful ddd_OpenFile. Both strings are temporary and are freed
    // once the preconfiguration has been read.
    LPWSTR modelName = cdddGetModelName(handle, nullptr);
    handle->preConfig = PreConfig_OpenFileEx(modelName, preConfigPath);
    qdlib_MemFree(modelName);
    qdlib_MemFree(preConfigPath);
    return handle;
}

// The return value tells whether the files closed properly, not whether the handle still exists.
// The handle is freed in either case, so a caller must not use it or close it again after FALSE.
BOOL cddd_Close(Finfo* handle) {
    if (handle == nullptr)
        return FALSE;
    // Starting from an error code makes a handle that lacks a context return FALSE, since
    // ddd_CloseFile is then skipped.
    WORD result = DDD_ERR_ARGUMENT;
    if (handle->mainContext != nullptr && handle->baseContext != nullptr)
        result = ddd_CloseFile(handle->mainContext, handle->baseContext);
    // This must come after ddd_CloseFile, which still needs the context blocks that are freed
    // here.
    cddd_HandleFree(handle);
    return result == DDD_OK ? TRUE : FALSE;
}

#ifdef KAV_KERNEL
// Wraps contexts that someone else opened. The handle gets its own two context blocks but shares
// what they point to, so the source files must stay open as long as it is used. Its preConfig
// stays NULL.
Finfo* cddd_ConvertHandle(DFileContext* mainContext, DFileContext* baseContext) {
    if (mainContext == nullptr || baseContext == nullptr)
        return nullptr;
    Finfo* handle = cdddAllocFinfo();
    if (handle == nullptr)
        return nullptr;
    // Copies share the file copies and the string pool; nothing is counted, because a
    // converted handle is never closed.
    *handle->mainContext = *mainContext;
    *handle->baseContext = *baseContext;
    return handle;
}
#endif

// ---- Defaults of settings -------------------------------------------------------------

BOOL cdddGetDefaultDataInfo(Finfo* handle, WORD settingId, DDMSLOT* value, LPWORD valueType, LPWORD error) {
    if (!l_valid(handle) || value == nullptr || valueType == nullptr) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    *value = 0;
    *valueType = 0;
    LPVOID block = nullptr;
    WORD type = 0;
    const WORD dddError =
        ddma_GetDefaultPDEV(handle->mainContext, handle->baseContext, settingId, &block, &type);
    // On failure *value and *valueType keep the 0 set above, so passing them to
    // cdddGetDefaultDataFree afterwards frees nothing unless DDM_TYPE_STRING is 0.
    if (dddError != DDD_OK) {
        ddd_Free(&block, DDD_FREE_BLOCK);
        l_setError(error, cdddErrSet(dddError));
        return FALSE;
    }
    if (type == DDM_TYPE_STRING) {
        // The string itself is handed out; an empty stored string still comes as a string.
        if (block == nullptr)
            block = qdlib_MemAlloc(sizeof(WCHAR));
        // Callers can rely on a string default being a non-null pointer: a missing block was
        // replaced by one WCHAR of zeroed memory, which reads as an empty string. Only a failed
        // allocation ends up here.
        if (block == nullptr) {
            l_setError(error, CDDD_ERR_MEMORY);
            return FALSE;
        }
        *value = reinterpret_cast<DDMSLOT>(block);
    } else {
        // The first 4 bytes, or fewer when the stored value is narrower.
        SIZE_T size = block != nullptr ? qdlib_MemSize(block) : 0;
        // The slot was cleared first, so bytes that are not copied stay 0. A 2-byte block fills
        // two bytes of the slot, and a 12-byte block contributes just its first 4.
        if (size > 4)
            size = 4;
        if (size > 0)
            std::memcpy(value, block, size);
        ddd_Free(&block, DDD_FREE_BLOCK);
    }
    *valueType = type;
    l_setError(error, CDDD_ERR_NONE);
    return TRUE;
}

// Must be given the type that cdddGetDefaultDataInfo reported, because that alone decides whether
// the slot is a pointer to free or a plain number. Clearing the slot makes a second call on the
// same string harmless.
BOOL cdddGetDefaultDataFree(DDMSLOT* value, WORD valueType) {
    if (value == nullptr)
        return FALSE;
    if (valueType == DDM_TYPE_STRING) {
        LPVOID text = reinterpret_cast<LPVOID>(*value);
        ddd_Free(&text, DDD_FREE_BLOCK);
        *value = 0;
    }
    return TRUE;
}

BOOL cdddGetDefaultPDEV(Finfo* handle, WORD settingId, LPVOID* block, LPWORD error) {
    if (block != nullptr)
        *block = nullptr;
    if (!l_valid(handle) || block == nullptr) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    WORD type = 0;
    const WORD dddError =
        ddma_GetDefaultPDEV(handle->mainContext, handle->baseContext, settingId, block, &type);
    if (dddError != DDD_OK) {
        ddd_Free(block, DDD_FREE_BLOCK);
        l_setError(error, cdddErrSet(dddError));
        return FALSE;
    }
    // The reader can succeed without giving a block. That is reported as not found, so TRUE
    // guarantees a non-null block. cdddGetDefaultDataInfo treats the same case differently and
    // returns an empty string or 0.
    if (*block == nullptr) {
        l_setError(error, CDDD_ERR_NOT_FOUND);
        return FALSE;
    }
    l_setError(error, CDDD_ERR_NONE);
    return TRUE;
}

// Takes the pointer by value, so the caller's own variable still holds the old address afterwards
// and must not be used.
BOOL cdddGetDefaultPDEVFree(LPVOID block) {
    if (block == nullptr)
        return FALSE;
    ddd_Free(&block, DDD_FREE_BLOCK);
    return TRUE;
}

// ---- Selection lists ------------------------------------------------------------------

BOOL cdddGetSelectItemInfo(Finfo* handle, WORD settingId, LPWORD method, LPWORD count, LPWSTR* name,
                           LPVOID* record, LPWORD error) {
    if (record != nullptr)
        *record = nullptr;
    if (name != nullptr)
        *name = nullptr;
    // Unlike in the neighbouring functions, error is required here, because the code below writes
    // through it without a check.
    if (!l_valid(handle) || record == nullptr || error == nullptr) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    WORD kind = 0;
    LPVOID found = nullptr;
    const WORD dddError = ddma_GetDataX(DDD_READ_ALL, handle->mainContext, handle->baseContext, settingId,
                                        nullptr, &kind, &found);
    if (dddError != DDD_OK) {
        l_freeSettingRecord(settingId, &found);
        *error = cdddErrSet(dddError);
        return FALSE;
    }
    // Only options have a selection list.
    if (l_isHeaderSetting(settingId) ||
        (kind != DDD_KIND_DEVICE_OPTION && kind != DDD_KIND_DOCUMENT_OPTION)) {
        l_freeSettingRecord(settingId, &found);
        *error = CDDD_ERR_FAILURE;
        return FALSE;
    }
    // The kind test above is what permits this cast: both option kinds are read through the common
    // Option fields.
    const auto* option = static_cast<const Option*>(found);
    if (method != nullptr)
        *method = option->selectionMethod;
    if (count != nullptr)
        *count = option->itemsCount;
    // The name is not copied. It points into the record and is valid only until the caller passes
    // that record to cdddSelectItemInfoFree.
    if (name != nullptr)
        *name = option->name;
    *record = found;
    *error = CDDD_ERR_NONE;
    return TRUE;
}

BOOL cdddSelectItemInfoFree(LPVOID record) {
    if (record == nullptr)
        return FALSE;
    return ddd_Free(&record, DDD_FREE_OWN_KIND) == 0 ? TRUE : FALSE;
}

// Reads the n-th item of the setting's list, counted from 1 as in the loop of cdddSamePaper. The
// caller owns the data and frees it with cdddSelectItemDataFree.
BOOL cdddGetSelectItemData(Finfo* handle, WORD settingId, WORD n, GUIData** data, LPWORD error) {
    if (data != nullptr)
        *data = nullptr;
    if (!l_valid(handle) || data == nullptr) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    const WORD dddError = ddma_GetGUIData(handle->mainContext, handle->baseContext, settingId, n, data);
    if (dddError != DDD_OK) {
        if (*data != nullptr)
            ddd_Free(reinterpret_cast<LPVOID*>(data), DDD_FREE_OWN_KIND);
        l_setError(error, cdddErrSet(dddError));
        return FALSE;
    }
    l_setError(error, CDDD_ERR_NONE);
    return TRUE;
}

BOOL cdddSelectItemDataFree(GUIData** data) {
    if (data == nullptr)
        return FALSE;
    if (*data == nullptr)
        return TRUE;
    return ddd_Free(reinterpret_cast<LPVOID*>(data), DDD_FREE_OWN_KIND) == 0 ? TRUE : FALSE;
}

// Hands out pointers into data without copying, so value, name and icon stop being valid when data
// is freed. Each output may be NULL when it is not wanted.
BOOL cdddGetSelectItemForDataTbl(GUIData* data, LPVOID* value, LPWSTR* name, LPWORD valueType,
                                 IconRawData** icon) {
    if (data == nullptr)
        return FALSE;
    if (value != nullptr)
        *value = data->value;
    if (name != nullptr)
        *name = data->name;
    if (valueType != nullptr)
        *valueType = data->valueType;
    if (icon != nullptr)
        *icon = data->icon;
    return TRUE;
}

// Answers whether the setting has an item with this value. The lookup's result code is the answer,
// and the record it delivers is freed at once.
BOOL cdddSearchItemData(Finfo* handle, WORD settingId, LPCVOID value) {
    if (!l_valid(handle))
        return FALSE;
    WORD kind = 0;
    LPVOID record = nullptr;
    const WORD dddError = ddma_GetDataX(DDD_READ_HEAD_ONLY, handle->mainContext, handle->baseContext,
                                        settingId, value, &kind, &record);
    l_freeSettingRecord(settingId, &record);
    return dddError == DDD_OK ? TRUE : FALSE;
}

// ---- Papers ---------------------------------------------------------------------------

Paper* cdddGetPaperSizeInfo(Finfo* handle, WORD settingId, LPCVOID value, LPWORD kind, LPWORD error) {
    if (kind != nullptr)
        *kind = 0;
    // Header settings are refused because their data is a plain block, whereas the code below
    // resolves the item as a record and frees it by its own kind.
    if (!l_valid(handle) || l_isHeaderSetting(settingId)) {
        l_setError(error, CDDD_ERR_FAILURE);
        return nullptr;
    }
    WORD itemKind = 0;
    LPVOID item = nullptr;
    WORD dddError = ddma_GetDataX(DDD_READ_HEAD_ONLY, handle->mainContext, handle->baseContext, settingId,
                                  value, &itemKind, &item);
    LPVOID paper = nullptr;
    WORD paperKind = 0;
    // Two steps lead to the paper: the value selects an item, and the item's reference selects the
    // paper record. If the first step fails, the second is skipped, paper stays NULL and the first
    // error code is the one reported.
    if (dddError == DDD_OK)
        dddError = ddma_GetRefDataX(DDD_READ_ALL, handle->mainContext, handle->baseContext, item, &paperKind,
                                    &paper);
    // The item served only to find the paper, so it is released here for success and failure
    // alike.
    ddd_Free(&item, DDD_FREE_OWN_KIND);
    if (dddError != DDD_OK) {
        ddd_Free(&paper, DDD_FREE_OWN_KIND);
        l_setError(error, cdddErrSet(dddError));
        return nullptr;
    }
    // The item must refer to a paper: the callers read paper fields.
    if (paper == nullptr || static_cast<DRecordHeader*>(paper)->kind != DDD_KIND_PAPER) {
        ddd_Free(&paper, DDD_FREE_OWN_KIND);
        l_setError(error, CDDD_ERR_FAILURE);
        return nullptr;
    }
    if (kind != nullptr)
        *kind = DDD_KIND_PAPER;
    l_setError(error, CDDD_ERR_NONE);
    return static_cast<Paper*>(paper);
}

BOOL cdddGetPaperSizeInfoFree(Paper* paper) {
    if (paper == nullptr)
        return FALSE;
    LPVOID record = paper;
    return ddd_Free(&record, DDD_FREE_OWN_KIND) == 0 ? TRUE : FALSE;
}

// Reads both limits of the paper in one lookup. Outputs may be NULL, and on failure they are left
// unchanged, so only the return value tells whether they were filled.
BOOL cdddGetPaperSize(Finfo* handle, WORD settingId, LPCVOID value, LPWORD lowerWidth, LPWORD lowerLength,
                      LPWORD upperWidth, LPWORD upperLength, LPWORD error) {
    Paper* paper = cdddGetPaperSizeInfo(handle, settingId, value, nullptr, error);
    if (paper == nullptr)
        return FALSE;
    const DDD_POINT* lower = ddd_GetPaperLower(paper);
    const DDD_POINT* upper = ddd_GetPaperUpper(paper);
    if (lowerWidth != nullptr)
        *lowerWidth = lower->width;
    if (lowerLength != nullptr)
        *lowerLength = lower->length;
    if (upperWidth != nullptr)
        *upperWidth = upper->width;
    if (upperLength != nullptr)
        *upperLength = upper->length;
    cdddGetPaperSizeInfoFree(paper);
    return TRUE;
}

// Reports the lower limits only; the upper ones need cdddGetPaperSize. On failure width and length
// are not written.
BOOL cdddGetDefaultPaperSize(Finfo* handle, WORD settingId, LPWORD width, LPWORD length, LPWORD error) {
    Paper* paper = l_defaultPaper(handle, settingId, error);
    if (paper == nullptr)
        return FALSE;
    const DDD_POINT* lower = ddd_GetPaperLower(paper);
    if (width != nullptr)
        *width = lower->width;
    if (length != nullptr)
        *length = lower->length;
    cdddGetPaperSizeInfoFree(paper);
    return TRUE;
}

LPWSTR cdddGetDefaultPaperName(Finfo* handle, WORD settingId, LPWORD error) {
    Paper* paper = l_defaultPaper(handle, settingId, error);
    if (paper == nullptr)
        return nullptr;
    LPWSTR name = nullptr;
    if (paper->name == nullptr) {
        l_setError(error, CDDD_ERR_FAILURE);
    } else {
        // The copy lets the name outlive the paper record, which is freed below. The caller owns
        // it.
        name = qdlib_WideDup(paper->name);
        l_setError(error, name != nullptr ? CDDD_ERR_NONE : CDDD_ERR_MEMORY);
    }
    cdddGetPaperSizeInfoFree(paper);
    return name;
}

// Compares two sizes with a tolerance of 10 units per side, ignoring rotation. With 2100 x 2970
// against 2975 x 2095 the orientations differ, so 2970 is compared with 2975 and 2100 with 2095;
// both differ by 5 and the result is 1. A difference of 11 on either side gives 0.
int cdddIsSamePaperSize(int width1, int length1, int width2, int length2) {
    auto near = [](int a, int b) { return (a > b ? a - b : b - a) <= 10; };
    const bool sameOrientation =
        (width1 > length1 && width2 > length2) || (width1 < length1 && width2 < length2);
    if (sameOrientation)
        return near(width1, width2) && near(length1, length2) ? 1 : 0;
    // Square sizes land here too, since neither strict comparison holds for them. Swapping the
    // sides of a square changes nothing: 2100 x 2100 against 2095 x 2105 still matches.
    return near(length1, width2) && near(width1, length2) ? 1 : 0;
}

// Walks the setting's selection list, resolves each item to its paper and returns the first one
// that matches the probe by id, size or name. Success gives result its own copy of the name, to be
// released with cdddSamePaperFree.
BOOL cdddSamePaper(Finfo* handle, WORD settingId, WORD mode, const PaperSizeProbe* probe,
                   PaperSizeProbe* result, LPWORD error) {
    // The old contents are overwritten without freeing a name they may hold, so a reused result
    // must pass through cdddSamePaperFree first. It must also be a different object from probe,
    // which is read only after this.
    if (result != nullptr)
        *result = PaperSizeProbe{};
    if (!l_valid(handle) || probe == nullptr || result == nullptr || mode < CDDD_SAME_PAPER_ID ||
        mode > CDDD_SAME_PAPER_NAME || (mode == CDDD_SAME_PAPER_NAME && probe->name == nullptr)) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    WORD count = 0;
    LPVOID option = nullptr;
    WORD ignored = 0;
    if (!cdddGetSelectItemInfo(handle, settingId, nullptr, &count, nullptr, &option, &ignored)) {
        l_setError(error, CDDD_ERR_FAILURE);
        return FALSE;
    }
    // Only the item count was needed, and it has already been copied out of the option record.
    cdddSelectItemInfoFree(option);

    // Items count from 1. With a count of 65535 the 16-bit n would wrap to 0 and stay within the
    // limit for ever, so the test for 0 ends the loop.
    for (WORD n = 1; n <= count && n != 0; ++n) {
        GUIData* data = nullptr;
        // An item that cannot be read ends the whole search with a failure instead of being
        // skipped. CDDD_ERR_NOT_FOUND therefore means that every item was examined.
        if (!cdddGetSelectItemData(handle, settingId, n, &data, nullptr) || data->value == nullptr) {
            cdddSelectItemDataFree(&data);
            l_setError(error, CDDD_ERR_FAILURE);
            return FALSE;
        }
        Paper* paper = cdddGetPaperSizeInfo(handle, settingId, data->value, nullptr, nullptr);
        // The item data can go only now, because its value was the key for the paper lookup.
        cdddSelectItemDataFree(&data);
        if (paper == nullptr) {
            l_setError(error, CDDD_ERR_FAILURE);
            return FALSE;
        }
        bool match = false;
        switch (mode) {
            case CDDD_SAME_PAPER_ID:
                match = paper->header.id == probe->paperId;
                break;
            case CDDD_SAME_PAPER_SIZE:
                match = cdddIsSamePaperSize(ddd_GetPaperLower(paper)->width, ddd_GetPaperLower(paper)->length,
                                            probe->width, probe->length) == 1;
                break;
            default:
                // The text must be identical, including case. A paper without a name does not
                // match, and the probe's name was checked for NULL on entry.
                match = paper->name != nullptr && std::u16string_view(paper->name) == probe->name;
                break;
        }
        if (match) {
            result->paperId = paper->header.id;
            result->width = ddd_GetPaperLower(paper)->width;
            result->length = ddd_GetPaperLower(paper)->length;
            result->name = paper->name != nullptr ? qdlib_WideDup(paper->name) : nullptr;
            // A paper without a name is a valid match with a NULL name. Only a name that exists
            // but could not be copied counts as running out of memory.
            const bool copied = paper->name == nullptr || result->name != nullptr;
            cdddGetPaperSizeInfoFree(paper);
            if (!copied) {
                *result = PaperSizeProbe{};
                l_setError(error, CDDD_ERR_MEMORY);
                return FALSE;
            }
            l_setError(error, CDDD_ERR_NONE);
            return TRUE;
        }
        cdddGetPaperSizeInfoFree(paper);
    }
    l_setError(error, CDDD_ERR_NOT_FOUND);
    return FALSE;
}

BOOL cdddSamePaperFree(PaperSizeProbe* result) {
    if (result == nullptr)
        return FALSE;
    qdlib_MemFree(result->name);
    result->name = nullptr;
    return TRUE;
}

// ---- Model facts ----------------------------------------------------------------------

LPWSTR cdddGetModelName(Finfo* handle, LPWORD error) {
    if (!l_valid(handle)) {
        l_setError(error, CDDD_ERR_FAILURE);
        return nullptr;
    }
    FileInfo* info = nullptr;
    const WORD dddError = ddd_GetFileInfo(handle->mainContext, &info);
    if (dddError != DDD_OK || info == nullptr) {
        DFREE_FreeFileInfo(info);
        // A success code without a record would otherwise be reported as no error beside a NULL
        // result, so it is turned into an argument error, which cdddErrSet maps to
        // CDDD_ERR_FAILURE.
        l_setError(error, cdddErrSet(dddError != DDD_OK ? dddError : DDD_ERR_ARGUMENT));
        return nullptr;
    }
    // A header without a model name gives an empty string, so NULL means failure only. The copy
    // belongs to the caller.
    LPWSTR name = qdlib_WideDup(info->modelName != nullptr ? info->modelName : u"");
    DFREE_FreeFileInfo(info);
    l_setError(error, name != nullptr ? CDDD_ERR_NONE : CDDD_ERR_MEMORY);
    return name;
}

WORD cdddGetMaxCopies(Finfo* handle) {
    if (!l_valid(handle))
        return 0;
    return WORD(ddd_GetPrinterInfo_orderedItem_Indirect(handle->mainContext, 4, 2, 0));
}

// Returns -1 for a stored 0, 2 for a stored 2 and 1 for other values, so a stored 3 gives 1. An
// unusable handle gives 0xFFFF, which as an int is 65535 and thus distinct from -1.
int cdddGetPrinterColor(Finfo* handle) {
    if (!l_valid(handle))
        return 0xFFFF;
    const DWORD color = ddd_GetPrinterInfo_orderedItem_Indirect(handle->mainContext, 5, 1, 0);
    if (color == 0)
        return -1;
    return color == 2 ? 2 : 1;
}

WORD cdddGetICMVersion(Finfo* handle) {
    if (!l_valid(handle))
        return 0xFFFF;
    BYTE version = 0;
    // This variant of the call reports errors separately from the value, so a stored 0 is returned
    // as 0. The version is a single byte and cannot collide with the failure value 0xFFFF.
    if (ddd_GetPrinterInfo_orderedItem(handle->mainContext, 7, 1, 0, &version) != DDD_OK)
        return 0xFFFF;
    return version;
}
