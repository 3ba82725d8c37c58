// Text on a printer device context through the engine, with the graphics-library
// double logging what its font queries and DrvTextOut receive: the device face the
// logical font is realised as, its transform, the glyph handles and positions, the
// background and opaque boxes and the colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver_double.h"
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
                    "glyphs=65@10,36,66@20,36" + kTail +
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
    EXPECT_EQ(first, "TextOut face=1 type=0x2 scale=0.05 accel=0x3 bk=0,0,60,50 text=ij glyphs=105@0,40,106@30,40" +
                         kTail + "opaque=none fore=solid 0xFF0000 back=null origin=0,0 mix=0xD0D\n");
    EXPECT_EQ(second, "TextOut face=1 type=0x2 scale=0.05 accel=0x2 bk=5,5,32,55 text=xyz "
                      "glyphs=120@5,45,121@12,45,122@21,45" +
                          kTail + "opaque=1,2,60,70 fore=solid 0xFF0000 back=solid 0xFF origin=0,0 mix=0xD0D\n");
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
    struct Seen {
        std::vector<std::u16string> faces;
        std::vector<DWORD> types;
    } seen;
    auto proc = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
        auto* s = reinterpret_cast<Seen*>(p);
        s->faces.push_back(lf->lfFaceName);
        s->types.push_back(type);
        return 1;
    };
    EXPECT_EQ(EnumFontFamiliesW(hdc_, nullptr, proc, LPARAM(&seen)), 1);
    EXPECT_EQ(seen.faces, (std::vector<std::u16string>{u"Double Mono", u"Double Sans", u"Double Serif"}));
    EXPECT_EQ(seen.types, (std::vector<DWORD>(3, DEVICE_FONTTYPE)));
    seen = {};
    EXPECT_EQ(EnumFontFamiliesW(hdc_, u"double serif", proc, LPARAM(&seen)), 1);
    EXPECT_EQ(seen.faces, (std::vector<std::u16string>{u"Double Serif"}));
}

} // namespace
