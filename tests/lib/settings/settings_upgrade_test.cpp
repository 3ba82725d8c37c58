// Settings record upgrade: the translation tables, the decision, each path and its out
// record, old records of every legacy version built from the tables, the members that
// turn old meanings into current ones, records shorter than they claim, the favorite
// upgrade, the conversion service, the printer's current record and the own-record test.
#ifndef KAV_KERNEL

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "settings/binding_edge.h"
#include "settings/default_settings.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_fixture.h"
#include "setting_ids.h"
#include "settings/settings_upgrade.h"
#include "settings/settings_upgrade_internal.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;
using kavtest::utf8;

// Nine characters. buildOld copies their 18 bytes over a cleared 64-byte name field, and the
// decision cases change characters by index, where index 9 is the closing NUL. A model name of
// another length would move those cases off their target.
constexpr char16_t kModel[] = u"AB-12 C/X";
// Older than the driver version of the current records, so a recipe that names no driver still
// takes an upgrade path. It also lies below 0x180A, the bound that the zoom cases probe by naming
// 0x1809 and 0x180A themselves.
constexpr WORD kOldDriver = 0x1000;
constexpr DWORD kDefault = 0xFFFFFFFFu; // "the model's default" in expectations

// Default items of the family setting 5137: codes 0x11, 0x22, 0x33, 0x44.
constexpr int kFamily10 = 1;
// These numbers are positions in the item list and count from 1, so this one selects the value 34,
// which is 0x22. The Depth setting below counts the same way: its default item 2 reads back as 7.
constexpr int kFamily20 = 2;
constexpr int kFamily30 = 3;
constexpr int kFamilyOther = 4;

// The printer test model with the family setting, a colour capability (so that the
// whole default record can be built), defaults for the settings that the upgrade resets,
// and, when asked, capability bit 45 (bit 13 of item 39).
std::string upgradeModel(int familyItem, bool saddleStaple) {
    std::string model = printerModel({});
    // The assertion returns from this lambda and not from upgradeModel, so after a missing anchor
    // the model goes on unchanged. The failure is still recorded as fatal, and the
    // ASSERT_NO_FATAL_FAILURE around install() then stops the test.
    auto replaceOnce = [&model](const std::string& from, const std::string& to) {
        const size_t at = model.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        model.replace(at, from.size(), to);
    };
    // 8192 is 1 << 13. With this capability the upgrade turns an old saddle staple into the newer
    // settings; without it setting 1328 stays as the record had it, and one test covers each side.
    if (saddleStaple)
        replaceOnce(R"("7": 3})", R"("7": 3, "39": [8192]})");
    // The anchor is written back in front of the new settings, so they come first in the array.
    // The inserted text ends with a comma, because the settings already in the model follow it.
    const std::string anchor = R"("documentOption": [)";
    replaceOnce(anchor, anchor + R"(
      {"id": 5137, "name": "Family", "selectionMethod": 1, "defaultItem": )" +
                            std::to_string(familyItem) + R"(, "items": [
        {"name": "F1", "value": {"type": 3, "value": 17}}, {"name": "F2", "value": {"type": 3, "value": 34}},
        {"name": "F3", "value": {"type": 3, "value": 51}}, {"name": "F4", "value": {"type": 3, "value": 68}}]},
      {"id": 345, "name": "Colour Capability", "selectionMethod": 1, "defaultItem": 2, "items": [
        {"name": "Mono", "value": {"type": 8, "value": 1}}, {"name": "Colour", "value": {"type": 8, "value": 2}}]},
      {"id": 271, "name": "Depth", "selectionMethod": 1, "defaultItem": 2, "items": [
        {"name": "D1", "value": {"type": 3, "value": 1}}, {"name": "D7", "value": {"type": 3, "value": 7}}]},
      {"id": 350, "name": "Threshold", "selectionMethod": 1, "defaultItem": 2, "items": [
        {"name": "T0", "value": {"type": 3, "value": 0}}, {"name": "T90", "value": {"type": 3, "value": 90}}]},
      {"id": 1324, "name": "Zoom", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Off", "value": {"type": 1, "value": 0}}, {"name": "On", "value": {"type": 1, "value": 1}}]},
      {"id": 1302, "name": "Conversion", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Off", "value": {"type": 1, "value": 0}}, {"name": "On", "value": {"type": 1, "value": 1}}]},
      {"id": 13, "name": "Source", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Auto", "value": {"type": 2, "value": 7}}, {"name": "Tray", "value": {"type": 2, "value": 15}}]},)");
    return model;
}

// A UTF-16 text at any alignment, up to its NUL or maxChars characters.
std::u16string textAt(const BYTE* p, size_t maxChars = 1024) {
    std::u16string text;
    for (size_t i = 0; i < maxChars; ++i) {
        // The character is put together from two bytes, low byte first, and not read through a
        // char16_t pointer, since old layouts keep texts at odd offsets too, such as 1213 in the
        // 0x5000 layout.
        const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        if (c == 0)
            break;
        text += c;
    }
    // A text that fills maxChars without a NUL comes back cut at that length. expectOldValues
    // relies on this when a field is too short for the whole marker text.
    return text;
}

// A full settings record (5364 bytes) of the test.
struct Record {
    // The vector owns the bytes, so copying a Record copies the whole settings record. Tests can
    // therefore change one copy and keep another as the expected value.
    std::vector<BYTE> bytes = std::vector<BYTE>(TVKDEVMODE_FULL_SIZE, 0);
    TVKDEVMODE* get() { return reinterpret_cast<TVKDEVMODE*>(bytes.data()); }
    // The helpers take a settings record and a printer data record. With nullptr for the second
    // one, the value comes from this record; writePrinterData passes them the other way round.
    DWORD number(WORD id) { return kavtest::settingNumber(id, get(), nullptr); }
    const BYTE* field(WORD id) { return kavtest::settingField(id, get(), nullptr); }
    std::u16string text(WORD id) { return kavtest::settingText(id, get(), nullptr); }
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, get(), nullptr, value); }
    void setText(WORD id, const std::u16string& text) { kavtest::setSettingText(id, get(), nullptr, text); }
    void setModelName(const std::u16string& name) {
        // The field is cleared first so that a shorter name leaves no tail of the previous one:
        // "Other" written over "AB-12 C/X" would otherwise read "Other C/X". At most 32 characters
        // are copied, and a name of that length ends without a NUL.
        std::memset(get()->szModelName, 0, sizeof get()->szModelName);
        std::memcpy(get()->szModelName, name.data(), std::min<size_t>(name.size(), 32) * 2);
    }
    // Compares the first 1548 bytes, the part that UpgradeDefaultDevmode writes. The non-device
    // part behind them has its own comparison, because the favorite upgrade fills it by other
    // rules.
    bool samePublicPart(const Record& other) const {
        return std::equal(bytes.begin(), bytes.begin() + TVKDEVMODE_PUBLIC_SIZE, other.bytes.begin());
    }
    bool sameNonDevicePart(const Record& other) const {
        return std::equal(bytes.begin() + NONDEVDAT_OFFSET, bytes.end(),
                          other.bytes.begin() + NONDEVDAT_OFFSET);
    }
};

// Writes the low bytes of the value, lowest first and at any alignment: 263 (0x0107) in two bytes
// at offset 88 gives 07 at 88 and 01 at 89. Callers use widths of 1, 2 and 4. at() throws on an
// offset beyond the block, so a wrong offset in a recipe ends the test and does not damage memory.
void putLE(std::vector<BYTE>& b, DWORD offset, DWORD bytes, DWORD value) {
    for (DWORD i = 0; i < bytes; ++i)
        b.at(offset + i) = BYTE(value >> (8 * i));
}

// ---- Old records from the translation tables ----------------------------------------------

DWORD rowBytes(const TransDMEntry& row) {
    // Text and font rows state their size in the table. Number rows have the size 0 there, which
    // the table test checks, and take their width from the type.
    return row.type == DDM_TYPE_STRING || row.type == DDM_TYPE_LOGFONT ? row.size : ddm_NumberSize(row.type);
}

// The rows that an old record of the version carries: every list of its generation up to
// the version, in table order. Empty for a version of no generation.
std::vector<TransDMEntry> rowsOf(WORD version) {
    std::vector<TransDMEntry> rows;
    for (const TransDMGeneration& g : TransDM_GenerationTbl) {
        // The generations have separate version ranges, so a record of 0x5002 gets no rows of the
        // lists up to 0x4007. This matters because the same setting lies at other offsets in the
        // two generations.
        if (version < g.firstVersion || version > g.lastVersion)
            continue;
        // A null list ends the table of a generation and an id of 0 ends a list. The loop stops at
        // the first list that is newer than the version, so it depends on the lists standing in
        // ascending version order.
        for (const TransDMStructVer* v = g.table; v->list != nullptr && v->structVersion <= version; ++v)
            for (const TransDMEntry* e = v->list; e->id != 0; ++e)
                rows.push_back(*e);
    }
    return rows;
}

// A value that tells its place: odd, so that it also reads as a set flag (and as a set
// inverted flag), and below 128, so that it fits every signed field.
BYTE marker(DWORD offset) {
    // The result lies between 1 and 119; offset 86 gives 2 * 26 + 1 = 53. Offsets that are a
    // multiple of 60 apart share a marker, so a row read exactly 60 bytes off would not show here.
    // The known values further down are chosen by hand and do not have this limit.
    return BYTE(2 * (offset % 60) + 1);
}
std::u16string markerText(DWORD offset) {
    // Offset 2062 gives "Ib2": 2062 % 26 is 8, 2062 / 26 % 26 is 1 and 2062 % 10 is 2.
    return {char16_t(u'A' + offset % 26), char16_t(u'a' + offset / 26 % 26), char16_t(u'0' + offset % 10)};
}

// One number laid over a built record by putLE, which keeps the low bytes of the value. The offset
// is that of the old layout and not of the current one.
struct RawValue {
    DWORD offset;
    DWORD bytes;
    DWORD value;
};

// The braces of the member cases fill this in order, so {0x4004, {}, 0x180A} means no raw values
// and another driver. Since the raw values are written last, they can also replace key values and
// the margin position that buildOld sets by itself.
struct OldRecipe {
    WORD version;
    std::vector<RawValue> raw = {}; // written last, over the rows' markers
    WORD driver = kOldDriver;
};

// An old record of recipe.version as the old driver laid it out: each row of its lists
// writes a marker at its offset (the low byte of a number, a short text, a LOGFONTW with
// the marker as its height), then the key values and the recipe's raw values.
std::vector<BYTE> buildOld(const OldRecipe& recipe) {
    const std::vector<TransDMEntry> rows = rowsOf(recipe.version);
    // 288 is where the model name ends (224 + 64). A record must hold at least that much for its
    // key values, even if no row reaches so far; the rows then extend it to the end of the
    // farthest one.
    DWORD size = 288;
    for (const TransDMEntry& row : rows)
        size = std::max(size, row.offset + rowBytes(row));
    std::vector<BYTE> b(size, 0);
    for (const TransDMEntry& row : rows) {
        if (row.type == DDM_TYPE_STRING) {
            const std::u16string text = markerText(row.offset);
            // Copies at most row.size - 2 bytes, so the last character of the field stays zero and
            // the old text is terminated even in a field shorter than the three marker characters.
            std::memcpy(&b[row.offset], text.data(), std::min<size_t>(text.size() * 2, row.size - 2));
        } else if (row.type == DDM_TYPE_LOGFONT) {
            LOGFONTW font{};
            font.lfHeight = marker(row.offset);
            std::memcpy(font.lfFaceName, u"Mk", 6);
            std::memcpy(&b[row.offset], &font, sizeof font);
        } else {
            // Fills the low byte only. The other bytes of a wider number stay zero, so its value
            // equals the marker.
            b[row.offset] = marker(row.offset);
        }
    }
    // A device margin position the current layout knows (0-8).
    for (const TransDMEntry& row : rows)
        if (row.id == DDMID_MARGINPOSITION)
            putLE(b, row.offset, 2, 3);
    // The only old pattern resolutions of the first layouts are 1 and 8.
    if (recipe.version <= 0x3002)
        putLE(b, 344, 2, 1);
    // The key values come after the markers, because the tables also have rows for these fields
    // and a marker there would make the record look like one of an unknown version or model.
    putLE(b, 64, 2, TVK_DM_SPECVERSION);
    putLE(b, 68, 2, TVK_DM_SIZE);
    // The private size is the rest of the block after the public part, so both sizes together give
    // the length of the vector. CommonConvertDevmode gets no input length and has to rely on these
    // two fields.
    putLE(b, 70, 2, size - TVK_DM_SIZE);
    putLE(b, 220, 2, recipe.version);
    putLE(b, 222, 2, recipe.driver);
    // Removes the marker text from the name field. The copy below leaves out the NUL, which these
    // zeros supply.
    std::fill(b.begin() + 224, b.begin() + 288, 0);
    std::memcpy(&b[224], kModel, sizeof kModel - 2);
    for (const RawValue& r : recipe.raw)
        putLE(b, r.offset, r.bytes, r.value);
    return b;
}

// Settings that the upgrade itself sets (key values, derived values, the members) and
// the packed bytes, whose reading differs from their rows; they are checked on their own.
const std::set<WORD> kSetByTheUpgrade = {
    2,   3,   4,   5,   13,  14,  18,  257, 258, 259, 265, 268,  269,  270,  271,  291,  295,  296,  320, 321,
    323, 324, 325, 326, 331, 344, 348, 350, 390, 392, 393, 394,  395,  396,  397,  398,  399,  400,  401, 402,
    403, 438, 440, 444, 446, 448, 454, 455, 456, 457, 465, 1289, 1302, 1324, 1328, 1332, 1333, 1334,
};

// A flag reads back as 1 whatever odd marker the old record held, so expectOldValues compares
// these settings with 1 and the other numbers with the marker.
bool isBitFlag(WORD id) {
    return id >= DDMID_DEVMODEFLAG_FIRST && id <= DDMID_DEVMODEFLAG_LAST;
}
// These settings do not arrive in the out record of an upgrade but in the "N_Dev" value of the
// printer. Tests read them through storedNonDevice.
bool isNonDevice(WORD id) {
    return id >= DDMID_NONDEV_FIRST && id <= DDMID_NONDEV_LAST;
}

// Every row of the version whose setting the out record holds carries the old value;
// a row that lies beyond inSize keeps the default.
void expectOldValues(const std::vector<BYTE>& old, DWORD inSize, WORD version, Record& out,
                     Record& defaults) {
    // Counts the rows that were compared. Without the check at the end, a version that yields no
    // rows, or only excluded ones, would pass without testing anything.
    size_t checked = 0;
    for (const TransDMEntry& row : rowsOf(version)) {
        if (kSetByTheUpgrade.count(row.id) != 0 || isNonDevice(row.id))
            continue;
        SCOPED_TRACE("id " + std::to_string(row.id) + " at " + std::to_string(row.offset));
        // A row counts only if its last byte is inside the vouched part. With 1000 bytes, a
        // two-byte number at 998 is present and one at 999 is not; a value that is half there must
        // give the default.
        const bool present = row.offset + rowBytes(row) <= inSize;
        ++checked;
        if (row.type == DDM_TYPE_STRING) {
            // The expected text is cut to what buildOld could store: three characters, or fewer in
            // a short field, where one character is kept for the NUL.
            const std::u16string expected =
                present ? textAt(&old[row.offset], std::min<size_t>(3, (row.size - 2) / 2))
                        : defaults.text(row.id);
            EXPECT_EQ(utf8(out.text(row.id)), utf8(expected));
        } else if (row.type == DDM_TYPE_LOGFONT) {
            const BYTE* expected = present ? &old[row.offset] : defaults.field(row.id);
            EXPECT_EQ(std::memcmp(out.field(row.id), expected, sizeof(LOGFONTW)), 0);
        } else if (!present) {
            EXPECT_EQ(out.number(row.id), defaults.number(row.id));
        } else if (isBitFlag(row.id)) {
            EXPECT_EQ(out.number(row.id), 1u);
        } else {
            // Only the low byte carries the marker, so only that byte is compared. Whole numbers
            // are covered by the known values, such as 0x1285 for setting 285.
            EXPECT_EQ(out.number(row.id) & 0xFF, old[row.offset]);
        }
    }
    EXPECT_GT(checked, 0u);
}

// ---- Fixture ---------------------------------------------------------------------------

class SettingsUpgradeTest : public ServicedPrinterTest {
protected:
    void TearDown() override {
        // The model handle was opened from the printer handle, so it goes first. The base class
        // comes last, while both handles are already closed. This also runs after an install()
        // that failed halfway, hence the test for a null printer handle.
        handle_.reset();
        if (printer_.h != nullptr)
            ClosePrinter(printer_.h);
        // Cleared so that the member does not keep a closed handle until it is destroyed.
        printer_.h = nullptr;
        ServicedPrinterTest::TearDown();
    }

    void install(int familyItem = kFamilyOther, bool saddleStaple = false) {
        // The order is fixed: the model file must exist before a printer names it, the printer
        // before it can be opened, and the open printer before its model is read. The assertions
        // return from install() alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        compile(upgradeModel(familyItem, saddleStaple), "PTEST.DDD");
        addPrinter(kTestPrinter, u"PTEST.DDD");
        printer_.h = openPrinter();
        ASSERT_NE(printer_.h, nullptr);
        handle_ = FinfoPtr(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
    }

    Record defaults() {
        Record r;
        // Builds a new record on every call, so a test may change the result. A failure is
        // recorded but does not stop the test, and the record is then returned as far as it was
        // filled.
        EXPECT_TRUE(cdm_SetDefaultDevmode(handle_.get(), r.get(), nullptr, kTestPrinter));
        return r;
    }
    // The driver's current record for the test printer, with a stated driver and
    // structure version.
    Record current(WORD structVersion = TVK_STRUCT_VERSION, WORD driverVersion = TVK_DRIVER_VERSION) {
        // The layout of the bytes stays the current one; only the two version fields change. With
        // 0x5003 and driver 0x2000 this makes a record for the key-by-key path, while the legacy
        // path needs buildOld, because its records have other offsets.
        Record r = defaults();
        r.get()->wStructVersion = structVersion;
        r.get()->wDriverVersion = driverVersion;
        return r;
    }

    // inSize is the number of bytes the caller vouches for and may be less than the block holds.
    // The tests of short records use this form; the next one vouches for the whole block.
    int upgrade(const std::vector<BYTE>& in, Record& out, DWORD inSize) {
        return UpgradeDefaultDevmode(reinterpret_cast<const TVKDEVMODE*>(in.data()), inSize, out.get(),
                                     kTestPrinter, handle_.get());
    }
    int upgrade(const std::vector<BYTE>& in, Record& out) { return upgrade(in, out, DWORD(in.size())); }
    // Vouches for the public 1548 bytes, although the block of a Record is 5364 bytes long.
    int upgrade(Record& in, Record& out) { return upgrade(in.bytes, out, TVKDEVMODE_PUBLIC_SIZE); }

    // Writes the printer's printer data with the values given by id.
    void writePrinterData(const std::map<WORD, DWORD>& values) {
        // Writing needs a handle with full access, so the shared printer_ handle is not used.
        // Tests must do this before becomeUser().
        PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        ASSERT_NE(admin.h, nullptr);
        std::vector<BYTE> pd(PRINTERDATA_SIZE, 0);
        auto* record = reinterpret_cast<PrinterData*>(pd.data());
        // The stored data is read first and written back whole, so settings that are not in the
        // map keep their values.
        ASSERT_TRUE(pd_GetPrinterData(admin.h, record, handle_.get()));
        for (const auto& [id, value] : values)
            ASSERT_NO_FATAL_FAILURE(kavtest::setSettingNumber(id, nullptr, record, value));
        ASSERT_TRUE(pd_SetPrinterData(admin.h, record, handle_.get(), TRUE));
    }

    // Nothing in this fixture sets the value back, so steps that need administrator rights have to
    // come before this call in a test.
    void becomeUser() { setDword(u"IsAdministrator", 0); }

    // The non-device data that the printer keeps in "N_Dev", in the non-device part of a
    // record (the rest zero), and the bytes that follow it in the value.
    Record storedNonDevice(std::vector<BYTE>* trailer = nullptr) {
        Record nonDev;
        LPBYTE stored = nullptr;
        DWORD size = 0;
        EXPECT_TRUE(pd_LoadChunkedValue(printer_.h, u"N_Dev", &stored, &size));
        // With no stored value the record stays zero, so the comparisons that follow fail in
        // addition to the expectation above and nothing reads through the null pointer.
        if (stored == nullptr)
            return nonDev;
        EXPECT_GE(size, NDEV_RECORD_HEAD + NONDEVDAT_SIZE);
        // The value consists of a head, the non-device data and a trailer of free length. The size
        // is tested again before the copy because EXPECT_GE does not stop a value that is too
        // short.
        if (size >= NDEV_RECORD_HEAD + NONDEVDAT_SIZE) {
            std::memcpy(nonDev.bytes.data() + NONDEVDAT_OFFSET, stored + NDEV_RECORD_HEAD, NONDEVDAT_SIZE);
            if (trailer != nullptr)
                trailer->assign(stored + NDEV_RECORD_HEAD + NONDEVDAT_SIZE, stored + size);
        }
        // The block belongs to the caller after loading, so it is freed here, after the data and
        // the trailer have been copied out.
        GlobalFree(stored);
        return nonDev;
    }

    PrinterHandle printer_;
    FinfoPtr handle_;
};

// ---- Tables --------------------------------------------------------------------------------

// The order of the lists, their versions and the generations are checked through the
// records they upgrade (KnownValuesOfEveryListReachTheirSettings and the tests after it).
TEST(SettingsUpgradeTables, ListsHaveTheirRowsAndEveryRowFitsTheCurrentField) {
    struct List {
        const TransDMEntry* rows;
        WORD version;
        size_t count;
    };
    // The row counts are written out by hand, so a row lost from a list or added to it shows up.
    // The lists with 0 rows hold just their end marker; they still count as versions that a record
    // may have.
    const List lists[] = {
        {TransDM_Ver0x0100, 0x0100, 100}, {TransDM_Ver0x2000, 0x2000, 16}, {TransDM_Ver0x3000, 0x3000, 17},
        {TransDM_Ver0x3002, 0x3002, 16},  {TransDM_Ver0x4000, 0x4000, 3},  {TransDM_Ver0x4001, 0x4001, 1},
        {TransDM_Ver0x4002, 0x4002, 2},   {TransDM_Ver0x4003, 0x4003, 31}, {TransDM_Ver0x4004, 0x4004, 63},
        {TransDM_Ver0x4005, 0x4005, 2},   {TransDM_Ver0x4006, 0x4006, 0},  {TransDM_Ver0x4007, 0x4007, 0},
        {TransDM_Ver0x5000, 0x5000, 182}, {TransDM_Ver0x5001, 0x5001, 0},  {TransDM_Ver0x5002, 0x5002, 7},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.version);
        size_t n = 0;
        for (const TransDMEntry* e = list.rows; e->id != 0; ++e, ++n) {
            SCOPED_TRACE(e->id);
            const DDMFieldRange* range = ddm_FindFieldRange(e->id);
            // The lookup takes two steps, first the range that contains the id and then the entry
            // in it. If either fails, field is null, which means a row names a setting that the
            // current layout does not know.
            const DDMFieldEntry* field = range != nullptr ? ddm_FindFieldEntry(range, e->id) : nullptr;
            ASSERT_NE(field, nullptr);
            // A row may use the stored type of the current field or the type it is shown as. A row
            // with neither would have its old bytes read as a value of another kind.
            EXPECT_TRUE(field->type == e->type || field->shownType == e->type);
            if (e->type == DDM_TYPE_STRING || e->type == DDM_TYPE_LOGFONT) {
                // A text or font may not be larger than the current field, since a copy of the
                // row's size would then run into the fields behind it.
                EXPECT_LE(e->size, field->maxSize);
            } else {
                EXPECT_EQ(e->size, 0u);
            }
            // A width of 0 would mean a number type without a known size, and such a row would
            // pass the bounds test without having any bytes.
            EXPECT_NE(rowBytes(*e), 0u);
        }
        EXPECT_EQ(n, list.count);
    }
}

// ---- Decision ------------------------------------------------------------------------------

TEST(SettingsUpgradeDecision, KeyValuesGiveTheDocumentedPath) {
    // The driver's own key values in the order public size, devmode version, private size,
    // structure version, driver version and model name. The two sizes add up to 220 + 1328 = 1548.
    DevmodeKeyValue d{220, 0x0401, 1328, 0x5040, 0x2145, {}};
    std::memcpy(d.modelName, kModel, sizeof kModel);
    struct Case {
        const char* name;
        void (*change)(DevmodeKeyValue&);
        int expected;
    };
    // The driver version is decisive. A newer one gives defaults, and so does the same one with
    // another structure version. With an older one, 0x5003 and later go key by key and 0x5002 and
    // earlier take the legacy path. A different model, public size or devmode version gives
    // defaults. Model names are compared without regard to case.
    const Case cases[] = {
        {"equal", [](DevmodeKeyValue&) {}, VERSIONUP_UNCHANGED},
        {"model name in other case", [](DevmodeKeyValue& k) { k.modelName[0] = u'a'; }, VERSIONUP_UNCHANGED},
        {"other model", [](DevmodeKeyValue& k) { k.modelName[3] = u'3'; }, VERSIONUP_DEFAULTS},
        {"longer model", [](DevmodeKeyValue& k) { k.modelName[9] = u'Z'; }, VERSIONUP_DEFAULTS},
        {"record size", [](DevmodeKeyValue& k) { k.size = 212; }, VERSIONUP_DEFAULTS},
        {"devmode version", [](DevmodeKeyValue& k) { k.specVersion = 0x0400; }, VERSIONUP_DEFAULTS},
        {"newer driver", [](DevmodeKeyValue& k) { k.driverVersion = 0x2146; }, VERSIONUP_DEFAULTS},
        {"newer driver, older layout",
         [](DevmodeKeyValue& k) {
             // Both versions are changed here to show which one wins: a newer driver gives
             // defaults, although the layout 0x3002 alone would point to the legacy path.
             k.driverVersion = 0x2146;
             k.structVersion = 0x3002;
         },
         VERSIONUP_DEFAULTS},
        {"same driver, other layout", [](DevmodeKeyValue& k) { k.structVersion = 0x5030; },
         VERSIONUP_DEFAULTS},
        {"older driver, same layout", [](DevmodeKeyValue& k) { k.driverVersion = 0x2144; },
         VERSIONUP_KEY_BY_KEY},
        {"older driver, 0x5003",
         [](DevmodeKeyValue& k) {
             k.driverVersion = 0x2000;
             k.structVersion = 0x5003;
         },
         VERSIONUP_KEY_BY_KEY},
        {"older driver, 0x5002",
         [](DevmodeKeyValue& k) {
             k.driverVersion = 0x2000;
             k.structVersion = 0x5002;
         },
         VERSIONUP_LEGACY},
        {"older driver, 0x4008",
         [](DevmodeKeyValue& k) {
             // The decision looks at the range and not at the generations, so it answers legacy
             // for 0x4008. No list covers that version, and the whole upgrade therefore ends in
             // defaults, as the path test expects.
             k.driverVersion = 0x1000;
             k.structVersion = 0x4008;
         },
         VERSIONUP_LEGACY},
        {"private size differs, older driver",
         [](DevmodeKeyValue& k) {
             // A smaller private part does not prevent an upgrade from an older driver. The same
             // difference with an equal driver version gives defaults, see the case of private
             // size 68 in the path test.
             k.privateSize = 1200;
             k.driverVersion = 0x2000;
         },
         VERSIONUP_KEY_BY_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy of the driver's values, so the change it names is
        // the sole difference.
        DevmodeKeyValue k = d;
        c.change(k);
        EXPECT_EQ(local_VersionUpCheck_DM(k, d), c.expected);
    }
}

// ---- Paths -------------------------------------------------------------------------------

TEST_F(SettingsUpgradeTest, EachPathGivesItsResultAndOutRecord) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    enum Out { kCopy, kDefaults };
    struct Case {
        const char* name;
        void (*change)(Record&);
        int expected;
        Out out;
    };
    const Case cases[] = {
        {"own record", [](Record&) {}, UPGRADE_DM_UNCHANGED, kCopy},
        {"model name in other case", [](Record& r) { r.setModelName(u"ab-12 c/x"); }, UPGRADE_DM_UNCHANGED,
         kCopy},
        {"other model", [](Record& r) { r.setModelName(u"AB-13 C/X"); }, UPGRADE_DM_DEFAULTS, kDefaults},
        {"private size 68", [](Record& r) { r.get()->dm.dmDriverExtra = 68; }, UPGRADE_DM_DEFAULTS,
         kDefaults},
        {"private size 69, older driver",
         [](Record& r) {
             // 220 + 69 is 289 bytes, one more than the 288 that end with the model name. The
             // upgrade succeeds with nearly everything else taken from the defaults.
             r.get()->dm.dmDriverExtra = 69;
             r.get()->wDriverVersion = 0x2000;
         },
         UPGRADE_DM_UPGRADED, kDefaults},
        {"newer driver", [](Record& r) { r.get()->wDriverVersion = 0x2146; }, UPGRADE_DM_DEFAULTS, kDefaults},
        {"same driver, other layout", [](Record& r) { r.get()->wStructVersion = 0x5030; },
         UPGRADE_DM_DEFAULTS, kDefaults},
        {"record size 212", [](Record& r) { r.get()->dm.dmSize = 212; }, UPGRADE_DM_DEFAULTS, kDefaults},
        {"larger private part, older driver",
         [](Record& r) {
             // 1400 is more than the 1328 private bytes of the current layout. An older driver
             // cannot have written a larger part, so the record is refused, while the decision
             // test accepts the smaller 1200.
             r.get()->dm.dmDriverExtra = 1400;
             r.get()->wDriverVersion = 0x2000;
         },
         UPGRADE_DM_DEFAULTS, kDefaults},
        {"layout 0x4008",
         [](Record& r) {
             r.get()->wStructVersion = 0x4008;
             r.get()->wDriverVersion = 0x1000;
         },
         UPGRADE_DM_DEFAULTS, kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record in = current();
        // These values differ from the model's defaults (copies is 1 there), so a copied record
        // and a record of defaults cannot be mistaken for each other.
        in.set(DDMID_COPIES, 5);
        in.set(DDMID_COLORMODE, 1);
        c.change(in);
        Record out;
        std::fill(out.bytes.begin(), out.bytes.end(), BYTE(0xEE));
        EXPECT_EQ(upgrade(in.bytes, out, TVKDEVMODE_FULL_SIZE), c.expected);
        // An upgraded record is neither a copy nor plain defaults. For it, this test checks the
        // result and the untouched tail, and the tests below check the values.
        if (c.out == kCopy) {
            EXPECT_TRUE(out.samePublicPart(in));
        } else if (c.expected == UPGRADE_DM_DEFAULTS) {
            EXPECT_TRUE(out.samePublicPart(defaultRecord));
        }
        // Only the first 1548 bytes are written.
        EXPECT_EQ(out.bytes[TVKDEVMODE_PUBLIC_SIZE], 0xEE);
        EXPECT_EQ(out.bytes.back(), 0xEE);
    }
}

TEST_F(SettingsUpgradeTest, KeyByKeyKeepsTheIncomingValuesAndTheCurrentKeyValues) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record in = current(0x5003, 0x2000);
    in.set(DDMID_COPIES, 5);
    in.set(DDMID_COLORMODE, 1);
    in.set(DDMID_DUPLEX, 3);
    in.set(DDMID_NUP, 4);
    // Not zero on purpose: the upgrade replaces a zero threshold by the model's default of 90, so
    // only another value can show that the incoming one is kept.
    in.set(350, 40);
    in.setText(DDMID_STAMPNAME, u"Draft");
    Record out;
    ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(DDMID_COPIES), 5u);
    EXPECT_EQ(out.number(DDMID_COLORMODE), 1u);
    EXPECT_EQ(out.number(DDMID_DUPLEX), 3u);
    EXPECT_EQ(out.number(DDMID_NUP), 4u);
    EXPECT_EQ(out.number(350), 40u);
    EXPECT_EQ(utf8(out.text(DDMID_STAMPNAME)), "Draft");
    // The four key values must come from the driver and not from the record. If 0x5003 and 0x2000
    // were carried over, the result would be taken for an old record again at its next use.
    EXPECT_EQ(out.number(DDMID_STRUCTVERSION), TVK_STRUCT_VERSION);
    EXPECT_EQ(out.number(DDMID_PRIVDRIVERVERSION), TVK_DRIVER_VERSION);
    EXPECT_EQ(out.number(DDMID_DRIVERVERSION), TVK_DM_DRIVERVERSION);
    EXPECT_EQ(out.number(DDMID_DRIVEREXTRA), TVKDEVMODE_PRIVATE_SIZE);
}

TEST_F(SettingsUpgradeTest, KeyByKeyOfAShorterPrivatePartKeepsTheDefaultsOfTheRest) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record full = current(0x5003, 0x2000);
    full.set(DDMID_COPIES, 6);
    Record defaultRecord = defaults();
    // The record as an application hands it: 220 + 1200 bytes and nothing after them,
    // in a block of that size (the sanitizer build catches any read past it).
    constexpr WORD kPrivate = 1200;
    full.get()->dm.dmDriverExtra = kPrivate;
    std::vector<BYTE> in(full.bytes.begin(), full.bytes.begin() + TVK_DM_SIZE + kPrivate);
    Record out;
    ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(DDMID_COPIES), 6u);
    EXPECT_EQ(out.number(DDMID_DRIVEREXTRA), TVKDEVMODE_PRIVATE_SIZE);
    // The record ends at 220 + 1200 = 1420, so the 128 bytes from there to 1548 must equal the
    // defaults.
    EXPECT_TRUE(std::equal(out.bytes.begin() + TVK_DM_SIZE + kPrivate,
                           out.bytes.begin() + TVKDEVMODE_PUBLIC_SIZE,
                           defaultRecord.bytes.begin() + TVK_DM_SIZE + kPrivate));
}

// ---- Records shorter than they claim ----------------------------------------------------

TEST_F(SettingsUpgradeTest, OnlyTheBytesTheCallerVouchesForAreRead) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // A whole own record, of which the caller vouches for fewer bytes: what lies beyond
    // must not count, so the model name is cut and the record is not the driver's own.
    Record own = current();
    // 72 ends right after the private size, 223 in the middle of the driver version, 230 after
    // three characters of the model name, 287 one byte before the end of the name field and 1547
    // one byte before the end of the public part.
    for (DWORD inSize : {0u, 72u, 223u, 230u, 287u, 1547u}) {
        SCOPED_TRACE(inSize);
        Record out;
        EXPECT_EQ(upgrade(own.bytes, out, inSize), UPGRADE_DM_DEFAULTS);
        EXPECT_TRUE(out.samePublicPart(defaultRecord));
    }
    Record out;
    // The same record with the full public size is accepted, which shows that the missing bytes
    // caused the defaults above.
    EXPECT_EQ(upgrade(own.bytes, out, TVKDEVMODE_PUBLIC_SIZE), UPGRADE_DM_UNCHANGED);
}

TEST_F(SettingsUpgradeTest, AShortLegacyRecordKeepsTheDefaultsOfWhatItLacks) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    const std::vector<BYTE> old = buildOld({0x4004});
    // Makes sure that the limit of 1000 bytes really cuts rows off, so that both the present and
    // the absent branch of expectOldValues are used.
    ASSERT_GT(old.size(), 4000u);
    // The whole record is in memory, but only 1000 bytes are vouched for.
    Record out;
    ASSERT_EQ(upgrade(old, out, 1000), UPGRADE_DM_UPGRADED);
    expectOldValues(old, 1000, 0x4004, out, defaultRecord);
    // A record whose own sizes claim 1000 bytes, in a block of exactly 1000 bytes.
    std::vector<BYTE> cut(old.begin(), old.begin() + 1000);
    // The private size becomes 780, so that the record's own sizes agree with the shortened block.
    // This call has no length parameter, and a larger claim would let it read behind the vector.
    putLE(cut, 70, 2, 1000 - TVK_DM_SIZE);
    DWORD size = TVKDEVMODE_PUBLIC_SIZE;
    Record converted;
    ASSERT_EQ(CommonConvertDevmode(kTestPrinter, handle_.get(),
                                   reinterpret_cast<const TVKDEVMODE*>(cut.data()), converted.get(), &size,
                                   CONVERT_DM_UPGRADE),
              1);
    expectOldValues(cut, 1000, 0x4004, converted, defaultRecord);
}

// ---- Legacy records ----------------------------------------------------------------------

TEST_F(SettingsUpgradeTest, ARecordOfEachOldVersionKeepsTheValuesTheTablesMap) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // These are the versions of the fifteen lists, including the ones without rows. For an empty
    // list the record is that of the list before it, under a higher version number.
    for (WORD version : {0x0100, 0x2000, 0x3000, 0x3002, 0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005,
                         0x4006, 0x4007, 0x5000, 0x5001, 0x5002}) {
        SCOPED_TRACE(version);
        const std::vector<BYTE> old = buildOld({version});
        Record out;
        ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
        expectOldValues(old, DWORD(old.size()), version, out, defaultRecord);
        EXPECT_EQ(out.number(DDMID_SPECVERSION), TVK_DM_SPECVERSION);
        EXPECT_EQ(utf8(out.text(DDMID_MODELNAME)), utf8(kModel));
        EXPECT_EQ(out.number(DDMID_STRUCTVERSION), TVK_STRUCT_VERSION);
        EXPECT_EQ(out.number(DDMID_PRIVDRIVERVERSION), TVK_DRIVER_VERSION);
        EXPECT_EQ(out.number(DDMID_DRIVERVERSION), TVK_DM_DRIVERVERSION);
        EXPECT_EQ(out.number(DDMID_SIZE), TVK_DM_SIZE);
        EXPECT_EQ(out.number(DDMID_DRIVEREXTRA), TVKDEVMODE_PRIVATE_SIZE);
    }
}

TEST_F(SettingsUpgradeTest, Version0x3002RunsTheListsUpToItsOwnInOrder) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // Bytes where the lists of 0x4000 and later keep their settings are there but not
    // read; the margin edge that the 0x0100 list's margin position derives is replaced
    // by the 0x3000 list's own value, so that list ran later.
    std::vector<BYTE> old = buildOld({0x3002, {{1366, 2, 1}}});
    // The block is lengthened with zeros and gets markers where later lists have rows, for example
    // 1800 for setting 346 and 1870 for setting 350. If such a list ran by mistake, the marker
    // would replace the default that is expected below.
    old.resize(2000);
    for (DWORD offset : {1800u, 1852u, 1860u, 1868u, 1870u})
        old[offset] = marker(offset);
    // Makes the record claim the added bytes. They would otherwise be left out because of the
    // size, and the test would not show that the version keeps the later lists from running.
    putLE(old, 70, 2, 2000 - TVK_DM_SIZE);
    Record out;
    ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(DDMID_MARGINEDGE), 1u);
    for (WORD id : {346, 349, 1302, 350}) {
        EXPECT_EQ(out.number(id), defaultRecord.number(id)) << id;
    }
    // Rows of all four lists arrived.
    EXPECT_EQ(out.number(DDMID_COPIES) & 0xFF, marker(86)); // 0x0100
    // The marker of 1012 is 2 * 52 + 1 = 105.
    EXPECT_EQ(out.number(DDMID_NUP) & 0xFF, marker(1012));  // 0x2000
    EXPECT_EQ(out.number(322) & 0xFF, marker(1344));        // 0x3000
    EXPECT_EQ(out.number(1322), 1u);                        // 0x3002
    // In a 0x0100 record the edge follows the margin position.
    const std::vector<BYTE> first = buildOld({0x0100});
    Record early;
    ASSERT_EQ(upgrade(first, early), UPGRADE_DM_UPGRADED);
    WORD edge = 0;
    // The edge is computed with the driver's own translation from 3, the margin position that
    // buildOld puts into every record having such a row.
    ASSERT_EQ(TransEdge_TranslateMarginToEdge(3, &edge), TRANSEDGE_OK);
    EXPECT_EQ(early.number(DDMID_MARGINEDGE), edge);
}

// A value an old layout keeps at a documented place: a number of the row's width, a
// text, or a LOGFONTW whose height is the number.
struct KnownValue {
    // A record takes the value if its version is at least this one and it belongs to the same
    // generation.
    WORD list;    // version of the list that has the row
    WORD id;      // the current setting
    DWORD offset; // in the old record
    DWORD bytes;  // width of a number; 0 for a text, sizeof(LOGFONTW) for a font
    // Compared as a whole and not by its low byte, so the numbers with two used bytes also reveal
    // swapped or lost bytes.
    DWORD number = 0;
    std::u16string text = u"";
};

// Values of at least one row of every list that has rows, at their places in the old
// layouts; a row of each list is a setting of the settings record, and where a list has
// non-device settings one of them too (they go to the printer's non-device data).
const KnownValue kFirstGeneration[] = {
    {0x0100, 285, 382, 2, 0x1285},
    {0x0100, 1303, 672, 4, 1},
    {0x0100, 1832, 414, 0, 0, std::u16string(128, u'k')}, // 258 bytes: the whole field
    {0x2000, 302, 1232, 2, 0x32},                         // one byte now
    {0x2000, 299, 1092, 0, 0, u"Header text"},
    {0x3000, 327, 1370, 2, 0x1327},
    {0x3000, 329, 1374, 0, 0, u"Odd sized"},
    {0x3002, 343, 1788, 2, 0x43}, // one byte now
    {0x3002, 1829, 1484, 0, 0, u"List 3002"},
    {0x4000, 346, 1800, 1, 0x46},
    {0x4000, 1831, 1802, 0, 0, u"List 4000"},
    {0x4001, 349, 1860, 2, 0x1349},
    {0x4002, 350, 1870, 2, 40},
    {0x4003, 410, 2004, 2, 0x1410},
    {0x4003, 1853, 2052, 2, 0x1853},
    {0x4004, 384, 4912, 2, 0x1384},
    {0x4004, 357, 1896, sizeof(LOGFONTW), 57},
    {0x4004, 375, 4628, 0, 0, u"List 4004"},
    {0x4005, 436, 4934, 0, 0, u"K405"}, // 10 bytes: four characters and the NUL
};
// The offsets hold for this generation alone: setting 329 is at 1213 here and at 1374 in the first
// one, so the two arrays must not be mixed in one record. The list of 0x5001 has no rows and
// therefore no entry.
const KnownValue kSecondGeneration[] = {
    {0x5000, 443, 2614, 1, 0x43},
    {0x5000, 301, 1100, 4, 0x12345678},
    {0x5000, 329, 1213, 0, 0, u"Odd place"},
    {0x5000, 1833, 634, 0, 0, u"List 5000"},
    {0x5002, 445, 2621, 1, 0x45},
};

// An old record of the version with the known values of the lists up to it over the
// markers of its rows.
std::vector<BYTE> buildWithKnownValues(WORD version, std::span<const KnownValue> values) {
    std::vector<BYTE> old = buildOld({version});
    for (const KnownValue& v : values) {
        // A record of an older version is only as long as its own rows, so the places of later
        // lists may lie behind its end.
        if (v.list > version)
            continue;
        if (v.bytes == 0) {
            // Runs one step past the text to write the NUL as well. Without it, characters of the
            // marker underneath could follow a short text. "K405" at 4934 takes five steps and ten
            // bytes.
            for (size_t i = 0; i <= v.text.size(); ++i)
                putLE(old, DWORD(v.offset + 2 * i), 2, i < v.text.size() ? v.text[i] : 0);
        } else if (v.bytes == sizeof(LOGFONTW)) {
            LOGFONTW font{};
            font.lfHeight = LONG(v.number);
            std::memcpy(font.lfFaceName, u"Known", sizeof u"Known");
            std::memcpy(&old[v.offset], &font, sizeof font);
        } else {
            putLE(old, v.offset, v.bytes, v.number);
        }
    }
    return old;
}

// The known value when its list is read, else the setting's value in a record of defaults.
void expectKnownValue(const KnownValue& v, bool read, Record& out, Record& nonDevice, Record& defaults) {
    SCOPED_TRACE(testing::Message() << "setting " << v.id << " of list " << std::hex << v.list);
    // Non-device settings are looked up in what the printer stored and the others in the out
    // record. Both holders are full records, so the same accessors work on them.
    Record& holder = v.id >= DDMID_NONDEV_FIRST && v.id <= DDMID_NONDEV_LAST ? nonDevice : out;
    if (v.bytes == 0) {
        EXPECT_EQ(utf8(holder.text(v.id)), read ? utf8(v.text) : utf8(defaults.text(v.id)));
    } else if (v.bytes == sizeof(LOGFONTW)) {
        LOGFONTW font{};
        // The font is copied into a local variable before use, because its place in a record need
        // not be aligned for a LOGFONTW.
        std::memcpy(&font, holder.field(v.id), sizeof font);
        LOGFONTW expected{};
        std::memcpy(&expected, defaults.field(v.id), sizeof expected);
        EXPECT_EQ(font.lfHeight, read ? LONG(v.number) : expected.lfHeight);
        EXPECT_EQ(utf8(font.lfFaceName), read ? "Known" : utf8(expected.lfFaceName));
    } else {
        EXPECT_EQ(holder.number(v.id), read ? v.number : defaults.number(v.id));
    }
}

TEST_F(SettingsUpgradeTest, KnownValuesOfEveryListReachTheirSettings) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    struct Case {
        WORD version;
        std::span<const KnownValue> values;
    };
    // The last version of each generation runs every list of it.
    for (const Case& c : {Case{0x4007, kFirstGeneration}, Case{0x5002, kSecondGeneration}}) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << c.version);
        const std::vector<BYTE> old = buildWithKnownValues(c.version, c.values);
        Record out;
        ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
        // Must follow the upgrade, since the upgrade is what writes the value. Each pass of the
        // loop reads the result of its own version.
        Record nonDevice = storedNonDevice();
        for (const KnownValue& v : c.values)
            expectKnownValue(v, true, out, nonDevice, defaultRecord);
    }
}

TEST_F(SettingsUpgradeTest, ARecordBetweenTwoListsRunsTheListsUpToItsVersion) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // 0x3001 runs the lists up to 0x3000, and 0x3FFF adds the one of 0x3002. 0x4006 adds those up
    // to 0x4005, its own list being empty.
    for (WORD version : {0x3001, 0x3FFF, 0x4006}) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << version);
        // The bytes of every list are there; only the lists up to the version count.
        std::vector<BYTE> old = buildWithKnownValues(0x4007, kFirstGeneration);
        putLE(old, 220, 2, version);
        // buildOld did not do this, because it built the record as 0x4007. Any value but 1 and 8
        // at this place would turn the result into defaults, as the member cases show for 0 and 2.
        if (version <= 0x3002)
            putLE(old, 344, 2, 1); // a pattern resolution of those layouts
        Record out;
        ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
        Record nonDevice = storedNonDevice();
        for (const KnownValue& v : kFirstGeneration)
            expectKnownValue(v, v.list <= version, out, nonDevice, defaultRecord);
    }
}

TEST_F(SettingsUpgradeTest, ARecordOfNoGenerationGivesDefaults) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // Two versions before the first generation and two in the gap between 0x4007 and 0x5000. The
    // bytes are those of a valid 0x4007 record, so the version is the one reason for the defaults.
    for (WORD version : {0x0001, 0x00FF, 0x4008, 0x4FFF}) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << version);
        std::vector<BYTE> old = buildWithKnownValues(0x4007, kFirstGeneration);
        putLE(old, 220, 2, version);
        Record out;
        EXPECT_EQ(upgrade(old, out), UPGRADE_DM_DEFAULTS);
        EXPECT_TRUE(out.samePublicPart(defaultRecord));
    }
}

// One member case: an old record of the version with raw values, and the settings the
// out record must then hold (kDefault: the model's default).
struct MemberCase {
    const char* name;
    OldRecipe recipe;
    std::vector<std::pair<WORD, DWORD>> expect;
    // Most cases expect an upgrade and leave this out. A case that expects defaults has an empty
    // list of settings, and run() compares its whole public part.
    int result = UPGRADE_DM_UPGRADED;
};

class SettingsUpgradeMemberTest : public SettingsUpgradeTest {
protected:
    void run(const std::vector<MemberCase>& cases) {
        Record defaultRecord = defaults();
        for (const MemberCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<BYTE> old = buildOld(c.recipe);
            Record out;
            // Stops at the first case with a wrong result, since the settings of such a record
            // would only add misleading failures.
            ASSERT_EQ(upgrade(old, out), c.result);
            if (c.result == UPGRADE_DM_DEFAULTS) {
                EXPECT_TRUE(out.samePublicPart(defaultRecord));
            }
            // kDefault is looked up in the default record at this point, so the expectations hold
            // for whatever family the test installed.
            for (const auto& [id, value] : c.expect)
                EXPECT_EQ(out.number(id), value == kDefault ? defaultRecord.number(id) : value)
                    << "id " << id;
        }
    }
};

TEST_F(SettingsUpgradeMemberTest, FirstGenerationMembersTurnOldMeaningsIntoCurrentOnes) {
    ASSERT_NO_FATAL_FAILURE(install());
    // Margins are rounded to the nearest ten with halves going up: 14 gives 10, 15 gives 20 and 25
    // gives 30. 65534 gives 65530, which needs more than 16 bits on the way, as 65534 + 5 is
    // 65539. From 0x4000 on, 14 stays 14. Several rules hold for a range of versions, so their
    // cases come in pairs around the bound: input bin 263 becomes 15 in 0x4001, the default in
    // 0x4003, and stays 263 in 0x4004.
    run({
        // Pattern resolution: only 1 and 8 existed.
        {"pattern 1", {0x3002, {{344, 2, 1}}}, {{348, 150}}},
        {"pattern 8", {0x3002, {{344, 2, 8}}}, {{348, 200}}},
        {"pattern 2", {0x3002, {{344, 2, 2}}}, {}, UPGRADE_DM_DEFAULTS},
        {"pattern 0 in 0x0100", {0x0100, {{344, 2, 0}}}, {}, UPGRADE_DM_DEFAULTS},
        // N-up of the first layout.
        {"n-up 0", {0x0100, {{308, 2, 0}}}, {{DDMID_NUP, 1}}},
        {"n-up 1", {0x0100, {{308, 2, 1}}}, {{DDMID_NUP, 2}}},
        {"n-up 2", {0x0100, {{308, 2, 2}}}, {{DDMID_NUP, 2}}},
        {"n-up 3", {0x0100, {{308, 2, 3}}}, {{DDMID_NUP, 4}}},
        {"n-up 6", {0x0100, {{308, 2, 6}}}, {{DDMID_NUP, 4}}},
        {"n-up 7", {0x0100, {{308, 2, 7}}}, {{DDMID_NUP, 1}}},
        {"n-up 300", {0x0100, {{308, 2, 300}}}, {{DDMID_NUP, 1}}},
        // Colour mode 2 of the first layout is automatic now.
        {"colour 2", {0x0100, {{342, 2, 2}}}, {{DDMID_COLORMODE, 0}}},
        {"colour 1", {0x0100, {{342, 2, 1}}}, {{DDMID_COLORMODE, 1}}},
        // Page composition of 0x2000.
        {"compose 0", {0x2000, {{1014, 2, 0}}}, {{296, 514}, {321, 0}}},
        {"compose 7", {0x2000, {{1014, 2, 7}}}, {{296, 7}, {321, 1}}},
        // Margins rounded to whole millimetres.
        {"margins 0x0100", {0x0100, {{324, 2, 14}, {326, 2, 15}}}, {{268, 10}, {269, 20}}},
        {"margins 0x3000",
         {0x3000, {{324, 2, 4}, {326, 2, 0}, {1364, 2, 25}}},
         {{268, 0}, {269, 0}, {324, 30}}},
        {"margin 65534", {0x3002, {{324, 2, 65534}}}, {{268, 65530}}},
        {"margins 0x4000 as translated", {0x4000, {{324, 2, 14}}}, {{268, 14}}},
        // Offset catch, VUQ and preset adjustment.
        {"offset catch 0", {0x3002, {{316, 4, 0}}}, {{331, 0}, {291, 0}}},
        {"offset catch 0x10000", {0x3002, {{316, 4, 0x10000}}}, {{331, 1}}},
        {"preset 3", {0x3002, {{346, 2, 3}}}, {{390, 0}}},
        {"preset 5", {0x3002, {{346, 2, 5}}}, {{390, 0}}},
        {"preset 4", {0x3002, {{346, 2, 4}}}, {{390, 4}}},
        // Input bins.
        {"input bin 263 of 0x4001", {0x4001, {{88, 2, 263}}}, {{DDMID_DEFAULTSOURCE, 15}}},
        {"input bin 263 of 0x4003", {0x4003, {{88, 2, 263}}}, {{DDMID_DEFAULTSOURCE, kDefault}}},
        {"input bin of 0x4004", {0x4004, {{88, 2, 263}}}, {{DDMID_DEFAULTSOURCE, 263}}},
        {"input bin of 0x3002",
         {0x3002, {{88, 2, 263}, {310, 2, 258}}},
         {{DDMID_DEFAULTSOURCE, kDefault}, {DDMID_INPUTTRAY, kDefault}}},
        {"tray of 0x3002", {0x3002, {{310, 2, 5}}}, {{DDMID_INPUTTRAY, 5}}},
        // Collation came from a flag of its own.
        {"collate 0", {0x4004, {{304, 4, 0}}}, {{DDMID_COLLATE, 0}}},
        {"collate 0x100", {0x4004, {{304, 4, 0x100}}}, {{DDMID_COLLATE, 1}}},
        // Colour mode 3 of 0x4000-0x4002 is automatic.
        {"colour 3 of 0x4000", {0x4000, {{342, 2, 3}}}, {{DDMID_COLORMODE, 0}, {1289, 0}}},
        {"colour 1 of 0x4002", {0x4002, {{342, 2, 1}}}, {{DDMID_COLORMODE, 1}, {1289, 0}}},
        // Application zoom.
        {"zoom of 0x4003", {0x4003}, {{1324, kDefault}}},
        {"zoom of 0x4004, driver 0x1809", {0x4004, {}, 0x1809}, {{1324, kDefault}}},
        {"zoom of 0x4004, driver 0x180A", {0x4004, {}, 0x180A}, {{1324, 1}}},
        {"zoom of 0x4007", {0x4007}, {{1324, 1}}},
        // Not in the first generation's family: depth and conversion as translated.
        {"depth of family 0x40", {0x4004, {{344, 2, 257}}}, {{271, 257}}},
        {"conversion of family 0x40", {0x4002}, {{1302, 1}}},
    });
}

TEST_F(SettingsUpgradeMemberTest, MembersOfBothGenerationsMapBookletsAndOutputs) {
    ASSERT_NO_FATAL_FAILURE(install());
    // Both generations share the rules but not the offsets or bits. The partition flag is bit 8
    // (0x100) at 1348 in the first and bit 9 (0x200) at 288 in the second, where bit 8 has no
    // effect. Booklet 25 becomes 20 up to 0x5001. In 0x5002 booklet and output have rows of their
    // own, so 25 stays, and the output comes from offset 2620 and not from the old code 12.
    run({
        {"booklet 25", {0x3000, {{1352, 2, 25}}}, {{323, 20}}},
        {"booklet 20", {0x3000, {{1352, 2, 20}}}, {{323, 20}}},
        {"booklet 7", {0x3002, {{1352, 2, 7}}}, {{323, 7}}},
        {"booklet 25 of 0x5000", {0x5000, {{1203, 1, 25}}}, {{323, 20}}},
        {"booklet 20 of 0x5001", {0x5001, {{1203, 1, 20}}}, {{323, 20}}},
        {"booklet 25 of 0x5002 as translated", {0x5002, {{1203, 1, 25}}}, {{323, 25}}},
        {"partition set", {0x3000, {{1348, 4, 0x100}}}, {{446, 2}}},
        {"partition clear", {0x4004, {{1348, 4, 0}}}, {{446, 0}}},
        {"partition bit 9 of 0x5000", {0x5000, {{288, 4, 0x200}}}, {{446, 2}}},
        {"partition bit 8 of 0x5000", {0x5000, {{288, 4, 0x100}}}, {{446, 0}}},
        {"output 12", {0x3002, {{312, 2, 12}}}, {{444, 1}}},
        {"output 15", {0x3002, {{312, 2, 15}}}, {{444, 2}}},
        {"output 13", {0x3002, {{312, 2, 13}}}, {{444, kDefault}}},
        {"output 2", {0x4004, {{312, 2, 2}}}, {{444, 3}}},
        {"output 11", {0x4007, {{312, 2, 11}}}, {{444, 12}}},
        {"output 1", {0x4007, {{312, 2, 1}}}, {{444, kDefault}}},
        {"output 12 of 0x5000", {0x5000, {{304, 2, 12}}}, {{444, 1}}},
        {"output 13 of 0x5001", {0x5001, {{304, 2, 13}}}, {{444, kDefault}}},
        {"output 12 of 0x5002 as translated", {0x5002, {{304, 2, 12}, {2620, 1, 9}}}, {{444, 9}}},
    });
}

TEST_F(SettingsUpgradeMemberTest, FamilyResetsConversion) {
    ASSERT_NO_FATAL_FAILURE(install(kFamily10));
    // The marker in the old record would give 1 for setting 1302, and this family puts it back to
    // the default, Off. The depth is not affected and arrives as 257.
    run({{"conversion of family 0x10", {0x4002}, {{1302, kDefault}}},
         {"depth of family 0x10", {0x4004, {{344, 2, 257}}}, {{271, 257}}}});
}

TEST_F(SettingsUpgradeMemberTest, FamilySetsDepth) {
    ASSERT_NO_FATAL_FAILURE(install(kFamily30));
    // In this family a depth of 257 becomes 1, while 256 passes unchanged. The conversion setting
    // keeps the old value, in contrast to the family of the test above.
    run({{"depth 257", {0x4004, {{344, 2, 257}}}, {{271, 1}}},
         {"depth 256", {0x4004, {{344, 2, 256}}}, {{271, 256}}},
         {"conversion", {0x4002}, {{1302, 1}}}});
}

TEST_F(SettingsUpgradeMemberTest, FamilyResetsDepthOfEveryUpgradedRecord) {
    ASSERT_NO_FATAL_FAILURE(install(kFamily20));
    run({{"legacy", {0x4004, {{344, 2, 257}}}, {{271, kDefault}}}});
    Record in = current(0x5003, 0x2000);
    // The same reset must also happen on the key-by-key path. 1 is a valid depth of the model but
    // not its default, so a value that was merely copied would be noticed.
    in.set(271, 1);
    Record out;
    ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(271), 7u);
}

// ---- Key-by-key members --------------------------------------------------------------------

TEST_F(SettingsUpgradeTest, KeyByKeyMembersFoldOldFlagsAndResetAZeroThreshold) {
    ASSERT_NO_FATAL_FAILURE(install());
    struct Case {
        WORD structVersion;
        DWORD f1311, f1308, f1309, f1306, threshold;
        DWORD e454, e455, e350;
    };
    // The expected numbers fit 454 = 2 * f1311 + f1308 and 455 = 2 * f1309 + f1306. In the second
    // case this gives 2 and 1, in the third 1 and 2. The folding ends before 0x5005, but a
    // threshold of 0 becomes 90 in that version too.
    const Case cases[] = {
        {0x5003, 1, 1, 1, 1, 40, 3, 3, 40}, {0x5003, 1, 0, 0, 1, 0, 2, 1, 90},
        {0x5004, 0, 1, 1, 0, 1, 1, 2, 1},   {0x5004, 0, 0, 0, 0, 40, 0, 0, 40},
        {0x5005, 1, 1, 1, 1, 0, 7, 6, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.structVersion) + " " + std::to_string(c.e454));
        Record in = current(c.structVersion, 0x2000);
        in.set(1311, c.f1311);
        in.set(1308, c.f1308);
        in.set(1309, c.f1309);
        in.set(1306, c.f1306);
        in.set(350, c.threshold);
        // Values that the folding cannot produce, so the older versions show that they were
        // overwritten and 0x5005 that they were left alone.
        in.set(454, 7); // kept from 0x5005 on
        in.set(455, 6);
        Record out;
        ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
        EXPECT_EQ(out.number(454), c.e454);
        EXPECT_EQ(out.number(455), c.e455);
        EXPECT_EQ(out.number(350), c.e350);
    }
}

TEST_F(SettingsUpgradeTest, SaddleStapleOfModelsWithTheFinisher) {
    ASSERT_NO_FATAL_FAILURE(install(kFamilyOther, true));
    struct Case {
        WORD structVersion;
        DWORD binding, saddle;
        DWORD e1328, e320, e448, e465;
    };
    // Binding 2 together with the saddle flag becomes staple position 11, with 448 set to 5 and
    // 465 to 2. If one of the two is missing, the staple position stays at the 1 set below. In the
    // older layouts the saddle flag is cleared in either case.
    const Case cases[] = {
        {0x5003, 2, 1, 0, 11, 5, 2},
        {0x5030, 2, 0, 0, 1, 0, 0},
        {0x5030, 1, 1, 0, 1, 0, 0},
        {0x5040, 2, 1, 1, 1, 0, 0}, // the current layout has the setting already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.structVersion) + " " + std::to_string(c.binding));
        Record in = current(c.structVersion, 0x2000);
        in.set(321, c.binding);
        in.set(1328, c.saddle);
        in.set(DDMID_STAPLEPOSITION, 1);
        Record out;
        ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
        EXPECT_EQ(out.number(1328), c.e1328);
        EXPECT_EQ(out.number(DDMID_STAPLEPOSITION), c.e320);
        EXPECT_EQ(out.number(448), c.e448);
        EXPECT_EQ(out.number(465), c.e465);
    }
}

TEST_F(SettingsUpgradeTest, WithoutTheFinisherTheSaddleSettingIsKept) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record in = current(0x5003, 0x2000);
    in.set(321, 2);
    // The same input as the first case of the test above. Only the capability of the model is
    // missing, and so the flag must survive.
    in.set(1328, 1);
    Record out;
    ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(1328), 1u);
}

TEST_F(SettingsUpgradeTest, PrinterDataSettingsJoinOldRecordsAlsoForAUserWithoutAdministratorRights) {
    ASSERT_NO_FATAL_FAILURE(install());
    // The four values 3, 4, 2 and 5 differ, so a mix-up among settings 456, 457, 440 and 438 would
    // show. The data has to be written while the test still has administrator rights.
    ASSERT_NO_FATAL_FAILURE(
        writePrinterData({{5651, 3}, {5652, 4}, {5649, 1}, {5648, 1}, {5650, 1}, {5135, 2}, {5132, 5}}));
    // The administrator's pass comes first, because becomeUser() is not undone. The record below
    // the loop is therefore upgraded as a user as well.
    for (bool administrator : {true, false}) {
        SCOPED_TRACE(administrator);
        if (!administrator)
            becomeUser();
        Record in = current(0x5003, 0x2000);
        Record out;
        ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
        EXPECT_EQ(out.number(456), 3u);
        EXPECT_EQ(out.number(457), 4u);
        EXPECT_EQ(out.number(1332), 1u);
        EXPECT_EQ(out.number(1333), 1u);
        EXPECT_EQ(out.number(1334), 1u);
        // The first generation also takes two more.
        const std::vector<BYTE> old = buildOld({0x4004});
        Record legacy;
        ASSERT_EQ(upgrade(old, legacy), UPGRADE_DM_UPGRADED);
        EXPECT_EQ(legacy.number(440), 2u);
        EXPECT_EQ(legacy.number(438), 5u);
        EXPECT_EQ(legacy.number(456), 3u);
    }
    // From 0x5005 on the record's own values stay.
    Record in = current(0x5005, 0x2000);
    // The printer data still holds 3 for this setting, so 9 shows that the printer's value was not
    // taken.
    in.set(456, 9);
    Record out;
    ASSERT_EQ(upgrade(in, out), UPGRADE_DM_UPGRADED);
    EXPECT_EQ(out.number(456), 9u);
}

TEST_F(SettingsUpgradeTest, AnOldRecordForNoPrinterGivesDefaults) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    // An older layout, because settings from the printer data have to be joined to it. A record
    // that needs no such data would not show the failed read.
    Record in = current(0x5003, 0x2000);
    Record out;
    // The printer data of the device name cannot be read.
    EXPECT_EQ(
        UpgradeDefaultDevmode(in.get(), TVKDEVMODE_PUBLIC_SIZE, out.get(), u"No Such Printer", handle_.get()),
        UPGRADE_DM_DEFAULTS);
    Record named;
    // The expected defaults are built for the same unknown name, since the name is an input of the
    // default record and the one for kTestPrinter could differ.
    ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), named.get(), nullptr, u"No Such Printer"));
    EXPECT_TRUE(out.samePublicPart(named));
}

// ---- The printer's non-device data ------------------------------------------------------

TEST_F(SettingsUpgradeTest, ALegacyUpgradeMovesTheNonDeviceDataAndFaxListToThePrinter) {
    ASSERT_NO_FATAL_FAILURE(install());
    // Contains a zero byte in the middle, so a list that was copied as a text would arrive
    // shortened.
    const std::vector<BYTE> fax = {'F', 'A', 'X', 0, 1, 2, 3, 4, 5};
    {
        PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        ASSERT_TRUE(pd_WriteChunkedValue(admin.h, u"FaxSendList", fax.data(), DWORD(fax.size())));
    }
    const std::vector<BYTE> old = buildOld({0x4004});
    Record out;
    ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
    std::vector<BYTE> trailer;
    Record nonDev = storedNonDevice(&trailer);
    // The trailer must be the list byte for byte: it follows the non-device data directly and runs
    // to the end of the value.
    EXPECT_EQ(trailer, fax);
    // The old record's non-device settings are the printer's now: 1795 was at 2062.
    EXPECT_EQ(utf8(nonDev.text(1795)), utf8(markerText(2062)));
    // The marker of 2060 is 2 * 20 + 1 = 41.
    EXPECT_EQ(nonDev.number(1794) & 0xFF, marker(2060));
}

TEST_F(SettingsUpgradeTest, AUserWithoutAdministratorRightsUpgradesWithoutRewritingThePrinter) {
    ASSERT_NO_FATAL_FAILURE(install());
    becomeUser();
    Record defaultRecord = defaults();
    const std::vector<BYTE> old = buildOld({0x4004});
    Record out;
    ASSERT_EQ(upgrade(old, out), UPGRADE_DM_UPGRADED);
    expectOldValues(old, DWORD(old.size()), 0x4004, out, defaultRecord);
    DWORD size = 0;
    // The upgrade succeeds for this user with all its public settings, but the value must not
    // exist afterwards. The printer is new in each test, so no earlier upgrade can have left one.
    EXPECT_FALSE(pd_ReadChunkedValue(printer_.h, u"N_Dev", nullptr, &size));
}

// ---- Favorites ---------------------------------------------------------------------------

TEST_F(SettingsUpgradeTest, AFavoriteTakesItsNonDevicePartByResult) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    auto withNonDevice = [](Record r) {
        // Starts at 2 because the first two bytes are the version, which is written below. The
        // pattern i * 7 wraps at 256 and tells neighbouring bytes apart, so data copied from a
        // shifted place does not match.
        for (DWORD i = 2; i < NONDEVDAT_SIZE; ++i)
            r.bytes[NONDEVDAT_OFFSET + i] = BYTE(i * 7);
        putLE(r.bytes, NONDEVDAT_OFFSET, 2, 0x5003); // an older non-device version
        return r;
    };
    struct Case {
        const char* name;
        Record stored;
        DWORD storedSize;
        int expected;
        DWORD copiedFrom; // offset of the stored non-device bytes, 0: none
        DWORD copied;     // bytes taken from there
    };
    Record own = withNonDevice(current());
    Record older = withNonDevice(current(0x5003, 0x2000));
    Record shorter = withNonDevice(current(0x5003, 0x2000));
    // The stored non-device part is looked for behind the record's own sizes, here at 220 + 1200 =
    // 1420 and not at NONDEVDAT_OFFSET.
    shorter.get()->dm.dmDriverExtra = 1200;
    Record foreign = withNonDevice(current());
    foreign.setModelName(u"Other");
    // An unchanged record gives its non-device part whole or not at all: one missing byte leads to
    // the defaults. An upgraded one gives as many bytes as are there, 100 in the shorter case, and
    // the defaults fill the rest. A record that ends in defaults gives none.
    const Case cases[] = {
        {"unchanged, whole", own, TVKDEVMODE_FULL_SIZE, UPGRADE_DM_UNCHANGED, NONDEVDAT_OFFSET,
         NONDEVDAT_SIZE},
        {"unchanged, without non-device part", own, TVKDEVMODE_PUBLIC_SIZE, UPGRADE_DM_UNCHANGED, 0, 0},
        {"unchanged, part of it", own, TVKDEVMODE_FULL_SIZE - 1, UPGRADE_DM_UNCHANGED, 0, 0},
        {"upgraded", older, TVKDEVMODE_FULL_SIZE, UPGRADE_DM_UPGRADED, NONDEVDAT_OFFSET, NONDEVDAT_SIZE},
        {"upgraded, shorter private part", shorter, TVK_DM_SIZE + 1200 + 100, UPGRADE_DM_UPGRADED,
         TVK_DM_SIZE + 1200, 100},
        {"upgraded, without non-device part", older, TVKDEVMODE_PUBLIC_SIZE, UPGRADE_DM_UPGRADED, 0, 0},
        {"defaults", foreign, TVKDEVMODE_FULL_SIZE, UPGRADE_DM_DEFAULTS, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block has exactly the stated size, so a read behind it can be caught by the
        // sanitizer build.
        std::vector<BYTE> stored(c.stored.bytes.begin(), c.stored.bytes.begin() + c.storedSize);
        Record out;
        ASSERT_EQ(UpgradeUserSelDevmode(printer_.h, stored.data(), c.storedSize, out.get()), c.expected);
        Record expected = defaultRecord;
        if (c.copied != 0)
            std::memcpy(expected.bytes.data() + NONDEVDAT_OFFSET, stored.data() + c.copiedFrom, c.copied);
        // An upgrade stamps the current version over the copied one. An unchanged record keeps the
        // 0x5003 it was stored with, which the last expectation of the loop checks.
        if (c.expected == UPGRADE_DM_UPGRADED)
            putLE(expected.bytes, NONDEVDAT_OFFSET, 2, TVK_STRUCT_VERSION); // 1793 reset
        EXPECT_TRUE(out.sameNonDevicePart(expected));
        EXPECT_EQ(out.number(DDMID_NONDEV_STRUCTVERSION),
                  c.expected == UPGRADE_DM_UNCHANGED && c.copied != 0 ? 0x5003u : DWORD(TVK_STRUCT_VERSION));
    }
    Record out;
    EXPECT_EQ(UpgradeUserSelDevmode(nullptr, own.bytes.data(), TVKDEVMODE_FULL_SIZE, out.get()),
              UPGRADE_DM_FAILED);
}

// ---- Conversion service ----------------------------------------------------------------

TEST_F(SettingsUpgradeTest, CommonConvertDevmodeFollowsItsSizeAndModeTable) {
    ASSERT_NO_FATAL_FAILURE(install());
    Record defaultRecord = defaults();
    Record own = current();
    own.set(DDMID_COPIES, 9);
    Record older = current(0x5003, 0x2000);
    older.set(DDMID_COPIES, 8);
    Record foreign = current();
    foreign.setModelName(u"Other");
    struct Case {
        const char* name;
        bool handle, withSize;
        DWORD size;
        WORD mode;
        Record* in;
        bool out;
        int expected;
        DWORD sizeAfter;
        DWORD lastError; // 0: not looked at
        DWORD copies;    // of the out record when written
    };
    // The results are -2 for a wrong argument or mode, -1 for a buffer that is too small, 1 for an
    // upgraded record, 2 for an own one and 3 for defaults. The size comes back as 1548 both when
    // it was too small and when it was larger. The default mode ignores the input: copies is 1
    // although the record says 9.
    const Case cases[] = {
        {"no size", true, false, 0, CONVERT_DM_UPGRADE, &own, true, -2, 0, ERROR_INVALID_PARAMETER, 0},
        {"no handle", false, true, 1548, CONVERT_DM_UPGRADE, &own, true, -2, 1548, 0, 0},
        {"size 1547", true, true, 1547, CONVERT_DM_UPGRADE, &own, true, -1, 1548, ERROR_INSUFFICIENT_BUFFER,
         0},
        {"size 0, mode 4", true, true, 0, CONVERT_DM_DEFAULT, &own, true, -1, 1548, ERROR_INSUFFICIENT_BUFFER,
         0},
        {"mode 2", true, true, 1548, 2, &own, true, -2, 1548, 0, 0},
        {"mode 1 without input", true, true, 1548, CONVERT_DM_UPGRADE, nullptr, true, -2, 1548, 0, 0},
        {"mode 1 without output", true, true, 1548, CONVERT_DM_UPGRADE, &own, false, -2, 1548, 0, 0},
        {"own record", true, true, 1548, CONVERT_DM_UPGRADE, &own, true, 2, 1548, 0, 9},
        {"own record, size 5364", true, true, 5364, CONVERT_DM_UPGRADE, &own, true, 2, 1548, 0, 9},
        {"older record", true, true, 1548, CONVERT_DM_UPGRADE, &older, true, 1, 1548, 0, 8},
        {"foreign record", true, true, 1548, CONVERT_DM_UPGRADE, &foreign, true, 3, 1548, 0, 1},
        {"defaults", true, true, 2000, CONVERT_DM_DEFAULT, &own, true, 3, 1548, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record out;
        std::fill(out.bytes.begin(), out.bytes.end(), BYTE(0xEE));
        DWORD size = c.size;
        // Cleared before the call, so an error code left by an earlier case cannot satisfy the
        // check.
        SetLastError(ERROR_SUCCESS);
        const int result = CommonConvertDevmode(
            kTestPrinter, c.handle ? handle_.get() : nullptr, c.in != nullptr ? c.in->get() : nullptr,
            c.out ? out.get() : nullptr, c.withSize ? &size : nullptr, c.mode);
        EXPECT_EQ(result, c.expected);
        if (c.withSize) {
            EXPECT_EQ(size, c.sizeAfter);
        }
        if (c.lastError != 0) {
            EXPECT_EQ(GetLastError(), c.lastError);
        }
        // A zero in the table stands for a call that must not write. The fill byte at offset 0
        // then has to be intact, while after a successful call it has to be intact from 1548 on.
        if (c.copies != 0) {
            EXPECT_EQ(out.number(DDMID_COPIES), c.copies);
            EXPECT_EQ(out.bytes[TVKDEVMODE_PUBLIC_SIZE], 0xEE);
        } else {
            EXPECT_EQ(out.bytes[0], 0xEE);
        }
        if (result == 3) {
            EXPECT_TRUE(out.samePublicPart(defaultRecord));
        }
    }
}

// ---- The printer's current record and the own-record test -------------------------------

// Adds a printer of the test model whose default devmode is the record given.
void addPrinterWithDevmode(const std::u16string& printer, std::vector<BYTE> devmode) {
    // The vector is taken by value because the printer structure wants a pointer to writable data,
    // and the caller's record should not be exposed to changes.
    kavtest::addPrinter(printer, u"PTEST.DDD", reinterpret_cast<DEVMODEW*>(devmode.data()));
}

TEST_F(SettingsUpgradeTest, MakeEnvironmentGivesThePrinterInfoWithTheCurrentRecord) {
    // Enforces colour mode 1 for the model. The record below asks for 2, so the result shows that
    // the setting is applied on top of the upgraded devmode and not only on the defaults.
    writePreConfig("[AB_12_C_X]\nColorMode.enforced=gray\n");
    ASSERT_NO_FATAL_FAILURE(install());
    // A printer whose devmode an older driver wrote.
    Record older = current(0x5003, 0x2000);
    older.set(DDMID_COPIES, 4);
    older.set(DDMID_COLORMODE, 2);
    ASSERT_NO_FATAL_FAILURE(addPrinterWithDevmode(
        u"Kept Printer",
        std::vector<BYTE>(older.bytes.begin(), older.bytes.begin() + TVKDEVMODE_PUBLIC_SIZE)));
    PrinterHandle kept(openPrinter(u"Kept Printer"));
    ASSERT_NE(kept.h, nullptr);

    struct Case {
        const char* name;
        HANDLE printer;
        DWORD copies;
    };
    // Copies tells the two sources apart: 1 comes from the model's defaults and 4 from the devmode
    // of the second printer, which went through the upgrade.
    const Case cases[] = {{"without a devmode", printer_.h, 1}, {"with a devmode", kept.h, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record out;
        DWORD size = TVKDEVMODE_FULL_SIZE;
        BOOL success = FALSE;
        LPBYTE block = wNTc_MakeEnvironment(c.printer, handle_.get(), out.get(), &size, &success);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(success);
        // The size goes in as the room in the buffer, 5364, and comes out as the 1548 bytes of the
        // public part.
        EXPECT_EQ(size, TVKDEVMODE_PUBLIC_SIZE);
        const auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block);
        // The returned block does not contain the devmode but points to the caller's record. That
        // record has to live as long as the block is used, and freeing the block does not free it.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(info->pDevMode), out.bytes.data());
        EXPECT_EQ(out.number(DDMID_COPIES), c.copies);
        EXPECT_EQ(out.number(DDMID_COLORMODE), 1u); // enforced
        EXPECT_TRUE(wNTc_IsDevmodeOurs(out.get()));
        GlobalFree(block);
    }
    Record out;
    DWORD size = TVKDEVMODE_PUBLIC_SIZE;
    // Preset to TRUE before each failing call, so the checks prove that the function clears it and
    // does not merely leave it alone.
    BOOL success = TRUE;
    EXPECT_EQ(wNTc_MakeEnvironment(printer_.h, nullptr, out.get(), &size, &success), nullptr);
    EXPECT_FALSE(success);
    success = TRUE;
    EXPECT_EQ(wNTc_MakeEnvironment(printer_.h, handle_.get(), nullptr, &size, &success), nullptr);
    EXPECT_FALSE(success);
    success = TRUE;
    EXPECT_EQ(wNTc_MakeEnvironment(printer_.h, handle_.get(), out.get(), nullptr, &success), nullptr);
    EXPECT_FALSE(success);
    // Too small for the record, so the call has to fail even though all its pointers are valid.
    size = 100;
    success = TRUE;
    EXPECT_EQ(wNTc_MakeEnvironment(printer_.h, handle_.get(), out.get(), &size, &success), nullptr);
    EXPECT_FALSE(success);
    EXPECT_EQ(wNTc_MakeEnvironment(printer_.h, handle_.get(), out.get(), &size, nullptr), nullptr);
}

TEST_F(SettingsUpgradeTest, OwnRecordsPassTheFourChecks) {
    ASSERT_NO_FATAL_FAILURE(install());
    struct Case {
        const char* name;
        void (*change)(Record&);
        BOOL expected;
    };
    // The checks concern the devmode version, the public size, a private part that is not empty
    // and the driver version. A public size of 212 passes here, while the upgrade answers it with
    // defaults, so this test does not replace the upgrade's decision.
    const Case cases[] = {
        {"own", [](Record&) {}, TRUE},
        {"other devmode version", [](Record& r) { r.get()->dm.dmSpecVersion = 0x0400; }, FALSE},
        {"other size", [](Record& r) { r.get()->dm.dmSize = 100; }, FALSE},
        {"size of the older public part", [](Record& r) { r.get()->dm.dmSize = 212; }, TRUE},
        {"no private part", [](Record& r) { r.get()->dm.dmDriverExtra = 0; }, FALSE},
        {"other driver version", [](Record& r) { r.get()->wDriverVersion = 0x2000; }, FALSE},
        {"other model", [](Record& r) { r.setModelName(u"Other"); }, TRUE}, // not one of the four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for every case, so the changes do not add up.
        Record r = current();
        c.change(r);
        EXPECT_EQ(wNTc_IsDevmodeOurs(r.get()), c.expected);
    }
    EXPECT_FALSE(wNTc_IsDevmodeOurs(nullptr));
}

} // namespace

#endif // KAV_KERNEL
