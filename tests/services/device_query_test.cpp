// The device configuration query through our device configuration library, whose answers
// come from the answers file of the printer's port, on the sample model with device-query
// records of each kind and a user paper type.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "device_config/device_config.h"
#include "helpers/ui_common_text.h"
#include "services_fixture.h"

namespace {

using services_test::ServicesTest;

constexpr char16_t kQueryPrinter[] = u"Query Printer";

// Device-query records: tray modules (condition list), firmware, a text and an indexed
// integer; and the user paper type 13.
const char* kQueryRecords = R"json("adcQuery": [
      {"id": 1, "group": 3, "code": 0, "valueType": 1, "handler": 129, "flags": "0x0400", "targetId": 4105,
       "strings": ["ModA", "ModB", "ModC"],
       "values": [{"type": 4, "value": 5}, {"type": 1, "value": 1}, {"type": 4, "value": 0}, {"type": 1, "value": 0}]},
      {"id": 2, "group": 1, "code": 0, "valueType": 3, "handler": 129, "flags": "0x0040", "targetId": 4353,
       "strings": ["FwMajor", "FwMinor", "FwBuild"],
       "values": [{"type": 4, "value": 65744}, {"type": 3, "value": 11}, {"type": 4, "value": 66148},
                  {"type": 3, "value": 22}, {"type": 4, "value": 70000}, {"type": 3, "value": 33}]},
      {"id": 3, "group": 1, "code": 0, "valueType": 6, "handler": 6, "flags": "0x0000", "targetId": 5000,
       "strings": ["Location"]},
      {"id": 4, "group": 1, "code": 2, "valueType": 2, "handler": 4, "flags": "0x0001", "targetId": 4354,
       "strings": ["Counter"]}
    ],
    )json";

// Fixture whose printer runs on a patched copy of the sample model. SetUp swaps in the
// device-query records and paper type 13, compiles the model, and opens query_ on the new printer.
// A test then writes an answers file with writeAnswers, calls query, and looks settings up by id
// through values and text. The answers file has to be written before the query, because the
// library reads its replies from there.
class DeviceQueryTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A model file that cannot be opened leaves the string empty, so the searches below find
        // nothing and the assertions report it. A fatal failure here makes gtest skip the test
        // body, but TearDown still runs.
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        std::stringstream source;
        source << in.rdbuf();
        std::string model = source.str();
        const size_t from = model.find("\"adcQuery\": [");
        const size_t to = model.find("\"trayIndex\"");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        // Everything from the adcQuery key up to the trayIndex key is replaced, so adcQuery must
        // come first in the model, with nothing between the two that is still needed. The new
        // records end in a comma to keep the JSON valid in front of trayIndex.
        model.replace(from, to - from, kQueryRecords);
        const std::string types = "\"paperType\": [";
        const size_t typesAt = model.find(types);
        ASSERT_NE(typesAt, std::string::npos);
        // The entry goes in as the first of the array and ends in a comma, so the model's own list
        // must hold at least one paper type.
        model.insert(typesAt + types.size(), R"json({"id": 13, "name": "Name", "duplex": 1},)json");
        compile(model, "KAVQUERY.DDD");
        addPrinter(kQueryPrinter, u"KAVQUERY.DDD");
        printer_.h = openPrinter(kQueryPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        query_.reset(cddd_Open(printer_.h));
        ASSERT_NE(query_, nullptr);
        // The library stub is reached through free functions, and tests below point it at other
        // paths or at a changed library. Resetting it keeps that state from reaching the next
        // test.
        QDZADC_ResetStubForTest();
    }
    void TearDown() override {
        // The handle was opened on the base class's printer handle, so it is released before the
        // base class takes its part down.
        query_.reset();
        ServicesTest::TearDown();
    }

    // Answers of a device with one reported tray of the size and type given.
    static std::map<std::string, std::string> answers(long feed, long cross, const std::string& type) {
        // Sizes are given in thousandths of a millimetre, feed direction first: A4 is 297000 by
        // 210000, which the tray items show as length 2970 and width 2100 in tenths. The index in
        // brackets is part of the name: Counter[2] matches code 2 of the fourth record, and [0] is
        // the first tray.
        return {{"_QDZADC_NetworkAddress", "192.168.10.20"},
                {"ModA", "true"},
                {"ModB", "false"},
                {"ModC", "true"},
                {"FwMajor", "1"},
                {"FwMinor", "2"},
                {"FwBuild", "3"},
                {"Location", "Room 5"},
                {"Counter[2]", "-7"},
                {"NumberOfInputTray", "1"},
                {"InputTrayIndex[0]", "1"},
                {"InputTrayMediaDirection[0]", "2"},
                {"InputTrayMediaDimFeedDirChosen[0]", std::to_string(feed)},
                {"InputTrayMediaDimXFeedDirChosen[0]", std::to_string(cross)},
                {"InputTrayMediaType[0]", type}};
    }
    // Writes one name=value line per answer. The text is built as a std::string and written whole,
    // so an answer may contain a NUL byte, which one of the integer cases relies on.
    void writeAnswers(const std::map<std::string, std::string>& a) {
        std::string text = "# answers of the test's printer\n";
        for (const auto& [name, value] : a)
            text += name + "=" + value + "\n";
        // The file name comes from the port FILE: that query passes, with the colon turned into an
        // underscore. Changing the port in one place only would leave the query without a device.
        writeHostFile(host(u"C:\\KavAdc\\FILE_.txt"), text);
    }
    // Returns 1 with info filled, or 0 with info set to null. The caller releases a filled info
    // with AdcCtl_DelInfo. The sizes are taken by value, so the pointer handed on is good only
    // during the call.
    int query(AdcInfo** info, std::vector<AdcUserSize> sizes = {}) {
        return AdcCtl_GetInfo(nullptr, query_.get(), u"FILE:", u"KAV C3520", WORD(sizes.size()),
                              sizes.empty() ? nullptr : sizes.data(), info);
    }
    // Indexes items by setting id. Id 0 marks an unused slot and is skipped, which matters for the
    // tray array because its count is the same in every tray case. If an id occurs twice, the
    // later item wins.
    static std::map<WORD, ULONG_PTR> values(const AdcItem* items, WORD count) {
        std::map<WORD, ULONG_PTR> m;
        for (WORD i = 0; i < count; ++i)
            if (items[i].settingId != 0)
                m[items[i].settingId] = items[i].value;
        return m;
    }
    // Reads a value that holds a pointer to a UTF-16 text; null gives an empty string. Use it only
    // for text settings, and before the info that supplied the value is deleted.
    static std::u16string text(ULONG_PTR value) { return value ? reinterpret_cast<LPCWSTR>(value) : u""; }

    printer_test::FinfoPtr query_;
};

TEST_F(DeviceQueryTest, TurnsTheAnswersIntoSettingValues) {
    writeAnswers(answers(297000, 210000, "Plain Paper"));
    AdcInfo* info = nullptr;
    ASSERT_EQ(query(&info), 1);
    EXPECT_EQ(info->network.settingId, ADC_NETWORK_SETTING);
    EXPECT_EQ(text(info->network.value), u"192.168.10.20");
    // The size is in bytes and includes the terminator: 13 characters of two bytes and a two-byte
    // zero make 28.
    EXPECT_EQ(info->network.valueSize, 2u * 13 + 2);
    // Tray modules true, false, true: mask 5.
    ASSERT_EQ(info->conditionCount, 1);
    EXPECT_EQ(info->conditions[0].settingId, 4105);
    // ModA sets bit 0 and ModC bit 2, so the mask is 1 + 4 = 5. The first record's list pairs 5
    // with 1 and 0 with 0, hence the value 1.
    EXPECT_EQ(info->conditions[0].value, 1u);
    const auto settings = values(info->settings, info->settingCount);
    // Firmware 1.2.3 against 1.1.208, 1.2.100 and 1.17.112: the second pair.
    EXPECT_EQ(settings.at(4353), 22u);
    EXPECT_EQ(text(settings.at(5000)), u"Room 5");
    // The item's value is an unsigned pointer-sized integer, so a signed answer has to be cut back
    // to 32 bits before it compares equal to -7.
    EXPECT_EQ(LONG(settings.at(4354)), -7);
    EXPECT_EQ(AdcCtl_DelInfo(info), 1);
}

TEST_F(DeviceQueryTest, ReportedTraySizesAndTypesBecomeTrayItems) {
    const struct {
        const char* name;
        long feed, cross;
        // User sizes offered to the query, each as id, width and length in tenths of a millimetre.
        // They matter once the reported size is too far from a standard paper: 210900 is 2109 and
        // still counts as A4 (2100), while 211100 is 2111 and takes user size 257, or 275 if none
        // is offered.
        std::vector<AdcUserSize> sizes;
        std::string type;
        // Expected items. A size beyond the tray gives paper 273 but keeps its measurements,
        // whereas an unknown feed length of -1 gives 273 with both measurements 0, although the
        // cross size was reported.
        WORD paper, width, length, paperType;
        // The name in brackets after a user type. Empty means that no item 6401 may exist at all,
        // which is stricter than an item with an empty text: "Name(" is still recognised as type
        // 13 but adds no name.
        std::u16string ownName;
    } cases[] = {
        {"A4 exactly", 297000, 210000, {}, "Plain Paper", 9, 2100, 2970, 1, u""},
        {"0.9 mm wider", 297000, 210900, {}, "Plain Paper", 9, 2109, 2970, 1, u""},
        {"1.1 mm wider: the user size",
         297000,
         211100,
         {{257, 2111, 2970}},
         "Plain Paper",
         257,
         2111,
         2970,
         1,
         u""},
        {"1.1 mm wider: custom within the tray", 297000, 211100, {}, "Plain Paper", 275, 2111, 2970, 1, u""},
        {"beyond the tray", 500000, 300000, {}, "Plain Paper", 273, 3000, 5000, 1, u""},
        {"no size", -1, 210000, {}, "Plain Paper", 273, 0, 0, 1, u""},
        {"user type with a name", 297000, 210000, {}, "Name(Mine)", 9, 2100, 2970, 13, u"Mine"},
        {"user type without its end", 297000, 210000, {}, "Name(", 9, 2100, 2970, 13, u""},
        {"unknown type", 297000, 210000, {}, "Foil", 9, 2100, 2970, 28, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeAnswers(answers(c.feed, c.cross, c.type));
        AdcInfo* info = nullptr;
        ASSERT_EQ(query(&info, c.sizes), 1);
        ASSERT_EQ(info->trayCount, ADC_TRAY_ITEMS);
        const auto trays = values(info->trays, info->trayCount);
        // The bypass tray is row 0 of the input-bin table.
        EXPECT_EQ(trays.at(6145), c.paper);
        EXPECT_EQ(trays.at(6190), c.width);
        EXPECT_EQ(trays.at(6205), c.length);
        EXPECT_EQ(trays.at(6175), c.paperType);
        EXPECT_TRUE(trays.count(6160));
        if (c.ownName.empty())
            EXPECT_EQ(trays.count(6401), 0u);
        else
            EXPECT_EQ(text(trays.at(6401)), c.ownName);
        // The map holds pointers copied from info, so the deletion has to follow the last text
        // check.
        AdcCtl_DelInfo(info);
    }
}

TEST_F(DeviceQueryTest, ATrayOfNoTrayIndexAddsNothing) {
    auto a = answers(297000, 210000, "Plain Paper");
    a["ModA"] = "false"; // mask 4: no condition item, no tray index
    writeAnswers(a);
    AdcInfo* info = nullptr;
    ASSERT_EQ(query(&info), 1);
    EXPECT_EQ(info->conditionCount, 0);
    // The query still succeeds and the device still reports one tray, but without a tray index
    // there is no row to put it in, so every slot keeps id 0.
    EXPECT_TRUE(values(info->trays, info->trayCount).empty());
    AdcCtl_DelInfo(info);
}

TEST_F(DeviceQueryTest, FailsWithoutADeviceOrAnAnswer) {
    const struct {
        const char* name;
        // Answer to leave out, or, in the next fields, one to overwrite. An empty name skips that
        // step, so each case departs from the good answers in one place.
        std::string drop;
        std::string replace, with;
    } cases[] = {
        {"no network address", "_QDZADC_NetworkAddress", "", ""},
        {"a tray answer missing after the items", "InputTrayMediaType[0]", "", ""},
        {"tray count missing", "NumberOfInputTray", "", ""},
        {"an address of 256 bytes", "", "_QDZADC_NetworkAddress", std::string(256, '1')},
        {"a damaged number", "", "NumberOfInputTray", "two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = answers(297000, 210000, "Plain Paper");
        if (!c.drop.empty())
            a.erase(c.drop);
        if (!c.replace.empty())
            a[c.replace] = c.with;
        writeAnswers(a);
        // The non-null start value proves that a failing query clears the pointer itself. That
        // includes failures late in the query, when the device-query records have already been
        // read.
        AdcInfo* info = reinterpret_cast<AdcInfo*>(1);
        EXPECT_EQ(query(&info), 0);
        EXPECT_EQ(info, nullptr);
    }
    // A port without an answers file has no device.
    std::remove(host(u"C:\\KavAdc\\FILE_.txt").c_str());
    AdcInfo* info = nullptr;
    EXPECT_EQ(query(&info), 0);
}

// An integer answer is a 32-bit number of its kind: one beyond 32 bits, a sign where the
// kind has none, blanks or a '+' before it, or bytes after it (a NUL among them) make no
// value, an error of that attribute, never the number of a part of it.
TEST_F(DeviceQueryTest, AnIntegerAnswerBeyondItsKindOrWithBytesAfterItIsAnError) {
    const struct {
        const char* name;
        const char* attribute;
        // A std::string so that a NUL can be carried: that case passes its length of 3 explicitly,
        // and its literal is split because \0 followed directly by 2 would be read as one octal
        // escape. Cutting values to 32 bits would hide errors, since 4294967297 would become 1, a
        // believable tray count.
        std::string value;
    } cases[] = {
        {"40 bits", "NumberOfInputTray", "0xffffffffff"},
        {"33 bits", "NumberOfInputTray", "4294967297"},
        {"beyond the signed kind", "Counter[2]", "0x80000000"},
        {"a NUL and more digits after it", "NumberOfInputTray",
         std::string("1\0"
                     "2",
                     3)},
        {"a blank after it", "NumberOfInputTray", "1 "},
        {"a blank before it", "NumberOfInputTray", " 1"},
        {"a plus sign", "NumberOfInputTray", "+1"},
        {"a sign alone", "Counter[2]", "-"},
        {"a minus sign on an unsigned kind", "NumberOfInputTray", "-512"},
        {"hexadecimal without digits", "NumberOfInputTray", "0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = answers(297000, 210000, "Plain Paper");
        a[c.attribute] = c.value;
        writeAnswers(a);
        AdcInfo* info = reinterpret_cast<AdcInfo*>(1);
        // The two attributes fail differently. Without a tray count the whole query fails, while a
        // bad Counter only leaves setting 4354 out of a successful result.
        if (std::string(c.attribute) == "NumberOfInputTray") {
            EXPECT_EQ(query(&info), 0); // the tray count fails the query
            EXPECT_EQ(info, nullptr);
            continue;
        }
        // A device-query record's answer that fails gives no value of its setting.
        ASSERT_EQ(query(&info), 1);
        EXPECT_EQ(values(info->settings, info->settingCount).count(4354), 0u);
        EXPECT_EQ(AdcCtl_DelInfo(info), 1);
    }
    // Within their kinds: hexadecimal, and the least signed value.
    auto a = answers(297000, 210000, "Plain Paper");
    a["NumberOfInputTray"] = "0x1";
    a["Counter[2]"] = "-2147483648";
    writeAnswers(a);
    AdcInfo* info = nullptr;
    ASSERT_EQ(query(&info), 1);
    EXPECT_EQ(LONG(values(info->settings, info->settingCount).at(4354)), INT32_MIN);
    EXPECT_EQ(AdcCtl_DelInfo(info), 1);
}

TEST_F(DeviceQueryTest, AnswersTheAddressQuery) {
    writeAnswers(answers(297000, 210000, "Plain Paper"));
    WCHAR address[ADC_TEXT_CHARS] = {};
    // The address passed in differs from the device's on purpose: the result must be the one from
    // the answers file.
    ASSERT_EQ(AdcCtl_GetDeviceIPAddress(nullptr, query_.get(), u"FILE:", u"KAV C3520", u"10.0.0.1", address),
              1);
    EXPECT_EQ(std::u16string(address), u"192.168.10.20");
}

TEST_F(DeviceQueryTest, AMissingLibraryGivesTheStubsAnswers) {
    writeAnswers(answers(297000, 210000, "Plain Paper"));
    removeDriverFile("kavadc.dll");
    AdcInfo* info = nullptr;
    EXPECT_EQ(query(&info), 0);
    // Initialising the stub succeeds even though the library file is gone. The absence shows only
    // in the calls that follow, where opening a device gives handle 0 and reading a value gives 1,
    // its failure result.
    ASSERT_TRUE(QDZADC_StubInit("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kavadc.dll"));
    EXPECT_EQ(QDZADC_OpenDevice("kavadc1.cfg", "kavadc2.cfg", 0), 0u);
    EXPECT_EQ(QDZADC_CloseDevice(1), 1);
    BOOL flag = FALSE;
    EXPECT_EQ(QDZADC_GetValueBoolean(1, "ModA", 0, &flag), 1);
}

TEST_F(DeviceQueryTest, AMissingExportFailsTheQueryAndFreesWhatWasFound) {
    writeAnswers(answers(297000, 210000, "Plain Paper"));
    // A build of the library that lacks the integer functions, copied in binary mode over the
    // installed one. Loading it works and the earlier reads succeed, so the query fails midway
    // with partial results to release.
    std::ifstream in(KAVADC_NO_INTEGERS_PATH, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    writeHostFile(hostFile("kavadc.dll"), bytes.str());
    // The records of booleans and texts were read; the tray count is an integer.
    AdcInfo* info = nullptr;
    EXPECT_EQ(query(&info), 0);
    EXPECT_EQ(info, nullptr);
    LONG number = 0;
    ASSERT_TRUE(QDZADC_StubInit("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kavadc.dll"));
    EXPECT_EQ(QDZADC_GetValueInteger(1, "Counter", 0, &number), 1);
}

TEST_F(DeviceQueryTest, EachQueryFixesItsOwnLibraryPath) {
    writeAnswers(answers(297000, 210000, "Plain Paper"));
    // Nothing is installed at this path, so the query can succeed only if it sets the path of its
    // own driver folder before it uses the library.
    ASSERT_TRUE(QDZADC_StubInit("C:\\Other\\kavadc.dll"));
    AdcInfo* info = nullptr;
    ASSERT_EQ(query(&info), 1);
    AdcCtl_DelInfo(info);
}

TEST(UiComCutOutString, TheTextBetweenBrackets) {
    const struct {
        const char16_t* text;
        int found;
        // The text runs from the first opening bracket to the last closing one, so "a(b)c)" gives
        // "b)c". Empty text alone does not tell the outcome: "Name()" is found with nothing
        // inside, "Name(" is not found.
        const char16_t* inner;
    } cases[] = {{u"Name(Mine)", 1, u"Mine"}, {u"Name()", 1, u""}, {u"Name(", 0, u""}, {u"(", 0, u""},
                 {u"a(b)c)", 1, u"b)c"},      {u")(", 0, u""}};
    for (const auto& c : cases) {
        WCHAR out[32] = {};
        DWORD length = 0;
        EXPECT_EQ(uiCom_CutOutString(out, 32, &length, c.text, u'(', u')'), c.found) << kavtest::utf8(c.text);
        EXPECT_EQ(std::u16string(out), c.inner);
    }
}

} // namespace
