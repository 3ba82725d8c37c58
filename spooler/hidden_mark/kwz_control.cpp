// The control layer over the hidden-mark library. Counts and answers of the library are
// outside input: a negative or absurd count is a failure of the library.
#include <cstring>
#include <ctime>
#include <string>

#include "hidden_mark/hidden_mark.h"
#include "monitor/job_monitor.h"
#include "clients/hidden_mark_client.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/capabilities.h"
#include "qdlib/string_convert.h"
#include "settings/external_setting_ids.h"
#include "settings/setting_access.h"

namespace {

// Wraps the hidden-mark library in calls that take wide strings and answer with KWZ_ codes. A
// KWZHandle from kwz_ctrl_GetHandle carries the library's own handle and the serial count through
// the other calls, until kwz_ctrl_ReleaseHandle frees both. Driver settings travel as an attribute
// list that is created, registered or checked for conflicts, then deleted. kwz_ctrl_GetNumOfSerial
// has to succeed before kwz_ctrl_AddOV, because the count it stores limits the serials accepted
// there. Texts are converted to the ANSI code page before they reach the library.
constexpr WORD kSettingsVersion = 0x5040;

// ANSI copy of a wide text; FALSE when it cannot be converted.
BOOL l_ansi(LPCWSTR wide, std::string& out) {
    if (wide == nullptr)
        return FALSE;
    // The converted copy belongs to this function, so it is moved into the std::string and freed
    // here; callers have nothing to release.
    LPSTR text = allocAndCopyWC2MB(CP_ACP, wide);
    if (text == nullptr)
        return FALSE;
    out = text;
    qdlib_MemFree(text);
    return TRUE;
}

// The text cut into its field (bytes with the NUL), never inside a double-byte character.
BOOL l_putText(LPBYTE field, DWORD bytes, LPCWSTR text) {
    // A missing text is no error: the field keeps what it held, which is zeros in the record that
    // kwz_ctrl_RegisterJobAttr builds.
    if (text == nullptr)
        return TRUE;
    return copyWideCharStr2MultiByteStr(CP_ACP, text, reinterpret_cast<LPSTR>(field), int(bytes)) >= 0;
}

// Nothing checks the export's name against F, so each caller must pair the name with its matching
// PFN_ type. The result is null when the export is not found.
template <class F> F l_export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(kwzStub_FindExport(name)));
}

} // namespace

int QDKWZ_SetJobInfo(KWZLIBHANDLE handle, LPCVOID jobInfo) {
    auto set = l_export<PFN_QDKWZ_ConstEntries>("QDKWZ_SetJobInfo");
    // A library without this export answers 0, the same as a refused call, so
    // kwz_ctrl_RegisterJobAttr reports KWZ_ERR_LIBRARY for both.
    return set != nullptr ? set(handle, jobInfo) : 0;
}

int QDKWZ_AddOV(KWZLIBHANDLE handle, LPCSTR source, LPCSTR target, LPCSTR jobId, int serial) {
    auto add = l_export<PFN_QDKWZ_AddOV>("QDKWZ_AddOV");
    return add != nullptr ? add(handle, source, target, jobId, serial) : 0;
}

int kwz_ctrl_IsAvailable(const DWORD* capabilities, LPCWSTR model) {
    if (capabilities == nullptr || model == nullptr)
        return KWZ_ERR_ARGUMENT;
    if (!qdLib_CheckCapability(capabilities, KWZ_CAPABILITY) || !QDKWZ_IsInstalled())
        return 0;
    std::string name;
    // A model name that cannot be converted counts as not available rather than as an error.
    return l_ansi(model, name) ? QDKWZ_IsAvailableModel(name.c_str()) : 0;
}

int kwz_ctrl_GetHandle(LPCWSTR printer, LPCWSTR model, int languageKind, KWZHandle** handle) {
    // Zero is the only languageKind accepted; the language itself comes from qdLib_GetLANGID.
    if (printer == nullptr || model == nullptr || handle == nullptr || languageKind != 0)
        return KWZ_ERR_ARGUMENT;
    *handle = nullptr;
    WORD language = 0;
    if (!qdLib_GetLANGID(&language))
        return KWZ_ERR_LANGUAGE;
    std::string printerText, modelText;
    if (!l_ansi(printer, printerText) || !l_ansi(model, modelText))
        return KWZ_ERR_CONVERT;
    KWZLIBHANDLE library = QDKWZ_CreateHandle(printerText.c_str(), modelText.c_str(), "KELPO", language);
    if (library == nullptr)
        return KWZ_ERR_LIBRARY;
    // GPTR gives zeroed memory, so dwSerialCount starts at 0 and kwz_ctrl_AddOV refuses every
    // serial until kwz_ctrl_GetNumOfSerial has stored a count.
    auto* record = static_cast<KWZHandle*>(GlobalAlloc(GPTR, sizeof(KWZHandle)));
    if (record == nullptr) {
        // The library handle has no owner yet when the record cannot be allocated, so it must be
        // released here or it would leak.
        QDKWZ_ReleaseHandle(library);
        return KWZ_ERR_MEMORY;
    }
    record->hLibrary = library;
    *handle = record;
    return KWZ_DONE;
}

int kwz_ctrl_ReleaseHandle(KWZHandle* handle) {
    if (handle == nullptr)
        return KWZ_ERR_ARGUMENT;
    int result = KWZ_ERR_NO_LIBRARY;
    if (handle->hLibrary != nullptr)
        result = QDKWZ_ReleaseHandle(handle->hLibrary) != 0 ? KWZ_DONE : KWZ_ERR_LIBRARY;
    // The record is freed even when the library reports a failed release, so the caller must not
    // use or release the handle again whatever the result.
    GlobalFree(handle);
    return result;
}

KWZLIBHANDLE local_ExtractKWZHandle(const KWZHandle* handle) {
    return handle != nullptr ? handle->hLibrary : nullptr;
}

int kwz_ctrl_CreateDrvAttrList(KWZHandle* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                               KWZDrvAttrList* list) {
    if (handle == nullptr || devmode == nullptr || printerData == nullptr || list == nullptr)
        return KWZ_ERR_ARGUMENT;
    *list = KWZDrvAttrList{};
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    const int count = QDKWZ_GetNumOfIDs(handle->hLibrary);
    if (count == 0)
        return KWZ_ERR_NO_ATTRIBUTES;
    // The range is checked before the count is used to size the allocation and to bound the loops.
    if (count < 0 || count > KWZ_MAX_ATTRIBUTES)
        return KWZ_ERR_LIBRARY;
    auto entries = static_cast<LPBYTE>(GlobalAlloc(GPTR, SIZE_T(count) * KWZATTR_SIZE));
    if (entries == nullptr)
        return KWZ_ERR_MEMORY;
    const DWORD entrySize = KWZATTR_SIZE;
    // Each entry states its own size before the library is asked to fill the array. The fields are
    // reached by byte offset and memcpy, so their alignment does not matter.
    for (int i = 0; i < count; ++i)
        std::memcpy(entries + i * KWZATTR_SIZE + KWZATTR_OFF_SIZE, &entrySize, 4);
    int result = QDKWZ_GetIDList(handle->hLibrary, entries) != 0 ? KWZ_DONE : KWZ_ERR_LIBRARY;
    // For each attribute the library named, its id is converted to a setting id and the current
    // value is written back into the same entry. The loop ends at the first failure.
    for (int i = 0; i < count && result == KWZ_DONE; ++i) {
        LPBYTE entry = entries + i * KWZATTR_SIZE;
        WORD attribute = 0, setting = 0;
        std::memcpy(&attribute, entry + KWZATTR_OFF_ID, 2);
        DWORD value = 0;
        if (!qdLib_ConvertDmaIDtoFuncID(attribute, &setting, kSettingsVersion))
            result = KWZ_ERR_NO_SETTING;
        else if (!ddm_GetNumber(setting, devmode, printerData, &value))
            result = KWZ_ERR_READ;
        else
            std::memcpy(entry + KWZATTR_OFF_VALUE, &value, 4);
    }
    // The list is all or nothing: one unreadable setting discards every entry, and the caller's
    // list stays empty as it was set at the start.
    if (result != KWZ_DONE) {
        GlobalFree(entries);
        return result;
    }
    list->wCount = WORD(count);
    // Ownership passes to the list here; kwz_ctrl_DeleteDrvAttrList frees the entries.
    list->pEntries = entries;
    return KWZ_DONE;
}

int kwz_ctrl_RegisterDrvAttrList(KWZHandle* handle, const KWZDrvAttrList* list) {
    if (handle == nullptr || list == nullptr || list->pEntries == nullptr)
        return KWZ_ERR_ARGUMENT;
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    return QDKWZ_SetDriverSettings(handle->hLibrary, list->pEntries) != 0 ? KWZ_DONE : KWZ_ERR_LIBRARY;
}

int kwz_ctrl_DeleteDrvAttrList(KWZDrvAttrList* list) {
    if (list == nullptr)
        return KWZ_ERR_ARGUMENT;
    // The list is reset after the free, so deleting it a second time is harmless.
    if (list->pEntries != nullptr)
        GlobalFree(list->pEntries);
    *list = KWZDrvAttrList{};
    return KWZ_DONE;
}

int kwz_ctrl_ValidateSetting(HWND owner, KWZHandle* handle, const KWZDrvAttrList* list,
                             const KWZJobData* data) {
    if (handle == nullptr || list == nullptr || data == nullptr)
        return KWZ_ERR_ARGUMENT;
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    // The library answers 1 for settings that fit together and 0 for a conflict, so here 0 is a
    // valid answer and not a failure.
    switch (QDKWZ_CheckConflict(handle->hLibrary, list->pEntries, data->pSettings, int(data->dwSettingsSize),
                                owner)) {
        case 1:
            return KWZ_DONE;
        case 0:
            return KWZ_CONFLICT;
        default:
            return KWZ_ERR_LIBRARY;
    }
}

int kwz_ctrl_GetNumOfSerial(KWZHandle* handle, const KWZJobData* data, DWORD* count) {
    if (handle == nullptr || data == nullptr || count == nullptr)
        return KWZ_ERR_ARGUMENT;
    *count = 0;
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    // The job's settings go in first, since the number of outputs is asked of the same library
    // handle afterwards.
    if (QDKWZ_SetKWZSettings(handle->hLibrary, data->pSettings, int(data->dwSettingsSize), data->pExtended,
                             int(data->dwExtendedSize)) == 0)
        return KWZ_ERR_LIBRARY;
    const int outputs = QDKWZ_GetNumOfOutputs(handle->hLibrary);
    if (outputs < 0 || outputs > KWZ_MAX_SERIAL_COPIES)
        return KWZ_ERR_LIBRARY;
    // Remembered as the upper limit for kwz_ctrl_AddOV, and stored only once the count has passed
    // the range check.
    handle->dwSerialCount = DWORD(outputs);
    *count = DWORD(outputs);
    return KWZ_DONE;
}

int kwz_ctrl_RegisterJobAttr(KWZHandle* handle, int level, LPCWSTR text1044, LPCWSTR text1076, LPCWSTR text0,
                             LPCWSTR text522) {
    if (handle == nullptr)
        return KWZ_ERR_ARGUMENT;
    if (level != 1)
        return KWZ_ERR_LEVEL;
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    // The zeroed record leaves absent texts empty. Size and time are filled in before the four
    // texts are put at their offsets.
    BYTE record[KWZJOB_SIZE] = {};
    const DWORD size = KWZJOB_SIZE, now = hbdm_SecondsSince1970();
    std::memcpy(record + KWZJOB_OFF_SIZE, &size, 4);
    std::memcpy(record + KWZJOB_OFF_TIME, &now, 4);
    if (!l_putText(record + KWZJOB_OFF_TEXT1044, KWZJOB_TEXT1044_BYTES, text1044) ||
        !l_putText(record + KWZJOB_OFF_TEXT1076, KWZJOB_TEXT1076_BYTES, text1076) ||
        !l_putText(record + KWZJOB_OFF_TEXT0, KWZJOB_TEXT0_BYTES, text0) ||
        !l_putText(record + KWZJOB_OFF_TEXT522, KWZJOB_TEXT522_BYTES, text522))
        return KWZ_ERR_CONVERT;
    return QDKWZ_SetJobInfo(handle->hLibrary, record) != 0 ? KWZ_DONE : KWZ_ERR_LIBRARY;
}

int kwz_ctrl_AddOV(KWZHandle* handle, DWORD serial, LPCWSTR source, LPCWSTR target, LPCSTR jobId) {
    if (handle == nullptr || source == nullptr || target == nullptr || serial == 0)
        return KWZ_ERR_ARGUMENT;
    if (handle->hLibrary == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    // Serials count from 1: with three outputs 1, 2 and 3 pass, and 4 gives KWZ_ERR_SERIAL.
    if (serial > handle->dwSerialCount)
        return KWZ_ERR_SERIAL;
    std::string from, to;
    if (!l_ansi(source, from) || !l_ansi(target, to))
        return KWZ_ERR_CONVERT;
    return QDKWZ_AddOV(handle->hLibrary, from.c_str(), to.c_str(), jobId != nullptr ? jobId : "",
                       int(serial)) != 0
               ? KWZ_DONE
               : KWZ_ERR_LIBRARY;
}

// Copies the job id of the entry at a zero-based index. The text buffer must not be null and needs
// room for KWZ_JOBID_TEXT_BYTES; it is an empty string whenever the answer is FALSE.
BOOL kwz_JobIdOfCopy(LPCBYTE list, DWORD size, DWORD index, LPSTR text) {
    text[0] = 0;
    // The division drops an incomplete entry at the end of the list, so the whole field read below
    // lies inside it.
    if (list == nullptr || index >= size / KWZ_JOBID_ENTRY_SIZE)
        return FALSE;
    LPCBYTE field = list + size_t(index) * KWZ_JOBID_ENTRY_SIZE + KWZ_JOBID_TEXT_OFFSET;
    // A field without a NUL inside its own bytes is refused, which keeps the copy from running
    // into the next entry.
    const void* end = std::memchr(field, 0, KWZ_JOBID_TEXT_BYTES);
    if (end == nullptr)
        return FALSE;
    std::memcpy(text, field, size_t(static_cast<LPCBYTE>(end) - field) + 1);
    return TRUE;
}

int kwz_ctrl_OpenUI(HWND owner, KWZHandle* handle, const KWZBlob* current, KWZBlob* out, int* use) {
    if (current == nullptr || out == nullptr || use == nullptr)
        return KWZ_ERR_ARGUMENT;
    // A null handle is reported as KWZ_ERR_NO_LIBRARY here, not as KWZ_ERR_ARGUMENT as in the
    // other calls.
    KWZLIBHANDLE library = local_ExtractKWZHandle(handle);
    if (library == nullptr)
        return KWZ_ERR_NO_LIBRARY;
    const int size = QDKWZ_GetSizeOfSettings(library);
    // The library's -1 has its own error code and must be told apart before the general range
    // check, which would turn it into KWZ_ERR_LIBRARY.
    if (size == -1)
        return KWZ_ERR_NO_SETTING;
    if (size <= 0 || size > KWZ_MAX_SETTINGS_BYTES)
        return KWZ_ERR_LIBRARY;
    auto* buffer = static_cast<LPBYTE>(qdlib_MemAlloc(DWORD(size)));
    if (buffer == nullptr)
        return KWZ_ERR_MEMORY;
    std::memset(buffer, 0, size_t(size));
    // The dialog starts from the current blob; without one, from the library's own defaults.
    if (current->pData != nullptr && current->dwSize > 0 &&
        QDKWZ_SetKWZSettings(library, current->pData, int(current->dwSize), nullptr, 0) == 0) {
        qdlib_MemFree(buffer);
        return KWZ_ERR_LIBRARY;
    }
    int libraryUse = 0;
    // The library's dialog answers 1 for OK and 2 for Cancel.
    const int answer = QDKWZ_DisplayUI(library, owner, buffer, size, &libraryUse);
    if (answer == 1) {
        *use = libraryUse != 0 ? 1 : 0;
        out->dwSize = DWORD(size);
        // On OK the buffer passes to the caller, who must free it with qdlib_MemFree. On every
        // other path it is freed here, and out and use stay untouched.
        out->pData = buffer;
        return KWZ_OPENUI_OK;
    }
    qdlib_MemFree(buffer);
    return answer == 2 ? KWZ_OPENUI_CANCEL : KWZ_ERR_LIBRARY;
}
