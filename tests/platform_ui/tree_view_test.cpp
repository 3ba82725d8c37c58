// The tree view: items by handle (insert order, sorted insert, subtree delete, expand,
// the next-item table), stale handles, and the user's choices and expands with their
// notifications in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_system.h"

namespace {

using namespace kavtest;
using Lines = std::vector<std::string>;

// The control id of the tree in the dialog template, also used to aim the user's actions.
constexpr int kTree = 300;

// What the dialog hears of the tree: "<code> <old lParam> <new lParam> <action>" for the
// selection, "<code> <lParam> <action> <expanded before>" for expands, "deleted <lParam>".
struct TreeHeard {
    // The procedure only appends here, so a test clears it between steps to see the lines of one
    // step alone.
    Lines lines;
    // The two answers are the parent's replies to the "changing" and "expanding" notifications.
    // Zero lets the change happen, nonzero refuses it.
    LONG_PTR selChangingAnswer = 0;
    LONG_PTR expandingAnswer = 0;
    // Sampled while TVN_SELCHANGEDW is being handled, since looking after the action could not
    // tell whether the focus moved before or after the notification.
    HWND focusAtSelChanged = nullptr;
};

// Turns each tree notification into one line of the TreeHeard that was passed at creation, and
// answers it from the same object. A test sets the answers before it acts and reads the lines
// afterwards.
INT_PTR CALLBACK treeProcedure(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // The creation parameter arrives only with this message, so it is stored in the dialog for
        // the messages that follow.
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        return TRUE;
    }
    auto* heard = reinterpret_cast<TreeHeard*>(GetWindowLongPtrW(dlg, DWLP_USER));
    // Until WM_INITDIALOG has stored the pointer it reads as null, and a notification that early
    // is left unhandled.
    if (msg != WM_NOTIFY || !heard)
        return FALSE;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    // NMTREEVIEWW begins with an NMHDR, so one address serves both views. The tree fields are read
    // only under the TVN_ codes; the NM_DBLCLK case leaves them alone.
    const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lp);
    auto n = [](LPARAM v) { return std::to_string(v); };
    LONG_PTR answer = 0;
    switch (hdr->code) {
        case TVN_SELCHANGINGW:
        case TVN_SELCHANGEDW:
            // With no item selected before, the old lParam is written as -1. A first choice by
            // mouse of the item with lParam 1 therefore gives "selchanging -1 1 1".
            heard->lines.push_back(
                std::string(hdr->code == TVN_SELCHANGINGW ? "selchanging " : "selchanged ") +
                n(nm->itemOld.hItem ? nm->itemOld.lParam : -1) + " " + n(nm->itemNew.lParam) + " " +
                n(nm->action));
            // Only the first of the two notifications can be refused; by the second the selection
            // has already moved.
            if (hdr->code == TVN_SELCHANGINGW)
                answer = heard->selChangingAnswer;
            else
                heard->focusAtSelChanged = GetFocus();
            break;
        case TVN_ITEMEXPANDINGW:
        case TVN_ITEMEXPANDEDW:
            // The last word is the state carried by the notification itself. Opening an item with
            // lParam 1 gives "expanding 1 2 shut" and then "expanded 1 2 open", where 2 is
            // TVE_EXPAND; closing carries 1, TVE_COLLAPSE.
            heard->lines.push_back(std::string(hdr->code == TVN_ITEMEXPANDINGW ? "expanding " : "expanded ") +
                                   n(nm->itemNew.lParam) + " " + n(nm->action) + " " +
                                   ((nm->itemNew.state & TVIS_EXPANDED) ? "open" : "shut"));
            if (hdr->code == TVN_ITEMEXPANDINGW)
                answer = heard->expandingAnswer;
            break;
        case TVN_DELETEITEMW:
            // A deletion describes its item in itemOld, unlike the expands, which use itemNew.
            heard->lines.push_back("deleted " + n(nm->itemOld.lParam));
            break;
        case NM_DBLCLK:
            heard->lines.push_back("dblclk");
            break;
    }
    // A dialog procedure's return value only says that the message was handled; the sender gets
    // its answer from DWLP_MSGRESULT. Without this store a refusal set in the TreeHeard would not
    // reach the tree.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, answer);
    return TRUE;
}

// Builds a dialog with one tree and one button for each test. The helpers wrap the tree's
// messages, while user() goes through the UI driver, so a test can contrast what a program does
// silently with what a user does audibly.
class TreeView : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        DialogTemplate t(WS_POPUP | WS_VISIBLE | DS_SETFONT, 200, 120, u"Tree");
        // 80 dialog units high at 8 points: 130 pixels, eight lines of 16.
        t.add(u"SysTreeView32", kTree, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS, 4, 4, 100,
              80);
        t.add(kButton, 301, u"Other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 120, 4, 50, 14);
        // The dialog keeps the address of heard, so it must be gone before the fixture's members
        // are. TearDown sees to that, and deletions heard while it runs still have a place to go.
        dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, treeProcedure, LPARAM(&heard));
        // A failed assertion here skips the test body but not TearDown, which then meets a null
        // dlg.
        ASSERT_NE(dlg, nullptr);
        tree = GetDlgItem(dlg, kTree);
    }
    void TearDown() override {
        if (IsWindow(dlg))
            DestroyWindow(dlg);
        WindowSystemTest::TearDown();
    }
    // Returns the new item's handle, or null when the tree refuses. Passing the parent and
    // insert-after straight through lets tests hand in bad ones.
    HTREEITEM insert(HTREEITEM parent, HTREEITEM after, const char16_t* text, LPARAM param) {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text);
        is.item.lParam = param;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&is)));
    }
    // The item may be left out for codes that ask about the tree as a whole, such as TVGN_CARET or
    // TVGN_ROOT.
    HTREEITEM next(WPARAM code, HTREEITEM of = nullptr) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, LPARAM(of)));
    }
    std::u16string text(HTREEITEM item) {
        char16_t buf[64] = u"?";
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buf;
        it.cchTextMax = 64;
        return SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&it)) ? std::u16string(buf) : u"<none>";
    }
    // The texts of a level, in order.
    std::vector<std::u16string> level(HTREEITEM parent) {
        std::vector<std::u16string> out;
        // Starts at the first child and follows the siblings until null, so grandchildren are not
        // listed. TVI_ROOT as the parent lists the top level.
        for (HTREEITEM i = next(TVGN_CHILD, parent); i; i = next(TVGN_NEXT, i))
            out.push_back(text(i));
        return out;
    }
    // The message's result is not looked at, so pass the handle of a live item.
    UINT state(HTREEITEM item) {
        TVITEMW it{};
        it.mask = TVIF_STATE;
        it.hItem = item;
        it.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
        SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&it));
        return it.state;
    }
    BOOL user(int kind, HTREEITEM item, const char16_t* byText = nullptr) {
        // The target is either a text, with -1 in place of the item, or a handle narrowed to int.
        // The second works only while handles fit in an int.
        return act(dlg, kind, kTree, byText ? -1 : int(INT_PTR(item)), byText);
    }
    // Taking a plain pointer lets item handles and structure addresses pass without a cast at each
    // call.
    LRESULT send(UINT msg, WPARAM wp, const void* lp) { return SendMessageW(tree, msg, wp, LPARAM(lp)); }

    TreeHeard heard;
    HWND dlg = nullptr;
    HWND tree = nullptr;
};

TEST_F(TreeView, InsertKeepsTheOrderAskedFor) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    HTREEITEM b = insert(TVI_ROOT, TVI_LAST, u"B", 2);
    insert(TVI_ROOT, TVI_FIRST, u"First", 3);
    insert(TVI_ROOT, a, u"After A", 4);
    insert(nullptr, TVI_LAST, u"Last", 5); // a NULL parent is the root
    // A and B stand first; "First" goes in front of them, "After A" between them, and "Last"
    // behind B.
    EXPECT_EQ(level(TVI_ROOT), (std::vector<std::u16string>{u"First", u"A", u"After A", u"B", u"Last"}));
    // Sorted among its siblings without case; equal texts go after the ones there.
    for (const char16_t* s : {u"pear", u"Apple", u"fig", u"apple"})
        insert(b, TVI_SORT, s, 10);
    // The list grows as pear; Apple, pear; Apple, fig, pear. The final "apple" ties with "Apple"
    // and lands right behind it.
    EXPECT_EQ(level(b), (std::vector<std::u16string>{u"Apple", u"apple", u"fig", u"pear"}));
    // Five top-level items and four under B: the count covers all levels, shown or not.
    EXPECT_EQ(send(TVM_GETCOUNT, 0, nullptr), 9);
    // An insert-after that is no child of the parent, or a parent that is no item, fails.
    EXPECT_EQ(insert(a, b, u"x", 0), nullptr);
    EXPECT_EQ(insert(reinterpret_cast<HTREEITEM>(0x7777), TVI_LAST, u"x", 0), nullptr);
    EXPECT_EQ(send(TVM_INSERTITEMW, 0, nullptr), 0);
    // The failed inserts left nothing behind.
    EXPECT_EQ(send(TVM_GETCOUNT, 0, nullptr), 9);
    EXPECT_TRUE(heard.lines.empty()) << "inserting is silent";
}

TEST_F(TreeView, NextItemTable) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    HTREEITEM a1 = insert(a, TVI_LAST, u"A1", 11);
    HTREEITEM a2 = insert(a, TVI_LAST, u"A2", 12);
    HTREEITEM b = insert(TVI_ROOT, TVI_LAST, u"B", 2);
    // Selects an item so that the TVGN_CARET row has something to find.
    send(TVM_SELECTITEM, TVGN_CARET, a2);
    struct Row {
        WPARAM code;
        HTREEITEM of, expected;
    };
    // A null item stands for the root when asking for a child. The walk does not leave its level:
    // after A2 comes null, not B. A top-level item has a null parent rather than TVI_ROOT.
    const Row rows[] = {
        {TVGN_ROOT, nullptr, a},   {TVGN_CHILD, nullptr, a},    {TVGN_CHILD, TVI_ROOT, a},
        {TVGN_CHILD, a, a1},       {TVGN_CHILD, a1, nullptr},   {TVGN_NEXT, a, b},
        {TVGN_NEXT, a1, a2},       {TVGN_NEXT, a2, nullptr},    {TVGN_NEXT, b, nullptr},
        {TVGN_PREVIOUS, b, a},     {TVGN_PREVIOUS, a, nullptr}, {TVGN_PARENT, a1, a},
        {TVGN_PARENT, a, nullptr}, {TVGN_CARET, nullptr, a2},   {TVGN_FIRSTVISIBLE, nullptr, a},
    };
    for (const Row& r : rows)
        EXPECT_EQ(next(r.code, r.of), r.expected) << "code " << r.code << " of " << kavtest::utf8(text(r.of));
}

TEST_F(TreeView, ItemFieldsReadBackAndTextIsCutToTheBuffer) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"Paper size", 7);
    TVITEMW it{};
    // Room for five characters and the terminator, so "Paper size" is cut to "Paper".
    char16_t buf[6];
    it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    it.hItem = a;
    it.pszText = buf;
    it.cchTextMax = 6;
    ASSERT_TRUE(send(TVM_GETITEMW, 0, &it));
    EXPECT_EQ(std::u16string(buf), u"Paper");
    EXPECT_EQ(it.lParam, 7);
    EXPECT_EQ(it.cChildren, 0);
    insert(a, TVI_LAST, u"A4", 8);
    // The same request is sent again: the answer about children follows the tree as it is now,
    // from 0 to 1, though no insert ever set that field.
    ASSERT_TRUE(send(TVM_GETITEMW, 0, &it));
    EXPECT_EQ(it.cChildren, 1);

    TVITEMW set{};
    set.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    set.hItem = a;
    set.pszText = const_cast<LPWSTR>(u"Size");
    set.lParam = 70;
    set.state = TVIS_EXPANDED | TVIS_SELECTED;
    // Only the bits named in stateMask are written. Setting the selected bit also moves the caret,
    // as the TVGN_CARET check below confirms.
    set.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
    ASSERT_TRUE(send(TVM_SETITEMW, 0, &set));
    EXPECT_EQ(text(a), u"Size");
    EXPECT_EQ(state(a), UINT(TVIS_EXPANDED | TVIS_SELECTED));
    EXPECT_EQ(next(TVGN_CARET), a);
    EXPECT_TRUE(heard.lines.empty()) << "setting is silent";
}

TEST_F(TreeView, ExpandMessagesChangeTheStateSilently) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    HTREEITEM leaf = insert(TVI_ROOT, TVI_LAST, u"Leaf", 2);
    insert(a, TVI_LAST, u"A1", 11);
    struct Row {
        WPARAM code;
        BOOL result;
        bool expanded;
    };
    // Each row starts from the state the row before left, so their order matters. Expanding an
    // open item still answers TRUE, the two toggles open and shut it, and a code of 0 answers
    // FALSE and changes nothing.
    const Row rows[] = {{TVE_EXPAND, TRUE, true}, {TVE_EXPAND, TRUE, true},  {TVE_COLLAPSE, TRUE, false},
                        {TVE_TOGGLE, TRUE, true}, {TVE_TOGGLE, TRUE, false}, {0, FALSE, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(send(TVM_EXPAND, r.code, a), r.result) << r.code;
        EXPECT_EQ((state(a) & TVIS_EXPANDED) != 0, r.expanded) << r.code;
    }
    EXPECT_FALSE(send(TVM_EXPAND, TVE_EXPAND, leaf)) << "nothing to expand";
    // The user's expands do notify; these messages, sent by the program, must not.
    EXPECT_TRUE(heard.lines.empty());
}

TEST_F(TreeView, DeletingAnItemTakesItsSubtreeAndItsHandlesGoStale) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    HTREEITEM a1 = insert(a, TVI_LAST, u"A1", 11);
    HTREEITEM a11 = insert(a1, TVI_LAST, u"A11", 111);
    insert(a, TVI_LAST, u"A2", 12);
    HTREEITEM b = insert(TVI_ROOT, TVI_LAST, u"B", 2);
    // Puts the selection deep inside the branch about to go. Selecting by message adds no line, or
    // the exact list below would not match.
    send(TVM_SELECTITEM, TVGN_CARET, a11);
    ASSERT_TRUE(send(TVM_DELETEITEM, 0, a));
    // The parent hears of each item, children before their parent.
    EXPECT_EQ(heard.lines, (Lines{"deleted 111", "deleted 11", "deleted 12", "deleted 1"}));
    // Five items were inserted and the branch of A held four of them.
    EXPECT_EQ(send(TVM_GETCOUNT, 0, nullptr), 1);
    EXPECT_EQ(level(TVI_ROOT), (std::vector<std::u16string>{u"B"}));
    EXPECT_EQ(next(TVGN_CARET), nullptr) << "the selection went with its item";

    // Every message with a deleted handle, or one of another tree, answers FALSE or NULL.
    HWND other =
        CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD, 0, 0, 50, 50, dlg, nullptr, nullptr, nullptr);
    TVINSERTSTRUCTW is{TVI_ROOT, TVI_LAST, {}};
    auto foreign = reinterpret_cast<HTREEITEM>(SendMessageW(other, TVM_INSERTITEMW, 0, LPARAM(&is)));
    ASSERT_NE(foreign, nullptr);
    // The foreign handle is live, but only in the other tree. Handles must differ between trees:
    // if it matched B's, the delete below would remove B.
    for (HTREEITEM stale : {a, a1, a11, foreign}) {
        TVITEMW it{};
        it.mask = TVIF_TEXT | TVIF_PARAM;
        it.hItem = stale;
        EXPECT_FALSE(send(TVM_GETITEMW, 0, &it));
        EXPECT_FALSE(send(TVM_SETITEMW, 0, &it));
        EXPECT_FALSE(send(TVM_DELETEITEM, 0, stale));
        EXPECT_FALSE(send(TVM_EXPAND, TVE_EXPAND, stale));
        EXPECT_FALSE(send(TVM_SELECTITEM, TVGN_CARET, stale));
        EXPECT_FALSE(send(TVM_ENSUREVISIBLE, 0, stale));
        for (WPARAM code : {TVGN_CHILD, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT})
            EXPECT_EQ(next(code, stale), nullptr);
        EXPECT_EQ(insert(stale, TVI_LAST, u"x", 0), nullptr);
        EXPECT_FALSE(user(KAVUI_CHOOSE, stale));
        // The driver refuses a stale item as a bad argument, not as an item out of reach, which
        // would be ERROR_ACCESS_DENIED.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // B has survived the failed calls, and nothing was inserted under a stale parent.
    EXPECT_EQ(send(TVM_GETCOUNT, 0, nullptr), 1);

    heard.lines.clear();
    insert(b, TVI_LAST, u"B1", 21);
    // TVI_ROOT is no item of its own: deleting it empties the tree, and no line is heard for the
    // root itself.
    ASSERT_TRUE(send(TVM_DELETEITEM, 0, TVI_ROOT));
    EXPECT_EQ(heard.lines, (Lines{"deleted 21", "deleted 2"}));
    EXPECT_EQ(send(TVM_GETCOUNT, 0, nullptr), 0);
    EXPECT_EQ(next(TVGN_ROOT), nullptr);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), nullptr);
    // This tree reports to the same dialog, so it is destroyed only after the last check of
    // heard.lines.
    DestroyWindow(other);
}

TEST_F(TreeView, DestroyingTheTreeTellsTheParentOfEveryItem) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    insert(a, TVI_LAST, u"A1", 11);
    // Only the tree goes; the dialog is still there to hear the deletions, again children first.
    DestroyWindow(tree);
    EXPECT_EQ(heard.lines, (Lines{"deleted 11", "deleted 1"}));
}

TEST_F(TreeView, FirstVisibleItemFollowsSelectAndCollapse) {
    // Twelve root items, the fourth with three children: more lines than the eight shown.
    std::vector<HTREEITEM> roots;
    // The texts are all alike since the test tells items apart by handle.
    for (int i = 0; i < 12; ++i)
        roots.push_back(insert(TVI_ROOT, TVI_LAST, u"r", i));
    HTREEITEM kid = insert(roots[3], TVI_LAST, u"kid", 30);
    insert(roots[3], TVI_LAST, u"kid", 31);
    insert(roots[3], TVI_LAST, u"kid", 32);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[0]);

    ASSERT_TRUE(send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, kid));
    EXPECT_EQ(state(roots[3]) & TVIS_EXPANDED, UINT(TVIS_EXPANDED)) << "its parent opened to show it";
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), kid);
    // Collapsing its parent hides it: the parent's line is at the top.
    send(TVM_EXPAND, TVE_COLLAPSE, roots[3]);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[3]);
    // The view scrolls no further than its last page: 12 lines, 8 shown.
    send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, roots[11]);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[4]);
    // Making an item seen scrolls as little as needed.
    send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, roots[0]);
    ASSERT_TRUE(send(TVM_ENSUREVISIBLE, 0, roots[9]));
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[2]);
    ASSERT_TRUE(send(TVM_ENSUREVISIBLE, 0, roots[1]));
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[1]);
    // Deleting the top item puts the top at its parent (here the start).
    send(TVM_DELETEITEM, 0, roots[1]);
    EXPECT_EQ(next(TVGN_FIRSTVISIBLE), roots[0]);
}

TEST_F(TreeView, UsersChoiceNotifiesAndCanBeRefused) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"Alpha", 1);
    HTREEITEM b = insert(TVI_ROOT, TVI_LAST, u"Beta", 2);
    HTREEITEM hidden = insert(a, TVI_LAST, u"Inside", 11);
    // Moves the focus away from the tree, so that finding it there during the notification can
    // only come from the click.
    SetFocus(GetDlgItem(dlg, 301));

    ASSERT_TRUE(user(KAVUI_CHOOSE, a));
    // The three numbers are the old item (-1 for none), the new one, and TVC_BYMOUSE, which is 1.
    EXPECT_EQ(heard.lines, (Lines{"selchanging -1 1 1", "selchanged -1 1 1"}));
    EXPECT_EQ(heard.focusAtSelChanged, tree) << "the click gave the tree the focus first";
    EXPECT_EQ(next(TVGN_CARET), a);

    heard.lines.clear();
    ASSERT_TRUE(user(KAVUI_CHOOSE, nullptr, u"beta")); // by text, without case
    EXPECT_EQ(heard.lines, (Lines{"selchanging 1 2 1", "selchanged 1 2 1"}));
    EXPECT_EQ(state(b), UINT(TVIS_SELECTED));
    EXPECT_EQ(state(a), 0u);

    heard.lines.clear();
    heard.selChangingAnswer = 1; // the parent keeps the old selection
    // The action still succeeds: the click was carried out, and it was the parent that kept the
    // selection. The refused change sends no "selchanged".
    ASSERT_TRUE(user(KAVUI_CHOOSE, a));
    EXPECT_EQ(heard.lines, (Lines{"selchanging 2 1 1"}));
    EXPECT_EQ(next(TVGN_CARET), b);

    heard.lines.clear();
    // B is still selected after the refusal, so this is a repeat and the answer of 1 is not asked
    // for.
    ASSERT_TRUE(user(KAVUI_CHOOSE, b));
    EXPECT_TRUE(heard.lines.empty()) << "choosing the selected item again says nothing";

    // An item inside a collapsed branch is out of the user's reach; so is a text no item has.
    EXPECT_FALSE(user(KAVUI_CHOOSE, hidden));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(user(KAVUI_CHOOSE, nullptr, u"inside"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(user(KAVUI_CHOOSE, nullptr, u"Gamma"));
    // The error tells the cases apart: "inside" names an item that exists but cannot be reached,
    // "Gamma" names none.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Alpha is in plain view, so only the disabled tree can cause the refusal that follows.
    EnableWindow(tree, FALSE);
    EXPECT_FALSE(user(KAVUI_CHOOSE, a));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(heard.lines.empty());
}

TEST_F(TreeView, UsersExpandAndDoubleClickNotify) {
    HTREEITEM a = insert(TVI_ROOT, TVI_LAST, u"A", 1);
    HTREEITEM leaf = insert(TVI_ROOT, TVI_LAST, u"Leaf", 2);
    insert(a, TVI_LAST, u"A1", 11);

    ASSERT_TRUE(user(KAVUI_EXPAND, a));
    EXPECT_EQ(heard.lines, (Lines{"expanding 1 2 shut", "expanded 1 2 open"}));
    heard.lines.clear();
    // The same action closes an open item, as a click on its button would.
    ASSERT_TRUE(user(KAVUI_EXPAND, a));
    EXPECT_EQ(heard.lines, (Lines{"expanding 1 1 open", "expanded 1 1 shut"}));

    heard.lines.clear();
    heard.expandingAnswer = 1; // refused: the item stays shut
    ASSERT_TRUE(user(KAVUI_EXPAND, a));
    EXPECT_EQ(heard.lines, (Lines{"expanding 1 2 shut"}));
    EXPECT_EQ(state(a) & TVIS_EXPANDED, 0u);
    // Without this the double click below would be refused its expand too.
    heard.expandingAnswer = 0;

    EXPECT_FALSE(user(KAVUI_EXPAND, leaf)) << "no button to click";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Calls act directly because user() is tied to the tree's id.
    EXPECT_FALSE(act(dlg, KAVUI_EXPAND, 301, 0)) << "a button is no tree";

    heard.lines.clear();
    ASSERT_TRUE(user(KAVUI_DOUBLE_CLICK, a));
    // A double click starts with an ordinary click, which selects. Then comes NM_DBLCLK, and only
    // then does the item open.
    EXPECT_EQ(heard.lines, (Lines{"selchanging -1 1 1", "selchanged -1 1 1", "dblclk", "expanding 1 2 shut",
                                  "expanded 1 2 open"}));
    heard.lines.clear();
    ASSERT_TRUE(user(KAVUI_DOUBLE_CLICK, leaf));
    // A leaf has nothing to open, so the sequence stops at the double click. The old item is 1
    // because the step before selected A.
    EXPECT_EQ(heard.lines, (Lines{"selchanging 1 2 1", "selchanged 1 2 1", "dblclk"}));
}

} // namespace
