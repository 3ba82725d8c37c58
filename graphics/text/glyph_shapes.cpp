// Glyph shapes copied out of the engine's glyph data, which stays valid only until the
// font's next glyph call.
#include "text/glyph_shapes.h"

#include <cstring>

namespace {

// Copies engine glyph data into glyph blocks that stay usable after the engine's own data has
// gone. GetBitmapShape copies one-bit rows; GetOutline walks the glyph path twice, once to count
// and once to fill. Either puts its copy in GlyphShape::memory and points the block into it, so a
// block may be read only until FreeGlyphShape runs. GlyphShapes holds the shapes of a run and
// frees them in its destructor, even when the run was only partly built.
constexpr ULONG kTagShape = ULONG('G') | ULONG('s') << 8 | ULONG('h') << 16 | ULONG('p') << 24;

// Null also comes back for size 0, so a caller with nothing to store must not read it as lack of
// memory. The memory is zeroed, which GlyphShapes relies on when it frees a run.
void* l_alloc(unsigned long long size) {
    if (size == 0 || size > 0x7FFFFFFFull)
        return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, ULONG(size), kTagShape);
}

// Type codes and points of a glyph path: counts first (fill NULL), then the values.
bool l_walkPath(PATHOBJ* path, BYTE* types, POINTFIX* points, ULONG* typeCount, ULONG* pointCount) {
    // A closed triangle in one batch of three points gives move, line, line, close, end: 5 type
    // codes but 3 points, since close and end carry none.
    ULONG t = 0, p = 0;
    const auto type = [&](BYTE code) {
        if (types != nullptr)
            types[t] = code;
        ++t;
    };
    const auto point = [&](const POINTFIX& pt) {
        if (points != nullptr)
            points[p] = pt;
        ++p;
    };
    PATHOBJ_vEnumStart(path);
    PATHDATA pd{};
    BOOL more = TRUE;
    while (more) {
        // The call that returns FALSE still delivers the last batch, so that batch is handled
        // before the loop ends.
        more = PATHOBJ_bEnum(path, &pd);
        if (pd.count == 0 || pd.pptfx == nullptr) {
            if (!more)
                break;
            continue;
        }
        ULONG i = 0;
        if ((pd.flags & PD_BEGINSUBPATH) != 0) {
            type(TVK_OUTLINE_MOVE);
            point(pd.pptfx[0]);
            i = 1;
        }
        if ((pd.flags & PD_BEZIERS) != 0) {
            for (; i + 3 <= pd.count; i += 3) {
                type(TVK_OUTLINE_BEZIER);
                for (ULONG k = 0; k < 3; ++k)
                    point(pd.pptfx[i + k]);
            }
        } else {
            for (; i < pd.count; ++i) {
                type(TVK_OUTLINE_LINE);
                point(pd.pptfx[i]);
            }
        }
        if ((pd.flags & PD_ENDSUBPATH) != 0 && (pd.flags & PD_CLOSEFIGURE) != 0)
            type(TVK_OUTLINE_CLOSE);
        // Both counts are later stored as WORD, so a larger path is refused here rather than cut
        // short.
        if (t > 0xFFFF || p > 0xFFFF)
            return false;
    }
    type(TVK_OUTLINE_END);
    PATHOBJ_vEnumStart(path);
    *typeCount = t;
    *pointCount = p;
    return t <= 0xFFFF && p <= 0xFFFF;
}

} // namespace

BOOL GetBitmapShape(FONTOBJ* font, const GLYPHPOS* glyph, GlyphShape* out) {
    std::memset(out, 0, sizeof *out);
    const GLYPHBITS* bits = glyph->pgdf != nullptr ? glyph->pgdf->pgb : nullptr;
    if (bits == nullptr) {
        HGLYPH hg = glyph->hg;
        GLYPHDATA* data = nullptr;
        if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 ||
            data == nullptr)
            return FALSE;
        bits = data->gdf.pgb;
    }
    if (bits == nullptr)
        return FALSE;
    const SIZEL size = bits->sizlBitmap;
    if (size.cx < 0 || size.cy < 0 || size.cx > 0xFFFF || size.cy > 0xFFFF)
        return FALSE;
    // Rows are padded to whole bytes: 13 by 10 pixels take (13 + 7) / 8 = 2 bytes a row, 20 in
    // all. An empty glyph gives 0 and succeeds without memory.
    const unsigned long long rows = (static_cast<unsigned long long>(size.cx) + 7) / 8 * size.cy;
    out->glyph.kind = TVK_GLYPH_KIND_BITMAP;
    out->glyph.originX = bits->ptlOrigin.x;
    out->glyph.originY = bits->ptlOrigin.y;
    out->glyph.w = WORD(size.cx);
    out->glyph.h = WORD(size.cy);
    if (rows != 0) {
        out->memory = l_alloc(rows);
        if (out->memory == nullptr)
            return FALSE;
        std::memcpy(out->memory, bits->aj, size_t(rows));
        out->glyph.rows = static_cast<const BYTE*>(out->memory);
    }
    return TRUE;
}

BOOL GetOutline(FONTOBJ* font, HGLYPH hg, BOOL floatForm, DWORD flags, GlyphShape* out) {
    std::memset(out, 0, sizeof *out);
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 ||
        data == nullptr || data->gdf.ppo == nullptr)
        return FALSE;
    PATHOBJ* path = data->gdf.ppo;
    ULONG types = 0, points = 0;
    if (!l_walkPath(path, nullptr, nullptr, &types, &points))
        return FALSE;
    out->memory = l_alloc(static_cast<unsigned long long>(points) * sizeof(POINTFIX) + types);
    if (out->memory == nullptr)
        return FALSE;
    // The points come first so that they are aligned; the type bytes follow. 3 points and 5 types
    // take 3 * 8 + 5 = 29 bytes, with the types at offset 24.
    auto* pointsAt = static_cast<POINTFIX*>(out->memory);
    auto* typesAt = reinterpret_cast<BYTE*>(pointsAt + points);
    ULONG t = 0, p = 0;
    // The second walk must give the counts the block was sized for.
    if (!l_walkPath(path, typesAt, pointsAt, &t, &p) || t != types || p != points) {
        FreeGlyphShape(out);
        return FALSE;
    }
    out->glyph.kind = TVK_GLYPH_KIND_OUTLINE;
    out->glyph.floatForm = floatForm;
    out->glyph.flags = flags;
    out->glyph.pointCount = WORD(points);
    out->glyph.points = pointsAt;
    out->glyph.typeCount = WORD(types);
    out->glyph.types = typesAt;
    return TRUE;
}

void FreeGlyphShape(GlyphShape* shape) {
    if (shape->memory != nullptr)
        EngFreeMem(shape->memory);
    // Clearing the pointer makes a second call harmless.
    shape->memory = nullptr;
}

DWORD GetCharSize(const GlyphShape* shape) {
    return tvk_glyphblocksize(&shape->glyph);
}

GlyphShapes::~GlyphShapes() {
    for (ULONG i = 0; shapes != nullptr && i < count; ++i)
        FreeGlyphShape(&shapes[i]);
    for (void* p : {static_cast<void*>(shapes), static_cast<void*>(glyphs), static_cast<void*>(positions)})
        if (p != nullptr)
            EngFreeMem(p);
}

BOOL GlyphShapes::allocate(ULONG n) {
    count = n;
    shapes = static_cast<GlyphShape*>(l_alloc(static_cast<unsigned long long>(n) * sizeof(GlyphShape)));
    glyphs = static_cast<TvkGlyph*>(l_alloc(static_cast<unsigned long long>(n) * sizeof(TvkGlyph)));
    positions = static_cast<POINTL*>(l_alloc(static_cast<unsigned long long>(n) * sizeof(POINTL)));
    // With count 0 the destructor does not index the missing array.
    if (shapes == nullptr)
        count = 0;
    return shapes != nullptr && glyphs != nullptr && positions != nullptr;
}
