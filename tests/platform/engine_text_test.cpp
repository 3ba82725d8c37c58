// Text on a printer device context through the engine, with the graphics-library
// double logging what its font queries and DrvTextOut receive: the device face the
// logical font is realised as, its transform, the glyph handles and positions, the
// background and opaque boxes and the colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "support/driver_double.h"
#include "support/fonts.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

class EngineText : public kavtest::DriverDoubleTest {
protected:
    void SetUp() override {
        DriverDoubleTest::SetUp();
        if (HasFatalFailure())
            return;
        hdc_ = printerDc();
        ASSERT_NE(hdc_, nullptr) << GetLastError();
        calls();
    }
    void TearDown() override {
        if (hdc_) {
            EXPECT_TRUE(DeleteDC(hdc_));
        }
        for (HFONT f : fonts_)
            DeleteObject(f);
        EXPECT_EQ(KavPlat_EngineLiveSurfaces(), 0u);
        DriverDoubleTest::TearDown();
    }
    HFONT font(const char16_t* face, LONG height) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        std::u16string(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
        HFONT f = CreateFontIndirectW(&lf);
        EXPECT_NE(f, nullptr);
        fonts_.push_back(f);
        return f;
    }
    // The TextOut lines of the calls since the last look.
    std::string textOuts() {
        std::string out, all = calls();
        for (size_t at = 0; (at = all.find("TextOut ", at)) != std::string::npos;) {
            const size_t end = all.find('\n', at);
            out += all.substr(at, end - at + 1);
            at = end;
        }
        return out;
    }

    // The faces and font types EnumFontFamiliesW gives for a family (NULL: every family).
    struct Seen {
        std::vector<std::u16string> faces;
        std::vector<DWORD> types;
    };
    Seen enumerate(LPCWSTR family) {
        Seen seen;
        auto proc = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
            auto* s = reinterpret_cast<Seen*>(p);
            s->faces.push_back(lf->lfFaceName);
            s->types.push_back(type);
            return 1;
        };
        EXPECT_EQ(EnumFontFamiliesW(hdc_, family, proc, LPARAM(&seen)), 1);
        return seen;
    }

    HDC hdc_ = nullptr;
    std::vector<HFONT> fonts_;
};

// The realisation's unique id of a TextOut line, and the line without it.
std::string uniqOf(std::string& line) {
    const size_t at = line.find(" uniq=");
    if (at == std::string::npos)
        return "";
    const size_t end = line.find(' ', at + 1);
    const std::string id = line.substr(at + 6, end - at - 6);
    line.erase(at, end - at);
    return id;
}

const std::string kTail = " clip=trivial 0,0,100,200 extra=none ";

// Double Sans at an em of 20 pixels: scale 0.02; 'A' advances 500 design units (10
// pixels), 'B' 550 (11); the baseline lies 800 units (16 pixels) below the top.
TEST_F(EngineText, DeviceFaceStringReachesDrvTextOutWithItsGlyphPositions) {
    SelectObject(hdc_, font(u"double sans", -20));
    ASSERT_TRUE(TextOutW(hdc_, 10, 20, u"AB", 2)) << GetLastError();
    std::string line = textOuts();
    EXPECT_NE(uniqOf(line), "");
    EXPECT_EQ(line, "TextOut face=2 type=0x2 scale=0.02 accel=0x3 bk=10,20,31,40 text=AB "
                    "glyphs=65@10,36,66@20,36" +
                        kTail +
                        "opaque=10,20,31,40 fore=solid 0x0 back=solid 0xFFFFFF origin=0,0 mix=0xD0D\n");
}

// Colours, background mode, spacing arrays and the opaque rectangle as DrvTextOut gets them.
TEST_F(EngineText, ColoursSpacingAndOpaqueRectangle) {
    SelectObject(hdc_, font(u"Double Mono", 50)); // a cell of 50 pixels is an em of 50
    SetTextColor(hdc_, RGB(255, 0, 0));
    SetBkColor(hdc_, RGB(0, 0, 255));
    EXPECT_EQ(SetBkMode(hdc_, TRANSPARENT), OPAQUE);
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"ij", 2));
    const INT dx[] = {7, 9, 11};
    const RECT box{1, 2, 60, 70};
    ASSERT_TRUE(ExtTextOutW(hdc_, 5, 5, ETO_OPAQUE, &box, u"xyz", 3, dx));
    std::string lines = textOuts();
    std::string first = lines.substr(0, lines.find('\n') + 1), second = lines.substr(first.size());
    EXPECT_EQ(uniqOf(first), uniqOf(second)); // one realisation while the font stays selected
    EXPECT_EQ(first,
              "TextOut face=1 type=0x2 scale=0.05 accel=0x3 bk=0,0,60,50 text=ij glyphs=105@0,40,106@30,40" +
                  kTail + "opaque=none fore=solid 0xFF0000 back=null origin=0,0 mix=0xD0D\n");
    EXPECT_EQ(second, "TextOut face=1 type=0x2 scale=0.05 accel=0x2 bk=5,5,32,55 text=xyz "
                      "glyphs=120@5,45,121@12,45,122@21,45" +
                          kTail +
                          "opaque=1,2,60,70 fore=solid 0xFF0000 back=solid 0xFF origin=0,0 mix=0xD0D\n");
    EXPECT_EQ(SetBkMode(hdc_, 3), 0);
}

TEST_F(EngineText, ExtentAndNewFontGiveNewRealisation) {
    SelectObject(hdc_, font(u"Double Serif", -100));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, u"abc", 3, &size));
    EXPECT_EQ(size.cx, 120);
    EXPECT_EQ(size.cy, 100);
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"a", 1));
    std::string before = textOuts();
    SelectObject(hdc_, font(u"Double Serif", -100));
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"a", 1));
    std::string after = textOuts();
    EXPECT_NE(uniqOf(before), uniqOf(after));
    EXPECT_EQ(before, after);
}

TEST_F(EngineText, FailuresAndUnhookedText) {
    SelectObject(hdc_, font(u"No Such Face", -20));
    SetLastError(0);
    EXPECT_FALSE(TextOutW(hdc_, 0, 0, u"A", 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    SelectObject(hdc_, font(u"Double Mono", -20));
    failStep_("TextOut");
    EXPECT_FALSE(TextOutW(hdc_, 0, 0, u"A", 1));
    failStep_("");
    EXPECT_FALSE(TextOutW(hdc_, 0, 0, nullptr, 1));
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    calls();
    // A surface that did not hook text: the engine measures, the library draws nothing.
    DeleteDC(hdc_);
    setHooks_(kLibraryHooks & ~HOOK_TEXTOUT);
    hdc_ = printerDc();
    ASSERT_NE(hdc_, nullptr);
    SelectObject(hdc_, fonts_.back());
    EXPECT_TRUE(TextOutW(hdc_, 0, 0, u"A", 1));
    EXPECT_EQ(textOuts(), "");
}

TEST_F(EngineText, MetricsAndEnumerationOfTheDeviceFaces) {
    SelectObject(hdc_, font(u"Double Sans", -20));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(hdc_, &tm)) << GetLastError();
    EXPECT_EQ(tm.tmAscent, 16);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmHeight, 20);
    EXPECT_EQ(tm.tmMaxCharWidth, 14);
    EXPECT_EQ(tm.tmDefaultChar, u'?');
    Seen seen = enumerate(nullptr);
    EXPECT_EQ(seen.faces, (std::vector<std::u16string>{u"Double Mono", u"Double Sans", u"Double Serif"}));
    EXPECT_EQ(seen.types, (std::vector<DWORD>(3, DEVICE_FONTTYPE)));
    seen = enumerate(u"double serif");
    EXPECT_EQ(seen.faces, (std::vector<std::u16string>{u"Double Serif"}));
}

// ---- TrueType faces of the Fonts folder on the printer context ----

// Liberation Mono and DejaVu Sans in the Fonts folder; what FreeType reads of Liberation
// Mono gives the expected glyph indices and metrics.
class EngineTrueTypeText : public EngineText {
protected:
    void SetUp() override {
        EngineText::SetUp();
        if (HasFatalFailure())
            return;
        for (const std::string& file :
             {kavtest::kDejaVu + "DejaVuSans.ttf", kavtest::kLiberation + "LiberationMono-Regular.ttf"})
            writeHostFile(host(u"C:\\Windows\\Fonts") + "/" + file.substr(file.rfind('/') + 1),
                          readHostFile(file));
        ASSERT_EQ(FT_Init_FreeType(&library_), 0);
        ASSERT_EQ(
            FT_New_Face(library_, (kavtest::kLiberation + "LiberationMono-Regular.ttf").c_str(), 0, &mono_),
            0);
    }
    void TearDown() override {
        FT_Done_Face(mono_);
        FT_Done_FreeType(library_);
        EngineText::TearDown();
    }
    std::string index(char c) const { return std::to_string(FT_Get_Char_Index(mono_, FT_ULong(c))); }
    // Liberation Mono's ascender at an em of `em` pixels.
    LONG ascent(LONG em) const {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mono_, FT_SFNT_OS2));
        return LONG(std::lround(double(os2->usWinAscent) * em / mono_->units_per_EM));
    }
    FT_Library library_ = nullptr;
    FT_Face mono_ = nullptr;
};

// At an em of 50 pixels every Liberation Mono glyph advances 1229/2048 em: 30 pixels.
TEST_F(EngineTrueTypeText, TrueTypeStringReachesDrvTextOutWithGlyphIndices) {
    SelectObject(hdc_, font(u"Liberation Mono", -50));
    ASSERT_TRUE(TextOutW(hdc_, 10, 20, u"AB", 2)) << GetLastError();
    std::string line = textOuts();
    const std::string uniq = uniqOf(line);
    const std::string y = std::to_string(20 + ascent(50));
    EXPECT_NE(line.find("TextOut face=0 type=0x4 scale=0.0244141 accel=0x3 bk=10,20,70,"), std::string::npos)
        << line;
    EXPECT_NE(line.find(" text=AB glyphs=" + index('A') + "@10," + y + "," + index('B') + "@40," + y +
                        " inc=30 ifi=Liberation Mono bits0="),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" extra=none opaque=10,20,70,"), std::string::npos) << line;
    // The position entries carry each glyph's bitmap, as the library's glyph mode asks.
    EXPECT_NE(line.find(" def0=same "), std::string::npos) << line;

    // Glyph indices as the string, underlined: the engine marks the string and passes
    // the underline's rectangle; the realisation stays while the font stays selected.
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfUnderline = 1;
    std::u16string(u"Liberation Mono").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT underlined = CreateFontIndirectW(&lf);
    fonts_.push_back(underlined);
    SelectObject(hdc_, underlined);
    const char16_t glyphs[] = {char16_t(FT_Get_Char_Index(mono_, 'C'))};
    ASSERT_TRUE(ExtTextOutW(hdc_, 0, 0, ETO_GLYPH_INDEX, nullptr, glyphs, 1, nullptr));
    ASSERT_TRUE(ExtTextOutW(hdc_, 0, 0, ETO_GLYPH_INDEX, nullptr, glyphs, 1, nullptr));
    std::string lines = textOuts();
    std::string first = lines.substr(0, lines.find('\n') + 1), second = lines.substr(first.size());
    const std::string firstUniq = uniqOf(first);
    EXPECT_EQ(firstUniq, uniqOf(second));
    EXPECT_NE(firstUniq, uniq);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("accel=0x103 "), std::string::npos) << first;
    EXPECT_NE(first.find("glyphs=" + index('C') + "@0,"), std::string::npos) << first;
    // The underline lies where the face's post table puts it.
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(mono_, FT_SFNT_POST));
    const double scale = 50.0 / mono_->units_per_EM;
    const LONG under = ascent(50) - LONG(std::lround(post->underlinePosition * scale));
    const LONG thickness = std::max<LONG>(1, LONG(std::lround(post->underlineThickness * scale)));
    EXPECT_NE(
        first.find(" extra=0," + std::to_string(under) + ",30," + std::to_string(under + thickness) + " "),
        std::string::npos)
        << first;
}

// Each string's glyphs and their bitmaps are its own, whatever strings came before it:
// a short string after longer ones of many other glyphs, at another font and back.
TEST_F(EngineTrueTypeText, AStringCarriesOnlyItsOwnGlyphsWhateverStringsCameBefore) {
    std::u16string many;
    for (char16_t c = u'!'; c <= u'~'; ++c)
        many += c;
    for (char16_t c = 0xC0; c <= 0xFF; ++c)
        many += c;
    many += many; // each glyph twice: the second takes the bits the first was given
    const std::u16string shortText = u"bad";
    HFONT sans = font(u"DejaVu Sans", -30), mono = font(u"Liberation Mono", -40);
    SelectObject(hdc_, sans);
    ASSERT_TRUE(TextOutW(hdc_, 5, 5, shortText.c_str(), int(shortText.size())));
    const std::string alone = textOuts();
    ASSERT_NE(alone.find(" text=bad glyphs="), std::string::npos) << alone;
    ASSERT_NE(alone.find(" def0=same defs=same "), std::string::npos) << alone;
    struct Step {
        HFONT font;
        std::u16string text;
    };
    const Step steps[] = {{sans, many}, {mono, many}, {mono, u"x"}, {sans, many.substr(0, 40)}};
    for (const Step& step : steps) {
        SelectObject(hdc_, step.font);
        ASSERT_TRUE(TextOutW(hdc_, 5, 5, step.text.c_str(), int(step.text.size())));
        const std::string line = textOuts();
        EXPECT_NE(line.find(" def0=same defs=same "), std::string::npos) << line;
        // A position for each glyph, and the first glyph's bitmap origin.
        const std::string glyphs = line.substr(std::min(line.find(" glyphs="), line.size()));
        EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), '@'), std::ptrdiff_t(step.text.size()) + 1)
            << line;
    }
    SelectObject(hdc_, sans);
    ASSERT_TRUE(TextOutW(hdc_, 5, 5, shortText.c_str(), int(shortText.size())));
    std::string after = textOuts(), before = alone;
    uniqOf(after);
    uniqOf(before);
    EXPECT_EQ(after, before);
}

// The vertical form of a face: the string runs downward, an em a glyph, and the face
// keeps its "@" for the library.
TEST_F(EngineTrueTypeText, VerticalFacesRunDownward) {
    SelectObject(hdc_, font(u"@Liberation Mono", -50));
    ASSERT_TRUE(TextOutW(hdc_, 10, 20, u"AB", 2)) << GetLastError();
    std::string line = textOuts();
    const LONG y = 20 + ascent(50);
    EXPECT_NE(line.find(" accel=0x5 bk=10,20,"), std::string::npos) << line;
    EXPECT_NE(line.find(",120 text=AB glyphs=" + index('A') + "@10," + std::to_string(y) + "," + index('B') +
                        "@10," + std::to_string(y + 50) + " inc=50 ifi=@Liberation Mono "),
              std::string::npos)
        << line;
}

// At an escapement of 90 degrees the string runs upward: each glyph stands an advance
// above the one before, its baseline an ascent to the right of the reference point.
// The text alignment moves the reference point along the string and across it.
TEST_F(EngineTrueTypeText, EscapementTurnsTheStringAndTheAlignmentMovesItsReference) {
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfEscapement = 900;
    std::u16string(u"Liberation Mono").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT turned = CreateFontIndirectW(&lf);
    fonts_.push_back(turned);
    SelectObject(hdc_, turned);
    ASSERT_TRUE(TextOutW(hdc_, 10, 200, u"AB", 2)) << GetLastError();
    std::string line = textOuts();
    const std::string x = std::to_string(10 + ascent(50));
    EXPECT_NE(line.find(" accel=0x1 "), std::string::npos) << line;
    EXPECT_NE(
        line.find(" text=AB glyphs=" + index('A') + "@" + x + ",200," + index('B') + "@" + x + ",170 ifi="),
        std::string::npos)
        << line;

    SelectObject(hdc_, font(u"Liberation Mono", -50));
    ASSERT_NE(SetTextAlign(hdc_, TA_CENTER | TA_BASELINE), GDI_ERROR);
    ASSERT_TRUE(TextOutW(hdc_, 100, 100, u"AB", 2)) << GetLastError();
    line = textOuts();
    EXPECT_NE(line.find(" glyphs=" + index('A') + "@70,100," + index('B') + "@100,100 "), std::string::npos)
        << line;
}

TEST_F(EngineTrueTypeText, UnknownFacesTakeTheDefaultFaceAndSimulateStyles) {
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    std::u16string(u"No Such Face").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT bold = CreateFontIndirectW(&lf);
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 0;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    HFONT fixed = CreateFontIndirectW(&lf);
    fonts_.push_back(bold);
    fonts_.push_back(fixed);
    SelectObject(hdc_, bold);
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"x", 1)) << GetLastError();
    std::string line = textOuts();
    EXPECT_NE(line.find("type=0x6004 "), std::string::npos) << line;
    EXPECT_NE(line.find(" ifi=DejaVu Sans "), std::string::npos) << line;
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(hdc_, &tm));
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 1);
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH),
              TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH);
    SelectObject(hdc_, fixed);
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"x", 1));
    line = textOuts();
    EXPECT_NE(line.find("type=0x4 "), std::string::npos) << line;
    EXPECT_NE(line.find(" ifi=Liberation Mono "), std::string::npos) << line;
}

TEST_F(EngineTrueTypeText, ExtentMetricsAndEnumerationOfBothKinds) {
    SelectObject(hdc_, font(u"liberation mono", -50));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, u"abc", 3, &size)) << GetLastError();
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(hdc_, &tm));
    EXPECT_EQ(size.cx, 90);
    EXPECT_EQ(size.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmAscent, ascent(50));
    EXPECT_EQ(tm.tmAveCharWidth, 30);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0); // fixed pitch
    EXPECT_EQ(tm.tmDigitizedAspectX, 300);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    // A device face of the same context still measures through the library.
    SelectObject(hdc_, font(u"Double Serif", -100));
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, u"abc", 3, &size));
    EXPECT_EQ(size.cx, 120);

    const Seen seen = enumerate(nullptr);
    EXPECT_EQ(seen.faces, (std::vector<std::u16string>{u"Double Mono", u"Double Sans", u"Double Serif",
                                                       u"DejaVu Sans", u"Liberation Mono"}));
    EXPECT_EQ(seen.types, (std::vector<DWORD>{DEVICE_FONTTYPE, DEVICE_FONTTYPE, DEVICE_FONTTYPE,
                                              TRUETYPE_FONTTYPE, TRUETYPE_FONTTYPE}));
}

// The advances of a realisation are kept from string to string for a few realisations
// at a time: strings measured again in another order, across more realisations than
// are kept and in two faces, measure as they did the first time.
TEST_F(EngineTrueTypeText, ExtentsStayThoseOfTheirOwnRealisationAcrossManyFonts) {
    struct Measure {
        const char16_t* face;
        LONG em;
        LONG cx = 0;
    };
    std::vector<Measure> measures;
    for (const char16_t* face : {u"Liberation Mono", u"DejaVu Sans"})
        for (LONG em : {50, 20, 100, 13, 64, 37})
            measures.push_back(Measure{face, em});
    const auto extent = [&](const Measure& m) {
        SelectObject(hdc_, font(m.face, -m.em));
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(hdc_, u"iWi mW", 6, &size)) << GetLastError();
        return size.cx;
    };
    for (Measure& m : measures)
        m.cx = extent(m);
    EXPECT_EQ(measures[0].cx, 6 * 30) << "Liberation Mono at an em of 50";
    EXPECT_NE(measures[0].cx, measures[6].cx) << "DejaVu Sans is proportional";
    for (int round = 0; round < 2; ++round)
        for (auto m = measures.rbegin(); m != measures.rend(); ++m) {
            SCOPED_TRACE(std::to_string(m->em));
            EXPECT_EQ(extent(*m), m->cx);
        }
}

// ---- fallback faces ----

// DejaVu Sans, Liberation Mono and the WenQuanYi collection in the Fonts folder: what
// DejaVu Sans lacks comes from the first other family that has it.
class EngineFallbackText : public EngineTrueTypeText {
protected:
    void SetUp() override {
        EngineTrueTypeText::SetUp();
        if (HasFatalFailure())
            return;
        writeHostFile(host(u"C:\\Windows\\Fonts") + "/wqy-microhei.ttc", readHostFile(kavtest::kWenQuanYi));
        ASSERT_EQ(FT_New_Face(library_, kavtest::kWenQuanYi.c_str(), 0, &cjk_), 0);
        ASSERT_EQ(FT_New_Face(library_, (kavtest::kDejaVu + "DejaVuSans.ttf").c_str(), 0, &sans_), 0);
    }
    void TearDown() override {
        FT_Done_Face(cjk_);
        FT_Done_Face(sans_);
        EngineTrueTypeText::TearDown();
    }
    static std::vector<std::string> lines(const std::string& all) {
        std::vector<std::string> out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    static std::string field(const std::string& line, const std::string& name) {
        const size_t at = line.find(" " + name + "=");
        if (at == std::string::npos)
            return "";
        const size_t from = at + name.size() + 2;
        return line.substr(from, line.find(' ', from) - from);
    }
    FT_Face cjk_ = nullptr;
    FT_Face sans_ = nullptr;
};

// The string goes to the library in three parts, each with the FONTOBJ of its own face:
// the fallback part's glyphs are the WenQuanYi face's, at DejaVu Sans's em, with their
// bitmaps in the position entries; the opaque box goes with the first part and the
// underline, under the whole string, with the last.
TEST_F(EngineFallbackText, CharactersTheFaceLacksPrintFromTheFirstFallbackFaceThatHasThem) {
    LOGFONTW lf{};
    lf.lfHeight = -50;
    lf.lfUnderline = 1;
    std::u16string(u"DejaVu Sans").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT underlined = CreateFontIndirectW(&lf);
    fonts_.push_back(underlined);
    SelectObject(hdc_, underlined);
    const std::u16string text = u"A\u65E5\u672C\u306EB"; // A日本のB
    ASSERT_TRUE(TextOutW(hdc_, 10, 20, text.c_str(), int(text.size()))) << GetLastError();
    const std::vector<std::string> parts = lines(textOuts());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(parts[0].find(" ifi=DejaVu Sans "), std::string::npos) << parts[0];
    EXPECT_NE(parts[1].find(" ifi=WenQuanYi Micro Hei "), std::string::npos) << parts[1];
    EXPECT_NE(parts[2].find(" ifi=DejaVu Sans "), std::string::npos) << parts[2];
    EXPECT_EQ(field(parts[0], "text"), "A");
    EXPECT_EQ(field(parts[1], "text"), "日本の");
    EXPECT_EQ(field(parts[2], "text"), "B");
    EXPECT_EQ(field(parts[0], "uniq"), field(parts[2], "uniq"));
    EXPECT_NE(field(parts[0], "uniq"), field(parts[1], "uniq"));
    EXPECT_NEAR(std::stod(field(parts[1], "scale")), 50.0 / cjk_->units_per_EM, 1e-5) << parts[1];
    EXPECT_EQ(field(parts[1], "type"), "0x4");

    // The glyphs are the fallback face's own, with ink, placed where the part before ends.
    const std::string glyphs = field(parts[1], "glyphs");
    const std::string first = std::to_string(FT_Get_Char_Index(cjk_, 0x65E5)) + "@";
    EXPECT_EQ(glyphs.rfind(first, 0), 0u) << glyphs;
    for (FT_ULong c : {0x65E5, 0x672C, 0x306E})
        EXPECT_NE(FT_Get_Char_Index(cjk_, c), 0u);
    EXPECT_NE(glyphs.find("," + std::to_string(FT_Get_Char_Index(cjk_, 0x672C)) + "@"), std::string::npos);
    EXPECT_EQ(field(parts[1], "def0"), "same");
    const std::string bits = field(parts[1], "bits0");
    EXPECT_NE(bits.rfind("1x1@", 0), 0u) << bits; // not the one blank pixel of an empty glyph
    const auto bkLeft = [&](const std::string& line) { return std::stol(field(line, "bk")); };
    const auto bkRight = [&](const std::string& line) {
        const std::string bk = field(line, "bk");
        return std::stol(bk.substr(bk.find(',', bk.find(',') + 1) + 1));
    };
    EXPECT_EQ(bkLeft(parts[0]), 10);
    EXPECT_EQ(bkLeft(parts[1]), bkRight(parts[0]));
    EXPECT_EQ(bkLeft(parts[2]), bkRight(parts[1]));
    EXPECT_EQ(glyphs.substr(glyphs.find('@') + 1, glyphs.find(',') - glyphs.find('@') - 1),
              std::to_string(bkRight(parts[0])));
    // The CJK glyphs advance by the em (50 pixels each).
    EXPECT_EQ(bkRight(parts[1]) - bkLeft(parts[1]), 150);

    EXPECT_NE(field(parts[0], "opaque"), "none");
    EXPECT_EQ(field(parts[1], "opaque"), "none");
    EXPECT_EQ(field(parts[2], "opaque"), "none");
    EXPECT_EQ(field(parts[0], "extra"), "none");
    EXPECT_EQ(field(parts[1], "extra"), "none");
    const std::string extra = field(parts[2], "extra");
    ASSERT_NE(extra, "none");
    EXPECT_EQ(std::stol(extra), 10);
    EXPECT_EQ(std::stol(extra.substr(extra.find(',', extra.find(',') + 1) + 1)), bkRight(parts[2]));

    // The extent measures the string as it prints; the fallback realisation stays while
    // the font stays selected.
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, text.c_str(), int(text.size()), &size));
    EXPECT_EQ(size.cx, bkRight(parts[2]) - 10);
    ASSERT_TRUE(TextOutW(hdc_, 10, 20, text.c_str(), int(text.size())));
    const std::vector<std::string> again = lines(textOuts());
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(field(again[1], "uniq"), field(parts[1], "uniq"));
    EXPECT_EQ(KavPlat_MissingCharacters(hdc_), 0u);
}

// Each character's own face: the first family in the folder's order that has it (the
// Liberation Mono file comes before the WenQuanYi one), a string wholly in a fallback
// face is one part, and a vertical face's fallback is vertical too.
TEST_F(EngineFallbackText, EachCharacterTakesTheFirstFamilyThatHasIt) {
    ASSERT_EQ(FT_Get_Char_Index(sans_, 0x65E5), 0u);
    SelectObject(hdc_, font(u"DejaVu Sans", -40));
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"\u65E5\u672C", 2));
    std::vector<std::string> parts = lines(textOuts());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_NE(parts[0].find(" ifi=WenQuanYi Micro Hei "), std::string::npos) << parts[0];
    EXPECT_NE(field(parts[0], "opaque"), "none");

    SelectObject(hdc_, font(u"@DejaVu Sans", -40));
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"A\u65E5", 2));
    parts = lines(textOuts());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(parts[1].find(" ifi=@WenQuanYi Micro Hei "), std::string::npos) << parts[1];
    EXPECT_EQ(field(parts[1], "accel"), field(parts[0], "accel"));

    // With Liberation Mono selected, ฿ (which DejaVu Sans and the WenQuanYi face both
    // have) comes from DejaVu Sans, the first of the two in the folder, and 日 from the
    // WenQuanYi face.
    ASSERT_EQ(FT_Get_Char_Index(mono_, 0x0E3F), 0u);
    ASSERT_NE(FT_Get_Char_Index(sans_, 0x0E3F), 0u); // ฿, in DejaVu Sans
    SelectObject(hdc_, font(u"Liberation Mono", -40));
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"x\u0E3F\u65E5", 3));
    parts = lines(textOuts());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(parts[1].find(" ifi=DejaVu Sans "), std::string::npos) << parts[1];
    EXPECT_NE(parts[2].find(" ifi=WenQuanYi Micro Hei "), std::string::npos) << parts[2];
}

// A character no face of the folder has keeps the selected face's missing glyph, in its
// part, and is counted for the context; measuring counts nothing, nor do glyph indices.
TEST_F(EngineFallbackText, CharactersNoFaceHasAreCounted) {
    SelectObject(hdc_, font(u"DejaVu Sans", -40));
    struct Case {
        const char* what;
        std::u16string text;
        DWORD missing;
    };
    const Case cases[] = {
        {"a private-use character", u"\uE000", 1},
        {"two of them among letters", u"a\uE000b\uE000", 2},
        {"characters a fallback face has", u"a\u65E5", 0},
        {"a surrogate pair", u"\U0001F600", 1},
        {"a lone surrogate", std::u16string(1, char16_t(0xDC00)), 1},
        {"a missing one next to a fallback one", u"\u65E5\uE000", 1},
    };
    DWORD total = KavPlat_MissingCharacters(hdc_);
    EXPECT_EQ(total, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TextOutW(hdc_, 0, 0, c.text.c_str(), int(c.text.size())));
        total += c.missing;
        EXPECT_EQ(KavPlat_MissingCharacters(hdc_), total);
    }
    calls();
    ASSERT_TRUE(TextOutW(hdc_, 0, 0, u"\u65E5\uE000", 2));
    const std::vector<std::string> parts = lines(textOuts());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NE(parts[1].find(" ifi=DejaVu Sans "), std::string::npos) << parts[1];
    EXPECT_EQ(field(parts[1], "glyphs").rfind("0@", 0), 0u) << parts[1];
    total += 1;

    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, u"\uE000", 1, &size));
    const char16_t index[] = {0};
    ASSERT_TRUE(ExtTextOutW(hdc_, 0, 0, ETO_GLYPH_INDEX, nullptr, index, 1, nullptr));
    EXPECT_EQ(KavPlat_MissingCharacters(hdc_), total);

    SetLastError(0);
    EXPECT_EQ(KavPlat_MissingCharacters(nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

} // namespace
