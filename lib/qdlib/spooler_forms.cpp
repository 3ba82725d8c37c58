// The spooler's forms database: enumeration and form names by position.
#include <cstring>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

// The database may grow between the size query and the enumeration; so many rounds
// are tried before that counts as a spooler error.
constexpr int kEnumAttempts = 3;

} // namespace

// Works in rounds of two spooler calls: one asks for the size, the next fills a block of that
// size. The outputs are set only once a round succeeds, and the caller then owns the block.
WORD MyEnumForms(HANDLE hPrinter, FORM_INFO_1W** forms, LPDWORD size, LPDWORD count) {
    if (forms != nullptr)
        *forms = nullptr;
    if (forms == nullptr || size == nullptr || count == nullptr)
        return QDLIB_FORM_NO_MEMORY;
    *size = 0;
    *count = 0;
    for (int attempt = 0; attempt < kEnumAttempts; ++attempt) {
        DWORD needed = 0;
        DWORD returned = 0;
        if (EnumFormsW(hPrinter, 1, nullptr, 0, &needed, &returned)) {
            // No forms at all: an empty array.
            auto* none = static_cast<FORM_INFO_1W*>(qdlib_MemAlloc(sizeof(FORM_INFO_1W)));
            // One zeroed record keeps *forms non-NULL on success, while *size and *count stay 0.
            if (none == nullptr)
                return QDLIB_FORM_NO_MEMORY;
            *forms = none;
            return QDLIB_FORM_OK;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
            return QDLIB_FORM_SPOOLER_ERROR;
        // The block holds the records and also the strings their pName fields point to, so the
        // names live only as long as it does.
        auto* buffer = static_cast<LPBYTE>(qdlib_MemAlloc(needed));
        if (buffer == nullptr)
            return QDLIB_FORM_NO_MEMORY;
        DWORD used = 0;
        if (EnumFormsW(hPrinter, 1, buffer, needed, &used, &returned)) {
            // The product is taken in 64 bits so that a large count cannot wrap and pass the
            // check.
            if (static_cast<ULONGLONG>(returned) * sizeof(FORM_INFO_1W) > needed) {
                qdlib_MemFree(buffer);
                return QDLIB_FORM_SPOOLER_ERROR;
            }
            *forms = reinterpret_cast<FORM_INFO_1W*>(buffer);
            *size = needed;
            *count = returned;
            return QDLIB_FORM_OK;
        }
        // Read before the block is freed, since freeing may change the last error.
        const DWORD error = GetLastError();
        qdlib_MemFree(buffer);
        if (error != ERROR_INSUFFICIENT_BUFFER)
            return QDLIB_FORM_SPOOLER_ERROR;
    }
    return QDLIB_FORM_SPOOLER_ERROR;
}

WORD GetDatabaseFormNameByID(HANDLE hPrinter, DWORD formId, LPWSTR* name) {
    if (name == nullptr)
        return QDLIB_FORM_NO_MEMORY;
    *name = nullptr;
    FORM_INFO_1W* forms = nullptr;
    DWORD size = 0;
    DWORD count = 0;
    const WORD result = MyEnumForms(hPrinter, &forms, &size, &count);
    if (result != QDLIB_FORM_OK)
        return result;
    WORD answer = QDLIB_FORM_OK;
    // Tested before the id, so an empty database gives the spooler error even for id 0.
    if (count == 0) {
        answer = QDLIB_FORM_SPOOLER_ERROR;
    } else if (formId == 0 || formId > count) {
        answer = QDLIB_FORM_NOT_FOUND;
    } else {
        // Position 1 is forms[0]; a record without a name yields an empty string, not a failure.
        LPCWSTR formName = forms[formId - 1].pName != nullptr ? forms[formId - 1].pName : u"";
        // Counts the NUL: a two-character name takes (2 + 1) * 2 = 6 bytes.
        const SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(formName)) + 1) * sizeof(WCHAR);
        auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc(bytes));
        if (copy == nullptr) {
            answer = QDLIB_FORM_NO_MEMORY;
        } else {
            std::memcpy(copy, formName, bytes);
            *name = copy;
        }
    }
    // Every outcome after a successful enumeration passes here; the name was copied because
    // formName may point into this block.
    qdlib_MemFree(forms);
    return answer;
}

LPWSTR GetFormNameByID(HANDLE hPrinter, DWORD formId) {
    // Id 0 is answered without asking the spooler.
    if (formId == 0)
        return nullptr;
    LPWSTR name = nullptr;
    if (GetDatabaseFormNameByID(hPrinter, formId, &name) != QDLIB_FORM_OK)
        return nullptr;
    return name;
}
