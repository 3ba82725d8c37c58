// The user's stamps in the printer's per-user registry key: listing, reading, storing,
// deleting and comparing them, and making the key from the machine's template or from
// the built-in stamps on first use.
#include "printer_data/stamps.h"

#ifndef KAV_KERNEL

#include <cstring>

#include "printer_data/current_user.h"
#include "ddd/ddd_access.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "qdlib/wide_length.h"

namespace {

constexpr char16_t kStampsSuffix[] = u"Stamps";
constexpr char16_t kOthersSuffix[] = u"Stamps\\Others";
constexpr char16_t kVersionValue[] = u"Stamp Version";
constexpr char16_t kVersionText[] = STAMP_VERSION_TEXT;

// Value names are read into 66 characters; a longer name is no stamp of ours.
constexpr DWORD kValueNameChars = 66;
constexpr size_t kNameField = sizeof(StampInfo::name) / sizeof(WCHAR); // 33
constexpr size_t kTextField = sizeof(StampInfo::text) / sizeof(WCHAR); // 65

bool l_hasName(LPCWSTR name) {
    return name != nullptr && name[0] != 0;
}

// Exact comparison of a NUL-terminated name with a name field that may lack its NUL.
bool l_sameName(const WCHAR* field, size_t fieldChars, LPCWSTR name) {
    const size_t n = qdlib_WideLength(field, fieldChars);
    if (n == fieldChars)
        return false; // not terminated within its field
    for (size_t i = 0; i < n; ++i)
        if (field[i] != name[i])
            return false;
    return name[n] == 0;
}

// Two text fields equal up to their NULs (each bounded by the field).
bool l_sameField(const WCHAR* a, const WCHAR* b, size_t fieldChars) {
    const size_t n = qdlib_WideLength(a, fieldChars);
    return n == qdlib_WideLength(b, fieldChars) && std::memcmp(a, b, n * sizeof(WCHAR)) == 0;
}

// A record's name is usable when it is not empty and ends within its field.
bool l_usableName(const StampInfo& record) {
    const size_t n = qdlib_WideLength(record.name, kNameField);
    return n > 0 && n < kNameField;
}

// A stored record is a stamp when its name is usable and its text and face name end
// within their fields too, as every reader of a stamp handed out reads them.
bool l_storedStamp(const StampInfo& record) {
    return l_usableName(record) && qdlib_WideLength(record.text, kTextField) < kTextField &&
           qdlib_WideLength(record.font.lfFaceName, LF_FACESIZE) < LF_FACESIZE;
}

// One stored stamp met by the walk: the value's name and its record.
struct StoredStamp {
    WCHAR valueName[kValueNameChars];
    StampInfo record;
};

// Walks the values of the stamp key in registry order and calls visit for every stored
// stamp: a REG_BINARY value of exactly one record whose name is not empty and whose
// texts end within their fields. Other values (other types or sizes, longer data or
// names) are passed over. visit returns false to stop. TRUE when the walk ended with
// "no more items" or was stopped, FALSE on an enumeration error.
template <class Visit> bool l_walkStamps(HKEY key, Visit&& visit) {
    StoredStamp stamp;
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kValueNameChars;
        DWORD type = 0;
        DWORD bytes = sizeof stamp.record;
        std::memset(&stamp, 0, sizeof stamp);
        const LONG e = RegEnumValueW(key, index, stamp.valueName, &nameChars, nullptr, &type,
                                     reinterpret_cast<LPBYTE>(&stamp.record), &bytes);
        if (e == ERROR_NO_MORE_ITEMS)
            return true;
        if (e == ERROR_MORE_DATA)
            continue; // longer than a stamp: not one
        if (e != ERROR_SUCCESS)
            return false;
        if (type != REG_BINARY || bytes != sizeof stamp.record || !l_storedStamp(stamp.record))
            continue;
        if (!visit(stamp))
            return true;
    }
}

// Counts the stored stamps and looks for the one named `name` (optional). FALSE on an
// enumeration error.
bool l_countAndFind(HKEY key, LPCWSTR name, DWORD* count, StoredStamp* found, bool* isFound) {
    *count = 0;
    *isFound = false;
    return l_walkStamps(key, [&](const StoredStamp& stamp) {
        ++*count;
        if (!*isFound && name != nullptr && l_sameName(stamp.record.name, kNameField, name)) {
            *isFound = true;
            if (found != nullptr)
                *found = stamp;
        }
        return true;
    });
}

// The built-in stamp i as its record.
void l_builtIn(size_t i, StampInfo* record) {
    SetValueStampInfo(record, &QdStampValue[i]);
}

// Removes the user's "Stamps\Others" and "Stamps" keys (the subkey first: a key with
// subkeys cannot be deleted).
void l_removeStampKeys(LPCWSTR stampsPath, LPCWSTR othersPath) {
    if (othersPath != nullptr)
        RegDeleteKeyW(HKEY_CURRENT_USER, othersPath);
    if (stampsPath != nullptr)
        RegDeleteKeyW(HKEY_CURRENT_USER, stampsPath);
}

// Joins root and suffix into a new string.
LPWSTR l_join(LPCWSTR root, LPCWSTR suffix) {
    const size_t rootChars = qdlib_WideLength(root);
    const size_t suffixChars = qdlib_WideLength(suffix);
    auto* out = static_cast<LPWSTR>(qdlib_MemAlloc((rootChars + suffixChars + 1) * sizeof(WCHAR)));
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, root, rootChars * sizeof(WCHAR));
    std::memcpy(out + rootChars, suffix, suffixChars * sizeof(WCHAR));
    return out;
}

// Finds the stored stamp of the name: QDSTAMP_OK with *found, QDSTAMP_FAILURE when
// there is none, QDSTAMP_ENUM_ERROR, or the error of opening the key.
// Opens the stamp key and counts its stamps, looking for the name (NULL: counting
// only). QDSTAMP_OK with the key open, the opening's error, or QDSTAMP_ENUM_ERROR.
WORD l_openAndSearch(HANDLE hPrinter, Finfo* handle, LPCWSTR name, qdlib_Key& key, DWORD* count,
                     StoredStamp* found, bool* isFound) {
    const WORD opened = _qdStamp_OpenSubKey(hPrinter, handle, key.out());
    if (opened != QDSTAMP_OK)
        return opened;
    return l_countAndFind(key.get(), name, count, found, isFound) ? WORD(QDSTAMP_OK)
                                                                  : WORD(QDSTAMP_ENUM_ERROR);
}

WORD l_findStored(HANDLE hPrinter, Finfo* handle, LPCWSTR name, StoredStamp* found) {
    qdlib_Key key;
    DWORD count = 0;
    bool isFound = false;
    const WORD searched = l_openAndSearch(hPrinter, handle, name, key, &count, found, &isFound);
    if (searched != QDSTAMP_OK)
        return searched;
    return isFound ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_FAILURE);
}

} // namespace

// ---- Inner steps --------------------------------------------------------------------

BOOL local_MakeRegName(Finfo* handle, WORD kind, LPWSTR* path) {
    if (path == nullptr)
        return FALSE;
    *path = nullptr;
    if (handle == nullptr || handle->mainContext == nullptr ||
        (kind != STAMP_REG_STAMPS && kind != STAMP_REG_OTHERS))
        return FALSE;
    LPWSTR root = nullptr;
    if (ddd_GetRegistry(handle->mainContext, DDD_REGISTRY_MACHINE, &root) != DDD_OK || root == nullptr)
        return FALSE;
    *path = l_join(root, kind == STAMP_REG_STAMPS ? kStampsSuffix : kOthersSuffix);
    LPVOID block = root;
    ddd_Free(&block, DDD_FREE_BLOCK);
    return *path != nullptr ? TRUE : FALSE;
}

BOOL _qdStamp_IsDefaultStamp(LPCWSTR name) {
    if (!l_hasName(name))
        return FALSE;
    StampInfo record;
    for (size_t i = 0; i < STAMP_BUILTIN_COUNT; ++i) {
        l_builtIn(i, &record);
        if (l_sameName(record.name, kNameField, name))
            return TRUE;
    }
    return FALSE;
}

WORD local_GetDefaultStampInfo(LPCWSTR name, StampInfo* record) {
    if (record == nullptr)
        return QDSTAMP_FAILURE;
    if (!l_hasName(name))
        return QDSTAMP_KEY_ERROR;
    StampInfo candidate;
    for (size_t i = 0; i < STAMP_BUILTIN_COUNT; ++i) {
        l_builtIn(i, &candidate);
        if (l_sameName(candidate.name, kNameField, name)) {
            *record = candidate;
            return QDSTAMP_OK;
        }
    }
    return QDSTAMP_KEY_ERROR;
}

WORD local_GetDefaultStampNameList(LPWSTR buffer, LPDWORD count, LPDWORD size) {
    if (size == nullptr)
        return QDSTAMP_FAILURE;
    StampInfo records[STAMP_BUILTIN_COUNT];
    DWORD needed = sizeof(WCHAR); // the final NUL
    for (size_t i = 0; i < STAMP_BUILTIN_COUNT; ++i) {
        l_builtIn(i, &records[i]);
        needed += DWORD((qdlib_WideLength(records[i].name) + 1) * sizeof(WCHAR));
    }
    if (buffer == nullptr && count == nullptr) {
        *size = needed;
        return QDSTAMP_OK;
    }
    if (count != nullptr)
        *count = STAMP_BUILTIN_COUNT;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return QDSTAMP_BUFFER_SMALL;
    }
    size_t at = 0;
    for (const StampInfo& record : records) {
        const size_t n = qdlib_WideLength(record.name);
        std::memcpy(buffer + at, record.name, n * sizeof(WCHAR));
        at += n;
        buffer[at++] = 0;
    }
    buffer[at] = 0;
    *size = needed;
    return QDSTAMP_OK;
}

WORD _qdStamp_CreateDefaultStamps(HANDLE hPrinter, Finfo* handle) {
    qdlib_Block<WCHAR> stampsPath, othersPath;
    if (!GetCurrentUserStampKey(hPrinter, handle, stampsPath.out(), CU_STAMP_KEY) ||
        !GetCurrentUserStampKey(hPrinter, handle, othersPath.out(), CU_STAMP_OTHERS_KEY))
        return QDSTAMP_FAILURE;
    qdlib_Key stamps, others;
    if (RegCreateKeyW(HKEY_CURRENT_USER, stampsPath.get(), stamps.out()) != ERROR_SUCCESS)
        return QDSTAMP_FAILURE;
    if (RegCreateKeyW(HKEY_CURRENT_USER, othersPath.get(), others.out()) != ERROR_SUCCESS) {
        stamps.reset();
        l_removeStampKeys(stampsPath.get(), nullptr);
        return QDSTAMP_FAILURE;
    }
    bool written =
        RegSetValueExW(others.get(), kVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kVersionText),
                       sizeof kVersionText) == ERROR_SUCCESS;
    StampInfo record;
    for (size_t i = 0; written && i < STAMP_BUILTIN_COUNT; ++i) {
        l_builtIn(i, &record);
        written = RegSetValueExW(stamps.get(), record.name, 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(&record), sizeof record) == ERROR_SUCCESS;
    }
    if (written)
        return QDSTAMP_OK;
    others.reset();
    stamps.reset();
    l_removeStampKeys(stampsPath.get(), othersPath.get());
    return QDSTAMP_WRITE_FAILED;
}

WORD _qdStamp_OpenSubKey(HANDLE hPrinter, Finfo* handle, PHKEY key) {
    if (key == nullptr)
        return QDSTAMP_FAILURE;
    *key = nullptr;
    qdlib_Block<WCHAR> userPath;
    if (!GetCurrentUserStampKey(hPrinter, handle, userPath.out(), CU_STAMP_KEY))
        return QDSTAMP_FAILURE;
    if (RegOpenKeyW(HKEY_CURRENT_USER, userPath.get(), key) == ERROR_SUCCESS)
        return QDSTAMP_OK;
    *key = nullptr;
    qdlib_Block<WCHAR> templatePath;
    if (!local_MakeRegName(handle, STAMP_REG_STAMPS, templatePath.out()))
        return QDSTAMP_FAILURE;
    qdlib_Key source;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, templatePath.get(), source.out()) == ERROR_SUCCESS) {
        // The machine's template: the user's key becomes a copy of its tree.
        qdlib_Key created;
        if (RegCreateKeyW(HKEY_CURRENT_USER, userPath.get(), created.out()) != ERROR_SUCCESS)
            return QDSTAMP_KEY_ERROR;
        if (RegCopyAll(created.get(), source.get()) != 1)
            return QDSTAMP_KEY_ERROR;
        *key = created.release();
        return QDSTAMP_OK;
    }
    source.release(); // a key that did not open is not closed
    if (_qdStamp_CreateDefaultStamps(hPrinter, handle) != QDSTAMP_OK)
        return QDSTAMP_KEY_ERROR;
    if (RegOpenKeyW(HKEY_CURRENT_USER, userPath.get(), key) != ERROR_SUCCESS) {
        *key = nullptr;
        return QDSTAMP_KEY_ERROR;
    }
    return QDSTAMP_OK;
}

// ---- Stamp functions ----------------------------------------------------------------

WORD qdStamp_GetEntryNum(HANDLE hPrinter, LPDWORD count, Finfo* handle) {
    if (count == nullptr)
        return QDSTAMP_FAILURE;
    qdlib_Key key;
    DWORD n = 0;
    bool isFound = false;
    const WORD searched = l_openAndSearch(hPrinter, handle, nullptr, key, &n, nullptr, &isFound);
    if (searched != QDSTAMP_OK)
        return searched;
    *count = n;
    return QDSTAMP_OK;
}

WORD qdStamp_GetStampList(HANDLE hPrinter, LPWSTR buffer, LPDWORD count, LPDWORD size, Finfo* handle) {
    if (size == nullptr)
        return QDSTAMP_FAILURE;
    qdlib_Key key;
    if (_qdStamp_OpenSubKey(hPrinter, handle, key.out()) != QDSTAMP_OK)
        return local_GetDefaultStampNameList(buffer, count, size);
    const DWORD capacity = *size;
    DWORD total = 0; // bytes of the names with their NULs
    DWORD listed = 0;
    const bool walked = l_walkStamps(key.get(), [&](const StoredStamp& stamp) {
        const size_t n = qdlib_WideLength(stamp.record.name, kNameField);
        const DWORD at = total;
        total += DWORD((n + 1) * sizeof(WCHAR));
        if (buffer != nullptr && total <= capacity) {
            std::memcpy(reinterpret_cast<LPBYTE>(buffer) + at, stamp.record.name, n * sizeof(WCHAR));
            buffer[(at / sizeof(WCHAR)) + n] = 0;
        }
        ++listed;
        return listed < STAMP_MAX_COUNT;
    });
    if (!walked)
        return QDSTAMP_ENUM_ERROR;
    const DWORD needed = total + sizeof(WCHAR);
    WORD result = QDSTAMP_OK;
    if (buffer == nullptr || needed > capacity)
        result = QDSTAMP_BUFFER_SMALL;
    else
        buffer[total / sizeof(WCHAR)] = 0;
    if (count != nullptr)
        *count = listed;
    *size = needed;
    return result;
}

WORD qdStamp_GetStampInfo(HANDLE hPrinter, LPCWSTR name, StampInfo* record, BOOL builtInOnly, Finfo* handle) {
    if (record == nullptr)
        return QDSTAMP_FAILURE;
    if (!l_hasName(name))
        return SetValueStampInfo(record, &DefaultStampValue) ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_FAILURE);
    if (builtInOnly) {
        if (local_GetDefaultStampInfo(name, record) == QDSTAMP_OK)
            return QDSTAMP_OK;
        return SetValueStampInfo(record, &DefaultStampValue) ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_FAILURE);
    }
    qdlib_Key key;
    if (_qdStamp_OpenSubKey(hPrinter, handle, key.out()) != QDSTAMP_OK)
        return local_GetDefaultStampInfo(name, record);
    DWORD count = 0;
    bool isFound = false;
    StoredStamp found;
    if (!l_countAndFind(key.get(), name, &count, &found, &isFound))
        return QDSTAMP_ENUM_ERROR;
    if (!isFound)
        return QDSTAMP_FAILURE;
    *record = found.record;
    return QDSTAMP_OK;
}

WORD qdStamp_RegistrationCheck(HANDLE hPrinter, LPCWSTR name, Finfo* handle) {
    if (!l_hasName(name))
        return QDSTAMP_OK;
    if (_qdStamp_IsDefaultStamp(name))
        return QDSTAMP_EXISTS;
    qdlib_Key key;
    DWORD count = 0;
    bool isFound = false;
    const WORD searched = l_openAndSearch(hPrinter, handle, name, key, &count, nullptr, &isFound);
    if (searched != QDSTAMP_OK)
        return searched;
    if (isFound)
        return QDSTAMP_EXISTS;
    return count < STAMP_MAX_COUNT ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_FULL);
}

WORD qdStamp_Registration(HANDLE hPrinter, const StampInfo* record, Finfo* handle) {
    // The name names the value: it must be there and end within its field.
    if (record == nullptr || !l_usableName(*record))
        return QDSTAMP_FAILURE;
    qdlib_Key key;
    DWORD count = 0;
    bool isFound = false;
    const WORD searched = l_openAndSearch(hPrinter, handle, record->name, key, &count, nullptr, &isFound);
    if (searched != QDSTAMP_OK)
        return searched;
    if (!isFound && count >= STAMP_MAX_COUNT)
        return QDSTAMP_FULL;
    const LONG e = RegSetValueExW(key.get(), record->name, 0, REG_BINARY,
                                  reinterpret_cast<const BYTE*>(record), sizeof *record);
    return e == ERROR_SUCCESS ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_WRITE_FAILED);
}

WORD qdStamp_EliminationCheck(HANDLE hPrinter, LPCWSTR name, Finfo* handle) {
    if (!l_hasName(name))
        return QDSTAMP_FAILURE;
    if (_qdStamp_IsDefaultStamp(name))
        return QDSTAMP_BUILTIN;
    StoredStamp found;
    return l_findStored(hPrinter, handle, name, &found);
}

WORD qdStamp_Elimination(HANDLE hPrinter, LPCWSTR name, Finfo* handle) {
    if (!l_hasName(name))
        return QDSTAMP_FAILURE;
    if (_qdStamp_IsDefaultStamp(name))
        return QDSTAMP_BUILTIN;
    qdlib_Key key;
    DWORD count = 0;
    bool isFound = false;
    StoredStamp found;
    const WORD searched = l_openAndSearch(hPrinter, handle, name, key, &count, &found, &isFound);
    if (searched == QDSTAMP_ENUM_ERROR)
        return QDSTAMP_DELETE_FAILED;
    if (searched != QDSTAMP_OK)
        return searched;
    if (!isFound)
        return QDSTAMP_FAILURE;
    return RegDeleteValueW(key.get(), found.valueName) == ERROR_SUCCESS ? WORD(QDSTAMP_OK)
                                                                        : WORD(QDSTAMP_DELETE_FAILED);
}

WORD qdStamp_AdjustmentCheck(HANDLE hPrinter, const StampInfo* record, Finfo* handle) {
    if (record == nullptr)
        return QDSTAMP_FAILURE;
    if (!l_usableName(*record))
        return QDSTAMP_NOT_STORED;
    StoredStamp found;
    const WORD result = l_findStored(hPrinter, handle, record->name, &found);
    if (result == QDSTAMP_FAILURE)
        return QDSTAMP_NOT_STORED;
    if (result != QDSTAMP_OK)
        return result;
    const StampInfo& s = found.record;
    const LOGFONTW& a = record->font;
    const LOGFONTW& b = s.font;
    const bool same =
        l_sameField(record->text, s.text, kTextField) && record->color == s.color &&
        record->colorIndex == s.colorIndex && record->transparent == s.transparent &&
        record->frame == s.frame && record->position == s.position && record->tiled == s.tiled &&
        a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
        a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
        a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
        a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
        a.lfPitchAndFamily == b.lfPitchAndFamily && l_sameField(a.lfFaceName, b.lfFaceName, LF_FACESIZE);
    return same ? WORD(QDSTAMP_OK) : WORD(QDSTAMP_DIFFERS);
}

#endif
