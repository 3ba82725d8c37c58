// Modules as the graphics engine hands them to a kernel-mode driver: loaded as data,
// resources found by integer type and name, the whole file mapped for reading. A
// resource container loads through the module loader (its resources can be found);
// any other file (a description file, a settings file) loads as plain bytes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "internal.h"
#include "modules/modules_internal.h"
#include "winapi/engine.h"

namespace {

// Largest plain file the engine loads, as the loader's limit for data modules.
constexpr long kMaxPlainModuleSize = 1L << 28;

struct PlainModule {
    std::vector<BYTE> bytes;
};

std::mutex g_plainMutex;
std::unordered_set<PlainModule*> g_plain;

PlainModule* find_plain(HANDLE h) {
    std::lock_guard<std::mutex> guard(g_plainMutex);
    auto* m = static_cast<PlainModule*>(h);
    return g_plain.count(m) ? m : nullptr;
}

HANDLE load_plain(LPCWSTR path) {
    std::string hostPath;
    if (!kavplat::host_path(path, hostPath)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(hostPath.c_str(), "rb"), std::fclose);
    if (!f) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto m = std::make_unique<PlainModule>();
    if (std::fseek(f.get(), 0, SEEK_END) != 0) {
        SetLastError(ERROR_READ_FAULT);
        return nullptr;
    }
    long size = std::ftell(f.get());
    if (size < 0 || size > kMaxPlainModuleSize) {
        SetLastError(size < 0 ? ERROR_READ_FAULT : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    m->bytes.resize(size_t(size));
    std::rewind(f.get());
    if (std::fread(m->bytes.data(), 1, m->bytes.size(), f.get()) != m->bytes.size()) {
        SetLastError(ERROR_READ_FAULT);
        return nullptr;
    }
    // A file that claims to be a container but is none is refused, as the loader does.
    if (m->bytes.size() >= 4 && std::memcmp(m->bytes.data(), "VRZ1", 4) == 0) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_plainMutex);
    g_plain.insert(m.get());
    return m.release();
}

} // namespace

KAVPLAT_API HANDLE APIENTRY EngLoadModule(LPWSTR pwsz) {
    HMODULE h = LoadLibraryExW(pwsz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (h != nullptr || GetLastError() != ERROR_BAD_EXE_FORMAT)
        return h;
    return load_plain(pwsz);
}

KAVPLAT_API void APIENTRY EngFreeModule(HANDLE h) {
    if (!h)
        return;
    if (PlainModule* m = find_plain(h)) {
        {
            std::lock_guard<std::mutex> guard(g_plainMutex);
            g_plain.erase(m);
        }
        delete m;
        return;
    }
    FreeLibrary(static_cast<HMODULE>(h));
}

KAVPLAT_API PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
    if (pulSize)
        *pulSize = 0;
    // Resource ids are 16-bit; a larger number must not wrap onto another resource.
    if (!h || find_plain(h) || iName <= 0 || iName > 0xFFFF || iType <= 0 || iType > 0xFFFF)
        return nullptr;
    HMODULE module = static_cast<HMODULE>(h);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
    if (!info)
        return nullptr;
    PVOID data = LockResource(LoadResource(module, info));
    if (data && pulSize)
        *pulSize = SizeofResource(module, info);
    return data;
}

KAVPLAT_API PVOID APIENTRY EngMapModule(HANDLE h, PULONG pulSize) {
    if (pulSize)
        *pulSize = 0;
    if (!h)
        return nullptr;
    if (PlainModule* plain = find_plain(h)) {
        if (pulSize)
            *pulSize = ULONG(plain->bytes.size());
        return plain->bytes.data();
    }
    std::unique_lock<std::mutex> lock;
    kavplat::modules::Module* m = kavplat::modules::lock_module(static_cast<HMODULE>(h), lock);
    // Only a data module has its file's bytes; they stay put until EngFreeModule.
    if (m == nullptr || m->kind != kavplat::modules::Module::Kind::Data || m->bytes.empty())
        return nullptr;
    if (pulSize)
        *pulSize = ULONG(m->bytes.size());
    return m->bytes.data();
}
