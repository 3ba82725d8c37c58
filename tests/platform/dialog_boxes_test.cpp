// Modal dialogs: each DialogBoxParamW is a line of the machine's dialogs.log, answered by
// the dialog answerer that stands in for the dialog and its user, else cancelled (0).
#include <gtest/gtest.h>

#include <string>

#include "support/machine.h"
#include "winapi/windows.h"

namespace {

class DialogBoxes : public kavtest::MachineTest {
protected:
    void TearDown() override {
        KavPlat_SetDialogAnswerer(nullptr, nullptr);
        kavtest::MachineTest::TearDown();
    }
    std::string log() const { return readHostFile(root() + "/dialogs.log"); }
};

// The parameter block of a dialog, as its procedure edits it.
struct Block {
    int value;
};

INT_PTR CALLBACK dialog_procedure(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

struct Seen {
    HINSTANCE instance = nullptr;
    LPCWSTR name = nullptr;
    HWND owner = nullptr;
    DLGPROC procedure = nullptr;
    INT_PTR answer = 0;
};

// Records what it was given, edits the block as the dialog would, and answers.
INT_PTR CALLBACK answer_dialog(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM param,
                               void* context) {
    auto* seen = static_cast<Seen*>(context);
    *seen = {instance, name, owner, procedure, seen->answer};
    reinterpret_cast<Block*>(param)->value = 42;
    return seen->answer;
}

TEST_F(DialogBoxes, WithoutAnAnswererADialogEndsAsItsUsersCancel) {
    Block block{5};
    SetLastError(4321);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3550), nullptr, dialog_procedure, LPARAM(&block)), 0);
    EXPECT_EQ(GetLastError(), 4321u);
    EXPECT_EQ(block.value, 5);
    EXPECT_EQ(log(), "3550\t0\n");

    // No procedure or no template: -1, which is no answer of any dialog, and no line.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3550), nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DialogBoxParamW(nullptr, nullptr, nullptr, dialog_procedure, 0), -1);
    EXPECT_EQ(log(), "3550\t0\n");
}

TEST_F(DialogBoxes, TheAnswererStandsInForTheDialogAndItsUser) {
    Seen seen;
    KavPlat_SetDialogAnswerer(answer_dialog, &seen);
    const auto instance = reinterpret_cast<HINSTANCE>(uintptr_t(0x1000));
    const auto owner = reinterpret_cast<HWND>(uintptr_t(0x2000));
    struct Case {
        LPCWSTR name;
        INT_PTR answer;
        const char* line;
    };
    const Case cases[] = {
        {MAKEINTRESOURCEW(3550), IDOK, "3550\t1\n"},
        {MAKEINTRESOURCEW(3550), IDCANCEL, "3550\t2\n"},
        {u"ACCOUNT", -1, "ACCOUNT\t-1\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        Block block{5};
        seen.answer = c.answer;
        EXPECT_EQ(DialogBoxParamW(instance, c.name, owner, dialog_procedure, LPARAM(&block)), c.answer);
        EXPECT_EQ(block.value, 42) << c.line;
        EXPECT_EQ(seen.instance, instance);
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.owner, owner);
        EXPECT_EQ(seen.procedure, &dialog_procedure);
        expected += c.line;
    }
    EXPECT_EQ(log(), expected);

    KavPlat_SetDialogAnswerer(nullptr, nullptr);
    Block block{5};
    EXPECT_EQ(DialogBoxParamW(instance, MAKEINTRESOURCEW(3550), owner, dialog_procedure, LPARAM(&block)), 0);
    EXPECT_EQ(block.value, 5);
}

} // namespace
