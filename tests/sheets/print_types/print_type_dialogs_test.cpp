// The print-type dialogs over the sample printer: what each stores, the input rules of
// the device, and the checks that keep a dialog open or turn the job back to normal print.
#include <gtest/gtest.h>

#include "dialogs/print_type_dialogs.h"
#include "print_types_fixture.h"
#include "support/machine.h"

namespace print_types_test {
namespace {

// Adds helpers that search the recorded message boxes by a part of their text.
class PrintTypeDialogsTest : public PrintTypesTest {
protected:
    static bool says(const std::u16string& box, const std::u16string& part) {
        return box.find(part) != std::u16string::npos;
    }
    // Counts boxes and not places in the text: a box that holds the part twice counts once.
    static int count(const std::vector<std::u16string>& boxes, const std::u16string& part) {
        int n = 0;
        for (const auto& b : boxes)
            n += says(b, part) ? 1 : 0;
        return n;
    }
};

// Setting 334 is the print type, and 1 makes the secure print dialog apply. The steps run in order
// while the dialog is open, and the stored values are read after it has closed.
TEST_F(PrintTypeDialogsTest, SecurePrintKeepsTheShortPasswordAsTypedBehindAHiddenEdit) {
    set(334, 1);
    Boxes boxes;
    const INT_PTR r = openDialog(
        ButtonSecurity, {
                            check([](HWND d) {
                                EXPECT_EQ(windowText(d, 1555),
                                          u"The job waits on the printer until its password is typed there.");
                                // Without capability 2: eight single-byte characters; the short password:
                                // four.
                                EXPECT_EQ(SendDlgItemMessageW(d, 1549, EM_GETLIMITTEXT, 0, 0), 8);
                                EXPECT_EQ(SendDlgItemMessageW(d, 1550, EM_GETLIMITTEXT, 0, 0), 4);
                                // The document name takes 12 characters here. The mailbox dialog
                                // raises the same edit to 24.
                                EXPECT_EQ(SendDlgItemMessageW(d, 1552, EM_GETLIMITTEXT, 0, 0), 12);
                                // The style bit is tested with a mask, as the style word holds
                                // many other bits.
                                EXPECT_NE(GetWindowLongPtrW(GetDlgItem(d, 1550), GWL_STYLE) & ES_PASSWORD, 0);
                                // The ampersand marks the access key and is part of the window
                                // text, so it has to be in the expected string.
                                EXPECT_EQ(windowText(d, 1545), u"&User ID:");
                            }),
                            enter(1549, u"jsmith", 1550),
                            enter(1550, u"4711", 1552),
                            picture("secure-print"),
                            click(UI_ID_OK),
                        });
    EXPECT_EQ(r, UI_BTN_OK);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(setting(334), 1u);
    EXPECT_EQ(text(5129), u"jsmith");
    // The mask belongs to the edit alone: the record holds the four digits as they were typed.
    EXPECT_EQ(text(5130), u"4711");
}

// No user ID is stored beforehand, so the first OK finds 5129 empty. The dialog then has to stay
// open for the later steps to work at all.
TEST_F(PrintTypeDialogsTest, AnEmptyUserIdAtOkKeepsTheDialogOpen) {
    set(334, 1);
    Boxes boxes;
    const INT_PTR r =
        openDialog(ButtonSecurity,
                   {
                       click(UI_ID_OK),
                       check([&](HWND d) {
                           ASSERT_EQ(boxes.shown.size(), 1u);
                           EXPECT_EQ(boxes.shown[0],
                                     u"Print Type \"Secure Print\" cannot be chosen with these settings:\n"
                                     u"User ID: (none)\n");
                           // The focus goes to the edit that has to be filled, so the user can
                           // type at once.
                           EXPECT_EQ(GetFocus(), GetDlgItem(d, 1549));
                       }),
                       enter(1549, u"jsmith", 1550),
                       click(UI_ID_OK),
                   });
    EXPECT_EQ(r, UI_BTN_OK);
    // The count did not grow, so the second OK passed the check without a message.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(text(5129), u"jsmith");
}

TEST_F(PrintTypeDialogsTest, CancelWithoutAUserIdTurnsTheJobBackToNormalPrint) {
    // The two cases differ in the stored user ID alone. An empty one turns 334 to 0 with one
    // message, and a stored one leaves it at 1 in silence.
    struct Case {
        const char16_t* userId; // stored before the dialog opens
        DWORD printType;        // after Cancel
        int boxes;
    } cases[] = {{u"", 0, 1}, {u"jsmith", 1, 0}};
    for (const Case& c : cases) {
        set(334, 1);
        // Written in both cases, so the second does not depend on what the first left in the
        // record.
        setText(5129, c.userId);
        Boxes boxes;
        // The user types an ID, then cancels: what was stored before counts.
        EXPECT_EQ(openDialog(ButtonSecurity, {enter(1549, u"other", 1550), click(UI_ID_CANCEL)}),
                  UI_BTN_CANCEL);
        const std::string label = c.boxes == 1 ? "empty user ID" : "stored user ID";
        EXPECT_EQ(setting(334), c.printType) << label;
        // Fatal, because the text of the first box is read below. The cast avoids comparing signed
        // with unsigned.
        ASSERT_EQ(int(boxes.shown.size()), c.boxes) << label;
        if (c.boxes == 1) {
            EXPECT_EQ(boxes.shown[0], u"These settings were changed:\nPrint Type: Normal Print\n");
        }
        // The ID typed before Cancel is dropped and the stored one is unchanged, even where the
        // print type was turned back.
        EXPECT_EQ(text(5129), c.userId);
    }
}

// The password depends on the user ID: emptying 5129 also empties 5130 as soon as the edit is
// left, not at OK. The steps read the values with textOf while the dialog is open, and text reads
// the record afterwards.
TEST_F(PrintTypeDialogsTest, ClearingTheUserIdClearsThePassword) {
    set(334, 1);
    setText(5129, u"jsmith");
    setText(5130, u"4711");
    Boxes boxes;
    const INT_PTR r =
        openDialog(ButtonSecurity, {
                                       check([](HWND d) { EXPECT_EQ(textOf(d, 5130), u"4711"); }),
                                       enter(1549, u"", 1552),
                                       check([](HWND d) {
                                           EXPECT_EQ(textOf(d, 5129), u"");
                                           // Nothing was typed into the password edit, so this
                                           // value was emptied by the change of the user ID.
                                           EXPECT_EQ(textOf(d, 5130), u"");
                                       }),
                                       enter(1549, u"jsmith", 1550),
                                       enter(1550, u"1234", 1552),
                                       click(UI_ID_OK),
                                   });
    EXPECT_EQ(r, UI_BTN_OK);
    EXPECT_TRUE(boxes.shown.empty());
    // Typing the same ID again does not bring 4711 back. The password stored is the one entered
    // after the clearing.
    EXPECT_EQ(text(5130), u"1234");
}

TEST_F(PrintTypeDialogsTest, MailboxBoxNumberIsCheckedWhenTheEditIsLeft) {
    // One value below the range of 1 to 500, one just above it and one that is not a number. All
    // three have to give the same message.
    for (const char16_t* bad : {u"0", u"501", u"abc"}) {
        SCOPED_TRACE(kavtest::utf8(bad));
        set(334, 3);
        // The turn before stored 12, which would then be the last accepted number, and the check
        // for an empty edit would fail.
        setText(435, u"");
        Boxes boxes;
        const INT_PTR r = openDialog(ButtonLorvet, {
                                                       enter(1557, bad, 1558),
                                                       check([&](HWND d) {
                                                           // The edit shows the last accepted number again
                                                           // and keeps the focus.
                                                           EXPECT_EQ(windowText(d, 1557), u"");
                                                           EXPECT_EQ(GetFocus(), GetDlgItem(d, 1557));
                                                       }),
                                                       enter(1557, u"12", 1552),
                                                       enter(1552, u"Report", 1557),
                                                       click(UI_ID_OK),
                                                   });
        EXPECT_EQ(r, UI_BTN_OK);
        // The message comes once, for the bad entry. The following 12 passes, and the total below
        // shows that no other box appeared.
        EXPECT_EQ(count(boxes.shown, u"Box Number must be a number from 1 to 500."), 1);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(text(435), u"12");
        EXPECT_EQ(text(1831), u"Report");
        EXPECT_EQ(setting(334), 3u);
    }
}

TEST_F(PrintTypeDialogsTest, MailboxOkWithoutADocumentNameKeepsTheDialogOpen) {
    set(334, 3);
    Boxes boxes;
    const INT_PTR r = openDialog(
        ButtonLorvet,
        {
            check([](HWND d) {
                // Mailbox print always allows 24 characters of document name.
                EXPECT_EQ(SendDlgItemMessageW(d, 1552, EM_GETLIMITTEXT, 0, 0), 24);
                // The password edit of the mailbox is 1558, while the other password edit tested
                // here is 1550.
                EXPECT_NE(GetWindowLongPtrW(GetDlgItem(d, 1558), GWL_STYLE) & ES_PASSWORD, 0);
            }),
            enter(1557, u"12", 1558),
            enter(1558, u"0042", 1552),
            picture("mailbox-print"),
            click(UI_ID_OK),
            check([&](HWND d) {
                // The document name is checked at OK, not while the other edits are filled in, so
                // no box was shown before this step.
                ASSERT_EQ(boxes.shown.size(), 1u);
                EXPECT_EQ(boxes.shown[0],
                          u"Type a document name for mailbox print, or choose to name the document "
                          u"automatically.");
                EXPECT_EQ(GetFocus(), GetDlgItem(d, 1552));
            }),
            enter(1552, u"Minutes", 1557),
            click(UI_ID_OK),
        });
    EXPECT_EQ(r, UI_BTN_OK);
    EXPECT_EQ(text(435), u"12");
    // Kept as text: a conversion to a number would lose the leading zeros of 0042.
    EXPECT_EQ(text(436), u"0042");
    EXPECT_EQ(text(1831), u"Minutes");
}

// With no steps given the dialog ends with Cancel. As with an empty user ID, the missing box
// number then turns print type 3 back to 0.
TEST_F(PrintTypeDialogsTest, CancelWithoutABoxNumberTurnsTheJobBackToNormalPrint) {
    set(334, 3);
    setText(435, u"");
    Boxes boxes;
    EXPECT_EQ(openDialog(ButtonLorvet, {}), UI_BTN_CANCEL);
    EXPECT_EQ(setting(334), 0u);
    // Searched by a part of the text, so the test does not fix the heading of the message.
    EXPECT_EQ(count(boxes.shown, u"Print Type: Normal Print"), 1);
}

// The maximum is the number after the line break in the item's name, where a carriage return may
// stand with or without a line feed. A name without a second line, or with one that is not a
// number, gives 500.
TEST_F(PrintTypeDialogsTest, BoxNumberMaximumComesFromTheFirstItem) {
    const char16_t* cases[][2] = {{u"Box Number\r120", u"120"},
                                  {u"Box Number\r\n7", u"7"},
                                  {u"Box Number", u"500"},
                                  {u"Box Number\rmany", u"500"}};
    for (const auto& c : cases) {
        CdmSelectItem item{};
        // The field is a pointer to writable text, but a literal must not be written to. The cast
        // holds as long as the function just reads the name.
        item.name = const_cast<LPWSTR>(c[0]);
        CdmSelectItemInfo info{435, nullptr, 4, 6, 1, &item};
        EXPECT_EQ(std::to_string(local_LBoxNumMaximum(&info)), kavtest::utf8(c[1]));
    }
    // A missing item list is accepted and gives the same 500 as a name without a number.
    EXPECT_EQ(local_LBoxNumMaximum(nullptr), 500);
}

// The values are stored as plain numbers, and the leading zero is added for display: 5 is shown as
// 05. The starting minute of 0 lets a single step down test the wrap at once.
TEST_F(PrintTypeDialogsTest, DelayStartTimeShowsTwoDigitsAndItsSpinsWrap) {
    set(334, 4);
    set(451, 5);
    set(452, 0);
    Boxes boxes;
    const INT_PTR r =
        openDialog(ButtonDelay, {
                                    check([](HWND d) {
                                        EXPECT_EQ(windowText(d, 3371), u"05");
                                        EXPECT_EQ(windowText(d, 3374), u"00");
                                    }),
                                    spin(3375, -1), // below the lowest minute: the highest
                                    check([&](HWND d) {
                                        // Both the setting and the edit are compared, because the
                                        // spin has to change them together, before OK is clicked.
                                        EXPECT_EQ(settingOf(d, 452), 59u);
                                        EXPECT_EQ(windowText(d, 3374), u"59");
                                    }),
                                    spin(3375, +1), // above the highest: the lowest
                                    check([&](HWND d) {
                                        // One step up from 59 gives 0 and not 60, so the value
                                        // stays within 0 to 59.
                                        EXPECT_EQ(settingOf(d, 452), 0u);
                                        EXPECT_EQ(windowText(d, 3374), u"00");
                                    }),
                                    spin(3372, +1),
                                    check([&](HWND d) { EXPECT_EQ(windowText(d, 3371), u"06"); }),
                                    enter(3371, u"7", 3374),
                                    check([&](HWND d) { EXPECT_EQ(windowText(d, 3371), u"07"); }),
                                    picture("delay-print"),
                                    click(UI_ID_OK),
                                });
    EXPECT_EQ(r, UI_BTN_OK);
    // The typed 7 was shown as 07 after the edit was left but is stored as 7. It also replaced the
    // 6 that the spin had set.
    EXPECT_EQ(setting(451), 7u);
    EXPECT_EQ(setting(452), 0u);
    EXPECT_TRUE(boxes.shown.empty());
}

// A single unsuitable character makes the whole entry fail: the edit returns to the stored ID and
// does not keep the leading ab.
TEST_F(PrintTypeDialogsTest, SamplePrintUserIdRefusesDoubleByteCharacters) {
    set(334, 2);
    setText(5129, u"old");
    Boxes boxes;
    const INT_PTR r = openDialog(ButtonSample, {
                                                   picture("sample-print"),
                                                   enter(1549, u"ab\u00e9", 1552),
                                                   check([&](HWND d) {
                                                       // Just the number of boxes is tested, and it has to
                                                       // be 1 before OK is clicked.
                                                       ASSERT_EQ(boxes.shown.size(), 1u);
                                                       EXPECT_EQ(windowText(d, 1549), u"old");
                                                   }),
                                                   click(UI_ID_OK),
                                               });
    // OK succeeds because the restored ID is not empty, so the check for a missing user ID has
    // nothing to refuse.
    EXPECT_EQ(r, UI_BTN_OK);
    EXPECT_EQ(text(5129), u"old");
}

} // namespace
} // namespace print_types_test
