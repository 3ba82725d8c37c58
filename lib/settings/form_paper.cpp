// The description's paper of a spooler form: the paper-size setting's items are walked
// for the paper whose name equals the form's name.
#include <span>
#include <string_view>

#include "byte_order.h"
#include "ddd/printer_description.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"

namespace {

// The paper id an option item stores, as a signed 16-bit number; FALSE when the item
// stores no value.
BOOL l_itemPaperId(const OptionItem* item, SHORT* paperId) {
    const DevmodeValue& value = item->value;
    const std::span<const BYTE> bytes(static_cast<const BYTE*>(value.data), value.size);
    if (bytes.data() == nullptr || bytes.empty())
        return FALSE;
    WORD id = bytes[0]; // a one-byte value is its byte
    kav_get_u16le(bytes, 0, &id);
    *paperId = SHORT(id);
    return TRUE;
}

} // namespace

WORD form_GetPaperIDByFormID(HANDLE hPrinter, DWORD formId, SHORT* paperId) {
    if (paperId == nullptr)
        return FORM_PAPER_NO_FORM;
    LPWSTR formName = nullptr;
    if (GetDatabaseFormNameByID(hPrinter, formId, &formName) != QDLIB_FORM_OK || formName == nullptr) {
        qdlib_MemFree(formName);
        return FORM_PAPER_NO_FORM;
    }
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr) {
        qdlib_MemFree(formName);
        return FORM_PAPER_NO_FORM;
    }

    WORD result = DDD_OK;
    bool found = false;
    for (WORD n = 1; n != 0 && !found; ++n) {
        WORD kind = 0;
        LPVOID item = nullptr;
        result = ddma_GetItemDataX(DDD_READ_ALL, handle->mainContext, handle->baseContext, DDMID_PAPERSIZE, n,
                                   &kind, &item);
        LPVOID paper = nullptr;
        WORD paperKind = 0;
        if (result == DDD_OK && kind != DDD_KIND_DEVICE_OPTION_ITEM && kind != DDD_KIND_DOCUMENT_OPTION_ITEM)
            result = DDD_ERR_ARGUMENT; // the paper-size setting's items are option items
        if (result == DDD_OK)
            result = ddma_GetRefDataX(DDD_READ_ALL, handle->mainContext, handle->baseContext, item,
                                      &paperKind, &paper);
        if (result != DDD_OK) {
            // Error 2 after the last item: no paper has the form's name.
            ddd_Free(&paper, DDD_FREE_OWN_KIND);
            ddd_Free(&item, DDD_FREE_OWN_KIND);
            break;
        }
        LPCWSTR name = ddd_GetNameFromData(paper);
        const bool nameless = name == nullptr;
        if (!nameless && std::u16string_view(name) == std::u16string_view(formName)) {
            SHORT id = 0;
            found = l_itemPaperId(static_cast<const OptionItem*>(item), &id);
            if (found)
                *paperId = id;
            else
                result = DDD_ERR_ARGUMENT;
        }
        ddd_Free(&paper, DDD_FREE_OWN_KIND);
        ddd_Free(&item, DDD_FREE_OWN_KIND);
        if (nameless) {
            result = 0; // a paper without name ends the walk
            break;
        }
        if (result != DDD_OK)
            break;
    }
    cddd_Close(handle);
    qdlib_MemFree(formName);
    if (found)
        return FORM_PAPER_FOUND;
    // The record access's error 1 is the code of "found": a walk that ends on it (a
    // broken item or paper) ends without an answer, as a paper without name does.
    return result == DDD_ERR_ARGUMENT ? 0 : result;
}
