// A whole file mapped through the engine's module loading.
#include "winapi/engine.h"
#include "pdev/kernel_services.h"

// Loads the file as an engine module and then maps it; the outputs are written only once both
// steps have succeeded, so they stay untouched whenever 0 is returned.
int MAPFILE(LPCWSTR path, HANDLE* module, LPVOID* view, ULONG* size) {
    if (path == nullptr || module == nullptr || view == nullptr || size == nullptr)
        return 0;
    HANDLE h = EngLoadModule(const_cast<LPWSTR>(path));
    if (h == nullptr)
        return 0;
    ULONG bytes = 0;
    LPVOID mapped = EngMapModule(h, &bytes);
    if (mapped == nullptr) {
        EngFreeModule(h);
        return 0;
    }
    *module = h;
    *view = mapped;
    *size = bytes;
    return 1;
}
