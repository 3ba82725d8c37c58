// Which temporary names a running process made. The unique-name call creates a name's
// file before any job could register it, and some of the library's files are closed
// between their uses without being registered at all; a job that is killed leaves such
// files behind with nothing that names them. So every process keeps, in each directory
// where it makes names, a record file (prefix "QDL") that it holds open while it has
// names there: the names it made, one a line, each after a line "*" written before the
// unique-name call. The purge deletes an unregistered library name that no job holds
// only when no live record lists it and no live record ends in "*" (a process between
// the unique-name call and its line); records that no process holds are of ended
// processes and go.
#include <mutex>
#include <string>
#include <vector>

#include "qdlib/qdlib.h"
#include "qdlib/wide_length.h"
#include "tempfiles/temp_files.h"

namespace {

constexpr WCHAR kRecordPrefix[] = u"QDL";
constexpr WCHAR kMaking = u'*';
constexpr WCHAR kLineEnd = u'\n';
// Names a record may be made under before the process does without one.
constexpr int kRecordAttempts = 8;
// Largest record a purge reads; a longer one is read as a process making a name.
constexpr DWORD kRecordReadBytes = 4u << 20;

WCHAR l_fold(WCHAR c) {
    return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

std::u16string l_folded(std::u16string_view text) {
    std::u16string out(text);
    for (WCHAR& c : out)
        c = l_fold(c);
    return out;
}

// A directory as the candidates give it, with its final "\".
std::u16string l_withSeparator(LPCWSTR directory) {
    std::u16string dir(directory);
    if (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/')
        dir += u'\\';
    return dir;
}

std::u16string_view l_fileName(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

struct Record {
    std::u16string directory;         // folded, with its final "\"
    std::u16string path;              // the record file
    HANDLE hFile;                     // held while the process has names there
    std::vector<std::u16string> live; // folded names made and not yet deleted
};

// The records of this process on the current machine.
std::mutex g_mutex;
std::string g_root;
std::vector<Record> g_records;

// With g_mutex held: forgets records of a machine the process no longer works on.
void l_followRoot() {
    const char* root = KavPlat_GetMachineRoot();
    const std::string current = root != nullptr ? root : "";
    if (current == g_root)
        return;
    for (Record& r : g_records)
        CloseHandle(r.hFile);
    g_records.clear();
    g_root = current;
}

bool l_appendLine(HANDLE hFile, std::u16string_view text) {
    std::u16string line(text);
    line += kLineEnd;
    LONG high = 0;
    if (SetFilePointer(hFile, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    const DWORD bytes = DWORD(line.size() * sizeof(WCHAR));
    DWORD done = 0;
    return WriteFile(hFile, line.data(), bytes, &done, nullptr) && done == bytes;
}

// With g_mutex held: the record in directory, made when the process has none there;
// NULL when none can be made.
Record* l_recordIn(const std::u16string& directory) {
    const std::u16string folded = l_folded(directory);
    for (Record& r : g_records)
        if (r.directory == folded)
            return &r;
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        WCHAR path[MAX_PATH];
        if (GetTempFileNameW(directory.c_str(), kRecordPrefix, 0, path) == 0)
            return nullptr;
        // A purge may take the empty file before it is held: then another name.
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            g_records.push_back(Record{folded, path, h, {}});
            return &g_records.back();
        }
    }
    return nullptr;
}

// What a purge reads in another process's record.
struct RecordContents {
    bool making = true; // a name is being made, or the record could not be read whole
    std::vector<std::u16string> names;
};

RecordContents l_readRecord(LPCWSTR path) {
    RecordContents contents;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return contents;
    DWORD high = 0;
    const DWORD size = GetFileSize(h, &high);
    std::u16string text;
    bool whole = false;
    if (size != INVALID_FILE_SIZE && high == 0 && size <= kRecordReadBytes) {
        text.resize(size / sizeof(WCHAR));
        DWORD done = 0;
        whole = ReadFile(h, text.data(), DWORD(text.size() * sizeof(WCHAR)), &done, nullptr) &&
                done == text.size() * sizeof(WCHAR);
    }
    CloseHandle(h);
    // A line still being written counts as a name being made.
    if (!whole || (!text.empty() && text.back() != kLineEnd))
        return contents;
    contents.making = false;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find(kLineEnd, start);
        const std::u16string_view line(text.data() + start, end - start);
        contents.making = line.size() == 1 && line[0] == kMaking;
        if (!contents.making)
            contents.names.push_back(l_folded(line));
        start = end + 1;
    }
    return contents;
}

bool l_contains(const std::vector<std::u16string>& names, const std::u16string& folded) {
    for (const std::u16string& n : names)
        if (n == folded)
            return true;
    return false;
}

struct Found {
    std::u16string name;
    FILETIME created;
};

// The plain files of directory whose names are temporary names of that prefix.
std::vector<Found> l_findNames(const std::u16string& directory, LPCWSTR prefix) {
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    const std::u16string pattern = directory + prefix + u"*.TMP";
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            qdlib_IsTempFileName(data.cFileName, prefix))
            found.push_back(Found{data.cFileName, data.ftCreationTime});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

bool l_sameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Deletes the left-over names in one directory.
void l_sweepDirectory(const std::u16string& directory) {
    // The names first, the records after: a name made after the records were read was
    // not there to be found.
    const std::vector<Found> names = l_findNames(directory, DRVIO_TEMP_PREFIX);
    std::vector<std::u16string> kept;
    for (const Found& record : l_findNames(directory, kRecordPrefix)) {
        const std::u16string path = directory + record.name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // No process holds it: its process has ended.
            CloseHandle(h);
            DeleteFileW(path.c_str());
            continue;
        }
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            continue;
        const RecordContents contents = l_readRecord(path.c_str());
        if (contents.making)
            return;
        kept.insert(kept.end(), contents.names.begin(), contents.names.end());
    }
    for (const Found& name : names) {
        if (l_contains(kept, l_folded(name.name)))
            continue;
        // A name deleted and made again meanwhile is another file.
        const std::u16string path = directory + name.name;
        WIN32_FILE_ATTRIBUTE_DATA now;
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now) &&
            l_sameTime(now.ftCreationTime, name.created))
            DeleteFileW(path.c_str()); // refused while a job holds it
    }
}

} // namespace

BOOL tmpName_makeRecorded(LPCWSTR directory, LPWSTR path) {
    if (directory == nullptr || path == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_mutex);
    l_followRoot();
    const std::u16string dir = l_withSeparator(directory);
    Record* record = l_recordIn(dir);
    if (record != nullptr && !l_appendLine(record->hFile, std::u16string_view(&kMaking, 1)))
        record = nullptr;
    SetLastError(NO_ERROR);
    const UINT made = GetTempFileNameW(directory, DRVIO_TEMP_PREFIX, 0, path);
    const DWORD error = GetLastError();
    if (record != nullptr) {
        // A failed call ends the "*" line with an empty one.
        const std::u16string_view name = made != 0 ? l_fileName(path) : std::u16string_view();
        l_appendLine(record->hFile, name);
        if (made != 0)
            record->live.push_back(l_folded(name));
    }
    SetLastError(error);
    return made != 0 ? TRUE : FALSE;
}

void tmpName_forget(LPCWSTR path) {
    if (path == nullptr)
        return;
    const DWORD error = GetLastError();
    std::lock_guard<std::mutex> lock(g_mutex);
    l_followRoot();
    const std::u16string_view whole(path);
    const std::u16string_view name = l_fileName(whole);
    const std::u16string directory = l_folded(whole.substr(0, whole.size() - name.size()));
    const std::u16string folded = l_folded(name);
    for (auto r = g_records.begin(); r != g_records.end(); ++r) {
        if (r->directory != directory)
            continue;
        for (auto n = r->live.begin(); n != r->live.end(); ++n) {
            if (*n != folded)
                continue;
            r->live.erase(n);
            // No name of the process left there: the record goes with its last name.
            if (r->live.empty()) {
                CloseHandle(r->hFile);
                DeleteFileW(r->path.c_str());
                g_records.erase(r);
            }
            SetLastError(error);
            return;
        }
    }
    SetLastError(error);
}

void tmpName_sweepLeftovers() {
    std::vector<std::u16string> done;
    for (int i = 0; i < DRVIO_TEMP_DIRECTORIES; ++i) {
        WCHAR directory[MAX_PATH];
        if (!drvio_tmpDirectory(i, directory))
            continue;
        const std::u16string dir = l_withSeparator(directory);
        const std::u16string folded = l_folded(dir);
        if (l_contains(done, folded))
            continue;
        done.push_back(folded);
        l_sweepDirectory(dir);
    }
}
