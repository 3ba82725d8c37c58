// Stubs of the device configuration library: each call loads the library through the
// system's own loader entry points, calls the export of the same name and frees the
// library again, so that nothing of it stays loaded between calls.
#include <cstring>
#include <mutex>

#include "device_config/device_config.h"

namespace {

typedef HMODULE(WINAPI* LoadLibraryExA_t)(LPCSTR, HANDLE, DWORD);
typedef BOOL(WINAPI* FreeLibrary_t)(HMODULE);
typedef FARPROC(WINAPI* GetProcAddress_t)(HMODULE, LPCSTR);

// After startupStub has run, the three loader pointers are either all set or all null, so testing
// loadLibraryExA alone tells whether loading is possible. The path is independent of them:
// QDZADC_StubInit sets it, and an empty one means that no library has been named yet.
struct StubState {
    bool started = false;
    LoadLibraryExA_t loadLibraryExA = nullptr;
    FreeLibrary_t freeLibrary = nullptr;
    GetProcAddress_t getProcAddress = nullptr;
    char path[MAX_PATH + 1] = {};
};

std::mutex g_stubMutex;
StubState g_stub;

// Calls the export name as type F with the arguments, or answers missing.
template <class F, class R, class... A> R l_call(const char* name, R missing, A... args) {
    // startupStub takes g_stubMutex itself and the mutex is not recursive, so this call has to
    // stay outside the locked block below.
    if (!startupStub())
        return missing;
    char path[MAX_PATH + 1];
    LoadLibraryExA_t load;
    FreeLibrary_t release;
    GetProcAddress_t find;
    {
        // The shared state is copied under the lock and used after it is released. The library is
        // thus loaded and its export run without holding the mutex, and a long device query does
        // not block other threads' stubs.
        std::lock_guard<std::mutex> lock(g_stubMutex);
        std::memcpy(path, g_stub.path, sizeof path);
        load = g_stub.loadLibraryExA;
        release = g_stub.freeLibrary;
        find = g_stub.getProcAddress;
    }
    if (path[0] == 0)
        return missing;
    // With a full path, this flag makes Windows look for the library's own dependent DLLs in the
    // library's directory instead of the application's.
    HMODULE library = load(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return missing;
    // The result is held by value before the library is released, and release also runs when the
    // export was not found, so each successful load is paired with one free.
    R result = missing;
    if (FARPROC entry = find(library, name))
        result = reinterpret_cast<F>(reinterpret_cast<void*>(entry))(args...);
    release(library);
    return result;
}

} // namespace

// Each query fixes its own path: a process that asks printers of two models (two
// library names) reaches both.
BOOL QDZADC_StubInit(LPCSTR path) {
    // The buffer has MAX_PATH + 1 bytes, so a path of exactly 260 characters still fits with its
    // terminator and 261 are refused. A refused path leaves the earlier one in place.
    if (path == nullptr || path[0] == 0 || std::strlen(path) > MAX_PATH)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_stubMutex);
    std::strcpy(g_stub.path, path);
    return TRUE;
}

BOOL startupStub() {
    std::lock_guard<std::mutex> lock(g_stubMutex);
    if (g_stub.started)
        return g_stub.loadLibraryExA != nullptr;
    // Set before the lookup, so the search is made once per process. A failed attempt is
    // remembered through the null loadLibraryExA and answered FALSE from then on.
    g_stub.started = true;
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (kernel != nullptr) {
        g_stub.loadLibraryExA = reinterpret_cast<LoadLibraryExA_t>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryExA")));
        g_stub.freeLibrary =
            reinterpret_cast<FreeLibrary_t>(reinterpret_cast<void*>(GetProcAddress(kernel, "FreeLibrary")));
        g_stub.getProcAddress = reinterpret_cast<GetProcAddress_t>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
    }
    if (!g_stub.loadLibraryExA || !g_stub.freeLibrary || !g_stub.getProcAddress) {
        g_stub.loadLibraryExA = nullptr;
        g_stub.freeLibrary = nullptr;
        g_stub.getProcAddress = nullptr;
        return FALSE;
    }
    return TRUE;
}

void QDZADC_ResetStubForTest() {
    std::lock_guard<std::mutex> lock(g_stubMutex);
    // This clears the path along with the pointers, so the stubs answer their missing values until
    // QDZADC_StubInit is called again.
    g_stub = StubState{};
}

QDZADC_DEVICE QDZADC_OpenDevice(LPCSTR configuration1, LPCSTR configuration2, DWORD reserved) {
    // QDZADC_DEVICE(0) also fixes the return type at pointer width; a plain 0 would make it int.
    return l_call<QDZADC_DEVICE (*)(LPCSTR, LPCSTR, DWORD)>("QDZADC_OpenDevice", QDZADC_DEVICE(0),
                                                            configuration1, configuration2, reserved);
}

int QDZADC_CloseDevice(QDZADC_DEVICE device) {
    return l_call<int (*)(QDZADC_DEVICE)>("QDZADC_CloseDevice", 1, device);
}

int QDZADC_SelectDevice(QDZADC_DEVICE device, HWND owner, LPCSTR port, LPCSTR model, LPCSTR printerInfo) {
    return l_call<int (*)(QDZADC_DEVICE, HWND, LPCSTR, LPCSTR, LPCSTR)>("QDZADC_SelectDevice", 1, device,
                                                                        owner, port, model, printerInfo);
}

int QDZADC_SetAttribute(QDZADC_DEVICE device, LPCSTR name, LPCVOID value) {
    return l_call<int (*)(QDZADC_DEVICE, LPCSTR, LPCVOID)>("QDZADC_SetAttribute", 1, device, name, value);
}

int QDZADC_GetValueBoolean(QDZADC_DEVICE device, LPCSTR name, DWORD index, BOOL* value) {
    return l_call<int (*)(QDZADC_DEVICE, LPCSTR, DWORD, BOOL*)>("QDZADC_GetValueBoolean", 1, device, name,
                                                                index, value);
}

int QDZADC_GetValueInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, LONG* value) {
    return l_call<int (*)(QDZADC_DEVICE, LPCSTR, DWORD, LONG*)>("QDZADC_GetValueInteger", 1, device, name,
                                                                index, value);
}

int QDZADC_GetValueUInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, DWORD* value) {
    return l_call<int (*)(QDZADC_DEVICE, LPCSTR, DWORD, DWORD*)>("QDZADC_GetValueUInteger", 1, device, name,
                                                                 index, value);
}

int QDZADC_GetValueString(QDZADC_DEVICE device, LPCSTR name, DWORD index, LPSTR value) {
    return l_call<int (*)(QDZADC_DEVICE, LPCSTR, DWORD, LPSTR)>("QDZADC_GetValueString", 1, device, name,
                                                                index, value);
}
