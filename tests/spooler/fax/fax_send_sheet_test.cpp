// The fax send sheet of a destination: which texts its layout tables place where, the
// KELPO that draws them with the advances of the device font's widths (read back with
// kavrod dump), the user's form and the default form file.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "spooler/fax/fax_job_fixture.h"

namespace spooltest {
namespace {

using faxtest::Entry;

// The address information record of an entry and the blob's comments.
Bytes addressInfo(const Entry& e, const std::u16string& comment1 = u"",
                  const std::u16string& comment2 = u"") {
    const Bytes blob = faxtest::blob({e}, comment1, comment2);
    Bytes info(FAX_ADDRESSINFO_SIZE);
    EXPECT_EQ(GetFaxAddressInfo(blob.data(), 0, info.data()), 1);
    return info;
}

struct Placed {
    std::string text;
    int x, y, size;
    bool operator==(const Placed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{\"" << p.text << "\", " << p.x << ", " << p.y << ", " << p.size << "}";
}

class FaxSendSheet : public FaxJobTest {
protected:
    // The sheet text records of the destination, as text, position and size.
    std::vector<Placed> placed(const Bytes& info, const FaxCoverSheetInfo& cover) {
        FaxLineKitInfo kit{};
        std::u16string(u"9").copy(kit.szLine1Prefix, 5);
        std::vector<FaxSheetText> texts(FAX_SHEET_MAX_TEXTS);
        DWORD count = 0;
        EXPECT_EQ(GetCoverSheetInfo(info.data(), &cover, &kit, texts.data(), &count), 1);
        std::vector<Placed> out;
        for (DWORD i = 0; i < count; ++i)
            out.push_back({kavtest::utf8(texts[i].text), texts[i].x, texts[i].y, texts[i].size});
        return out;
    }
    static FaxCoverSheetInfo english() {
        FaxCoverSheetInfo cover{};
        cover.wLanguage = 1;
        std::u16string(u"7").copy(cover.szSheetNumber, 4);
        std::u16string(u"Kim").copy(cover.szSender1, 39);
        return cover;
    }
};

// The English tables: right-aligned sheet number texts, then address, sender and comment
// rows; an empty text takes no record.
TEST_F(FaxSendSheet, TheTablesPlaceEveryTextOfTheSheet) {
    const Bytes info =
        addressInfo(Entry().number(u"0312").line(1).recipient(u"Ada").recipient2(u"Accounts"), u"Hi");
    FaxCoverSheetInfo cover = english();
    cover.wPrefix = 1;
    const std::vector<Placed> expected = {
        {"No.", 1698, 518, 100},  {"7", 1698, 518, 100},       {"To:", 350, 680, 110},
        {"Ada", 680, 669, 145},   {"Accounts", 680, 762, 90},  {"Fax:", 350, 870, 90},
        {"90312", 680, 864, 120}, {"From:", 350, 1021, 110},   {"Kim", 680, 1010, 145},
        {"Tel:", 350, 1335, 90},  {"Fax:", 350, 1418, 90},     {"Subject:", 350, 1650, 100},
        {"Hi", 680, 1640, 130},   {"Message:", 350, 1744, 90},
    };
    EXPECT_EQ(placed(info, cover), expected);
}

TEST_F(FaxSendSheet, WhatTheDestinationAndTheCoverSettingsLeaveOut) {
    const auto has = [](const std::vector<Placed>& p, int y) {
        return std::any_of(p.begin(), p.end(), [y](const Placed& r) { return r.y == y; });
    };
    // A speed-dial destination shows no fax-number label and no number.
    std::vector<Placed> p = placed(addressInfo(Entry().speedDial(u"12").recipient(u"Ada")), english());
    EXPECT_FALSE(has(p, 870) || has(p, 864));
    EXPECT_TRUE(has(p, 669));
    // The common recipient replaces the recipient; no second text, honorific or number.
    FaxCoverSheetInfo common = english();
    common.wLanguage = 0;
    common.wCommonRecipient = 1;
    common.wHonorific1 = common.wHonorific2 = 1;
    std::u16string(u"All branches").copy(common.szCommonRecipient, 27);
    p = placed(addressInfo(Entry().number(u"0312").recipient(u"Ada").recipient2(u"Accounts")), common);
    EXPECT_EQ(std::count(p.begin(), p.end(), Placed{"All branches", 680, 669, 145}), 1);
    for (int y : {676, 762, 870, 864})
        EXPECT_FALSE(has(p, y)) << y;
}

TEST_F(FaxSendSheet, LongTextsBreakIntoTheRowsLinesAndANumberIsMadeToFit) {
    // 17 lines, the first with a CR LF inside 40 bytes: the comment keeps 16 lines.
    std::u16string comment = u"short\r\n";
    for (int i = 0; i < 16; ++i)
        comment += std::u16string(40, u'a' + i);
    const std::vector<Placed> p =
        placed(addressInfo(Entry().number(std::u16string(60, u'5')), u"", comment), english());
    std::vector<Placed> lines;
    std::copy_if(p.begin(), p.end(), std::back_inserter(lines),
                 [](const Placed& r) { return r.y >= 1744 && r.x == 680; });
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], (Placed{"short", 680, 1744, 110}));
    EXPECT_EQ(lines[1], (Placed{std::string(40, 'a'), 680, 1793, 110}));
    EXPECT_EQ(lines[15].text, std::string(40, 'a' + 14));
    // A number of 60 bytes is drawn at 10.1 points instead of 12.
    EXPECT_EQ(std::count(p.begin(), p.end(), Placed{std::string(60, '5'), 680, 864, 101}), 1);
}

// Drawn through a job: the drawing state, one font record, a size record at each change
// and each text with one advance per character: width 500 of the fax face x size x 0.001
// x 200 dpi / 72 x 0.1.
TEST_F(FaxSendSheet, TheSheetIsDrawnWithTheAdvancesOfTheDeviceFontsWidths) {
    setText(1805, u"7");
    setText(1820, u"Kim");
    ASSERT_NE(begin(), nullptr);
    const Bytes info = addressInfo(Entry().number(u"0312").recipient(u"Ada"));
    ASSERT_TRUE(feed(StreamBuilder()
                         .raw(faxStart(faxtest::blob({Entry().number(u"0312").recipient(u"Ada")}), 1))
                         .record(TVKOP_SENDSHEET_STRING)
                         .bytes()));
    const Bytes kelpo = end();
    const std::vector<nlohmann::json> records = dump(kelpo);
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(records[0]["op"], "AR");
    EXPECT_EQ(records[1]["draw_mode"], 2);
    EXPECT_EQ(records[2]["code_kind"], 1);
    EXPECT_EQ(records[2]["code"], 13);
    EXPECT_EQ(records[3]["target"], 2);
    EXPECT_EQ(records[3]["colour_kind"], 4);
    EXPECT_EQ(records[4]["op"], "DA");
    EXPECT_EQ(records[4]["font"], 1);
    double size = 0;
    size_t texts = 0, fonts = 0;
    std::vector<std::string> drawn;
    for (const nlohmann::json& r : records) {
        if (r["op"] == "DA")
            ++fonts;
        if (r["op"] == "Db")
            size = r["matrix"]["m11"].get<double>() * 720 / 200;
        if (r["op"] != "Dd")
            continue;
        ++texts;
        drawn.push_back(r["text"]);
        EXPECT_EQ(r["along"], 2);
        ASSERT_EQ(r["offsets"].size(), r["text"].get<std::string>().size());
        for (const auto& advance : r["offsets"])
            EXPECT_NEAR(advance.get<double>(), 500 * size * 0.001 * 200 / 72 * 0.1, 1e-3) << r;
    }
    EXPECT_EQ(fonts, 1u);
    EXPECT_EQ(drawn, (std::vector<std::string>{"No.", "7", "To:", "Ada", "Fax:", "0312", "From:", "Kim",
                                               "Tel:", "Fax:", "Subject:", "Message:"}));
    // The first text: "No." right-aligned at 169.8 mm, in dots of 200 dpi.
    EXPECT_NEAR(records[6]["x"].get<double>(), 1698 * 200 / 254.0, 1e-3);
    EXPECT_NEAR(records[6]["y"].get<double>(), 518 * 200 / 254.0, 1e-3);
    // Single-byte texts fill the reserved size exactly.
    FaxCoverSheetInfo cover{};
    cover.wLanguage = 1;
    std::u16string(u"7").copy(cover.szSheetNumber, 4);
    std::u16string(u"Kim").copy(cover.szSender1, 39);
    FaxLineKitInfo kit{};
    EXPECT_EQ(cfax_SendSheetStringSize(info.data(), &cover, &kit), LONG(kelpo.size()));
}

// Shift-JIS text: a double-byte character takes one advance of its full width, so the
// sheet is drawn shorter than reserved, and only the drawn bytes reach the output.
TEST_F(FaxSendSheet, DoubleByteTextIsDrawnShorterThanReserved) {
    setDword(u"AnsiCodePage", 932);
    ASSERT_NE(begin(), nullptr);
    const Entry e = Entry().speedDial(u"1").recipient(u"\u5c71\u7530");
    ASSERT_TRUE(
        feed(StreamBuilder().raw(faxStart(faxtest::blob({e}), 1)).record(TVKOP_SENDSHEET_STRING).bytes()));
    const Bytes kelpo = end();
    FaxCoverSheetInfo cover{};
    cover.wLanguage = 1;
    FaxLineKitInfo kit{};
    EXPECT_LT(kelpo.size(), size_t(cfax_SendSheetStringSize(addressInfo(e).data(), &cover, &kit)));
    bool found = false;
    for (const nlohmann::json& r : dump(kelpo)) {
        // The recipient's row, at 66.9 mm.
        if (r["op"] == "Dd" && std::abs(r["y"].get<double>() - 669 * 200 / 254.0) < 1e-3) {
            found = true;
            EXPECT_EQ(r["code_bytes"], 4);
            ASSERT_EQ(r["offsets"].size(), 2u);
            EXPECT_NEAR(r["offsets"][0].get<double>(), 1000 * 145 * 0.001 * 200 / 72 * 0.1, 1e-3);
        }
    }
    EXPECT_TRUE(found);
}

// A character the font gives no width fails the sheet, and with it the job; nothing of
// the sheet is written.
TEST_F(FaxSendSheet, ACharacterWithoutAWidthFailsTheJob) {
    ASSERT_NE(begin(), nullptr);
    const Bytes blob = faxtest::blob({Entry().number(u"0312").recipient(u"A\tB")});
    EXPECT_FALSE(feed(StreamBuilder().raw(faxStart(blob, 1)).record(TVKOP_SENDSHEET_STRING).bytes()));
    EXPECT_TRUE(end().empty());
}

// The user's form is called by the file-name part of setting 1830; without a name the
// record writes nothing and succeeds.
TEST_F(FaxSendSheet, TheUsersFormIsCalledByItsName) {
    setText(1830, u"C:\\Forms\\Cover Letter.vfd");
    Run run = this->run(StreamBuilder().raw(settingsRecords()).record(TVKOP_SENDSHEET_USERFORM).bytes());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes.size(), std::string("Cover Letter").size() + 29);
    const std::vector<nlohmann::json> records = dump(run.bytes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["op"], "Eg");
    EXPECT_EQ(records[0]["nameLength"], 12);
    EXPECT_EQ(records[0]["option"], 0);

    setText(1830, u"");
    run = this->run(StreamBuilder().raw(settingsRecords()).record(TVKOP_SENDSHEET_USERFORM).bytes());
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(run.bytes.empty());
}

// The default form file of the description goes out unchanged; without it the job fails.
TEST_F(FaxSendSheet, TheDefaultFormFileIsCopiedAsItIs) {
    const std::string form = host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"KAVFAX01.FRM");
    const std::string bytes = readHostFile(form);
    ASSERT_FALSE(bytes.empty());
    Run run = this->run(StreamBuilder().record(TVKOP_SENDSHEET_DEFAULT).bytes());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), bytes);
    std::filesystem::remove(form);
    run = this->run(StreamBuilder().record(TVKOP_SENDSHEET_DEFAULT).bytes());
    EXPECT_FALSE(run.ok);
}

// The send sheet draws with its own clip, draw mode, raster operation, colour, font and
// scale, written behind the attribute cache: a state record after the sheet that equals
// one the cache held before it is written again, since the sheet changed that state on
// the printer. The default form's bytes may change any state as well.
TEST_F(FaxSendSheet, StateRecordsAfterTheSendSheetAreWrittenAgain) {
    Bytes font;
    putU16(font, 5);
    const Bytes state = StreamBuilder().record(letter("DA"), font).record(letter("AK"), Bytes{3}).bytes();
    const Bytes fontOut{'D', 'A', 0, 5}, drawModeOut{'A', 'K', 3};
    for (const uint16_t sheet : {TVKOP_SENDSHEET_STRING, TVKOP_SENDSHEET_DEFAULT}) {
        SCOPED_TRACE(sheet);
        ASSERT_NE(begin(), nullptr);
        ASSERT_TRUE(feed(StreamBuilder()
                             .raw(faxStart(faxtest::blob({Entry().number(u"0312").recipient(u"Ada")}), 1))
                             .raw(state)
                             .record(sheet)
                             .raw(state)
                             .bytes()));
        const Bytes kelpo = end();
        EXPECT_EQ(occurrences(kelpo, fontOut), 2u);
        EXPECT_EQ(occurrences(kelpo, drawModeOut), 2u);
    }
}

} // namespace
} // namespace spooltest
