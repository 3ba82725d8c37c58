// vrzc as the build runs it: string tables in, the resource container (or a C++ source
// that defines it) out, and errors with file:line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

// The tool runs as a separate program, so the tests see what a build sees: the exit status, stderr
// and the output file.
const std::string vrzc = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc";

// status is the exit code, or -1 when the process did not exit by itself, for example after a
// signal. No expected status is -1, so a crash fails the test.
struct Outcome {
    int status;
    std::string err;
};

// Every file of a test lives under root(). write() and run() build their names with path(), and
// compile() combines the two for the tests that expect success.
class Vrzc : public kavtest::MachineTest {
protected:
    std::string path(const std::string& name) const { return (fs::path(root()) / name).string(); }
    std::string write(const std::string& name, std::string_view text) const {
        writeHostFile(path(name), text);
        return path(name);
    }
    // args is pasted unquoted into a shell command, so the paths in it must hold no blanks or
    // shell characters. Only stderr is captured, in a file that each run overwrites.
    Outcome run(const std::string& args) const {
        std::string errFile = path("vrzc.err");
        int status = std::system((vrzc + " " + args + " 2>" + errFile).c_str());
        // std::system returns a wait status, not the exit code, so the code has to be unpacked
        // before it can be compared with 1 or 2.
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readHostFile(errFile)};
    }
    // Compiles one string table and returns the container's bytes.
    std::string compile(std::string_view table) const {
        // The names are fixed, so a second call in one test overwrites the first table and its
        // container.
        std::string in = write("strings.txt", table);
        Outcome r = run("-o " + path("out.vrz") + " " + in);
        // An ASSERT cannot stand here, because it returns without a value and this function
        // returns a string.
        EXPECT_EQ(r.status, 0) << r.err;
        return readHostFile(path("out.vrz"));
    }
};

// Each byte goes through uint8_t first: char may be signed, and a byte such as 0x84 would
// otherwise spread its sign over the higher bits. The caller makes sure that four bytes exist from
// at onwards.
uint32_t get_u32le(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t get_u16le(const std::string& b, size_t at) {
    // The OR is done in int, hence the cast back to 16 bits.
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// The strings of a container by id, read the way a kernel-mode reader does: block
// id/16+1, then skip id%16 counted strings.
std::map<unsigned, std::u16string> strings_of(const std::string& c) {
    std::map<unsigned, std::u16string> out;
    // The entry count is the third 32-bit word. The entries follow at byte 12, 16 bytes each:
    // type, id, offset, size.
    uint32_t count = get_u32le(c, 8);
    for (uint32_t e = 0; e < count; ++e) {
        size_t entry = 12 + 16 * size_t(e);
        // Type 6 is a block of strings; entries of another type are passed over.
        if (get_u32le(c, entry) != 6)
            continue;
        unsigned block = get_u32le(c, entry + 4);
        size_t pos = get_u32le(c, entry + 8);
        size_t end = pos + get_u32le(c, entry + 12);
        // A block has 16 slots. The test against end stops the walk early in a block that is cut
        // short.
        for (unsigned slot = 0; slot < 16 && pos + 2 <= end; ++slot) {
            // The count is in UTF-16 units, not bytes or characters, so a character outside the
            // BMP adds two.
            uint16_t n = get_u16le(c, pos);
            pos += 2;
            std::u16string s;
            for (uint16_t i = 0; i < n; ++i, pos += 2)
                s += char16_t(get_u16le(c, pos));
            // An empty string is left out, so the map cannot tell it from an id that was never
            // given. Block ids start at 1: slot 15 of block 2048 is (2048 - 1) * 16 + 15 = 32767.
            if (n)
                out[(block - 1) * 16 + slot] = s;
        }
    }
    return out;
}

// Ids 0 and 15 are the two ends of the first block, 16 opens the second, and 32767 is the last
// slot of block 2048. The blocks between them get no entry.
TEST_F(Vrzc, StringBlocksForEdgeIdsAreLaidOutByteForByte) {
    std::string c = compile("0 a\n15 b\n16 c\n32767 d\n");
    const std::string z2 = std::string(2, '\0'); // a missing string: length 0
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // The lengths are passed explicitly because the literals hold NUL bytes, at which a plain
    // conversion would stop. The last word is the number of entries, three.
    std::string expected = std::string("VRZ1\x01\0\0\0\x03\0\0\0", 12);
    // (type, id, offset, size): blocks 1, 2 and 2048, data 4-aligned after the table.
    expected += std::string("\x06\0\0\0\x01\0\0\0\x3c\0\0\0\x24\0\0\0", 16);
    // Data starts at 12 + 3 * 16 = 60 (0x3c). The first block takes 16 length words and two
    // characters, 36 bytes (0x24), so the second starts at 96 (0x60) and has 34 bytes.
    expected += std::string("\x06\0\0\0\x02\0\0\0\x60\0\0\0\x22\0\0\0", 16);
    // 32767 / 16 + 1 = 2048, or 0x800. The second block ends at 96 + 34 = 130, which is rounded up
    // to 132 (0x84).
    expected += std::string("\x06\0\0\0\x00\x08\0\0\x84\0\0\0\x22\0\0\0", 16);
    expected += std::string("\x01\0a\0", 4) + repeat(z2, 14) + std::string("\x01\0b\0", 4); // ids 0..15
    expected += std::string("\x01\0c\0", 4) + repeat(z2, 15);                               // ids 16..31
    // The padding belongs to neither block: the size in the table stays 34. Nothing is added after
    // the last block.
    expected += z2;                                                                         // alignment
    // 32767 % 16 = 15, so fifteen empty slots come before the string.
    expected += repeat(z2, 15) + std::string("\x01\0d\0", 4); // ids 32752..32767
    EXPECT_EQ(c, expected);
}

TEST_F(Vrzc, TextLinesEscapesAndEncodings) {
    std::string c = compile("# a comment\n"
                            "\n"
                            "   \n"
                            "1 plain text\r\n"
                            "2 tab\\there\\nnew line \\\\ backslash\n"
                            "3 caf\xc3\xa9 \xf0\x9d\x84\x9e\n"
                            "4\n"
                            "5  leading blank kept\n"
                            "6 # not a comment\n"
                            "70 last");
    // Just one blank separates id and text, so the second blank of id 5 is kept. A # starts a
    // comment only at the start of a line, as id 6 shows. U+1D11E needs a surrogate pair.
    std::map<unsigned, std::u16string> expected = {
        {1, u"plain text"},           {2, u"tab\there\nnew line \\ backslash"},
        {3, u"caf\u00e9 \U0001D11E"}, {5, u" leading blank kept"},
        {6, u"# not a comment"},      {70, u"last"},
    };
    EXPECT_EQ(strings_of(c), expected);
    // Id 4 is there, empty: its block exists even though nothing in it is long.
    EXPECT_EQ(get_u32le(c, 8), 2u); // blocks 1 and 5
}

// Ids 1 and 2 come from different files but belong to one block, which must be merged and not
// written twice. The upper-case extension of the second file is accepted as well.
TEST_F(Vrzc, StringsOfSeveralFilesShareBlocks) {
    std::string a = write("a.txt", "1 from a\n");
    std::string b = write("b.TXT", "2 from b\n40 also b\n");
    Outcome r = run("-o " + path("out.vrz") + " " + a + " " + b);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string c = readHostFile(path("out.vrz"));
    // Block 1 for ids 1 and 2, block 3 for id 40 (40 / 16 + 1).
    EXPECT_EQ(get_u32le(c, 8), 2u);
    std::map<unsigned, std::u16string> expected = {{1, u"from a"}, {2, u"from b"}, {40, u"also b"}};
    EXPECT_EQ(strings_of(c), expected);
}

TEST_F(Vrzc, BadLinesAndDuplicatesAreErrorsWithFileAndLine) {
    // text is a std::string because the last case is put together at run time: 65536 characters,
    // one more than the limit. The UTF-8 cases cover bytes that never occur, an overlong form and
    // an encoded surrogate.
    const struct {
        std::string text;
        unsigned line;
        // Only the start of the message. The duplicate case stops before the place, which has a
        // test of its own.
        const char* message;
    } cases[] = {
        {"1 a\n1 b\n", 2, "duplicate string id 1 (first at "},
        {"abc\n", 1, "expected a string id"},
        {"# fine\n\n7 fine\n-3 x\n", 4, "expected a string id"},
        {" 5 x\n", 1, "expected a string id"},
        {"65536 x\n", 1, "string id out of range"},
        {"99999999999999999999 x\n", 1, "string id out of range"},
        {"12\tx\n", 1, "expected one blank"},
        {"12x\n", 1, "expected one blank"},
        {"5 a\\q\n", 1, "unknown escape \\q"},
        {"5 a\\\n", 1, "backslash at the end"},
        {"1 ok\n5 \xff\xfe\n", 2, "text is not valid UTF-8"},
        {"5 \xc0\xaf overlong\n", 1, "text is not valid UTF-8"},
        {"5 \xed\xa0\x80 surrogate\n", 1, "text is not valid UTF-8"},
        {"5 " + std::string(65536, 'x') + "\n", 1, "text longer than 65535"},
    };
    for (const auto& c : cases) {
        std::string in = write("bad.txt", c.text);
        std::string out = path("bad.vrz");
        Outcome r = run("-o " + out + " " + in);
        std::string where = in + ":" + std::to_string(c.line) + ": error: ";
        // The cut to 40 characters keeps the 64 KiB case out of the failure output.
        EXPECT_EQ(r.status, 1) << c.text.substr(0, 40);
        // Place and text are searched as one string, so a right message at the wrong line fails.
        EXPECT_NE(r.err.find(where + c.message), std::string::npos) << r.err;
        // A failed run must leave no container behind, which a build could take for a finished
        // one.
        EXPECT_FALSE(hostFileExists(out)) << c.text.substr(0, 40);
    }
}

TEST_F(Vrzc, DuplicateAcrossFilesNamesBothPlaces) {
    std::string a = write("a.txt", "# first\n9 nine\n");
    std::string b = write("b.txt", "10 ten\n9 again\nbad line\n");
    Outcome r = run("-o " + path("out.vrz") + " " + a + " " + b);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(b + ":2: error: duplicate string id 9 (first at " + a + ":2)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(b + ":3: error: "), std::string::npos) << r.err; // every error is reported
    EXPECT_FALSE(hostFileExists(path("out.vrz")));
}

// Status 1 stands for an input or output that failed, status 2 for a command line that is wrong in
// itself, and the latter prints the usage.
TEST_F(Vrzc, UnknownInputsAndUsage) {
    std::string good = write("ok.txt", "1 one\n");
    std::string picture = write("picture.bmp", "BM");
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"-o " + path("o.vrz") + " " + picture, 1, picture + ": error: unknown kind of resource source"},
        {"-o " + path("o.vrz") + " " + path("missing.txt"), 1, path("missing.txt") + ": error: cannot read"},
        {"-o " + path("no/such/folder/o.vrz") + " " + good, 1, "error: cannot write"},
        {"", 2, "usage: vrzc"},
        {"-o " + path("o.vrz"), 2, "usage: vrzc"},
        {good, 2, "usage: vrzc"},
        {"--bogus -o " + path("o.vrz") + " " + good, 2, "usage: vrzc"},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(hostFileExists(path("o.vrz"))) << c.args;
    }
}

// A source that is no regular file, or one larger than a source can be, is refused
// before it is read (a directory threw, /dev/zero was read until memory ran out).
TEST_F(Vrzc, SourceThatIsNoFileOrTooLargeIsRefused) {
    // The names end in .txt so that the sources pass as string tables and the refusal comes from
    // reading them.
    fs::create_directories(path("folder.txt"));
    // The link shows that the kind of the target counts, not that of the link.
    fs::create_symlink("/dev/zero", path("zero.txt"));
    const std::string big = write("big.txt", "1 one\n");
    // resize_file extends the file to 8388608 + 1 bytes, one over the limit, without the test
    // having to write them.
    fs::resize_file(big, (8u << 20) + 1);
    const struct {
        std::string source;
        const char* reason;
    } cases[] = {
        {path("folder.txt"), "Is a directory"},
        {path("zero.txt"), "Not a regular file (a device, a pipe or a socket)"},
        {big, "File too large: 8388609 bytes, where a resource source has at most 8388608"},
    };
    for (const auto& c : cases) {
        Outcome r = run("-o " + path("o.vrz") + " " + c.source);
        EXPECT_EQ(r.status, 1) << c.source;
        // The whole of stderr is compared, so a second message would fail the test too.
        EXPECT_EQ(r.err, c.source + ": error: cannot read: " + c.reason + "\n");
        EXPECT_FALSE(hostFileExists(path("o.vrz")));
    }
}

TEST_F(Vrzc, CSourceDefinesTheSameContainer) {
    // One table is compiled twice, as a container and as C++ source, and the first result is the
    // yardstick for the second.
    std::string in = write("own.txt", "32766 kavroddm.dll\n32767 kavrodhr.vrz\n");
    ASSERT_EQ(run("-o " + path("own.vrz") + " " + in).status, 0);
    Outcome r = run("--c-source -o " + path("own.cpp") + " " + in);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string source = readHostFile(path("own.cpp"));
    // Protected visibility exports the symbol, while references from inside the same module still
    // bind to the module's own definition.
    EXPECT_NE(source.find("extern \"C\" __attribute__((visibility(\"protected\"))) const unsigned char "
                          "KavModuleResources[]"),
              std::string::npos)
        << source;
    std::string container = readHostFile(path("own.vrz"));
    EXPECT_NE(source.find("extern \"C\" __attribute__((visibility(\"protected\"))) const uint32_t "
                          "KavModuleResourcesSize = " +
                          std::to_string(container.size()) + "u;"),
              std::string::npos)
        << source;

    // The bytes of the array are the container's bytes.
    size_t open = source.find('{'), close = source.find("};");
    // The search for bytes starts at this brace, so without it the loop below would have no place
    // to begin.
    ASSERT_NE(open, std::string::npos);
    std::string bytes;
    // Each element is 0x and two digits, so at + 4 steps past it. When nothing more is found, find
    // returns npos, which is not below close, and the loop ends.
    for (size_t at = source.find("0x", open); at < close; at = source.find("0x", at + 4))
        bytes += char(std::stoi(source.substr(at + 2, 2), nullptr, 16));
    EXPECT_EQ(bytes, container);
    std::map<unsigned, std::u16string> expected = {{32766, u"kavroddm.dll"}, {32767, u"kavrodhr.vrz"}};
    EXPECT_EQ(strings_of(bytes), expected);
}

// A glyph set: consecutive characters make one run, in character order whatever the
// order of the lines.
TEST_F(Vrzc, GlyphSetRunsAreLaidOutByteForByte) {
    // The lines are out of order on purpose, with U+3042 before U+3041, and the last code is in
    // lower-case hex.
    std::string in = write("set.gset", "# kana\nglyphset 6\nU+3042 0x82A0\nU+0041 0x0041\nU+0042 0x0042\n"
                                       "U+3041 0x829F\n\nU+FFFF 0xfffe\n");
    Outcome r = run("-o " + path("out.vrz") + " " + in);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string c = readHostFile(path("out.vrz"));
    std::string expected = std::string("VRZ1\x01\0\0\0\x01\0\0\0", 12);
    // The type word is 0x104 = 260. The data starts at 12 + 16 = 28 and takes 4 + 8 + 8 + 6 = 26
    // bytes.
    expected += std::string("\x04\x01\0\0\x06\0\0\0\x1c\0\0\0\x1a\0\0\0", 16); // (260, 6) at 28, 26 bytes
    expected += std::string("\x03\0\0\0", 4);                                  // three runs
    // A run is its first character, its length and one code per character, all 16-bit, so n
    // characters take 4 + 2n bytes.
    expected += std::string("\x41\0\x02\0\x41\0\x42\0", 8);                    // U+0041: A, B
    expected += std::string("\x41\x30\x02\0\x9f\x82\xa0\x82", 8);              // U+3041: two kana
    // The last 16-bit character makes a run of its own; first plus length would no longer fit in
    // 16 bits here.
    expected += std::string("\xff\xff\x01\0\xfe\xff", 6);                      // U+FFFF
    EXPECT_EQ(c, expected);
}

TEST_F(Vrzc, BadGlyphSetLinesAreErrorsWithFileAndLine) {
    // The character cases fix the format exactly: four hex digits on each side and a single blank.
    // A second glyphset line is read as a bad character line, so a file holds one set.
    const struct {
        const char* text;
        // 0 means that the message carries no line: a file with only comments has no glyphset line
        // to point at, while an empty set is reported at its own.
        unsigned line;
        const char* message;
    } cases[] = {
        {"U+0041 0x0041\n", 1, "a glyph set starts with \"glyphset ID\""},
        {"glyphset 0\nU+0041 0x0041\n", 1, "a glyph set starts with \"glyphset ID\", ID from 1 to 65535"},
        {"glyphset 65536\nU+0041 0x0041\n", 1, "a glyph set starts with \"glyphset ID\", ID from 1 to 65535"},
        {"glyphset 6\n", 1, "a glyph set needs at least one character"},
        {"# nothing\n", 0, "a glyph set needs at least one character"},
        {"glyphset 6\nU+41 0x0041\n", 2, "expected \"U+XXXX 0xHHHH\""},
        {"glyphset 6\nU+0041  0x0041\n", 2, "expected \"U+XXXX 0xHHHH\""},
        {"glyphset 6\nU+0041 0x00G1\n", 2, "expected \"U+XXXX 0xHHHH\""},
        {"glyphset 6\nU+10000 0x0041\n", 2, "expected \"U+XXXX 0xHHHH\""},
        {"glyphset 6\nU+0041 0x0041\nglyphset 7\n", 3, "expected \"U+XXXX 0xHHHH\""},
        {"glyphset 6\nU+0041 0x0041\nU+0041 0x0042\n", 3, "character U+0041 is given twice (first at "},
    };
    for (const auto& c : cases) {
        std::string in = write("bad.gset", c.text);
        Outcome r = run("-o " + path("bad.vrz") + " " + in);
        EXPECT_EQ(r.status, 1) << c.text;
        const std::string where = c.line ? in + ":" + std::to_string(c.line) + ": error: " : in + ": error: ";
        EXPECT_NE(r.err.find(where + c.message), std::string::npos) << c.text << "\n" << r.err;
        EXPECT_FALSE(hostFileExists(path("bad.vrz")));
    }
    // Two sets of one id in one run.
    std::string a = write("a.gset", "glyphset 6\nU+0041 0x0041\n");
    // Each file is correct alone; they clash only as resources of type 260 with id 6, which is
    // reported at the glyphset line of the later file.
    std::string b = write("b.gset", "glyphset 6\nU+0042 0x0042\n");
    Outcome r = run("-o " + path("two.vrz") + " " + a + " " + b);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(b + ":1: error: duplicate resource 260/6"), std::string::npos) << r.err;
}

} // namespace
