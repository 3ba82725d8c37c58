// EngMapFile: a whole file mapped for reading, or created or extended to a size and
// mapped for writing. Built on the file and mapping calls, so that the sharing rules
// hold for a mapped file as they do for an open one.
#include <mutex>
#include <unordered_map>

#include "internal.h"
#include "winapi/engine.h"

namespace {

std::mutex g_mapMutex;
std::unordered_map<ULONG_PTR, LPVOID> g_maps; // iFile -> view
ULONG_PTR g_nextMap = 1;

// Maps the file behind hFile (closed here either way); NULL on failure.
LPVOID map_open_file(HANDLE hFile, ULONG cjSize) {
    bool write = cjSize != 0;
    HANDLE mapping =
        CreateFileMappingW(hFile, nullptr, write ? PAGE_READWRITE : PAGE_READONLY, 0, cjSize, nullptr);
    CloseHandle(hFile);
    if (!mapping)
        return nullptr;
    LPVOID view = MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, cjSize);
    CloseHandle(mapping); // the view keeps the mapping alive
    return view;
}

// Extends the file with zeros up to size bytes; a longer file keeps its length.
bool extend_to(HANDLE hFile, ULONG size) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (high != 0 || low >= size)
        return true;
    LONG moveHigh = 0; // with a high part the low part counts as unsigned
    SetLastError(NO_ERROR);
    if (SetFilePointer(hFile, LONG(size), &moveHigh, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    return SetEndOfFile(hFile) != FALSE;
}

} // namespace

KAVPLAT_API PVOID APIENTRY EngMapFile(LPWSTR pwsz, ULONG cjSize, ULONG_PTR* piFile) {
    if (!piFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *piFile = 0;
    bool write = cjSize != 0;
    HANDLE hFile = CreateFileW(pwsz, write ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ, FILE_SHARE_READ,
                               nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    if (write && !extend_to(hFile, cjSize)) {
        CloseHandle(hFile);
        return nullptr;
    }
    LPVOID view = map_open_file(hFile, cjSize);
    if (!view)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mapMutex);
    ULONG_PTR id = g_nextMap++;
    g_maps.emplace(id, view);
    *piFile = id;
    return view;
}

KAVPLAT_API BOOL APIENTRY EngUnmapFile(ULONG_PTR iFile) {
    LPVOID view;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        auto it = g_maps.find(iFile);
        if (it == g_maps.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        view = it->second;
        g_maps.erase(it);
    }
    return UnmapViewOfFile(view);
}
