// Windows and their messages: subclass chains, the posted queue, focus, destruction,
// rectangles, painting, system colours.
#include <gtest/gtest.h>

#include "support/window_system.h"

namespace {

using namespace kavtest;

// Registers no window class, which suits the two tests at the end; Registered below adds the class
// and a small tree of windows.
class Windows : public WindowSystemTest {};

// A window procedure has no access to the fixture, so it reaches the fixture's lines through this
// pointer. While it is null, nothing is recorded.
std::vector<std::string>* journal = nullptr;

LRESULT CALLBACK journalProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // An entry is "id:message", with "/wParam" added from WM_USER upwards, as in "2:1025/1". The
    // other three numbers are 2 for WM_DESTROY, 7 for WM_SETFOCUS and 8 for WM_KILLFOCUS.
    if (journal && (msg == WM_DESTROY || msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg >= WM_USER))
        journal->push_back(std::to_string(GetDlgCtrlID(h)) + ":" + std::to_string(msg) +
                           (msg >= WM_USER ? "/" + std::to_string(wp) : ""));
    return DefWindowProcW(h, msg, wp, lp);
}

// The procedure that upperCaseText replaced. It has to be set before the subclassed window gets
// its next message, because every path through upperCaseText calls it.
WNDPROC previous = nullptr;
LRESULT CALLBACK upperCaseText(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTEXT) {
        // The caller's text is constant, so a copy is changed and passed on. The copy lives until
        // CallWindowProcW returns. Only a to z are changed, 97 becoming 65; other characters pass
        // as they are.
        std::u16string s(reinterpret_cast<LPCWSTR>(lp));
        for (char16_t& c : s)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
        return CallWindowProcW(previous, h, msg, wp, LPARAM(s.c_str()));
    }
    return CallWindowProcW(previous, h, msg, wp, lp);
}

// For a child window the menu parameter carries the control id. The popup is made with id 0, which
// is a null menu.
HWND makeWindow(HWND parent, int id, int x, int y, int cx, int cy, DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExW(0, u"Journal", u"", style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

class Registered : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        WNDCLASSW c{};
        c.lpfnWndProc = journalProc;
        c.lpszClassName = u"Journal";
        // The class must exist before makeWindow is called, since each window of the tree is made
        // from it.
        ASSERT_NE(RegisterClassW(&c), 0);
        journal = &lines;
        top = makeWindow(nullptr, 0, 100, 50, 300, 200, WS_POPUP | WS_VISIBLE | WS_BORDER);
        a = makeWindow(top, 1, 10, 20, 50, 30);
        b = makeWindow(top, 2, 70, 20, 50, 30);
        // inner is a child of a, not of top, so the tree has three levels and four windows.
        inner = makeWindow(a, 3, 5, 5, 10, 10);
    }
    void TearDown() override {
        // Takes the remaining children along. The journal is detached afterwards, so that no later
        // message can write to lines once the fixture is gone.
        DestroyWindow(top);
        journal = nullptr;
        Windows::TearDown();
    }
    std::vector<std::string> lines;
    HWND top = nullptr, a = nullptr, b = nullptr, inner = nullptr;
};

TEST_F(Registered, ASubclassSeesTheMessageFirstAndPassesItOn) {
    // The swap returns the old procedure, which the subclass needs in order to pass messages on.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(a, GWLP_WNDPROC, LONG_PTR(upperCaseText)));
    EXPECT_EQ(previous, journalProc);
    SetWindowTextW(a, u"abc");
    char16_t buf[8];
    // A size of 3 leaves room for two characters and the terminating null. The full length is
    // still reported as 3 below, and the capitals show that the subclass changed the text before
    // it was stored.
    EXPECT_EQ(GetWindowTextW(a, buf, 3), 2); // cut to the buffer
    EXPECT_EQ(std::u16string(buf), u"AB");
    EXPECT_EQ(GetWindowTextLengthW(a), 3);
    SetWindowLongPtrW(a, GWLP_USERDATA, 99);
    EXPECT_EQ(GetWindowLongPtrW(a, GWLP_USERDATA), 99);
    EXPECT_EQ(GetWindowLongPtrW(a, GWLP_ID), 1);
}

TEST_F(Registered, PostedMessagesArriveFirstInFirstOutWhenPumped) {
    PostMessageW(b, WM_USER + 1, 1, 0);
    PostMessageW(a, WM_USER + 1, 2, 0);
    PostMessageW(b, WM_USER + 1, 3, 0);
    // Posting only queues: no window procedure runs until the pump is called.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(KavUi_PumpPosted(), 3);
    // The wParams 1, 2, 3 come out in posting order although the windows alternate, so there is
    // one queue for all windows and not one for each. 1025 is WM_USER + 1.
    EXPECT_EQ(lines, (std::vector<std::string>{"2:1025/1", "1:1025/2", "2:1025/3"}));
    EXPECT_EQ(KavUi_PumpPosted(), 0);
}

TEST_F(Registered, FocusMovesBeforeTheLosingWindowHearsOfIt) {
    SetFocus(a);
    // Drops the entry a made on gaining the focus, leaving only the change from a to b.
    lines.clear();
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(lines, (std::vector<std::string>{"1:8", "2:7"}));
    EXPECT_EQ(GetFocus(), b);
    // A message box takes the focus for its time and gives it back.
    lines.clear();
    EXPECT_EQ(MessageBoxW(top, u"Text", u"Caption", MB_OK), IDOK);
    EXPECT_EQ(lines, (std::vector<std::string>{"2:8", "2:7"}));
    EXPECT_EQ(GetFocus(), b);
    // The four are top, a, b and inner; the message box leaves no window behind.
    EXPECT_EQ(KavUi_LiveWindows(), 4);
}

TEST_F(Registered, DestroyingAWindowDestroysItsChildrenAfterIt) {
    lines.clear();
    SetFocus(inner);
    lines.clear();
    EXPECT_TRUE(DestroyWindow(a));
    // The focus is taken from inner first, while it still exists. Then WM_DESTROY goes to the
    // parent before the child. The focus passes to no other window and ends as null.
    EXPECT_EQ(lines, (std::vector<std::string>{"3:8", "1:2", "3:2"}));
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetDlgItem(top, 1), nullptr);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(KavUi_LiveWindows(), 2);
}

TEST_F(Registered, RectanglesMapBetweenClientAreasAndTheScreen) {
    RECT r;
    GetWindowRect(b, &r); // the popup's border is 1 pixel
    // Left is 100 + 1 + 70 = 171 and top is 50 + 1 + 20 = 71, because children are placed from the
    // parent's client area inside the border. Adding the size 50 by 30 gives 221 and 101.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{171, 71, 221, 101}));
    GetClientRect(top, &r);
    // The border takes one pixel on each side: 300 - 2 by 200 - 2.
    EXPECT_EQ((std::vector<LONG>{r.right, r.bottom}), (std::vector<LONG>{298, 198}));
    POINT p{1, 2};
    MapWindowPoints(inner, b, &p, 1); // inner's origin is 16, 26 in top; b's 70, 20
    // inner is at 5, 5 in a, and a at 10, 20 in top, which puts inner's origin at 15, 25 in top's
    // client area. The point becomes -54, 7: a point outside the target window is not clamped.
    EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{1 + 15 - 70, 2 + 25 - 20}));
    p = {0, 0};
    ClientToScreen(inner, &p);
    // The offsets add up through every level: 100 + 1 + 10 + 5 = 116 and 50 + 1 + 20 + 5 = 76.
    EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{116, 76}));
    ScreenToClient(top, &p);
    EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{15, 25}));
    // Hidden or disabled children are found too.
    ShowWindow(b, SW_HIDE);
    EnableWindow(b, FALSE);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{75, 25}), b);
    // A point inside the parent that hits no child gives the parent itself, not null.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{200, 150}), top);
    // SWP_NOMOVE makes the position 0, 0 ignored, so only the size changes.
    SetWindowPos(b, nullptr, 0, 0, 20, 10, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(b, &r);
    EXPECT_EQ((std::vector<LONG>{r.right, r.bottom}), (std::vector<LONG>{20, 10}));
}

TEST_F(Registered, PaintingValidatesAndDrawsOnTheBackingBitmap) {
    // Paints whatever is still invalid from creation, so that the counts below depend only on this
    // test's own calls.
    KavUi_PaintInvalid();
    RECT u;
    EXPECT_FALSE(GetUpdateRect(a, &u, FALSE));
    const RECT one{2, 2, 4, 4}, two{10, 1, 12, 3};
    InvalidateRect(a, &one, TRUE);
    InvalidateRect(a, &two, TRUE);
    ASSERT_TRUE(GetUpdateRect(a, &u, FALSE));
    // The update rectangle is the box around both areas: the smallest left and top, 2 and 1, and
    // the largest right and bottom, 12 and 4. Both are then painted in one go, so the count is 1.
    EXPECT_EQ((std::vector<LONG>{u.left, u.top, u.right, u.bottom}), (std::vector<LONG>{2, 1, 12, 4}));
    EXPECT_EQ(KavUi_PaintInvalid(), 1);
    EXPECT_FALSE(GetUpdateRect(a, &u, FALSE));
    EXPECT_NE(KavUi_BackingBitmap(a), nullptr);
    // A hidden window is not painted until it shows.
    ShowWindow(b, SW_HIDE);
    InvalidateRect(b, nullptr, TRUE);
    EXPECT_EQ(KavUi_PaintInvalid(), 0);
}

TEST_F(Windows, SystemColoursComeFromATableTestsCanChange) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), 0u);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Asking again gives the same brush handle, not a new one for each call.
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
    KavUi_SetSysColor(COLOR_WINDOW, 0x123456);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x123456u);
    // The table is shared beyond one window, so a changed colour stays until the reset restores
    // the defaults.
    KavUi_Reset();
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
}

TEST_F(Windows, AnUnknownClassMakesNoWindow) {
    EXPECT_EQ(CreateWindowExW(0, u"Nothing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // This test has created no window, so a handle made from a plain number must be answered with
    // FALSE.
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x10010))));
}

} // namespace
