// The engine's semaphores: re-entrant locks (the owning thread may acquire again).
#include <mutex>

#include "winapi/engine.h"

namespace {

// Puts a heap-allocated recursive mutex behind each HSEMAPHORE, the handle being its address. A
// thread must release as often as it acquired before another can enter.
struct Semaphore {
    std::recursive_mutex mutex;
};

Semaphore* semaphore_of(HSEMAPHORE h) {
    return reinterpret_cast<Semaphore*>(h);
}

} // namespace

KAVPLAT_API HSEMAPHORE APIENTRY EngCreateSemaphore(void) {
    // A failed allocation gives a null handle, which acquire and release ignore.
    return reinterpret_cast<HSEMAPHORE>(new (std::nothrow) Semaphore);
}

KAVPLAT_API void APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem) {
    if (hsem)
        semaphore_of(hsem)->mutex.lock();
}

KAVPLAT_API void APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (hsem)
        semaphore_of(hsem)->mutex.unlock();
}

KAVPLAT_API void APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem) {
    delete semaphore_of(hsem);
}
