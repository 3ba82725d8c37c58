// The dialog and control tables: the window table of each sheet kind with its variants,
// the page descriptions and their titles, the sheet's copies of the control information,
// and every dialog's rows against its template in the resource file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/ui_common.h"
#include "framework_fixture.h"

namespace {

using namespace framework_test;

using Numbers = std::vector<DWORD>;

// Lists the dialog numbers of a sheet kind in table order. The table is made in two steps, first a
// block with its count and then the entries, and an empty list stands for failure of either.
Numbers windowTable(int kind, uiData* data) {
    DWORD count = 0;
    const uiWndInfo** block = uiTabDef_AllocWndInfoTbl(kind, data, &count, 0);
    Numbers numbers;
    if (block == nullptr || !uiTabDef_MakeWndInfoTbl(kind, data, block, 0)) {
        // Reached with a null block as well, which delete[] accepts. Only the array of pointers is
        // freed, never the window descriptions they point to.
        delete[] block;
        return numbers;
    }
    for (DWORD i = 0; i < count; ++i)
        numbers.push_back(block[i]->dlgNo);
    delete[] block;
    return numbers;
}

// The order counts, since the lists are compared element by element. 28 and 29 are in it twice
// because two tabs have them as sub-dialogs.
const Numbers kDocumentColour = {1,  16, 28, 29, 35, 36, 22, 42, 44, 43, 2,  10, 20, 21, 37, 38, 14,
                                 29, 28, 41, 40, 48, 3,  11, 26, 27, 17, 18, 19, 25, 13, 4,  8};

TEST_F(FrameworkTest, TheWindowTableOfEachSheetKind) {
    struct Case {
        const char* what;
        int kind;
        // Goes into the first capability word before the table is made. With 0x2000000 the printer
        // sheet starts with 46 and 47 in place of 5, and the rest stays the same.
        DWORD capabilities;
        Numbers numbers;
    } cases[] = {
        {"document sheet", UI_TABLE_DOCUMENT, 0, kDocumentColour},
        {"printer sheet", UI_TABLE_PRINTER, 0, {5, 23, 24, 6}},
        {"printer sheet with accounting", UI_TABLE_PRINTER, 0x2000000, {46, 47, 23, 24, 6}},
        {"no such kind", 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data_.capabilities[0] = c.capabilities;
        EXPECT_EQ(windowTable(c.kind, &data_), c.numbers);
    }
    data_.capabilities[0] = 0;
    // On a colour printer the swap hands back the description it was given; the monochrome test
    // below gets another one for the same call.
    EXPECT_EQ(local_uiSwapTab(&uiWndInfoGraphicsColor, &data_), &uiWndInfoGraphicsColor);
    EXPECT_EQ(local_uiSwapTab(&uiWndInfoPaper, &data_), &uiWndInfoPaper);
}

class MonoFrameworkTest : public FrameworkTest {
protected:
    // Takes the place of the fixture's usual start, so the tests of this class run on the model
    // named here.
    void SetUp() override { SetUpModel(1, "0x0"); }
};

TEST_F(MonoFrameworkTest, AMonochromePrinterGetsTheGreyGraphicsTab) {
    Numbers numbers = kDocumentColour;
    // Positions 23 to 25 hold 11, 26 and 27, which follow the graphics tab 3 at position 22.
    // Changing kDocumentColour ahead of them shifts these positions.
    numbers.erase(numbers.begin() + 23, numbers.begin() + 26); // the colour sub-dialogs
    EXPECT_EQ(windowTable(UI_TABLE_DOCUMENT, &data_), numbers);
    const uiWndInfo* graphics = local_uiSwapTab(&uiWndInfoGraphicsColor, &data_);
    ASSERT_EQ(graphics, &uiWndInfoGrpMono);
    // The grey tab has the same dialog number as the colour one, so the list of numbers cannot
    // tell them apart. That is why the description itself is compared, too.
    EXPECT_EQ(graphics->dlgNo, 3u);
    EXPECT_EQ(graphics->tabSheet->templateId, 537u);
    EXPECT_EQ(graphics->tabSheet->subDlgNum, 0u);
}

TEST_F(FrameworkTest, PageDescriptionsAndTheirTitles) {
    // The three ways to a title: a resource string (300), the name of a setting (341) when there
    // is no string, and neither, which leaves the page without PSP_USETITLE.
    const uiTabSheet byString = {700, uiDlgPaper, 1, 300, 0, nullptr, 0, 0};
    const uiTabSheet byItem = {701, uiDlgOutput, 2, UI_NONE, 341, nullptr, 0, 0};
    const uiTabSheet byTemplate = {702, uiDlgDetail, 13, UI_NONE, 0, nullptr, 0, 0};
    const uiWndInfo windows[] = {{1, &kTestControlInfo, &byString},
                                 {40, &kTestControlInfo, nullptr}, // a sub-dialog: no page
                                 {2, &kTestControlInfo, &byItem},
                                 {13, &kTestControlInfo, &byTemplate}};
    const uiWndInfo* table[] = {&windows[0], &windows[1], &windows[2], &windows[3]};
    // Counts pages, not windows. The sub-dialog has no tab sheet and is passed over, so 4 windows
    // give 3 pages, and page 1 is window 2.
    DWORD pages = 0;
    PROPSHEETPAGEW* p = ui_PropSheetInit(table, &data_, 4, &pages);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(pages, 3u);
    struct Case {
        DWORD templateId;
        DLGPROC proc;
        DWORD flags;
        std::u16string title; // empty: none; "#n": the resource string n
    } cases[] = {
        {700, uiDlgPaper, PSP_HASHELP | PSP_USETITLE, u"#300"},
        {701, uiDlgOutput, PSP_HASHELP | PSP_USETITLE, u"Probe"},
        {702, uiDlgDetail, PSP_HASHELP, u""},
    };
    for (DWORD i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].dwSize, sizeof(PROPSHEETPAGEW));
        EXPECT_EQ(p[i].pszTemplate, MAKEINTRESOURCEW(cases[i].templateId));
        EXPECT_EQ(p[i].pfnDlgProc, cases[i].proc);
        EXPECT_EQ(p[i].dwFlags, cases[i].flags);
        // A title from the resources is a number in the shape of a pointer. It is compared as a
        // pointer, because reading it as text would go to an invalid address.
        if (cases[i].title.empty())
            EXPECT_EQ(p[i].pszTitle, nullptr);
        else if (cases[i].title[0] == u'#')
            EXPECT_EQ(p[i].pszTitle, MAKEINTRESOURCEW(300));
        else
            EXPECT_EQ(std::u16string(p[i].pszTitle), cases[i].title);
    }
    // The item's name is the sheet's copy, in its title array ended by null.
    ASSERT_NE(data_.rootTabTitle, nullptr);
    // The page points at the sheet's string instead of having its own, so the title array has to
    // last as long as the page descriptions are in use.
    EXPECT_EQ(data_.rootTabTitle[0], p[1].pszTitle);
    EXPECT_EQ(data_.rootTabTitle[1], nullptr);
    ui_PropSheetDelete(p);
}

TEST_F(FrameworkTest, TheSheetsCopiesOfTheControlInformation) {
    DWORD count = 0;
    const uiWndInfo** windows = uiTabDef_AllocWndInfoTbl(UI_TABLE_DOCUMENT, &data_, &count, 0);
    ASSERT_NE(windows, nullptr);
    ASSERT_TRUE(uiTabDef_MakeWndInfoTbl(UI_TABLE_DOCUMENT, &data_, windows, 0));
    uiControlInfo** copies = uiTabCopyIdTblInfo(windows, count);
    ASSERT_NE(copies, nullptr);
    // The copies are indexed by dialog number, not by position in the window table, and a number
    // that the sheet does not use has null there.
    for (int n = 0; n < UI_DLGNO_COUNT; ++n) {
        const uiWndInfo* first = nullptr;
        // Stops at the first window with the number. 28 and 29 come up twice, and the copy is
        // expected to match the earlier one.
        for (DWORD i = 0; i < count && first == nullptr; ++i)
            if (int(windows[i]->dlgNo) == n)
                first = windows[i];
        if (first == nullptr) {
            EXPECT_EQ(copies[n], nullptr) << n;
            continue;
        }
        ASSERT_NE(copies[n], nullptr) << n;
        EXPECT_NE(copies[n], first->controlInfo) << n; // a copy, not the static table
        EXPECT_EQ(copies[n]->helpContext, first->controlInfo->helpContext) << n;
    }
    // Dialogs 28 and 29 of two tabs: the copy is of the first window information.
    copies[28]->rebuild = 1;
    EXPECT_EQ(uiWndInfoFullScalePrinting.controlInfo->rebuild, 0u);
    EXPECT_EQ(copies[1]->helpContext, 9999u);
    EXPECT_EQ(copies[11]->helpContext, 8888u);
    // The copies are freed by their own call. The window array is a separate block, and its
    // entries are static and stay.
    uiTabFreeCopyIdTblInfo(copies);
    delete[] windows;

    openChildDialog();
    EXPECT_EQ(uiGetControlInfoByDlgNo(page_, 50), nullptr);
    EXPECT_EQ(uiGetControlInfoByDlgNo(page_, -1), nullptr);
    // A missing dialog answers -1 rather than 0, so it cannot be mistaken for a dialog that has no
    // rows.
    EXPECT_EQ(uiGetControlInfoNum(page_, 50), -1);
    EXPECT_EQ(uiGetControlInfoNum(page_, 1), -1); // not in this sheet
    EXPECT_EQ(uiGetControlInfoNum(page_, kTestDlgNo), int(sizeof kTestRows / sizeof kTestRows[0]));
    EXPECT_EQ(uiSameIdTbl(page_, kTestDlgNo, kDuplex), row(kDuplex));
    // The row of another type over the same settings.
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    EXPECT_EQ(uiGetSameControlTbl(&info, page_, row(kProbe), UI_CTL_COMBOBOX), row(kProbe));
    // The settings match but no row of the page shows them in an edit control, so there is no
    // answer. Both the settings and the type have to fit.
    EXPECT_EQ(uiGetSameControlTbl(&info, page_, row(kProbe), UI_CTL_EDIT), nullptr);
}

// The window classes a control type can be.
bool classFits(WORD type, const std::u16string& name) {
    // Window class names do not depend on case in Windows, so they are compared without it.
    auto is = [&](const char16_t* c) { return lstrcmpiW(name.c_str(), c) == 0; };
    switch (type) {
        case UI_CTL_COMBOBOX:
            return is(u"ComboBox");
        case UI_CTL_LISTBOX:
            return is(u"ListBox");
        case UI_CTL_EDIT:
            return is(u"Edit");
        case UI_CTL_RADIO:
        // Windows has one class for all three; they differ in style, which is not looked at here.
        case UI_CTL_BUTTON:
        case UI_CTL_CHECKBOX:
            return is(u"Button");
        case UI_CTL_SCROLL:
            return is(u"ScrollBar");
        case UI_CTL_SPIN:
            return is(u"msctls_updown32");
        case UI_CTL_SLIDER:
            return is(u"msctls_trackbar32");
        case UI_CTL_STATIC_TEXT:
        case UI_CTL_HELP_TEXT:
        case UI_CTL_ICON:
            return is(u"Static") || is(u"Edit");
        default:
            // A type without an expected class passes, so a new control type goes unchecked until
            // it gets a case above.
            return true;
    }
}

INT_PTR CALLBACK quiet(HWND, UINT message, WPARAM, LPARAM) {
    // Stands in for the real dialog procedures while the templates are looked at: the controls are
    // created, but no page code runs on them. TRUE lets Windows set the first focus.
    return message == WM_INITDIALOG;
}

TEST_F(FrameworkTest, EveryDialogsRowsHaveTheirControlsInItsTemplate) {
    HINSTANCE module = uiGetDlgHInst(nullptr);
    ASSERT_NE(module, nullptr);
    // An empty window to be the parent of the dialogs, since a template with the child style
    // cannot be created without one.
    kavtest::DialogTemplate frame(WS_POPUP, 400, 300, u"Frame");
    HWND parent = CreateDialogIndirectParamW(nullptr, frame.get(), nullptr, quiet, 0);
    ASSERT_NE(parent, nullptr);
    for (DWORD i = 0; i < uiDialogNumberTableNum; ++i) {
        const uiDialogNumberRow& d = uiDialogNumberTable[i];
        const uiControlInfo* info = d.window->controlInfo;
        ASSERT_NE(info, nullptr) << d.window->dlgNo;
        if (d.window->tabSheet != nullptr) {
            EXPECT_EQ(d.window->tabSheet->templateId, d.templateId) << d.window->dlgNo;
            EXPECT_EQ(d.window->tabSheet->proc, d.proc) << d.window->dlgNo;
            EXPECT_EQ(d.window->tabSheet->dlgNo, d.window->dlgNo);
        }
        // Its procedure dispatches as its number.
        DWORD number = 0;
        // Called directly with the frame window, which has no page data behind it, so the
        // procedure must answer its number without any.
        d.proc(parent, UI_MSG_GET_DLGNO, 0, reinterpret_cast<LPARAM>(&number));
        EXPECT_EQ(number, d.window->dlgNo) << "template " << d.templateId;
        // The templates of the resource file are checked as they exist.
        if (FindResourceW(module, MAKEINTRESOURCEW(d.templateId), RT_DIALOG) == nullptr)
            continue;
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(d.templateId), parent, quiet, 0);
        ASSERT_NE(dialog, nullptr) << "template " << d.templateId;
        for (DWORD r = 0; r < info->rowNum; ++r) {
            const UiIdTbl& row = info->rows[r];
            // Rows without a control of their own have nothing to look for in the template.
            if (row.controlId == UI_NONE || row.type == UI_CTL_DUMMY)
                continue;
            HWND control = GetDlgItem(dialog, row.controlId);
            if (control == nullptr) {
                // Reports the missing control and goes on, so a single run lists all the gaps
                // instead of stopping at the first.
                ADD_FAILURE() << "dialog " << d.window->dlgNo << " (template " << d.templateId
                              << "): control " << row.controlId << " of its rows is missing";
                continue;
            }
            WCHAR name[64] = {};
            GetClassNameW(control, name, 64);
            EXPECT_TRUE(classFits(row.type, name))
                << "dialog " << d.window->dlgNo << ": control " << row.controlId << " is a "
                << kavtest::utf8(name) << " for type " << row.type;
        }
        DestroyWindow(dialog);
    }
    DestroyWindow(parent);
}

} // namespace
