/*
 * Builds dialog templates byte by byte in the classic DLGTEMPLATE layout and records, as lines of
 * text, the messages a dialog procedure gets. The DialogTemplate constructor writes a header with
 * an item count of 0, and each add appends one control and raises that count, so the buffer is a
 * complete template after every call. recordingProcedure finds its Heard through the dialog's
 * DWLP_USER slot, which WM_INITDIALOG fills, and through heardBeforeInit until then.
 */
#include "support/window_system.h"

namespace kavtest {

Heard* heardBeforeInit = nullptr;

DialogTemplate::DialogTemplate(DWORD style, short cx, short cy, std::u16string_view title, WORD pointSize) {
    // The constructor writes a point size and a font name in any case, and a reader expects them
    // only when DS_SETFONT is set.
    const DWORD s = style | DS_SETFONT;
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(s >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(0);
    word(0); // the item count, set by add
    word(0);
    word(0);
    word(uint16_t(cx));
    word(uint16_t(cy));
    word(0); // no menu
    word(0); // the dialog class
    text(title);
    word(pointSize);
    text(u"Sans");
}

void DialogTemplate::word(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
}

void DialogTemplate::text(std::u16string_view s) {
    for (char16_t c : s)
        word(uint16_t(c));
    word(0);
}

void DialogTemplate::item(DWORD style, short x, short y, short cx, short cy, WORD id) {
    // Titles and class names vary in length, so the previous part may end anywhere: 50 bytes get 2
    // of padding, 52 get none.
    while (bytes_.size() % 4)
        bytes_.push_back(0);
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(uint8_t(style >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(0);
    word(uint16_t(x));
    word(uint16_t(y));
    word(uint16_t(cx));
    word(uint16_t(cy));
    word(id);
    // The count lies at bytes 8 and 9, behind the two 4-byte styles, and is raised in place.
    const uint16_t count = uint16_t(bytes_[8] | bytes_[9] << 8) + 1;
    bytes_[8] = uint8_t(count);
    bytes_[9] = uint8_t(count >> 8);
}

DialogTemplate& DialogTemplate::add(uint16_t classOrdinal, WORD id, std::u16string_view t, DWORD style,
                                    short x, short y, short cx, short cy) {
    item(style, x, y, cx, cy, id);
    // 0xFFFF tells the reader that a class ordinal follows instead of a class name.
    word(0xFFFF);
    word(classOrdinal);
    text(t);
    word(0); // no creation data
    return *this;
}

DialogTemplate& DialogTemplate::add(std::u16string_view className, WORD id, std::u16string_view t,
                                    DWORD style, short x, short y, short cx, short cy) {
    item(style, x, y, cx, cy, id);
    text(className);
    text(t);
    word(0);
    return *this;
}

DialogTemplate galleryTemplate() {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE, 300, 200, u"Gallery");
    // The order of the radio buttons matters: WS_GROUP on One opens a group that Two and Three
    // join, and WS_GROUP on Other starts the next one.
    t.add(kStatic, kGalleryLabel, u"Label", child | SS_LEFT, 4, 4, 60, 8)
        .add(kButton, IDOK, u"OK", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 240, 4, 50, 14)
        .add(kButton, IDCANCEL, u"Cancel", child | WS_TABSTOP, 240, 22, 50, 14)
        .add(kButton, kGalleryPush, u"Push", child | WS_TABSTOP, 240, 40, 50, 14)
        .add(kButton, kGalleryCheck, u"Check", child | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 16, 60, 10)
        .add(kButton, kGalleryRadio1, u"One", child | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 28, 60,
             10)
        .add(kButton, kGalleryRadio2, u"Two", child | BS_AUTORADIOBUTTON, 4, 40, 60, 10)
        .add(kButton, kGalleryRadio3, u"Three", child | BS_AUTORADIOBUTTON, 4, 52, 60, 10)
        .add(kButton, kGalleryRadioOther, u"Other", child | WS_GROUP | BS_AUTORADIOBUTTON, 4, 64, 60, 10)
        .add(kButton, kGalleryGroup, u"Group", child | WS_GROUP | BS_GROUPBOX, 70, 16, 80, 60)
        .add(kEdit, kGalleryEdit, u"", child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 80, 80, 12)
        .add(kListBox, kGalleryList, u"", child | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_WANTKEYBOARDINPUT,
             4, 96, 80, 40)
        .add(kComboBox, kGalleryCombo, u"", child | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 90, 96, 80, 60)
        .add(kListBox, kGalleryOwnerList, u"", child | LBS_NOTIFY | LBS_OWNERDRAWFIXED, 180, 96, 50, 40)
        .add(kComboBox, kGalleryOwnerCombo, u"", child | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 180, 140, 50,
             60)
        .add(kScrollBar, kGalleryScroll, u"", child, 4, 140, 80, 10)
        .add(u"msctls_trackbar32", kGalleryTrack, u"", child | WS_TABSTOP, 4, 152, 80, 14)
        .add(u"msctls_updown32", kGalleryUpDown, u"", child, 90, 80, 10, 12)
        .add(u"SysTabControl32", kGalleryTabs, u"", child, 160, 4, 70, 12)
        .add(u"SysTreeView32", kGalleryTree, u"", child, 90, 152, 80, 40)
        .add(kStatic, kGalleryIcon, u"", child | SS_ICON, 160, 20, 20, 20)
        .add(kButton, kGalleryDisabled, u"Off", child | WS_DISABLED, 240, 58, 50, 14)
        .add(kEdit, kGalleryHidden, u"", WS_CHILD, 240, 76, 50, 12);
    return t;
}

INT_PTR CALLBACK recordingProcedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* heard = reinterpret_cast<Heard*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        heard = reinterpret_cast<Heard*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
    }
    // WM_MEASUREITEM of an owner-drawn control can arrive before WM_INITDIALOG, while the slot is
    // still empty.
    if (!heard)
        heard = heardBeforeInit;
    if (!heard)
        return FALSE;
    auto line = [&](const std::string& s) { heard->lines.push_back(s); };
    switch (msg) {
        case WM_INITDIALOG:
            line("init");
            return TRUE;
        case WM_MEASUREITEM: {
            const auto* m = reinterpret_cast<const MEASUREITEMSTRUCT*>(lp);
            // itemID is unsigned; the cast prints the selection field of a combo box as -1 instead
            // of 4294967295.
            line("measure " + std::to_string(m->CtlID) + " " + std::to_string(int(m->itemID)));
            return TRUE;
        }
        case WM_COMMAND:
            line("command " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
            if (heard->endOnOk && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL))
                EndDialog(dlg, LOWORD(wp));
            return TRUE;
        case WM_HSCROLL:
        case WM_VSCROLL:
            line(std::string(msg == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(LOWORD(wp)) + " " +
                 std::to_string(short(HIWORD(wp))));
            return TRUE;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
            line("notify " + std::to_string(hdr->idFrom) + " " + std::to_string(int(hdr->code)));
            // Returning TRUE only says that the message was handled; the answer itself is taken
            // from DWLP_MSGRESULT.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, heard->notifyAnswer);
            return TRUE;
        }
        case WM_VKEYTOITEM:
            line("vkey " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
            // For this message the return value is the answer: -1 asks the list box for its
            // default action on the key.
            return heard->vkeyAnswer;
        case WM_DESTROY:
            line("destroy");
            return TRUE;
    }
    return FALSE;
}

void WindowSystemTest::SetUp() {
    MachineTest::SetUp();
    KavUi_Reset();
}

void WindowSystemTest::TearDown() {
    // EXPECT_EQ lets the clean-up below run even after a failure.
    EXPECT_EQ(KavUi_LiveWindows(), 0) << "a window is left alive";
    KavUi_Reset();
    // The pointer is global and would otherwise carry one test's Heard into the next.
    heardBeforeInit = nullptr;
    MachineTest::TearDown();
}

BOOL WindowSystemTest::act(HWND dlg, int kind, int control, int value, const char16_t* text, int position) {
    // The fields stand in another order than the parameters: position comes before text.
    const KAVUI_ACTION a{kind, control, value, position, text};
    return KavUi_Do(dlg, &a);
}

} // namespace kavtest
