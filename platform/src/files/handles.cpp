// The handle table: every kernel-object handle of the platform (files, find handles,
// file mappings, and what other areas register) and CloseHandle.
#include <mutex>
#include <unordered_map>

#include "files/files_internal.h"

namespace kavplat {
namespace {

std::mutex g_handleMutex;
// Never destroyed: objects of other areas may need their statics in their destructors,
// which static destruction at exit could already have run.
std::unordered_map<uintptr_t, std::unique_ptr<Object>>& g_handles =
    *new std::unordered_map<uintptr_t, std::unique_ptr<Object>>;
// Handle values are multiples of 4 below 2^31, as on Windows, so that a handle also
// fits a 32-bit slot; values are not reused until the counter wraps.
uintptr_t g_nextHandle = 0x100;
constexpr uintptr_t kHandleLimit = 0x7FFFFFF0;

} // namespace

HANDLE register_handle(std::unique_ptr<Object> object) {
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_handleMutex);
    for (;;) {
        uintptr_t h = g_nextHandle;
        g_nextHandle = g_nextHandle + 4 >= kHandleLimit ? 0x100 : g_nextHandle + 4;
        if (g_handles.find(h) == g_handles.end()) {
            g_handles.emplace(h, std::move(object));
            return reinterpret_cast<HANDLE>(h);
        }
    }
}

Object* lookup_handle(HANDLE h, Object::Kind kind) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second->kind != kind)
        return nullptr;
    return it->second.get();
}

bool with_handle(HANDLE h, Object::Kind kind, const std::function<void(Object&)>& use) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second->kind != kind)
        return false;
    use(*it->second);
    return true;
}

namespace files {

std::unique_ptr<Object> unregister_handle(HANDLE h, Object::Kind kind) {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second->kind != kind)
        return nullptr;
    std::unique_ptr<Object> object = std::move(it->second);
    g_handles.erase(it);
    return object;
}

} // namespace files
} // namespace kavplat

using namespace kavplat;

// Each kind releases what it holds in its destructor (a file its descriptor and its
// place in the sharing table, a mapping its hold on the file); the object is destroyed
// outside the table's lock.
KAVPLAT_API BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::unique_ptr<Object> object;
    {
        std::lock_guard<std::mutex> lock(g_handleMutex);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(hObject));
        if (it != g_handles.end()) {
            object = std::move(it->second);
            g_handles.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object.reset();
    return TRUE;
}
