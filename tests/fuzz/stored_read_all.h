// Reads a stored format of the settings library through every reader the library has
// for it, as its callers do, and walks what the readers hand out as those callers walk
// it. Used by the fuzz entries, their replay tests and the truncation tests: whatever
// the stored bytes, the readers must refuse them or give a sound result, and nothing
// may be read outside what was stored or handed out (the sanitizer build shows it).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "kavplat_ui_driver.h"
#include "ddd/ddd_records.h"
#include "ddd/preconfig.h"
#include "ddd/printer_description.h"
#include "fax_blob.h"
#include "printer_data/current_user.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/stamps.h"
#include "printer_data/system_font_list.h"
#include "printer_data/tt_subst_table.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "settings/default_settings.h"
#include "settings/paper_matching.h"
#include "settings/settings_upgrade.h"
#include "settings_record.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace stored_fuzz {

// A fault the readers must never show, whatever the bytes: the fuzzer reports it as a
// crash and the replay and truncation tests fail on it.
inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// A sum of the bytes, so that a sanitizer sees every byte of a block handed out read.
inline unsigned touch(const void* block, size_t bytes) {
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum += static_cast<const BYTE*>(block)[i];
    return sum;
}

// Characters of a list of NUL-terminated texts ended by an empty text (the final NUL
// not counted), walked as the library's callers walk such lists.
inline size_t listChars(LPCWSTR list) {
    size_t at = 0;
    while (list[at] != 0)
        at += qdlib_WideLength(list + at) + 1;
    return at;
}

struct RecordFree {
    void operator()(TVKDEVMODE* record) const { dmDeleteTVKDEVMODE(record); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

// The printer's default settings record (full) and printer data.
inline RecordPtr defaultRecord(Finfo* handle, LPCWSTR deviceName) {
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    require(record != nullptr);
    cdm_SetDefaultDevmode(handle, record.get(), nullptr, deviceName);
    return record;
}
inline PrinterData defaultPrinterData(Finfo* handle) {
    PrinterData printerData;
    std::memset(&printerData, 0, sizeof printerData);
    cdm_SetDefaultDevmode(handle, nullptr, &printerData, u"DummyName");
    return printerData;
}

// ---- Chunked printer data and the printer data record ------------------------------------

// The chunked value "PrinterData" through the chunk readers, and the record kept in it
// through pd_GetPrinterData (conversion of other versions, the user's part, the
// preconfiguration). TRUE when pd_GetPrinterData gave a record; *out receives it.
inline BOOL readPrinterData(HANDLE printer, Finfo* handle, PrinterData* out) {
    DWORD stored = 0;
    if (pd_ReadChunkedValue(printer, u"PrinterData", nullptr, &stored)) {
        require(stored > 0 && stored <= PD_MAX_VALUE_BYTES);
        std::vector<BYTE> block(stored);
        DWORD size = stored;
        if (pd_ReadChunkedValue(printer, u"PrinterData", block.data(), &size))
            require(size == stored);
        // A capacity short of the stored size is refused.
        size = stored - 1;
        require(!pd_ReadChunkedValue(printer, u"PrinterData", block.data(), &size));
    }
#ifndef KAV_KERNEL
    LPBYTE block = nullptr;
    DWORD size = 0;
    if (pd_LoadChunkedValue(printer, u"PrinterData", &block, &size)) {
        require(size == stored);
        touch(block, size);
        GlobalFree(block);
    }
#endif
    std::memset(out, 0, sizeof *out);
    const BOOL read = pd_GetPrinterData(printer, out, handle);
    if (read) {
        // Whatever was stored, the record handed out is of the current layout.
        require(out->wSize == PRINTERDATA_SIZE && out->wStructVersion == PRINTERDATA_STRUCT_VERSION &&
                out->wDriverVersion == PRINTERDATA_DRIVER_VERSION);
    }
#ifndef KAV_KERNEL
    PrinterData upgraded;
    DWORD capacity = sizeof upgraded;
    GetUpgradedPrinterData(printer, &upgraded, &capacity, nullptr);
#endif
    return read;
}

#ifndef KAV_KERNEL

// ---- The user's setting info ("UserSettingInfo") -------------------------------------------

// The stored value through the loader and into a printer data record as pd_GetPrinterData
// joins it, then a save of one part, which merges the stored value's other part. *loaded
// receives what the loader gave.
inline void readUserSettingInfo(HANDLE printer, Finfo* handle, UserSettingInfo* loaded) {
    CurrentUserSettingInfoRegCheck(printer, handle);
    UserSettingInfo info;
    std::memset(&info, 0, sizeof info);
    LoadCurrentUserSettingInfo(printer, handle, &info, nullptr, TRUE);
    std::memset(loaded, 0, sizeof *loaded);
    require(LoadCurrentUserSettingInfo(printer, handle, loaded, nullptr, FALSE));
    PrinterData printerData = defaultPrinterData(handle);
    SetCurrentUserSettingInfo(&printerData, &info, CU_PART_ALL);
    UserSettingInfo mine;
    if (GetCurrentUserSettingInfo(printer, handle, &printerData, &mine))
        SaveCurrentUserSettingInfo(printer, handle, &mine, CU_PART_DOCUMENT);
}

// ---- Stamps --------------------------------------------------------------------------------

// Every stamp of the list through the stamp functions, a new stamp stored and one
// deleted. The number of stamps listed.
inline DWORD readStamps(HANDLE printer, Finfo* handle) {
    DWORD count = 0;
    qdStamp_GetEntryNum(printer, &count, handle);
    DWORD needed = 0, listed = 0;
    qdStamp_GetStampList(printer, nullptr, &listed, &needed, handle);
    if (needed < sizeof(WCHAR) || needed > 64 * 1024)
        return 0;
    std::vector<WCHAR> names(needed / sizeof(WCHAR) + 1);
    DWORD size = DWORD(names.size() * sizeof(WCHAR));
    if (qdStamp_GetStampList(printer, names.data(), &listed, &size, handle) != QDSTAMP_OK)
        return 0;
    require(listed <= STAMP_MAX_COUNT && size <= names.size() * sizeof(WCHAR));
    // A list cut one character short is refused with the size it needs.
    DWORD small = size - sizeof(WCHAR);
    std::vector<WCHAR> cut(small / sizeof(WCHAR) + 1);
    require(qdStamp_GetStampList(printer, cut.data(), nullptr, &small, handle) == QDSTAMP_BUFFER_SMALL);

    std::u16string first;
    DWORD walked = 0;
    for (LPCWSTR name = names.data(); *name != 0; name += qdlib_WideLength(name) + 1, ++walked) {
        require(walked < listed);
        if (first.empty() && !_qdStamp_IsDefaultStamp(name))
            first = name;
        StampInfo record;
        std::memset(&record, 0, sizeof record);
        if (qdStamp_GetStampInfo(printer, name, &record, FALSE, handle) == QDSTAMP_OK) {
            // A stamp handed out has its texts ended within their fields, as the property
            // sheets and the stamp drawing read them.
            require(qdlib_WideLength(record.name, STAMP_NAME_CHARS + 1) <= STAMP_NAME_CHARS &&
                    qdlib_WideLength(record.text, STAMP_TEXT_CHARS + 1) <= STAMP_TEXT_CHARS &&
                    qdlib_WideLength(record.font.lfFaceName, LF_FACESIZE) < LF_FACESIZE);
            qdStamp_AdjustmentCheck(printer, &record, handle);
        }
        qdStamp_RegistrationCheck(printer, name, handle);
        qdStamp_EliminationCheck(printer, name, handle);
    }
    require(walked == listed);

    StampInfo mine;
    if (qdStamp_GetStampInfo(printer, nullptr, &mine, FALSE, handle) == QDSTAMP_OK) {
        std::memset(mine.name, 0, sizeof mine.name);
        std::memcpy(mine.name, u"Fuzz", sizeof u"Fuzz");
        // A stamp stored reads back as it was stored.
        if (qdStamp_Registration(printer, &mine, handle) == QDSTAMP_OK) {
            StampInfo read;
            require(qdStamp_GetStampInfo(printer, u"Fuzz", &read, FALSE, handle) == QDSTAMP_OK &&
                    std::memcmp(&read, &mine, sizeof read) == 0 &&
                    qdStamp_AdjustmentCheck(printer, &mine, handle) == QDSTAMP_OK);
        }
    }
    if (!first.empty())
        qdStamp_Elimination(printer, first.c_str(), handle);
    qdStamp_GetEntryNum(printer, &count, handle);
    return listed;
}

// ---- Favorites -----------------------------------------------------------------------------

inline constexpr WORD kFavoriteCapacity = 26;

// The model names (setting 259) of two records are the same, without case.
inline bool sameModel(TVKDEVMODE* a, const TVKDEVMODE* b) {
    auto model = [](const TVKDEVMODE* record) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        if (ddm_GetValue(259, const_cast<TVKDEVMODE*>(record), nullptr, &type, &size, &slot) != DDM_OK ||
            type != DDM_TYPE_STRING || slot == 0)
            return std::u16string();
        const auto* text = reinterpret_cast<LPCWSTR>(slot);
        return std::u16string(text, qdlib_WideLength(text, size / sizeof(WCHAR)));
    };
    return b == nullptr || lstrcmpiW(model(a).c_str(), model(b).c_str()) == 0;
}

// One favorite through its loaders, with and without the record, and its margins.
// TRUE when the whole favorite loaded.
inline BOOL readFavorite(HANDLE printer, Finfo* handle, const TVKDEVMODE* current, PrinterData* printerData,
                         WORD number) {
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    require(record != nullptr);
    WCHAR name[64], comment[256];
    DWORD flag = 0;
    const BOOL loaded = LoadCurrentUserUserSel(printer, handle, current, printerData, number, record.get(),
                                               name, 64, comment, 256, &flag, kFavoriteCapacity);
    if (loaded) {
        require(qdlib_WideLength(name, 64) < 64 && qdlib_WideLength(comment, 256) < 256);
        // Whatever was stored, the record handed out is one of the current layout and of
        // the current model.
        require(wNTc_IsDevmodeOurs(record.get()) && sameModel(record.get(), current));
    }
    LoadCurrentUserUserSel(printer, handle, nullptr, printerData, number, nullptr, name, 2, comment, 1, &flag,
                           kFavoriteCapacity);

    const DWORD margins = GetCurrentUserUserSelPpMgnNum(printer, handle, number);
    HKEY key = nullptr;
    if (OpenCurrentUserUserSelPpMgn(printer, handle, &key, number)) {
        const DWORD values = margins < 64 ? margins + 1 : 64;
        for (DWORD index = 0; index < values; ++index) {
            WCHAR valueName[CU_PPMGN_NAME_LENGTH];
            DWORD ui[4];
            for (WORD orientation : {WORD(1), WORD(2)}) {
                if (GetCurrentUserUserSelPpMgnbyIndex(printer, key, index, orientation, valueName, ui)) {
                    require(qdlib_WideLength(valueName, CU_PPMGN_NAME_LENGTH) < CU_PPMGN_NAME_LENGTH);
                    GetCurrentUserUserSelPpMgnbyPaperID(printer, key, valueName, orientation, ui);
                }
            }
        }
        GetCurrentUserUserSelPpMgnbyPaperID(printer, key, u"9", 1, nullptr);
        RegCloseKey(key);
    }
    return loaded;
}

// The favorite list and every favorite it names (and the first two numbers in any case).
// The number of favorites that loaded.
inline int readFavorites(HANDLE printer, Finfo* handle, LPCWSTR deviceName) {
    WORD list[kFavoriteCapacity] = {};
    LoadCurrentUserUserInfo(printer, handle, list, kFavoriteCapacity);
    const RecordPtr current = defaultRecord(handle, deviceName);
    PrinterData printerData = defaultPrinterData(handle);
    std::vector<WORD> numbers = {1, 2};
    for (WORD n : list)
        if (n != 0 && n != 1 && n != 2 && numbers.size() < 6)
            numbers.push_back(n);
    int loaded = 0;
    for (WORD number : numbers)
        loaded += readFavorite(printer, handle, current.get(), &printerData, number) ? 1 : 0;
    local_SearchCurrentUserUserSel(printer, handle, current.get(), list, kFavoriteCapacity, u"Mine",
                                   CU_FAVORITE_USER);
    CreateFavoriteIndex(list, kFavoriteCapacity);
    return loaded;
}

#endif // KAV_KERNEL

// ---- TrueType substitution table --------------------------------------------------------

// Every pair of a table as the graphics library looks faces up in it; the pairs.
inline size_t walkTrueTypeSubstTable(LPCBYTE table) {
    LPCWSTR at = reinterpret_cast<LPCWSTR>(table);
    size_t pairs = 0;
    while (*at != 0) {
        LPCWSTR face = at;
        at += qdlib_WideLength(at) + 1;
        LPCWSTR device = at;
        at += qdlib_WideLength(at) + 1;
        // The first pair of a face answers its lookup.
        LPCWSTR found = ttsb_FindTrueTypeSubstTable(table, face);
        require(found != nullptr && found <= device);
        ++pairs;
    }
    ttsb_FindTrueTypeSubstTable(table, u"No Such Face");
    return pairs;
}

// The stored "FontSubTable" through the table's readers, and the changes made to it.
// The pairs of the stored table, or -1 when none was read.
inline long readTrueTypeSubstTable(HANDLE printer, Finfo* handle) {
    (void)handle;
    long pairs = -1;
    LPBYTE table = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer, nullptr);
    if (table != nullptr) {
        pairs = long(walkTrueTypeSubstTable(table));
#ifndef KAV_KERNEL
        LPCWSTR firstFace = reinterpret_cast<LPCWSTR>(table);
        const std::u16string face = firstFace[0] != 0 ? std::u16string(firstFace) : std::u16string(u"Arial");
        for (LPCWSTR device : {static_cast<LPCWSTR>(u"Dev Font"), static_cast<LPCWSTR>(nullptr)}) {
            for (LPCWSTR key : {face.c_str(), static_cast<LPCWSTR>(u"New Face")}) {
                LPBYTE changed = ttsb_ModifyTrueTypeSubstTable(table, key, device);
                require(changed != nullptr);
                walkTrueTypeSubstTable(changed);
                // A pair given is found (a removal leaves a later pair of the face).
                if (device != nullptr)
                    require(ttsb_FindTrueTypeSubstTable(changed, key) != nullptr);
                ttsb_FreeTrueTypeSubstTable(changed);
            }
        }
#endif
        ttsb_FreeTrueTypeSubstTable(table);
    }
#ifdef KAV_KERNEL
    table = ttsb_CurrentTrueTypeSubstTable(printer, nullptr, printer);
#else
    table = ttsb_CurrentTrueTypeSubstTable(printer, nullptr);
#endif
    if (table != nullptr) {
        walkTrueTypeSubstTable(table);
#ifndef KAV_KERNEL
        // Stored again as it was read, it reads back the same.
        if (ttsb_SetTrueTypeSubstTable(printer, nullptr, table)) {
            LPBYTE again = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer, nullptr);
            require(again != nullptr);
            const size_t chars = listChars(reinterpret_cast<LPCWSTR>(table));
            require(listChars(reinterpret_cast<LPCWSTR>(again)) == chars &&
                    std::memcmp(again, table, chars * sizeof(WCHAR)) == 0);
            ttsb_FreeTrueTypeSubstTable(again);
        }
#endif
        ttsb_FreeTrueTypeSubstTable(table);
    }
#ifndef KAV_KERNEL
    UpgradeTrueTypeSubstTable(printer, nullptr, handle);
#endif
    return pairs;
}

#ifndef KAV_KERNEL

// ---- Non-device data and document-property files ------------------------------------------

// What a load of the non-device data gave.
struct NonDeviceData {
    BOOL loaded = FALSE;
    std::vector<BYTE> data;       // NONDEVDAT_SIZE bytes
    std::vector<BYTE> faxBlob;    // empty when there was none
    std::vector<BYTE> hiddenMark; // empty when there was none
};

// The non-device data of the printer (path NULL) or of a document-property file, with and
// without the fax blob and the hidden-mark data; the printer's "FaxSendList" too.
inline NonDeviceData readNonDeviceData(HANDLE printer, LPCWSTR path) {
    NonDeviceData result;
    result.data.assign(NONDEVDAT_SIZE, 0xA5);
    LPBYTE fax = nullptr, mark = nullptr;
    DWORD markSize = 0;
    result.loaded =
        nonDev_LoadNonDevDat(printer, nullptr, path, nullptr, &fax, result.data.data(), &mark, &markSize);
    if (!result.loaded) {
        // A load that fails hands nothing out and leaves the buffer as it was.
        require(fax == nullptr && mark == nullptr && markSize == 0);
        for (BYTE b : result.data)
            require(b == 0xA5);
    }
    if (fax != nullptr) {
        // A blob handed out holds exactly the entries its count names.
        const SIZE_T size = GlobalSize(fax);
        require(result.loaded && size >= DFAX_MAGIC_BYTES + 2 &&
                size == dfax_BlobSize(DWORD(fax[DFAX_MAGIC_BYTES]) | DWORD(fax[DFAX_MAGIC_BYTES + 1]) << 8));
        result.faxBlob.assign(fax, fax + size);
        GlobalFree(fax);
    }
    if (mark != nullptr) {
        require(result.loaded && markSize > 0);
        result.hiddenMark.assign(mark, mark + markSize);
        GlobalFree(mark);
    }
    std::vector<BYTE> other(NONDEVDAT_SIZE, 0);
    const BOOL plain =
        nonDev_LoadNonDevDat(printer, nullptr, path, nullptr, nullptr, other.data(), nullptr, nullptr);
    if (result.loaded)
        require(plain && other == result.data);
    if (path == nullptr) {
        LPBYTE block = nullptr;
        DWORD size = 0;
        if (nonDev_LoadFaxData_v1(printer, &block, &size)) {
            touch(block, size);
            GlobalFree(block);
        }
    }
    return result;
}

// ---- Preconfiguration file ----------------------------------------------------------------

// A preconfiguration of the sample model with each kind of line (enforced, default and
// display keys, macros, the comment, another section): a seed of the fuzz corpus and the
// file the truncation test cuts.
inline constexpr char kPreConfigSample[] = "; Preconfiguration of the sample model\r\n"
                                           "[KAV_C3520]\r\n"
                                           "ColorMode.enforced=gray\r\n"
                                           "ColorMode.display=dimout\r\n"
                                           "duplex.default=1\r\n"
                                           "staple.enforced=9\r\n"
                                           "punch.display=hide\r\n"
                                           "fonttype.default=2\r\n"
                                           "MONOCOLOR_PRINT=on\r\n"
                                           "LOG=1\r\n"
                                           "COMMENT=Preconfiguration 1.00\r\n"
                                           "[default]\r\n"
                                           "JobType.enforced=secure_print\r\n";

// Every function and macro of the parsed file through the queries, and the entries
// applied to a settings record and printer data in both modes; the direct value reads.
inline void readPreConfig(PreConfigFile* preConfig, Finfo* handle, LPCWSTR modelName, LPCWSTR path) {
    if (preConfig != nullptr) {
        require(preConfig->funcCount <= 12 && preConfig->macroCount <= 4);
        for (WORD f = 0; f < preConfig->funcCount; ++f)
            require(preConfig->funcs[f].flags != 0);
    }
    std::vector<WORD> ids;
    for (const PreConfigIdRow* row = PreConfigFuncIdTbl; row->name[0] != 0; ++row)
        ids.push_back(row->id);
    ids.push_back(4129);
    for (WORD id : ids) {
        for (WORD type :
             {WORD(DDM_TYPE_BYTE), WORD(DDM_TYPE_WORD), WORD(DDM_TYPE_FLAG), WORD(DDM_TYPE_STRING)}) {
            DDMSLOT value = 0;
            WORD valueType = type;
            PreConfig_GetDefaultData(id, preConfig, &value, &valueType);
        }
        WORD flags = 0;
        PreConfig_GetPropertyFlg(id, preConfig, &flags);
        PreConfig_IsEnforcedProperty(id, preConfig);
    }
    const RecordPtr record = defaultRecord(handle, modelName);
    PrinterData printerData = defaultPrinterData(handle);
    for (WORD mode : {WORD(PRECONFIG_MODE_DEFAULT), WORD(PRECONFIG_MODE_ENFORCED)}) {
        PreConfig_SetAllDataToDDM(preConfig, record.get(), &printerData, mode);
        PreConfig_SetAllDataToDDM(preConfig, nullptr, &printerData, mode);
        PreConfig_SetAllDataToDDM(preConfig, record.get(), nullptr, mode);
    }
    if (path == nullptr)
        return;
    for (LPCWSTR key : {u"COMMENT", u"ColorMode.enforced", u"duplex.default", u"LOG", u""}) {
        LPWSTR value = PreConfig_GetValueDirect(modelName, path, key);
        if (value != nullptr)
            touch(value, (qdlib_WideLength(value) + 1) * sizeof(WCHAR));
        qdlib_MemFree(value);
    }
    LPWSTR comment = PreConfig_GetPrCfgVersionComment(modelName, path);
    qdlib_MemFree(comment);
}

// ---- Resource file ------------------------------------------------------------------------

// The (type, id) pairs a container's entry table names, read with bounds as a fuzz entry
// needs them to ask the loader for each resource (at most `limit` pairs).
inline std::vector<std::pair<uint32_t, uint32_t>> containerEntries(const BYTE* bytes, size_t size,
                                                                   size_t limit = 256) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (size < 12)
        return out;
    const uint64_t count = u32(8);
    for (uint64_t i = 0; i < count && out.size() < limit && 12 + (i + 1) * 16 <= size; ++i)
        out.emplace_back(u32(size_t(12 + i * 16)), u32(size_t(12 + i * 16 + 4)));
    return out;
}

// A dialog template, picture or icon of the resource file as the window system takes it:
// the dialog is made, painted and destroyed, the picture and icon loaded and drawn.
inline INT_PTR CALLBACK quietDialog(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}
inline void readWindowResource(HINSTANCE module, uint32_t type, uint32_t id) {
    const LPCWSTR name = MAKEINTRESOURCEW(id);
    if (type == 5) {
        if (HWND dlg = CreateDialogParamW(module, name, nullptr, quietDialog, 0)) {
            ShowWindow(dlg, SW_SHOW);
            KavUi_PaintInvalid();
            DestroyWindow(dlg);
        }
        KavUi_Reset();
    } else if (type == 2) {
        if (HBITMAP bitmap = LoadBitmapW(module, name)) {
            BITMAP info{};
            require(GetObjectW(bitmap, sizeof info, &info) == sizeof info);
            DeleteObject(bitmap);
        }
    } else if (type == 14) {
        if (HICON icon = LoadIconW(module, name)) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
            HGDIOBJ first = SelectObject(dc, target);
            DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
            SelectObject(dc, first);
            DeleteObject(target);
            DeleteDC(dc);
        }
    }
}

// The strings and resources of the resource file through the platform loader and the
// library's resource service, and the library's readers of its strings (stamp and
// header font rows, the default user name, user paper names and size formats, the
// language). `entries` names the pairs to ask for. The strings that read.
inline int readResourceFile(LPCWSTR path, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    int strings = 0;
    HINSTANCE module = resource_get_hInstance();
    std::vector<UINT> ids = {16, 265, 397, 703, 1790, 1791, 1812, 5052, 5146, 5149, 9247, 32767};
    for (const auto& [type, id] : entries) {
        if (type == 6 && id >= 1 && id <= 4096)
            for (UINT k = 0; k < 16; ++k)
                ids.push_back((id - 1) * 16 + k);
    }
    if (module != nullptr) {
        for (UINT id : ids) {
            WCHAR text[300];
            const int n = qdlib_LoadString(module, id, text, 300);
            require(n >= 0 && n < 300 && text[n] == 0);
            strings += n > 0 ? 1 : 0;
            // The pointer form hands out the string in place.
            LPCWSTR inPlace = nullptr;
            const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&inPlace), 0);
            if (length > 0) {
                require(inPlace != nullptr);
                touch(inPlace, size_t(length) * sizeof(WCHAR));
            }
            WCHAR one[1];
            require(qdlib_LoadString(module, id, one, 1) == 0 && one[0] == 0);
        }
        for (const auto& [type, id] : entries) {
            if (type == 0 || type > 0xFFFF || id == 0 || id > 0xFFFF)
                continue;
            HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
            if (info == nullptr)
                continue;
            const DWORD size = SizeofResource(module, info);
            const void* data = LockResource(LoadResource(module, info));
            if (size > 0) {
                require(data != nullptr);
                touch(data, size);
            }
            readWindowResource(module, type, id);
        }
    }
    // The kernel variant's string reader over the same file, loaded as the engine does.
    std::u16string enginePath = path;
    HANDLE engineModule = EngLoadModule(enginePath.data());
    if (engineModule != nullptr) {
        for (UINT id : ids) {
            // Both string readers read the same blocks, and give the same strings.
            WCHAR text[40], user[40];
            const int n = km_LoadString(static_cast<HINSTANCE>(engineModule), id, text, 40);
            require(n >= 0 && n < 40 && text[n] == 0);
            if (module != nullptr) {
                const int m = qdlib_LoadString(module, id, user, 40);
                require(m == n && std::memcmp(user, text, size_t(n) * sizeof(WCHAR)) == 0);
            }
        }
        EngFreeModule(engineModule);
    }

    StampInfo stamp;
    SetValueStampInfo(&stamp, &DefaultStampValue);
    for (const StampRow& row : QdStampValue) {
        SetValueStampInfo(&stamp, &row);
        require(qdlib_WideLength(stamp.name, STAMP_NAME_CHARS + 1) <= STAMP_NAME_CHARS &&
                qdlib_WideLength(stamp.text, STAMP_TEXT_CHARS + 1) <= STAMP_TEXT_CHARS);
    }
    LOGFONTW font;
    SetDefaultHeaderLogFont(&font);
    require(qdlib_WideLength(font.lfFaceName, LF_FACESIZE) < LF_FACESIZE);
    UserSettingInfo info;
    std::memset(&info, 0, sizeof info);
    SetDefaultCurrentUserSettingInfo(FALSE, &info);
    for (WORD slot : {WORD(0), WORD(9), WORD(19)}) {
        WCHAR name[15];
        qdLib_GetUsrDefPap_DefaultName(slot, name, 15);
        require(qdlib_WideLength(name, 15) < 15);
    }
    WORD language = 0;
    qdLib_GetLANGID(&language);
    if (module != nullptr) {
        CdmDefinePaper paper{};
        paper.width = 2100;
        paper.length = 2970;
        std::memcpy(paper.name, u"User Paper", sizeof u"User Paper");
        for (DWORD inch : {0u, 1u}) {
            const CdmPaperUnit unit{inch, inch};
            LPWSTR name = cdmGetDefinePaperName(module, nullptr, nullptr, &paper, &unit);
            if (name != nullptr)
                touch(name, (qdlib_WideLength(name) + 1) * sizeof(WCHAR));
            qdlib_MemFree(name);
        }
    }
    return strings;
}

#endif // KAV_KERNEL

#ifdef KAV_KERNEL

// ---- System font list file -----------------------------------------------------------------

// The list of the file beside the printer's data file, walked as the graphics library
// walks it; the names, or -1 when the file was refused.
inline long readSystemFontList(LPCWSTR dataFile) {
    LPBYTE list = GetSystemTrueTypeFontList(dataFile);
    if (list == nullptr)
        return -1;
    long names = 0;
    for (LPCWSTR name = reinterpret_cast<LPCWSTR>(list); *name != 0; name += qdlib_WideLength(name) + 1)
        ++names;
    qdlib_MemFree(list);
    return names;
}

#endif // KAV_KERNEL

} // namespace stored_fuzz
