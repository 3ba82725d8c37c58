// The favorites store below the user key of a printer of the sample model: favorite
// numbers, the favorite keys, the presets of the description, favorites of another
// model and the per-paper margins of a favorite.
#ifndef KAV_KERNEL
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "printer_data/current_user.h"
#include "support/registry_values.h"
#include "support/setting_values.h"
#include "settings/default_settings.h"
#include "settings/settings_merge.h"
#include "printer_data/paper_margins.h"
#include "sample_printer_fixture.h"
#include "setting_ids.h"

namespace {

using namespace printer_test;
using kavtest::utf16;
using kavtest::utf8;

using Bytes = std::vector<BYTE>;
using Id = std::array<BYTE, PRNID_SIZE>;

// Favorites are checked from two sides here: through the store's own load functions, and by
// reading the raw registry values under the printer's user key, so that a mistake made alike in
// saving and loading still shows. FavoritesTest prepares current_, a record of the sample model's
// defaults, which the tests save as a favorite, copy and change, or pass to a load as the record
// to match. The list of numbers and the keys of the favorites are separate data, and tests that
// need both write both. The last test compiles small models of its own to vary the number of
// preset entries.
constexpr char16_t kSample[] = u"KAV C3520";
constexpr char kUserRoot[] = "Software\\Solvi Dalmor\\KAV Printer Driver\\";
// Makes 26 numbers, or 52 bytes when stored. The loads get it too: one that has to make the
// presets again stores a list of this length.
constexpr WORD kCapacity = 3 + 23; // entries of the presets item + 23

// The list ends at its first 0 or at the capacity, whichever comes first, and the result lies
// between 1 and the capacity. So {1, 2, 4, 0} gives 3, and {1, 0, 2, 3} gives 2 because the 2
// behind the 0 does not count. {5, 6, 7} with capacity 3 has no free entry but still gives 1: the
// function looks at numbers, not at room in the list.
TEST(CreateFavoriteIndex, GivesTheLowestFreeNumber) {
    struct Case {
        std::vector<WORD> list;
        WORD capacity;
        // -1 means that no number from 1 to the capacity is free, which is also the answer for a
        // capacity of 0.
        int expected;
    } cases[] = {
        {{1, 2, 4, 0}, 10, 3}, {{1, 2, 3}, 3, -1},   {{0}, 5, 1},
        {{2, 3, 0}, 5, 1},     {{1, 2, 3, 0}, 4, 4}, {{1, 0, 2, 3}, 4, 2}, // read up to the 0
        {{3, 1, 2}, 3, -1},                                                // up to the capacity
        {{5, 6, 7}, 3, 1},     {{1}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.list) + " capacity " + std::to_string(c.capacity));
        EXPECT_EQ(CreateFavoriteIndex(c.list.data(), c.capacity), c.expected);
    }
    // A null list is an error and not an empty list, which would give 1.
    EXPECT_EQ(CreateFavoriteIndex(nullptr, 10), -1);
}

// Lets unique_ptr hand a record back through dmDeleteTVKDEVMODE, the counterpart of
// dmCreateTVKDEVMODE, also when an ASSERT leaves the test early.
struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

// Adds to the sample printer a record of its defaults and helpers that read the registry directly,
// without the load functions under test.
class FavoritesTest : public SamplePrinterTest {
protected:
    FavoritesTest() : SamplePrinterTest(kSample) {}
    void SetUp() override {
        SamplePrinterTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the lines below would run with a printer or handle that was not set up.
        if (HasFatalFailure())
            return;
        current_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), current_.get(), nullptr, kSample));
        // Loads compare the model name of a favorite with that of current_, so the tests below
        // mean nothing unless this name is right.
        ASSERT_EQ(modelOf(current_.get()), "KAV C3520");
    }
    static std::string modelOf(TVKDEVMODE* devmode) {
        return utf8(kavtest::settingText(DDMID_MODELNAME, devmode, nullptr));
    }
    static DWORD settingOf(TVKDEVMODE* devmode, WORD id) {
        return kavtest::settingNumber(id, devmode, nullptr);
    }
    // Use it on copies of current_ only; changing the shared record would change what the loads
    // compare with.
    static void setModel(TVKDEVMODE* devmode, const char16_t* model) {
        kavtest::setSettingText(DDMID_MODELNAME, devmode, nullptr, model);
    }

    // Builds the path below HKEY_CURRENT_USER from the printer's id, written as hexadecimal
    // digits, and an optional subkey. The id is checked with EXPECT_TRUE because the ASSERT macros
    // return without a value and cannot be used in a function that returns a string.
    std::u16string userKey(const std::string& subkey = "") {
        Id id{};
        EXPECT_TRUE(getPRNID(printer_.h, id.data()));
        static const char digits[] = "0123456789ABCDEF";
        std::string path = kUserRoot;
        // Two upper-case digits for a byte, high half first: 0xA7 becomes "A7" and 0x05 becomes
        // "05", so the length of the key name does not depend on the values.
        for (const BYTE b : id) {
            path += digits[b >> 4];
            path += digits[b & 15];
        }
        if (!subkey.empty())
            path += "\\" + subkey;
        return utf16(path);
    }
    std::optional<Bytes> value(const std::string& subkey, const char16_t* name, DWORD* type = nullptr) {
        return kavtest::registryValue(HKEY_CURRENT_USER, userKey(subkey), name, type);
    }
    // An open that fails for whatever reason counts as a missing key.
    bool keyExists(const std::string& subkey) {
        HKEY key = nullptr;
        if (RegOpenKeyW(HKEY_CURRENT_USER, userKey(subkey).c_str(), &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Decodes the raw value by hand, low byte first: the bytes 2, 1 give 0x0102. A missing value
    // gives an empty list, and the loop condition leaves out a single byte at the end.
    std::vector<WORD> storedIndex() {
        const auto bytes = value("Favorite", u"UserIndex");
        std::vector<WORD> list;
        if (bytes)
            for (size_t i = 0; i + 1 < bytes->size(); i += 2)
                list.push_back(WORD((*bytes)[i] | ((*bytes)[i + 1] << 8)));
        return list;
    }
    // Fills up with zeros to the stored length. A list longer than size would be cut.
    static std::vector<WORD> padded(std::vector<WORD> list, size_t size = kCapacity) {
        list.resize(size, 0);
        return list;
    }
    std::string nameOf(WORD number) {
        WCHAR name[64] = {};
        if (!LoadCurrentUserUserSel(printer_.h, handle_.get(), nullptr, nullptr, number, nullptr, name, 64,
                                    nullptr, 0, nullptr, kCapacity))
            return "<none>";
        return utf8(name);
    }
    // Writes the favorite itself; tests that need its number in a list supply or save that list
    // themselves. The ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void saveFavorite(WORD number, TVKDEVMODE* record, const char16_t* name, DWORD flag) {
        ASSERT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), number, record, name, u"c", &flag));
    }

    // Filled in SetUp with the model's defaults. Tests copy it over TVKDEVMODE_FULL_SIZE bytes to
    // get a record that differs in one setting only.
    RecordPtr current_;
};

// The number in the key name has at least two digits: 7 gives UserSel07, while 123 is neither cut
// nor padded.
TEST_F(FavoritesTest, FavoriteKeysAreNamedByTheirNumber) {
    const DWORD user = CU_FAVORITE_USER;
    ASSERT_TRUE(
        SaveCurrentUserUserSel(printer_.h, handle_.get(), 7, current_.get(), u"Seven", u"The 7th", &user));
    // Record, comment and flag are null here, and the checks below expect no value for the record
    // and the comment.
    ASSERT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), 123, nullptr, u"Many", nullptr, nullptr));
    EXPECT_TRUE(keyExists("Favorite\\UserSel07"));
    EXPECT_TRUE(keyExists("Favorite\\UserSel123"));
    EXPECT_FALSE(keyExists("Favorite\\UserSel7"));

    DWORD type = 0;
    const auto devmode = value("Favorite\\UserSel07", u"DEVMODE", &type);
    ASSERT_TRUE(devmode.has_value());
    EXPECT_EQ(devmode->size(), TVKDEVMODE_FULL_SIZE);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // The stored text includes its NUL: six UTF-16 characters, low byte first, make 12 bytes.
    EXPECT_EQ(value("Favorite\\UserSel07", u"Name", &type),
              (Bytes{'S', 0, 'e', 0, 'v', 0, 'e', 0, 'n', 0, 0, 0}));
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Pins the stored form of CU_FAVORITE_USER to 1, since existing registry data depends on it.
    EXPECT_EQ(value("Favorite\\UserSel07", u"Flag", &type), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    // Only what is given is written.
    EXPECT_FALSE(value("Favorite\\UserSel123", u"DEVMODE").has_value());
    EXPECT_FALSE(value("Favorite\\UserSel123", u"Comment").has_value());
    EXPECT_EQ(nameOf(123), "Many");

    // Loading reads back those asked for.
    RecordPtr loaded(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    // Eight characters are just enough for "The 7th" with its NUL.
    WCHAR name[8] = {}, comment[8] = {};
    // A value that was not saved, so the check below proves that the load wrote the flag.
    DWORD flag = 99;
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 7, loaded.get(),
                                       name, 8, comment, 8, &flag, kCapacity));
    EXPECT_EQ(utf8(name), "Seven");
    EXPECT_EQ(utf8(comment), "The 7th");
    EXPECT_EQ(flag, CU_FAVORITE_USER);
    EXPECT_EQ(modelOf(loaded.get()), "KAV C3520");
    // For a favorite of the same model, the load must return the saved record byte for byte.
    EXPECT_EQ(std::memcmp(loaded.get(), current_.get(), TVKDEVMODE_FULL_SIZE), 0);

    // A name that does not fit the caller's buffer with its NUL is refused; a missing
    // value fails the load.
    EXPECT_FALSE(LoadCurrentUserUserSel(printer_.h, handle_.get(), nullptr, nullptr, 7, nullptr, name, 5,
                                        nullptr, 0, nullptr, kCapacity));
    // "Seven" needs 6 characters with its NUL: the 5 above are one too few, and 6 just fit.
    EXPECT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), nullptr, nullptr, 7, nullptr, name, 6,
                                       nullptr, 0, nullptr, kCapacity));
    // Favorite 123 was saved without a comment, so asking for one fails although its name can be
    // read.
    EXPECT_FALSE(LoadCurrentUserUserSel(printer_.h, handle_.get(), nullptr, nullptr, 123, nullptr, nullptr, 0,
                                        comment, 8, nullptr, kCapacity));
    // Without the model's handle a load that asks for the record fails, even for a favorite that
    // exists.
    EXPECT_FALSE(LoadCurrentUserUserSel(printer_.h, nullptr, current_.get(), nullptr, 7, loaded.get(),
                                        nullptr, 0, nullptr, 0, nullptr, kCapacity));
}

// The registry does not guarantee that a REG_SZ value ends in a NUL, so the reader has to go by
// the stored size.
TEST_F(FavoritesTest, StoredNameWithoutNulIsReadWithinItsSize) {
    const DWORD user = CU_FAVORITE_USER;
    ASSERT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), 1, nullptr, u"x", nullptr, &user));
    const char16_t raw[] = {u'a', u'b', u'c'};
    // Overwrites the name with 6 bytes and no NUL, going past SaveCurrentUserUserSel, which would
    // store the NUL as well.
    ASSERT_TRUE(SaveCurrentUserData(printer_.h, handle_.get(), raw, sizeof raw, REG_SZ,
                                    u"Favorite\\UserSel01", u"Name"));
    EXPECT_EQ(nameOf(1), "abc");
}

TEST_F(FavoritesTest, UserIndexIsSavedAndLoadedWithinTheList) {
    WORD list[4] = {9, 9, 9, 9};
    EXPECT_FALSE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), list, 4)); // nothing stored
    // A null list means there is nothing to do and succeeds, in contrast to a list for which
    // nothing is stored.
    EXPECT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), nullptr, 4));
    EXPECT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), nullptr, 4));

    // 0x0102 has two different bytes and so shows the byte order, which small numbers alone would
    // show less clearly.
    const WORD six[6] = {3, 1, 0x0102, 5, 0, 0};
    ASSERT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), six, 6));
    DWORD type = 0;
    EXPECT_EQ(value("Favorite", u"UserIndex", &type), (Bytes{3, 0, 1, 0, 2, 1, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(type, DWORD(REG_BINARY));

    // The 12 stored bytes hold six numbers but the list has room for four; the rest is dropped and
    // the load still succeeds.
    ASSERT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), list, 4)); // cut to the list
    EXPECT_EQ(std::vector<WORD>(list, list + 4), (std::vector<WORD>{3, 1, 0x0102, 5}));
    WORD longer[8];
    // Filled with a pattern so that zeros at the end can only come from the load.
    std::fill(std::begin(longer), std::end(longer), 0xEEEE);
    ASSERT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), longer, 8)); // the rest is zero
    EXPECT_EQ(std::vector<WORD>(longer, longer + 8), (std::vector<WORD>{3, 1, 0x0102, 5, 0, 0, 0, 0}));

    // An odd stored byte is no number.
    const BYTE odd[] = {4, 0, 7};
    ASSERT_TRUE(
        SaveCurrentUserData(printer_.h, handle_.get(), odd, 3, REG_BINARY, u"Favorite", u"UserIndex"));
    // Of the bytes 4, 0, 7 the first two give the number 4 and the 7 is dropped. The list still
    // held the numbers of the earlier load, so the zeros behind the 4 show that it was cleared.
    ASSERT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), list, 4));
    EXPECT_EQ(std::vector<WORD>(list, list + 4), (std::vector<WORD>{4, 0, 0, 0}));
}

TEST_F(FavoritesTest, PresetsOfTheDescriptionBecomeFavorites) {
    // All zeros is an empty list, so the presets get the numbers from 1 on.
    WORD list[kCapacity] = {};
    ASSERT_TRUE(CreateCurrentUserBaseSel(printer_.h, handle_.get(), kSample, list, kCapacity));
    // Items 1 to count - 1 of the presets item; the last stands for the user's own.
    EXPECT_EQ(std::vector<WORD>(list, list + kCapacity), padded({1, 2, 3, 4}));
    EXPECT_EQ(storedIndex(), padded({1, 2, 3, 4})); // the whole capacity is written

    // One row for each preset of the sample description. The first two carry the defaults
    // unchanged, the other two change settings on top of them.
    struct Expected {
        WORD number;
        const char* name;
        const char* comment;
        DWORD duplex;
        DWORD colour;
        bool defaults; // the record is the printer's own defaults
    } expected[] = {
        {1, "Standard", "Factory settings", 1, 0, true},
        {2, "Last Used Settings", "The settings of the last OK", 1, 0, true},
        {3, "Eco Printing", "2-sided, black and white", 2, 1, false},
        {4, "Stapled Handout", "2-sided, stapled top left", 2, 0, false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        WCHAR name[64] = {}, comment[64] = {};
        // Neither of the flags, so a load that leaves it alone is noticed.
        DWORD flag = 9;
        ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, e.number,
                                           record.get(), name, 64, comment, 64, &flag, kCapacity));
        EXPECT_EQ(utf8(name), e.name);
        EXPECT_EQ(utf8(comment), e.comment);
        EXPECT_EQ(flag, CU_FAVORITE_PRESET);
        // Setting 16 is compared with the duplex column and setting 270 with the colour column.
        EXPECT_EQ(settingOf(record.get(), 16), e.duplex);
        EXPECT_EQ(settingOf(record.get(), 270), e.colour);
        EXPECT_EQ(modelOf(record.get()), "KAV C3520");
        // A fresh sheet compares its record with favorite 1: equal, the favorite is not
        // marked as changed.
        EXPECT_EQ(ddm_CompFavoriteDevmode(record.get(), current_.get(), nullptr) != 0, e.defaults);
    }
    // Four presets were made, so no fifth key may appear for the last item.
    EXPECT_FALSE(keyExists("Favorite\\UserSel05"));
}

// Matching needs both the name and the preset flag. With 1 and 9 in use, "Standard" finds only the
// user's favorite of that name and takes the lowest free number, 2; "Last Used Settings" takes 3;
// "Eco Printing" finds preset 9 and keeps it; "Stapled Handout" takes 4. New numbers are added at
// the end, which gives 1, 9, 2, 3, 4.
TEST_F(FavoritesTest, PresetsReuseTheNumberOfAPresetOfTheSameName) {
    // "Eco Printing" is kept as preset 9; a user's own "Standard" is not a preset.
    ASSERT_NO_FATAL_FAILURE(saveFavorite(9, current_.get(), u"Eco Printing", CU_FAVORITE_PRESET));
    ASSERT_NO_FATAL_FAILURE(saveFavorite(1, current_.get(), u"Standard", CU_FAVORITE_USER));
    WORD list[kCapacity] = {1, 9};
    ASSERT_TRUE(CreateCurrentUserBaseSel(printer_.h, handle_.get(), kSample, list, kCapacity));
    EXPECT_EQ(std::vector<WORD>(list, list + kCapacity), padded({1, 9, 2, 3, 4}));
    EXPECT_EQ(nameOf(2), "Standard");
    EXPECT_EQ(nameOf(9), "Eco Printing");
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    DWORD flag = 9;
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 9, record.get(),
                                       nullptr, 0, nullptr, 0, &flag, kCapacity));
    // Preset 9 was saved above with the defaults, where this setting is 1, so a 2 proves that its
    // record was replaced and not just its number kept.
    EXPECT_EQ(settingOf(record.get(), 16), 2u); // rewritten with the preset's settings
    EXPECT_EQ(flag, CU_FAVORITE_PRESET);
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 1, nullptr,
                                       nullptr, 0, nullptr, 0, &flag, kCapacity));
    EXPECT_EQ(flag, CU_FAVORITE_USER); // the user's own favorite stays

    // Search by name and flag.
    EXPECT_EQ(
        local_SearchCurrentUserUserSel(printer_.h, handle_.get(), nullptr, list, kCapacity, u"Standard", 0),
        2);
    // The last argument selects the kind: 0 finds preset 2, and 1 finds the user's own favorite 1
    // of the same name.
    EXPECT_EQ(
        local_SearchCurrentUserUserSel(printer_.h, handle_.get(), nullptr, list, kCapacity, u"Standard", 1),
        1);
    // The comparison is exact: neither another letter case nor the beginning of a name matches,
    // and -1 means nothing was found.
    EXPECT_EQ(
        local_SearchCurrentUserUserSel(printer_.h, handle_.get(), nullptr, list, kCapacity, u"standard", 0),
        -1);
    EXPECT_EQ(
        local_SearchCurrentUserUserSel(printer_.h, handle_.get(), nullptr, list, kCapacity, u"Stand", 0), -1);
}

TEST_F(FavoritesTest, PresetsThatFindNoRoomFail) {
    // Both entries are taken and there is no 0 to mark free room. Number 1 is unused, but a free
    // number does not help when the list cannot hold it.
    WORD full[2] = {7, 8};
    EXPECT_FALSE(CreateCurrentUserBaseSel(printer_.h, handle_.get(), kSample, full, 2));
}

// What happens to a favorite whose record names another model depends on its flag: a user's own
// favorite is refused, while a preset is made again.
TEST_F(FavoritesTest, FavoriteOfAnotherModel) {
    RecordPtr other(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    // The whole record is copied before its name is changed, so that the model name is the only
    // difference a load can react to.
    std::memcpy(other.get(), current_.get(), TVKDEVMODE_FULL_SIZE);
    ASSERT_NO_FATAL_FAILURE(setModel(other.get(), u"KAV F200"));
    RecordPtr sameButCase(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    std::memcpy(sameButCase.get(), current_.get(), TVKDEVMODE_FULL_SIZE);
    ASSERT_NO_FATAL_FAILURE(setModel(sameButCase.get(), u"kav c3520"));

    // A user's own favorite of another model fails and changes nothing.
    ASSERT_NO_FATAL_FAILURE(saveFavorite(4, other.get(), u"Mine", CU_FAVORITE_USER));
    // Only three entries long: if the presets were wrongly made again, the stored list would
    // become 26 long and the check below would see it.
    const WORD before[3] = {4, 0, 0};
    ASSERT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), before, 3));
    RecordPtr loaded(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    WCHAR name[32] = {};
    EXPECT_FALSE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 4, loaded.get(),
                                        name, 32, nullptr, 0, nullptr, kCapacity));
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{4, 0, 0}));

    // Model names that differ only in letter case are the same model.
    ASSERT_NO_FATAL_FAILURE(saveFavorite(5, sameButCase.get(), u"Case", CU_FAVORITE_USER));
    EXPECT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 5, loaded.get(),
                                       name, 32, nullptr, 0, nullptr, kCapacity));

    // A preset of another model makes the presets be made again for this model: they
    // take numbers from 1 and the list holds them only.
    ASSERT_NO_FATAL_FAILURE(saveFavorite(2, other.get(), u"Old preset", CU_FAVORITE_PRESET));
    DWORD flag = 9;
    // Favorite 2 is replaced during this very call, and the call then returns the new favorite 2,
    // not the old preset it was asked for.
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), nullptr, 2, loaded.get(),
                                       name, 32, nullptr, 0, &flag, kCapacity));
    // The 4 in this list is now the fourth preset, no longer the user's favorite "Mine" that the
    // list held before.
    EXPECT_EQ(storedIndex(), padded({1, 2, 3, 4}));
    EXPECT_EQ(utf8(name), "Last Used Settings");
    EXPECT_EQ(flag, CU_FAVORITE_PRESET);
    EXPECT_EQ(modelOf(loaded.get()), "KAV C3520");
    EXPECT_EQ(settingOf(loaded.get(), 16), 1u); // the new preset's record: the defaults
    // Number 1 was not asked for, so the whole set was made again and not just the favorite being
    // loaded.
    EXPECT_EQ(nameOf(1), "Standard");
}

// Margins are first set for the printer and then copied into favorite 3 by
// SaveCurrentUserUserSelPpMgn. Papers still at their defaults are left out, so a favorite holds
// only real changes. The whole round is run for both orientations, since the order of the four
// stored margins depends on it.
TEST_F(FavoritesTest, MarginsOfAFavoriteKeepOnlyPapersThatDifferFromTheDefaults) {
    // Receives a block from ddd_GetRegistry that the test owns and gives back with ddd_Free after
    // the loop, since both rounds use it.
    LPWSTR root = nullptr;
    ASSERT_EQ(ddd_GetRegistry(handle_.get()->mainContext, DDD_REGISTRY_MACHINE, &root), DDD_OK);
    for (const WORD orientation : {WORD(1), WORD(2)}) {
        SCOPED_TRACE(orientation);
        // Paper 9 (A4) and 13 get margins of their own; paper 1 gets the defaults.
        DWORD a4[4] = {10, 20, 30, 40};
        DWORD b5[4] = {46, 46, 46, 47};
        DWORD letter[4] = {PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT};
        ASSERT_EQ(PpMgn_SetUiMargin(printer_.h, handle_.get(), 9, a4, root, orientation), PPMGN_OK);
        ASSERT_EQ(PpMgn_SetUiMargin(printer_.h, handle_.get(), 13, b5, root, orientation), PPMGN_OK);
        ASSERT_EQ(PpMgn_SetUiMargin(printer_.h, handle_.get(), 1, letter, root, orientation), PPMGN_OK);
        // A value left from before is removed.
        ASSERT_TRUE(
            SaveCurrentUserUserSelPpMgnbyPaperID(printer_.h, handle_.get(), 3, orientation, u"5", a4));

        ASSERT_TRUE(SaveCurrentUserUserSelPpMgn(printer_.h, handle_.get(), 3, orientation));
        // Papers 9 and 13 count; paper 1 has defaults and the old paper 5 is gone. The count is 2
        // in the second round as well, because saving replaces the margins of the first.
        EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 3), 2u);
        EXPECT_FALSE(value("Favorite\\UserSel03\\PaperMargin", u"1").has_value());
        EXPECT_FALSE(value("Favorite\\UserSel03\\PaperMargin", u"5").has_value());
        // Stored order, 16 bytes.
        DWORD stored[4] = {};
        // The stored order is computed with the same translation the store relies on, as it
        // differs from the UI order by orientation.
        ASSERT_EQ(PpMgn_TranslateMargin(PPMGN_TO_STORED, orientation, stored, a4), PPMGN_OK);
        Bytes expected;
        // Four DWORDs, each low byte first, make the 16 bytes; a margin of 10 becomes 10, 0, 0, 0.
        for (const DWORD m : stored)
            for (int b = 0; b < 4; ++b)
                expected.push_back(BYTE(m >> (8 * b)));
        EXPECT_EQ(value("Favorite\\UserSel03\\PaperMargin", u"9"), expected);

        // Read back in UI order, by paper id and by index.
        HKEY key = nullptr;
        ASSERT_TRUE(OpenCurrentUserUserSelPpMgn(printer_.h, handle_.get(), &key, 3));
        DWORD ui[4] = {};
        ASSERT_TRUE(GetCurrentUserUserSelPpMgnbyPaperID(printer_.h, key, u"9", orientation, ui));
        EXPECT_EQ(std::vector<DWORD>(ui, ui + 4), std::vector<DWORD>(a4, a4 + 4));
        // "Num" is not a paper id and must not be read as margins; paper 1 was left out by the
        // save.
        EXPECT_FALSE(GetCurrentUserUserSelPpMgnbyPaperID(printer_.h, key, u"Num", orientation, ui));
        EXPECT_FALSE(GetCurrentUserUserSelPpMgnbyPaperID(printer_.h, key, u"1", orientation, ui));
        std::vector<std::string> names;
        WCHAR name[CU_PPMGN_NAME_LENGTH];
        // Three indexes are tried for two margins, and an index that yields no margin is passed
        // over instead of failing the test.
        for (DWORD index = 0; index < 3; ++index)
            if (GetCurrentUserUserSelPpMgnbyIndex(printer_.h, key, index, orientation, name, ui)) {
                names.push_back(utf8(name));
                if (names.back() == "13") {
                    EXPECT_EQ(std::vector<DWORD>(ui, ui + 4), std::vector<DWORD>(b5, b5 + 4));
                }
            }
        // The registry promises no order of values, so the names are sorted first. They sort as
        // text, which puts "13" before "9".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"13", "9"}));
        EXPECT_FALSE(GetCurrentUserUserSelPpMgnbyIndex(printer_.h, key, 3, orientation, name, ui));
        RegCloseKey(key);
    }
    ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);

    EXPECT_FALSE(SaveCurrentUserUserSelPpMgn(printer_.h, handle_.get(), 3, 3)); // no such orientation
    EXPECT_TRUE(DeleteCurrentUserUserSelPpMgn(printer_.h, handle_.get(), 3));
    // With the key deleted the count is 0, so callers need not ask first whether a favorite has
    // margins.
    EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 3), 0u);
    EXPECT_FALSE(keyExists("Favorite\\UserSel03\\PaperMargin"));
}

// The fixture's test model with registry roots and a presets item of `items` entries.
std::string modelWithPresets(int items) {
    ModelOptions modelOptions;
    modelOptions.base = "";
    std::string model = printerModel(modelOptions);
    // The model is changed by replacing pieces of its JSON text. If a piece is not found, find
    // returns npos and replace throws std::out_of_range, so a change to the fixture's text stops
    // the test instead of quietly giving a model without presets.
    const std::string info = "\"7\": 3}";
    model.replace(model.find(info), info.size(),
                  "\"7\": 3, \"30\": \"SOFTWARE\\\\Test\\\\\", \"33\": \"Software\\\\Test\\\\\"}");
    // The colour capability completes the defaults of the record.
    std::string presets =
        R"json({"id": 345, "name": "Colour Capability", "selectionMethod": 1, "defaultItem": 2,
        "items": [{"name": "Mono", "value": {"type": 8, "value": 1}}, {"name": "Colour", "value": {"type": 8, "value": 2}}]},
      )json";
    // With 0 items the presets option is left out altogether, which is a different case from an
    // option with a single entry.
    if (items > 0) {
        presets += R"json({"id": "0x9018", "name": "Favorites", "selectionMethod": 1, "items": [)json";
        // The raw string keeps the backslash and the r as two characters; the JSON reader turns
        // them into a carriage return. The comma goes in front of each entry but the first, as
        // JSON allows none at the end.
        for (int i = 1; i <= items; ++i)
            presets += std::string(i > 1 ? ", " : "") +
                       R"json({"name": "Only\rcomment", "value": {"type": 3, "value": 1}})json";
        presets += "]},\n      ";
        // Adds a favorite record that sets setting 16 to 2 and carries the name "Only", as the
        // preset entries do.
        const std::string records = "\"records\": {";
        model.replace(
            model.find(records), records.size(),
            records +
                R"json("favorite": [{"id": 1, "name": "Only", "settings": [{"setting": 16, "value": {"type": 2, "value": 2}}]}],)json");
    }
    const std::string options = "\"documentOption\": [\n      ";
    // The new options go in front of the existing ones and end in a comma, so the list must
    // already have an entry to follow them.
    model.replace(model.find(options), options.size(), options + presets);
    return model;
}

class PresetModelTest : public ServicedPrinterTest {};

// The last entry stands for the user's own settings, so two entries give one favorite, and one
// entry or none gives no favorite. Having no presets is still a success.
TEST_F(PresetModelTest, FewerThanTwoPresetEntriesMakeNoFavorite) {
    for (const int items : {0, 1, 2}) {
        SCOPED_TRACE(items);
        // Each count gets its own model file and printer, so no round sees what an earlier one
        // stored.
        const std::string file = "PRE" + std::to_string(items) + ".DDD";
        const std::u16string printer = u"Presets " + utf16(std::to_string(items));
        compile(modelWithPresets(items), file);
        addPrinter(printer, utf16(file));
        PrinterHandle p(openPrinter(printer, PRINTER_ALL_ACCESS));
        FinfoPtr handle(cddd_Open(p.h));
        ASSERT_NE(handle, nullptr);
        // The sevens behind the 0 are leftovers that must not be taken for numbers in use.
        WORD list[4] = {0, 7, 7, 7}; // empty: read up to its 0
        ASSERT_TRUE(CreateCurrentUserBaseSel(p.h, handle.get(), printer.c_str(), list, 4));
        // With two entries the 1 takes the place of the 0 and a new 0 follows it; the sevens
        // behind stay as they were. Otherwise the list does not change.
        const std::vector<WORD> expected =
            items == 2 ? std::vector<WORD>{1, 0, 7, 7} : std::vector<WORD>{0, 7, 7, 7};
        EXPECT_EQ(std::vector<WORD>(list, list + 4), expected);
        // The list is stored even when no favorite was made: this load succeeds, whereas it fails
        // when nothing has ever been stored.
        WORD stored[4] = {};
        ASSERT_TRUE(LoadCurrentUserUserInfo(p.h, handle.get(), stored, 4));
        EXPECT_EQ(std::vector<WORD>(stored, stored + 4), expected);
        WCHAR name[16] = {};
        EXPECT_EQ(LoadCurrentUserUserSel(p.h, handle.get(), nullptr, nullptr, 1, nullptr, name, 16, nullptr,
                                         0, nullptr, 4),
                  items == 2 ? TRUE : FALSE);
    }
}

} // namespace
#endif // KAV_KERNEL
