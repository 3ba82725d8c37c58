// Profile (INI) files: sections in square brackets, "key=value" lines, ';' comments.
// The text is in the machine's ANSI code page unless a byte-order mark says otherwise.
// Whatever the bytes, the reader stays inside the file and the caller's buffer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "byte_order.h"
#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

// A profile larger than this is read only up to here.
constexpr size_t kMaxProfileBytes = 64u << 20;

// One line of a section. parse stores both parts trimmed and never keeps an empty key; quotes
// around a value stay in it until a lookup strips them.
struct Entry {
    std::u16string key;
    std::u16string value;
    // Tells "flag" from "flag=": the first is listed among the keys but has no value to look up,
    // the second has an empty one.
    bool hasValue; // the line had a '='
};

struct Section {
    std::u16string name;
    bool named; // false for lines before the first section header
    std::vector<Entry> entries;
};

// Sections stay in file order and headers with equal names are not merged; lookups take the first.
struct Profile {
    std::vector<Section> sections;
};

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

// Returns a view into the caller's text, so the result must not outlive that text.
std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The byte-order mark picks the encoding and is not part of the result: FF FE 41 00 decodes to "A"
// as little-endian UTF-16, FE FF 00 41 to the same as big-endian.
std::u16string decode(const std::vector<char>& bytes) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::u16string text;
    size_t n = bytes.size();
    uint16_t c = 0;
    if (n >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        text.reserve(n / 2);
        for (size_t i = 2; kav_get_u16le(data, i, &c); i += 2)
            text += char16_t(c);
    } else if (n >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        text.reserve(n / 2);
        for (size_t i = 2; kav_get_u16be(data, i, &c); i += 2)
            text += char16_t(c);
    } else if (n >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text = from_utf8(std::string_view(bytes.data() + 3, n - 3));
    } else if (n > 0) {
        // No code page makes more UTF-16 units than it has bytes.
        text.resize(n);
        // The casts to int hold because load_profile caps the bytes at 64 MiB.
        int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(n), text.data(), int(n));
        text.resize(count > 0 ? size_t(count) : 0);
        if (count <= 0) {
            // No conversion available: keep the bytes as Latin-1 rather than lose the file.
            text.resize(n);
            for (size_t i = 0; i < n; ++i)
                text[i] = char16_t(byte(i));
        }
    }
    // An embedded NUL would cut a returned string or end a list early.
    std::erase(text, u'\0');
    return text;
}

// Accepts any text: lines that make no sense are skipped, not reported. current points into the
// sections vector, which may move when it grows, so it is set again after every push_back.
void parse(std::u16string_view text, Profile& profile) {
    Section* current = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        // Either character ends a line. CR LF therefore yields an extra empty line between the
        // two, which the check below skips.
        size_t end = text.find_first_of(u"\r\n", i);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view line = trim(text.substr(i, end - i));
        i = end + 1;
        if (line.empty() || line[0] == u';')
            continue;
        // Text after the closing bracket is ignored, and without one the name runs to the end of
        // the line: "[ fonts ] x" and "[fonts" both give "fonts".
        if (line[0] == u'[') {
            size_t close = line.find(u']');
            std::u16string_view name =
                close == std::u16string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            profile.sections.push_back(Section{std::u16string(trim(name)), true, {}});
            current = &profile.sections.back();
            continue;
        }
        // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c". A ';' further
        // along a line belongs to the value, since comments are recognised by the first character
        // alone.
        size_t eq = line.find(u'=');
        Entry entry;
        entry.hasValue = eq != std::u16string_view::npos;
        entry.key = trim(entry.hasValue ? line.substr(0, eq) : line);
        if (entry.hasValue)
            entry.value = trim(line.substr(eq + 1));
        if (entry.key.empty())
            continue;
        // Lines ahead of any header go into an unnamed section, made when the first such line
        // turns up.
        if (!current) {
            profile.sections.push_back(Section{std::u16string(), false, {}});
            current = &profile.sections.back();
        }
        current->entries.push_back(std::move(entry));
    }
}

// Reads and parses a profile; false with the Windows error when it cannot be read.
bool load_profile(LPCWSTR fileName, Profile& profile, DWORD& error) {
    // A null file name stands for win.ini, which as a bare name then resolves to the Windows
    // directory.
    std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"win.ini");
    // A bare file name lives in the Windows directory.
    if (!name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos)
        name = u"C:\\Windows\\" + name;
    std::string host;
    if (!map_file_name(name.c_str(), host)) {
        error = GetLastError();
        return false;
    }
    bool existed = false;
    // open_file reports its failure through error, which the caller of load_profile receives with
    // the false result.
    std::unique_ptr<FileObject> file =
        open_file(host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0, error, existed);
    if (!file)
        return false;
    struct stat st;
    // The size is taken once, so text appended during the read is left out. If the file shrinks
    // meanwhile, read returns 0 early and the buffer is cut to what arrived.
    size_t expected = ::fstat(file->fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
    std::vector<char> bytes(std::min(expected, kMaxProfileBytes));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(file->fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    parse(decode(bytes), profile);
    return true;
}

// Names asked for lose surrounding blanks, as the names in the file do.
const Section* find_section(const Profile& profile, std::u16string_view name) {
    // The first section with the name wins; later duplicates are not searched. The pointer leads
    // into profile and is valid only while that stays alive and unchanged.
    name = trim(name);
    for (const Section& s : profile.sections)
        if (name_equals(s.name, name))
            return &s;
    return nullptr;
}

// A null section is accepted, so the result of find_section can be passed on unchecked.
const Entry* find_entry(const Section* section, std::u16string_view key) {
    key = trim(key);
    if (section)
        for (const Entry& e : section->entries)
            if (name_equals(e.key, key))
                return &e;
    return nullptr;
}

// One pair of matching quotes around a value goes.
std::u16string_view unquote(std::u16string_view v) {
    // The length check keeps a lone quote from being taken as both ends. "'a'" becomes a, while a
    // value with different quotes at its ends stays as it is.
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// A single string: cut to nSize-1 characters; the count copied without the NUL.
DWORD copy_string(std::u16string_view s, LPWSTR out, DWORD nSize, bool& cut) {
    // nSize must be at least 1, as nSize - 1 would wrap around at 0; the exported function refuses
    // 0 first. "hello" with nSize 4 gives "hel", returns 3 and sets cut; it needs 6 to fit whole.
    size_t n = std::min(s.size(), size_t(nSize - 1));
    cut = n < s.size();
    s.copy(out, n);
    out[n] = 0;
    return DWORD(n);
}

// A double-NUL list: when it does not fit, the last string is cut and followed by two
// NULs and the result is nSize-2.
DWORD copy_list(const std::vector<std::u16string>& items, LPWSTR out, DWORD nSize, bool& cut) {
    // The items "ab" and "c" make five characters with their NULs, and the closing NUL raises the
    // need to 6. With nSize 6 the result is 5. With nSize 5, three characters are copied, two NULs
    // follow and the result is 3.
    std::u16string all;
    for (const std::u16string& item : items) {
        all += item;
        all += u'\0';
    }
    cut = false;
    if (all.size() + 1 <= nSize) {
        all.copy(out, all.size());
        out[all.size()] = 0;
        // An empty list has no item to supply the first NUL of the closing pair, so both are
        // written when there is room.
        if (all.empty() && nSize >= 2)
            out[1] = 0;
        return DWORD(all.size());
    }
    cut = true;
    // A single character cannot hold the closing pair, and nSize - 2 below would wrap around.
    if (nSize < 2) {
        out[0] = 0;
        return 0;
    }
    all.copy(out, nSize - 2);
    out[nSize - 2] = 0;
    out[nSize - 1] = 0;
    return nSize - 2;
}

// Unlike trim, this keeps leading blanks of the default.
std::u16string trimmed_default(LPCWSTR lpDefault) {
    std::u16string_view d = wview(lpDefault);
    while (!d.empty() && is_blank(d.back()))
        d.remove_suffix(1);
    return std::u16string(d);
}

// Sets the last error on behalf of the string and list calls. Truncation outranks the rest: a cut
// default reports "more data", not "file not found".
DWORD finish(DWORD result, bool found, bool cut) {
    SetLastError(cut ? ERROR_MORE_DATA : found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return result;
}

// The value of a key with Windows' lookup rules; false when the key, its section or
// the file is missing.
bool lookup_value(LPCWSTR app, LPCWSTR key, LPCWSTR fileName, std::u16string& value) {
    Profile profile;
    DWORD error = 0;
    if (!load_profile(fileName, profile, error))
        return false;
    const Entry* e = find_entry(find_section(profile, wview(app)), wview(key));
    // A key written without '=' counts as missing here, as it does in GetPrivateProfileStringW.
    if (!e || !e->hasValue)
        return false;
    value = unquote(e->value);
    return true;
}

} // namespace

// The null arguments choose the mode: no section name lists the sections, no key lists the
// section's keys, and with both given the value is looked up. What finds nothing ends at the
// default.
KAVPLAT_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                  LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Profile profile;
    DWORD error = 0;
    // A failed load is not an early exit: the profile is then empty and the paths below produce an
    // empty list or the default.
    bool loaded = load_profile(lpFileName, profile, error);
    bool cut = false;

    if (!lpAppName) {
        std::vector<std::u16string> names;
        for (const Section& s : profile.sections)
            if (s.named && !s.name.empty())
                names.push_back(s.name);
        DWORD n = copy_list(names, lpReturnedString, nSize, cut);
        return finish(n, loaded, cut);
    }
    const Section* section = find_section(profile, lpAppName);
    // With a null key, a section that is absent or has no entries falls through to the default
    // instead of returning an empty list.
    if (!lpKeyName && section && !section->entries.empty()) {
        std::vector<std::u16string> keys;
        for (const Entry& e : section->entries)
            keys.push_back(e.key);
        DWORD n = copy_list(keys, lpReturnedString, nSize, cut);
        return finish(n, true, cut);
    }
    if (lpKeyName) {
        const Entry* e = find_entry(section, lpKeyName);
        if (e && e->hasValue) {
            DWORD n = copy_string(unquote(e->value), lpReturnedString, nSize, cut);
            return finish(n, true, cut);
        }
    }
    // Text is returned here, yet the last error says "file not found", which lets a caller tell
    // the default from a stored value.
    DWORD n = copy_string(trimmed_default(lpDefault), lpReturnedString, nSize, cut);
    return finish(n, false, cut);
}

// Reads as far as the digits go: "12abc" gives 12, "0x1F" gives 31 and "abc" gives 0. nDefault is
// for a missing or empty value, not for text that is no number.
KAVPLAT_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                              LPCWSTR lpFileName) {
    std::u16string value;
    if (!lpAppName || !lpKeyName || !lookup_value(lpAppName, lpKeyName, lpFileName, value)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return UINT(nDefault);
    }
    // Trimmed once more because removing the quotes can expose blanks, as in "' 5 '".
    std::u16string_view v = trim(value);
    if (v.empty())
        return UINT(nDefault);
    bool negative = false;
    if (v[0] == u'-' || v[0] == u'+') {
        negative = v[0] == u'-';
        v.remove_prefix(1);
    }
    // The prefixes of the system's string-to-number reading: 0x, 0o, 0b.
    unsigned base = 10;
    if (v.size() >= 2 && v[0] == u'0') {
        // Setting bit 0x20 folds the letter to lower case, so 0X works like 0x. A plain leading
        // zero does not mean octal: "010" reads as 10.
        char16_t p = char16_t(v[1] | 0x20);
        base = p == u'x' ? 16 : p == u'o' ? 8 : p == u'b' ? 2 : 10;
        if (base != 10)
            v.remove_prefix(2);
    }
    UINT result = 0;
    for (char16_t c : v) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // The digits accepted depend on the base: "0b12" stops at the 2 and gives 1.
        if (digit >= base)
            break;
        // Unsigned arithmetic keeps the low 32 bits, so 4294967297 gives 1.
        result = result * base + digit; // wraps like the system's reader
    }
    SetLastError(ERROR_SUCCESS);
    // A negative value reads as zero.
    return negative && result != 0 ? 0 : result;
}

// Returns the section's entries as a list of "key=value" strings. Values keep their quotes here,
// unlike in a lookup of a single key.
KAVPLAT_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                   LPCWSTR lpFileName) {
    if (!lpReturnedString || nSize == 0 || !lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // The buffer is emptied when there is one, so a caller who ignores the error still reads
        // an empty string.
        if (lpReturnedString && nSize)
            lpReturnedString[0] = 0;
        return 0;
    }
    Profile profile;
    DWORD error = 0;
    bool loaded = load_profile(lpFileName, profile, error);
    const Section* section = find_section(profile, lpAppName);
    std::vector<std::u16string> lines;
    if (section)
        for (const Entry& e : section->entries)
            lines.push_back(e.hasValue ? e.key + u"=" + e.value : e.key);
    bool cut = false;
    // There is no default here: a missing file or section gives an empty list and "file not
    // found", while an existing section without entries succeeds.
    DWORD n = copy_list(lines, lpReturnedString, nSize, cut);
    return finish(n, loaded && section, cut);
}

KAVPLAT_API DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize,
                                                        LPCWSTR lpFileName) {
    // A null section name selects the listing of sections, which returns before the key and the
    // default are looked at.
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

namespace {

// The profile as text: each section's header and its lines, CR LF ended.
std::u16string format_profile(const Profile& profile) {
    // Spacing comes out normalised: "key = v" in the file was trimmed by parse and is written as
    // "key=v". Quotes survive because parse leaves them in the value.
    std::u16string text;
    for (const Section& s : profile.sections) {
        if (s.named)
            text += u"[" + s.name + u"]\r\n";
        for (const Entry& e : s.entries)
            text += e.hasValue ? e.key + u"=" + e.value + u"\r\n" : e.key + u"\r\n";
    }
    return text;
}

} // namespace

// Changes the parsed profile in memory and then writes the whole text anew. A null key removes the
// section, a null string removes the key, otherwise the value is set. A null file name is refused,
// whereas the reading calls take it as win.ini.
KAVPLAT_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                   LPCWSTR lpFileName) {
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host;
    if (!map_file_name(lpFileName, host))
        return FALSE;
    Profile profile;
    DWORD error = 0;
    load_profile(lpFileName, profile, error); // a missing file is an empty profile
    const std::u16string app(trim(wview(lpAppName)));
    // The test for named keeps an empty section name from matching the lines before the first
    // header.
    auto section = std::find_if(profile.sections.begin(), profile.sections.end(),
                                [&](const Section& s) { return s.named && name_equals(s.name, app); });
    if (!lpKeyName) {
        if (section != profile.sections.end())
            profile.sections.erase(section);
    } else {
        const std::u16string key(trim(wview(lpKeyName)));
        // A section is created only when there is a value to store, so removing a key from an
        // absent section adds no empty header. push_back invalidates the old iterator, hence the
        // new one.
        if (section == profile.sections.end() && lpString) {
            profile.sections.push_back(Section{app, true, {}});
            section = profile.sections.end() - 1;
        }
        if (section != profile.sections.end()) {
            // The first entry with the key is changed or removed, the same one find_entry would
            // return, so a value set here is what the next lookup sees even among duplicates.
            auto entry = std::find_if(section->entries.begin(), section->entries.end(),
                                      [&](const Entry& e) { return name_equals(e.key, key); });
            if (!lpString) {
                if (entry != section->entries.end())
                    section->entries.erase(entry);
            } else if (entry != section->entries.end()) {
                entry->value = lpString;
                entry->hasValue = true;
            } else {
                section->entries.push_back(Entry{key, lpString, true});
            }
        }
    }
    const std::u16string text = format_profile(profile);
    std::string bytes;
    // Removing the last section leaves no text. The conversion is then skipped, as a result of
    // zero would look like a failure, and the file is written empty.
    if (!text.empty()) {
        // The first call measures and the second fills the buffer; characters missing from the
        // code page become '?'. Both run before the file is opened with CREATE_ALWAYS, so a failed
        // conversion leaves the old contents alone.
        const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, "?", nullptr);
        if (n <= 0)
            return FALSE;
        bytes.resize(size_t(n));
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), n, "?", nullptr);
    }
    bool existed = false;
    std::unique_ptr<FileObject> file =
        open_file(host, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, error, existed);
    if (!file) {
        SetLastError(error);
        return FALSE;
    }
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
    // repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(file->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += size_t(n);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
