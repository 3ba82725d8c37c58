// Message boxes as windows under the UI driver: the buttons of each type with their ids,
// Enter, Escape and an empty queue, the focus taken and given back, the log line, the
// picture of a box (messagebox.png), and an installed answerer still answering alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kavplat_draw_log.h"
#include "paint_support.h"

namespace {

using namespace kavtest;

class MessageBoxWindow : public PaintTest {
protected:
    void TearDown() override {
        KavPlat_SetMessageBoxAnswerer(nullptr, nullptr);
        PaintTest::TearDown();
    }
    static void push(int kind, int control, int value = 0) {
        const KAVUI_ACTION a{kind, control, value, 0, nullptr};
        KavUi_PushAction(&a);
    }
    static std::string logText() {
        std::ifstream in(KavPlat_MessageBoxLogPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(MessageBoxWindow, TheDriverAnswersWithTheButtonsOfEachType) {
    constexpr int kNone = 0, kClick = 1, kEnter = 2, kEscape = 3;
    struct Row {
        UINT type;
        int how; // what the driver does (kNone: nothing, the queue is empty)
        int button;
        int answer;
    };
    const Row rows[] = {
        {MB_OK, kEnter, 0, IDOK},
        {MB_OK, kEscape, 0, IDOK}, // OK alone answers Escape
        {MB_OK, kNone, 0, IDOK},
        {MB_OKCANCEL, kClick, IDCANCEL, IDCANCEL},
        {MB_OKCANCEL, kEnter, 0, IDOK},
        {MB_YESNO, kClick, IDNO, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, kEnter, 0, IDNO},
        {MB_YESNO, kNone, 0, IDYES}, // no Cancel: Escape does nothing; the machine's answer
        {MB_YESNOCANCEL, kEscape, 0, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, kClick, IDYES, IDYES},
        {MB_RETRYCANCEL, kNone, 0, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONHAND, kClick, IDRETRY, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, kClick, IDIGNORE, IDIGNORE},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, kEnter, 0, IDIGNORE},
        {MB_OKCANCEL, kClick, IDYES, IDCANCEL}, // a button the box lacks is refused; then empty
    };
    for (const Row& r : rows) {
        KavUi_SetDriverPresent(TRUE);
        if (r.how == kClick)
            push(KAVUI_CLICK, r.button);
        else if (r.how != kNone)
            push(KAVUI_KEY, 0, r.how == kEnter ? VK_RETURN : VK_ESCAPE);
        EXPECT_EQ(MessageBoxW(nullptr, u"Question?", u"Box", r.type), r.answer)
            << std::hex << r.type << " " << r.how;
        EXPECT_EQ(KavUi_LiveWindows(), 0);
        EXPECT_EQ(KavUi_MessageBoxWindow(), nullptr);
    }
    // Each box is logged as before.
    EXPECT_NE(logText().find("0x00000023\tBox\tQuestion?\n"), std::string::npos) << logText();
}

// Records the focus messages of a window class.
std::vector<std::string>* focusLines = nullptr;
LRESULT CALLBACK focusRecorder(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (focusLines && (msg == WM_SETFOCUS || msg == WM_KILLFOCUS))
        focusLines->push_back(msg == WM_SETFOCUS ? "set" : "kill");
    return DefWindowProcW(h, msg, wp, lp);
}

// Looks at the open box when a posted message reaches it: what it shows and its picture.
struct Seen {
    HWND box = nullptr;
    HWND owner = nullptr;
    bool focusInBox = false;
    int focusId = 0;
    std::u16string caption, text;
    std::vector<int> buttons;
    bool saved = false;
    DWORD iconId = 0;
    std::string path;
};
Seen* seen = nullptr;
LRESULT CALLBACK watcher(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER && seen) {
        seen->box = KavUi_MessageBoxWindow();
        seen->owner = GetParent(seen->box);
        seen->focusInBox = GetParent(GetFocus()) == seen->box;
        seen->focusId = GetDlgCtrlID(GetFocus());
        char16_t buffer[256] = {};
        GetWindowTextW(seen->box, buffer, 256);
        seen->caption = buffer;
        GetDlgItemTextW(seen->box, 0xFFFF, buffer, 256);
        seen->text = buffer;
        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
            if (GetDlgItem(seen->box, id))
                seen->buttons.push_back(id);
        KavPlat_StartDrawLog();
        seen->saved = KavPlat_SaveWindowPng(seen->box, seen->path.c_str()) != FALSE;
        for (int i = 0; i < KavPlat_DrawLogCount(); ++i) {
            KAVPLAT_DRAW_ENTRY e{};
            KavPlat_DrawLogEntry(i, &e);
            if (e.kind == KAVPLAT_DRAW_ICON)
                seen->iconId = e.resourceId;
        }
        KavPlat_ResetDrawLog();
        return 0;
    }
    return focusRecorder(h, msg, wp, lp);
}

TEST_F(MessageBoxWindow, TheBoxShowsItsTextAndButtonsTakesTheFocusAndGivesItBack) {
    const WNDCLASSW c{0, watcher, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"Watcher"};
    ASSERT_NE(RegisterClassW(&c), 0);
    HWND top = CreateWindowExW(0, u"Watcher", u"Top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    HWND field = CreateWindowExW(0, u"Watcher", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top,
                                 reinterpret_cast<HMENU>(5), nullptr, nullptr);
    SetFocus(field);
    std::vector<std::string> lines;
    focusLines = &lines;
    std::filesystem::create_directories(picturesFolder());
    Seen s;
    s.path = picturesFolder() + "/messagebox.png";
    seen = &s;
    PostMessageW(top, WM_USER, 0, 0);
    push(KAVUI_CLICK, IDNO);
    const char16_t* text =
        u"The printer is out of paper. Put paper into the tray and choose Yes to go on, No to print "
        u"the rest later, or Cancel to cancel the job.\nThe job waits until then.";
    EXPECT_EQ(MessageBoxW(top, text, u"Printing", MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDNO);
    seen = nullptr;
    focusLines = nullptr;
    EXPECT_EQ(s.caption, u"Printing");
    EXPECT_EQ(s.text, text);
    EXPECT_EQ(s.buttons, (std::vector<int>{IDCANCEL, IDYES, IDNO}));
    EXPECT_EQ(s.owner, top);
    EXPECT_TRUE(s.focusInBox); // on the box's default button
    EXPECT_EQ(s.focusId, IDYES);
    EXPECT_EQ(lines, (std::vector<std::string>{"kill", "set"}));
    EXPECT_EQ(GetFocus(), field);
    EXPECT_TRUE(IsWindowEnabled(top));
    // The picture: the box's size, its caption, its icon and its text.
    ASSERT_TRUE(s.saved);
    const Picture p = readPng(s.path);
    EXPECT_GT(p.width, 300);
    EXPECT_GT(p.count(GetSysColor(COLOR_ACTIVECAPTION)), 500);
    EXPECT_EQ(s.iconId, 32515u); // the built-in exclamation icon
    EXPECT_GT(p.count(GetSysColor(COLOR_BTNTEXT)), 200);
    DestroyWindow(top);
}

int answered = 0;
int answerer(HWND, LPCWSTR, LPCWSTR, UINT, void*) {
    ++answered;
    return IDRETRY;
}

TEST_F(MessageBoxWindow, AnInstalledAnswererAnswersAndNoBoxIsRun) {
    KavPlat_SetMessageBoxAnswerer(answerer, nullptr);
    push(KAVUI_CLICK, IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Box", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(KavUi_RefusedActions(), 0);
    // Without driver and answerer the machine's setting answers, as before.
    KavPlat_SetMessageBoxAnswerer(nullptr, nullptr);
    KavUi_Reset();
    setDword(u"MessageBoxAnswer", IDIGNORE);
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Box", MB_ABORTRETRYIGNORE), IDIGNORE);
}

} // namespace
