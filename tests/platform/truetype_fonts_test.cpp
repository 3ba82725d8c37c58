// TrueType faces of the machine's Fonts folder realised for a printer's resolution:
// metrics against what FreeType reads from the same file, glyph bitmaps and outlines,
// simulations, the realisation's unique id, and damaged font files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "support/fonts.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

using kavtest::kDejaVu;
using kavtest::kLiberation;

// What FreeType reads of a font file, unscaled.
struct Reference {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit Reference(const std::string& file) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
    }
    ~Reference() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    const TT_OS2& os2() const { return *static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }
    HGLYPH index(char32_t c) const { return FT_Get_Char_Index(face, c); }
    // The top of the glyph's outline in design units.
    long top(HGLYPH hg) const {
        EXPECT_EQ(FT_Load_Glyph(face, FT_UInt(hg), FT_LOAD_NO_SCALE), 0);
        FT_BBox box{};
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        return long(box.yMax);
    }
    // The glyph's advance in design units.
    long advance(HGLYPH hg) const {
        FT_Fixed a = 0;
        EXPECT_EQ(FT_Get_Advance(face, FT_UInt(hg), FT_LOAD_NO_SCALE, &a), 0);
        return long(a);
    }
};

LOGFONTW logFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL, bool italic = false) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::u16string(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    return lf;
}

std::u16string faceName(const IFIMETRICS* ifi, PTRDIFF offset) {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

const GLYPHDATA* glyph(FONTOBJ* pfo, ULONG mode, HGLYPH hg) {
    PVOID data = nullptr;
    return FONTOBJ_cGetGlyphs(pfo, mode, 1, &hg, &data) == 1 ? static_cast<const GLYPHDATA*>(data) : nullptr;
}

int inkPixels(const GLYPHBITS& gb) {
    const LONG stride = (gb.sizlBitmap.cx + 7) / 8;
    int n = 0;
    for (LONG y = 0; y < gb.sizlBitmap.cy; ++y)
        for (LONG x = 0; x < gb.sizlBitmap.cx; ++x)
            n += (gb.aj[y * stride + x / 8] >> (7 - x % 8)) & 1;
    return n;
}

class TrueTypeFonts : public kavtest::FontsMachineTest {
protected:
    void TearDown() override {
        for (FONTOBJ* pfo : fonts_)
            KavPlat_DeleteFont(pfo);
        EXPECT_EQ(KavPlat_EngineLivePaths(), 0u);
        kavtest::FontsMachineTest::TearDown();
    }
    FONTOBJ* realize(const LOGFONTW& lf, ULONG dpi) {
        FONTOBJ* pfo = KavPlat_RealizeTrueTypeFont(&lf, dpi, dpi);
        if (pfo)
            fonts_.push_back(pfo);
        return pfo;
    }
    std::vector<FONTOBJ*> fonts_;
};

struct RealisationCase {
    const char* file;     // installed alone with DejaVuSans.ttf
    const char16_t* face; // asked for
    ULONG dpi;
    LONG weight;
    bool italic;
    const char16_t* family; // realised
    const char* realised;   // its file
    FLONG type;
    BYTE pitch; // low bits of jWinPitchAndFamily
};

const RealisationCase kRealisations[] = {
    {"DejaVuSans.ttf", u"DejaVu Sans", 300, FW_NORMAL, false, u"DejaVu Sans", "DejaVuSans.ttf",
     FO_TYPE_TRUETYPE, VARIABLE_PITCH},
    {"DejaVuSans.ttf", u"dejavu sans", 600, FW_BOLD, false, u"DejaVu Sans", "DejaVuSans.ttf",
     FO_TYPE_TRUETYPE | FO_SIM_BOLD, VARIABLE_PITCH},
    {"DejaVuSans-Bold.ttf", u"DejaVu Sans", 600, FW_BOLD, false, u"DejaVu Sans", "DejaVuSans-Bold.ttf",
     FO_TYPE_TRUETYPE, VARIABLE_PITCH},
    {"LiberationSerif-Regular.ttf", u"Liberation Serif", 600, FW_NORMAL, true, u"Liberation Serif",
     "LiberationSerif-Regular.ttf", FO_TYPE_TRUETYPE | FO_SIM_ITALIC, VARIABLE_PITCH},
    {"LiberationMono-Regular.ttf", u"Liberation Mono", 300, FW_BOLD, true, u"Liberation Mono",
     "LiberationMono-Regular.ttf", FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC, FIXED_PITCH},
    {"LiberationMono-Regular.ttf", u"No Such Face", 300, FW_NORMAL, false, u"DejaVu Sans", "DejaVuSans.ttf",
     FO_TYPE_TRUETYPE, VARIABLE_PITCH},
};

std::string sourceOf(const std::string& file) {
    return (file.rfind("DejaVu", 0) == 0 ? kDejaVu : kLiberation) + file;
}

// Metrics, a glyph bitmap and an outline of each face, at 12 points.
TEST_F(TrueTypeFonts, RealisationsMatchTheFaceAndDrawTheirGlyphs) {
    for (const RealisationCase& c : kRealisations) {
        SCOPED_TRACE(std::string(c.file) + " " + kavtest::utf8(c.face) + " " + std::to_string(c.dpi));
        std::filesystem::remove_all(fontsFolder());
        addFont(sourceOf("DejaVuSans.ttf"), "DejaVuSans.ttf");
        addFont(sourceOf(c.file), c.file);
        const LONG em = LONG(c.dpi) * 12 / 72;
        FONTOBJ* pfo = realize(logFont(c.face, -em, c.weight, c.italic), c.dpi);
        ASSERT_NE(pfo, nullptr) << GetLastError();
        EXPECT_EQ(pfo->flFontType, c.type);
        EXPECT_EQ(pfo->sizLogResPpi.cx, LONG(c.dpi));
        const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(faceName(ifi, ifi->dpwszFaceName), c.family);
        EXPECT_EQ(faceName(ifi, ifi->dpwszFamilyName), c.family);
        EXPECT_EQ(ifi->jWinPitchAndFamily & 3, c.pitch);
        EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);

        Reference ref(sourceOf(c.realised));
        EXPECT_EQ(ifi->fwdUnitsPerEm, ref.face->units_per_EM);
        EXPECT_EQ(ifi->fwdWinAscender, ref.os2().usWinAscent);
        EXPECT_EQ(ifi->fwdWinDescender, ref.os2().usWinDescent);
        EXPECT_EQ(ifi->fwdAveCharWidth, ref.os2().xAvgCharWidth);
        EXPECT_EQ(ifi->usWinWeight, ref.os2().usWeightClass);
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ref.face, FT_SFNT_POST));
        EXPECT_EQ(ifi->fwdUnderscorePosition, post->underlinePosition);
        EXPECT_EQ(ifi->fwdStrikeoutSize, ref.os2().yStrikeoutSize);
        EXPECT_LE(ifi->wcFirstChar, u' ');
        EXPECT_GE(ifi->wcLastChar, u'~');
        // The transform takes design units to device pixels of the em.
        XFORML m{};
        ASSERT_NE(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(pfo), &m), DDI_ERROR);
        const double scale = double(em) / ref.face->units_per_EM;
        EXPECT_NEAR(m.eM22, scale, 1e-6);
        EXPECT_NEAR(m.eM11, scale, 1e-6);

        // 'I': an upright bar from the baseline to the cap height, advanced by its
        // width in whole pixels (more by the emboldening).
        const HGLYPH bar = ref.index('I');
        const GLYPHDATA* gd = glyph(pfo, FO_GLYPHBITS, bar);
        ASSERT_NE(gd, nullptr);
        EXPECT_EQ(gd->hg, bar);
        const LONG advance = LONG(std::lround(ref.advance(bar) * scale));
        EXPECT_EQ(gd->fxD % 16, 0);
        if (c.type & FO_SIM_BOLD) {
            EXPECT_NEAR(gd->fxD / 16, advance + em / 24.0, 1.0);
        } else {
            EXPECT_EQ(gd->fxD / 16, advance);
        }
        EXPECT_EQ(gd->ptqD.x, LONGLONG(gd->fxD) << 28);
        const GLYPHBITS* gb = gd->gdf.pgb;
        ASSERT_NE(gb, nullptr);
        const double cap = ifi->fwdCapHeight * scale;
        EXPECT_NEAR(ifi->fwdCapHeight, ref.top(bar), ref.face->units_per_EM / 50);
        EXPECT_NEAR(-gb->ptlOrigin.y, cap, 2.0);
        EXPECT_NEAR(gb->ptlOrigin.y + gb->sizlBitmap.cy, 0, 1.0); // the bar stands on the baseline
        EXPECT_GE(gb->ptlOrigin.x, gd->rclInk.left);
        EXPECT_GE(gb->ptlOrigin.y, gd->rclInk.top);
        EXPECT_LE(gb->ptlOrigin.x + gb->sizlBitmap.cx, gd->rclInk.right);
        EXPECT_LE(gb->ptlOrigin.y + gb->sizlBitmap.cy, gd->rclInk.bottom);
        EXPECT_GT(inkPixels(*gb), gb->sizlBitmap.cy); // at least a pixel a row
        EXPECT_LE(gd->fxInkBottom, 8);
        EXPECT_NEAR(gd->fxInkTop / 16.0, cap, 2.0);
        // Simulations against the face drawn as it is: emboldened glyphs are wider,
        // slanted ones lean to the right at the top.
        if (c.type & (FO_SIM_BOLD | FO_SIM_ITALIC)) {
            const RECTL ink = gd->rclInk;
            FONTOBJ* plain = realize(logFont(c.face, -em), c.dpi);
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->flFontType, FLONG(FO_TYPE_TRUETYPE));
            const GLYPHDATA* upright = glyph(plain, FO_GLYPHBITS, bar);
            ASSERT_NE(upright, nullptr);
            const LONG widthGain = (ink.right - ink.left) - (upright->rclInk.right - upright->rclInk.left);
            if (c.type & FO_SIM_BOLD) {
                EXPECT_GE(widthGain, LONG(em / 24) - 1);
            }
            if (c.type & FO_SIM_ITALIC) {
                EXPECT_GE(ink.right - upright->rclInk.right, LONG(cap * 0.2) - 1);
            }
            gd = glyph(pfo, FO_GLYPHBITS, bar); // the font's own glyph again
        }

        // 'O' as an outline: closed figures of curves inside the ink box.
        const GLYPHDATA* od = glyph(pfo, FO_PATHOBJ, ref.index('O'));
        ASSERT_NE(od, nullptr);
        PATHOBJ* ppo = od->gdf.ppo;
        ASSERT_NE(ppo, nullptr);
        EXPECT_TRUE(ppo->fl & PO_BEZIERS);
        PATHOBJ_vEnumStart(ppo);
        PATHDATA pd{};
        int figures = 0, closed = 0;
        bool more = true;
        while (more) {
            more = PATHOBJ_bEnum(ppo, &pd);
            figures += (pd.flags & PD_BEGINSUBPATH) ? 1 : 0;
            closed += (pd.flags & PD_CLOSEFIGURE) ? 1 : 0;
            for (ULONG i = 0; i < pd.count; ++i) {
                EXPECT_GE(pd.pptfx[i].x, od->rclInk.left * 16);
                EXPECT_LE(pd.pptfx[i].x, od->rclInk.right * 16);
                EXPECT_GE(pd.pptfx[i].y, od->rclInk.top * 16);
                EXPECT_LE(pd.pptfx[i].y, od->rclInk.bottom * 16);
            }
        }
        EXPECT_EQ(figures, 2); // the outer and the inner contour
        EXPECT_EQ(closed, 2);
        EXPECT_LT(od->rclInk.top, 0); // above the baseline, y downward
    }
}

TEST_F(TrueTypeFonts, BlankMissingAndUnknownGlyphs) {
    addFont(sourceOf("DejaVuSansMono.ttf"), "DejaVuSansMono.ttf");
    Reference ref(sourceOf("DejaVuSansMono.ttf"));
    FONTOBJ* pfo = realize(logFont(u"DejaVu Sans Mono", -50), 600);
    ASSERT_NE(pfo, nullptr);
    // A space has no ink: one blank pixel, and an empty outline.
    const GLYPHDATA* space = glyph(pfo, FO_GLYPHBITS, ref.index(' '));
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->gdf.pgb->sizlBitmap.cx, 1);
    EXPECT_EQ(space->gdf.pgb->sizlBitmap.cy, 1);
    EXPECT_EQ(inkPixels(*space->gdf.pgb), 0);
    EXPECT_GT(space->fxD, 0);
    const GLYPHDATA* path = glyph(pfo, FO_PATHOBJ, ref.index(' '));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->gdf.ppo->cCurves, 0u);
    // Handles past the face's glyphs, and unknown modes, give nothing.
    EXPECT_EQ(glyph(pfo, FO_GLYPHBITS, HGLYPH(ref.face->num_glyphs)), nullptr);
    EXPECT_EQ(glyph(pfo, 7, ref.index('A')), nullptr);
    // Metrics only.
    const GLYPHDATA* a = glyph(pfo, FO_HGLYPHS, ref.index('A'));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->gdf.pgb, nullptr);
    EXPECT_EQ(a->fxD, 16 * std::lround(ref.advance(ref.index('A')) * 50.0 / ref.face->units_per_EM));
}

// What a glyph call hands out, as bytes: the metrics, the bitmap, the outline's points.
std::string glyphBytes(FONTOBJ* pfo, ULONG mode, HGLYPH hg) {
    const GLYPHDATA* gd = glyph(pfo, mode, hg);
    if (gd == nullptr)
        return "none";
    GLYPHDATA metrics = *gd;
    metrics.gdf.pgb = nullptr;
    std::string out(reinterpret_cast<const char*>(&metrics), sizeof metrics);
    if (mode == FO_GLYPHBITS) {
        const GLYPHBITS& gb = *gd->gdf.pgb;
        out.append(reinterpret_cast<const char*>(&gb),
                   offsetof(GLYPHBITS, aj) + size_t((gb.sizlBitmap.cx + 7) / 8) * size_t(gb.sizlBitmap.cy));
    } else if (mode == FO_PATHOBJ) {
        PATHOBJ_vEnumStart(gd->gdf.ppo);
        PATHDATA pd{};
        for (BOOL more = TRUE; more;) {
            more = PATHOBJ_bEnum(gd->gdf.ppo, &pd);
            out.append(reinterpret_cast<const char*>(&pd.flags), sizeof pd.flags);
            if (pd.pptfx != nullptr)
                out.append(reinterpret_cast<const char*>(pd.pptfx), pd.count * sizeof(POINTFIX));
        }
    }
    return out;
}

// A realisation keeps each glyph's data once made: asked again, in any order of glyphs
// and modes, a glyph gives what a fresh realisation gives, and its bitmap where it was.
// At a size whose bitmaps outgrow what a realisation keeps the glyphs are made again,
// still the same.
TEST_F(TrueTypeFonts, GlyphsAskedAgainGiveTheSameData) {
    addFont(sourceOf("LiberationSerif-Regular.ttf"), "LiberationSerif-Regular.ttf");
    Reference ref(sourceOf("LiberationSerif-Regular.ttf"));
    struct Case {
        LONG height;
        LONG weight;
        bool italic;
    };
    for (const Case& c :
         {Case{-50, FW_NORMAL, false}, Case{-40, FW_BOLD, true}, Case{-3000, FW_NORMAL, false}}) {
        SCOPED_TRACE(c.height);
        const LOGFONTW lf = logFont(u"Liberation Serif", c.height, c.weight, c.italic);
        FONTOBJ* kept = realize(lf, 600);
        ASSERT_NE(kept, nullptr);
        const std::u32string text = U"Kept glyphs, kept glyphs again! @";
        const GLYPHDATA* first = glyph(kept, FO_GLYPHBITS, ref.index('K'));
        ASSERT_NE(first, nullptr);
        const GLYPHBITS* firstBits = first->gdf.pgb;
        for (int round = 0; round < 2; ++round)
            for (char32_t ch : text)
                for (ULONG mode : {FO_HGLYPHS, FO_PATHOBJ, FO_GLYPHBITS}) {
                    FONTOBJ* fresh = KavPlat_RealizeTrueTypeFont(&lf, 600, 600);
                    ASSERT_NE(fresh, nullptr);
                    EXPECT_EQ(glyphBytes(kept, mode, ref.index(ch)), glyphBytes(fresh, mode, ref.index(ch)))
                        << char(ch) << " mode " << mode << " round " << round;
                    KavPlat_DeleteFont(fresh);
                }
        if (c.height != -3000) {
            EXPECT_EQ(glyph(kept, FO_GLYPHBITS, ref.index('K'))->gdf.pgb, firstBits);
        }
        EXPECT_EQ(glyphBytes(kept, FO_GLYPHBITS, HGLYPH(ref.face->num_glyphs)), "none");
    }
}

TEST_F(TrueTypeFonts, EachRealisationHasItsOwnUniqueId) {
    addStandardSet();
    const LOGFONTW lf = logFont(u"DejaVu Sans", -40);
    FONTOBJ* first = realize(lf, 300);
    FONTOBJ* second = realize(lf, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const ULONG id = first->iUniq;
    EXPECT_NE(glyph(first, FO_GLYPHBITS, 36), nullptr);
    EXPECT_EQ(first->iUniq, id);
    EXPECT_NE(second->iUniq, id);
}

// Font files are outside input: a file that is no font is not offered, one that
// changes into garbage behind the folder's back fails to realise, and a cut one
// realises or not but never crashes when its glyphs are asked for.
TEST_F(TrueTypeFonts, DamagedFontFilesAreRefused) {
    const LOGFONTW lf = logFont(u"DejaVu Sans", -40);
    writeHostFile(fontsFolder() + "/DejaVuSans.ttf", std::string(4096, 'x'));
    SetLastError(0);
    EXPECT_EQ(realize(lf, 300), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(KavPlat_RealizeTrueTypeFont(nullptr, 300, 300), nullptr);

    // Same size and time as the face the folder listed, other bytes.
    const std::string good = readHostFile(sourceOf("DejaVuSans.ttf"));
    const std::string path = fontsFolder() + "/DejaVuSans.ttf";
    writeHostFile(path, good);
    ASSERT_NE(realize(lf, 300), nullptr);
    const auto time = std::filesystem::last_write_time(path);
    writeHostFile(path, std::string(good.size(), '\0'));
    std::filesystem::last_write_time(path, time);
    SetLastError(0);
    EXPECT_EQ(realize(lf, 300), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));

    for (size_t keep : {good.size() / 2, good.size() * 9 / 10}) {
        std::filesystem::remove_all(fontsFolder());
        writeHostFile(path, good.substr(0, keep));
        if (FONTOBJ* pfo = realize(lf, 300))
            for (HGLYPH hg = 0; hg < 3000; hg += 7)
                for (ULONG mode : {FO_GLYPHBITS, FO_PATHOBJ})
                    glyph(pfo, mode, hg);
    }
}

} // namespace
