// TrueType faces realised through FreeType. A realisation reads its font file into
// memory and keeps its own FreeType library and face, so that realisations of several
// device contexts never share FreeType state. Glyphs are loaded unhinted at the
// realisation's em size: advances are whole pixels, bitmaps one bit per pixel, and
// outlines 28.4 paths in device space (y downward) relative to the glyph's origin.
// A realisation keeps each glyph's data per mode once made (metrics, bitmap, path), up to
// a bound of memory, so that a glyph goes through FreeType once per realisation and mode.
// Font files are outside input: every FreeType error gives a failed realisation or a
// missing glyph.
#include "gdi/truetype_faces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "winapi/kavplat.h"

namespace kavplat::gdi {
namespace {

constexpr int kDefaultPoints = 10;
// Em heights a realisation takes, in device pixels.
constexpr double kMinEmPixels = 1.0 / 64;
constexpr double kMaxEmPixels = 16384;
// A glyph bitmap larger than this is not made (its glyph is missing in bitmap form).
constexpr size_t kMaxGlyphBitmapBytes = size_t(16) << 20;
// Slant of a simulated italic: x grows by this share of y (about 12 degrees).
constexpr FT_Fixed kItalicShear = 0x0366A;
constexpr double kPi = 3.14159265358979323846;
constexpr LONG kSemiBold = 600;
// The glyph data one realisation keeps, in bytes (about); beyond it the kept glyphs are
// dropped and made again as asked for.
constexpr size_t kMaxKeptGlyphBytes = size_t(8) << 20;

// One mode's data of a glyph: made (or refused) once, then handed out as it is.
struct KeptMode {
    enum class State : unsigned char { Untried, Made, Refused } state = State::Untried;
    GLYPHDATA data{};
};

struct KeptGlyph {
    KeptMode modes[3];          // FO_HGLYPHS, FO_GLYPHBITS, FO_PATHOBJ
    std::vector<uint64_t> bits; // the GLYPHBITS that the bitmap mode's data points at
    engine::PathHolder path;    // the path that the outline mode's data points at
};

struct TrueTypeFont {
    std::string bytes; // the font file; FreeType reads the face from it
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool symbol = false;               // a symbol face: characters at U+F000 + code
    std::vector<uint64_t> metrics;     // IFIMETRICS with its names behind it
    bool bold = false, italic = false; // simulations
    FT_Pos boldStrength = 0;           // 26.6 pixels the glyphs widen by (their height stays)
    // Text at an escapement: the outlines turn counter-clockwise on the page, the advance
    // runs along the turned baseline.
    bool rotated = false;
    FT_Matrix rotation{0x10000, 0, 0, 0x10000};
    double cosine = 1, sine = 0;
    std::unordered_map<ULONG, KeptGlyph> kept; // by glyph handle; nodes never move
    // The kept glyphs by handle below kFlatGlyphs, the same nodes as kept's: a page asks
    // for its glyphs many times each, and an index is cheaper than a hash lookup.
    static constexpr ULONG kFlatGlyphs = 0x10000;
    std::vector<KeptGlyph*> flat;
    size_t keptBytes = 0;
    int holds = 0; // truetype_hold_glyphs
    // The glyph indices of the characters below 0x100 once asked (kNotAsked before).
    static constexpr FT_UInt kNotAsked = ~FT_UInt(0);
    FT_UInt latinIndex[0x100];

    TrueTypeFont() { std::fill(std::begin(latinIndex), std::end(latinIndex), kNotAsked); }
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;
    ~TrueTypeFont() {
        flat.clear();
        kept.clear();
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

FWORD fword(long v) {
    return FWORD(std::clamp<long>(v, SHRT_MIN, SHRT_MAX));
}

// 26.6 to 28.4, rounded.
FIX fix_of(FT_Pos v) {
    return FIX((v + 2) >> 2);
}

// ---- metrics -------------------------------------------------------------------------

void append_name(std::vector<BYTE>& out, PTRDIFF& offset, const std::u16string& name) {
    offset = PTRDIFF(out.size());
    const auto* p = reinterpret_cast<const BYTE*>(name.c_str());
    out.insert(out.end(), p, p + (name.size() + 1) * sizeof(char16_t));
}

// The top of a character's glyph in design units; 0 when the face cannot tell.
long glyph_top(FT_Face face, char16_t c) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    FT_BBox box{};
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return long(box.yMax);
}

// The face's IFIMETRICS in design units with the family, style, face and full names
// behind it; the face name is the family name, the name a logical font selects by (with
// prefix, "@" for the vertical form).
std::vector<uint64_t> metrics_of(FT_Face face, const Face& desc, const std::u16string& prefix) {
    const LOGFONTW& lf = desc.logFont.elfLogFont;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version == 0xFFFF)
        os2 = nullptr;
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    const bool fixedPitch = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;

    IFIMETRICS ifi{};
    ifi.jWinCharSet = lf.lfCharSet;
    ifi.jWinPitchAndFamily = lf.lfPitchAndFamily;
    ifi.usWinWeight = USHORT(lf.lfWeight);
    ifi.flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_RETURNS_OUTLINES | FM_INFO_1BPP |
                 FM_INFO_RIGHT_HANDED |
                 (fixedPitch ? FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH : 0);
    // The OS/2 selection bits are the IFIMETRICS ones.
    if (os2 != nullptr)
        ifi.fsSelection =
            USHORT(os2->fsSelection & (FM_SEL_ITALIC | FM_SEL_UNDERSCORE | FM_SEL_NEGATIVE | FM_SEL_OUTLINED |
                                       FM_SEL_STRIKEOUT | FM_SEL_BOLD | FM_SEL_REGULAR));
    else
        ifi.fsSelection = USHORT(((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                 ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
    ifi.fsType = os2 != nullptr ? USHORT(os2->fsType) : 0;
    ifi.fwdUnitsPerEm = fword(face->units_per_EM);
    ifi.fwdLowestPPEm = head != nullptr ? fword(head->Lowest_Rec_PPEM) : 0;
    ifi.fwdWinAscender = fword(os2 != nullptr ? long(os2->usWinAscent) : long(face->ascender));
    ifi.fwdWinDescender = fword(os2 != nullptr ? long(os2->usWinDescent) : -long(face->descender));
    ifi.fwdMacAscender = fword(hhea != nullptr ? hhea->Ascender : face->ascender);
    ifi.fwdMacDescender = fword(hhea != nullptr ? hhea->Descender : face->descender);
    ifi.fwdMacLineGap = fword(hhea != nullptr ? hhea->Line_Gap : 0);
    if (os2 != nullptr) {
        ifi.fwdTypoAscender = fword(os2->sTypoAscender);
        ifi.fwdTypoDescender = fword(os2->sTypoDescender);
        ifi.fwdTypoLineGap = fword(os2->sTypoLineGap);
        ifi.fwdAveCharWidth = fword(os2->xAvgCharWidth);
        ifi.fwdSubscriptXSize = fword(os2->ySubscriptXSize);
        ifi.fwdSubscriptYSize = fword(os2->ySubscriptYSize);
        ifi.fwdSubscriptXOffset = fword(os2->ySubscriptXOffset);
        ifi.fwdSubscriptYOffset = fword(os2->ySubscriptYOffset);
        ifi.fwdSuperscriptXSize = fword(os2->ySuperscriptXSize);
        ifi.fwdSuperscriptYSize = fword(os2->ySuperscriptYSize);
        ifi.fwdSuperscriptXOffset = fword(os2->ySuperscriptXOffset);
        ifi.fwdSuperscriptYOffset = fword(os2->ySuperscriptYOffset);
        ifi.fwdStrikeoutSize = fword(os2->yStrikeoutSize);
        ifi.fwdStrikeoutPosition = fword(os2->yStrikeoutPosition);
        if (os2->version >= 2) {
            ifi.fwdCapHeight = fword(os2->sCapHeight);
            ifi.fwdXHeight = fword(os2->sxHeight);
        }
        // Older tables have no heights: the tops of 'H' and 'x' give them.
        if (ifi.fwdCapHeight == 0)
            ifi.fwdCapHeight = fword(glyph_top(face, u'H'));
        if (ifi.fwdXHeight == 0)
            ifi.fwdXHeight = fword(glyph_top(face, u'x'));
        std::memcpy(&ifi.panose, os2->panose, sizeof ifi.panose);
        std::memcpy(ifi.achVendId, os2->achVendID, sizeof ifi.achVendId);
    } else {
        ifi.fwdTypoAscender = fword(face->ascender);
        ifi.fwdTypoDescender = fword(face->descender);
        std::memcpy(ifi.achVendId, "Unkn", 4);
    }
    ifi.fwdMaxCharInc =
        fword(hhea != nullptr ? long(hhea->advance_Width_Max) : long(face->max_advance_width));
    if (ifi.fwdAveCharWidth <= 0)
        ifi.fwdAveCharWidth = FWORD(std::max<int>(1, ifi.fwdMaxCharInc / 2));
    if (post != nullptr) {
        ifi.fwdUnderscoreSize = fword(post->underlineThickness);
        ifi.fwdUnderscorePosition = fword(post->underlinePosition);
        // 16.16 degrees to tenths of a degree.
        ifi.lItalicAngle = LONG(std::lround(double(post->italicAngle) / 65536.0 * 10));
    }
    const TEXTMETRICW& tm = desc.metrics;
    ifi.wcFirstChar = tm.tmFirstChar;
    ifi.wcLastChar = tm.tmLastChar;
    ifi.wcDefaultChar = tm.tmDefaultChar;
    ifi.wcBreakChar = tm.tmBreakChar;
    ifi.chFirstChar = BYTE(std::min<unsigned>(tm.tmFirstChar, 0xFF));
    ifi.chLastChar = BYTE(std::min<unsigned>(tm.tmLastChar, 0xFF));
    ifi.chDefaultChar = BYTE(std::min<unsigned>(tm.tmDefaultChar, 0xFF));
    ifi.chBreakChar = BYTE(std::min<unsigned>(tm.tmBreakChar, 0xFF));
    ifi.ptlBaseline = POINTL{1, 0};
    ifi.ptlAspect = POINTL{1, 1};
    ifi.ptlCaret = POINTL{0, 1};
    if (hhea != nullptr && hhea->caret_Slope_Rise != 0)
        ifi.ptlCaret = POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
    if (head != nullptr)
        ifi.rclFontBox = RECTL{head->xMin, head->yMax, head->xMax, head->yMin};

    std::vector<BYTE> block(sizeof(IFIMETRICS));
    const std::u16string family = prefix + lf.lfFaceName;
    append_name(block, ifi.dpwszFamilyName, family);
    append_name(block, ifi.dpwszStyleName, desc.logFont.elfStyle);
    append_name(block, ifi.dpwszFaceName, family);
    append_name(block, ifi.dpwszUniqueName, prefix + desc.logFont.elfFullName);
    ifi.cjThis = ULONG(block.size());
    std::memcpy(block.data(), &ifi, sizeof ifi);
    std::vector<uint64_t> out((block.size() + 7) / 8);
    std::memcpy(out.data(), block.data(), block.size());
    return out;
}

const IFIMETRICS* source_metrics(void* context) {
    return reinterpret_cast<const IFIMETRICS*>(static_cast<TrueTypeFont*>(context)->metrics.data());
}

void source_release(void* context) {
    delete static_cast<TrueTypeFont*>(context);
}

// ---- glyphs --------------------------------------------------------------------------

// Builds a path of the engine from an outline, through the path calls a library makes.
struct OutlineWalk {
    PATHOBJ* ppo = nullptr;
    FT_Vector last{};
    bool open = false;
    bool ok = true;
    size_t points = 0;
};

POINTFIX device_point(double x, double y) {
    // 26.6 with y upward to 28.4 with y downward.
    return POINTFIX{FIX(std::lround(x / 4)), FIX(std::lround(-y / 4))};
}

int walk_move(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    if (w->open)
        w->ok = w->ok && PATHOBJ_bCloseFigure(w->ppo);
    w->ok = w->ok && PATHOBJ_bMoveTo(w->ppo, device_point(double(to->x), double(to->y)));
    w->open = true;
    ++w->points;
    w->last = *to;
    return w->ok ? 0 : 1;
}

int walk_line(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    POINTFIX p = device_point(double(to->x), double(to->y));
    w->ok = w->ok && PATHOBJ_bPolyLineTo(w->ppo, &p, 1);
    w->last = *to;
    ++w->points;
    return w->ok ? 0 : 1;
}

int walk_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    POINTFIX p[3] = {device_point(double(c1->x), double(c1->y)), device_point(double(c2->x), double(c2->y)),
                     device_point(double(to->x), double(to->y))};
    w->ok = w->ok && PATHOBJ_bPolyBezierTo(w->ppo, p, 3);
    w->last = *to;
    w->points += 3;
    return w->ok ? 0 : 1;
}

// A quadratic segment as the cubic Bezier that draws the same curve.
int walk_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    const double x0 = double(w->last.x), y0 = double(w->last.y);
    const double cx = double(control->x), cy = double(control->y);
    const double x3 = double(to->x), y3 = double(to->y);
    POINTFIX p[3] = {device_point(x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0)),
                     device_point(x3 + 2.0 / 3 * (cx - x3), y3 + 2.0 / 3 * (cy - y3)), device_point(x3, y3)};
    w->ok = w->ok && PATHOBJ_bPolyBezierTo(w->ppo, p, 3);
    w->last = *to;
    w->points += 3;
    return w->ok ? 0 : 1;
}

// The outline as a path of the engine into path; points counts its points.
bool make_path(engine::PathHolder& path, FT_Outline& outline, size_t& points) {
    path.reset(EngCreatePath());
    if (!path)
        return false;
    OutlineWalk walk;
    walk.ppo = path.get();
    static const FT_Outline_Funcs kFuncs = {walk_move, walk_line, walk_conic, walk_cubic, 0, 0};
    if (FT_Outline_Decompose(&outline, &kFuncs, &walk) != 0 || !walk.ok)
        return false;
    points = walk.points;
    return !walk.open || PATHOBJ_bCloseFigure(walk.ppo);
}

// The rendered glyph as GLYPHBITS; a glyph without ink is one blank pixel at its origin.
bool make_bits(TrueTypeFont& f, const FT_BBox& box, std::vector<uint64_t>& bits) {
    // The bitmap covers the control box rounded outward: refuse one too large first.
    const double width = double((box.xMax + 63) >> 6) - double(box.xMin >> 6);
    const double rows = double((box.yMax + 63) >> 6) - double(box.yMin >> 6);
    if ((width + 8) / 8 * (rows + 1) > double(kMaxGlyphBitmapBytes))
        return false;
    FT_GlyphSlot slot = f.face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bm = slot->bitmap;
    const bool blank = bm.width == 0 || bm.rows == 0 || bm.buffer == nullptr;
    const ULONG cx = blank ? 1 : bm.width, cy = blank ? 1 : bm.rows;
    const size_t stride = (size_t(cx) + 7) / 8;
    const size_t bytes = offsetof(GLYPHBITS, aj) + stride * cy;
    bits.assign((bytes + 7) / 8, 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(bits.data());
    gb->ptlOrigin = blank ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
    gb->sizlBitmap = SIZEL{LONG(cx), LONG(cy)};
    if (!blank) {
        const size_t pitch = size_t(bm.pitch < 0 ? -bm.pitch : bm.pitch);
        for (ULONG row = 0; row < cy; ++row) {
            // A bottom-up bitmap (negative pitch) starts its buffer with the last row.
            const size_t from = bm.pitch < 0 ? size_t(cy - 1 - row) * pitch : size_t(row) * pitch;
            std::memcpy(gb->aj + row * stride, bm.buffer + from, std::min(stride, pitch));
        }
    }
    return true;
}

// A glyph's data in one mode made through FreeType, its bitmap or path into kept.
bool make_glyph(TrueTypeFont& f, ULONG mode, ULONG hg, KeptGlyph& kept, GLYPHDATA* gd, size_t& bytes) {
    if (hg >= ULONG(f.face->num_glyphs) ||
        FT_Load_Glyph(f.face, FT_UInt(hg), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = f.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Pos advance = slot->advance.x;
    if (f.italic) {
        FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (f.bold) {
        if (FT_Outline_EmboldenXY(&slot->outline, f.boldStrength, 0) != 0)
            return false;
        advance += f.boldStrength;
    }
    if (f.rotated)
        FT_Outline_Transform(&slot->outline, &f.rotation);
    FT_BBox box{};
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Whole pixels; a damaged face's advance is held where 28.4 still holds it.
    const LONG pixels = LONG(std::clamp<FT_Pos>((advance + 32) >> 6, 0, FT_Pos(1) << 26));
    gd->fxD = FIX(pixels) * 16;
    gd->fxA = fix_of(box.xMin);
    gd->fxAB = fix_of(box.xMax);
    gd->fxInkTop = fix_of(box.yMax);
    gd->fxInkBottom = fix_of(box.yMin);
    gd->rclInk = RECTL{LONG(box.xMin >> 6), LONG(-((box.yMax + 63) >> 6)), LONG((box.xMax + 63) >> 6),
                       LONG(-(box.yMin >> 6))};
    gd->ptqD = POINTQF{LONGLONG(gd->fxD) << 28, 0};
    if (f.rotated) // the advance as a device vector (y down)
        gd->ptqD = POINTQF{LONGLONG(std::llround(double(gd->fxD) * f.cosine * double(1LL << 28))),
                           LONGLONG(std::llround(-double(gd->fxD) * f.sine * double(1LL << 28)))};
    if (mode == FO_PATHOBJ) {
        size_t points = 0;
        if (!make_path(kept.path, slot->outline, points))
            return false;
        gd->gdf.ppo = kept.path.get();
        bytes += points * (sizeof(POINTFIX) + 8);
    } else if (mode == FO_GLYPHBITS) {
        if (!make_bits(f, box, kept.bits))
            return false;
        gd->gdf.pgb = reinterpret_cast<GLYPHBITS*>(kept.bits.data());
        bytes += kept.bits.size() * sizeof(uint64_t);
        // The rasteriser may widen a glyph thinner than a pixel beyond its box.
        const GLYPHBITS& gb = *gd->gdf.pgb;
        gd->rclInk.left = std::min(gd->rclInk.left, gb.ptlOrigin.x);
        gd->rclInk.top = std::min(gd->rclInk.top, gb.ptlOrigin.y);
        gd->rclInk.right = std::max(gd->rclInk.right, gb.ptlOrigin.x + gb.sizlBitmap.cx);
        gd->rclInk.bottom = std::max(gd->rclInk.bottom, gb.ptlOrigin.y + gb.sizlBitmap.cy);
    }
    return true;
}

// The glyph's data in the mode, made on its first call and kept: what it points at stays
// until the realisation is deleted or, when its kept glyphs outgrow their bound, until
// its next glyph call outside a hold (the engine promises no more).
BOOL source_glyph(void* context, ULONG mode, ULONG hg, GLYPHDATA* gd) {
    auto& f = *static_cast<TrueTypeFont*>(context);
    const size_t slot = mode == FO_GLYPHBITS ? 1 : mode == FO_PATHOBJ ? 2 : 0;
    KeptGlyph* glyph = nullptr;
    if (hg < f.flat.size())
        glyph = f.flat[hg];
    else if (hg >= TrueTypeFont::kFlatGlyphs) {
        auto found = f.kept.find(hg);
        glyph = found != f.kept.end() ? &found->second : nullptr;
    }
    if (glyph == nullptr || glyph->modes[slot].state == KeptMode::State::Untried) {
        if (f.keptBytes > kMaxKeptGlyphBytes && f.holds == 0) {
            f.flat.clear();
            f.kept.clear();
            f.keptBytes = 0;
        }
        KeptGlyph& kept = f.kept[hg];
        if (hg < TrueTypeFont::kFlatGlyphs) {
            if (hg >= f.flat.size())
                f.flat.resize(
                    std::min<size_t>(TrueTypeFont::kFlatGlyphs, std::max<size_t>(hg + 1, 2 * f.flat.size())),
                    nullptr);
            f.flat[hg] = &kept;
        }
        KeptMode& made = kept.modes[slot];
        made.data = *gd;
        size_t bytes = sizeof(KeptGlyph) + 32;
        const bool ok = make_glyph(f, mode, hg, kept, &made.data, bytes);
        made.state = ok ? KeptMode::State::Made : KeptMode::State::Refused;
        f.keptBytes += bytes;
        glyph = &kept;
    }
    const KeptMode& kept = glyph->modes[slot];
    if (kept.state != KeptMode::State::Made)
        return FALSE;
    *gd = kept.data;
    if (mode == FO_PATHOBJ)
        PATHOBJ_vEnumStart(gd->gdf.ppo);
    return TRUE;
}

// How near a face comes to the weight and slant asked for (lower is nearer).
long style_distance(const Face& face, const LOGFONTW& lf) {
    const LONG want = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    const LOGFONTW& has = face.logFont.elfLogFont;
    return std::labs(long(has.lfWeight) - long(want)) +
           ((has.lfItalic != 0) != (lf.lfItalic != 0) ? 10000 : 0);
}

} // namespace

bool choose_truetype_face(const LOGFONTW& lf, Face& chosen) {
    const std::vector<Face> faces = machine_faces();
    size_t length = 0;
    while (length < LF_FACESIZE && lf.lfFaceName[length] != 0)
        ++length;
    std::u16string_view name(lf.lfFaceName, length);
    if (!name.empty() && name.front() == u'@')
        name.remove_prefix(1);
    std::u16string family;
    for (const Face& face : faces)
        if (!name.empty() && iequals(face.logFont.elfLogFont.lfFaceName, name)) {
            family = face.logFont.elfLogFont.lfFaceName;
            break;
        }
    if (family.empty()) {
        const bool wantFixed =
            (lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
        for (const Face& face : faces)
            if (((face.logFont.elfLogFont.lfPitchAndFamily & 3) == FIXED_PITCH) == wantFixed) {
                family = face.logFont.elfLogFont.lfFaceName;
                break;
            }
        if (family.empty() && !faces.empty())
            family = faces.front().logFont.elfLogFont.lfFaceName;
    }
    const Face* best = nullptr;
    for (const Face& face : faces)
        if (face.logFont.elfLogFont.lfFaceName == family &&
            (best == nullptr || style_distance(face, lf) < style_distance(*best, lf)))
            best = &face;
    if (best == nullptr)
        return false;
    chosen = *best;
    return true;
}

std::vector<Face> fallback_faces(const LOGFONTW& lf, const Face& chosen) {
    const std::vector<Face> faces = machine_faces();
    std::vector<Face> out;
    const auto family_of = [](const Face& face) {
        return std::u16string_view(face.logFont.elfLogFont.lfFaceName);
    };
    for (const Face& face : faces) {
        // A symbol face's characters are symbols at the codes of letters: never the
        // letters a text lacks.
        if (family_of(face) == family_of(chosen) || face.logFont.elfLogFont.lfCharSet == SYMBOL_CHARSET)
            continue;
        auto listed = std::find_if(out.begin(), out.end(),
                                   [&](const Face& f) { return family_of(f) == family_of(face); });
        if (listed == out.end())
            out.push_back(face);
        else if (style_distance(face, lf) < style_distance(*listed, lf))
            *listed = face;
    }
    return out;
}

namespace {

// A realisation at an em of emX by emY pixels; emY 0 takes the em from the logical
// font's height and width.
engine::FontHolder realize(const Face& face, const LOGFONTW& lf, ULONG dpiX, ULONG dpiY, double emX,
                           double emY, TrueTypeInfo& info) {
    auto* f = new (std::nothrow) TrueTypeFont;
    if (f == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_ptr<TrueTypeFont> owned(f);
    if (dpiX == 0 || dpiY == 0 || !read_font_file(face.hostFile, f->bytes) ||
        FT_Init_FreeType(&f->library) != 0 ||
        FT_New_Memory_Face(f->library, reinterpret_cast<const FT_Byte*>(f->bytes.data()),
                           FT_Long(f->bytes.size()), face.faceIndex, &f->face) != 0 ||
        !FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (FT_Select_Charmap(f->face, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(f->face, FT_ENCODING_MS_SYMBOL) != 0) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        f->symbol = true;
    }
    const bool vertical = lf.lfFaceName[0] == u'@';
    f->metrics = metrics_of(f->face, face, vertical ? u"@" : u"");
    const IFIMETRICS* ifi = source_metrics(f);
    const double upem = f->face->units_per_EM;
    if (emY == 0) {
        // A negative height is the em height, a positive one the cell height.
        const double cell = double(ifi->fwdWinAscender) + ifi->fwdWinDescender;
        emY = lf.lfHeight < 0   ? -double(lf.lfHeight)
              : lf.lfHeight > 0 ? (cell > 0 ? lf.lfHeight * upem / cell : double(lf.lfHeight))
                                : double(dpiY) * kDefaultPoints / 72;
        emX = emY * double(dpiX) / double(dpiY);
        if (lf.lfWidth > 0 && ifi->fwdAveCharWidth > 0)
            emX = double(lf.lfWidth) * upem / ifi->fwdAveCharWidth;
    }
    if (!(emY >= kMinEmPixels && emY <= kMaxEmPixels && emX >= kMinEmPixels && emX <= kMaxEmPixels) ||
        FT_Set_Char_Size(f->face, FT_F26Dot6(std::lround(emX * 64)), FT_F26Dot6(std::lround(emY * 64)), 72,
                         72) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LOGFONTW& has = face.logFont.elfLogFont;
    f->bold = lf.lfWeight >= kSemiBold && has.lfWeight < kSemiBold;
    f->italic = lf.lfItalic != 0 && has.lfItalic == 0;
    f->boldStrength = FT_Pos(std::lround(emY * 64 / 24));

    const double scaleX = emX / upem, scaleY = emY / upem;
    XFORML designToDevice{FLOATL(scaleX), 0, 0, FLOATL(scaleY), 0, 0};
    // An escapement (tenths of a degree, counter-clockwise) turns the glyphs; an '@' face
    // keeps its own direction.
    if (lf.lfEscapement % 3600 != 0 && !vertical) {
        const double a = double(lf.lfEscapement % 3600) / 10.0 * kPi / 180.0;
        f->rotated = true;
        f->cosine = std::cos(a);
        f->sine = std::sin(a);
        const auto fixed = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
        f->rotation = FT_Matrix{fixed(f->cosine), fixed(-f->sine), fixed(f->sine), fixed(f->cosine)};
        designToDevice = XFORML{FLOATL(scaleX * f->cosine),
                                FLOATL(-scaleX * f->sine),
                                FLOATL(scaleY * f->sine),
                                FLOATL(scaleY * f->cosine),
                                0,
                                0};
    }
    const KAVPLAT_FONT_SOURCE source{f, source_metrics, source_glyph, source_release};
    const FLONG type = FO_TYPE_TRUETYPE | (f->bold ? FO_SIM_BOLD : 0) | (f->italic ? FO_SIM_ITALIC : 0);
    FONTOBJ* pfo = KavPlat_RealizeFont(type, &designToDevice, &source);
    if (pfo == nullptr)
        return nullptr;
    owned.release(); // the realisation owns it now, and releases it when deleted
    pfo->cxMax = ULONG(std::ceil(ifi->fwdMaxCharInc * scaleX + (f->bold ? f->boldStrength / 64.0 : 0)));
    pfo->sizLogResPpi = SIZEL{LONG(dpiX), LONG(dpiY)};
    info.metrics = ifi;
    info.scaleX = scaleX;
    info.scaleY = scaleY;
    info.fixedPitch = (has.lfPitchAndFamily & 3) == FIXED_PITCH;
    info.vertical = vertical;
    info.source = f;
    return engine::FontHolder(pfo);
}

} // namespace

engine::FontHolder realize_truetype(const Face& face, const LOGFONTW& lf, ULONG dpiX, ULONG dpiY,
                                    TrueTypeInfo& info) {
    return realize(face, lf, dpiX, dpiY, 0, 0, info);
}

engine::FontHolder realize_truetype_at(const Face& face, const LOGFONTW& lf, ULONG dpiX, ULONG dpiY,
                                       double emX, double emY, TrueTypeInfo& info) {
    if (!(emX > 0 && emY > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return realize(face, lf, dpiX, dpiY, emX, emY, info);
}

void truetype_hold_glyphs(void* source, bool hold) {
    if (auto* f = static_cast<TrueTypeFont*>(source))
        f->holds += hold ? 1 : -1;
}

HGLYPH truetype_glyph_index(void* source, char16_t c) {
    auto* f = static_cast<TrueTypeFont*>(source);
    if (f == nullptr || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    const auto index = [&] {
        return FT_Get_Char_Index(f->face, f->symbol && c < 0x100 ? FT_ULong(0xF000 | c) : FT_ULong(c));
    };
    if (c >= 0x100)
        return index();
    if (f->latinIndex[c] == TrueTypeFont::kNotAsked)
        f->latinIndex[c] = index();
    return f->latinIndex[c];
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API FONTOBJ* KavPlat_RealizeTrueTypeFont(const LOGFONTW* logFont, ULONG dpiX, ULONG dpiY) {
    if (logFont == nullptr || dpiX == 0 || dpiY == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Face face;
    if (!choose_truetype_face(*logFont, face)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    TrueTypeInfo info;
    return realize_truetype(face, *logFont, dpiX, dpiY, info).release();
}
