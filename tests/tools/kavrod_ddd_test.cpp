// kavrod ddd FILE: a device description shown as JSON, read without an installed
// machine (resource libraries beside the file) or with the settings of a machine root.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// These tests make their own input, run the command on it and check the JSON it prints. Model
// source text goes through dddc and string tables through vrzc into folders under root(), and the
// fixture's ddd() then runs kavrod ddd on the compiled file with a private temporary folder. The
// first two tests read models without a machine, the third reads through --root with the machine's
// settings, and the last feeds damaged or missing files. A model and its resource library have to
// share a folder for the library's strings to show.
const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kDddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";
const std::string kVrzc = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc";

using Result = kavtest::ToolResult;
using kavtest::quoted;

// Runs a command; standard output and standard error apart.
Result run(const std::string& command, const fs::path& errFile) {
    return kavtest::runTool(command, errFile.string());
}

// Paper ids 9 and 1 differ from their positions, so a listing that mixed up index and id would
// show. Texts with "lib" and "id" name a string of the library in item 35, and their "text" stands
// in when that library is absent. Records marked "base" are listed as belonging to the base file.
const char* kModel = R"json({
  "header": {"title": "Quote \" and \\ back", "version": "Ver:3.04.0567", "formatVersion": "0x1600",
             "model": "KAV Tool", "base": "TOOLBASE.DDD"},
  "printerInfo": {"2": -7, "4": 99, "19": "kavrodhm.dll", "27": [1, 2], "28": ["A", ""],
                  "31": {"text": "Fallback title", "lib": 1, "id": 10}, "35": ["toolres.dll"], "39": [5]},
  "records": {
    "sizeData": [{"id": 1, "file": "base", "lower": [1, 2], "upper": [3, 4]}],
    "paper": [{"id": 9, "name": "A4", "sizeId": 1, "imageableId": 1, "marginId": 1},
              {"id": 1, "file": "base", "name": {"text": "Letter fallback", "lib": 1, "id": 11},
               "sizeId": 1, "imageableId": 1, "marginId": 1}],
    "documentOption": [{"id": 8, "name": "Paper Size",
                        "items": [{"name": "A4", "value": {"type": 2, "value": 9}}]}],
    "font": [{"id": 3, "name": ""}],
    "vjcl": [{"id": 1, "command": "@PJL"}]
  }
})json";

class KavrodDdd : public kavtest::MachineTest {
protected:
    fs::path dir() const { return fs::path(root()); }
    Result ddd(const std::string& args) {
        // A temporary folder of its own shows what the command leaves behind.
        const fs::path tmp = dir() / "tmp";
        fs::create_directories(tmp);
        // The assignment before the command sets TMPDIR for this one run only. The arguments go
        // into the shell line as they are, so callers quote their paths.
        return run("TMPDIR=" + quoted(tmp.string()) + " " + kKavrod + " ddd " + args, dir() / "stderr.txt");
    }
    // Compiles the model source into folder; the model file's host path.
    fs::path compile(const fs::path& folder, const std::string& source,
                     const std::string& name = "TOOL.DDD") {
        fs::create_directories(folder);
        writeHostFile((folder / (name + ".json")).string(), source);
        Result r = run(kDddc + " -o " + quoted((folder / name).string()) + " " +
                           quoted((folder / (name + ".json")).string()),
                       dir() / "dddc.txt");
        // EXPECT, because gtest's ASSERT macros need a function returning void. After a failed
        // compile the test therefore goes on with the returned path.
        EXPECT_EQ(r.status, 0) << r.err;
        return folder / name;
    }
    // Each line of strings is a number and its text; the number is the "id" by which a model
    // refers to it.
    void library(const fs::path& folder, const std::string& name, const std::string& strings) {
        writeHostFile((folder / (name + ".txt")).string(), strings);
        Result r = run(kVrzc + " -o " + quoted((folder / name).string()) + " " +
                           quoted((folder / (name + ".txt")).string()),
                       dir() / "vrzc.txt");
        EXPECT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(KavrodDdd, ShowsHeaderItemsAndCategoriesOfThePair) {
    const fs::path folder = dir() / "models";
    const fs::path model = compile(folder, kModel);
    library(folder, "toolres.dll", "10 Title from the library\n11 Letter from the library\n");

    Result r = ddd(quoted(model.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json out = json::parse(r.out);

    // The version loses its prefix and leading zeros: "Ver:3.04.0567" gives 3, 4 and 567. The
    // format is shown in decimal: 0x1600 is 4096 + 1536 = 5632.
    EXPECT_EQ(out["header"], json::parse(R"({"title": "Quote \" and \\ back",
        "version": {"major": 3, "minor": 4, "build": 567}, "format": 5632, "model": "KAV Tool",
        "base": "TOOLBASE.DDD"})"));

    // On a const json, operator[] requires the key to exist, so absent items are tested with
    // contains().
    const json& items = out["printerInfo"];
    EXPECT_EQ(items["2"], -7);
    EXPECT_EQ(items["4"], 99);
    EXPECT_EQ(items["19"], "kavrodhm.dll");
    EXPECT_EQ(items["27"], json::parse("[1, 2]"));
    EXPECT_EQ(items["28"], json::parse(R"(["A", ""])"));
    // The model does not set item 3, yet it is listed as an empty array, unlike an unset single
    // string.
    EXPECT_EQ(items["3"], json::array());
    EXPECT_EQ(items["39"], json::parse("[5]"));
    // Strings of a resource library beside the file.
    EXPECT_EQ(items["31"], "Title from the library");
    // A single string of length 0 is absent.
    EXPECT_FALSE(items.contains("13"));
    EXPECT_TRUE(items.contains("0"));

    const json& categories = out["categories"];
    // Categories without records count too: the model fills only six of the 21, and the others are
    // there as empty arrays.
    ASSERT_EQ(categories.size(), 21u);
    // The index counts from 1 within the category while the id comes from the source, so paper 9
    // has index 1 and paper 1 has index 2.
    EXPECT_EQ(categories["10"], json::parse(R"([
        {"index": 1, "id": 9, "file": "model", "name": "A4"},
        {"index": 2, "id": 1, "file": "base", "name": "Letter from the library"}])"));
    EXPECT_EQ(categories["17"], json::parse(R"([{"index": 1, "id": 1, "file": "base"}])"));
    EXPECT_EQ(categories["4"],
              json::parse(R"([{"index": 1, "id": 8, "file": "model", "name": "Paper Size"}])"));
    // The option's only item has no id in the source and is listed with id 1.
    EXPECT_EQ(categories["14"], json::parse(R"([{"index": 1, "id": 1, "file": "model", "name": "A4"}])"));
    EXPECT_EQ(categories["15"], json::parse(R"([{"index": 1, "id": 1, "file": "model"}])"));
    // A name of length 0 is left out.
    EXPECT_EQ(categories["11"], json::parse(R"([{"index": 1, "id": 3, "file": "model"}])"));
    EXPECT_EQ(categories["23"], json::array());

    // The temporary machine is gone; the folder it linked to is untouched.
    EXPECT_TRUE(fs::is_empty(dir() / "tmp"));
    EXPECT_TRUE(fs::is_regular_file(model));
    EXPECT_TRUE(fs::is_regular_file(folder / "toolres.dll"));
}

TEST_F(KavrodDdd, ItemThirtyNineBelongsToNewerFormatsOnly) {
    std::string source = kModel;
    // find() has to hit, since replace() throws on npos. The source still sets item 39, so its
    // absence below comes from the lower format alone.
    source.replace(source.find("0x1600"), 6, "0x1000");
    const fs::path model = compile(dir() / "old", source);
    Result r = ddd(quoted(model.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = json::parse(r.out);
    EXPECT_EQ(out["header"]["format"], 0x1000);
    EXPECT_FALSE(out["printerInfo"].contains("39"));
    EXPECT_TRUE(out["printerInfo"].contains("36"));
    // Without its resource library the fallback text stands.
    EXPECT_EQ(out["printerInfo"]["31"], "Fallback title");
}

TEST_F(KavrodDdd, WithARootTheMachineSettingsCount) {
    // Matches the model's "codePage" of 932, so that the two Japanese characters of the title come
    // back as UTF-8 below.
    setDword(u"AnsiCodePage", 932);
    const fs::path drivers = host(KAVPLAT_DRIVER_DIRECTORY);
    const fs::path model = compile(drivers, R"json({"codePage": 932,
      "header": {"title": "\u65e5\u672c", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {"31": {"text": "fallback", "lib": 1, "id": 7}, "35": ["machres.dll"]}})json");
    library(drivers, "machres.dll", "7 From the machine\n");

    Result r = ddd("--root " + quoted(root()) + " " + quoted(model.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const json out = json::parse(r.out);
    EXPECT_EQ(out["header"]["title"], "\xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(out["printerInfo"]["31"], "From the machine");

    // Windows paths of the machine are taken as they are.
    Result byWindowsPath =
        ddd("--root " + quoted(root()) + " " + quoted(kavtest::utf8(KAVPLAT_DRIVER_DIRECTORY) + "TOOL.DDD"));
    ASSERT_EQ(byWindowsPath.status, 0) << byWindowsPath.err;
    EXPECT_EQ(byWindowsPath.out, r.out);

    // A file outside the machine root cannot be read through it.
    const fs::path outside = compile(dir() / "outside", kModel);
    Result refused = ddd("--root " + quoted(root()) + " " + quoted(outside.string()));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("outside the machine root"), std::string::npos) << refused.err;
}

TEST_F(KavrodDdd, FilesThatCannotBeReadFailWithOneLine) {
    const fs::path folder = dir() / "bad";
    const fs::path model = compile(folder, kModel);
    fs::create_directories(folder);
    const std::string bytes = readHostFile(model.string());
    writeHostFile((folder / "CUT.DDD").string(), bytes.substr(0, bytes.size() / 2));
    writeHostFile((folder / "HEADER.DDD").string(), bytes.substr(0, 100));
    // The sample model cut at its end, where lie records whose fields the listing does
    // not show: every record is still read whole.
    const std::string sample = readHostFile(KAV_DRIVER_FILES_DIR "/KAVC3520.DDD");
    // With the base model beside them, the two cut samples fail for their lost bytes and not for a
    // missing base.
    fs::copy_file(KAV_DRIVER_FILES_DIR "/KAVBASE.DDD", folder / "KAVBASE.DDD");
    writeHostFile((folder / "END.DDD").string(), sample.substr(0, sample.size() - 1));
    writeHostFile((folder / "TAIL.DDD").string(), sample.substr(0, sample.size() - 75));
    // An intact copy of the compiled model; it fails only because the base its header names is
    // removed next.
    fs::copy_file(model, folder / "NOBASE.DDD");
    fs::remove(folder / "TOOLBASE.DDD");

    for (const char* name : {"MISSING.DDD", "CUT.DDD", "HEADER.DDD", "END.DDD", "TAIL.DDD", "NOBASE.DDD"}) {
        SCOPED_TRACE(name);
        Result r = ddd(quoted((folder / name).string()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Has to come before the newline check: for an empty string both find() and size() - 1
        // give npos, and that check would pass.
        ASSERT_FALSE(r.err.empty());
        // The first newline is also the last character, so the message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("kavrod ddd: ", 0), 0u) << r.err;
    }
    // The temporary folder is cleared after failed runs as well.
    EXPECT_TRUE(fs::is_empty(dir() / "tmp"));
    // A call without a file exits with 2, apart from the 1 of a file that cannot be read.
    EXPECT_EQ(ddd("").status, 2);
}

} // namespace
