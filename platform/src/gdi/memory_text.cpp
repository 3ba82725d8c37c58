// Text drawn into the bitmap of a memory context. The selected font is realised as a
// TrueType face of the machine's Fonts folder (the face its name names, else the
// default face, as for printer contexts) at 96 pixels per inch, and kept while the font
// stays selected; the contexts of one thread share the realisation of a font on an
// unchanged face file. Each glyph's one-bit bitmap is set in the text colour, so every
// pixel is exactly the text or the background colour at any depth. A character the face
// lacks draws the face's missing glyph. The background (ETO_OPAQUE's rectangle, the
// text's cell in the OPAQUE background mode) is filled first; ETO_CLIPPED cuts all of
// it to the rectangle, and the context's clip and the bitmap cut everything.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/memory_canvas.h"
#include "gdi/truetype_faces.h"
#include "kavplat_draw_log.h"

namespace kavplat::gdi {
namespace {

constexpr ULONG kScreenDpi = 96;

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// A realisation of a logical font on a face at the screen's resolution, shared by the
// contexts of one thread: each context's font is a realisation of its own that asks
// this one for its metrics and glyphs, so the face's file is read and its glyphs
// rasterised once, not once a context.
struct ScreenFont {
    LOGFONTW logFont{};
    std::string hostFile;
    long faceIndex = 0;
    struct stat file {};
    engine::FontHolder shared;
    TrueTypeInfo info;
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_ino == b.st_ino && a.st_dev == b.st_dev &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

const IFIMETRICS* shared_metrics(void* context) {
    return FONTOBJ_pifi((*static_cast<std::shared_ptr<ScreenFont>*>(context))->shared.get());
}

BOOL shared_glyph(void* context, ULONG mode, ULONG hg, GLYPHDATA* data) {
    FONTOBJ* shared = (*static_cast<std::shared_ptr<ScreenFont>*>(context))->shared.get();
    HGLYPH glyph = hg;
    PVOID found = nullptr;
    if (FONTOBJ_cGetGlyphs(shared, mode, 1, &glyph, &found) != 1)
        return FALSE;
    *data = *static_cast<const GLYPHDATA*>(found);
    return TRUE;
}

void shared_release(void* context) {
    delete static_cast<std::shared_ptr<ScreenFont>*>(context);
}

// The shared realisation of the font on the face, made when the thread has none for
// them or the face's file changed since; the last few are kept.
std::shared_ptr<ScreenFont> screen_font(const LOGFONTW& lf, const Face& face) {
    constexpr size_t kKept = 16;
    thread_local std::vector<std::shared_ptr<ScreenFont>> kept;
    struct stat file {};
    const bool known = ::stat(face.hostFile.c_str(), &file) == 0;
    for (auto it = kept.begin(); known && it != kept.end(); ++it) {
        const ScreenFont& f = **it;
        if (f.faceIndex == face.faceIndex && f.hostFile == face.hostFile && same_file(f.file, file) &&
            std::memcmp(&f.logFont, &lf, sizeof lf) == 0) {
            std::rotate(kept.begin(), it, it + 1);
            return kept.front();
        }
    }
    auto made = std::make_shared<ScreenFont>();
    made->shared = realize_truetype(face, lf, kScreenDpi, kScreenDpi, made->info);
    if (!made->shared)
        return nullptr;
    if (!known)
        return made; // not kept: its file cannot be told apart from a changed one
    made->logFont = lf;
    made->hostFile = face.hostFile;
    made->faceIndex = face.faceIndex;
    made->file = file;
    if (kept.size() == kKept)
        kept.pop_back();
    kept.insert(kept.begin(), made);
    return made;
}

// A context's own realisation of the shared one.
engine::FontHolder realize_of(const std::shared_ptr<ScreenFont>& font) {
    FONTOBJ* shared = font->shared.get();
    XFORML designToDevice{};
    if (XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(shared), &designToDevice) == DDI_ERROR)
        return nullptr;
    auto* context = new (std::nothrow) std::shared_ptr<ScreenFont>(font);
    if (context == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const KAVPLAT_FONT_SOURCE source{context, shared_metrics, shared_glyph, shared_release};
    FONTOBJ* pfo = KavPlat_RealizeFont(shared->flFontType, &designToDevice, &source);
    if (pfo == nullptr) {
        delete context;
        return nullptr;
    }
    pfo->cxMax = shared->cxMax;
    pfo->sizLogResPpi = shared->sizLogResPpi;
    return engine::FontHolder(pfo);
}

// The TrueType realisation of the selected font at the screen's resolution; the one
// kept for it stands while the font stays selected.
bool realize_screen_font(DrawingState& s) {
    if (s.realized && s.realizedFor == s.font && s.realizedDevice == nullptr && s.trueType.metrics != nullptr)
        return true;
    Face face;
    if (!choose_truetype_face(s.font->logFont, face))
        return fail(ERROR_NOT_SUPPORTED);
    const std::shared_ptr<ScreenFont> shared = screen_font(s.font->logFont, face);
    if (!shared)
        return false;
    engine::FontHolder font = realize_of(shared);
    if (!font)
        return false;
    const TrueTypeInfo info = shared->info;
    s.fallbacks.clear();
    s.fallbacksListed = false;
    s.trueTypeFace = face;
    s.realized = std::move(font);
    s.trueType = info;
    s.realizedFor = s.font;
    s.realizedDevice = nullptr;
    s.realizedFace = 0;
    s.realizedScale = info.scaleY;
    return true;
}

// A string laid out in whole pixels: glyphs, their origins along the baseline, and the
// cell above and below it.
struct Line {
    std::vector<HGLYPH> glyphs;
    std::vector<LONG> x;
    LONG advance = 0;
    LONG ascent = 0, descent = 0;
};

Line lay_out(DrawingState& s, std::u16string_view text, const INT* dx, bool glyphIndex) {
    Line line;
    FONTOBJ* font = s.realized.get();
    for (size_t i = 0; i < text.size(); ++i) {
        HGLYPH hg = glyphIndex ? HGLYPH(text[i]) : truetype_glyph_index(s.trueType.source, text[i]);
        line.glyphs.push_back(hg);
        line.x.push_back(line.advance);
        LONG width = 0;
        if (dx != nullptr) {
            width = dx[i];
        } else {
            PVOID data = nullptr;
            if (FONTOBJ_cGetGlyphs(font, FO_HGLYPHS, 1, &hg, &data) == 1)
                width = (static_cast<GLYPHDATA*>(data)->fxD + 8) >> 4;
        }
        line.advance += width;
    }
    const IFIMETRICS* ifi = s.trueType.metrics;
    line.ascent = LONG(std::lround(ifi->fwdWinAscender * s.trueType.scaleY));
    line.descent = LONG(std::lround(ifi->fwdWinDescender * s.trueType.scaleY));
    return line;
}

RECTL intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

void fill(Canvas& c, const RECTL& r, const RECTL& clip, ULONG raw) {
    const RECTL in = intersect(r, clip);
    for (LONG y = in.top; y < in.bottom; ++y)
        for (LONG x = in.left; x < in.right; ++x)
            c.set_raw(x, y, raw);
}

void draw_line(Canvas& c, DrawingState& s, const Bitmap& bitmap, int x, int y, UINT options, const RECT* rect,
               std::u16string_view text, const INT* dx, UINT align) {
    const Line line = text.empty() ? Line{} : lay_out(s, text, dx, (options & ETO_GLYPH_INDEX) != 0);
    const LONG cell = line.ascent + line.descent;
    LONG left = x, top = y;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - line.advance / 2;
    else if (align & TA_RIGHT)
        left = x - line.advance;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - line.ascent;
    else if (align & TA_BOTTOM)
        top = y - cell;
    const RECTL box{left, top, left + line.advance, top + cell};
    RECTL clip = cut(c, s, RECTL{0, 0, c.width(), c.height()});
    RECTL given{};
    if (rect != nullptr)
        given = RECTL{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                      std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    if ((options & ETO_CLIPPED) && rect != nullptr)
        clip = intersect(clip, given);
    const ULONG back = canvas_raw(c, device_colour(s.bkColour));
    if ((options & ETO_OPAQUE) && rect != nullptr)
        fill(c, given, clip, back);
    // At an escapement the glyphs (turned by their realisation) follow the turned
    // baseline: a point u along it and v below it lies at (u c + v s, -u s + v c) from the
    // cell's top left. An '@' face keeps its own direction.
    const LOGFONTW& logFont = s.font->logFont;
    const bool turned = logFont.lfFaceName[0] != u'@' && logFont.lfEscapement % 3600 != 0;
    const double angle = double(logFont.lfEscapement % 3600) / 10.0 * 3.14159265358979323846 / 180.0;
    const double tc = turned ? std::cos(angle) : 1, ts = turned ? std::sin(angle) : 0;
    // The opaque cell of turned text is no upright box: it is left out.
    if (s.bkMode == OPAQUE && !line.glyphs.empty() && !turned)
        fill(c, box, clip, back);
    const ULONG fore = canvas_raw(c, device_colour(s.textColour));
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        HGLYPH hg = line.glyphs[i];
        PVOID data = nullptr;
        if (FONTOBJ_cGetGlyphs(s.realized.get(), FO_GLYPHBITS, 1, &hg, &data) != 1)
            continue;
        const GLYPHBITS* gb = static_cast<GLYPHDATA*>(data)->gdf.pgb;
        if (gb == nullptr)
            continue;
        const double u = double(line.x[i]), v = double(line.ascent);
        const LONG ox = left + LONG(std::lround(u * tc + v * ts)) + gb->ptlOrigin.x,
                   oy = top + LONG(std::lround(-u * ts + v * tc)) + gb->ptlOrigin.y;
        const size_t stride = (size_t(gb->sizlBitmap.cx) + 7) / 8;
        for (LONG row = 0; row < gb->sizlBitmap.cy; ++row) {
            const LONG py = oy + row;
            if (py < clip.top || py >= clip.bottom)
                continue;
            for (LONG col = 0; col < gb->sizlBitmap.cx; ++col) {
                const LONG px = ox + col;
                if (px < clip.left || px >= clip.right)
                    continue;
                if ((gb->aj[size_t(row) * stride + size_t(col) / 8] >> (7 - col % 8)) & 1)
                    c.set_raw(px, py, fore);
            }
        }
    }
    if (draw_log_on()) {
        DrawLogEntry entry;
        entry.kind = KAVPLAT_DRAW_TEXT;
        draw_log_colours(s, &bitmap, entry);
        entry.rect = box;
        entry.clip = clip;
        entry.points = {POINT{x, y}};
        entry.text = std::u16string(text);
        draw_log_add(std::move(entry));
    }
}

LONG scaled(double designUnits, double scale) {
    return LONG(std::lround(designUnits * scale));
}

} // namespace

bool memory_text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                     const INT* dx, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            // No text needs no font: ETO_OPAQUE alone fills its rectangle.
            if (count != 0 && !realize_screen_font(s))
                return false;
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return true; // the first bitmap has no pixels to draw on
            draw_line(c, s, *bitmap, x, y, options, rect, std::u16string_view(text ? text : u"", count), dx,
                      s.textAlign);
            close_canvas(c);
            return true;
        },
        isMemory);
    return isMemory;
}

bool memory_text_extent(HDC hdc, LPCWSTR text, int count, SIZE& size, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>&, DrawingState& s) {
            if (!realize_screen_font(s))
                return false;
            const Line line =
                lay_out(s, std::u16string_view(text ? text : u"", size_t(count)), nullptr, false);
            size = SIZE{line.advance, line.ascent + line.descent};
            return true;
        },
        isMemory);
    return isMemory;
}

bool memory_text_metrics(HDC hdc, TEXTMETRICW& tm, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>&, DrawingState& s) {
            if (!realize_screen_font(s))
                return false;
            const IFIMETRICS* ifi = s.trueType.metrics;
            const double sx = s.trueType.scaleX, sy = s.trueType.scaleY;
            const LOGFONTW& lf = s.font->logFont;
            const FLONG type = s.realized->flFontType;
            tm = TEXTMETRICW{};
            tm.tmAscent = scaled(ifi->fwdWinAscender, sy);
            tm.tmDescent = scaled(ifi->fwdWinDescender, sy);
            tm.tmHeight = tm.tmAscent + tm.tmDescent;
            tm.tmInternalLeading = tm.tmHeight - scaled(ifi->fwdUnitsPerEm, sy);
            const double lineGap = double(ifi->fwdMacAscender) - ifi->fwdMacDescender + ifi->fwdMacLineGap -
                                   (double(ifi->fwdWinAscender) + ifi->fwdWinDescender);
            tm.tmExternalLeading = std::max<LONG>(0, scaled(lineGap, sy));
            tm.tmAveCharWidth = scaled(ifi->fwdAveCharWidth, sx);
            tm.tmMaxCharWidth = LONG(s.realized->cxMax);
            tm.tmWeight = (type & FO_SIM_BOLD) ? FW_BOLD : ifi->usWinWeight;
            tm.tmItalic = (type & FO_SIM_ITALIC) || (ifi->fsSelection & FM_SEL_ITALIC) ? 1 : 0;
            tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
            tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
            tm.tmFirstChar = ifi->wcFirstChar;
            tm.tmLastChar = ifi->wcLastChar;
            tm.tmDefaultChar = ifi->wcDefaultChar;
            tm.tmBreakChar = ifi->wcBreakChar;
            // The family in the high nibble; TMPF_FIXED_PITCH set for a variable pitch.
            tm.tmPitchAndFamily =
                BYTE((ifi->jWinPitchAndFamily & 0xF0) | (s.trueType.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                     TMPF_TRUETYPE | TMPF_VECTOR);
            tm.tmCharSet = ifi->jWinCharSet;
            tm.tmDigitizedAspectX = LONG(kScreenDpi);
            tm.tmDigitizedAspectY = LONG(kScreenDpi);
            return true;
        },
        isMemory);
    return isMemory;
}

} // namespace kavplat::gdi
