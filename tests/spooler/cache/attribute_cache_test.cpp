// The attribute cache: a state record equal to the one in force is dropped, a changed
// one is written, the page start empties the cache, and records for both targets are
// split into one record per target. Bitmap glyph compression when a glyph is registered.
#include "cache/attribute_cache.h"
#include "drawing_records.h"
#include "parser/record_object.h"
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

// The helpers below come in pairs: the plain one builds a record as it stands in the incoming
// stream, the one ending in Out the bytes the job is to write for it. Numbers go in through putU16
// and putU32 and come out big-endian through be16 and be32.
Bytes rec(uint16_t opcode, const Bytes& payload) {
    return StreamBuilder().record(opcode, payload).bytes();
}
Bytes lineWidth(uint16_t w) {
    Bytes p;
    putU16(p, w);
    return rec(letter("AD"), p);
}
Bytes lineWidthOut(uint16_t w) {
    Bytes b = op("AD");
    be16(b, w);
    return b;
}
Bytes rop(uint8_t kind, uint32_t code) {
    Bytes p{kind};
    putU32(p, code);
    return rec(letter("AL"), p);
}
Bytes ropOut(uint8_t kind, uint32_t code) {
    Bytes b = cat({op("AL"), Bytes{kind}});
    be32(b, code);
    return b;
}
// The first and last payload bytes are not written to the output; the target is the second byte
// here, but the first one in back().
Bytes solid(uint8_t target, uint8_t r = 3) {
    return rec(letter("AM"), Bytes{1, target, 4, 1, 2, r, 0});
}
Bytes solidOut(uint8_t target, uint8_t r = 3) {
    return cat({op("AM"), Bytes{target, 4, 1, 2, r}});
}
Bytes back(uint8_t target) {
    return rec(letter("AQ"), Bytes{target, 2, 3, 0x40, 0, 0, 0});
}
Bytes backOut(uint8_t target) {
    return cat({op("AQ"), Bytes{target, 2, 3, 0x40}});
}
// "AH" with a count of one dash after the fixed part.
Bytes lineStyle(uint8_t style, uint16_t dash) {
    // The 32-bit 8 is the offset of the dash in the payload: 1 + 2 + 1 + 4 bytes stand before it.
    // The offset serves the stream only and is missing from the expected output.
    Bytes p{style};
    putU16(p, 0);
    p.push_back(1);
    putU32(p, 8);
    putU16(p, dash);
    return rec(letter("AH"), p);
}
Bytes maskPattern(uint8_t target, uint8_t row) {
    Bytes p;
    putU16(p, 1);
    putU16(p, 2);
    p.insert(p.end(), {target, 3, 0x55, 0, 0, 0, 1});
    putU16(p, 8);
    putU16(p, 1);
    // The offset of the row: 4 + 7 + 4 + 4 = 19 bytes come before it. A changed fixed part needs a
    // changed offset. Like the three zeros after 0x55, it does not appear in the output.
    putU32(p, 19);
    p.push_back(row);
    return rec(letter("AO"), p);
}
Bytes maskPatternOut(uint8_t target, uint8_t row) {
    Bytes b = op("AO");
    be16(b, 1);
    be16(b, 2);
    b.insert(b.end(), {target, 3, 0x55, 1});
    be16(b, 8);
    be16(b, 1);
    b.push_back(row);
    return b;
}
Bytes rasterPattern(uint8_t target) {
    Bytes p;
    putU16(p, 1);
    putU16(p, 2);
    p.insert(p.end(), {target, 4, 8});
    putU16(p, 1);
    putU16(p, 1);
    p.push_back(1);
    // The length of the data, 3 bytes, and then its offset, 4 + 3 + 4 + 1 + 4 + 4 = 20. The length
    // is written to the output, the offset is not.
    putU32(p, 3);
    putU32(p, 20);
    p.insert(p.end(), {7, 8, 9});
    return rec(letter("AP"), p);
}
Bytes rasterPatternOut(uint8_t target) {
    Bytes b = op("AP");
    be16(b, 1);
    be16(b, 2);
    b.insert(b.end(), {target, 4, 8});
    be16(b, 1);
    be16(b, 1);
    b.push_back(1);
    be32(b, 3);
    b.insert(b.end(), {7, 8, 9});
    return b;
}

using AttributeCacheTest = KelpoJobTest;

TEST_F(AttributeCacheTest, AStateEqualToTheOneInForceIsDropped) {
    // The cache knows only the latest state, not every earlier one: the last 5 is written again
    // because 6 is in force by then.
    const Run r = run(cat({lineWidth(5), lineWidth(5), lineWidth(6), lineWidth(6), lineWidth(5)}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({lineWidthOut(5), lineWidthOut(6), lineWidthOut(5)}));
}

TEST_F(AttributeCacheTest, RecordsThatAreNoStateAreAlwaysWritten) {
    // Two equal records without a payload both have to come out, as a record of this kind sets no
    // state that could already be in force.
    const Run r = run(cat({rec(letter("BA"), {}), rec(letter("BA"), {})}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({op("BA"), op("BA")}));
}

TEST_F(AttributeCacheTest, APageStartEmptiesTheCache) {
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(feed(cat({lineWidth(5), rop(2, 204)})));
    EXPECT_TRUE(job->bCurrentRopValid);
    EXPECT_EQ(job->dwCurrentRop, 204u);
    EXPECT_NE(job->attrCache.apSlots[CGS_SLOT_ROP], nullptr);
    // Called directly, without a start-page record, so that the test sees the effect of this
    // function alone. The current ROP is kept apart from the slots and has to become invalid with
    // them.
    cgs_init_atPage(job);
    EXPECT_FALSE(job->bCurrentRopValid);
    for (LPBYTE slot : job->attrCache.apSlots)
        EXPECT_EQ(slot, nullptr);
    ASSERT_TRUE(feed(cat({lineWidth(5), rop(2, 204), rop(2, 204)})));
    // The first two records were written before the page start and stay in the output. Both are
    // written again after it although they are equal, and only the third, a repeated ROP, is
    // dropped.
    EXPECT_EQ(end(), cat({lineWidthOut(5), ropOut(2, 204), lineWidthOut(5), ropOut(2, 204)}));
}

// The start-page record empties the cache before it hands the page to the job output.
TEST_F(AttributeCacheTest, TheStartPageRecordEmptiesTheCache) {
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(feed(cat({lineWidth(5), rop(2, 204)})));
    Bytes page(TVK_STARTPAGE_SIZE, 0);
    page[0] = 1;
    // The result of feed is not checked, so the test says something about the cache only and
    // nothing about how the page fares in the job output.
    feed(rec(TVKOP_STARTPAGE, page));
    EXPECT_FALSE(job->bCurrentRopValid);
    for (LPBYTE slot : job->attrCache.apSlots)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(AttributeCacheTest, PageStoringStopEmptiesTheSlots) {
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(feed(lineWidth(5)));
    cgs_dispose_atPage(job);
    // The same width as before the call: it is written a second time only if the slot was really
    // emptied.
    ASSERT_TRUE(feed(lineWidth(5)));
    EXPECT_EQ(end(), cat({lineWidthOut(5), lineWidthOut(5)}));
}

TEST_F(AttributeCacheTest, ABothTargetColourIsWrittenForEachTarget) {
    const Run r = run(solid(3));
    EXPECT_TRUE(r.ok);
    // The order is part of the expectation: the record for target 2 is written before the one for
    // target 1.
    EXPECT_EQ(r.bytes, cat({solidOut(2), solidOut(1)}));
    const Run q = run(back(3));
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.bytes, cat({backOut(2), backOut(1)}));
}

TEST_F(AttributeCacheTest, TheSplitRecordIsDroppedWhereItEqualsTheStateInForce) {
    const Run r = run(cat({solid(1), solid(3)}));
    EXPECT_TRUE(r.ok);
    // The record for both targets is split first and each half then compared with its own state.
    // The half for target 2 is new and written; the half for target 1 equals the colour in force
    // and is dropped.
    EXPECT_EQ(r.bytes, cat({solidOut(1), solidOut(2)}));
}

// A record for neither target takes the target-1 state and clears the target-2 state.
TEST_F(AttributeCacheTest, AnotherTargetClearsTheTarget2State) {
    const Run r = run(cat({solid(1), solid(2), solid(5), solid(2)}));
    EXPECT_TRUE(r.ok);
    // The last record equals the second one, yet it is written, since target 5 in between has
    // cleared the target-2 state. Without the clearing only three records would come out. The 5
    // itself reaches the output unchanged.
    EXPECT_EQ(r.bytes, cat({solidOut(1), solidOut(2), solidOut(5), solidOut(2)}));
    const Run q = run(cat({back(2), back(7), back(2)}));
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.bytes, cat({backOut(2), backOut(7), backOut(2)}));
}

TEST_F(AttributeCacheTest, PatternsAreSplitWithTheirVariableParts) {
    const Run r = run(cat({maskPattern(3, 0xA5), rasterPattern(3)}));
    EXPECT_TRUE(r.ok);
    // The row and the three data bytes lie outside the fixed part, so both halves must carry them
    // complete; a copy of the fixed fields alone would lose them in one of the two.
    EXPECT_EQ(r.bytes, cat({maskPatternOut(2, 0xA5), maskPatternOut(1, 0xA5), rasterPatternOut(2),
                            rasterPatternOut(1)}));
}

TEST_F(AttributeCacheTest, PatternsThatDifferOnlyInTheirBitsAreBothWritten) {
    // The two rows differ while all fixed fields are equal, so a comparison of the fixed fields
    // alone would wrongly drop the second pattern. The third record equals the second in its bits
    // too and is dropped.
    const Run r = run(cat({maskPattern(1, 0xA5), maskPattern(1, 0x5A), maskPattern(1, 0x5A)}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({maskPatternOut(1, 0xA5), maskPatternOut(1, 0x5A)}));
    const Run q = run(cat({rasterPattern(2), rasterPattern(2)}));
    EXPECT_TRUE(q.ok);
    EXPECT_EQ(q.bytes, rasterPatternOut(2));
}

TEST_F(AttributeCacheTest, DashesCountOnlyForStyle6) {
    // A stream's style-2 record carries no dashes (one that does is longer than its
    // fields say and fails the job), so records that differ only in their dashes are
    // compared in the cache itself.
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    auto style2 = [&](uint16_t dash) {
        // The 10 bytes are the 8 of the fixed part and 2 for one dash.
        LPBYTE payload = TVKAllocObj(job, 10, letter("AH"), nullptr);
        const Bytes bytes = {2, 0, 0, 1, 8, 0, 0, 0, uint8_t(dash), uint8_t(dash >> 8)};
        std::memcpy(payload, bytes.data(), bytes.size());
        // The variable part is reached through this pointer in the object's header, so it has to
        // point at the dash behind the 8 fixed bytes.
        TVKObjHeader(payload)->apParts[0] = payload + 8;
        return payload;
    };
    LPBYTE first2 = style2(10), second2 = style2(20);
    // The dashes are 10 and 20 and the result is still equal, because style 2 does not look at
    // them.
    EXPECT_TRUE(IsSameAttr(first2, second2));
    // Both objects were allocated from the job, so they are given back before end() closes it.
    TVKFreeObj(job, first2);
    TVKFreeObj(job, second2);
    end();
    // The dash count is 0 here, so the record is as long as its fields say. Of style 2 only the
    // style byte is written, while style 6 below is followed by its other fields and the dash.
    const Bytes plain2{2, 0, 0, 0, 8, 0, 0, 0};
    const Run r = run(cat({rec(letter("AH"), plain2), rec(letter("AH"), plain2)}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({op("AH"), Bytes{2}}));
    const Run q = run(cat({lineStyle(6, 10), lineStyle(6, 20), lineStyle(6, 20)}));
    EXPECT_TRUE(q.ok);
    Bytes first = cat({op("AH"), Bytes{6, 0, 0, 1}});
    be16(first, 10);
    Bytes second = cat({op("AH"), Bytes{6, 0, 0, 1}});
    be16(second, 20);
    EXPECT_EQ(q.bytes, cat({first, second}));
}

TEST_F(AttributeCacheTest, GlyphRegistrationsNeverCompareEqual) {
    Bytes p;
    putU16(p, 3);
    putU32(p, 4);
    // The glyph's offset: 2 + 4 + 4 = 10 bytes precede it. Neither the offset nor the length
    // before it is written to the output.
    putU32(p, 10);
    p.insert(p.end(), {0, 0, 0, 4});
    const Run r = run(cat({rec(letter("DL"), p), rec(letter("DL"), p)}));
    EXPECT_TRUE(r.ok);
    const Bytes one = cat({op("DL"), Bytes{0, 3, 0, 0, 0, 4}});
    // The two records are equal byte for byte and both are written, unlike a repeated line width.
    EXPECT_EQ(r.bytes, cat({one, one}));
}

TEST_F(AttributeCacheTest, EqualMatricesAreDroppedAndSharedWithTheGeometricTransform) {
    Bytes m;
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 5.0f, 6.0f})
        putF32(m, v);
    const Run r = run(cat({rec(TVKOP_Aa, m), rec(TVKOP_Aa, m), rec(0xFDFF, m), rec(TVKOP_Aa, m)}));
    EXPECT_TRUE(r.ok);
    // The second Aa is dropped. 0xFDFF has the same matrix but another opcode; it is written and
    // takes over the shared slot, so the Aa after it no longer finds its equal and is written too.
    // The transform's own output also contains the Aa operator, which makes three.
    EXPECT_EQ(occurrences(r.bytes, op("Aa")), 3u) << "Aa, the transform, Aa again";
}

TEST_F(AttributeCacheTest, AFailedWriteOfTheSplitCopyFailsTheRecord) {
    // A record for both targets leads to two writes. When the one for the split copy fails, the
    // whole record has to fail, and nothing may be left in the output.
    const Run r = run(solid(3), 0x01020006, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(AttributeSlots, EveryOpcodeHasItsSlot) {
    const struct {
        const char* m;
        // Only as many bytes as are needed to reach the target, whose place depends on the opcode:
        // offset 1 for AM, 4 for AN, AO and AP, 8 for An, Ao and Ap, and 0 for AQ.
        Bytes payload;
        // For the opcodes with a target, 1 and 2 have a slot each and any other value shares a
        // third: 10, 11 and 19, or 12, 13 and 20 for AQ.
        UINT slot;
    } cases[] = {
        {"Aa", {}, 0},
        {"AD", {}, 1},
        {"Ad", {}, 1},
        {"AE", {}, 2},
        {"AF", {}, 3},
        {"AG", {}, 4},
        {"Ag", {}, 4},
        {"AH", {}, 5},
        {"Ah", {}, 5},
        {"AJ", {}, 7},
        {"AK", {}, 8},
        {"AL", {}, 9},
        {"AM", {0, 1}, 10},
        {"AM", {0, 2}, 11},
        {"AM", {0, 3}, 19},
        {"AN", {0, 0, 0, 0, 2}, 11},
        {"AO", {0, 0, 0, 0, 1}, 10},
        {"AP", {0, 0, 0, 0, 9}, 19},
        {"An", {0, 0, 0, 0, 0, 0, 0, 0, 1}, 10},
        {"Ao", {0, 0, 0, 0, 0, 0, 0, 0, 2}, 11},
        {"Ap", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 19},
        {"AQ", {1}, 12},
        {"AQ", {2}, 13},
        {"AQ", {3}, 20},
        {"DA", {}, 14},
        {"DB", {}, 15},
        {"Db", {}, 15},
        {"DH", {}, 16},
        {"DL", {}, 16},
        {"DJ", {}, 17},
        {"DN", {}, 17},
        {"BA", {}, 18},
        {"CQ", {}, 18},
        {"EP", {}, 18},
    };
    // An object made by hand: the header lies directly in front of the payload, where TVKObjHeader
    // looks for it. The longest payload of the table has 9 bytes, so 16 are enough.
    std::vector<BYTE> block(sizeof(TVKOBJHEADER_MEM) + 16, 0);
    LPBYTE payload = block.data() + sizeof(TVKOBJHEADER_MEM);
    for (const auto& c : cases) {
        TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
        header->wOpcode = tvk_letter_opcode(c.m[0], c.m[1]);
        header->dwLength = DWORD(c.payload.size());
        // Clears what the previous case left behind; a target byte from it could otherwise choose
        // the slot of a case with a shorter payload.
        std::fill(payload, payload + 16, 0);
        std::copy(c.payload.begin(), c.payload.end(), payload);
        EXPECT_EQ(GetAttrID(payload), c.slot) << c.m;
    }
    // These opcodes share slot 0 with Aa, so each of them replaces the matrix that the next Aa is
    // compared with.
    for (WORD opcode : {WORD(TVKOP_SETCOORDINATE), WORD(0xFDFF), tvk_letter_opcode('A', 'A')}) {
        TVKObjHeader(payload)->wOpcode = opcode;
        EXPECT_EQ(GetAttrID(payload), 0u) << std::hex << opcode;
    }
}

// ---- bitmap glyph compression -----------------------------------------------------------

// A bitmap glyph of h rows of r bytes: the 18-byte head, the rows, 0x11 up to a
// multiple of 4.
Bytes bitmapGlyph(uint16_t h, uint16_t w, uint32_t extraBits = 0) {
    // Rows are whole bytes: a width of 12 gives 2. With 4 rows the size is 18 + 8 = 26, rounded up
    // to 28, and it shares the first word with the flag bits.
    const uint8_t r = uint8_t((w + 7) / 8);
    const uint32_t size = (18u + uint32_t(r) * h + 3u) & ~3u;
    Bytes g;
    be32(g, TVK_GLYPH_BITMAP | extraBits | size);
    bef(g, 1.0f);
    bef(g, -2.0f);
    be16(g, h);
    be16(g, w);
    g.push_back(r);
    g.push_back(1);
    // Neighbouring bytes differ, so bits that are shifted or taken from the wrong place show up in
    // a comparison.
    for (uint32_t i = 0; i < uint32_t(r) * h; ++i)
        g.push_back(uint8_t(0xF0 ^ i));
    g.resize(size, TVK_GLYPH_BITMAP_PAD);
    return g;
}
Bytes downLoadFontB(const Bytes& glyph) {
    Bytes p;
    putU16(p, 5);
    putU32(p, uint32_t(glyph.size()));
    // The glyph follows the 2 + 4 + 4 = 10 bytes of the fixed part; this is its offset.
    putU32(p, 10);
    return rec(letter("DL"), cat({p, glyph}));
}

TEST(CacheGlyphCompressionRule, TheHeadKeepsItsHighBitsAndTakesTheRoundedSize) {
    // 18 + 5 = 23 -> 24; bit 25 set; bits 22-31 kept; bits 0-21 replaced.
    EXPECT_EQ(cgs_CompressedGlyphHead(0x0040002Cu, 5), 0x02400018u);
    // The old size fills nearly all of bits 0-21 and must be cleared, not merged with the new one:
    // 18 + 6 = 24 is 0x18. Bit 31 survives.
    EXPECT_EQ(cgs_CompressedGlyphHead(0x80400000u | 0x3FFFF0u, 6), 0x82400018u);
    // The rounding at its limits: 18 + 0 becomes 20 (0x14), 18 + 2 is 20 already, and 18 + 3 = 21
    // goes up to 24 (0x18).
    EXPECT_EQ(cgs_CompressedGlyphHead(0x00400100u, 0), 0x02400014u);
    EXPECT_EQ(cgs_CompressedGlyphHead(0x00400100u, 2), 0x02400014u);
    EXPECT_EQ(cgs_CompressedGlyphHead(0x00400100u, 3), 0x02400018u);
    // A size of more than 18 bits stays whole.
    EXPECT_EQ(cgs_CompressedGlyphHead(0x007FFFFCu, 0x50000u), 0x02450014u);
}

TEST(CacheGlyphCompressionRule, BitmapGlyphsAreMarkedByBit22) {
    const Bytes g = bitmapGlyph(2, 8);
    EXPECT_TRUE(bIsBmpFont(g.data(), DWORD(g.size())));
    const Bytes outline{0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0};
    EXPECT_FALSE(bIsBmpFont(outline.data(), DWORD(outline.size())));
    // Three bytes are fewer than the first word with its bit 22, so the answer is no even for a
    // real bitmap glyph.
    EXPECT_FALSE(bIsBmpFont(g.data(), 3));
}

using CacheGlyphCompressionTest = KelpoJobTest;

TEST_F(CacheGlyphCompressionTest, WithoutACompressionLibraryTheGlyphStaysRaw) {
    const Bytes g = bitmapGlyph(4, 12);
    const Run r = run(downLoadFontB(g));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, cat({op("DL"), Bytes{0, 5}, g}));
}

TEST_F(CacheGlyphCompressionTest, ASmallerMMRFormReplacesTheBits) {
    FakeCompression fake;
    fake.output = {0xAA, 0xBB, 0xCC};
    useFakeCompression(&fake);
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    // The library belongs to a single job, so it can be put in only after begin(). The job uses
    // fake through it, which therefore has to live until end().
    job->pCompress[0] = fakeCompressionLibrary();
    const Bytes g = bitmapGlyph(4, 12); // 8 bytes of bits: 18 + 8 -> 28
    ASSERT_TRUE(feed(downLoadFontB(g)));
    const Bytes out = end();
    EXPECT_EQ(fake.method, 2u);
    EXPECT_EQ(fake.width, 12u);
    EXPECT_EQ(fake.lines, 4u);
    EXPECT_EQ(fake.bytesPerLine, 2u);
    // The library gets the 8 bytes of the rows alone, without the 18-byte head before them and the
    // padding after them.
    EXPECT_EQ(fake.input, Bytes(g.begin() + 18, g.begin() + 26));
    EXPECT_EQ(fake.finishCalls, 1);
    // The head (compressed, 18 + 3 -> 24 bytes), the MMR bits and the three raw bytes after them.
    Bytes head(g.begin(), g.begin() + 18);
    head[0] = 0x02;
    head[1] = 0x40;
    head[2] = 0x00;
    head[3] = 0x18;
    // The 3 compressed bytes take the place of g[18] to g[20]. The rounded size of 24 reaches
    // three bytes further, and these still hold the raw bits.
    EXPECT_EQ(out, cat({op("DL"), Bytes{0, 5}, head, fake.output, Bytes{g[21], g[22], g[23]}}));
}

TEST_F(CacheGlyphCompressionTest, ALargerMMRFormLeavesTheGlyphRaw) {
    FakeCompression fake;
    fake.output = Bytes(9, 0xEE); // the raw bits are 8 bytes
    useFakeCompression(&fake);
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    job->pCompress[0] = fakeCompressionLibrary();
    const Bytes g = bitmapGlyph(4, 12);
    ASSERT_TRUE(feed(downLoadFontB(g)));
    EXPECT_EQ(end(), cat({op("DL"), Bytes{0, 5}, g}));
    EXPECT_EQ(fake.finishCalls, 1) << "Finish follows every successful Init";
}

TEST_F(CacheGlyphCompressionTest, ALibraryErrorLeavesTheGlyphRaw) {
    // One step of the library fails in each round: Init, then the compression, then fetching the
    // result. The output of one byte would be smaller than the 6 raw ones, so only the error can
    // keep the glyph raw.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        FakeCompression fake;
        fake.output = {1};
        fake.initResult = which == 0 ? 1 : 0;
        fake.compressResult = which == 1 ? 1 : 0;
        fake.getResult = which == 2 ? 1 : 0;
        useFakeCompression(&fake);
        INIDRIVER* job = begin();
        ASSERT_NE(job, nullptr);
        job->pCompress[0] = fakeCompressionLibrary();
        const Bytes g = bitmapGlyph(3, 16);
        ASSERT_TRUE(feed(downLoadFontB(g)));
        EXPECT_EQ(end(), cat({op("DL"), Bytes{0, 5}, g}));
        // After a failed Init there is nothing to finish; after a later error Finish still has to
        // be called once.
        EXPECT_EQ(fake.finishCalls, which == 0 ? 0 : 1);
    }
}

TEST_F(CacheGlyphCompressionTest, OutlineGlyphsAreNotCompressed) {
    FakeCompression fake;
    fake.output = {1};
    useFakeCompression(&fake);
    INIDRIVER* job = begin();
    ASSERT_NE(job, nullptr);
    job->pCompress[0] = fakeCompressionLibrary();
    // Bit 22 of the first word is clear, so this is no bitmap glyph and passes through unchanged
    // although a library is present.
    const Bytes outline{0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0};
    ASSERT_TRUE(feed(downLoadFontB(outline)));
    EXPECT_EQ(end(), cat({op("DL"), Bytes{0, 5}, outline}));
    EXPECT_EQ(fake.finishCalls, 0);
}

} // namespace
} // namespace spooltest
