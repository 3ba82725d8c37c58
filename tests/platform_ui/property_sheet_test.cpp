// Property sheets: the frame's protocol with its pages under the UI driver (switching,
// Apply, OK, Cancel, Help, the answers that keep a page or the sheet), page creation
// at first show, the header's errors and the page callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/resource_container.h"
#include "support/window_system.h"

namespace {

using namespace kavtest;
using Lines = std::vector<std::string>;

// Both ids are shared by pageTemplate(), which makes the controls, pageProcedure(), which answers
// them, and the rows that click them.
constexpr WORD kChangeCheck = 200; // a page's check box: PSM_CHANGED
constexpr WORD kGoToLast = 201;    // a page's push button: PSM_SETCURSEL to the last page

// How a page answers, and what it heard.
struct Page {
    // Put in front of each line the page hears, so that one list shows the order across pages.
    std::string name;
    // Zero in all three accepts everything. TRUE in killActive refuses to leave the page, apply
    // takes a PSNRET_ value, and TRUE in queryCancel keeps the sheet open.
    LONG_PTR killActive = 0, apply = 0, queryCancel = 0; // kNotHandled: FALSE with DWLP_MSGRESULT TRUE
};
// A marker for pageProcedure() alone: it is not written to DWLP_MSGRESULT but turned into an
// unhandled notification.
constexpr LONG_PTR kNotHandled = -1;
// Points at the running test's lines between SetUp() and TearDown(); null drops what is heard.
Lines* heard = nullptr;
// Runs inside WM_INITDIALOG, while the frame exists, so a test can look at the open sheet. The
// tests' lambdas capture their locals by reference, so it must not outlive the test body's sheets.
std::function<void(HWND page, const PROPSHEETPAGEW* record)> onInit;
// Counts of PSPCB_CREATE and PSPCB_RELEASE, set to zero by SetUp() before each test.
int created = 0, released = 0;

// A null page is ignored because a dialog may get messages before WM_INITDIALOG has stored its
// Page.
void hear(const Page* p, const std::string& what) {
    if (heard && p)
        heard->push_back(p->name + " " + what);
}

// One procedure serves all pages. It finds its Page through DWLP_USER, which WM_INITDIALOG fills
// from the record's lParam, and it answers notifications with the values the test put into that
// Page.
INT_PTR CALLBACK pageProcedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* p = reinterpret_cast<Page*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            // For a property page the lParam of WM_INITDIALOG is the page record, whose own lParam
            // carries the Page.
            const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lp);
            p = reinterpret_cast<Page*>(record->lParam);
            // Stored before onInit runs, so that messages raised from there already find their
            // Page.
            SetWindowLongPtrW(dlg, DWLP_USER, LONG_PTR(p));
            hear(p, "init");
            if (onInit)
                onInit(dlg, record);
            // TRUE leaves setting the initial focus to the dialog manager.
            return TRUE;
        }
        case WM_COMMAND:
            // The notification code is not looked at, and neither is the check state: a click that
            // clears the box reports a change just like one that sets it.
            if (LOWORD(wp) == kChangeCheck)
                PropSheet_Changed(GetParent(dlg), dlg);
            if (LOWORD(wp) == kGoToLast) {
                // With a null page handle the index decides, and 2 is the third page. The message
                // is sent, so the whole switch is over before "moved" is heard: "A killactive", "C
                // init", "C setactive", then "A moved 1".
                const LRESULT moved = PropSheet_SetCurSel(GetParent(dlg), nullptr, 2);
                hear(p, "moved " + std::to_string(moved));
                // The answer must agree with the page now shown: 0 exactly when this page is still
                // current. This presumes the button is clicked on a page other than the last.
                EXPECT_EQ(PropSheet_GetCurrentPageHwnd(GetParent(dlg)) == dlg, moved == 0);
            }
            return TRUE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
            // Page notifications come from the frame itself and not from a control, hence its
            // window and the id 0.
            EXPECT_EQ(n->hdr.hwndFrom, GetParent(dlg));
            EXPECT_EQ(n->hdr.idFrom, 0u);
            // Zero is the accepting answer to each notification handled below: FALSE, or
            // PSNRET_NOERROR for PSN_APPLY.
            LONG_PTR result = 0;
            switch (n->hdr.code) {
                case PSN_SETACTIVE:
                    hear(p, "setactive");
                    break;
                case PSN_KILLACTIVE:
                    hear(p, "killactive");
                    result = p->killActive;
                    if (result == kNotHandled) {
                        // TRUE would refuse the switch if the frame read it. Returning FALSE says
                        // the notification was not handled, so the frame has to disregard this
                        // value.
                        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, TRUE);
                        return FALSE;
                    }
                    break;
                case PSN_APPLY:
                    // The lParam tells OK from Apply: the rows expect "apply 1" after IDOK and
                    // "apply 0" after ID_APPLY_NOW.
                    hear(p, "apply " + std::to_string(n->lParam));
                    result = p->apply;
                    break;
                case PSN_RESET:
                    hear(p, "reset");
                    break;
                case PSN_QUERYCANCEL:
                    hear(p, "querycancel");
                    result = p->queryCancel;
                    p->queryCancel = 0; // kept once
                    break;
                case PSN_HELP:
                    hear(p, "help");
                    break;
                default:
                    return FALSE;
            }
            // A dialog procedure's return value says only whether the message was handled; the
            // answer itself travels in DWLP_MSGRESULT. Both are needed for a refusal to reach the
            // frame.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_DESTROY:
            hear(p, "destroy");
            return FALSE;
    }
    return FALSE;
}

// The nonzero return matters for PSPCB_CREATE, where zero would refuse the page.
UINT CALLBACK pageCallback(HWND, UINT msg, PROPSHEETPAGEW*) {
    if (msg == PSPCB_CREATE)
        ++created;
    if (msg == PSPCB_RELEASE)
        ++released;
    return 1;
}

// Refuses PSPCB_CREATE with 0 and does not count it, but counts the release, so a test can see
// that a refused page is released all the same.
UINT CALLBACK refusingCallback(HWND, UINT msg, PROPSHEETPAGEW*) {
    if (msg == PSPCB_RELEASE)
        ++released;
    return msg == PSPCB_CREATE ? 0 : 1;
}

// Chooses a tab by its index from 0, so tab(1) asks for page B.
KAVUI_ACTION tab(int index) {
    return {KAVUI_CHOOSE, KAVUI_SHEET_TABS, index, 0, nullptr};
}
// Names a control by its id, either one of the page (kChangeCheck) or one of the frame (IDOK,
// ID_APPLY_NOW).
KAVUI_ACTION click(int id) {
    return {KAVUI_CLICK, id, 0, 0, nullptr};
}
// The virtual key goes into the third field, where tab() has its index; no control is named.
KAVUI_ACTION key(int vk) {
    return {KAVUI_KEY, 0, vk, 0, nullptr};
}

// Joins the file's globals to one test: the page procedure and callbacks have no access to the
// fixture, so they report through heard, onInit and the counters.
class PropertySheets : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        heard = &lines;
        created = released = 0;
    }
    // The globals are dropped before the base class tears down, so a message arriving during that
    // step reaches neither lines nor a lambda whose captures are gone.
    void TearDown() override {
        heard = nullptr;
        onInit = nullptr;
        WindowSystemTest::TearDown();
    }

    // Three pages A, B, C from in-memory templates ("First", "Second", "Third"), each
    // with the change check box and the button that moves to the last page.
    INT_PTR run(DWORD flags, const std::vector<KAVUI_ACTION>& actions, UINT start = 0, DWORD helpPages = 0) {
        // All actions are queued before the sheet opens, because PropertySheetW is modal here and
        // returns when the sheet has ended.
        KavUi_SetDriverPresent(driver);
        for (const KAVUI_ACTION& a : actions)
            KavUi_PushAction(&a);
        std::vector<PROPSHEETPAGEW> records(3);
        for (int i = 0; i < 3; ++i) {
            PROPSHEETPAGEW& r = records[size_t(i)];
            r.dwSize = sizeof r;
            // Bit i of helpPages gives page i the Help button: a mask of 2 is binary 10 and marks
            // page B alone. PSP_DLGINDIRECT makes the frame take the template from pResource, in
            // memory.
            r.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | ((helpPages >> i) & 1 ? PSP_HASHELP : 0);
            r.pResource = templates[size_t(i)].get();
            r.pfnDlgProc = pageProcedure;
            // The pages and templates are members of the fixture, so these pointers stay valid for
            // the whole call.
            r.lParam = LPARAM(&pages[size_t(i)]);
            r.pfnCallback = pageCallback;
        }
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        // PSH_PROPSHEETPAGE says that the pages are records in ppsp; without it the same union
        // would be read as handles in phpage.
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = u"Sheet";
        h.nPages = 3;
        h.nStartPage = start;
        h.ppsp = records.data();
        return PropertySheetW(&h);
    }

    // The title becomes the dialog's caption, which the sheet uses as the tab's text when the
    // record brings no title of its own.
    static DialogTemplate pageTemplate(std::u16string_view title) {
        DialogTemplate t(WS_CHILD, 200, 120, title);
        t.add(kButton, kChangeCheck, u"Change", BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 12);
        t.add(kButton, kGoToLast, u"Last", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 10, 30, 80, 14);
        return t;
    }

    // What the pages heard, in the order it came, across all pages of a test.
    Lines lines;
    // Read by run(); a test clears it beforehand to open a sheet with no driver present.
    bool driver = true;
    // The aggregate sets the names and leaves the answers at 0, so an untouched page accepts
    // everything.
    Page pages[3] = {{"A"}, {"B"}, {"C"}};
    // Kept in the fixture because the page records hold bare pointers to these bytes.
    std::vector<DialogTemplate> templates = {pageTemplate(u"First"), pageTemplate(u"Second"),
                                             pageTemplate(u"Third")};
};

// The frame's protocol as (page answers, user's actions) -> (notifications per page in
// order, the sheet's answer, the actions refused).
TEST_F(PropertySheets, TheFrameProtocol) {
    struct Row {
        const char* what;
        // Sets the pages' answers before the sheet opens; it gets the whole array, so p[1] is page
        // B. Null leaves all pages accepting.
        std::function<void(Page*)> answers;
        std::vector<KAVUI_ACTION> actions;
        Lines heard;
        INT_PTR result;
        // Actions the driver could not carry out. In the second Apply row these are the click
        // before any change and the second click after the apply, since the button is disabled
        // both times.
        int refused = 0;
        // A bit mask as for run(). In the Help row it is 2, so the first IDHELP click, made on
        // page A, is the one refused.
        DWORD helpPages = 0;
    };
    // In the first row tab(1) sends KILLACTIVE to A, then creates and activates B. OK asks the
    // current page B first, then applies A and B; C was not shown and hears nothing. Rows where A
    // refuses KILLACTIVE end with IDCANCEL, which asks QUERYCANCEL instead and so can still close
    // the sheet.
    const Row rows[] = {
        {"OK applies every created page, in order, then closes",
         nullptr,
         {tab(1), click(IDOK)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B killactive", "A apply 1",
          "B apply 1", "A destroy", "B destroy"},
         1},
        {"a switch refused by KILLACTIVE keeps the page",
         [](Page* p) { p[0].killActive = TRUE; },
         {tab(1), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "A querycancel", "A reset", "A destroy"},
         0},
        {"a page that does not handle KILLACTIVE lets the switch go, whatever DWLP_MSGRESULT holds",
         [](Page* p) { p[0].killActive = kNotHandled; },
         {tab(1), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B querycancel", "A reset",
          "B reset", "A destroy", "B destroy"},
         0},
        {"Apply: every created page, then SETACTIVE again to the current one",
         nullptr,
         {click(kChangeCheck), tab(1), click(ID_APPLY_NOW), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B killactive", "A apply 0",
          "B apply 0", "B setactive", "B querycancel", "A reset", "B reset", "A destroy", "B destroy"},
         0},
        {"Apply is disabled until PSM_CHANGED and again after an apply",
         nullptr,
         {click(ID_APPLY_NOW), click(kChangeCheck), click(ID_APPLY_NOW), click(ID_APPLY_NOW),
          click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "A apply 0", "A setactive", "A querycancel", "A reset",
          "A destroy"},
         0,
         2},
        {"KILLACTIVE refusing Apply sends no PSN_APPLY",
         [](Page* p) { p[0].killActive = TRUE; },
         {click(kChangeCheck), click(ID_APPLY_NOW), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "A querycancel", "A reset", "A destroy"},
         0},
        {"PSNRET_INVALID stops and makes that page current",
         [](Page* p) { p[1].apply = PSNRET_INVALID; },
         {tab(1), tab(2), click(IDOK), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B killactive", "C init",
          "C setactive", "C killactive", "A apply 1", "B apply 1", "B setactive", "B querycancel", "A reset",
          "B reset", "C reset", "A destroy", "B destroy", "C destroy"},
         0},
        {"PSNRET_INVALID_NOCHANGEPAGE stops on the current page",
         [](Page* p) { p[0].apply = PSNRET_INVALID_NOCHANGEPAGE; },
         {tab(1), click(IDOK), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B killactive", "A apply 1",
          "B querycancel", "A reset", "B reset", "A destroy", "B destroy"},
         0},
        {"QUERYCANCEL keeps the sheet open",
         [](Page* p) { p[0].queryCancel = TRUE; },
         {click(IDCANCEL), tab(1), click(IDOK)},
         {"A init", "A setactive", "A querycancel", "A killactive", "B init", "B setactive", "B killactive",
          "A apply 1", "B apply 1", "A destroy", "B destroy"},
         1},
        {"Help goes to the current page, and is there only with PSP_HASHELP",
         nullptr,
         {click(IDHELP), tab(1), click(IDHELP), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "B init", "B setactive", "B help", "B querycancel",
          "A reset", "B reset", "A destroy", "B destroy"},
         0,
         1,
         2},
        {"Enter is OK",
         nullptr,
         {key(VK_RETURN)},
         {"A init", "A setactive", "A killactive", "A apply 1", "A destroy"},
         1},
        {"Escape is Cancel",
         nullptr,
         {key(VK_ESCAPE)},
         {"A init", "A setactive", "A querycancel", "A reset", "A destroy"},
         0},
        {"an empty queue cancels the sheet",
         nullptr,
         {},
         {"A init", "A setactive", "A querycancel", "A reset", "A destroy"},
         0},
        {"PSM_SETCURSEL from a page switches as the tabs do",
         nullptr,
         {click(kGoToLast), click(IDOK)},
         {"A init", "A setactive", "A killactive", "C init", "C setactive", "A moved 1", "C killactive",
          "A apply 1", "C apply 1", "A destroy", "C destroy"},
         1},
        {"PSM_SETCURSEL refused by KILLACTIVE",
         [](Page* p) { p[0].killActive = TRUE; },
         {click(kGoToLast), click(IDCANCEL)},
         {"A init", "A setactive", "A killactive", "A moved 0", "A querycancel", "A reset", "A destroy"},
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the driver's state, so that the refusals counted below belong to this row.
        KavUi_Reset();
        lines.clear();
        // Answers set by an earlier row would otherwise carry over, since pages belongs to the
        // fixture and not to the row.
        for (Page& p : pages)
            p.killActive = p.apply = p.queryCancel = 0;
        if (r.answers)
            r.answers(pages);
        EXPECT_EQ(run(0, r.actions, 0, r.helpPages), r.result);
        EXPECT_EQ(lines, r.heard);
        EXPECT_EQ(KavUi_RefusedActions(), r.refused);
        // The frame, its controls and the pages must all be gone once the call has returned.
        EXPECT_EQ(KavUi_LiveWindows(), 0);
    }
}

// Starts on page C and goes to page A, so that the order of creation differs from the order of the
// pages. Page B stays unshown.
TEST_F(PropertySheets, PagesAreChildDialogsOfTheFrameMadeWhenFirstShown) {
    std::vector<HWND> frames;
    std::vector<std::u16string> tabs;
    HWND apply = nullptr;
    // Runs once for each page created, here for C and then for A. The handles are only noted here;
    // the frame is gone by the time the test compares them.
    onInit = [&](HWND page, const PROPSHEETPAGEW* record) {
        HWND frame = GetParent(page);
        frames.push_back(frame);
        // The frame's own copy of the record, with the caller's lParam.
        EXPECT_EQ(record->dwSize, sizeof(PROPSHEETPAGEW));
        EXPECT_EQ(record->pfnDlgProc, pageProcedure);
        // The frame is a top-level window and the page a child of it, although both are dialogs.
        EXPECT_EQ(GetWindowLongPtrW(frame, GWL_STYLE) & WS_CHILD, 0);
        EXPECT_NE(GetWindowLongPtrW(page, GWL_STYLE) & WS_CHILD, 0);
        char16_t text[64];
        GetWindowTextW(frame, text, 64);
        // PSH_PROPTITLE puts "Properties for " before the header's caption "Sheet".
        EXPECT_EQ(std::u16string(text), u"Properties for Sheet");
        HWND strip = PropSheet_GetTabControl(frame);
        EXPECT_EQ(strip, GetDlgItem(frame, KAVUI_SHEET_TABS));
        // Each page's creation reads the strip anew; without this the second run would append the
        // three titles again.
        tabs.clear();
        // The strip holds a tab for each page from the start, including those whose dialog does
        // not exist yet.
        for (int i = 0; i < int(SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0)); ++i) {
            TCITEMW item{};
            // The mask asks for the text alone, and cchTextMax is the room in the buffer in
            // characters.
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(strip, TCM_GETITEMW, WPARAM(i), LPARAM(&item));
            tabs.emplace_back(text);
        }
        apply = GetDlgItem(frame, ID_APPLY_NOW);
    };
    EXPECT_EQ(run(PSH_PROPTITLE | PSH_NOAPPLYNOW, {tab(0), click(IDOK)}, 2), 1);
    // PSN_APPLY follows the order of the pages, A before C, while the dialogs are destroyed in the
    // order they were created, C before A.
    EXPECT_EQ(lines, (Lines{"C init", "C setactive", "C killactive", "A init", "A setactive", "A killactive",
                            "A apply 1", "C apply 1", "C destroy", "A destroy"}));
    // Shows that onInit ran for both pages, without which the null apply handle below would prove
    // nothing. It is an ASSERT because the next line indexes the vector.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(tabs, (std::vector<std::u16string>{u"First", u"Second", u"Third"}));
    EXPECT_EQ(apply, nullptr); // PSH_NOAPPLYNOW
    // PSPCB_CREATE for each page made, PSPCB_RELEASE for every page at the end.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(released, 3);
}

// Each click counts, also the second one on page A, which clears the box again.
TEST_F(PropertySheets, ChangedCallsAreRecordedPerPage) {
    EXPECT_EQ(
        run(0, {click(kChangeCheck), click(kChangeCheck), tab(1), click(kChangeCheck), click(IDCANCEL)}), 0);
    // The counts are read after run() has returned, so they outlast the sheet's windows.
    EXPECT_EQ(KavUi_SheetChangedCalls(nullptr, 0), 2);
    EXPECT_EQ(KavUi_SheetChangedCalls(nullptr, 1), 1);
    // Page C was not shown and still has a count, 0; an index past the three pages gives -1
    // instead.
    EXPECT_EQ(KavUi_SheetChangedCalls(nullptr, 2), 0);
    EXPECT_EQ(KavUi_SheetChangedCalls(nullptr, 3), -1);
}

// Both pages share one template, so a difference between their tabs can come only from the
// record's PSP_USETITLE.
TEST_F(PropertySheets, TitlesFromThePageRecordAndTheStartPageByTitle) {
    std::vector<PROPSHEETPAGEW> records(2);
    const DialogTemplate t = pageTemplate(u"From the template");
    for (PROPSHEETPAGEW& r : records) {
        r.dwSize = sizeof r;
        r.dwFlags = PSP_DLGINDIRECT;
        r.pResource = t.get();
        r.pfnDlgProc = pageProcedure;
        // The difference of the addresses is the record's index, which picks the Page of the same
        // position.
        r.lParam = LPARAM(&pages[&r - records.data()]);
    }
    records[1].dwFlags |= PSP_USETITLE;
    records[1].pszTitle = u"Given";
    std::vector<std::u16string> titles;
    // Only the start page gets created here, so this runs once and the titles need no clearing.
    onInit = [&](HWND page, const PROPSHEETPAGEW*) {
        HWND strip = PropSheet_GetTabControl(GetParent(page));
        for (int i = 0; i < 2; ++i) {
            char16_t text[64];
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(strip, TCM_GETITEMW, WPARAM(i), LPARAM(&item));
            titles.emplace_back(text);
        }
    };
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    // PSH_USEPSTARTPAGE selects pStartPage, a title, in the union it shares with the index
    // nStartPage.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_USEPSTARTPAGE;
    h.nPages = 2;
    // Matches the title given to the second record, so page B opens first and page A is not
    // created at all.
    h.pStartPage = u"Given";
    h.ppsp = records.data();
    KavUi_SetDriverPresent(TRUE);
    // No action was queued, so the sheet is cancelled at once and answers 0.
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_EQ(lines, (Lines{"B init", "B setactive", "B querycancel", "B reset", "B destroy"}));
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"From the template", u"Given"}));
}

TEST_F(PropertySheets, WithoutTheDriverTheSheetEndsAsCancelAndIsLogged) {
    // The log is compared as a whole below, so lines written before this test must go.
    std::remove((root() + "/dialogs.log").c_str());
    driver = false;
    EXPECT_EQ(run(PSH_PROPTITLE, {}), 0);
    // The sheet ends before a page dialog is made, yet its three page records are released as
    // after a normal run.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(created, 0);
    EXPECT_EQ(released, 3);
    // The line holds the full title, "Properties for " included, then a tab and the sheet's
    // answer.
    EXPECT_EQ(readHostFile(root() + "/dialogs.log"), "sheet Properties for Sheet\t0\n");
}

TEST_F(PropertySheets, ABadHeaderOrAMissingTemplateFailsWithALastError) {
    // A page that would open; the three records below are copies of it with one part spoiled each.
    PROPSHEETPAGEW good{};
    good.dwSize = sizeof good;
    good.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
    good.pResource = templates[0].get();
    good.pfnDlgProc = pageProcedure;
    good.lParam = LPARAM(&pages[0]);
    good.pfnCallback = pageCallback;
    PROPSHEETPAGEW missing = good;
    // Without PSP_DLGINDIRECT the union is read as pszTemplate, a resource name, in place of the
    // template in memory.
    missing.dwFlags = PSP_USECALLBACK;
    missing.pszTemplate = MAKEINTRESOURCEW(4711);
    PROPSHEETPAGEW noProcedure = good;
    noProcedure.pfnDlgProc = nullptr;
    PROPSHEETPAGEW refused = good;
    refused.pfnCallback = refusingCallback;
    struct Row {
        const char* what;
        // Applied to a header that is valid with its single good page, so the row's change is the
        // one cause of the error.
        std::function<void(PROPSHEETHEADERW&)> change;
        DWORD error;
    };
    // The start page is an index from 0: with one page, 1 is already out of range.
    const Row rows[] = {
        {"a short header", [](PROPSHEETHEADERW& h) { h.dwSize = 8; }, ERROR_INVALID_PARAMETER},
        {"no pages", [](PROPSHEETHEADERW& h) { h.nPages = 0; }, ERROR_INVALID_PARAMETER},
        {"a start page past the pages", [](PROPSHEETHEADERW& h) { h.nStartPage = 1; },
         ERROR_INVALID_PARAMETER},
        {"a template the module lacks (the test program has no resources)",
         [&](PROPSHEETHEADERW& h) { h.ppsp = &missing; }, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"a page without procedure", [&](PROPSHEETHEADERW& h) { h.ppsp = &noProcedure; },
         ERROR_INVALID_PARAMETER},
        {"a wizard", [](PROPSHEETHEADERW& h) { h.dwFlags |= PSH_WIZARD; }, ERROR_NOT_SUPPORTED},
        {"a start page whose callback refuses it", [&](PROPSHEETHEADERW& h) { h.ppsp = &refused; },
         ERROR_CANCELLED},
    };
    KavUi_SetDriverPresent(TRUE);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The counter is compared per row, while SetUp() clears it only once per test.
        released = 0;
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE;
        h.nPages = 1;
        h.ppsp = &good;
        r.change(h);
        // Cleared so that a code left by the row before cannot pass for this one's.
        SetLastError(0);
        // -1 is failure, which sets it apart from 0, a cancelled sheet.
        EXPECT_EQ(PropertySheetW(&h), -1);
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_TRUE(lines.empty());
        // A header with a wrong size or no pages is rejected before its pages are taken over, so
        // nothing is released. In the other rows the one page is released, although the sheet did
        // not open.
        EXPECT_EQ(released, h.dwSize == sizeof h && h.nPages ? 1 : 0); // the sheet's pages are gone
        EXPECT_EQ(KavUi_LiveWindows(), 0);
    }
    SetLastError(0);
    EXPECT_EQ(PropertySheetW(nullptr), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Follows a page handle through its owners: the caller's until a sheet gets it, then the sheet's,
// which releases it when it closes.
TEST_F(PropertySheets, PageHandlesAreTheSheetsOnceGiven) {
    PROPSHEETPAGEW r{};
    r.dwSize = sizeof r;
    r.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
    r.pResource = templates[0].get();
    r.pfnDlgProc = pageProcedure;
    r.lParam = LPARAM(&pages[0]);
    r.pfnCallback = pageCallback;
    PROPSHEETPAGEW small = r;
    // Too small for a page record, so no handle is made and, as the count below shows, no release
    // is called.
    small.dwSize = 12;
    EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // Made and destroyed without a sheet: PSPCB_RELEASE once, then an unknown handle.
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&r);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(DestroyPropertySheetPage(page));
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(DestroyPropertySheetPage(page));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // Given to a sheet: the sheet destroys it, and a page may not destroy its own handle.
    HPROPSHEETPAGE handles[1] = {CreatePropertySheetPageW(&r)};
    // While the sheet is open its page is in use: the call is refused with ERROR_BUSY and the
    // handle stays the sheet's.
    onInit = [&](HWND, const PROPSHEETPAGEW*) {
        EXPECT_FALSE(DestroyPropertySheetPage(handles[0]));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BUSY));
    };
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    // With PSH_PROPSHEETPAGE absent from dwFlags, the pages are taken as handles from phpage.
    h.nPages = 1;
    h.phpage = handles;
    const KAVUI_ACTION ok = click(IDOK);
    KavUi_PushAction(&ok);
    EXPECT_EQ(PropertySheetW(&h), 1);
    // One release from the page destroyed by hand above and one from the sheet; the refused call
    // in onInit added none.
    EXPECT_EQ(released, 2);
    // The sheet has already destroyed the handle, so the caller must not expect to free it again.
    EXPECT_FALSE(DestroyPropertySheetPage(handles[0]));
}

TEST_F(PropertySheets, PageTemplatesComeFromTheirModule) {
    const std::vector<uint8_t>& page = templates[0].bytes();
    const std::string bytes(page.begin(), page.end());
    // Template 2 ends inside its second item.
    writeHostFile(host(u"C:\\Windows\\pages.vrz"),
                  resourceContainer({{5, 1, bytes}, {5, 2, bytes.substr(0, 90)}}));
    // Loaded as data, the file serves its resources and no code of it runs.
    HMODULE module = LoadLibraryExW(u"C:\\Windows\\pages.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    // The three ids stand for a whole template, a truncated one and one the module does not hold.
    struct Row {
        WORD id;
        INT_PTR result;
        DWORD error;
        Lines heard;
    };
    const Row rows[] = {
        {1, 1, 0, {"A init", "A setactive", "A killactive", "A apply 1", "A destroy"}},
        {2, -1, ERROR_INVALID_DATA, {}},
        {9, -1, ERROR_RESOURCE_NAME_NOT_FOUND, {}},
    };
    KavUi_SetDriverPresent(TRUE);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        lines.clear();
        PROPSHEETPAGEW record{};
        record.dwSize = sizeof record;
        // The template name is looked up in this module; dwFlags stays 0, so there is neither a
        // template in memory nor a callback.
        record.hInstance = module;
        record.pszTemplate = MAKEINTRESOURCEW(r.id);
        record.pfnDlgProc = pageProcedure;
        record.lParam = LPARAM(&pages[0]);
        PROPSHEETHEADERW h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE;
        h.nPages = 1;
        h.ppsp = &record;
        const KAVUI_ACTION ok = click(IDOK);
        // The action is queued only for the sheet that opens. For a failing one nothing would take
        // it, and it would wait in the queue for a later sheet.
        if (r.result == 1)
            KavUi_PushAction(&ok);
        SetLastError(0);
        EXPECT_EQ(PropertySheetW(&h), r.result);
        // The last error is compared only for failures; a successful call makes no promise about
        // it.
        if (r.error) {
            EXPECT_EQ(GetLastError(), r.error);
        }
        EXPECT_EQ(lines, r.heard);
    }
    FreeLibrary(module);
}

} // namespace
