// Raster operations of a printer context: PatBlt and the source-less BitBlt and
// StretchBlt, and StretchDIBits of an application's bitmap, which the engine wraps in
// a bitmap surface of its rows (or stretches itself when the library cannot).
#include <algorithm>

#include "gdi/drawing_state.h"
#include "gdi/memory_canvas.h"

namespace kavplat::gdi {
namespace {

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// What every blit needs: the surface locked, its hooks, the clip.
struct Blit {
    SURFOBJ* so = nullptr;
    FLONG hooks = 0;
    engine::ClipHolder clip;
    bool empty = false;
};

bool start_blit(engine::Device& d, const DrawingState& s, Blit& b) {
    b.so = d.surface ? EngLockSurface(d.surface) : nullptr;
    if (b.so == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    b.hooks = engine::surface_hooks(d.surface);
    b.clip = make_clip(s, *b.so, b.empty);
    return b.empty || b.clip != nullptr;
}

// DrvBitBlt of a source (or none) onto target, with the context's brush when the
// operation uses a pattern.
bool bit_blt(engine::Device& d, DrawingState& s, Blit& b, SURFOBJ* source, XLATEOBJ* xlate, RECTL target,
             POINTL from, BYTE rop3) {
    if (!(b.hooks & HOOK_BITBLT) || d.entries.bitBlt == nullptr)
        return true;
    CallBrush brush;
    if (uses_pattern(rop3) && s.brush->style != BS_NULL && !make_brush(d, b.so, *s.brush, brush))
        return false;
    POINTL origin{0, 0};
    return d.entries.bitBlt(b.so, source, nullptr, b.clip.get(), xlate, &target, source ? &from : nullptr,
                            nullptr, brush.brush.get(), brush.brush ? &origin : nullptr,
                            ROP4(rop3) | ROP4(rop3) << 8) != 0;
}

BOOL pattern_blt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    const BYTE rop3 = rop3_of(rop);
    if (uses_source(rop3))
        return fail(ERROR_INVALID_PARAMETER);
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        Blit b;
        if (!start_blit(d, s, b))
            return false;
        const RECTL target = device_box(s, x, y, int64_t(x) + w, int64_t(y) + h);
        if (b.empty || target.left == target.right || target.top == target.bottom)
            return true;
        return bit_blt(d, s, b, nullptr, nullptr, target, POINTL{}, rop3);
    });
}

// The visible part of a target box: within the clip's bounds (the surface for a
// trivial clip), so that the engine never stretches what cannot show.
RECTL visible_part(const RECTL& box, const CLIPOBJ& clip) {
    const RECTL& c = clip.rclBounds;
    return RECTL{std::max(box.left, c.left), std::max(box.top, c.top), std::min(box.right, c.right),
                 std::min(box.bottom, c.bottom)};
}

// A bitmap surface of the visible part of the target box with the source part
// stretched into it (the nearest source pixel to each target pixel of the whole box),
// mirrored as asked. NULL with the error without memory.
HSURF stretched(const SURFOBJ& src, const RECTL& part, const RECTL& box, const RECTL& shown, bool mirrorX,
                bool mirrorY) {
    const LONG w = box.right - box.left, h = box.bottom - box.top;
    HBITMAP bm = EngCreateBitmap(SIZEL{shown.right - shown.left, shown.bottom - shown.top}, 0,
                                 src.iBitmapFormat, BMF_TOPDOWN, nullptr);
    SURFOBJ* dst = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
    if (dst == nullptr)
        return nullptr;
    const int64_t pw = part.right - part.left, ph = part.bottom - part.top;
    for (LONG y = shown.top; y < shown.bottom; ++y) {
        const int64_t ty = y - box.top;
        const LONG sy = LONG(part.top + ((mirrorY ? h - 1 - ty : ty) * 2 + 1) * ph / (2 * int64_t(h)));
        for (LONG x = shown.left; x < shown.right; ++x) {
            const int64_t tx = x - box.left;
            const LONG sx = LONG(part.left + ((mirrorX ? w - 1 - tx : tx) * 2 + 1) * pw / (2 * int64_t(w)));
            engine::put_pixel(*dst, x - shown.left, y - shown.top, engine::get_pixel(src, sx, sy));
        }
    }
    EngUnlockSurface(dst);
    return reinterpret_cast<HSURF>(bm);
}

struct SurfaceDeleter {
    void operator()(HSURF__* h) const { EngDeleteSurface(h); }
};
using SurfaceHolder = std::unique_ptr<HSURF__, SurfaceDeleter>;

// A source bitmap's part (in its surface rows, top row 0) to a target rectangle of the
// world. SRCCOPY of the same size goes to DrvCopyBits (else DrvBitBlt), of another
// size to DrvStretchBlt; other operations to DrvBitBlt with the part stretched by the
// engine.
bool source_blt(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, SURFOBJ* src, USHORT palType,
                const std::vector<ULONG>& palette, const RECTL& part, BYTE rop3) {
    const LONG SrcWidth = part.right - part.left, SrcHeight = part.bottom - part.top;
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        Blit b;
        if (!start_blit(d, s, b))
            return false;
        // The target's corners through the transform; a flip in either mirrors.
        const POINTFIX a = to_device(s, xDest, yDest);
        const RECTL box =
            device_box(s, xDest, yDest, int64_t(xDest) + DestWidth, int64_t(yDest) + DestHeight);
        const POINTFIX far = to_device(s, double(xDest) + DestWidth, double(yDest) + DestHeight);
        const bool mirrorX = far.x < a.x, mirrorY = far.y < a.y;
        const LONG w = box.right - box.left, h = box.bottom - box.top;
        if (b.empty || w == 0 || h == 0)
            return true;
        engine::XlateHolder xlate = engine::xlate_of(palType, palette);
        if (!xlate)
            return false;
        const engine::DriverEntries& e = d.entries;
        const bool sameSize = w == SrcWidth && h == SrcHeight && !mirrorX && !mirrorY;
        if (rop3 == 0xCC && !sameSize && (b.hooks & HOOK_STRETCHBLT) && e.stretchBlt) {
            // A mirrored target goes as a rectangle whose corners are exchanged.
            RECTL target = box;
            if (mirrorX)
                std::swap(target.left, target.right);
            if (mirrorY)
                std::swap(target.top, target.bottom);
            RECTL from = part;
            return e.stretchBlt(b.so, src, nullptr, b.clip.get(), xlate.get(), nullptr, nullptr, &target,
                                &from, nullptr, COLORONCOLOR) != 0;
        }
        SurfaceHolder scaled;
        SURFOBJ* from = src;
        POINTL corner{part.left, part.top};
        RECTL target = box;
        if (!sameSize) {
            const bool reachable =
                (rop3 == 0xCC && (b.hooks & (HOOK_COPYBITS | HOOK_BITBLT))) || (b.hooks & HOOK_BITBLT);
            target = visible_part(box, *b.clip);
            if (!reachable || target.left >= target.right || target.top >= target.bottom)
                return true;
            scaled.reset(stretched(*src, part, box, target, mirrorX, mirrorY));
            from = scaled ? EngLockSurface(scaled.get()) : nullptr;
            if (from == nullptr)
                return false;
            corner = POINTL{0, 0};
        }
        if (rop3 == 0xCC && (b.hooks & HOOK_COPYBITS) && e.copyBits)
            return e.copyBits(b.so, from, b.clip.get(), xlate.get(), &target, &corner) != 0;
        return bit_blt(d, s, b, from, xlate.get(), target, corner, rop3);
    });
}

// The part of a bitmap a source names, when it lies inside; false with the error.
bool part_inside(LONG width, LONG height, int x, int y, int w, int h, RECTL& part) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
        return fail(ERROR_INVALID_PARAMETER);
    part = RECTL{x, y, x + w, y + h};
    return true;
}

// BitBlt and StretchBlt: a memory context's bitmap as the source, or none.
BOOL context_blt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                 DWORD rop) {
    if (hdcSrc == nullptr || !uses_source(rop3_of(rop)))
        return pattern_blt(hdc, x, y, w, h, rop);
    bool isMemory = false;
    std::shared_ptr<Bitmap> bitmap = memory_bitmap(hdcSrc, isMemory);
    SURFOBJ* src = bitmap && bitmap->surface ? EngLockSurface(bitmap->surface) : nullptr;
    if (src == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    RECTL part;
    return part_inside(src->sizlBitmap.cx, src->sizlBitmap.cy, xSrc, ySrc, wSrc, hSrc, part) &&
           source_blt(hdc, x, y, w, h, src, bitmap->palType, bitmap->palette, part, rop3_of(rop));
}

} // namespace
} // namespace kavplat::gdi

using namespace kavplat::gdi;
namespace engine = kavplat::engine;

KAVPLAT_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    if (BOOL done = FALSE; memory_pat_blt(hdc, x, y, w, h, rop, done))
        return done;
    return pattern_blt(hdc, x, y, w, h, rop);
}

KAVPLAT_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    if (BOOL done = FALSE; memory_blt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, done))
        return done;
    return context_blt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

KAVPLAT_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                   int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
    if (BOOL done = FALSE;
        memory_blt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, done))
        return done;
    return context_blt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

KAVPLAT_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                                     int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                                     const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    const BYTE rop3 = rop3_of(rop);
    if (!uses_source(rop3))
        return pattern_blt(hdc, xDest, yDest, DestWidth, DestHeight, rop) ? SrcHeight : 0;
    Dib dib;
    if (lpBits == nullptr || !read_dib(lpbmi, iUsage, lpBits, dib))
        return fail(ERROR_INVALID_PARAMETER);
    // The source part must lie inside the bitmap, in its own rows.
    RECTL part;
    if (!part_inside(dib.width, dib.height, xSrc, ySrc, SrcWidth, SrcHeight, part))
        return 0;
    const LONG top = dib.topDown ? ySrc : dib.height - ySrc - SrcHeight;
    part = RECTL{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
    // The rows as the application keeps them, read in place.
    SURFOBJ* src = dib_surface(dib, dib.bits);
    if (src == nullptr)
        return 0;
    SurfaceHolder source(src->hsurf);
    return source_blt(hdc, xDest, yDest, DestWidth, DestHeight, src, dib.palType, dib.palette, part, rop3)
               ? SrcHeight
               : 0;
}
