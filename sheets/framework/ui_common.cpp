// Helpers of the property-sheet user interface shared with the document events.
#include "framework/ui_common.h"

#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "qdlib/capabilities.h"

namespace {

constexpr DWORD kAltRWCCapability = 0xFFFF002Bu; // bit 43
constexpr DWORD kInProcess = 3;                  // in-process server or handler

struct Unknown;
// Slot order is the COM binary contract: Release must stay third, because the call goes through
// the object's own table.
struct UnknownVtbl {
    HRESULT (*QueryInterface)(Unknown* self, const DocEventGuid* iid, LPVOID* object);
    ULONG (*AddRef)(Unknown* self);
    ULONG (*Release)(Unknown* self);
};
struct Unknown {
    const UnknownVtbl* vtbl;
};

} // namespace

HINSTANCE uiGetDlgHInst(HWND /*window*/) {
    return resource_get_hInstance();
}

// Returns 0 only for a null argument; otherwise 1, with the answer in *available, so a missing
// capability or component is not an error.
int uiCom_IsEnableAltRWC(Finfo* handle, BOOL* available) {
    if (handle == nullptr || available == nullptr)
        return 0;
    *available = FALSE;
    if (!qdLib_CheckCapability_Indirect(handle->mainContext, kAltRWCCapability))
        return 1;
    if (CoInitialize == nullptr || CoCreateInstance == nullptr)
        return 1;
    // A failure here doesn't stop the attempt: COM may already be initialised on this thread in
    // another mode.
    const HRESULT initialised = CoInitialize(nullptr);
    Unknown* component = nullptr;
    if (CoCreateInstance(&kAltRWCClass, nullptr, kInProcess, &kAltRWCInterface,
                         reinterpret_cast<LPVOID*>(&component)) >= 0 &&
        component != nullptr) {
        component->vtbl->Release(component);
        *available = TRUE;
    }
    // S_FALSE (1) also counts as success and needs its matching CoUninitialize; a failed call must
    // not be balanced. The component is released before this.
    if (initialised >= 0 && CoUninitialize != nullptr)
        CoUninitialize();
    return 1;
}
