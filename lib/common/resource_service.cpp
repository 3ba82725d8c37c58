// The resource service: the library's own module, the driver directory, and the
// resource file kavrodhr.vrz beside the library, loaded on first use.
//
// User-mode variant: modules through LoadLibraryExW/FreeLibrary, strings through
// LoadStringW. Kernel variant (graphics library): modules through the engine, strings
// through km_LoadString; the own module is loaded from the driver path it is given.
#include "common/resource_service.h"

#include <cstring>
#include <span>

#include "byte_order.h"
#include "qdlib/wide_length.h"
#include "winapi/engine.h"

namespace {

// String 32767 of each library's own string table names the resource file.
constexpr UINT kResourceFileNameId = 32767;
#ifndef KAV_KERNEL
// GetModuleFileNameW is asked for at most this many characters.
constexpr DWORD kModuleFileNameCapacity = 522;
// The resource file is only read, never run.
constexpr DWORD kResourceLoadFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH;
#endif
constexpr int kStringsPerBlock = 16;

ULONG local_ulLoadCount = 0;
HINSTANCE local_hDriverInstanceSaved = nullptr;
HINSTANCE local_hResourceInstance = nullptr;
WCHAR local_tszDriverDLLFullPath[MAX_PATH];
WCHAR local_tszDriverDirectory[MAX_PATH];
WCHAR local_tszResourceDLLFullPath[MAX_PATH];
LPWSTR local_lptstrForcedDLLFullPath = nullptr;
#ifdef KAV_KERNEL
// The own module as the engine loaded it from local_tszDriverDLLFullPath.
HANDLE local_hDriverModuleLoaded = nullptr;
#endif

void l_freeModule(HINSTANCE module) {
#ifdef KAV_KERNEL
    EngFreeModule(reinterpret_cast<HANDLE>(module));
#else
    FreeLibrary(module);
#endif
}

#ifdef KAV_KERNEL
HANDLE l_engLoadModule(LPCWSTR path) {
    WCHAR copy[MAX_PATH];
    const size_t n = qdlib_WideLength(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    std::memcpy(copy, path, n * sizeof(WCHAR));
    copy[n] = 0;
    return EngLoadModule(copy);
}
#endif

// Keeps path as the library's full path, its directory, and (when the resource file's
// name is known and the joined path fits) the ready-made resource path. A path that
// does not fit MAX_PATH characters is not kept at all: a cut path would name another file.
void l_keepDriverPath(LPCWSTR path) {
    const size_t length = qdlib_WideLength(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::memcpy(local_tszDriverDLLFullPath, path, length * sizeof(WCHAR));
    local_tszDriverDLLFullPath[length] = 0;

    std::memcpy(local_tszDriverDirectory, path, length * sizeof(WCHAR));
    size_t cut = 0; // length of the directory, its trailing backslash included
    for (size_t i = 0; i < length; ++i)
        if (path[i] == u'\\')
            cut = i + 1;
    local_tszDriverDirectory[cut] = 0;

    WCHAR name[MAX_PATH];
    if (qdlib_LoadString(driver_get_hInstance(), kResourceFileNameId, name, MAX_PATH) > 0 &&
        qdlib_MakeDriverFilePath(name, local_tszResourceDLLFullPath))
        local_lptstrForcedDLLFullPath = local_tszResourceDLLFullPath;
}

// Loads the resource file when the service is in use and the file is not loaded yet.
// A failed load leaves the handle NULL, so the next call tries again.
void l_resource_load() {
    if (local_ulLoadCount == 0 || local_hResourceInstance != nullptr)
        return;
    WCHAR built[MAX_PATH];
    LPCWSTR path = local_lptstrForcedDLLFullPath;
    if (path == nullptr) {
        WCHAR name[MAX_PATH];
        if (qdlib_LoadString(driver_get_hInstance(), kResourceFileNameId, name, MAX_PATH) <= 0 ||
            !qdlib_MakeDriverFilePath(name, built))
            return;
        path = built;
    }
#ifdef KAV_KERNEL
    local_hResourceInstance = reinterpret_cast<HINSTANCE>(l_engLoadModule(path));
#else
    local_hResourceInstance = LoadLibraryExW(path, nullptr, kResourceLoadFlags);
#endif
}

} // namespace

void resource_startToUse(HINSTANCE hOwnModule, LPCWSTR path) {
    if (local_ulLoadCount == 0) {
        local_lptstrForcedDLLFullPath = nullptr;
        local_hDriverInstanceSaved = hOwnModule;
    }
#ifndef KAV_KERNEL
    // The module's own file name, when the system knows it, is the better path.
    WCHAR moduleFileName[kModuleFileNameCapacity];
    if (local_tszDriverDirectory[0] == 0) {
        const DWORD n = GetModuleFileNameW(hOwnModule, moduleFileName, kModuleFileNameCapacity);
        if (n > 0 && n < kModuleFileNameCapacity) {
            moduleFileName[n] = 0;
            path = moduleFileName;
        }
    }
#endif
    // The count rises before the path is kept, so that the kernel variant's own module
    // (loaded from that path on first use) is available for the resource file's name.
    if (local_ulLoadCount < ULONG(-1))
        ++local_ulLoadCount;
    if (path != nullptr)
        l_keepDriverPath(path);
}

HINSTANCE resource_get_hInstance() {
    l_resource_load();
    return local_hResourceInstance;
}

HINSTANCE resource_get_hInstance_forBitmap() {
    return resource_get_hInstance();
}

HINSTANCE resource_get_hInstance_forIcon() {
    return resource_get_hInstance();
}

HINSTANCE driver_get_hInstance() {
#ifdef KAV_KERNEL
    if (local_hDriverModuleLoaded == nullptr && local_ulLoadCount > 0 && local_tszDriverDLLFullPath[0] != 0)
        local_hDriverModuleLoaded = l_engLoadModule(local_tszDriverDLLFullPath);
    if (local_hDriverModuleLoaded != nullptr)
        return reinterpret_cast<HINSTANCE>(local_hDriverModuleLoaded);
#endif
    return local_hDriverInstanceSaved;
}

void resource_unload() {
    if (local_ulLoadCount == 1) {
        local_hDriverInstanceSaved = nullptr;
#ifdef KAV_KERNEL
        if (local_hDriverModuleLoaded != nullptr) {
            EngFreeModule(local_hDriverModuleLoaded);
            local_hDriverModuleLoaded = nullptr;
        }
#endif
        if (local_hResourceInstance != nullptr) {
            l_freeModule(local_hResourceInstance);
            local_hResourceInstance = nullptr;
        }
    }
    if (local_ulLoadCount > 0)
        --local_ulLoadCount;
}

void resource_finishToUse() {
    if (local_ulLoadCount > 0)
        local_ulLoadCount = 1;
    resource_unload();
}

BOOL qdlib_GetDriverDirectory(LPWSTR buffer, DWORD sizeInBytes) {
    if (buffer == nullptr)
        return FALSE;
    const DWORD capacity = sizeInBytes / sizeof(WCHAR);
    if (sizeInBytes < MAX_PATH * sizeof(WCHAR)) {
        if (capacity > 0)
            buffer[capacity - 1] = 0;
        return FALSE;
    }
    // The directory always fits: it is held in MAX_PATH characters with its NUL.
    const size_t length = qdlib_WideLength(local_tszDriverDirectory, MAX_PATH - 1);
    std::memcpy(buffer, local_tszDriverDirectory, length * sizeof(WCHAR));
    buffer[length] = 0;
    buffer[capacity - 1] = 0;
    return TRUE;
}

BOOL qdlib_MakeDriverFilePath(LPCWSTR name, LPWSTR out) {
    if (out == nullptr)
        return FALSE;
    out[0] = 0;
    if (name == nullptr)
        return FALSE;
    // Without a known driver directory a bare name would be looked for along the search
    // path (or in the Windows directory) instead of beside the library.
    const size_t dirLength = qdlib_WideLength(local_tszDriverDirectory, MAX_PATH);
    const size_t nameLength = qdlib_WideLength(name, MAX_PATH);
    if (dirLength == 0 || nameLength == 0 || dirLength + nameLength > MAX_PATH - 1)
        return FALSE;
    std::memcpy(out, local_tszDriverDirectory, dirLength * sizeof(WCHAR));
    std::memcpy(out + dirLength, name, nameLength * sizeof(WCHAR));
    out[dirLength + nameLength] = 0;
    return TRUE;
}

int km_LoadString(HINSTANCE hModule, UINT id, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1)
        return 0;
    buffer[0] = 0;
    ULONG size = 0;
    const auto* block = static_cast<const BYTE*>(EngFindResource(
        reinterpret_cast<HANDLE>(hModule), int(id / kStringsPerBlock + 1), RT_STRING_ID, &size));
    if (block == nullptr)
        return 0;
    // Each entry: a u16 length in UTF-16 units and that many UTF-16LE units. A block
    // that ends inside an entry is damaged and yields nothing.
    const std::span<const BYTE> bytes(block, size);
    size_t offset = 0;
    for (UINT skip = id % kStringsPerBlock;; --skip) {
        WORD length = 0;
        if (!kav_get_u16le(bytes, offset, &length))
            return 0;
        offset += 2;
        if ((size - offset) / 2 < length)
            return 0;
        if (skip == 0) {
            const size_t n = length < size_t(capacity - 1) ? length : size_t(capacity - 1);
            for (size_t i = 0; i < n; ++i) {
                WORD c = 0;
                kav_get_u16le(bytes, offset + 2 * i, &c);
                buffer[i] = WCHAR(c);
            }
            buffer[n] = 0;
            return int(n);
        }
        offset += 2 * length;
    }
}

int qdlib_LoadString(HINSTANCE hModule, UINT id, LPWSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1)
        return 0; // LoadStringW with capacity 0 would hand out a pointer instead
#ifdef KAV_KERNEL
    return km_LoadString(hModule, id, buffer, capacity);
#else
    return LoadStringW(hModule, id, buffer, capacity);
#endif
}

void resource_ResetStateForTest() {
    if (local_ulLoadCount > 0)
        resource_finishToUse();
    local_ulLoadCount = 0;
    local_hDriverInstanceSaved = nullptr;
    local_hResourceInstance = nullptr;
    local_tszDriverDLLFullPath[0] = 0;
    local_tszDriverDirectory[0] = 0;
    local_tszResourceDLLFullPath[0] = 0;
    local_lptstrForcedDLLFullPath = nullptr;
}
