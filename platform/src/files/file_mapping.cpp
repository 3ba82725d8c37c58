// File mapping objects and their views (mmap). A mapping keeps its file's sharing in
// force and keeps the file from shrinking under its views; views outlive the mapping
// handle, as on Windows.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "files/files_internal.h"

using namespace kavplat;
using namespace kavplat::files;

namespace {

constexpr DWORD kPageWriteCopy = 0x08;
constexpr DWORD kFileMapCopy = 0x0001;
// View offsets must be multiples of this. It is also a multiple of the usual 4 KiB page, which
// mmap requires of its offset.
constexpr ULONGLONG kAllocationGranularity = 64 * 1024;

// Shared by the mapping object and each of its views. The destructor runs when the last of them
// goes, so the descriptor and the sharing hold last as long as any view does.
struct MappingCore {
    ~MappingCore() {
        hold.release();
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    // Fixed when the mapping is created; MapViewOfFile checks offsets and lengths against it.
    ULONGLONG size = 0;
    bool writable = false;
    Hold hold;
};

struct MappingObject : Object {
    MappingObject() : Object(Kind::FileMapping) {}
    std::shared_ptr<MappingCore> core;
};

// The length is kept because munmap needs it and because it tells whether an address lies inside
// the view.
struct View {
    size_t length;
    std::shared_ptr<MappingCore> core;
};

// Guards g_views, which is keyed by the base address of each view.
std::mutex g_viewMutex;
// Never destroyed: views still mapped at exit stay valid until the process ends.
std::map<uintptr_t, View>& g_views = *new std::map<uintptr_t, View>;

HANDLE fail_handle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

} // namespace

KAVPLAT_API HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                             DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR) {
    // The SEC_* flags in the high bits change nothing here.
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != kPageWriteCopy)
        return fail_handle(ERROR_INVALID_PARAMETER);
    ULONGLONG requested = (ULONGLONG(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    auto core = std::make_shared<MappingCore>();
    // A copy-on-write mapping does not count as writable: its views are private, so it needs only
    // the right to read the file.
    core->writable = protect == PAGE_READWRITE;

    if (hFile == INVALID_HANDLE_VALUE) {
        // Backed by memory only: the size must be given.
        if (requested == 0)
            return fail_handle(ERROR_INVALID_PARAMETER);
        // The core owns the descriptor at once, so the early returns below close it through the
        // destructor.
        core->fd = ::memfd_create("kavplat-mapping", MFD_CLOEXEC);
        if (core->fd < 0 || ::ftruncate(core->fd, off_t(requested)) != 0)
            return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
        core->size = requested;
    } else {
        auto* file = static_cast<FileObject*>(lookup_handle(hFile, Object::Kind::File));
        if (!file)
            return fail_handle(ERROR_INVALID_HANDLE);
        if (!(file->access & kRightRead) || (core->writable && !(file->access & kRightWrite)))
            return fail_handle(ERROR_ACCESS_DENIED);
        // Held until the hold is attached at the end of this block. SetEndOfFile takes the same
        // lock, so the file cannot be cut through it between reading the size and recording the
        // mapping.
        SharingLock lock;
        struct stat st;
        if (::fstat(file->fd, &st) != 0)
            return fail_handle(ERROR_INVALID_HANDLE);
        ULONGLONG fileSize = ULONGLONG(st.st_size);
        // A requested size of 0 means the whole file as it is now, which an empty file cannot
        // satisfy.
        if (requested == 0) {
            if (fileSize == 0)
                return fail_handle(ERROR_FILE_INVALID);
            requested = fileSize;
        } else if (requested > fileSize) {
            // A writable mapping grows its file; a read-only one cannot.
            if (!core->writable)
                return fail_handle(ERROR_NOT_ENOUGH_MEMORY);
            // The file itself is extended, with zeros: a file of 1000 bytes mapped at 4096 becomes
            // 4096 bytes long.
            if (::ftruncate(file->fd, off_t(requested)) != 0)
                return fail_handle(ERROR_DISK_FULL);
        }
        // The mapping gets its own descriptor, so it goes on working after the caller closes the
        // file handle.
        core->fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
        if (core->fd < 0)
            return fail_handle(ERROR_TOO_MANY_OPEN_FILES);
        core->size = requested;
        // Recorded under the file's key, the same one that SetEndOfFile passes to
        // sharing_mapped_size.
        core->hold.attach(file->hold.key(), file->hold.rights(), file->hold.share(), requested);
    }
    auto mapping = std::make_unique<MappingObject>();
    mapping->core = std::move(core);
    HANDLE h = register_handle(std::move(mapping));
    if (h)
        SetLastError(ERROR_SUCCESS);
    return h;
}

KAVPLAT_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                        DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                        SIZE_T dwNumberOfBytesToMap) {
    auto* mapping = static_cast<MappingObject*>(lookup_handle(hFileMappingObject, Object::Kind::FileMapping));
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A reference of its own, which moves into the view below and keeps the core alive after the
    // mapping handle is closed.
    std::shared_ptr<MappingCore> core = mapping->core;
    bool write = dwDesiredAccess & FILE_MAP_WRITE;
    // Write access wins over copy: when both are asked for, the view is shared and its changes
    // reach the file.
    bool copy = !write && (dwDesiredAccess & kFileMapCopy);
    if (!(dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | kFileMapCopy))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only shared writing needs a writable mapping; a copy view passes, as its changes stay in
    // private pages.
    if (write && !core->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ULONGLONG offset = (ULONGLONG(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow of
    // offset plus length. With size 100000 and offset 65536, 34464 bytes remain, so asking for
    // 40000 fails.
    if (offset >= core->size || dwNumberOfBytesToMap > core->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A length of 0 maps everything from the offset to the end, 34464 bytes in that example.
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : size_t(core->size - offset);
    int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
    void* p = ::mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, core->fd, off_t(offset));
    if (p == MAP_FAILED) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_viewMutex);
    g_views[reinterpret_cast<uintptr_t>(p)] = View{length, std::move(core)};
    return p;
}

KAVPLAT_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    // Declared outside the locked block so that the view's reference to the core is dropped on
    // return, after munmap and without holding g_viewMutex.
    View view{0, nullptr};
    uintptr_t base = 0;
    {
        std::lock_guard<std::mutex> lock(g_viewMutex);
        uintptr_t a = reinterpret_cast<uintptr_t>(lpBaseAddress);
        // Finds the first view above the address; the one before it is the only one that can
        // contain it. For a view at 0x10000 of length 0x3000, 0x12FFF is accepted and 0x13000 is
        // not.
        auto it = g_views.upper_bound(a);
        if (lpBaseAddress && it != g_views.begin()) {
            --it;
            if (a - it->first < it->second.length) {
                base = it->first;
                view = std::move(it->second);
                // Removed before munmap: once the range is free, another thread may get the same
                // address from mmap and register it, and a later erase would drop that new entry.
                g_views.erase(it);
            }
        }
    }
    if (!base) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    ::munmap(reinterpret_cast<void*>(base), view.length);
    return TRUE;
}
