// kavrod print with text its face lacks: Chinese and Japanese characters in a Latin
// TrueType face print from the fallback face that kavrod install puts into the Fonts
// folder, and characters no face has are counted on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kJapanese = "日本語のテキスト";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodCjkText : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(fs::exists(file("C/Windows/Fonts/wqy-microhei.ttc")))
            << "kavrod install copies the fallback face from fonts-wqy-microhei (scripts/setup installs it)";
    }
    // Prints one page with the text in DejaVu Sans at an em of 60 pixels.
    Result printText(const std::string& name, const std::string& text, const std::string& args) {
        writeHostFile(file(name),
                      R"({"pages": [{"draw": [{"op": "Font", "face": "DejaVu Sans", "height": -60},
            {"op": "Text", "x": 100, "y": 100, "text": ")" +
                          text + R"("}]}]})");
        return run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args + " " +
                   quoted(file(name)));
    }
    // The glyph definitions of the printer's bytes, in any record that carries them (with
    // a text record, or registered in the printer's glyph memory): kind and size each.
    std::multiset<std::pair<std::string, int>> glyphDefinitions(const std::string& output) {
        Result dump = run(kKavrod + " dump " + quoted(output));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::multiset<std::pair<std::string, int>> out;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j.contains("glyphs") && j["glyphs"].is_array())
                for (const auto& g : j["glyphs"])
                    out.emplace(g["kind"].get<std::string>(), g["size"].get<int>());
        }
        return out;
    }
};

// Without a fallback face each of the eight characters would print as DejaVu Sans's
// missing glyph, one shape over and over; with it they are eight shapes of their own.
TEST_F(KavrodCjkText, JapaneseTextInALatinFacePrintsAsItsOwnGlyphs) {
    Result r = printText("japanese.json", kJapanese, "--output " + quoted(file("japanese.kelpo")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("in no face"), std::string::npos) << r.err;
    const auto japanese = glyphDefinitions(file("japanese.kelpo"));

    Result boxes = printText("boxes.json", "\\ue000\\ue000\\ue000\\ue000\\ue000\\ue000\\ue000\\ue000",
                             "--output " + quoted(file("boxes.kelpo")));
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    const auto missing = glyphDefinitions(file("boxes.kelpo"));
    ASSERT_FALSE(missing.empty());
    const std::set<std::pair<std::string, int>> boxShapes(missing.begin(), missing.end());

    std::set<std::pair<std::string, int>> shapes;
    long bytes = 0, boxBytes = 0;
    for (const auto& g : japanese) {
        shapes.insert(g);
        bytes += g.second;
    }
    for (const auto& g : missing)
        boxBytes += g.second;
    EXPECT_GE(japanese.size(), 8u);
    EXPECT_GE(shapes.size(), 4u); // glyphs of their own sizes, not one box again and again
    EXPECT_GT(bytes, 2 * boxBytes);
    size_t notBoxes = 0;
    for (const auto& g : japanese)
        notBoxes += boxShapes.count(g) == 0 ? 1 : 0;
    EXPECT_GE(notBoxes, 6u);
}

// Through the graphics-library double, the fallback part reaches DrvTextOut in the
// WenQuanYi face's own FONTOBJ.
TEST_F(KavrodCjkText, TheFallbackPartReachesTheLibraryInItsOwnFace) {
    fs::copy_file(KAV_DRIVER_DOUBLE, file("C/Windows/System32/spool/drivers/x64/3/kavrodhk.dll"),
                  fs::copy_options::overwrite_existing);
    printText("mixed.json", "Text " + kJapanese, "--spool " + quoted(file("mixed.spl")));
    const std::string spool = readHostFile(file("mixed.spl"));
    EXPECT_NE(spool.find(" text=Text  glyphs="), std::string::npos) << spool;
    const size_t part = spool.find(" text=" + kJapanese + " glyphs=");
    ASSERT_NE(part, std::string::npos) << spool;
    const std::string line = spool.substr(part, spool.find('\n', part) - part);
    EXPECT_NE(line.find(" ifi=WenQuanYi Micro Hei "), std::string::npos) << line;
    EXPECT_NE(line.find(" def0=same "), std::string::npos) << line;
}

// Characters no face of the Fonts folder has are counted for the job (a surrogate pair
// as one), and said in one line besides the job's own; a job without any says nothing.
TEST_F(KavrodCjkText, CharactersNoFaceHasAreCountedOnStandardError) {
    struct Case {
        const char* what;
        std::string text;
        std::string words; // empty: no line
    };
    const Case cases[] = {
        {"a private-use character", "a\\ue000b",
         "kavrod print: 1 character of the job in no face of the Fonts folder, printed as missing glyphs"},
        {"two, one of them beyond the Basic Multilingual Plane", "\\ue000 \\ud83d\\ude00 " + kJapanese,
         "kavrod print: 2 characters of the job in no face of the Fonts folder"},
        {"none", "plain " + kJapanese, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = file("out" + std::to_string(++n) + ".kelpo");
        Result r = printText("case" + std::to_string(n) + ".json", c.text, "--output " + quoted(out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(" printed: 1 page, "), std::string::npos) << r.err;
        if (c.words.empty())
            EXPECT_EQ(r.err.find("in no face"), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
}

// A text file, set in a monospaced face, falls back the same way.
TEST_F(KavrodCjkText, ATextFileWithJapaneseNeedsNoMissingGlyph) {
    writeHostFile(file("letter.txt"), "Dear reader,\n" + kJapanese + "\n");
    Result r = run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' --output " +
                   quoted(file("letter.kelpo")) + " " + quoted(file("letter.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("in no face"), std::string::npos) << r.err;
}

} // namespace
