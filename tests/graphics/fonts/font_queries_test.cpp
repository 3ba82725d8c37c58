// The device fonts of the sample printer as the engine asks for them through the
// library's entry table, compared with the VFM records of the model source they come
// from.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devdata.h"
#include "fonts/device_font_metrics.h"
#include "support/machine.h"
#include "support/printers.h"
#include "stream_writers/sample_pdev_fixture.h"
#include "support/fonts.h"
#include "support/run_tool.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

using json = nlohmann::json;

struct ModelFont {
    std::u16string name;
    std::vector<BYTE> vfm;
};

std::vector<BYTE> hexBytes(const std::string& text) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(BYTE(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The font records of the sample model in source order.
std::vector<ModelFont> modelFonts(const char* modelName = "kavc3520") {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/" + modelName + ".json");
    const json model = json::parse(in);
    std::vector<ModelFont> fonts;
    for (const json& f : model["records"]["font"]) {
        const std::string name = f["name"];
        fonts.push_back({std::u16string(name.begin(), name.end()), hexBytes(f["vfm"])});
    }
    return fonts;
}

uint32_t le(const std::vector<BYTE>& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width; i-- > 0;)
        v = v << 8 | b[at + i];
    return v;
}

// The width of a code in a record: its table when it has one, else the average.
LONG recordWidth(const std::vector<BYTE>& vfm, BYTE code) {
    const uint32_t table = le(vfm, 63, 4);
    if (table == 0 || code < vfm[35] || code > vfm[36])
        return LONG(le(vfm, 31, 2));
    return SHORT(le(vfm, 6 + table + 2 * (code - vfm[35]), 2));
}

class FontQueries : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        kavtest::addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        // The user-interface library writes the system font list when it is loaded, as a
        // printer context loads it for its document events; loaded once here, it leaves
        // the lists that the tests write in its place alone.
        userInterface_ = LoadLibraryW((std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrodhu.dll").c_str());
        ASSERT_NE(userInterface_, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (dc_ != nullptr)
            DeleteDC(dc_);
        if (userInterface_ != nullptr)
            FreeLibrary(userInterface_);
        kavtest::MachineTest::TearDown();
    }

    // Names TrueType faces in the system font list the library reads at enable time.
    void writeSystemList(const std::vector<std::u16string>& faces) {
        std::string names;
        for (const std::u16string& face : faces)
            for (char16_t c : face + u'\0')
                names += {char(c & 0xFF), char(c >> 8)};
        names += std::string(2, '\0');
        std::string file(4, '\0');
        for (int i = 0; i < 4; ++i)
            file[i] = char(names.size() >> (8 * i));
        writeHostFile(host(u"C:\\Windows\\System32\\kavrttvk.tmp"), file + names);
    }

    // Compiles the sample model with its font records changed and installs it.
    void installChangedModel(const std::function<void(json&)>& change) {
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        json model = json::parse(in);
        change(model);
        const std::string source = host(u"C:\\model.json");
        std::ofstream(source) << model.dump();
        const std::string dir = host(KAVPLAT_DRIVER_DIRECTORY) + "/";
        const kavtest::ToolResult r =
            kavtest::compileModel(source, dir + "KAVC3520.DDD", dir + "KAVBASE.DDD");
        ASSERT_EQ(r.status, 0) << r.out;
    }

    // A device context of a printer and the library's font queries.
    void open(const char16_t* printer = u"KAV C3520") {
        dc_ = CreateDCW(u"WINSPOOL", printer, nullptr, nullptr);
        ASSERT_NE(dc_, nullptr) << GetLastError();
        pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
        ASSERT_NE(pdev_, nullptr);
        void* library = dlopen(host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrodhk.dll").c_str(),
                               RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << dlerror();
        auto enable =
            reinterpret_cast<BOOL (*)(ULONG, ULONG, DRVENABLEDATA*)>(dlsym(library, "DrvEnableDriver"));
        ASSERT_NE(enable, nullptr);
        DRVENABLEDATA data{};
        ASSERT_TRUE(enable(0x20000, sizeof data, &data));
        for (ULONG i = 0; i < data.c; ++i) {
            void* fn = reinterpret_cast<void*>(data.pdrvfn[i].pfn);
            switch (data.pdrvfn[i].iFunc) {
                case INDEX_DrvQueryFont:
                    queryFont_ = reinterpret_cast<PFN_DrvQueryFont>(fn);
                    break;
                case INDEX_DrvQueryFontTree:
                    queryTree_ = reinterpret_cast<PFN_DrvQueryFontTree>(fn);
                    break;
                case INDEX_DrvQueryFontData:
                    queryData_ = reinterpret_cast<PFN_DrvQueryFontData>(fn);
                    break;
                case INDEX_DrvQueryAdvanceWidths:
                    queryWidths_ = reinterpret_cast<PFN_DrvQueryAdvanceWidths>(fn);
                    break;
            }
        }
        dlclose(library);
        ASSERT_TRUE(queryFont_ && queryTree_ && queryData_ && queryWidths_);
    }
    DHPDEV dhpdev() const { return reinterpret_cast<DHPDEV>(pdev_); }
    ULONG faces() const {
        DEVINFO info{};
        EXPECT_TRUE(KavPlat_GetDeviceInfo(dc_, nullptr, &info));
        return info.cFonts;
    }
    static std::u16string faceName(IFIMETRICS* ifi) {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFaceName);
    }

    HDC dc_ = nullptr;
    HMODULE userInterface_ = nullptr;
    DEVDATA* pdev_ = nullptr;
    PFN_DrvQueryFont queryFont_ = nullptr;
    PFN_DrvQueryFontTree queryTree_ = nullptr;
    PFN_DrvQueryFontData queryData_ = nullptr;
    PFN_DrvQueryAdvanceWidths queryWidths_ = nullptr;
};

// Every face the engine is told of answers with the metrics of its record, and its
// advance widths at 10 points on the 600-dpi device follow the record's width table.
TEST_F(FontQueries, FacesAnswerWithTheMetricsAndWidthsOfTheirRecords) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::vector<ModelFont> fonts = modelFonts();
    ASSERT_EQ(faces(), fonts.size());
    // Design units to pixels for an em of 10 points at 600 dots per inch.
    const FLOATL scale = FLOATL(600.0 * 10 / 72 / 1000);
    XFORML m{scale, 0, 0, scale, 0, 0};
    for (ULONG face = 1; face <= fonts.size(); ++face) {
        const ModelFont& font = fonts[face - 1];
        SCOPED_TRACE(std::string(font.name.begin(), font.name.end()));
        ULONG_PTR id = 99;
        IFIMETRICS* ifi = queryFont_(dhpdev(), 0, face, &id);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(faceName(ifi), font.name);
        EXPECT_EQ(ifi->jWinCharSet, font.vfm[25]);
        EXPECT_EQ(ifi->fwdWinAscender, SHORT(le(font.vfm, 14, 2)));
        EXPECT_EQ(ifi->chFirstChar, font.vfm[35]);
        EXPECT_EQ(ifi->chLastChar, font.vfm[36]);
        EXPECT_EQ(ifi->ptlAspect.x, LONG(le(font.vfm, 12, 2)));

        FONTOBJ* fo = KavPlat_RealizeDeviceFont(face, &m);
        ASSERT_NE(fo, nullptr);
        std::vector<HGLYPH> glyphs = {'A', 'i', 'W', 0x20, 0xFF};
        std::vector<USHORT> widths(glyphs.size());
        ASSERT_TRUE(
            queryWidths_(dhpdev(), fo, QAW_GETWIDTHS, glyphs.data(), widths.data(), ULONG(glyphs.size())));
        const long long scale16 = std::llround(4096.0 * 16 * double(scale));
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const long long w = recordWidth(font.vfm, BYTE(glyphs[i]));
            EXPECT_EQ(widths[i], USHORT((((scale16 * w) >> 12) + 8) & ~15LL)) << glyphs[i];
        }
        GLYPHDATA gd{};
        EXPECT_EQ(queryData_(dhpdev(), fo, QFD_GLYPHANDBITMAP, 'A', &gd, nullptr, 0), 0);
        EXPECT_EQ(gd.fxD, LONG(std::lround(recordWidth(font.vfm, 'A') * 16 * double(scale))));
        EXPECT_EQ(gd.fxInkTop, LONG(std::lround(ifi->fwdWinAscender * 16 * double(scale))));
        FD_DEVICEMETRICS dm{};
        EXPECT_EQ(queryData_(dhpdev(), fo, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof dm), 124);
        EXPECT_EQ(dm.fxMaxAscender, gd.fxInkTop);
        EXPECT_FLOAT_EQ(dm.pteBase.x, 1.0f);
        EXPECT_EQ(queryData_(dhpdev(), fo, QFD_GLYPHANDOUTLINE, 'A', &gd, nullptr, 0), -1);
        KavPlat_DeleteFont(fo);

        auto* set = static_cast<FD_GLYPHSET*>(queryTree_(dhpdev(), 0, face, QFT_GLYPHSET, &id));
        ASSERT_NE(set, nullptr);
        EXPECT_GT(set->cGlyphsSupported, 200u);
        EXPECT_EQ(queryTree_(dhpdev(), 0, face, QFT_KERNPAIRS, &id), nullptr); // the records have none
    }
}

TEST_F(FontQueries, FaceIndexOutsideTheRegisteredFacesIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open());
    const ULONG count = faces();
    XFORML m{1, 0, 0, 1, 0, 0};
    for (ULONG face : {0u, count + 1}) {
        SCOPED_TRACE(face);
        SetLastError(0);
        EXPECT_EQ(queryFont_(dhpdev(), 0, face, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), 87u);
        SetLastError(0);
        EXPECT_EQ(queryTree_(dhpdev(), 0, face, QFT_GLYPHSET, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), 87u);
        FONTOBJ* fo = KavPlat_RealizeDeviceFont(face, &m);
        HGLYPH hg = 'A';
        USHORT width = 0;
        SetLastError(0);
        EXPECT_FALSE(queryWidths_(dhpdev(), fo, QAW_GETWIDTHS, &hg, &width, 1));
        EXPECT_EQ(GetLastError(), 87u);
        GLYPHDATA gd{};
        EXPECT_EQ(queryData_(dhpdev(), fo, QFD_GLYPHANDBITMAP, hg, &gd, nullptr, 0), -1);
        KavPlat_DeleteFont(fo);
    }
    SetLastError(0);
    EXPECT_EQ(queryTree_(dhpdev(), 0, 1, 7, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(queryFont_(nullptr, 0, 1, nullptr), nullptr);
}

// A device face that a TrueType face of the system also has is not offered to the
// engine, but stays among all fonts (for substitution).
TEST_F(FontQueries, DeviceFaceOnTheSystemTrueTypeListIsNotOffered) {
    writeSystemList({u"Symbol", u"DejaVu Sans"});
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(faces(), 3u);
    EXPECT_EQ(pdev_->allFontCount, 4u);
    EXPECT_FALSE(pdev_->deviceFonts[3].registered);
    EXPECT_EQ(std::u16string(pdev_->deviceFonts[3].faceName), u"Symbol");
    for (ULONG face = 1; face <= 3; ++face)
        EXPECT_NE(faceName(queryFont_(dhpdev(), 0, face, nullptr)), u"Symbol");
    EXPECT_EQ(queryFont_(dhpdev(), 0, 4, nullptr), nullptr);
}

// Of two consecutive records with the same second name only the first is a face.
TEST_F(FontQueries, RecordRepeatingThePreviousSecondNameIsNotOffered) {
    ASSERT_NO_FATAL_FAILURE(installChangedModel([](json& model) {
        json& times = model["records"]["font"][2];
        std::string vfm = times["vfm"];
        const size_t at = vfm.find("54 52 00"); // "TR", the name behind the face name
        ASSERT_NE(at, std::string::npos);
        vfm.replace(at, 5, "48 56"); // "HV", as the record before it
        times["vfm"] = vfm;
    }));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(faces(), 3u);
    EXPECT_FALSE(pdev_->deviceFonts[2].registered);
    EXPECT_EQ(faceName(queryFont_(dhpdev(), 0, 2, nullptr)), u"Helvetica");
    EXPECT_EQ(faceName(queryFont_(dhpdev(), 0, 3, nullptr)), u"Symbol");
}

// A font record that cannot be made a device font (its metrics cut short, or no name)
// leaves the device without device fonts, and a record cut short ends the font records
// before it: the device still enables, and text in the damaged face's name goes as
// TrueType glyphs, never as a device-font string. A record that cannot be read, or has
// no name, also keeps the default substitution table from being built, so those
// printers keep a table of their own (an empty one).
TEST_F(FontQueries, DeviceFontsThatCannotBeBuiltLeaveTheDeviceWithoutDeviceFonts) {
    const struct {
        const char* damage;
        std::function<void(json&)> change;
        bool ownTable;
        ULONG faces;
    } cases[] = {
        {"metrics cut short", [](json& f) { f["vfm"] = "00 01 94 00 00 00 00 00 00 00"; }, false, 0},
        {"no name", [](json& f) { f.erase("name"); }, true, 0},
        {"record cut",
         [](json& f) {
             f = json{{"id", f["id"]}, {"file", f["file"]}, {"raw", "00"}};
         },
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        ASSERT_NO_FATAL_FAILURE(
            installChangedModel([&](json& model) { c.change(model["records"]["font"][1]); }));
        if (c.ownTable) {
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"KAV C3520"), &printer, &all));
            DWORD size = 2;
            WCHAR empty = 0;
            EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"FontSubTableSize"), REG_DWORD,
                                      reinterpret_cast<LPBYTE>(&size), sizeof size),
                      DWORD(ERROR_SUCCESS));
            EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"FontSubTable1"), REG_BINARY,
                                      reinterpret_cast<LPBYTE>(&empty), size),
                      DWORD(ERROR_SUCCESS));
            ClosePrinter(printer);
        }
        writeHostFile(host(u"C:\\Windows\\Fonts") + "/DejaVuSans.ttf",
                      readHostFile(kavtest::kDejaVu + "DejaVuSans.ttf"));
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(faces(), c.faces);
        EXPECT_EQ(pdev_->deviceFontCount, c.faces);
        EXPECT_EQ(queryFont_(dhpdev(), 0, c.faces + 1, nullptr), nullptr);

        LOGFONTW lf{};
        lf.lfHeight = -100;
        std::u16string(u"Helvetica").copy(lf.lfFaceName, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&lf);
        ASSERT_NE(font, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
        KavPlat_RecordEngineWrites(0, 0);
        ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        ASSERT_GT(StartPage(dc_), 0) << GetLastError();
        SelectObject(dc_, font);
        EXPECT_TRUE(TextOutW(dc_, 100, 100, u"Hi", 2)) << GetLastError();
        EXPECT_GT(EndPage(dc_), 0);
        EXPECT_GT(EndDoc(dc_), 0);
        std::vector<BYTE> stream(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
        KavPlat_RecordedEngineWrites(stream.data(), DWORD(stream.size()), nullptr);
        KavPlat_StopRecordingEngineWrites();
        std::string text;
        for (const streamtest::Decoded& d : streamtest::decode(stream))
            if (d.op.size() == 2 && d.op[0] == 'D')
                text += d.op + " ";
        EXPECT_EQ(text, "DL DM DL DM ");
        DeleteDC(dc_);
        dc_ = nullptr;
        DeleteObject(font);
    }
}

// The characters and glyph handles of the resource file's Shift-JIS glyph set, from its
// source.
std::map<char16_t, HGLYPH> shiftJisTable() {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/../resources/shiftjis.gset");
    std::map<char16_t, HGLYPH> table;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("U+", 0) == 0)
            table[char16_t(std::stoul(line.substr(2, 4), nullptr, 16))] =
                HGLYPH(std::stoul(line.substr(7), nullptr, 16));
    return table;
}

// Every character a glyph set holds, with its handle.
std::map<char16_t, HGLYPH> glyphsOf(const FD_GLYPHSET* set) {
    std::map<char16_t, HGLYPH> glyphs;
    for (ULONG r = 0; r < set->cRuns; ++r)
        for (USHORT i = 0; i < set->awcrun[r].cGlyphs; ++i)
            glyphs[char16_t(set->awcrun[r].wcLow + i)] = set->awcrun[r].phg[i];
    return glyphs;
}

// The fax model's faces are fixed-pitch Shift-JIS without width tables: the widths the
// text road tests give each single-byte code half the maximum width, the engine's
// advance widths are the average width, and the glyph set is the resource file's
// Shift-JIS set, one for all faces.
TEST_F(FontQueries, ShiftJisFaxFacesAdvanceHalfTheirMaximumWidth) {
    kavtest::addPrinter(u"KAV F200", u"KAVF200.DDD");
    ASSERT_NO_FATAL_FAILURE(open(u"KAV F200"));
    const std::vector<ModelFont> fonts = modelFonts("kavf200");
    ASSERT_EQ(faces(), fonts.size());
    XFORML m{1, 0, 0, 1, 0, 0};
    for (ULONG face = 1; face <= fonts.size(); ++face) {
        IFIMETRICS* ifi = queryFont_(dhpdev(), 0, face, nullptr);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(ifi->jWinCharSet, 128);
        EXPECT_EQ(ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH, ULONG(FM_INFO_DBCS_FIXED_PITCH));
        const auto* set =
            static_cast<const FD_GLYPHSET*>(queryTree_(dhpdev(), 0, face, QFT_GLYPHSET, nullptr));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->flAccel, ULONG(GS_16BIT_HANDLES));
        const std::map<char16_t, HGLYPH> glyphs = glyphsOf(set);
        EXPECT_EQ(set->cGlyphsSupported, glyphs.size());
        EXPECT_EQ(glyphs, shiftJisTable());
        // Kana and kanji by their double-byte codes, half-width katakana by one byte; the
        // code page has no yen sign (the text road sends U+005C for it).
        EXPECT_EQ(glyphs.at(u'A'), 0x41u);
        EXPECT_EQ(glyphs.at(u'\u3042'), 0x82A0u);
        EXPECT_EQ(glyphs.at(u'\u4E9C'), 0x889Fu);
        EXPECT_EQ(glyphs.at(u'\uFF71'), 0xB1u);
        EXPECT_EQ(glyphs.count(u'\u00A5'), 0u);
        if (face > 1) {
            EXPECT_EQ(set, queryTree_(dhpdev(), 0, 1, QFT_GLYPHSET, nullptr));
        }
        FONTOBJ* fo = KavPlat_RealizeDeviceFont(face, &m);
        HGLYPH hg = 'A';
        USHORT width = 0;
        ASSERT_TRUE(queryWidths_(dhpdev(), fo, QAW_GETEASYWIDTHS, &hg, &width, 1));
        const std::vector<BYTE>& vfm = fonts[face - 1].vfm;
        EXPECT_EQ(width, USHORT(le(vfm, 31, 2) * 16));
        const DeviceFontMetrics* metrics = fontMetricsOf(pdev_->deviceFontMetrics[face - 1]);
        for (int code : {0x20, 0x41, 0xFF})
            EXPECT_EQ(metrics->widths[code], le(vfm, 33, 2) / 2) << code;
        KavPlat_DeleteFont(fo);
    }
}

// A device context measures text in a device face through the library's queries; the
// string itself reaches DrvTextOut, which prints it in the device face.
TEST_F(FontQueries, DeviceContextMeasuresInADeviceFaceAndReachesDrvTextOut) {
    ASSERT_NO_FATAL_FAILURE(open());
    const ModelFont helvetica = modelFonts()[1];
    LOGFONTW lf{};
    lf.lfHeight = -100; // an em of 100 pixels: a tenth of a pixel per design unit
    std::u16string(u"Helvetica").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    SelectObject(dc_, font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Hi", 2, &size)) << GetLastError();
    const long long scale16 = std::llround(4096.0 * 16 * double(FLOATL(0.1)));
    LONG advance = 0;
    for (BYTE code : {BYTE('H'), BYTE('i')})
        advance += LONG((((scale16 * recordWidth(helvetica.vfm, code)) >> 12) + 8) & ~15LL);
    EXPECT_EQ(size.cx, (advance + 8) >> 4);
    DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    EXPECT_TRUE(TextOutW(dc_, 100, 100, u"Hi", 2)) << GetLastError();
    EXPECT_GT(EndPage(dc_), 0);
    EXPECT_GT(EndDoc(dc_), 0);
    DeleteObject(font);
}

} // namespace
