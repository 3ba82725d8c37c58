// kavrod dump FILE: a command stream, a KELPO job or a page-store file as JSON lines, one
// object per record, and the error line of input that breaks off or holds a record that
// does not fit.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

// Runs the built kavrod program on small byte strings written out in hex and checks its exit
// status, standard output and standard error. bytesOf turns the hex into the samples kJob and
// kKelpoJob, which the tests use whole, cut short or with a bad tail. The fixture's dump() stores
// the bytes in the machine's root and runs the tool on them, and lines() parses the output, one
// JSON object a line. The offsets expected below are counted from the samples, so a byte added to
// or taken from a sample moves the ones after it.
const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using kavtest::quoted;
using nlohmann::json;

// Spaces in the hex are layout: characters that are not hex digits are dropped first, then the
// digits are taken two at a time, so "FFF4 08" gives the three bytes FF F4 08.
std::string bytesOf(const std::string& hex) {
    std::string digits, out;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Comparing i + 1 keeps substr on whole pairs: an odd last digit is dropped without a word,
    // and an empty string gives no bytes. std::stoul cannot throw here, since just hex digits are
    // left.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += char(std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

// The start of a job as the graphics library writes it.
const std::string kJob =
    bytesOf("FFF6 00000000"                                                       // 0: enable
            "FFF4 08000000 4400 6F00 6300 0000"                                   // 6: open "Doc"
            "FFED 0F000000 02 03 51 00005243 00809443 01000000"                   // 20: start page
            "4541 01000000 91"                                                    // 41: EA
            "4550 06000000 01 0000000000"                                         // 48: EP 1
            "4161 18000000 0000803F 00000000 00000000 0000803F 0000A0C0 0000003F" // 60: Aa
            "00EE 26000000 0300 09000000 0000803F 00000000 00000000 0000803F 00000000 00000000 FFFF 02000000 "
            "FFFF"                         // 90
            "4548 06000000 0100 0200 4F56" // 134: EH
            "FFF3 00000000");              // 146: close

// What a printer receives: the head, the header lines, EA, one page and EB, the tail.
const std::string kKelpoJob = std::string("\x1b%-12345X@PJL SET JOBATTR=\"@JOAU=x\"\n%QDTVK-1.8.2%\n") +
                              bytesOf("4541 90"                       // 50: EA
                                      "4563 020109 43520000 43948000" // 53: Ec with 210 x 297 mm
                                      "414D 01 03 80"                 // 66: AM grey
                                      "4642 4544 4542") +             // 71: FB ED EB
                              "\x1b%-12345X@PJL EOJ\n";

class KavrodDump : public kavtest::MachineTest {
protected:
    // Each call overwrites the same job.spl, so a test can dump several inputs in turn. The
    // options are put straight before the quoted path with nothing between, so a caller that gives
    // some must end them with a space.
    kavtest::ToolResult dump(const std::string& bytes, const std::string& options = "") {
        const std::string path = root() + "/job.spl";
        writeHostFile(path, bytes);
        return kavtest::runTool(kKavrod + " dump " + options + quoted(path), root() + "/stderr.txt");
    }
    // json::parse throws on a line that is not JSON, blank ones included, which fails the test;
    // empty output gives an empty vector.
    static std::vector<json> lines(const std::string& out) {
        std::vector<json> v;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            v.push_back(json::parse(line));
        return v;
    }
};

TEST_F(KavrodDump, EveryRecordIsOneLineWithItsFields) {
    const kavtest::ToolResult r = dump(kJob);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<json> v = lines(r.out);
    ASSERT_EQ(v.size(), 9u);
    const char* ops[] = {"F6FF", "F4FF", "EDFF", "EA", "EP", "Aa", "EE00", "EH", "F3FF"};
    // A record is a six-byte header, two of opcode and four of payload length, and then its
    // payload. The open record at 6 has 8 bytes of payload, so the next starts at 6 + 6 + 8 = 20,
    // and the one after at 20 + 6 + 15 = 41.
    const int offsets[] = {0, 6, 20, 41, 48, 60, 90, 134, 146};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i]["op"], ops[i]);
        EXPECT_EQ(v[i]["offset"], offsets[i]);
    }
    // Comparing the whole object also fails on a field too many, which the checks of single fields
    // would let through.
    EXPECT_EQ(v[0], json::parse(R"({"offset": 0, "op": "F6FF", "length": 0})"));
    // The payload is 8 bytes, four UTF-16 units; the closing NUL counts in the length but is not
    // part of the name.
    EXPECT_EQ(v[1]["name"], "Doc");
    EXPECT_EQ(v[1]["length"], 8);
    // The paper size is stored as little-endian floats: 00 00 52 43 is 0x43520000, which is 210,
    // and 00 80 94 43 is 297. The paper argument 0x51 is shown in decimal, 81.
    EXPECT_EQ(v[2], json::parse(R"({"offset": 20, "op": "EDFF", "length": 15, "colorArgument": 2,
        "trayArgument": 3, "paperArgument": 81, "paperWidth": 210, "paperLength": 297, "paperDirection": 1})"));
    EXPECT_EQ(v[3]["value"], 0x91);
    EXPECT_EQ(v[3]["glyphCache"], 1);
    EXPECT_EQ(v[4]["kind"], 1);
    EXPECT_EQ(v[5]["matrix"],
              json::parse(R"({"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": -5, "dy": 0.5})"));
    EXPECT_EQ(v[6]["page"], 3);
    EXPECT_EQ(v[6]["kind"], 9);
    EXPECT_EQ(v[6]["otherPage"], 0xFFFF);
    EXPECT_EQ(v[6]["colorMode"], 2);
    // The name of an EH record comes out as the hex of its bytes, not as text.
    EXPECT_EQ(v[7], json::parse(R"({"offset": 134, "op": "EH", "length": 6, "kind": 1, "nameLength": 2,
        "name": "4f56"})"));
}

TEST_F(KavrodDump, AFaultPrintsTheRecordsBeforeItAndTheOffset) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;    // lines before the fault
        const char* error; // the error line on standard error
    };
    // Each input is good up to one fault, and its offset is that of the faulty record, except that
    // the KELPO messages also give the place inside it where bytes run out. Cutting 10 bytes off
    // the 152 of kJob leaves 142: the EH header at 134 ends at 140, so 2 of its 6 payload bytes
    // remain. The job-control case declares one entry of 8 bytes, which needs (8 + 4) x 1 + 16 =
    // 28 bytes where the payload has 16.
    const Case cases[] = {
        {"a payload cut short", kJob.substr(0, kJob.size() - 10), 7,
         "kavrod dump: offset 134: payload of EH cut short: 2 of 6 bytes\n"},
        {"a header cut short", kJob.substr(0, 44), 3,
         "kavrod dump: offset 41: object header cut short: 3 of 6 bytes\n"},
        {"an EP of five bytes", kJob.substr(0, 48) + bytesOf("4550 05000000 0100000000"), 4,
         "kavrod dump: offset 48: payload of EP is 5 bytes, the record has 6\n"},
        {"an unknown opcode", kJob.substr(0, 6) + bytesOf("5A5A 00000000"), 1,
         "kavrod dump: offset 6: unknown opcode 5A5A\n"},
        {"a document name without its NUL", bytesOf("FFF4 02000000 4100"), 0,
         "kavrod dump: offset 0: payload of F4FF is 2 bytes, the record has an even count of 2 to 522 bytes "
         "ending in a NUL character\n"},
        {"job-control heads larger than their block",
         bytesOf("FFD7 10000000 01000000 08000000 0000000000000000"), 0,
         "kavrod dump: offset 0: payload of D7FF is 16 bytes, the record has (entry size + 4) x count + 16 "
         "with "
         "count 1 and entry size 8\n"},
        {"a KELPO record cut short", kKelpoJob.substr(0, 66) + bytesOf("414D 01 04 10 20"), 5,
         "kavrod dump: offset 66: AM: colour needs 3 bytes at 70, 2 remain\n"},
        {"an unknown KELPO opcode", kKelpoJob.substr(0, 66) + "ZZ", 5,
         "kavrod dump: offset 66: unknown opcode 5A 5A\n"},
        {"a KELPO length past the end", kKelpoJob.substr(0, 66) + bytesOf("4156 0A 08 0001 0300 0102"), 5,
         "kavrod dump: offset 66: AV: palette needs 768 bytes at 74, 2 remain\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kavtest::ToolResult r = dump(c.bytes);
        EXPECT_EQ(r.status, 1);
        // Records read before the fault must still be printed although the run fails.
        EXPECT_EQ(lines(r.out).size(), c.records);
        // The whole of standard error is compared, so a second message or a changed word fails the
        // case.
        EXPECT_EQ(r.err, c.error);
    }
}

// An empty file is said to be empty, whatever kind it is read as, and fails.
TEST_F(KavrodDump, AnEmptyFileIsSaidToBeEmptyAndAMissingFileFails) {
    kavtest::ToolResult r = dump("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is empty: it holds no command stream, KELPO job or page-store file"),
              std::string::npos)
        << r.err;
    for (const char* kind : {"stream", "kelpo", "pagestore"}) {
        r = dump("", std::string("--kind ") + kind + " ");
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_NE(r.err.find("is empty"), std::string::npos) << kind << ": " << r.err;
    }
    // dump() would create the file, so the tool is run directly on a name that was never written.
    r = kavtest::runTool(kKavrod + " dump " + quoted(root() + "/none.spl"), root() + "/stderr.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// An image or document of another format is named by its first bytes, not read as
// records; --kind still reads the bytes as the kind given.
TEST_F(KavrodDump, AnImageOrDocumentIsNamedByItsFirstBytes) {
    struct Case {
        std::string bytes;
        const char* what;
    };
    // The first entry is used again after the loop, where the error must not mention PNG, so the
    // PNG sample has to stay first. TIFF is listed in both byte orders, and the last entry shows
    // that three bytes are enough for a JPEG.
    const Case cases[] = {
        {bytesOf("89504E47 0D0A1A0A 0000000D 49484452"), "a PNG image"},
        {bytesOf("FFD8FFE0 0010") + "JFIF", "a JPEG image"},
        {"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", "a PDF document"},
        {"%!PS-Adobe-3.0\n", "a PostScript document"},
        {bytesOf("49492A00 08000000"), "a TIFF image"},
        {bytesOf("4D4D002A 00000008"), "a TIFF image"},
        {bytesOf("FFD8FF"), "a JPEG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kavtest::ToolResult r = dump(c.bytes);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "kavrod dump: '" + root() + "/job.spl' is " + c.what +
                             ", not a command stream, KELPO job or page-store file\n");
    }
    // Bytes that only begin like one are read as a stream.
    kavtest::ToolResult r = dump(bytesOf("8950 00000000"));
    // Two bytes of the PNG signature are not enough to name the format. The opcode is read low
    // byte first, so 89 50 is reported as 5089.
    EXPECT_EQ(r.err, "kavrod dump: offset 0: unknown opcode 5089\n");
    r = dump(cases[0].bytes, "--kind stream ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("PNG"), std::string::npos) << r.err;
}

TEST_F(KavrodDump, AKelpoJobIsToldByItsFirstBytesAndDecoded) {
    const kavtest::ToolResult r = dump(kKelpoJob);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<json> v = lines(r.out);
    // The escape sequence and the PJL text behind it count as separate lines, both in the head and
    // in the tail: two head lines, one header line, six records and two tail lines make 11.
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[0], json::parse(R"({"offset": 0, "head": "\u001b%-12345X"})"));
    EXPECT_EQ(v[1]["head"], "@PJL SET JOBATTR=\"@JOAU=x\"");
    EXPECT_EQ(v[2], json::parse(R"({"offset": 36, "header": "%QDTVK-1.8.2%"})"));
    EXPECT_EQ(v[3], json::parse(R"({"offset": 50, "op": "EA", "value": 144})"));
    // Here the floats are stored high byte first, 43 52 00 00 for 210, the reverse of the command
    // stream.
    EXPECT_EQ(v[4],
              json::parse(R"({"offset": 53, "op": "Ec", "page": 1, "colorArgument": 2, "trayArgument": 1,
        "paperArgument": 9, "paperWidth": 210, "paperLength": 297})"));
    EXPECT_EQ(v[5], json::parse(R"({"offset": 66, "op": "AM", "page": 1, "target": 1, "colour_kind": 3,
        "colour": [128]})"));
    EXPECT_EQ(v[7], json::parse(R"({"offset": 73, "op": "ED", "page": 1})"));
    // EB comes after the page has ended, so it carries no page number, while ED still does.
    EXPECT_EQ(v[8], json::parse(R"({"offset": 75, "op": "EB"})"));
    EXPECT_EQ(v[10], json::parse(R"({"offset": 86, "tail": "@PJL EOJ"})"));
}

TEST_F(KavrodDump, KindForcesTheFormat) {
    // A page store: a start-page block, raw AM and an end-page block.
    const std::string store = bytesOf("0000 3800 00000000 02030900 00005243 00809443") +
                              std::string(32, '\0') +
                              bytesOf("0400 0000 02000000 01000000 414D 01 03 07 0200 0000 00000000");
    kavtest::ToolResult r = dump(store, "--kind pagestore ");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> v = lines(r.out);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]["event"], "start page");
    EXPECT_EQ(v[0]["page"], 1);
    EXPECT_EQ(v[0]["paperLength"], 297);
    EXPECT_EQ(v[0]["paperDirection"], 1);
    // The start-page block is an 8-byte header and 0x38 = 56 bytes of payload, which puts AM at
    // 64. The payload is 12 bytes of the first string, the 32 zeros and the first 12 bytes of the
    // last string; AM takes 5 bytes, so the end-page block is at 69.
    EXPECT_EQ(v[1], json::parse(R"({"offset": 64, "op": "AM", "page": 1, "target": 1, "colour_kind": 3,
        "colour": [7]})"));
    EXPECT_EQ(v[2],
              json::parse(R"({"offset": 69, "block": 2, "event": "end page", "page": 1, "distance": 0})"));

    // Forced the other way, each file is read as the format it is not.
    r = dump(kJob, "--kind kelpo ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // kJob holds no 0A byte, so the KELPO reader finds no end to its first text line and prints
    // nothing.
    EXPECT_EQ(r.err, "kavrod dump: offset 0: a text line without its line feed\n");
    r = dump(kKelpoJob, "--kind=stream ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The escape sequence is taken for a record header: 1B 25 becomes opcode 251B, and the
    // characters "-123", bytes 2D 31 32 33, become the length 0x3332312D = 858927405, over the
    // limit of 256 MiB.
    EXPECT_EQ(r.err, "kavrod dump: offset 0: payload length 858927405 of 251B is larger than the reader "
                     "allows (268435456)\n");
    r = dump(store);
    EXPECT_EQ(r.status, 1) << "without --kind a page store is no KELPO job";
    r = dump(kKelpoJob, "--kind pdf ");
    // An unknown kind is a mistake on the command line and exits with 2, unlike the 1 for input
    // that cannot be decoded.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--kind is stream, kelpo or pagestore, not 'pdf'"), std::string::npos) << r.err;
}

} // namespace
