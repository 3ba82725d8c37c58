// Bitmaps loaded from the pictures of a module's resources (type 2, packed bitmaps as
// vrzc writes them). The packed bitmap is checked against the resource's size before a
// single row is read; each loaded bitmap keeps its resource id for tests.
#include <cstring>

#include "gdi/memory_canvas.h"
#include "winapi/modules.h"

namespace kavplat::gdi {
namespace {

uint32_t u32_at(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16_at(const BYTE* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// True when the packed bitmap's header, colours and rows lie within size bytes.
bool packed_fits(const BYTE* p, DWORD size) {
    if (size < 40)
        return false;
    const uint32_t headerSize = u32_at(p);
    const int32_t width = int32_t(u32_at(p + 4)), height = int32_t(u32_at(p + 8));
    const uint16_t planes = u16_at(p + 12), bits = u16_at(p + 14);
    const uint32_t compression = u32_at(p + 16), used = u32_at(p + 32);
    if (headerSize < 40 || headerSize > size || width <= 0 || height == 0 || height == INT32_MIN ||
        planes != 1 || compression != BI_RGB)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const uint64_t colours = bits <= 8 ? (used == 0 ? 1u << bits : used) : used;
    if (bits <= 8 && colours > (1u << bits))
        return false;
    const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    return uint64_t(headerSize) + colours * 4 + stride * rows <= size;
}

} // namespace
} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    auto module = reinterpret_cast<HMODULE>(hInstance);
    HRSRC found = FindResourceW(module, lpBitmapName, MAKEINTRESOURCEW(RT_BITMAP_ID));
    if (found == nullptr)
        return nullptr; // FindResourceW's error stays
    HGLOBAL loaded = LoadResource(module, found);
    const auto* packed = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = packed ? SizeofResource(module, found) : 0;
    if (packed == nullptr || !packed_fits(packed, size)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The header and colours are copied onto an aligned buffer before they are read as
    // records; the rows are read in place.
    const uint32_t headerSize = u32_at(packed);
    const uint16_t bits = u16_at(packed + 14);
    const uint32_t used = u32_at(packed + 32);
    const size_t colours = bits <= 8 ? (used == 0 ? size_t(1) << bits : used) : used;
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + (colours + 1) * sizeof(RGBQUAD), 0);
    std::memcpy(info.data(), packed, sizeof(BITMAPINFOHEADER));
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), packed + headerSize, colours * 4);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    const LONG width = bmi->bmiHeader.biWidth;
    const LONG height = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
    HBITMAP bm = CreateCompatibleBitmap(nullptr, width, height);
    if (bm == nullptr)
        return nullptr;
    if (SetDIBits(nullptr, bm, 0, UINT(height), packed + headerSize + colours * 4, bmi, DIB_RGB_COLORS) !=
        int(height)) {
        DeleteObject(bm);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::shared_ptr<GdiObject> o = find_object(bm);
    if (o && IS_INTRESOURCE(lpBitmapName))
        static_cast<Bitmap&>(*o).resourceId = DWORD(reinterpret_cast<ULONG_PTR>(lpBitmapName));
    return bm;
}

KAVPLAT_API DWORD KavPlat_BitmapResourceId(HBITMAP hbm) {
    std::shared_ptr<GdiObject> o = find_object(hbm);
    return o && o->kind == GdiObject::Kind::Bitmap ? static_cast<Bitmap&>(*o).resourceId : 0;
}
