// What the files area shares among its own sources: checked mapping of file names,
// host probing, FILETIME conversion, the in-process sharing table and the locks that
// carry the sharing rules to the other processes of the machine.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "internal.h"

namespace kavplat::files {

// Case folding for names (paths, profile sections and keys): ASCII, Latin-1 and the
// full-width Latin letters, which covers what Windows folds in the names we meet.
inline char16_t name_fold(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return char16_t(c - u'A' + u'a');
    if (c < 0xC0)
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 0x20);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return char16_t(c + 0x20);
    return c;
}
inline bool name_equals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (name_fold(a[i]) != name_fold(b[i]))
            return false;
    return true;
}

inline bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Maps a Windows path; matchLast false keeps the last component as given (for a
// rename that only changes the case of a name).
bool map_path(std::u16string_view windowsPath, std::string& hostPath, bool matchLast);
// The Windows path ("C:\...") of a host path below the current machine root; false
// when it is outside the root or names no drive.
bool windows_path(const char* hostPath, std::u16string& windowsPath);

// Checks the file name of a file call (NULL, empty, length, invalid characters) and
// maps it. Sets the last error and returns false when the call must fail.
// allowWildcards admits '*' and '?' in the last component (FindFirstFileW).
bool map_file_name(LPCWSTR name, std::string& hostPath, bool allowWildcards = false);
// The same checks and the same failures without mapping the name (FindFirstFileW maps
// the folder and matches the last name itself).
bool check_file_name(LPCWSTR name, bool allowWildcards);

// Whether a write to the host path (a file's change, creation or removal, a folder's
// creation or removal) is refused because it lies in the machine's own folders and
// the calling thread may not write what belongs to the machine (ERROR_ACCESS_DENIED).
bool machine_folder_refuses(const std::string& hostPath);

// What a host path names.
enum class Presence { File, Directory, Missing, MissingFolder, Denied, TooLong };
Presence probe(const std::string& hostPath, struct stat* st = nullptr);
// Windows error for a path that is not there (file or folder missing, no access).
DWORD missing_error(Presence p);
DWORD error_from_errno(int e);

FILETIME filetime_from_timespec(const struct timespec& ts);
struct timespec timespec_from_filetime(const FILETIME& ft);
// Creation time of a host entry (its birth time where the host keeps one, else its
// last write time), by descriptor (fd >= 0) or by path.
FILETIME creation_time(int fd, const std::string& hostPath, const struct stat& st);
// FILE_ATTRIBUTE_* of a host entry.
DWORD attributes_of(const struct stat& st);

// ---- sharing table ------------------------------------------------------------------

// Normalised rights of an open: what sharing is checked against.
constexpr DWORD kRightRead = 1;
constexpr DWORD kRightWrite = 2;
constexpr DWORD kRightDelete = 4;
DWORD rights_of(DWORD desiredAccess);

// One holder of a path in the sharing table: an open file, or a file mapping that
// keeps its file's sharing in force after the file handle is closed.
class Hold {
public:
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }
    // Registers this holder; the caller holds the table lock (SharingLock).
    void attach(const std::string& key, DWORD rights, DWORD share, ULONGLONG mappedSize);
    void release();
    void mark_delete_on_close() { deleteOnClose_ = true; }
    const std::string& key() const { return key_; }
    DWORD rights() const { return rights_; }
    DWORD share() const { return share_; }
    ULONGLONG mapped_size() const { return mappedSize_; }

private:
    std::string key_;
    DWORD rights_ = 0;
    DWORD share_ = 0;
    ULONGLONG mappedSize_ = 0;
    bool deleteOnClose_ = false;
    bool attached_ = false;
};

// Holds the sharing table's lock for a sequence of checks and changes.
class SharingLock {
public:
    SharingLock();
    ~SharingLock();
    SharingLock(const SharingLock&) = delete;
    SharingLock& operator=(const SharingLock&) = delete;
};

// Key of an existing host file in the sharing table (its canonical path).
std::string sharing_key(const std::string& hostPath);
// With the lock held: 0 when an open with these rights and share mode is allowed,
// else the Windows error (sharing violation, or access denied on a pending delete).
DWORD sharing_check(const std::string& key, DWORD rights, DWORD share);
// With the lock held: whether any handle holds the path, or a path below it.
bool sharing_held(const std::string& key);
bool sharing_held_below(const std::string& dirKey);
// With the lock held: the largest size of a live mapping of the file (0 when none).
ULONGLONG sharing_mapped_size(const std::string& key);

// ---- sharing between processes (sharing_locks.cpp) ----------------------------------

// Puts an open's rights and share mode in force on its descriptor for the other
// processes of the machine (and other descriptors of this one): ERROR_SUCCESS, or
// ERROR_SHARING_VIOLATION with nothing held. The rules end with the open's last
// descriptor.
DWORD cross_process_open(int fd, DWORD rights, DWORD share);

// For a delete or rename of a file: whether any open of another process (or another
// descriptor of this one) holds it. While the object lives, opens that start meanwhile
// wait for the removal, so none slips in between the check and the removal.
class RemovalCheck {
public:
    explicit RemovalCheck(const std::string& hostPath);
    ~RemovalCheck();
    RemovalCheck(const RemovalCheck&) = delete;
    RemovalCheck& operator=(const RemovalCheck&) = delete;
    DWORD error() const { return error_; }

private:
    int fd_ = -1;
    DWORD error_ = ERROR_SUCCESS;
};

// Whether the host path still names the file open on fd.
bool same_file(int fd, const std::string& hostPath);

struct FileObject : Object {
    FileObject() : Object(Kind::File) {}
    ~FileObject() override;
    int fd = -1;
    DWORD access = 0; // normalised rights (kRight*)
    bool appendOnly = false;
    Hold hold;
};

// Opens or creates a host file as CreateFileW does (dispositions, sharing, Windows
// errors). On failure returns NULL with error set. existed tells whether the file was
// there before.
std::unique_ptr<FileObject> open_file(const std::string& hostPath, DWORD desiredAccess, DWORD shareMode,
                                      DWORD disposition, DWORD flagsAndAttributes, DWORD& error,
                                      bool& existed);

// Removes a handle of that kind from the table; NULL when h is not one.
std::unique_ptr<Object> unregister_handle(HANDLE h, Object::Kind kind);

} // namespace kavplat::files
