// The process-wide table of module objects, the module of the main executable and
// modules made for host objects that were not loaded through LoadLibraryExW.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "files/files_internal.h"
#include "modules/modules_internal.h"

namespace kavplat::modules {
namespace {

std::vector<std::unique_ptr<Module>> g_modules; // guarded by table_mutex()

// A module's Windows path is at most this long; a longer one is not shown.
constexpr size_t kLongestWindowsPath = 32768;

// The executable's module lives as long as the process; made on first use.
Module* main_module() {
    static Module* const main = [] {
        void* dl = dlopen(nullptr, RTLD_LAZY);
        if (!dl)
            return static_cast<Module*>(nullptr);
        std::unique_ptr<Module> m = make_shared_module(dl, canonical_host_path("/proc/self/exe"));
        m->permanent = true;
        Module* p = m.get();
        std::lock_guard<std::mutex> lock(table_mutex());
        g_modules.insert(g_modules.begin(), std::move(m));
        return p;
    }();
    return main;
}

} // namespace

std::u16string windows_path_of(const std::string& hostPath) {
    std::u16string out;
    if (!files::windows_path(hostPath.c_str(), out) || out.size() >= kLongestWindowsPath)
        out.clear();
    return out;
}

std::string canonical_host_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

const void* link_map_of(void* dl) {
    struct link_map* lm = nullptr;
    if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0)
        return nullptr;
    return lm;
}

bool defined_by(const void* address, const void* linkMap) {
    Dl_info info;
    struct link_map* owner = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0)
        return false;
    return owner != nullptr && owner == linkMap;
}

std::mutex& table_mutex() {
    static std::mutex mutex;
    return mutex;
}

Module* lock_module(HMODULE h, std::unique_lock<std::mutex>& lock) {
    Module* main = h ? nullptr : main_module();
    lock = std::unique_lock<std::mutex>(table_mutex());
    if (!h) {
        if (!main)
            SetLastError(ERROR_MOD_NOT_FOUND);
        return main;
    }
    for (const auto& m : g_modules)
        if (handle_of(m.get()) == h)
            return m.get();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

const std::vector<std::unique_ptr<Module>>& modules_locked() {
    return g_modules;
}

HMODULE insert_locked(std::unique_ptr<Module> m) {
    Module* p = m.get();
    g_modules.push_back(std::move(m));
    return handle_of(p);
}

std::unique_ptr<Module> remove_locked(Module* m) {
    auto it = std::find_if(g_modules.begin(), g_modules.end(), [m](const auto& p) { return p.get() == m; });
    if (it == g_modules.end())
        return nullptr;
    std::unique_ptr<Module> out = std::move(*it);
    g_modules.erase(it);
    return out;
}

Module* find_link_map_locked(const void* linkMap) {
    for (const auto& m : g_modules)
        if (m->kind == Module::Kind::Shared && m->linkMap == linkMap)
            return m.get();
    return nullptr;
}

Module* module_of_link_map(const void* linkMap, std::unique_lock<std::mutex>& lock) {
    main_module(); // the executable is known as such, not as an adopted object
    lock = std::unique_lock<std::mutex>(table_mutex());
    if (Module* m = find_link_map_locked(linkMap))
        return m;
    lock.unlock();

    // An object the process loaded without us: take a reference of our own that we
    // never give back, so that the module stays valid.
    const auto* lm = static_cast<const struct link_map*>(linkMap);
    void* dl = (lm->l_name && *lm->l_name) ? dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (dl && link_map_of(dl) != linkMap) {
        dlclose(dl);
        dl = nullptr;
    }
    std::unique_ptr<Module> made;
    if (dl) {
        made = make_shared_module(dl, canonical_host_path(lm->l_name));
        made->permanent = true;
    }

    lock.lock();
    if (Module* m = find_link_map_locked(linkMap)) {
        // Another thread made it meanwhile; our extra host reference stays taken,
        // which a permanent object does not mind.
        made.reset();
        return m;
    }
    if (!made)
        return nullptr;
    Module* p = made.get();
    insert_locked(std::move(made));
    return p;
}

std::unique_ptr<Module> make_shared_module(void* dl, const std::string& hostPath) {
    auto m = std::make_unique<Module>();
    m->kind = Module::Kind::Shared;
    m->dl = dl;
    m->linkMap = link_map_of(dl);
    m->hostPath = hostPath;
    m->windowsPath = windows_path_of(hostPath);
    m->root = machine_root();
    open_shared_resources(*m);
    return m;
}

void open_shared_resources(Module& m) {
    // dlsym searches the object's dependencies too: a symbol found in another object
    // is not this module's.
    void* data = dlsym(m.dl, KAVPLAT_MODULE_RESOURCES);
    void* size = dlsym(m.dl, KAVPLAT_MODULE_RESOURCES_SIZE);
    if (!data || !size || !defined_by(data, m.linkMap) || !defined_by(size, m.linkMap))
        return;
    uint32_t length;
    std::memcpy(&length, size, sizeof length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (reinterpret_cast<uintptr_t>(bytes) % kVrzDataAlignment != 0) {
        m.bytes.assign(bytes, bytes + length);
        bytes = m.bytes.data();
    }
    m.resources.open(bytes, length);
}

} // namespace kavplat::modules
