// Windows paths to host paths below the machine root and back. Names are matched
// without case against what exists on the host; what does not exist is kept as given.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "files/files_internal.h"

namespace kavplat {
namespace files {
namespace {

struct ParsedPath {
    char16_t drive = u'C';
    // A share \\server\share: its two names; the drive is then not used.
    std::u16string server, share;
    std::vector<std::u16string> components;
};

// The folder of the machine root that holds the network's shares:
// \\server\share\rest is <root>/UNC/<server>/<share>/rest.
constexpr char16_t kShareFolder[] = u"UNC";

// Splits "\\server\share\rest" (separators already backslashes) into the two names and
// the rest from its separator on; false for anything else, a device path "\\.\x" too.
bool parse_share(std::u16string_view p, ParsedPath& out, std::u16string_view& rest) {
    const size_t serverEnd = p.find(u'\\', 2);
    if (serverEnd == std::u16string_view::npos)
        return false;
    const std::u16string_view server = p.substr(2, serverEnd - 2);
    size_t shareEnd = p.find(u'\\', serverEnd + 1);
    if (shareEnd == std::u16string_view::npos)
        shareEnd = p.size();
    const std::u16string_view share = p.substr(serverEnd + 1, shareEnd - serverEnd - 1);
    if (server.empty() || share.empty() || server == u"." || server == u"?" || server == u".." ||
        share == u"." || share == u"..")
        return false;
    out.server = server;
    out.share = share;
    rest = p.substr(shareEnd);
    return true;
}

bool starts_with_nocase(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && name_equals(s.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Length of a "\\?\" or "\??\" prefix (separators of either kind), 0 when absent.
size_t literal_prefix_length(std::u16string_view p) {
    if (p.size() >= 4 && is_separator(p[0]) && is_separator(p[3]) && p[2] == u'?' &&
        (is_separator(p[1]) || p[1] == u'?'))
        return 4;
    return 0;
}

bool parse_windows_path(std::u16string_view in, ParsedPath& out) {
    if (in.find(u'\0') != std::u16string_view::npos)
        return false;
    std::u16string p(in);
    for (char16_t& c : p)
        if (c == u'/')
            c = u'\\';

    bool literal = false;
    std::u16string_view rest;
    bool relative = false;
    out.server.clear();
    out.share.clear();
    if (size_t n = literal_prefix_length(p)) {
        p.erase(0, n);
        literal = true;
        if (starts_with_nocase(p, u"UNC\\"))
            return false;
    } else if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') {
        // A share lies in the machine root's share folder; a device (\\.\x) is not
        // below the root. rest views p, which stays as it is from here on.
        if (!parse_share(p, out, rest))
            return false;
    }
    if (out.server.empty() && starts_with_nocase(p, u"\\SystemRoot") && (p.size() == 11 || p[11] == u'\\'))
        p = u"C:\\Windows" + p.substr(11);

    if (!out.server.empty()) {
        // The share's root: ".." goes no higher.
    } else if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == u':') {
        out.drive = char16_t(p[0] & ~0x20);
        rest = std::u16string_view(p).substr(2);
        relative = rest.empty() || rest[0] != u'\\';
    } else {
        out.drive = u'C';
        rest = p;
        relative = rest.empty() || rest[0] != u'\\';
    }
    out.components.clear();
    // The emulated current directory is C:\Windows\System32; other drives' current
    // directory is their root.
    if (relative && out.drive == u'C' && out.server.empty())
        out.components = {u"Windows", u"System32"};

    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find(u'\\', i);
        if (j == std::u16string_view::npos)
            j = rest.size();
        std::u16string comp(rest.substr(i, j - i));
        i = j + 1;
        if (comp.empty() || comp == u".")
            continue;
        if (comp == u"..") {
            if (!out.components.empty())
                out.components.pop_back();
            continue;
        }
        // Win32 drops trailing dots and blanks of a name; the literal prefix keeps them.
        if (!literal) {
            while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' '))
                comp.pop_back();
            if (comp.empty())
                continue;
        }
        out.components.push_back(std::move(comp));
    }
    return true;
}

// The first host name in dir (in byte order) that equals name without case.
bool find_nocase(const std::string& dir, std::u16string_view name, std::string& found) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (name_equals(from_utf8(e->d_name), name) && (!any || found.compare(e->d_name) > 0)) {
            found = e->d_name;
            any = true;
        }
    }
    ::closedir(d);
    return any;
}

// Appends one component to host, matched against what exists; once a component is
// missing, later ones cannot exist and are kept as given.
void append_component(std::string& host, std::u16string_view comp, bool match, bool& present) {
    std::string given = to_utf8(comp);
    if (match && present) {
        std::string candidate = host + "/" + given;
        struct stat st;
        if (::lstat(candidate.c_str(), &st) == 0) {
            host = std::move(candidate);
            return;
        }
        std::string found;
        if (find_nocase(host, comp, found)) {
            host += "/" + found;
            return;
        }
        present = false;
    }
    host += "/" + given;
}

} // namespace

bool map_path(std::u16string_view windowsPath, std::string& hostPath, bool matchLast) {
    ParsedPath parsed;
    if (windowsPath.empty() || !parse_windows_path(windowsPath, parsed))
        return false;
    std::vector<std::u16string_view> names;
    names.reserve(parsed.components.size() + 3);
    if (!parsed.server.empty())
        names.insert(names.end(), {kShareFolder, parsed.server, parsed.share});
    else
        names.emplace_back(&parsed.drive, 1);
    const size_t rootNames = names.size();
    names.insert(names.end(), parsed.components.begin(), parsed.components.end());
    const bool lastMatched = matchLast || names.size() == rootNames;

    // The walk takes a name as given wherever it exists so. When the whole path (or,
    // with the last name kept as given, its folder) exists as given, the walk would
    // answer it unchanged: one lookup then stands for one per name.
    std::string host = machine_root();
    size_t parentLength = 0;
    for (std::u16string_view name : names) {
        parentLength = host.size();
        host += '/';
        host += to_utf8(name);
    }
    struct stat st;
    if (lastMatched && ::lstat(host.c_str(), &st) == 0) {
        hostPath = std::move(host);
        return true;
    }
    const std::string given = host.substr(parentLength + 1);
    host.resize(parentLength);
    if (::lstat(host.c_str(), &st) == 0) {
        // Only the last name can differ, and it does not exist as given.
        std::string found;
        const bool matched = lastMatched && find_nocase(host, names.back(), found);
        host += '/';
        host += matched ? found : given;
        hostPath = std::move(host);
        return true;
    }
    host = machine_root();
    bool present = true;
    for (size_t i = 0; i < names.size(); ++i)
        append_component(host, names[i], lastMatched || i + 1 < names.size(), present);
    hostPath = std::move(host);
    return true;
}

namespace {

// The checks of a file call's name (NULL, empty, length, invalid characters); sets the
// last error and returns false when the call must fail.
bool name_accepted(LPCWSTR name, bool allowWildcards) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::u16string_view p(name);
    if (p.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    size_t prefix = literal_prefix_length(p);
    if (prefix == 0 && p.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    size_t lastSep = p.find_last_of(u"\\/");
    size_t lastStart = lastSep == std::u16string_view::npos ? 0 : lastSep + 1;
    for (size_t i = prefix; i < p.size(); ++i) {
        char16_t c = p[i];
        bool bad = c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|';
        if (c == u'*' || c == u'?')
            bad = !(allowWildcards && i >= lastStart);
        if (c == u':')
            bad = !(i == prefix + 1 && is_ascii_letter(p[prefix]));
        if (bad) {
            SetLastError(ERROR_INVALID_NAME);
            return false;
        }
    }
    return true;
}

} // namespace

bool map_file_name(LPCWSTR name, std::string& hostPath, bool allowWildcards) {
    if (!name_accepted(name, allowWildcards))
        return false;
    if (!map_path(name, hostPath, true)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

bool check_file_name(LPCWSTR name, bool allowWildcards) {
    if (!name_accepted(name, allowWildcards))
        return false;
    ParsedPath parsed;
    if (!parse_windows_path(name, parsed)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace files

bool host_path(std::u16string_view windowsPath, std::string& hostPath) {
    return files::map_path(windowsPath, hostPath, true);
}

namespace files {

bool windows_path(const char* hostPath, std::u16string& windowsPath) {
    windowsPath.clear();
    if (!hostPath || !*hostPath)
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(hostPath), ec);
    if (ec)
        return false;
    std::string s = abs.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    const std::string& root = machine_root();
    if (s.size() < root.size() + 2 || s.compare(0, root.size(), root) != 0 || s[root.size()] != '/')
        return false;
    std::string rest = s.substr(root.size() + 1);
    char drive = rest[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) ||
        (rest.size() > 1 && rest[1] != '/'))
        return false;
    std::u16string& out = windowsPath;
    out += char16_t(drive & ~0x20);
    out += u":\\";
    if (rest.size() > 2)
        out += from_utf8(std::string_view(rest).substr(2));
    for (char16_t& c : out)
        if (c == u'/')
            c = u'\\';
    return true;
}

} // namespace files

} // namespace kavplat

using namespace kavplat;

KAVPLAT_API DWORD KavPlat_HostPathOf(LPCWSTR windowsPath, char* hostPath, DWORD capacity) {
    std::string host;
    if (!windowsPath || !hostPath || !host_path(windowsPath, host) || host.size() >= capacity)
        return 0;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    return DWORD(host.size());
}

KAVPLAT_API DWORD KavPlat_WindowsPathOf(const char* hostPath, LPWSTR windowsPath, DWORD capacity) {
    std::u16string out;
    if (!windowsPath || !files::windows_path(hostPath, out) || out.size() >= capacity)
        return 0;
    std::memcpy(windowsPath, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    return DWORD(out.size());
}
