// The job framing ("EA" after the job-control head and the two header lines, "EB"
// before the tail), the timing texts of "EP" with a fixed clock, and the palettes that
// go before indexed images.
#include <string>

#include "cache/attribute_cache.h"
#include "ddd/printer_description.h"
#include "output/kelpo_output.h"
#include "qdlib/qdlib_memory.h"
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// Builds the record as the parser takes it: a payload of six bytes in which only the first, the
// kind, is set. It is the input side; epRecord gives the matching output.
Bytes ep(uint8_t kind) {
    Bytes payload(6, 0);
    payload[0] = kind;
    return StreamBuilder().record(TVKOP_EP, payload).bytes();
}
// The expected output of one timing text: the opcode, a single length byte, then the text. The
// length byte wraps above 255, so the caller must pass a text already cut to that size.
Bytes epRecord(std::string_view s) {
    return cat({op("EP"), Bytes{uint8_t(s.size())}, text(s)});
}

using KelpoFramingTest = KelpoJobTest;

// The first line shows the low three bytes of the version given to run: 0x01010802 reads as 1.8.2,
// and its top byte does not appear.
TEST_F(KelpoFramingTest, StartOfJobWritesTheHeaderLinesThenEA) {
    const Run r = run(StreamBuilder().record(TVKOP_EA, {0x90}).bytes(), 0x01010802);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({text("%QDTVK-1.8.2%\n%WINNT-5.1,TVKDRV-2505.16%\n"), op("EA"), Bytes{0x90}}));
}

TEST_F(KelpoFramingTest, TheSystemVersionLineIsLowerCaseHex) {
    // 10 and 11 are the first values whose hex digits differ from decimal, so they must come out
    // as "a" and "b".
    setDword(u"OsMajor", 10);
    setDword(u"OsMinor", 11);
    const Run r = run(StreamBuilder().record(TVKOP_EA, {0x91}).bytes(), 0x01020006);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({text("%QDTVK-2.0.6%\n%WINNT-a.b,TVKDRV-2505.16%\n"), op("EA"), Bytes{0x91}}));
}

TEST_F(KelpoFramingTest, AFailedHeadWritesNothingMoreAndFailsTheJob) {
    ASSERT_NE(begin(0x01010802), nullptr);
    // The first flag is the answer of the job-control head, the second that of the tail. With the
    // head refused, neither header line nor "EA" may follow.
    replaceJobControl(FALSE, TRUE);
    EXPECT_FALSE(feed(StreamBuilder().record(TVKOP_EA, {0x90}).bytes()));
    EXPECT_TRUE(kelpo().empty());
}

// The header lines now fail the job when they cannot be written (the Part lets them
// fail silently).
TEST_F(KelpoFramingTest, AFailedHeaderLineFailsTheJob) {
    const size_t firstLine = std::string("%QDTVK-1.8.2%\n").size();
    // The first line is 14 bytes long, so the limits are 0, 14 and 19. At 0 the first line is
    // refused; at 14 and 19 it fits and the second does not.
    for (size_t failAfter : {size_t(0), firstLine, firstLine + 5}) {
        SCOPED_TRACE(failAfter);
        const Run r = run(StreamBuilder().record(TVKOP_EA, {0x90}).bytes(), 0x01010802, failAfter);
        EXPECT_FALSE(r.ok);
        // A write that would pass the limit leaves nothing behind, so a limit of 19 still gives 14
        // bytes and not a partial second line.
        EXPECT_EQ(r.bytes.size(), failAfter < firstLine ? 0 : firstLine)
            << "a failed first line skips the second";
    }
}

TEST_F(KelpoFramingTest, EndOfJobWritesEBThenTheTail) {
    Run r = run(StreamBuilder().record(TVKOP_EB).bytes());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, op("EB"));
    ASSERT_NE(begin(), nullptr);
    replaceJobControl(TRUE, FALSE);
    EXPECT_FALSE(feed(StreamBuilder().record(TVKOP_EB).bytes()));
    // "EB" is written before the tail is tried, so it stays in the output although the job fails.
    EXPECT_EQ(kelpo(), op("EB"));
}

// ---- timing texts -----------------------------------------------------------------------

constexpr ULONGLONG kLeapDayTicks = 133536879302500000ULL; // 2024-02-29 13:45:30.250

class KelpoTimingTest : public KelpoJobTest {
protected:
    void SetUp() override {
        KelpoJobTest::SetUp();
        // The value counts 100-nanosecond steps since 1601. Its quarter second does not show in
        // the expected texts, which end at whole seconds.
        setQword(u"FixedTime", kLeapDayTicks);
        setDword(u"FixedTickCount", 1000);
    }
    // Reads the port from the current job, so it is called only after begin().
    std::string portName() const { return kavtest::utf8(job_->szPortName); }
};

TEST_F(KelpoTimingTest, EveryKindWithAFixedClock) {
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    const std::string port = portName();
    // Kind 1 records the start tick, 1000, from which the later kinds count. The percent signs in
    // the document name must come out unchanged, which fails if the name is ever used as a format
    // string.
    ASSERT_TRUE(feed(cat({StreamBuilder().record(TVKOP_DOCNAME, utf16le(u"Report %s %d")).bytes(), ep(1)})));
    setDword(u"FixedTickCount", 1250);
    // Kind 4 is the logical page end and kind 3 the physical one. All three show 1250 - 1000 = 250
    // ms.
    ASSERT_TRUE(feed(cat({ep(2), ep(4), ep(3)})));
    setDword(u"FixedTickCount", 3000);
    // Kind 9 has no label and gives the elapsed time alone, 3000 - 1000 = 2000 ms. Kind 15 gives
    // an empty text, yet its record is still written with length 0.
    ASSERT_TRUE(feed(cat({ep(5), ep(9), ep(15)})));
    const Bytes expected = cat({
        epRecord("\"[2024,02/29,13:45:30][Report %s %d][" + port + "]\""),
        epRecord("\"[250ms]StartPage\""),
        epRecord("\"[250ms]EndPage of Logical\""),
        epRecord("\"[250ms]EndPage of Physical\""),
        epRecord("\"[2000ms]EndJob\""),
        epRecord("\"[2000ms]\""),
        op("EP"),
        Bytes{0},
    });
    EXPECT_EQ(end(), expected);
}

TEST_F(KelpoTimingTest, TheVersionsText) {
    INIDRIVER* job = begin(0x01020006);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(feed(ep(1)));
    setDword(u"FixedTickCount", 1007);
    ASSERT_TRUE(feed(ep(6)));
    // The inputs of the text, read as the library reads them.
    LPWSTR path = cdddGetFileName(job->hPrinter);
    ASSERT_NE(path, nullptr);
    std::u16string name(path);
    qdlib_MemFree(path);
    // Keeps what follows the last backslash. Without one, rfind gives npos, which plus 1 wraps to
    // 0, and the whole name stays.
    name = name.substr(name.rfind(u'\\') + 1);
    Finfo* description = cddd_Open(job->hPrinter);
    ASSERT_NE(description, nullptr);
    char versions[64];
    std::snprintf(versions, sizeof versions, ":%x:%x]", unsigned(description->mainContext->packedVersion),
                  unsigned(description->baseContext->packedVersion));
    cddd_Close(description);
    const std::string start = "\"[2024,02/29,13:45:30][][" + portName() + "]\"";
    const Bytes bytes = end();
    // Unlike the other kinds, this text has no quotes around it. The job's version is plain hex
    // without a leading zero, so 0x01020006 ends it as 1020006.
    const std::string six = "[7ms][" + kavtest::utf8(name) + versions + "[5:1:a28:2:][1020006]";
    EXPECT_EQ(bytes, cat({epRecord(start), epRecord(six)}));
}

TEST_F(KelpoTimingTest, WithoutAPrinterTheVersionsTextSaysSo) {
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    const HANDLE printer = job->hPrinter;
    job->hPrinter = nullptr; // the description cannot be had
    // No kind 1 record was fed, so the start tick is set by hand; the call then reports 1500 -
    // 1000 = 500 ms.
    job->dwTimingStartTick = 1000;
    const std::string t = TimeOut_Text(job, 6, 1500);
    // The handle goes back before any check, so the job still owns its printer when the fixture
    // ends it.
    job->hPrinter = printer;
    EXPECT_EQ(t, "[500ms][NO Versions]");
}

TEST_F(KelpoTimingTest, LongTextsAreCutTo255Bytes) {
    ASSERT_NE(begin(), nullptr);
    ASSERT_TRUE(feed(
        cat({StreamBuilder().record(TVKOP_DOCNAME, utf16le(std::u16string(259, u'd'))).bytes(), ep(1)})));
    const Bytes bytes = end();
    // The opening takes 23 bytes, which leaves room for 232 of the 259 letters. The port and the
    // closing quote are lost, so the text ends in "d".
    ASSERT_EQ(bytes.size(), 3u + 255u);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 26), "\"[2024,02/29,13:45:30][");
    EXPECT_EQ(bytes.back(), 'd');
}

TEST_F(KelpoTimingTest, TheCutNeverSplitsADoubleByteCharacter) {
    setDword(u"AnsiCodePage", 932);
    ASSERT_NE(begin(), nullptr);
    // 24 bytes before the name's double-byte characters: 255 would split one.
    const std::u16string name = u"x" + std::u16string(200, u'\u3042');
    ASSERT_TRUE(feed(cat({StreamBuilder().record(TVKOP_DOCNAME, utf16le(name)).bytes(), ep(1)})));
    const Bytes bytes = end();
    ASSERT_GE(bytes.size(), 3u);
    // 255 - 24 leaves 231 bytes, room for 115 whole characters of two bytes each, so the length is
    // 24 + 230 = 254.
    EXPECT_EQ(bytes[2], 254);
    ASSERT_EQ(bytes.size(), 3u + 254u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0x82); // the last character whole: 0x82 0xA0
    EXPECT_EQ(bytes.back(), 0xA0);
}

// ---- palettes ---------------------------------------------------------------------------

// An indexed "CQ" image: kind 10, 8 bits, the palette id and bytes, one data byte.
Bytes indexedImage(uint16_t id, const Bytes& palette, uint8_t kind = 10) {
    Bytes head;
    for (uint16_t v : {1, 2, 1, 0, 0, 1, 0, 0, 1, 1})
        putU16(head, v);
    head.insert(head.end(), {1, 0});
    putU32(head, 0);
    head.insert(head.end(), {2, kind, 8});
    putU16(head, id);
    putU16(head, uint16_t(palette.size()));
    putU32(head, 0);
    head.insert(head.end(), {1, 8, 1});
    putU32(head, 1);
    // The fields above fill 44 bytes; zeros bring the head to its fixed 58, and the palette must
    // start right after it.
    head.resize(58, 0);
    return StreamBuilder().record(letter("CQ"), cat({head, palette, Bytes{0x05}})).bytes();
}
// The expected image once its palette has gone ahead in "AV": the kind byte reads 15 and no id,
// size or palette follows. It therefore looks the same for every id, kind and palette used here.
Bytes imageWithPaletteSent() {
    Bytes b = cat({op("CQ")});
    for (uint16_t v : {1, 2, 1, 0, 0, 1, 0, 0, 1, 1})
        be16(b, v);
    b = cat({b, Bytes{1, 2, 15, 1, 8, 1}});
    be32(b, 1);
    b.push_back(0x05);
    return b;
}
// The expected palette record: kind, 8 bits, then id and length in big-endian order before the
// palette bytes.
Bytes av(uint8_t kind, uint16_t id, const Bytes& palette) {
    Bytes b = cat({op("AV"), Bytes{kind, 8}});
    be16(b, id);
    be16(b, uint16_t(palette.size()));
    return cat({b, palette});
}

using KelpoPaletteTest = KelpoJobTest;

TEST_F(KelpoPaletteTest, TwoEqualIndexedImagesOnAPageGiveOneAV) {
    const Bytes palette{0, 0, 0, 255, 255, 255};
    const Run r = run(cat({indexedImage(7, palette), indexedImage(7, palette)}), 0x01020000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({av(10, 7, palette), imageWithPaletteSent(), imageWithPaletteSent()}));
}

TEST_F(KelpoPaletteTest, AnotherIdKindOrPaletteIsSentAgain) {
    const Bytes palette{0, 0, 0, 255, 255, 255};
    const Bytes other{0, 0, 0, 255, 255, 254};
    // Each image differs from the one before in one thing only: the id, then the kind, then the
    // last palette byte. The last step shows that the contents are compared, not just the length.
    const Run r = run(cat({indexedImage(7, palette), indexedImage(8, palette), indexedImage(8, palette, 11),
                           indexedImage(8, other, 11)}),
                      0x01020000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes,
              cat({av(10, 7, palette), imageWithPaletteSent(), av(10, 8, palette), imageWithPaletteSent(),
                   av(11, 8, palette), imageWithPaletteSent(), av(11, 8, other), imageWithPaletteSent()}));
}

TEST_F(KelpoPaletteTest, APageStartForgetsThePalette) {
    const Bytes palette{1, 2, 3};
    INIDRIVER* job = begin(0x01020000);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(feed(indexedImage(7, palette)));
    // Fed by hand rather than through run, because the page reset has to fall between two
    // otherwise equal images.
    cgs_init_atPage(job);
    ASSERT_TRUE(feed(indexedImage(7, palette)));
    EXPECT_EQ(end(),
              cat({av(10, 7, palette), imageWithPaletteSent(), av(10, 7, palette), imageWithPaletteSent()}));
}

TEST_F(KelpoPaletteTest, OlderVersionsTakeThePaletteInsideTheImage) {
    const Bytes palette{9, 8, 7};
    // 0x0101FFFF is the last value below 0x01020000, the version the other palette tests use, so
    // together they fix the boundary.
    const Run r = run(indexedImage(7, palette), 0x0101FFFF);
    EXPECT_TRUE(r.ok);
    Bytes expected = op("CQ");
    for (uint16_t v : {1, 2, 1, 0, 0, 1, 0, 0, 1, 1})
        be16(expected, v);
    expected = cat({expected, Bytes{1, 2, 10, 8}});
    be16(expected, 7);
    be16(expected, 3);
    expected = cat({expected, palette, Bytes{1, 8, 1}});
    be32(expected, 1);
    expected.push_back(0x05);
    EXPECT_EQ(r.bytes, expected);
}

// Only the first 768 bytes are kept: a longer palette is never taken for the last one.
TEST_F(KelpoPaletteTest, APaletteLongerThanTheKeptCopyIsAlwaysSent) {
    Bytes palette(800);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i);
    const Run r = run(cat({indexedImage(3, palette), indexedImage(3, palette)}), 0x01020000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes,
              cat({av(10, 3, palette), imageWithPaletteSent(), av(10, 3, palette), imageWithPaletteSent()}));
    // A palette that matches the kept 768 bytes but is longer is not the last one either.
    Bytes shorter(palette.begin(), palette.begin() + 768);
    // The two palettes agree in id, kind and the first 768 bytes, so only the length can tell them
    // apart.
    const Run s = run(cat({indexedImage(3, shorter), indexedImage(3, palette)}), 0x01020000);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.bytes,
              cat({av(10, 3, shorter), imageWithPaletteSent(), av(10, 3, palette), imageWithPaletteSent()}));
}

TEST_F(KelpoPaletteTest, AFailedPaletteWriteFailsTheImage) {
    // The palette record is 11 bytes long and the limit is 4, so it cannot be completed; the image
    // must not go out without its palette.
    const Run r = run(indexedImage(7, Bytes{1, 2, 3}), 0x01020000, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(KelpoIndexColor, KindsEightToEleven) {
    for (int kind = 0; kind < 256; ++kind)
        EXPECT_EQ(IsIndexColor(BYTE(kind)), kind >= 8 && kind <= 11) << kind;
}

TEST(KelpoSwaps, BigEndianOperands) {
    EXPECT_EQ(swap2b(0x1234), 0x3412);
    EXPECT_EQ(swap4b(0x12345678u), 0x78563412u);
    // The result is a float holding swapped bits, not a usable number, so it is compared through
    // its bits: 1.0f is 0x3F800000 and becomes 0x0000803F.
    const float f = swapfl(1.0f);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
}

} // namespace
} // namespace spooltest
