// The sheets' non-device data and the fax address list that goes with it.
#include "entry/non_device_sheet.h"

#include <cstring>
#include <span>

#include "byte_order.h"
#include "common/trace_log.h"
#include "fax/fax_control.h"
#include "framework/ui_page_tables.h"
#include "printer_data/non_device_data.h"
#include "qdlib/qdlib_memory.h"

namespace {

// Each entry goes in under this one key. The code here reads entries back by index, so position
// alone tells them apart.
constexpr DWORD kFaxKey = 0;
// The header struct supplies the byte offsets at which both comments are written and read, so
// changing its layout changes the stored format.
constexpr size_t kComment1Offset = offsetof(DFaxHeader, szComment1);
constexpr size_t kComment2Offset = offsetof(DFaxHeader, szComment2);

// Puts `chars` UTF-16 units of text at offset, little-endian.
void l_putText(std::span<BYTE> blob, size_t offset, const WCHAR* text, size_t chars) {
    for (size_t i = 0; i < chars; ++i)
        kav_put_u16le(blob, offset + 2 * i, uint16_t(text[i]));
}

// Fills all of text and then overwrites its last unit with NUL, so a comment stored at full width
// loses its last character. chars must be at least 1.
void l_getText(std::span<const BYTE> blob, size_t offset, WCHAR* text, size_t chars) {
    for (size_t i = 0; i < chars; ++i)
        text[i] = WCHAR(kav_u16le(blob, offset + 2 * i));
    text[chars - 1] = 0;
}

// The list's entries as one DFAX001 blob (GlobalAlloc), or NULL; *size its bytes.
LPBYTE l_makeFaxBlob(const uiFaxAdrListInfo* block, WORD* size) {
    const int n = uiComChainListGetTblNum(block->list);
    if (n < 0)
        return nullptr;
    if (DWORD(n) > UI_FAX_MAX_ENTRIES) {
        // A 16-bit size would wrap: the list is refused whole, never cut.
        Logout_OutputString(u"The fax address list has more than 86 entries and was not saved; "
                            u"remove entries and save again.");
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const DWORD bytes = dfax_BlobSize(DWORD(n));
    // GPTR zeroes the block, so bytes that no later step writes are stored as zero.
    auto* blob = static_cast<LPBYTE>(GlobalAlloc(GPTR, bytes));
    if (blob == nullptr)
        return nullptr;
    const std::span<BYTE> out(blob, bytes);
    l_putText(out, 0, DFAX_MAGIC, 7);
    kav_put_u16le(out, DFAX_MAGIC_BYTES, uint16_t(n));
    l_putText(out, kComment1Offset, block->comment1, UI_FAX_COMMENT1_CHARS);
    l_putText(out, kComment2Offset, block->comment2, UI_FAX_COMMENT2_CHARS);
    for (int i = 0; i < n; ++i) {
        const void* entry = uiComChainListGetDataByIndex(block->list, DWORD(i));
        // An entry that cannot be fetched gives up the whole blob, because the count is already
        // written and must match the entries that follow.
        if (entry == nullptr) {
            GlobalFree(blob);
            return nullptr;
        }
        // The size of a blob with i entries is also the offset of entry i: entry 0 starts at
        // dfax_BlobSize(0), right behind the header.
        std::memcpy(blob + dfax_BlobSize(DWORD(i)), entry, DFAX_ENTRY_SIZE);
    }
    *size = WORD(bytes);
    return blob;
}

// Fills the block from a loaded blob: its comments, then a copy of each entry in order.
bool l_fillFaxList(uiFaxAdrListInfo* block, LPCBYTE blob) {
    DFaxHeader header{};
    if (!GetFaxAddressHeaderInfo(blob, &header))
        return false;
    // The store hands over whole blobs only; the size is checked here all the same, as the
    // entries are read by their count.
    if (GlobalSize(const_cast<LPBYTE>(blob)) < dfax_BlobSize(header.wCount))
        return false;
    const std::span<const BYTE> bytes(blob, DFAX_HEADER_SIZE);
    l_getText(bytes, kComment1Offset, block->comment1, UI_FAX_COMMENT1_CHARS);
    l_getText(bytes, kComment2Offset, block->comment2, UI_FAX_COMMENT2_CHARS);
    // Nothing empties the list first, so entries it already holds stay beside the loaded ones.
    for (WORD i = 0; i < header.wCount; ++i) {
        LPVOID entry = qdlib_MemAlloc(DFAX_ENTRY_SIZE);
        // Once added, the copy belongs to the list and is released by uiNonDev_FreeFaxAdrEntries.
        // On failure only the copy not yet added is freed here; earlier ones remain in the
        // caller's list.
        if (entry == nullptr || !GetFaxAddressData(blob, i, entry) ||
            !uiComChainListAdd(block->list, kFaxKey, UI_CHAIN_ANY_KEY, entry)) {
            qdlib_MemFree(entry);
            return false;
        }
    }
    return true;
}

} // namespace

// Returns a block with an empty list, or NULL with nothing left allocated.
uiFaxAdrListInfo* uiNonDev_AllocFaxAdrList() {
    auto* block = static_cast<uiFaxAdrListInfo*>(qdlib_MemAlloc(sizeof(uiFaxAdrListInfo)));
    if (block == nullptr)
        return nullptr;
    block->list = uiComChainListCreate();
    if (block->list == nullptr) {
        qdlib_MemFree(block);
        return nullptr;
    }
    return block;
}

// Frees the entries while the list can still be indexed, then the list. The block itself stays
// allocated and remains the caller's to free.
void uiNonDev_FreeFaxAdrEntries(uiFaxAdrListInfo* block) {
    if (block == nullptr || block->list == nullptr)
        return;
    const int n = uiComChainListGetTblNum(block->list);
    for (int i = 0; i < n; ++i)
        qdlib_MemFree(uiComChainListGetDataByIndex(block->list, DWORD(i)));
    uiComChainListDestroy(&block->list);
}

// Needs a printer or a file, and the data. A null faxList saves without an address part, while an
// empty list still saves a blob with a count of 0. If the blob cannot be built, nothing is saved,
// not even nonDevData.
BOOL uiNonDev_SaveNonDevDat(HANDLE hPrinter, Finfo* handle, LPCWSTR file, WORD storageKind,
                            uiFaxAdrListInfo* faxList, LPCVOID nonDevData, LPCVOID hiddenMark,
                            DWORD hiddenMarkSize) {
    if ((hPrinter == nullptr && file == nullptr) || nonDevData == nullptr)
        return FALSE;
    // The storage kind travels as the pointer's own value, not as an address to read from.
    LPVOID kind = reinterpret_cast<LPVOID>(ULONG_PTR(storageKind));
    if (faxList == nullptr)
        return nonDev_SaveNonDevDat(hPrinter, handle, file, kind, nullptr, 0, nonDevData, hiddenMark,
                                    hiddenMarkSize);
    if (faxList->list == nullptr)
        return FALSE;
    WORD size = 0;
    LPBYTE blob = l_makeFaxBlob(faxList, &size);
    if (blob == nullptr)
        return FALSE;
    const BOOL saved = nonDev_SaveNonDevDat(hPrinter, handle, file, kind, blob, size, nonDevData, hiddenMark,
                                            hiddenMarkSize);
    GlobalFree(blob);
    return saved;
}

BOOL uiNonDev_LoadNonDevDat(HANDLE hPrinter, Finfo* handle, LPCWSTR file, WORD storageKind,
                            uiFaxAdrListInfo* faxList, LPVOID nonDevData, LPBYTE* hiddenMark,
                            LPDWORD hiddenMarkSize) {
    if ((hPrinter == nullptr && file == nullptr) || nonDevData == nullptr)
        return FALSE;
    // Refused before the store is called, since a loaded blob would have no list to go into.
    if (faxList != nullptr && faxList->list == nullptr)
        return FALSE;
    LPVOID kind = reinterpret_cast<LPVOID>(ULONG_PTR(storageKind));
    LPBYTE blob = nullptr;
    if (!nonDev_LoadNonDevDat(hPrinter, handle, file, kind, faxList != nullptr ? &blob : nullptr, nonDevData,
                              hiddenMark, hiddenMarkSize))
        return FALSE;
    // Success without a blob, as when no list was asked for, leaves the block's comments and
    // entries untouched.
    if (blob == nullptr)
        return TRUE;
    const bool filled = l_fillFaxList(faxList, blob);
    GlobalFree(blob);
    // A failed call must not leave the caller owning a hidden mark, so it is freed and its size
    // cleared. Comments and entries already copied into the block are not rolled back.
    if (!filled && hiddenMark != nullptr && *hiddenMark != nullptr) {
        GlobalFree(*hiddenMark);
        *hiddenMark = nullptr;
        *hiddenMarkSize = 0;
    }
    return filled ? TRUE : FALSE;
}
