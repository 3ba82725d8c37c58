// Pictures of windows: the PNG has the window's size, its frame, and its visible
// children at their places, later ones over earlier ones and each cut to its parent;
// what is invalid is painted first; errors leave no file and no object.
#include <gtest/gtest.h>

#include "paint_support.h"

namespace {

using namespace kavtest;

// Paints its client area in the colour kept in GWLP_USERDATA.
LRESULT CALLBACK solid(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT)
        return DefWindowProcW(h, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtrW(h, GWLP_USERDATA)));
    FillRect(dc, &c, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
}

class WindowPng : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        const WNDCLASSW c{0, solid, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"Solid"};
        ASSERT_NE(RegisterClassW(&c), 0);
        path = root() + "/window.png";
    }
    HWND make(DWORD style, int x, int y, int cx, int cy, HWND parent, COLORREF colour) {
        HWND h =
            CreateWindowExW(0, u"Solid", u"Picture", style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(colour));
        return h;
    }
    std::string path;
};

TEST_F(WindowPng, ChildrenStandAtTheirPlacesInCreationOrderCutToTheParent) {
    const COLORREF grey = RGB(200, 200, 200), red = RGB(255, 0, 0), blue = RGB(0, 0, 255),
                   green = RGB(0, 255, 0);
    HWND top = make(WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 60, 120, 80, nullptr, grey);
    make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, top, red);
    make(WS_CHILD | WS_VISIBLE, 30, 20, 40, 30, top, blue);   // over the red one
    make(WS_CHILD, 0, 0, 20, 20, top, green);                 // hidden: not shown
    make(WS_CHILD | WS_VISIBLE, 100, 60, 40, 40, top, green); // cut at the parent's edge
    ASSERT_TRUE(KavPlat_SaveWindowPng(top, path.c_str())) << GetLastError();
    // The first picture painted the windows (their bitmaps stay); a second one leaves no
    // object behind.
    const DWORD objects = KavPlat_LiveGdiObjects();
    ASSERT_TRUE(KavPlat_SaveWindowPng(top, path.c_str())) << GetLastError();
    const Picture p = readPng(path);
    ASSERT_EQ(p.width, 120);
    ASSERT_EQ(p.height, 80);
    struct Row {
        int x, y;
        COLORREF colour;
    };
    const Row rows[] = {
        {0, 0, GetSysColor(COLOR_WINDOWFRAME)}, // the border
        {119, 79, GetSysColor(COLOR_WINDOWFRAME)},
        {1, 1, grey},   // the client area starts inside the border
        {12, 12, red},  // child origin (10, 10) + the border
        {35, 15, red},  // the red child where the blue one does not cover it
        {35, 25, blue}, // the later child over the earlier one
        {70, 50, blue},
        {72, 52, grey},
        {5, 5, grey},     // the hidden child is not there
        {115, 70, green}, // the last child up to the client's edge
        {119, 70, GetSysColor(COLOR_WINDOWFRAME)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(p.at(r.x, r.y), r.colour) << r.x << "," << r.y;
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    DestroyWindow(top);
}

TEST_F(WindowPng, APopupWithACaptionHasItsFrameAndTitle) {
    HWND top = make(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 100, nullptr,
                    RGB(255, 255, 255));
    ASSERT_TRUE(KavPlat_SaveWindowPng(top, path.c_str()));
    const Picture p = readPng(path);
    ASSERT_EQ(p.width, 200);
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    EXPECT_EQ(p.at(10, 4), caption);
    EXPECT_GT(p.count({3, 3, 150, 20}, GetSysColor(COLOR_CAPTIONTEXT)), 20); // the title
    EXPECT_EQ(p.at(0, 50), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(p.at(199, 50), GetSysColor(COLOR_3DDKSHADOW));
    POINT o{0, 0};
    ClientToScreen(top, &o);
    EXPECT_EQ(p.at(int(o.x), int(o.y)), RGB(255, 255, 255));
    EXPECT_EQ(p.at(int(o.x), int(o.y) - 2), caption);
    DestroyWindow(top);
}

// A list of WS_VSCROLL whose lines do not fit its height shows its vertical scroll bar
// at its right edge and its lines beside it, as the standard list does; a list whose lines
// fit shows none and keeps its whole width. The Graphics tab's screen list (five lines,
// two shown) and the Detail tab's settings list (seven) are such lists.
TEST_F(WindowPng, ListsLongerThanTheirBoxShowAScrollBar) {
    struct Case {
        const char* name;
        int lines;
        DWORD style;
        bool bar;
    } cases[] = {
        {"five lines in a box of two", 5, 0, true},
        {"two lines that fit", 2, 0, false},
        {"no lines, bar kept by LBS_DISABLENOSCROLL", 0, LBS_DISABLENOSCROLL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 140, 60, nullptr, RGB(200, 200, 200));
        HWND list =
            CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | c.style, 10,
                            10, 100, 0, top, nullptr, nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        const int ih = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(ih, 0);
        MoveWindow(list, 10, 10, 100, 2 * ih + 2, FALSE);
        for (int i = 0; i < c.lines; ++i)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Line"));
        RECT client;
        GetClientRect(list, &client);
        EXPECT_EQ(client.right, c.bar ? 98 - GetSystemMetrics(SM_CXVSCROLL) : 98);
        ASSERT_TRUE(KavPlat_SaveWindowPng(top, path.c_str())) << GetLastError();
        const Picture p = readPng(path);
        // The bar's up arrow button in the list's top right corner, inside the border: the
        // button face, where a list without a bar shows its window colour.
        const COLORREF corner = p.at(10 + 98 - 4, 10 + 1 + 8);
        EXPECT_EQ(corner == GetSysColor(COLOR_BTNFACE), c.bar) << std::hex << corner;
        EXPECT_EQ(p.at(10 + 98 - 4, 10 + 2 * ih - 4) == GetSysColor(COLOR_WINDOW), !c.bar);
        DestroyWindow(top);
    }
}

// A window far larger than the screen keeps no more pixels than the screen shows: its
// picture has the screen's most, and a child's part beyond its kept pixels is face colour.
TEST_F(WindowPng, AWindowLargerThanTheScreenKeepsTheScreensPixels) {
    const COLORREF grey = RGB(200, 200, 200), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const int maxWidth = GetSystemMetrics(SM_CXMAXTRACK), maxHeight = GetSystemMetrics(SM_CYMAXTRACK);
    HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 60000, 60000, nullptr, grey);
    make(WS_CHILD | WS_VISIBLE, -500, 0, 60000, 100, top, blue); // kept from -500 to 536
    make(WS_CHILD | WS_VISIBLE, 1000, 700, 60000, 60000, top, red);
    ASSERT_TRUE(KavPlat_SaveWindowPng(top, path.c_str())) << GetLastError();
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 60000); // the window keeps its size
    const Picture p = readPng(path);
    ASSERT_EQ(p.width, maxWidth);
    ASSERT_EQ(p.height, maxHeight);
    EXPECT_EQ(p.at(0, 50), blue);
    EXPECT_EQ(p.at(535, 50), blue);
    EXPECT_EQ(p.at(536, 50), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(p.at(5, 200), grey);
    EXPECT_EQ(p.at(maxWidth - 1, maxHeight - 1), red);
    DestroyWindow(top);
}

TEST_F(WindowPng, ErrorsSayWhatFailed) {
    HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, RGB(0, 0, 0));
    struct Row {
        HWND window;
        std::string path;
        bool nullPath;
        DWORD error;
    };
    const Row rows[] = {
        {reinterpret_cast<HWND>(0x7777), path, false, ERROR_INVALID_WINDOW_HANDLE},
        {top, "", true, ERROR_INVALID_PARAMETER},
        {top, root() + "/no/such/folder/w.png", false, ERROR_PATH_NOT_FOUND},
    };
    KavUi_PaintInvalid();
    const DWORD objects = KavPlat_LiveGdiObjects();
    for (const Row& r : rows) {
        SetLastError(0);
        EXPECT_FALSE(KavPlat_SaveWindowPng(r.window, r.nullPath ? nullptr : r.path.c_str()));
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_FALSE(hostFileExists(r.path)) << r.path;
    }
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    DestroyWindow(top);
}

} // namespace
