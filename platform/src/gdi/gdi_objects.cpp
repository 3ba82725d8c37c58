// Drawing objects: pens, brushes and rectangle regions behind handles, and the stock
// objects. A context holds what it selected, so that an object deleted while selected
// stays usable by it.
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "gdi/drawing_state.h"
#include "winapi/kavplat.h"

namespace kavplat::gdi {
namespace {

// Keeps each drawing object as a shared_ptr in a table keyed by a made-up handle; the create calls
// check their input, build the object and end in add_object. Handle lookups go through
// find_object, which tries the stock objects first and then the table. SelectObject puts a second
// reference into the context's drawing state, so DeleteObject only drops the table's reference,
// and the destructor runs with the last one. Brushes and bitmaps own engine surfaces, filled from
// bitmap headers that read_dib has checked. The mutex guards the table and the token counter; the
// stock table is built once and needs no lock.
std::mutex g_objectsMutex;
std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> g_objects;
// Tokens look like no pointer and no handle of the other areas.
uintptr_t g_nextObject = 0x6D000004u;
// Index 7, for example, gets 0x6C000020, and stock_object turns it back with 0x20 / 4 - 1 = 7. The
// range ends far below the first token of g_nextObject, so the two kinds of handle cannot be
// confused.
constexpr uintptr_t kStockBase = 0x6C000000u; // stock object i is kStockBase + 4 * (i + 1)
// After the public ones: the bitmap a memory context starts with (no bits).
constexpr int kDefaultBitmap = NULL_PEN + 1;
constexpr int kStockCount = kDefaultBitmap + 1;

// Builds the whole table on first use; a function-local static is initialised by one thread while
// others wait. The array is never freed, so stock objects outlive every context that holds one,
// even during process exit. The index is not checked here.
std::shared_ptr<GdiObject>& stock_slot(int i) {
    static std::shared_ptr<GdiObject>* stock = [] {
        auto* table = new std::shared_ptr<GdiObject>[kStockCount];
        // Indexed directly by the stock number, so the order must follow WHITE_BRUSH (0) to
        // BLACK_BRUSH (4).
        const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                  RGB(0, 0, 0)};
        for (int b = WHITE_BRUSH; b <= BLACK_BRUSH; ++b) {
            auto brush = std::make_shared<Brush>();
            brush->colour = greys[b];
            table[b] = brush;
        }
        auto hollow = std::make_shared<Brush>();
        hollow->style = BS_NULL;
        table[NULL_BRUSH] = hollow;
        for (int p = WHITE_PEN; p <= NULL_PEN; ++p) {
            auto pen = std::make_shared<Pen>();
            pen->style = p == NULL_PEN ? PS_NULL : PS_SOLID;
            pen->brush = std::make_shared<Brush>();
            pen->brush->colour = p == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
            table[p] = pen;
        }
        table[kDefaultBitmap] = std::make_shared<Bitmap>();
        // Handles are set here because stock objects do not pass through add_object, and
        // SelectObject reports the previous object by its handle field.
        for (int k = 0; k < kStockCount; ++k)
            if (table[k])
                table[k]->handle = reinterpret_cast<HGDIOBJ>(kStockBase + 4 * (k + 1));
        return table;
    }();
    return stock[i];
}

// Maps a handle to its stock object by arithmetic alone, null when it is not one. The base itself
// is excluded since index 0 starts at base + 4, and the upper bound is included since the last
// index sits exactly on it. A value not divisible by 4 would otherwise round down to a neighbour.
std::shared_ptr<GdiObject> stock_object(HGDIOBJ h) {
    const auto token = reinterpret_cast<uintptr_t>(h);
    if (token <= kStockBase || token > kStockBase + 4 * kStockCount || token % 4 != 0)
        return nullptr;
    return stock_slot(int((token - kStockBase) / 4 - 1));
}

HBRUSH brush_handle(std::shared_ptr<Brush> b) {
    return static_cast<HBRUSH>(add_object(std::move(b)));
}

// The brush of a LOGBRUSH (BS_NULL included); NULL with the error when it is none.
std::shared_ptr<Brush> brush_of(const LOGBRUSH& lb) {
    auto b = std::make_shared<Brush>();
    b->style = lb.lbStyle;
    b->colour = lb.lbColor & 0xFFFFFF;
    // Cases that break out of the switch share the invalid-parameter error at the end; the pattern
    // case returns directly, leaving the error that read_dib has set.
    switch (lb.lbStyle) {
        case BS_SOLID:
        case BS_NULL:
            return b;
        case BS_HATCHED:
            // lbHatch is unsigned, so this one comparison bounds it on both sides before it is
            // narrowed to ULONG.
            if (lb.lbHatch >= HS_DDI_MAX)
                break;
            b->hatch = ULONG(lb.lbHatch);
            return b;
        case BS_DIBPATTERNPT: {
            Dib dib;
            // For this style lbHatch is the address of a packed bitmap and the low word of lbColor
            // is the colour usage. Null bits tell read_dib that the rows follow the header and
            // colours.
            if (!read_dib(reinterpret_cast<const BITMAPINFO*>(lb.lbHatch), lb.lbColor & 0xFFFF, nullptr, dib))
                return nullptr;
            SURFOBJ* so = dib_surface(dib, nullptr);
            if (so == nullptr)
                return nullptr;
            // The rows are copied into the engine's own storage, so the caller may free the packed
            // bitmap once the brush exists. Both sides use dib.stride, which lets one copy cover
            // every row.
            std::memcpy(so->pvBits, dib.bits, size_t(dib.stride) * size_t(dib.height));
            b->pattern = so->hsurf;
            b->palType = dib.palType;
            b->palette = dib.palette;
            return b;
        }
        default:
            break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

} // namespace

// Runs when the last reference goes, which may be a context selecting another brush long after
// DeleteObject. Solid, hatched and null brushes have no pattern surface.
Brush::~Brush() {
    if (pattern)
        EngDeleteSurface(pattern);
}

// The bitmap owns its surface, so the row pointer handed out by CreateDIBSection ends with it. The
// default bitmap has none.
Bitmap::~Bitmap() {
    if (surface)
        EngDeleteSurface(surface);
}

// Registers a new object and returns its handle; the pointer must not be null. The handle field is
// written before the object enters the table, so another thread that finds it sees it complete.
// The counter only moves forward, so a deleted handle is not given to a later object.
HGDIOBJ add_object(std::shared_ptr<GdiObject> o) {
    std::lock_guard<std::mutex> lock(g_objectsMutex);
    uintptr_t token = g_nextObject;
    g_nextObject += 4;
    o->handle = reinterpret_cast<HGDIOBJ>(token);
    g_objects.emplace(token, std::move(o));
    return reinterpret_cast<HGDIOBJ>(token);
}

// Returns a counted reference, so the object stays valid for the caller even if another thread
// deletes the handle right after the lock is released. A null or unknown handle gives null and
// sets no error; callers choose their own.
std::shared_ptr<GdiObject> find_object(HGDIOBJ h) {
    if (auto stock = stock_object(h))
        return stock;
    std::lock_guard<std::mutex> lock(g_objectsMutex);
    auto it = g_objects.find(reinterpret_cast<uintptr_t>(h));
    return it == g_objects.end() ? nullptr : it->second;
}

std::shared_ptr<Bitmap> default_bitmap() {
    return std::static_pointer_cast<Bitmap>(stock_slot(kDefaultBitmap));
}

// The cast is unchecked: the index must lie between WHITE_PEN and NULL_PEN, just as stock_brush
// needs one between WHITE_BRUSH and NULL_BRUSH.
std::shared_ptr<Pen> stock_pen(int i) {
    return std::static_pointer_cast<Pen>(stock_slot(i));
}

std::shared_ptr<Brush> stock_brush(int i) {
    return std::static_pointer_cast<Brush>(stock_slot(i));
}

// Checks a bitmap header and describes its layout in dib without copying rows: dib.bits points
// into the caller's memory, either at bits or, when that is null, just past the header and
// colours. On refusal the error is set and dib may be partly filled, so use it only after true.
bool read_dib(const BITMAPINFO* bmi, UINT usage, const void* bits, Dib& dib) {
    auto refuse = [] {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    };
    if (bmi == nullptr || usage != DIB_RGB_COLORS)
        return refuse();
    // The smallest LONG is refused as a height because its magnitude, the row count, does not fit
    // the LONG in dib.height.
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // Headers up to the largest known one (124 bytes); their extra members are unused.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124 || h.biPlanes != 1 || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return refuse();
    ULONG format = 0;
    switch (h.biBitCount) {
        case 1:
            format = BMF_1BPP;
            break;
        case 4:
            format = BMF_4BPP;
            break;
        case 8:
            format = BMF_8BPP;
            break;
        case 16:
            format = BMF_16BPP;
            break;
        case 24:
            format = BMF_24BPP;
            break;
        case 32:
            format = BMF_32BPP;
            break;
        default:
            return refuse();
    }
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(bitfields && (h.biBitCount == 16 || h.biBitCount == 32)))
        return refuse();
    // Rows are padded to 32 bits: a 24-bit row 5 pixels wide is 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes. The 64-bit arithmetic keeps large widths and heights from wrapping
    // before the limits below are tested.
    const uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    // More colours than an 8-bit index reaches is no bitmap the engine draws.
    if (stride > 0x7FFFFFFF || stride * rows > 0xFFFFFFFFu || h.biClrUsed > 256)
        return refuse();
    const BYTE* after = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    dib.width = h.biWidth;
    dib.height = LONG(rows);
    dib.topDown = h.biHeight < 0;
    dib.format = format;
    dib.stride = ULONG(stride);
    dib.palette.clear();
    if (h.biBitCount <= 8) {
        const ULONG most = 1u << h.biBitCount;
        // Zero colours used means the full table: 16 entries at 4 bits. A 4-bit header claiming 17
        // is refused, since no pixel could reach the last one.
        const ULONG count = h.biClrUsed == 0 ? most : h.biClrUsed;
        if (count > most)
            return refuse();
        dib.palType = PAL_INDEXED;
        for (ULONG i = 0; i < count; ++i) {
            RGBQUAD q;
            // Copied bytewise because a packed bitmap need not be aligned. Entries are stored as
            // 0xRRGGBB, so red 0x11, green 0x22, blue 0x33 becomes 0x112233, the reverse of a
            // COLORREF's order.
            std::memcpy(&q, after + 4 * i, 4);
            dib.palette.push_back(ULONG(q.rgbRed) << 16 | ULONG(q.rgbGreen) << 8 | q.rgbBlue);
        }
        after += 4 * count;
    } else if (bitfields || h.biBitCount == 16) {
        dib.palType = PAL_BITFIELDS;
        // A 16-bit bitmap without masks of its own is 5-5-5: five bits each of red, green and blue
        // from the top down. Explicit masks overwrite these.
        ULONG masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (bitfields) {
            // The masks follow a 40-byte header; a larger header holds them itself.
            const BYTE* at =
                h.biSize == sizeof(BITMAPINFOHEADER) ? after : reinterpret_cast<const BYTE*>(bmi) + 40;
            std::memcpy(masks, at, sizeof masks);
            if (h.biSize == sizeof(BITMAPINFOHEADER))
                after += sizeof masks;
        }
        dib.palette.assign(masks, masks + 3);
    } else {
        dib.palType = PAL_BGR;
        // A colour table of a direct-colour bitmap only advises; it is skipped.
        after += 4 * h.biClrUsed;
    }
    dib.bits = bits ? static_cast<const BYTE*>(bits) : after;
    return true;
}

// Makes an engine surface with the layout of dib and returns it locked, or null on failure. With
// null rows the engine allocates the storage, which the callers here then fill or hand out through
// pvBits.
SURFOBJ* dib_surface(const Dib& dib, const void* rows) {
    HBITMAP bm = EngCreateBitmap(SIZEL{dib.width, dib.height}, LONG(dib.stride), dib.format,
                                 dib.topDown ? BMF_TOPDOWN : 0, const_cast<void*>(rows));
    return bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
}

// Replaces the whole clip of a drawing state, path included, and returns the region's complexity.
// A null region removes the rectangle. The rectangle is copied, so the region may be deleted
// afterwards. An empty one, such as left 5 and right 5, stays set and gives NULLREGION.
int select_clip_region(DrawingState& s, const Region* region) {
    s.clipPathSet = false;
    s.clipPath.clear();
    s.clipRectSet = region != nullptr;
    if (region)
        s.clipRect = region->rect;
    if (!region)
        return SIMPLEREGION;
    const RECTL& r = s.clipRect;
    return r.left < r.right && r.top < r.bottom ? SIMPLEREGION : NULLREGION;
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_shared<Pen>();
    // Widened before negation because the smallest int has no positive counterpart in 32 bits. A
    // width of -3 counts as 3, and 0 ends up as a pen of width 1.
    const DWORD width = cWidth < 0 ? DWORD(-int64_t(cWidth)) : DWORD(cWidth);
    pen->geometric = width > 1;
    pen->width = pen->geometric ? width : 1;
    pen->style = DWORD(iStyle);
    // Only thin pens keep a dash pattern: PS_DASH with width 3 becomes a solid geometric pen.
    // PS_NULL is kept at any width, so that it still draws nothing.
    if (pen->geometric && iStyle != PS_NULL)
        pen->style = PS_SOLID | PS_GEOMETRIC;
    pen->brush = std::make_shared<Brush>();
    pen->brush->colour = color & 0xFFFFFF;
    return static_cast<HPEN>(add_object(std::move(pen)));
}

KAVPLAT_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                     const DWORD* pstyle) {
    const DWORD type = iPenStyle & PS_TYPE_MASK, style = iPenStyle & PS_STYLE_MASK;
    const DWORD cap = iPenStyle & PS_ENDCAP_MASK, join = iPenStyle & PS_JOIN_MASK;
    const DWORD known = PS_TYPE_MASK | PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK;
    // Each later check runs only while ok holds, which is what keeps a null plbrush from being
    // read further down.
    bool ok = plbrush != nullptr && (iPenStyle & ~known) == 0 &&
              (type == PS_COSMETIC || type == PS_GEOMETRIC) && style <= PS_ALTERNATE &&
              cap <= PS_ENDCAP_FLAT && join <= PS_JOIN_MITER;
    // User styles need 1 to 16 lengths; any other style must come with a count of zero.
    if (ok && style == PS_USERSTYLE)
        ok = cStyle >= 1 && cStyle <= 16 && pstyle != nullptr;
    else if (ok)
        ok = cStyle == 0;
    // Cosmetic pens are one unit wide, solid in colour and without cap or join bits. Geometric
    // pens take any width and any brush but the null one, and not the alternate style.
    if (ok && type == PS_COSMETIC)
        ok = cWidth == 1 && plbrush->lbStyle == BS_SOLID && cap == 0 && join == 0;
    if (ok && type == PS_GEOMETRIC)
        ok = style != PS_ALTERNATE && plbrush->lbStyle != BS_NULL;
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto brush = brush_of(*plbrush);
    if (!brush)
        return nullptr;
    auto pen = std::make_shared<Pen>();
    // The full style word is kept with its type, cap and join bits; GetObjectW masks it down to
    // the line style when reporting.
    pen->style = iPenStyle;
    pen->width = cWidth;
    pen->geometric = type == PS_GEOMETRIC;
    pen->brush = std::move(brush);
    if (style == PS_USERSTYLE)
        pen->userStyle.assign(pstyle, pstyle + cStyle);
    return static_cast<HPEN>(add_object(std::move(pen)));
}

KAVPLAT_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    const LOGBRUSH lb{BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

KAVPLAT_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    LOGBRUSH lb{BS_HATCHED, color, ULONG_PTR(iHatch)};
    if (iHatch < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateBrushIndirect(&lb);
}

KAVPLAT_API HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
    // The colour usage travels in lbColor and the bitmap's address in lbHatch, where brush_of
    // picks them up again.
    LOGBRUSH lb{BS_DIBPATTERNPT, iUsage, reinterpret_cast<ULONG_PTR>(lpPackedDIB)};
    return CreateBrushIndirect(&lb);
}

KAVPLAT_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    std::shared_ptr<GdiObject> o = find_object(hbm);
    // The memory context's default bitmap has no surface and is refused here along with unknown
    // handles and objects of other kinds.
    SURFOBJ* from = o && o->kind == GdiObject::Kind::Bitmap && static_cast<Bitmap&>(*o).surface
                        ? EngLockSurface(static_cast<Bitmap&>(*o).surface)
                        : nullptr;
    if (from == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const Bitmap& bitmap = static_cast<Bitmap&>(*o);
    // The copy takes the same row length, format and row direction, so its buffer matches the
    // source byte for byte. lDelta is negative when rows run upward in memory, while the length
    // passed on must be positive. Having its own surface, the brush is unaffected by later drawing
    // into the bitmap or its deletion.
    HBITMAP copy = EngCreateBitmap(from->sizlBitmap, from->lDelta < 0 ? -from->lDelta : from->lDelta,
                                   from->iBitmapFormat, from->fjBitmap & BMF_TOPDOWN, nullptr);
    SURFOBJ* so = copy ? EngLockSurface(reinterpret_cast<HSURF>(copy)) : nullptr;
    if (so == nullptr)
        return nullptr;
    std::memcpy(so->pvBits, from->pvBits, so->cjBits);
    auto b = std::make_shared<Brush>();
    b->style = BS_DIBPATTERNPT;
    b->pattern = so->hsurf;
    b->palType = bitmap.palType;
    b->palette = bitmap.palette;
    return brush_handle(std::move(b));
}

KAVPLAT_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (plbrush == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto brush = brush_of(*plbrush);
    return brush ? brush_handle(std::move(brush)) : nullptr;
}

KAVPLAT_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
    auto region = std::make_shared<Region>();
    // The corners are sorted, so (10, 20, 5, 8) gives left 5, top 8, right 10, bottom 20. Equal
    // coordinates make an empty region, which is still a valid object.
    region->rect = RECTL{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return static_cast<HRGN>(add_object(std::move(region)));
}

KAVPLAT_API HGDIOBJ WINAPI GetStockObject(int i) {
    // The limit is NULL_PEN rather than kStockCount, which keeps the internal default bitmap from
    // being handed out by number.
    if (i < 0 || i > NULL_PEN || !stock_slot(i))
        return nullptr;
    return stock_slot(i)->handle;
}

KAVPLAT_API HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                            HANDLE hSection, DWORD) {
    Dib dib;
    // The rows are the engine's own: read_dib is only asked about the header.
    static const BYTE kNoRows = 0;
    // Passing a non-null address stops read_dib from pointing dib.bits behind the header, where a
    // section's caller has no rows. File-backed sections are not supported, so any hSection is
    // refused.
    if (hSection != nullptr || !read_dib(pbmi, usage, &kNoRows, dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SURFOBJ* so = dib_surface(dib, nullptr);
    if (so == nullptr)
        return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = so->hsurf;
    bitmap->palType = dib.palType;
    bitmap->palette = dib.palette;
    bitmap->dibSection = true;
    // The caller gets the surface's own rows, not a copy: what it writes there is what the bitmap
    // holds, for as long as the bitmap object lives.
    if (ppvBits)
        *ppvBits = so->pvBits;
    return static_cast<HBITMAP>(add_object(std::move(bitmap)));
}

// Returns the object that was selected before, or null on failure. Bitmaps take their own route
// through select_memory_bitmap; the other kinds share one lambda for memory and other contexts.
KAVPLAT_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    std::shared_ptr<GdiObject> o = find_object(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ previous = nullptr;
    if (o->kind == GdiObject::Kind::Palette) {
        // Palettes go in with SelectPalette.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (o->kind == GdiObject::Kind::Bitmap)
        return select_memory_bitmap(hdc, std::static_pointer_cast<Bitmap>(o), previous) ? previous : nullptr;
    auto select = [&](DrawingState& s) {
        switch (o->kind) {
            case GdiObject::Kind::Pen:
                // The old handle is read before the assignment, which may release the last
                // reference to that pen. The state's pen, brush and font are used unchecked, so
                // each must be set before anything is selected.
                previous = s.pen->handle;
                s.pen = std::static_pointer_cast<Pen>(o);
                break;
            case GdiObject::Kind::Brush:
                previous = s.brush->handle;
                s.brush = std::static_pointer_cast<Brush>(o);
                break;
            case GdiObject::Kind::Region:
                // Regions have no previous object to return; the result is the complexity code
                // cast to a handle, and the rectangle is copied rather than held.
                previous = reinterpret_cast<HGDIOBJ>(
                    LONG_PTR(select_clip_region(s, static_cast<const Region*>(o.get()))));
                break;
            case GdiObject::Kind::Font:
                previous = s.font->handle;
                s.font = std::static_pointer_cast<Font>(o);
                break;
            case GdiObject::Kind::Bitmap:
            case GdiObject::Kind::Palette:
                break;
        }
        return true;
    };
    // A memory context takes brushes, pens, fonts and clip regions like a printer's.
    bool isMemory = false;
    // The memory table is asked first and reports through isMemory whether hdc belongs to it. Only
    // if not is with_drawing tried, so a failure in a memory context is not retried as another
    // kind.
    bool ok = with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return select(s); }, isMemory);
    if (!isMemory)
        ok = with_drawing(hdc, [&](kavplat::engine::Device&, DrawingState& s) { return select(s); });
    return ok ? previous : nullptr;
}

// Stock handles succeed without any effect. For others the handle becomes invalid at once, though
// a context may keep the object itself in use.
KAVPLAT_API BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    if (stock_object(ho))
        return TRUE;
    // Declared outside the locked block so that a destructor, which may call into the engine to
    // delete a surface, runs after the mutex is released.
    std::shared_ptr<GdiObject> gone;
    {
        std::lock_guard<std::mutex> lock(g_objectsMutex);
        auto it = g_objects.find(reinterpret_cast<uintptr_t>(ho));
        if (it == g_objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        gone = std::move(it->second);
        g_objects.erase(it);
    }
    return TRUE; // the object goes when the last context lets it go
}

KAVPLAT_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->logFont = *lplf;
    // Forces an end to the face name, since the caller's array may fill all its characters without
    // a NUL.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(add_object(std::move(font)));
}

// One shared font, made on first use and registered so that it has a handle to report. It is not a
// stock object: DeleteObject can remove its handle, but the static reference keeps the font itself
// alive.
std::shared_ptr<Font> kavplat::gdi::default_font() {
    static std::shared_ptr<Font> font = [] {
        auto f = std::make_shared<Font>();
        add_object(f);
        return f;
    }();
    return font;
}

// Chooses a record and its size by kind, then copies it out. With a null pv it returns the size
// needed; a smaller c is an error, not a partial copy.
KAVPLAT_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
    std::shared_ptr<GdiObject> o = find_object(h);
    BITMAP bitmap{};
    LOGPEN pen{};
    LOGBRUSH brush{};
    const void* record = nullptr;
    int size = 0;
    // A handle that was not found is treated as a region, which leads to the same invalid-handle
    // error and keeps the other cases free to dereference o.
    switch (o ? o->kind : GdiObject::Kind::Region) {
        case GdiObject::Kind::Bitmap: {
            const auto& b = static_cast<const Bitmap&>(*o);
            SURFOBJ* so = b.surface ? EngLockSurface(b.surface) : nullptr;
            if (so == nullptr) { // a memory context's first bitmap: 1 x 1, monochrome
                bitmap = BITMAP{0, 1, 1, 2, 1, 1, nullptr};
            } else {
                const ULONG bits = kavplat::engine::format_bits(so->iBitmapFormat);
                // Rows are reported padded to 16 bits here: 5 pixels of 8 bits give (40 + 15) / 16
                // * 2 = 6 bytes, where a DIB's 32-bit padding gives 8.
                const LONG wordRow = LONG((uint64_t(so->sizlBitmap.cx) * bits + 15) / 16 * 2);
                // A DIB section's rows are read through bmBits, so its own row length counts.
                const LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
                bitmap = BITMAP{0,
                                so->sizlBitmap.cx,
                                so->sizlBitmap.cy,
                                b.dibSection ? stride : wordRow,
                                1,
                                WORD(bits),
                                b.dibSection ? so->pvBits : nullptr};
                EngUnlockSurface(so);
            }
            record = &bitmap;
            size = sizeof bitmap;
            break;
        }
        case GdiObject::Kind::Font:
            record = &static_cast<const Font&>(*o).logFont;
            size = sizeof(LOGFONTW);
            break;
        case GdiObject::Kind::Pen: {
            const auto& p = static_cast<const Pen&>(*o);
            pen =
                LOGPEN{UINT(p.style & PS_STYLE_MASK), POINT{LONG(p.width), 0}, p.brush ? p.brush->colour : 0};
            record = &pen;
            size = sizeof pen;
            break;
        }
        case GdiObject::Kind::Brush: {
            const auto& b = static_cast<const Brush&>(*o);
            // The hatch is reported only for hatched brushes; a pattern brush shows its style but
            // not its surface.
            brush = LOGBRUSH{b.style, b.colour, b.style == BS_HATCHED ? b.hatch : 0};
            record = &brush;
            size = sizeof brush;
            break;
        }
        case GdiObject::Kind::Region:
        case GdiObject::Kind::Palette:
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
    }
    if (pv == nullptr)
        return size;
    if (c < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The record may point into the font object itself; the reference in o keeps that memory valid
    // until the copy is done.
    std::memcpy(pv, record, size_t(size));
    return size;
}

// Counts handles in the table: stock objects are left out, as are deleted objects that a context
// still holds, while the default font counts once it has been made.
KAVPLAT_API DWORD KavPlat_LiveGdiObjects(void) {
    std::lock_guard<std::mutex> lock(g_objectsMutex);
    return DWORD(g_objects.size());
}
