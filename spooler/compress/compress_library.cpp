// The compression library record: the library loaded from the driver directory with its
// six entry points, and the forwarders that the image stage and the glyph compression
// call.
#include <cstdint>
#include <new>

#include "compress/image_compression.h"
#include "compress/compress_seams.h"

namespace {

// Loads a compression library from a given path, keeps its entry points in a CompressLibrary and
// forwards calls to them. A bitmap goes through the forwarders in the order init, compress, get
// and finish, and lastSize carries the compressed size from the compress step to the room check of
// the get step. Each forwarder first asks its test seam for a replacement, and turns the library's
// result into 0 for success or 1 for failure.
typedef void* QDCHANDLE;
typedef QDCHANDLE (*LoadCompressFn)();
typedef int (*InitBitmapFn)(QDCHANDLE, int, uint32_t, uint32_t, uint32_t);
typedef int (*CompressBitmapFn)(QDCHANDLE, const uint8_t*, uint32_t, uint32_t*);
typedef int (*GetBitmapFn)(QDCHANDLE, uint8_t*);
typedef int (*FinishBitmapFn)(QDCHANDLE);
typedef int (*FreeCompressFn)(QDCHANDLE);

} // namespace

// Owns both the module and the handle the library gave out. A record returned by
// Compress_LoadCompress32 has all six entry points set, which is why the forwarders test the
// record but not the pointers.
struct CompressLibrary {
    HMODULE hModule;
    QDCHANDLE handle;
    LoadCompressFn pfnLoadCompress;
    InitBitmapFn pfnInitBitmap;
    CompressBitmapFn pfnCompressBitmap;
    GetBitmapFn pfnGetBitmap;
    FinishBitmapFn pfnFinishBitmap;
    FreeCompressFn pfnFreeCompress;
    DWORD lastSize; // the size the last CompressBitmap reported
};

namespace {

template <class Fn> bool l_resolve(HMODULE module, LPCSTR name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *out != nullptr;
}

} // namespace

CompressLibrary* Compress_LoadCompress32(LPCWSTR path) {
    if (path == nullptr)
        return nullptr;
    CompressLibrary* library = new (std::nothrow) CompressLibrary{};
    if (library == nullptr)
        return nullptr;
    library->hModule = LoadLibraryW(path);
    // The chain stops at the first entry point that is missing, and the library is not called
    // until all six are found.
    if (library->hModule != nullptr &&
        l_resolve(library->hModule, "qdcmp_LoadCompress", &library->pfnLoadCompress) &&
        l_resolve(library->hModule, "qdcmp_InitBitmap", &library->pfnInitBitmap) &&
        l_resolve(library->hModule, "qdcmp_CompressBitmap", &library->pfnCompressBitmap) &&
        l_resolve(library->hModule, "qdcmp_GetBitmap", &library->pfnGetBitmap) &&
        l_resolve(library->hModule, "qdcmp_FinishBitmap", &library->pfnFinishBitmap) &&
        l_resolve(library->hModule, "qdcmp_FreeCompress", &library->pfnFreeCompress)) {
        library->handle = library->pfnLoadCompress();
        if (library->handle != nullptr)
            return library;
    }
    // Reached when the module did not load, lacks an entry point or gave no handle. There is no
    // handle to free in any of these cases, only the module and the record.
    if (library->hModule != nullptr)
        FreeLibrary(library->hModule);
    delete library;
    return nullptr;
}

int Compress_FreeCompress32(CompressLibrary* library) {
    if (library == nullptr)
        return 0;
    // The library frees its handle while its code is still loaded; unloading the module first
    // would leave the pointer aimed at unmapped code.
    const int result = library->pfnFreeCompress(library->handle);
    FreeLibrary(library->hModule);
    delete library;
    return result;
}

int Compress_InitBitmap32(CompressLibrary* library, DWORD method, DWORD width, DWORD lines,
                          DWORD bytesPerLine) {
    // The seam is asked before the null test, so a replacement also works without a loaded
    // library.
    if (auto hook = g_compressSeams.Compress_InitBitmap32.divert()) [[unlikely]]
        return hook(library, method, width, lines, bytesPerLine);
    if (library == nullptr)
        return 1;
    // Forgets the size of the previous bitmap, so that the room check is not made against it.
    library->lastSize = 0;
    return library->pfnInitBitmap(library->handle, int(method), width, lines, bytesPerLine) == 0 ? 0 : 1;
}

int Compress_CompressBitmap32(CompressLibrary* library, LPCBYTE bits, DWORD lines, LPDWORD compressedSize) {
    if (auto hook = g_compressSeams.Compress_CompressBitmap32.divert()) [[unlikely]]
        return hook(library, bits, lines, compressedSize);
    if (library == nullptr || compressedSize == nullptr)
        return 1;
    // The size goes to a local first: on failure neither lastSize nor the caller's value changes.
    uint32_t size = 0;
    if (library->pfnCompressBitmap(library->handle, bits, lines, &size) != 0)
        return 1;
    library->lastSize = size;
    *compressedSize = size;
    return 0;
}

int Compress_GetBitmap32(CompressLibrary* library, LPBYTE out, DWORD size) {
    if (auto hook = g_compressSeams.Compress_GetBitmap32.divert()) [[unlikely]]
        return hook(library, out, size);
    // The library copies the whole result: the room must hold it.
    if (library == nullptr || size < library->lastSize)
        return 1;
    return library->pfnGetBitmap(library->handle, out) == 0 ? 0 : 1;
}

int Compress_FinishBitmap32(CompressLibrary* library) {
    if (auto hook = g_compressSeams.Compress_FinishBitmap32.divert()) [[unlikely]]
        return hook(library);
    if (library == nullptr)
        return 1;
    library->lastSize = 0;
    return library->pfnFinishBitmap(library->handle) == 0 ? 0 : 1;
}
