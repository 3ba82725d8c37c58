// Helpers of the property-sheet user interface shared with the document events.
#include "helpers/ui_common.h"

#include "accounting_component.h"
#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "qdlib/capabilities.h"

namespace {

// Supplies dialog code with the resource module, tests whether the accounting component can be
// created, and keeps one dialog procedure in a module-wide pointer. The test asks the description
// first and touches COM only when the capability is there.
constexpr DWORD kAltRWCCapability = 0xFFFF002Bu; // bit 43
constexpr DWORD kInProcess = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

DLGPROC g_rwcPopupProc = nullptr;

} // namespace

HINSTANCE uiGetDlgHInst(HWND /*window*/) {
    return resource_get_hInstance();
}

int uiCom_IsEnableAltRWC(Finfo* handle, BOOL* available) {
    if (handle == nullptr || available == nullptr)
        return 0;
    *available = FALSE;
    if (!qdLib_CheckCapability_Indirect(handle->mainContext, kAltRWCCapability))
        return 1;
    // CoUninitialize must balance only a successful CoInitialize, so the result is kept. S_FALSE,
    // for a thread already initialised, counts as success. A thread in another apartment mode
    // gives a failure but still has COM, so creation is tried regardless.
    const HRESULT initialised = CoInitialize(nullptr);
    IKavAccounting* component = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_KavAccounting, nullptr, kInProcess, IID_IKavAccounting,
                                   reinterpret_cast<LPVOID*>(&component))) &&
        component != nullptr) {
        component->Release();
        *available = TRUE;
    }
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return 1;
}

void uiCom_SetRWCPopupProc(DLGPROC procedure) {
    g_rwcPopupProc = procedure;
}

DLGPROC uiCom_GetRWCPopupProc() {
    return g_rwcPopupProc;
}
