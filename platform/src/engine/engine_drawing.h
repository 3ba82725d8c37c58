// What the engine's drawing objects offer the device contexts that build them for a
// drawing call: paths from points, clips, brushes with their kept realizations,
// colour translations, transforms, and the pixels of bitmap surfaces.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal.h"
#include "winapi/engine.h"

namespace kavplat::engine {

// The live objects of one kind: the engine answers only for objects it made, so that
// an object of the library's own (or one already deleted) is never taken for one.
// Never destroyed: objects may be deleted from other static destructors at exit.
template <class T> class LiveSet {
public:
    static LiveSet& instance() {
        static LiveSet* set = new LiveSet;
        return *set;
    }
    // The object at the address when it is live; NULL otherwise.
    T* find(const void* p) {
        std::lock_guard<std::mutex> guard(lock_);
        auto* t = static_cast<T*>(const_cast<void*>(p));
        return live_.count(t) ? t : nullptr;
    }
    // A new object (NULL with ERROR_NOT_ENOUGH_MEMORY), live until erased.
    T* make() {
        auto* t = new (std::nothrow) T;
        if (t == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(lock_);
        t->uniq = nextUniq_++;
        live_.insert(t);
        return t;
    }
    // Deletes the object when it is live.
    void destroy(const void* p) {
        auto* t = static_cast<T*>(const_cast<void*>(p));
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (live_.erase(t) == 0)
                return;
        }
        delete t;
    }
    size_t size() {
        std::lock_guard<std::mutex> guard(lock_);
        return live_.size();
    }

private:
    std::mutex lock_;
    std::unordered_set<T*> live_;
    ULONG nextUniq_ = 1;
};

// ---- paths ----

// One record of a path, as PATHOBJ_bEnum hands it out.
struct PathRecord {
    FLONG flags = 0; // PD_*
    std::vector<POINTFIX> points;
};
// The records of a path of the engine, its last figure ended; NULL for any other.
const std::vector<PathRecord>* path_records(PATHOBJ* ppo);
// Deletes the path when the holder goes.
struct PathDeleter {
    void operator()(PATHOBJ* ppo) const { EngDeletePath(ppo); }
};
using PathHolder = std::unique_ptr<PATHOBJ, PathDeleter>;
// A new path with a copy of records and the PATHOBJ flags; NULL without memory.
PathHolder path_of(const std::vector<PathRecord>& records, FLONG fl);

// ---- clips ----

// A clip of one call: DC_TRIVIAL, DC_RECT (bounds) or DC_COMPLEX (its figures, closed,
// and their bounds).
struct ClipDeleter {
    void operator()(CLIPOBJ* pco) const;
};
using ClipHolder = std::unique_ptr<CLIPOBJ, ClipDeleter>;
ClipHolder clip_of(BYTE complexity, const RECTL& bounds, const std::vector<PathRecord>& region);

// ---- colour translations ----

struct XlateDeleter {
    void operator()(XLATEOBJ* pxlo) const;
};
using XlateHolder = std::unique_ptr<XLATEOBJ, XlateDeleter>;
// A translation into the device's BGR palette from a source palette: PAL_INDEXED
// with its colours (device colours), PAL_BITFIELDS with three masks, PAL_RGB, or
// PAL_BGR (trivial).
XlateHolder xlate_of(USHORT srcType, const std::vector<ULONG>& colours);

// ---- transforms ----

struct XformDeleter {
    void operator()(XFORMOBJ* pxo) const;
};
using XformHolder = std::unique_ptr<XFORMOBJ, XformDeleter>;
XformHolder xform_of(const XFORML& m);

// ---- fonts and strings ----

struct FontDeleter {
    void operator()(FONTOBJ* pfo) const;
};
using FontHolder = std::unique_ptr<FONTOBJ, FontDeleter>;
// A realised font of the type and face with its design-to-device transform; its iUniq
// is new and stays with it.
FontHolder font_of(FLONG type, ULONG iFace, const XFORML& designToDevice);

// FONTOBJ_cGetGlyphs of one glyph at a time, the realisation looked up once: for a run of
// calls while the caller holds the realisation. A font that is no realisation gives
// nothing, as that call does.
class GlyphAsker {
public:
    explicit GlyphAsker(FONTOBJ* pfo);
    // 1 with the glyph's data in *data (until the next call on the realisation), else 0.
    ULONG get(ULONG iMode, HGLYPH hg, PVOID* data) const;

private:
    void* font_;
};

struct StrobjDeleter {
    void operator()(STROBJ* pstro) const;
};
using StrobjHolder = std::unique_ptr<STROBJ, StrobjDeleter>;
// A string of the glyphs at their positions, with its characters and background box.
StrobjHolder strobj_of(std::vector<GLYPHPOS> glyphs, std::u16string text, FLONG accel, ULONG charInc,
                       const RECTL& background);

// ---- brushes ----

// The realizations of one logical brush, one per surface (by its iUniq); the blocks
// are freed with it. Contexts on several threads may share the brush, hence the lock.
struct Realizations {
    Realizations() = default;
    Realizations(const Realizations&) = delete;
    Realizations& operator=(const Realizations&) = delete;
    ~Realizations();
    // The realization kept for the surface; NULL when there is none.
    PVOID find(ULONG surface);
    // Keeps block as the surface's realization, freeing one kept before.
    void keep(ULONG surface, PVOID block);

private:
    std::mutex lock_;
    std::map<ULONG, PVOID> bySurface_;
};

// What a brush of a drawing call is: a solid device colour, or a pattern (a hatch
// index below HS_DDI_MAX, else HS_DDI_MAX) with its surface and colours, realized by
// the library's entry on first use. A hatch without a pattern surface (the library
// made none for the device) gets the engine's own 8 x 8 one-bit pattern, 0 bits the
// hatch lines and 1 bits the background.
struct BrushRequest {
    ULONG solidColour = KAVPLAT_BRUSH_NOT_SOLID;
    SURFOBJ* target = nullptr;
    SURFOBJ* pattern = nullptr;
    XLATEOBJ* xlate = nullptr;
    // A pattern comes with a code above HS_DDI_MAX: the code HS_DDI_MAX itself names a
    // brush that the library paints in one colour (entry 1 of its translation).
    ULONG hatch = HS_DDI_MAX + 1;
    PFN_DrvRealizeBrush realize = nullptr; // NULL: the library cannot realize
    std::shared_ptr<Realizations> keep;    // where the realization is kept
};
struct BrushDeleter {
    void operator()(BRUSHOBJ* pbo) const;
};
using BrushHolder = std::unique_ptr<BRUSHOBJ, BrushDeleter>;
BrushHolder brush_of(const BrushRequest& request);

// ---- surfaces ----

// The hooks a surface was associated with; 0 for a surface that is none.
FLONG surface_hooks(HSURF hsurf);
// Bits per pixel of a bitmap format; 0 for a format the engine does not draw.
ULONG format_bits(ULONG format);
// A pixel of a bitmap surface (in its format); the coordinates must be inside it.
ULONG get_pixel(const SURFOBJ& so, LONG x, LONG y);
void put_pixel(SURFOBJ& so, LONG x, LONG y, ULONG value);

} // namespace kavplat::engine
