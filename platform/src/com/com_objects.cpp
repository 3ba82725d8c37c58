// COM on a thread and instances of in-process servers registered in the machine's
// registry. A server, once loaded, stays loaded for the process.
#include <cstdio>
#include <mutex>
#include <string>

#include "internal.h"
#include "winapi/com.h"
#include "winapi/modules.h"
#include "winapi/registry.h"

namespace {

// Creates COM objects by finding the class's server path in the registry, loading that module and
// asking its class factory for the instance. The counter here belongs to one thread: CoInitialize
// raises it, CoUninitialize lowers it, and CoCreateInstance refuses to work while it is zero. The
// registry key is built from the braced text that StringFromGUID2 produces.
thread_local int t_initialised = 0;

// The server path registered for the class; empty when there is none.
std::u16string server_of(REFCLSID rclsid) {
    WCHAR id[40] = {};
    StringFromGUID2(rclsid, id, 40);
    const std::u16string key = std::u16string(u"SOFTWARE\\Classes\\CLSID\\") + id + u"\\InprocServer32";
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return {};
    WCHAR path[MAX_PATH + 1] = {};
    // The size offered leaves out the last WCHAR, which stays zero, so a value stored without its
    // terminator still ends inside the buffer.
    DWORD type = 0, size = sizeof path - sizeof(WCHAR);
    const LONG e = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &size);
    RegCloseKey(k);
    if (e != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return path;
}

} // namespace

KAVPLAT_API HRESULT WINAPI CoInitialize(LPVOID) {
    // A nested call returns S_FALSE but still counts, so it needs its own CoUninitialize.
    return t_initialised++ == 0 ? S_OK : S_FALSE;
}

KAVPLAT_API void WINAPI CoUninitialize(void) {
    if (t_initialised > 0)
        --t_initialised;
}

KAVPLAT_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                            REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (t_initialised == 0)
        return CO_E_NOTINITIALIZED;
    if ((dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0)
        return REGDB_E_CLASSNOTREG;
    // The caller's last error is put back after the registry and loader calls; failures are
    // reported through the HRESULT alone.
    const DWORD error = GetLastError();
    const std::u16string path = server_of(rclsid);
    if (path.empty()) {
        SetLastError(error);
        return REGDB_E_CLASSNOTREG;
    }
    HMODULE server = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetLastError(error);
    if (server == nullptr)
        return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<PFN_DllGetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(server, "DllGetClassObject")));
    SetLastError(error);
    if (get == nullptr)
        return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(rclsid, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
    // A server that reports success but hands back no factory is treated as a failure, which keeps
    // the call below off a null pointer.
    if (FAILED(hr) || factory == nullptr)
        return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

KAVPLAT_API int WINAPI StringFromGUID2(REFGUID g, LPWSTR lpsz, int cchMax) {
    // 39 is 32 hex digits, 4 hyphens, 2 braces and the terminator; a smaller buffer is left
    // untouched.
    if (lpsz == nullptr || cchMax < 39)
        return 0;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    for (int i = 0; i < 39; ++i)
        lpsz[i] = char16_t(text[i]);
    return 39;
}
