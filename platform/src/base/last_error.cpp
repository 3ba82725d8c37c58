// The last-error value, one per thread as on Windows.
#include "winapi/engine.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

KAVPLAT_API DWORD WINAPI GetLastError(void) {
    return t_lastError;
}

KAVPLAT_API void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

// The engine's view of the same per-thread value.
KAVPLAT_API void APIENTRY EngSetLastError(ULONG iError) {
    t_lastError = iError;
}

KAVPLAT_API ULONG APIENTRY EngGetLastError(void) {
    return t_lastError;
}
