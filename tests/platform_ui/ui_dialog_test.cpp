// The dialog manager: dialogs from templates, the order of their first messages, the
// DWLP_MSGRESULT rule, Enter and Escape, modal loops fed by the UI driver.
#include <gtest/gtest.h>

#include "support/resource_container.h"
#include "support/window_system.h"

namespace {

using namespace kavtest;
using Lines = std::vector<std::string>;

class Dialogs : public WindowSystemTest {};

TEST_F(Dialogs, OwnerDrawnListsAreMeasuredBeforeTheDialogStarts) {
    // The measure messages arrive while the controls are being created, before WM_INITDIALOG
    // delivers the lParam, so the recorder has to find its Heard through heardBeforeInit until
    // then.
    Heard heard;
    heardBeforeInit = &heard;
    const DialogTemplate t = galleryTemplate();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, recordingProcedure, LPARAM(&heard));
    ASSERT_NE(dlg, nullptr);
    const std::string list = std::to_string(kGalleryOwnerList), combo = std::to_string(kGalleryOwnerCombo);
    // The list is asked once, for item 0. The combo box is asked twice: item -1 is its selection
    // field, item 0 the rows of its drop-down list. All three answers come before "init".
    EXPECT_EQ(heard.lines, (Lines{"measure " + list + " 0", "measure " + combo + " -1",
                                  "measure " + combo + " 0", "init"}));
    // Controls in template order, each with its id and class; the focus on the first
    // tab stop after WM_INITDIALOG answered TRUE.
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, kGalleryEdit)), kGalleryEdit);
    char16_t name[32];
    GetClassNameW(GetDlgItem(dlg, kGalleryTrack), name, 32);
    EXPECT_EQ(std::u16string(name), u"msctls_trackbar32");
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kGalleryHidden)));
    // Drops the lines of the start, so that the next comparison holds only what destruction
    // causes.
    heard.clear();
    DestroyWindow(dlg);
    EXPECT_EQ(heard.lines, Lines{"destroy"});
    EXPECT_FALSE(IsWindow(dlg));
}

// Answers FALSE to everything: the dialog manager leaves the focus where it was.
INT_PTR CALLBACK answersFalse(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST_F(Dialogs, AProcedureAnsweringFalseToTheStartKeepsTheFocusWhereItWas) {
    const DialogTemplate t = galleryTemplate();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, answersFalse, 0);
    ASSERT_NE(dlg, nullptr);
    // No window had the focus before the dialog was made, so leaving it alone means null here.
    // With TRUE it would go to the first tab stop, as in the test above.
    EXPECT_EQ(GetFocus(), nullptr);
    DestroyWindow(dlg);
}

// Answers TRUE to everything, with DWLP_MSGRESULT 77 set beforehand.
INT_PTR CALLBACK answersWithResult(HWND dlg, UINT msg, WPARAM, LPARAM) {
    // Runs for every message, including those sent during creation, so the stored result is in
    // place whenever the dialog manager reads it.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 77);
    // The two messages that answer directly return 5, which differs from both TRUE and 77. A row's
    // result therefore shows which route it took: the stored result or the procedure's own return
    // value.
    return msg == WM_CTLCOLORDLG || msg == WM_VKEYTOITEM ? 5 : TRUE;
}

TEST_F(Dialogs, AHandledMessageAnswersWithTheMessageResultExceptTheDocumentedOnes) {
    const DialogTemplate t(WS_POPUP, 100, 50, u"Rule");
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, answersWithResult, 0);
    ASSERT_NE(dlg, nullptr);
    struct Row {
        UINT msg;
        LRESULT result;
    };
    // The first three rows get the stored 77, the last three the procedure's own value: 1 is the
    // TRUE returned for WM_INITDIALOG, and 5 comes from the special case in answersWithResult.
    const Row rows[] = {
        {WM_NOTIFY, 77},    {WM_COMMAND, 77},   {WM_USER + 0x5E0, 77},
        {WM_INITDIALOG, 1}, {WM_VKEYTOITEM, 5}, {WM_CTLCOLORDLG, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SendMessageW(dlg, r.msg, 0, 0), r.result) << r.msg;
    // Reading the result while answering does not use it up: 77 is still stored after all six
    // messages.
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_MSGRESULT), 77);
    DestroyWindow(dlg);
}

TEST_F(Dialogs, EnterAndEscapeAreTheDialogsButtons) {
    const DialogTemplate gallery = galleryTemplate();
    Heard heard;
    // One modeless dialog serves all the rows, so the "command 1" of the first row must not end
    // it.
    heard.endOnOk = false;
    HWND dlg =
        CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, recordingProcedure, LPARAM(&heard));
    struct Row {
        int focus; // 0: leave it
        int key;
        std::string line;
    };
    // The expected lines hold the control id and the notification code, where 0 is a click. Enter
    // gives 1 (IDOK) from the edit control but the button's own id when a push button has the
    // focus; Escape gives 2 (IDCANCEL).
    const Row rows[] = {
        {kGalleryEdit, VK_RETURN, "command 1 0"},   // the default push button
        {kGalleryPush, VK_RETURN, "command 101 0"}, // the focused push button
        {kGalleryEdit, VK_ESCAPE, "command 2 0"},
    };
    for (const Row& r : rows) {
        act(dlg, KAVUI_FOCUS, r.focus);
        // Cleared after the focus has moved and before the key, so that notifications caused by
        // the move are not taken for the key's effect.
        heard.clear();
        EXPECT_TRUE(act(dlg, KAVUI_KEY, 0, r.key));
        // Stops the test before back() is called on an empty vector. Only the last line is
        // compared, because a key may cause other notifications before its command.
        ASSERT_FALSE(heard.lines.empty());
        EXPECT_EQ(heard.lines.back(), r.line);
    }
    DestroyWindow(dlg);
}

TEST_F(Dialogs, AModalDialogRunsTheDriversActionsUntilItEnds) {
    const DialogTemplate gallery = galleryTemplate();
    Heard heard;
    const KAVUI_ACTION actions[] = {
        {KAVUI_CLICK, kGalleryDisabled, 0, 0, nullptr}, // refused
        {KAVUI_TYPE, kGalleryEdit, 0, 0, u"typed"},
        {KAVUI_CLICK, IDOK, 0, 0, nullptr},
    };
    // The actions are queued before the dialog exists, since DialogBoxIndirectParamW does not
    // return until the dialog has ended. They are carried out in the order pushed.
    for (const KAVUI_ACTION& a : actions)
        KavUi_PushAction(&a);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, gallery.get(), nullptr, recordingProcedure, LPARAM(&heard)),
              IDOK);
    // The refused click on the disabled control is counted and skipped; the typing and the click
    // on OK after it still run.
    EXPECT_EQ(KavUi_RefusedActions(), 1);
    const std::string e = std::to_string(kGalleryEdit);
    // Typing gives the edit control the focus (256, EN_SETFOCUS) and changes its text in one step
    // (768, EN_CHANGE, once for five letters). Clicking OK takes the focus away (512,
    // EN_KILLFOCUS) before the button's command arrives. The list starts at "init" because
    // heardBeforeInit is not set in this test.
    EXPECT_EQ(heard.lines, (Lines{"init", "command " + e + " 256", "command " + e + " 768",
                                  "command " + e + " 512", "command 1 0", "destroy"}));
    // With the queue empty, the dialog ends as Escape would.
    heard.clear();
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, gallery.get(), nullptr, recordingProcedure, LPARAM(&heard)),
              IDCANCEL);
    EXPECT_EQ(heard.lines, (Lines{"init", "command 2 0", "destroy"}));
}

// Posts a message to itself at WM_INITDIALOG and ends when it arrives.
INT_PTR CALLBACK endsOnPosted(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG)
        PostMessageW(dlg, WM_USER + 0x5E0, 41, 0);
    // The result is worked out from the wParam, 41 + 1 = 42, so the caller can tell that the
    // posted message arrived with its parameter intact.
    if (msg == WM_USER + 0x5E0)
        EndDialog(dlg, INT_PTR(wp) + 1);
    // Every message but WM_INITDIALOG is answered FALSE and so left to the dialog manager's
    // default handling.
    return msg == WM_INITDIALOG;
}

TEST_F(Dialogs, TheModalLoopPumpsThePostedQueue) {
    const DialogTemplate t(WS_POPUP | WS_VISIBLE, 100, 50, u"Posted");
    KavUi_SetDriverPresent(TRUE);
    // No driver action is queued, so the 42 can only come from the message that the dialog posted
    // to itself.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), nullptr, endsOnPosted, 0), 42);
}

TEST_F(Dialogs, ATemplateThatCannotBeReadFailsClearly) {
    DialogTemplate unknown(WS_POPUP, 100, 50, u"Unknown");
    // The predefined control classes have the ordinals 0x80 to 0x85, so 0x86 is the first value
    // past them.
    unknown.add(0x86, 5, u"", WS_CHILD, 0, 0, 10, 10);
    DialogTemplate named(WS_POPUP, 100, 50, u"Named");
    named.add(u"NoSuchClass", 5, u"", WS_CHILD, 0, 0, 10, 10);
    struct Row {
        const char* what;
        const void* bytes;
        size_t size;
        DWORD error;
    };
    const Row rows[] = {
        {"an unknown class ordinal", unknown.get(), unknown.bytes().size(), ERROR_CANNOT_FIND_WND_CLASS},
        {"an unknown class name", named.get(), named.bytes().size(), ERROR_CANNOT_FIND_WND_CLASS},
    };
    Heard heard;
    for (const Row& r : rows) {
        // Cleared for each row, so that an error left by the row before cannot satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, static_cast<const DLGTEMPLATE*>(r.bytes), nullptr,
                                             recordingProcedure, LPARAM(&heard)),
                  nullptr)
            << r.what;
        EXPECT_EQ(GetLastError(), r.error) << r.what;
        // The failing item is a control inside the dialog, so whatever was created before it must
        // be gone again when the call returns null.
        EXPECT_EQ(KavUi_LiveWindows(), 0) << r.what;
    }
    // One Heard serves both rows: the procedure hears neither a start nor a destruction of a
    // dialog that could not be built.
    EXPECT_TRUE(heard.lines.empty());
    // A modal dialog whose template the module lacks: -1 and a last error, logged.
    KavUi_SetDriverPresent(TRUE);
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(3550), nullptr, recordingProcedure, 0), -1);
    EXPECT_NE(GetLastError(), 0u);
    // A log line is the template id, a tab and the result. The exact match also shows that the two
    // failed CreateDialogIndirectParamW calls above wrote no line.
    EXPECT_EQ(readHostFile(root() + "/dialogs.log"), "3550\t-1\n");
}

TEST_F(Dialogs, DialogUnitsFollowTheTemplatesFont) {
    struct Row {
        WORD points;
        LONG x, y; // pixels of 4 by 8 dialog units
    };
    const Row rows[] = {{8, 6, 13}, {9, 7, 14}, {12, 9, 18}};
    for (const Row& r : rows) {
        const DialogTemplate t(WS_POPUP, 100, 80, u"Units", r.points);
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, endsOnPosted, 0);
        // Four horizontal units are one average character width and eight vertical units one
        // character height, so this rectangle maps to exactly one of each: 6 by 13 pixels at 8
        // points.
        RECT rc{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dlg, &rc));
        EXPECT_EQ(rc.right, r.x) << r.points;
        EXPECT_EQ(rc.bottom, r.y) << r.points;
        RECT client;
        GetClientRect(dlg, &client);
        // The template is 100 by 80 units, which is 100 / 4 = 25 widths and 80 / 8 = 10 heights.
        // At 8 points that makes a client area of 150 by 130 pixels; a popup without a border
        // loses nothing to a frame.
        EXPECT_EQ(client.right, 25 * r.x) << r.points;
        EXPECT_EQ(client.bottom, 10 * r.y) << r.points;
        DestroyWindow(dlg);
        // endsOnPosted posts a message at each start and no modal loop runs here to fetch it, so
        // the queue is emptied before the next row makes its dialog.
        KavUi_PumpPosted();
    }
}

TEST_F(Dialogs, TemplatesComeFromTheModulesResources) {
    const DialogTemplate gallery = galleryTemplate();
    const std::string bytes(gallery.bytes().begin(), gallery.bytes().end());
    // Template 2 ends inside its fifth item.
    writeHostFile(host(u"C:\\Windows\\dialogs.vrz"),
                  resourceContainer({{5, 1, bytes}, {5, 2, bytes.substr(0, 150)}}));
    HMODULE module = LoadLibraryExW(u"C:\\Windows\\dialogs.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    Heard heard;
    HWND dlg = CreateDialogParamW(module, MAKEINTRESOURCEW(1), nullptr, recordingProcedure, LPARAM(&heard));
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(GetDlgItem(dlg, kGalleryHidden), nullptr);
    DestroyWindow(dlg);
    // The cut template must fail as a whole, with ERROR_INVALID_DATA, although its first items can
    // be read. The live window count below shows that no half-built dialog is left.
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(2), nullptr, recordingProcedure, LPARAM(&heard)),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    EXPECT_EQ(KavUi_LiveWindows(), 0);
    // Modal, from the module, ended by the driver.
    const KAVUI_ACTION choose{KAVUI_CHOOSE, kGalleryCombo, 0, 0, nullptr};
    // The 7 becomes the return value of DialogBoxParamW, a number that no button of the dialog
    // supplies.
    const KAVUI_ACTION end{KAVUI_END, 0, 7, 0, nullptr};
    KavUi_PushAction(&choose);
    KavUi_PushAction(&end);
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(1), nullptr, recordingProcedure, LPARAM(&heard)), 7);
    EXPECT_EQ(KavUi_RefusedActions(), 1); // the combo is empty: no item 0
    // Only the modal run is logged; the two CreateDialogParamW calls before it leave no line.
    EXPECT_EQ(readHostFile(root() + "/dialogs.log"), "1\t7\n");
    FreeLibrary(module);
}

} // namespace
