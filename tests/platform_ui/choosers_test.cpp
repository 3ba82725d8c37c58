// The file and colour choosers: answers from the driver's queue in order (a path with its
// offsets, a buffer too small, the default extension, cancel, an error), the record of
// the input fields, and the machine's rule without queued answers.
#include <gtest/gtest.h>

#include <string>

#include "support/window_system.h"

namespace {

using namespace kavtest;

// Pairs of a label and a pattern, each ended by a NUL. The literal's own NUL follows the written
// one, so the list ends with two. It has to stay an array: sizeof is used later to get its length
// with the embedded NULs.
constexpr char16_t kFilter[] = u"Favorites (*.fav)\0*.fav\0All files (*.*)\0*.*\0";

// Holds the file buffer that record() prepares and file() reads back after the call.
class Choosers : public WindowSystemTest {
protected:
    // A record as the driver's callers fill it, with a file buffer of `size` characters.
    OPENFILENAMEW record(DWORD size = 261, const char16_t* defExt = u"fav") {
        buffer.assign(size + 1, u'#'); // one more, to see that nothing is written past size
        // An empty name to start with; a test that wants a proposed name writes it here after
        // calling record().
        buffer[0] = u'\0';
        // The record points into `buffer`, so it is good only until the next record() call, which
        // refills the buffer and may move it.
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFilter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = u"C:\\Data";
        ofn.lpstrTitle = u"Import";
        // Together these flags are 0x20805, the number expected in the call record and in the log.
        ofn.Flags = OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON;
        ofn.lpstrDefExt = defExt;
        return ofn;
    }
    // Reads up to the first NUL, so the '#' filling behind the name does not show.
    std::u16string file() const { return std::u16string(buffer.data()); }
    std::u16string buffer;
};

TEST_F(Choosers, PathAnswersAreWrittenWithTheirOffsets) {
    struct Row {
        bool save;
        const char16_t* answer;
        const char16_t* defExt;
        const char16_t* path; // as written
        WORD offset, extension;
    };
    // Offsets count characters from zero. "C:\Data\" has 8, so the name starts at 8; "favorites"
    // ends at 17, where an appended ".fav" puts its dot, and the extension starts at 18. In
    // "C:\my.dir\list.txt" the name starts at 10 and the extension at 15.
    const Row rows[] = {
        {false, u"C:\\Data\\stamp.bmp", u"fav", u"C:\\Data\\stamp.bmp", 8, 14},
        // Opening never appends; without extension nFileExtension is the end.
        {false, u"C:\\Data\\favorites", u"fav", u"C:\\Data\\favorites", 8, 17},
        {true, u"C:\\Data\\favorites", u"fav", u"C:\\Data\\favorites.fav", 8, 18},
        {true, u"C:\\Data\\favorites.old", u"fav", u"C:\\Data\\favorites.old", 8, 18},
        {true, u"C:\\Data\\favorites", nullptr, u"C:\\Data\\favorites", 8, 17},
        // A dot in a folder is no extension; a name ending in a dot has an empty one (0).
        {true, u"C:\\my.dir\\list", u"txt", u"C:\\my.dir\\list.txt", 10, 15},
        {true, u"C:\\Data\\name.", u"fav", u"C:\\Data\\name.", 8, 0},
        {false, u"list.fav", u"fav", u"list.fav", 0, 5},
    };
    for (const Row& r : rows) {
        // One answer for the one call of this row, so the queue is empty again when the next row
        // begins.
        KavUi_PushFileAnswer(r.answer);
        OPENFILENAMEW ofn = record(261, r.defExt);
        char16_t title[16] = u"";
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = 16;
        const BOOL ok = r.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        ASSERT_TRUE(ok) << utf8(r.answer);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(file(), r.path);
        EXPECT_EQ(ofn.nFileOffset, r.offset) << utf8(r.answer);
        EXPECT_EQ(ofn.nFileExtension, r.extension) << utf8(r.answer);
        // The title is the name without its folder, the same text that begins at nFileOffset in
        // the path.
        EXPECT_EQ(std::u16string(title), std::u16string(r.path).substr(r.offset)) << utf8(r.answer);
    }
}

TEST_F(Choosers, TooSmallABufferFailsWithTheSizeNeeded) {
    // "C:\Data\favorites.fav" is 21 characters: 22 with its NUL.
    for (DWORD size : {21u, 22u}) {
        KavUi_PushFileAnswer(u"C:\\Data\\favorites");
        // record() allocates one character more than it states, so buffer[size] exists and must
        // keep its '#'.
        OPENFILENAMEW ofn = record(size);
        const BOOL ok = GetSaveFileNameW(&ofn);
        EXPECT_EQ(buffer[size], u'#') << "nothing past nMaxFile";
        if (size == 21) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
            // On this failure the start of the buffer holds a number and not text: the size
            // needed, with the NUL. The answer alone has 17 characters and would have fitted in
            // 21, so the 22 shows that the extension is added before the size is checked.
            EXPECT_EQ(WORD(buffer[0]), 22);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(file(), u"C:\\Data\\favorites.fav");
        }
    }
}

TEST_F(Choosers, QueuedAnswersAreTakenInOrder) {
    KavUi_PushFileAnswer(u"C:\\one.fav");
    KavUi_PushFileAnswer(nullptr); // cancel
    KavUi_PushFileError(FNERR_INVALIDFILENAME);
    KavUi_PushFileAnswer(u"C:\\two.fav");
    struct Step {
        BOOL result;
        DWORD error;
        const char16_t* path;
    };
    // A cancel and an error both return FALSE; only CommDlgExtendedError tells them apart. The
    // last two steps show that an error is not carried over to the next call.
    const Step steps[] = {{TRUE, 0, u"C:\\one.fav"},
                          {FALSE, 0, u""},
                          {FALSE, FNERR_INVALIDFILENAME, u""},
                          {TRUE, 0, u"C:\\two.fav"},
                          {FALSE, 0, u""}}; // the queue is empty: the machine's rule, Cancel
    for (const Step& s : steps) {
        OPENFILENAMEW ofn = record();
        EXPECT_EQ(GetOpenFileNameW(&ofn), s.result);
        EXPECT_EQ(CommDlgExtendedError(), s.error);
        EXPECT_EQ(file(), s.path);
    }
    // The fifth call, which found the queue empty, is recorded like the others.
    ASSERT_EQ(KavUi_FileChooserCalls(), 5);
    KAVUI_FILE_CHOOSER_CALL call{};
    // Records are numbered from zero, so 2 is the third call, the one with the queued error.
    ASSERT_TRUE(KavUi_FileChooserCall(2, &call));
    EXPECT_FALSE(call.result);
    EXPECT_EQ(call.error, DWORD(FNERR_INVALIDFILENAME));
}

TEST_F(Choosers, EachCallRecordsItsInputFields) {
    KavUi_PushFileAnswer(u"C:\\Data\\new.fav");
    OPENFILENAMEW ofn = record();
    // Eight characters are the seven of the name and its NUL. ofn.lpstrFile already points at this
    // buffer.
    std::copy_n(u"old.fav", 8, buffer.data());
    ofn.nFilterIndex = 2;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    KAVUI_FILE_CHOOSER_CALL call{};
    ASSERT_TRUE(KavUi_FileChooserCall(0, &call));
    EXPECT_TRUE(call.save);
    ASSERT_NE(call.filter, nullptr);
    // Compared by length, because a plain string would stop at the first NUL. sizeof counts bytes,
    // two per character, and takes in the NUL that ends the list.
    EXPECT_EQ(std::u16string(call.filter, call.filterChars), std::u16string(kFilter, sizeof kFilter / 2));
    EXPECT_EQ(call.filterIndex, 2u);
    EXPECT_EQ(std::u16string(call.initialDir), u"C:\\Data");
    // The answer was written over this same buffer, so the proposed name must have been copied
    // into the record before that.
    EXPECT_EQ(std::u16string(call.fileIn), u"old.fav");
    EXPECT_EQ(std::u16string(call.title), u"Import");
    EXPECT_EQ(call.flags, 0x20805u);
    EXPECT_EQ(std::u16string(call.defExt), u"fav");
    EXPECT_EQ(call.maxFile, 261u);
    EXPECT_EQ(std::u16string(call.fileOut), u"C:\\Data\\new.fav");
    EXPECT_FALSE(KavUi_FileChooserCall(1, &call));

    // Fields not given stay NULL; the machine's log has one line per call.
    OPENFILENAMEW bare{};
    // The size of the older, shorter record is accepted too: the call gets far enough to be
    // recorded.
    bare.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    char16_t small[8] = u"";
    bare.lpstrFile = small;
    bare.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileNameW(&bare));
    ASSERT_TRUE(KavUi_FileChooserCall(1, &call));
    EXPECT_EQ(call.filter, nullptr);
    EXPECT_EQ(call.title, nullptr);
    EXPECT_EQ(call.defExt, nullptr);
    // The fields are separated by tabs: kind, flags, title, folder, proposed name, filter, filter
    // index, default extension, buffer size and outcome. The NULs of the filter are written as
    // '|'. A field that was not given leaves nothing between its tabs, so the columns keep their
    // places.
    EXPECT_EQ(readHostFile(root() + "/choosers.log"),
              "save\t0x00020805\tImport\tC:\\Data\told.fav\tFavorites (*.fav)|*.fav|All files "
              "(*.*)|*.*|\t2\tfav\t261"
              "\tC:\\Data\\new.fav\n"
              "open\t0x00000000\t\t\t\t\t0\t\t8\tcancel\n");
}

TEST_F(Choosers, AWrongRecordSizeFails) {
    OPENFILENAMEW ofn = record();
    ofn.lStructSize = 76;
    KavUi_PushFileAnswer(u"C:\\x.fav");
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    // Calls turned away for their record are not counted and, as the last call here shows, do not
    // use up an answer.
    EXPECT_EQ(KavUi_FileChooserCalls(), 0);
    ofn.lStructSize = sizeof ofn;
    EXPECT_TRUE(GetOpenFileNameW(&ofn)) << "the answer is still queued";
}

TEST_F(Choosers, WithoutQueuedAnswersTheMachineSettingsAnswer) {
    OPENFILENAMEW ofn = record();
    EXPECT_FALSE(GetOpenFileNameW(&ofn)) << "no setting: the user cancels";
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The setting stands in for the user's choice and is handled like a queued answer: saving
    // still appends the default extension.
    setString(u"FileChooserAnswer", u"C:\\Data\\machine");
    EXPECT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(file(), u"C:\\Data\\machine.fav");

    COLORREF custom[16] = {};
    CHOOSECOLORW cc{sizeof cc, nullptr, nullptr, RGB(1, 2, 3), custom, CC_RGBINIT, 0, nullptr, nullptr};
    EXPECT_FALSE(ChooseColorW(&cc));
    // After a cancel the colour is the one the caller put in.
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    setDword(u"ColorChooserAnswer", RGB(0x10, 0x20, 0x30));
    EXPECT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0x10, 0x20, 0x30));
}

TEST_F(Choosers, ColorChooserRecordsAndTakesItsAnswersInOrder) {
    COLORREF custom[16];
    // A different colour in each place, so a mixed-up order would be noticed. The largest part is
    // 3 * 15 = 45, well within a byte.
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(i, 2 * i, 3 * i);
    CHOOSECOLORW cc{sizeof cc, nullptr, nullptr, RGB(255, 0, 0), custom, CC_RGBINIT | CC_FULLOPEN,
                    0,         nullptr, nullptr};
    KavUi_PushColorAnswer(RGB(0, 128, 255));
    KavUi_PushColorCancel();
    EXPECT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0, 128, 255));
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, RGB(0, 128, 255)) << "a cancel leaves the colour";

    ASSERT_EQ(KavUi_ColorChooserCalls(), 2);
    KAVUI_COLOR_CHOOSER_CALL call{};
    ASSERT_TRUE(KavUi_ColorChooserCall(0, &call));
    EXPECT_EQ(call.initial, RGB(255, 0, 0));
    EXPECT_EQ(call.flags, DWORD(CC_RGBINIT | CC_FULLOPEN));
    EXPECT_TRUE(std::equal(custom, custom + 16, call.custom));
    EXPECT_TRUE(call.result);
    EXPECT_EQ(call.chosen, RGB(0, 128, 255));
    ASSERT_TRUE(KavUi_ColorChooserCall(1, &call));
    // The same record is used again, so the second call starts from the colour the first one
    // stored.
    EXPECT_EQ(call.initial, RGB(0, 128, 255));
    EXPECT_FALSE(call.result);
    // A COLORREF has red in its lowest byte, so RGB(1, 2, 3) prints as 0x030201. In the lines
    // below, red is 0x0000FF and RGB(0, 128, 255) is 0xFF8000.
    const std::string customs =
        "0x000000 0x030201 0x060402 0x090603 0x0C0804 0x0F0A05 0x120C06 0x150E07 0x181008 0x1B1209 0x1E140A "
        "0x21160B 0x24180C 0x271A0D 0x2A1C0E 0x2D1E0F";
    EXPECT_EQ(readHostFile(root() + "/choosers.log"), "color\t0x00000003\t0x0000FF\t" + customs +
                                                          "\t0xFF8000\n" + "color\t0x00000003\t0xFF8000\t" +
                                                          customs + "\tcancel\n");

    cc.Flags = CC_FULLOPEN; // without CC_RGBINIT the chooser starts at black
    KavUi_PushColorCancel();
    EXPECT_FALSE(ChooseColorW(&cc));
    ASSERT_TRUE(KavUi_ColorChooserCall(2, &call));
    EXPECT_EQ(call.initial, RGB(0, 0, 0));

    // The array of custom colours is required. It is still null in the last call, which reports
    // the record size instead, so the size is checked first.
    cc.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_INITIALIZATION));
    cc.lStructSize = 4;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(Choosers, AChooserTakesTheFocusForItsTimeAndGivesItBack) {
    Heard heard;
    DialogTemplate t = galleryTemplate();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, recordingProcedure, LPARAM(&heard));
    ASSERT_NE(dlg, nullptr);
    SetFocus(GetDlgItem(dlg, kGalleryEdit));
    // Creating the dialog and setting the focus were heard as well; only what the chooser causes
    // is to be compared.
    heard.clear();
    OPENFILENAMEW ofn = record();
    ofn.hwndOwner = dlg;
    // No answer is queued, so the chooser is cancelled at once. The focus has to move and return
    // in that case too.
    GetOpenFileNameW(&ofn);
    const std::string edit = std::to_string(kGalleryEdit);
    // The edit field is told first that it lost the focus and then that it has it again.
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"command " + edit + " 512", "command " + edit + " 256"}));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kGalleryEdit));
    DestroyWindow(dlg);
}

TEST_F(Choosers, ResetForgetsAnswersAndRecords) {
    KavUi_PushFileAnswer(u"C:\\x.fav");
    KavUi_PushColorAnswer(RGB(1, 1, 1));
    OPENFILENAMEW ofn = record();
    // Queued behind the file answer: the first call takes the answer and leaves the error waiting
    // for the reset to remove.
    KavUi_PushFileError(FNERR_INVALIDFILENAME);
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    KavUi_Reset();
    EXPECT_EQ(KavUi_FileChooserCalls(), 0);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "the queued error went with the reset";
    COLORREF custom[16] = {};
    CHOOSECOLORW cc{sizeof cc, nullptr, nullptr, 0, custom, 0, 0, nullptr, nullptr};
    // The colour answer from the start was never taken, so only the reset can have removed it.
    EXPECT_FALSE(ChooseColorW(&cc));
}

} // namespace
