// Stored strings of the device description: bit-inverted ANSI text, or a reference to a
// string of a resource library named by printer-information item 35; and the string
// pool of a file pair, whose four buffers are reused across reads.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "ddd/ddd_file.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"
#include "common/resource_service.h"
#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

namespace {

// The resource trailer: u16 library index, u16 string id, u8 0, not inverted.
constexpr DWORD kTrailerSize = 5;

#ifndef KAV_KERNEL
// A resource library is only read, never run.
constexpr DWORD kLibraryLoadFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH;
#endif

} // namespace

UINT DFILE_AnsiCodePage() {
#ifdef KAV_KERNEL
    // The graphics library always converts with the system's ANSI code page.
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi != 0 ? ansi : GetACP();
#else
    return GetACP();
#endif
}

namespace {

HMODULE l_loadLibrary(LPCWSTR path) {
#ifdef KAV_KERNEL
    WCHAR enginePath[MAX_PATH];
    const size_t n = qdlib_WideLength(path, MAX_PATH);
    if (n >= MAX_PATH)
        return nullptr;
    std::memcpy(enginePath, path, (n + 1) * sizeof(WCHAR));
    return reinterpret_cast<HMODULE>(EngLoadModule(enginePath));
#else
    return LoadLibraryExW(path, nullptr, kLibraryLoadFlags);
#endif
}

void l_freeLibrary(HMODULE module) {
    if (module == nullptr)
        return;
#ifdef KAV_KERNEL
    EngFreeModule(reinterpret_cast<HANDLE>(module));
#else
    FreeLibrary(module);
#endif
}

// Loads the library `name` from the driver directory. The directory and the name
// together must stay below MAX_PATH characters, and the name must be a bare file name
// so that the library cannot come from anywhere else.
HMODULE l_loadResourceLibrary(LPCWSTR name) {
    WCHAR path[MAX_PATH];
    if (name == nullptr || !DFILE_IsPlainFileName(name) || !qdlib_MakeDriverFilePath(name, path))
        return nullptr;
    return l_loadLibrary(path);
}

// String k (0-based) of item 35 of the file, decoded as every stored string is. Read
// through a copy of the context, so that the caller's position does not move. NULL when
// the item, the string or memory is missing, or the string is empty.
LPWSTR l_resourceLibraryName(const DFileContext* file, WORD k) {
    DFileContext copy = *file;
    if (ddd_GotoPrinterInfoDef(&copy, DDD_PRINTERINFO_RESOURCE_LIBRARIES) == nullptr)
        return nullptr;
    WORD count = 0;
    if (DFILE_ReadU16(&copy, &count) != DDD_OK || k >= count)
        return nullptr;
    WORD length = 0;
    for (WORD i = 0; i < k; ++i)
        if (DFILE_ReadU16(&copy, &length) != DDD_OK || DFILE_Skip(&copy, length) != DDD_OK)
            return nullptr;
    if (DFILE_ReadU16(&copy, &length) != DDD_OK || length == 0)
        return nullptr;
    LPWSTR name = nullptr;
    if (DFILE_ReadNegativeString(&copy, &name, &length) != DDD_OK)
        return nullptr;
    return name;
}

// String `id` of the module as a new string (empty when the module lacks it); NULL
// when no pool buffer or memory is left.
LPWSTR l_loadResourceString(DFileContext* context, HMODULE module, WORD id) {
    auto* buffer =
        reinterpret_cast<LPWSTR>(local_getStringBuffer(context, DFILE_RESOURCE_STRING_CHARS * sizeof(WCHAR)));
    if (buffer == nullptr)
        return nullptr;
    int n = qdlib_LoadString(module, id, buffer, DFILE_RESOURCE_STRING_CHARS);
    if (n < 0)
        n = 0;
    if (n > DFILE_RESOURCE_STRING_CHARS - 1)
        n = DFILE_RESOURCE_STRING_CHARS - 1;
    LPWSTR text = qdlib_WideDup(buffer, size_t(n));
    local_releaseStringBuffer(context, reinterpret_cast<LPBYTE>(buffer));
    return text;
}

// The text a resource reference stands for, or NULL when the reference cannot be used
// (the caller then reads the stored bytes as plain text).
LPWSTR l_resolveReference(DFileContext* context, WORD libraryIndex, WORD stringId) {
    DFileAccel* accel = context->accel;
    if (libraryIndex == 1) {
        if (!local_openResourceFileAccess(context))
            return nullptr;
        return l_loadResourceString(context, accel->hResource, stringId);
    }
    // Index n >= 2: string n-1 of item 35 of the file being read, loaded for this one
    // string.
    LPWSTR name = l_resourceLibraryName(context, WORD(libraryIndex - 1));
    if (name == nullptr)
        return nullptr;
    HMODULE module = l_loadResourceLibrary(name);
    qdlib_MemFree(name);
    if (module == nullptr)
        return nullptr;
    LPWSTR text = l_loadResourceString(context, module, stringId);
    l_freeLibrary(module);
    return text;
}

} // namespace

// ---- The string pool --------------------------------------------------------------

WORD local_initAccel(DFileContext* context) {
    if (context == nullptr)
        return DDD_ERR_ARGUMENT;
    auto* accel = static_cast<DFileAccel*>(qdlib_MemAlloc(sizeof(DFileAccel)));
    if (accel == nullptr)
        return DDD_ERR_MEMORY;
    accel->resourceAvailable = TRUE;
    accel->references = 1;
    context->accel = accel;
    return DDD_OK;
}

void local_releaseAccel(DFileContext* context) {
    if (context == nullptr || context->accel == nullptr)
        return;
    DFileAccel* accel = context->accel;
    context->accel = nullptr;
    // A base file and its model file share the block; it goes with the last of them,
    // so that closing the two in either order never leaves one pointing at freed memory.
    if (accel->references > 1) {
        --accel->references;
        return;
    }
    for (DFileStringBuffer& slot : accel->strings) {
        if (slot.buffer != nullptr)
            qdlib_MemFree(slot.buffer);
        slot = DFileStringBuffer{};
    }
    l_freeLibrary(accel->hResource);
    qdlib_MemFree(accel);
}

LPBYTE local_getStringBuffer(DFileContext* context, DWORD wanted) {
    if (context == nullptr || context->accel == nullptr)
        return nullptr;
    if (wanted < DFILE_STRING_BUFFER_MIN)
        wanted = DFILE_STRING_BUFFER_MIN;
    for (DFileStringBuffer& slot : context->accel->strings) {
        if (slot.inUse)
            continue;
        if (slot.buffer != nullptr && slot.capacity < wanted) {
            qdlib_MemFree(slot.buffer);
            slot.buffer = nullptr;
            slot.capacity = 0;
        }
        if (slot.buffer == nullptr) {
            slot.buffer = static_cast<LPBYTE>(qdlib_MemAlloc(wanted));
            if (slot.buffer == nullptr)
                return nullptr;
            slot.capacity = wanted;
        }
        slot.inUse = TRUE;
        return slot.buffer;
    }
    return nullptr;
}

void local_releaseStringBuffer(DFileContext* context, LPBYTE buffer) {
    if (context == nullptr || context->accel == nullptr || buffer == nullptr)
        return;
    for (DFileStringBuffer& slot : context->accel->strings)
        if (slot.buffer == buffer)
            slot.inUse = FALSE;
}

BOOL local_openResourceFileAccess(DFileContext* context) {
    if (context == nullptr || context->accel == nullptr)
        return FALSE;
    DFileAccel* accel = context->accel;
    if (accel->hResource != nullptr)
        return TRUE;
    if (!accel->resourceAvailable)
        return FALSE;
    // Library 1 is named by item 35 of the model file, also for strings of the base file.
    DFileContext* model = context->parent != nullptr ? context->parent : context;
    HMODULE module = nullptr;
    if (model->open) {
        LPWSTR name = l_resourceLibraryName(model, 0);
        // Decoding the name may have met a reference of its own that settled library 1.
        if (accel->hResource != nullptr) {
            qdlib_MemFree(name);
            return TRUE;
        }
        if (name != nullptr && accel->resourceAvailable)
            module = l_loadResourceLibrary(name);
        qdlib_MemFree(name);
    }
    if (module == nullptr) {
        accel->resourceAvailable = FALSE;
        return FALSE;
    }
    accel->hResource = module;
    return TRUE;
}

// ---- Decoding -----------------------------------------------------------------------

WORD DFILE_ReadNegativeString(DFileContext* context, LPWSTR* string, LPWORD length) {
    if (string != nullptr)
        *string = nullptr;
    if (context == nullptr || string == nullptr || length == nullptr || !context->open)
        return DDD_ERR_ARGUMENT;
    const DWORD stored = *length;
    if (stored == 0)
        return DDD_ERR_ARGUMENT;
    // One byte more than stored, for the NUL of a text that has none of its own.
    LPBYTE buffer = local_getStringBuffer(context, stored + 1);
    if (buffer == nullptr)
        return DDD_ERR_MEMORY;
    WORD error = DFILE_ReadFile(context, buffer, stored);
    if (error != DDD_OK) {
        local_releaseStringBuffer(context, buffer);
        return error;
    }

    LPWSTR text = nullptr;
    if (context->accel->resourceAvailable && stored > kTrailerSize && buffer[stored - 1] == 0) {
        const std::span<const BYTE> bytes(buffer, stored);
        WORD libraryIndex = 0;
        WORD stringId = 0;
        kav_get_u16le(bytes, stored - 5, &libraryIndex);
        kav_get_u16le(bytes, stored - 3, &stringId);
        if (libraryIndex != 0 && stringId != 0)
            text = l_resolveReference(context, libraryIndex, stringId);
    }
    if (text == nullptr) {
        // The fallback: every stored byte inverted, the text up to its first NUL.
        for (DWORD i = 0; i < stored; ++i)
            buffer[i] = BYTE(~buffer[i]);
        buffer[stored] = 0;
        text = allocAndCopyMB2WC(DFILE_AnsiCodePage(), reinterpret_cast<LPCSTR>(buffer), nullptr);
        if (text == nullptr) {
            local_releaseStringBuffer(context, buffer);
            return DDD_ERR_MEMORY;
        }
    }
    local_releaseStringBuffer(context, buffer);

    // The byte size with the NUL travels as a u16.
    const size_t bytes = (qdlib_WideLength(text) + 1) * sizeof(WCHAR);
    if (bytes > 0xFFFF) {
        qdlib_MemFree(text);
        return DDD_ERR_ARGUMENT;
    }
    *string = text;
    *length = WORD(bytes);
    return DDD_OK;
}

BOOL DFILE_IsPlainFileName(LPCWSTR name) {
    if (name == nullptr || name[0] == 0)
        return FALSE;
    for (size_t i = 0; name[i] != 0; ++i) {
        if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':')
            return FALSE;
        if (name[i] == u'.' && name[i + 1] == u'.')
            return FALSE;
    }
    return TRUE;
}

BOOL DFILE_MakeSiblingPath(LPCWSTR path, LPCWSTR name, LPWSTR out) {
    if (out == nullptr)
        return FALSE;
    out[0] = 0;
    if (path == nullptr || !DFILE_IsPlainFileName(name))
        return FALSE;
    const size_t pathLength = qdlib_WideLength(path, MAX_PATH);
    const size_t nameLength = qdlib_WideLength(name, MAX_PATH);
    if (pathLength >= MAX_PATH)
        return FALSE;
    size_t dirLength = 0; // up to and including the last backslash
    for (size_t i = 0; i < pathLength; ++i)
        if (path[i] == u'\\' || path[i] == u'/')
            dirLength = i + 1;
    if (dirLength + nameLength >= MAX_PATH)
        return FALSE;
    std::memcpy(out, path, dirLength * sizeof(WCHAR));
    std::memcpy(out + dirLength, name, nameLength * sizeof(WCHAR));
    out[dirLength + nameLength] = 0;
    return TRUE;
}
