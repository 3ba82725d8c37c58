// The loop hook: every modal loop asks it for the user's next step when its queue is
// empty, loops that an action opens ask it in turn inside that action, and each loop's
// end is told with what the call answers (a box's machine answer too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/window_system.h"
#include "winapi/windows.h"

namespace {

using namespace kavtest;

constexpr WORD kAsk = 10; // a push button whose click shows a Yes/No box

struct Recorder {
    std::vector<std::string> events;
    std::vector<int> childIds; // of the first dialog's children, in the order the hook got them
    int waits = 0;
    bool actOnDialog = true;
};

const char* kind_name(int kind) {
    return kind == KAVUI_LOOP_DIALOG ? "dialog" : kind == KAVUI_LOOP_MESSAGE_BOX ? "box" : "sheet";
}

BOOL CALLBACK record(const KAVUI_LOOP* loop, void* context) {
    auto* r = static_cast<Recorder*>(context);
    std::string line = std::string(loop->event == KAVUI_LOOP_WAITING ? "waiting " : "ended ") +
                       kind_name(loop->kind) + " " + std::to_string(loop->templateId);
    if (loop->event == KAVUI_LOOP_ENDED)
        line += " " + std::to_string(loop->result);
    r->events.push_back(line);
    if (loop->event != KAVUI_LOOP_WAITING || loop->kind != KAVUI_LOOP_DIALOG || !r->actOnDialog)
        return FALSE; // a box: the machine's rule
    if (r->waits++ == 0) {
        std::vector<HWND> children(size_t(KavUi_ChildWindows(loop->window, nullptr, 0)));
        KavUi_ChildWindows(loop->window, children.data(), int(children.size()));
        for (HWND c : children)
            r->childIds.push_back(GetDlgCtrlID(c));
        const KAVUI_ACTION ask{KAVUI_CLICK, kAsk, 0, 0, nullptr};
        EXPECT_TRUE(KavUi_Do(loop->window, &ask));
        r->events.push_back("click returned");
        return TRUE;
    }
    const KAVUI_ACTION ok{KAVUI_CLICK, IDOK, 0, 0, nullptr};
    return KavUi_Do(loop->window, &ok);
}

INT_PTR answeredBox = 0;

INT_PTR CALLBACK asking(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == kAsk) {
        answeredBox = MessageBoxW(dlg, u"Go on?", u"Ask", MB_YESNO);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

class LoopHook : public WindowSystemTest {
protected:
    void TearDown() override {
        KavUi_SetLoopHook(nullptr, nullptr);
        WindowSystemTest::TearDown();
    }
};

TEST_F(LoopHook, ALoopOpenedByAnActionAsksInsideItAndEveryEndIsTold) {
    DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 150, 60, u"Asking");
    t.add(kButton, kAsk, u"Ask", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 5, 5, 50, 14);
    t.add(kButton, IDOK, u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 40, 40, 14);
    Recorder r;
    KavUi_SetLoopHook(record, &r);
    answeredBox = 0;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.get(), nullptr, asking, 0), IDOK);
    // The box's loop ran inside the click, asking at each empty turn (Escape does not end a
    // Yes/No box); its end tells the machine's answer, the one MessageBoxW gave.
    EXPECT_EQ(answeredBox, IDYES);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"waiting dialog 0", "waiting box 0", "waiting box 0", "ended box 0 6",
                                        "click returned", "waiting dialog 0", "ended dialog 0 1"}));
    EXPECT_EQ(r.childIds, (std::vector<int>{kAsk, IDOK}));
    EXPECT_EQ(KavUi_ChildWindows(nullptr, nullptr, 0), 0);
}

TEST_F(LoopHook, ADialogOfAModuleNamesItsTemplateAndAHookThatDeclinesLetsItEndAsEscape) {
    const std::string vrz = host(u"C:\\Windows\\gallery.vrz");
    const std::string command = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " + vrz + " " + KAV_GALLERY_DLG;
    ASSERT_EQ(std::system(command.c_str()), 0);
    HMODULE m = LoadLibraryExW(u"C:\\Windows\\gallery.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << GetLastError();
    Recorder r;
    r.actOnDialog = false;
    KavUi_SetLoopHook(record, &r);
    EXPECT_EQ(DialogBoxParamW(reinterpret_cast<HINSTANCE>(m), MAKEINTRESOURCEW(900), nullptr, asking, 0),
              IDCANCEL);
    EXPECT_EQ(r.events, (std::vector<std::string>{"waiting dialog 900", "ended dialog 900 2"}));
    FreeLibrary(m);
}

} // namespace
