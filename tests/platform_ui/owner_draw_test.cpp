// Owner-drawn lists, combos and buttons: WM_DRAWITEM to the parent for each visible line,
// one call with item -1 for an empty list, the selection's state, ODA_SELECT when only
// the selection changed, the combo's field, and the parent's drawing landing in the
// control's bitmap, clipped to the item's box; lists that show whole lines.
#include <gtest/gtest.h>

#include "kavplat_draw_log.h"
#include "paint_support.h"

namespace {

using namespace kavtest;
using Lines = std::vector<std::string>;

struct Drawn {
    Lines lines;
    HWND dlg = nullptr;
    bool hdcIsPaintDc = true;
};
Drawn* drawn = nullptr;

// "<type> <id> <item> <action> <state> <top> <data>"; selected items filled red.
INT_PTR CALLBACK drawer(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg != WM_DRAWITEM || !drawn)
        return FALSE;
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    drawn->lines.push_back(std::to_string(d->CtlType) + " " + std::to_string(d->CtlID) + " " +
                           std::to_string(int(d->itemID)) + " " + std::to_string(d->itemAction) + " " +
                           std::to_string(d->itemState) + " " + std::to_string(d->rcItem.top) + " " +
                           std::to_string(d->itemData));
    if (d->hwndItem != GetDlgItem(dlg, int(d->CtlID)) || d->hDC == nullptr)
        drawn->hdcIsPaintDc = false;
    if (d->CtlID == 13) { // a text far longer than the item, as a too narrow control gets it
        SetTextColor(d->hDC, RGB(0, 0, 255));
        TextOutW(d->hDC, d->rcItem.left, d->rcItem.top, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 30);
        return TRUE;
    }
    if (d->itemState & ODS_SELECTED) {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(d->hDC, &d->rcItem, red);
        DeleteObject(red);
    }
    return TRUE;
}

class OwnerDraw : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        drawn = &d;
        DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 100, u"Owner");
        t.add(kListBox, 10, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED, 0, 0, 80, 40)
            .add(kComboBox, 11, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 90, 0, 80,
                 60)
            .add(kButton, 12, u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 90, 40, 50, 14);
        dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, drawer, 0);
        ASSERT_NE(dlg, nullptr);
        list = GetDlgItem(dlg, 10);
        combo = GetDlgItem(dlg, 11);
    }
    void TearDown() override {
        DestroyWindow(dlg);
        drawn = nullptr;
        PaintTest::TearDown();
    }
    // The lines of one control after painting what is invalid.
    Lines paint(int id) {
        d.lines.clear();
        KavUi_PaintInvalid();
        Lines mine;
        for (const std::string& l : d.lines)
            if (l.find(" " + std::to_string(id) + " ") == 1)
                mine.push_back(l);
        return mine;
    }
    Drawn d;
    HWND dlg = nullptr, list = nullptr, combo = nullptr;
};

TEST_F(OwnerDraw, EachVisibleLineIsDrawnByTheParent) {
    const std::string entire = std::to_string(ODA_DRAWENTIRE), select = std::to_string(ODA_SELECT);
    const std::string selected = std::to_string(ODS_SELECTED),
                      focused = std::to_string(ODS_SELECTED | ODS_FOCUS);
    const std::string disabled = std::to_string(ODS_DISABLED);
    // An empty list: one call for item -1.
    EXPECT_EQ(paint(10), Lines{"2 10 -1 1 0 0 0"});
    const int h = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    for (int i = 0; i < 8; ++i) // without LBS_HASSTRINGS the value is the item's data
        SendMessageW(list, LB_ADDSTRING, 0, 100 + i);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    RECT c;
    GetClientRect(list, &c);
    const int visible = int(c.bottom) / h + (int(c.bottom) % h ? 1 : 0);
    ASSERT_LT(visible, 8);
    Lines expected;
    for (int i = 0; i < visible; ++i)
        expected.push_back("2 10 " + std::to_string(i) + " " + entire + " " + (i == 1 ? selected : "0") +
                           " " + std::to_string(i * h) + " " + std::to_string(100 + i));
    EXPECT_EQ(paint(10), expected);
    // The parent drew into the list's bitmap.
    EXPECT_EQ(backing(list).at(5, h + h / 2), RGB(255, 0, 0));
    EXPECT_EQ(backing(list).at(5, h / 2), GetSysColor(COLOR_WINDOW));
    // A user's choice: only the lines that lost and gained the selection, as ODA_SELECT.
    ASSERT_TRUE(act(dlg, KAVUI_CHOOSE, 10, 3));
    EXPECT_EQ(paint(10), (Lines{"2 10 1 " + select + " 0 " + std::to_string(h) + " 101",
                                "2 10 3 " + select + " " + std::to_string(ODS_SELECTED | ODS_FOCUS) + " " +
                                    std::to_string(3 * h) + " 103"}));
    // A disabled list draws every line again, each disabled.
    EnableWindow(list, FALSE);
    const Lines off = paint(10);
    ASSERT_EQ(off.size(), size_t(visible));
    EXPECT_EQ(off[3], "2 10 3 " + entire + " " + std::to_string(ODS_SELECTED | ODS_DISABLED) + " " +
                          std::to_string(3 * h) + " 103");
    EXPECT_EQ(off[0], "2 10 0 " + entire + " " + disabled + " 0 100");
    EXPECT_TRUE(d.hdcIsPaintDc);
}

TEST_F(OwnerDraw, TheCombosFieldAndTheButtonAreDrawnByTheParent) {
    const std::string editState = std::to_string(ODS_COMBOBOXEDIT);
    EXPECT_EQ(paint(11).size(), 1u);
    SendMessageW(combo, CB_ADDSTRING, 0, 7);
    SendMessageW(combo, CB_ADDSTRING, 0, 8);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    const Lines field = paint(11);
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0], "3 11 1 1 " + editState + " 3 8"); // inside the field's edge
    SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
    EXPECT_EQ(paint(11), Lines{"3 11 -1 1 " + editState + " 3 0"});
    InvalidateRect(GetDlgItem(dlg, 12), nullptr, TRUE);
    EXPECT_EQ(paint(12), Lines{"4 12 0 1 0 0 0"});
}

// The standard controls clip an owner-drawn item to its box: a text wider than the
// combo's field stops before the drop arrow, and the draw log shows the box it was cut
// to, so that a cut text can be found.
TEST_F(OwnerDraw, AnItemsDrawingStaysInsideItsBox) {
    DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 60, u"Clipped");
    t.add(kComboBox, 13, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 0, 80, 60);
    HWND clipped = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, drawer, 0);
    ASSERT_NE(clipped, nullptr);
    HWND field = GetDlgItem(clipped, 13);
    SendMessageW(field, CB_ADDSTRING, 0, 1);
    SendMessageW(field, CB_SETCURSEL, 0, 0);
    KavPlat_StartDrawLog();
    const Picture p = backing(field);
    RECT box{};
    bool logged = false;
    for (int i = 0, n = KavPlat_DrawLogCount(); i < n; ++i) {
        KAVPLAT_DRAW_ENTRY e{};
        if (KavPlat_DrawLogEntry(i, &e) && e.kind == KAVPLAT_DRAW_TEXT) {
            box = e.clip;
            logged = true;
            EXPECT_GT(e.rect.right, e.clip.right) << "the cell reaches past the box it shows in";
        }
    }
    KavPlat_ResetDrawLog();
    ASSERT_TRUE(logged);
    RECT client;
    GetClientRect(field, &client);
    const int arrowLeft = int(client.right) - GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_LE(box.right, arrowLeft);
    // No blue under the arrow: the text stopped at the item's box.
    for (int x = arrowLeft; x < int(client.right); ++x)
        for (int y = 0; y < p.height; ++y)
            ASSERT_NE(p.at(x, y), RGB(0, 0, 255)) << x << "," << y;
    DestroyWindow(clipped);
}

// A list sizes itself to whole lines, as the standard list does, so that no line shows
// only its top; LBS_NOINTEGRALHEIGHT keeps the height of the template.
TEST_F(OwnerDraw, AListShowsWholeLinesUnlessItsStyleKeepsItsHeight) {
    struct Case {
        const char* name;
        DWORD style;
        bool whole;
    } cases[] = {{"a plain list", 0, true}, {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 60, u"Lines");
        // 30 units are 49 pixels: three lines of 13 and a part of a fourth.
        t.add(kListBox, 14, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | c.style, 0, 0, 80, 30);
        HWND lines = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, drawer, 0);
        ASSERT_NE(lines, nullptr);
        RECT client;
        GetClientRect(GetDlgItem(lines, 14), &client);
        const int h = int(SendMessageW(GetDlgItem(lines, 14), LB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(h, 0);
        EXPECT_EQ(client.bottom % h == 0, c.whole) << client.bottom << " by lines of " << h;
        EXPECT_EQ(client.bottom, c.whole ? 3 * h : 49 - 2);
        DestroyWindow(lines);
    }
}

} // namespace
