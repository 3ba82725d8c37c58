// The favorites file: what the writer puts in it, the round trip onto a new favorite,
// and the refusal of files that do not hold a favorite of this model, through the read
// button of the edit dialog as well.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "favorites_fixture.h"
#include "settings/external_setting_ids.h"
#include "settings/setting_fields.h"
#include "winapi/files.h"
#include "winapi/kavplat.h"

namespace favorites_test {
namespace {

constexpr int kOK = 1092;
constexpr int kCancel = 1091;

class FavoriteFileTest : public FavoriteDialogsTest {
protected:
    void SetUp() override {
        FavoriteDialogsTest::SetUp();
        if (HasFatalFailure())
            return;
        WCHAR temp[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        path_ = std::u16string(temp) + u"mine.fav";
        favorite_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        dmCopyTVKDEVMODE(favorite_.get(), devmode_.get(), TVKDEVMODE_KIND_FULL);
        ASSERT_TRUE(ddm_SetNumber(16, favorite_.get(), nullptr, 2));
        ASSERT_TRUE(ddm_SetNumber(295, favorite_.get(), nullptr, 4));
        ASSERT_TRUE(ddm_SetNumber(270, favorite_.get(), nullptr, 1));
        ASSERT_TRUE(ddm_SetNumber(387, favorite_.get(), nullptr, 1));
        setString(favorite_.get(), 297, u"Draft");
        number_ = storeFavorite(u"Mine", favorite_.get());
        const DWORD margins[4] = {50, 60, 70, 80};
        ASSERT_TRUE(
            SaveCurrentUserUserSelPpMgnbyPaperID(printer_.h, handle_.get(), number_, 1, u"9", margins));
        ASSERT_TRUE(SaveCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), number_, 1));
    }

    void setString(TVKDEVMODE* record, WORD id, const std::u16string& text) {
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
        ASSERT_EQ(ddm_SetValue(id, record, nullptr, DDM_TYPE_STRING, DWORD(text.size() + 1) * 2, &slot),
                  DDM_OK);
    }

    int write(LPCWSTR comment = u"a\r\nb") {
        return uiFav_WriteFile(printer_.h, handle_.get(), devmode_.get(), favorite_.get(), number_, u"Mine",
                               comment, path_.c_str());
    }

    std::u16string get(LPCWSTR section, LPCWSTR key) {
        WCHAR text[512] = {};
        GetPrivateProfileStringW(section, key, u"<none>", text, 512, path_.c_str());
        return text;
    }
    void put(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, path_.c_str()));
    }

    static std::u16string external(WORD id) {
        WORD n = 0;
        EXPECT_TRUE(qdLib_ConvertFuncIDtoDmaID(id, &n)) << id;
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }

    // Reads the file into a new favorite number; the record in read_.
    int read(WORD number, LPCSTR* why = nullptr) {
        read_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        qdlib_MemFree(got_.comment);
        got_ = uiFavFileRead{};
        return uiFav_ReadFile(printer_.h, handle_.get(), devmode_.get(), path_.c_str(), number, read_.get(),
                              &got_, why);
    }

    void TearDown() override {
        qdlib_MemFree(got_.comment);
        FavoriteDialogsTest::TearDown();
    }

    std::u16string path_;
    RecordPtr favorite_;
    WORD number_ = 0;
    RecordPtr read_;
    uiFavFileRead got_{};
};

TEST_F(FavoriteFileTest, TheWriterPutsTheHeaderTheCommentAndTheChangedSettings) {
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(get(u"Header", u"Model Name"), u"KAV C3520");
    EXPECT_EQ(get(u"Header", u"FavoriteFileVersion"), u"100");
    EXPECT_EQ(get(u"Header", u"Sel Name"), u"Mine");
    EXPECT_NE(get(u"Header", u"DRVVersion"), u"<none>");
    // The description file's version 2.10.0415: (2 x 256 + 10) x 65536 + 415.
    EXPECT_EQ(get(u"Header", u"DDDVersion"), u"34210207");
    // One letter, CR LF, one letter.
    EXPECT_EQ(get(u"Sel Comment", u"Size"), u"5");
    EXPECT_EQ(get(u"Sel Comment", u"String1"), u"a");
    EXPECT_EQ(get(u"Sel Comment", u"String2"), u"b");
    EXPECT_EQ(get(u"Sel Comment", u"Num"), u"2");
    // Settings off favorite 1 ("Standard") have their section; equal ones none.
    EXPECT_EQ(get(external(295).c_str(), u"Data"), u"4");
    EXPECT_EQ(get(external(16).c_str(), u"Data"), u"2");
    EXPECT_EQ(get(external(297).c_str(), u"String1"), u"Draft");
    EXPECT_EQ(get(external(12).c_str(), u"Data"), u"<none>");
    // The device name and the margin settings are no sections.
    EXPECT_EQ(get(external(1).c_str(), u"Size"), u"<none>");
    EXPECT_EQ(get(u"Paper Margin", u"9"), u"L50,R60,T70,B80");
}

TEST_F(FavoriteFileTest, ReadingBackGivesTheWrittenFavorite) {
    ASSERT_EQ(write(), 1);
    const WORD target = 20;
    LPCSTR why = nullptr;
    ASSERT_EQ(read(target, &why), 1) << (why != nullptr ? why : "");
    EXPECT_EQ(std::u16string(got_.name), u"Mine");
    EXPECT_EQ(std::u16string(got_.comment), u"a\r\nb");
    EXPECT_EQ(got_.margins, 1u);
    // Every setting the file carries comes back.
    for (WORD id : {16, 295, 270, 387, 8})
        EXPECT_EQ(setting(read_.get(), id), setting(favorite_.get(), id)) << id;
    WCHAR stamp[64] = {};
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    ASSERT_EQ(ddm_GetValue(297, read_.get(), nullptr, &type, &size, &slot), DDM_OK);
    std::char_traits<char16_t>::copy(stamp, reinterpret_cast<LPCWSTR>(slot), 5);
    EXPECT_EQ(std::u16string(stamp), u"Draft");
    // Stored under the new number with its margins.
    EXPECT_EQ(storedName(target), "Mine");
    HKEY key = nullptr;
    ASSERT_TRUE(OpenCurrentUserUserSelPpMgn(printer_.h, handle_.get(), &key, target));
    DWORD margins[4] = {};
    EXPECT_TRUE(GetCurrentUserUserSelPpMgnbyPaperID(printer_.h, key, u"9", 1, margins));
    RegCloseKey(key);
    EXPECT_EQ(std::vector<DWORD>(margins, margins + 4), (std::vector<DWORD>{50, 60, 70, 80}));
    EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), target), 1u);
}

TEST_F(FavoriteFileTest, AFileOfAnOlderDriverGivesAFavoriteOfTheCurrentLayout) {
    ASSERT_EQ(write(), 1);
    const DWORD current = setting(devmode_.get(), 257);
    put(u"Header", u"DRVVersion", u"1");
    put(u"Header", u"DDMVersion", u"20000"); // older than the current 20544
    ASSERT_EQ(read(20), 1);
    RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    ASSERT_EQ(uiFav_LoadRecord(&data_, devmode_.get(), 20, stored.get()), 1);
    EXPECT_EQ(setting(stored.get(), 257), current);
    for (WORD id : {16, 295, 270, 387, 8})
        EXPECT_EQ(setting(stored.get(), id), setting(favorite_.get(), id)) << id;
}

TEST_F(FavoriteFileTest, LongCommentLinesComeBackWhole) {
    const std::u16string line(100, u'x');
    ASSERT_EQ(write((line + u"\r\n\r\nend").c_str()), 1);
    ASSERT_EQ(read(0), 1);
    EXPECT_EQ(std::u16string(got_.comment), line + u"\r\n\r\nend");
}

TEST_F(FavoriteFileTest, FilesThatHoldNoFavoriteOfThisModelAreRefused) {
    struct Case {
        const char* what;
        const char16_t* section; // nullptr: the case's section is the setting's of `id`
        WORD id;
        const char16_t* key;
        const char16_t* value; // nullptr deletes the key (or, without a key, the section)
    } cases[] = {
        {"another model", u"Header", 0, u"Model Name", u"KAV F200"},
        {"no model", u"Header", 0, u"Model Name", nullptr},
        {"a driver version that is no number", u"Header", 0, u"DRVVersion", u"1.2"},
        {"no settings version", u"Header", 0, u"DDMVersion", nullptr},
        {"an empty name", u"Header", 0, u"Sel Name", u""},
        {"a name with a character names cannot have", u"Header", 0, u"Sel Name", u"a|b"},
        {"no comment", u"Sel Comment", 0, nullptr, nullptr},
        {"a comment size of 0", u"Sel Comment", 0, u"Size", u"0"},
        {"more comment lines than its size", u"Sel Comment", 0, u"Num", u"1000"},
        {"a comment longer than its size", u"Sel Comment", 0, u"String1", u"abcdefgh"},
        {"a section that names no setting", u"65000", 0, u"Data", u"1"},
        {"a section name that is no number", u"Extra", 0, u"Data", u"1"},
        {"a number out of its type's range", nullptr, 295, u"Data", u"70000"},
        {"a number that is no number", nullptr, 295, u"Data", u"four"},
        {"a setting the file does not hold", nullptr, 1, u"Size", u"5"},
        {"a form folder that is not there", nullptr, 1829, u"String1", u"C:\\NoSuchFolder"},
        {"a margin line without its letters", u"Paper Margin", 0, u"9", u"50,60,70,80"},
        {"a margin that is no number", u"Paper Margin", 0, u"9", u"Lx,R60,T70,B80"},
        {"a margin beyond any paper", u"Paper Margin", 0, u"9", u"L50,R60,T70,B99999999"},
        {"a paper that is no number", u"Paper Margin", 0, u"A4", u"L50,R60,T70,B80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write(), 1);
        const std::u16string section = c.section != nullptr ? std::u16string(c.section) : external(c.id);
        // A new section goes at the end, where it would follow the margins and not be read.
        if (section != u"Paper Margin" && section != u"Header" && section != u"Sel Comment")
            put(u"Paper Margin", nullptr, nullptr);
        if (c.section == nullptr && c.key != nullptr && std::u16string(c.key) != u"Data") {
            put(section.c_str(), u"Size", u"40");
            put(section.c_str(), u"Num", u"1");
        }
        put(section.c_str(), c.key, c.value);
        EXPECT_EQ(read(21), 0);
    }
}

// A comment is its lines 1 to Num, which together make its Size: lines of other numbers
// give no comment of that size. A NUL in the file (which the profile reader would pass
// over, joining the name's two halves) refuses the file too.
TEST_F(FavoriteFileTest, CommentsWhoseLinesDoNotMakeTheirSizeAndNamesWithANulAreRefused) {
    const struct {
        const char* what;
        const char16_t* key;
    } lines[] = {{"line 0 in place of line 1", u"String0"},
                 {"a line number beyond 32 bits", u"String4294967297"}};
    for (const auto& c : lines) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write(), 1);
        put(u"Sel Comment", nullptr, nullptr);
        put(u"Sel Comment", u"Size", u"17");
        put(u"Sel Comment", c.key, u"sixteen letters.");
        put(u"Sel Comment", u"Num", u"1");
        LPCSTR why = nullptr;
        EXPECT_EQ(read(0, &why), 0);
        EXPECT_STREQ(why, "the comment does not read");
    }
    // A comment shorter than its size.
    ASSERT_EQ(write(u"abc"), 1);
    put(u"Sel Comment", u"Size", u"17");
    EXPECT_EQ(read(0), 0);
    ASSERT_EQ(write(u"abc"), 1);
    EXPECT_EQ(read(0), 1);

    ASSERT_EQ(write(), 1);
    std::string bytes = readHostFile(host(path_));
    const size_t name = bytes.find("Sel Name=Mine");
    ASSERT_NE(name, std::string::npos);
    bytes.insert(name + std::strlen("Sel Name=Mi"), 1, '\0');
    writeHostFile(host(path_), bytes);
    LPCSTR why = nullptr;
    EXPECT_EQ(read(0, &why), 0);
    EXPECT_STREQ(why, "the file holds a NUL character");
}

TEST_F(FavoriteFileTest, PasswordSectionsAreSkippedAndSectionsAfterTheMarginsNotRead) {
    ASSERT_EQ(write(), 1);
    put(external(436).c_str(), u"Size", u"5");
    put(external(436).c_str(), u"String1", u"****");
    put(external(436).c_str(), u"Num", u"1");
    put(u"Trailer", u"Data", u"1"); // after "Paper Margin": not read
    ASSERT_EQ(read(0), 1);
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    ASSERT_EQ(ddm_GetValue(436, read_.get(), nullptr, &type, &size, &slot), DDM_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(slot)), u"");
}

TEST_F(FavoriteFileTest, TheFuzzCorpusWrittenFileIsReadAndTheHostileOnesRefused) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KAV_FAVORITES_CORPUS)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writeHostFile(host(path_), bytes);
        EXPECT_EQ(read(21), name.rfind("hostile-", 0) == 0 ? 0 : 1);
        ++files;
    }
    EXPECT_GT(files, 1);
}

TEST_F(FavoriteFileTest, TheReadButtonAppendsTheFavoriteAndAsksAgainForABadFile) {
    ASSERT_EQ(write(), 1);
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::u16string bad = std::u16string(temp) + u"bad.fav";
    ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Model Name", u"KAV F200", bad.c_str()));
    const std::vector<WORD> before = storedIndex();
    KavUi_PushFileAnswer(bad.c_str());
    KavUi_PushFileAnswer(path_.c_str());
    run(930, [&](HWND d) {
        click(d, UI_UED_READ);
        // The bad file was refused with the path named, then the good one read.
        ASSERT_EQ(boxes_.size(), 2u);
        EXPECT_NE(boxes_[0].find(u"bad.fav"), std::u16string::npos);
        // The favorite of the same name is kept beside it; the user is asked to rename.
        EXPECT_NE(boxes_[1].find(u"\"Mine\" already exists"), std::u16string::npos);
        const std::vector<std::string> shown = lines(d, UI_UED_LIST);
        ASSERT_EQ(shown.size(), 6u);
        EXPECT_EQ(shown.back(), "Mine");
        EXPECT_EQ(selection(d, UI_UED_LIST), 5);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, UI_UED_NAME));
        EXPECT_EQ(storedIndex(), before); // listed at OK only
        type(d, UI_UED_NAME, u"Imported");
        click(d, kOK);
    });
    EXPECT_EQ(KavUi_FileChooserCalls(), 2);
    // The first number free in the list and the stored index.
    const std::vector<WORD> after = storedIndex();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), 6);
    EXPECT_EQ(storedName(6), "Imported");
}

TEST_F(FavoriteFileTest, AFavoriteWhoseSettingsConflictIsCorrectedAndSaidSo) {
    // Transparencies print one-sided: the file's 2-sided transparencies are corrected.
    ASSERT_TRUE(ddm_SetNumber(24, favorite_.get(), nullptr, 260));
    ASSERT_EQ(write(), 1);
    KavUi_PushFileAnswer(path_.c_str());
    run(930, [](HWND d) {
        click(d, UI_UED_READ);
        click(d, kCancel);
    });
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].find(u"\"Mine\" read from the file does not go with the current settings"),
              std::u16string::npos);
    EXPECT_NE(boxes_[0].find(u"These settings were changed"), std::u16string::npos) << utf8(boxes_[0]);
    RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    ASSERT_EQ(uiFav_LoadRecord(&data_, devmode_.get(), 6, stored.get()), 1);
    EXPECT_EQ(setting(stored.get(), 24), 260u);
    EXPECT_EQ(setting(stored.get(), 16), 1u);
}

TEST_F(FavoriteFileTest, ANumberDeletedInTheDialogIsNotTakenByAnImport) {
    ASSERT_EQ(write(), 1);
    KavUi_PushFileAnswer(path_.c_str());
    run(930, [](HWND d) {
        choose(d, UI_UED_LIST, 0); // "Mine", number 5
        click(d, UI_UED_DELETE);
        click(d, UI_UED_READ);
        click(d, kCancel);
    });
    // Cancel: the deleted favorite is still there, untouched by the import.
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{5, 1, 2, 3, 4}));
    EXPECT_EQ(storedName(5), "Mine");
    EXPECT_EQ(setting(favorite_.get(), 295), 4u);
    RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    ASSERT_EQ(uiFav_LoadRecord(&data_, devmode_.get(), 5, stored.get()), 1);
    EXPECT_EQ(setting(stored.get(), 295), 4u);
    EXPECT_EQ(storedName(6), "Mine"); // the import went to a free number
}

TEST_F(FavoriteFileTest, TheWriteButtonSavesTheShownFavorite) {
    KavUi_PushFileAnswer(path_.c_str());
    run(930, [](HWND d) {
        choose(d, UI_UED_LIST, 0);
        click(d, UI_UED_WRITE);
        click(d, kCancel);
    });
    ASSERT_EQ(KavUi_FileChooserCalls(), 1);
    KAVUI_FILE_CHOOSER_CALL call{};
    ASSERT_TRUE(KavUi_FileChooserCall(0, &call));
    EXPECT_TRUE(call.save);
    EXPECT_EQ(std::u16string(call.fileIn), u"Mine"); // the proposed name
    EXPECT_EQ(get(u"Header", u"Sel Name"), u"Mine");
    EXPECT_EQ(get(external(295).c_str(), u"Data"), u"4");
    // The proposal does not stay in the settings.
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    ASSERT_EQ(ddm_GetValue(375, result_.get(), nullptr, &type, &size, &slot), DDM_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(slot)), u"");
}

// Two processes write favorites of other names to one file at once, round after round:
// each says it wrote the file, and after every round the file is one of the two whole,
// read back with its name. Nothing of a writer's own temporary file stays behind.
TEST_F(FavoriteFileTest, TwoWritersOfOneFileLeaveOneWholeFileAndTellTheTruth) {
    const char16_t* names[2] = {u"First", u"Second"};
    std::string whole[2];
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(uiFav_WriteFile(printer_.h, handle_.get(), devmode_.get(), favorite_.get(), number_,
                                  names[w], u"x", path_.c_str()),
                  1);
        whole[w] = readHostFile(host(path_));
    }
    ASSERT_NE(whole[0], whole[1]);
    const std::filesystem::path folder = std::filesystem::path(host(path_)).parent_path();
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator());
    };
    const auto before = entries();
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // No database connection crosses fork(): each child opens its own.
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t children[2];
        for (int w = 0; w < 2; ++w) {
            children[w] = fork();
            if (children[w] == 0) {
                close(start[1]);
                char c;
                while (::read(start[0], &c, 1) > 0) {
                }
                _exit(uiFav_WriteFile(printer_.h, handle_.get(), devmode_.get(), favorite_.get(), number_,
                                      names[w], u"x", path_.c_str()) == 1
                          ? 0
                          : 1);
            }
            ASSERT_GT(children[w], 0);
        }
        close(start[0]);
        close(start[1]); // both start now
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer said it failed";
        }
        const std::string bytes = readHostFile(host(path_));
        ASSERT_TRUE(bytes == whole[0] || bytes == whole[1]) << bytes.size() << " bytes";
        ASSERT_EQ(read(0), 1);
        EXPECT_TRUE(std::u16string(got_.name) == names[0] || std::u16string(got_.name) == names[1]);
        EXPECT_EQ(entries(), before);
    }
}

// A writer that fails leaves the file that was there and removes only its own file.
TEST_F(FavoriteFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingBeside) {
    ASSERT_EQ(write(), 1);
    const std::string old = readHostFile(host(path_));
    const std::filesystem::path folder = std::filesystem::path(host(path_)).parent_path();
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    // A folder that is not there fails the writer before it writes.
    EXPECT_EQ(uiFav_WriteFile(printer_.h, handle_.get(), devmode_.get(), favorite_.get(), number_, u"Mine",
                              u"x", u"C:\\NoSuchFolder\\mine.fav"),
              0);
    HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(write(u"other"), 0); // the file is held: it cannot be replaced
    CloseHandle(held);
    EXPECT_EQ(readHostFile(host(path_)), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
}

} // namespace
} // namespace favorites_test
