// The preconfiguration file: its tables, the parser (user-mode libraries only) and the
// operations that apply the parsed entries to settings.
#include "ddd/preconfig.h"

#include <cstring>
#include <iterator>
#include <span>

#include "byte_order.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"
#include "common/resource_service.h"
#include "common/trace_log.h"
#include "setting_ids.h"

// ---- Tables -------------------------------------------------------------------------------

const PreConfigIdRow PreConfigFuncIdTbl[] = {
    {u"Special1", DDMID_SPECIAL1},
    {u"ColorMode", DDMID_COLORMODE},
    {u"JobType", DDMID_JOBTYPE},
    {u"duplex", DDMID_DUPLEX},
    {u"banner", DDMID_COVERTYPE},
    {u"staple", DDMID_STAPLEPOSITION},
    {u"punch", DDMID_PUNCHPOSITION},
    {u"fonttype", DDMID_TTBITMAP},
    {u"font_subst", DDMID_TRUETYPEHANDLING},
    {u"AccountMode", DDMID_ACCOUNTMODE},
    {u"popup_admin", DDMID_POPUPTYPE_ADMIN},
    {u"popup_user", DDMID_POPUPTYPE_USER},
    {u"", 0},
};

const PreConfigIdRow PreConfigMacroIdTbl[] = {
    {u"USE_SPECIAL1", PRECONFIG_MACRO_USE_SPECIAL1},
    {u"MONOCOLOR_PRINT", PRECONFIG_MACRO_MONOCOLOR_PRINT},
    {u"SECURE_PRINT", PRECONFIG_MACRO_SECURE_PRINT},
    {u"LOG", PRECONFIG_MACRO_LOG},
    {u"", 0},
};

const PreConfigValueRow PreConfigValueTbl[] = {
    {u"on", 1},           {u"true", 1},      {u"off", 0},          {u"false", 0},
    {u"auto_color", 0},   {u"gray", 1},      {u"color", 2},        {u"hide", 0},
    {u"dimout", 1},       {u"show", 2},      {u"normal_print", 0}, {u"secure_print", 1},
    {u"sample_print", 2}, {u"box_print", 3}, {u"delay_print", 4},  {u"", 0},
};

namespace {

constexpr PreConfigFuncEntry Macro_USE_SPECIAL1[] = {
    {DDMID_SPECIAL1, 1, PRECONFIG_FLAG_ENFORCED | PRECONFIG_FLAG_SHOW},
};
constexpr PreConfigFuncEntry Macro_MONOCOLOR_PRINT[] = {
    {DDMID_COLORMODE, 1, PRECONFIG_FLAG_ENFORCED | PRECONFIG_FLAG_DIMOUT},
    {DDMID_FEWCOLORPRINT, 0, PRECONFIG_FLAG_ENFORCED},
};
constexpr PreConfigFuncEntry Macro_SECURE_PRINT[] = {
    {DDMID_JOBTYPE, 1, PRECONFIG_FLAG_ENFORCED | PRECONFIG_FLAG_DIMOUT},
};

constexpr PreConfigValuePair Prcfg2ConfigFewColorPrint[] = {{1, 1}, {0, 0}};
constexpr PreConfigValuePair Prcfg2EnableFewColorPrint[] = {{1, 1}, {0, 0}};
constexpr PreConfigValuePair Prcfg2ColorMode[] = {{0, 0}, {2, 2}, {1, 1}};
constexpr PreConfigValuePair Prcfg2PrintType[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
constexpr PreConfigValuePair Prcfg2Duplex[] = {{0, 1}, {1, 2}, {2, 3}};
constexpr PreConfigValuePair Prcfg2CoverType[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr PreConfigValuePair Prcfg2StaplePosition[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},  {4, 4}, {5, 5},
                                                       {6, 6}, {7, 7}, {8, 8}, {9, 10}, {10, 9}};
constexpr PreConfigValuePair Prcfg2PunchPosition[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
constexpr PreConfigValuePair Prcfg2TTBitmap[] = {{1, 1}, {0, 0}};
constexpr PreConfigValuePair Prcfg2FontType[] = {{0, 2}, {1, 1}, {2, 0}};
constexpr PreConfigValuePair Prcfg2AccountMode[] = {{0, 0}, {1, 1}};
constexpr PreConfigValuePair Prcfg2PopupTypeAdmin[] = {{0, 0}, {1, 1}};
constexpr PreConfigValuePair Prcfg2PopupTypeUser[] = {{0, 0}, {1, 1}};

template <class T, size_t N> constexpr WORD l_count(const T (&)[N]) {
    return WORD(N);
}

} // namespace

const MacroInfo PreConfigMacroInfoTbl[] = {
    {PRECONFIG_MACRO_USE_SPECIAL1, Macro_USE_SPECIAL1, l_count(Macro_USE_SPECIAL1)},
    {PRECONFIG_MACRO_MONOCOLOR_PRINT, Macro_MONOCOLOR_PRINT, l_count(Macro_MONOCOLOR_PRINT)},
    {PRECONFIG_MACRO_SECURE_PRINT, Macro_SECURE_PRINT, l_count(Macro_SECURE_PRINT)},
    {PRECONFIG_MACRO_LOG, nullptr, 0}, // read and kept, never applied
    {0xFFFF, nullptr, 0},
};

const DataToDdmRow DataToDdm[] = {
    {DDMID_SPECIAL1, Prcfg2ConfigFewColorPrint, l_count(Prcfg2ConfigFewColorPrint)},
    {DDMID_FEWCOLORPRINT, Prcfg2EnableFewColorPrint, l_count(Prcfg2EnableFewColorPrint)},
    {DDMID_COLORMODE, Prcfg2ColorMode, l_count(Prcfg2ColorMode)},
    {DDMID_JOBTYPE, Prcfg2PrintType, l_count(Prcfg2PrintType)},
    {DDMID_DUPLEX, Prcfg2Duplex, l_count(Prcfg2Duplex)},
    {DDMID_COVERTYPE, Prcfg2CoverType, l_count(Prcfg2CoverType)},
    {DDMID_STAPLEPOSITION, Prcfg2StaplePosition, l_count(Prcfg2StaplePosition)},
    {DDMID_PUNCHPOSITION, Prcfg2PunchPosition, l_count(Prcfg2PunchPosition)},
    {DDMID_TTBITMAP, Prcfg2TTBitmap, l_count(Prcfg2TTBitmap)},
    {DDMID_TRUETYPEHANDLING, Prcfg2FontType, l_count(Prcfg2FontType)},
    {DDMID_ACCOUNTMODE, Prcfg2AccountMode, l_count(Prcfg2AccountMode)},
    {DDMID_POPUPTYPE_ADMIN, Prcfg2PopupTypeAdmin, l_count(Prcfg2PopupTypeAdmin)},
    {DDMID_POPUPTYPE_USER, Prcfg2PopupTypeUser, l_count(Prcfg2PopupTypeUser)},
    {0, nullptr, 0},
};

// ---- Applying -------------------------------------------------------------------------------

namespace {

// The list of a macro id; NULL for an unknown id and for LOG.
const MacroInfo* l_macroInfo(WORD macroId) {
    for (const MacroInfo* info = PreConfigMacroInfoTbl; info->macroId != 0xFFFF; ++info)
        if (info->macroId == macroId)
            return info;
    return nullptr;
}

// The setting value of a file value; FALSE when the setting has no row or the value no pair.
BOOL l_DataToDdm(WORD settingId, DWORD fileValue, DWORD* settingValue) {
    for (const DataToDdmRow* row = DataToDdm; row->pairs != nullptr; ++row) {
        if (row->settingId != settingId)
            continue;
        for (WORD k = 0; k < row->count; ++k) {
            if (row->pairs[k].fileValue == fileValue) {
                *settingValue = row->pairs[k].settingValue;
                return TRUE;
            }
        }
        return FALSE;
    }
    return FALSE;
}

bool l_admitted(WORD flags, WORD mode) {
    switch (mode) {
        case PRECONFIG_MODE_ENFORCED:
            return (flags & PRECONFIG_FLAG_ENFORCED) != 0;
        case PRECONFIG_MODE_DEFAULT:
            return (flags & (PRECONFIG_FLAG_ENFORCED | PRECONFIG_FLAG_DEFAULT)) != 0;
        default:
            return false;
    }
}

// Writes one setting with the type and size its current value has; a setting that cannot
// be read (its record was not given) or holds a string or LOGFONT is skipped.
void _MyddmSetValue(WORD settingId, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value) {
    ddm_SetNumber(settingId, devmode, printerData, value);
}

void l_applyEntry(const PreConfigFuncEntry& entry, WORD mode, TVKDEVMODE* devmode, PrinterData* printerData) {
    DWORD converted = 0;
    if (l_admitted(entry.flags, mode) && l_DataToDdm(entry.settingId, entry.value, &converted))
        _MyddmSetValue(entry.settingId, devmode, printerData, converted);
}

} // namespace

BOOL PreConfig_SetAllDataToDDM(PreConfigFile* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                               WORD mode) {
    if (handle == nullptr)
        return 0;
    for (WORD f = 0; f < handle->funcCount; ++f)
        l_applyEntry(handle->funcs[f], mode, devmode, printerData);
    // Macros after the function entries, so that a macro's value wins.
    for (WORD m = 0; m < handle->macroCount; ++m) {
        if (handle->macros[m].value != 1)
            continue;
        const MacroInfo* info = l_macroInfo(handle->macros[m].macroId);
        if (info == nullptr)
            continue;
        for (WORD k = 0; k < info->count; ++k)
            l_applyEntry(info->entries[k], mode, devmode, printerData);
    }
    return 1;
}

#ifdef KAV_KERNEL

// The graphics library reads no preconfiguration file: enforced values reach it in the
// settings record.

LPWSTR PreConfig_GetPreConfigFileName(Finfo*) {
    return nullptr;
}

PreConfigFile* PreConfig_OpenFileEx(LPCWSTR, LPCWSTR) {
    Logout_SetLogoutStatus();
    return nullptr;
}

BOOL PreConfig_CloseFileEx(PreConfigFile*) {
    return 1;
}

BOOL PreConfig_GetDefaultData(WORD, PreConfigFile*, DDMSLOT*, LPWORD) {
    return 1;
}

#else // user-mode libraries

namespace {

// cdmSetData's rule for the numeric types: the slot cleared, then 32, 16 or 8 bits.
BOOL l_setData(WORD type, DDMSLOT* slot, DWORD value) {
    const DWORD size = ddm_NumberSize(type);
    if (size == 0)
        return FALSE;
    *slot = 0;
    kav_put_le(std::span<BYTE>(reinterpret_cast<BYTE*>(slot), sizeof *slot), 0, size, value);
    return TRUE;
}

// The entry of the setting among the lists of the value-1 macros, then among the
// function entries, that `accept` takes; NULL when there is none.
template <class Accept>
const PreConfigFuncEntry* l_findEntry(const PreConfigFile* handle, WORD settingId, Accept accept) {
    for (WORD m = 0; m < handle->macroCount; ++m) {
        if (handle->macros[m].value != 1)
            continue;
        const MacroInfo* info = l_macroInfo(handle->macros[m].macroId);
        for (WORD k = 0; info != nullptr && k < info->count; ++k) {
            const PreConfigFuncEntry& entry = info->entries[k];
            if (entry.settingId == settingId && accept(entry))
                return &entry;
        }
    }
    for (WORD f = 0; f < handle->funcCount; ++f) {
        const PreConfigFuncEntry& entry = handle->funcs[f];
        if (entry.settingId == settingId && accept(entry))
            return &entry;
    }
    return nullptr;
}

} // namespace

BOOL PreConfig_GetDefaultData(WORD settingId, PreConfigFile* handle, DDMSLOT* value, LPWORD valueType) {
    if (handle == nullptr || value == nullptr || valueType == nullptr)
        return 0;
    DWORD converted = 0;
    const PreConfigFuncEntry* entry =
        l_findEntry(handle, settingId, [&converted](const PreConfigFuncEntry& e) {
            return l_admitted(e.flags, PRECONFIG_MODE_DEFAULT) &&
                   l_DataToDdm(e.settingId, e.value, &converted);
        });
    if (entry == nullptr)
        return 0;
    return l_setData(*valueType, value, converted) ? 1 : 0;
}

BOOL PreConfig_GetPropertyFlg(WORD settingId, PreConfigFile* handle, LPWORD flags) {
    if (flags == nullptr)
        return 0;
    *flags = 0;
    if (handle == nullptr)
        return 0;
    const PreConfigFuncEntry* entry =
        l_findEntry(handle, settingId, [](const PreConfigFuncEntry&) { return true; });
    if (entry == nullptr)
        return 0;
    *flags = entry->flags;
    return 1;
}

BOOL PreConfig_IsEnforcedProperty(WORD settingId, PreConfigFile* handle) {
    WORD flags = 0;
    return PreConfig_GetPropertyFlg(settingId, handle, &flags) && (flags & PRECONFIG_FLAG_ENFORCED) != 0;
}

// ---- Parsing ----------------------------------------------------------------------------------

namespace {

// Keys of more than this many characters (with the '=') never match.
constexpr size_t kMaxKeyChars = 46;
// A value longer than kValueChars characters is cut to kValueChars - 1.
constexpr size_t kValueChars = 32;

using l_Text = qdlib_Block<WCHAR>;

l_Text l_newText(size_t characters) {
    return l_Text(static_cast<LPWSTR>(qdlib_MemAlloc(characters * sizeof(WCHAR))));
}

WCHAR l_fold(WCHAR c) {
    return c >= u'A' && c <= u'Z' ? WCHAR(c + (u'a' - u'A')) : c;
}

bool l_equalsNoCase(LPCWSTR a, LPCWSTR b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (l_fold(*a) != l_fold(*b))
            return false;
    return *a == *b;
}

bool l_startsWithNoCase(LPCWSTR text, LPCWSTR prefix, size_t prefixLength) {
    for (size_t i = 0; i < prefixLength; ++i)
        if (text[i] == 0 || l_fold(text[i]) != l_fold(prefix[i]))
            return false;
    return true;
}

// The file's size in bytes; FALSE when it cannot be opened.
BOOL l_fileSize(LPCWSTR path, DWORD* size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return FALSE;
    *size = high != 0 ? 0xFFFFFFFFu : low;
    return TRUE;
}

// The usable size of the file: FALSE when it cannot be opened or is empty. A file of
// any size is read (its buffers hold one character per byte; a failed allocation leaves
// the printer without preconfiguration); only one of 4 GiB or more, whose size the
// buffers cannot count, is not.
BOOL l_usableFileSize(LPCWSTR path, DWORD* size) {
    return l_fileSize(path, size) && *size > 0 && *size != 0xFFFFFFFFu;
}

// The model's section: the model name with ' ', '/' and '-' made '_', as the file spells
// it among its section names (compared without case), else "default". NULL without memory.
l_Text l_chooseSection(LPCWSTR modelName, LPCWSTR path, DWORD fileSize) {
    const size_t modelLength = qdlib_WideLength(modelName);
    l_Text wanted = l_newText(modelLength + 1);
    l_Text names = l_newText(fileSize);
    if (!wanted || !names)
        return nullptr;
    for (size_t i = 0; i < modelLength; ++i) {
        const WCHAR c = modelName[i];
        wanted[i] = c == u' ' || c == u'/' || c == u'-' ? WCHAR(u'_') : c;
    }
    GetPrivateProfileSectionNamesW(names.get(), fileSize, path);
    names[fileSize - 1] = 0;
    // The list ends with an empty name (or at the end of the buffer when it was cut).
    for (size_t at = 0; at < fileSize && names[at] != 0;) {
        LPCWSTR name = &names[at];
        const size_t n = qdlib_WideLength(name);
        if (lstrcmpiW(name, wanted.get()) == 0)
            return l_Text(qdlib_WideDup(name));
        at += n + 1;
    }
    return l_Text(qdlib_WideDup(u"default"));
}

// The section's lines ("key=value"), as many characters as the file has bytes plus one.
struct l_SectionText {
    l_Text text;
    size_t capacity = 0;

    // The value of the first line that is longer than key and starts with it (without
    // case), cut as the file format says; FALSE when no line matches.
    BOOL find(LPCWSTR key, WCHAR (&value)[kValueChars + 1]) const {
        value[0] = 0;
        const size_t keyLength = qdlib_WideLength(key);
        if (keyLength == 0 || keyLength > kMaxKeyChars)
            return FALSE;
        for (size_t at = 0; at < capacity && text[at] != 0;) {
            LPCWSTR line = &text[at];
            const size_t n = qdlib_WideLength(line);
            if (n > keyLength && l_startsWithNoCase(line, key, keyLength)) {
                const size_t valueLength = n - keyLength;
                const size_t kept = valueLength > kValueChars ? kValueChars - 1 : valueLength;
                std::memcpy(value, line + keyLength, kept * sizeof(WCHAR));
                value[kept] = 0;
                return TRUE;
            }
            at += n + 1;
        }
        return FALSE;
    }
};

// A value name of the table (without case), else leading decimal digits (no sign; a
// number too large for 32 bits stays at 0xFFFFFFFF). FALSE for anything else.
BOOL l_textToValue(LPCWSTR text, const PreConfigValueRow* valueTable, DWORD* value) {
    for (const PreConfigValueRow* row = valueTable; row->name[0] != 0; ++row) {
        if (l_equalsNoCase(text, row->name)) {
            *value = row->value;
            return TRUE;
        }
    }
    if (text[0] < u'0' || text[0] > u'9')
        return FALSE;
    DWORD number = 0;
    for (LPCWSTR c = text; *c >= u'0' && *c <= u'9'; ++c) {
        const DWORD digit = DWORD(*c - u'0');
        number = number > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : number * 10 + digit;
    }
    *value = number;
    return TRUE;
}

// name + suffix into key (kMaxKeyChars + 1 characters with the NUL); FALSE when it would
// be longer, so that such a key never matches.
BOOL l_makeKey(LPCWSTR name, LPCWSTR suffix, WCHAR (&key)[kMaxKeyChars + 1]) {
    size_t n = 0;
    for (LPCWSTR part : {name, suffix}) {
        for (; *part != 0; ++part) {
            if (n >= kMaxKeyChars)
                return FALSE;
            key[n++] = *part;
        }
    }
    key[n] = 0;
    return TRUE;
}

// The display flag of a display value: 0, 1, 2 give hide, dim out, show.
WORD l_displayFlag(DWORD value) {
    switch (value) {
        case 0:
            return PRECONFIG_FLAG_HIDE;
        case 1:
            return PRECONFIG_FLAG_DIMOUT;
        case 2:
            return PRECONFIG_FLAG_SHOW;
        default:
            return 0;
    }
}

size_t l_tableRows(const PreConfigIdRow* table) {
    size_t n = 0;
    while (table[n].name[0] != 0 && n < 0xFFFF)
        ++n;
    return n;
}

} // namespace

PreConfigFile* PreConfig_OpenFile(LPCWSTR modelName, LPCWSTR path, const PreConfigIdRow* funcTable,
                                  const PreConfigValueRow* valueTable, const PreConfigIdRow* macroTable) {
    if (modelName == nullptr || path == nullptr || funcTable == nullptr || valueTable == nullptr ||
        macroTable == nullptr)
        return nullptr;
    DWORD fileSize = 0;
    if (!l_usableFileSize(path, &fileSize))
        return nullptr;
    const l_Text section = l_chooseSection(modelName, path, fileSize);
    if (!section)
        return nullptr;
    l_SectionText lines;
    lines.capacity = size_t(fileSize) + 1;
    lines.text = l_newText(lines.capacity);
    if (!lines.text)
        return nullptr;
    GetPrivateProfileSectionW(section.get(), lines.text.get(), DWORD(lines.capacity), path);
    lines.text[lines.capacity - 1] = 0;

    const size_t funcRows = l_tableRows(funcTable);
    const size_t macroRows = l_tableRows(macroTable);
    auto* handle = static_cast<PreConfigFile*>(qdlib_MemAlloc(sizeof(PreConfigFile)));
    if (handle == nullptr)
        return nullptr;
    // The arrays are sized for every row and filled from their end, so that the entries
    // stand in the reverse of the table order; the used tail is moved to the front.
    if (funcRows > 0)
        handle->funcs =
            static_cast<PreConfigFuncEntry*>(qdlib_MemAlloc(funcRows * sizeof(PreConfigFuncEntry)));
    if (macroRows > 0)
        handle->macros =
            static_cast<PreConfigMacroEntry*>(qdlib_MemAlloc(macroRows * sizeof(PreConfigMacroEntry)));
    if ((funcRows > 0 && handle->funcs == nullptr) || (macroRows > 0 && handle->macros == nullptr)) {
        PreConfig_CloseFile(handle);
        return nullptr;
    }

    WCHAR key[kMaxKeyChars + 1];
    WCHAR text[kValueChars + 1];
    size_t funcs = 0;
    for (size_t row = 0; row < funcRows; ++row) {
        LPCWSTR name = funcTable[row].name;
        WORD flags = 0;
        DWORD value = 0;
        BOOL found = l_makeKey(name, u".enforced=", key) && lines.find(key, text);
        if (found) {
            flags = PRECONFIG_FLAG_ENFORCED;
        } else {
            found = l_makeKey(name, u".default=", key) && lines.find(key, text);
            if (found)
                flags = PRECONFIG_FLAG_DEFAULT;
        }
        // An invalid text leaves the value 0; the flag stays.
        if (found && !l_textToValue(text, valueTable, &value))
            value = 0;
        DWORD display = 0;
        if (l_makeKey(name, u".display=", key) && lines.find(key, text) &&
            l_textToValue(text, valueTable, &display))
            flags |= l_displayFlag(display);
        if (flags != 0)
            handle->funcs[funcRows - 1 - funcs++] = {funcTable[row].id, value, flags};
    }
    size_t macros = 0;
    for (size_t row = 0; row < macroRows; ++row) {
        DWORD value = 0;
        if (l_makeKey(macroTable[row].name, u"=", key) && lines.find(key, text) &&
            l_textToValue(text, valueTable, &value))
            handle->macros[macroRows - 1 - macros++] = {macroTable[row].id, value};
    }
    if (funcs > 0)
        std::memmove(handle->funcs, handle->funcs + (funcRows - funcs), funcs * sizeof(PreConfigFuncEntry));
    if (macros > 0)
        std::memmove(handle->macros, handle->macros + (macroRows - macros),
                     macros * sizeof(PreConfigMacroEntry));
    handle->funcCount = WORD(funcs);
    handle->macroCount = WORD(macros);
    return handle;
}

BOOL PreConfig_CloseFile(PreConfigFile* handle) {
    if (handle != nullptr) {
        qdlib_MemFree(handle->funcs);
        qdlib_MemFree(handle->macros);
        qdlib_MemFree(handle);
    }
    return 1;
}

PreConfigFile* PreConfig_OpenFileEx(LPCWSTR modelName, LPCWSTR path) {
    if (path == nullptr)
        return nullptr;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return nullptr;
    FindClose(search);
    PreConfigFile* handle =
        PreConfig_OpenFile(modelName, path, PreConfigFuncIdTbl, PreConfigValueTbl, PreConfigMacroIdTbl);
    Logout_SetLogoutStatus();
    return handle;
}

BOOL PreConfig_CloseFileEx(PreConfigFile* handle) {
    return PreConfig_CloseFile(handle);
}

LPWSTR PreConfig_GetPreConfigFileName(Finfo* handle) {
    if (handle == nullptr || handle->mainContext == nullptr)
        return nullptr;
    FileInfo* info = nullptr;
    if (ddd_GetFileInfo(handle->mainContext, &info) != DDD_OK || info == nullptr) {
        DFREE_FreeFileInfo(info);
        return nullptr;
    }
    LPWSTR path = nullptr;
    LPCWSTR base = info->baseName;
    const size_t baseLength = base != nullptr ? qdlib_WideLength(base) : 0;
    size_t dot = baseLength;
    for (size_t i = 0; i < baseLength; ++i)
        if (base[i] == u'.')
            dot = i;
    // A model without base file name, or one without extension, has no preconfiguration;
    // a name that is no plain file name never leaves the driver directory.
    static constexpr WCHAR kExtension[] = u"cfg";
    if (baseLength > 0 && dot < baseLength && DFILE_IsPlainFileName(base) &&
        dot + 1 + std::size(kExtension) <= MAX_PATH) {
        WCHAR name[MAX_PATH];
        std::memcpy(name, base, (dot + 1) * sizeof(WCHAR));
        std::memcpy(name + dot + 1, kExtension, sizeof kExtension);
        WCHAR full[MAX_PATH];
        if (qdlib_MakeDriverFilePath(name, full))
            path = qdlib_WideDup(full);
    }
    DFREE_FreeFileInfo(info);
    return path;
}

LPWSTR PreConfig_GetValueDirect(LPCWSTR modelName, LPCWSTR path, LPCWSTR key) {
    if (modelName == nullptr || path == nullptr || key == nullptr)
        return nullptr;
    DWORD fileSize = 0;
    if (!l_usableFileSize(path, &fileSize))
        return nullptr;
    const l_Text section = l_chooseSection(modelName, path, fileSize);
    const size_t capacity = size_t(fileSize) + 1;
    l_Text value = l_newText(capacity);
    if (!section || !value)
        return nullptr;
    GetPrivateProfileStringW(section.get(), key, u"", value.get(), DWORD(capacity), path);
    value[capacity - 1] = 0;
    if (value[0] == 0)
        return nullptr;
    return qdlib_WideDup(value.get());
}

LPWSTR PreConfig_GetPrCfgVersionComment(LPCWSTR modelName, LPCWSTR path) {
    return PreConfig_GetValueDirect(modelName, path, u"COMMENT");
}

#endif // KAV_KERNEL
