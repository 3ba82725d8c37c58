// The common property-sheet interface: "compstui.dll" is a module of the platform
// itself, whose one export "CommonPropertySheetUIW" asks a driver's sheet function for
// its pages (INIT) and its header (GET_INFO_HEADER), runs them as one property sheet,
// forwards each CPSFUNC_SET_RESULT to the sheet function and ends with DESTROY.
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "modules/modules_internal.h"
#include "ui/window_system.h"
#include "winapi/compstui.h"

namespace {

// One ComSheet lives on the stack of CommonPropertySheetUIW for a whole run, and its address is
// the handle the sheet function gets. From INIT on, that function calls back into com_prop_sheet,
// which looks the handle up in live_sheets before using it and gathers the pages in added. The
// pages are then handed to PropertySheetW, after which no more can be added. The results set on
// the way are kept apart from the sheet, so KavUi_SheetSetResults can read them after the run has
// ended.
struct ComSheet {
    PFNPROPSHEETUI function = nullptr;
    PROPSHEETUI_INFO info{};
    std::vector<std::unique_ptr<HPROPSHEETPAGE>> added; // a handle given out: the slot's address
    bool handedOver = false;                            // the pages are the sheet's now
};

std::set<ComSheet*>& live_sheets() {
    static auto* s = new std::set<ComSheet*>;
    return *s;
}

std::vector<std::pair<HANDLE, LRESULT>>& set_results() {
    static auto* v = new std::vector<std::pair<HANDLE, LRESULT>>;
    return *v;
}

LONG_PTR fail(DWORD error, LONG_PTR answer) {
    SetLastError(error);
    return answer;
}

HANDLE add_page(ComSheet& s, HPROPSHEETPAGE page) {
    if (!page || s.handedOver)
        return nullptr;
    // Each slot is allocated on its own, so the address given out as a handle stays the same when
    // the vector grows.
    s.added.push_back(std::make_unique<HPROPSHEETPAGE>(page));
    return s.added.back().get();
}

// The interface's functions as the sheet function calls them.
LONG_PTR WINAPI com_prop_sheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* s = static_cast<ComSheet*>(hComPropSheet);
    // The set compares the bare pointer, so a handle from an ended run is refused without being
    // read.
    if (!live_sheets().count(s))
        return fail(ERROR_INVALID_HANDLE, 0);
    switch (function) {
        case CPSFUNC_ADD_HPROPSHEETPAGE:
            if (HANDLE h = add_page(*s, reinterpret_cast<HPROPSHEETPAGE>(lParam1)))
                return reinterpret_cast<LONG_PTR>(h);
            return fail(ERROR_INVALID_PARAMETER, 0);
        case CPSFUNC_ADD_PROPSHEETPAGEW: {
            // Checked before the page is created, as a page made now could no longer be added or
            // passed to the sheet.
            if (s->handedOver)
                return fail(ERROR_INVALID_PARAMETER, 0);
            HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
            if (!page)
                return 0;
            return reinterpret_cast<LONG_PTR>(add_page(*s, page));
        }
        case CPSFUNC_SET_RESULT: {
            const HANDLE target = reinterpret_cast<HANDLE>(lParam1);
            // Recorded before the handle is checked, so a call with an unknown handle is listed
            // too.
            set_results().emplace_back(target, LRESULT(lParam2));
            bool known = target == hComPropSheet;
            for (const auto& slot : s->added)
                known = known || slot.get() == target;
            if (!known)
                return fail(ERROR_INVALID_HANDLE, 0);
            SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, target, LRESULT(lParam2)};
            // The sheet function can call in here while it handles another reason, with the same
            // info structure. Putting the old reason back lets that outer call go on with the
            // value it started with.
            const WORD reason = s->info.Reason;
            s->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
            const LONG answer = s->function(&s->info, reinterpret_cast<LPARAM>(&result));
            s->info.Reason = reason;
            return answer;
        }
    }
    return fail(ERROR_NOT_SUPPORTED, 0);
}

LONG call(ComSheet& s, WORD reason, LPARAM lParam) {
    s.info.Reason = reason;
    return s.function(&s.info, lParam);
}

LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                   LPDWORD pResult) {
    if (!pfnPropSheetUI)
        return LONG(fail(ERROR_INVALID_PARAMETER, ERR_CPSUI_GETLASTERROR));
    // The results of the previous run remain readable up to this point.
    set_results().clear();
    ComSheet s;
    s.function = pfnPropSheetUI;
    s.info.cbSize = sizeof(PROPSHEETUI_INFO);
    s.info.Version = PROPSHEETUI_INFO_VERSION;
    s.info.hComPropSheet = &s;
    s.info.pfnComPropSheet = com_prop_sheet;
    s.info.lParamInit = lParam;
    // The handle must be listed before the first call, since the sheet function adds its pages
    // during INIT.
    live_sheets().insert(&s);

    DWORD error = 0;
    INT_PTR sheet = -1;
    // Zero or less is a refusal. If no last error was set a fallback is used, because a zero error
    // would let the run go on.
    if (call(s, PROPSHEETUI_REASON_INIT, lParam) <= 0)
        error = GetLastError() ? GetLastError() : DWORD(ERROR_INVALID_FUNCTION);
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    header.hWndParent = hWndOwner;
    if (!error && call(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) <= 0)
        error = GetLastError() ? GetLastError() : DWORD(ERROR_INVALID_FUNCTION);
    if (!error && s.added.empty())
        error = ERROR_INVALID_DATA; // a sheet without pages
    if (!error) {
        std::vector<HPROPSHEETPAGE> pages;
        for (const auto& slot : s.added)
            pages.push_back(*slot);
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = (header.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) |
                    (header.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0);
        h.hwndParent = header.hWndParent ? header.hWndParent : hWndOwner;
        h.hInstance = header.hInst;
        h.pszCaption = header.pTitle;
        h.nPages = UINT(pages.size());
        h.phpage = pages.data();
        // Set before the sheet runs, so that additions are refused while it is up and the clean-up
        // below leaves the pages alone.
        s.handedOver = true; // the sheet destroys them
        sheet = PropertySheetW(&h);
        if (sheet < 0)
            error = GetLastError();
    }
    // Reached with pages still owned here when the run failed before the sheet was started.
    if (!s.handedOver)
        for (const auto& slot : s.added)
            DestroyPropertySheetPage(*slot);
    // DESTROY is sent after a failed INIT too, and while the handle is still listed so that the
    // function can use it. The error was saved earlier, as this call may change the last error.
    call(s, PROPSHEETUI_REASON_DESTROY, 0);
    live_sheets().erase(&s);
    if (error)
        return LONG(fail(error, ERR_CPSUI_GETLASTERROR));
    // A cancelled sheet is still a successful call: the function returns 1 and the difference
    // shows in pResult.
    if (pResult)
        *pResult = sheet == 1 ? CPSUI_OK : CPSUI_CANCEL;
    return 1;
}

} // namespace

namespace kavplat::modules {

FARPROC compstui_proc(const char* name) {
    if (name && std::string_view(name) == "CommonPropertySheetUIW")
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&CommonPropertySheetUIW));
    return nullptr;
}

} // namespace kavplat::modules

// An index out of range writes nothing, so -1 can be passed just to get the count.
KAVPLAT_API int WINAPI KavUi_SheetSetResults(int index, HANDLE* handle, LRESULT* result) {
    const auto& calls = set_results();
    if (index >= 0 && index < int(calls.size())) {
        if (handle)
            *handle = calls[size_t(index)].first;
        if (result)
            *result = calls[size_t(index)].second;
    }
    return int(calls.size());
}
