// Surfaces and palettes of the engine. A device surface has no bits (the driver
// draws it); a bitmap holds its bits in engine memory or in the caller's. Both are
// counted live until deleted, so that tests see what a driver leaves behind.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine/engine_drawing.h"
#include "engine/engine_internal.h"
#include "winapi/kavplat.h"

namespace kavplat::engine {
namespace {

// Creates, tracks and deletes engine surfaces and palettes, and reads and writes single pixels of
// bitmaps. A handle is the object's address and counts only while it is in the live sets of
// Objects, which one mutex guards. A surface is checked and built privately by new_surface,
// completed by its creator and published last by add_surface; EngAssociateSurface can then tie it
// to a device and its hooks. Deletion takes the object out of its set under the lock and frees it
// afterwards. The pixel functions work straight on a SURFOBJ, without lookup or lock.
constexpr ULONG kBitsTag = 0x6B617662; // 'kavb': bits of engine bitmaps

struct Surface {
    SURFOBJ so{}; // first: a SURFOBJ* is the surface's address
    // Stays 0 until EngAssociateSurface sets it.
    FLONG hooks = 0;
    // True only when EngCreateBitmap allocated the bits itself; bits passed in by the caller are
    // not freed with the surface.
    bool ownsBits = false;
};

struct Palette {
    ULONG mode = 0;
    // The entries of an indexed palette, or the red, green and blue masks in that order for
    // PAL_BITFIELDS; empty for the other modes.
    std::vector<ULONG> colours;
};

struct Objects {
    std::mutex lock;
    std::unordered_set<Surface*> surfaces;
    std::unordered_set<Palette*> palettes;
    ULONG nextUniq = 1;
};
Objects& objects() {
    static Objects* o = new Objects;
    return *o;
}

} // namespace

// Bits per pixel, where 0 stands for a format that the creating functions reject.
ULONG format_bits(ULONG format) {
    switch (format) {
        case BMF_1BPP:
            return 1;
        case BMF_4BPP:
            return 4;
        case BMF_8BPP:
            return 8;
        case BMF_16BPP:
            return 16;
        case BMF_24BPP:
            return 24;
        case BMF_32BPP:
            return 32;
        default:
            return 0;
    }
}

namespace {

// A new surface of that size and format (not yet in the table); NULL with the error
// for a size or format the engine does not draw, or without memory.
Surface* new_surface(SIZEL sizl, ULONG format) {
    if (sizl.cx <= 0 || sizl.cy <= 0 || format_bits(format) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* s = new (std::nothrow) Surface;
    if (s == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    s->so.sizlBitmap = sizl;
    s->so.iBitmapFormat = format;
    return s;
}

// From the insert on, other threads can find the surface, so the caller must have filled in
// everything else before.
HSURF add_surface(Surface* s) {
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    s->so.iUniq = o.nextUniq++;
    s->so.hsurf = reinterpret_cast<HSURF>(s);
    o.surfaces.insert(s);
    return s->so.hsurf;
}

// The live surface behind h, with the table locked by the caller.
Surface* surface_locked(Objects& o, const void* h) {
    auto* s = static_cast<Surface*>(const_cast<void*>(h));
    // The pointer is only compared with the set's entries, so a stale handle is turned down
    // without touching its memory.
    return o.surfaces.count(s) ? s : nullptr;
}

} // namespace

FLONG surface_hooks(HSURF hsurf) {
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    Surface* s = surface_locked(o, hsurf);
    return s ? s->hooks : 0;
}

// Nothing is checked here: x and y must lie inside the bitmap, and the format must be one that
// format_bits knows, or the division below has a zero divisor.
ULONG get_pixel(const SURFOBJ& so, LONG x, LONG y) {
    const ULONG bpp = format_bits(so.iBitmapFormat);
    // lDelta is negative for a bottom-up bitmap, so the row offset is computed signed and in 64
    // bits.
    const BYTE* row = static_cast<const BYTE*>(so.pvScan0) + int64_t(y) * so.lDelta;
    if (bpp < 8) {
        const ULONG perByte = 8 / bpp;
        // The leftmost pixel sits in the highest bits of its byte. At 1 bpp, x = 10 is in byte 1
        // with shift 8 - (2 + 1) = 5; at 4 bpp, x = 3 is in byte 1 with shift 0.
        const ULONG shift = 8 - bpp * (ULONG(x) % perByte + 1);
        return (row[x / perByte] >> shift) & ((1u << bpp) - 1);
    }
    ULONG v = 0;
    // The lowest byte comes first: at 24 bpp the bytes 10 20 30 (hex) read as 0x302010.
    for (ULONG i = 0; i < bpp / 8; ++i)
        v |= ULONG(row[size_t(x) * (bpp / 8) + i]) << (8 * i);
    return v;
}

void put_pixel(SURFOBJ& so, LONG x, LONG y, ULONG value) {
    const ULONG bpp = format_bits(so.iBitmapFormat);
    BYTE* row = static_cast<BYTE*>(so.pvScan0) + int64_t(y) * so.lDelta;
    if (bpp < 8) {
        const ULONG perByte = 8 / bpp;
        const ULONG shift = 8 - bpp * (ULONG(x) % perByte + 1);
        // Restricts the change to this pixel's bits, so its neighbours in the byte survive and
        // excess bits of value are dropped.
        const BYTE mask = BYTE(((1u << bpp) - 1) << shift);
        BYTE& b = row[x / perByte];
        b = BYTE((b & ~mask) | ((value << shift) & mask));
        return;
    }
    for (ULONG i = 0; i < bpp / 8; ++i)
        row[size_t(x) * (bpp / 8) + i] = BYTE(value >> (8 * i));
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    Surface* s = new_surface(sizl, iFormatCompat);
    if (s == nullptr)
        return nullptr;
    s->so.dhsurf = dhsurf;
    s->so.iType = STYPE_DEVICE;
    return add_surface(s);
}

KAVPLAT_API HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    // The size is checked here too: the scan-line arithmetic needs it positive.
    ULONG bpp = format_bits(iFormat);
    if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0 || lWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // minimum is the row packed to whole bytes, while the default stride rounds up to 4 bytes. For
    // cx = 10 at 24 bpp that is 30 and 32 bytes; at 1 bpp it is 2 and 4. A caller's lWidth is
    // taken in bytes and need not be a multiple of 4.
    uint64_t minimum = (uint64_t(sizl.cx) * bpp + 7) / 8;
    uint64_t stride = lWidth != 0 ? uint64_t(lWidth) : (uint64_t(sizl.cx) * bpp + 31) / 32 * 4;
    uint64_t bytes = stride * uint64_t(sizl.cy);
    // The stride has to fit the signed lDelta and the total the 32-bit cjBits. Both are computed
    // in 64 bits, so an oversized bitmap is refused here instead of wrapping to a small
    // allocation.
    if (stride < minimum || stride > 0x7FFFFFFFu || bytes > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Surface* s = new_surface(sizl, iFormat);
    if (s == nullptr)
        return nullptr;
    if (pvBits == nullptr) {
        pvBits = EngAllocMem((fl & BMF_NOZEROINIT) ? 0 : FL_ZERO_MEMORY, ULONG(bytes), kBitsTag);
        if (pvBits == nullptr) {
            delete s;
            return nullptr;
        }
        s->ownsBits = true;
    }
    SURFOBJ& so = s->so;
    so.cjBits = ULONG(bytes);
    so.pvBits = pvBits;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = USHORT(fl & BMF_TOPDOWN);
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = pvBits;
        so.lDelta = LONG(stride);
    } else {
        // Row 0 is the last one in memory and the rows run backwards. With stride 4 and cy = 3,
        // pvScan0 is pvBits + 8 and lDelta is -4, which puts row 2 at pvBits.
        so.pvScan0 = static_cast<BYTE*>(pvBits) + stride * (uint64_t(sizl.cy) - 1);
        so.lDelta = -LONG(stride);
    }
    return reinterpret_cast<HBITMAP>(add_surface(s));
}

KAVPLAT_API BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Device* device = find_device(hdev);
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    Surface* s = surface_locked(o, hsurf);
    if (s == nullptr || device == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->so.hdev = hdev;
    s->so.dhpdev = device->dhpdev;
    s->hooks = flHooks;
    return TRUE;
}

KAVPLAT_API BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
    Surface* s = nullptr;
    {
        Objects& o = objects();
        std::lock_guard<std::mutex> guard(o.lock);
        s = surface_locked(o, hsurf);
        if (s == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Removing the entry under the lock lets only one of two concurrent deletes go on to free
        // the surface.
        o.surfaces.erase(s);
    }
    if (s->ownsBits)
        EngFreeMem(s->so.pvBits);
    delete s;
    return TRUE;
}

// This takes no lasting lock and counts nothing: the pointer is good until EngDeleteSurface, and
// EngUnlockSurface has nothing to undo.
KAVPLAT_API SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    Surface* s = surface_locked(o, hsurf);
    return s ? &s->so : nullptr;
}

KAVPLAT_API void APIENTRY EngUnlockSurface(SURFOBJ*) {}

KAVPLAT_API BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (pso == nullptr || prcl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A surface without bits counts as success, with nothing drawn.
    if (pso->iType != STYPE_BITMAP || pso->pvScan0 == nullptr)
        return TRUE;
    // The rectangle is clipped to the bitmap, which put_pixel relies on; an empty or fully outside
    // one runs no loop. iColor is stored as the raw pixel value, with no palette lookup.
    LONG left = std::max<LONG>(prcl->left, 0), top = std::max<LONG>(prcl->top, 0);
    LONG right = std::min<LONG>(prcl->right, pso->sizlBitmap.cx);
    LONG bottom = std::min<LONG>(prcl->bottom, pso->sizlBitmap.cy);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x)
            put_pixel(*pso, x, y, iColor);
    return TRUE;
}

KAVPLAT_API HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                               FLONG flGreen, FLONG flBlue) {
    auto* p = new (std::nothrow) Palette;
    if (p == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    p->mode = iMode;
    switch (iMode) {
        case PAL_INDEXED:
            if (cColors == 0 || cColors > 65536) {
                delete p;
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            // Without pulColors the entries stay zero.
            p->colours.assign(cColors, 0);
            if (pulColors)
                std::memcpy(p->colours.data(), pulColors, cColors * sizeof(ULONG));
            break;
        case PAL_BITFIELDS:
            p->colours = {flRed, flGreen, flBlue};
            break;
        case PAL_RGB:
        case PAL_BGR:
        case PAL_CMYK:
            break;
        default:
            delete p;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    o.palettes.insert(p);
    return reinterpret_cast<HPALETTE>(p);
}

KAVPLAT_API BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
    auto* p = reinterpret_cast<Palette*>(hpal);
    {
        Objects& o = objects();
        std::lock_guard<std::mutex> guard(o.lock);
        // The erase doubles as the check that the handle is live, so an unknown one is never
        // dereferenced or deleted.
        if (o.palettes.erase(p) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete p;
    return TRUE;
}

KAVPLAT_API DWORD KavPlat_EngineLiveSurfaces(void) {
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    return DWORD(o.surfaces.size());
}

KAVPLAT_API DWORD KavPlat_EngineLivePalettes(void) {
    Objects& o = objects();
    std::lock_guard<std::mutex> guard(o.lock);
    return DWORD(o.palettes.size());
}
