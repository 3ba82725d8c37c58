// What the drawing sources share: the drawing objects of the handle table (pens,
// brushes, regions), the drawing state of a printer context, and the steps that turn
// them into the engine's objects for a call of the graphics library.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_drawing.h"
#include "engine/engine_internal.h"
#include "gdi/truetype_faces.h"
#include "winapi/gdi.h"

namespace kavplat::gdi {

struct GdiObject {
    enum class Kind { Pen, Brush, Region, Bitmap, Font, Palette };
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    const Kind kind;
    HGDIOBJ handle = nullptr; // its handle in the table (also once deleted)
};

struct Brush : GdiObject {
    Brush() : GdiObject(Kind::Brush) {}
    ~Brush() override;
    UINT style = BS_SOLID;
    COLORREF colour = 0; // solid and hatch
    ULONG hatch = 0;     // HS_*
    // A pattern: the engine bitmap of its rows and how its colours read.
    HSURF pattern = nullptr;
    USHORT palType = PAL_BGR;
    std::vector<ULONG> palette; // indexed: device colours; bit fields: masks
    std::shared_ptr<engine::Realizations> realized = std::make_shared<engine::Realizations>();
};

struct Pen : GdiObject {
    Pen() : GdiObject(Kind::Pen) {}
    DWORD style = PS_SOLID; // the whole ExtCreatePen style
    DWORD width = 1;
    bool geometric = false;
    std::shared_ptr<Brush> brush; // what the stroke paints with
    std::vector<DWORD> userStyle;
};

struct Region : GdiObject {
    Region() : GdiObject(Kind::Region) {}
    RECTL rect{};
};

// A DIB section: an engine bitmap and how its colours read.
struct Bitmap : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}
    ~Bitmap() override;
    HSURF surface = nullptr;
    USHORT palType = PAL_BGR;
    std::vector<ULONG> palette;
    DWORD resourceId = 0;    // the picture it was loaded from (LoadBitmapW), else 0
    bool dibSection = false; // CreateDIBSection's: the application writes its rows
};

struct Font : GdiObject {
    Font() : GdiObject(Kind::Font) {}
    LOGFONTW logFont{};
};
// The font a context starts with: the device's default face at 10 points.
std::shared_ptr<Font> default_font();

// The bitmap a memory context starts with: it has no bits.
std::shared_ptr<Bitmap> default_bitmap();
// The bitmap selected into a memory context; NULL when hdc is no memory context.
std::shared_ptr<Bitmap> memory_bitmap(HDC hdc, bool& isMemory);
// Selects a bitmap into a memory context: the one selected before (NULL when none).
bool select_memory_bitmap(HDC hdc, std::shared_ptr<Bitmap> bitmap, HGDIOBJ& previous);
struct DrawingState;
// Runs fn on the memory context hdc (its selected bitmap and drawing state) with its
// lock held; isMemory false (and nothing run) when hdc is no memory context.
bool with_memory_drawing(HDC hdc, const std::function<bool(std::shared_ptr<Bitmap>&, DrawingState&)>& fn,
                         bool& isMemory);

// The live object behind a handle (stock objects included); NULL when it is none.
// A logical palette (CreatePalette): selected into contexts, never drawn with.
struct Palette : GdiObject {
    Palette() : GdiObject(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

// Puts an object into the handle table: its new handle.
HGDIOBJ add_object(std::shared_ptr<GdiObject> o);
std::shared_ptr<GdiObject> find_object(HGDIOBJ h);
// Forgets the palette selected into a context that is being deleted.
void forget_selected_palette(HDC hdc);
std::shared_ptr<Pen> stock_pen(int i);
std::shared_ptr<Brush> stock_brush(int i);

// The device colour (0x00RRGGBB) of a COLORREF (0x00BBGGRR).
inline ULONG device_colour(COLORREF c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// A packed or separate bitmap as its header says it reads.
struct Dib {
    LONG width = 0;
    LONG height = 0; // rows, positive
    bool topDown = false;
    ULONG format = 0; // BMF_*
    ULONG stride = 0; // bytes per row
    USHORT palType = PAL_BGR;
    std::vector<ULONG> palette;
    const BYTE* bits = nullptr;
};
// Reads the header (and colours) at bmi; bits NULL takes the rows after the colours.
// False with ERROR_INVALID_PARAMETER for a bitmap the engine does not draw.
bool read_dib(const BITMAPINFO* bmi, UINT usage, const void* bits, Dib& dib);
// An engine bitmap of the bitmap's layout over rows (NULL: zeroed rows of the
// engine's own); its surface, or NULL with the error. Deleted with EngDeleteSurface.
SURFOBJ* dib_surface(const Dib& dib, const void* rows);

// What SaveDC keeps of a context's drawing state (dc_state.cpp).
struct SavedDcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Font> font;
    POINTL position{};
    int rop2 = 0, fillMode = 0, graphicsMode = 0;
    XFORM world{};
    bool clipRectSet = false;
    RECTL clipRect{};
    bool clipPathSet = false;
    std::vector<engine::PathRecord> clipPath;
    COLORREF textColour = 0, bkColour = 0;
    int bkMode = 0;
    UINT textAlign = 0;
    int mapMode = 0;
    POINTL viewportOrg{}, windowOrg{};
};

// The drawing state of a printer context.
struct DrawingState {
    std::shared_ptr<Pen> pen = stock_pen(BLACK_PEN);
    std::shared_ptr<Brush> brush = stock_brush(WHITE_BRUSH);
    POINTL position{};
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int graphicsMode = GM_COMPATIBLE;
    XFORM world{1, 0, 0, 1, 0, 0};
    // The clip: a rectangle (device pixels) and, within it, a path region.
    bool clipRectSet = false;
    RECTL clipRect{};
    bool clipPathSet = false;
    std::vector<engine::PathRecord> clipPath;
    // The path bracket: open between BeginPath and EndPath, then closed until used.
    enum class PathState { None, Open, Closed } pathState = PathState::None;
    engine::PathHolder path;
    // Text.
    std::shared_ptr<Font> font = default_font();
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    // The realisation of the font last used for text, kept while the font stays
    // selected, so that its iUniq stays the same from call to call.
    std::shared_ptr<Font> realizedFor;
    engine::FontHolder realized;
    ULONG realizedFace = 0; // 0 for a TrueType face
    DHPDEV realizedDevice = nullptr;
    double realizedScale = 0; // design units to device pixels (along y)
    TrueTypeInfo trueType;    // of a TrueType realisation; metrics NULL for a device face
    // The faces a TrueType realisation falls back on for the characters its face lacks,
    // each realised at its em when first asked for (font NULL when it cannot be), kept
    // with the realisation they stand in for.
    struct Fallback {
        Face face;
        bool tried = false;
        engine::FontHolder font;
        TrueTypeInfo info;
    };
    Face trueTypeFace; // the face of a TrueType realisation
    bool fallbacksListed = false;
    std::vector<Fallback> fallbacks;
    // Characters of the context's text that no face had (they print as missing glyphs).
    DWORD missingCharacters = 0;
    // Mapping, text alignment and the states SaveDC kept (dc_state.cpp).
    int mapMode = MM_TEXT;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINTL viewportOrg{};
    POINTL windowOrg{};
    std::vector<SavedDcState> saved;
};

// Runs fn on the drawing state of a printer or memory context with its lock held;
// false with ERROR_INVALID_HANDLE for any other handle.
bool with_any_drawing(HDC hdc, const std::function<bool(DrawingState&)>& fn);

// Makes the clip the region (NULL: no clip); the region type of the new clip.
int select_clip_region(DrawingState& s, const Region* region);

// Runs fn on the printer context hdc with its lock held; false with
// ERROR_INVALID_HANDLE when hdc is not a live printer context.
bool with_drawing(HDC hdc, const std::function<bool(engine::Device&, DrawingState&)>& fn);

// ---- the steps of a drawing call ----

// A point of the world in 28.4 device coordinates (saturated at the FIX range).
POINTFIX to_device(const DrawingState& s, LONG x, LONG y);
POINTFIX to_device(const DrawingState& s, double x, double y);
// The box of the transformed corners of a rectangle, in device pixels (ordered).
RECTL device_box(const DrawingState& s, int64_t left, int64_t top, int64_t right, int64_t bottom);

enum class Paint { Stroke, Fill, StrokeAndFill };
// Draws a path with the context's pen and brush as the paint says.
bool paint_path(engine::Device& d, DrawingState& s, PATHOBJ* ppo, Paint paint);
// The clip of a call on the surface: NULL with empty true when nothing is visible.
engine::ClipHolder make_clip(const DrawingState& s, const SURFOBJ& surface, bool& empty);
// Sutherland-Hodgman: the closed figures of records cut to a rectangle (pixels).
std::vector<engine::PathRecord> clip_figures(const std::vector<engine::PathRecord>& records, const RECTL& r);

// A brush of a call with what it needs while the call lasts.
struct CallBrush {
    engine::XlateHolder xlate;
    engine::BrushHolder brush;
};
bool make_brush(engine::Device& d, SURFOBJ* surface, const Brush& b, CallBrush& out);

} // namespace kavplat::gdi
