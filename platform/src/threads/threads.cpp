// Threads, events and waits. A handle's object holds its state through a shared
// pointer, so that a wait in progress survives a CloseHandle of the handle, and a
// running thread survives the close of its handle.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal.h"
#include "winapi/threads.h"

namespace kavplat {
namespace {

// Countdowns set by the test hooks at the end of the file: 0 means off, and n makes the nth
// creation from then on fail.
std::atomic<DWORD> g_failEventAt{0};
std::atomic<DWORD> g_failThreadAt{0};
// Counts event objects and not their signals: a wait may keep a Signal in use after its event has
// left this count.
std::atomic<DWORD> g_liveEvents{0};
std::atomic<DWORD> g_liveThreads{0};
std::atomic<DWORD> g_nextThreadId{0x104};

// True when the creation hook `at` says this call fails (counts the call down).
bool creation_fails(std::atomic<DWORD>& at) {
    // Starting from 3, three calls return false, false and true, and later ones find 0 and return
    // false. Only the call that takes the count from 1 to 0 fails, even when threads race.
    DWORD n = at.load();
    while (n != 0) {
        // A failed exchange reloads n, so the loop goes on with the current count and stops if
        // another thread has brought it to 0.
        if (at.compare_exchange_weak(n, n - 1))
            return n == 1;
    }
    return false;
}

// What a wait waits on: a flag under a lock, with the rule of how a wait consumes it.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    // Read without the lock, so it has to be settled before other threads can reach the signal, as
    // CreateEventW does.
    bool manualReset = true;

    void set() {
        {
            // The lock is released before the notification, so a woken waiter does not run
            // straight into a mutex still held here.
            std::lock_guard<std::mutex> lock(mutex);
            signalled = true;
        }
        if (manualReset)
            changed.notify_all();
        else
            changed.notify_one();
    }
    // A signal already set passes at once, even with a timeout of 0, which makes 0 a plain poll.
    // The predicate also guards against spurious wake-ups.
    DWORD wait(DWORD milliseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        auto ready = [this] { return signalled; };
        if (milliseconds == INFINITE)
            changed.wait(lock, ready);
        else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
            return WAIT_TIMEOUT;
        // Done under the same lock that saw the flag, so one set lets one wait through. Two sets
        // with no wait between them also let only one through.
        if (!manualReset)
            signalled = false;
        return WAIT_OBJECT_0;
    }
};

struct EventObject : Object {
    EventObject() : Object(Kind::Event), signal(std::make_shared<Signal>()) { ++g_liveEvents; }
    ~EventObject() override { --g_liveEvents; }
    std::shared_ptr<Signal> signal;
};

struct ThreadState {
    Signal done; // manual reset: every wait passes once the thread has ended
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

struct ThreadObject : Object {
    // Counts the handle's object and not the running thread: a thread whose handle is closed runs
    // on without being counted.
    ThreadObject() : Object(Kind::Thread), state(std::make_shared<ThreadState>()) { ++g_liveThreads; }
    ~ThreadObject() override { --g_liveThreads; }
    std::shared_ptr<ThreadState> state;
};

// Empty when the handle is not of this kind. For a thread, the returned pointer addresses the
// state's done member but shares ownership of the whole ThreadState, so the state outlives the
// handle for as long as the wait needs it.
std::shared_ptr<Signal> signal_of(HANDLE h, Object::Kind kind) {
    std::shared_ptr<Signal> signal;
    with_handle(h, kind, [&](Object& object) {
        if (kind == Object::Kind::Event)
            signal = static_cast<EventObject&>(object).signal;
        else
            signal = std::shared_ptr<Signal>(static_cast<ThreadObject&>(object).state,
                                             &static_cast<ThreadObject&>(object).state->done);
    });
    return signal;
}

} // namespace
} // namespace kavplat

using namespace kavplat;

KAVPLAT_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                                       LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    // Threads start at once here, so a request for a suspended one is refused and not silently
    // run.
    if (lpStartAddress == nullptr || (dwCreationFlags & CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (creation_fails(g_failThreadAt)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto object = std::make_unique<ThreadObject>();
    // Taken before the object is moved away; the thread needs its own share of the state.
    std::shared_ptr<ThreadState> state = object->state;
    HANDLE h = register_handle(std::move(object));
    if (h == nullptr)
        return nullptr;
    const DWORD id = g_nextThreadId.fetch_add(4);
    // A thread the spooler's service starts works with its rights, as the threads of
    // the service's process do.
    const bool service = service_rights_held();
    try {
        std::thread([state, lpStartAddress, lpParameter, service] {
            enter_service_rights(service);
            // The exit code is stored before the signal is set, so whoever passes a wait on the
            // thread reads the final code and not STILL_ACTIVE.
            state->exitCode = lpStartAddress(lpParameter);
            state->done.set();
        }).detach();
    } catch (...) {
        // The handle was registered before the thread existed, so a failed start has to take it
        // back. The last error is set after CloseHandle, which could otherwise change it.
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId != nullptr)
        *lpThreadId = id;
    return h;
}

// Gives STILL_ACTIVE until the thread function has returned. A thread that returns that same
// number cannot be told from a running one this way.
KAVPLAT_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD code = 0;
    if (!with_handle(hThread, Object::Kind::Thread,
                     [&](Object& object) { code = static_cast<ThreadObject&>(object).state->exitCode; })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = code;
    return TRUE;
}

KAVPLAT_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                       LPCWSTR lpName) {
    // Named events are not supported, so a name is refused and does not quietly give a private
    // event.
    if (lpName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (creation_fails(g_failEventAt)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto object = std::make_unique<EventObject>();
    // Set without the lock, because no other thread can reach the event until register_handle has
    // published it.
    object->signal->manualReset = bManualReset != FALSE;
    object->signal->signalled = bInitialState != FALSE;
    return register_handle(std::move(object));
}

KAVPLAT_API BOOL WINAPI SetEvent(HANDLE hEvent) {
    std::shared_ptr<Signal> signal = signal_of(hEvent, Object::Kind::Event);
    if (!signal) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    signal->set();
    return TRUE;
}

KAVPLAT_API BOOL WINAPI ResetEvent(HANDLE hEvent) {
    std::shared_ptr<Signal> signal = signal_of(hEvent, Object::Kind::Event);
    if (!signal) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(signal->mutex);
    signal->signalled = false;
    return TRUE;
}

// The handle is tried as an event first and then as a thread. The wait itself runs on the shared
// signal, outside with_handle, so it does not hold up other uses of the handle.
KAVPLAT_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    std::shared_ptr<Signal> signal = signal_of(hHandle, Object::Kind::Event);
    if (!signal)
        signal = signal_of(hHandle, Object::Kind::Thread);
    if (!signal) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return signal->wait(dwMilliseconds);
}

KAVPLAT_API void WINAPI Sleep(DWORD dwMilliseconds) {
    // INFINITE is the largest DWORD and would otherwise be taken as a finite number of
    // milliseconds, about 49.7 days.
    if (dwMilliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

KAVPLAT_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}

// Counts from this call: 1 fails the next CreateEventW that gets past its argument check, and 0
// switches the failure off.
KAVPLAT_API void KavPlat_FailEventCreation(DWORD n) {
    g_failEventAt = n;
}

KAVPLAT_API void KavPlat_FailThreadCreation(DWORD n) {
    g_failThreadAt = n;
}

KAVPLAT_API DWORD KavPlat_LiveEvents(void) {
    return g_liveEvents;
}

KAVPLAT_API DWORD KavPlat_LiveThreads(void) {
    return g_liveThreads;
}
