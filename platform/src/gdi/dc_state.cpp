// The state of a context that SaveDC keeps, the map mode, the text alignment and the
// window and viewport origins, on printer and memory contexts alike; CreatePenIndirect.
#include "gdi/drawing_state.h"
#include "winapi/gdi.h"

namespace kavplat::gdi {

// Runs a callback on the drawing state behind a context handle, trying the memory contexts first
// and the printer ones after. The exported functions below reach the state through it: they
// capture a result preset to their failure value, so a callback that doesn't run leaves that value
// to be returned. SaveDC pushes a copy of the state on a stack kept in the state itself, and
// RestoreDC cuts that stack back. A refusal from a memory context is final and isn't tried again
// as a printer one.
bool with_any_drawing(HDC hdc, const std::function<bool(DrawingState&)>& fn) {
    bool isMemory = false;
    const bool ok = with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return fn(s); }, isMemory);
    if (isMemory)
        return ok;
    return with_drawing(hdc, [&](engine::Device&, DrawingState& s) { return fn(s); });
}

namespace {

// Must list the same fields as restore_from: one copied only here would be saved but not come
// back. The stack of saved states is left out, so a restore doesn't rewind it through this copy.
SavedDcState saved_of(const DrawingState& s) {
    SavedDcState k;
    k.pen = s.pen;
    k.brush = s.brush;
    k.font = s.font;
    k.position = s.position;
    k.rop2 = s.rop2;
    k.fillMode = s.fillMode;
    k.graphicsMode = s.graphicsMode;
    k.world = s.world;
    k.clipRectSet = s.clipRectSet;
    k.clipRect = s.clipRect;
    k.clipPathSet = s.clipPathSet;
    k.clipPath = s.clipPath;
    k.textColour = s.textColour;
    k.bkColour = s.bkColour;
    k.bkMode = s.bkMode;
    k.textAlign = s.textAlign;
    k.mapMode = s.mapMode;
    k.viewportOrg = s.viewportOrg;
    k.windowOrg = s.windowOrg;
    return k;
}

// Takes the saved state as an rvalue and moves the larger members out of it, so the caller must
// not use it afterwards.
void restore_from(DrawingState& s, SavedDcState&& k) {
    s.pen = std::move(k.pen);
    s.brush = std::move(k.brush);
    s.font = std::move(k.font);
    s.position = k.position;
    s.rop2 = k.rop2;
    s.fillMode = k.fillMode;
    s.graphicsMode = k.graphicsMode;
    s.world = k.world;
    s.clipRectSet = k.clipRectSet;
    s.clipRect = k.clipRect;
    s.clipPathSet = k.clipPathSet;
    s.clipPath = std::move(k.clipPath);
    s.textColour = k.textColour;
    s.bkColour = k.bkColour;
    s.bkMode = k.bkMode;
    s.textAlign = k.textAlign;
    s.mapMode = k.mapMode;
    s.viewportOrg = k.viewportOrg;
    s.windowOrg = k.windowOrg;
}

// Lets a callback set the error and refuse in a single return statement.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

BOOL set_origin(HDC hdc, POINTL DrawingState::*member, int x, int y, LPPOINT old) {
    return with_any_drawing(hdc, [&](DrawingState& s) {
        // The old origin is read before the new one is stored; a null pointer means the caller
        // doesn't want it.
        if (old != nullptr)
            *old = s.*member;
        s.*member = POINTL{x, y};
        return true;
    });
}

BOOL get_origin(HDC hdc, POINTL DrawingState::*member, LPPOINT out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return with_any_drawing(hdc, [&](DrawingState& s) {
        *out = s.*member;
        return true;
    });
}

} // namespace
} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API int WINAPI SaveDC(HDC hdc) {
    // Stays 0, the failure result, when the handle has no drawing state. Otherwise it is the level
    // to hand to RestoreDC, counted from 1.
    int depth = 0;
    with_any_drawing(hdc, [&](DrawingState& s) {
        s.saved.push_back(saved_of(s));
        depth = int(s.saved.size());
        return true;
    });
    return depth;
}

KAVPLAT_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
    return with_any_drawing(hdc, [&](DrawingState& s) {
        const int depth = int(s.saved.size());
        // A negative number counts back from the latest save: at depth 3, -1 gives level 3 and -3
        // gives level 1, while -4 gives 0 and is refused.
        const int target = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
        if (nSavedDC == 0 || target < 1 || target > depth)
            return fail(ERROR_INVALID_PARAMETER);
        // Moved out before the resize, which destroys this level and those above it. Restoring
        // level 2 of 3 leaves one, so the next SaveDC returns 2 again.
        SavedDcState k = std::move(s.saved[size_t(target - 1)]);
        s.saved.resize(size_t(target - 1));
        restore_from(s, std::move(k));
        return true;
    });
}

KAVPLAT_API int WINAPI SetMapMode(HDC hdc, int iMode) {
    int previous = 0;
    with_any_drawing(hdc, [&](DrawingState& s) {
        // Other modes are refused with the state unchanged; the result is then 0, which no map
        // mode uses (MM_TEXT is 1).
        if (iMode != MM_TEXT)
            return fail(ERROR_NOT_SUPPORTED);
        previous = s.mapMode;
        s.mapMode = iMode;
        return true;
    });
    return previous;
}

KAVPLAT_API int WINAPI GetMapMode(HDC hdc) {
    int mode = 0;
    with_any_drawing(hdc, [&](DrawingState& s) {
        mode = s.mapMode;
        return true;
    });
    return mode;
}

KAVPLAT_API UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    UINT previous = GDI_ERROR;
    if ((align & TA_UPDATECP) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return previous;
    }
    // TA_CENTER (6) and TA_BASELINE (24) also serve as masks of the two alignment fields. In each,
    // the higher bit alone (4 or 16) names no alignment, so it is refused along with bits outside
    // both fields.
    if ((align & ~UINT(TA_CENTER | TA_BASELINE)) != 0 || (align & TA_CENTER) == 4 ||
        (align & TA_BASELINE) == 16) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return previous;
    }
    with_any_drawing(hdc, [&](DrawingState& s) {
        previous = s.textAlign;
        s.textAlign = align;
        return true;
    });
    return previous;
}

KAVPLAT_API UINT WINAPI GetTextAlign(HDC hdc) {
    UINT align = GDI_ERROR;
    with_any_drawing(hdc, [&](DrawingState& s) {
        align = s.textAlign;
        return true;
    });
    return align;
}

KAVPLAT_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_origin(hdc, &DrawingState::viewportOrg, x, y, lppt);
}

KAVPLAT_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
    return get_origin(hdc, &DrawingState::viewportOrg, lppoint);
}

KAVPLAT_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    return set_origin(hdc, &DrawingState::windowOrg, x, y, lppt);
}

KAVPLAT_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
    return get_origin(hdc, &DrawingState::windowOrg, lppoint);
}

KAVPLAT_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
    if (plpen == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x of the width counts for a pen; y is ignored.
    return CreatePen(int(plpen->lopnStyle), int(plpen->lopnWidth.x), plpen->lopnColor);
}
