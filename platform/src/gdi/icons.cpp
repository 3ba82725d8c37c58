// Icons from a module's resources (an icon group, type 14, naming its image, type 3: a
// packed 24-bit bitmap of the colour rows then the mask rows, as vrzc writes them) and
// the built-in icons of message boxes, each shared per module and id; pictures through
// LoadImageW; and icons drawn with their masks into memory contexts. The image is
// checked against its resource's size before a row is read.
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "gdi/icon_store.h"
#include "gdi/memory_canvas.h"
#include "kavplat_draw_log.h"
#include "winapi/modules.h"
#include "winapi/user.h"

namespace kavplat::gdi {
namespace {

// Turns resource bytes or small drawing routines into IconImage rows, registers them through
// add_icon, and later samples those rows pixel by pixel onto a memory bitmap. Loading runs from
// LoadIconW or LoadImageW through shared_icon, which looks in g_shared under its mutex before it
// parses or paints anything. Drawing runs from DrawIcon into DrawIconEx, which takes its own copy
// of the image, settles the target rectangle and hands both to draw_icon. Both sides rely on
// word_row for the row length, so loader, painter and sampler must agree on it.
constexpr LONG kBuiltInSize = 32;
// Bounds width and height of module icons; with at most 256 each, the size sums in
// load_module_icon stay far from overflow.
constexpr LONG kMaxIconSize = 256;

// Returns false so that a check can set the error and leave in one statement.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Each byte is widened before its shift, since a byte promoted to int and shifted by 24 could
// reach the sign bit. Reading bytewise also needs no alignment of p.
uint32_t u32_at(const BYTE* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16_at(const BYTE* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Rounds a row up to whole 16-bit words: 33 pixels of 1 bit give (33 + 15) / 16 * 2 = 6 bytes. The
// sum is 64-bit, so a wide row cannot wrap before the division.
size_t word_row(LONG width, ULONG bits) {
    return size_t((uint64_t(width) * bits + 15) / 16 * 2);
}

// The bytes of a resource; false with FindResourceW's error when there is none.
bool resource_bytes(HMODULE module, WORD id, WORD type, const BYTE*& data, DWORD& size) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    // Size stays 0 when the data could not be loaded, so callers never see a length without a
    // pointer.
    size = data ? SizeofResource(module, found) : 0;
    return data != nullptr || fail(ERROR_INVALID_DATA);
}

// The image of an icon group of the module, as IconImage rows.
bool load_module_icon(HMODULE module, WORD id, IconImage& out) {
    // Every check comes before out is assigned, so a failed load leaves the caller's image as it
    // was.
    const BYTE* group = nullptr;
    DWORD groupSize = 0;
    if (!resource_bytes(module, id, RT_GROUP_ICON_ID, group, groupSize))
        return false;
    // 20 bytes are the 6-byte group header and one 14-byte entry. Only the first entry is used;
    // its last field, at offset 18, is the id of the image.
    if (groupSize < 20 || u16_at(group) != 0 || u16_at(group + 2) != 1 || u16_at(group + 4) < 1)
        return fail(ERROR_INVALID_DATA);
    const WORD imageId = u16_at(group + 18);
    const BYTE* image = nullptr;
    DWORD size = 0;
    if (!resource_bytes(module, imageId, RT_ICON_ID, image, size))
        return false;
    if (size < 40)
        return fail(ERROR_INVALID_DATA);
    const uint32_t headerSize = u32_at(image);
    // The stored height counts colour and mask rows together, so a 32-pixel icon says 64; hence
    // the test for an even number and the halving below.
    const int32_t width = int32_t(u32_at(image + 4)), rows = int32_t(u32_at(image + 8));
    // headerSize is tested against size first, because it becomes the offset of the colour rows.
    if (headerSize < 40 || headerSize > size || width <= 0 || width > kMaxIconSize || rows <= 0 ||
        rows % 2 != 0 || rows / 2 > kMaxIconSize || u16_at(image + 12) != 1 || u16_at(image + 14) != 24 ||
        u32_at(image + 16) != BI_RGB)
        return fail(ERROR_INVALID_DATA);
    const LONG height = rows / 2;
    // Bitmap rows are padded to 4 bytes, unlike the 2-byte rows of IconImage. At width 6 a colour
    // row takes 20 bytes here and 18 in the result.
    const size_t colourStride = (size_t(width) * 3 + 3) / 4 * 4, maskStride = (size_t(width) + 31) / 32 * 4;
    if (uint64_t(headerSize) + (colourStride + maskStride) * size_t(height) > size)
        return fail(ERROR_INVALID_DATA);
    out = IconImage{};
    out.width = width;
    out.height = height;
    out.bits = 24;
    const size_t colourRow = word_row(width, 24), maskRow = word_row(width, 1);
    out.colour.assign(colourRow * size_t(height), 0);
    out.mask.assign(maskRow * size_t(height), 0);
    const BYTE* colours = image + headerSize;
    const BYTE* masks = colours + colourStride * size_t(height);
    for (LONG y = 0; y < height; ++y) {
        // Stored bottom row first.
        const size_t from = size_t(height - 1 - y);
        std::copy_n(colours + from * colourStride, size_t(width) * 3,
                    out.colour.begin() + size_t(y) * colourRow);
        // The smaller stride is copied, so the source's extra padding is dropped: width 16 has 4
        // stored bytes and 2 kept ones.
        std::copy_n(masks + from * maskStride, std::min(maskStride, maskRow),
                    out.mask.begin() + size_t(y) * maskRow);
    }
    out.resourceId = id;
    return true;
}

// ---- built-in icons: simple figures on a transparent ground ----

// Signs of 5 x 7 cells, drawn 3 pixels a cell.
constexpr const char* kQuestion[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
constexpr const char* kExclamation[7] = {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
constexpr const char* kInformation[7] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

// A 32 x 32 canvas that starts wholly transparent, with every mask bit set and black colours; put
// makes single pixels opaque, so untouched ones show the ground.
struct Painting {
    IconImage image;
    Painting() {
        image.width = image.height = kBuiltInSize;
        image.bits = 24;
        image.colour.assign(word_row(kBuiltInSize, 24) * kBuiltInSize, 0);
        image.mask.assign(word_row(kBuiltInSize, 1) * kBuiltInSize, 0xFF);
    }
    void put(LONG x, LONG y, ULONG rgb) {
        // Pixels outside the canvas are dropped, so figures need no clipping of their own.
        if (x < 0 || y < 0 || x >= kBuiltInSize || y >= kBuiltInSize)
            return;
        BYTE* c = image.colour.data() + size_t(y) * word_row(kBuiltInSize, 24) + size_t(x) * 3;
        c[0] = BYTE(rgb);
        c[1] = BYTE(rgb >> 8);
        c[2] = BYTE(rgb >> 16);
        // Clears the pixel's mask bit, leftmost pixel in the high bit: x = 10 is byte 1 with 0x80
        // >> 2 = 0x20, so the byte is ANDed with 0xDF.
        image.mask[size_t(y) * word_row(kBuiltInSize, 1) + size_t(x) / 8] &= BYTE(~(0x80 >> (x % 8)));
    }
    void disc(ULONG fill, ULONG edge) {
        for (LONG y = 0; y < kBuiltInSize; ++y)
            for (LONG x = 0; x < kBuiltInSize; ++x) {
                // Distances are taken from pixel centres to the middle at 16, squared to avoid a
                // root. In row 16, x = 0 gives 240.5 and lies outside 225, x = 1 gives 210.5 and
                // is edge (above 196), x = 2 gives 182.5 and is fill.
                const double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d = dx * dx + dy * dy;
                if (d <= 15.0 * 15.0)
                    put(x, y, d > 14.0 * 14.0 ? edge : fill);
            }
    }
    // The sign covers 15 x 21 pixels from left, top; with left = 9 its middle column fills x = 15
    // to 17.
    void sign(const char* const cells[7], LONG left, LONG top, ULONG rgb) {
        for (LONG row = 0; row < 7; ++row)
            for (LONG col = 0; col < 5; ++col)
                if (cells[row][col] == '#')
                    for (LONG j = 0; j < 3; ++j)
                        for (LONG i = 0; i < 3; ++i)
                            put(left + col * 3 + i, top + row * 3 + j, rgb);
    }
};

// An unknown id returns false without setting an error; shared_icon sets it.
bool built_in_icon(WORD id, IconImage& out) {
    Painting p;
    switch (id) {
        case 32512: // application: a window with its caption
            for (LONG y = 3; y < 29; ++y)
                for (LONG x = 2; x < 30; ++x) {
                    const bool frame = x == 2 || x == 29 || y == 3 || y == 28;
                    p.put(x, y, frame ? 0x000000 : y < 9 ? 0x000080 : 0xFFFFFF);
                }
            break;
        case 32513: // hand: a red disc with a white cross
            p.disc(0xE00000, 0x800000);
            for (LONG i = 9; i < 23; ++i)
                for (LONG w = -1; w <= 1; ++w) {
                    p.put(i + w, i, 0xFFFFFF);
                    // The second stroke mirrors the first from top to bottom, as i runs over 9 to
                    // 22 and 31 - i over 22 to 9.
                    p.put(i + w, 31 - i, 0xFFFFFF);
                }
            break;
        case 32514: // question: a blue disc with a white question mark
            p.disc(0x2050D0, 0x102868);
            p.sign(kQuestion, 9, 6, 0xFFFFFF);
            break;
        case 32515: // exclamation: a yellow triangle with a black exclamation mark
            for (LONG y = 1; y < 31; ++y) {
                // The triangle widens by one pixel on each side every two rows: y = 1 gives half =
                // 1 (x 15 to 16), y = 30 gives half = 15 (x 1 to 30).
                const LONG half = (y - 1) / 2 + 1;
                for (LONG x = 16 - half; x < 16 + half; ++x)
                    p.put(x, y, x == 16 - half || x == 15 + half || y == 30 ? 0x000000 : 0xFFE000);
            }
            p.sign(kExclamation, 9, 9, 0x000000);
            break;
        case 32516: // information: a blue disc with a white i
            p.disc(0x2050D0, 0x102868);
            p.sign(kInformation, 9, 6, 0xFFFFFF);
            break;
        default:
            return false;
    }
    out = std::move(p.image);
    out.resourceId = id;
    return true;
}

// ---- shared icons ----

std::mutex g_sharedMutex;
// Keyed by instance and id, with a null instance for the built-in icons. Guarded by g_sharedMutex;
// entries are not removed, so a repeated load returns the same handle.
std::map<std::pair<uintptr_t, WORD>, HICON> g_shared;

HICON shared_icon(HINSTANCE instance, LPCWSTR name) {
    // Icons are known by number only, so a string name is refused before the pointer is cut to a
    // WORD.
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
    // Held through loading as well as lookup, so two threads asking for the same icon cannot both
    // create it.
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    const auto key = std::make_pair(reinterpret_cast<uintptr_t>(instance), id);
    if (auto it = g_shared.find(key); it != g_shared.end())
        return it->second;
    IconImage image;
    if (instance == nullptr) {
        if (!built_in_icon(id, image)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    } else if (!load_module_icon(reinterpret_cast<HMODULE>(instance), id, image)) {
        // The error was already set by the loader. A failure is not remembered, so the next call
        // tries again.
        return nullptr;
    }
    HICON icon = add_icon(std::move(image), true);
    g_shared.emplace(key, icon);
    return icon;
}

// ---- drawing ----

// The colour (0x00RRGGBB) of an icon's pixel, and whether its mask keeps the ground.
ULONG icon_colour(const IconImage& im, LONG x, LONG y) {
    const BYTE* row = im.colour.data() + size_t(y) * word_row(im.width, im.bits);
    switch (im.bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
        case 4: {
            // Even pixels sit in the high nibble. The 16 values are spread over the 216 cube
            // colours of the palette: 0 gives entry 0, 7 gives 100 and 15 gives 215.
            const ULONG index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
            return standard_palette()[index * 215 / 15];
        }
        case 8:
            return standard_palette()[row[x]];
        case 16: {
            // Five bits a channel, red highest, each scaled to 0 to 255: 31 becomes 255 and 16
            // becomes 131.
            const ULONG v = ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
            return ((v >> 10 & 31) * 255 / 31) << 16 | ((v >> 5 & 31) * 255 / 31) << 8 | (v & 31) * 255 / 31;
        }
        case 24:
            return ULONG(row[3 * x + 2]) << 16 | ULONG(row[3 * x + 1]) << 8 | row[3 * x];
        default:
            return ULONG(row[4 * x + 2]) << 16 | ULONG(row[4 * x + 1]) << 8 | row[4 * x];
    }
}
bool icon_masked(const IconImage& im, LONG x, LONG y) {
    return (im.mask[size_t(y) * word_row(im.width, 1) + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

// Needs a target of positive width and height, since both are divisors below; DrawIconEx checks
// this before the call.
void draw_icon(Canvas& c, DrawingState& s, const IconImage& im, const RECTL& target,
               const std::shared_ptr<Brush>& ground, UINT flags) {
    const RECTL r = cut(c, s, target);
    if (ground) {
        // The brush stands in for the selected one while the ground is filled.
        std::shared_ptr<Brush> selected = std::exchange(s.brush, ground);
        // open_brush reads the brush from the state, so the swap must come first, and the selected
        // brush goes back only after the pattern is closed.
        BrushSource b;
        open_brush(c, s, b);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                engine::put_pixel(*c.so, x, y, b.at(c, x, y));
        close_canvas(b.pattern);
        s.brush = std::move(selected);
    }
    // Scaling uses the whole target, not the cut one, so a clipped icon shows the same pixels it
    // would show unclipped. A 16-pixel icon drawn 32 wide takes source column 5 * 16 / 32 = 2 at
    // offset 5.
    const int64_t w = int64_t(target.right) - target.left, h = int64_t(target.bottom) - target.top;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const LONG sy = LONG((int64_t(y) - target.top) * im.height / h);
        for (LONG x = r.left; x < r.right; ++x) {
            const LONG sx = LONG((int64_t(x) - target.left) * im.width / w);
            const bool keep = icon_masked(im, sx, sy);
            const ULONG colour = icon_colour(im, sx, sy);
            ULONG out;
            // The mask is ANDed and the colour XORed. A masked black pixel leaves the ground, a
            // masked white one inverts it (0x123456 becomes 0xEDCBA9), and an unmasked one is just
            // the colour.
            if ((flags & DI_NORMAL) == DI_NORMAL)
                out = (keep ? canvas_colour(c, engine::get_pixel(*c.so, x, y)) : 0) ^ colour;
            else if (flags & DI_MASK)
                out = keep ? 0xFFFFFF : 0;
            else
                out = colour;
            engine::put_pixel(*c.so, x, y, canvas_raw(c, out));
        }
    }
}

} // namespace
} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return shared_icon(hInstance, lpIconName);
}

// The two size arguments are not used; an icon keeps the size it was stored with.
KAVPLAT_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int, int, UINT fuLoad) {
    if ((fuLoad & LR_LOADFROMFILE) || type == IMAGE_CURSOR) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (type == IMAGE_BITMAP)
        return LoadBitmapW(hInst, name);
    if (type != IMAGE_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HICON shared = shared_icon(hInst, name);
    if (shared == nullptr || (fuLoad & LR_SHARED))
        return shared;
    // Without LR_SHARED the caller gets a separate icon made from the cached image, so destroying
    // it does not touch the shared one.
    IconImage image;
    if (!find_icon(shared, image))
        return nullptr;
    return add_icon(std::move(image), false);
}

KAVPLAT_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT,
                                   HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    IconImage image;
    if (!find_icon(hIcon, image)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<Brush> ground;
    if (hbrFlickerFreeDraw != nullptr) {
        std::shared_ptr<GdiObject> o = find_object(hbrFlickerFreeDraw);
        if (!o || o->kind != GdiObject::Kind::Brush) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        ground = std::static_pointer_cast<Brush>(o);
    }
    if ((diFlags & DI_NORMAL) == 0 || cxWidth < 0 || cyWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A zero size means 32 with DI_DEFAULTSIZE and the image's own size otherwise, decided for
    // each axis separately.
    const LONG w = cxWidth > 0 ? cxWidth : (diFlags & DI_DEFAULTSIZE) ? kBuiltInSize : image.width;
    const LONG h = cyWidth > 0 ? cyWidth : (diFlags & DI_DEFAULTSIZE) ? kBuiltInSize : image.height;
    auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, -0x7FFFFFF, 0x7FFFFFF)); };
    // The far edges are added in 64 bits before clamping. When both edges pass the limit, as with
    // xLeft = 200000000, they clamp to the same value and the empty target is not drawn.
    const RECTL target{clamp(xLeft), clamp(yTop), clamp(int64_t(xLeft) + w), clamp(int64_t(yTop) + h)};
    bool isMemory = false;
    const bool done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return true; // the first bitmap has no pixels to draw on
            if (target.right > target.left && target.bottom > target.top)
                draw_icon(c, s, image, target, ground, diFlags);
            close_canvas(c);
            // Logged even if the target was empty or clipped away; the point keeps the caller's
            // unclamped position.
            if (draw_log_on()) {
                DrawLogEntry entry;
                entry.kind = KAVPLAT_DRAW_ICON;
                draw_log_colours(s, bitmap.get(), entry);
                entry.rect = target;
                entry.points = {POINT{xLeft, yTop}};
                entry.resourceId = image.resourceId;
                draw_log_add(std::move(entry));
            }
            return true;
        },
        isMemory);
    if (!isMemory) {
        // Tells a live context of another kind from a handle that is no context.
        SetLastError(dc_is_live(hdc) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return done ? TRUE : FALSE;
}

KAVPLAT_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

// Gives 0 for an unknown handle as well as for an icon that was not loaded by id.
KAVPLAT_API DWORD KavPlat_IconResourceId(HICON hIcon) {
    IconImage image;
    return find_icon(hIcon, image) ? image.resourceId : 0;
}
