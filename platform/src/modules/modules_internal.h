// What the sources of the modules area share: the module objects behind HMODULE and
// the process-wide table that holds them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal.h"
#include "modules/vrz_container.h"

namespace kavplat::modules {

// Bytes that a resize leaves as they come, not zero-filled: a data module's file is read
// over them at once, and the fill would touch each page of a large container twice.
template <typename T> struct UnfilledAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UnfilledAllocator<U>; };
    UnfilledAllocator() = default;
    template <typename U> UnfilledAllocator(const UnfilledAllocator<U>& /*other*/) noexcept {}
    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One loaded module. HMODULE is the address of this object. Modules are process
// objects: they outlive a switch of the machine root.
struct Module {
    enum class Kind { Data, Shared };
    Kind kind = Kind::Data;

    // Shared objects: our dlopen handle (one reference of the host loader) and the
    // host loader's link map, which identifies the object.
    void* dl = nullptr;
    const void* linkMap = nullptr;

    // Data modules: the file's bytes. Shared objects: empty, unless their resources
    // had to be copied to an aligned place.
    std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes;
    VrzContainer resources; // not open: the module has no resources

    // The Windows path it was loaded by; empty for a module outside the machine root.
    std::u16string windowsPath;
    std::string hostPath; // canonical host path
    std::string root;     // machine root it was loaded from

    // Identity of a data module's file (the same file loaded again is this module).
    dev_t dev = 0;
    ino_t ino = 0;
    off_t fileSize = 0;
    int64_t mtimeNs = 0;

    // The library's entry point (its DllEntryPoint, else its DllInitialize), called at the
    // first load and at the last unload as the Windows loader calls a library's entry;
    // NULL for none.
    BOOL (*entry)(HINSTANCE, DWORD, LPVOID) = nullptr;

    // A module the platform answers itself ("compstui.dll"): its exports by name.
    FARPROC (*builtin)(const char* name) = nullptr;

    unsigned long refs = 1;
    // Objects the process had before we saw them (the executable, libraries it links
    // with): never unloaded by FreeLibrary.
    bool permanent = false;
};

// Guards the table and every module in it. The host loader is never called with it
// held: library constructors run under the host loader's lock and may call us.
std::mutex& table_mutex();

// Locks the table (into lock) and finds the module behind h (NULL: the main
// executable). NULL with ERROR_INVALID_HANDLE set when h is not a loaded module; the
// lock is held either way.
Module* lock_module(HMODULE h, std::unique_lock<std::mutex>& lock);
// With the lock held: adds a module to the table and returns its handle.
HMODULE insert_locked(std::unique_ptr<Module> m);
// With the lock held: removes m from the table and hands it back.
std::unique_ptr<Module> remove_locked(Module* m);
// With the lock held: every module in load order.
const std::vector<std::unique_ptr<Module>>& modules_locked();
// With the lock held: the shared-object module of a link map; NULL when none.
Module* find_link_map_locked(const void* linkMap);

// The module of a host object given by its link map, made (as a permanent module)
// when the object was not loaded through LoadLibraryExW. Takes the table lock into
// lock and returns with it held; NULL when the host loader cannot open the object.
Module* module_of_link_map(const void* linkMap, std::unique_lock<std::mutex>& lock);

// A module object for a dlopen handle (without the lock): its link map, host path,
// Windows path below the current machine root and own resources.
std::unique_ptr<Module> make_shared_module(void* dl, const std::string& hostPath);

// Finds the container a shared object carries (the symbols KavModuleResources and
// KavModuleResourcesSize defined by that very object) and opens it into m.
void open_shared_resources(Module& m);

// The Windows path of a host file below the current machine root; empty outside it.
std::u16string windows_path_of(const std::string& hostPath);
// Canonical form of a host path (realpath when it exists).
std::string canonical_host_path(const std::string& path);

// The host loader's link map of a dlopen handle; NULL when there is none.
const void* link_map_of(void* dl);
// True when address lies in the object of that link map (not in another one).
bool defined_by(const void* address, const void* linkMap);

// The exports of the built-in "compstui.dll" (ui/compstui_module.cpp).
FARPROC compstui_proc(const char* name);

inline HMODULE handle_of(Module* m) {
    return reinterpret_cast<HMODULE>(m);
}

} // namespace kavplat::modules
