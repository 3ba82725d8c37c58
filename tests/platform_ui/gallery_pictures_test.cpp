// The gallery dialog and a message box as pictures for people to look at: written into
// the build tree's "pictures" folder (gallery.png, messagebox.png) and checked for the
// colours a reader relies on.
#include <gtest/gtest.h>

#include <filesystem>

#include "paint_support.h"

namespace {

using namespace kavtest;

class GalleryPictures : public PaintTest {};

INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG;
}

TEST_F(GalleryPictures, TheGalleryWithFilledAndDisabledControls) {
    std::filesystem::create_directories(picturesFolder());
    const DialogTemplate t = galleryTemplate();
    HWND dlg = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
    ASSERT_NE(dlg, nullptr);
    for (const char16_t* s : {u"Letter", u"A4", u"Legal", u"Executive"})
        SendDlgItemMessageW(dlg, kGalleryList, LB_ADDSTRING, 0, LPARAM(s));
    SendDlgItemMessageW(dlg, kGalleryList, LB_SETCURSEL, 1, 0);
    for (const char16_t* s : {u"Portrait", u"Landscape"})
        SendDlgItemMessageW(dlg, kGalleryCombo, CB_ADDSTRING, 0, LPARAM(s));
    SendDlgItemMessageW(dlg, kGalleryCombo, CB_SETCURSEL, 1, 0);
    SetDlgItemTextW(dlg, kGalleryEdit, u"Some text");
    CheckDlgButton(dlg, kGalleryCheck, BST_CHECKED);
    CheckDlgButton(dlg, kGalleryRadio2, BST_CHECKED);
    const char16_t* tabs[] = {u"General", u"Paper"};
    for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(tabs[i]);
        SendDlgItemMessageW(dlg, kGalleryTabs, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    SendDlgItemMessageW(dlg, kGalleryTrack, TBM_SETPOS, TRUE, 40);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
    SetScrollInfo(GetDlgItem(dlg, kGalleryScroll), SB_CTL, &si, TRUE);
    SendDlgItemMessageW(dlg, kGalleryIcon, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_INFORMATION)), 0);
    EnableWindow(GetDlgItem(dlg, kGalleryRadio3), FALSE);
    EnableWindow(GetDlgItem(dlg, kGalleryCombo), FALSE);
    EnableWindow(GetDlgItem(dlg, kGalleryLabel), FALSE);
    const std::string path = picturesFolder() + "/gallery.png";
    ASSERT_TRUE(KavPlat_SaveWindowPng(dlg, path.c_str())) << GetLastError();
    const Picture p = readPng(path);
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ(p.width, r.right - r.left);
    EXPECT_EQ(p.height, r.bottom - r.top);
    // The disabled label and button draw grey text; the caption is there.
    EXPECT_GT(p.count(GetSysColor(COLOR_GRAYTEXT)), 20);
    EXPECT_GT(p.count(GetSysColor(COLOR_ACTIVECAPTION)), 100);
    EXPECT_GT(p.count(GetSysColor(COLOR_HIGHLIGHT)), 50);
    DestroyWindow(dlg);
}

} // namespace
