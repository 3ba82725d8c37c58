// The direct image escape: an application hands a JPEG or PNG image over in parts, which
// become one Cq record whose image bytes are the parts one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "escapes/private_escapes.h"
#include "support/run_tool.h"

namespace {

// One part as an application builds it: the block holds the part header, the drawing
// description, the bitmap header with its colours, the clip item and the part's bytes.
struct Part {
    DWORD total = 0;
    DWORD offset = 0;
    WORD id = 0;
    WORD rotation = 0;
    std::vector<BYTE> bytes;
    DWORD compression = 4; // JPEG
    WORD bitCount = 24;
    DWORD usedColours = 0;
    bool clip = false;
    WORD x = 10, y = 20, destW = 0, destH = 0, srcW = 8, srcH = 4;
    DWORD rop = 0xCC0020;
};

constexpr size_t kDescription = 36, kBitmapHeader = 68, kColours = 108;

void put32(std::vector<BYTE>& b, size_t at, DWORD v) {
    std::memcpy(b.data() + at, &v, 4);
}
void put16(std::vector<BYTE>& b, size_t at, WORD v) {
    std::memcpy(b.data() + at, &v, 2);
}

std::vector<BYTE> block(const Part& p) {
    const size_t colours = p.bitCount == 8 ? 4 * (p.usedColours == 0 ? 256 : p.usedColours) : 0;
    const size_t clipAt = kColours + colours, bytesAt = clipAt + 8;
    std::vector<BYTE> b(bytesAt + p.bytes.size(), 0);
    put32(b, 0, DWORD(b.size()));
    put32(b, 4, kDescription);
    put32(b, 8, p.total);
    put32(b, 12, p.offset);
    put32(b, 16, DWORD(p.bytes.size()));
    put16(b, 20, p.id);
    put16(b, 22, p.rotation);
    put32(b, 32, p.clip ? DWORD(clipAt) : 0);
    put16(b, kDescription, p.x);
    put16(b, kDescription + 2, p.y);
    put16(b, kDescription + 4, p.destW);
    put16(b, kDescription + 6, p.destH);
    put16(b, kDescription + 12, p.srcW);
    put16(b, kDescription + 14, p.srcH);
    put32(b, kDescription + 16, DWORD(bytesAt));
    put32(b, kDescription + 20, DWORD(kBitmapHeader));
    put32(b, kDescription + 28, p.rop);
    put32(b, kBitmapHeader, 40);
    put32(b, kBitmapHeader + 4, p.srcW);
    put32(b, kBitmapHeader + 8, p.srcH);
    put16(b, kBitmapHeader + 12, 1);
    put16(b, kBitmapHeader + 14, p.bitCount);
    put32(b, kBitmapHeader + 16, p.compression);
    put32(b, kBitmapHeader + 32, p.usedColours);
    for (size_t i = 0; i < colours / 4; ++i) {
        b[kColours + 4 * i] = BYTE(i);         // blue
        b[kColours + 4 * i + 1] = BYTE(i + 1); // green
        b[kColours + 4 * i + 2] = BYTE(i + 2); // red
        b[kColours + 4 * i + 3] = 0xEE;        // reserved, not sent
    }
    if (p.clip) {
        put16(b, clipAt, 100);
        put16(b, clipAt + 2, 200);
        put16(b, clipAt + 4, 300);
        put16(b, clipAt + 6, 400);
    }
    std::copy(p.bytes.begin(), p.bytes.end(), b.begin() + bytesAt);
    return b;
}

std::vector<BYTE> pattern(size_t n, BYTE seed) {
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = BYTE(seed + i * 7);
    return bytes;
}

float f32(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class DirectImage : public escapetest::EscapeTest {
protected:
    int image(const Part& p) { return esc(0x1072, block(p)); }
    // The Cq records of a stream.
    static std::vector<std::vector<uint8_t>> images(const jobtest::Stream& s) {
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = 0; i < s.names.size(); ++i)
            if (s.names[i] == "Cq")
                out.push_back(s.payloads[i]);
        return out;
    }
};

TEST_F(DirectImage, PartsOfOneImageShareAnIdAndOneRecord) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    const std::vector<BYTE> a = pattern(1000, 1), b = pattern(1000, 2), c = pattern(500, 3);
    const int id = image({.total = 2500, .bytes = a});
    EXPECT_GT(id, 0);
    EXPECT_EQ(image({.total = 2500, .offset = 1000, .id = WORD(id), .bytes = b}), id);
    EXPECT_EQ(image({.total = 2500, .offset = 2000, .id = WORD(id), .bytes = c}), id);
    EXPECT_EQ(image({.total = 2500, .offset = 2500, .id = WORD(id), .bytes = c}),
              -4); // the image is complete
    const std::vector<BYTE> stream = written();
    const jobtest::Stream s = endJob();
    const auto cq = images(s);
    ASSERT_EQ(cq.size(), 1u) << jobtest::joined(s.names);
    const std::vector<uint8_t>& r = cq[0];
    ASSERT_EQ(r.size(), 74u + 2500u);
    EXPECT_EQ(f32(r, 0), 10.0f);
    EXPECT_EQ(f32(r, 4), 20.0f);
    // The identity matrix, bit for bit (no negative zero).
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 8, r.begin() + 32),
              streamtest::hexBytes("0000803F 00000000 00000000 0000803F 00000000 00000000"));
    EXPECT_EQ(u16(r, 32), 8); // source size
    EXPECT_EQ(u16(r, 34), 4);
    EXPECT_EQ(r[42], 2); // image present
    EXPECT_EQ(r[43], 5); // JPEG data
    EXPECT_EQ(u32(r, 56), 2500u);
    EXPECT_EQ(u16(r, 68), 4); // requested compression: JPEG
    std::vector<BYTE> all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), r.begin() + 74));
    // The raster operation goes before the image; the dump's decoders take every record.
    const std::string names = jobtest::joined(s.names);
    EXPECT_NE(names.find("AL Cq"), std::string::npos) << names;
    (void)streamtest::decode(stream);
}

// A part larger than 65,280 bytes is sent whole: the record's byte count holds.
TEST_F(DirectImage, ALargePartIsSentWhole) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    const std::vector<BYTE> big = pattern(70000, 9);
    const int id = image({.total = 70001, .bytes = big});
    EXPECT_GT(id, 0);
    EXPECT_EQ(image({.total = 70001, .offset = 70000, .id = WORD(id), .bytes = {0x42}}), id);
    const auto cq = images(endJob());
    ASSERT_EQ(cq.size(), 1u);
    ASSERT_EQ(cq[0].size(), 74u + 70001u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), cq[0].begin() + 74));
    EXPECT_EQ(cq[0].back(), 0x42);
}

TEST_F(DirectImage, PartsOutOfSequenceAreRefused) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    const std::vector<BYTE> part = pattern(100, 4);
    EXPECT_EQ(image({.total = 300, .offset = 100, .bytes = part}), -4); // a first part must start at 0
    EXPECT_EQ(image({.total = 300, .id = 5, .bytes = part}), -4);       // and carry id 0
    EXPECT_EQ(image({.total = 0, .bytes = {}}), -4);
    const int id = image({.total = 300, .bytes = part});
    ASSERT_GT(id, 0);
    EXPECT_EQ(image({.total = 300, .offset = 200, .id = WORD(id), .bytes = part}), -4); // a gap: kept
    EXPECT_EQ(image({.total = 300, .offset = 100, .id = WORD(id), .bytes = pattern(201, 0)}),
              -4); // past the total
    EXPECT_EQ(image({.total = 300, .offset = 100, .id = WORD(id), .bytes = part}), id);
    EXPECT_EQ(image({.total = 300, .offset = 200, .id = WORD(id + 1), .bytes = part}),
              -4); // wrong id: dropped
    EXPECT_EQ(image({.total = 300, .offset = 200, .id = WORD(id), .bytes = part}), -4);
    AbortDoc(dc_);
}

// An image whose parts stop coming is closed with zeros before anything else is
// written, so that its record's byte count holds and the records after it stay records.
TEST_F(DirectImage, AnUnfinishedImageIsClosedWithZeros) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    const std::vector<BYTE> part = pattern(100, 6);
    // Dropped by a part with a wrong id.
    const int first = image({.total = 300, .bytes = part});
    ASSERT_GT(first, 0);
    EXPECT_EQ(image({.total = 300, .offset = 100, .id = WORD(first + 1), .bytes = part}), -4);
    // Left open when the page ends; a later part of it is refused.
    const int second = image({.total = 200, .bytes = part});
    ASSERT_GT(second, 0);
    EXPECT_EQ(EndPage(dc_), 1);
    ASSERT_GT(StartPage(dc_), 0);
    EXPECT_EQ(image({.total = 200, .offset = 100, .id = WORD(second), .bytes = part}), -4);
    const std::vector<BYTE> stream = written();
    const jobtest::Stream s = endJob();
    const auto cq = images(s);
    ASSERT_EQ(cq.size(), 2u) << jobtest::joined(s.names);
    ASSERT_EQ(cq[0].size(), 74u + 300u);
    ASSERT_EQ(cq[1].size(), 74u + 200u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), cq[0].begin() + 74));
    EXPECT_TRUE(std::all_of(cq[0].begin() + 174, cq[0].end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(cq[1].begin() + 174, cq[1].end(), [](uint8_t b) { return b == 0; }));
    (void)streamtest::decode(stream);
}

TEST_F(DirectImage, TheIdAfter0x3FFFIsOne) {
    ASSERT_EQ(gate(1), 1);
    PrivateEscapeState st = privateEscape_get(pdev_);
    st.imageCounter = 0x3FFE;
    privateEscape_put(pdev_, st);
    startJob();
    EXPECT_EQ(image({.total = 1, .bytes = {1}}), 0x3FFF);
    EXPECT_EQ(image({.total = 1, .bytes = {1}}), 1);
    EXPECT_EQ(images(endJob()).size(), 2u);
}

// Blocks that do not hold what they name, and values outside their ranges: refused with
// nothing written.
TEST_F(DirectImage, DamagedBlocksAreRefusedWithoutOutput) {
    ASSERT_EQ(gate(1), 1);
    const Part good{.total = 16, .bytes = pattern(16, 5), .clip = true};
    auto with = [&](auto change) {
        std::vector<BYTE> b = block(good);
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> in;
        int answer;
    } cases[] = {
        {"shorter than the part header", std::vector<BYTE>(35, 0), -4},
        {"block size beyond the input", with([](auto& b) { put32(b, 0, DWORD(b.size() + 1)); }), -4},
        {"block size below the header", with([](auto& b) { put32(b, 0, 35); }), -4},
        {"description beyond the block", with([](auto& b) { put32(b, 4, DWORD(b.size() - 31)); }), -4},
        {"image bytes beyond the block", with([](auto& b) { put32(b, 16, 17); }), -4},
        {"bytes offset beyond the block", with([](auto& b) { put32(b, kDescription + 16, 0xFFFFFFF0u); }),
         -4},
        {"bitmap header beyond the block",
         with([](auto& b) { put32(b, kDescription + 20, DWORD(b.size() - 39)); }), -4},
        {"clip item beyond the block", with([](auto& b) { put32(b, 32, DWORD(b.size() - 7)); }), -4},
        {"an unused item beyond the block", with([](auto& b) { put32(b, 24, DWORD(b.size())); }), -4},
        {"another raster operation", with([](auto& b) { put32(b, kDescription + 28, 0x660046); }), 0},
        {"reserved values not 0", with([](auto& b) { put16(b, kDescription + 8, 1); }), -5},
        {"rotation 45", with([](auto& b) { put16(b, 22, 45); }), -5},
        {"rotation 360", with([](auto& b) { put16(b, 22, 360); }), -5},
        {"uncompressed bitmap", with([](auto& b) { put32(b, kBitmapHeader + 16, 0); }), -3},
        {"PNG of 16 bits", with([](auto& b) {
             put32(b, kBitmapHeader + 16, 5);
             put16(b, kBitmapHeader + 14, 16);
         }),
         -3},
        {"PNG of 8 bits without its colours", with([](auto& b) {
             put32(b, kBitmapHeader + 16, 5);
             put16(b, kBitmapHeader + 14, 8);
         }),
         -4},
    };
    startJob();
    for (const Case& c : cases)
        EXPECT_EQ(esc(0x1072, c.in), c.answer) << c.what;
    EXPECT_EQ(esc(0x1072, {}), -4);
    EXPECT_TRUE(images(endJob()).empty());
}

TEST_F(DirectImage, NeedsTheGateAndADocument) {
    const Part one{.total = 4, .bytes = {1, 2, 3, 4}};
    EXPECT_EQ(image(one), 0);
    ASSERT_EQ(gate(1), 1);
    EXPECT_EQ(image(one), -1); // no document: no page to start
    startJob();                // the device's output is still good
    EXPECT_GT(image(one), 0);
    EXPECT_EQ(images(endJob()).size(), 1u);
}

// PNG images: 24 bits go as direct colour, 8 bits as an indexed image with the used
// colours as blue, green, red; the clip, the scale and the rotation come with the first part.
TEST_F(DirectImage, PngKindsPaletteClipAndMatrix) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    EXPECT_GT(
        image({.total = 3, .rotation = 90, .bytes = {7, 8, 9}, .compression = 5, .destW = 16, .destH = 2}),
        0);
    EXPECT_GT(
        image({.total = 2, .bytes = {5, 6}, .compression = 5, .bitCount = 8, .usedColours = 3, .clip = true}),
        0);
    const jobtest::Stream s = endJob();
    const auto cq = images(s);
    ASSERT_EQ(cq.size(), 2u);
    EXPECT_EQ(cq[0][43], 4); // direct colour
    EXPECT_EQ(cq[0].size(), 74u + 3u);
    // Image pixels per dot: 8 over 16 across and 4 over 2 down, turned by 90 degrees.
    EXPECT_EQ(f32(cq[0], 8), 0.0f);
    EXPECT_EQ(f32(cq[0], 12), 2.0f);
    EXPECT_EQ(f32(cq[0], 16), -0.5f);
    EXPECT_EQ(f32(cq[0], 20), 0.0f);
    EXPECT_EQ(cq[1][43], 11); // indexed, three colours
    EXPECT_EQ(u16(cq[1], 45), 3);
    EXPECT_EQ(u16(cq[1], 47), 9);
    EXPECT_EQ(std::vector<uint8_t>(cq[1].begin() + 74, cq[1].end()),
              (std::vector<uint8_t>{0, 1, 2, 1, 2, 3, 2, 3, 4, 5, 6}));
    const std::string names = jobtest::joined(s.names);
    EXPECT_NE(names.find("AB AL Cq"), std::string::npos) << names; // the clip box before the second
}

} // namespace

namespace {

// The whole road behind the escape: the job's stream, kept as a spool file, is decoded by
// kavrod dump and printed by the spooler-side library of an installed machine.
TEST_F(DirectImage, TheJobGoesThroughDumpAndTheSpoolerSide) {
    ASSERT_EQ(gate(1), 1);
    startJob();
    const int id = image({.total = 6, .bytes = {0xFF, 0xD8, 0xFF}});
    ASSERT_GT(id, 0);
    EXPECT_EQ(image({.total = 6, .offset = 3, .id = WORD(id), .bytes = {0xFF, 0xD9, 0}}), id);
    EXPECT_GT(image({.total = 5, .bytes = pattern(5, 1), .compression = 5}), 0);
    EXPECT_GT(image({.total = 4, .bytes = pattern(4, 2), .compression = 5, .bitCount = 8, .usedColours = 2}),
              0);
    EXPECT_EQ(EndPage(dc_), 1);
    EXPECT_EQ(EndDoc(dc_), 1);
    const std::vector<BYTE> stream = written();
    const std::string spool = root() + "/direct-image.spl";
    writeHostFile(spool, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
    const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
    const std::string machine = root() + "/installed";
    kavtest::ToolResult r = kavtest::runTool(kavrod + " dump --kind stream " + kavtest::quoted(spool));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"op\": \"Cq\""), std::string::npos) << r.out;
    r = kavtest::runTool(kavrod + " install --root " + kavtest::quoted(machine));
    ASSERT_EQ(r.status, 0) << r.out;
    r = kavtest::runTool(kavrod + " despool --root " + kavtest::quoted(machine) + " --printer 'KAV C3520' " +
                         kavtest::quoted(spool));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string port = machine + "/ports/KAVPORT1";
    EXPECT_FALSE(readHostFile(port).empty());
    r = kavtest::runTool(kavrod + " dump --kind kelpo " + kavtest::quoted(port));
    EXPECT_EQ(r.status, 0) << r.out;
    // The three images reach the printer with their kinds and byte counts.
    for (const char* field : {"\"colour_kind\": 5", "\"colour_kind\": 4", "\"colour_kind\": 11",
                              "\"image_bytes\": 6", "\"image_bytes\": 5", "\"image_bytes\": 4"})
        EXPECT_NE(r.out.find(field), std::string::npos) << field << "\n" << r.out;
}

} // namespace
