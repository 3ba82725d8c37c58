// Device contexts of the display. A device context here is a token in a table: the
// display has no surface yet, and what is asked of it (font enumeration) does not
// depend on which context asks.
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"

namespace kavplat::gdi {

namespace {

std::mutex g_dcMutex;
std::unordered_map<uintptr_t, DcKind> g_dcs;
// Tokens look like no pointer and no handle of the other areas.
uintptr_t g_nextDc = 0xDC000004u;

HDC new_dc(DcKind kind) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    uintptr_t token = g_nextDc;
    g_nextDc += 4;
    g_dcs.emplace(token, kind);
    return reinterpret_cast<HDC>(token);
}

// Removes hdc when it is a live context of that kind.
bool drop_dc(HDC hdc, DcKind kind) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == g_dcs.end() || it->second != kind)
        return false;
    g_dcs.erase(it);
    return true;
}

HDC create_display_dc(LPCWSTR driver) {
    if (!driver || !iequals(driver, u"DISPLAY")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return new_dc(DcKind::Display);
}

} // namespace

bool dc_is_live(HDC hdc) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    return g_dcs.count(reinterpret_cast<uintptr_t>(hdc)) != 0;
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR, LPCWSTR, const DEVMODEW*) {
    return create_display_dc(pwszDriver);
}

KAVPLAT_API HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR, LPCWSTR, const DEVMODEW*) {
    return create_display_dc(pszDriver);
}

KAVPLAT_API BOOL WINAPI DeleteDC(HDC hdc) {
    if (!drop_dc(hdc, DcKind::Display)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

KAVPLAT_API HDC WINAPI GetDC(HWND hWnd) {
    if (hWnd != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return new_dc(DcKind::ScreenWindow);
}

KAVPLAT_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    if (hWnd != nullptr)
        return 0;
    return drop_dc(hDC, DcKind::ScreenWindow) ? 1 : 0;
}
