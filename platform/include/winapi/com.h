// The component object model as far as in-process servers go: class and interface
// identifiers, the IUnknown and IClassFactory interfaces (C++ interfaces whose virtual
// functions lie in the interface's slots in declaration order), and creating an
// instance of a class registered under HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes\CLSID\{...}\InprocServer32" (its default value: the server's path).
#pragma once

#include "winapi/base.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4

#define STDMETHODCALLTYPE

// Slots 1 to 3 of every interface.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default; // objects go with their last Release
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// {00000000-0000-0000-C000-000000000046} and {00000001-0000-0000-C000-000000000046}.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The export of an in-process server through which CoCreateInstance reaches its classes.
typedef HRESULT(WINAPI* PFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// Initialises COM on the calling thread: S_OK the first time, S_FALSE when it already
// is (each call wants its CoUninitialize).
KAVPLAT_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
KAVPLAT_API void WINAPI CoUninitialize(void);
// A new object of the registered class: its server is loaded (and stays loaded for the
// process), its DllGetClassObject gives the class factory, whose CreateInstance makes the
// object. CO_E_NOTINITIALIZED on a thread without CoInitialize, REGDB_E_CLASSNOTREG for
// a class that is not registered or a context without CLSCTX_INPROC_SERVER or
// CLSCTX_INPROC_HANDLER, CO_E_DLLNOTFOUND when the server does not load, CO_E_ERRORINDLL
// without the export; else the server's answer. *ppv is NULL on failure.
KAVPLAT_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                            REFIID riid, LPVOID* ppv);
// The identifier as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; the characters
// written with the NUL (39), 0 when cchMax is too small.
KAVPLAT_API int WINAPI StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);
