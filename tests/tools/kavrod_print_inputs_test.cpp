// kavrod print: the inputs users bring. Standard input, an input's kind told by its
// bytes before its name, binary files refused as text, and the look of a text job: its
// margins from the paper's edges and the options for face, size, pitches and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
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

// The records of the graphics library that draw text: device-font strings, glyphs with
// the record, or glyphs shown from the printer's glyph cache.
const std::set<std::string> kTextOps = {"DC", "Dc", "DD", "Dd", "DE", "De",
                                        "DF", "Df", "DI", "Di", "DM", "Dm"};

std::string be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG chunk of the type with its data and checksum.
std::string chunk(const std::string& type, const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : type + data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return be32(uint32_t(data.size())) + type + data + be32(~c);
}

const std::string kPngSignature("\x89PNG\r\n\x1A\n", 8);

// The header of a PNG file: its size, bit depth and colour type.
std::string pngHeader(uint32_t w, uint32_t h, int depth = 8, int colourType = 2) {
    return chunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(colourType), 0, 0, 0});
}

// A 2 x 2 RGB PNG file, its rows in one stored deflate block: the signature (8 bytes),
// the header chunk (25), the picture data (37, from byte 33) and the end chunk (12).
std::string smallPng() {
    const std::string raw = std::string("\0\x10\x20\x30\x40\x50\x60\0\x70\x80\x90\xA0\xB0\xC0", 14);
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::string z = std::string("\x78\x01\x01\x0E\x00\xF1\xFF", 7) + raw + be32(b << 16 | a);
    return kPngSignature + pngHeader(2, 2) + chunk("IDAT", z) + chunk("IEND", "");
}

class KavrodPrintInputs : public kavtest::InstalledMachineTest {
protected:
    std::string printCommand(const std::string& args) const {
        return kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args;
    }
    std::vector<nlohmann::json> dumped(const std::string& spool) {
        Result dump = run(kKavrod + " dump " + quoted(spool));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> records;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
            records.push_back(nlohmann::json::parse(line));
        return records;
    }
    // A JPEG file of 8 x 8 grey pixels, made by cjpeg.
    std::string smallJpeg() {
        writeHostFile(file("grey.pgm"), "P5\n8 8\n255\n" + std::string(64, char(128)));
        Result made = run("cjpeg -outfile " + quoted(file("grey.jpg")) + " " + quoted(file("grey.pgm")));
        EXPECT_EQ(made.status, 0) << "cjpeg (Debian package libjpeg-turbo-progs): " << made.out;
        return readHostFile(file("grey.jpg"));
    }
};

// What a job drew, as its spool file's records tell it through the system's library.
struct Drawn {
    int pages = 0, images = 0, texts = 0;
};

Drawn drawnOf(const std::vector<nlohmann::json>& records) {
    Drawn d;
    for (const auto& j : records) {
        const std::string op = j["op"];
        d.pages += op == "F1FF" ? 1 : 0;
        d.images += op == "Cq" || op == "CQ" ? 1 : 0;
        d.texts += kTextOps.count(op) ? 1 : 0;
    }
    return d;
}

TEST_F(KavrodPrintInputs, StandardInputPrintsAsItsBytesSay) {
    const std::string spool = file("stdin.spl");
    Result r = run("printf 'hello\\n' | " + printCommand("--spool " + quoted(spool) + " -"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("job 1 \"standard input\" on printer \"KAV C3520\" printed: 1 page, "),
              std::string::npos)
        << r.err;
    Drawn text = drawnOf(dumped(spool));
    EXPECT_EQ(text.pages, 1);
    EXPECT_EQ(text.images, 0);
    EXPECT_GE(text.texts, 1);

    // A picture and a script come through standard input as they come from files, and
    // standard input goes with other inputs in their order.
    input("photo.bin", smallPng());
    r = run(printCommand("--spool " + quoted(spool) + " - < " + quoted(file("photo.bin"))));
    ASSERT_EQ(r.status, 0) << r.err;
    Drawn image = drawnOf(dumped(spool));
    EXPECT_EQ(image.pages, 1);
    EXPECT_EQ(image.images, 1);
    const std::string script = input("three", R"({"pages": [{}, {}, {}]})");
    r = run(printCommand("--spool " + quoted(spool) + " " + input("one.json", R"({"pages": [{}]})") +
                         " - < " + script));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("printed: 4 pages, "), std::string::npos) << r.err;

    // A PNG cut short is told in the same words from a file as from standard input.
    const std::string png = smallPng();
    const std::string cut = input("cut.png", png.substr(0, png.size() - 20));
    const Result fromFile = run(printCommand(cut));
    const Result fromInput = run(printCommand("- < " + cut));
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_EQ(fromInput.status, 1);
    const std::string words = "it is not a readable PNG image: it is cut short";
    ASSERT_NE(fromInput.err.find(words), std::string::npos) << fromInput.err;
    EXPECT_EQ(fromFile.err.substr(fromFile.err.find(words)), fromInput.err.substr(fromInput.err.find(words)))
        << fromFile.err;
}

TEST_F(KavrodPrintInputs, StandardInputGivenTwiceIsAUsageError) {
    Result r = run("printf 'x\\n' | " + printCommand("- -"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("standard input (-) can be given once"), std::string::npos) << r.err;
}

// The bytes of an image win over the name; a name decides where the bytes tell no image,
// and bytes without a name of their kind are a script when they are one, else a text.
TEST_F(KavrodPrintInputs, AnInputsFirstBytesTellItsKindBeforeItsName) {
    const std::string png = smallPng(), jpeg = smallJpeg();
    struct Case {
        const char* name;
        std::string bytes;
        int pages, images;
        bool texts;
    };
    const Case cases[] = {
        {"photo.txt", png, 1, 1, false},
        {"photo.json", png, 1, 1, false},
        {"photo.jpg", png, 1, 1, false},
        {"photo.png", jpeg, 1, 1, false},
        {"photo", jpeg, 1, 1, false},
        {"script", R"({"pages": [{}, {}]})", 2, 0, false},
        {"script.dat", " \n{\"pages\": [{}, {}, {}]}", 3, 0, false},
        // Text by its name: a script's source printed as it reads.
        {"script.txt", R"({"pages": [{}, {}]})", 1, 0, true},
        // JSON that is no script, and text of any name.
        {"data", R"({"name": "x"})", 1, 0, true},
        {"README", "Read me first.\n", 1, 0, true},
        {"notes.md", "caf\xE9 au lait\n", 1, 0, true}, // Latin-1: a character that prints as U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string spool = file("kind.spl");
        Result r = print("--spool " + quoted(spool) + " " + input(c.name, c.bytes));
        ASSERT_EQ(r.status, 0) << r.err;
        const Drawn d = drawnOf(dumped(spool));
        EXPECT_EQ(d.pages, c.pages);
        EXPECT_EQ(d.images, c.images);
        EXPECT_EQ(d.texts > 0, c.texts);
    }
    // A name of a kind whose bytes tell no other kind is read as that kind, and its fault
    // told as one of it.
    const struct {
        const char* name;
        const char* bytes;
        const char* words;
    } refused[] = {
        {"letter.png", "Dear reader,\n", "it is not a readable PNG image: it does not begin with the PNG"},
        {"letter.jpeg", "Dear reader,\n", "it is not a readable JPEG image: it does not begin with a JPEG"},
        {"letter.json", "Dear reader,\n", "is no drawing script: it is no JSON text"},
        {"broken", "{\"pages\": [{\"draw\": [{\"op\": \"Scribble\"}]}]}",
         "no drawing operation \"Scribble\""},
    };
    for (const auto& c : refused) {
        Result r = print(input(c.name, c.bytes));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("job "), std::string::npos) << c.name << ": " << r.err;
    }
}

TEST_F(KavrodPrintInputs, ABinaryFileGivenAsTextIsRefusedInWords) {
    std::string controls; // bytes of a compressed or executable file: no NUL, many controls
    for (int i = 0; i < 256; ++i)
        controls += char(i == 0 ? 1 : i);
    std::string highBytes; // no character of UTF-8 at all
    for (int i = 0; i < 64; ++i)
        highBytes += char(0x80 + i);
    const struct {
        const char* name;
        std::string bytes;
        const char* words;
    } cases[] = {
        {"program.txt",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "it holds a NUL byte (at byte 7, line 1)"},
        {"archive.txt", controls, "25 of its 256 bytes are control characters that no text holds"},
        {"latin.txt", highBytes, "64 of its 64 bytes are no part of a UTF-8 character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = print(input(c.name, c.bytes));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot print the text file '" + file(c.name) + "': " + c.words),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("is it a binary file?"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("job "), std::string::npos) << r.err;
    }
    // Standard input, which has no name, is refused as none of the kinds.
    Result r = run(printCommand("- < " + input("archive", controls)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot print standard input: it is no text, drawing script or PNG or JPEG image"),
              std::string::npos)
        << r.err;
    // Text with a few controls of its own (escape, backspace) and tabs prints.
    r = print(input("styled.txt", "\x1B[1mbold\x1B[0m and o\bover\tstruck\n"));
    EXPECT_EQ(r.status, 0) << r.err;
}

// ---- inputs refused before anything reaches the printer ----

// The printer keeps printed jobs, so that a job a refused print started would stay listed.
class KavrodPrintRefusals : public KavrodPrintInputs {
protected:
    void SetUp() override {
        KavrodPrintInputs::SetUp();
        Result r = run(kKavrod + " install --root " + quoted(root()) + " --keep-printed-jobs");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string jobs() {
        Result r = run(kKavrod + " jobs --root " + quoted(root()));
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // kavrod print of the inputs, with --output into a file that holds an earlier job, is
    // refused with exactly the message, and nothing reaches the printer: no job is listed
    // and the port and the output file stay as they were.
    void expectRefused(const std::string& inputs, const std::string& message) {
        SCOPED_TRACE(inputs);
        const std::string output = file("earlier.prn"), port = file("ports/KAVPORT1");
        writeHostFile(output, "an earlier job");
        const bool portBefore = fs::exists(port);
        const std::string portBytes = portBefore ? readHostFile(port) : "";
        const std::string jobsBefore = jobs();
        Result r = run(printCommand("--output " + quoted(output) + " " + inputs));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kavrod print: " + message + "\n");
        EXPECT_EQ(jobs(), jobsBefore);
        EXPECT_EQ(readHostFile(output), "an earlier job");
        ASSERT_EQ(fs::exists(port), portBefore);
        if (portBefore) {
            EXPECT_EQ(readHostFile(port), portBytes);
        }
    }
};

// An empty text file or standard input printed a blank sheet, and a script of no page a
// job of 0 pages, both "printed" with status 0. An input with nothing to print refuses
// the command, with the other inputs of it.
TEST_F(KavrodPrintRefusals, AnEmptyInputIsRefusedAndNothingReachesThePrinter) {
    const std::string empty = input("empty.txt", ""), noPage = input("nothing.json", R"({"pages": []})");
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const struct {
        std::string inputs, message;
    } cases[] = {
        {empty, "'" + file("empty.txt") + "' is empty: nothing to print"},
        {"- < /dev/null", "standard input is empty: nothing to print"},
        {input("empty.png", ""), "'" + file("empty.png") + "' is empty: nothing to print"},
        {noPage, "'" + file("nothing.json") + "' is a drawing script of no page: nothing to print"},
        {"- < " + noPage, "standard input is a drawing script of no page: nothing to print"},
        {one + " " + empty, "'" + file("empty.txt") +
                                "' is empty: nothing to print (so none of the 2 inputs was printed: leave it "
                                "out to print the others)"},
    };
    for (const auto& c : cases)
        expectRefused(c.inputs, c.message);
    // A text of one empty line is no empty file: it prints its blank page, a job that the
    // printer keeps.
    Result r = print(input("blank.txt", "\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" printed: 1 page, "), std::string::npos) << r.err;
    EXPECT_NE(jobs(), "");
}

// A text file is read in blocks of 64 KiB as it is printed, after one pass over it that
// keeps none of it: what makes it a binary file's is found wherever it lies, and told in
// the words and with the counts of the whole file, before the job.
TEST_F(KavrodPrintRefusals, ALongBinaryFileIsRefusedWithTheCountsOfTheWholeFile) {
    constexpr size_t kBlock = 65536;
    // A CR LF cut by the first block's end is one line end, and a lone CR at the second
    // block's end is another: the NUL byte is on line 3.
    const std::string nul = std::string(kBlock - 1, 'a') + "\r\n" + std::string(kBlock - 2, 'b') + "\rc" +
                            std::string(1, '\0') + "d";
    // Foreign controls after two blocks of plain text, just more than 1 in 32 of all.
    const std::string controls = std::string(2 * kBlock, 'a') + std::string(4229, '\x01');
    // An é cut by the first block's end is one character, not two bytes of no character.
    std::string latin = "a";
    for (int i = 0; i < 40000; ++i)
        latin += "\xC3\xA9";
    latin += std::string(80002, '\x80');
    const std::string binary =
        "; is it a binary file? (kavrod print takes text, drawing scripts and PNG or JPEG "
        "images)";
    const struct {
        const char* name;
        const std::string& bytes;
        std::string words;
    } cases[] = {
        {"cut.txt", nul, "it holds a NUL byte (at byte 131073, line 3), which no text file holds" + binary},
        {"controls.txt", controls,
         "4229 of its 135301 bytes are control characters that no text holds" + binary},
        {"latin.txt", latin, "80002 of its 160003 bytes are no part of a UTF-8 character" + binary},
    };
    for (const auto& c : cases)
        expectRefused(input(c.name, c.bytes),
                      "cannot print the text file '" + file(c.name) + "': " + c.words);
    // No name calls it a text: it is none of the kinds.
    expectRefused(input("blob", nul), "cannot print '" + file("blob") +
                                          "': it is no text, drawing script or PNG or JPEG image, the inputs "
                                          "kavrod print takes: it holds a NUL byte (at byte 131073, line 3), "
                                          "which no text file holds; is it a binary file?");
    // After a long text that prints, a binary file still refuses the whole command.
    expectRefused(input("long.txt", std::string(3 * kBlock, 'a') + "\n") + " " + input("cut.txt", nul),
                  "cannot print the text file '" + file("cut.txt") +
                      "': it holds a NUL byte (at byte 131073, line 3), which no text file holds" + binary);
}

// A PDF document was refused as a binary file's bytes ("a NUL byte") and a PostScript
// program printed as its text. Both are told by their first bytes, whatever the name,
// and refused with the kinds kavrod print takes.
TEST_F(KavrodPrintRefusals, PdfAndPostScriptAreToldByTheirFirstBytesAndRefused) {
    const std::string takes =
        ": kavrod print takes drawing scripts (JSON), text files (UTF-8) and PNG or JPEG "
        "images, so make PNG or JPEG images of its pages to print them";
    const std::string pdf =
        std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n") + '\0';
    const std::string postScript = "%!PS-Adobe-3.0\n/Times-Roman findfont 12 scalefont setfont\nshowpage\n";
    // The binary header of an Encapsulated PostScript file with a preview picture.
    const std::string eps = std::string("\xC5\xD0\xD3\xC6\x1E\0\0\0", 8) + postScript;
    const struct {
        const char* name; // empty: standard input
        std::string bytes;
        const char* kind;
    } cases[] = {
        {"manual.pdf", pdf, "a PDF document"},
        {"manual.txt", pdf, "a PDF document"},
        {"", pdf, "a PDF document"},
        {"figure.ps", postScript, "a PostScript program"},
        {"figure", "%!\nshowpage\n", "a PostScript program"},
        {"figure.json", postScript, "a PostScript program"},
        {"", postScript, "a PostScript program"},
        {"figure.eps", eps, "an Encapsulated PostScript file"},
    };
    for (const auto& c : cases) {
        const std::string path = input(*c.name ? c.name : "bytes", c.bytes);
        expectRefused(*c.name ? path : "- < " + path,
                      (*c.name ? "'" + file(c.name) + "'" : std::string("standard input")) + " is " + c.kind +
                          takes);
    }
}

// A PNG file that libpng could not read was told in libpng's words
// ("png_image_begin_read_from_memory: invalid argument", "read beyond end of data"); PNG
// and JPEG faults are told in words of the system's own, the same from a file as from
// standard input.
TEST_F(KavrodPrintRefusals, ABrokenPngOrJpegIsToldInPlainWords) {
    const std::string png = smallPng(), jpeg = smallJpeg();
    std::string badChecksum = png;
    badChecksum[50] ^= 0x40; // in the picture data
    const std::string stored = std::string("\x78\x01\x01\x0E\x00\xF1\xFF", 7);
    const std::string notPng = "it is not a readable PNG image: ",
                      notJpeg = "it is not a readable JPEG image: ";
    const size_t frame = jpeg.find("\xFF\xC0"); // the baseline frame header
    ASSERT_NE(frame, std::string::npos);
    std::string lossless = jpeg, deep = jpeg;
    lossless[frame + 1] = '\xC3';
    deep[frame + 4] = 12; // bits a sample
    const struct {
        const char* name;
        std::string bytes;
        std::string words;
        bool byBytes; // bytes that tell their kind, which standard input tells as the file
    } cases[] = {
        {"signature.png", kPngSignature,
         notPng + "it is cut short (it ends after 8 bytes, before its picture data)", true},
        {"header.png", png.substr(0, 20),
         notPng + "it is cut short (it ends after 20 bytes, inside its header)", true},
        {"cut.png", png.substr(0, 62),
         notPng + "it is cut short (it ends after 62 bytes, inside its picture data)", true},
        {"checksum.png", badChecksum,
         notPng + "it is damaged (the checksum of its picture data at byte 33 does not match its bytes)",
         true},
        {"data.png", kPngSignature + pngHeader(2, 2) + chunk("IDAT", stored + "short") + chunk("IEND", ""),
         notPng + "it is damaged (its picture data cannot be decoded)", true},
        {"size.png", kPngSignature + pngHeader(0, 2) + png.substr(33),
         notPng + "its header gives a picture of 0 x 2 pixels, which no picture has", true},
        {"pixels.png", kPngSignature + pngHeader(2, 2, 8, 7) + png.substr(33),
         notPng + "its header gives pixels of colour type 7 at 8 bits, which PNG does not have", true},
        {"chunk.png", kPngSignature + pngHeader(2, 2) + chunk("ABCD", "x") + png.substr(33),
         notPng + "it holds a chunk \"ABCD\" that PNG does not define and that a reader must not leave out",
         true},
        {"copied.png", std::string("\x89PNG\n\x1A\n", 7) + png.substr(8),
         notPng + "its first 8 bytes, the PNG signature, were changed the way a copy that converts line ends "
                  "changes them: copy the file again in binary mode",
         false},
        {"letter.png", "Dear reader,\n",
         notPng + "it does not begin with the PNG signature, so it holds some other kind of data", false},
        {"letter.jpg", "Dear reader,\n",
         notJpeg + "it does not begin with a JPEG start of image, so it holds some other kind of data",
         false},
        {"head.jpg", jpeg.substr(0, 30),
         notJpeg + "it is cut short (it ends after 30 bytes, before its picture data)", true},
        {"marker.jpg", jpeg.substr(0, 20) + std::string("\xFF\xC4\x00\x01", 4) + jpeg.substr(24),
         notJpeg + "it is damaged (its markers break the JPEG format)", true},
        {"lossless.jpg", lossless,
         "it is a JPEG image coded in a way that kavrod print cannot decode (such as lossless or "
         "hierarchical "
         "JPEG); it decodes baseline and progressive JPEG images",
         true},
        {"deep.jpg", deep,
         "it is a JPEG image of 12-bit samples, which kavrod print cannot decode (it decodes JPEG images of "
         "8-bit samples)",
         true},
    };
    for (const auto& c : cases) {
        const std::string path = input(c.name, c.bytes);
        expectRefused(path, "cannot print '" + file(c.name) + "': " + c.words);
        if (c.byBytes)
            expectRefused("- < " + path, "cannot print standard input: " + c.words);
    }
}

// ---- where the text stands ----

// The first text record's position, in device pixels of the imageable area, with the
// imageable area's offset from the paper's edge and the resolution of the page.
struct FirstLine {
    long x = -1, y = -1;
    double offsetX = 0, offsetY = 0; // pixels
    int dpiX = 0, dpiY = 0;
};

FirstLine firstLineOf(const std::vector<nlohmann::json>& records) {
    FirstLine line;
    for (const auto& j : records) {
        if (j["op"] == "D5FF" && line.dpiX == 0) {
            line.dpiX = j["xResolution"];
            line.dpiY = j["yResolution"];
            // Tenths of a millimetre.
            line.offsetX = j["outputPaper"]["leftOffset"].get<double>() * line.dpiX / 254;
            line.offsetY = j["outputPaper"]["topOffset"].get<double>() * line.dpiY / 254;
        }
        if (kTextOps.count(j["op"].get<std::string>()) && j.contains("x") && j.contains("y") && line.x < 0) {
            line.x = std::lround(j["x"].get<double>());
            line.y = std::lround(j["y"].get<double>());
        }
    }
    return line;
}

// The first line's first glyph stands at the left margin from the paper's left edge; its
// baseline lies one em at most below the top margin. A margin inside the printer's
// unprintable border puts the text at the imageable area's edge.
TEST_F(KavrodPrintInputs, TextStandsHalfAnInchInFromThePapersEdges) {
    const struct {
        const char* options;
        double left, top; // inches from the paper's edge
    } cases[] = {
        {"", 0.5, 0.5},
        {"--margins 1in", 1, 1},
        {"--margins 72,36,108,36", 1, 1.5},
        {"--margins 25.4mm,0,12.7mm,0", 1, 0.5},
        {"--margins 0", 0, 0},
    };
    const std::string text = input("margins.txt", "Margins\nsecond line\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string spool = file("margins.spl");
        Result r = print(std::string(c.options) + " --spool " + quoted(spool) + " " + text);
        ASSERT_EQ(r.status, 0) << r.err;
        const FirstLine line = firstLineOf(dumped(spool));
        ASSERT_GT(line.dpiX, 0);
        ASSERT_GE(line.x, 0) << "no text record with a position";
        const double left = std::max(0.0, c.left * line.dpiX - line.offsetX);
        const double top = std::max(0.0, c.top * line.dpiY - line.offsetY);
        EXPECT_NEAR(double(line.x), left, 2.0);
        const double em = 10.0 * line.dpiY / 72;
        EXPECT_GT(double(line.y), top);
        EXPECT_LE(double(line.y), top + em);
    }
}

// ---- the text options, through the driver double (A4 at 600 dpi; the imageable area
// 1/5 inch in from the paper's left edge and 1/4 inch from its top) ----

constexpr long kDpi = 600, kOffsetX = kDpi / 5, kOffsetY = kDpi / 4;
constexpr long kPaperW = 2100 * kDpi / 254, kPaperH = 2970 * kDpi / 254;
// The text area between the half-inch margins.
constexpr long kTextW = kPaperW - kDpi, kTextH = kPaperH - kDpi;

// One TextOut line of the double: its text, its cell's top left, its glyphs' x.
struct Out {
    std::string text;
    long left = 0, top = 0, right = 0; // its box: the cell's top left, the text's right end
    std::vector<long> glyphX;
    std::string face;
    long inc = 0;
};

// The TextOut lines of the double's spool file, page by page.
std::vector<std::vector<Out>> outsOf(const std::string& spool) {
    std::vector<std::vector<Out>> pages;
    std::istringstream lines(spool);
    for (std::string line; std::getline(lines, line);) {
        if (line == "StartPage")
            pages.emplace_back();
        if (line.rfind("TextOut ", 0) != 0 || pages.empty())
            continue;
        Out out;
        const size_t text = line.find(" text="), glyphs = line.find(" glyphs=");
        out.text = line.substr(text + 6, glyphs - text - 6);
        const size_t bk = line.find(" bk=") + 4;
        out.left = std::stol(line.substr(bk));
        const size_t topAt = line.find(',', bk) + 1;
        out.top = std::stol(line.substr(topAt));
        out.right = std::stol(line.substr(line.find(',', topAt) + 1));
        const std::string list = line.substr(glyphs + 8, line.find(' ', glyphs + 8) - glyphs - 8);
        for (size_t at = list.find('@'); at != std::string::npos; at = list.find('@', at + 1))
            out.glyphX.push_back(std::stol(list.substr(at + 1)));
        if (const size_t ifi = line.find(" ifi="); ifi != std::string::npos)
            out.face = line.substr(ifi + 5, line.find(" bits0=") - ifi - 5);
        if (const size_t inc = line.find(" inc="); inc != std::string::npos)
            out.inc = std::stol(line.substr(inc + 5));
        pages.back().push_back(out);
    }
    return pages;
}

class KavrodPrintTextOptions : public KavrodPrintInputs {
protected:
    void SetUp() override {
        KavrodPrintInputs::SetUp();
        useDriverDouble();
    }
    // The pages of the text printed with the options.
    std::vector<std::vector<Out>> printed(const std::string& options, const std::string& text) {
        const std::string spool = file("options.spl");
        fs::remove(spool);
        Result r = print(options + " --spool " + quoted(spool) + " " + input("options.txt", text));
        EXPECT_NE(r.err.find("\"options.txt\" on printer"), std::string::npos) << options << ": " << r.err;
        return outsOf(readHostFile(spool));
    }
    static std::string numbered(size_t count) {
        std::string text;
        for (size_t i = 1; i <= count; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }
};

TEST_F(KavrodPrintTextOptions, TheFaceAndSizeAreTheOnesAskedFor) {
    const auto standard = printed("", "Mm\n");
    ASSERT_EQ(standard.size(), 1u);
    ASSERT_EQ(standard[0].size(), 1u);
    EXPECT_EQ(standard[0][0].face, "Liberation Mono");
    // Liberation Mono's advance is 0.6 em: 50 pixels at 10 points, 100 at 20.
    EXPECT_EQ(standard[0][0].glyphX.at(1) - standard[0][0].glyphX.at(0), 50);
    const auto dejaVu = printed("--text-face 'DejaVu Sans Mono'", "Mm\n");
    EXPECT_EQ(dejaVu.at(0).at(0).face, "DejaVu Sans Mono");
    const auto large = printed("--text-size 20", "Mm\n");
    EXPECT_EQ(large.at(0).at(0).glyphX.at(1) - large.at(0).at(0).glyphX.at(0), 100);
    // Twice the size: about half the lines a page.
    const size_t perPage = printed("", numbered(400)).at(0).size();
    const size_t perLargePage = printed("--text-size 20", numbered(400)).at(0).size();
    EXPECT_NEAR(double(perLargePage), perPage / 2.0, 1.0);
}

TEST_F(KavrodPrintTextOptions, LinesPerInchSetTheLinePitch) {
    for (const auto& [lpi, pitch] : {std::pair{"4", 150L}, std::pair{"6", 100L}, std::pair{"8", 75L}}) {
        SCOPED_TRACE(lpi);
        const auto pages = printed(std::string("--lpi ") + lpi, numbered(200));
        ASSERT_GE(pages.size(), 1u);
        ASSERT_GE(pages[0].size(), 3u);
        EXPECT_EQ(pages[0][1].top - pages[0][0].top, pitch);
        EXPECT_EQ(pages[0][2].top - pages[0][0].top, 2 * pitch);
        // A page holds the lines whose cells fit between the top and bottom margins.
        const long area = kTextH;
        EXPECT_GE(long(pages[0].size() - 1) * pitch, area - pitch - 100);
        EXPECT_LE(long(pages[0].size() - 1) * pitch, area);
    }
}

TEST_F(KavrodPrintTextOptions, CharactersPerInchSetThePitchAndTheCharactersOfALine) {
    const std::string longLine(400, 'x');
    for (const auto& [cpi, step] : {std::pair{"10", 60L}, std::pair{"12", 50L}, std::pair{"20", 30L}}) {
        SCOPED_TRACE(cpi);
        const auto pages = printed(std::string("--cpi ") + cpi, "a\tb\n" + longLine + "\n");
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_GE(pages[0].size(), 3u);
        // Every character steps by the pitch, a tab's spaces too: b stands in column 8.
        const Out& tabbed = pages[0][0];
        EXPECT_EQ(tabbed.text, "a       b");
        ASSERT_EQ(tabbed.glyphX.size(), 9u);
        for (size_t i = 1; i < tabbed.glyphX.size(); ++i)
            EXPECT_EQ(tabbed.glyphX[i] - tabbed.glyphX[i - 1], step);
        // A line holds as many characters as fit inside the margins (the last glyph's own
        // advance of 50 pixels inside them too).
        const long width = kTextW;
        const size_t chars = pages[0][1].text.size();
        EXPECT_EQ(chars, size_t((width - 50) / step + 1));
        EXPECT_EQ(pages[0][2].text.size(), std::min<size_t>(chars, 400 - chars));
    }
}

TEST_F(KavrodPrintTextOptions, ColumnsFillOneAfterTheOtherAndAFormFeedStartsAPage) {
    const size_t perColumn = printed("", numbered(400)).at(0).size();
    // Two columns of a page: the first column's lines, then the second's, from the top.
    const auto two = printed("--columns 2", numbered(2 * perColumn + 1));
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[0].size(), 2 * perColumn);
    const Out& first = two[0][0];
    const Out& second = two[0][perColumn];
    EXPECT_EQ(second.text, "line " + std::to_string(perColumn + 1));
    EXPECT_EQ(second.top, first.top);
    // The width less the quarter-inch gutter, halved, and the gutter.
    const long width = kTextW;
    EXPECT_EQ(second.left - first.left, (width - kDpi / 4) / 2 + kDpi / 4);
    EXPECT_EQ(two[1].at(0).text, "line " + std::to_string(2 * perColumn + 1));
    // A long line breaks at the column's width.
    const auto narrow = printed("--columns 2", std::string(100, 'w') + "\n");
    EXPECT_EQ(narrow.at(0).at(0).text.size(), size_t((width - kDpi / 4) / 2 / 50));
    // A form feed ends the page, not the column.
    const auto fed = printed("--columns 3", "one\ftwo\n");
    ASSERT_EQ(fed.size(), 2u);
    EXPECT_EQ(fed[1].at(0).text, "two");
    EXPECT_EQ(fed[1][0].left, fed[0].at(0).left);
}

// A text is read in blocks of 64 KiB as its pages are printed: a character, a CR LF and
// a lone CR that a block's end cuts print as anywhere else, the byte-order mark is
// dropped and a form feed at the very end starts no page.
TEST_F(KavrodPrintTextOptions, ALongTextPrintsTheSameLinesWhereverItsBlocksEnd) {
    constexpr size_t kBlock = 65536;
    std::string text = "\xEF\xBB\xBF";
    std::vector<std::string> lines; // as they print
    const auto add = [&](const std::string& line, const char* end) {
        text += line + end;
        lines.push_back(line);
    };
    // Numbered lines, then one that makes the text `at` bytes long.
    const auto reach = [&](size_t at) {
        while (text.size() + 60 < at)
            add("line " + std::to_string(lines.size() + 1) + " " + std::string(40, 'x'), "\n");
        add(std::string(at - text.size() - 1, 'y'), "\n");
    };
    reach(kBlock - 1);
    add("\xC3\xA9 cut after its first byte", "\n");
    reach(2 * kBlock - 6);
    add("cr lf", "\r\n");
    reach(3 * kBlock - 2);
    add("\xE2\x82\xAC cut after its second byte", "\n");
    reach(4 * kBlock - 6);
    add("alone", "\r");
    add("after a lone CR", "\n");
    text += "\f";
    const auto pages = printed("", text);
    ASSERT_GT(pages.size(), 1u);
    std::vector<std::string> got;
    for (const auto& page : pages) {
        EXPECT_LE(page.size(), pages[0].size());
        for (const Out& out : page)
            got.push_back(out.text);
    }
    EXPECT_EQ(pages.back().size(), lines.size() - (pages.size() - 1) * pages[0].size());
    EXPECT_EQ(got, lines);
}

TEST_F(KavrodPrintTextOptions, MarginsCutTheLinesAndTheirLength) {
    // One inch left, half an inch right: the paper less 1.5 inches of 50-pixel characters.
    const auto pages = printed("--margins 1in,0.5in,2in,3in", std::string(200, 'w') + "\n" + numbered(200));
    ASSERT_GE(pages.size(), 1u);
    ASSERT_GE(pages[0].size(), 2u);
    EXPECT_EQ(pages[0][0].left, kDpi - kOffsetX);
    EXPECT_EQ(pages[0][0].top, 2 * kDpi - kOffsetY);
    EXPECT_EQ(pages[0][0].text.size(), size_t((kPaperW - 3 * kDpi / 2) / 50));
    // The last line's cell ends above the bottom margin, and the next would not.
    const long pitch = pages[0][1].top - pages[0][0].top;
    const long lastBottom = pages[0].back().top + pitch;
    EXPECT_LE(lastBottom, kPaperH - 3 * kDpi - kOffsetY + pitch);
    EXPECT_GT(lastBottom + pitch, kPaperH - 3 * kDpi - kOffsetY);
}

// In a face of variable pitch, lines broke after as many characters as the face's M fits,
// in the middle of words at about 60 % of the line. They break at the last space that
// fits, by the widths the face sets; a word wider than a line breaks where it must.
TEST_F(KavrodPrintTextOptions, AVariablePitchFaceBreaksLinesAtTheLastSpaceThatFits) {
    std::string paragraph = "    ";
    const char* words[] = {"Lines", "of",    "a",       "face",   "whose",        "letters", "differ", "in",
                           "width", "break", "between", "words,", "illustrating", "it",      "well."};
    for (int i = 0; i < 60; ++i)
        paragraph += std::string(i == 0 ? "" : " ") + words[(i * 7) % std::size(words)];
    const std::string longWord(150, 'm');
    const auto pages = printed("--text-face 'DejaVu Sans'", paragraph + "\n" + longWord + "\n");
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<Out>& lines = pages[0];
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].face, "DejaVu Sans");
    // The paragraph's lines hold its words in order, the spaces at the breaks left out; the
    // first keeps its indent.
    size_t paragraphLines = 0;
    std::string joined;
    for (; paragraphLines < lines.size() && lines[paragraphLines].text[0] != 'm'; ++paragraphLines)
        joined += (paragraphLines == 0 ? "" : " ") + lines[paragraphLines].text;
    EXPECT_EQ(joined, paragraph);
    ASSERT_GE(paragraphLines, 2u);
    for (size_t i = 0; i < paragraphLines; ++i) {
        SCOPED_TRACE(lines[i].text);
        const Out& line = lines[i];
        EXPECT_LE(line.right - line.left, kTextW);
        EXPECT_NE(line.text.back(), ' ');
        if (i + 1 == paragraphLines)
            break;
        EXPECT_NE(lines[i + 1].text[0], ' ');
        // The next line's first word, after a space, would have passed the line's end.
        const Out& next = lines[i + 1];
        const size_t word = next.text.find(' ');
        const long wordWidth =
            word == std::string::npos ? next.right - next.left : next.glyphX.at(word) - next.glyphX[0];
        const size_t space = line.text.find(' ', line.text.find_first_not_of(' '));
        ASSERT_NE(space, std::string::npos);
        const long spaceWidth = line.glyphX.at(space + 1) - line.glyphX.at(space);
        EXPECT_GT(line.right - line.left + spaceWidth + wordWidth, kTextW - 2) << next.text;
    }
    // The long word fills its lines to the last m that fits.
    ASSERT_GE(lines.size(), paragraphLines + 2);
    std::string rejoined;
    for (size_t i = paragraphLines; i < lines.size(); ++i) {
        const Out& piece = lines[i];
        rejoined += piece.text;
        EXPECT_LE(piece.right - piece.left, kTextW);
        if (i + 1 < lines.size()) {
            const long m = piece.glyphX.at(1) - piece.glyphX.at(0);
            EXPECT_GT(piece.right - piece.left + m, kTextW - 2);
        }
    }
    EXPECT_EQ(rejoined, longWord);
    // At a pitch of its own (--cpi) every character takes one step: a line holds as many
    // narrow letters as wide ones, as in a fixed-pitch face.
    const auto pitched = printed("--text-face 'DejaVu Sans' --cpi 12",
                                 std::string(400, 'i') + "\n" + std::string(400, 'w') + "\n");
    ASSERT_GE(pitched.at(0).size(), 2u);
    const Out& narrow = pitched[0][0];
    EXPECT_EQ(narrow.text.substr(0, 1), "i");
    EXPECT_EQ(narrow.glyphX.at(1) - narrow.glyphX.at(0), 50);
    EXPECT_LE(narrow.text.size(), size_t(kTextW / 50));
    const auto wide =
        std::find_if(pitched[0].begin(), pitched[0].end(), [](const Out& o) { return o.text[0] == 'w'; });
    ASSERT_NE(wide, pitched[0].end());
    EXPECT_EQ(wide->text.size(), narrow.text.size());
}

TEST_F(KavrodPrintTextOptions, WrongValuesAreRefusedBeforeTheJob) {
    const struct {
        const char* options;
        int status;
        const char* words;
    } cases[] = {
        {"--text-size 0", 2, "--text-size takes the size of the text in points, from 1 to 144"},
        {"--text-size 10pt", 2, "not '10pt'"},
        {"--lpi many", 2, "--lpi takes the lines per inch, a number from 1 to 72"},
        {"--cpi 100", 2, "--cpi takes the characters per inch"},
        {"--columns 0", 2, "--columns takes the columns of text side by side on a page, from 1 to 16"},
        {"--columns 1.5", 2, "not '1.5'"},
        {"--margins 1,2", 2, "--margins takes one margin for every edge or four"},
        {"--margins -1", 2, "not '-1'"},
        {"--margins 2cm", 2, "not '2cm'"},
        {"--margins 11in", 2, "from 0 to 10 inches"},
        {"--text-face ABCDEFGHIJKLMNOPQRSTUVWXYZ789012", 2,
         "--text-face takes the name of a TrueType face of 1 to 31 characters"},
        {"--text-face Nonesuch", 1, "--text-face: the machine has no TrueType face \"Nonesuch\""},
        {"--margins 5in,4in,1in,1in", 1, "holds no line of text in Liberation Mono at 10 points"},
        {"--text-size 144 --columns 16", 1, "give smaller margins, fewer columns or a smaller --text-size"},
    };
    for (const auto& c : cases) {
        Result r = print(std::string(c.options) + " " + input("plain.txt", "plain\n"));
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.options << ": " << r.err;
        EXPECT_EQ(r.err.find("job "), std::string::npos) << c.options << ": " << r.err;
    }
}

// The text options change nothing of an input that is no text.
TEST_F(KavrodPrintTextOptions, TextOptionsLeaveOtherInputsAsTheyAre) {
    Result r = print("--margins 5in --columns 16 " + input("blank.json", R"({"pages": [{}]})"));
    EXPECT_NE(r.err.find("job 1 \"blank.json\" on printer \"KAV C3520\" (1 page, "), std::string::npos)
        << r.err;
}

} // namespace
