// The gallery dialogs as pictures for people to look at: the gallery of the resource
// file (gallery.dlg compiled by vrzc) and the harness's, filled and with a few controls
// disabled, written into the build tree's "pictures" folder (gallery.png,
// gallery-harness.png) and checked for the colours a reader relies on. The message
// box's picture comes from message_box_window_test.cpp (messagebox.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "paint_support.h"

namespace {

using namespace kavtest;

// Each test opens a modeless dialog, puts its controls into visible states with ordinary window
// messages, saves the window as a PNG and reads that file back. The picture must have the size of
// the window rectangle and hold enough pixels of certain system colours. One dialog comes from a
// template built in memory, the other from a resource file that the test first compiles with vrzc
// and then loads. The picture holds the window as it stands at the save, so all fillings,
// selections and disablings come before it.
class GalleryPictures : public PaintTest {};

// TRUE for WM_INITDIALOG lets the dialog manager set the initial focus itself; FALSE for the rest
// leaves each message to the default handling.
INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

void addTabs(HWND tabs, std::initializer_list<const char16_t*> names) {
    int i = 0;
    for (const char16_t* n : names) {
        TCITEMW item{};
        // The index passed with each insert counts up from 0, so the tabs stand in the order of
        // the list.
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(n);
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i++), LPARAM(&item));
    }
}

TEST_F(GalleryPictures, TheGalleryWithFilledAndDisabledControls) {
    std::filesystem::create_directories(picturesFolder());
    const DialogTemplate t = galleryTemplate();
    // A modeless dialog returns at once without a loop of its own, so the test can go on to fill
    // it and must destroy it itself.
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
    ASSERT_NE(dlg, nullptr);
    for (const char16_t* s : {u"Letter", u"A4", u"Legal", u"Executive"})
        SendDlgItemMessageW(dlg, kGalleryList, LB_ADDSTRING, 0, LPARAM(s));
    // The index counts from 0, so 1 picks "A4". A selected row is drawn in the highlight colour
    // counted below.
    SendDlgItemMessageW(dlg, kGalleryList, LB_SETCURSEL, 1, 0);
    for (const char16_t* s : {u"Portrait", u"Landscape"})
        SendDlgItemMessageW(dlg, kGalleryCombo, CB_ADDSTRING, 0, LPARAM(s));
    SendDlgItemMessageW(dlg, kGalleryCombo, CB_SETCURSEL, 1, 0);
    SetDlgItemTextW(dlg, kGalleryEdit, u"Some text");
    CheckDlgButton(dlg, kGalleryCheck, BST_CHECKED);
    CheckDlgButton(dlg, kGalleryRadio2, BST_CHECKED);
    addTabs(GetDlgItem(dlg, kGalleryTabs), {u"General", u"Paper"});
    SendDlgItemMessageW(dlg, kGalleryTrack, TBM_SETPOS, TRUE, 40);
    // Range 0 to 100, page 20, position 30. With a page of 20 the highest reachable position is
    // 100 - 20 + 1 = 81, so 30 is kept as given.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
    SetScrollInfo(GetDlgItem(dlg, kGalleryScroll), SB_CTL, &si, TRUE);
    SendDlgItemMessageW(dlg, kGalleryIcon, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_INFORMATION)), 0);
    EnableWindow(GetDlgItem(dlg, kGalleryRadio3), FALSE);
    EnableWindow(GetDlgItem(dlg, kGalleryCombo), FALSE);
    EnableWindow(GetDlgItem(dlg, kGalleryLabel), FALSE);
    const std::string path = picturesFolder() + "/gallery-harness.png";
    // An assertion rather than an expectation, because the next step reads the file this call
    // writes.
    ASSERT_TRUE(KavPlat_SaveWindowPng(dlg, path.c_str())) << GetLastError();
    const Picture p = readPng(path);
    RECT r;
    GetWindowRect(dlg, &r);
    // The picture covers the whole window with frame and caption, hence the window rectangle and
    // not the client one.
    EXPECT_EQ(p.width, r.right - r.left);
    EXPECT_EQ(p.height, r.bottom - r.top);
    // The disabled label and button draw grey text; the caption is there.
    EXPECT_GT(p.count(GetSysColor(COLOR_GRAYTEXT)), 20);
    // The counts are lower bounds, so small shifts in layout do not matter as long as the colour
    // is clearly there.
    EXPECT_GT(p.count(GetSysColor(COLOR_ACTIVECAPTION)), 100);
    EXPECT_GT(p.count(GetSysColor(COLOR_HIGHLIGHT)), 50);
    DestroyWindow(dlg);
}

TEST_F(GalleryPictures, TheResourceFilesGallery) {
    // The compiler runs outside the machine and needs the host's path; the load below names the
    // same file by its Windows path.
    const std::string vrz = host(u"C:\\Windows\\gallery.vrz");
    const std::string command = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " + vrz + " " + KAV_GALLERY_DLG;
    ASSERT_EQ(std::system(command.c_str()), 0);
    HMODULE m = LoadLibraryExW(u"C:\\Windows\\gallery.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << GetLastError();
    // Template 900 is looked up in the module loaded as data, so that module stands in for the
    // program instance.
    HWND dlg = CreateDialogParamW(reinterpret_cast<HINSTANCE>(m), MAKEINTRESOURCEW(900), nullptr, quiet, 0);
    ASSERT_NE(dlg, nullptr) << GetLastError();
    SendDlgItemMessageW(dlg, 1001, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_EXCLAMATION)), 0);
    for (const char16_t* s : {u"Plain paper", u"Thick paper", u"Envelope"})
        SendDlgItemMessageW(dlg, 1007, LB_ADDSTRING, 0, LPARAM(s));
    SendDlgItemMessageW(dlg, 1007, LB_SETCURSEL, 2, 0);
    for (const char16_t* s : {u"Tray 1", u"Tray 2"})
        SendDlgItemMessageW(dlg, 1008, CB_ADDSTRING, 0, LPARAM(s));
    SendDlgItemMessageW(dlg, 1008, CB_SETCURSEL, 0, 0);
    addTabs(GetDlgItem(dlg, 1012), {u"One", u"Two"});
    CheckDlgButton(dlg, 1002, BST_CHECKED);
    CheckDlgButton(dlg, 1003, BST_CHECKED);
    SendDlgItemMessageW(dlg, 1010, TBM_SETPOS, TRUE, 70);
    HWND tree = GetDlgItem(dlg, 1013);
    // Appends an item after its last sibling and returns its handle, which can serve as the parent
    // of a further insert.
    auto insert = [&](HTREEITEM parent, const char16_t* text) {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<LPWSTR>(text);
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&is)));
    };
    HTREEITEM paper = insert(TVI_ROOT, u"Paper");
    HTREEITEM a4 = insert(paper, u"A4");
    insert(paper, u"Letter");
    // The inner call makes the root item "Output" and its handle becomes the parent of "Staple".
    insert(insert(TVI_ROOT, u"Output"), u"Staple");
    // Expanding comes after the inserts because an item without children has nothing to expand.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(paper));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(a4));
    for (int id : {1000, 1004, 1006})
        EnableWindow(GetDlgItem(dlg, id), FALSE);
    std::filesystem::create_directories(picturesFolder());
    const std::string path = picturesFolder() + "/gallery.png";
    ASSERT_TRUE(KavPlat_SaveWindowPng(dlg, path.c_str())) << GetLastError();
    const Picture p = readPng(path);
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ(p.width, r.right - r.left);
    EXPECT_EQ(p.height, r.bottom - r.top);
    // The disabled static's text lies grey at its place.
    RECT label;
    GetWindowRect(GetDlgItem(dlg, 1000), &label);
    // Both rectangles are in screen coordinates while the picture starts at the window's corner: a
    // label at 112 in a window at 100 lies at 12.
    const LONG dx = label.left - r.left, dy = label.top - r.top;
    // Counting only inside the label's box keeps the grey of the other disabled controls from
    // passing for its text.
    EXPECT_GT(p.count({dx, dy, dx + label.right - label.left, dy + label.bottom - label.top},
                      GetSysColor(COLOR_GRAYTEXT)),
              20);
    // The dialog goes before the module that its template came from.
    DestroyWindow(dlg);
    FreeLibrary(m);
}

} // namespace
