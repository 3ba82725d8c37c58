// A whole job of text (a device-font string and TrueType glyphs through the printer
// glyph cache) taken from the spool file through the spooler side into KELPO, and read
// back with kavrod dump; and text drawn through a device context.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "text_fixture.h"

namespace texttest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class TextJobKelpo : public streamtest::SamplePdevTest {};

// The text records (two-letter opcodes of class D) of kavrod dump's lines.
std::string textOps(const std::string& dump) {
    std::string ops;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.contains("op")) {
            const std::string op = j["op"];
            if (op.size() == 2 && op[0] == 'D')
                ops += op + " ";
        }
    }
    return ops;
}

TEST_F(TextJobKelpo, TextRecordsOfAJobBecomeKelpo) {
    kavtest::setSettingNumber(292, &pdev_->settings.tvk, pdev_->printerData, 2);
    DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    ASSERT_NE(pdev_->glyphCache, nullptr); // the printer has glyph memory
    SURFOBJ* device = EngLockSurface(HSURF(pdev_->surface));
    ASSERT_NE(device, nullptr);
    const FLOATL scale = 0.1f;
    const XFORML m{scale, 0, 0, scale, 0, 0};
    FONTOBJ* helvetica = KavPlat_RealizeDeviceFont(2, &m);
    EmulatedFont arial({});
    BRUSHOBJ black{0, nullptr, 0};
    POINTL origin{0, 0};
    TestString hello(u"Hello", TestString::row(5, 100, 200, 30));
    EXPECT_TRUE(DDI_DrvTextOut(device, &hello.so, helvetica, nullptr, nullptr, nullptr, &black, nullptr,
                               &origin, 0x0D0D));
    TestString glyphs(u"ABA", TestString::row(3, 100, 300, 40));
    EXPECT_TRUE(DDI_DrvTextOut(device, &glyphs.so, arial.fo(), nullptr, nullptr, nullptr, &black, nullptr,
                               &origin, 0x0D0D));
    KavPlat_DeleteFont(helvetica);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    const std::vector<BYTE> stream = written();
    // The job start tells the spooler side that the job uses the glyph cache.
    bool jobStart = false;
    for (const streamtest::Decoded& d : streamtest::decode(stream))
        if (d.op == "EA") {
            EXPECT_EQ(d.fields.at("glyphCache"), "1");
            jobStart = true;
        }
    EXPECT_TRUE(jobStart);

    // A machine of the command line despools it.
    const std::string other = root() + "/kelpo-machine";
    const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
    const std::string log = root() + "/stderr.txt";
    kavtest::ToolResult r = kavtest::runTool(kavrod + " install --root " + kavtest::quoted(other), log);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string spool = other + "/job.spl", prn = other + "/job.prn";
    writeHostFile(spool, std::string(stream.begin(), stream.end()));
    // kavrod dump reads the spool file's text records as the writers wrote them.
    r = kavtest::runTool(kavrod + " dump --kind stream " + kavtest::quoted(spool), log);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(textOps(r.out), "DA DB DC DL DM DL DM DM ");
    r = kavtest::runTool(kavrod + " despool --root " + kavtest::quoted(other) +
                             " --printer 'KAV C3520' --output " + kavtest::quoted(prn) + " " +
                             kavtest::quoted(spool),
                         log);
    ASSERT_EQ(r.status, 0) << r.err;
    r = kavtest::runTool(kavrod + " dump " + kavtest::quoted(prn), log);
    ASSERT_EQ(r.status, 0) << r.err;
    // The string in its device font, then each glyph registered once and shown by its
    // cache granule (the sample's printer language, 2.0.7, takes granules).
    EXPECT_EQ(textOps(r.out), "DA DB DC DL DM DL DM DM ");
}

// ExtTextOutW with ETO_OPAQUE and a spacing array on a device face: the opaque box, then
// the string at the given advances.
TEST_F(TextJobKelpo, DeviceContextTextWithOpaqueBoxAndSpacing) {
    LOGFONTW lf{};
    lf.lfHeight = -100;
    std::u16string(u"Helvetica").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    SelectObject(dc_, font);
    const RECT box{50, 50, 400, 200};
    const INT dx[] = {40, 40, 40};
    record();
    ASSERT_TRUE(ExtTextOutW(dc_, 100, 100, ETO_OPAQUE, &box, u"Hey", 3, dx)) << GetLastError();
    psflush(pdev_);
    std::string ops;
    std::string dc;
    for (const streamtest::Decoded& d : streamtest::decode(written())) {
        if (d.op == "CG" || (d.op.size() == 2 && d.op[0] == 'D'))
            ops += d.op + " ";
        if (d.op == "DC")
            dc = d.fields.at("spacing") + "/" + d.fields.at("advance");
    }
    EXPECT_EQ(ops, "CG DA DB DC ");
    EXPECT_EQ(dc, "1/40");
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    DeleteObject(font);
}

// A printer font asked for in bold or italic that its face lacks is simulated, and the
// string selects the font number with the style bits: italic sets 0x8, bold adds 0x30
// (the sample's "Helvetica" is number 5, regular).
TEST_F(TextJobKelpo, APrinterFontInBoldOrItalicIsSelectedWithItsStyleBits) {
    struct Case {
        LONG weight;
        BYTE italic;
        const char* font;
    };
    const Case cases[] = {{FW_NORMAL, 0, "5"},  {FW_SEMIBOLD, 0, "53"}, {FW_BOLD, 0, "53"},
                          {FW_NORMAL, 1, "13"}, {FW_BOLD, 1, "61"},     {500, 1, "13"}};
    DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.weight) + (c.italic ? " italic" : ""));
        LOGFONTW lf{};
        lf.lfHeight = -100;
        lf.lfWeight = c.weight;
        lf.lfItalic = c.italic;
        std::u16string(u"Helvetica").copy(lf.lfFaceName, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&lf);
        ASSERT_NE(font, nullptr);
        HGDIOBJ before = SelectObject(dc_, font);
        record();
        ASSERT_TRUE(ExtTextOutW(dc_, 100, 100, 0, nullptr, u"Hey", 3, nullptr)) << GetLastError();
        psflush(pdev_);
        std::vector<std::string> fonts;
        for (const streamtest::Decoded& d : streamtest::decode(written()))
            if (d.op == "DA")
                fonts.push_back(d.fields.at("font"));
        EXPECT_EQ(fonts, std::vector<std::string>{c.font});
        SelectObject(dc_, before);
        DeleteObject(font);
    }
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
}

} // namespace
} // namespace texttest
