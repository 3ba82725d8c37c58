// The Graphics tab and the colour set-up sheet played through kavrod sheet on the sample
// printers, with the settings they leave and, printed with those settings, what the job
// shows: grey colours, the print mode, lighter fills or text, the balance levels and the
// colours of a profile.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

constexpr const char* kColourPrinter = "KAV C3520";
constexpr const char* kMonoPrinter = "KAV M2020";
// Where the tests put profile files on the machine.
constexpr const char* kColourFolder = "C:\\Windows\\System32\\spool\\drivers\\color\\";
constexpr const char* kAdobeProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// A rectangle filled and a text written in the same colour.
constexpr const char* kFillAndText = R"({"pages": [{"draw": [
  {"op": "Brush", "style": "solid", "color": "#4060A0"},
  {"op": "Rectangle", "left": 200, "top": 200, "right": 1600, "bottom": 900},
  {"op": "Font", "face": "Arial", "height": 200},
  {"op": "TextColor", "color": "#4060A0"},
  {"op": "Text", "x": 200, "y": 1200, "text": "Colour"}]}]})";

// What a printed job shows: its job-control lines, the colour the rectangle was filled
// with, the colour of the text, and every colour set (blue, green, red).
struct Job {
    std::vector<std::string> head;
    std::vector<int> fill, text;
    std::vector<std::vector<int>> colours;
    int pageColour = -1; // the colour argument of the first page init: 1 monochrome
    bool hasHead(const std::string& line) const {
        for (const std::string& h : head)
            if (h == line)
                return true;
        return false;
    }
};

// An ICC header of 132 bytes (the rest of a profile is not read by the check).
std::string iccHeader(const char* deviceClass, const char* space, const char* pcs, const char* signature) {
    std::string h(132, '\0');
    std::memcpy(&h[12], deviceClass, 4);
    std::memcpy(&h[16], space, 4);
    std::memcpy(&h[20], pcs, 4);
    std::memcpy(&h[36], signature, 4);
    return h;
}

// How many pixels of a PNG have the colour (0xRRGGBB).
int pixelsOf(const std::string& path, uint32_t rgb) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    int n = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        n = 0;
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = 0;
                std::memcpy(&p, data + y * stride + x * 4, 4);
                n += (p & 0xFFFFFF) == rgb;
            }
    }
    cairo_surface_destroy(s);
    return n;
}

class GraphicsSheet : public kavtest::InstalledMachineTest {
protected:
    struct Played {
        ToolResult result;
        std::map<int, long long> values; // setting id -> value of the JSON lines
    };
    // Plays the script on the printer's document sheet; the record goes to record.devmode.
    Played play(const std::string& script, const std::string& printer = kColourPrinter,
                const std::string& more = "") {
        writeHostFile(file("script.txt"), script);
        Played p;
        p.result = run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + quoted(printer) +
                       " --script " + quoted(file("script.txt")) + " --save-devmode " +
                       quoted(file("record.devmode")) + " " + more);
        std::istringstream lines(p.result.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id") && j["value"].is_number_integer())
                p.values[j["id"].get<int>()] = j["value"].get<long long>();
        }
        return p;
    }
    // The file below the machine's colour folder; its Windows path.
    std::string profile(const std::string& name, const std::string& bytes) {
        writeHostFile(host(u"C:\\Windows\\System32\\spool\\drivers\\color\\" +
                           std::u16string(name.begin(), name.end())),
                      bytes);
        return std::string(kColourFolder) + name;
    }
    // Prints the drawing with the record (or the printer's defaults) and decodes the job.
    Job printed(const std::string& drawing, bool withRecord = true) {
        const std::string prn = file("job.prn");
        const ToolResult r = print((withRecord ? "--devmode " + quoted(file("record.devmode")) + " " : "") +
                                   "--output " + quoted(prn) + " " + input("drawing.json", drawing));
        EXPECT_EQ(r.status, 0) << r.err;
        const ToolResult dump = run(kavrod() + " dump --kind kelpo " + quoted(prn));
        EXPECT_EQ(dump.status, 0) << dump.err;
        Job job;
        std::vector<int> brush;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j.contains("head"))
                job.head.push_back(j["head"].get<std::string>());
            if (!j.contains("op"))
                continue;
            if (j["op"] == "Ec" && job.pageColour < 0)
                job.pageColour = j["colorArgument"].get<int>();
            if (j["op"] == "AM" || j["op"] == "AN") {
                job.colours.push_back(j["colour"].get<std::vector<int>>());
                if (j["target"] == 2)
                    brush = job.colours.back();
            } else if (j["op"] == "CG" && job.fill.empty()) {
                job.fill = brush;
            } else if (j["op"] == "DL" && job.text.empty()) {
                job.text = brush;
            }
        }
        return job;
    }
    // Whether the record's non-device data holds the text (a profile path): the record
    // names, at its offset 930, the temporary file that keeps that data.
    bool nonDeviceHolds(const std::string& text) {
        const std::string record = readHostFile(file("record.devmode"));
        std::u16string name;
        for (size_t i = 930; i + 1 < record.size(); i += 2) {
            const char16_t c = char16_t(BYTE(record[i]) | (BYTE(record[i + 1]) << 8));
            if (c == 0)
                break;
            name += c;
        }
        if (name.empty())
            return false;
        const std::string data = readHostFile(host(name));
        std::string wide;
        for (char c : text)
            wide += {c, '\0'};
        return data.find(wide) != std::string::npos;
    }
};

int sum(const std::vector<int>& c) {
    int s = 0;
    for (int v : c)
        s += v;
    return s;
}

TEST_F(GraphicsSheet, BlackAndWhitePrintsGreyColoursOnly) {
    const Played p = play("tab Graphics\nset 1079 \"Black and White\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(270), 1);
    const Job job = printed(kFillAndText);
    EXPECT_TRUE(job.hasHead("@PJL SET RENDERMODE=GRAYSCALE"));
    EXPECT_EQ(job.pageColour, 1) << "the page prints monochrome";
}

TEST_F(GraphicsSheet, ThePrintModeGoesToTheJob) {
    const Played p = play("tab Graphics\nset 1080 \"Enhanced (600 dpi)\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(271), 0x201);
    EXPECT_TRUE(printed(kFillAndText).hasHead("@PJL SET JOBATTR=\"@PMOD=513\""));
}

TEST_F(GraphicsSheet, LightnessForAllObjectsOrForTextAlone) {
    const Job base = printed(kFillAndText, false);
    ASSERT_EQ(base.fill.size(), 3u);
    ASSERT_EQ(base.text.size(), 3u);

    Played p = play("tab Graphics\nclick 1087\nset 1094 30\nok\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(274), 30);
    EXPECT_EQ(p.values.at(1314), 0);
    const Job all = printed(kFillAndText);
    EXPECT_GT(sum(all.fill), sum(base.fill)) << "the fill is lighter";

    // Each object: the text's own lightness; the list and the edit follow the kind.
    p = play("tab Graphics\nclick 1087\nset 1311 on\nset 1098 Text\nset 1094 30\n"
             "set 1098 Graphics\nexpect 1094 text \"0\"\nset 1098 Text\nexpect 1094 text \"30\"\nok\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(1314), 1);
    EXPECT_EQ(p.values.at(275), 30);
    EXPECT_EQ(p.values.at(274), 0);
    const Job text = printed(kFillAndText);
    EXPECT_EQ(text.fill, base.fill) << "the fill keeps its colour";
    EXPECT_GT(sum(text.text), sum(base.text)) << "the text is lighter";
}

TEST_F(GraphicsSheet, BalanceLevelsOfTheChosenColourGoToThePrinter) {
    const Played p =
        play("tab Graphics\nclick 1091\nset 1227 on\nset 1228 Cyan\n"
             "set 2600 2\nset 2601 2\nset 2602 2\n"
             // The edits follow the colour: magenta shows its own levels.
             "set 1228 Magenta\nexpect 2600 text \"0\"\nset 1228 Cyan\nexpect 2602 text \"2\"\nok\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(1315), 1);
    EXPECT_EQ(p.values.at(391), 1);
    // Level +2 is the sixth cell bit of each range.
    EXPECT_EQ(p.values.at(392), 0x20);
    EXPECT_EQ(p.values.at(393), 0x2000);
    EXPECT_EQ(p.values.at(394), 0x200000);
    EXPECT_EQ(p.values.at(395), 0x08) << "magenta stays at level 0";
    const Job job = printed(kFillAndText);
    EXPECT_TRUE(job.hasHead("@PJL SET JOBATTR=\"@CBC0=32\""));
    EXPECT_TRUE(job.hasHead("@PJL SET JOBATTR=\"@CBC2=2097152\""));
    // Without the balance the printer gets no levels.
    EXPECT_FALSE(printed(kFillAndText, false).hasHead("@PJL SET JOBATTR=\"@CBC0=8\""));
}

TEST_F(GraphicsSheet, BadNumbersGetTheRangeBox) {
    const Played p = play("tab Graphics\nclick 1087\nset 1094 150\nset 1094 abc\nset 1103 -101\n"
                          "tab 2\nset 2600 4\nset 2601 -4\nok\n",
                          kColourPrinter, "--answer ok");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    const std::string& err = p.result.err;
    EXPECT_NE(err.find("box \"Lightness must lie between -100 and 100.\": OK"), std::string::npos) << err;
    EXPECT_NE(err.find("box \"Contrast must lie between -100 and 100.\": OK"), std::string::npos) << err;
    EXPECT_NE(err.find("box \"Black Light must lie between -3 and 3.\": OK"), std::string::npos) << err;
    EXPECT_NE(err.find("box \"Black Medium must lie between -3 and 3.\": OK"), std::string::npos) << err;
    EXPECT_EQ(p.values.at(274), 0);
    EXPECT_EQ(p.values.at(282), 0);
    EXPECT_EQ(p.values.at(401), 0x08);
}

TEST_F(GraphicsSheet, AMonitorProfileFromAFileCorrectsTheColours) {
    if (!fs::exists(kAdobeProfile))
        GTEST_SKIP() << kAdobeProfile << " is not installed";
    const Job base = printed(kFillAndText, false);
    const std::string path = profile("wide.icc", readHostFile(kAdobeProfile));
    const Played p = play("tab Graphics\nclick 1088\nset 1192 on\nfile " + path +
                          "\nclick 1000\nexpect 1081 selected \"wide.icc\"\nok\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(286), 2);
    EXPECT_EQ(p.values.at(1303), 1);
    EXPECT_TRUE(nonDeviceHolds(path));
    const Job job = printed(kFillAndText);
    EXPECT_NE(job.fill, base.fill) << "the profile moves the colours";
}

TEST_F(GraphicsSheet, OnlyRgbMonitorAndScannerProfilesAreTaken) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* box; // nullptr: taken
    };
    const Row rows[] = {
        {"printer.icc", iccHeader("prtr", "RGB ", "XYZ ", "acsp"), "cannot be used as a colour profile"},
        {"cmyk.icc", iccHeader("mntr", "CMYK", "Lab ", "acsp"), "cannot be used as a colour profile"},
        {"signature.icc", iccHeader("mntr", "RGB ", "XYZ ", "xxxx"), "cannot be used as a colour profile"},
        {"short.icc", iccHeader("mntr", "RGB ", "XYZ ", "acsp").substr(0, 131),
         "cannot be used as a colour profile"},
        {"scanner.icc", iccHeader("scnr", "RGB ", "Lab ", "acsp"), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = profile(row.name, row.bytes);
        // A refused file opens the chooser again: the second answer cancels it.
        const Played p = play(std::string("tab Graphics\nclick 1088\n") + (row.box ? "answer ok\n" : "") +
                              "file " + path + "\nfile cancel\nclick 1001\nok\n");
        ASSERT_EQ(p.result.status, 0) << p.result.err;
        if (row.box != nullptr) {
            EXPECT_NE(p.result.err.find(row.box), std::string::npos) << p.result.err;
            EXPECT_EQ(p.values.at(1304), 1) << "unchanged";
            EXPECT_EQ(p.values.at(1305), 1) << "unchanged";
            EXPECT_FALSE(nonDeviceHolds(row.name));
        } else {
            EXPECT_EQ(p.result.err.find("box"), std::string::npos) << p.result.err;
            EXPECT_EQ(p.values.at(1304), 1);
            EXPECT_EQ(p.values.at(1305), 0);
            EXPECT_TRUE(nonDeviceHolds(path));
        }
    }
    // A file that is not there: message 381 with its name, the settings unchanged.
    const Played missing = play(std::string("tab Graphics\nclick 1088\nanswer ok\nfile ") + kColourFolder +
                                "gone.icc\nfile cancel\nclick 1000\nok\n");
    ASSERT_EQ(missing.result.status, 0) << missing.result.err;
    EXPECT_NE(missing.result.err.find("cannot be opened"), std::string::npos) << missing.result.err;
    EXPECT_NE(missing.result.err.find("gone.icc"), std::string::npos) << missing.result.err;
    EXPECT_EQ(missing.values.at(1303), 0);
}

TEST_F(GraphicsSheet, AStoredProfileWhoseFileIsGoneIsDroppedWhenThePageOpens) {
    const std::string path = profile("kept.icc", iccHeader("mntr", "RGB ", "XYZ ", "acsp"));
    Played p = play("tab Graphics\nclick 1088\nfile " + path + "\nclick 1000\nok\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    ASSERT_EQ(p.values.at(1303), 1);
    fs::copy_file(file("record.devmode"), file("with-profile.devmode"));
    fs::remove(host(u"C:\\Windows\\System32\\spool\\drivers\\color\\kept.icc"));
    p = play("tab Graphics\nanswer ok \"kept.icc\"\nclick 1088\nexpect 1081 items \"None\"\nok\n",
             kColourPrinter, "--devmode " + quoted(file("with-profile.devmode")));
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(1303), 0);
}

TEST_F(GraphicsSheet, TheMatchingModeChoosesTheListAndItsHelp) {
    const Played p =
        play("tab Graphics\n"
             "expect 1224 items \"Photographs|Presentation|Text and Lines\"\n"
             "expect 1086 text \"Soft, natural colours for photographs.\"\n"
             "set 1093 \"System Matching\"\n"
             "expect 1224 items \"Saturation|Perceptual|Relative Colorimetric|Absolute Colorimetric\"\n"
             "set 1224 \"Relative Colorimetric\"\n"
             "expect 1086 text \"Exact colours, the paper white as white.\"\n"
             "set 1093 Off\n"
             "expect 1224 items \"\"\n"
             "expect 1086 text \"Colours are printed as the application sends them.\"\n"
             // The memory note: only for colour mode 3 with print mode 0x201.
             "set 1080 \"Enhanced (600 dpi)\"\nexpect 1092 hidden\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(293), 1);
    EXPECT_EQ(p.values.at(23), 3);
}

TEST_F(GraphicsSheet, DefaultAfterTheFinePrintModePutsThePrintQualityBack) {
    const ToolResult saved =
        run(kavrod() + " settings --root " + quoted(root()) + " --printer 'KAV C3520' --set 14=0x04B004B0 " +
            "--set 350=300 --save-devmode " + quoted(file("fine.devmode")));
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Played p = play("tab Graphics\nset 1080 \"Fine (1200 dpi)\"\n"
                          "answer ok \"Resolution is \\\"600 dpi\\\".\"\nclick 1090\n"
                          "expect 1080 selected \"Standard (600 dpi)\"\n",
                          kColourPrinter, "--devmode " + quoted(file("fine.devmode")));
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(271), 257);
    EXPECT_EQ(p.values.at(14), 0x02580258) << "600 dpi";
    EXPECT_EQ(p.values.at(350), 600) << "the print mode is at its default";
}

TEST_F(GraphicsSheet, TheMonochromePrinterCarriesTheAdjustmentOnTheTab) {
    const ToolResult installed = run(kavrod() + " install --root " + quoted(root()) + " --model " +
                                     quoted(std::string(KAV_DRIVER_FILES_DIR) + "/KAVM2020.DDD") +
                                     " --printer " + quoted(kMonoPrinter));
    ASSERT_EQ(installed.status, 0) << installed.err;
    Played p =
        play("tab Graphics\nset 1311 on\nset 1098 Graphics\nset 1094 30\nset 1103 -20\n", kMonoPrinter);
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(1314), 1);
    EXPECT_EQ(p.values.at(276), 30);
    EXPECT_EQ(p.values.at(284), -20);
    EXPECT_EQ(p.values.at(274), 0);
    // No colour set-up sheet behind the tab.
    p = play("tab Graphics\nclick 1087\n", kMonoPrinter);
    EXPECT_EQ(p.result.status, 1);
    EXPECT_NE(p.result.err.find("1087"), std::string::npos) << p.result.err;
}

TEST_F(GraphicsSheet, TheBalancePictureLightsAsManyCellsAsTheLevelSays) {
    // Cyan, medium range: COLORREF 0xFFFF00 is RGB 00FFFF.
    const uint32_t kCyanMedium = 0x00FFFF, kCyanLight = 0xA4F9F9;
    fs::create_directories(file("png"));
    const Played p = play("tab Graphics\nclick 1091\npicture off\nset 1227 on\nset 1228 Cyan\n"
                          "set 2601 -3\npicture one\nset 2601 0\npicture four\nset 2601 3\npicture seven\n"
                          "set 2601 -1\npicture three\nok\n",
                          kColourPrinter, "--png " + quoted(file("png")));
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    auto picture = [&](const std::string& suffix) {
        for (const auto& e : fs::directory_iterator(file("png")))
            if (e.path().filename().string().ends_with("-" + suffix + ".png"))
                return e.path().string();
        return std::string();
    };
    EXPECT_EQ(pixelsOf(picture("off"), kCyanMedium), 0);
    EXPECT_EQ(pixelsOf(picture("off"), kCyanLight), 0);
    const int one = pixelsOf(picture("one"), kCyanMedium);
    ASSERT_GT(one, 0);
    EXPECT_EQ(pixelsOf(picture("four"), kCyanMedium), 4 * one);
    EXPECT_EQ(pixelsOf(picture("seven"), kCyanMedium), 7 * one);
    EXPECT_EQ(pixelsOf(picture("three"), kCyanMedium), 3 * one) << "393 = 0x400 lights 1249, 1248, 1247";
    EXPECT_EQ(p.values.at(393), 0x400);
}

TEST_F(GraphicsSheet, TheColourSampleFollowsTheAdjustmentsAndTheColourMode) {
    // The sample's red square (DC1E1E) as the page shows it.
    const uint32_t kRed = 0xDC1E1E;
    fs::create_directories(file("png"));
    Played p = play("tab Graphics\nclick 1087\npicture zero\nset 1094 90\npicture light\n"
                    "set 1311 on\nset 1098 Photographs\nset 1094 90\npicture photo\nok\n",
                    kColourPrinter, "--png " + quoted(file("png")));
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    auto picture = [&](const std::string& suffix) {
        for (const auto& e : fs::directory_iterator(file("png")))
            if (e.path().filename().string().ends_with("-" + suffix + ".png"))
                return e.path().string();
        return std::string();
    };
    const int red = pixelsOf(picture("zero"), kRed);
    ASSERT_GT(red, 0) << "no adjustment: the sample as it is";
    EXPECT_EQ(pixelsOf(picture("light"), kRed), 0) << "all objects lighter";
    // Each object: only the photographs are lighter, the graphics keep their red.
    EXPECT_EQ(pixelsOf(picture("photo"), kRed), red);

    fs::remove_all(file("png"));
    fs::create_directories(file("png"));
    p = play("tab Graphics\nset 1079 \"Black and White\"\nclick 1087\npicture grey\nok\n", kColourPrinter,
             "--png " + quoted(file("png")));
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(pixelsOf(picture("grey"), kRed), 0) << "grey mode flattens the sample";
}

} // namespace
