// The chunked printer-data values and the printer data record kept in them.
#include "printer_data_store.h"

#include <cstring>

#include "ddd_access.h"
#include "default_settings.h"
#include "preconfig.h"
#include "printer_description.h"
#include "qdlib_memory.h"
#include "wide_length.h"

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

// The stored size of a chunked value: FALSE when the size value is missing, is not
// exactly 4 bytes, or holds 0 or more than 99 pieces' worth.
BOOL readStoredSize(HANDLE hPrinter, LPCWSTR name, DWORD* stored) {
    WCHAR valueName[kValueNameRoom];
    makeValueName(valueName, name, u"Size");
    DWORD value = 0;
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD e =
        GetPrinterDataW(hPrinter, valueName, &type, reinterpret_cast<LPBYTE>(&value), sizeof(value), &needed);
    if (e != ERROR_SUCCESS || needed != sizeof(value) || value == 0 || value > PD_MAX_VALUE_BYTES)
        return FALSE;
    *stored = value;
    return TRUE;
}

#ifndef KAV_KERNEL
// A second handle of the printer, opened by its name with all access; NULL when the
// name cannot be had or the open is refused.
HANDLE openWriteHandle(HANDLE hPrinter) {
    LPBYTE info = MyGetPrinter(hPrinter, 2);
    if (info == nullptr)
        return nullptr;
    HANDLE second = nullptr;
    LPWSTR printerName = reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName;
    if (printerName != nullptr) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(printerName, &second, &defaults))
            second = nullptr;
    }
    qdlib_MemFree(info);
    return second;
}
#endif

} // namespace

LPCWSTR pd_ChunkValueName(WORD kind) {
    return kind < sizeof(kChunkNames) / sizeof(kChunkNames[0]) ? kChunkNames[kind] : nullptr;
}

BOOL qdGetPrinterDataFromRegistry(HANDLE hPrinter, WORD kind, LPVOID buffer, LPDWORD size) {
    LPCWSTR name = pd_ChunkValueName(kind);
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
        const DWORD e = GetPrinterDataW(hPrinter, valueName, &type, out + done, ask, &needed);
        if (e != ERROR_SUCCESS || needed != ask)
            return FALSE;
        done += ask;
        *size = done;
    }
    return TRUE;
}

BOOL pd_GetPrinterData(HANDLE hPrinter, PrinterData* printerData, Finfo* handle) {
    if (hPrinter == nullptr || printerData == nullptr || handle == nullptr)
        return FALSE;

    BOOL copied = FALSE;
    DWORD stored = 0;
    if (qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_PRINTER_DATA, nullptr, &stored)) {
        // Exactly the stored bytes are read, into a zeroed block that holds at least a
        // whole record; asking for more would fail on a piece that was never written.
        const DWORD blockSize = stored > PRINTERDATA_SIZE ? stored : PRINTERDATA_SIZE;
        LPBYTE block = static_cast<LPBYTE>(qdlib_MemAlloc(blockSize));
        DWORD size = stored;
        if (block != nullptr && qdGetPrinterDataFromRegistry(hPrinter, PD_KIND_PRINTER_DATA, block, &size)) {
            // The user-specific part (per-user settings, printer identifier) joins here
            // once the user setting store exists.
            const PrinterData* read = reinterpret_cast<const PrinterData*>(block);
            if (read->wDriverVersion == PRINTERDATA_DRIVER_VERSION && stored >= PRINTERDATA_SIZE) {
                std::memcpy(printerData, block, PRINTERDATA_SIZE);
                copied = TRUE;
            }
            // Records of other driver versions are converted here once the conversion
            // exists; until then they take the defaults below.
        }
        qdlib_MemFree(block);
    }

    // Only the printer data lists are walked: the settings record would be thrown away,
    // and a settings list that stops (the graphics library has no header/footer font)
    // must not fail a record that was fully built.
    if (!copied && !cdm_SetDefaultDevmode(handle, nullptr, printerData, u"DummyName"))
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
    // The user-specific part goes to the user's key here once the user setting store
    // exists.
    if (!write)
        return FALSE;
    // Once the user setting store exists, the user-specific part is set to its defaults
    // before the write and put back after it, so that the stored record holds no user's
    // own settings.
    return qdSavePrinterDataToRegistry(hPrinter, printerData, PRINTERDATA_SIZE, PD_KIND_PRINTER_DATA,
                                       nullptr);
}

LPWSTR MakeUMDllName(HANDLE hPrinter) {
    if (hPrinter == nullptr)
        return nullptr;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return nullptr;
    LPWSTR copy = nullptr;
    LPWSTR name = nullptr;
    if (ddd_GetDLLName(handle->mainContext, DDD_DLL_SPOOLER, &name) == 0 && name != nullptr) {
        const size_t length = qdlib_WideLength(name);
        copy = static_cast<LPWSTR>(qdlib_MemAlloc((length + 1) * sizeof(WCHAR)));
        if (copy != nullptr)
            std::memcpy(copy, name, length * sizeof(WCHAR));
    }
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
