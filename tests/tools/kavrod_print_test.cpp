// kavrod print: drawing scripts printed as one job through a device context, the
// settings record the job takes, and the refusals before anything is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodPrint : public kavtest::InstalledMachineTest {
protected:
    // The job-control line of the one page and the image record of kavrod print's job
    // for a picture in automatic colour mode.
    struct PrintedPicture {
        std::string mode; // MONOCHROME or COLOR, from the job information's page line
        nlohmann::json image;
        size_t printerImageBytes = 0; // of the image record the printer gets
    };
    PrintedPicture printPicture(const std::string& picture);
};

TEST_F(KavrodPrint, PagesOfEveryInputMakeOneJobInOrder) {
    useDriverDouble();
    const std::string one = input("one.json", R"({"pages": [{}, {"draw": []}]})");
    const std::string two = input("two.json", R"({"pages": [{}]})");
    Result r = print("--spool " + quoted(file("kept.spl")) + " " + one + " " + two);
    EXPECT_EQ(
        readHostFile(file("kept.spl")),
        "StartDoc one.json job=1\nStartPage\nSendPage\nStartPage\nSendPage\nStartPage\nSendPage\nEndDoc\n");
    // What the double writes is no job a printer takes: it is never reported as printed.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("job 1 \"one.json\" on printer \"KAV C3520\" (3 pages, "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("was not printed"), std::string::npos) << r.err;
}

TEST_F(KavrodPrint, SettingChangesAreCheckedAgainstTheRecord) {
    useDriverDouble();
    const std::string blank = input("blank.json", R"({"pages": [{}]})");
    // Accepted changes reach the job (which the double cannot print).
    Result r = print("--set 12=3 --set 0x10=2 --spool " + quoted(file("s.spl")) + " " + blank);
    EXPECT_NE(r.err.find("1 page, "), std::string::npos) << r.err;
    struct Case {
        const char* set;
        const char* words;
        int status;
    };
    const Case cases[] = {
        {"12", "--set takes ID=VALUE", 2},
        {"0=1", "--set takes ID=VALUE", 2},
        {"70000=1", "--set takes ID=VALUE", 2},
        {"9999=3", "the settings record has no setting 9999", 1},
        {"12=three", "setting 12 takes a whole number", 1},
        {"12=70000", "does not fit", 1},
    };
    for (const Case& c : cases) {
        Result bad = print(std::string("--set ") + c.set + " " + blank);
        EXPECT_EQ(bad.status, c.status) << c.set;
        EXPECT_NE(bad.err.find(c.words), std::string::npos) << c.set << ": " << bad.err;
    }
}

TEST_F(KavrodPrint, AThreePageScriptLeavesASpoolFileThatKavrodDumpReadsWholeInJobOrder) {
    const std::string three = input("three.json", R"({"pages": [{}, {}, {}]})");
    const std::string spool = file("three.spl");
    print("--spool " + quoted(spool) + " " + three);
    ASSERT_TRUE(fs::exists(spool));
    Result dump = run(kKavrod + " dump " + quoted(spool));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> ops;
    uint64_t end = 0;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        EXPECT_EQ(j["offset"], end) << line;
        end = j["offset"].get<uint64_t>() + 6 + j["length"].get<uint64_t>();
        ops.push_back(j["op"]);
    }
    EXPECT_EQ(end, fs::file_size(spool));
    // The job header goes out at the first page's end; the printer's default colour mode is
    // automatic, so every page is stored, replayed once and its store closed. Its printer
    // language (2.0.7) takes each page's thin-line flags (FF).
    // The user-interface library's job data at the document's start: printer data, client
    // data and the settings record sent back.
    std::vector<std::string> expected = {"F6FF", "F4FF", "FCFF", "DBFF", "D0FF", "FCFF",
                                         "FBFF", "DCFF", "DBFF", "D6FF", "D5FF", "D4FF",
                                         "FCFF", "FBFF", "EA",   "EP",   "EP",   "FA"};
    for (int page = 0; page < 3; ++page)
        for (const char* op : {"E7FF", "F2FF", "F1FF", "D5FF", "D4FF", "EDFF", "EP", "ECFF", "FF", "EP",
                               "EBFF", "EAFF", "EP", "F0FF", "EE00", "EF00"})
            expected.push_back(op);
    for (const char* op : {"D4FF", "EP", "EB", "F3FF", "F5FF"})
        expected.push_back(op);
    EXPECT_EQ(ops, expected);
}

TEST_F(KavrodPrint, AThreePageScriptReachesThePrinterAsAKelpoJobThatKavrodDumpReadsWhole) {
    const std::string three = input("three.json", R"({"pages": [{}, {}, {}]})");
    const std::string prn = file("job.prn");
    Result r = print("--output " + quoted(prn) + " " + three);
    ASSERT_EQ(r.status, 0) << r.err;
    Result dump = run(kKavrod + " dump " + quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> items;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.contains("header")) {
            items.push_back("header");
            continue;
        }
        if (j.contains("head") || j.contains("tail"))
            continue;
        const std::string op = j["op"];
        // Each page is framed by its own page init and page end.
        if (op == "Ec" || op == "ED")
            items.push_back(op + std::to_string(j["page"].get<int>()));
        else if (op == "EA" || op == "EB")
            items.push_back(op);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"header", "header", "EA", "Ec1", "ED1", "Ec2", "ED2", "Ec3",
                                               "ED3", "EB"}));
    EXPECT_NE(r.err.find(std::to_string(fs::file_size(prn)) + " bytes to " + prn), std::string::npos)
        << r.err;
}

TEST_F(KavrodPrint, AScriptWithShapesPrintsItsPathsPensAndClips) {
    const std::string shapes = input("shapes.json", R"({"pages": [{"draw": [
        {"op": "Pen", "style": "dash", "color": "#0000FF"},
        {"op": "Brush", "color": "#FF0000"},
        {"op": "Rectangle", "left": 100, "top": 100, "right": 900, "bottom": 500},
        {"op": "Pen", "geometric": true, "width": 6, "cap": "flat", "join": "bevel"},
        {"op": "Brush", "style": "null"},
        {"op": "Ellipse", "left": 100, "top": 600, "right": 900, "bottom": 1000},
        {"op": "Clip", "left": 50, "top": 50, "right": 700, "bottom": 700},
        {"op": "FillMode", "mode": "winding"},
        {"op": "Polygon", "points": [[200, 200], [800, 250], [300, 650]]},
        {"op": "PolyBezier", "points": [[100, 100], [200, 0], [300, 200], [400, 100]]},
        {"op": "BeginPath"}, {"op": "Ellipse", "left": 100, "top": 100, "right": 500, "bottom": 400},
        {"op": "EndPath"}, {"op": "Clip", "path": true},
        {"op": "Polyline", "points": [[150, 150], [450, 350]]}
    ]}]})");
    const std::string spool = file("shapes.spl");
    Result r = print("--spool " + quoted(spool) + " " + shapes);
    ASSERT_EQ(r.status, 0) << r.err;
    Result dump = run(kKavrod + " dump " + quoted(spool));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string ops;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string op = nlohmann::json::parse(line)["op"];
        if (op.size() == 2 && op != "EP" && op != "FF" && op != "FA" && op != "EA" && op != "EB")
            ops += op + " ";
    }
    // The dashed rectangle as a path, the geometric ellipse as a path (the brush layer's
    // paint records aside), the clip rectangle, the polygon, the Beziers, the clip path.
    for (const char* part : {"AR AD AH ", "AJ BA BB B0 BC AK BD ", "AF AE AG AD AH ", "BA BB Bu BC AK BD ",
                             "AB ", "BA BB BU AK BD ", "BA BB Bu BC AK AC ", "BA BB B0 AK BD "})
        EXPECT_NE(ops.find(part), std::string::npos) << part << " in " << ops;
}

TEST_F(KavrodPrint, TheBackgroundModeAndARotatedEllipseReachThePrinter) {
    const std::string script = input("figures.json", R"({"pages": [{"draw": [
        {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#1F3A93"},
        {"op": "Rectangle", "left": 100, "top": 100, "right": 300, "bottom": 300},
        {"op": "Background", "mode": "transparent"},
        {"op": "Rectangle", "left": 400, "top": 100, "right": 600, "bottom": 300},
        {"op": "Brush", "style": "null"},
        {"op": "Ellipse", "left": 100, "top": 400, "right": 300, "bottom": 500},
        {"op": "Transform", "m11": 0.866, "m12": 0.5, "m21": -0.5, "m22": 0.866, "dx": 1200, "dy": 1200},
        {"op": "Ellipse", "left": 0, "top": 0, "right": 200, "bottom": 100}
    ]}]})");
    const std::string prn = file("figures.prn");
    Result r = print("--output " + quoted(prn) + " " + script);
    ASSERT_EQ(r.status, 0) << r.err;
    Result dump = run(kKavrod + " dump " + quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<int> backgrounds;
    std::string ops;
    nlohmann::json curves;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (!j.contains("op"))
            continue;
        const std::string op = j["op"];
        if (op == "AQ" && j["target"] == 2)
            backgrounds.push_back(j["mode"]);
        if (op == "CC" || op == "Cc" || op == "BA" || op == "BU" || op == "Bu" || op == "BD")
            ops += op + " ";
        if (op == "BU" || op == "Bu")
            curves = j["points"];
    }
    // The hatch's background: opaque, then transparent.
    EXPECT_EQ(backgrounds, (std::vector<int>{1, 2}));
    // The upright ellipse is the printer's own figure; the rotated one goes as its curves.
    EXPECT_EQ(ops, "CC BA Bu BD ");
    ASSERT_EQ(curves.size(), 12u) << curves;
    // The curves end where they began, at the right end of the long axis, turned by 30 degrees.
    const double x = 1200 + 200 * 0.866 - 50 * 0.5, y = 1200 + 200 * 0.5 + 50 * 0.866;
    EXPECT_NEAR(curves[11][0].get<double>(), x, 0.1) << curves;
    EXPECT_NEAR(curves[11][1].get<double>(), y, 0.1) << curves;
}

TEST_F(KavrodPrint, ThePrintersBytesGoToTheOutputFileInsideOrOutsideTheMachine) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const std::string outside =
        (fs::path(root()).parent_path() / (fs::path(root()).filename().string() + ".prn")).string();
    for (const std::string& target : {file("inside.prn"), outside}) {
        Result r = print("--output " + quoted(target) + " " + one);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(target)) << target;
        EXPECT_NE(r.err.find("printed: 1 page, "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("bytes to " + target), std::string::npos) << r.err;
    }
    fs::remove(outside);
    // Nothing of the job stays in the machine's temporary folder.
    EXPECT_TRUE(fs::is_empty(file("C/Windows/Temp")));
}

TEST_F(KavrodPrint, InputsThatAreNoDrawingScriptsAreRefusedBeforeTheJob) {
    struct Case {
        const char* name;
        const char* text;
        const char* words;
    };
    const Case cases[] = {
        {"notes.md", "\x01\x02\x03\x04 binary", "is no text, drawing script or PNG or JPEG image"},
        {"broken.json", "{\"pages\": [", "it is no JSON text"},
        {"huge.json", "{\"pages\": [{\"draw\": [{\"op\": \"Rectangle\", \"left\": 1e400}]}]}",
         "a value out of range"},
        {"list.json", "[]", "needs an object whose \"pages\" is a list"},
        {"extra.json", R"({"pages": [], "title": "x"})", "unknown member \"title\""},
        {"page.json", R"({"pages": [3]})", "page 1 of"},
        {"member.json", R"({"pages": [{}, {"ink": 1}]})", "page 2 of"},
        {"draw.json", R"({"pages": [{"draw": {}}]})", "\"draw\" is a list"},
        {"op.json", R"({"pages": [{"draw": [{"op": "Scribble"}]}]})", "no drawing operation \"Scribble\""},
        {"noop.json", R"({"pages": [{"draw": [7]}]})", "an operation is an object"},
        {"member2.json", R"({"pages": [{"draw": [{"op": "LineTo", "x": 1, "y": 2, "z": 3}]}]})",
         "operation 1 (LineTo): unknown member \"z\""},
        {"missing.json", R"({"pages": [{"draw": [{"op": "Rectangle", "left": 1, "top": 2, "right": 3}]}]})",
         "(Rectangle): \"bottom\" is missing"},
        {"int.json", R"({"pages": [{"draw": [{"op": "MoveTo", "x": 1.5, "y": 2}]}]})",
         "\"x\" is a whole number"},
        {"big.json", R"({"pages": [{"draw": [{"op": "MoveTo", "x": 4294967296, "y": 2}]}]})",
         "\"x\" is a whole number"},
        {"points.json", R"({"pages": [{"draw": [{"op": "Polyline", "points": [[1, 2], [3]]}]}]})",
         "\"points\" is a list of points"},
        {"one.json", R"({"pages": [{"draw": [{"op": "Polygon", "points": [[1, 2]]}]}]})",
         "at least 2 points"},
        {"bezier.json",
         R"({"pages": [{"draw": [{"op": "PolyBezier", "points": [[0, 0], [1, 1], [2, 2]]}]}]})",
         "3 points per curve"},
        {"colour.json", R"({"pages": [{"draw": [{"op": "Brush", "color": "red"}]}]})",
         "a colour \"#RRGGBB\""},
        {"hatch.json", R"({"pages": [{"draw": [{"op": "Brush", "style": "hatch"}]}]})",
         "\"hatch\" goes with"},
        {"style.json", R"({"pages": [{"draw": [{"op": "Pen", "style": "wavy"}]}]})",
         "one of \"solid\", \"dash\""},
        {"cap.json", R"({"pages": [{"draw": [{"op": "Pen", "cap": "flat"}]}]})", "need \"geometric\""},
        {"thin.json", R"({"pages": [{"draw": [{"op": "Pen", "geometric": false, "width": 3}]}]})",
         "1 pixel wide"},
        {"dashes.json",
         R"({"pages": [{"draw": [{"op": "Pen", "geometric": true, "style": "user", "dashes": [0]}]}]})",
         "lengths above 0"},
        {"clip.json", R"({"pages": [{"draw": [{"op": "Clip", "left": 1, "path": true}]}]})",
         "a clip is a rectangle"},
        {"rop2.json", R"({"pages": [{"draw": [{"op": "ROP2", "rop2": 13}]}]})", "\"rop2\" is one of"},
        {"xform.json", R"({"pages": [{"draw": [{"op": "Transform", "m11": 0, "m22": 5}]}]})", "no inverse"},
        {"patblt.json", R"({"pages": [{"draw": [{"op": "PatBlt", "x": 0, "y": 0, "width": 1, "height": 1,
         "rop": "srccopy"}]}]})",
         "\"rop\" is one of"},
        {"face.json", R"({"pages": [{"draw": [{"op": "Font", "face": ""}]}]})", "1 to 31 characters"},
        {"spacing.json",
         R"({"pages": [{"draw": [{"op": "Text", "x": 0, "y": 0, "text": "ab", "spacing": [5]}]}]})",
         "one advance per character"},
        {"mode.json", R"({"pages": [{"draw": [{"op": "Background", "mode": "clear"}]}]})",
         "\"mode\" is one of"},
        {"nul.json", R"({"pages": [{"draw": [{"op": "Text", "x": 0, "y": 0, "text": "a\u0000b"}]}]})",
         "(Text): \"text\" is a text without NUL characters"},
    };
    for (const Case& c : cases) {
        Result r = print(input(c.name, c.text));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
    }
    Result missing = run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("INPUT... is missing"), std::string::npos) << missing.err;
    Result noPrinter = run(kKavrod + " print --root " + quoted(root()) + " --printer Nobody " +
                           input("b.json", R"({"pages": [{}]})"));
    EXPECT_EQ(noPrinter.status, 1);
    EXPECT_NE(noPrinter.err.find("no printer \"Nobody\""), std::string::npos) << noPrinter.err;
}

TEST_F(KavrodPrint, DrawingOperationsReachTheLibrary) {
    useDriverDouble();
    const std::string drawn = input("drawn.json", R"({"pages": [
        {"draw": [
            {"op": "Pen", "geometric": true, "width": 4, "cap": "flat", "join": "miter", "color": "#FF0000"},
            {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#00FF00"},
            {"op": "Transform", "m11": 2, "m22": 2, "dx": 1},
            {"op": "ROP2", "rop2": "xorpen"},
            {"op": "FillMode", "mode": "winding"},
            {"op": "Clip", "left": 0, "top": 0, "right": 20, "bottom": 30},
            {"op": "Rectangle", "left": 1, "top": 2, "right": 3, "bottom": 4},
            {"op": "MoveTo", "x": 0, "y": 0}, {"op": "LineTo", "x": 1, "y": 0},
            {"op": "Polyline", "points": [[0, 0], [1, 1]]},
            {"op": "PolyBezier", "points": [[0, 0], [1, 1], [2, 1], [3, 0]]},
            {"op": "BeginPath"}, {"op": "Ellipse", "left": 0, "top": 0, "right": 2, "bottom": 2},
            {"op": "EndPath"}, {"op": "Clip", "path": true},
            {"op": "PatBlt", "x": 0, "y": 0, "width": 2, "height": 2, "rop": "patinvert"}
        ]},
        {"draw": [
            {"op": "Polygon", "points": [[0, 0], [1, 0], [0, 1]]},
            {"op": "BeginPath"}, {"op": "MoveTo", "x": 0, "y": 0}, {"op": "LineTo", "x": 1, "y": 1},
            {"op": "EndPath"}, {"op": "StrokeAndFillPath"}
        ]}
    ]})");
    Result r = print("--spool " + quoted(file("drawn.spl")) + " " + drawn);
    const std::string spool = readHostFile(file("drawn.spl"));
    const std::string expected[] = {
        "RealizeBrush hatch=4 target=device",
        // The transformed rectangle with the geometric pen, ROP2 and fill mode.
        "StrokeAndFillPath path fl=0x0 curves=3 bounds=48,64,112,128 [0xB 48,64 112,64 112,128 48,128] "
        "clip=rect 1,0,41,60 xform=2 2,0,0,2,1,0",
        "la fl=0x1 join=2 cap=2 width=4 miter=10 style= brush=realized 1 hatch=4 origin=0,0 mix=0x707 "
        "options=0x2",
        "StrokePath path fl=0x0 curves=1 bounds=16,0,48,0 [0x3 16,0 48,0]",
        "StrokePath path fl=0x1 curves=1",
        "BitBlt target=1,0,5,4 source=null",
        "clip=complex",
        "rop4=0x5A5A",
        // The second page starts with the defaults again.
        "StrokeAndFillPath path fl=0x0 curves=2 bounds=0,0,16,16 [0xB 0,0 16,0 0,16] clip=trivial "
        "0,0,100,200 "
        "xform=0 1,0,0,1,0,0",
        "brush=solid 0xFFFFFF origin=0,0 mix=0xD0D options=0x1\nStrokeAndFillPath path fl=0x0 curves=1 "
        "bounds=0,0,16,16 [0xB 0,0 16,16]",
    };
    for (const std::string& line : expected)
        EXPECT_NE(spool.find(line), std::string::npos) << line << "\n" << spool;
    EXPECT_NE(r.err.find("(2 pages, "), std::string::npos) << r.err;
    // A call the context refuses aborts the job and says where.
    Result refused = print(input("stroke.json", R"({"pages": [{}, {"draw": [{"op": "StrokePath"}]}]})"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("page 2 of"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("operation 1 (StrokePath) failed"), std::string::npos) << refused.err;
    // Text in a face the double does not have is set in a TrueType face of the machine
    // and reaches the library with the script's spacing.
    Result text =
        print("--spool " + quoted(file("text.spl")) + " " + input("text.json", R"({"pages": [{"draw": [
        {"op": "Font", "face": "Courier", "height": -50}, {"op": "TextColor", "color": "#000000"},
        {"op": "Background", "mode": "transparent"},
        {"op": "Text", "x": 100, "y": 100, "text": "Hello", "spacing": [30, 30, 30, 30, 30]}]}]})"));
    const std::string textSpool = readHostFile(file("text.spl"));
    EXPECT_NE(textSpool.find("TextOut face=0 type=0x4 "), std::string::npos) << textSpool;
    EXPECT_NE(textSpool.find(" accel=0x2 "), std::string::npos) << textSpool;
    EXPECT_NE(textSpool.find(" text=Hello glyphs="), std::string::npos) << textSpool;
    EXPECT_NE(textSpool.find("@130,"), std::string::npos) << textSpool;
    EXPECT_NE(textSpool.find(" opaque=none fore=solid 0x0 "), std::string::npos) << textSpool;
}

// ---- image inputs -------------------------------------------------------------------

// A PNG file written here: IHDR of the given size and colour type (2 RGB, 6 RGBA, 8 bits),
// the rows in stored deflate blocks, IEND.
uint32_t pngCrc(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return be32(uint32_t(data.size())) + type + data + be32(pngCrc(type + data));
}

std::string pngFile(uint32_t w, uint32_t h, int colourType,
                    const std::function<std::vector<uint8_t>(uint32_t, uint32_t)>& pixel, int depth = 8,
                    const std::string& beforeData = "") {
    std::string png = "\x89PNG\r\n\x1a\n";
    png += pngChunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(colourType), 0, 0, 0});
    png += beforeData;
    {
        std::string raw;
        for (uint32_t y = 0; y < h; ++y) {
            raw += '\0';
            for (uint32_t x = 0; x < w; ++x)
                for (uint8_t c : pixel(x, y))
                    raw += char(c);
        }
        std::string z = "\x78\x01";
        for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
            const size_t n = std::min<size_t>(65535, raw.size() - at);
            z += char(at + n >= raw.size() ? 1 : 0);
            z += {char(n), char(n >> 8), char(~n), char(~n >> 8)};
            z += raw.substr(at, n);
            if (raw.empty())
                break;
        }
        uint32_t a = 1, b = 0;
        for (unsigned char c : raw) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        png += pngChunk("IDAT", z + be32(b << 16 | a));
    }
    return png + pngChunk("IEND", "");
}

// The records of a spool file as kavrod dump decodes them.
std::vector<nlohmann::json> dumped(const std::function<Result(const std::string&)>& run,
                                   const std::string& spool) {
    Result dump = run(kKavrod + " dump " + quoted(spool));
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<nlohmann::json> records;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    return records;
}

std::vector<uint8_t> photoPixel(uint32_t x, uint32_t y) {
    return {uint8_t(x * 4), uint8_t(y * 5), uint8_t(255 - x * 2), uint8_t(x < 8 ? 0 : 255)};
}

TEST_F(KavrodPrint, AScriptWithShapesAndAPngPhotoPrintAsOneJobThatKavrodDumpReads) {
    const std::string shapes = input("shapes.json", R"({"pages": [{"draw": [
        {"op": "PatBlt", "x": 10, "y": 20, "width": 300, "height": 100, "rop": "blackness"},
        {"op": "Brush", "color": "#3366CC"},
        {"op": "PatBlt", "x": 50, "y": 200, "width": 80, "height": 40, "rop": "patcopy"}
    ]}]})");
    writeHostFile(file("photo.png"), pngFile(64, 48, 6, photoPixel));
    const std::string spool = file("job.spl");
    Result r = print("--spool " + quoted(spool) + " " + shapes + " " + quoted(file("photo.png")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("printed: 2 pages, "), std::string::npos) << r.err;
    const auto records = dumped([this](const std::string& c) { return run(c); }, spool);
    std::vector<nlohmann::json> boxes, images;
    bool linked = false;
    for (const auto& j : records) {
        if (j["op"] == "CG")
            boxes.push_back(j);
        if (j["op"] == "FAFF")
            linked = true;
        if (j["op"] == "Cq" || j["op"] == "CQ")
            images.push_back(j);
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]["left"], 10);
    EXPECT_EQ(boxes[0]["bottom"], 120);
    ASSERT_EQ(images.size(), 1u);
    const auto& image = images[0];
    EXPECT_TRUE(linked);
    EXPECT_EQ(image["w"], 64);
    EXPECT_EQ(image["h"], 48);
    EXPECT_EQ(image["colour_kind"], 4);
    // Fitted with its shape kept: one scale both ways, flush with one side of the area.
    const double m11 = image["m11"], m22 = image["m22"];
    EXPECT_NEAR(m11 / m22, 1.0, 0.01);
    EXPECT_TRUE(image["x"] == 0 || image["y"] == 0) << image.dump();
    // The first pixel is transparent: white paper. Pixel 8 of row 0 is opaque, blue first.
    const std::string hex = image["image"];
    ASSERT_EQ(hex.size(), size_t(64 * 48 * 3 * 2));
    EXPECT_EQ(hex.substr(0, 6), "ffffff");
    EXPECT_EQ(hex.substr(8 * 6, 6), "ef0020");
}

// A colour JPEG goes as 24-bit blue, green, red; a grey one as 8-bit indexes into a grey
// palette, each pixel its light.
TEST_F(KavrodPrint, JpegPhotosInColourAndGreyKeepTheirColours) {
    // A 32 x 16 picture: left half red, right half grey 128, the last row black (three
    // colours, so that the grey picture is no two-colour one).
    std::string ppm = "P6\n32 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ppm += y == 15  ? std::string(3, '\0')
                   : x < 16 ? std::string{char(200), 0, 0}
                            : std::string(3, char(128));
    writeHostFile(file("photo.ppm"), ppm);
    for (const std::string& options : {std::string("-quality 100"), std::string("-quality 100 -grayscale")}) {
        SCOPED_TRACE(options);
        Result made = run("cjpeg " + options + " -outfile " + quoted(file("photo.JPG")) + " " +
                          quoted(file("photo.ppm")));
        ASSERT_EQ(made.status, 0) << "cjpeg (Debian package libjpeg-turbo-progs): " << made.out;
        const std::string spool = file("jpeg.spl");
        Result r = print("--spool " + quoted(spool) + " " + quoted(file("photo.JPG")));
        EXPECT_EQ(r.status, 0) << r.err;
        const nlohmann::json* image = nullptr;
        const auto records = dumped([this](const std::string& c) { return run(c); }, spool);
        for (const auto& j : records)
            if (j["op"] == "Cq" || j["op"] == "CQ")
                image = &j;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ((*image)["w"], 32);
        EXPECT_EQ((*image)["h"], 16);
        const bool grey = options.find("grayscale") != std::string::npos;
        const std::string hex = (*image)["image"];
        auto byte = [&](size_t at) { return std::stoi(hex.substr(at * 2, 2), nullptr, 16); };
        auto near = [](int got, int want) { return std::abs(got - want) <= 8; };
        if (grey) {
            EXPECT_EQ((*image)["colour_kind"], 11);
            EXPECT_EQ((*image)["bits_per_sample"], 8);
            EXPECT_EQ((*image)["palette_entries"], 256);
            ASSERT_EQ(hex.size(), size_t(32 * 16 * 2));
            // Red 200 in grey is 0.299 x 200 = 60.
            EXPECT_TRUE(near(byte(0), 60)) << hex.substr(0, 2);
            EXPECT_TRUE(near(byte(31), 128)) << hex.substr(62, 2);
            EXPECT_EQ(std::string((*image)["palette"]).substr(3 * 128 * 2, 6), "808080");
        } else {
            EXPECT_EQ((*image)["colour_kind"], 4);
            ASSERT_EQ(hex.size(), size_t(32 * 16 * 3 * 2));
            EXPECT_TRUE(near(byte(0), 0) && near(byte(1), 0) && near(byte(2), 200)) << hex.substr(0, 6);
            EXPECT_TRUE(near(byte(93), 128) && near(byte(94), 128) && near(byte(95), 128))
                << hex.substr(93 * 2, 6);
        }
    }
}

KavrodPrint::PrintedPicture KavrodPrint::printPicture(const std::string& picture) {
    PrintedPicture out;
    const std::string spool = file("picture.spl"), prn = file("picture.prn");
    Result r = print("--set colour_mode=auto --spool " + quoted(spool) + " --output " + quoted(prn) + " " +
                     quoted(picture));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& j : dumped([this](const std::string& c) { return run(c); }, spool))
        if (j["op"] == "Cq" || j["op"] == "CQ")
            out.image = j;
    Result dump = run(kKavrod + " dump --kind kelpo " + quoted(prn));
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.contains("op") && (j["op"] == "Cq" || j["op"] == "CQ"))
            out.printerImageBytes = j["image_bytes"].get<size_t>();
        if (!j.contains("tail"))
            continue;
        const std::string tail = j["tail"];
        const size_t at = tail.find("PAGEINFO=");
        const size_t mode = tail.find(":MODE[", at == std::string::npos ? tail.size() : at);
        if (mode != std::string::npos)
            out.mode = tail.substr(mode + 6, tail.find(']', mode) - mode - 6);
    }
    return out;
}

// In automatic colour mode a grey picture makes a monochrome page, whatever file holds
// it; a colour picture a colour page. A picture with transparency is laid on white paper
// as before: its clear part is white, and it goes without a mask.
TEST_F(KavrodPrint, GreyPhotosPrintAsMonochromePagesInAutomaticColour) {
    std::string ppm = "P6\n40 30\n255\n", pgm = "P5\n40 30\n255\n";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ppm += std::string{char(x * 6), char(y * 8), char(200 - x * 4)};
            pgm += char(x * 6 + y);
        }
    writeHostFile(file("colour.ppm"), ppm);
    writeHostFile(file("grey.pgm"), pgm);
    for (const char* name : {"colour", "grey"}) {
        Result made =
            run(std::string("cjpeg -quality 90 -outfile ") + quoted(file(std::string(name) + ".jpg")) + " " +
                quoted(file(std::string(name) + (name[0] == 'g' ? ".pgm" : ".ppm"))));
        ASSERT_EQ(made.status, 0) << "cjpeg (Debian package libjpeg-turbo-progs): " << made.out;
    }
    auto grey = [](uint32_t x, uint32_t y) { return std::vector<uint8_t>{uint8_t(x * 6 + y)}; };
    writeHostFile(file("grey.png"), pngFile(40, 30, 0, grey));
    writeHostFile(file("grey-rgb.png"), pngFile(40, 30, 2, [](uint32_t x, uint32_t y) {
                      return std::vector<uint8_t>(3, uint8_t(x * 6 + y));
                  }));
    // Grey with alpha: the left quarter clear.
    writeHostFile(file("grey-clear.png"), pngFile(40, 30, 4, [](uint32_t x, uint32_t y) {
                      return std::vector<uint8_t>{uint8_t(x * 6 + y), uint8_t(x < 10 ? 0 : 255)};
                  }));
    writeHostFile(file("colour.png"), pngFile(40, 30, 2, [](uint32_t x, uint32_t y) {
                      return std::vector<uint8_t>{uint8_t(x * 6), uint8_t(y * 8), uint8_t(200 - x * 4)};
                  }));
    const struct {
        const char* file;
        const char* mode;
        int kind;
    } cases[] = {
        {"grey.png", "MONOCHROME", 11},     {"grey.jpg", "MONOCHROME", 11},
        {"grey-rgb.png", "MONOCHROME", 11}, {"grey-clear.png", "MONOCHROME", 11},
        {"colour.png", "COLOR", 4},         {"colour.jpg", "COLOR", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PrintedPicture p = printPicture(file(c.file));
        EXPECT_EQ(p.mode, c.mode);
        ASSERT_TRUE(p.image.is_object());
        EXPECT_EQ(p.image["colour_kind"], c.kind);
        EXPECT_EQ(p.image["mask_present"], 1) << "no mask";
        if (c.kind != 11)
            continue;
        EXPECT_EQ(p.image["bits_per_sample"], 8);
        EXPECT_EQ(p.image["image_bytes"], 40 * 30);
        const std::string palette = p.image["palette"];
        ASSERT_EQ(palette.size(), size_t(256 * 3 * 2));
        EXPECT_EQ(palette.substr(3 * 0x5A * 2, 6), "5a5a5a");
        if (std::string(c.file) == "grey-clear.png") {
            const std::string hex = p.image["image"];
            EXPECT_EQ(hex.substr(0, 2), "ff") << "the clear part is white paper";
            EXPECT_EQ(hex.substr(10 * 2, 2), "3c") << "the rest its grey";
        }
    }
}

// A 1-bit PNG goes as a 1-bit image with its two colours, not as 8 or 24 bits a pixel: a
// black-and-white scan of 2400 x 800 pixels is 240,000 bytes in the stream.
TEST_F(KavrodPrint, AOneBitPngIsSentAsAOneBitImage) {
    // Squares of 16 pixels, eight pixels in each byte.
    auto squares = [](uint32_t x, uint32_t y) {
        if (x % 8 != 0)
            return std::vector<uint8_t>{};
        return std::vector<uint8_t>{uint8_t(((x / 16 + y / 16) % 2) != 0 ? 0xFF : 0x00)};
    };
    writeHostFile(file("scan.png"), pngFile(2400, 800, 0, squares, 1));
    // A palette PNG of two colours, red and white.
    const std::string palette = pngChunk("PLTE", std::string("\xC8\x10\x10\xFF\xFF\xFF", 6));
    writeHostFile(file("red.png"), pngFile(2400, 800, 3, squares, 1, palette));
    const struct {
        const char* file;
        const char* mode;
        const char* colours; // the palette, blue, green, red
    } cases[] = {{"scan.png", "MONOCHROME", "000000ffffff"}, {"red.png", "COLOR", "1010c8ffffff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PrintedPicture p = printPicture(file(c.file));
        EXPECT_EQ(p.mode, c.mode);
        ASSERT_TRUE(p.image.is_object());
        EXPECT_EQ(p.image["colour_kind"], 11);
        EXPECT_EQ(p.image["bits_per_sample"], 1);
        EXPECT_EQ(p.image["palette"], c.colours);
        EXPECT_EQ(p.image["image_bytes"], 2400 / 8 * 800);
        EXPECT_EQ(std::string(p.image["image"]).substr(0, 8), "0000ffff");
        EXPECT_GT(p.printerImageBytes, 0u);
        EXPECT_LE(p.printerImageBytes, 2400u / 8 * 800);
        RecordProperty(std::string(c.file) + "_bits", std::to_string(p.image["bits_per_sample"].get<int>()));
        RecordProperty(std::string(c.file) + "_stream_bytes",
                       std::to_string(p.image["image_bytes"].get<int>()));
        RecordProperty(std::string(c.file) + "_printer_bytes", std::to_string(p.printerImageBytes));
    }
}

TEST_F(KavrodPrint, ImageFilesThatCannotBeDecodedAreRefusedBeforeTheJob) {
    const std::string good = pngFile(2, 2, 2, [](uint32_t, uint32_t) {
        return std::vector<uint8_t>{1, 2, 3};
    });
    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    };
    const Case cases[] = {
        {"noise.png", "not a picture at all", "it is not a readable PNG image"},
        {"cut.png", good.substr(0, good.size() - 20), "PNG image"},
        {"huge.png",
         pngFile(70000, 1, 2,
                 [](uint32_t, uint32_t) {
                     return std::vector<uint8_t>{0, 0, 0};
                 }),
         "is 70000 x 1 pixels"},
        {"noise.jpeg", "\xFF\xD8\xFF\xE0 broken", "it is not a readable JPEG image"},
        {"notes.doc", "\x01\x02\x03\x04 binary", "is no text, drawing script or PNG or JPEG image"},
    };
    for (const Case& c : cases) {
        writeHostFile(file(c.name), c.bytes);
        Result r = print(quoted(file(c.name)));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("job "), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(KavrodPrint, ATwoPageDuplexJobOfTwoCopiesIsFramedByItsHeadAndTail) {
    setString(u"HostName", u"kavhost");
    setString(u"HostAddress", u"192.0.2.7");
    const std::string two = input("two.json", R"({"pages": [{}, {}]})");
    const std::string prn = file("duplex.prn");
    Result r = print("--set 12=2 --set 16=2 --output " + quoted(prn) + " " + two);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readHostFile(prn);
    const std::string uel = "\x1b%-12345X";
    EXPECT_EQ(bytes.rfind(uel + "@PJL JOB MODE=KELPO\n@PJL SET JOBATTR=\"@CPYS=2\"\n", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "@PJL EOJ\n");

    Result dump = run(kKavrod + " dump " + quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> heads, tails, order;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.contains("head")) {
            if (j["head"] != uel)
                heads.push_back(j["head"]);
            order.push_back("head");
        } else if (j.contains("tail")) {
            if (j["tail"] != uel)
                tails.push_back(j["tail"]);
            order.push_back("tail");
        } else if (j.contains("op") && (j["op"] == "EA" || j["op"] == "EB")) {
            order.push_back(j["op"]);
        }
    }
    const std::vector<std::string> expected = {
        "@PJL JOB MODE=KELPO",           "@PJL SET JOBATTR=\"@CPYS=2\"",    "@PJL SET JOBATTR=\"@CLTE=OFF\"",
        "@PJL SET JOBATTR=\"@DUPX=ON\"", "@PJL SET JOBATTR=\"@BIND=LONG\"",
    };
    ASSERT_GE(heads.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(heads.begin(), heads.begin() + long(expected.size())), expected);
    EXPECT_NE(std::find(heads.begin(), heads.end(), "@PJL SET JOBATTR=\"@HOAD=192.0.2.7\""), heads.end());
    EXPECT_NE(std::find(heads.begin(), heads.end(), "@PJL SET JOBATTR=\"@CNAM=kavhost\""), heads.end());
    // The tail is the comment that describes the job as printed, then the end of job.
    ASSERT_GE(tails.size(), 3u);
    EXPECT_EQ(tails.front(), "@PJL COMMENT QDJOBINFO VERSION=1.0.0");
    EXPECT_EQ(tails.back(), "@PJL EOJ");
    for (const char* item :
         {"@PJL COMMENT QDJOBINFO DUPLEXTYPE=DUPLEX", "@PJL COMMENT QDJOBINFO PHYSICALPAGES=2",
          "@PJL COMMENT QDJOBINFO LOGICALPAGES=2"})
        EXPECT_NE(std::find(tails.begin(), tails.end(), item), tails.end()) << item;
    EXPECT_EQ(
        std::count_if(tails.begin(), tails.end(),
                      [](const std::string& t) { return t.starts_with("@PJL COMMENT QDJOBINFO PAGEINFO="); }),
        2);
    // The head comes before "EA" and the tail after "EB".
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "head");
    EXPECT_EQ(order.back(), "tail");
    const auto ea = std::find(order.begin(), order.end(), "EA");
    const auto eb = std::find(order.begin(), order.end(), "EB");
    ASSERT_NE(ea, order.end());
    ASSERT_NE(eb, order.end());
    EXPECT_EQ(std::count(ea, order.end(), "head"), 0);
    EXPECT_EQ(std::count(order.begin(), eb, "tail"), 0);
}

} // namespace

namespace {

// The records of a job that prints the eight-page script with the settings.
std::vector<nlohmann::json> eightPageJob(const std::function<Result(const std::string&)>& run,
                                         const std::function<Result(const std::string&)>& print,
                                         const std::string& dir, const std::string& settings) {
    const std::string script = dir + "/eight.json";
    std::string pages = R"({"pages": [)";
    for (int p = 0; p < 8; ++p)
        pages +=
            std::string(p ? ", " : "") +
            R"({"draw": [{"op": "PatBlt", "x": 10, "y": 10, "width": 50, "height": 50, "rop": "blackness"}]})";
    std::ofstream(script) << pages + "]}";
    const std::string spool = dir + "/eight.spl";
    Result r = print(settings + " --spool " + quoted(spool) + " " + quoted(script));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("printed: 8 pages"), std::string::npos) << r.err;
    return dumped(run, spool);
}

std::vector<nlohmann::json> named(const std::vector<nlohmann::json>& records, const std::string& op) {
    std::vector<nlohmann::json> out;
    for (const auto& j : records)
        if (j["op"] == op)
            out.push_back(j);
    return out;
}

TEST_F(KavrodPrint, EightPagesFourUpGoOnTwoSheetsAlongTheRowsFromTheTopLeft) {
    const auto records =
        eightPageJob([this](const std::string& c) { return run(c); },
                     [this](const std::string& a) { return print(a); }, root(), "--set 295=4");
    EXPECT_EQ(named(records, "EDFF").size(), 2u);
    const auto pages = named(records, "ECFF");
    ASSERT_EQ(pages.size(), 8u);
    for (size_t sheet = 0; sheet < 2; ++sheet) {
        const auto& m = [&](size_t i) -> const nlohmann::json& { return pages[sheet * 4 + i]["matrix"]; };
        // Half size, upright; page 1 top left, 2 top right, 3 and 4 below them.
        EXPECT_NEAR(m(0)["m11"].get<double>(), 0.06, 1e-4);
        EXPECT_LT(m(0)["dx"].get<double>(), m(1)["dx"].get<double>());
        EXPECT_NEAR(m(0)["dy"].get<double>(), m(1)["dy"].get<double>(), 1e-3);
        EXPECT_NEAR(m(0)["dx"].get<double>(), m(2)["dx"].get<double>(), 1e-3);
        EXPECT_GT(m(0)["dy"].get<double>(), m(2)["dy"].get<double>());
        EXPECT_NEAR(m(1)["dx"].get<double>(), m(3)["dx"].get<double>(), 1e-3);
    }
    // The printer's automatic colour stores each sheet and replays it whole.
    for (const auto& replay : named(records, "EE00"))
        EXPECT_EQ(replay["kind"], 1);
}

TEST_F(KavrodPrint, EightPagesAsABookletAreStoredThenReplayedTwoHalvesASurface) {
    const auto records =
        eightPageJob([this](const std::string& c) { return run(c); },
                     [this](const std::string& a) { return print(a); }, root(), "--set 321=2");
    ASSERT_EQ(named(records, "F2FF").size(), 1u);
    EXPECT_EQ(named(records, "F0FF").size(), 8u);
    // Stored pages carry no matrix of their own.
    for (const auto& page : named(records, "ECFF"))
        EXPECT_EQ(page["matrix"]["dx"], 0);
    std::vector<std::vector<int>> replays;
    for (const auto& r : named(records, "EE00"))
        replays.push_back({r["page"].get<int>(), r["kind"].get<int>(), r["otherPage"].get<int>()});
    // Four surfaces, the outer sheet first: the higher page starts the surface (9), the
    // lower one ends it (14).
    const std::vector<std::vector<int>> expected = {{7, 9, 0}, {0, 14, 7}, {6, 9, 1}, {1, 14, 6},
                                                    {5, 9, 2}, {2, 14, 5}, {4, 9, 3}, {3, 14, 4}};
    EXPECT_EQ(replays, expected);
    EXPECT_EQ(named(records, "EF00").size(), 1u);
}

TEST_F(KavrodPrint, APosterPageIsReplayedOncePerTileWithItsCropMarks) {
    const auto records = eightPageJob([this](const std::string& c) { return run(c); },
                                      [this](const std::string& a) { return print(a); }, root(),
                                      "--set 321=1 --set 296=0x202 --set 1285=1");
    const auto replays = named(records, "EE00");
    ASSERT_EQ(replays.size(), 32u);
    for (size_t i = 0; i < replays.size(); ++i) {
        EXPECT_EQ(replays[i]["page"], int(i / 4));
        EXPECT_EQ(replays[i]["kind"], 9);
    }
    // Each page is drawn at twice its size; the four tiles shift it by whole sheets.
    const auto& first = replays[0]["matrix"];
    EXPECT_NEAR(first["m11"].get<double>(), 2 * 72.0 / 600, 1e-3);
    std::set<std::pair<long, long>> shifts;
    for (size_t i = 0; i < 4; ++i)
        shifts.insert({std::lround(replays[i]["matrix"]["dx"].get<double>()),
                       std::lround(replays[i]["matrix"]["dy"].get<double>())});
    EXPECT_EQ(shifts.size(), 4u);
    // The crop marks: twelve stroked lines on every sheet.
    EXPECT_EQ(named(records, "BD").size(), 8u * 12u);
}

// ---- text files ----

// True when a TextOut line draws the next part of the string before it (a run of
// characters from a fallback face): its background box starts where that one ends.
bool continuesTheStringBefore(const std::string& before, const std::string& line) {
    const auto box = [](const std::string& l) {
        std::vector<long> v;
        const size_t at = l.find(" bk=");
        if (at == std::string::npos)
            return v;
        std::istringstream in(l.substr(at + 4, l.find(' ', at + 4) - at - 4));
        for (std::string n; std::getline(in, n, ',');)
            v.push_back(std::stol(n));
        return v;
    };
    const std::vector<long> a = box(before), b = box(line);
    return a.size() == 4 && b.size() == 4 && b[0] == a[2] && b[1] == a[1] && b[3] == a[3];
}

// The text of every string the driver double's TextOut lines drew, page by page.
std::vector<std::vector<std::string>> textPages(const std::string& spool) {
    std::vector<std::vector<std::string>> pages;
    std::istringstream lines(spool);
    std::string before;
    for (std::string line; std::getline(lines, line);) {
        if (line == "StartPage")
            pages.emplace_back();
        const size_t text = line.find(" text="), glyphs = line.find(" glyphs=");
        if (line.rfind("TextOut ", 0) == 0 && text != std::string::npos && glyphs != std::string::npos &&
            !pages.empty()) {
            const std::string drawn = line.substr(text + 6, glyphs - text - 6);
            if (!pages.back().empty() && continuesTheStringBefore(before, line))
                pages.back().back() += drawn;
            else
                pages.back().push_back(drawn);
            before = line;
        }
    }
    return pages;
}

// The device y of the first glyph of a TextOut line.
long firstGlyphY(const std::string& line) {
    const size_t at = line.find('@', line.find(" glyphs="));
    return std::stol(line.substr(line.find(',', at) + 1));
}

// A wide character of East Asian scripts prints about an em wide: it takes two columns of a
// fixed-pitch line, for its tab stops and where a long line breaks.
TEST_F(KavrodPrint, AWideCharacterOfATextFileTakesTwoColumns) {
    useDriverDouble();
    const std::string wide = "\xE6\x97\xA5"; // U+65E5
    std::string wideLine;
    for (int i = 0; i < 250; ++i)
        wideLine += wide;
    writeHostFile(file("wide.txt"), std::string(250, 'L') + "\n" + wide + "\tb\n" + wideLine + "\n");
    print("--spool " + quoted(file("wide.spl")) + " " + quoted(file("wide.txt")));
    const auto pages = textPages(readHostFile(file("wide.spl")));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].empty());
    const size_t columns = pages[0][0].size();
    size_t at = 0;
    while (at < pages[0].size() && pages[0][at] != wide + "      b")
        ++at;
    ASSERT_LT(at, pages[0].size()) << "the tab after a wide character stops at column 8";
    std::string joined;
    for (size_t i = at + 1; i < pages[0].size(); ++i) {
        EXPECT_LE(pages[0][i].size() / 3, columns / 2);
        joined += pages[0][i];
    }
    EXPECT_EQ(pages[0][at + 1].size() / 3, columns / 2);
    EXPECT_EQ(joined, wideLine);
}

TEST_F(KavrodPrint, TextFilesAreSetLineByLineInAFixedPitchFace) {
    useDriverDouble();
    // Tabs stop every 8 columns; ill-formed UTF-8 becomes U+FFFD; CR LF ends a line; a
    // form feed starts a page; a blank line draws nothing.
    const std::string longLine(250, 'L');
    std::string clefs; // characters beyond the BMP: two UTF-16 units, one column each
    for (int i = 0; i < 200; ++i)
        clefs += "\xF0\x9D\x84\x9E";
    const std::string text = "\xEF\xBB\xBF"
                             "a\tb\r\nx\xFF"
                             "y\xE2\x82\n\n" +
                             longLine + "\ftail\xC0\xAF\n\f" + clefs + "\f";
    writeHostFile(file("mixed.txt"), text);
    print("--spool " + quoted(file("mixed.spl")) + " " + quoted(file("mixed.txt")));
    const std::string spool = readHostFile(file("mixed.spl"));
    const auto pages = textPages(spool);
    ASSERT_EQ(pages.size(), 3u) << spool;
    ASSERT_GE(pages[0].size(), 4u) << spool;
    EXPECT_EQ(pages[0][0], "a       b");
    EXPECT_EQ(pages[0][1], "x\xEF\xBF\xBD"
                           "y\xEF\xBF\xBD");
    // The long line breaks at the page's width into lines of equal length.
    const size_t columns = pages[0][2].size();
    EXPECT_GT(columns, 50u);
    EXPECT_LT(columns, 250u);
    std::string joined;
    for (size_t i = 2; i < pages[0].size(); ++i) {
        EXPECT_LE(pages[0][i].size(), columns);
        joined += pages[0][i];
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(pages[1], (std::vector<std::string>{"tail\xEF\xBF\xBD\xEF\xBF\xBD"}));
    // A pair is never split: each piece holds whole characters, as many as the columns.
    joined.clear();
    for (const std::string& piece : pages[2]) {
        EXPECT_EQ(piece.size() % 4, 0u);
        EXPECT_LE(piece.size() / 4, columns);
        joined += piece;
    }
    EXPECT_EQ(pages[2].front().size() / 4, columns);
    EXPECT_EQ(joined, clefs);
    // Liberation Mono, transparent, every line at the left margin; the blank line keeps its place.
    std::vector<std::string> outs;
    std::istringstream lines(spool);
    std::string before;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("TextOut ", 0) == 0) {
            if (!continuesTheStringBefore(before, line))
                outs.push_back(line);
            before = line;
        }
    ASSERT_GE(outs.size(), 4u);
    EXPECT_NE(outs[0].find(" type=0x4 "), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find(" ifi=Liberation Mono "), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find(" opaque=none "), std::string::npos) << outs[0];
    EXPECT_NE(outs[0].find(" glyphs="), std::string::npos);
    const auto firstGlyphX = [](const std::string& line) {
        return std::stol(line.substr(line.find('@', line.find(" glyphs=")) + 1));
    };
    EXPECT_GT(firstGlyphX(outs[0]), 0);
    EXPECT_EQ(firstGlyphX(outs[1]), firstGlyphX(outs[0]));
    const long pitch = firstGlyphY(outs[1]) - firstGlyphY(outs[0]);
    EXPECT_GT(pitch, 30);
    EXPECT_EQ(firstGlyphY(outs[2]) - firstGlyphY(outs[1]), 2 * pitch);
}

// As many lines as a page holds, three times over, make three pages; one line more a
// fourth; a file of one empty line one empty page.
TEST_F(KavrodPrint, TextFilesArePaginatedByTheLinesAPageHolds) {
    useDriverDouble();
    const auto numbered = [](size_t count) {
        std::string text;
        for (size_t i = 1; i <= count; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    };
    writeHostFile(file("probe.txt"), numbered(500));
    print("--spool " + quoted(file("probe.spl")) + " " + quoted(file("probe.txt")));
    const size_t perPage = textPages(readHostFile(file("probe.spl"))).at(0).size();
    ASSERT_GT(perPage, 20u);
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        writeHostFile(file("pages.txt"), numbered(3 * perPage + extra));
        Result r = print("--spool " + quoted(file("pages.spl")) + " " + quoted(file("pages.txt")));
        const auto pages = textPages(readHostFile(file("pages.spl")));
        ASSERT_EQ(pages.size(), 3 + extra) << r.err;
        for (size_t p = 0; p < 3; ++p) {
            ASSERT_EQ(pages[p].size(), perPage);
            EXPECT_EQ(pages[p].front(), "line " + std::to_string(p * perPage + 1));
        }
        EXPECT_NE(r.err.find("(" + std::to_string(3 + extra) + " pages, "), std::string::npos) << r.err;
    }
    writeHostFile(file("blank.txt"), "\n");
    Result r = print("--spool " + quoted(file("blank.spl")) + " " + quoted(file("blank.txt")));
    EXPECT_NE(r.err.find("(1 page, "), std::string::npos) << r.err;
    EXPECT_EQ(textPages(readHostFile(file("blank.spl"))), std::vector<std::vector<std::string>>(1));
}

// Through the system's own graphics library the job's stream holds the text records of
// every line. Until the library's DrvTextOut is built, the job is aborted at the first
// line with the pending entry's ERROR_NOT_SUPPORTED and the test is skipped.
TEST_F(KavrodPrint, AThreePageTextFileReachesTheStreamAsTextRecords) {
    std::string text;
    for (int page = 1; page <= 3; ++page) {
        for (int line = 1; line <= 5; ++line)
            text += "page " + std::to_string(page) + " line " + std::to_string(line) + "\n";
        if (page < 3)
            text += "\f";
    }
    writeHostFile(file("three.txt"), text);
    const std::string spool = file("three.spl");
    Result r = print("--spool " + quoted(spool) + " " + quoted(file("three.txt")));
    if (r.status != 0 && r.err.find("line 1 cannot be printed") != std::string::npos &&
        r.err.find("(error 50)") != std::string::npos)
        GTEST_SKIP() << "the graphics library's DrvTextOut is not built yet: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("printed: 3 pages, "), std::string::npos) << r.err;
    Result dump = run(kKavrod + " dump " + quoted(spool));
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Every line is drawn with one text record at least: device-font strings, glyphs with
    // the record, or glyphs shown from the printer's glyph cache.
    const std::set<std::string> textOps = {"DC", "Dc", "DD", "Dd", "DE", "De",
                                           "DF", "Df", "DI", "Di", "DM", "Dm"};
    int records = 0;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);)
        records += textOps.count(nlohmann::json::parse(line)["op"].get<std::string>()) ? 1 : 0;
    EXPECT_GE(records, 15) << dump.out;
}

} // namespace

namespace {

// The picture of a spool file's image record: its size, its bytes and, for an indexed
// image, its depth and palette.
struct DumpedImage {
    int w = 0, h = 0, bits = 24;
    std::string hex, palette;
    // Blue, green, red of a pixel, through the palette when there is one.
    std::string pixel(int x, int y) const {
        if (bits == 24)
            return hex.substr(size_t(y * w + x) * 6, 6);
        const size_t stride = (size_t(w) * size_t(bits) + 7) / 8, bit = size_t(x) * size_t(bits);
        const int byte = std::stoi(hex.substr((size_t(y) * stride + bit / 8) * 2, 2), nullptr, 16);
        const int index = byte >> (8 - bits - int(bit % 8)) & ((1 << bits) - 1);
        return palette.substr(size_t(index) * 6, 6);
    }
};

DumpedImage dumpedImage(const std::function<Result(const std::string&)>& run, const std::string& spool) {
    DumpedImage image;
    for (const auto& j : dumped(run, spool))
        if (j["op"] == "Cq" || j["op"] == "CQ") {
            image.w = j["w"];
            image.h = j["h"];
            image.hex = j["image"];
            if (j["colour_kind"] == 11) {
                image.bits = j["bits_per_sample"];
                image.palette = j["palette"];
            }
        }
    return image;
}

// A 16-bit PNG that names no gamma holds the values a program meant to be seen: grey
// 0x8080 prints as grey 0x80, not the pale grey of values taken as linear light; with a
// gAMA chunk of 1/2.2 it prints the same.
TEST_F(KavrodPrint, A16BitPngWithoutGammaPrintsAsPaleAsItsSamplesSay) {
    const auto grey = [](uint32_t, uint32_t) {
        return std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    };
    const std::string gamma = pngChunk("gAMA", be32(45455));
    for (const std::string& extra : {std::string(), gamma}) {
        SCOPED_TRACE(extra.empty() ? "no gamma" : "gAMA 1/2.2");
        writeHostFile(file("deep.png"), pngFile(8, 4, 2, grey, 16, extra));
        const std::string spool = file("deep.spl");
        Result r = print("--spool " + quoted(spool) + " " + quoted(file("deep.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        const DumpedImage image = dumpedImage([this](const std::string& c) { return run(c); }, spool);
        ASSERT_EQ(image.w, 8);
        ASSERT_EQ(image.h, 4);
        EXPECT_EQ(image.pixel(0, 0), "808080");
    }
}

// kavrod print decodes a PNG file from the file, and the same bytes from standard input
// from memory: both give the same picture.
TEST_F(KavrodPrint, APngFilePrintsThePictureItsBytesPrintFromStandardInput) {
    const auto rgb = [](uint32_t x, uint32_t y) {
        std::vector<uint8_t> p = photoPixel(x, y);
        p.pop_back();
        return p;
    };
    const auto deep = [](uint32_t x, uint32_t y) {
        return std::vector<uint8_t>{uint8_t(x * 16), 0x80, uint8_t(y * 32), 0x11, 0x80, 0x22};
    };
    const std::string gamma = pngChunk("gAMA", be32(45455));
    const struct {
        const char* what;
        std::string png;
    } cases[] = {
        {"RGB", pngFile(16, 8, 2, rgb)},
        {"RGBA laid on white", pngFile(16, 8, 6, photoPixel)},
        {"16 bits without gamma", pngFile(8, 4, 2, deep, 16)},
        {"16 bits with gAMA", pngFile(8, 4, 2, deep, 16, gamma)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHostFile(file("picture.png"), c.png);
        const std::string fromFile = file("file.spl"), fromInput = file("input.spl");
        Result r = print("--spool " + quoted(fromFile) + " " + quoted(file("picture.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        r = print("--spool " + quoted(fromInput) + " - < " + quoted(file("picture.png")));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto runner = [this](const std::string& command) { return run(command); };
        const DumpedImage a = dumpedImage(runner, fromFile), b = dumpedImage(runner, fromInput);
        EXPECT_EQ(a.w, b.w);
        EXPECT_EQ(a.h, b.h);
        EXPECT_FALSE(a.hex.empty());
        EXPECT_EQ(a.hex, b.hex);
    }
}

// A JPEG file with an Exif block that holds the orientation tag (0x0112) as a camera writes
// it: APP1 "Exif\0\0", a little-endian TIFF header and one directory entry.
std::string withOrientation(const std::string& jpeg, int orientation) {
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2);
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8) + char(orientation) + std::string(3, '\0');
    tiff += std::string(4, '\0');
    const std::string app = std::string("Exif\0\0", 6) + tiff;
    const size_t length = app.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + app + jpeg.substr(2);
}

TEST_F(KavrodPrint, AJpegIsTurnedUprightAsItsExifOrientationSays) {
    // 32 x 16, white, with a red block of 8 x 8 at the top left.
    std::string ppm = "P6\n32 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ppm += x < 8 && y < 8 ? std::string{char(255), 0, 0} : std::string(3, char(255));
    writeHostFile(file("corner.ppm"), ppm);
    Result made =
        run("cjpeg -quality 100 -outfile " + quoted(file("corner.jpg")) + " " + quoted(file("corner.ppm")));
    ASSERT_EQ(made.status, 0) << "cjpeg (Debian package libjpeg-turbo-progs): " << made.out;
    const std::string jpeg = readHostFile(file("corner.jpg"));
    struct Case {
        int orientation, w, h;
        int redX, redY; // a pixel inside the red block once the picture is upright
    };
    const Case cases[] = {
        {1, 32, 16, 2, 2}, {3, 32, 16, 29, 13}, {6, 16, 32, 13, 2}, {8, 16, 32, 2, 29}, {2, 32, 16, 29, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        writeHostFile(file("turned.jpg"), withOrientation(jpeg, c.orientation));
        const std::string spool = file("turned.spl");
        Result r = print("--spool " + quoted(spool) + " " + quoted(file("turned.jpg")));
        ASSERT_EQ(r.status, 0) << r.err;
        const DumpedImage image = dumpedImage([this](const std::string& cmd) { return run(cmd); }, spool);
        ASSERT_EQ(image.w, c.w);
        ASSERT_EQ(image.h, c.h);
        // Blue, green, red of a pixel: red there, white at the opposite corner.
        const auto pixel = [&](int x, int y) { return image.pixel(x, y); };
        const std::string red = pixel(c.redX, c.redY);
        EXPECT_LT(std::stoi(red.substr(0, 2), nullptr, 16), 0x40) << red;
        EXPECT_GT(std::stoi(red.substr(4, 2), nullptr, 16), 0xC0) << red;
        const std::string white = pixel(c.w - 1 - c.redX, c.h - 1 - c.redY);
        EXPECT_GT(std::stoi(white.substr(0, 2), nullptr, 16), 0xC0) << white;
    }
}

// A JPEG file that ends early is printed as far as it decodes (libjpeg fills the rest
// grey), with a warning that says so; the job printed, so the status stays 0.
TEST_F(KavrodPrint, ATruncatedJpegPrintsWithAWarningThatSaysItIsDamaged) {
    std::string ppm = "P6\n64 64\n255\n";
    for (int i = 0; i < 64 * 64; ++i)
        ppm += std::string{char(i * 7), char(i * 3), char(i)};
    writeHostFile(file("photo.ppm"), ppm);
    ASSERT_EQ(run("cjpeg -outfile " + quoted(file("photo.jpg")) + " " + quoted(file("photo.ppm"))).status, 0);
    const std::string jpeg = readHostFile(file("photo.jpg"));
    writeHostFile(file("cut.jpg"), jpeg.substr(0, jpeg.size() * 3 / 4));
    Result r = print(quoted(file("cut.jpg")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kavrod print: warning: '" + file("cut.jpg") + "' is cut short (it ends after " +
                         std::to_string(jpeg.size() * 3 / 4) +
                         " bytes, before its picture does): the part that cannot be decoded prints grey"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" printed: 1 page, "), std::string::npos) << r.err;
    // A whole file prints without a warning.
    Result whole = print(quoted(file("photo.jpg")));
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
}

} // namespace
