// The chunked printer-data values and the printer data record kept in them.
#include "printer_data/printer_data_store.h"

#include <cstring>

#include "printer_data/current_user.h"
#include "ddd/ddd_access.h"
#include "settings/default_settings.h"
#include "ddd/preconfig.h"
#include "printer_data/printer_data_upgrade.h"
#include "ddd/printer_description.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "common/resource_service.h"
#include "common/user_permission.h"
#include "qdlib/wide_length.h"
#include "setting_ids.h"
#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

namespace {

const char16_t* const kChunkNames[] = {u"FontSubTable", u"SysTTFontList", u"PrinterData", u"UserSettingInfo",
                                       u"PaperMarginArray"};

// Room for the longest name with "Size" or a two-digit piece number and the NUL.
constexpr size_t kValueNameRoom = 32;

// name + suffix into out (always terminated; the names here are short).
void makeValueName(WCHAR (&out)[kValueNameRoom], LPCWSTR name, LPCWSTR suffix) {
    size_t at = 0;
    for (LPCWSTR p = name; *p != 0 && at + 1 < kValueNameRoom; ++p)
        out[at++] = *p;
    for (LPCWSTR p = suffix; *p != 0 && at + 1 < kValueNameRoom; ++p)
        out[at++] = *p;
    out[at] = 0;
}

// name + the piece number in decimal without leading zeros (1-99).
void makePieceName(WCHAR (&out)[kValueNameRoom], LPCWSTR name, DWORD piece) {
    WCHAR digits[4] = {};
    if (piece >= 10) {
        digits[0] = WCHAR(u'0' + piece / 10);
        digits[1] = WCHAR(u'0' + piece % 10);
    } else {
        digits[0] = WCHAR(u'0' + piece);
    }
    makeValueName(out, name, digits);
}

// One printer-data value: through the engine in the graphics library, else the spooler.
DWORD l_getPrinterData(HANDLE hPrinter, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
#ifdef KAV_KERNEL
    return EngGetPrinterData(hPrinter, name, type, data, size, needed);
#else
    return GetPrinterDataW(hPrinter, name, type, data, size, needed);
#endif
}

// The stored size of a chunked value: FALSE when the size value is missing, is not
// exactly 4 bytes, or holds 0 or more than 99 pieces' worth.
BOOL readStoredSize(HANDLE hPrinter, LPCWSTR name, DWORD* stored) {
    WCHAR valueName[kValueNameRoom];
    makeValueName(valueName, name, u"Size");
    DWORD value = 0;
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD e = l_getPrinterData(hPrinter, valueName, &type, reinterpret_cast<LPBYTE>(&value),
                                     sizeof(value), &needed);
    if (e != ERROR_SUCCESS || needed != sizeof(value) || value == 0 || value > PD_MAX_VALUE_BYTES)
        return FALSE;
    *stored = value;
    return TRUE;
}

#ifndef KAV_KERNEL
// A second handle of the printer, opened by its name with all access; NULL when the
// name cannot be had or the open is refused (*denied tells a refusal for want of
// rights).
HANDLE openWriteHandle(HANDLE hPrinter, bool* denied = nullptr) {
    if (denied != nullptr)
        *denied = false;
    LPBYTE info = MyGetPrinter(hPrinter, 2);
    if (info == nullptr)
        return nullptr;
    HANDLE second = nullptr;
    LPWSTR printerName = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName;
    if (printerName != nullptr) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(printerName, &second, &defaults)) {
            second = nullptr;
            if (denied != nullptr)
                *denied = GetLastError() == ERROR_ACCESS_DENIED;
        }
    }
    qdlib_MemFree(info);
    return second;
}

// The account mode of the printer data is 1.
bool userNameTypeSet(PrinterData* printerData) {
    DWORD value = 0;
    return ddm_GetNumber(DDMID_ACCOUNTMODE, nullptr, printerData, &value) && value == 1;
}

// Joins the user-specific part to a record just read (still in its stored layout):
// from a printer identifier's key when the record knows identifiers (structure version
// 0x4005 or later), else the record's own part is migrated into the user's key.
void joinUserPart(HANDLE hPrinter, PrinterData* block, Finfo* handle) {
    bool denied = false;
    HANDLE second = openWriteHandle(hPrinter, &denied);
    HANDLE target = second != nullptr ? second : hPrinter;
    const WORD structVersion = block->wStructVersion;
    const BOOL flag = structVersion == PRINTERDATA_STRUCT_VERSION && userNameTypeSet(block);
    BYTE prnid[PRNID_SIZE] = {};
    UserSettingInfo info{};
    if (structVersion >= 0x4005) {
        if (!getPRNID(target, prnid) && !denied && CrUsrReg_QdzCreatePRNID(target, prnid))
            setPRNID(target, prnid);
        if (LoadCurrentUserSettingInfo(target, handle, &info, nullptr, flag))
            SetCurrentUserSettingInfo(block, &info, CU_PART_ALL);
    } else if (getPRNID(target, prnid) && CurrentUserSettingInfoRegCheck(target, handle)) {
        if (LoadCurrentUserSettingInfo(target, handle, &info, nullptr, flag))
            SetCurrentUserSettingInfo(block, &info, CU_PART_ALL);
    } else if (GetCurrentUserSettingInfo(target, handle, block, &info)) {
        SaveCurrentUserSettingInfo(target, handle, &info, CU_PART_ALL);
    }
    if (second != nullptr)
        ClosePrinter(second);
}
#endif

} // namespace

LPCWSTR pd_ChunkValueName(WORD kind) {
    return kind < sizeof(kChunkNames) / sizeof(kChunkNames[0]) ? kChunkNames[kind] : nullptr;
}

BOOL qdGetPrinterDataFromRegistry(HANDLE hPrinter, WORD kind, LPVOID buffer, LPDWORD size) {
    LPCWSTR name = pd_ChunkValueName(kind);
    return name != nullptr && pd_ReadChunkedValue(hPrinter, name, buffer, size);
}

BOOL pd_ReadChunkedValue(HANDLE hPrinter, LPCWSTR name, LPVOID buffer, LPDWORD size) {
    if (name == nullptr || hPrinter == nullptr || size == nullptr)
        return FALSE;
    DWORD stored = 0;
    if (!readStoredSize(hPrinter, name, &stored)) {
        if (buffer != nullptr)
            *size = 0; // nothing read
        return FALSE;
    }
    if (buffer == nullptr) {
        *size = stored;
        return TRUE;
    }
    const DWORD capacity = *size;
    *size = 0;
    if (capacity < stored)
        return FALSE;
    // The pieces that fill the capacity (at most 99 of them); each must hold exactly the
    // bytes of its place, so a short piece never leaves a gap taken for data.
    const DWORD toRead = capacity < PD_MAX_VALUE_BYTES ? capacity : PD_MAX_VALUE_BYTES;
    LPBYTE out = static_cast<LPBYTE>(buffer);
    DWORD done = 0;
    for (DWORD piece = 1; done < toRead; ++piece) {
        const DWORD left = toRead - done;
        const DWORD ask = left < PD_CHUNK_BYTES ? left : PD_CHUNK_BYTES;
        WCHAR valueName[kValueNameRoom];
        makePieceName(valueName, name, piece);
        DWORD type = 0;
        DWORD needed = 0;
        const DWORD e = l_getPrinterData(hPrinter, valueName, &type, out + done, ask, &needed);
        if (e != ERROR_SUCCESS || needed != ask)
            return FALSE;
        done += ask;
        *size = done;
    }
    return TRUE;
}

#ifndef KAV_KERNEL
BOOL pd_LoadChunkedValue(HANDLE hPrinter, LPCWSTR name, LPBYTE* block, LPDWORD size) {
    if (block != nullptr)
        *block = nullptr;
    if (size != nullptr)
        *size = 0;
    DWORD stored = 0;
    if (block == nullptr || size == nullptr || !pd_ReadChunkedValue(hPrinter, name, nullptr, &stored))
        return FALSE;
    LPBYTE data = static_cast<LPBYTE>(GlobalAlloc(GPTR, stored));
    if (data == nullptr)
        return FALSE;
    DWORD read = stored;
    if (!pd_ReadChunkedValue(hPrinter, name, data, &read)) {
        GlobalFree(data);
        return FALSE;
    }
    *block = data;
    *size = stored;
    return TRUE;
}
#endif

BOOL pd_GetPrinterData(HANDLE hPrinter, PrinterData* printerData, Finfo* handle) {
    if (hPrinter == nullptr || printerData == nullptr || handle == nullptr)
        return FALSE;

    BOOL done = FALSE;
    DWORD stored = 0;
    if (qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_PRINTER_DATA, nullptr, &stored)) {
        // Exactly the stored bytes are read, into a zeroed block that holds at least a
        // whole record; asking for more would fail on a piece that was never written.
        const DWORD blockSize = stored > PRINTERDATA_SIZE ? stored : PRINTERDATA_SIZE;
        LPBYTE block = static_cast<LPBYTE>(qdlib_MemAlloc(blockSize));
        DWORD size = stored;
        if (block != nullptr && qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_PRINTER_DATA, block, &size)) {
            PrinterData* read = reinterpret_cast<PrinterData*>(block);
#ifndef KAV_KERNEL
            joinUserPart(hPrinter, read, handle);
#endif
            // A whole record of this driver version is taken as it stands, whatever its
            // structure version and size words say (the conversion would give the defaults
            // for another structure of the same driver); those words get their current
            // values, so the record handed out always names the current layout.
            if (read->wDriverVersion == PRINTERDATA_DRIVER_VERSION && stored >= PRINTERDATA_SIZE) {
                std::memcpy(printerData, block, PRINTERDATA_SIZE);
                printerData->wSize = PRINTERDATA_SIZE;
                printerData->wStructVersion = PRINTERDATA_STRUCT_VERSION;
                done = TRUE;
            } else {
                done = CommonConvertPrinterData(block, stored, printerData, handle) != UPGRADE_PD_FAILED;
            }
        }
        qdlib_MemFree(block);
    }

    // Only the printer data lists are walked: the settings record would be thrown away,
    // and a settings list that stops (the graphics library has no header/footer font)
    // must not fail a record that was fully built.
    if (!done && !cdm_SetDefaultDevmode(handle, nullptr, printerData, u"DummyName"))
        return FALSE;

#ifndef KAV_KERNEL
    if (handle->preConfig != nullptr)
        PreConfig_SetAllDataToDDM(handle->preConfig, nullptr, printerData, PRECONFIG_MODE_ENFORCED);
#endif
    return TRUE;
}

#ifndef KAV_KERNEL

BOOL qdSavePrinterDataToRegistry(HANDLE hPrinter, LPCVOID data, DWORD size, WORD kind, LPVOID /*reserved*/) {
    LPCWSTR name = pd_ChunkValueName(kind);
    return name != nullptr && pd_WriteChunkedValue(hPrinter, name, data, size);
}

BOOL pd_WriteChunkedValue(HANDLE hPrinter, LPCWSTR name, LPCVOID data, DWORD size) {
    if (name == nullptr || hPrinter == nullptr || data == nullptr || size == 0 || size > PD_MAX_VALUE_BYTES)
        return FALSE;
    WCHAR valueName[kValueNameRoom];
    makeValueName(valueName, name, u"Size");
    DWORD sizeValue = size;
    if (SetPrinterDataW(hPrinter, valueName, REG_DWORD, reinterpret_cast<LPBYTE>(&sizeValue),
                        sizeof(sizeValue)) != ERROR_SUCCESS)
        return FALSE;
    const BYTE* in = static_cast<const BYTE*>(data);
    DWORD done = 0;
    for (DWORD piece = 1; done < size; ++piece) {
        const DWORD left = size - done;
        const DWORD count = left < PD_CHUNK_BYTES ? left : PD_CHUNK_BYTES;
        makePieceName(valueName, name, piece);
        if (SetPrinterDataW(hPrinter, valueName, REG_BINARY, const_cast<LPBYTE>(in + done), count) !=
            ERROR_SUCCESS)
            return FALSE;
        done += count;
    }
    return TRUE;
}

BOOL pd_SetPrinterData(HANDLE hPrinter, PrinterData* printerData, Finfo* handle, BOOL write) {
    if (hPrinter == nullptr || printerData == nullptr || handle == nullptr)
        return FALSE;
    SetSPLUMName(hPrinter);
    UserSettingInfo mine{};
    const BOOL saved = GetCurrentUserSettingInfo(hPrinter, handle, printerData, &mine) &&
                       SaveCurrentUserSettingInfo(hPrinter, handle, &mine, CU_PART_ALL);
    if (!write)
        return FALSE;
    // The stored record holds the defaults of the user-specific part, never a user's
    // own settings; the caller's record gets the user's part back afterwards. A part
    // that could not be kept in the user's key stays in the record, so it is not lost.
    if (saved) {
        UserSettingInfo defaults = mine;
        SetDefaultCurrentUserSettingInfo(qdLib_CheckCapability_Indirect(handle->mainContext, 0x2000000),
                                         &defaults);
        SetCurrentUserSettingInfo(printerData, &defaults, CU_PART_ALL);
    }
    const BOOL written =
        qdSavePrinterDataToRegistry(hPrinter, printerData, PRINTERDATA_SIZE, PD_KIND_PRINTER_DATA, nullptr);
    if (saved)
        SetCurrentUserSettingInfo(printerData, &mine, CU_PART_ALL);
    return written;
}

BOOL GetUpgradedPrinterData(HANDLE hPrinter, LPVOID buffer, LPDWORD size, LPVOID /*reserved*/) {
    if (size == nullptr)
        return FALSE;
    if (buffer == nullptr) {
        if (*size != 0)
            return FALSE;
        *size = PRINTERDATA_SIZE;
        return TRUE;
    }
    if (*size < PRINTERDATA_SIZE)
        return FALSE;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return FALSE;
    const BOOL ok = pd_GetPrinterData(hPrinter, static_cast<PrinterData*>(buffer), handle);
    cddd_Close(handle);
    return ok;
}

WORD CheckRegistryData(HANDLE hPrinter, HMODULE resourceModule, WORD flags, LPVOID /*reserved*/) {
    if (hPrinter == nullptr || !(flags & PD_CHECK_SPL_NAME))
        return 0;
    LPWSTR valueName = const_cast<LPWSTR>(u"SPLUserModePrinterDriver");
    DWORD type = 0;
    DWORD needed = 0;
    DWORD e = GetPrinterDataW(hPrinter, valueName, &type, nullptr, 0, &needed);
    bool present = false;
    if (e == ERROR_MORE_DATA && needed != 0) {
        LPBYTE data = static_cast<LPBYTE>(qdlib_MemAlloc(needed));
        DWORD read = 0;
        present = data != nullptr &&
                  GetPrinterDataW(hPrinter, valueName, &type, data, needed, &read) == ERROR_SUCCESS &&
                  read != 0;
        qdlib_MemFree(data);
    }
    if (present)
        return 0;
    WCHAR caption[48] = {};
    qdlib_LoadString(resourceModule, 265, caption, 48);
    const bool administrator = uiGetUserPermission();
    const UINT texts[2] = {administrator ? 399u : 397u, administrator ? 400u : 398u};
    for (UINT id : texts) {
        WCHAR text[512] = {};
        qdlib_LoadString(resourceModule, id, text, 512);
        MessageBoxW(GetActiveWindow(), text, caption, MB_ICONEXCLAMATION);
    }
    return PD_CHECK_SPL_NAME;
}

BOOL ValidateRegistryData(HANDLE hPrinter, WORD flags) {
    if (hPrinter == nullptr)
        return FALSE;
    if (!(flags & PD_CHECK_SPL_NAME))
        return TRUE;
    return SetSPLUMName(hPrinter);
}

LPWSTR MakeUMDllName(HANDLE hPrinter) {
    if (hPrinter == nullptr)
        return nullptr;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return nullptr;
    LPWSTR copy = nullptr;
    LPWSTR name = nullptr;
    if (ddd_GetDLLName(handle->mainContext, DDD_DLL_SPOOLER, &name) == 0 && name != nullptr)
        copy = qdlib_WideDup(name);
    if (name != nullptr)
        ddd_Free(reinterpret_cast<LPVOID*>(&name), 0);
    cddd_Close(handle);
    return copy;
}

BOOL SetSPLUMName(HANDLE hPrinter) {
    LPWSTR name = MakeUMDllName(hPrinter);
    if (name == nullptr)
        return FALSE;
    HANDLE second = openWriteHandle(hPrinter);
    HANDLE target = second != nullptr ? second : hPrinter;
    const DWORD bytes = DWORD(qdlib_WideLength(name) * sizeof(WCHAR));
    const DWORD e = SetPrinterDataW(target, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), REG_SZ,
                                    reinterpret_cast<LPBYTE>(name), bytes);
    if (second != nullptr)
        ClosePrinter(second);
    qdlib_MemFree(name);
    return e == ERROR_SUCCESS;
}

#endif
