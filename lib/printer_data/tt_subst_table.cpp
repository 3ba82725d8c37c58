// The printer's TrueType substitution table: the default built from the description's
// font records, the stored table in printer data, lookups, changes and storing.
//
// Blocks come from qdlib_MemAlloc: global memory in the user-mode libraries, engine
// memory in the graphics library, so ttsb_FreeTrueTypeSubstTable (qdlib_MemFree) frees
// them in either variant.
#include "printer_data/tt_subst_table.h"

#include <cstring>

#include "ddd/ddd_access.h"
#include "printer_data/font_info_record.h"
#include "printer_data/printer_data_store.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"

namespace {

constexpr WORD kFontCategory = 11;
// The default table starts with 1279 bytes and grows in steps of 1280.
constexpr size_t kDefaultStart = 1279;
constexpr size_t kGrowStep = 1280;

LPCWSTR l_chars(LPCBYTE table) {
    return reinterpret_cast<LPCWSTR>(table);
}

#ifndef KAV_KERNEL
// Characters of the table up to (not including) its final NUL.
size_t l_contentChars(LPCWSTR table) {
    size_t at = 0;
    while (table[at] != 0) {
        at += qdlib_WideLength(table + at) + 1; // face
        at += qdlib_WideLength(table + at) + 1; // device font
    }
    return at;
}
#endif

// Bytes of a stored table, read within `chars` characters: the complete pairs up to the
// empty string (or, when the stored bytes lack it, up to the last complete pair). Sets
// *terminated when the empty string was found.
size_t l_storedPairChars(LPCWSTR table, size_t chars, bool* terminated) {
    size_t at = 0;
    *terminated = false;
    while (at < chars) {
        if (table[at] == 0) {
            *terminated = true;
            return at;
        }
        const size_t face = qdlib_WideLength(table + at, chars - at);
        if (at + face >= chars)
            break;
        const size_t next = at + face + 1;
        if (next >= chars)
            break;
        const size_t device = qdlib_WideLength(table + next, chars - next);
        if (next + device >= chars)
            break;
        at = next + device + 1;
    }
    return at;
}

// Exact (case-sensitive) comparison of two strings.
bool l_same(LPCWSTR a, LPCWSTR b) {
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i])
        ++i;
    return a[i] == b[i];
}

// A new zeroed block of `bytes` bytes for a table.
LPBYTE l_alloc(size_t bytes) {
    return static_cast<LPBYTE>(qdlib_MemAlloc(bytes));
}

// The stored "FontSubTable". The registry is outside input: a stored table that does
// not end with its empty string within the stored bytes is ended after its last
// complete pair, so that no walk of the table leaves the block.
LPBYTE l_readStoredTable(HANDLE hPrinter) {
    if (hPrinter == nullptr)
        return nullptr;
    DWORD stored = 0;
    if (!qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_FONT_SUB_TABLE, nullptr, &stored) || stored == 0)
        return nullptr;
    LPBYTE block = l_alloc(stored);
    if (block == nullptr)
        return nullptr;
    DWORD size = stored;
    if (!qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_FONT_SUB_TABLE, block, &size) || size != stored) {
        qdlib_MemFree(block);
        return nullptr;
    }
    bool terminated = false;
    const size_t pairs = l_storedPairChars(l_chars(block), stored / sizeof(WCHAR), &terminated);
    if (terminated)
        return block;
    LPBYTE ended = l_alloc((pairs + 1) * sizeof(WCHAR));
    if (ended != nullptr)
        std::memcpy(ended, block, pairs * sizeof(WCHAR));
    qdlib_MemFree(block);
    return ended;
}

// Appends a string with its NUL at *used (bytes); the caller made room.
void l_append(LPBYTE block, size_t* used, LPCWSTR text, size_t chars) {
    std::memcpy(block + *used, text, chars * sizeof(WCHAR));
    *used += (chars + 1) * sizeof(WCHAR); // the block is zeroed: the NUL is there
}

// Makes room for `need` more bytes and the final NUL, growing in whole steps until the
// pair fits (a name may be longer than one step). FALSE without memory.
bool l_makeRoom(LPBYTE* block, size_t* capacity, size_t used, size_t need) {
    size_t grown = *capacity;
    while (grown - 2 < used + need)
        grown += kGrowStep;
    if (grown == *capacity)
        return true;
    LPBYTE bigger = l_alloc(grown);
    if (bigger == nullptr)
        return false;
    std::memcpy(bigger, *block, used);
    qdlib_MemFree(*block);
    *block = bigger;
    *capacity = grown;
    return true;
}

// Appends the pairs {substitute face, device font} of one font record. FALSE without
// memory.
bool l_appendFontPairs(LPVOID font, LPCWSTR deviceFont, LPBYTE* block, size_t* capacity, size_t* used) {
    const size_t deviceChars = qdlib_WideLength(deviceFont);
    for (WORD n = 1; n != 0; ++n) {
        LPWSTR face = nullptr;
        const WORD error = ddd_GetSubstFontName(font, n, &face);
        if (error == DDD_ERR_NOT_FOUND)
            break;
        // An empty entry of the list names no face; as a key it would end the table.
        if (error != DDD_OK || face == nullptr || face[0] == 0)
            continue;
        const size_t faceChars = qdlib_WideLength(face);
        const size_t need = (faceChars + 1 + deviceChars + 1) * sizeof(WCHAR);
        if (!l_makeRoom(block, capacity, *used, need))
            return false;
        l_append(*block, used, face, faceChars);
        l_append(*block, used, deviceFont, deviceChars);
    }
    return true;
}

} // namespace

#ifdef KAV_KERNEL
LPBYTE ttsb_CurrentTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused, HANDLE descriptionPrinter) {
    (void)unused;
    LPBYTE table = l_readStoredTable(hPrinter);
    if (table != nullptr || descriptionPrinter == nullptr)
        return table;
    Finfo* handle = cddd_Open(descriptionPrinter);
    if (handle == nullptr)
        return nullptr;
    table = ttsb_DefaultTrueTypeSubstTable(handle);
    cddd_Close(handle);
    return table;
}
#else
LPBYTE ttsb_CurrentTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused) {
    (void)unused;
    if (hPrinter == nullptr)
        return nullptr;
    LPBYTE table = l_readStoredTable(hPrinter);
    if (table != nullptr)
        return table;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return nullptr;
    table = ttsb_DefaultTrueTypeSubstTable(handle);
    cddd_Close(handle);
    return table;
}
#endif

LPBYTE ttsb_CurrentTrueTypeSubstTableNODEFAULT(HANDLE hPrinter, LPVOID unused) {
    (void)unused;
    return l_readStoredTable(hPrinter);
}

LPBYTE ttsb_DefaultTrueTypeSubstTable(Finfo* handle) {
    if (handle == nullptr || handle->mainContext == nullptr)
        return nullptr;
    size_t capacity = kDefaultStart;
    size_t used = 0;
    LPBYTE block = l_alloc(capacity);
    if (block == nullptr)
        return nullptr;
    bool ok = true;
    for (WORD n = 1; ok && n != 0; ++n) {
        LPVOID font = nullptr;
        const WORD error = ddd_GetDataByIndexX(DDD_READ_ALL, handle->mainContext, handle->baseContext,
                                               kFontCategory, n, &font);
        if (error == DDD_ERR_NOT_FOUND)
            break;
        if (error != DDD_OK) {
            ok = false;
            break;
        }
        LPCWSTR deviceFont = ddd_GetNameFromData(font);
        ok = deviceFont != nullptr && l_appendFontPairs(font, deviceFont, &block, &capacity, &used);
        if (ddd_Free(&font, DDD_FREE_OWN_KIND) != DDD_OK)
            ok = false;
    }
    if (!ok) {
        qdlib_MemFree(block);
        return nullptr;
    }
    // The final NUL: l_makeRoom always leaves two zero bytes after the pairs.
    return block;
}

LPCWSTR ttsb_FindTrueTypeSubstTable(LPCBYTE table, LPCWSTR face) {
    if (table == nullptr || face == nullptr)
        return nullptr;
    LPCWSTR at = l_chars(table);
    while (*at != 0) {
        LPCWSTR key = at;
        at += qdlib_WideLength(at) + 1;
        LPCWSTR device = at;
        at += qdlib_WideLength(at) + 1;
        if (l_same(key, face))
            return device;
    }
    return nullptr;
}

#ifndef KAV_KERNEL
BOOL ttsb_SetTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused, LPCBYTE table) {
    (void)unused;
    if (hPrinter == nullptr || table == nullptr)
        return FALSE;
    const size_t bytes = (l_contentChars(l_chars(table)) + 1) * sizeof(WCHAR);
    if (bytes > PD_MAX_VALUE_BYTES)
        return FALSE;
    return qdSavePrinterDataToRegistry(hPrinter, table, DWORD(bytes), PD_KIND_FONT_SUB_TABLE, nullptr);
}

LPBYTE ttsb_ModifyTrueTypeSubstTable(LPCBYTE table, LPCWSTR face, LPCWSTR deviceFont) {
    // An empty face is no key: appended, it would end the table before its pairs.
    if (table == nullptr || face == nullptr || face[0] == 0)
        return nullptr;
    LPCWSTR chars = l_chars(table);
    const size_t end = l_contentChars(chars); // E: the final NUL
    // The pair of the face: [keyAt, deviceAt) is the face, [deviceAt, pairEnd) the font.
    size_t keyAt = 0, deviceAt = 0, pairEnd = 0;
    bool found = false;
    for (size_t at = 0; at < end && !found;) {
        const size_t keyChars = qdlib_WideLength(chars + at);
        const size_t device = at + keyChars + 1;
        const size_t next = device + qdlib_WideLength(chars + device) + 1;
        if (l_same(chars + at, face)) {
            keyAt = at;
            deviceAt = device;
            pairEnd = next;
            found = true;
        }
        at = next;
    }
    const size_t faceChars = qdlib_WideLength(face);
    const size_t deviceChars = deviceFont != nullptr ? qdlib_WideLength(deviceFont) : 0;
    // Pieces of the new table: head (kept), an inserted text, tail (kept, final NUL
    // included).
    size_t headChars = end, tailAt = end;
    if (found) {
        headChars = deviceFont != nullptr ? deviceAt : keyAt;
        tailAt = pairEnd;
    }
    size_t insertChars = 0;
    if (deviceFont != nullptr)
        insertChars = found ? deviceChars + 1 : faceChars + 1 + deviceChars + 1;
    const size_t tailChars = end + 1 - tailAt;
    LPBYTE block = l_alloc((headChars + insertChars + tailChars) * sizeof(WCHAR));
    if (block == nullptr)
        return nullptr;
    LPWSTR out = reinterpret_cast<LPWSTR>(block);
    std::memcpy(out, chars, headChars * sizeof(WCHAR));
    size_t at = headChars;
    if (deviceFont != nullptr) {
        if (!found) {
            std::memcpy(out + at, face, faceChars * sizeof(WCHAR));
            at += faceChars + 1;
        }
        std::memcpy(out + at, deviceFont, deviceChars * sizeof(WCHAR));
        at += deviceChars + 1;
    }
    std::memcpy(out + at, chars + tailAt, tailChars * sizeof(WCHAR));
    return block;
}

BOOL UpgradeTrueTypeSubstTable(HANDLE hPrinter, LPVOID reserved, Finfo* handle) {
    (void)reserved;
    LPBYTE stored = ttsb_CurrentTrueTypeSubstTableNODEFAULT(hPrinter, nullptr);
    if (stored != nullptr) {
        ttsb_FreeTrueTypeSubstTable(stored);
        return TRUE;
    }
    LPBYTE table = ttsb_DefaultTrueTypeSubstTable(handle);
    if (table == nullptr)
        return FALSE;
    const BOOL written = ttsb_SetTrueTypeSubstTable(hPrinter, nullptr, table);
    ttsb_FreeTrueTypeSubstTable(table);
    return written;
}
#endif
