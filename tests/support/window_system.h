// The window system's test harness: a fresh window system per test, the classic
// in-memory dialog template built from a list of controls, the gallery template with
// one control of each class, and a dialog procedure that records what it hears.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavplat_ui_driver.h"
#include "support/machine.h"

namespace kavtest {

// Class ordinals of the classic template.
enum : uint16_t {
    kButton = 0x80,
    kEdit = 0x81,
    kStatic = 0x82,
    kListBox = 0x83,
    kScrollBar = 0x84,
    kComboBox = 0x85,
};

// Builds the in-memory layout DialogBoxIndirectParamW and the resource file's dialog
// entries take: the header, the menu, class and title fields, the font when
// DS_SETFONT is in the style, then each item DWORD-aligned.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short cx, short cy, std::u16string_view title, WORD pointSize = 8);
    // A control of an ordinal class, or of a class given by name.
    DialogTemplate& add(uint16_t classOrdinal, WORD id, std::u16string_view text, DWORD style, short x,
                        short y, short cx, short cy);
    DialogTemplate& add(std::u16string_view className, WORD id, std::u16string_view text, DWORD style,
                        short x, short y, short cx, short cy);
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void item(DWORD style, short x, short y, short cx, short cy, WORD id);
    void word(uint16_t v);
    void text(std::u16string_view s);
    std::vector<uint8_t> bytes_;
};

// Control ids of the gallery.
enum GalleryId : WORD {
    kGalleryLabel = 100,
    kGalleryPush = 101,
    kGalleryCheck = 102,
    kGalleryRadio1 = 103,
    kGalleryRadio2 = 104,
    kGalleryRadio3 = 105,
    kGalleryRadioOther = 106, // the first of a second group
    kGalleryGroup = 107,
    kGalleryEdit = 108,
    kGalleryList = 109,
    kGalleryCombo = 110,
    kGalleryOwnerList = 111,
    kGalleryOwnerCombo = 112,
    kGalleryScroll = 113,
    kGalleryTrack = 114,
    kGalleryUpDown = 115,
    kGalleryTabs = 116,
    kGalleryTree = 117,
    kGalleryIcon = 118,
    kGalleryDisabled = 119, // a disabled push button
    kGalleryHidden = 120,   // a hidden edit
};
// A dialog of 8 points with one control of each class, OK and Cancel.
DialogTemplate galleryTemplate();

// What a dialog procedure heard, one line per message, in order:
// "init", "measure <id> <item>", "command <id> <code>", "hscroll <code> <pos>",
// "vscroll <code> <pos>", "notify <id> <code>", "vkey <vk> <caret>", "destroy".
struct Heard {
    std::vector<std::string> lines;
    // The procedure's answers: TRUE for WM_COMMAND with msgResult in DWLP_MSGRESULT.
    INT_PTR vkeyAnswer = -1;
    LONG_PTR notifyAnswer = 0; // set into DWLP_MSGRESULT for WM_NOTIFY
    bool endOnOk = true;       // IDOK and IDCANCEL end the dialog with their id
    void clear() { lines.clear(); }
};
// Records into the Heard given as the creation parameter (and into heardBeforeInit
// before WM_INITDIALOG has given it).
INT_PTR CALLBACK recordingProcedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
extern Heard* heardBeforeInit;

class WindowSystemTest : public MachineTest {
protected:
    void SetUp() override;
    // Fails when the test left a window alive; then starts the next one afresh.
    void TearDown() override;
    // The action on the dialog, as the driver does it.
    static BOOL act(HWND dlg, int kind, int control, int value = 0, const char16_t* text = nullptr,
                    int position = 0);
};

} // namespace kavtest
