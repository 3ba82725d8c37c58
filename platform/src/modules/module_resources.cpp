// Resources of a module: LoadStringW over the RT_STRING blocks and raw access by
// integer type and name.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "modules/modules_internal.h"

using namespace kavplat;
using namespace kavplat::modules;

namespace {

// With the lock held: the entry (type, id) of m, setting the Windows error for what is
// missing (no resources at all, no such type, no such name).
const VrzEntry* find_locked(const Module& m, uint32_t type, uint32_t id) {
    if (!m.resources.is_open()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const VrzEntry* e = m.resources.find(type, id);
    if (!e)
        SetLastError(m.resources.has_type(type) ? ERROR_RESOURCE_NAME_NOT_FOUND
                                                : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return e;
}

// Integer resource ids only: our containers carry no named resources.
bool integer_id(LPCWSTR r, uint32_t& id) {
    if (!r || !IS_INTRESOURCE(r))
        return false;
    id = LOWORD(reinterpret_cast<ULONG_PTR>(r));
    return true;
}

const VrzEntry* entry_of_locked(const Module& m, HRSRC hResInfo) {
    const auto* e = reinterpret_cast<const VrzEntry*>(hResInfo);
    if (!m.resources.owns(e)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return e;
}

} // namespace

KAVPLAT_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With cchBufferMax 0 the caller receives a read-only pointer to the string in
    // place (not NUL-terminated); otherwise it gets a NUL-terminated copy.
    auto miss = [&]() {
        if (cchBufferMax == 0)
            std::memset(lpBuffer, 0, sizeof(LPCWSTR));
        else
            lpBuffer[0] = u'\0';
        return 0;
    };
    std::unique_lock<std::mutex> lock;
    Module* m = lock_module(hInstance, lock);
    if (!m || uID > 0xFFFF)
        return miss();
    const VrzEntry* block = find_locked(*m, RT_STRING_ID, uID / kStringsPerBlock + 1);
    if (!block)
        return miss();
    VrzString s;
    if (!vrz_block_string(*block, uID % kStringsPerBlock, s)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND); // the block ends early: damaged
        return miss();
    }
    if (cchBufferMax == 0) {
        // Entries start 4-aligned and every counted string keeps 2-byte alignment.
        LPCWSTR p = reinterpret_cast<LPCWSTR>(s.chars);
        std::memcpy(lpBuffer, &p, sizeof p);
        return s.length;
    }
    int n = s.length < cchBufferMax - 1 ? s.length : cchBufferMax - 1;
    const std::span<const uint8_t> chars(s.chars, size_t(s.length) * 2);
    for (int i = 0; i < n; ++i) {
        uint16_t c = 0;
        kav_get_u16le(chars, size_t(i) * 2, &c);
        lpBuffer[i] = char16_t(c);
    }
    lpBuffer[n] = u'\0';
    return n;
}

KAVPLAT_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    std::unique_lock<std::mutex> lock;
    Module* m = lock_module(hModule, lock);
    if (!m)
        return nullptr;
    uint32_t type, id;
    if (!integer_id(lpType, type)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!integer_id(lpName, id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const VrzEntry* e = find_locked(*m, type, id);
    return reinterpret_cast<HRSRC>(const_cast<VrzEntry*>(e));
}

KAVPLAT_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    std::unique_lock<std::mutex> lock;
    Module* m = lock_module(hModule, lock);
    if (!m)
        return nullptr;
    const VrzEntry* e = entry_of_locked(*m, hResInfo);
    // The data stays in place while the module is loaded; nothing is copied.
    return e ? const_cast<uint8_t*>(e->data) : nullptr;
}

KAVPLAT_API LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

KAVPLAT_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    std::unique_lock<std::mutex> lock;
    Module* m = lock_module(hModule, lock);
    if (!m)
        return 0;
    const VrzEntry* e = entry_of_locked(*m, hResInfo);
    return e ? e->size : 0;
}
