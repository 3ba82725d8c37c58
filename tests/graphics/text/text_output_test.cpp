// DrvTextOut on a page of the sample printer: tables of strings and fonts, checked by
// the records read back from the stream.
#include "text_fixture.h"

#include "printer_language/language_features.h"
#include "setting_ids.h"
#include "fonts/glyph_cache.h"

namespace texttest {
namespace {

// Faces of the sample model, in the order of its font records.
constexpr ULONG kHelvetica = 2, kTimes = 3;
constexpr WORD kTrueTypeHandling = 292, kTrueTypeOption = 17;

std::vector<POINTL> points(std::initializer_list<POINTL> list) {
    return std::vector<POINTL>(list);
}

// Device-font strings: one DC at a fixed advance, one DD with x offsets, or one DC per
// character, by where the engine puts the glyphs.
TEST_F(TextTest, DeviceFontStringsFollowTheGlyphPositions) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<POINTL> at;
        FLONG accel;
        ULONG charInc;
        const char* ops;
        const char* check; // field=value of the first string record
    } cases[] = {
        {"five at a step of 30", u"Hello", TestString::row(5, 100, 200, 30), SO_HORIZONTAL, 0, "DA DB DC ",
         "advance=30 spacing=1 x=100"},
        {"uneven steps", u"Hello", points({{100, 200}, {130, 200}, {165, 200}, {190, 200}, {220, 200}}),
         SO_HORIZONTAL, 0, "DA DB DD ", "offsets=[30,65,90,120] x=100"},
        {"one character", u"H", points({{100, 200}}), SO_HORIZONTAL, 0, "DA DB DC ", "spacing=2 advance=0"},
        {"vertical", u"Hey", points({{100, 200}, {100, 260}, {100, 320}}), SO_VERTICAL, 0, "DA DB DC DC DC ",
         "spacing=2 y=200"},
        {"same x without the flag", u"Hey", points({{100, 200}, {100, 260}, {100, 320}}), 0, 0,
         "DA DB DC DC DC ", "spacing=2"},
        {"neither", u"Hey", points({{100, 200}, {130, 260}, {160, 320}}), 0, 0, "DA DB DC DC DC ",
         "spacing=2"},
        {"fixed increment over the engine's positions", u"Hey", points({{100, 200}, {0, 0}, {0, 0}}),
         SO_HORIZONTAL, 40, "DA DB DC ", "advance=40 spacing=1"},
        {"reversed increment", u"Hey", points({{300, 200}, {0, 0}, {0, 0}}), SO_HORIZONTAL | SO_REVERSED, 40,
         "DA DB DC ", "advance=-40 x=300"},
        {"start beyond int16", u"Hi", TestString::row(2, 40000, 200, 30), SO_HORIZONTAL, 0, "DA DB Dc ",
         "advance=30 x=40000"},
        {"offsets beyond int16", u"Hi", points({{100, 200}, {40000, 200}, {40010, 200}}), SO_HORIZONTAL, 0,
         "DA DB Dd ", "offsets=[39900,39910]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = c.text;
        if (text.size() < c.at.size())
            text += std::u16string(c.at.size() - text.size(), u'i');
        TestString s(text, c.at, c.accel, c.charInc);
        record();
        ASSERT_TRUE(textOut(deviceFont(kHelvetica), s));
        const std::vector<Decoded> rs = records();
        EXPECT_EQ(names(rs), c.ops);
        const Decoded* string = nullptr;
        for (const Decoded& d : rs)
            if (d.op[0] == 'D' && d.op != "DA" && d.op != "DB" && string == nullptr)
                string = &d;
        ASSERT_NE(string, nullptr);
        std::string check = c.check;
        for (size_t at = 0; at < check.size();) {
            const size_t end = std::min(check.find(' ', at), check.size());
            const std::string pair = check.substr(at, end - at);
            const size_t eq = pair.find('=');
            EXPECT_EQ(field(*string, pair.substr(0, eq)), pair.substr(eq + 1)) << pair;
            at = end + 1;
        }
    }
}

// The font matrix is the transform times the em, the second pair negated; the font
// number carries bit 0.
TEST_F(TextTest, DeviceFontIsSelectedWithItsNumberAndEmMatrix) {
    TestString s(u"A", points({{10, 10}}));
    ASSERT_TRUE(textOut(deviceFont(kHelvetica, 50), s));
    const std::vector<Decoded> rs = records();
    const Decoded da = only(rs, "DA").at(0);
    EXPECT_EQ(field(da, "font"), std::to_string(metricsOf(kHelvetica)->fontNumber | 1));
    const Decoded db = only(rs, "DB").at(0);
    EXPECT_EQ(field(db, "m11"), "50");
    EXPECT_EQ(field(db, "m22"), "-50");
    ASSERT_TRUE(textOut(deviceFont(kHelvetica, 33.3), s));
    EXPECT_EQ(only(records(), "Db").size(), 1u);
}

// Italic and bold, simulated or by the face's selection flags, are bits of the number.
TEST_F(TextTest, ItalicAndBoldAreBitsOfTheFontNumber) {
    struct Case {
        DWORD number;
        FLONG simulations;
        USHORT selection;
        DWORD sent;
    } cases[] = {
        {0x21, FO_SIM_ITALIC | FO_SIM_BOLD, 0, 0x59},
        {0xD1, FO_SIM_BOLD, 0, 0xF1},
        {0x21, 0, FM_SEL_ITALIC, 0x29},
        {0x21, 0, FM_SEL_BOLD, 0x51},
        {0x21, 0, 0, 0x21},
    };
    auto* head = reinterpret_cast<DeviceFontMetrics*>(pdev_->deviceFontMetrics[kHelvetica - 1]);
    IFIMETRICS* ifi = ifiMetricsOf(pdev_->deviceFontMetrics[kHelvetica - 1]);
    const DWORD number = head->fontNumber;
    const USHORT selection = ifi->fsSelection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        head->fontNumber = c.number;
        ifi->fsSelection = c.selection;
        FONTOBJ* fo = deviceFont(kHelvetica);
        fo->flFontType |= c.simulations;
        EXPECT_EQ(GetDevFontIDforQueryFont(pdev_, fo), c.sent);
        TestString s(u"A", points({{10, 10}}));
        record();
        ASSERT_TRUE(textOut(fo, s));
        EXPECT_EQ(field(only(records(), "DA").at(0), "font"), std::to_string(c.sent | 1));
    }
    head->fontNumber = number;
    ifi->fsSelection = selection;
}

// A Shift-JIS device font has the yen sign at the backslash code and no no-break space;
// other fonts send both as they are.
TEST_F(TextTest, ShiftJisDeviceFontSendsYenAsBackslash) {
    IFIMETRICS* ifi = ifiMetricsOf(pdev_->deviceFontMetrics[kHelvetica - 1]);
    const BYTE charSet = ifi->jWinCharSet;
    for (auto [set, codes] : {std::pair{BYTE(128), "[92,32,97]"}, std::pair{BYTE(0), "[165,160,97]"}}) {
        ifi->jWinCharSet = set;
        TestString s(u"\u00A5\u00A0a", TestString::row(3, 100, 100, 20));
        record();
        ASSERT_TRUE(textOut(deviceFont(kHelvetica), s));
        EXPECT_EQ(field(only(records(), "DC").at(0), "codes"), codes) << int(set);
    }
    ifi->jWinCharSet = charSet;
}

// With TrueType text as graphics (setting 292 = 1) a TrueType string never becomes a
// device-font string; a device-font string still does.
TEST_F(TextTest, TrueTypeAsGraphicsNeverSelectsADeviceFont) {
    setSetting(kTrueTypeHandling, 1);
    setSetting(kTrueTypeOption, 3);
    EmulatedFont arial({});
    TestString s(u"AB", TestString::row(2, 100, 100, 40));
    ASSERT_TRUE(textOut(arial.fo(), s));
    EXPECT_EQ(names(records()), "DL DM DL DM ");
    record();
    ASSERT_TRUE(textOut(deviceFont(kHelvetica), s));
    EXPECT_EQ(names(records()), "DA DB DC ");
}

// A TrueType face that the substitution table pairs with a device font prints in it;
// the characters the device font lacks (no ANSI code, or width 0 in its table) go as
// glyphs, run by run in text order.
TEST_F(TextTest, SubstitutedTrueTypeSplitsIntoRunsByCoverage) {
    setSetting(kTrueTypeHandling, 2);
    setSetting(kTrueTypeOption, 3);
    EmulatedFont arial({});
    TestString mixed(u"A\u4E2DB", TestString::row(3, 100, 100, 40));
    ASSERT_TRUE(textOut(arial.fo(), mixed));
    std::vector<Decoded> rs = records();
    EXPECT_EQ(names(rs), "DA Db DC DL DM DA Db DC ");
    EXPECT_EQ(field(only(rs, "DM").at(0), "x"), "140");
    // Read against the device-font table at its face index, a TrueType font finds the
    // width 0 of the device font's codes 0x80 to 0x9F ("€" is 0x80).
    arial.fo()->iFace = kTimes;
    TestString euro(u"a\u20ACb", TestString::row(3, 100, 100, 40));
    record();
    ASSERT_TRUE(textOut(arial.fo(), euro));
    EXPECT_EQ(names(records()), "DA Db DC DL DM DA Db DC ");
    // Without an entry at the face index only the ANSI code counts.
    arial.fo()->iFace = 0;
    record();
    ASSERT_TRUE(textOut(arial.fo(), euro));
    EXPECT_EQ(names(records()), "DA Db DC ");
    // A device font that lacks a character has no shape to send for it: the call fails
    // after its first run.
    record();
    EXPECT_FALSE(textOut(deviceFont(kTimes), euro));
    EXPECT_EQ(names(records()), "DA DB DC ");
}

// Setting 17 other than 3 never substitutes, nor a face the table does not list while
// setting 292 is 2; with 292 = 0 the score finds a device font. (The glyphs of a
// 10-point font are registered in the printer's glyph memory: the sample's default 292 =
// 2 made the job's glyph cache at its first page.)
TEST_F(TextTest, SubstitutionFollowsTheTrueTypeSettings) {
    struct Case {
        DWORD option, handling;
        std::u16string face;
        const char* ops;
    } cases[] = {
        {1, 2, u"Arial", "DL DM DL DM "},   {2, 2, u"Arial", "DL DM DL DM "}, {3, 2, u"Arial", "DA Db DC "},
        {3, 2, u"Verdana", "DL DM DL DM "}, {3, 0, u"Verdana", "DA Db DC "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face.begin(), c.face.end()) + " " + std::to_string(c.option) + "/" +
                     std::to_string(c.handling));
        setSetting(kTrueTypeOption, c.option);
        setSetting(kTrueTypeHandling, c.handling);
        EmulatedFont::Look look;
        look.face = look.family = c.face;
        EmulatedFont tt(look);
        TestString s(u"AB", TestString::row(2, 100, 100, 40));
        record();
        ASSERT_TRUE(textOut(tt.fo(), s));
        EXPECT_EQ(names(records()), c.ops);
    }
}

// The opaque rectangle goes before the glyphs, the underline and strike-out rectangles
// after them, up to the first all-zero rectangle.
TEST_F(TextTest, OpaqueRectangleBeforeTheGlyphsUnderlineAfter) {
    TestString s(u"Ab", TestString::row(2, 100, 200, 40));
    RECTL opaque{180, 150, 100, 210}; // given the wrong way round
    RECTL extra[] = {{100, 205, 180, 208}, {100, 180, 180, 182}, {0, 0, 0, 0}, {1, 1, 2, 2}};
    ASSERT_TRUE(textOut(deviceFont(kHelvetica), s, &opaque, extra));
    const std::vector<Decoded> rs = records();
    EXPECT_EQ(names(rs), "CG DA DB DC CG CG ");
    const std::vector<Decoded> boxes = only(rs, "CG");
    EXPECT_EQ(field(boxes[0], "left"), "100");
    EXPECT_EQ(field(boxes[0], "right"), "180");
    EXPECT_EQ(field(boxes[1], "top"), "205");
    EXPECT_EQ(field(boxes[2], "top"), "180");
    // The opaque brush paints the first box, the text brush the string and the lines.
    const std::vector<Decoded> colours = only(rs, "AM");
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(field(colours[0], "red"), "255");
    EXPECT_EQ(field(colours[1], "use"), "0");
    EXPECT_EQ(field(colours[2], "red"), "0");
}

// A fax whose send sheet stands for the pages prints no text.
TEST_F(TextTest, FaxWithTheSendSheetAsPageDrawsNoText) {
    auto* fax = reinterpret_cast<TvkFaxInfo*>(pdev_->faxState);
    fax->faxDevice = 1;
    fax->sheetIsPage = 1;
    TestString s(u"Ab", TestString::row(2, 100, 200, 40));
    EXPECT_TRUE(textOut(deviceFont(kHelvetica), s));
    EXPECT_EQ(names(records(), true), "");
    fax->sheetIsPage = 0;
    EXPECT_TRUE(textOut(deviceFont(kHelvetica), s));
    EXPECT_EQ(names(records()), "DA DB DC ");
    fax->faxDevice = 0;
}

TEST_F(TextTest, MissingArgumentsAndAFailedOutputAreRefused) {
    TestString s(u"A", points({{1, 1}}));
    BRUSHOBJ brush{0, nullptr, 0};
    SetLastError(0);
    EXPECT_FALSE(DDI_DrvTextOut(device_, &s.so, deviceFont(kHelvetica), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_FALSE(
        DDI_DrvTextOut(device_, &s.so, nullptr, nullptr, nullptr, nullptr, &brush, nullptr, nullptr, 0x0D0D));
    pdev_->deviceFlags |= PDEV_OUTPUT_FAILED;
    EXPECT_FALSE(textOut(deviceFont(kHelvetica), s));
    pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
}

// Glyph shapes sent with the text: outlines with 16-bit points up to 40 points and for
// glyphs no wider than 40 points of pixels, float points beyond; bitmaps for a raster
// font; the bold bits for a simulated bold font; the run mode by the positions.
TEST_F(TextTest, GlyphShapesGoAsOutlinesOrBitmaps) {
    setSetting(kTrueTypeHandling, 1);
    // A job that registers a form keeps its text out of the printer's glyph memory.
    setSetting(336, 1);
    struct Case {
        const char* name;
        double points;
        ULONG cxMax;
        FLONG type;
        std::vector<POINTL> at;
        const char* op;
        const char* runMode;
        const char* shape;
    } cases[] = {
        {"10 points", 10, 50, FO_TYPE_TRUETYPE, TestString::row(2, 100, 100, 40), "DF", "1",
         "\"kind\":\"outline\",\"size\":28,\"float\":false,\"gray\":false,\"bold\":0"},
        {"40 points", 40, 50, FO_TYPE_TRUETYPE, TestString::row(2, 100, 100, 40), "DF", "1",
         "\"float\":false"},
        {"41 points", 41, 50, FO_TYPE_TRUETYPE, TestString::row(2, 100, 100, 40), "DF", "1",
         "\"float\":true"},
        {"a glyph wider than 40 points", 10, 334, FO_TYPE_TRUETYPE, TestString::row(2, 100, 100, 40), "DF",
         "1", "\"float\":true"},
        {"simulated bold", 10, 50, FO_TYPE_TRUETYPE | FO_SIM_BOLD, TestString::row(2, 100, 100, 40), "DF",
         "1", "\"bold\":7"},
        {"vertical", 10, 50, FO_TYPE_TRUETYPE, points({{100, 100}, {100, 150}}), "DF", "2",
         "\"kind\":\"outline\""},
        {"scattered", 10, 50, FO_TYPE_TRUETYPE, points({{100, 100}, {150, 150}}), "DF", "3",
         "\"kind\":\"outline\""},
        {"raster font", 10, 50, FO_TYPE_RASTER, TestString::row(2, 100, 100, 40), "DF", "1",
         "\"kind\":\"bitmap\""},
        {"beyond int16", 10, 50, FO_TYPE_TRUETYPE, TestString::row(2, 40000, 100, 40), "Df", "1",
         "\"kind\":\"outline\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedFont::Look look;
        look.points = c.points;
        look.cxMax = c.cxMax;
        look.type = c.type;
        EmulatedFont font(look);
        TestString s(u"AB", c.at, 0);
        record();
        ASSERT_TRUE(textOut(font.fo(), s));
        const std::vector<Decoded> rs = records();
        ASSERT_EQ(names(rs), std::string(c.op) + " ");
        EXPECT_EQ(field(rs.back(), "run_mode"), c.runMode);
        EXPECT_NE(field(rs.back(), "glyphs").find(c.shape), std::string::npos) << field(rs.back(), "glyphs");
    }
    // One glyph alone goes as DE.
    EmulatedFont font({});
    TestString one(u"A", points({{100, 100}}));
    record();
    ASSERT_TRUE(textOut(font.fo(), one));
    EXPECT_EQ(names(records()), "DE ");
}

// ---- the printer glyph cache --------------------------------------------------------

class GlyphCacheText : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        setSetting(kTrueTypeHandling, 2);
        useCache(4096);
    }
    void useCache(DWORD capacity) {
        fts_release(static_cast<FtsCache*>(pdev_->glyphCache));
        FtsCache* cache = nullptr;
        ASSERT_EQ(fts_init(&cache, capacity), FTS_OK);
        pdev_->glyphCache = cache;
        pdev_->glyphCacheOn = 1;
    }
    FtsCache* cache() const { return static_cast<FtsCache*>(pdev_->glyphCache); }
    bool granules() const { return Qf_IsSupportFunction(pdev_, QF_COMPRESS_FIRST) != FALSE; }
    std::string regist() const { return granules() ? "DL" : "DH"; }
    std::string show() const { return granules() ? "DM" : "DI"; }
    // The registration and show records written since the last record().
    std::vector<Decoded> cacheRecords() const {
        std::vector<Decoded> out;
        for (const Decoded& d : records())
            if (d.op == "DL" || d.op == "DM" || d.op == "Dm" || d.op == "DH" || d.op == "DI" ||
                d.op == "Di" || d.op == "DE" || d.op == "DF")
                out.push_back(d);
        return out;
    }
    // The cache address of a registration or show record.
    DWORD addressOf(const Decoded& d) const {
        return granules() ? DWORD(std::stoul(field(d, "granule"))) * 64
                          : DWORD(std::stoul(field(d, "address")));
    }
};

// A glyph is registered once and shown by its address from then on, in this call and
// in the next.
TEST_F(GlyphCacheText, GlyphIsRegisteredOnceAndShownByAddressAfter) {
    EmulatedFont font({});
    TestString s(u"ABA", TestString::row(3, 100, 100, 40));
    ASSERT_TRUE(textOut(font.fo(), s));
    const std::string r = regist(), m = show();
    std::vector<Decoded> rs = cacheRecords();
    EXPECT_EQ(names(rs), r + " " + m + " " + r + " " + m + " " + m + " ");
    EXPECT_EQ(addressOf(rs[0]), addressOf(rs[1]));
    EXPECT_EQ(addressOf(rs[1]), addressOf(rs[4]));
    EXPECT_EQ(field(rs[4], "x"), "180");
    record();
    ASSERT_TRUE(textOut(font.fo(), s));
    EXPECT_EQ(names(records()), m + " " + m + " " + m + " ");
    // Another realisation of the face is another font for the cache.
    EmulatedFont other({});
    record();
    ASSERT_TRUE(textOut(other.fo(), s));
    EXPECT_EQ(names(records()), r + " " + m + " " + r + " " + m + " " + m + " ");
}

// A printer language with granule records registers with DL and shows with DM, the
// granule being the cache address / 64; without them DH and DI carry the address.
TEST_F(GlyphCacheText, GranuleRecordsWhenThePrinterLanguageHasThem) {
    for (DWORD version : {DWORD(0x01020007), DWORD(0x01010501)}) {
        SCOPED_TRACE(version);
        setSetting(DDMID_PDLVERSION, version);
        useCache(4096);
        EmulatedFont font({});
        TestString s(u"AB", TestString::row(2, 100, 100, 40));
        record();
        ASSERT_TRUE(textOut(font.fo(), s));
        const std::vector<Decoded> rs = cacheRecords();
        const bool granule = version == 0x01020007;
        EXPECT_EQ(granules(), granule);
        EXPECT_EQ(names(rs), granule ? "DL DM DL DM " : "DH DI DH DI ");
        DWORD address = 0;
        ASSERT_EQ(fts_get_char(cache(), u'B', font.fo()->iUniq, GLYPH_KIND_OUTLINE, &address), FTS_OK);
        EXPECT_EQ(addressOf(rs[2]), address);
        EXPECT_EQ(addressOf(rs[3]), address);
    }
}

// Bitmaps (36 points, outlines not chosen) and outlines (37 points, above setting 346)
// are different glyphs for the cache.
TEST_F(GlyphCacheText, PointSizeChoosesBitmapsOrOutlines) {
    setSetting(346, 36);
    for (auto [size, kind] : {std::pair{36.0, "bitmap"}, std::pair{37.0, "outline"}}) {
        EmulatedFont::Look look;
        look.points = size;
        EmulatedFont font(look);
        TestString s(u"A", points({{100, 100}}));
        record();
        ASSERT_TRUE(textOut(font.fo(), s));
        const std::vector<Decoded> rs = cacheRecords();
        ASSERT_EQ(names(rs), regist() + " " + show() + " ");
        EXPECT_NE(field(rs[0], "glyphs").find(std::string("\"kind\":\"") + kind), std::string::npos)
            << field(rs[0], "glyphs");
    }
    // 37 points without outlines (setting 346 above it) goes with the text.
    setSetting(346, 60);
    EmulatedFont::Look look;
    look.points = 37;
    EmulatedFont font(look);
    TestString s(u"A", points({{100, 100}}));
    record();
    ASSERT_TRUE(textOut(font.fo(), s));
    EXPECT_EQ(names(records()), "DE ");
}

// A page whose glyphs fill the glyph memory: new glyphs take the place of the least
// recently used ones, and a glyph used again is spared.
TEST_F(GlyphCacheText, FullGlyphMemoryEvictsTheLeastRecentlyUsed) {
    setSetting(346, 60); // bitmaps: each block 28 bytes, one granule
    useCache(192);
    EmulatedFont font({});
    TestString first(u"ABC", TestString::row(3, 100, 100, 40));
    ASSERT_TRUE(textOut(font.fo(), first));
    std::vector<Decoded> rs = only(records(), regist());
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(addressOf(rs[0]), 128u);
    EXPECT_EQ(addressOf(rs[1]), 64u);
    EXPECT_EQ(addressOf(rs[2]), 0u);
    // A again, then D: D takes B's place (the oldest), A stays.
    TestString second(u"AD", TestString::row(2, 100, 200, 40));
    record();
    ASSERT_TRUE(textOut(font.fo(), second));
    rs = cacheRecords();
    EXPECT_EQ(names(rs), show() + " " + regist() + " " + show() + " ");
    EXPECT_EQ(addressOf(rs[1]), 64u);
    TestString third(u"B", points({{100, 300}}));
    record();
    ASSERT_TRUE(textOut(font.fo(), third));
    rs = cacheRecords();
    EXPECT_EQ(names(rs), regist() + " " + show() + " ");
    EXPECT_EQ(addressOf(rs[0]), 0u); // C's place
}

// An entry the cache refuses (no memory to split a block) starts an empty cache and
// sends the glyph with its shape; a glyph that can never fit fails the call.
TEST_F(GlyphCacheText, RefusedEntryRestartsTheCacheAndSendsTheShape) {
    setSetting(346, 60);
    EmulatedFont font({});
    TestString s(u"A", points({{100, 100}}));
    // Count the allocations of one registration; the split is the last of them.
    record();
    const DWORD before = KavPlat_EngineAllocations();
    ASSERT_TRUE(textOut(font.fo(), s));
    const DWORD used = KavPlat_EngineAllocations() - before;
    useCache(4096);
    EmulatedFont other({});
    record();
    KavPlat_FailEngineAllocation(used);
    const BOOL ok = textOut(other.fo(), s);
    KavPlat_FailEngineAllocation(0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(names(records()), regist() + " DE ");
    // The new cache has the description's capacity and is empty.
    ASSERT_NE(cache(), nullptr);
    EXPECT_EQ(cache()->capacity, 524288u);
    EXPECT_EQ(cache()->lru, cache()->mru);
    useCache(64);
    record();
    EXPECT_FALSE(textOut(font.fo(), s));
}

// Without a cache every glyph goes alone with its shape.
TEST_F(GlyphCacheText, WithoutACacheEachGlyphGoesWithItsShape) {
    fts_release(cache());
    pdev_->glyphCache = nullptr;
    EmulatedFont font({});
    TestString s(u"AB", TestString::row(2, 100, 100, 40));
    ASSERT_TRUE(textOut(font.fo(), s));
    EXPECT_EQ(names(records()), "DE DE ");
}

// A reset between pages hands the cache to the new device: glyphs registered before it
// are shown by address after it.
TEST_F(GlyphCacheText, CacheCarriesOverAResetBetweenPages) {
    EmulatedFont font({});
    TestString s(u"AB", TestString::row(2, 100, 100, 40));
    ASSERT_TRUE(textOut(font.fo(), s));
    FtsCache* held = cache();
    ASSERT_GT(EndPage(dc_), 0);
    TVKDEVMODEEX settings = pdev_->settings;
    ASSERT_EQ(ResetDCW(dc_, reinterpret_cast<DEVMODEW*>(&settings)), dc_) << GetLastError();
    pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
    ASSERT_EQ(pdev_->glyphCache, held);
    EXPECT_EQ(pdev_->glyphCacheOn, 1u);
    ASSERT_GT(StartPage(dc_), 0);
    ASSERT_NO_FATAL_FAILURE(openPage());
    ASSERT_TRUE(textOut(font.fo(), s));
    EXPECT_EQ(names(records()), show() + " " + show() + " ");
}

} // namespace
} // namespace texttest
