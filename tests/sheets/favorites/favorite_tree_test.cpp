// The settings tree of the edit dialog: its texts, nesting and opened groups for a few
// favorites, checked against golden dumps in trees/ ("+" an opened group, "-" a closed one, two
// blanks a level).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "favorites_fixture.h"

namespace favorites_test {
namespace {

constexpr int kCancel = 1091;

// The options of the print types and the mailbox, which the sample model does not have.
const char* const kPrintTypeOptions = R"json(      {
        "id": 334,
        "#": "how the printer keeps the job: printed at once, or held until the user releases it",
        "name": "Print Type",
        "selectionMethod": 1,
        "items": [
          {"name": "Normal Print", "value": {"type": 8, "value": 0}},
          {"name": "Secure Print", "value": {"type": 8, "value": 1}},
          {"name": "Sample Print", "value": {"type": 8, "value": 2}},
          {"name": "Mailbox Print", "value": {"type": 8, "value": 3}},
          {"name": "Delayed Print", "value": {"type": 8, "value": 4}}
        ]
      },
      {
        "id": 435,
        "#": "mailbox print: the box number, up to 4 digits",
        "name": "Box Number",
        "selectionMethod": 4,
        "items": [{"name": "None", "value": {"type": 6, "text": ""}}]
      },
      {
        "id": 436,
        "#": "mailbox print: the box password, up to 4 digits",
        "name": "Box Password",
        "selectionMethod": 4,
        "items": [{"name": "None", "value": {"type": 6, "text": ""}}]
      },
)json";

class FavoriteTreeTest : public FavoriteDialogsTest {
protected:
    // The sample model with the print type and mailbox options, compiled over the
    // printer's model file.
    void SetUp() override {
        FavoriteDialogsTest::SetUp();
        if (HasFatalFailure())
            return;
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = source.find("      {\n        \"id\": 297,");
        ASSERT_NE(at, std::string::npos);
        // Each option goes in unless the model has it already.
        const std::string options = kPrintTypeOptions;
        for (size_t from = 0;
             (from = options.find("      {\n        \"id\": ", from)) != std::string::npos;) {
            const size_t next = options.find("      {\n        \"id\": ", from + 1);
            const std::string option =
                options.substr(from, next == std::string::npos ? std::string::npos : next - from);
            const std::string id =
                option.substr(option.find("\"id\""), option.find(',') - option.find("\"id\"") + 1);
            if (source.find(id) == std::string::npos)
                source.insert(at, option);
            from = next == std::string::npos ? options.size() : next;
        }
        handle_.reset();
        compile(source, "KAVC3520.DDD");
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
        data_.ddd = handle_.get();
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        reload();
    }

    // The dump against its golden file in tests/sheets/favorites/trees; with
    // KAV_UPDATE_GOLDEN set in the environment the file is written instead.
    static void expectGolden(const std::string& dump, const std::string& name) {
        const std::string path =
            std::string(KAV_MODELS_DIR) + "/../tests/sheets/favorites/trees/" + name + ".tree";
        if (std::getenv("KAV_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(path, std::ios::binary) << dump;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(dump, golden) << path;
    }

    void setString(TVKDEVMODE* record, WORD id, const std::u16string& text) {
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
        ASSERT_EQ(ddm_SetValue(id, record, nullptr, DDM_TYPE_STRING, DWORD(text.size() + 1) * 2, &slot),
                  DDM_OK);
    }
    // The tree of list line `line`.
    std::string treeOf(int line) {
        std::string dump;
        run(930, [&](HWND d) {
            choose(d, UI_UED_LIST, line);
            dump = treeDump(d);
            click(d, kCancel);
        });
        return dump;
    }
};

TEST_F(FavoriteTreeTest, GoldenTreesOfThreeFavorites) {
    RecordPtr mailbox(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    dmCopyTVKDEVMODE(mailbox.get(), devmode_.get(), TVKDEVMODE_KIND_FULL);
    ASSERT_TRUE(ddm_SetNumber(334, mailbox.get(), nullptr, 3));
    ASSERT_TRUE(ddm_SetNumber(16, mailbox.get(), nullptr, 2));
    ASSERT_TRUE(ddm_SetNumber(320, mailbox.get(), nullptr, 1));
    setString(mailbox.get(), 435, u"12");
    setString(mailbox.get(), 436, u"1234");
    storeFavorite(u"Boxed", mailbox.get()); // line 0; the presets follow

    // Mailbox print: its settings below the print type, the password as asterisks of its
    // length; the groups with a changed value opened.
    expectGolden(treeOf(0), "mailbox");
    // The password stays in the favorite.
    RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    ASSERT_EQ(uiFav_LoadRecord(&data_, devmode_.get(), 5, stored.get()), 1);
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    ASSERT_EQ(ddm_GetValue(436, stored.get(), nullptr, &type, &size, &slot), DDM_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(slot)), u"1234");

    // "Standard": the printer's own defaults, nothing marked.
    expectGolden(treeOf(1), "defaults");
    // "Stapled Handout": 2-sided and stapled.
    expectGolden(treeOf(4), "stapled-handout");
}

// A user-defined paper shows the defined paper's name and size, as the paper lists show
// it, not the item's name.
TEST_F(FavoriteTreeTest, AUserDefinedPaperShowsTheDefinedPapersName) {
    ASSERT_TRUE(ddm_SetNumber(5889, devmode_.get(), &printerData_, 1000));
    ASSERT_TRUE(ddm_SetNumber(5909, devmode_.get(), &printerData_, 1500));
    const std::u16string card = u"Card";
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(card.c_str());
    ASSERT_EQ(
        ddm_SetValue(5929, devmode_.get(), &printerData_, DDM_TYPE_STRING, DWORD(card.size() + 1) * 2, &slot),
        DDM_OK);
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    dmCopyTVKDEVMODE(record.get(), devmode_.get(), TVKDEVMODE_KIND_FULL);
    ASSERT_TRUE(ddm_SetNumber(8, record.get(), nullptr, 262));
    storeFavorite(u"Cards", record.get()); // line 0
    const std::string dump = treeOf(0);
    EXPECT_NE(dump.find("*Paper Size : Card 100 x 150 mm\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Paper Size : User Defined1"), std::string::npos) << dump;
}

TEST_F(FavoriteTreeTest, AFavoriteOfTheDefaultsShowsEveryGroupClosedAndNoMark) {
    storeFavorite(u"Plain"); // the description's defaults
    const std::string dump = treeOf(0);
    expectGolden(dump, "defaults");
    EXPECT_EQ(dump.find('*'), std::string::npos);
    EXPECT_EQ(dump.find('+'), std::string::npos);
}

} // namespace
} // namespace favorites_test
