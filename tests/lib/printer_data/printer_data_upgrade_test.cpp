// The upgrade of stored printer data: the decision between copy, key-by-key merge,
// legacy upgrade and defaults, the member upgrades of both steps, the legacy user papers
// and stored blocks that are shorter than they claim. Stored data is built here from the
// documented offsets and setting ids, on models whose default model id (5137) is of the
// family a case needs.
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/default_settings.h"
#include "printer_data/printer_data_upgrade.h"
#include "printer_fixture.h"
#include "setting_ids.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;

using Bytes = std::vector<BYTE>;

// Lower than the current driver version 0x2145. Records must come from an older driver to be
// upgraded; those of the same or a newer one are copied or replaced by defaults when they are
// whole.
constexpr WORD kOldDriver = 0x2000;

// Settings of the test models' defaults.
constexpr DWORD kDefaultUserNameType = 3;   // 5127
constexpr DWORD kDefaultBookletNumber = 12; // 5158
constexpr DWORD kDefaultDeviceCollate = 1;  // 8206
// The two memory items appear in the model text in decimal, 17 and 34. Change both places
// together.
constexpr DWORD kMemoryItem1 = 0x11;        // 4355, item 1
constexpr DWORD kMemoryItem2 = 0x22;        // 4355, item 2 (the last)

// The test printer's model with a default model id, option flags (printer-information
// item 12) and the options the upgrade reads: memory (4355, two items), user name type
// (5127), booklet number (5158) and device collate (8206).
std::string upgradeModel(WORD modelId, DWORD optionFlags) {
    ModelOptions options;
    options.base = "";
    std::string model = printerModel(options);
    // Inserts right behind the anchor, so the new options come first in their list. The lambda
    // returns void, which is what allows ASSERT_NE here; upgradeModel itself returns a string. A
    // missing anchor ends the lambda and reports a failure, but the model is still returned.
    auto insertAfter = [&model](const std::string& anchor, const std::string& text) {
        const size_t at = model.find(anchor);
        ASSERT_NE(at, std::string::npos) << anchor;
        model.insert(at + anchor.size(), text);
    };
    const std::string info = "\"7\": 3}";
    // The option flags go into the printer's description and not into stored data; the duplex
    // upgrade reads them from there.
    model.replace(model.find(info), info.size(), "\"7\": 3, \"12\": " + std::to_string(optionFlags) + "}");
    // The inserted text ends with a comma, so the list must already hold at least one option for
    // the model to stay well formed.
    insertAfter(R"("deviceOption": [)", R"(
      {"id": 4355, "name": "Memory", "selectionMethod": 1, "items": [
        {"name": "Standard", "value": {"type": 8, "value": 17}},
        {"name": "Extended", "value": {"type": 8, "value": 34}}]},)");
    // Each of these options has a single item, so its value is also the default: 3, 12 and 1 must
    // agree with the kDefault constants above.
    insertAfter(R"("documentOption": [)", R"(
      {"id": 5137, "name": "Model", "selectionMethod": 1, "items": [
        {"name": "Model", "value": {"type": 3, "value": )" +
                                              std::to_string(modelId) + R"(}}]},
      {"id": 5127, "name": "User Name Type", "selectionMethod": 1, "items": [
        {"name": "Default", "value": {"type": 3, "value": 3}}]},
      {"id": 5158, "name": "Booklet Number", "selectionMethod": 1, "items": [
        {"name": "Twelve", "value": {"type": 3, "value": 12}}]},
      {"id": 8206, "name": "Device Collate", "selectionMethod": 1, "items": [
        {"name": "On", "value": {"type": 1, "value": 1}}]},)");
    return model;
}

// Stored printer data: settings written by id into a zeroed record, then the head words
// (size at 0, structure version at 2, driver version at 4) and legacy fields at their
// byte offsets.
class Stored {
public:
    // The block has 4480 bytes whatever size says; the size word is only a claim, and tests use
    // that to make it lie. The head words are written last and straight to their offsets. The
    // model id is normally that of the printer's model, because otherwise most structure versions
    // give the defaults.
    Stored(WORD structVersion, WORD modelId, WORD driverVersion = kOldDriver, WORD size = PRINTERDATA_SIZE)
        : bytes_(PRINTERDATA_SIZE, 0) {
        set(5137, DDM_TYPE_WORD, modelId);
        u16At(0, size);
        u16At(2, structVersion);
        u16At(4, driverVersion);
    }
    // The caller names the type, which fixes how the value is stored, so a test can place numbers
    // that the model does not offer, such as 0x44 for the memory. It returns the object itself to
    // allow chained calls.
    Stored& set(WORD id, WORD type, DWORD value) {
        kavtest::setSettingAs(id, nullptr, record(), type, value);
        return *this;
    }
    Stored& flag(WORD id) { return set(id, DDM_TYPE_FLAG, 1); }
    // Writes the low byte first, as the record is laid out: 0x1234 becomes 0x34, 0x12. The checked
    // at() throws for an offset past the record instead of writing outside the vector.
    Stored& u16At(DWORD at, WORD value) {
        bytes_.at(at) = BYTE(value);
        bytes_.at(at + 1) = BYTE(value >> 8);
        return *this;
    }
    // UTF-16 characters without a NUL of their own.
    Stored& textAt(DWORD at, std::u16string_view text) {
        // The end of the text comes from the zeroed record around it. A name of 15 characters
        // fills its 30-byte field completely, so it has no NUL and runs on into whatever follows,
        // which is the very case the paper tests need.
        for (size_t i = 0; i < text.size(); ++i)
            u16At(DWORD(at + 2 * i), WORD(text[i]));
        return *this;
    }
    // The first n bytes as a block of exactly that size.
    Bytes bytes(size_t n = PRINTERDATA_SIZE) const {
        // Cuts the record or makes it longer, with 0x5A as filler. The filler is not zero, so
        // bytes from past the record would be noticed in a result. The vector has exactly n
        // elements, so a sanitizer can catch a read beyond them.
        Bytes b(bytes_.begin(), bytes_.begin() + long(std::min(n, bytes_.size())));
        b.resize(n, 0x5A);
        return b;
    }

private:
    PrinterData* record() { return reinterpret_cast<PrinterData*>(bytes_.data()); }
    Bytes bytes_;
};

// Drops the const because the setting helpers take a pointer to a mutable record; the callers here
// only read through it.
PrinterData* asPrinterData(const Bytes& record) {
    return reinterpret_cast<PrinterData*>(const_cast<BYTE*>(record.data()));
}
DWORD number(const Bytes& record, WORD id) {
    return kavtest::settingNumber(id, nullptr, asPrinterData(record));
}
std::u16string text(const Bytes& record, WORD id) {
    return kavtest::settingText(id, nullptr, asPrinterData(record));
}

struct Converted {
    int result = -5;
    Bytes out;
};

using Checks = std::vector<std::pair<WORD, DWORD>>;

// A test picks a printer by model id with model(), builds a Stored block and passes both to
// convert(), which calls the converter without going through the registry. The result code says
// which way was taken. Results that should be defaults are compared byte for byte with defaults()
// of the same description, since these differ from model to model.
class PrinterDataUpgradeTest : public ServicedPrinterTest {
protected:
    // The description of a printer whose model has that default model id and option
    // flags; each model is compiled once per test.
    FinfoPtr model(WORD modelId, DWORD optionFlags = 0) {
        // The name is made of both parameters: id 0x195 with flags 0x40 gives "M019540". Only the
        // low byte of the flags goes in, so two models of one id whose flags differ above bit 7
        // would share a name, and the second would not be compiled.
        char name[32];
        std::snprintf(name, sizeof name, "M%04X%02X", unsigned(modelId), unsigned(optionFlags & 0xFF));
        const std::u16string printer = kavtest::utf16(name);
        // insert reports true just for a name not seen before, so later calls with the same values
        // skip the compile and only open the description again.
        if (made_.insert(name).second) {
            compile(upgradeModel(modelId, optionFlags), std::string(name) + ".DDD");
            addPrinter(printer, printer + u".DDD");
        }
        FinfoPtr handle = openDescription(printer);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    // Makes the record by the same call that fills in defaults elsewhere in the library, so a
    // comparison covers all 4480 bytes and not just chosen settings.
    static Bytes defaults(Finfo* handle) {
        Bytes out(PRINTERDATA_SIZE);
        EXPECT_TRUE(
            cdm_SetDefaultDevmode(handle, nullptr, reinterpret_cast<PrinterData*>(out.data()), u"DummyName"));
        return out;
    }

    static Converted convert(Finfo* handle, const Bytes& stored) {
        return convert(handle, stored, stored.size());
    }
    // Takes the size apart from the vector, so that a test can pass a valid pointer together with
    // a length of 0.
    static Converted convert(Finfo* handle, const Bytes& stored, size_t size) {
        Converted c;
        // Starts from 0xEE so that bytes the converter forgets to write cannot pass for zeros or
        // defaults.
        c.out.assign(PRINTERDATA_SIZE, 0xEE);
        c.result = CommonConvertPrinterData(stored.data(), DWORD(size),
                                            reinterpret_cast<PrinterData*>(c.out.data()), handle);
        return c;
    }

    // The head of the current layout.
    static void expectCurrentHead(const Bytes& out) {
        // Reads the head through its setting ids rather than by offset, which also shows that the
        // result works as a normal record for the settings code.
        EXPECT_EQ(number(out, DDMID_PD_RECORDSIZE), PRINTERDATA_SIZE);
        EXPECT_EQ(number(out, DDMID_PD_STRUCTVERSION), PRINTERDATA_STRUCT_VERSION);
        EXPECT_EQ(number(out, DDMID_PD_DRIVERVERSION), PRINTERDATA_DRIVER_VERSION);
    }
    static void expectValues(const Bytes& out, const Checks& checks) {
        for (const auto& [id, value] : checks)
            EXPECT_EQ(number(out, id), value) << "setting " << id;
    }

private:
    // Lives as long as the fixture object. The framework makes a new one for each test, so no test
    // counts on models compiled by another.
    std::set<std::string> made_;
};

// ---- Arguments ---------------------------------------------------------------------------

TEST_F(PrinterDataUpgradeTest, MissingArgumentsFail) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    // This block would convert without trouble, so each failure below is due to the one argument
    // that is missing.
    const Bytes stored = Stored(0x5004, 0x195).bytes();
    PrinterData out{};
    EXPECT_EQ(CommonConvertPrinterData(nullptr, PRINTERDATA_SIZE, &out, handle.get()), UPGRADE_PD_FAILED);
    EXPECT_EQ(CommonConvertPrinterData(stored.data(), DWORD(stored.size()), nullptr, handle.get()),
              UPGRADE_PD_FAILED);
    EXPECT_EQ(CommonConvertPrinterData(stored.data(), DWORD(stored.size()), &out, nullptr),
              UPGRADE_PD_FAILED);
}

#ifndef KAV_KERNEL
// Without the settings-access library no default record can be made: the failure, not
// defaults.
TEST_F(PrinterDataUpgradeTest, FailsWhenNoDefaultsCanBeMade) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    const Bytes stored = Stored(0x5004, 0x195).bytes();
    // The description is opened and the block built beforehand, while access still works. Only the
    // conversion runs without it.
    ddm_ResetAccessForTest();
    EXPECT_EQ(convert(handle.get(), stored).result, UPGRADE_PD_FAILED);
}
#endif

// ---- Decision ---------------------------------------------------------------------------------

TEST_F(PrinterDataUpgradeTest, DecisionTakesCopiesMergesUpgradesOrReplaces) {
    // The three ways a result is checked: equal to the stored bytes, equal to the defaults, or a
    // current head plus the listed settings.
    enum Outcome { kAsStored, kDefaults, kMerged };
    struct Case {
        const char* what;
        WORD structVersion;
        WORD driverVersion;
        WORD modelId;
        WORD size;
        int result;
        Outcome outcome;
        Checks checks; // for kMerged
    };
    // Markers: 5123 lies within the first 1608 bytes, 5158 beyond them.
    const Case cases[] = {
        {"same versions", 0x5040, 0x2145, 0x195, 4480, UPGRADE_PD_UNCHANGED, kAsStored, {}},
        {"another model id", 0x5040, kOldDriver, 0x196, 4480, UPGRADE_PD_DEFAULTS, kDefaults, {}},
        {"newer driver", 0x5040, 0x2146, 0x195, 4480, UPGRADE_PD_DEFAULTS, kDefaults, {}},
        {"newer driver, older structure", 0x5000, 0x2146, 0x195, 4480, UPGRADE_PD_DEFAULTS, kDefaults, {}},
        {"equal driver, other structure", 0x5030, 0x2145, 0x195, 4480, UPGRADE_PD_DEFAULTS, kDefaults, {}},
        {"layout larger than the current one",
         0x5010,
         kOldDriver,
         0x195,
         4482,
         UPGRADE_PD_DEFAULTS,
         kDefaults,
         {}},
        {"0x5000 goes key by key",
         0x5000,
         kOldDriver,
         0x195,
         4480,
         UPGRADE_PD_UPGRADED,
         kMerged,
         {{5123, 0x1234}, {5158, 9}}},
        {"smaller old layout goes key by key",
         0x5030,
         kOldDriver,
         0x195,
         4000,
         UPGRADE_PD_UPGRADED,
         kMerged,
         {{5123, 0x1234}, {5158, 9}}},
        {"0x4FFF goes the legacy way",
         0x4FFF,
         kOldDriver,
         0x195,
         4480,
         UPGRADE_PD_UPGRADED,
         kMerged,
         {{5123, 0x1234}, {5158, kDefaultBookletNumber}}},
        {"0x4003 with another model id", 0x4003, kOldDriver, 0x999, 4480, UPGRADE_PD_DEFAULTS, kDefaults, {}},
        {"below 0x4003 no model id is kept",
         0x4002,
         kOldDriver,
         0x999,
         4480,
         UPGRADE_PD_UPGRADED,
         kMerged,
         {{5123, 0x1234}, {5158, 9}, {5137, 0x195}}},
    };
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    const Bytes defaultRecord = defaults(handle.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block is never shorter than its size word: 4482 gets two filler bytes. For the size
        // word 4000 the block still has 4480 bytes, and the marker at 3040 lies inside the claimed
        // size.
        const Bytes stored = Stored(c.structVersion, c.modelId, c.driverVersion, c.size)
                                 .set(5123, DDM_TYPE_WORD, 0x1234)
                                 .set(5158, DDM_TYPE_WORD, 9)
                                 .bytes(std::max<size_t>(c.size, PRINTERDATA_SIZE));
        const Converted got = convert(handle.get(), stored);
        EXPECT_EQ(got.result, c.result);
        switch (c.outcome) {
            case kAsStored:
                // Copied without any change, head included, which is why the whole record can be
                // compared.
                EXPECT_EQ(got.out, Bytes(stored.begin(), stored.begin() + PRINTERDATA_SIZE));
                break;
            case kDefaults:
                EXPECT_EQ(got.out, defaultRecord);
                break;
            case kMerged:
                // A merged record must carry the current head. With the old versions left in place
                // it would be taken for an old record again at the next read.
                expectCurrentHead(got.out);
                expectValues(got.out, c.checks);
                break;
        }
    }
}

// A block longer than a record, of the current versions, gives its first 4480 bytes.
TEST_F(PrinterDataUpgradeTest, LongerBlockOfTheCurrentVersionsIsTakenAsARecord) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    // 5000 bytes are a record and 520 bytes of filler. The size word still says 4480.
    const Bytes stored = Stored(0x5040, 0x195, 0x2145).set(5123, DDM_TYPE_WORD, 0x4321).bytes(5000);
    const Converted got = convert(handle.get(), stored);
    EXPECT_EQ(got.result, UPGRADE_PD_UNCHANGED);
    EXPECT_EQ(got.out, Bytes(stored.begin(), stored.begin() + PRINTERDATA_SIZE));
}

// ---- Legacy user papers -----------------------------------------------------------------------

TEST_F(PrinterDataUpgradeTest, LegacyUserPapersOfTenEntriesFromByte1608) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    Stored stored(0x4006, 0x195);
    // The last name has 15 characters and so fills its 30 bytes without room for a NUL.
    const std::u16string names[10] = {u"Card",    u"Post",    u"Label",   u"Photo",   u"Banner",
                                      u"Ticket6", u"Ticket7", u"Ticket8", u"Ticket9", u"ABCDEFGHIJKLMNO"};
    for (WORD i = 0; i < 10; ++i) {
        // An entry is 34 bytes: width, length and 30 bytes of name. Entry 9 starts at 1608 + 306 =
        // 1914 and ends at 1948. Width and length carry the index, so an entry read from the wrong
        // place gives a wrong number.
        const DWORD entry = 1608 + 34u * i;
        stored.u16At(entry, WORD(1000 + i)).u16At(entry + 2, WORD(2000 + i)).textAt(entry + 4, names[i]);
    }
    const Converted got = convert(handle.get(), stored.bytes());
    ASSERT_EQ(got.result, UPGRADE_PD_UPGRADED);
    for (WORD i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(number(got.out, WORD(DDMID_USERPAPERWIDTH_FIRST + i)), 1000u + i);
        EXPECT_EQ(number(got.out, WORD(DDMID_USERPAPERLENGTH_FIRST + i)), 2000u + i);
        // A name filling all 30 bytes is cut to end within them.
        EXPECT_EQ(text(got.out, WORD(DDMID_USERPAPERNAME_FIRST + i)), i == 9 ? u"ABCDEFGHIJKLMN" : names[i]);
    }
    // Slots 10-19 keep their defaults.
    const Bytes defaultRecord = defaults(handle.get());
    // The old layout has ten entries only, so the rest of the new slots must not pick up bytes
    // that follow the old table. A few ids stand for all of them.
    EXPECT_EQ(number(got.out, 5899), number(defaultRecord, 5899));
    EXPECT_EQ(number(got.out, 5919), number(defaultRecord, 5919));
    EXPECT_EQ(text(got.out, 5939), text(defaultRecord, 5939));
}

TEST_F(PrinterDataUpgradeTest, LegacyUserPapersOfFiveEntriesAt896) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    Stored stored(0x4005, 0x195);
    // The first name fills its 30 bytes and runs straight into the second.
    const std::u16string names[5] = {u"ABCDEFGHIJKLMNO", u"Second", u"Third", u"Fourth", u"Fifth"};
    // This older layout keeps three arrays side by side instead of entries: five widths from 896,
    // five lengths from 906 and five names of 30 bytes from 916 to 1066. Slot 1 thus has its width
    // at 898, its length at 908 and its name at 946.
    for (WORD i = 0; i < 5; ++i)
        stored.u16At(896 + 2u * i, WORD(500 + i))
            .u16At(906 + 2u * i, WORD(600 + i))
            .textAt(916 + 30u * i, names[i]);
    const Converted got = convert(handle.get(), stored.bytes());
    ASSERT_EQ(got.result, UPGRADE_PD_UPGRADED);
    for (WORD i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(number(got.out, WORD(DDMID_USERPAPERWIDTH_FIRST + i)), 500u + i);
        EXPECT_EQ(number(got.out, WORD(DDMID_USERPAPERLENGTH_FIRST + i)), 600u + i);
        // The first name loses its 15th character to make room for the NUL. A reader looking for a
        // NUL in the stored bytes would have returned "ABCDEFGHIJKLMNOSecond".
        EXPECT_EQ(text(got.out, WORD(DDMID_USERPAPERNAME_FIRST + i)), i == 0 ? u"ABCDEFGHIJKLMN" : names[i]);
    }
}

// ---- Member upgrades ----------------------------------------------------------------------------

TEST_F(PrinterDataUpgradeTest, MemberUpgrades) {
    struct Case {
        const char* what;
        // The id picks the family, in these rows the id without its last hex digit: 0x195 belongs
        // to 0x190 and 0x25 to 0x20. Model 0x37 is a special case within family 0x30. Flag 4104
        // does not raise its memory item, and feeder flag 4107 gives it 2 where 0x35 gets 3.
        WORD modelId;
        // Printed into the model and not stored in the record. 0x40 is bit 6 alone and 0x3F is
        // every bit below it, so the pair of duplex rows shows that no lower bit counts.
        DWORD optionFlags;
        // Most rules end at a certain version and have a row on either side. With flag 4104
        // stored, 0x5004 recomputes the memory and gives 0x22, while 0x5005 leaves the stored 0x44
        // alone.
        WORD structVersion;
        // Adds the settings of the case to a record that already has its versions and model id, so
        // it can also replace these.
        std::function<void(Stored&)> fill;
        // 0 is the code that the other tests call UPGRADE_PD_UPGRADED. A finisher on family 0x50
        // has no matching type, so the whole record is given up for the defaults and not just that
        // one setting.
        int result; // UPGRADE_PD_DEFAULTS: the out data must be the defaults
        // Lists only what the rule touches or must leave alone. Many rows store an odd value such
        // as 9, 0x77 or 0x99 first, so that an untouched setting can be told from one written with
        // 0 or its default.
        Checks checks;
    };
    // Memory is chosen by counting: item 1 to start with, item 2 with flag 4104, one further with
    // 4117. Both flags ask for item 3, which the model lacks, so 4355 becomes 0 and does not keep
    // the stored 0x44. User name type 5 sets 5163, puts 5127 back to its default 3 and, as 5178 is
    // 0, sets that to 7; with type 6 a 5178 of 2 stays. Type 1 clears 5163 and becomes 7.
    const Case cases[] = {
        // Finisher type (below 0x5011).
        {"finisher on family 0x190", 0x195, 0, 0x5004, [](Stored& s) { s.flag(4101); }, 0, {{4359, 2}}},
        {"finisher on family 0x20", 0x25, 0, 0x5004, [](Stored& s) { s.flag(4101); }, 0, {{4359, 4}}},
        {"finisher on family 0xA0", 0xA3, 0, 0x5004, [](Stored& s) { s.flag(4101); }, 0, {{4359, 1}}},
        {"finisher on family 0x50",
         0x55,
         0,
         0x5004,
         [](Stored& s) { s.flag(4101); },
         UPGRADE_PD_DEFAULTS,
         {}},
        {"no finisher on family 0x50",
         0x55,
         0,
         0x5004,
         [](Stored& s) { s.set(4359, DDM_TYPE_BYTE, 9); },
         0,
         {{4359, 9}}},
        {"finisher at 0x5011",
         0x55,
         0,
         0x5011,
         [](Stored& s) { s.flag(4101).set(4359, DDM_TYPE_BYTE, 9); },
         0,
         {{4359, 9}}},
        // User name type (below 0x5010).
        {"user name type 5",
         0x195,
         0,
         0x5004,
         [](Stored& s) { s.set(5127, DDM_TYPE_WORD, 5); },
         0,
         {{5163, 1}, {5127, kDefaultUserNameType}, {5178, 7}}},
        {"user name type 6",
         0x195,
         0,
         0x5004,
         [](Stored& s) { s.set(5127, DDM_TYPE_WORD, 6).set(5178, DDM_TYPE_WORD, 2); },
         0,
         {{5163, 1}, {5127, 6}, {5178, 2}}},
        {"user name type 1",
         0x195,
         0,
         0x5004,
         [](Stored& s) { s.set(5127, DDM_TYPE_WORD, 1).set(5163, DDM_TYPE_BYTE, 1); },
         0,
         {{5163, 0}, {5127, 7}}},
        {"user name type 5 at 0x5010",
         0x195,
         0,
         0x5010,
         [](Stored& s) { s.set(5127, DDM_TYPE_WORD, 5).set(5178, DDM_TYPE_WORD, 2); },
         0,
         {{5163, 0}, {5127, 5}, {5178, 2}}},
        // Memory select (below 0x5005): item 1, 2 with 4104 (not for model 0x37), +1 with 4117.
        {"no memory option", 0x195, 0, 0x5004, [](Stored&) {}, 0, {{4355, kMemoryItem1}}},
        {"memory option", 0x195, 0, 0x5004, [](Stored& s) { s.flag(4104); }, 0, {{4355, kMemoryItem2}}},
        {"second memory option",
         0x195,
         0,
         0x5004,
         [](Stored& s) { s.flag(4117); },
         0,
         {{4355, kMemoryItem2}}},
        {"both memory options: no third item",
         0x195,
         0,
         0x5004,
         [](Stored& s) { s.flag(4104).flag(4117).set(4355, DDM_TYPE_BYTE, 0x44); },
         0,
         {{4355, 0}}},
        {"memory option on model 0x37",
         0x37,
         0,
         0x5004,
         [](Stored& s) { s.flag(4104); },
         0,
         {{4355, kMemoryItem1}}},
        {"memory at 0x5005",
         0x195,
         0,
         0x5005,
         [](Stored& s) { s.flag(4104).set(4355, DDM_TYPE_BYTE, 0x44); },
         0,
         {{4355, 0x44}}},
        // Tray modulet (below 0x5010, family 0x30 only).
        {"third feeder", 0x35, 0, 0x5004, [](Stored& s) { s.flag(4105).flag(4107); }, 0, {{4357, 3}}},
        {"second feeder", 0x35, 0, 0x5004, [](Stored& s) { s.flag(4105).flag(4106); }, 0, {{4357, 2}}},
        {"first feeder", 0x35, 0, 0x5004, [](Stored& s) { s.flag(4105); }, 0, {{4357, 1}}},
        {"no feeder", 0x35, 0, 0x5004, [](Stored& s) { s.set(4357, DDM_TYPE_BYTE, 9); }, 0, {{4357, 0}}},
        {"feeder on model 0x37", 0x37, 0, 0x5004, [](Stored& s) { s.flag(4107); }, 0, {{4357, 2}}},
        {"feeder on family 0x10",
         0x15,
         0,
         0x5004,
         [](Stored& s) { s.flag(4107).set(4357, DDM_TYPE_BYTE, 9); },
         0,
         {{4357, 9}}},
        {"feeder at 0x5010",
         0x35,
         0,
         0x5010,
         [](Stored& s) { s.flag(4107).set(4357, DDM_TYPE_BYTE, 9); },
         0,
         {{4357, 9}}},
        // Maximum booklet number (0x5002 only).
        {"booklet number 0 at 0x5002", 0x195, 0, 0x5002, [](Stored&) {}, 0, {{5158, kDefaultBookletNumber}}},
        {"booklet number 5 at 0x5002",
         0x195,
         0,
         0x5002,
         [](Stored& s) { s.set(5158, DDM_TYPE_WORD, 5); },
         0,
         {{5158, 5}}},
        {"booklet number 0 at 0x5003", 0x195, 0, 0x5003, [](Stored&) {}, 0, {{5158, 0}}},
        // Printer-language version (legacy, at most 0x3000).
        {"language 1 on family 0x10",
         0x15,
         0,
         0x3000,
         [](Stored& s) { s.set(5125, DDM_TYPE_WORD, 1); },
         0,
         {{8205, 0x01010702}}},
        {"language 0 on family 0x10",
         0x15,
         0,
         0x3000,
         [](Stored& s) { s.set(5125, DDM_TYPE_WORD, 0).set(8205, DDM_TYPE_DWORD, 0x77); },
         0,
         {{8205, 0x01010501}}},
        {"language 2 on family 0x10",
         0x15,
         0,
         0x3000,
         [](Stored& s) { s.set(5125, DDM_TYPE_WORD, 2).set(8205, DDM_TYPE_DWORD, 0x77); },
         0,
         {{8205, 0x77}}},
        {"language 1 at 0x3001",
         0x15,
         0,
         0x3001,
         [](Stored& s) { s.set(5125, DDM_TYPE_WORD, 1).set(8205, DDM_TYPE_DWORD, 0x77); },
         0,
         {{8205, 0x77}}},
        {"language 1 on family 0x20",
         0x25,
         0,
         0x3000,
         [](Stored& s) { s.set(5125, DDM_TYPE_WORD, 1).set(8205, DDM_TYPE_DWORD, 0x77); },
         0,
         {{8205, 0x77}}},
        // Device collate (legacy, below 0x4005).
        {"device collate at 0x4004",
         0x195,
         0,
         0x4004,
         [](Stored& s) { s.set(8206, DDM_TYPE_FLAG, 0x99); },
         0,
         {{8206, kDefaultDeviceCollate}}},
        {"device collate at 0x4005",
         0x195,
         0,
         0x4005,
         [](Stored& s) { s.set(8206, DDM_TYPE_FLAG, 0x99); },
         0,
         {{8206, 0x99}}},
        // Duplex option (legacy 0x0100): set when bit 6 of the option flags is set.
        {"duplex flag in the description", 0x195, 0x40, 0x0100, [](Stored&) {}, 0, {{4103, 1}}},
        {"no duplex flag in the description", 0x195, 0x3F, 0x0100, [](Stored&) {}, 0, {{4103, 0}}},
        {"duplex flag at 0x0101", 0x195, 0x40, 0x0101, [](Stored&) {}, 0, {{4103, 0}}},
        // Model id (legacy 0x4001, 0x4002, 0x4005 for model 115).
        {"model id at 0x4001",
         0x195,
         0,
         0x4001,
         [](Stored& s) { s.set(5137, DDM_TYPE_WORD, 0x999); },
         0,
         {{5137, 0x195}}},
        {"model id of model 115 at 0x4005",
         115,
         0,
         0x4005,
         [](Stored& s) { s.set(5137, DDM_TYPE_WORD, 0x999); },
         0,
         {{5137, 115}}},
        {"other model id at 0x4005",
         0x195,
         0,
         0x4005,
         [](Stored& s) { s.set(5137, DDM_TYPE_WORD, 0x999); },
         UPGRADE_PD_DEFAULTS,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with the same id and flags share one compiled model, so a new row costs a compile
        // only when it brings a new pair.
        FinfoPtr handle = model(c.modelId, c.optionFlags);
        ASSERT_NE(handle, nullptr);
        // The stored id equals the model's own, so the record is not refused for its model before
        // the rule under test is reached. The rows about the model id replace it in fill, which is
        // why fill runs afterwards.
        Stored stored(c.structVersion, c.modelId);
        c.fill(stored);
        const Converted got = convert(handle.get(), stored.bytes());
        EXPECT_EQ(got.result, c.result);
        // These rows have no list of checks; the full comparison with the defaults takes its
        // place.
        if (c.result == UPGRADE_PD_DEFAULTS) {
            EXPECT_EQ(got.out, defaults(handle.get()));
            continue;
        }
        expectCurrentHead(got.out);
        expectValues(got.out, c.checks);
    }
}

// ---- Short blocks ------------------------------------------------------------------------------

// Blocks shorter than their head claims, each of exactly its size (the sanitizer build
// watches every read): the fields within the block are taken, those beyond keep their
// defaults; a block too short for its key values gives the defaults.
TEST_F(PrinterDataUpgradeTest, ShortBlocksAreReadOnlyWithinTheirBytes) {
    FinfoPtr handle = model(0x195);
    ASSERT_NE(handle, nullptr);
    const Bytes defaultRecord = defaults(handle.get());
    // The default width and name are fetched first, as they are what a paper beyond the end of a
    // block must come out with.
    const DWORD defaultWidth = number(defaultRecord, DDMID_USERPAPERWIDTH_FIRST);
    const std::u16string defaultName2 = text(defaultRecord, DDMID_USERPAPERNAME_FIRST + 2);
    ASSERT_NE(defaultName2, u"<none>");

    // Key by key: 5127 (16) and 5123 (884) lie in the block, 5158 (3040) beyond it; the
    // model id (1188..1190) just fits.
    for (WORD driver : {kOldDriver, WORD(0x2145)}) {
        SCOPED_TRACE(driver);
        // The old driver gets a version that is merged anyway. The current driver gets the current
        // structure, which for a whole record would give UPGRADE_PD_UNCHANGED, so this round shows
        // that the length is looked at too.
        const WORD version = driver == kOldDriver ? 0x5004 : 0x5040;
        const Bytes stored = Stored(version, 0x195, driver)
                                 .set(5127, DDM_TYPE_WORD, 6)
                                 .set(5123, DDM_TYPE_WORD, 0x1234)
                                 .set(5158, DDM_TYPE_WORD, 9)
                                 .bytes(1190);
        const Converted got = convert(handle.get(), stored);
        EXPECT_EQ(got.result, UPGRADE_PD_UPGRADED); // never "unchanged" for a partial record
        expectCurrentHead(got.out);
        // 5158 was stored as 9 but was cut off with the rest of the record, so the default 12
        // shows that it was not read from beyond the block.
        expectValues(got.out, {{5127, 6}, {5123, 0x1234}, {5158, kDefaultBookletNumber}, {5137, 0x195}});
    }

    // The model id lies beyond the block: its model cannot be told.
    EXPECT_EQ(convert(handle.get(), Stored(0x5004, 0x195).bytes(1189)).result, UPGRADE_PD_DEFAULTS);

    // Legacy 0x4006: papers 0 and 1 whole, paper 2 without its name, 3 on missing.
    {
        // In a block of 1700 bytes paper 2 starts at 1676. Its width and length end at 1680, but
        // its name would run to 1710. Paper 3 starts at 1710, past the end.
        Stored s(0x4006, 0x195);
        for (WORD i = 0; i < 4; ++i)
            s.u16At(1608 + 34u * i, WORD(1000 + i))
                .u16At(1610 + 34u * i, WORD(2000 + i))
                .textAt(1612 + 34u * i, u"Named");
        const Converted got = convert(handle.get(), s.bytes(1700));
        ASSERT_EQ(got.result, UPGRADE_PD_UPGRADED);
        EXPECT_EQ(text(got.out, DDMID_USERPAPERNAME_FIRST + 1), u"Named");
        // Fields are taken one by one: paper 2 gets its stored numbers although its name is lost,
        // so a slot may mix stored and default values.
        EXPECT_EQ(number(got.out, DDMID_USERPAPERWIDTH_FIRST + 2), 1002u);
        EXPECT_EQ(number(got.out, DDMID_USERPAPERLENGTH_FIRST + 2), 2002u);
        EXPECT_EQ(text(got.out, DDMID_USERPAPERNAME_FIRST + 2), defaultName2);
        EXPECT_EQ(number(got.out, DDMID_USERPAPERWIDTH_FIRST + 3), defaultWidth);
    }

    // Legacy below 0x4006 claiming 65535 bytes in a block of 1000: what the block holds
    // is copied; the third name (976..1006) lies beyond it.
    {
        // The size word claims far more than the block holds. The length passed to the converter
        // has to win, or the copy would run past byte 1000.
        Stored s(0x4002, 0x195, kOldDriver, 0xFFFF);
        s.set(5123, DDM_TYPE_WORD, 0x1234).set(5158, DDM_TYPE_WORD, 9);
        // The widths end at 906 and the second name at 976, so both lie inside the block. The
        // third name would need bytes up to 1006.
        for (WORD i = 0; i < 5; ++i)
            s.u16At(896 + 2u * i, WORD(500 + i)).textAt(916 + 30u * i, u"Old");
        const Converted got = convert(handle.get(), s.bytes(1000));
        ASSERT_EQ(got.result, UPGRADE_PD_UPGRADED);
        expectCurrentHead(got.out);
        expectValues(got.out,
                     {{5123, 0x1234}, {5158, kDefaultBookletNumber}, {DDMID_USERPAPERWIDTH_FIRST + 4, 504}});
        // The second name is the last whole one in the block, so these two checks sit on either
        // side of its end.
        EXPECT_EQ(text(got.out, DDMID_USERPAPERNAME_FIRST + 1), u"Old");
        EXPECT_EQ(text(got.out, DDMID_USERPAPERNAME_FIRST + 2), defaultName2);
    }

    // Too short for the head words, or empty.
    const Bytes head = Stored(0x5004, 0x195).bytes(5);
    EXPECT_EQ(convert(handle.get(), head).result, UPGRADE_PD_DEFAULTS);
    // The pointer is valid and only the length is 0. That counts as a block too short to use and
    // gives the defaults, whereas a null pointer is a failure.
    const Converted empty = convert(handle.get(), head, 0);
    EXPECT_EQ(empty.result, UPGRADE_PD_DEFAULTS);
    EXPECT_EQ(empty.out, defaultRecord);
}

} // namespace
