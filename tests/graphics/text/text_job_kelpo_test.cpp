// A whole job of text (a device-font string and TrueType glyphs through the printer
// glyph cache) taken from the spool file through the spooler side into KELPO, and read
// back with kavrod dump.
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
    EXPECT_TRUE(DDI_DrvTextOut(device, &hello.so, helvetica, nullptr, nullptr, nullptr, &black, nullptr, &origin,
                               0x0D0D));
    TestString glyphs(u"ABA", TestString::row(3, 100, 300, 40));
    EXPECT_TRUE(DDI_DrvTextOut(device, &glyphs.so, arial.fo(), nullptr, nullptr, nullptr, &black, nullptr, &origin,
                               0x0D0D));
    KavPlat_DeleteFont(helvetica);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    const std::vector<BYTE> stream = written();

    // A machine of the command line despools it.
    const std::string other = root() + "/kelpo-machine";
    const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
    const std::string log = root() + "/stderr.txt";
    kavtest::ToolResult r = kavtest::runTool(kavrod + " install --root " + kavtest::quoted(other), log);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string spool = other + "/job.spl", prn = other + "/job.prn";
    writeHostFile(spool, std::string(stream.begin(), stream.end()));
    r = kavtest::runTool(kavrod + " despool --root " + kavtest::quoted(other) + " --printer 'KAV C3520' --output " +
                             kavtest::quoted(prn) + " " + kavtest::quoted(spool),
                         log);
    ASSERT_EQ(r.status, 0) << r.err;
    r = kavtest::runTool(kavrod + " dump " + kavtest::quoted(prn), log);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ops;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.contains("op")) {
            const std::string op = j["op"];
            if (op[0] == 'D')
                ops += op + " ";
        }
    }
    // The string in its device font, then each glyph registered once and shown by its
    // cache address.
    EXPECT_EQ(ops, "DA DB DC DH DI DH DI DI ");
}

} // namespace
} // namespace texttest
