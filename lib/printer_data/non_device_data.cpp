// The non-device data outside a settings record: the "NDEV001" and "KWZINFO" records
// kept as printer data or in a document-property file, with the fax address blob.
#include "printer_data/non_device_data.h"

#include <cstring>
#include <span>

#include "byte_order.h"
#include "common/whole_file.h"
#include "settings/default_settings.h"
#include "fax_blob.h"
#include "printer_data/printer_data_store.h"
#include "ddd/printer_description.h"
#include "settings_record.h"

#ifndef KAV_KERNEL

namespace {

constexpr char16_t kNdevName[8] = u"NDEV001";
constexpr char16_t kKwzName[8] = u"KWZINFO";
// Every copy of the hidden-mark data elsewhere uses a 16-bit length.
constexpr DWORD kMaxHiddenMarkBytes = 65535;
// A document-property file holds a few kilobytes; anything far larger is not one.
constexpr DWORD kMaxFileBytes = 16u * 1024u * 1024u;

using Bytes = std::span<const BYTE>;

// The record name as 8 UTF-16 units, little-endian.
void putName(std::span<BYTE> out, const char16_t (&name)[8]) {
    for (size_t i = 0; i < 8; ++i)
        kav_put_u16le(out, 2 * i, name[i]);
}
bool nameIs(Bytes b, const char16_t (&name)[8]) {
    for (size_t i = 0; i < 8; ++i) {
        WORD c = 0;
        if (!kav_get_u16le(b, 2 * i, &c) || c != name[i])
            return false;
    }
    return true;
}

void putNdevHead(BYTE* out) {
    const std::span<BYTE> head(out, NDEV_RECORD_HEAD);
    putName(head, kNdevName);
    kav_put_u32le(head, 16, NDEV_VERSION);
    kav_put_u32le(head, 20, NONDEVDAT_SIZE);
}
void putKwzHead(BYTE* out, DWORD size) {
    const std::span<BYTE> head(out, KWZ_RECORD_HEAD);
    putName(head, kKwzName);
    kav_put_u32le(head, 16, size);
}

// A global block with a copy of the bytes.
LPBYTE globalCopy(Bytes b) {
    LPBYTE block = static_cast<LPBYTE>(GlobalAlloc(GPTR, b.size()));
    if (block != nullptr)
        std::memcpy(block, b.data(), b.size());
    return block;
}

// A global block of exactly `size` bytes from the printer (or a file) freed when it goes.
struct GlobalBlock {
    LPBYTE p = nullptr;
    DWORD size = 0;
    GlobalBlock() = default;
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    ~GlobalBlock() {
        if (p != nullptr)
            GlobalFree(p);
    }
    Bytes bytes() const { return Bytes(p, size); }
};

// The record "NDEV001" at the start of `in` over `out` (3816 bytes); *used gets the
// record's length. A newer version is refused; an older or shorter record lies over
// the model's defaults.
bool parseNdev(HANDLE hPrinter, Bytes in, LPBYTE out, size_t* used) {
    if (in.size() < NDEV_RECORD_HEAD || !nameIs(in, kNdevName))
        return false;
    DWORD version = 0;
    DWORD size = 0;
    kav_get_u32le(in, 16, &version);
    kav_get_u32le(in, 20, &size);
    if (version > NDEV_VERSION || size > in.size() - NDEV_RECORD_HEAD)
        return false;
    if ((version < NDEV_VERSION || size < NONDEVDAT_SIZE) && !nonDev_SetDefaultData(hPrinter, out))
        return false;
    std::memcpy(out, in.data() + NDEV_RECORD_HEAD, size < NONDEVDAT_SIZE ? size : NONDEVDAT_SIZE);
    kav_put_u16le(std::span<BYTE>(out, NONDEVDAT_SIZE), 0, NDEV_VERSION);
    *used = NDEV_RECORD_HEAD + size;
    return true;
}

// The record "KWZINFO" at the start of `in`; its data as a new block when asked for
// (none for a size of 0).
bool parseKwz(Bytes in, LPBYTE* data, LPDWORD dataSize, size_t* used) {
    if (in.size() < KWZ_RECORD_HEAD || !nameIs(in, kKwzName))
        return false;
    DWORD size = 0;
    kav_get_u32le(in, 16, &size);
    if (size > in.size() - KWZ_RECORD_HEAD)
        return false;
    if (data != nullptr && size != 0) {
        *data = globalCopy(in.subspan(KWZ_RECORD_HEAD, size));
        if (*data == nullptr)
            return false;
        *dataSize = size;
    }
    *used = KWZ_RECORD_HEAD + size;
    return true;
}

// The bytes after the records: exactly one fax address blob, or nothing.
bool parseFaxBlob(Bytes in, LPBYTE* blob) {
    if (in.empty())
        return true;
    if (in.size() < DFAX_MAGIC_BYTES + 2 || in.size() > DFAX_MAX_BLOB_SIZE || !nameIs(in, DFAX_MAGIC))
        return false;
    WORD count = 0;
    kav_get_u16le(in, DFAX_MAGIC_BYTES, &count);
    if (in.size() != dfax_BlobSize(count))
        return false;
    *blob = globalCopy(in);
    return *blob != nullptr;
}

bool loadFromPrinter(HANDLE hPrinter, LPBYTE* faxBlob, LPBYTE out, LPBYTE* hiddenMark,
                     LPDWORD hiddenMarkSize) {
    if (hPrinter == nullptr)
        return false;
    GlobalBlock ndev;
    size_t used = 0;
    if (!pd_LoadChunkedValue(hPrinter, u"N_Dev", &ndev.p, &ndev.size) ||
        !parseNdev(hPrinter, ndev.bytes(), out, &used))
        return false;
    if (faxBlob != nullptr && !parseFaxBlob(ndev.bytes().subspan(used), faxBlob))
        return false;
    GlobalBlock kwz;
    return pd_LoadChunkedValue(hPrinter, u"KWZInfo", &kwz.p, &kwz.size) &&
           parseKwz(kwz.bytes(), hiddenMark, hiddenMarkSize, &used);
}

// The whole file into a new block.
bool readWholeFile(LPCWSTR path, GlobalBlock* file) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(h, &high);
    bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && high == 0 &&
              low <= kMaxFileBytes && low >= NDEV_RECORD_HEAD;
    if (ok) {
        file->p = static_cast<LPBYTE>(GlobalAlloc(GPTR, low));
        ok = file->p != nullptr;
    }
    DWORD done = 0;
    while (ok && done < low) {
        DWORD read = 0;
        ok = ReadFile(h, file->p + done, low - done, &read, nullptr) && read != 0;
        done += read;
    }
    CloseHandle(h);
    file->size = done;
    return ok;
}

bool loadFromFile(HANDLE hPrinter, LPCWSTR path, LPBYTE* faxBlob, LPBYTE out, LPBYTE* hiddenMark,
                  LPDWORD hiddenMarkSize) {
    GlobalBlock file;
    if (!readWholeFile(path, &file))
        return false;
    Bytes rest = file.bytes();
    size_t used = 0;
    if (!parseNdev(hPrinter, rest, out, &used))
        return false;
    rest = rest.subspan(used);
    if (!parseKwz(rest, hiddenMark, hiddenMarkSize, &used))
        return false;
    rest = rest.subspan(used);
    return faxBlob == nullptr || parseFaxBlob(rest, faxBlob);
}

bool writeAll(HANDLE file, const void* data, DWORD size) {
    if (size == 0)
        return true;
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

bool saveToFile(LPCWSTR path, Bytes faxBlob, LPCVOID nonDevData, Bytes hiddenMark) {
    // Only an existing file is written: a save never creates one. It is written whole
    // beside the file and put in its place, so that a job that loads the file meanwhile
    // meets the old contents or the new ones.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    WCHAR temp[MAX_PATH];
    if (!qdlib_WholeFileBegin(path, temp))
        return false;
    HANDLE file =
        CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        qdlib_WholeFileDrop(temp);
        return false;
    }
    BYTE ndevHead[NDEV_RECORD_HEAD];
    putNdevHead(ndevHead);
    BYTE kwzHead[KWZ_RECORD_HEAD];
    putKwzHead(kwzHead, DWORD(hiddenMark.size()));
    const bool ok = writeAll(file, ndevHead, sizeof ndevHead) && writeAll(file, nonDevData, NONDEVDAT_SIZE) &&
                    writeAll(file, kwzHead, sizeof kwzHead) &&
                    writeAll(file, hiddenMark.data(), DWORD(hiddenMark.size())) &&
                    writeAll(file, faxBlob.data(), DWORD(faxBlob.size()));
    if (!CloseHandle(file) || !ok) {
        qdlib_WholeFileDrop(temp);
        return false;
    }
    return qdlib_WholeFileCommit(temp, path) != FALSE;
}

bool saveToPrinter(HANDLE hPrinter, Bytes faxBlob, LPCVOID nonDevData, Bytes hiddenMark) {
    if (hPrinter == nullptr)
        return false;
    const DWORD ndevSize = NDEV_RECORD_HEAD + NONDEVDAT_SIZE + DWORD(faxBlob.size());
    LPBYTE ndev = static_cast<LPBYTE>(GlobalAlloc(GPTR, ndevSize));
    if (ndev == nullptr)
        return false;
    putNdevHead(ndev);
    std::memcpy(ndev + NDEV_RECORD_HEAD, nonDevData, NONDEVDAT_SIZE);
    if (!faxBlob.empty())
        std::memcpy(ndev + NDEV_RECORD_HEAD + NONDEVDAT_SIZE, faxBlob.data(), faxBlob.size());
    const bool stored = pd_WriteChunkedValue(hPrinter, u"N_Dev", ndev, ndevSize);
    GlobalFree(ndev);
    if (!stored)
        return false;

    const DWORD kwzSize = KWZ_RECORD_HEAD + DWORD(hiddenMark.size());
    LPBYTE kwz = static_cast<LPBYTE>(GlobalAlloc(GPTR, kwzSize));
    if (kwz == nullptr)
        return false;
    putKwzHead(kwz, DWORD(hiddenMark.size()));
    if (!hiddenMark.empty())
        std::memcpy(kwz + KWZ_RECORD_HEAD, hiddenMark.data(), hiddenMark.size());
    const bool done = pd_WriteChunkedValue(hPrinter, u"KWZInfo", kwz, kwzSize);
    GlobalFree(kwz);
    return done;
}

} // namespace

BOOL nonDev_SaveNonDevDat(HANDLE hPrinter, LPVOID reserved1, LPCWSTR path, LPVOID reserved2, LPCVOID faxBlob,
                          WORD faxBlobSize, LPCVOID nonDevData, LPCVOID hiddenMark, DWORD hiddenMarkSize) {
    (void)reserved1;
    (void)reserved2;
    if (nonDevData == nullptr || (hiddenMark != nullptr && hiddenMarkSize == 0) ||
        (faxBlob != nullptr && faxBlobSize == 0))
        return FALSE;
    if (hiddenMark != nullptr && hiddenMarkSize > kMaxHiddenMarkBytes)
        return FALSE;
    const Bytes fax = faxBlob != nullptr ? Bytes(static_cast<const BYTE*>(faxBlob), faxBlobSize) : Bytes();
    const Bytes mark =
        hiddenMark != nullptr ? Bytes(static_cast<const BYTE*>(hiddenMark), hiddenMarkSize) : Bytes();
    const bool ok = path != nullptr ? saveToFile(path, fax, nonDevData, mark)
                                    : saveToPrinter(hPrinter, fax, nonDevData, mark);
    return ok ? TRUE : FALSE;
}

BOOL nonDev_LoadNonDevDat(HANDLE hPrinter, LPVOID reserved1, LPCWSTR path, LPVOID reserved2, LPBYTE* faxBlob,
                          LPVOID nonDevData, LPBYTE* hiddenMark, LPDWORD hiddenMarkSize) {
    (void)reserved1;
    (void)reserved2;
    if (faxBlob != nullptr)
        *faxBlob = nullptr;
    if (hiddenMark != nullptr)
        *hiddenMark = nullptr;
    if (hiddenMarkSize != nullptr)
        *hiddenMarkSize = 0;
    if (nonDevData == nullptr || (hiddenMark == nullptr) != (hiddenMarkSize == nullptr))
        return FALSE;

    // Parsed into a copy, so that a load that fails at any step leaves the caller's
    // buffer as it was.
    LPBYTE work = static_cast<LPBYTE>(GlobalAlloc(GPTR, NONDEVDAT_SIZE));
    if (work == nullptr)
        return FALSE;
    std::memcpy(work, nonDevData, NONDEVDAT_SIZE);
    const bool ok = path != nullptr ? loadFromFile(hPrinter, path, faxBlob, work, hiddenMark, hiddenMarkSize)
                                    : loadFromPrinter(hPrinter, faxBlob, work, hiddenMark, hiddenMarkSize);
    if (ok) {
        std::memcpy(nonDevData, work, NONDEVDAT_SIZE);
    } else {
        if (faxBlob != nullptr && *faxBlob != nullptr) {
            GlobalFree(*faxBlob);
            *faxBlob = nullptr;
        }
        if (hiddenMark != nullptr && *hiddenMark != nullptr) {
            GlobalFree(*hiddenMark);
            *hiddenMark = nullptr;
            *hiddenMarkSize = 0;
        }
    }
    GlobalFree(work);
    return ok ? TRUE : FALSE;
}

BOOL nonDev_SetDefaultData(HANDLE hPrinter, LPVOID nonDevData) {
    if (hPrinter == nullptr || nonDevData == nullptr)
        return FALSE;
    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    if (devmode == nullptr)
        return FALSE;
    BOOL ok = FALSE;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle != nullptr) {
        // The walk's result is not asked: it also answers FALSE when a list of the
        // application's part stops (a setting without default), which leaves the
        // non-device data filled, and that must not cost the caller its stored data.
        cdm_SetDefaultDevmode(handle, devmode, nullptr, u"DummyName");
        std::memcpy(nonDevData, reinterpret_cast<const BYTE*>(devmode) + NONDEVDAT_OFFSET, NONDEVDAT_SIZE);
        cddd_Close(handle);
        ok = TRUE;
    }
    dmDeleteTVKDEVMODE(devmode);
    return ok;
}

BOOL nonDev_LoadFaxData_v1(HANDLE hPrinter, LPBYTE* block, LPDWORD size) {
    if (block != nullptr)
        *block = nullptr;
    if (size != nullptr)
        *size = 0;
    if (hPrinter == nullptr || block == nullptr || size == nullptr)
        return FALSE;
    // The reader refuses a missing size, a size of more than 99 pieces and any piece
    // that does not hold the bytes of its place.
    return pd_LoadChunkedValue(hPrinter, u"FaxSendList", block, size);
}

#endif
