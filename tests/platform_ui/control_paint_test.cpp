// Each built-in control paints itself: the pixels that matter per class (the tick of a
// checked box, the selected line in the highlight colours, grey text when disabled, a
// thumb where its position says, ...), texts as the draw log shows them, and nothing
// left alive after a hundred paints.
#include <gtest/gtest.h>

#include <functional>

#include "kavplat_draw_log.h"
#include "paint_support.h"

namespace {

using namespace kavtest;

// The fixture holds one dialog at a time in dlg. control() overwrites that handle, so a test that
// builds several controls has to destroy the dialog before it asks for the next one; the last
// dialog is left to TearDown.
class ControlPaint : public PaintTest {
protected:
    // Tests often destroy dlg themselves and leave the old handle behind, so IsWindow decides
    // whether there is still something to destroy. The dialog goes before the base class tears
    // down.
    void TearDown() override {
        KavPlat_ResetDrawLog();
        if (IsWindow(dlg))
            DestroyWindow(dlg);
        PaintTest::TearDown();
    }
    // A dialog with one control of the class at (4, 4) in dialog units.
    HWND control(uint16_t ordinal, const char16_t* className, const char16_t* text, DWORD style, short cx,
                 short cy) {
        DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 100, u"Paint");
        const DWORD s = WS_CHILD | WS_VISIBLE | style;
        // A class name wins over the ordinal. The common controls have no ordinal, so their
        // callers pass 0 and the name.
        if (className)
            t.add(className, 10, text, s, 4, 4, cx, cy);
        else
            t.add(ordinal, 10, text, s, 4, 4, cx, cy);
        dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns an HWND.
        EXPECT_NE(dlg, nullptr);
        return GetDlgItem(dlg, 10);
    }
    // TRUE at WM_INITDIALOG leaves the first focus to the dialog manager; FALSE for the rest
    // leaves the messages to default handling.
    static INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
    // The texts the control drew at its next paint.
    static std::vector<std::u16string> texts(HWND h) {
        // The control is made invalid first, as a control with nothing to repaint would add no
        // text to the log.
        InvalidateRect(h, nullptr, TRUE);
        KavPlat_StartDrawLog();
        KavUi_PaintInvalid();
        std::vector<std::u16string> out;
        for (int i = 0; i < KavPlat_DrawLogCount(); ++i) {
            KAVPLAT_DRAW_ENTRY e{};
            KavPlat_DrawLogEntry(i, &e);
            // One paint pass may draw several windows. Comparing the bitmap keeps only what went
            // into this control's own backing, so the dialog's or a neighbour's text does not mix
            // in.
            if (e.kind == KAVPLAT_DRAW_TEXT && e.bitmap == KavUi_BackingBitmap(h))
                out.push_back(e.text);
        }
        // The strings in out are copies, so the log can be emptied before they are returned.
        KavPlat_ResetDrawLog();
        return out;
    }
    static COLORREF sys(int i) { return GetSysColor(i); }
    HWND dlg = nullptr;
};

TEST_F(ControlPaint, DisabledControlsDrawTheirTextGrey) {
    struct Row {
        uint16_t ordinal;
        DWORD style;
        // The index of the system colour the enabled text is drawn in: an edit uses the window
        // text colour, the other rows the button text colour.
        int enabledText;
    };
    const Row rows[] = {
        {kStatic, SS_LEFT, COLOR_BTNTEXT},         {kButton, BS_PUSHBUTTON, COLOR_BTNTEXT},
        {kButton, BS_AUTOCHECKBOX, COLOR_BTNTEXT}, {kButton, BS_GROUPBOX, COLOR_BTNTEXT},
        {kEdit, WS_BORDER, COLOR_WINDOWTEXT},
    };
    for (const Row& r : rows) {
        HWND c = control(r.ordinal, nullptr, u"Word", r.style, 60, 14);
        const Picture on = backing(c);
        EXPECT_GT(on.count(sys(r.enabledText)), 10) << r.ordinal << " " << r.style;
        // Where both indices give the same colour the two counts are equal and the difference is
        // 0, however many shadow pixels the control's edge has.
        EXPECT_EQ(on.count(sys(COLOR_GRAYTEXT)) - on.count(sys(COLOR_BTNSHADOW)), 0);
        EnableWindow(c, FALSE);
        // Compared with the enabled picture and not with zero, since an edge may already hold that
        // grey: with 40 such pixels before, more than 50 are needed now.
        const Picture off = backing(c);
        // The grey of the text is the shadow's grey too: the text's pixels changed to it.
        EXPECT_GT(off.count(sys(COLOR_GRAYTEXT)), on.count(sys(COLOR_GRAYTEXT)) + 10)
            << r.ordinal << " " << r.style;
        // Only the static and the edit must lose the enabled colour entirely; the button rows are
        // held to the growth of the grey alone.
        if (r.ordinal == kStatic || r.ordinal == kEdit) {
            EXPECT_EQ(off.count(sys(r.enabledText)), 0);
        }
        DestroyWindow(dlg);
    }
}

TEST_F(ControlPaint, ButtonsShowTheirStateAndKind) {
    HWND check = control(kButton, nullptr, u"Check", BS_AUTOCHECKBOX, 60, 10);
    RECT c;
    GetClientRect(check, &c);
    // The square is 13 pixels high and centred, so it starts 6 above the middle. In a client area
    // 16 high, top is 2 and the sampled part covers rows 6 to 10.
    const LONG top = c.bottom / 2 - 6;
    const RECT square{4, top + 4, 9, top + 9}; // inside the 13-pixel square's edge
    EXPECT_EQ(backing(check).count(square, sys(COLOR_WINDOWTEXT)), 0);
    CheckDlgButton(dlg, 10, BST_CHECKED);
    // The sampled part is 5 x 5 = 25 pixels; more than 8 must be the tick, which leaves its exact
    // shape free.
    EXPECT_GT(backing(check).count(square, sys(COLOR_WINDOWTEXT)), 8);
    // One pixel diagonally outside the sampled part, the box must still show its white field, so a
    // box filled solid does not pass for a tick.
    EXPECT_EQ(backing(check).at(3, int(top) + 3), sys(COLOR_WINDOW));
    DestroyWindow(dlg);

    HWND radio = control(kButton, nullptr, u"Radio", BS_AUTORADIOBUTTON, 60, 10);
    GetClientRect(radio, &c);
    // A sample of 4 x 4 pixels around the middle of the round mark, well inside its ring.
    const RECT dot{4, c.bottom / 2 - 2, 8, c.bottom / 2 + 2};
    EXPECT_EQ(backing(radio).count(dot, sys(COLOR_WINDOWTEXT)), 0);
    SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_GT(backing(radio).count(dot, sys(COLOR_WINDOWTEXT)), 4);
    DestroyWindow(dlg);

    // A push button is raised; the default button has a dark frame around it.
    HWND push = control(kButton, nullptr, u"Push", BS_PUSHBUTTON, 50, 14);
    Picture p = backing(push);
    EXPECT_EQ(p.at(0, 0), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.at(p.width - 1, p.height - 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(p.at(p.width - 2, p.height - 2), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(texts(push), std::vector<std::u16string>{u"Push"});
    DestroyWindow(dlg);
    HWND def = control(kButton, nullptr, u"&Default", BS_DEFPUSHBUTTON, 50, 14);
    p = backing(def);
    // The frame takes the outermost pixel, so the raised edge found at (0, 0) on the plain button
    // moves in to (1, 1).
    EXPECT_EQ(p.at(0, 0), sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(p.at(1, 1), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(texts(def), std::vector<std::u16string>{u"Default"}); // the mnemonic's mark is not drawn
}

TEST_F(ControlPaint, EditsShowTheirFieldAndPasswordsTheirCharacter) {
    HWND edit = control(kEdit, nullptr, u"secret", 0, 60, 12);
    Picture p = backing(edit);
    EXPECT_EQ(p.at(p.width / 2, 3), sys(COLOR_WINDOW));
    EXPECT_EQ(p.at(0, 0), sys(COLOR_BTNSHADOW)); // its own sunken edge without a border style
    EXPECT_EQ(texts(edit), std::vector<std::u16string>{u"secret"});
    // No repaint is asked for here, as texts() invalidates the edit itself. Six letters must give
    // six marks.
    SendMessageW(edit, EM_SETPASSWORDCHAR, u'#', 0);
    EXPECT_EQ(texts(edit), std::vector<std::u16string>{u"######"});
    SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(backing(edit).at(p.width / 2, 3), sys(COLOR_BTNFACE)); // a read-only field is grey
    DestroyWindow(dlg);
    edit = control(kEdit, nullptr, u"abc", ES_PASSWORD, 60, 12);
    // No EM_SETPASSWORDCHAR was sent this time, so the asterisks have to come from ES_PASSWORD
    // alone.
    EXPECT_EQ(texts(edit), std::vector<std::u16string>{u"***"});
}

TEST_F(ControlPaint, ListsAndCombosShowTheirItemsAndSelection) {
    HWND list = control(kListBox, nullptr, u"", WS_BORDER | LBS_NOTIFY, 80, 40);
    for (const char16_t* s : {u"One", u"Two", u"Three"})
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(s));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    const int h = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const Picture p = backing(list);
    // Item i covers the rows from i * h up to (i + 1) * h. With h at 13, the selected item 1
    // covers rows 13 to 25.
    const RECT second{0, h, p.width, 2 * h}, first{0, 0, p.width, h};
    // Over half the line must be highlight; the rest is left for the letters and any margin.
    EXPECT_GT(p.count(second, sys(COLOR_HIGHLIGHT)), p.width * h / 2);
    EXPECT_GT(p.count(second, sys(COLOR_HIGHLIGHTTEXT)), 5);
    EXPECT_EQ(p.count(first, sys(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(p.count(first, sys(COLOR_WINDOWTEXT)), 5);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(texts(list), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
    DestroyWindow(dlg);

    HWND combo = control(kComboBox, nullptr, u"", CBS_DROPDOWNLIST, 80, 60);
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(u"Portrait"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(texts(combo), std::vector<std::u16string>{u"Portrait"});
    const Picture c = backing(combo);
    // The drop arrow in the button at the right of the field.
    const int field = int(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0)) + 8;
    // The button is taken as the rightmost 18 pixels; the white field is counted left of it and 2
    // pixels in, clear of the edge.
    EXPECT_GT(c.count({c.width - 18, 0, c.width, field}, sys(COLOR_BTNTEXT)), 4);
    EXPECT_GT(c.count({2, 2, c.width - 18, field - 2}, sys(COLOR_WINDOW)), 100);
    // The picture of the dialog shows the field alone, not the room of the list.
    RECT r;
    GetWindowRect(combo, &r);
    EXPECT_GT(r.bottom - r.top, field);
}

TEST_F(ControlPaint, ThumbsStandWhereTheirPositionsSay) {
    // A scroll bar's thumb over the dotted track: at the start, then at the end.
    HWND bar = control(kScrollBar, nullptr, u"", 0, 100, 10);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    Picture p = backing(bar);
    // The arrow buttons are squares as wide as the bar is high, so the track runs from thick to
    // width - thick.
    const int thick = p.height;
    auto thumbAt = [&](const Picture& q, int x) { // a pixel the track has white
        // The track is a checkerboard, and moving x on by one when x + y is odd always lands on a
        // dot of the same parity. At y = 8, x = 20 stays and x = 21 becomes 22. The track is white
        // there, so the face colour can only be the thumb.
        const int y = q.height / 2, px = x + ((x + y) % 2);
        return q.at(px, y) == sys(COLOR_BTNFACE);
    };
    EXPECT_TRUE(thumbAt(p, thick + 4));
    EXPECT_FALSE(thumbAt(p, p.width - thick - 6));
    EXPECT_GT(p.count({0, 0, thick, thick}, sys(COLOR_BTNTEXT)), 2); // the arrows
    EXPECT_GT(p.count({p.width - thick, 0, p.width, thick}, sys(COLOR_BTNTEXT)), 2);
    // With a range of 0 to 100 and a page of 10 the last position is 100 - (10 - 1) = 91, so
    // asking for 100 means the very end.
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    p = backing(bar);
    EXPECT_FALSE(thumbAt(p, thick + 4));
    EXPECT_TRUE(thumbAt(p, p.width - thick - 6));
    DestroyWindow(dlg);

    // A trackbar's thumb over its white channel.
    HWND track = control(0, u"msctls_trackbar32", u"", 0, 100, 15);
    p = backing(track);
    EXPECT_EQ(p.at(p.width - 12, 9), sys(COLOR_WINDOW));
    EXPECT_NE(p.at(8, 9), sys(COLOR_WINDOW));
    // A trackbar's range is 0 to 100 unless set otherwise, so 100 is its right end.
    SendMessageW(track, TBM_SETPOS, TRUE, 100);
    p = backing(track);
    EXPECT_NE(p.at(p.width - 12, 9), sys(COLOR_WINDOW));
    EXPECT_EQ(p.at(12, 9), sys(COLOR_WINDOW));
    DestroyWindow(dlg);

    // An up-down control: an arrow in each half.
    HWND spin = control(0, u"msctls_updown32", u"", 0, 10, 14);
    p = backing(spin);
    EXPECT_GT(p.count({0, 0, p.width, p.height / 2}, sys(COLOR_BTNTEXT)), 2);
    EXPECT_GT(p.count({0, p.height / 2, p.width, p.height}, sys(COLOR_BTNTEXT)), 2);
}

TEST_F(ControlPaint, TabsTreesAndDialogs) {
    HWND tabs = control(0, u"SysTabControl32", u"", 0, 120, 40);
    const char16_t* names[] = {u"General", u"Paper"};
    for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(names[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    // The second tab is selected so that the left edge of the strip belongs to an unselected one.
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    EXPECT_EQ(texts(tabs), (std::vector<std::u16string>{u"General", u"Paper"}));
    const Picture p = backing(tabs);
    // The selected tab stands two pixels higher than the others.
    int firstRow = -1;
    // The first 20 columns lie within the unselected General tab, so the first highlight pixel
    // found from the top is that tab's upper edge. The row stays -1 if there is none, which fails
    // the check below.
    for (int y = 0; y < p.height && firstRow < 0; ++y)
        for (int x = 0; x < 20 && firstRow < 0; ++x)
            if (p.at(x, y) == sys(COLOR_BTNHIGHLIGHT))
                firstRow = y;
    int selectedRow = -1;
    // Across the full width, the highest highlight pixel is the selected tab's.
    for (int y = 0; y < p.height && selectedRow < 0; ++y)
        for (int x = 0; x < p.width && selectedRow < 0; ++x)
            if (p.at(x, y) == sys(COLOR_BTNHIGHLIGHT))
                selectedRow = y;
    EXPECT_EQ(firstRow, 2);
    EXPECT_EQ(selectedRow, 0);
    DestroyWindow(dlg);

    HWND tree = control(0, u"SysTreeView32", u"", TVS_HASBUTTONS | TVS_LINESATROOT, 60, 40);
    Picture t = backing(tree);
    EXPECT_EQ(t.at(t.width / 2, t.height / 2), sys(COLOR_WINDOW));
    EXPECT_EQ(t.at(0, 0), sys(COLOR_BTNSHADOW));
    // Its visible lines in order, the chosen one in the highlight colour; a collapsed
    // item's children are not drawn.
    auto insert = [&](HTREEITEM parent, const char16_t* text) {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        // Each item goes after its siblings, so the order of the calls is the order of the lines.
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<LPWSTR>(text);
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&is)));
    };
    HTREEITEM paper = insert(TVI_ROOT, u"Paper");
    HTREEITEM a4 = insert(paper, u"A4");
    insert(TVI_ROOT, u"Finishing");
    HTREEITEM staple = insert(insert(TVI_ROOT, u"Output"), u"Staple");
    // Staple is expected to be missing from the texts, so a failed insert would otherwise go
    // unnoticed.
    ASSERT_NE(staple, nullptr);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(paper));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(a4));
    EXPECT_EQ(texts(tree), (std::vector<std::u16string>{u"Paper", u"A4", u"Finishing", u"Output"}));
    t = backing(tree);
    // A4 is the second visible line and must be highlighted; the 16 rows above it belong to Paper
    // and must not be.
    EXPECT_GT(t.count({0, 16, t.width, 34}, sys(COLOR_HIGHLIGHT)), 20);
    EXPECT_EQ(t.count({0, 0, t.width, 16}, sys(COLOR_HIGHLIGHT)), 0);
    const Picture d = backing(dlg);
    EXPECT_EQ(d.at(d.width - 1, d.height - 1), sys(COLOR_BTNFACE));
}

TEST_F(ControlPaint, AHundredPaintsLeaveNoObjectBehind) {
    const DialogTemplate t = galleryTemplate();
    dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
    ASSERT_NE(dlg, nullptr);
    SendDlgItemMessageW(dlg, kGalleryList, LB_ADDSTRING, 0, LPARAM(u"Item"));
    KavUi_PaintInvalid();
    // Counted after a first paint, so that what the controls create once and keep is part of the
    // baseline and only growth per paint shows up.
    const DWORD objects = KavPlat_LiveGdiObjects();
    const int windows = KavUi_LiveWindows();
    std::vector<HWND> all{dlg};
    // Ids without a control give null and are skipped.
    for (int id = kGalleryLabel; id <= kGalleryHidden; ++id)
        if (HWND c = GetDlgItem(dlg, id))
            all.push_back(c);
    for (int i = 0; i < 100; ++i) {
        for (HWND h : all)
            InvalidateRect(h, nullptr, TRUE);
        // Proves that each round really painted; counts that stay level because nothing was drawn
        // would say nothing.
        EXPECT_GT(KavUi_PaintInvalid(), 10);
    }
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    EXPECT_EQ(KavUi_LiveWindows(), windows);
    DestroyWindow(dlg);
    EXPECT_EQ(KavUi_LiveWindows(), 0);
}

TEST_F(ControlPaint, ABitmapStaticShowsItsBitmap) {
    HWND h = control(kStatic, nullptr, u"", SS_BITMAP, 20, 20);
    // 2 x 2 pixels of red, in a bitmap of 32 bits.
    const DWORD red[] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
    HBITMAP bm = CreateBitmap(2, 2, 1, 32, red);
    EXPECT_EQ(backing(h).count(RGB(255, 0, 0)), 0);
    SendMessageW(h, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bm));
    const Picture p = backing(h);
    EXPECT_EQ(p.count(RGB(255, 0, 0)), 4);
    // All four red pixels lie in the top left corner: the bitmap is neither stretched nor centred.
    EXPECT_EQ(p.count({0, 0, 2, 2}, RGB(255, 0, 0)), 4);
    // The static does not own a bitmap it was sent, so the test deletes it, once the window that
    // shows it is gone.
    DestroyWindow(dlg);
    DeleteObject(bm);
}

} // namespace
