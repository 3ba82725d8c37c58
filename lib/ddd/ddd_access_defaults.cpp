// The device description's default value of a setting (the stored value of its
// option's default item, with the locale fix-ups of a few settings) and the default
// device options of printer-information item 12.
#include <cstring>

#include "ddd/ddd_access.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"

namespace {

// Printer-information item of the default device options (a u32 of option bits).
constexpr WORD kDefaultOptionsItem = 12;

// Capability bits that switch the fix-ups on.
constexpr DWORD kCapLetterDefault = 0xFFFF0000u + 22;
constexpr DWORD kCapPaperSizeGroup = 0xFFFF0000u + 32;
constexpr DWORD kCapEightKSixteenK = 0xFFFF0000u + 33;
constexpr DWORD kCapPaperSizeGroupFlag = 0xFFFF0000u + 39;

// Values of the fix-ups.
constexpr WORD kLetter = 1;
constexpr WORD kJapanese = 1041;
constexpr BYTE kLocaleUnknown = 0xFE;

// Bytes a value of the type is read with by its users: the data size of numbers, a
// LOGFONTW for type 9, a NUL character for a string.
WORD l_minimumBlockSize(WORD type) {
    switch (type) {
        case 6:
            return sizeof(WCHAR);
        case 9:
            return 92;
        default:
            return DFILE_DataSizeOfType(type);
    }
}

// Reads the stored value of the option's default item. The option is found by id in
// the model file's table and read in place in the file that holds it; the default item's
// id comes from its item list and the item is found by id in category 13 or 14 of the
// model file's table.
WORD local_GetDefaultPDEV_from_DDD(DFileContext* model, DFileContext* base, WORD settingId, LPVOID* value,
                                   LPWORD valueType, LPWORD valueSize) {
    WORD category = 0;
    WORD id = 0;
    DDMIDtoCategory(settingId, nullptr, &category, &id);
    if (category != DDD_KIND_DEVICE_OPTION && category != DDD_KIND_DOCUMENT_OPTION)
        return DDD_ERR_ARGUMENT;
    if (id == 0)
        return DDD_ERR_NOT_FOUND;

    WORD itemId = 0;
    WORD error = DFILE_GetOptionItemId(model, base, DFILE_MODEL_FILE, category, id, 0, &itemId, nullptr);
    if (error != DDD_OK)
        return error;

    const WORD itemCategory =
        category == DDD_KIND_DEVICE_OPTION ? DDD_KIND_DEVICE_OPTION_ITEM : DDD_KIND_DOCUMENT_OPTION_ITEM;
    BYTE file = 0;
    error = DFILE_GotoData(DFILE_GOTO_BY_ID, model, base, DFILE_MODEL_FILE, itemCategory, itemId, &file);
    if (error != DDD_OK)
        return error;
    DFileContext* itemHolder = DFILE_ContextOfFile(model, base, file);
    // Option item: 4 bytes, id, name, reference category, reference id, item reference
    // id (u16 each), two lists (u32 length and the rest), then the DEV value.
    WORD nameLength = 0;
    DWORD length = 0;
    error = DFILE_Skip(itemHolder, 6);
    if (error == DDD_OK)
        error = DFILE_ReadU16(itemHolder, &nameLength);
    if (error == DDD_OK)
        error = DFILE_Skip(itemHolder, DWORD(nameLength) + 6);
    for (int list = 0; list < 2 && error == DDD_OK; ++list) {
        error = DFILE_ReadU32(itemHolder, &length);
        if (error == DDD_OK)
            error = DFILE_Skip(itemHolder, length);
    }
    if (error != DDD_OK)
        return error;
    return DFILE_ReadDEVValue(itemHolder, valueType, valueSize, value);
}

// An owned block of the value that its users can read in full: at least the size its
// type is read with, zero-extended.
WORD l_widen(LPVOID* value, WORD type, WORD size) {
    const WORD minimum = l_minimumBlockSize(type);
    if (*value != nullptr && size >= minimum)
        return DDD_OK;
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(minimum > size ? minimum : size > 0 ? size : 1));
    if (block == nullptr) {
        qdlib_MemFree(*value);
        *value = nullptr;
        return DDD_ERR_MEMORY;
    }
    if (*value != nullptr && size > 0)
        std::memcpy(block, *value, size);
    qdlib_MemFree(*value);
    *value = block;
    return DDD_OK;
}

// Sets a number value to n in the data size of its type (the whole value, not one byte
// of a wider one).
void l_setNumber(LPVOID value, WORD type, DWORD n) {
    const size_t block = qdlib_MemSize(value);
    size_t size = l_minimumBlockSize(type);
    if (type == 6 || type == 9 || size == 0)
        return;
    if (size > block)
        size = block;
    std::memcpy(value, &n, size); // little-endian: the low bytes of n
}

} // namespace

WORD ddma_GetDefaultPDEV(DFileContext* model, DFileContext* base, WORD settingId, LPVOID* value,
                         LPWORD valueType) {
    if (value != nullptr)
        *value = nullptr;
    if (valueType != nullptr)
        *valueType = 0;
    if (model == nullptr || value == nullptr || valueType == nullptr)
        return DDD_ERR_ARGUMENT;
    LPVOID block = nullptr;
    WORD type = 0;
    WORD size = 0;
    WORD error = local_GetDefaultPDEV_from_DDD(model, base, settingId, &block, &type, &size);
    if (error == DDD_OK)
        error = l_widen(&block, type, size);
    if (error != DDD_OK) {
        qdlib_MemFree(block);
        return error;
    }

    switch (settingId) {
        case DDMID_PAPERSIZE:
            if (driver_get_letter_flag(qdLib_CheckCapability_Indirect(model, kCapLetterDefault)) == 1)
                l_setNumber(block, type, kLetter);
            break;
        case DDMID_PAPERSIZEGROUP:
            if (qdLib_CheckCapability_Indirect(model, kCapPaperSizeGroup)) {
                const BYTE group = static_cast<BYTE>(qdlib_GetPaperSizeGroupDefault(
                    qdLib_CheckCapability_Indirect(model, kCapPaperSizeGroupFlag)));
                if (group != kLocaleUnknown)
                    l_setNumber(block, type, group);
            }
            break;
        case DDMID_PAPER8K16K:
            if (qdLib_CheckCapability_Indirect(model, kCapEightKSixteenK)) {
                const BYTE choice = static_cast<BYTE>(qdlib_Get8K16KDefault());
                if (choice != kLocaleUnknown)
                    l_setNumber(block, type, choice);
            }
            break;
        case DDMID_FAXCOVERLANGUAGE: {
            WORD language = 0;
            if (qdLib_GetLANGID(&language) && language != kJapanese)
                l_setNumber(block, type, 1);
            break;
        }
        default:
            break;
    }
    *value = block;
    *valueType = type;
    return DDD_OK;
}

WORD ddma_IsDefaultOption(DFileContext* model, DFileContext* base, WORD settingId) {
    (void)base;
    if (settingId < DDMID_OPTIONFLAG_FIRST || settingId > DDMID_OPTION_LAST)
        return 1;
    const DWORD bit = optionID2optionFlag(settingId);
    if (bit == 0)
        return 1;
    // An item that cannot be read has no bit set.
    const DWORD options = ddd_GetPrinterInfo_orderedItem_Indirect(model, kDefaultOptionsItem, 4, 0);
    return (options & bit) != 0 ? 0 : 1;
}
