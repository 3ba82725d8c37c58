// FindFirstFileW / FindNextFileW / FindClose: an exact name or '*' and '?' wildcards in
// the last component, matched without case; names are reported as the host stores them.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

// Searches a folder by exact name or wildcard and hands the matches out one at a time.
// FindFirstFileW splits the name into folder and last component, reads the whole folder, sorts the
// matches and stores their finished records in a FindObject behind a handle. FindNextFileW only
// steps through that stored list, so later changes in the folder do not show up in a running
// search. FindClose takes the object out of the handle table, which frees the list.
struct FindObject : Object {
    FindObject() : Object(Kind::FindFile) {}
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// '*' any run, '?' any one character, compared without case.
bool glob_match(std::u16string_view pattern, std::u16string_view name) {
    // Only the latest '*' is remembered. On a mismatch it swallows one more character and matching
    // resumes behind it: "*ab" against "aab" first fails at the second 'a', then restarts at index
    // 1 and succeeds.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || name_fold(pattern[p]) == name_fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the name match an empty run.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The DOS readings on top of the glob: "x.*" also matches "x" (so "*.*" matches every
// name) and "x." matches a name without extension.
bool dos_match(std::u16string_view pattern, std::u16string_view name) {
    if (glob_match(pattern, name))
        return true;
    // "a.*" fails as a glob on "a" because the dot is missing, so the pattern is tried again as
    // "a".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
        glob_match(pattern.substr(0, pattern.size() - 2), name))
        return true;
    // "*." is retried as "*" only for names without a dot, so it finds "readme" but not "a.txt".
    if (!pattern.empty() && pattern.back() == u'.' && name.find(u'.') == std::u16string_view::npos &&
        glob_match(pattern.substr(0, pattern.size() - 1), name))
        return true;
    return false;
}

bool fill_entry(const std::string& hostPath, std::u16string_view name, WIN32_FIND_DATAW& data) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0)
        return false; // gone, or a dangling link
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = attributes_of(st);
    data.ftCreationTime = creation_time(-1, hostPath, st);
    data.ftLastAccessTime = filetime_from_timespec(st.st_atim);
    data.ftLastWriteTime = filetime_from_timespec(st.st_mtim);
    ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size);
    // A long name is cut to MAX_PATH - 1 characters; the memset above has already supplied the
    // terminating zero.
    size_t n = std::min(name.size(), size_t(MAX_PATH - 1));
    std::memcpy(data.cFileName, name.data(), n * sizeof(char16_t));
    return true;
}

std::u16string folded(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = name_fold(c);
    return out;
}

} // namespace

KAVPLAT_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!check_file_name(lpFileName, true))
        return INVALID_HANDLE_VALUE;
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view pattern(lpFileName);
    size_t sep = pattern.find_last_of(u"\\/");
    std::u16string dirPart;
    std::u16string last;
    // "C:\dir\*.txt" splits into "C:\dir\" and "*.txt", "C:*.txt" into "C:" and "*.txt", and a
    // bare name is looked up in ".".
    if (sep != std::u16string_view::npos) {
        dirPart = pattern.substr(0, sep + 1);
        last = pattern.substr(sep + 1);
    } else if (pattern.size() >= 2 && pattern[1] == u':') {
        dirPart = pattern.substr(0, 2);
        last = pattern.substr(2);
    } else {
        dirPart = u".";
        last = pattern;
    }
    bool wild = last.find_first_of(u"*?") != std::u16string::npos;
    // Trailing dots and spaces do not count in an exact name, so "a.txt. " looks for "a.txt". A
    // wildcard pattern keeps them, because dos_match gives a final dot a meaning.
    if (!wild) {
        while (!last.empty() && (last.back() == u'.' || last.back() == u' ') && last != u"." && last != u"..")
            last.pop_back();
    }
    if (last == u"." || last == u"..") {
        // "dir\." names dir itself: look for its last component in its parent.
        std::string host;
        // A drive root has no parent folder to be found in, so "C:\." ends as not found.
        if (!map_path(pattern, host, true) || host.rfind('/') <= machine_root().size()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        std::string hostName = host.substr(host.rfind('/') + 1);
        // For "C:\dir\." the folder becomes "C:\dir\.\..", the parent, and the name becomes "dir"
        // as the host spells it. wild stays false, so that name is compared literally.
        dirPart = std::u16string(pattern) + u"\\..";
        last = from_utf8(hostName);
    }
    // A name that ends in a separator, such as "C:\dir\", leaves nothing to look for.
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    std::string dirHost;
    if (!map_path(dirPart, dirHost, true)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Presence dirPresence = probe(dirHost);
    if (dirPresence != Presence::Directory) {
        SetLastError(dirPresence == Presence::Denied ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    struct Candidate {
        std::u16string name;
        std::string host;
    };
    // Kept apart so that "." and ".." come ahead of the sorted names; the loop over the folder
    // skips the host's own two entries to avoid duplicates.
    std::vector<Candidate> dots, names;
    size_t rootLength = machine_root().size();
    // A drive root lies directly below the machine root and lists no "." or "..".
    bool driveRoot = dirHost.rfind('/') == rootLength;
    if (!driveRoot) {
        for (const char* d : {".", ".."})
            if (dos_match(last, from_utf8(d)))
                dots.push_back({from_utf8(d), dirHost + "/" + d});
    }
    if (DIR* dir = ::opendir(dirHost.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            std::u16string name = from_utf8(e->d_name);
            if (wild ? dos_match(last, name) : name_equals(last, name))
                names.push_back({std::move(name), dirHost + "/" + e->d_name});
        }
        ::closedir(dir);
    }
    // Ordered by folded name, so "a.txt" precedes "B.txt" although 'B' has the lower code. Names
    // that differ only in case are ordered by host path, which keeps the result the same whatever
    // order readdir gives.
    std::sort(names.begin(), names.end(), [](const Candidate& a, const Candidate& b) {
        std::u16string fa = folded(a.name), fb = folded(b.name);
        return fa != fb ? fa < fb : a.host < b.host;
    });

    auto find = std::make_unique<FindObject>();
    for (const std::vector<Candidate>* group : {&dots, &names}) {
        for (const Candidate& c : *group) {
            WIN32_FIND_DATAW data;
            // An entry that has vanished since readdir, or is a dangling link, is left out. The
            // search fails only if no entry remains.
            if (fill_entry(c.host, c.name, data))
                find->entries.push_back(data);
        }
    }
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    // Entry 0 has just been delivered, so FindNextFileW starts at 1.
    find->next = 1;
    HANDLE h = register_handle(std::move(find));
    // The table signals failure with NULL, while callers of this function test for
    // INVALID_HANDLE_VALUE.
    if (!h)
        return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

KAVPLAT_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto* find = static_cast<FindObject*>(lookup_handle(hFindFile, Object::Kind::FindFile));
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Checked before next advances, so a call without a buffer does not lose an entry.
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // next stays at the end of the list, so further calls keep reporting ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

KAVPLAT_API BOOL WINAPI FindClose(HANDLE hFindFile) {
    // The returned owner is a temporary, so the FindObject is destroyed right here, after the
    // table's lock has been released.
    if (!unregister_handle(hFindFile, Object::Kind::FindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
