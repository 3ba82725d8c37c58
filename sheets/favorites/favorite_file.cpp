// The favorites file: one favorite of the user as a profile-string text file (sections
// in brackets, "key=value" lines), written against favorite 1 and read back onto it, on
// this or another computer for the same model (docs/favorites-file.md).
//
// A file comes from a user: every section, key and value is checked against its limits
// and only the settings the writer writes are taken; password settings are neither
// written nor read.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/color_profile_check.h"
#include "common/whole_file.h"
#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "favorites/favorites_local.h"
#include "framework/ui_page_tables.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "settings/default_settings.h"
#include "settings/external_setting_ids.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/typed_values.h"
#include "winapi/files.h"
#include "winapi/system.h"

int local_CheckCommentString(LPCWSTR text);

namespace {

constexpr WCHAR kHeader[] = u"Header";
constexpr WCHAR kComment[] = u"Sel Comment";
constexpr WCHAR kMargins[] = u"Paper Margin";
constexpr WCHAR kData[] = u"Data";
constexpr WORD kDeviceName = 1;
constexpr WORD kStructVersion = 257;
constexpr WORD kDriverVersion = 258;
constexpr WORD kModelName = 259;
constexpr WORD kStampName = 297;
constexpr WORD kMarginsPerPaper = 387;
constexpr WORD kOrientation = 7;
constexpr WORD kFormDirectory = 1829;
constexpr WORD kMonitorProfile = 1832;
constexpr WORD kImageProfile = 1833;
constexpr DWORD kListChars = 2048;  // section names and the margin section
constexpr DWORD kValueChars = 63;   // a number's text
constexpr DWORD kMaxMargin = 10000; // 1 m in 0.1 mm: no paper has a larger margin
constexpr DWORD kCommentLimit = UI_FAVORITE_COMMENT_BYTES + 1;

// Settings the file never holds: the device name, the record's own bookkeeping, the
// favorite selection, the margins (they travel in "Paper Margin") and the passwords.
constexpr WORD kNotWritten[] = {1,    6,    260,  261,  374, 439,  442,  1824,
                                1825, 1826, 1827, 1828, 436, 5130, 1858, 5159};

bool l_notWritten(WORD id) {
    for (WORD n : kNotWritten)
        if (n == id)
            return true;
    return false;
}

std::u16string l_decimal(long long value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

BOOL l_put(LPCWSTR section, LPCWSTR key, const std::u16string& value, LPCWSTR path) {
    return WritePrivateProfileStringW(section, key, value.c_str(), path);
}

// A number's text: an optional sign and 1 to 10 digits, in range.
bool l_number(const std::u16string& text, long long low, long long high, long long* out) {
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        narrow.push_back(char(c));
    }
    DWORD value = 0;
    if (narrow.empty() || uiComAtoDW(narrow.c_str(), &value) != 1)
        return false;
    const long long v = narrow[0] == '-' ? (long long)(LONG(value)) : (long long)value;
    if (v < low || v > high)
        return false;
    *out = v;
    return true;
}

std::u16string l_get(LPCWSTR section, LPCWSTR key, DWORD chars, LPCWSTR path, bool* present = nullptr) {
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    const WCHAR missing[] = u"\x01";
    GetPrivateProfileStringW(section, key, missing, text.data(), chars + 1, path);
    const bool there = !(text[0] == 1 && text[1] == 0);
    if (present != nullptr)
        *present = there;
    return there ? std::u16string(text.data()) : std::u16string();
}

// TRUE when the key holds a number of the range.
BOOL local_CheckUserSelFileValue(LPCWSTR section, LPCWSTR key, LPCWSTR path, long long low, long long high,
                                 long long* out) {
    bool present = false;
    const std::u16string text = l_get(section, key, kValueChars, path, &present);
    return present && l_number(text, low, high, out) ? TRUE : FALSE;
}

// "Size", "String1".. and "Num" of a string. TRUE when all were written.
BOOL local_saveUserSelFileString(LPCWSTR section, LPCWSTR text, LPCWSTR path) {
    const std::u16string s = text != nullptr ? text : u"";
    if (!l_put(section, u"Size", l_decimal((long long)uiFav_AnsiBytes(s.c_str()) + 1), path))
        return FALSE;
    int n = 0;
    size_t from = 0;
    for (;;) {
        const size_t pair = s.find(u"\r\n", from);
        const std::u16string part =
            s.substr(from, pair == std::u16string::npos ? std::u16string::npos : pair - from);
        const std::u16string key = u"String" + l_decimal(++n);
        if (!l_put(section, key.c_str(), part, path))
            return FALSE;
        if (pair == std::u16string::npos)
            break;
        from = pair + 2;
    }
    return l_put(section, u"Num", l_decimal(n), path);
}

// The string of a section, its lines joined by CR LF. "Size" bounds it: at most
// maxBytes bytes (the size counts its terminator), and the lines must fit in it. NULL when
// the section does not give such a string.
LPWSTR local_CheckUserSelFileString(LPCWSTR section, LPCWSTR path, DWORD maxBytes) {
    long long size = 0, num = 0;
    if (!local_CheckUserSelFileValue(section, u"Size", path, 1, maxBytes, &size) ||
        !local_CheckUserSelFileValue(section, u"Num", path, 1, size / 2 + 1, &num))
        return nullptr;
    // A wide character takes at least one byte of the ANSI code page.
    const size_t capacity = size_t(size) + 3;
    std::u16string joined;
    for (long long n = 1; n <= num; ++n) {
        const std::u16string key = u"String" + l_decimal(n);
        bool present = false;
        const std::u16string line = l_get(section, key.c_str(), DWORD(capacity), path, &present);
        if (!present)
            return nullptr;
        if (n > 1)
            joined += u"\r\n";
        joined += line;
        if (joined.size() + 1 > capacity)
            return nullptr;
    }
    // Every line is there and together they make the size: a line missing, or lines of
    // other numbers, make a string that is not the one written.
    if (uiFav_AnsiBytes(joined.c_str()) + 1 != DWORD(size))
        return nullptr;
    return qdlib_WideDup(joined.c_str());
}

// "Data" of a number setting. TRUE when written; FALSE for a string or another type.
BOOL local_saveUserSelFileValue(LPCWSTR section, WORD type, DDMSLOT value, LPCWSTR path) {
    if (ddm_NumberSize(type) == 0)
        return FALSE;
    WCHAR text[24] = {};
    if (cdmDmConvertStr(type, &value, text, 24) == nullptr)
        return FALSE;
    return l_put(section, kData, text, path);
}

// The range of a number of the type as its text is written.
void l_range(WORD type, long long* low, long long* high) {
    switch (type) {
        case DDM_TYPE_SHORT:
            *low = -32768, *high = 32767;
            break;
        case DDM_TYPE_WORD:
            *low = 0, *high = 65535;
            break;
        case DDM_TYPE_BYTE:
            *low = 0, *high = 255;
            break;
        default: // 32-bit values are written signed
            *low = -2147483648LL, *high = 2147483647LL;
            break;
    }
}

struct RecordFree {
    void operator()(TVKDEVMODE* r) const { dmDeleteTVKDEVMODE(r); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

bool l_getString(WORD id, TVKDEVMODE* record, std::u16string* out) {
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, record, nullptr, &type, &size, &slot) != DDM_OK || type != DDM_TYPE_STRING ||
        slot == 0)
        return false;
    *out = reinterpret_cast<LPCWSTR>(slot);
    return true;
}

bool l_setString(WORD id, TVKDEVMODE* record, const std::u16string& text) {
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
    return ddm_SetValue(id, record, nullptr, DDM_TYPE_STRING, DWORD(text.size() + 1) * sizeof(WCHAR),
                        &slot) == DDM_OK;
}

// Loads favorite 1 into a new record; NULL when it cannot be read.
RecordPtr l_loadBase(HANDLE printer, Finfo* ddd, TVKDEVMODE* current) {
    RecordPtr base(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (base == nullptr ||
        !LoadCurrentUserUserSel(printer, ddd, current, nullptr, UI_FAVORITE_BASE, base.get(), nullptr, 0,
                                nullptr, 0, nullptr, WORD(uiFav_GetMaximum(ddd))))
        return nullptr;
    return base;
}

// Whether the setting is one the file carries: a setting of the settings record (not of
// the printer data), no font record, not one of kNotWritten.
bool l_fileSetting(WORD id, WORD type) {
    if (id == 0 || type == DDM_TYPE_LOGFONT || type == DDM_TYPE_INVALID || l_notWritten(id))
        return false;
    const DDMFieldRange* range = ddm_FindFieldRange(id);
    return range != nullptr && range->area != DDM_AREA_PRINTERDATA &&
           ddm_FindFieldEntry(range, id) != nullptr;
}

// Writes the setting sections. false at the first failure.
bool l_writeSettings(TVKDEVMODE* record, TVKDEVMODE* base, LPCWSTR path) {
    std::u16string stamp;
    const bool hasStamp = l_getString(kStampName, record, &stamp) && !stamp.empty();
    for (WORD table = 0;; ++table) {
        WORD area = 0;
        if (dmGetDevmodeTableKind(table, &area) != 1)
            break;
        if (area == DDM_AREA_PRINTERDATA)
            continue;
        for (WORD entry = 0;; ++entry) {
            const WORD id = dmGetDevmodeDdmID(table, entry);
            if (id == 0)
                break;
            WORD type = 0;
            DWORD size = DDM_SIZE_OF_TYPE;
            DDMSLOT value = 0;
            if (ddm_GetValue(id, record, nullptr, &type, &size, &value) != DDM_OK)
                return false;
            if (!l_fileSetting(id, type) || (ddm_IsStampDdmId(id) && !hasStamp))
                continue;
            WORD baseType = 0;
            DWORD baseSize = DDM_SIZE_OF_TYPE;
            DDMSLOT baseValue = 0;
            if (ddm_GetValue(id, base, nullptr, &baseType, &baseSize, &baseValue) != DDM_OK)
                return false;
            const bool isString = type == DDM_TYPE_STRING;
            const int order = isString ? cdmCompare(type, reinterpret_cast<LPCVOID>(value),
                                                    reinterpret_cast<LPCVOID>(baseValue))
                                       : cdmCompare(type, &value, &baseValue);
            if (order == 2)
                return false;
            if (order == 0)
                continue;
            WORD external = 0;
            if (!qdLib_ConvertFuncIDtoDmaID(id, &external))
                return false;
            const std::u16string section = l_decimal(external);
            const BOOL written =
                isString
                    ? local_saveUserSelFileString(section.c_str(), reinterpret_cast<LPCWSTR>(value), path)
                    : local_saveUserSelFileValue(section.c_str(), type, value, path);
            if (!written)
                return false;
        }
    }
    return true;
}

bool l_writeMargins(HANDLE printer, Finfo* ddd, TVKDEVMODE* record, WORD number, LPCWSTR path) {
    DWORD perPaper = 0, orientation = 0;
    if (!ddm_GetNumber(kMarginsPerPaper, record, nullptr, &perPaper))
        return false;
    if (perPaper != 1)
        return true;
    if (!ddm_GetNumber(kOrientation, record, nullptr, &orientation))
        return false;
    HKEY key = nullptr;
    if (!OpenCurrentUserUserSelPpMgn(printer, ddd, &key, number))
        return false;
    bool ok = true;
    // Values in the order the registry enumerates them; "Num" is not a paper.
    for (DWORD index = 0;; ++index) {
        WCHAR name[CU_PPMGN_NAME_LENGTH] = {};
        DWORD margins[4] = {};
        DWORD nameChars = CU_PPMGN_NAME_LENGTH;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameChars, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (type != REG_BINARY)
            continue;
        if (!GetCurrentUserUserSelPpMgnbyPaperID(printer, key, name, WORD(orientation), margins)) {
            ok = false;
            break;
        }
        const std::u16string value = u"L" + l_decimal(LONG(margins[0])) + u",R" +
                                     l_decimal(LONG(margins[1])) + u",T" + l_decimal(LONG(margins[2])) +
                                     u",B" + l_decimal(LONG(margins[3]));
        if (!l_put(kMargins, name, value, path)) {
            ok = false;
            break;
        }
    }
    RegCloseKey(key);
    return ok;
}

bool l_existsFile(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A path setting read from a file names something that is there: the form folder, a
// colour profile that passes the header test. An empty path names nothing.
bool l_pathAccepted(WORD id, const std::u16string& value) {
    if (value.empty())
        return true;
    if (id == kFormDirectory)
        return uiComExistDir(value.c_str()) == TRUE;
    if (id == kMonitorProfile || id == kImageProfile)
        return l_existsFile(value.c_str()) && cil_Check_ICC_ProfW(value.c_str()) == CIL_ICC_OK;
    return true;
}

// One margin value after its letter, up to the next "," or the end.
BOOL local_CheckFilePaperMarginValue(const std::u16string& text, WCHAR letter, bool last, DWORD* out,
                                     size_t* at) {
    if (*at >= text.size() || text[*at] != letter)
        return FALSE;
    const size_t start = *at + 1;
    size_t end = text.find(u',', start);
    if (last ? end != std::u16string::npos : end == std::u16string::npos)
        return FALSE;
    if (end == std::u16string::npos)
        end = text.size();
    long long value = 0;
    if (!l_number(text.substr(start, end - start), 0, kMaxMargin, &value))
        return FALSE;
    *out = DWORD(value);
    *at = end + 1;
    return TRUE;
}

// Reads the margin lines and stores them for the favorite. -1 refused, else the lines.
int l_readMargins(HANDLE printer, Finfo* ddd, WORD number, WORD orientation, LPCWSTR path) {
    std::vector<WCHAR> text(kListChars, 0);
    const DWORD got = GetPrivateProfileSectionW(kMargins, text.data(), kListChars, path);
    if (got == 0)
        return 0;
    if (got >= kListChars - 2)
        return -1; // more than the section can hold: not a file of ours
    int lines = 0;
    for (const WCHAR* line = text.data(); *line != 0; line += std::char_traits<char16_t>::length(line) + 1) {
        const std::u16string s = line;
        const size_t equal = s.find(u'=');
        if (equal == std::u16string::npos)
            return -1;
        const std::u16string key = s.substr(0, equal);
        const std::u16string value = s.substr(equal + 1);
        long long paper = 0;
        if (!l_number(key, 0, 65535, &paper))
            return -1;
        DWORD margins[4] = {};
        size_t at = 0;
        if (!local_CheckFilePaperMarginValue(value, u'L', false, &margins[0], &at) ||
            !local_CheckFilePaperMarginValue(value, u'R', false, &margins[1], &at) ||
            !local_CheckFilePaperMarginValue(value, u'T', false, &margins[2], &at) ||
            !local_CheckFilePaperMarginValue(value, u'B', true, &margins[3], &at))
            return -1;
        const std::u16string name = l_decimal(paper);
        if (!SaveCurrentUserUserSelPpMgnbyPaperID(printer, ddd, number, orientation, name.c_str(), margins))
            return -1;
        ++lines;
    }
    if (lines > 0 && !SaveCurrentUserUserSelPpMgnNum(printer, ddd, number, DWORD(lines)))
        return -1;
    return lines;
}

bool l_sameSection(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= u'a' && x <= u'z')
            x = WCHAR(x - 32);
        if (y >= u'a' && y <= u'z')
            y = WCHAR(y - 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

// Reads the setting sections into the record. nullptr when all were taken, else what is
// wrong.
LPCSTR l_readSettings(TVKDEVMODE* record, TVKDEVMODE* current, WORD fileVersion, LPCWSTR path) {
    std::vector<WCHAR> names(kListChars, 0);
    const DWORD got = GetPrivateProfileSectionNamesW(names.data(), kListChars, path);
    if (got >= kListChars - 2)
        return "more sections than a favorite has";
    for (const WCHAR* name = names.data(); *name != 0; name += std::char_traits<char16_t>::length(name) + 1) {
        if (l_sameSection(name, kHeader) || l_sameSection(name, kComment))
            continue;
        if (l_sameSection(name, kMargins))
            break; // sections after the margins are not read
        long long external = 0;
        WORD id = 0;
        if (!l_number(name, 0, 65535, &external) ||
            !qdLib_ConvertDmaIDtoFuncID(WORD(external), &id, fileVersion))
            return "a section that names no setting";
        WORD type = 0;
        DWORD size = DDM_SIZE_OF_TYPE;
        DDMSLOT slot = 0;
        if (ddm_GetValue(id, current, nullptr, &type, &size, &slot) != DDM_OK)
            return "a setting this printer does not have";
        // Passwords were written by older drivers as asterisks: they are left out.
        if (id == 436 || id == 5130 || id == 1858 || id == 5159)
            continue;
        if (!l_fileSetting(id, type))
            return "a setting a favorites file does not hold";
        if (type == DDM_TYPE_STRING) {
            const DDMFieldEntry* field = ddm_FindFieldEntry(ddm_FindFieldRange(id), id);
            const DWORD maxBytes = field != nullptr && field->maxSize > 0 ? field->maxSize : 2;
            LPWSTR text = local_CheckUserSelFileString(name, path, maxBytes);
            if (text == nullptr)
                return "a text setting that does not read";
            const std::u16string value = text;
            qdlib_MemFree(text);
            if (!l_pathAccepted(id, value))
                return "a folder or colour profile that is not there";
            if (!l_setString(id, record, value))
                return "a text setting too long for its field";
            continue;
        }
        long long low = 0, high = 0, value = 0;
        l_range(type, &low, &high);
        if (!local_CheckUserSelFileValue(name, kData, path, low, high, &value))
            return "a number setting that does not read";
        if (!ddm_SetNumber(id, record, nullptr, DWORD(value)))
            return "a value that cannot be set";
    }
    return nullptr;
}

// "DDDVersion": the description file's version ((major x 256 + minor) x 65536 + build) as
// a signed decimal; left out, and no failure, when its file information cannot be read.
bool l_putDddVersion(Finfo* ddd, LPCWSTR path) {
    FileInfo* info = nullptr;
    if (ddd->mainContext == nullptr || ddd_GetFileInfo(ddd->mainContext, &info) != DDD_OK || info == nullptr)
        return true;
    const DWORD version = (DWORD(info->major) * 256 + info->minor) * 65536 + info->build;
    DFREE_FreeFileInfo(info);
    const std::string text = std::to_string(int32_t(version));
    return l_put(kHeader, u"DDDVersion", std::u16string(text.begin(), text.end()), path);
}

} // namespace

int uiFav_WriteFile(HANDLE printer, Finfo* ddd, TVKDEVMODE* current, const TVKDEVMODE* favorite, WORD number,
                    LPCWSTR name, LPCWSTR comment, LPCWSTR target) {
    if (ddd == nullptr || favorite == nullptr || target == nullptr)
        return 0;
    RecordPtr base = l_loadBase(printer, ddd, current);
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    if (base == nullptr || record == nullptr)
        return 0;
    // The file is written whole beside the target and then put in its place: a reader
    // or another writer of the same file never meets a part of it.
    WCHAR path[MAX_PATH];
    if (!qdlib_WholeFileBegin(target, path))
        return 0;
    dmCopyTVKDEVMODE(record.get(), favorite, TVKDEVMODE_KIND_FULL);
    std::u16string model;
    DWORD driverVersion = 0, structVersion = 0;
    bool ok = l_getString(kModelName, record.get(), &model) &&
              ddm_GetNumber(kDriverVersion, record.get(), nullptr, &driverVersion) &&
              ddm_GetNumber(kStructVersion, record.get(), nullptr, &structVersion) &&
              l_put(kHeader, u"Model Name", model, path) &&
              l_put(kHeader, u"DRVVersion", l_decimal(WORD(driverVersion)), path) &&
              l_put(kHeader, u"DDMVersion", l_decimal(WORD(structVersion)), path) &&
              l_putDddVersion(ddd, path) && l_put(kHeader, u"FavoriteFileVersion", u"100", path) &&
              l_put(kHeader, u"Lang", l_decimal(GetUserDefaultLangID()), path) &&
              l_put(kHeader, u"Sel Name", name != nullptr ? name : u"", path) &&
              local_saveUserSelFileString(kComment, comment, path) &&
              l_writeSettings(record.get(), base.get(), path) &&
              l_writeMargins(printer, ddd, record.get(), number, path);
    // Half a file is no favorite: the writer's own file goes, the target stays.
    if (!ok) {
        qdlib_WholeFileDrop(path);
        return 0;
    }
    return qdlib_WholeFileCommit(path, target) ? 1 : 0;
}

int local_saveUserSelFile(HWND dialog, Finfo* ddd, WORD number, LPCWSTR path) {
    uiData* data = uiGetUiData(dialog);
    uiUserSelWorkArea* area = uiGetUserSelWorkAreabyHDlg(dialog);
    TVKDEVMODE* current = nullptr;
    PrinterData* printerData = nullptr;
    if (data == nullptr || area == nullptr || area->editRecord == nullptr ||
        !uiGetDdmPrtDataByHDlg(dialog, &current, &printerData))
        return 0;
    const std::u16string name = uiFav_WindowText(dialog, UI_UED_NAME, UI_FAVORITE_NAME - 1);
    const std::u16string comment = uiFav_WindowText(dialog, UI_UED_COMMENT, UI_FAVORITE_COMMENT - 1);
    return uiFav_WriteFile(data->printer, ddd, current, area->editRecord, number, name.c_str(),
                           comment.c_str(), path);
}

namespace {

// Whether the file holds a NUL character (a zero byte, or a zero unit of a UTF-16 file):
// the profile reader passes over them, so that "Four\0up" would read as "Fourup".
bool l_holdsNul(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false; // the profile reader finds no file either
    std::vector<BYTE> bytes(65536);
    bool wide = false, first = true, nul = false;
    ULONGLONG at = 0;
    DWORD got = 0;
    while (!nul && ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got > 0) {
        if (first && got >= 2 &&
            ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
            wide = true;
        first = false;
        for (DWORD i = 0; i < got && !nul; ++i, ++at)
            // In a UTF-16 file a NUL is a unit of two zero bytes (the chunk size is even).
            nul = wide ? (at % 2 == 1 && i > 0 && bytes[i] == 0 && bytes[i - 1] == 0) : bytes[i] == 0;
    }
    CloseHandle(file);
    return nul;
}

} // namespace

int uiFav_ReadFile(HANDLE printer, Finfo* ddd, TVKDEVMODE* current, LPCWSTR path, WORD number,
                   TVKDEVMODE* record, uiFavFileRead* out, LPCSTR* why) {
    static const char* kNoWhy = "";
    LPCSTR dummy = kNoWhy;
    if (why == nullptr)
        why = &dummy;
    *why = "missing arguments";
    if (ddd == nullptr || current == nullptr || path == nullptr || record == nullptr || out == nullptr)
        return 0;
    *out = uiFavFileRead{};
    if (number != 0)
        DeleteCurrentUserUserSelPpMgn(printer, ddd, number);

    *why = "the file holds a NUL character";
    if (l_holdsNul(path))
        return 0;
    bool present = false;
    const std::u16string model = l_get(kHeader, u"Model Name", 31, path, &present);
    std::u16string ours;
    *why = "the file is for another printer model";
    if (!present || !l_getString(kModelName, current, &ours) || model != ours)
        return 0;
    long long driverVersion = 0, structVersion = 0;
    *why = "the file's versions do not read";
    if (!local_CheckUserSelFileValue(kHeader, u"DRVVersion", path, 0, 65535, &driverVersion) ||
        !local_CheckUserSelFileValue(kHeader, u"DDMVersion", path, 0, 65535, &structVersion))
        return 0;
    std::u16string name = l_get(kHeader, u"Sel Name", UI_FAV_FILE_NAME_CHARS - 1, path);
    std::vector<WCHAR> cut(name.begin(), name.end());
    cut.push_back(0);
    uiCom_CutString(UI_FAVORITE_NAME_BYTES, cut.data());
    name = cut.data();
    *why = "the favorite has no name, or one with characters a name cannot have";
    if (uiIsStr(name.c_str(), kFavNameSets, kFavTwoByteSets, nullptr, nullptr, UI_FAV_NOT_EMPTY, 0) != 1)
        return 0;
    LPWSTR comment = local_CheckUserSelFileString(kComment, path, kCommentLimit);
    *why = "the comment does not read";
    if (comment == nullptr || local_CheckCommentString(comment) != 1) {
        qdlib_MemFree(comment);
        return 0;
    }

    RecordPtr base = l_loadBase(printer, ddd, current);
    std::u16string device;
    *why = "favorite 1 cannot be read";
    if (base == nullptr || !l_getString(kDeviceName, current, &device)) {
        qdlib_MemFree(comment);
        return 0;
    }
    dmCopyTVKDEVMODE(record, base.get(), TVKDEVMODE_KIND_FULL);
    l_setString(kDeviceName, record, device);
    if (LPCSTR wrong = l_readSettings(record, current, WORD(structVersion), path)) {
        *why = wrong;
        qdlib_MemFree(comment);
        return 0;
    }
    // The settings went into a record of the current layout (their numbers were mapped by
    // the file's version): the record keeps its own versions, or loading it would take it
    // for one of the file's layout and bring it up to date a second time.

    uiFav_CopyText(out->name, UI_FAV_FILE_NAME_CHARS, name.c_str());
    out->comment = comment;
    if (number == 0)
        return 1;
    const DWORD flag = CU_FAVORITE_USER;
    DWORD orientation = 0;
    *why = "the favorite cannot be stored";
    if (!SaveCurrentUserUserSel(printer, ddd, number, record, name.c_str(), comment, &flag) ||
        !ddm_GetNumber(kOrientation, record, nullptr, &orientation))
        return 0;
    const int lines = l_readMargins(printer, ddd, number, WORD(orientation), path);
    *why = "a paper margin line does not read";
    if (lines < 0)
        return 0;
    out->margins = DWORD(lines);
    *why = nullptr;
    return 1;
}

BOOL uiDspUed_CheckFile(uiMsgInfo* info, LPCWSTR path, WORD, WORD) {
    if (info == nullptr || path == nullptr)
        return FALSE;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return FALSE;
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    uiFavFileRead read{};
    LPCSTR why = nullptr;
    const WORD number = local_GetNoUseUserSelIndex(dialog);
    const int accepted =
        number != 0 && record != nullptr &&
        uiFav_ReadFile(data->printer, data->ddd, info->devmode, path, number, record.get(), &read, &why);
    if (!accepted) {
        qdlib_MemFree(read.comment);
        uiFav_Message(dialog, MB_OK | MB_ICONEXCLAMATION, kFavFileRefused, path);
        return FALSE;
    }
    // The whole-record check: a conflict is shown and the corrected record kept.
    WORD unit[2] = {0, 0};
    uiCom_GetPaperSizeUnit(data, unit);
    uiAllConstCheckTexts* texts = nullptr;
    if (uiComAllConstCheckCreate(uiGetDlgHInst(dialog), data->printer, data->ddd, record.get(), nullptr,
                                 info->printerData, FALSE, UI_ALLCONST_CHECK_DEVMODE, FALSE, 711, unit,
                                 &texts) &&
        texts != nullptr && texts->first != nullptr) {
        if (uiFav_Message(dialog, MB_OK | MB_ICONEXCLAMATION, kFavFileConflict,
                          uiFav_LoadString(dialog, kFavWord, 128), read.name, texts->first) == IDOK)
            SaveCurrentUserUserSel(data->printer, data->ddd, number, record.get(), nullptr, nullptr, nullptr);
    }
    uiComAllConstCheckDestroy(&texts);
    const int appended = uiUed_AppendLine(dialog, read.name, read.comment, number);
    qdlib_MemFree(read.comment);
    return appended ? TRUE : FALSE;
}
