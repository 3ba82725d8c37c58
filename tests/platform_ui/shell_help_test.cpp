// ShellExecuteW, WinHelpW and the cursor calls: recorded with their arguments (the help
// pairs copied), never run, answered as the test set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_system.h"

namespace {

using namespace kavtest;

using ShellHelp = WindowSystemTest;

TEST_F(ShellHelp, ShellExecuteIsRecordedAndAnswersTheSetValue) {
    // The handle is made up and names no window; the test only compares it with the recorded one.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(
        INT_PTR(ShellExecuteW(owner, u"open", u"C:\\Docs\\readme.htm", nullptr, u"C:\\Docs", SW_SHOWNORMAL)),
        42);
    // ShellExecuteW reports success with a value above 32, so the default 42 reads as success and
    // 2 as a failure. The set value answers the calls made after it.
    KavUi_SetShellExecuteResult(2); // ERROR_FILE_NOT_FOUND, as the shell's failures answer
    EXPECT_EQ(INT_PTR(ShellExecuteW(nullptr, nullptr, u"x.exe", u"-a -b", nullptr, SW_HIDE)), 2);
    ASSERT_EQ(KavUi_ShellCalls(), 2);
    KAVUI_SHELL_CALL call{};
    ASSERT_TRUE(KavUi_ShellCall(0, &call));
    EXPECT_EQ(call.hwnd, owner);
    EXPECT_EQ(std::u16string(call.verb), u"open");
    EXPECT_EQ(std::u16string(call.file), u"C:\\Docs\\readme.htm");
    // A null argument is recorded as null and not as an empty text. It is compared as a pointer
    // because building a u16string from null is undefined.
    EXPECT_EQ(call.parameters, nullptr);
    EXPECT_EQ(std::u16string(call.directory), u"C:\\Docs");
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    ASSERT_TRUE(KavUi_ShellCall(1, &call));
    EXPECT_EQ(call.verb, nullptr);
    EXPECT_EQ(std::u16string(call.parameters), u"-a -b");
    // Two calls have the indices 0 and 1, so 2 is one past the end.
    EXPECT_FALSE(KavUi_ShellCall(2, &call));
}

TEST_F(ShellHelp, WinHelpRecordsEachCommandWithThePairsCopied) {
    DWORD pairs[] = {1090, 5001, 1092, 5002, 0, 0, 77, 78}; // what follows the end is not read
    struct Row {
        UINT command;
        // Holds a plain number for HELP_CONTEXT, but the address of a pair list for the two
        // commands that take one.
        ULONG_PTR data;
        std::vector<DWORD> pairs;
    };
    // The list ends at a zero id, so starting at pairs yields two pairs and starting at pairs + 2
    // skips 1090 and yields one.
    const Row rows[] = {
        {HELP_CONTEXT, 4711, {}},
        {HELP_WM_HELP, ULONG_PTR(pairs), {1090, 5001, 1092, 5002}},
        {HELP_CONTEXTMENU, ULONG_PTR(pairs + 2), {1092, 5002}},
        {HELP_FINDER, 0, {}},
        {HELP_QUIT, 0, {}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(WinHelpW(nullptr, u"C:\\Help\\kavrod.hlp", r.command, r.data));
    // The change comes after the calls: a record that pointed into this array would now show 9999
    // instead of 1090.
    pairs[0] = 9999; // the record holds a copy
    ASSERT_EQ(KavUi_HelpCalls(), 5);
    for (int i = 0; i < 5; ++i) {
        KAVUI_HELP_CALL call{};
        ASSERT_TRUE(KavUi_HelpCall(i, &call));
        EXPECT_EQ(call.command, rows[i].command);
        EXPECT_EQ(call.data, rows[i].data);
        EXPECT_EQ(std::u16string(call.file), u"C:\\Help\\kavrod.hlp");
        // pairCount counts pairs, not values: two pairs span four DWORDs, and a count of 0 gives
        // an empty vector.
        EXPECT_EQ(std::vector<DWORD>(call.pairs, call.pairs + 2 * call.pairCount), rows[i].pairs) << i;
    }
    KavUi_SetWinHelpResult(FALSE);
    EXPECT_FALSE(WinHelpW(nullptr, nullptr, HELP_WM_HELP, 0)) << "no list: nothing copied";
    KAVUI_HELP_CALL last{};
    // Index 5 is the sixth call: a call answered with FALSE is recorded as well.
    ASSERT_TRUE(KavUi_HelpCall(5, &last));
    EXPECT_EQ(last.file, nullptr);
    EXPECT_EQ(last.pairCount, 0);
}

TEST_F(ShellHelp, CursorsAreFixedHandlesAndSetCursorAnswersThePreviousOne) {
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(wait, arrow);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

    EXPECT_EQ(SetCursor(wait), arrow) << "the arrow at the start";
    EXPECT_EQ(SetCursor(arrow), wait);
    EXPECT_EQ(SetCursor(nullptr), arrow);
    // Four loads and three sets. The load that failed and the repeated one count too.
    ASSERT_EQ(KavUi_CursorCalls(), 7);
    KAVUI_CURSOR_CALL call{};
    ASSERT_TRUE(KavUi_CursorCall(0, &call));
    EXPECT_FALSE(call.set);
    // 32514 is the number behind IDC_WAIT.
    EXPECT_EQ(call.name, 32514u);
    EXPECT_EQ(call.cursor, wait);
    // The loads took the indices 0 to 3, so 4 is the first SetCursor.
    ASSERT_TRUE(KavUi_CursorCall(4, &call));
    EXPECT_TRUE(call.set);
    EXPECT_EQ(call.cursor, wait);
    EXPECT_EQ(call.previous, arrow);
}

TEST_F(ShellHelp, ResetForgetsRecordsAndAnswers) {
    // Both answers are moved off their defaults, so that 42 and TRUE after the reset prove they
    // were restored.
    KavUi_SetShellExecuteResult(5);
    KavUi_SetWinHelpResult(FALSE);
    ShellExecuteW(nullptr, u"open", u"a", nullptr, nullptr, SW_SHOW);
    WinHelpW(nullptr, u"h", HELP_QUIT, 0);
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    KavUi_Reset();
    EXPECT_EQ(KavUi_ShellCalls(), 0);
    EXPECT_EQ(KavUi_HelpCalls(), 0);
    EXPECT_EQ(KavUi_CursorCalls(), 0);
    EXPECT_EQ(INT_PTR(ShellExecuteW(nullptr, u"open", u"a", nullptr, nullptr, SW_SHOW)), 42);
    EXPECT_TRUE(WinHelpW(nullptr, u"h", HELP_QUIT, 0));
    // The wait cursor was set before the reset, so answering the arrow shows that the current
    // cursor was reset too.
    EXPECT_EQ(SetCursor(nullptr), LoadCursorW(nullptr, IDC_ARROW));
}

} // namespace
