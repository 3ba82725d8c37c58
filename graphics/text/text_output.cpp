// DrvTextOut and the text road: device-font strings, substituted device fonts and glyph
// shapes, run by run.
#include "text/text_output.h"

#include <cstring>
#include <optional>

#include "ddd/ddd_access.h"
#include "fonts/device_font_metrics.h"
#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "pdev/drawing_state.h"
#include "pdev/kernel_services.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "stream_writers/drawing_writers.h"
#include "text/font_substitution.h"
#include "fonts/glyph_cache.h"
#include "text/glyph_shapes.h"

namespace {

// Draws a text call as rectangles and glyphs. DDI_DrvTextOut checks the call and the page state,
// paints the opaque box, hands the glyph batches to DrawGlyphsEx and then paints the extra
// rectangles. DrawGlyphsEx sets the colour, places the glyphs and splits a batch into runs: those
// the device font covers go to DrawGlyphs, which may print them as strings by font number, the
// others to DrawGDITT, which sends shapes through the printer glyph cache or inline. The run
// functions set no colour themselves, so SetStringColor has to come first. The glyph cache in pdev
// lasts from call to call.
constexpr ULONG kErrorInvalidParameter = 87;
constexpr ULONG kTagText = ULONG('T') | ULONG('x') << 8 | ULONG('t') << 16 | ULONG('o') << 24;
constexpr WORD kSettingTextBlackGray = 1307;
constexpr BYTE kShiftJisCharSet = 0x80;
constexpr ULONG kStampPercent = 75;
// Glyphs of a batch whose positions are placed on the stack; more take engine memory.
constexpr ULONG kLocalGlyphs = 160;

// Engine memory for count items of T, freed with the holder.
template <class T> struct EngArray {
    T* p = nullptr;
    explicit EngArray(ULONG count) {
        const unsigned long long bytes = static_cast<unsigned long long>(count) * sizeof(T);
        if (bytes != 0 && bytes <= 0x7FFFFFFFull)
            p = static_cast<T*>(EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), kTagText));
    }
    ~EngArray() {
        if (p != nullptr)
            EngFreeMem(p);
    }
    EngArray(const EngArray&) = delete;
    EngArray& operator=(const EngArray&) = delete;
};

bool l_isDevice(const FONTOBJ* font) {
    return (font->flFontType & FO_TYPE_DEVICE) != 0;
}

bool l_isRaster(const FONTOBJ* font) {
    return (font->flFontType & FO_TYPE_RASTER) != 0;
}

// The metrics block at the font's face index, or NULL when the index is no position of
// the device-font table (any font's face index is read as one).
BYTE* l_tableEntry(DEVDATA* pdev, const FONTOBJ* font) {
    // Face indices count from 1, the table from 0: face 1 is entry 0, and face deviceFontCount is
    // the last one accepted.
    if (font->iFace < 1 || font->iFace > pdev->deviceFontCount || pdev->deviceFontMetrics == nullptr)
        return nullptr;
    return pdev->deviceFontMetrics[font->iFace - 1];
}

// 0xFFFFFFFF marks a brush without a solid colour; it and a missing brush are both drawn as colour
// 0. l_textColour keeps the marker instead, so the two are not interchangeable.
ULONG l_solidColour(const BRUSHOBJ* brush) {
    return brush == nullptr || brush->iSolidColor == 0xFFFFFFFFu ? 0 : brush->iSolidColor;
}

// The brush's colour as the gray flag reads it: -1 for none.
ULONG l_textColour(const BRUSHOBJ* brush) {
    return brush == nullptr ? 0xFFFFFFFFu : brush->iSolidColor;
}

// Positions of glyphs as points.
void l_points(const GLYPHPOS* glyphs, ULONG count, POINTL* out) {
    for (ULONG i = 0; i < count; ++i)
        out[i] = glyphs[i].ptl;
}

// The glyph positions after the string's own advance rules.
void l_applyAdvances(const STROBJ* string, GLYPHPOS* glyphs, ULONG count) {
    if (count < 2 || string == nullptr)
        return;
    // The string counts as vertical only when the vertical flag stands without the horizontal one;
    // with both or neither the advance goes along x.
    const bool vertical = (string->flAccel & SO_VERTICAL) != 0 && (string->flAccel & SO_HORIZONTAL) == 0;
    const LONG sign = (string->flAccel & SO_REVERSED) != 0 ? -1 : 1;
    // Each position is built from the one before, so only the first glyph's own position counts.
    // With the first at x 100 and an increment of 12 the next ones land at 112 and 124, or at 88
    // and 76 when the string is reversed.
    const auto step = [&](ULONG i, LONG by) {
        POINTL p = glyphs[i - 1].ptl;
        (vertical ? p.y : p.x) += sign * by;
        glyphs[i].ptl = p;
    };
    if (string->ulCharInc != 0) {
        for (ULONG i = 1; i < count; ++i)
            step(i, LONG(string->ulCharInc));
        return;
    }
    // With neither a fixed increment nor this flag the engine's positions are already final and
    // stay as they are.
    if ((string->flAccel & SO_CHAR_INC_EQUAL_BM_BASE) == 0)
        return;
    for (ULONG i = 1; i < count; ++i) {
        const GLYPHBITS* bits = glyphs[i - 1].pgdf != nullptr ? glyphs[i - 1].pgdf->pgb : nullptr;
        // Without the previous glyph's bits its extent is unknown, so this glyph and those after
        // it keep the positions they came with.
        if (bits == nullptr)
            return;
        step(i, vertical ? bits->sizlBitmap.cy : bits->sizlBitmap.cx);
    }
}

// Whether the device font of the table entry has a character: its code in the ANSI code
// page ansi is not the replacement "?" and the width of its first byte is not 0. Without
// an entry only the ANSI conversion counts.
// The first ANSI byte of each character below 0x80 in the code page last asked for on
// this thread, as EngWideCharToMultiByte gives it (a code page's conversion stays what
// it is), so that each is converted once and not once a batch.
struct AnsiBytes {
    UINT ansi = 0;
    bool known[0x80] = {};
    INT count[0x80] = {};
    CHAR first[0x80] = {};
};

// The thread's conversions, reached once a batch: a library's thread-local variable costs
// a call each time its address is worked out.
[[gnu::noinline]] AnsiBytes& l_ansiBytes() {
    thread_local AnsiBytes kept;
    return kept;
}

bool l_covers(const BYTE* entry, UINT ansi, WCHAR c, AnsiBytes& kept) {
    CHAR bytes[2] = {0, 0};
    INT n = 0;
    if (c < 0x80) {
        // The kept answers belong to one code page, so a different one empties them all before
        // use. A failed conversion is kept too, as a count of 0.
        if (kept.ansi != ansi) {
            kept = AnsiBytes{};
            kept.ansi = ansi;
        }
        if (!kept.known[c]) {
            WCHAR wide = c;
            kept.count[c] = EngWideCharToMultiByte(ansi, &wide, sizeof wide, bytes, sizeof bytes);
            kept.first[c] = bytes[0];
            kept.known[c] = true;
        }
        n = kept.count[c];
        bytes[0] = kept.first[c];
    } else {
        WCHAR wide = c;
        n = EngWideCharToMultiByte(ansi, &wide, sizeof wide, bytes, sizeof bytes);
    }
    // A "?" in the result means the code page lacks the character, unless the character is the
    // question mark itself.
    if (n <= 0 || (bytes[0] == '?' && c != u'?'))
        return false;
    if (entry == nullptr)
        return true;
    auto* head = reinterpret_cast<DeviceFontMetrics*>(const_cast<BYTE*>(entry));
    // Without open width tables the width cannot be asked, so the conversion alone decides and the
    // character counts as covered.
    if (!head->widthTablesOpen)
        return true;
    return vfm_getCharWidth(&head->widthCursor, BYTE(bytes[0])) != 0;
}

// DI/DM (or Di/Dm) of a registered glyph at its position; granules: the printer's glyph
// cache takes them (tvk_glyphGranules).
BOOL l_show(DEVDATA* pdev, DWORD address, const GLYPHPOS& glyph, BOOL granules) {
    return tvk_showcharAs(pdev, address, glyph.ptl.x, glyph.ptl.y, granules);
}

// The outline flags of a glyph: the gray flag and the simulated-bold bits.
DWORD l_outlineFlags(DEVDATA* pdev, FONTOBJ* font, MIX mix, ULONG colour, ULONG points) {
    DWORD flags = 0;
    if ((font->flFontType & FO_SIM_BOLD) != 0)
        flags |= TVK_GLYPH_OUTLINE_BOLD;
    if (IsTextGrayFlag(pdev, font, mix, colour, points))
        flags |= TVK_GLYPH_OUTLINE_GRAY;
    return flags;
}

// The outline shape of a glyph with its flags, which depend on its point count.
BOOL l_outlineShape(DEVDATA* pdev, FONTOBJ* font, HGLYPH hg, BOOL floatForm, MIX mix, ULONG colour,
                    GlyphShape* out) {
    // The outline is made with flags 0 first, because the gray flag needs the point count that
    // only the finished outline gives.
    if (!GetOutline(font, hg, floatForm, 0, out))
        return FALSE;
    out->glyph.flags = l_outlineFlags(pdev, font, mix, colour, out->glyph.pointCount);
    return TRUE;
}

// The glyph alone with its shape in the record.
BOOL l_sendDirect(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyph, MIX mix) {
    return DrawGDIDirectData(pdev, brush, font, glyph, 1, mix);
}

// A new empty cache of the description's capacity in place of the device's one.
BOOL l_restartCache(DEVDATA* pdev) {
    // The old cache is released and the pointer cleared before anything can fail, so a failure
    // leaves the device without a cache and not with a freed one. Every glyph held so far is
    // forgotten and has to be registered again.
    fts_release(static_cast<FtsCache*>(pdev->glyphCache));
    pdev->glyphCache = nullptr;
    const DWORD capacity = ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 6, 4, 0);
    if (capacity == 0)
        return FALSE;
    FtsCache* cache = nullptr;
    if (fts_init(&cache, capacity) != FTS_OK)
        return FALSE;
    pdev->glyphCache = cache;
    return TRUE;
}

// One glyph through the printer glyph cache.
BOOL l_streamGlyph(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS& glyph, WCHAR character,
                   BYTE runKind, BOOL floatForm, BOOL granules, MIX mix) {
    // Read from pdev for each glyph, since l_restartCache may have replaced the cache while an
    // earlier glyph of the same run was sent.
    auto* cache = static_cast<FtsCache*>(pdev->glyphCache);
    BYTE kind = runKind;
    // Runs at most twice. A pass either returns or changes an outline kind to bitmap, and a bitmap
    // pass has no further fallback. The second pass starts with a new lookup because the kind is
    // part of the cache key, so the bitmap may already be held.
    for (;;) {
        DWORD address = 0;
        const WORD found = fts_get_char(cache, character, font->iUniq, kind, &address);
        if (found == FTS_OK)
            return l_show(pdev, address, glyph, granules);
        if (found == FTS_NO_CACHE)
            return l_sendDirect(pdev, brush, font, &glyph, mix);
        if (found != FTS_NOT_FOUND)
            return FALSE;
        const bool outline = kind != GLYPH_KIND_BITMAP;
        GlyphShape shape{};
        const BOOL made =
            outline ? l_outlineShape(pdev, font, glyph.hg, floatForm, mix, l_textColour(brush), &shape)
                    : GetBitmapShape(font, &glyph, &shape);
        const DWORD size = made ? GetCharSize(&shape) : 0;
        // Size 0 covers both a shape that could not be made and one that cannot be written as a
        // block. An outline is then tried again as a bitmap; for a bitmap the run fails.
        if (size == 0) {
            FreeGlyphShape(&shape);
            if (!outline)
                return FALSE;
            kind = GLYPH_KIND_BITMAP;
            continue;
        }
        // The estimate supplies the address under which the shape is sent to the printer. The
        // entry itself is made with FTS_MODE_PUT only after tvk_registchar has succeeded, so a
        // shape that could not be sent is not entered as if the printer held it.
        if (fts_regist_char(cache, character, font->iUniq, kind, &address, nullptr, size,
                            FTS_MODE_ESTIMATE) != FTS_OK) {
            FreeGlyphShape(&shape);
            return FALSE;
        }
        const BOOL registered = tvk_registchar(pdev, address, &shape.glyph);
        FreeGlyphShape(&shape);
        if (!registered) {
            if (kind != GLYPH_KIND_OUTLINE)
                return FALSE;
            kind = GLYPH_KIND_BITMAP;
            continue;
        }
        DWORD placed = 0;
        if (fts_regist_char(cache, character, font->iUniq, kind, &placed, nullptr, size, FTS_MODE_PUT) !=
            FTS_OK) {
            // The cache no longer mirrors the printer's memory: start it anew and send
            // this glyph with its shape.
            if (!l_restartCache(pdev))
                return FALSE;
            return l_sendDirect(pdev, brush, font, &glyph, mix);
        }
        return l_show(pdev, placed, glyph, granules);
    }
}

} // namespace

// ---- small routines ----------------------------------------------------------------------

const IFIMETRICS* GetFaceMetrics(DEVDATA* pdev, FONTOBJ* font) {
    // A device font's metrics come from the driver's own table, those of other fonts from the
    // engine. The result may be null, which GetFontXform refuses.
    if (l_isDevice(font)) {
        BYTE* entry = l_tableEntry(pdev, font);
        return entry != nullptr ? ifiMetricsOf(entry) : nullptr;
    }
    return FONTOBJ_pifi(font);
}

WORD GetDevFontIDforQueryFont(DEVDATA* pdev, FONTOBJ* font) {
    BYTE* entry = l_tableEntry(pdev, font);
    if (entry == nullptr)
        return 0;
    const IFIMETRICS* ifi = ifiMetricsOf(entry);
    WORD n = WORD(fontMetricsOf(entry)->fontNumber);
    if ((font->flFontType & FO_SIM_ITALIC) != 0 || (ifi->fsSelection & FM_SEL_ITALIC) != 0)
        n |= 0x8;
    // Bold raises the high digit of the low byte by 3: 0x54 becomes 0x84. From 0xD0 up the
    // addition would carry into the next byte, so the digit is set to F instead: 0xE4 becomes
    // 0xF4. The italic bit lies in the low digit and is not disturbed.
    if ((font->flFontType & FO_SIM_BOLD) != 0 || (ifi->fsSelection & FM_SEL_BOLD) != 0)
        n = (n & 0xF0u) < 0xD0u ? WORD(n + 0x30) : WORD(n | 0xF0u);
    return n;
}

BOOL GetFontXform(FLOATL matrix[6], FONTOBJ* font, const IFIMETRICS* face) {
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
    XFORML m{};
    if (xo == nullptr || face == nullptr || XFORMOBJ_iGetXform(xo, &m) == DDI_ERROR)
        return FALSE;
    const FLOATL em = FLOATL(face->fwdUnitsPerEm);
    // The engine's transform is scaled from one font unit to the whole em: a factor of 0.02 with
    // 2048 units per em gives 40.96. The second pair changes sign, and the translation is left at
    // 0 because each glyph or string is sent with its own position.
    matrix[0] = m.eM11 * em;
    matrix[1] = m.eM12 * em;
    matrix[2] = -m.eM21 * em;
    matrix[3] = -m.eM22 * em;
    matrix[4] = 0;
    matrix[5] = 0;
    return TRUE;
}

BYTE GetRunMode(const GLYPHPOS* glyphs, ULONG count) {
    bool sameY = true, sameX = true;
    for (ULONG i = 1; i < count; ++i) {
        sameY = sameY && glyphs[i].ptl.y == glyphs[0].ptl.y;
        sameX = sameX && glyphs[i].ptl.x == glyphs[0].ptl.x;
    }
    // An equal y is tested first, so a single glyph, or several at the same point, counts as an x
    // run. TVK_RUN_XY remains for glyphs that share neither coordinate.
    return sameY ? TVK_RUN_X : sameX ? TVK_RUN_Y : TVK_RUN_XY;
}

BOOL SetStringColor(DEVDATA* pdev, BRUSHOBJ* brush, ULONG target, MIX mix) {
    // The raster operation is set even without a brush; only the colour is then left as it was.
    // For a transparent stamp SetStampColor takes the place of the brush's colour.
    BOOL ok = tvk_setropmode(pdev, 1, mix & 0xFF);
    if (brush == nullptr)
        return ok;
    if (jobCtrl_isStampTransparency(pdev))
        return ok && SetStampColor(pdev, target, kStampPercent);
    return ok && tvk_setsolidcolor(pdev, TVK_COLOUR_USE_TEXT, BYTE(target), l_solidColour(brush));
}

// ---- the runs ------------------------------------------------------------------------------

BOOL DrawGDIStrings(DEVDATA* pdev, BRUSHOBJ* /*brush*/, FONTOBJ* font, STROBJ* string, const GLYPHPOS* glyphs,
                    ULONG count, WORD fontNumber, MIX /*mix*/, LPCWSTR characters) {
    // Strings are sent as character codes, so without the characters there is nothing to print.
    // The brush and mix are not used here, as SetStringColor has already put them in force.
    if (characters == nullptr)
        return FALSE;
    if (count == 0)
        return TRUE;
    const IFIMETRICS* face = GetFaceMetrics(pdev, font);
    EngArray<WORD> codes(count);
    EngArray<POINTL> points(count);
    if (codes.p == nullptr || points.p == nullptr)
        return FALSE;
    // A Shift-JIS font has the yen sign at the backslash code and no no-break space.
    const bool shiftJis = face != nullptr && face->jWinCharSet == kShiftJisCharSet;
    for (ULONG i = 0; i < count; ++i) {
        WCHAR c = characters[i];
        if (shiftJis && c == 0x00A5)
            c = 0x005C;
        else if (shiftJis && c == 0x00A0)
            c = 0x0020;
        codes.p[i] = c;
    }
    l_points(glyphs, count, points.p);
    FLOATL matrix[6];
    if (!GetFontXform(matrix, font, face))
        return FALSE;
    BOOL ok = tvk_setfont(pdev, fontNumber) && tvk_setfontscale(pdev, matrix);
    // A single character has no advance, and the code below reads points.p[1], so it has to leave
    // here.
    if (count == 1)
        return ok && tvk_drawstringA(pdev, &points.p[0], TVK_SPACING_SINGLE, 0, 1, codes.p);
    const FLONG accel = string != nullptr ? string->flAccel : 0;
    bool horizontal = (accel & SO_HORIZONTAL) != 0;
    bool vertical = !horizontal && (accel & SO_VERTICAL) != 0;
    // When the string names no direction it is taken from the positions. A run that is neither
    // horizontal nor vertical goes character by character, as a vertical one does.
    if (!horizontal && !vertical) {
        const BYTE mode = GetRunMode(glyphs, count);
        horizontal = mode == TVK_RUN_X;
        vertical = mode == TVK_RUN_Y;
    }
    if (horizontal) {
        // Worked out in 64 bits, as the difference of two LONG values can overflow. Positions 100,
        // 112, 124 give an even step of 12 and one short string record; 100, 112, 125 need the
        // record that carries each position.
        const long long step = static_cast<long long>(points.p[1].x) - points.p[0].x;
        bool even = true;
        for (ULONG i = 2; i < count && even; ++i)
            even = static_cast<long long>(points.p[i].x) - points.p[i - 1].x == step;
        if (even && step >= -0x7FFFFFFFLL && step <= 0x7FFFFFFFLL)
            return ok && tvk_drawstringA(pdev, &points.p[0], TVK_SPACING_ADVANCE, LONG(step), count, codes.p);
        return ok && tvk_drawstringB(pdev, 1, count, points.p, codes.p);
    }
    for (ULONG i = 0; i < count && ok; ++i)
        ok = tvk_drawstringA(pdev, &points.p[i], TVK_SPACING_SINGLE, 0, 1, &codes.p[i]);
    return ok;
}

BOOL DrawGDIBitmap(DEVDATA* pdev, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count) {
    if (count == 0)
        return TRUE;
    GlyphShapes run;
    if (!run.allocate(count))
        return FALSE;
    for (ULONG i = 0; i < count; ++i) {
        if (!GetBitmapShape(font, &glyphs[i], &run.shapes[i]))
            return FALSE;
        // The copy still points into the shape's memory, so run has to live until the writer below
        // has returned.
        run.glyphs[i] = run.shapes[i].glyph;
    }
    l_points(glyphs, count, run.positions);
    return tvk_drawDirectDataHeaderB(pdev, GetRunMode(glyphs, count), count, run.positions, run.glyphs);
}

BOOL DrawGDIOutline(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                    MIX mix) {
    if (count == 0)
        return TRUE;
    GlyphShapes run;
    if (!run.allocate(count))
        return FALSE;
    // Asked once for the run, so that all its glyphs share one point format.
    const BOOL floatForm = !IsFIX16Outline(pdev, font);
    for (ULONG i = 0; i < count; ++i) {
        if (!l_outlineShape(pdev, font, glyphs[i].hg, floatForm, mix, l_textColour(brush), &run.shapes[i]))
            return FALSE;
        run.glyphs[i] = run.shapes[i].glyph;
    }
    l_points(glyphs, count, run.positions);
    return tvk_drawDirectDataHeaderB(pdev, GetRunMode(glyphs, count), count, run.positions, run.glyphs);
}

BOOL DrawGDIDirectData(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                       MIX mix) {
    if (IsDrawOutline(pdev, font)) {
        // DrawGDIOutline makes all the shapes before it writes anything, so when one glyph has no
        // outline the whole run can still go as bitmaps without any glyph being sent twice.
        if (DrawGDIOutline(pdev, brush, font, glyphs, count, mix))
            return TRUE;
        return l_isRaster(font) && DrawGDIBitmap(pdev, font, glyphs, count);
    }
    if (l_isRaster(font))
        return DrawGDIBitmap(pdev, font, glyphs, count);
    // A font that is not raster has no bitmaps to offer, so its outlines are sent even though
    // outlines were not preferred.
    return DrawGDIOutline(pdev, brush, font, glyphs, count, mix);
}

BOOL DrawGDIFontStream(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                       LPCWSTR characters, MIX mix) {
    if (characters == nullptr)
        return FALSE;
    BYTE runKind = GLYPH_KIND_BITMAP;
    BOOL floatForm = FALSE;
    if (IsDrawOutline(pdev, font)) {
        // Black outlines get a kind of their own and so their own cache entries. Colour 0 here
        // also includes a brush without a solid colour, as l_solidColour gives 0 for it.
        runKind = TextSettingUlong(pdev, kSettingTextBlackGray) != 0 && l_solidColour(brush) == 0
                      ? GLYPH_KIND_OUTLINE_BLACK
                      : GLYPH_KIND_OUTLINE;
        floatForm = !IsFIX16Outline(pdev, font);
    }
    const BOOL granules = tvk_glyphGranules(pdev);
    for (ULONG i = 0; i < count; ++i)
        if (!l_streamGlyph(pdev, brush, font, glyphs[i], characters[i], runKind, floatForm, granules, mix))
            return FALSE;
    return TRUE;
}

BOOL DrawGDITT(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, STROBJ* /*string*/, const GLYPHPOS* glyphs,
               ULONG count, LPCWSTR characters, MIX mix) {
    if (IsFontStreamPrinter(pdev, font))
        return DrawGDIFontStream(pdev, brush, font, glyphs, count, characters, mix);
    return DrawGDIDirectData(pdev, brush, font, glyphs, count, mix);
}

BOOL DrawGlyphs(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, STROBJ* string, const GLYPHPOS* glyphs,
                ULONG count, LPCWSTR characters, MIX mix) {
    // While a form is registered even device-font text goes as shapes, so this test has to come
    // before the one for device fonts.
    if (pdev->jobInfo.formRegistration)
        return DrawGDITT(pdev, brush, font, string, glyphs, count, characters, mix);
    if (l_isDevice(font))
        return DrawGDIStrings(pdev, brush, font, string, glyphs, count, GetDevFontIDforQueryFont(pdev, font),
                              mix, characters);
    // Such a string holds glyph indices in place of characters, which cannot be sent as codes of a
    // device font, so no substitute is looked for.
    const bool glyphIndices = string != nullptr && (string->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0;
    if ((font->flFontType & FO_TYPE_TRUETYPE) != 0 && !glyphIndices &&
        TextSettingShort(pdev, DDMID_TTOPTION) != 1) {
        WORD number = 0;
        const DWORD r = SubstituteIFace(pdev, font, &number);
        // 0 is a failure and ends the run, while SUBST_NONE only means that the font prints with
        // its own shapes.
        if (r == 0)
            return FALSE;
        if (r != SUBST_NONE)
            return DrawGDIStrings(pdev, brush, font, string, glyphs, count, number, mix, characters);
    }
    return DrawGDITT(pdev, brush, font, string, glyphs, count, characters, mix);
}

BOOL DrawGlyphsEx(DEVDATA* pdev, BRUSHOBJ* brush, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* font,
                  STROBJ* string, LPCWSTR characters, MIX mix) {
    const BYTE* entry = l_tableEntry(pdev, font);
    // An empty batch succeeds before the glyph pointer is tested, so the engine may pass null with
    // a count of 0.
    if (count == 0)
        return TRUE;
    if (glyphs == nullptr || !SetStringColor(pdev, brush, PAINT_TARGET_BRUSH, mix))
        return FALSE;
    // A string's positions as its advance rules place them, on the stack for a line's
    // worth of glyphs.
    GLYPHPOS local[kLocalGlyphs];
    std::optional<EngArray<GLYPHPOS>> heap;
    GLYPHPOS* placed = local;
    if (count > kLocalGlyphs) {
        heap.emplace(count);
        placed = heap->p;
        if (placed == nullptr)
            return FALSE;
    }
    std::memcpy(placed, glyphs, sizeof(GLYPHPOS) * count);
    // Done for the whole batch before it is split, because the first glyph of a later run is
    // placed from the last glyph of the run before it.
    l_applyAdvances(string, placed, count);
    // Has to be a named object that lives to the end of the function: the runs below ask the same
    // settings and font decisions, and the scope keeps the answers between them.
    const TextDecisionScope decisions(pdev, font);
    if (TextSettingShort(pdev, DDMID_TRUETYPEHANDLING) == 1 && !l_isDevice(font))
        return DrawGDITT(pdev, brush, font, string, placed, count, characters, mix);
    // Runs of characters the device font has and lacks, in text order. Without the
    // characters the batch is one run. The machine's code page is asked once a batch.
    const UINT ansi = characters != nullptr ? MyGetACP() : 0;
    // The answers for the characters below 0x80 are kept for the batch: 0 not asked yet,
    // 1 lacking, 2 covered.
    BYTE asked[0x80] = {};
    AnsiBytes* kept = nullptr;
    const auto covers = [&](WCHAR c) {
        if (kept == nullptr)
            kept = &l_ansiBytes();
        if (c >= 0x80)
            return l_covers(entry, ansi, c, *kept);
        if (asked[c] == 0)
            asked[c] = l_covers(entry, ansi, c, *kept) ? 2 : 1;
        return asked[c] == 2;
    };
    // With A, B and D covered and C not, the text ABCD gives three runs: AB to DrawGlyphs, C to
    // DrawGDITT, D to DrawGlyphs. end starts one past start, so each pass takes at least one glyph
    // and the loop ends.
    for (ULONG start = 0; start < count;) {
        const bool covered = characters != nullptr ? covers(characters[start]) : l_isDevice(font);
        ULONG end = start + 1;
        while (characters != nullptr && end < count && covers(characters[end]) == covered)
            ++end;
        // Without characters nothing can be tested for coverage, so the whole batch goes one way,
        // chosen by whether the font is a device font.
        if (characters == nullptr)
            end = count;
        LPCWSTR runCharacters = characters != nullptr ? characters + start : nullptr;
        const BOOL ok =
            covered ? DrawGlyphs(pdev, brush, font, string, placed + start, end - start, runCharacters, mix)
                    : DrawGDITT(pdev, brush, font, string, placed + start, end - start, runCharacters, mix);
        if (!ok)
            return FALSE;
        start = end;
    }
    return TRUE;
}

// ---- the entry point -------------------------------------------------------------------------

BOOL DDI_DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                    RECTL* opaque, BRUSHOBJ* foreBrush, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
    if (surface == nullptr || string == nullptr || font == nullptr || foreBrush == nullptr) {
        EngSetLastError(kErrorInvalidParameter);
        return FALSE;
    }
    DEVDATA* pdev = reinterpret_cast<DEVDATA*>(surface->dhpdev);
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(kErrorInvalidParameter);
        return FALSE;
    }
    // Once output has failed, each later text call is refused here before it can write anything.
    if ((pdev->deviceFlags & PDEV_OUTPUT_FAILED) != 0)
        return FALSE;
    // A fax whose send sheet stands for the pages prints no text.
    const TvkFaxInfo* fax = page_faxState(pdev);
    if (fax->faxDevice && fax->sheetIsPage)
        return TRUE;
    // The merge image is sent before the skip test, so it goes out even when the text itself is
    // then skipped. A skipped page reports success, as there is nothing to draw.
    SendMergeImage(pdev);
    if (page_isSkipFlag(pdev))
        return TRUE;
    if (jobCtrl_informStartDDI(pdev) != 0)
        return FALSE;
    // Physical stamp mode sets no clip at all; stamp draw mode still makes the call, but with no
    // clip object.
    if (!jobCtrl_isPhysicalStampMode(pdev) &&
        !bDoClipObj(pdev, jobCtrl_isStampDrawMode(pdev) ? nullptr : clip, nullptr))
        return FALSE;
    const ROP4 rop4 = MixToRop4(mix);
    // The background goes first so that the glyphs land on top of it. Its colour is set apart from
    // that of the text, which DrawGlyphsEx sets again for every batch.
    if (opaque != nullptr) {
        if (!SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin, opaqueBrush, rop4))
            return FALSE;
        tvk_setfillmode(pdev, 2);
        RECTL box;
        TVK_WinRect2DevRectLONG(&box, opaque->left, opaque->top, opaque->right, opaque->bottom);
        if (!tvk_drawbox(pdev, 2, &box))
            return FALSE;
    }
    tvk_setdrawmode(pdev, 2);
    // When the string already carries its glyph array, that array holds all cGlyphs of them and no
    // enumeration is needed.
    if (string->pgp != nullptr) {
        if (!DrawGlyphsEx(pdev, foreBrush, string->cGlyphs, string->pgp, font, string, string->pwszOrg, mix))
            return FALSE;
    } else {
        STROBJ_vEnumStart(string);
        LPCWSTR characters = string->pwszOrg;
        for (BOOL more = TRUE; more;) {
            ULONG count = 0;
            GLYPHPOS* batch = nullptr;
            // The last batch arrives together with FALSE, so it is drawn before more is tested
            // again.
            more = STROBJ_bEnum(string, &count, &batch);
            if (!DrawGlyphsEx(pdev, foreBrush, count, batch, font, string, characters, mix))
                return FALSE;
            // Keeps the characters in step with the glyphs: after a batch of 6 the next one starts
            // at pwszOrg + 6. A null pointer stays null, which the run code reads as characters
            // unknown.
            if (characters != nullptr)
                characters += count;
        }
    }
    if (extra != nullptr) {
        // The colour is set again, as the text and the opaque box have each set their own since.
        if (!SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin, foreBrush, rop4))
            return FALSE;
        tvk_setfillmode(pdev, 2);
        // The list carries no count; a rectangle with all four sides 0 ends it and is not drawn.
        for (const RECTL* r = extra; r->left != 0 || r->top != 0 || r->right != 0 || r->bottom != 0; ++r) {
            RECTL box;
            TVK_WinRect2DevRectLONG(&box, r->left, r->top, r->right, r->bottom);
            if (!tvk_drawbox(pdev, 2, &box))
                return FALSE;
        }
    }
    return TRUE;
}
