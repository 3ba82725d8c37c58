// The user's part of the printer-wide settings ("UserSettingInfo"): printer-data
// settings kept per user at fixed offsets of a 980-byte record, with its defaults and
// the upgrade of the stored versions 1 and 2.
#ifndef KAV_KERNEL
#include <cstddef>
#include <cstring>
#include <span>

#include "byte_order.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "common/resource_service.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "qdlib/wide_length.h"

// Moves one fixed-layout record between the printer data, the stored per-user value and its
// defaults. Tables of rows give a setting's type and byte range, and shared loops read, write or
// clear the record through them, so struct members and row offsets must describe the same bytes,
// which these asserts pin. Reading fills a zeroed record from the printer data and adds the model
// name. Loading lays the defaults down first and then upgrades the stored value over them, because
// an older version fills only some fields. The document and printer parts can be written
// separately.
static_assert(offsetof(UserSettingInfo, wDriverVersion) == 2);
static_assert(offsetof(UserSettingInfo, szModelName) == 8);
static_assert(offsetof(UserSettingInfo, wDocLength) == 72);
static_assert(offsetof(UserSettingInfo, abDoc) == 74);
static_assert(offsetof(UserSettingInfo, wPrnLength) == 428);
static_assert(offsetof(UserSettingInfo, wZero) == 430);
static_assert(offsetof(UserSettingInfo, abPrn) == 432);

namespace {

// One setting of the record: its id, value type and place in the whole record.
struct CurUserDataRow {
    WORD settingId;
    // Must equal the type that ddm_GetValue reports for the id, or l_readRows gives up on the
    // whole record.
    WORD valueType; // 1 u32, 3 u16, 6 string, 8 u8
    // Counted from the start of the record, not of its part: the first document row has 74, not 0.
    DWORD offset;
    // In bytes. A string's size includes its NUL, so 66 bytes hold 32 characters.
    DWORD size;
};

constexpr WORD kU32 = DDM_TYPE_FLAG;
constexpr WORD kU16 = DDM_TYPE_WORD;
constexpr WORD kString = DDM_TYPE_STRING;
constexpr WORD kU8 = DDM_TYPE_BYTE;

// These rows are read from the printer data but not written back: SetCurrentUserSettingInfo uses
// only the other two tables.
constexpr CurUserDataRow CurUser_HeaderDataTable[] = {
    {DDMID_PD_DRIVERVERSION, kU16, 2, 2},
    {DDMID_PD_STRUCTVERSION, kU16, 4, 2},
    {DDMID_MODELID, kU16, 6, 2},
};

// The rows join without gaps, from 74 + 50 = 124 up to 394 + 34 = 428, where wPrnLength begins.
constexpr CurUserDataRow CurUser_DocDataTable[] = {
    {DDMID_JOBUSERID, kString, 74, 50},        {DDMID_JOBPASSWORD, kString, 124, 10},
    {DDMID_MAILNOTICE, kU16, 134, 2},          {DDMID_MAILADDRESS, kString, 136, 258},
    {DDMID_JOBPASSWORDLONG, kString, 394, 34},
};

// Some rows leave a gap before the next one: the byte at 624 is followed by a row at 628. No row
// covers 625 to 627, so reading rows and setting defaults leave those bytes as they were.
constexpr CurUserDataRow CurUser_PrnDataTable[] = {
    {DDMID_USERID, kString, 432, 66},
    {DDMID_OWNERPASSWORD_USER, kString, 498, 26},
    {DDMID_OWNERPASSWORDSCRAMBLED_USER, kString, 524, 34},
    {DDMID_ACCOUNTID_USER, kString, 558, 66},
    {DDMID_POPUPTYPE_USER, kU8, 624, 1},
    {DDMID_POPUPKEEPENTRIES_USER, kU32, 628, 4},
    {DDMID_POPUPHIDEUSERID_USER, kU32, 632, 4},
    {DDMID_POPUPHIDEACCOUNTID_USER, kU32, 636, 4},
    {DDMID_OWNERNAMEMODE_USER, kU16, 640, 2},
    {DDMID_POPUP_USERID, kString, 642, 66},
    {DDMID_POPUP_PASSWORD, kString, 708, 34},
    {DDMID_POPUP_ACCOUNTID, kString, 742, 66},
    {DDMID_CHARGEUSERID_USER, kString, 808, 50},
    {DDMID_CHARGEPASSWORD_USER, kString, 858, 34},
    {DDMID_POPUP_USERIDTYPE, kU8, 892, 1},
    {DDMID_POPUP_CHARGEUSERID, kString, 894, 50},
    {DDMID_POPUP_CHARGEPASSWORD, kString, 944, 34},
};

// Every row lies in its part.
constexpr bool l_rowsWithin(std::span<const CurUserDataRow> rows, DWORD from, DWORD to) {
    // The upper bound is exclusive, so a row may end exactly at it. Overlap between rows is not
    // checked here; a new row needs its offset chosen against its neighbours.
    for (const CurUserDataRow& r : rows)
        if (r.offset < from || r.offset + r.size > to)
            return false;
    return true;
}
static_assert(l_rowsWithin(CurUser_HeaderDataTable, 2, 8));
static_assert(l_rowsWithin(CurUser_DocDataTable, 74, 74 + USER_SETTING_INFO_DOC_LENGTH));
static_assert(l_rowsWithin(CurUser_PrnDataTable, 432, USER_SETTING_INFO_SIZE));

constexpr char16_t kUserSettingInfoValue[] = u"UserSettingInfo";
constexpr DWORD kCapabilityNoUserName = 0x02000000; // 5150 and 5174 start empty
constexpr UINT kIdsDefaultUserName = 5052;
constexpr DWORD kDefaultUserNameChars = 32;

// The same place as the two-byte row at 640 in the printer table; the two have to move together.
constexpr DWORD kOffset5178 = 640;
constexpr WORD k5178AfterOldRecord = 7;

// The layouts of the stored versions: version 2 is the first 556 bytes of version 3.
constexpr DWORD kVersion2Size = 556;
struct MovedField {
    DWORD from;
    DWORD to;
    DWORD size;
};
// Version 1 places of 5150, 5148, 5129, 5130, 5146 and 5147.
constexpr MovedField kVersion1Fields[] = {
    {72, 432, 66}, {138, 498, 26}, {164, 74, 50}, {214, 124, 10}, {224, 134, 2}, {226, 136, 258},
};
// Takes the highest end among the moved fields, so the order of the table does not matter. Here
// 226 + 258 = 484 wins, which is the least a stored version 1 value must have.
constexpr DWORD l_version1Size() {
    DWORD end = 0;
    for (const MovedField& f : kVersion1Fields)
        end = f.from + f.size > end ? f.from + f.size : end;
    return end;
}
static_assert(l_version1Size() == 484);

BYTE* l_bytes(UserSettingInfo* info) {
    return reinterpret_cast<BYTE*>(info);
}
const BYTE* l_bytes(const UserSettingInfo* info) {
    return reinterpret_cast<const BYTE*>(info);
}

// The version and part lengths of the current layout.
void l_setLayoutHeader(UserSettingInfo* info) {
    info->wVersion = USER_SETTING_INFO_VERSION;
    info->wDocLength = USER_SETTING_INFO_DOC_LENGTH;
    info->wPrnLength = USER_SETTING_INFO_PRN_LENGTH;
    info->wZero = 0;
}

// Reads the rows from the printer data into the record; FALSE at a failed read or a
// setting of another type than its row.
BOOL l_readRows(std::span<const CurUserDataRow> rows, PrinterData* printerData, BYTE* record) {
    // Stops at the first failure, so the rows before it are already in the record when FALSE comes
    // back.
    for (const CurUserDataRow& row : rows) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        if (ddm_GetValue(row.settingId, nullptr, printerData, &type, &size, &slot) != DDM_OK ||
            type != row.valueType)
            return FALSE;
        BYTE* field = record + row.offset;
        if (row.valueType == kString) {
            // For a string row the slot carries a pointer to the text; for the other types it
            // carries the number itself.
            const auto* text = reinterpret_cast<const BYTE*>(slot);
            if (text == nullptr)
                return FALSE;
            std::memset(field, 0, row.size);
            // The string with its NUL; a field always keeps a NUL at its end.
            const DWORD bytes = size < row.size ? size : row.size;
            std::memcpy(field, text, bytes);
            // Ends a string that filled the field. With a 66-byte field and 100 bytes of text, 66
            // bytes are copied and the last two are then cleared, which leaves 32 characters.
            field[row.size - 2] = field[row.size - 1] = 0;
        } else {
            // Stores the low row.size bytes, lowest first: 7 in a two-byte row becomes 07 00.
            kav_put_le(std::span<BYTE>(field, row.size), 0, row.size, DWORD(slot));
        }
    }
    return TRUE;
}

// Writes the rows of the record into the printer data; FALSE at the first failing row.
BOOL l_writeRows(std::span<const CurUserDataRow> rows, PrinterData* printerData, const BYTE* record) {
    // Rows written before a failing one stay changed in the printer data; nothing is rolled back.
    for (const CurUserDataRow& row : rows) {
        const std::span<const BYTE> field(record + row.offset, row.size);
        WORD result = DDM_OK;
        if (row.valueType == kString) {
            // The record may come from the registry: its string ends within its field.
            WCHAR text[USER_SETTING_INFO_SIZE / 2] = {};
            const DWORD chars = row.size / 2;
            // Copies one character fewer than the field holds. For 66 bytes chars is 33, so
            // indices 0 to 31 are read and text[32] is left for the NUL.
            for (DWORD i = 0; i + 1 < chars; ++i) {
                WORD c = 0;
                kav_get_u16le(field, 2 * i, &c);
                text[i] = WCHAR(c);
            }
            text[chars - 1] = 0;
            DDMSLOT slot = reinterpret_cast<DDMSLOT>(text);
            // The size passed is that of the whole field, not the length of the string in it.
            result = ddm_SetValue(row.settingId, nullptr, printerData, row.valueType, row.size, &slot);
        } else {
            DWORD number = 0;
            kav_get_le(field, 0, row.size, &number);
            DDMSLOT slot = number;
            result = ddm_SetValue(row.settingId, nullptr, printerData, row.valueType, row.size, &slot);
        }
        if (result != DDM_OK)
            return FALSE;
    }
    return TRUE;
}

// Clears the whole field first, so no old text remains behind a shorter string and a null text
// leaves it empty. At most size / 2 - 1 characters are taken, which keeps the last one as the NUL.
void l_setString(UserSettingInfo* info, DWORD offset, DWORD size, LPCWSTR text) {
    BYTE* field = l_bytes(info) + offset;
    std::memset(field, 0, size);
    if (text == nullptr)
        return;
    const size_t chars = qdlib_WideLength(text, size / 2 - 1);
    for (size_t i = 0; i < chars; ++i)
        kav_put_u16le(std::span<BYTE>(field, size), 2 * i, text[i]);
}

// A null handle or main context counts as a missing capability, so the defaults then include the
// default user name.
BOOL l_capabilityNoUserName(Finfo* handle) {
    return handle != nullptr && handle->mainContext != nullptr &&
                   qdLib_CheckCapability_Indirect(handle->mainContext, kCapabilityNoUserName)
               ? TRUE
               : FALSE;
}

// The defaults, then the stored value (storedSize bytes) upgraded over them; the
// defaults alone when the stored value is refused.
void l_defaultsAndStored(Finfo* handle, const BYTE* stored, DWORD storedSize, UserSettingInfo* info,
                         BOOL flag) {
    const BOOL capability = l_capabilityNoUserName(handle);
    // The defaults have to come first: versions 1 and 2 carry only part of the fields, and the
    // rest keep what is written here.
    SetDefaultCurrentUserSettingInfo(capability, info);
    if (stored != nullptr && !VersionUpCurrentUserSettingInfo(stored, storedSize, info, flag))
        SetDefaultCurrentUserSettingInfo(capability, info);
}

} // namespace

// The record is cleared and given its header before the other arguments are checked, so a FALSE
// return with a valid info leaves a partly filled record that callers should not use.
BOOL GetCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, PrinterData* printerData,
                               UserSettingInfo* info) {
    (void)hPrinter;
    if (info == nullptr)
        return FALSE;
    std::memset(info, 0, sizeof *info);
    l_setLayoutHeader(info);
    if (printerData == nullptr || handle == nullptr)
        return FALSE;
    BYTE* record = l_bytes(info);
    if (!l_readRows(CurUser_HeaderDataTable, printerData, record) ||
        !l_readRows(CurUser_DocDataTable, printerData, record) ||
        !l_readRows(CurUser_PrnDataTable, printerData, record))
        return FALSE;
    WORD error = 0;
    LPWSTR model = cdddGetModelName(handle, &error);
    if (model == nullptr)
        return FALSE;
    l_setString(info, offsetof(UserSettingInfo, szModelName), sizeof info->szModelName, model);
    // The model name is owned here once cdddGetModelName returns it, so it is freed after being
    // copied into the record.
    qdlib_MemFree(model);
    return TRUE;
}

// Chooses by exclusion: a part other than CU_PART_DOCUMENT writes the printer rows, and one other
// than CU_PART_PRINTER writes the document rows, so CU_PART_ALL writes both. If the document rows
// fail, the printer rows are already written.
BOOL SetCurrentUserSettingInfo(PrinterData* printerData, const UserSettingInfo* info, WORD part) {
    if (printerData == nullptr || info == nullptr)
        return FALSE;
    const BYTE* record = l_bytes(info);
    if (part != CU_PART_DOCUMENT && !l_writeRows(CurUser_PrnDataTable, printerData, record))
        return FALSE;
    if (part != CU_PART_PRINTER && !l_writeRows(CurUser_DocDataTable, printerData, record))
        return FALSE;
    return TRUE;
}

// The stored value is always written whole. For a part save the other part is therefore first
// taken from the stored value and copied into the caller's info, which is changed by this. When
// the loader returns a positive result there is nothing to merge and info is saved as passed.
BOOL SaveCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, UserSettingInfo* info, WORD part) {
    if (info == nullptr)
        return FALSE;
    if (part != CU_PART_ALL) {
        LPBYTE stored = nullptr;
        DWORD storedSize = 0;
        const int read = local_LoadCurrentUserData(hPrinter, handle, &stored, &storedSize, REG_BINARY,
                                                   nullptr, kUserSettingInfoValue);
        if (read < 0)
            return FALSE;
        if (read == 0) {
            // The stored value in the current layout gives the part that is not saved.
            UserSettingInfo current;
            // Starting from the caller's record gives the header and gaps a value too, since the
            // defaults write only the rows of the tables.
            std::memcpy(&current, info, sizeof current);
            SetDefaultCurrentUserSettingInfo(l_capabilityNoUserName(handle), &current);
            // A value of a version this driver cannot read (a newer driver's, or a
            // damaged one) loads as the defaults: it is repaired by a whole save whose
            // other part is those defaults, so that it no longer blocks every part save.
            VersionUpCurrentUserSettingInfo(stored, storedSize, &current, FALSE);
            qdlib_MemFree(stored);
            if (part == CU_PART_PRINTER)
                std::memcpy(info->abDoc, current.abDoc, sizeof info->abDoc);
            else
                std::memcpy(info->abPrn, current.abPrn, sizeof info->abPrn);
        }
    }
    return SaveCurrentUserData(hPrinter, handle, info, sizeof *info, REG_BINARY, nullptr,
                               kUserSettingInfoValue);
}

// The record gets the defaults even when the read fails, but only a negative loader result returns
// FALSE. A positive one counts as success with the defaults alone.
BOOL LoadCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, UserSettingInfo* info, LPVOID unused,
                                BOOL flag) {
    (void)unused;
    if (info == nullptr)
        return FALSE;
    LPBYTE stored = nullptr;
    DWORD storedSize = 0;
    const int read = local_LoadCurrentUserData(hPrinter, handle, &stored, &storedSize, REG_BINARY, nullptr,
                                               kUserSettingInfoValue);
    l_defaultsAndStored(handle, read == 0 ? stored : nullptr, storedSize, info, flag);
    qdlib_MemFree(stored);
    return read >= 0 ? TRUE : FALSE;
}

// Writes only the bytes covered by the document and printer tables. The header fields, the model
// name and the gaps between rows keep what the caller had there.
BOOL SetDefaultCurrentUserSettingInfo(BOOL capabilityFlag, UserSettingInfo* info) {
    if (info == nullptr)
        return FALSE;
    for (const CurUserDataRow& row : CurUser_DocDataTable)
        std::memset(l_bytes(info) + row.offset, 0, row.size);
    for (const CurUserDataRow& row : CurUser_PrnDataTable)
        std::memset(l_bytes(info) + row.offset, 0, row.size);
    for (const WORD id :
         {DDMID_POPUPKEEPENTRIES_USER, DDMID_POPUPHIDEUSERID_USER, DDMID_POPUPHIDEACCOUNTID_USER})
        for (const CurUserDataRow& row : CurUser_PrnDataTable)
            if (row.settingId == id)
                kav_put_le(std::span<BYTE>(l_bytes(info) + row.offset, row.size), 0, row.size, 1);
    // Without the capability both user names start as the resource string. If it cannot be loaded
    // they stay empty and the call still succeeds.
    if (!capabilityFlag) {
        WCHAR name[kDefaultUserNameChars + 1] = {};
        HINSTANCE resources = resource_get_hInstance();
        if (resources == nullptr ||
            qdlib_LoadString(resources, kIdsDefaultUserName, name, kDefaultUserNameChars + 1) <= 0)
            name[0] = 0;
        name[kDefaultUserNameChars] = 0;
        for (const CurUserDataRow& row : CurUser_PrnDataTable)
            if (row.settingId == DDMID_USERID || row.settingId == DDMID_POPUP_USERID)
                l_setString(info, row.offset, row.size, name);
    }
    return TRUE;
}

// Each size check comes before the first copy, so a refused value leaves info untouched. Info must
// already hold the defaults, since older versions overwrite only their own fields. Extra bytes
// behind the needed size are accepted and ignored.
BOOL VersionUpCurrentUserSettingInfo(const BYTE* stored, DWORD storedSize, UserSettingInfo* info, BOOL flag) {
    if (stored == nullptr || info == nullptr || storedSize < 2)
        return FALSE;
    BYTE* record = l_bytes(info);
    WORD version = 0;
    kav_get_u16le(std::span<const BYTE>(stored, storedSize), 0, &version);
    switch (version) {
        case 1:
            if (storedSize < l_version1Size())
                return FALSE;
            // The first 72 bytes of a version 1 value are not taken over; only the listed fields
            // move, such as the 66 bytes from 72 to 432.
            for (const MovedField& f : kVersion1Fields)
                std::memcpy(record + f.to, stored + f.from, f.size);
            break;
        case 2:
            if (storedSize < kVersion2Size)
                return FALSE;
            // Ends inside the 34-byte string at 524: 556 - 524 = 32 bytes are copied, and its last
            // character stays as the caller prepared it.
            std::memcpy(record, stored, kVersion2Size);
            break;
        case 3:
            if (storedSize < USER_SETTING_INFO_SIZE)
                return FALSE;
            std::memcpy(record, stored, USER_SETTING_INFO_SIZE);
            break;
        default:
            return FALSE;
    }
    // The record in memory is of the current layout, whatever the stored header said.
    l_setLayoutHeader(info);
    // Applies only to upgraded records and only on request, so a value the user stored in version
    // 3 is kept. It has to follow the copies, which would not set this field.
    if (version != 3 && flag)
        kav_put_u16le(std::span<BYTE>(record, USER_SETTING_INFO_SIZE), kOffset5178, k5178AfterOldRecord);
    return TRUE;
}

#endif // KAV_KERNEL
