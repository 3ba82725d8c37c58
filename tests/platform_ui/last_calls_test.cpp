// What a program asks of objects and fonts (GetObjectW, CreateBitmap,
// EnumFontFamiliesExW) and the help requests the UI driver gives as a user would
// (F1 and the context menu on a control).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fonts.h"
#include "winapi/engine.h"
#include "support/window_system.h"

namespace {

using namespace kavtest;

// Three groups of checks share this file. The first creates bitmaps, pens, brushes and fonts and
// compares what GetObjectW and GetPixel report with known values. The second enumerates fonts
// through callbacks that gather their results in a vector or counter passed as LPARAM. The third
// lets the UI driver press F1 or ask for a context menu on a dialog, whose procedure writes what
// arrives into a record reached through a global pointer; that pointer is set before the dialog is
// created and cleared after it is destroyed.
class LastCalls : public MachineTest {};

TEST_F(LastCalls, ObjectsDescribeThemselves) {
    // Bitmaps of each layout: word-aligned rows of 10 pixels.
    struct Row {
        UINT bits;
        LONG widthBytes;
    };
    // The row length is the pixel bits rounded up to whole 16-bit words: 10 pixels of 4 bits are
    // 40 bits, so 3 words or 6 bytes; 10 of 24 bits are 240 bits, exactly 15 words or 30 bytes.
    for (const Row& r : {Row{1, 2}, Row{4, 6}, Row{8, 10}, Row{16, 20}, Row{24, 30}, Row{32, 40}}) {
        HBITMAP bm = CreateBitmap(10, 3, 1, r.bits, nullptr);
        ASSERT_NE(bm, nullptr) << r.bits;
        BITMAP info{};
        EXPECT_EQ(GetObjectW(bm, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmType, 0);
        EXPECT_EQ(info.bmWidth, 10);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmWidthBytes, r.widthBytes) << r.bits;
        EXPECT_EQ(info.bmPlanes, 1);
        EXPECT_EQ(info.bmBitsPixel, r.bits);
        // A bitmap made by CreateBitmap gives no pointer to its pixels, unlike the section below.
        EXPECT_EQ(info.bmBits, nullptr);
        DeleteObject(bm);
    }
    // A DIB section hands out its rows, with their own length.
    BITMAPINFO bi{};
    // The negative height asks for rows from the top down. Rows of a DIB are padded to 4 bytes,
    // not 2: 3 pixels of 24 bits take 9 bytes and become the 12 checked below.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* rows = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &rows, nullptr, 0);
    ASSERT_NE(section, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(section, sizeof info, &info), int(sizeof info));
    // The section owns this memory, so the pointer is of no use after DeleteObject.
    EXPECT_EQ(info.bmBits, rows);
    EXPECT_EQ(info.bmWidthBytes, 12);
    DeleteObject(section);

    LOGFONTW lf{};
    lf.lfHeight = -17;
    lf.lfWeight = FW_BOLD;
    // sizeof of the literal counts the closing zero, so 12 bytes are copied and the name ends
    // properly.
    std::memcpy(lf.lfFaceName, u"Serif", sizeof u"Serif");
    HFONT font = CreateFontIndirectW(&lf);
    LOGFONTW gotFont{};
    EXPECT_EQ(GetObjectW(font, sizeof gotFont, &gotFont), int(sizeof gotFont));
    EXPECT_EQ(gotFont.lfHeight, -17);
    EXPECT_EQ(gotFont.lfWeight, FW_BOLD);
    EXPECT_EQ(std::u16string(gotFont.lfFaceName), u"Serif");

    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    LOGPEN gotPen{};
    EXPECT_EQ(GetObjectW(pen, sizeof gotPen, &gotPen), int(sizeof gotPen));
    EXPECT_EQ(gotPen.lopnStyle, UINT(PS_DOT));
    // The width of a LOGPEN is a POINT of which only x has a meaning.
    EXPECT_EQ(gotPen.lopnWidth.x, 1);
    EXPECT_EQ(gotPen.lopnColor, RGB(1, 2, 3));

    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(9, 8, 7));
    LOGBRUSH gotBrush{};
    EXPECT_EQ(GetObjectW(brush, sizeof gotBrush, &gotBrush), int(sizeof gotBrush));
    EXPECT_EQ(gotBrush.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(gotBrush.lbColor, RGB(9, 8, 7));
    EXPECT_EQ(gotBrush.lbHatch, ULONG_PTR(HS_CROSS));
    // A stock brush answers like a created one, but it belongs to the system and is not deleted
    // here.
    EXPECT_EQ(GetObjectW(GetStockObject(BLACK_BRUSH), sizeof gotBrush, &gotBrush), int(sizeof gotBrush));
    EXPECT_EQ(gotBrush.lbColor, RGB(0, 0, 0));

    // Sizes asked for, buffers too small, handles that are none.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));
    EXPECT_EQ(GetObjectW(pen, 0, nullptr), int(sizeof(LOGPEN)));
    // One byte too few is refused outright with 0 rather than answered with a cut structure.
    EXPECT_EQ(GetObjectW(pen, sizeof gotPen - 1, &gotPen), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    DeleteObject(font);
    // The stale handle is tried right after the deletion, before a new object could be given the
    // same value.
    EXPECT_EQ(GetObjectW(font, sizeof gotFont, &gotFont), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetObjectW(nullptr, 0, nullptr), 0);
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST_F(LastCalls, BitmapsTakeTheirRowsWordAligned) {
    HDC dc = CreateCompatibleDC(nullptr);
    // 3 x 2 pixels of 24 bits: 9 bytes a row and one of padding.
    const BYTE colour[] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xEE, //
                           0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xEE};
    // Bytes lie as blue, green, red, so 00 00 FF is red. The second row starts at byte 10, and its
    // 10 20 30 reads back as RGB(0x30, 0x20, 0x10). The 0xEE bytes are padding; a wrong row length
    // would pull them into a pixel.
    HBITMAP bm = CreateBitmap(3, 2, 1, 24, colour);
    ASSERT_NE(bm, nullptr);
    // The context's own bitmap is kept so that it can be selected again at the end, which frees
    // the test's bitmaps for deletion.
    HGDIOBJ first = SelectObject(dc, bm);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0x90, 0x80, 0x70));
    // One bit: 0 black, 1 white; rows of 2 bytes.
    const BYTE mono[] = {0xA0, 0x00, 0x40, 0x00};
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, giving white, black, white, and
    // 0x40 makes only the middle pixel of the second row white.
    HBITMAP mask = CreateBitmap(3, 2, 1, 1, mono);
    SelectObject(dc, mask);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    // Without rows: zeroed; 4 bits hold the colours they are given.
    HBITMAP sixteen = CreateBitmap(5, 1, 1, 4, nullptr);
    SelectObject(dc, sixteen);
    // Four pixels of 4 bits fill the first word, so x = 4 is the first pixel of the second word
    // and checks that the row is long enough.
    EXPECT_EQ(GetPixel(dc, 4, 0), RGB(0, 0, 0));
    // SetPixel answers the colour really stored, so white here means the 16 colours include it
    // exactly.
    EXPECT_EQ(SetPixel(dc, 4, 0, RGB(255, 255, 255)), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 0), RGB(255, 255, 255));
    SelectObject(dc, first);
    DeleteDC(dc);
    for (HBITMAP b : {bm, mask, sixteen})
        DeleteObject(b);

    struct Bad {
        int w, h;
        UINT planes, bits;
    };
    // Each case breaks one rule alone: zero width, negative height, two planes, and depths of 2
    // and 0 bits.
    for (const Bad& b :
         {Bad{0, 1, 1, 1}, Bad{1, -1, 1, 1}, Bad{1, 1, 2, 1}, Bad{1, 1, 1, 2}, Bad{1, 1, 1, 0}}) {
        EXPECT_EQ(CreateBitmap(b.w, b.h, b.planes, b.bits, nullptr), nullptr) << b.w << " " << b.bits;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

// ---- EnumFontFamiliesExW ----

struct ExSeen {
    // Held as copies, so the names can be compared after the enumeration has ended.
    std::u16string family, fullName;
    DWORD type;
};
int CALLBACK ex_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    // EnumFontFamiliesExW hands over a larger structure that begins with the LOGFONTW, and the
    // full name is read from behind it.
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
    auto* seen = reinterpret_cast<std::vector<ExSeen>*>(lParam);
    seen->push_back({elf->elfLogFont.lfFaceName, elf->elfFullName, type});
    // Stops at the hundredth face. An enumeration that never ends would thus return 0 and fail the
    // check in enumerate instead of hanging.
    return seen->size() < 100 ? 1 : 0;
}
int CALLBACK old_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    // The full name stays empty, as only families and their number are compared with this list.
    reinterpret_cast<std::vector<ExSeen>*>(lParam)->push_back({lf->lfFaceName, u"", type});
    return 1;
}
// Counts its calls and refuses to go on at the first, so a count above 1 would show that the 0 was
// ignored.
int CALLBACK stop_proc(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    ++*reinterpret_cast<int*>(lParam);
    return 0;
}

class LastCallFonts : public FontsMachineTest {
protected:
    void SetUp() override {
        FontsMachineTest::SetUp();
        addStandardSet();
        dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override {
        DeleteDC(dc);
        FontsMachineTest::TearDown();
    }
    // Collects all faces that match a name and character set; an empty name asks for the families.
    // The result must be 1 even if no face matches and the callback never runs.
    std::vector<ExSeen> enumerate(const char16_t* face, BYTE charset = DEFAULT_CHARSET) {
        LOGFONTW lf{};
        lf.lfCharSet = charset;
        // Copies the closing zero too, 2 bytes a character: "dejavu sans" takes (11 + 1) * 2 = 24
        // bytes. The name must fit the 32 characters of lfFaceName.
        std::memcpy(lf.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * 2);
        std::vector<ExSeen> seen;
        EXPECT_EQ(EnumFontFamiliesExW(dc, &lf, ex_proc, LPARAM(&seen), 0), 1);
        return seen;
    }
    HDC dc = nullptr;
};

TEST_F(LastCallFonts, FamiliesThenTheFacesOfOne) {
    // Once per family, as EnumFontFamiliesW answers.
    const std::vector<ExSeen> families = enumerate(u"");
    std::vector<ExSeen> old;
    EnumFontFamiliesW(dc, nullptr, old_proc, LPARAM(&old));
    // The sizes are asserted first because the loop below indexes both lists with one counter,
    // which also demands the same order.
    ASSERT_EQ(families.size(), old.size());
    ASSERT_EQ(families.size(), 3u);
    for (size_t i = 0; i < old.size(); ++i) {
        EXPECT_EQ(families[i].family, old[i].family);
        EXPECT_EQ(families[i].type, DWORD(TRUETYPE_FONTTYPE));
    }
    // A family's faces by their full names.
    const std::vector<ExSeen> faces = enumerate(u"dejavu sans");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].fullName, u"DejaVu Sans Bold");
    EXPECT_EQ(faces[1].fullName, u"DejaVu Sans");
    // A character set the faces lack gives none.
    EXPECT_TRUE(enumerate(u"", SHIFTJIS_CHARSET).empty());
    // A callback's 0 stops at once.
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesExW(dc, &lf, stop_proc, LPARAM(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(EnumFontFamiliesExW(dc, nullptr, stop_proc, LPARAM(&calls), 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Still 1: the call without a LOGFONTW was refused before reaching the callback.
    EXPECT_EQ(calls, 1);
}

// ---- WM_HELP and WM_CONTEXTMENU from the UI driver ----

struct Requests {
    std::vector<std::string> lines;
    HELPINFO help{};
    HWND menuWindow = nullptr;
    LPARAM menuPoint = 0;
};
// The dialog is created without a parameter, so its procedure finds the test's record here. It
// must be set whenever a help or menu request can arrive.
Requests* g_requests = nullptr;

INT_PTR CALLBACK requests_proc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_HELP) {
        g_requests->lines.push_back("help");
        // The structure is copied, since the pointer in the message need not outlive it.
        g_requests->help = *reinterpret_cast<const HELPINFO*>(lp);
        return TRUE;
    }
    if (msg == WM_CONTEXTMENU) {
        g_requests->lines.push_back("context menu");
        // WM_CONTEXTMENU carries the window asked about in wParam and the packed screen position
        // in lParam.
        g_requests->menuWindow = reinterpret_cast<HWND>(wp);
        g_requests->menuPoint = lp;
        return TRUE;
    }
    return FALSE;
}

class HelpRequests : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        g_requests = &requests;
        dlg = CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, requests_proc, 0);
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override {
        // The window goes first, so no message can reach the procedure once the pointer is null.
        DestroyWindow(dlg);
        g_requests = nullptr;
        WindowSystemTest::TearDown();
    }
    DialogTemplate gallery = galleryTemplate();
    Requests requests;
    HWND dlg = nullptr;
};

TEST_F(HelpRequests, F1AndTheContextMenuReachTheDialogFromTheControl) {
    HWND check = GetDlgItem(dlg, kGalleryCheck);
    RECT r{};
    GetWindowRect(check, &r);
    // In screen coordinates, the form in which both the help and the menu request report the
    // position.
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};

    ASSERT_TRUE(act(dlg, KAVUI_KEY, kGalleryCheck, VK_F1));
    ASSERT_EQ(requests.lines, std::vector<std::string>{"help"});
    EXPECT_EQ(requests.help.cbSize, UINT(sizeof(HELPINFO)));
    EXPECT_EQ(requests.help.iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(requests.help.iCtrlId, int(kGalleryCheck));
    EXPECT_EQ(requests.help.hItemHandle, HANDLE(check));
    EXPECT_EQ(requests.help.dwContextId, 0u);
    EXPECT_EQ(requests.help.MousePos.x, centre.x);
    EXPECT_EQ(requests.help.MousePos.y, centre.y);

    // F1 for the dialog lands on the focused control.
    SetFocus(GetDlgItem(dlg, kGalleryEdit));
    // The id 0 addresses the dialog itself, so the key goes to whichever control has the focus.
    ASSERT_TRUE(act(dlg, KAVUI_KEY, 0, VK_F1));
    EXPECT_EQ(requests.help.iCtrlId, int(kGalleryEdit));

    requests.lines.clear();
    ASSERT_TRUE(act(dlg, KAVUI_CONTEXT_MENU, kGalleryCheck));
    ASSERT_EQ(requests.lines, std::vector<std::string>{"context menu"});
    EXPECT_EQ(requests.menuWindow, check);
    // x lies in the low 16 bits and y in the high ones.
    EXPECT_EQ(requests.menuPoint, MAKELPARAM(centre.x, centre.y));

    // Refused like every action on a control the user cannot reach.
    requests.lines.clear();
    for (const int id : {int(kGalleryDisabled), int(kGalleryHidden)}) {
        EXPECT_FALSE(act(dlg, KAVUI_KEY, id, VK_F1));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(act(dlg, KAVUI_CONTEXT_MENU, id));
    }
    // The refusal must come before any message is sent, so the record stays empty.
    EXPECT_TRUE(requests.lines.empty());
}

} // namespace
