// The favorites store: named settings records of the user with their per-paper margins,
// kept below the user key of the printer ("Favorite").
#ifndef KAV_KERNEL
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "byte_order.h"
#include "printer_data/current_user.h"
#include "ddd/ddd_access.h"
#include "settings/default_settings.h"
#include "printer_data/paper_margins.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "settings/setting_access.h"
#include "settings/settings_upgrade.h"
#include "qdlib/wide_length.h"
#include "setting_ids.h"

namespace {

// Keeps each favorite in its own numbered subkey with its record, name, comment and flag, while
// the value UserIndex in the parent key lists the numbers in use. A list ends at its first 0 or at
// its capacity, so numbers start at 1. Loading upgrades the stored record and, when it is a preset
// of another model, rebuilds the presets from the description before reading the number again.
// Margins sit one key deeper, one value per paper whose margins differ from the defaults, plus a
// count in Num.
constexpr char16_t kFavoriteKey[] = u"Favorite";
constexpr char16_t kUserIndexValue[] = u"UserIndex";
constexpr char16_t kDevmodeValue[] = u"DEVMODE";
constexpr char16_t kNameValue[] = u"Name";
constexpr char16_t kCommentValue[] = u"Comment";
constexpr char16_t kFlagValue[] = u"Flag";
constexpr char16_t kNumValue[] = u"Num";

constexpr WORD kCategoryPaper = 10;
constexpr WORD kCategoryFavorite = 21;
// Four margins of four bytes each; the readers use this size to tell margins from other values.
constexpr DWORD kMarginBytes = 16;

// "Favorite\UserSel%02d" [+ "\" + tail].
std::u16string l_favoriteKey(WORD number, const char16_t* tail = nullptr) {
    std::u16string key = u"Favorite\\UserSel";
    const std::string digits = std::to_string(number);
    if (digits.size() < 2)
        key += u'0';
    for (const char c : digits)
        key += char16_t(c);
    if (tail != nullptr) {
        key += u'\\';
        key += tail;
    }
    return key;
}
std::u16string l_marginKey(WORD number) {
    return l_favoriteKey(number, u"PaperMargin");
}

// "%u".
std::u16string l_decimal(DWORD value) {
    std::u16string text;
    for (const char c : std::to_string(value))
        text += char16_t(c);
    return text;
}

using Block = qdlib_Block<BYTE>;
using RecordPtr = qdlib_SettingsRecord;

// A stored value of the favorite's key: 0 read, else the loader's result.
int l_load(HANDLE hPrinter, Finfo* handle, const std::u16string& subkey, LPCWSTR name, DWORD type,
           Block& data, DWORD& size) {
    LPBYTE bytes = nullptr;
    size = 0;
    const int result = local_LoadCurrentUserData(hPrinter, handle, &bytes, &size, type, subkey.c_str(), name);
    // On success data takes over the loaded block; on any other result it is left empty, so
    // callers test the result before using the bytes.
    data.reset(result == 0 ? bytes : nullptr);
    return result;
}

// A stored REG_SZ into the caller's buffer of `capacity` characters; FALSE when it does
// not fit with its NUL. The stored bytes need not end with a NUL.
BOOL l_loadText(HANDLE hPrinter, Finfo* handle, const std::u16string& subkey, LPCWSTR name, LPWSTR out,
                DWORD capacity) {
    Block data;
    DWORD size = 0;
    if (l_load(hPrinter, handle, subkey, name, REG_SZ, data, size) != 0 || capacity == 0)
        return FALSE;
    const std::span<const BYTE> bytes(data.get(), size);
    DWORD chars = 0;
    WORD c = 0;
    // Ends at the first NUL or where the stored bytes run out, whichever comes first.
    while (kav_get_u16le(bytes, 2 * chars, &c) && c != 0)
        ++chars;
    // A text is refused rather than cut: 5 characters need a capacity of at least 6. Nothing has
    // been written to out at this point.
    if (chars >= capacity)
        return FALSE;
    for (DWORD i = 0; i < chars; ++i) {
        kav_get_u16le(bytes, 2 * i, &c);
        out[i] = WCHAR(c);
    }
    out[chars] = 0;
    return TRUE;
}

BOOL l_loadDword(HANDLE hPrinter, Finfo* handle, const std::u16string& subkey, LPCWSTR name, DWORD* value) {
    Block data;
    DWORD size = 0;
    // Requires exactly four bytes, and leaves *value unchanged when it returns FALSE.
    if (l_load(hPrinter, handle, subkey, name, REG_DWORD, data, size) != 0 || size != sizeof(DWORD))
        return FALSE;
    kav_get_u32le(std::span<const BYTE>(data.get(), size), 0, value);
    return TRUE;
}

BOOL l_saveText(HANDLE hPrinter, Finfo* handle, const std::u16string& subkey, LPCWSTR name, LPCWSTR text) {
    const size_t chars = qdlib_WideLength(text);
    // The stored size includes the NUL: "Abc" is saved as (3 + 1) * 2 = 8 bytes.
    return SaveCurrentUserData(hPrinter, handle, text, DWORD((chars + 1) * sizeof(WCHAR)), REG_SZ,
                               subkey.c_str(), name);
}

// Entries of a number list: up to its 0 or its capacity.
WORD l_listCount(const WORD* list, WORD capacity) {
    // Entries behind the first 0 are ignored: {3, 1, 0, 5} counts as 2. A full list has no 0 and
    // is bounded by the capacity.
    WORD n = 0;
    while (n < capacity && list[n] != 0)
        ++n;
    return n;
}

// The model name (setting 259) of a record, or empty when it cannot be read.
std::u16string l_modelName(TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (devmode == nullptr ||
        ddm_GetValue(DDMID_MODELNAME, devmode, printerData, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return {};
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    // The reported size bounds the length, so a text without a NUL is not read past its end.
    return std::u16string(text, qdlib_WideLength(text, size / sizeof(WCHAR)));
}

// The model name of a stored record, read as from a whole record (the stored bytes,
// zero beyond them).
std::u16string l_storedModelName(const BYTE* stored, DWORD storedSize, PrinterData* printerData) {
    // The setting is read from a full-size copy because a stored value may be shorter than a
    // record; reading it in place could run past its end. A longer value is cut. If the copy
    // cannot be made, the name is empty.
    RecordPtr copy(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (copy == nullptr)
        return {};
    std::memcpy(copy.get(), stored, storedSize < TVKDEVMODE_FULL_SIZE ? storedSize : TVKDEVMODE_FULL_SIZE);
    return l_modelName(copy.get(), printerData);
}

// The favorite's record, brought to the current layout; FALSE when it cannot be read or
// the upgrade fails. The stored record's own model name goes to *storedModel.
BOOL l_loadRecord(HANDLE hPrinter, Finfo* handle, PrinterData* printerData, WORD number, TVKDEVMODE* record,
                  std::u16string* storedModel) {
    Block data;
    DWORD size = 0;
    if (l_load(hPrinter, handle, l_favoriteKey(number), kDevmodeValue, REG_BINARY, data, size) != 0)
        return FALSE;
    // Taken from the stored bytes and not from the upgraded record, so the caller can still see
    // which model the favorite was saved for.
    if (storedModel != nullptr)
        *storedModel = l_storedModelName(data.get(), size, printerData);
    return UpgradeUserSelDevmode(hPrinter, data.get(), size, record) != UPGRADE_DM_FAILED ? TRUE : FALSE;
}

// Model names compare as the record upgrade compares them, without case: a favorite
// that the upgrade takes as this model's is loaded as this model's.
bool l_sameModel(const std::u16string& a, const std::u16string& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// Applies the settings of a favorite record of the description to the record.
BOOL l_applyFavoriteRecord(Finfo* handle, WORD favoriteId, TVKDEVMODE* devmode) {
    LPVOID record = nullptr;
    if (ddd_GetDataByIDX(DDD_READ_ALL, handle->mainContext, handle->baseContext, kCategoryFavorite,
                         favoriteId, 0, &record) != DDD_OK ||
        record == nullptr)
        return FALSE;
    BOOL ok = TRUE;
    WORD count = 0;
    if (ddd_GetFavoriteSettingNum(record, &count) != DDD_OK)
        ok = FALSE;
    for (WORD n = 1; ok && n <= count; ++n) {
        WORD settingId = 0, size = 0, type = 0;
        DValueSlot* value = nullptr;
        if (ddd_GetFavoriteSetting(record, n, &settingId, &size, &type, &value) != DDD_OK ||
            value == nullptr || ddm_SetValue(settingId, devmode, nullptr, type, size, value) != DDM_OK)
            ok = FALSE;
    }
    // Reached on success and failure alike, since the loop only clears ok instead of returning.
    ddd_Free(&record, DDD_FREE_OWN_KIND);
    return ok;
}

// Display text "name" CR "comment", split at the last CR.
void l_splitPresetText(LPCWSTR text, std::u16string& name, std::u16string& comment) {
    // With several CRs the last one decides: "A\rB\rC" gives the name "A\rB" and the comment "C".
    // Without a CR the whole text is the name, and a null text gives two empty strings.
    const std::u16string all = text != nullptr ? std::u16string(text) : std::u16string();
    const size_t cr = all.rfind(u'\r');
    name = cr == std::u16string::npos ? all : all.substr(0, cr);
    comment = cr == std::u16string::npos ? std::u16string() : all.substr(cr + 1);
}

} // namespace

// A null argument leaves its stored value as it is, so one call can change just the name. The
// values are written one by one; when a later one fails, the earlier ones stay stored. A record
// passed in must have TVKDEVMODE_FULL_SIZE bytes.
BOOL SaveCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, WORD number, const TVKDEVMODE* record,
                            LPCWSTR name, LPCWSTR comment, const DWORD* flag) {
    const std::u16string key = l_favoriteKey(number);
    if (record != nullptr && !SaveCurrentUserData(hPrinter, handle, record, TVKDEVMODE_FULL_SIZE, REG_BINARY,
                                                  key.c_str(), kDevmodeValue))
        return FALSE;
    if (name != nullptr && !l_saveText(hPrinter, handle, key, kNameValue, name))
        return FALSE;
    if (comment != nullptr && !l_saveText(hPrinter, handle, key, kCommentValue, comment))
        return FALSE;
    if (flag != nullptr &&
        !SaveCurrentUserData(hPrinter, handle, flag, sizeof(DWORD), REG_DWORD, key.c_str(), kFlagValue))
        return FALSE;
    return TRUE;
}

// Null outputs are skipped. The record comes first because its load may rewrite the favorite, so
// that name, comment and flag are then read from the new entry. A null current skips the model
// comparison. On FALSE the record may already have been filled.
BOOL LoadCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, const TVKDEVMODE* current,
                            PrinterData* printerData, WORD number, TVKDEVMODE* record, LPWSTR name,
                            DWORD nameCapacity, LPWSTR comment, DWORD commentCapacity, LPDWORD flag,
                            WORD capacity) {
    const std::u16string key = l_favoriteKey(number);
    if (record != nullptr) {
        if (handle == nullptr)
            return FALSE;
        std::u16string storedModel;
        if (!l_loadRecord(hPrinter, handle, printerData, number, record, &storedModel))
            return FALSE;
        // The model is told by the stored record: the upgrade replaces another model's
        // record by this model's defaults, so the loaded record always names this model.
        const std::u16string currentModel = l_modelName(const_cast<TVKDEVMODE*>(current), printerData);
        if (current != nullptr && !l_sameModel(currentModel, storedModel)) {
            DWORD stored = 0;
            // Only presets can be rebuilt from the description. A favorite of another model that
            // the user made is refused here and left stored as it is.
            if (!l_loadDword(hPrinter, handle, key, kFlagValue, &stored) || stored != CU_FAVORITE_PRESET)
                return FALSE;
            // A preset of another model: the presets of this model replace the list.
            if (capacity == 0)
                return FALSE;
            // The list starts as zeros, so the rebuild gives out numbers from 1 again, and the
            // list it saves replaces the stored one.
            std::unique_ptr<WORD[]> list(new (std::nothrow) WORD[capacity]());
            if (list == nullptr ||
                !CreateCurrentUserBaseSel(hPrinter, handle, currentModel.c_str(), list.get(), capacity))
                return FALSE;
            // The number now holds this model's preset (or nothing).
            if (!l_loadRecord(hPrinter, handle, printerData, number, record, nullptr))
                return FALSE;
        }
    }
    if (name != nullptr && !l_loadText(hPrinter, handle, key, kNameValue, name, nameCapacity))
        return FALSE;
    if (comment != nullptr && !l_loadText(hPrinter, handle, key, kCommentValue, comment, commentCapacity))
        return FALSE;
    if (flag != nullptr && !l_loadDword(hPrinter, handle, key, kFlagValue, flag))
        return FALSE;
    return TRUE;
}

// Saves all count entries, zeros included, two bytes each with the low byte first. A null list
// means there is nothing to save and counts as success.
BOOL SaveCurrentUserUserInfo(HANDLE hPrinter, Finfo* handle, const WORD* list, WORD count) {
    if (list == nullptr)
        return TRUE;
    // The extra byte keeps the allocation from being empty when count is 0; it is not saved.
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[count * 2u + 1]);
    if (bytes == nullptr)
        return FALSE;
    for (WORD i = 0; i < count; ++i)
        kav_put_u16le(std::span<BYTE>(bytes.get(), count * 2u), 2 * i, list[i]);
    return SaveCurrentUserData(hPrinter, handle, bytes.get(), count * 2u, REG_BINARY, kFavoriteKey,
                               kUserIndexValue);
}

// When the stored list cannot be read, the caller's list is left unchanged.
BOOL LoadCurrentUserUserInfo(HANDLE hPrinter, Finfo* handle, WORD* list, WORD capacity) {
    if (list == nullptr)
        return TRUE;
    Block data;
    DWORD size = 0;
    if (l_load(hPrinter, handle, kFavoriteKey, kUserIndexValue, REG_BINARY, data, size) != 0)
        return FALSE;
    // A longer stored list is cut to the caller's list; the rest of the list is zero.
    const std::span<const BYTE> stored(data.get(), size);
    for (WORD i = 0; i < capacity; ++i) {
        // Set before the read so that entries beyond the stored bytes end up as 0: 4 stored bytes
        // and a capacity of 5 give two numbers and three zeros.
        list[i] = 0;
        kav_get_u16le(stored, 2 * i, &list[i]);
    }
    return TRUE;
}

// Returns the lowest number from 1 to capacity that is not in the list, so deleted numbers are
// used again. {1, 3, 0} with capacity 3 gives 2; {1, 2, 3} gives -1.
int CreateFavoriteIndex(const WORD* list, WORD capacity) {
    if (list == nullptr || capacity == 0)
        return -1;
    const WORD count = l_listCount(list, capacity);
    for (int number = 1; number <= capacity; ++number) {
        bool taken = false;
        for (WORD i = 0; i < count && !taken; ++i)
            taken = list[i] == number;
        if (!taken)
            return number;
    }
    return -1;
}

// Returns the number of the first listed favorite with this exact name and flag, or -1. Unlike
// model names, these compare with case. Entries that cannot be read are passed over. The flag
// keeps a preset from matching the user's own favorite of the same name.
int local_SearchCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, const TVKDEVMODE* current,
                                   const WORD* list, WORD capacity, LPCWSTR name, DWORD flag) {
    (void)current;
    if (list == nullptr || name == nullptr)
        return -1;
    const size_t nameChars = qdlib_WideLength(name);
    const WORD count = l_listCount(list, capacity);
    for (WORD i = 0; i < count; ++i) {
        const std::u16string key = l_favoriteKey(list[i]);
        // Just large enough for the wanted name: a longer stored name does not fit, fails to load
        // and so cannot match.
        std::unique_ptr<WCHAR[]> stored(new (std::nothrow) WCHAR[nameChars + 1]);
        DWORD storedFlag = 0;
        if (stored == nullptr)
            return -1;
        if (l_loadText(hPrinter, handle, key, kNameValue, stored.get(), DWORD(nameChars + 1)) &&
            std::u16string_view(stored.get()) == std::u16string_view(name, nameChars) &&
            l_loadDword(hPrinter, handle, key, kFlagValue, &storedFlag) && storedFlag == flag)
            return list[i];
    }
    return -1;
}

// Each preset is the model's default record with the settings of one favorite record applied. The
// entries are saved as they are made and the list only at the end, so a failure on the way leaves
// the saved entries in place but the stored list unchanged. Entries already in the list are kept.
BOOL CreateCurrentUserBaseSel(HANDLE hPrinter, Finfo* handle, LPCWSTR deviceName, WORD* list, WORD capacity) {
    if (handle == nullptr || list == nullptr || capacity == 0)
        return FALSE;
    WORD count = l_listCount(list, capacity);

    RecordPtr defaults(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    RecordPtr preset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (defaults == nullptr || preset == nullptr ||
        !cdm_SetDefaultDevmode(handle, defaults.get(), nullptr, deviceName))
        return FALSE;
    WORD items = 0;
    LPVOID option = nullptr;
    WORD error = 0;
    // A description without presets has none to make.
    if (!cdddGetSelectItemInfo(handle, DDMID_FAVORITEPRESETS, nullptr, &items, nullptr, &option, &error))
        items = 0;
    // Runs whether or not the item information was found; only the number of items is needed from
    // here on.
    cdddSelectItemInfoFree(option);

    // Items 1 to count - 1 are the presets; the last stands for the user's own.
    for (WORD n = 1; n < items; ++n) {
        GUIData* data = nullptr;
        if (!cdddGetSelectItemData(handle, DDMID_FAVORITEPRESETS, n, &data, &error))
            return FALSE;
        LPVOID value = nullptr;
        LPWSTR text = nullptr;
        WORD valueType = 0;
        cdddGetSelectItemForDataTbl(data, &value, &text, &valueType, nullptr);
        std::u16string name, comment;
        l_splitPresetText(text, name, comment);
        // Both accepted types are two bytes wide, which is what the read below takes from value.
        const bool hasId = value != nullptr && (valueType == DDM_TYPE_WORD || valueType == DDM_TYPE_SHORT);
        WORD favoriteId = 0;
        if (hasId)
            kav_get_u16le(std::span<const BYTE>(static_cast<const BYTE*>(value), 2), 0, &favoriteId);
        // The name, comment and id have been copied out by now; value and text are not used after
        // this call.
        cdddSelectItemDataFree(&data);
        if (!hasId)
            return FALSE;

        // A fresh copy of the defaults for every preset, so that settings of the previous one do
        // not carry over.
        std::memcpy(preset.get(), defaults.get(), TVKDEVMODE_FULL_SIZE);
        if (!l_applyFavoriteRecord(handle, favoriteId, preset.get()))
            return FALSE;
        // A preset that already exists under this name keeps its number and is overwritten, so
        // repeated calls do not add duplicates.
        int number = local_SearchCurrentUserUserSel(hPrinter, handle, preset.get(), list, capacity,
                                                    name.c_str(), CU_FAVORITE_PRESET);
        if (number < 0) {
            number = CreateFavoriteIndex(list, capacity);
            // A free number does not prove there is room: {1, 2, 9} with capacity 3 yields the
            // number 3, but all three places are taken.
            if (number < 0 || count >= capacity) // no free number or no room in the list
                return FALSE;
            // Entered at once, so that the search and the numbering for the next preset already
            // see it.
            list[count++] = WORD(number);
        }
        const DWORD flag = CU_FAVORITE_PRESET;
        if (!SaveCurrentUserUserSel(hPrinter, handle, WORD(number), preset.get(), name.c_str(),
                                    comment.c_str(), &flag))
            return FALSE;
    }
    // Ends a partly filled list. A full one has no room for the 0 and is bounded by its capacity
    // instead.
    if (count < capacity)
        list[count] = 0;
    return SaveCurrentUserUserInfo(hPrinter, handle, list, capacity);
}

// ---- Margins of a favorite ----------------------------------------------------------

BOOL SaveCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, WORD number, WORD orientation) {
    if (handle == nullptr || handle->mainContext == nullptr)
        return FALSE;
    DWORD defaults[4] = {};
    if (PpMgn_GetDefaultUiMargin(defaults, orientation) != PPMGN_OK)
        return FALSE;
    LPWSTR root = nullptr;
    if (ddd_GetRegistry(handle->mainContext, DDD_REGISTRY_MACHINE, &root) != DDD_OK || root == nullptr)
        return FALSE;
    // Needed because papers with default margins are skipped below: a value from an earlier save
    // would otherwise survive for them. It runs after the checks above, so their failure leaves
    // the old margins stored.
    DeleteCurrentUserUserSelPpMgn(hPrinter, handle, number); // nothing to delete is fine

    BOOL ok = TRUE;
    DWORD written = 0;
    const WORD papers = ddd_GetNumOfData(handle->mainContext, kCategoryPaper);
    for (WORD n = 1; ok && n <= papers; ++n) {
        LPVOID paper = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_HEAD_ONLY, handle->mainContext, handle->baseContext, kCategoryPaper,
                                n, &paper) != DDD_OK ||
            paper == nullptr) {
            ok = FALSE;
            break;
        }
        // The id is copied out before the paper record is freed; the number n is only its position
        // in the description.
        const DWORD paperId = static_cast<const DRecordHeader*>(paper)->id;
        ddd_Free(&paper, DDD_FREE_OWN_KIND);
        DWORD ui[4] = {};
        if (PpMgn_GetUiMargin_Priority(hPrinter, handle, paperId, ui, root, orientation) != PPMGN_OK) {
            ok = FALSE;
            // Leaves the loop instead of returning, so that root is still freed below.
            break;
        }
        if (std::memcmp(ui, defaults, sizeof ui) == 0)
            continue;
        // The paper id in decimal names the value: paper 9 is stored as "9". A reader must build
        // the same name to find it.
        const std::u16string valueName = l_decimal(paperId);
        if (!SaveCurrentUserUserSelPpMgnbyPaperID(hPrinter, handle, number, orientation, valueName.c_str(),
                                                  ui))
            ok = FALSE;
        else
            ++written;
    }
    ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);
    return ok && SaveCurrentUserUserSelPpMgnNum(hPrinter, handle, number, written) ? TRUE : FALSE;
}

BOOL SaveCurrentUserUserSelPpMgnbyPaperID(HANDLE hPrinter, Finfo* handle, WORD number, WORD orientation,
                                          LPCWSTR valueName, const DWORD* uiMargins) {
    if (valueName == nullptr || uiMargins == nullptr)
        return FALSE;
    DWORD ui[4];
    std::memcpy(ui, uiMargins, sizeof ui);
    DWORD stored[4] = {};
    // Translates from the order used by the user interface into the stored one; l_marginsToUi does
    // the reverse. The work is done on a local copy, so the caller's array is not touched.
    if (PpMgn_TranslateMargin(PPMGN_TO_STORED, orientation, stored, ui) != PPMGN_OK)
        return FALSE;
    BYTE bytes[kMarginBytes];
    // Low byte first, whatever the memory order of the machine: a margin of 258 is stored as 02 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = BYTE(stored[i] >> (8 * b));
    return SaveCurrentUserData(hPrinter, handle, bytes, kMarginBytes, REG_BINARY, l_marginKey(number).c_str(),
                               valueName);
}

// Goes into the same key as the margins. Its type and 4-byte size keep the readers from taking it
// for one.
BOOL SaveCurrentUserUserSelPpMgnNum(HANDLE hPrinter, Finfo* handle, WORD number, DWORD count) {
    return SaveCurrentUserData(hPrinter, handle, &count, sizeof count, REG_DWORD, l_marginKey(number).c_str(),
                               kNumValue);
}

// A missing or unreadable count also gives 0, so it cannot be told from a stored 0.
DWORD GetCurrentUserUserSelPpMgnNum(HANDLE hPrinter, Finfo* handle, WORD number) {
    DWORD count = 0;
    return l_loadDword(hPrinter, handle, l_marginKey(number), kNumValue, &count) ? count : 0;
}

// Names only the margin key, not the favorite's key above it with the record, name, comment and
// flag.
BOOL DeleteCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, WORD number) {
    return DeleteCurrentUser(hPrinter, handle, l_marginKey(number).c_str());
}

// The opened key is what the two Get functions for margins expect. Neither of them closes it.
BOOL OpenCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, PHKEY key, WORD number) {
    return OpenCurrentUser(hPrinter, handle, l_marginKey(number).c_str(), key);
}

namespace {

// Four stored u32 margins of a 16-byte value in UI order.
BOOL l_marginsToUi(const BYTE* bytes, WORD orientation, DWORD* uiMargins) {
    DWORD stored[4];
    for (int i = 0; i < 4; ++i)
        kav_get_u32le(std::span<const BYTE>(bytes, 16), 4 * i, &stored[i]);
    DWORD ui[4] = {};
    if (PpMgn_TranslateMargin(PPMGN_TO_UI, orientation, stored, ui) != PPMGN_OK)
        return FALSE;
    std::memcpy(uiMargins, ui, sizeof ui);
    return TRUE;
}

} // namespace

// FALSE can mean the end of the values or a value that is no margin. Num is enumerated too, so one
// FALSE does not prove that no margins follow at higher indices. A value over 16 bytes does not
// fit the buffer and fails as well.
BOOL GetCurrentUserUserSelPpMgnbyIndex(HANDLE hPrinter, HKEY key, DWORD index, WORD orientation,
                                       LPWSTR valueName, DWORD* uiMargins) {
    (void)hPrinter;
    if (key == nullptr || valueName == nullptr || uiMargins == nullptr)
        return FALSE;
    WCHAR name[CU_PPMGN_NAME_LENGTH] = {};
    DWORD nameLength = CU_PPMGN_NAME_LENGTH;
    BYTE bytes[kMarginBytes] = {};
    DWORD size = sizeof bytes;
    DWORD type = 0;
    // Values of another size ("Num") or type are no margins.
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != kMarginBytes || !l_marginsToUi(bytes, orientation, uiMargins))
        return FALSE;
    std::memcpy(valueName, name, (qdlib_WideLength(name, CU_PPMGN_NAME_LENGTH - 1) + 1) * sizeof(WCHAR));
    // Writes to the last place even for a short name, so valueName must have room for
    // CU_PPMGN_NAME_LENGTH characters.
    valueName[CU_PPMGN_NAME_LENGTH - 1] = 0;
    return TRUE;
}

// Takes the name under which the margins were saved, which is the decimal paper id, and applies
// the same type and size checks as the enumeration. On FALSE the caller's margins are unchanged,
// so defaults placed there beforehand stay in force.
BOOL GetCurrentUserUserSelPpMgnbyPaperID(HANDLE hPrinter, HKEY key, LPCWSTR valueName, WORD orientation,
                                         DWORD* uiMargins) {
    (void)hPrinter;
    if (key == nullptr || valueName == nullptr || uiMargins == nullptr)
        return FALSE;
    BYTE bytes[kMarginBytes] = {};
    DWORD size = sizeof bytes;
    DWORD type = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != kMarginBytes)
        return FALSE;
    return l_marginsToUi(bytes, orientation, uiMargins);
}

#endif // KAV_KERNEL
