// Per-paper margins of the current user: the two orders, the defaults, the values in
// the user's "Paper Margin" key and its seeding from the model's template key.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "printer_data/current_user.h"
#include "printer_data/paper_margins.h"
#include "printer_fixture.h"

#ifndef KAV_KERNEL

namespace {

using namespace printer_test;

using Margins = std::array<DWORD, 4>;
using Bytes = std::vector<BYTE>;

// Ends in a backslash because the key name is put directly behind it; kTemplateKey is the result
// and has to be changed together with this.
constexpr char16_t kTemplateRoot[] = u"SOFTWARE\\KAV Test\\";
constexpr char16_t kTemplateKey[] = u"SOFTWARE\\KAV Test\\Paper Margin";
// The same text as item 33 in marginModel(). userKey() builds the expected path from it, so the
// two have to stay alike.
constexpr char16_t kUserRoot[] = u"Software\\KAV Test\\";
// All four values are equal, so the defaults look the same in both orders and for both
// orientations.
constexpr Margins kDefaults = {46, 46, 46, 46};
constexpr WORD kPortrait = 1;
constexpr WORD kLandscape = 2;

// ---- The two orders ---------------------------------------------------------------------------

TEST(PaperMarginOrder, StoredAndUiOrdersFollowTheOrientation) {
    struct Case {
        WORD orientation;
        Margins ui;
    };
    const Margins stored = {10, 20, 30, 40};
    // Portrait exchanges the last two values and landscape exchanges the first pair with the
    // second. Four different numbers are used so that a value in a wrong place shows.
    const Case cases[] = {{kPortrait, {10, 20, 40, 30}}, {kLandscape, {30, 40, 10, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Margins s = stored;
        Margins ui{};
        ASSERT_EQ(PpMgn_TranslateMargin(PPMGN_TO_UI, c.orientation, s.data(), ui.data()), PPMGN_OK);
        EXPECT_EQ(ui, c.ui);
        // The array that is read from must stay as it was.
        EXPECT_EQ(s, stored);
        Margins back{};
        // The arguments keep their places in both directions, stored order first and UI order
        // second; the direction decides which of the two is written.
        ASSERT_EQ(PpMgn_TranslateMargin(PPMGN_TO_STORED, c.orientation, back.data(), ui.data()), PPMGN_OK);
        EXPECT_EQ(back, stored);
    }
}

TEST(PaperMarginOrder, BadDirectionOrOrientationLeavesTheOutputUnchanged) {
    struct Case {
        WORD direction;
        WORD orientation;
    };
    // Values just below and just above the valid ones, for the direction and then for the
    // orientation in each direction.
    const Case cases[] = {{3, kPortrait},       {0, kPortrait},   {PPMGN_TO_UI, 0},
                          {PPMGN_TO_STORED, 0}, {PPMGN_TO_UI, 3}, {PPMGN_TO_STORED, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << "/" << c.orientation);
        Margins stored = {10, 20, 30, 40};
        Margins ui = {1, 2, 3, 4};
        EXPECT_EQ(PpMgn_TranslateMargin(c.direction, c.orientation, stored.data(), ui.data()),
                  PPMGN_BAD_ARGUMENT);
        EXPECT_EQ(stored, (Margins{10, 20, 30, 40}));
        EXPECT_EQ(ui, (Margins{1, 2, 3, 4}));
    }
    Margins ui = {1, 2, 3, 4};
    // The orientation is checked even though the defaults do not depend on it.
    EXPECT_EQ(PpMgn_GetDefaultUiMargin(ui.data(), 0), PPMGN_BAD_ARGUMENT);
    EXPECT_EQ(ui, (Margins{1, 2, 3, 4}));
}

TEST(PaperMarginOrder, DefaultsAre46Everywhere) {
    Margins m{};
    EXPECT_EQ(PpMgn_GetDefaultMargin(m.data()), PPMGN_OK);
    EXPECT_EQ(m, kDefaults);
    for (WORD orientation : {kPortrait, kLandscape}) {
        // Cleared so that the values of the call before cannot pass for the result of this one.
        m = {};
        EXPECT_EQ(PpMgn_GetDefaultUiMargin(m.data(), orientation), PPMGN_OK);
        EXPECT_EQ(m, kDefaults);
    }
}

// ---- The user's key --------------------------------------------------------------------------

// The test model with the two registry roots (item 30 only when asked for item 33).
std::string marginModel(bool userRoot) {
    // The added items go into the object that ends with item 7, which is why the searched text
    // includes the closing brace. If printerModel() stops producing that text, find() gives npos
    // and replace() throws. In the raw strings, two backslashes are the escaped form of one.
    std::string model = printerModel({});
    const std::string from = "\"7\": 3}";
    const std::string roots = userRoot
                                  ? R"("7": 3, "30": "SOFTWARE\\KAV Test\\", "33": "Software\\KAV Test\\"})"
                                  : R"("7": 3, "30": "SOFTWARE\\KAV Test\\"})";
    model.replace(model.find(from), from.size(), roots);
    return model;
}

// Five DWORDs, low byte first: the paper id at offset 0 and the margins at 4, 8, 12 and 16. Paper
// 9 starts with 09 00 00 00.
Bytes marginValue(DWORD paperId, const Margins& m) {
    Bytes b(20);
    const DWORD all[5] = {paperId, m[0], m[1], m[2], m[3]};
    for (size_t i = 0; i < 5; ++i)
        for (size_t k = 0; k < 4; ++k)
            b[4 * i + k] = BYTE(all[i] >> (8 * k));
    return b;
}

// Keeps a printer and its open description for the tests, with short forms of the calls and direct
// access to the registry, so that results can be checked against the stored bytes.
class PaperMarginsTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        setUp(true);
    }
    void TearDown() override {
        // The description and the printer handle are released before the base class takes its
        // environment down. Either can be null if the set-up stopped early.
        handle_.reset();
        if (printer_ != nullptr)
            ClosePrinter(printer_);
        printer_ = nullptr;
        PrinterTest::TearDown();
    }
    // The order matters: the printer is added with the name of the compiled file, and the
    // description is opened once the printer exists. It is separate from SetUp() so that a derived
    // fixture can choose the model.
    void setUp(bool userRoot) {
        compile(marginModel(userRoot), "PTEST.DDD");
        addPrinter(kTestPrinter, u"PTEST.DDD");
        printer_ = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
        handle_ = openDescription();
        ASSERT_NE(handle_, nullptr);
    }

    SHORT get(DWORD paperId, Margins& m, LPCWSTR root = kTemplateRoot) {
        return PpMgn_GetMargin(printer_, handle_.get(), root, paperId, m.data());
    }
    SHORT set(DWORD paperId, const Margins& m) {
        return PpMgn_SetMargin(printer_, handle_.get(), kTemplateRoot, paperId, m.data());
    }
    SHORT getUi(DWORD paperId, Margins& m, WORD orientation) {
        return PpMgn_GetUiMargin(printer_, handle_.get(), paperId, m.data(), kTemplateRoot, orientation);
    }
    // Differs from getUi() when there is no stored value: this one succeeds with the defaults,
    // while getUi() reports PPMGN_NO_VALUE.
    SHORT priority(DWORD paperId, Margins& m, WORD orientation) {
        return PpMgn_GetUiMargin_Priority(printer_, handle_.get(), paperId, m.data(), kTemplateRoot,
                                          orientation);
    }

    // The user's key as the printer's identifier names it; empty without identifier.
    std::u16string userKey() const {
        // The path is the user root, the identifier as upper-case hex and the key name. Each byte
        // gives two digits, high half first, so 0x0A becomes "0A". Tests check that the result is
        // not empty before they rely on it, because an empty path would open the root key itself.
        BYTE prnid[PRNID_SIZE];
        if (!getPRNID(printer_, prnid))
            return {};
        std::u16string path = kUserRoot;
        static const char16_t digits[] = u"0123456789ABCDEF";
        for (BYTE b : prnid) {
            path += digits[b >> 4];
            path += digits[b & 15];
        }
        return path + u"\\Paper Margin";
    }
    static bool keyExists(HKEY root, const std::u16string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    static void writeValue(HKEY root, const std::u16string& path, const std::u16string& name,
                           const Bytes& bytes) {
        HKEY key = nullptr;
        // Creates the key and its parents when they are missing, so a template can be made by
        // writing one value.
        ASSERT_EQ(RegCreateKeyW(root, path.c_str(), &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static Bytes readValue(HKEY root, const std::u16string& path, const std::u16string& name) {
        HKEY key = nullptr;
        if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
            return {};
        // 64 bytes are enough for the values used here. A longer one would fail the query and read
        // as empty, just like a missing key, a missing value or another type.
        Bytes b(64);
        DWORD size = DWORD(b.size());
        DWORD type = 0;
        const LONG e = RegQueryValueExW(key, name.c_str(), nullptr, &type, b.data(), &size);
        RegCloseKey(key);
        if (e != ERROR_SUCCESS || type != REG_BINARY)
            return {};
        b.resize(size);
        return b;
    }
    static DWORD valueCount(HKEY root, const std::u16string& path) {
        HKEY key = nullptr;
        // Tells a missing key from an existing one without values, which gives 0. Subkeys are not
        // counted.
        if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
            return DWORD(-1);
        DWORD values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(key);
        return values;
    }

    HANDLE printer_ = nullptr;
    FinfoPtr handle_;
};

TEST_F(PaperMarginsTest, StoredMarginsReadInBothOrders) {
    ASSERT_EQ(set(9, {10, 20, 30, 40}), PPMGN_OK);
    // The value: the paper id, then the margins in stored order, 20 bytes.
    ASSERT_FALSE(userKey().empty());
    // The value is named by the paper id in decimal.
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, userKey(), u"9"), marginValue(9, {10, 20, 30, 40}));

    Margins m{};
    ASSERT_EQ(get(9, m), PPMGN_OK);
    EXPECT_EQ(m, (Margins{10, 20, 30, 40}));
    ASSERT_EQ(getUi(9, m, kPortrait), PPMGN_OK);
    EXPECT_EQ(m, (Margins{10, 20, 40, 30}));
    ASSERT_EQ(priority(9, m, kLandscape), PPMGN_OK);
    EXPECT_EQ(m, (Margins{30, 40, 10, 20}));

    // Writing UI values back stores them in stored order.
    Margins ui = {30, 40, 10, 20};
    // Landscape UI order {30, 40, 10, 20} goes back to {10, 20, 30, 40}, the same stored bytes as
    // those the portrait call below has to produce.
    ASSERT_EQ(PpMgn_SetUiMargin(printer_, handle_.get(), 8, ui.data(), kTemplateRoot, kLandscape), PPMGN_OK);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, userKey(), u"8"), marginValue(8, {10, 20, 30, 40}));
    ui = {10, 20, 40, 30};
    // The largest paper id. Its value name has to be the unsigned number, where a signed
    // conversion would give "-1".
    ASSERT_EQ(PpMgn_SetUiMargin(printer_, handle_.get(), 4294967295u, ui.data(), kTemplateRoot, kPortrait),
              PPMGN_OK);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, userKey(), u"4294967295"),
              marginValue(4294967295u, {10, 20, 30, 40}));

    // A bad orientation writes nothing.
    EXPECT_EQ(PpMgn_SetUiMargin(printer_, handle_.get(), 11, ui.data(), kTemplateRoot, 0),
              PPMGN_BAD_ARGUMENT);
    EXPECT_TRUE(readValue(HKEY_CURRENT_USER, userKey(), u"11").empty());
}

TEST_F(PaperMarginsTest, WithoutStoredValueTheDefaultsAreUsed) {
    for (WORD orientation : {kPortrait, kLandscape}) {
        SCOPED_TRACE(orientation);
        // Nonzero values, so that a reading without result can be seen to leave the output alone.
        // The call with defaults comes last because it does overwrite them.
        Margins m = {1, 2, 3, 4};
        EXPECT_EQ(get(9, m), PPMGN_NO_VALUE);
        EXPECT_EQ(m, (Margins{1, 2, 3, 4}));
        EXPECT_EQ(getUi(9, m, orientation), PPMGN_NO_VALUE);
        EXPECT_EQ(priority(9, m, orientation), PPMGN_OK);
        EXPECT_EQ(m, kDefaults);
    }
}

// Only a whole 20-byte value is a paper's margins.
TEST_F(PaperMarginsTest, StoredValueOfAnotherSizeIsNoValue) {
    ASSERT_EQ(set(1, {1, 1, 1, 1}), PPMGN_OK); // makes the key
    const Bytes good = marginValue(9, {10, 20, 30, 40});
    struct Case {
        const char* what;
        Bytes bytes;
        SHORT result;
    };
    // The longer values begin with the same 20 good bytes, so they show that the size has to match
    // exactly and not just be large enough.
    const Case cases[] = {
        {"16 bytes", Bytes(good.begin(), good.begin() + 16), PPMGN_NO_VALUE},
        {"19 bytes", Bytes(good.begin(), good.begin() + 19), PPMGN_NO_VALUE},
        {"empty", Bytes{}, PPMGN_NO_VALUE},
        {"21 bytes",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         PPMGN_NO_VALUE},
        {"24 bytes",
         [&] {
             Bytes b = good;
             b.resize(24);
             return b;
         }(),
         PPMGN_NO_VALUE},
        {"20 bytes", good, PPMGN_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name is the same in each row, so a row replaces the value of the one before.
        writeValue(HKEY_CURRENT_USER, userKey(), u"9", c.bytes);
        Margins m = {7, 7, 7, 7};
        EXPECT_EQ(get(9, m), c.result);
        EXPECT_EQ(m, (c.result == PPMGN_OK ? Margins{10, 20, 30, 40} : Margins{7, 7, 7, 7}));
        EXPECT_EQ(priority(9, m, kPortrait), PPMGN_OK);
        // After a value of the wrong size the defaults come back; the good value comes back in
        // portrait UI order, with the last two exchanged.
        EXPECT_EQ(m, (c.result == PPMGN_OK ? Margins{10, 20, 40, 30} : kDefaults));
    }
}

TEST_F(PaperMarginsTest, TemplateSeedsTheUserKeyOnFirstAccessOnly) {
    // The template has to be complete before the first get(), as that call is the one that copies
    // it.
    writeValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"9", marginValue(9, {1, 2, 3, 4}));
    writeValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"8", marginValue(8, {5, 6, 7, 8}));

    Margins m{};
    ASSERT_EQ(get(9, m), PPMGN_OK);
    EXPECT_EQ(m, (Margins{1, 2, 3, 4}));
    // Paper 8 was never asked for, so this shows that the whole template is copied and not just
    // the paper that was read.
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, userKey(), u"8"), marginValue(8, {5, 6, 7, 8}));

    // A later change of the template does not reach the user's existing key.
    writeValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"9", marginValue(9, {9, 9, 9, 9}));
    writeValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"11", marginValue(11, {9, 9, 9, 9}));
    ASSERT_EQ(get(9, m), PPMGN_OK);
    EXPECT_EQ(m, (Margins{1, 2, 3, 4}));
    EXPECT_EQ(get(11, m), PPMGN_NO_VALUE);

    // Forgetting empties the key for good: the template is not copied again.
    ASSERT_EQ(PpMgn_DeleteRegData(printer_, handle_.get(), kTemplateRoot), PPMGN_OK);
    // The key has to stay after its values are gone, because its existence is what stops another
    // copy of the template. Removing it would bring the template's margins back at the next read.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, userKey()));
    EXPECT_EQ(valueCount(HKEY_CURRENT_USER, userKey()), 0u);
    for (DWORD paper : {8u, 9u, 11u}) {
        SCOPED_TRACE(paper);
        EXPECT_EQ(get(paper, m), PPMGN_NO_VALUE);
        EXPECT_EQ(priority(paper, m, kLandscape), PPMGN_OK);
        EXPECT_EQ(m, kDefaults);
    }
    // Handing out the defaults does not write them to the key.
    EXPECT_EQ(valueCount(HKEY_CURRENT_USER, userKey()), 0u);
    // The template itself is left as it was.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"9"), marginValue(9, {9, 9, 9, 9}));
}

TEST_F(PaperMarginsTest, TemplateSubkeysAreCopiedAndForgotten) {
    // Two bytes under another name are no margins, so this also shows that the copy takes values
    // as they are.
    writeValue(HKEY_LOCAL_MACHINE, std::u16string(kTemplateKey) + u"\\Extra", u"1", Bytes{1, 2});
    Margins m{};
    // Paper 9 has no value, but the read still makes the user's key and copies the template.
    EXPECT_EQ(get(9, m), PPMGN_NO_VALUE);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, userKey() + u"\\Extra", u"1"), (Bytes{1, 2}));
    ASSERT_EQ(PpMgn_DeleteRegData(printer_, handle_.get(), kTemplateRoot), PPMGN_OK);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userKey() + u"\\Extra"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, userKey()));
}

TEST_F(PaperMarginsTest, WithoutTemplateTheUserKeyStartsEmpty) {
    Margins m{};
    // A read alone makes the key, and from then on the key counts as seeded even though it is
    // empty.
    EXPECT_EQ(get(9, m), PPMGN_NO_VALUE);
    ASSERT_FALSE(userKey().empty());
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, userKey()));
    EXPECT_EQ(valueCount(HKEY_CURRENT_USER, userKey()), 0u);
    // A template made afterwards is not copied into the existing key.
    writeValue(HKEY_LOCAL_MACHINE, kTemplateKey, u"9", marginValue(9, {1, 2, 3, 4}));
    EXPECT_EQ(get(9, m), PPMGN_NO_VALUE);
}

TEST_F(PaperMarginsTest, WithoutTemplateRootNoKeyIsMade) {
    Margins m = {7, 7, 7, 7};
    // PPMGN_NO_PATH and not PPMGN_NO_VALUE: without a user key and without a template root the
    // search has nowhere to start, and no key may be made that would block a later copy of the
    // template.
    EXPECT_EQ(get(9, m, nullptr), PPMGN_NO_PATH);
    EXPECT_EQ(m, (Margins{7, 7, 7, 7}));
    ASSERT_FALSE(userKey().empty());
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userKey()));
    // Once the key exists the template root is not needed.
    ASSERT_EQ(set(9, {10, 20, 30, 40}), PPMGN_OK);
    // set() passes the template root and so can make the key; after that a null root is accepted.
    EXPECT_EQ(get(9, m, nullptr), PPMGN_OK);
    EXPECT_EQ(m, (Margins{10, 20, 30, 40}));
}

class PaperMarginsWithoutUserRootTest : public PaperMarginsTest {
protected:
    void SetUp() override {
        // Calls the set-up of PrinterTest directly, because the one of PaperMarginsTest would
        // build the model with the user root. The inherited TearDown() fits both.
        PrinterTest::SetUp();
        setUp(false);
    }
};

TEST_F(PaperMarginsWithoutUserRootTest, NoKeyPathGivesMinus100) {
    Margins m = {7, 7, 7, 7};
    // The template root is passed, but without item 33 there is no path for the user's key, so
    // reading, writing and forgetting all give the same result.
    EXPECT_EQ(get(9, m), PPMGN_NO_PATH);
    EXPECT_EQ(set(9, {1, 2, 3, 4}), PPMGN_NO_PATH);
    EXPECT_EQ(PpMgn_DeleteRegData(printer_, handle_.get(), kTemplateRoot), PPMGN_NO_PATH);
    EXPECT_EQ(m, (Margins{7, 7, 7, 7}));
    // Even then the call with defaults succeeds, so its callers get usable margins from a model
    // without a user root.
    EXPECT_EQ(priority(9, m, kPortrait), PPMGN_OK);
    EXPECT_EQ(m, kDefaults);
}

} // namespace

#endif
