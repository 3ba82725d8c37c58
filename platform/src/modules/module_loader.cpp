// LoadLibraryExW and friends: Windows paths map to host files; a resource container
// is loaded as a data module, an ELF shared object with dlopen.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "modules/modules_internal.h"
#include "winapi/strings.h"

using namespace kavplat;
using namespace kavplat::modules;

namespace {

// A resource file larger than this is not read into memory.
constexpr off_t kMaxDataModuleSize = off_t(1) << 28;

constexpr unsigned char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

constexpr std::u16string_view kSearchFolders[] = {u"C:\\Windows\\System32\\", u"C:\\Windows\\"};

bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool has_folder(std::u16string_view name) {
    for (char16_t c : name)
        if (is_separator(c) || c == u':')
            return true;
    return false;
}

std::u16string_view base_name(std::u16string_view path) {
    size_t i = path.size();
    while (i > 0 && !is_separator(path[i - 1]) && path[i - 1] != u':')
        --i;
    return path.substr(i);
}

// Backslashes for slashes; ".dll" appended when the file name has no extension, and a
// trailing point (which says "no extension") dropped, as the Windows loader does.
std::u16string module_name(std::u16string_view in) {
    std::u16string name(in);
    for (char16_t& c : name)
        if (c == u'/')
            c = u'\\';
    std::u16string_view file = base_name(name);
    if (file.empty())
        return name;
    if (file.back() == u'.')
        name.pop_back();
    else if (file.find(u'.') == std::u16string_view::npos)
        name += u".dll";
    return name;
}

// "X:\..." : a path that says where it is; others (relative, "\SystemRoot\...",
// "\\?\...") are shown as the file's full path.
bool is_full_drive_path(std::u16string_view path) {
    return path.size() >= 3 && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') && path[1] == u':' &&
           is_separator(path[2]);
}

bool iequals_name(std::u16string_view a, std::u16string_view b) {
    return kavplat::iequals(a, b);
}

bool same_root(const Module& m) {
    return m.root == machine_root();
}

// With the lock held: a loaded module by full path, or by file name alone. Modules of
// the current machine root come first.
Module* find_by_name_locked(std::u16string_view name) {
    bool byPath = has_folder(name);
    Module* other = nullptr;
    for (const auto& m : modules_locked()) {
        bool match;
        if (byPath)
            match = !m->windowsPath.empty() && iequals_name(m->windowsPath, name);
        else if (!m->windowsPath.empty())
            match = iequals_name(base_name(m->windowsPath), name);
        else
            match = iequals_name(base_name(from_utf8(m->hostPath)), name);
        if (!match)
            continue;
        if (same_root(*m))
            return m.get();
        if (!other)
            other = m.get();
    }
    return other;
}

HMODULE add_reference_locked(Module* m) {
    ++m->refs;
    return handle_of(m);
}

// A module the platform answers itself, by its file name alone ("compstui.dll", with or
// without a folder): one per machine root, counted like a loaded library.
HMODULE load_builtin_module(std::u16string_view name) {
    if (!iequals_name(base_name(name), u"compstui.dll"))
        return nullptr;
    std::lock_guard<std::mutex> lock(table_mutex());
    for (const auto& m : modules_locked())
        if (m->builtin == compstui_proc && same_root(*m))
            return add_reference_locked(m.get());
    auto m = std::make_unique<Module>();
    m->builtin = compstui_proc;
    m->windowsPath = u"C:\\Windows\\System32\\compstui.dll";
    m->root = machine_root();
    return insert_locked(std::move(m));
}

// What dlopen's message says, as the Windows loader's error.
DWORD dlopen_error(const char* message) {
    std::string_view text = message ? message : "";
    if (text.find("undefined symbol") != std::string_view::npos)
        return ERROR_PROC_NOT_FOUND;
    if (text.find("cannot open shared object file") != std::string_view::npos)
        return ERROR_MOD_NOT_FOUND; // a library it needs is missing
    return ERROR_BAD_EXE_FORMAT;
}

// The data module freed last, kept out of the table (no handle reaches it) so that the
// same file loaded again is not read again: resource users load and free the same
// container several times in a process. Guarded by the table's mutex.
std::unique_ptr<Module>& g_parked = *new std::unique_ptr<Module>;

HMODULE load_data_module(int fd, const struct stat& st, const std::u16string& windowsPath,
                         const std::string& hostPath) {
    int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto same_file = [&](const Module& m) {
        return m.kind == Module::Kind::Data && !m.builtin && m.dev == st.st_dev && m.ino == st.st_ino &&
               m.fileSize == st.st_size && m.mtimeNs == mtimeNs;
    };
    {
        std::lock_guard<std::mutex> lock(table_mutex());
        for (const auto& m : modules_locked())
            if (same_file(*m))
                return add_reference_locked(m.get());
        if (g_parked && same_file(*g_parked)) {
            std::unique_ptr<Module> m = std::move(g_parked);
            m->windowsPath = windowsPath;
            m->hostPath = canonical_host_path(hostPath);
            m->root = machine_root();
            m->refs = 1;
            return insert_locked(std::move(m));
        }
    }

    if (st.st_size > kMaxDataModuleSize) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_ptr<Module> m(new (std::nothrow) Module);
    if (!m) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        m->bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t done = 0;
    while (done < m->bytes.size()) {
        ssize_t n = pread(fd, m->bytes.data() + done, m->bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetLastError(ERROR_READ_FAULT);
            return nullptr;
        }
        done += size_t(n);
    }
    if (!m->resources.open(m->bytes.data(), m->bytes.size())) {
        SetLastError(ERROR_BAD_EXE_FORMAT); // a damaged container is refused whole
        return nullptr;
    }
    m->kind = Module::Kind::Data;
    m->windowsPath = windowsPath;
    m->hostPath = canonical_host_path(hostPath);
    m->root = machine_root();
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    m->fileSize = st.st_size;
    m->mtimeNs = mtimeNs;

    std::lock_guard<std::mutex> lock(table_mutex());
    for (const auto& other : modules_locked())
        if (same_file(*other))
            return add_reference_locked(other.get()); // loaded by another thread meanwhile
    return insert_locked(std::move(m));
}

using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// The library's own entry point: its "DllEntryPoint", else its "DllInitialize"; one that
// a dependency defines is not the library's.
EntryPoint entry_point_of(void* dl, const void* linkMap) {
    for (const char* name : {KAVPLAT_ENTRY_POINT, KAVPLAT_ENTRY_POINT_ALTERNATE}) {
        void* symbol = dlsym(dl, name);
        if (symbol != nullptr && defined_by(symbol, linkMap))
            return reinterpret_cast<EntryPoint>(symbol);
    }
    return nullptr;
}

HMODULE load_shared_object(const std::u16string& windowsPath, const std::string& hostPath) {
    void* dl = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(dlopen_error(dlerror()));
        return nullptr;
    }
    const void* linkMap = link_map_of(dl);
    {
        std::unique_lock<std::mutex> lock(table_mutex());
        if (Module* m = find_link_map_locked(linkMap)) {
            HMODULE h = add_reference_locked(m);
            lock.unlock();
            dlclose(dl); // the module keeps the one host reference it has
            return h;
        }
    }
    std::unique_ptr<Module> made = make_shared_module(dl, canonical_host_path(hostPath));
    made->windowsPath = windowsPath;
    made->entry = entry_point_of(dl, linkMap);
    auto* entry = made->entry;
    std::unique_lock<std::mutex> lock(table_mutex());
    if (Module* m = find_link_map_locked(linkMap)) {
        HMODULE h = add_reference_locked(m);
        lock.unlock();
        dlclose(dl);
        return h;
    }
    HMODULE h = insert_locked(std::move(made));
    lock.unlock();
    // The entry runs without our lock: it may load and free libraries itself.
    if (entry != nullptr && !entry(h, DLL_PROCESS_ATTACH, nullptr)) {
        std::unique_lock<std::mutex> relock;
        if (Module* m = lock_module(h, relock)) {
            std::unique_ptr<Module> gone = remove_locked(m);
            relock.unlock();
            dlclose(gone->dl);
        }
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return h;
}

} // namespace

KAVPLAT_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    (void)dwFlags; // shared objects are opened alike for data and for code: our
                   // libraries carry their resources inside the object
    if (!lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name = module_name(lpLibFileName);
    if (base_name(name).empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }

    if (HMODULE builtin = load_builtin_module(name))
        return builtin;

    std::u16string candidates[2];
    size_t count = 0;
    if (has_folder(name)) {
        candidates[count++] = name;
    } else {
        // A module of this name already loaded from this machine is the one Windows
        // hands out for a bare name.
        std::lock_guard<std::mutex> lock(table_mutex());
        for (const auto& m : modules_locked())
            if (!m->windowsPath.empty() && same_root(*m) && iequals_name(base_name(m->windowsPath), name))
                return add_reference_locked(m.get());
        for (std::u16string_view folder : kSearchFolders)
            candidates[count++] = std::u16string(folder) + name;
    }

    for (size_t i = 0; i < count; ++i) {
        std::string host;
        if (!host_path(candidates[i], host))
            continue;
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        std::u16string shown = candidates[i];
        if (!is_full_drive_path(shown)) {
            std::u16string full = windows_path_of(canonical_host_path(host));
            if (!full.empty())
                shown = full;
        }
        unsigned char magic[4] = {};
        ssize_t n = pread(fd, magic, sizeof magic, 0);
        HMODULE h = nullptr;
        if (n == 4 && std::memcmp(magic, "VRZ1", 4) == 0) {
            h = load_data_module(fd, st, shown, host);
            ::close(fd);
        } else if (n == 4 && std::memcmp(magic, kElfMagic, 4) == 0) {
            ::close(fd);
            h = load_shared_object(shown, host);
        } else {
            ::close(fd);
            SetLastError(ERROR_BAD_EXE_FORMAT);
        }
        return h;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

KAVPLAT_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

KAVPLAT_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (!hLibModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::unique_lock<std::mutex> lock;
    Module* m = lock_module(hLibModule, lock);
    if (!m)
        return FALSE;
    if (m->permanent) {
        if (m->refs > 1)
            --m->refs;
        return TRUE;
    }
    if (--m->refs > 0)
        return TRUE;
    if (m->entry != nullptr) {
        // The library hears its detach while it is still loaded and without our lock;
        // it stays when a load took a new reference meanwhile.
        auto* entry = m->entry;
        m->entry = nullptr;
        lock.unlock();
        entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
        m = lock_module(hLibModule, lock);
        if (!m)
            return TRUE;
        if (m->refs > 0) {
            m->entry = entry;
            return TRUE;
        }
    }
    std::unique_ptr<Module> gone = remove_locked(m);
    if (gone->kind == Module::Kind::Data && !gone->builtin)
        std::swap(gone, g_parked); // the one parked before goes now
    lock.unlock();
    if (gone && gone->kind == Module::Kind::Shared)
        dlclose(gone->dl); // may run the object's destructors: without our lock
    return TRUE;
}

KAVPLAT_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    void* dl;
    const void* linkMap;
    {
        std::unique_lock<std::mutex> lock;
        Module* m = lock_module(hModule, lock);
        if (!m)
            return nullptr;
        if (m->builtin && lpProcName && !IS_INTRESOURCE(lpProcName)) {
            if (FARPROC proc = m->builtin(lpProcName))
                return proc;
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        if (m->kind != Module::Kind::Shared || !lpProcName || IS_INTRESOURCE(lpProcName)) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        dl = m->dl;
        linkMap = m->linkMap;
    }
    // Only the module's own exports: dlsym would also find what its dependencies define.
    void* symbol = dlsym(dl, lpProcName);
    if (!symbol || !defined_by(symbol, linkMap)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

KAVPLAT_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string path;
    {
        std::unique_lock<std::mutex> lock;
        Module* m = lock_module(hModule, lock);
        if (!m)
            return 0;
        path = m->windowsPath;
    }
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (!lpFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.size() < nSize) {
        std::memcpy(lpFilename, path.data(), path.size() * sizeof(WCHAR));
        lpFilename[path.size()] = u'\0';
        return DWORD(path.size());
    }
    std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

namespace {

// The system's own module ("KERNEL32"): answered by this library itself, whose exports
// are the system calls.
bool is_system_module(std::u16string_view name) {
    return iequals_name(base_name(module_name(name)), u"KERNEL32.dll");
}

// An ANSI text of the machine's code page as UTF-16; false when it cannot be converted.
bool ansi_text(LPCSTR text, std::u16string& out) {
    const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (chars <= 0)
        return false;
    out.assign(size_t(chars), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), chars) != chars)
        return false;
    out.pop_back();
    return true;
}

} // namespace

KAVPLAT_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    std::u16string name;
    if (!lpLibFileName || !ansi_text(lpLibFileName, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(name.c_str(), hFile, dwFlags);
}

KAVPLAT_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName)
        return GetModuleHandleW(nullptr);
    std::u16string name;
    if (!ansi_text(lpModuleName, name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return GetModuleHandleW(name.c_str());
}

KAVPLAT_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName && is_system_module(lpModuleName)) {
        HMODULE self = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&GetModuleHandleW), &self))
            return nullptr;
        return self;
    }
    std::unique_lock<std::mutex> lock;
    if (!lpModuleName) {
        Module* m = lock_module(nullptr, lock);
        return m ? handle_of(m) : nullptr;
    }
    lock_module(nullptr, lock); // the executable is in the table before names are matched
    Module* m = find_by_name_locked(module_name(lpModuleName));
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return handle_of(m);
}

KAVPLAT_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    if (dwFlags &
        ~DWORD(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock<std::mutex> lock;
    Module* m = nullptr;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info;
        struct link_map* linkMap = nullptr;
        if (!lpModuleName ||
            dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&linkMap), RTLD_DL_LINKMAP) == 0 ||
            !linkMap) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        m = module_of_link_map(linkMap, lock);
    } else if (!lpModuleName) {
        m = lock_module(nullptr, lock);
    } else {
        lock_module(nullptr, lock);
        m = find_by_name_locked(module_name(lpModuleName));
    }
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
        ++m->refs;
    *phModule = handle_of(m);
    return TRUE;
}
