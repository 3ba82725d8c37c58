// The table of drawing calls the stamps make, the platform's own unless a test set one.
#include "stamps/stamp_draw_calls.h"

namespace {

// Holds the table of drawing calls through which the stamps reach GDI. S_calls is the live copy:
// drawing code reads it through stamp_draw_calls, and a test replaces members of it through
// Stamp_SetDrawCallsForTest. The list below is filled by position, so its order must match the
// members of StampDrawCalls. kPlatform stands before S_calls because S_calls copies it at
// start-up.
const StampDrawCalls kPlatform = {
    SaveDC,
    RestoreDC,
    SetMapMode,
    SetTextAlign,
    SetViewportOrgEx,
    SetBkMode,
    SelectClipRgn,
    CreateFontIndirectW,
    CreatePenIndirect,
    CreateBrushIndirect,
    SelectObject,
    DeleteObject,
    DrawTextW,
    GetWindowOrgEx,
    SetROP2,
    SetTextColor,
    TextOutW,
    Polygon,
    Ellipse,
    StartPage,
    EndPage,
};

StampDrawCalls S_calls = kPlatform;

// A member the test left NULL keeps the platform's call.
template <typename F> void take(F& to, F given, F platform) {
    // The fallback is the platform's call, not the one set before: after a test sets only textOutW
    // and then only polygon, textOutW is the platform's again.
    to = given != nullptr ? given : platform;
}

} // namespace

// Hands out a reference to the live table, so a caller that keeps it also sees a later change.
const StampDrawCalls& stamp_draw_calls() {
    return S_calls;
}

void Stamp_SetDrawCallsForTest(const StampDrawCalls* calls) {
    if (calls == nullptr) {
        S_calls = kPlatform;
        return;
    }
    const StampDrawCalls& c = *calls;
    const StampDrawCalls& p = kPlatform;
    take(S_calls.saveDC, c.saveDC, p.saveDC);
    take(S_calls.restoreDC, c.restoreDC, p.restoreDC);
    take(S_calls.setMapMode, c.setMapMode, p.setMapMode);
    take(S_calls.setTextAlign, c.setTextAlign, p.setTextAlign);
    take(S_calls.setViewportOrgEx, c.setViewportOrgEx, p.setViewportOrgEx);
    take(S_calls.setBkMode, c.setBkMode, p.setBkMode);
    take(S_calls.selectClipRgn, c.selectClipRgn, p.selectClipRgn);
    take(S_calls.createFontIndirectW, c.createFontIndirectW, p.createFontIndirectW);
    take(S_calls.createPenIndirect, c.createPenIndirect, p.createPenIndirect);
    take(S_calls.createBrushIndirect, c.createBrushIndirect, p.createBrushIndirect);
    take(S_calls.selectObject, c.selectObject, p.selectObject);
    take(S_calls.deleteObject, c.deleteObject, p.deleteObject);
    take(S_calls.drawTextW, c.drawTextW, p.drawTextW);
    take(S_calls.getWindowOrgEx, c.getWindowOrgEx, p.getWindowOrgEx);
    take(S_calls.setROP2, c.setROP2, p.setROP2);
    take(S_calls.setTextColor, c.setTextColor, p.setTextColor);
    take(S_calls.textOutW, c.textOutW, p.textOutW);
    take(S_calls.polygon, c.polygon, p.polygon);
    take(S_calls.ellipse, c.ellipse, p.ellipse);
    take(S_calls.startPage, c.startPage, p.startPage);
    take(S_calls.endPage, c.endPage, p.endPage);
}
