// Device bitmaps of the display (32 bits per pixel), logical palettes selected into
// contexts, and icons built from a mask and colour rows (shared ones, loaded from
// resources, outlive DestroyIcon).
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/engine_drawing.h"
#include "gdi/drawing_state.h"
#include "gdi/gdi_internal.h"
#include "gdi/icon_store.h"
#include "gdi/memory_canvas.h"
#include "winapi/user.h"

namespace kavplat::gdi {
namespace {

// Creates bitmaps, palettes and icons and moves pixel rows between callers' buffers and engine
// surfaces. Bitmaps and palettes are entries of the common object table, looked up by handle and
// checked for their kind, while icons and the palette selected into each context sit in two maps
// here under one mutex. CreateDIBitmap makes a surface of this depth and fills it through
// SetDIBits. CreateIcon only stores its rows; GetIconInfo later turns them into two new bitmaps.
// Surface memory is touched only between EngLockSurface and EngUnlockSurface.
constexpr ULONG kDisplayBits = 32;

using kavplat::engine::format_bits;

// The 0 for an unknown depth is what CreateIcon tests to refuse a bad bit count.
ULONG bits_format(ULONG bits) {
    switch (bits) {
        case 1:
            return BMF_1BPP;
        case 4:
            return BMF_4BPP;
        case 8:
            return BMF_8BPP;
        case 16:
            return BMF_16BPP;
        case 24:
            return BMF_24BPP;
        case 32:
            return BMF_32BPP;
        default:
            return 0;
    }
}

// Row bytes of a device bitmap as GetBitmapBits and CreateIcon lay them out.
ULONG word_row(LONG width, ULONG bits) {
    // Rounds up to whole 16-bit words: 17 pixels of 1 bit take 4 bytes, 3 pixels of 24 bits (72
    // bits) take 10. The product is formed in 64 bits so that a wide row can't overflow it.
    return ULONG((uint64_t(width) * bits + 15) / 16 * 2);
}

// The result has no handle yet; callers pass it to add_object once nothing else can fail.
// BMF_TOPDOWN makes the first stored row the top one, which the row copies here count on.
std::shared_ptr<Bitmap> new_bitmap(LONG width, LONG height, ULONG format) {
    HBITMAP bm = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
    if (bm == nullptr)
        return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = reinterpret_cast<HSURF>(bm);
    return bitmap;
}

// Copies word-padded rows (top row first) into a bitmap of the engine.
void put_rows(const Bitmap& bitmap, const BYTE* rows) {
    SURFOBJ* so = EngLockSurface(bitmap.surface);
    if (so == nullptr)
        return;
    // The row length follows from the surface's own width and depth, so the source must have been
    // laid out for the same two values. Source rows advance by this length, surface rows by
    // lDelta, and the two may differ.
    const ULONG row = word_row(so->sizlBitmap.cx, format_bits(so->iBitmapFormat));
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
        std::memcpy(static_cast<BYTE*>(so->pvScan0) + y * so->lDelta, rows + size_t(y) * row, row);
    EngUnlockSurface(so);
}

// The colour of pixel x of a source row, as 0x00RRGGBB.
ULONG dib_pixel(const Dib& dib, const BYTE* row, LONG x) {
    switch (dib.format) {
        case BMF_1BPP:
        case BMF_4BPP:
        case BMF_8BPP: {
            // Pixels are packed from the high bits of each byte down. At 4 bits, pixel 3 starts at
            // bit 12: byte 1, shift 8 - 4 - 4 = 0, so the low half; pixel 2 takes the high half of
            // the same byte.
            const ULONG bits = format_bits(dib.format);
            const ULONG bit = ULONG(x) * bits;
            const ULONG index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            // An index past the end of the colour table gives black instead of reading beyond it.
            return index < dib.palette.size() ? dib.palette[index] : 0;
        }
        case BMF_24BPP:
            // The bytes of a 24-bit pixel are stored blue, green, red.
            return ULONG(row[3 * x + 2]) << 16 | ULONG(row[3 * x + 1]) << 8 | row[3 * x];
        default:
            break;
    }
    ULONG v = 0;
    if (dib.format == BMF_16BPP)
        v = ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    else
        std::memcpy(&v, row + 4 * x, 4);
    if (dib.palType != PAL_BITFIELDS)
        return v & 0xFFFFFF;
    // Each mask's field scaled to 8 bits.
    ULONG out = 0;
    // Red, green and blue in turn, placed at bits 16, 8 and 0. With a red mask of 0xF800 the shift
    // is 11 and top is 31, so a field of 16 becomes 16 * 255 / 31 = 131, and a full field of 31
    // becomes 255.
    for (int c = 0; c < 3; ++c) {
        const ULONG mask = dib.palette[size_t(c)];
        // An empty mask has no set bit for the shift loop below to stop at; its channel stays 0.
        if (mask == 0)
            continue;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const ULONG top = mask >> shift;
        const ULONG field = (v & mask) >> shift;
        out |= (field * 255 / top) << (16 - 8 * c);
    }
    return out;
}

// Guards both maps and the icon counter. It isn't recursive, so code that holds it must not call
// add_icon, find_icon or forget_selected_palette.
std::mutex g_stateMutex;
// A context without an entry has the default palette; entries appear with the first SelectPalette.
std::unordered_map<uintptr_t, HPALETTE> g_selectedPalettes; // by context

// The palette every context starts with: 16 fixed colours.
HPALETTE default_palette() {
    // Built on the first call and only once, even with several threads; later calls return the
    // same handle.
    static HPALETTE palette = [] {
        auto p = std::make_shared<Palette>();
        const BYTE levels[][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                  {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& l : levels)
            p->entries.push_back(PALETTEENTRY{l[0], l[1], l[2], 0});
        return static_cast<HPALETTE>(add_object(std::move(p)));
    }();
    return palette;
}

// Null for an unknown handle and for an object of another kind, which the kind test must rule out
// before the static cast. The shared pointer keeps the palette alive while the caller uses it.
std::shared_ptr<Palette> palette_of(HPALETTE h) {
    std::shared_ptr<GdiObject> o = find_object(h);
    return o && o->kind == GdiObject::Kind::Palette ? std::static_pointer_cast<Palette>(o) : nullptr;
}

std::shared_ptr<Bitmap> bitmap_of(HBITMAP h) {
    std::shared_ptr<GdiObject> o = find_object(h);
    return o && o->kind == GdiObject::Kind::Bitmap ? std::static_pointer_cast<Bitmap>(o) : nullptr;
}

// Holds the pixel rows themselves, not bitmap handles, so it doesn't depend on bitmaps a caller
// may delete.
struct Icon {
    IconImage image;
    bool shared = false; // LoadIconW's: DestroyIcon leaves it
};
std::unordered_map<uintptr_t, Icon> g_icons;
// Goes up by 4 with each icon and is never set back by DestroyIcon, so a stale handle isn't soon
// taken over by a new icon.
uintptr_t g_nextIcon = 0x6E000004u;

} // namespace

// The table becomes the owner of the image. Its rows must be padded as word_row computes, since
// GetIconInfo copies them by that length.
HICON add_icon(IconImage image, bool shared) {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    const uintptr_t token = g_nextIcon;
    g_nextIcon += 4;
    g_icons.emplace(token, Icon{std::move(image), shared});
    return reinterpret_cast<HICON>(token);
}

bool find_icon(HICON icon, IconImage& out) {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == g_icons.end())
        return false;
    // A copy made under the lock, so the caller can go on using it after another thread destroys
    // the icon. For an unknown handle, out is left as it was.
    out = it->second.image;
    return true;
}

// Without this, a later context given the same handle value would start with the old one's
// palette. Erasing a context that has no entry does nothing.
void forget_selected_palette(HDC hdc) {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_selectedPalettes.erase(reinterpret_cast<uintptr_t>(hdc));
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                          const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage) {
    // The lowest LONG is refused because it has no positive counterpart, and the negation below
    // would overflow.
    if (pbmih == nullptr || pbmih->biWidth <= 0 || pbmih->biHeight == 0 ||
        pbmih->biHeight == std::numeric_limits<LONG>::min()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A negative height marks top-down rows; the size is its absolute value.
    const LONG height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    std::shared_ptr<Bitmap> bitmap = new_bitmap(pbmih->biWidth, height, bits_format(kDisplayBits));
    if (!bitmap)
        return nullptr;
    auto handle = static_cast<HBITMAP>(add_object(bitmap));
    // SetDIBits works on handles, so the bitmap is registered before it is filled, and a fill that
    // sets no rows has to delete it again. Without CBM_INIT or without bits, the bitmap is
    // returned unfilled.
    if ((flInit & CBM_INIT) != 0 && pjBits != nullptr &&
        SetDIBits(hdc, handle, 0, UINT(height), pjBits, pbmi, iUsage) == 0) {
        DeleteObject(handle);
        return nullptr;
    }
    return handle;
}

KAVPLAT_API int WINAPI SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                                 const BITMAPINFO* lpbmi, UINT ColorUse) {
    std::shared_ptr<Bitmap> bitmap = bitmap_of(hbm);
    Dib dib;
    if (!bitmap || bitmap->surface == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (lpBits == nullptr || !read_dib(lpbmi, ColorUse, lpBits, dib))
        return 0;
    SURFOBJ* so = EngLockSurface(bitmap->surface);
    if (so == nullptr)
        return 0;
    int set = 0;
    // On a 32-bit surface the 0x00RRGGBB value from dib_pixel is stored directly, without the
    // conversion of the other branch.
    if (so->iBitmapFormat == BMF_32BPP && dib.width == so->sizlBitmap.cx) {
        for (UINT i = 0; i < cLines && LONG(start + i) < dib.height; ++i) {
            // Row start + i in the source's own order (from the bottom for a bottom-up
            // one) is its stored row start + i; the device rows run top-down.
            const LONG sourceRow = LONG(start + i);
            const LONG deviceRow = dib.topDown ? sourceRow : dib.height - 1 - sourceRow;
            // Rows that fall below the bitmap are skipped and not counted. With a bottom-up source
            // of 10 rows and a bitmap of 8, source rows 0 and 1 map to device rows 9 and 8 and are
            // left out, so a full call returns 8.
            if (deviceRow >= so->sizlBitmap.cy)
                continue;
            const BYTE* row = dib.bits + size_t(sourceRow) * dib.stride;
            auto* out = reinterpret_cast<ULONG*>(static_cast<BYTE*>(so->pvScan0) + deviceRow * so->lDelta);
            for (LONG x = 0; x < dib.width; ++x)
                out[x] = dib_pixel(dib, row, x);
            ++set;
        }
    } else if (dib.width == so->sizlBitmap.cx) {
        // Another layout (a compatible bitmap or a DIB section): each colour as the
        // bitmap holds it.
        Canvas c;
        // canvas_raw gets the bitmap's depth and colour table through this canvas. It only points
        // at the palette, which the bitmap reference held by this function keeps alive.
        c.so = so;
        c.bits = format_bits(so->iBitmapFormat);
        c.palType = bitmap->palType;
        c.palette = &bitmap->palette;
        for (UINT i = 0; i < cLines && LONG(start + i) < dib.height; ++i) {
            const LONG sourceRow = LONG(start + i);
            const LONG deviceRow = dib.topDown ? sourceRow : dib.height - 1 - sourceRow;
            if (deviceRow >= so->sizlBitmap.cy)
                continue;
            const BYTE* row = dib.bits + size_t(sourceRow) * dib.stride;
            for (LONG x = 0; x < dib.width; ++x)
                kavplat::engine::put_pixel(*so, x, deviceRow, canvas_raw(c, dib_pixel(dib, row, x)));
            ++set;
        }
    } else {
        // Widths must match exactly, as rows are neither cut nor stretched. The surface is already
        // locked here, so this path too goes on to the unlock below.
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    EngUnlockSurface(so);
    return set;
}

KAVPLAT_API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
    std::shared_ptr<Bitmap> bitmap = bitmap_of(hbit);
    if (!bitmap || bitmap->surface == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (cb <= 0 || lpvBits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SURFOBJ* so = EngLockSurface(bitmap->surface);
    if (so == nullptr)
        return 0;
    // The caller gets word-padded rows, top one first, whatever the surface's own row length is.
    const ULONG row = word_row(so->sizlBitmap.cx, format_bits(so->iBitmapFormat));
    LONG copied = 0;
    auto* out = static_cast<BYTE*>(lpvBits);
    for (LONG y = 0; y < so->sizlBitmap.cy && copied < cb; ++y) {
        // The last row may be cut to fit the buffer. With rows of 10 bytes and cb = 15, the copy
        // is 10 bytes and then 5, and the result is 15.
        const LONG n = std::min<LONG>(LONG(row), cb - copied);
        std::memcpy(out + copied, static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta, size_t(n));
        copied += n;
    }
    EngUnlockSurface(so);
    return copied;
}

KAVPLAT_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    if (plpal == nullptr || plpal->palNumEntries == 0 || plpal->palNumEntries > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Palette>();
    // LOGPALETTE declares a single trailing entry, but the caller must supply palNumEntries of
    // them. They are copied, so the structure can be freed after the call.
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return static_cast<HPALETTE>(add_object(std::move(p)));
}

KAVPLAT_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT nEntries, PALETTEENTRY* pe) {
    std::shared_ptr<Palette> p = palette_of(hpal);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Without a buffer the call reports the size of the whole palette, whatever iStart and
    // nEntries are.
    if (pe == nullptr)
        return UINT(p->entries.size());
    // Must come before the unsigned subtraction below, which would wrap for a start past the end.
    // With 16 entries, a start of 14 and 5 wanted, n is 2.
    if (iStart >= p->entries.size())
        return 0;
    const UINT n = std::min<UINT>(nEntries, UINT(p->entries.size()) - iStart);
    std::memcpy(pe, p->entries.data() + iStart, n * sizeof(PALETTEENTRY));
    return n;
}

KAVPLAT_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    if (!dc_is_live(hdc) || !palette_of(hPal)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Fetched before the lock, so that building the palette on first use doesn't happen with the
    // mutex held.
    const HPALETTE fallback = default_palette();
    std::lock_guard<std::mutex> lock(g_stateMutex);
    // Inserts the default only if the context has no entry yet, so the first selection reports the
    // default as the previous palette. The reference then lets the new handle be stored without a
    // second lookup.
    HPALETTE& selected =
        g_selectedPalettes.try_emplace(reinterpret_cast<uintptr_t>(hdc), fallback).first->second;
    const HPALETTE previous = selected;
    selected = hPal;
    // A palette deleted while selected gives way to the default one.
    return palette_of(previous) ? previous : fallback;
}

KAVPLAT_API UINT WINAPI RealizePalette(HDC hdc) {
    if (!dc_is_live(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GDI_ERROR;
    }
    HPALETTE selected = default_palette();
    {
        // The lock covers only the map lookup and is dropped before the palette itself is looked
        // up.
        std::lock_guard<std::mutex> lock(g_stateMutex);
        auto it = g_selectedPalettes.find(reinterpret_cast<uintptr_t>(hdc));
        if (it != g_selectedPalettes.end())
            selected = it->second;
    }
    std::shared_ptr<Palette> p = palette_of(selected);
    // Reports the size of the selected palette without changing any colours; a palette deleted
    // while selected gives 0.
    return p ? UINT(p->entries.size()) : 0;
}

KAVPLAT_API HICON WINAPI CreateIcon(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel,
                                    const BYTE* lpbANDbits, const BYTE* lpbXORbits) {
    if (nWidth <= 0 || nHeight <= 0 || cPlanes != 1 || bits_format(cBitsPixel) == 0 ||
        lpbANDbits == nullptr || lpbXORbits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    IconImage icon;
    icon.width = nWidth;
    icon.height = nHeight;
    icon.bits = cBitsPixel;
    // Both arrays are read to the full computed length, so the caller must supply that much: for a
    // 32 by 32 icon of 32 bits, 4 * 32 = 128 bytes of mask and 128 * 32 = 4096 of colour.
    icon.mask.assign(lpbANDbits, lpbANDbits + size_t(word_row(nWidth, 1)) * size_t(nHeight));
    icon.colour.assign(lpbXORbits, lpbXORbits + size_t(word_row(nWidth, cBitsPixel)) * size_t(nHeight));
    return add_icon(std::move(icon), false);
}

// Succeeds for a shared icon too, though it stays in the table. Destroying an ordinary one twice
// fails the second time, its entry being gone.
KAVPLAT_API BOOL WINAPI DestroyIcon(HICON hIcon) {
    std::lock_guard<std::mutex> lock(g_stateMutex);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(hIcon));
    if (it == g_icons.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!it->second.shared) // a shared icon stays for its other users
        g_icons.erase(it);
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetIconInfo(HICON hIcon, ICONINFO* piconinfo) {
    IconImage icon;
    if (!find_icon(hIcon, icon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (piconinfo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both bitmaps are made before either gets a handle, so a failure of one leaves no handle
    // behind.
    std::shared_ptr<Bitmap> mask = new_bitmap(icon.width, icon.height, BMF_1BPP);
    std::shared_ptr<Bitmap> colour = new_bitmap(icon.width, icon.height, bits_format(icon.bits));
    if (!mask || !colour)
        return FALSE;
    // The rows fit because the bitmaps have the width and depth the icon's rows were padded for.
    put_rows(*mask, icon.mask.data());
    // The hot spot reported below is the centre, 16 and 16 for a 32 by 32 icon. Each call
    // registers two new bitmaps, which the caller has to delete.
    put_rows(*colour, icon.colour.data());
    *piconinfo = ICONINFO{TRUE, DWORD(icon.width / 2), DWORD(icon.height / 2),
                          static_cast<HBITMAP>(add_object(mask)), static_cast<HBITMAP>(add_object(colour))};
    return TRUE;
}
