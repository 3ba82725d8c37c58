// Windows sharing rules inside the process: a table of the opens of each file (by
// canonical host path) with their rights and share modes, and CreateFileW's open, which
// also puts the rules in force for the other processes (sharing_locks.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "files/files_internal.h"

namespace kavplat::files {

namespace {
// Times an open is tried again when another process changed the file under its name.
constexpr int kOpenRounds = 16;
} // namespace

struct SharingTable {
    struct Entry {
        std::vector<Hold*> holds;
        bool deletePending = false;
    };
    std::mutex mutex;
    std::map<std::string, Entry> paths;

    // Never destroyed: handles still open at exit release their holds during static
    // destruction.
    static SharingTable& get() {
        static SharingTable* table = new SharingTable;
        return *table;
    }
};

SharingLock::SharingLock() {
    SharingTable::get().mutex.lock();
}
SharingLock::~SharingLock() {
    SharingTable::get().mutex.unlock();
}

void Hold::attach(const std::string& key, DWORD rights, DWORD share, ULONGLONG mappedSize) {
    key_ = key;
    rights_ = rights;
    share_ = share & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    mappedSize_ = mappedSize;
    SharingTable::get().paths[key_].holds.push_back(this);
    attached_ = true;
}

void Hold::release() {
    if (!attached_)
        return;
    SharingTable& table = SharingTable::get();
    std::lock_guard<std::mutex> lock(table.mutex);
    attached_ = false;
    auto it = table.paths.find(key_);
    if (it == table.paths.end())
        return;
    auto& holds = it->second.holds;
    holds.erase(std::remove(holds.begin(), holds.end(), this), holds.end());
    if (deleteOnClose_)
        it->second.deletePending = true;
    if (holds.empty()) {
        if (it->second.deletePending)
            ::unlink(key_.c_str());
        table.paths.erase(it);
    }
}

std::string sharing_key(const std::string& hostPath) {
    char buffer[PATH_MAX];
    if (::realpath(hostPath.c_str(), buffer))
        return buffer;
    return hostPath;
}

DWORD sharing_check(const std::string& key, DWORD rights, DWORD share) {
    SharingTable& table = SharingTable::get();
    auto it = table.paths.find(key);
    if (it == table.paths.end())
        return ERROR_SUCCESS;
    if (it->second.deletePending)
        return ERROR_ACCESS_DENIED;
    // Opens that neither read, write nor delete (attribute queries) take no part.
    if (rights == 0)
        return ERROR_SUCCESS;
    share &= FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const Hold* h : it->second.holds) {
        if (h->rights() == 0)
            continue;
        // kRight* and FILE_SHARE_* use the same bits.
        if ((rights & ~h->share()) != 0 || (h->rights() & ~share) != 0)
            return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

bool sharing_held(const std::string& key) {
    SharingTable& table = SharingTable::get();
    auto it = table.paths.find(key);
    return it != table.paths.end() && !it->second.holds.empty();
}

bool sharing_held_below(const std::string& dirKey) {
    SharingTable& table = SharingTable::get();
    std::string prefix = dirKey + "/";
    for (auto it = table.paths.lower_bound(prefix); it != table.paths.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        if (!it->second.holds.empty())
            return true;
    }
    return false;
}

ULONGLONG sharing_mapped_size(const std::string& key) {
    SharingTable& table = SharingTable::get();
    auto it = table.paths.find(key);
    ULONGLONG size = 0;
    if (it != table.paths.end())
        for (const Hold* h : it->second.holds)
            size = std::max(size, h->mapped_size());
    return size;
}

FileObject::~FileObject() {
    hold.release();
    if (fd >= 0)
        ::close(fd);
}

std::unique_ptr<FileObject> open_file(const std::string& hostPath, DWORD desiredAccess, DWORD shareMode,
                                      DWORD disposition, DWORD flagsAndAttributes, DWORD& error,
                                      bool& existed) {
    constexpr DWORD kFileWriteData = 0x0002, kFileAppendData = 0x0004;
    existed = false;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    DWORD rights = rights_of(desiredAccess);
    // Delete on close asks for the right to delete, as Windows does.
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE)
        rights |= kRightDelete;
    // Decided before the lock: the caller's rights come from the registry.
    const bool machineFolder = machine_folder_refuses(hostPath);

    SharingLock lock;
    // A file replaced or removed by another process between the open and its locks
    // is opened again under its name.
    for (int round = 0;; ++round) {
        struct stat st;
        Presence presence = probe(hostPath, &st);
        if (presence == Presence::Directory) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        if (presence != Presence::File && presence != Presence::Missing) {
            error = missing_error(presence);
            return nullptr;
        }
        existed = presence == Presence::File;
        if (existed && disposition == CREATE_NEW) {
            error = ERROR_FILE_EXISTS;
            return nullptr;
        }
        if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (disposition == TRUNCATE_EXISTING && !(rights & kRightWrite)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        bool truncate = existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
        bool needWrite = (rights & kRightWrite) || truncate;
        if (machineFolder && (needWrite || !existed || (rights & kRightDelete))) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        std::string key;
        if (existed) {
            key = sharing_key(hostPath);
            if (DWORD e = sharing_check(key, rights, shareMode)) {
                error = e;
                return nullptr;
            }
            // A mapped file must not shrink under its views.
            if (truncate && sharing_mapped_size(key) > 0) {
                error = ERROR_USER_MAPPED_FILE;
                return nullptr;
            }
            // The read-only attribute holds even for a privileged host user.
            if (needWrite && !(st.st_mode & S_IWUSR)) {
                error = ERROR_ACCESS_DENIED;
                return nullptr;
            }
        }

        // Truncation waits until the sharing rules of the other processes allow the open.
        int oflags = O_CLOEXEC | (needWrite ? O_RDWR : O_RDONLY);
        if (!existed)
            oflags |= O_CREAT | O_EXCL;
        mode_t mode = (!existed && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) ? 0444 : 0666;
        int fd = ::open(hostPath.c_str(), oflags, mode);
        if (fd < 0 && errno == EACCES && needWrite && !(rights & kRightRead))
            fd = ::open(hostPath.c_str(), (oflags & ~O_RDWR) | O_WRONLY, mode);
        if (fd < 0) {
            int e = errno;
            // Gone or come meanwhile through another process: look again.
            if (round < kOpenRounds &&
                ((e == ENOENT && existed) || (e == EEXIST && disposition != CREATE_NEW)))
                continue;
            error = e == EEXIST ? ERROR_FILE_EXISTS : e == EISDIR ? ERROR_ACCESS_DENIED : error_from_errno(e);
            return nullptr;
        }
        if (DWORD e = cross_process_open(fd, rights, shareMode)) {
            ::close(fd);
            error = e;
            return nullptr;
        }
        if (!same_file(fd, hostPath) && round < kOpenRounds) {
            ::close(fd);
            continue;
        }
        // A file that is empty already is left as it is: truncating it would gain nothing,
        // and on some file systems (ext4) it makes the close of the file after writing
        // wait for its pages to be flushed to the disk.
        struct stat now {};
        if (truncate && (::fstat(fd, &now) != 0 || now.st_size > 0) && ::ftruncate(fd, 0) != 0) {
            int e = errno;
            ::close(fd);
            error = error_from_errno(e);
            return nullptr;
        }
        if (!existed)
            key = sharing_key(hostPath);

        auto file = std::make_unique<FileObject>();
        file->fd = fd;
        file->access = rights;
        file->appendOnly = (desiredAccess & kFileAppendData) &&
                           !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData));
        file->hold.attach(key, rights, shareMode, 0);
        if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE)
            file->hold.mark_delete_on_close();
        error = ERROR_SUCCESS;
        return file;
    }
}

} // namespace kavplat::files
