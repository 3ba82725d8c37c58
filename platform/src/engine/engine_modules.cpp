// Modules as the graphics engine hands them to a kernel-mode driver: loaded as data,
// resources found by integer type and name.
#include "internal.h"
#include "modules/modules_internal.h"
#include "winapi/engine.h"

KAVPLAT_API HANDLE APIENTRY EngLoadModule(LPWSTR pwsz) {
    return LoadLibraryExW(pwsz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

KAVPLAT_API void APIENTRY EngFreeModule(HANDLE h) {
    if (h)
        FreeLibrary(static_cast<HMODULE>(h));
}

KAVPLAT_API PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
    if (pulSize)
        *pulSize = 0;
    // Resource ids are 16-bit; a larger number must not wrap onto another resource.
    if (!h || iName <= 0 || iName > 0xFFFF || iType <= 0 || iType > 0xFFFF)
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
    std::unique_lock<std::mutex> lock;
    kavplat::modules::Module* m = kavplat::modules::lock_module(static_cast<HMODULE>(h), lock);
    // Only a data module has its file's bytes; they stay put until EngFreeModule.
    if (m == nullptr || m->kind != kavplat::modules::Module::Kind::Data || m->bytes.empty())
        return nullptr;
    if (pulSize)
        *pulSize = ULONG(m->bytes.size());
    return m->bytes.data();
}
