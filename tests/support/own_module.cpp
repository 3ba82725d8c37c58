#include "support/own_module.h"

namespace kavtest {
namespace {

// An address inside the executable: the support library is linked into it statically.
const int kAnchor = 0;

} // namespace

HINSTANCE ownModule() {
    HMODULE h = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&kAnchor), &h);
    return h;
}

} // namespace kavtest
