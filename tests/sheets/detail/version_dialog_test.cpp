// The version dialog: the number the version format gets for a description's version,
// the special comment with and without its parts, and the dialog's fonts made at its
// first paint and gone with it.
#include <gtest/gtest.h>

#include <fstream>

#include "ddd/preconfig.h"
#include "detail_fixture.h"
#include "winapi/gdi_drawing.h"

namespace detail_test {
namespace {

TEST(VersionNumber, AVersion25GivesItsBuildAnyOtherThePackedValue) {
    struct Case {
        WORD major, minor, build;
        DWORD argument;
    } cases[] = {
        {2, 5, 123, 123},
        {2, 6, 1, (DWORD(2 * 256 + 6) << 16) + 1},
        {3, 5, 7, (DWORD(3 * 256 + 5) << 16) + 7},
        {2, 10, 415, (DWORD(2 * 256 + 10) << 16) + 415},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_VersionNumberArgument((DWORD(c.major * 256 + c.minor) << 16) + c.build), c.argument)
            << c.major << "." << c.minor << "." << c.build;
}

class VersionDialog : public DetailTest {
protected:
    // The preconfiguration file of the sample model with the lines.
    void writePreconfiguration(const std::string& lines) {
        LPWSTR path = PreConfig_GetPreConfigFileName(handle_.get());
        ASSERT_NE(path, nullptr);
        char host[4096] = {};
        ASSERT_TRUE(KavPlat_HostPathOf(path, host, sizeof host));
        qdlib_MemFree(path);
        std::ofstream(host, std::ios::binary) << lines;
    }
    static std::u16string loaded(UINT id) {
        WCHAR text[256] = {};
        LoadStringW(uiGetDlgHInst(nullptr), id, text, 256);
        return text;
    }
    INT_PTR run(std::vector<Step> steps) { return runDialog(510, uiDlgVersion, std::move(steps)); }
};

TEST_F(VersionDialog, ShowsTheProductTheVersionsAndTheCommentsJoined) {
    writePreconfiguration("[default]\r\nCOMMENT=Set up by the office.\r\n");
    kavtest::setSettingNumber(4129, devmode_.get(), &printerData_, 1);
    kavtest::setSettingNumber(5153, devmode_.get(), &printerData_, 1);
    SettingData source{devmode_.get(), &printerData_, 0, nullptr};
    uiSetDat_MemcpySettingData(&table_->current, &source);
    run({[&](HWND d) {
        KavUi_PaintInvalid();
        EXPECT_EQ(text(d, 1215), u"KAV C3520 Series");
        const std::u16string version = text(d, 1213);
        EXPECT_EQ(version.rfind(u"KAV C3520 Printer Driver Version 2.5.5.16 (description 34210207)\n", 0), 0u)
            << kavtest::utf8(version);
        EXPECT_NE(version.find(u"\n\nCopyright (C) Solvi Dalmor"), std::u16string::npos);
        EXPECT_EQ(text(d, 1761), loaded(493) + u"\r\n" + loaded(491) + u"\r\nSet up by the office.");
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 1761)));
        // Each text has its own font, the product's the larger.
        const auto product = reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 1215, WM_GETFONT, 0, 0));
        const auto versions = reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 1213, WM_GETFONT, 0, 0));
        ASSERT_NE(product, nullptr);
        ASSERT_NE(versions, nullptr);
        LOGFONTW a{}, b{};
        ASSERT_NE(GetObjectW(product, sizeof a, &a), 0);
        ASSERT_NE(GetObjectW(versions, sizeof b, &b), 0);
        EXPECT_EQ(a.lfHeight, -MulDiv(18, 96, 72));
        EXPECT_EQ(a.lfWeight, 700);
        EXPECT_EQ(b.lfHeight, -MulDiv(9, 96, 72));
        // Painted again, the texts are not set again.
        SetDlgItemTextW(d, 1215, u"changed");
        InvalidateRect(d, nullptr, TRUE);
        KavUi_PaintInvalid();
        EXPECT_EQ(text(d, 1215), u"changed");
    }});
}

TEST_F(VersionDialog, TwoDialogsLeaveNoFontBehind) {
    // What the window system keeps for good once a dialog drew (its system brushes) is
    // made by a first dialog.
    run({[&](HWND) { KavUi_PaintInvalid(); }});
    const DWORD before = KavPlat_LiveGdiObjects();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HFONT fonts[2] = {};
        run({[&](HWND d) {
            KavUi_PaintInvalid();
            fonts[0] = reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 1215, WM_GETFONT, 0, 0));
            fonts[1] = reinterpret_cast<HFONT>(SendDlgItemMessageW(d, 1213, WM_GETFONT, 0, 0));
        }});
        // Both fonts were made for this dialog and went with it.
        for (HFONT font : fonts) {
            ASSERT_NE(font, nullptr);
            LOGFONTW lf{};
            EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), 0);
        }
        EXPECT_EQ(KavPlat_LiveGdiObjects(), before);
    }
}

// Without a comment of the preconfiguration and without strings 491 and 493 (a resource
// file of other strings), the comment control is hidden.
TEST_F(VersionDialog, WithoutAnyCommentTheCommentIsHidden) {
    makeLibrary("kavrodhr.vrz", "265 Caption\n");
    stopLibraryServices();
    ASSERT_NO_FATAL_FAILURE(startLibraryServices());
    kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 100, u"Version");
    t.add(kavtest::kStatic, 1761, u"old", WS_CHILD | WS_VISIBLE, 4, 4, 100, 20);
    HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, frameProcedure, 0);
    ASSERT_NE(dialog, nullptr);
    uiMsgInfo info{};
    info.dialog = dialog;
    info.devmode = devmode_.get();
    info.printerData = &printerData_;
    local_DspSpecialComment(&info, dialog, handle_.get());
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1761)));
    DestroyWindow(dialog);
}

} // namespace
} // namespace detail_test
