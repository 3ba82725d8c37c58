// Property sheets: page handles with their record copies, and the modal sheet: a
// dialog-class frame with a tab strip, OK, Cancel, Apply and Help, whose pages are
// child dialogs made when first shown. The frame talks to its pages with PSHNOTIFY
// notifications; the rules are in docs/window-system.md.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "ui/log_fields.h"
#include "ui/window_system.h"

// A page handle: the copy of the caller's record, dwSize bytes.
struct PSP {
    // The caller's record is copied byte for byte, dwSize of them, so members past PROPSHEETPAGEW
    // survive too. Pointers inside it are copied as pointers: the title, template and other data
    // they name stay the caller's and must last as long as the page uses them.
    std::vector<uint8_t> bytes;
    // Set when PropertySheetW takes the page. From then on DestroyPropertySheetPage refuses it and
    // no second sheet can take it.
    bool inSheet = false;
    PROPSHEETPAGEW* record() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

namespace kavui {
namespace {

// The handles that exist now. The exported functions look a handle up here before they dereference
// it, so a stale or foreign pointer is refused without being read. The set is never freed, which
// keeps it usable during static destruction.
std::set<PSP*>& live_pages() {
    static auto* s = new std::set<PSP*>;
    return *s;
}

// ---- templates ----

struct Bytes {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    // Once false it stays false, so a caller can make a run of reads and test it once at the end.
    bool ok = true;
    uint16_t u16() {
        if (at + 2 > size) {
            ok = false;
            return 0;
        }
        // Low byte first: the bytes 34 12 give 0x1234.
        const uint16_t v = uint16_t(p[at] | p[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t u32() {
        // The low word is read in its own statement because the order of two reads inside one
        // expression would not be fixed.
        const uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    // Steps over a menu, class or title field, which has one of two forms: 0xFFFF followed by a
    // number, or characters up to a zero. A lone zero is the empty string. A number adds nothing
    // to text.
    void name(std::u16string* text = nullptr) {
        uint16_t c = u16();
        if (c == 0xFFFF) {
            u16();
            return;
        }
        while (ok && c != 0) {
            if (text)
                text->push_back(char16_t(c));
            // Past the end this returns 0 and clears ok, so an unterminated string ends the loop
            // as well.
            c = u16();
        }
    }
};

struct TemplateInfo {
    // Bytes from the template's start to the end of its last item; prepare_page copies exactly
    // this many.
    size_t length = 0;
    std::u16string title;
    // Stays 8 for a template without DS_SETFONT.
    int pointSize = 8;
    // In dialog units, not pixels; prepare_page converts them.
    int cx = 0, cy = 0;
};

// Reads a classic template as far as its end; false when it ends early.
bool read_template(const uint8_t* p, size_t size, TemplateInfo& t) {
    Bytes r{p, size};
    const uint32_t style = r.u32();
    r.u32();
    const uint16_t count = r.u16();
    r.u16();
    r.u16();
    // The position was skipped just above. The sizes are signed 16-bit values, so 0xFFFF becomes
    // -1, which prepare_page then treats as 0.
    t.cx = short(r.u16());
    t.cy = short(r.u16());
    r.name();
    r.name();
    r.name(&t.title);
    // The size and face name are there only with this style. Reading them without it would put
    // every item that follows at the wrong offset.
    if (style & DS_SETFONT) {
        t.pointSize = r.u16();
        r.name();
    }
    for (uint16_t i = 0; r.ok && i < count; ++i) {
        // Each item starts at a multiple of four from the template's start: offset 45 moves to 48,
        // and 48 stays.
        r.at = (r.at + 3) & ~size_t(3);
        // The fixed part of a classic item: style and extended style (8 bytes), position and size
        // (8) and the id (2).
        r.at += 18;
        r.name();
        r.name();
        const uint16_t extra = r.u16();
        r.at += extra;
        // The skips above move the offset without a check, and the creation data of the last item
        // is not followed by a read that would notice, so the end is tested here.
        if (r.at > size)
            r.ok = false;
    }
    t.length = r.at;
    return r.ok;
}

// Rounds to the nearest whole number for values that are not negative: 7 * 6 / 4 is 10.5 and gives
// (42 + 2) / 4 = 11.
int mul_div(int a, int b, int c) {
    return (a * b + c / 2) / c;
}

// ---- the sheet ----

struct SheetPage {
    PSP* handle = nullptr;
    std::u16string title;
    std::vector<uint8_t> dialog; // the template as a child dialog
    int width = 0, height = 0;   // pixels
    // Null until the page is first shown; apply and cancel skip pages that have none.
    HWND hwnd = nullptr;
    // Counts each PSM_CHANGED from the page. Neither PSM_UNCHANGED nor Apply lowers it, unlike the
    // changed flag.
    int changedCalls = 0;
    bool changed = false;
};

struct Sheet {
    DWORD flags = 0;
    std::vector<SheetPage> pages;
    int start = 0;
    // -1 until show_page has succeeded once, so users of it test for a negative value first.
    int current = -1;
    int creating = -1; // the page whose dialog is being made
    HWND frame = nullptr, tabs = nullptr;
    // Where pages are placed, in the frame's client coordinates. build_frame sets it, so it must
    // run before the first create_page.
    RECT display{};
    DWORD error = 0; // why the sheet ended with -1
};

// Finds the sheet from its frame window. The Sheet itself is a local of PropertySheetW; its entry
// exists from the frame's WM_INITDIALOG to its WM_DESTROY.
std::map<HWND, Sheet*>& running() {
    static auto* m = new std::map<HWND, Sheet*>;
    return *m;
}

// The PSM_CHANGED calls of each page of the sheet that ended last.
std::vector<int>& last_changed() {
    static auto* v = new std::vector<int>;
    return *v;
}
// Tells "no sheet has ended yet" from a last sheet whose counts are stored.
bool have_last = false;

Sheet* sheet_of(HWND frame) {
    auto it = running().find(frame);
    return it == running().end() ? nullptr : it->second;
}

// A dialog procedure returns only whether it handled the message. The value the sender of a PSM_
// message or notification gets goes through DWLP_MSGRESULT, with TRUE returned to make it count.
INT_PTR answer(HWND h, LONG_PTR value) {
    SetWindowLongPtrW(h, DWLP_MSGRESULT, value);
    return TRUE;
}

// A notification to a page: its DWLP_MSGRESULT when its procedure answered TRUE, else 0.
LRESULT notify(Sheet& s, HWND page, UINT code, LPARAM lParam) {
    // A page that was never made or is already destroyed counts as answering 0, which for
    // PSN_KILLACTIVE, PSN_QUERYCANCEL and PSN_APPLY means no objection.
    if (!page || !IsWindow(page))
        return 0;
    PSHNOTIFY n{{s.frame, 0, code}, lParam};
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

int page_index(Sheet& s, HWND page) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].hwnd && s.pages[i].hwnd == page)
            return int(i);
    // A page still in its WM_INITDIALOG has no handle of ours yet.
    if (s.creating >= 0 && page && GetParent(page) == s.frame && !s.pages[size_t(s.creating)].hwnd) {
        // Storing the handle now lets a PSM_CHANGED sent from WM_INITDIALOG find its page.
        // create_page stores it again on success and clears it when the dialog could not be made.
        s.pages[size_t(s.creating)].hwnd = page;
        return s.creating;
    }
    return -1;
}

void update_apply(Sheet& s) {
    // There is no such button when the sheet has PSH_NOAPPLYNOW.
    HWND apply = GetDlgItem(s.frame, ID_APPLY_NOW);
    if (!apply)
        return;
    const bool any =
        std::any_of(s.pages.begin(), s.pages.end(), [](const SheetPage& p) { return p.changed; });
    EnableWindow(apply, any);
}

bool create_page(Sheet& s, int i) {
    SheetPage& p = s.pages[size_t(i)];
    PROPSHEETPAGEW* rec = p.handle->record();
    // The page's callback may refuse creation by returning 0. The last error is set for that case
    // because frame_proc passes it on as the reason when the start page fails.
    if ((rec->dwFlags & PSP_USECALLBACK) && rec->pfnCallback &&
        !rec->pfnCallback(nullptr, PSPCB_CREATE, rec)) {
        SetLastError(ERROR_CANCELLED);
        return false;
    }
    s.creating = i;
    // The page receives the sheet's copy of its record as the lParam of WM_INITDIALOG, not the
    // caller's original. creating is set only around this call, so page_index can recognise the
    // new window.
    HWND h = CreateDialogIndirectParamW(rec->hInstance, reinterpret_cast<const DLGTEMPLATE*>(p.dialog.data()),
                                        s.frame, rec->pfnDlgProc, reinterpret_cast<LPARAM>(rec));
    s.creating = -1;
    if (!h) {
        p.hwnd = nullptr;
        return false;
    }
    p.hwnd = h;
    // Replaces the position and size from the template with the pixel values that build_frame made
    // room for.
    MoveWindow(h, s.display.left, s.display.top, p.width, p.height, FALSE);
    return true;
}

// Makes page i current: made when first shown, the old page hidden, then PSN_SETACTIVE.
bool show_page(Sheet& s, int i) {
    SheetPage& p = s.pages[size_t(i)];
    // The new page is made before anything else changes, so a failure leaves the old page visible
    // and current as it was.
    if (!p.hwnd && !create_page(s, i))
        return false;
    if (s.current >= 0 && s.current != i && s.pages[size_t(s.current)].hwnd)
        ShowWindow(s.pages[size_t(s.current)].hwnd, SW_HIDE);
    s.current = i;
    // Keeps the tab strip in step when the change came from PSM_SETCURSEL or from a page that
    // refused PSN_APPLY, not from a click on a tab.
    SendMessageW(s.tabs, TCM_SETCURSEL, WPARAM(i), 0);
    ShowWindow(p.hwnd, SW_SHOW);
    // The Help button belongs to the page shown: it appears only when that page's record has
    // PSP_HASHELP.
    if (HWND help = GetDlgItem(s.frame, IDHELP))
        ShowWindow(help, (p.handle->record()->dwFlags & PSP_HASHELP) ? SW_SHOW : SW_HIDE);
    notify(s, p.hwnd, PSN_SETACTIVE, 0);
    return true;
}

// PSN_KILLACTIVE to the current page: true when it keeps the sheet on itself.
bool page_keeps(Sheet& s) {
    return s.current >= 0 && notify(s, s.pages[size_t(s.current)].hwnd, PSN_KILLACTIVE, 0) != 0;
}

// Apply and OK: true when every created page took the settings.
bool apply(Sheet& s, bool ok) {
    // The current page validates first through PSN_KILLACTIVE; if it objects, no page gets
    // PSN_APPLY.
    if (page_keeps(s))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        // A page never shown has no dialog, so there are no settings to take from it.
        if (!s.pages[i].hwnd)
            continue;
        const LRESULT r = notify(s, s.pages[i].hwnd, PSN_APPLY, ok ? TRUE : FALSE);
        if (r == PSNRET_INVALID) {
            // The refusing page is brought to the front so the user can correct it. Pages before
            // it have already applied, but all changed flags stay set, since they are cleared only
            // after the whole loop.
            if (int(i) != s.current)
                show_page(s, int(i));
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE)
            return false;
    }
    for (SheetPage& p : s.pages)
        p.changed = false;
    update_apply(s);
    // Apply leaves the sheet open, so the current page, told PSN_KILLACTIVE at the start, is made
    // active again. After OK the frame closes and needs no such notice.
    if (!ok && s.current >= 0)
        notify(s, s.pages[size_t(s.current)].hwnd, PSN_SETACTIVE, 0);
    return true;
}

void cancel(Sheet& s) {
    // Only the current page can stop a cancel, by a nonzero answer; after that every created page
    // gets PSN_RESET and has no say.
    if (s.current >= 0 && notify(s, s.pages[size_t(s.current)].hwnd, PSN_QUERYCANCEL, 0) != 0)
        return;
    for (SheetPage& p : s.pages)
        if (p.hwnd)
            notify(s, p.hwnd, PSN_RESET, 0);
    EndDialog(s.frame, 0);
}

HWND make_control(HWND frame, LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id) {
    // For a child window the menu argument carries the control's id, which GetDlgItem and
    // WM_COMMAND use later.
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

// The frame's controls and size: the tab strip around the largest page, the buttons
// in a row below it at the right.
void build_frame(Sheet& s) {
    constexpr int kMargin = 7, kTabHeader = 21, kButtonW = 75, kButtonH = 23, kGap = 6;
    int pw = 0, ph = 0;
    for (const SheetPage& p : s.pages) {
        pw = std::max(pw, p.width);
        ph = std::max(ph, p.height);
    }
    // Four pixels of border on each side and the header row are added to the largest page: pages
    // of at most 200 by 100 give a strip of 208 by 129.
    const int tabsW = pw + 8, tabsH = ph + kTabHeader + 8;
    s.tabs = make_control(s.frame, u"SysTabControl32", u"", WS_TABSTOP, kMargin, kMargin, tabsW, tabsH,
                          KAVUI_SHEET_TABS);
    for (SheetPage& p : s.pages) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = p.title.data();
        // The tab gets the page's index in the vector. show_page and TCN_SELCHANGE rely on tab and
        // page numbers being the same.
        SendMessageW(s.tabs, TCM_INSERTITEMW, WPARAM(&p - s.pages.data()), reinterpret_cast<LPARAM>(&item));
    }
    // For that 200 by 100 page the area runs from (11, 32) to (211, 132).
    s.display = {kMargin + 4, kMargin + kTabHeader + 4, kMargin + 4 + pw, kMargin + kTabHeader + 4 + ph};
    struct Button {
        int id;
        LPCWSTR text;
        DWORD style;
    };
    std::vector<Button> buttons = {{IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP},
                                   {IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP}};
    // Apply starts disabled; update_apply enables it once a page reports a change.
    if (!(s.flags & PSH_NOAPPLYNOW))
        buttons.push_back({ID_APPLY_NOW, u"&Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED});
    buttons.push_back({IDHELP, u"Help", BS_PUSHBUTTON | WS_TABSTOP});
    const int n = int(buttons.size());
    // Four buttons take 4 * 75 + 3 * 6 = 318 pixels. With a strip of 208 the row is the wider
    // part, so the client width is 318 + 14 = 332 and the first button starts at x = 7.
    const int row = n * kButtonW + (n - 1) * kGap;
    const int clientW = std::max(tabsW, row) + 2 * kMargin;
    const int y = kMargin + tabsH + kMargin;
    int x = clientW - kMargin - row;
    for (const Button& b : buttons) {
        HWND h = make_control(s.frame, u"Button", b.text, b.style, x, y, kButtonW, kButtonH, b.id);
        // Hidden, but its place in the row is kept, so the other buttons do not move when
        // show_page reveals it.
        if (b.id == IDHELP)
            ShowWindow(h, SW_HIDE);
        x += kButtonW + kGap;
    }
    const int clientH = y + kButtonH + kMargin;
    RECT outer, inner;
    GetWindowRect(s.frame, &outer);
    GetClientRect(s.frame, &inner);
    // Adds the caption and borders: the window's width less the client's. A client rectangle
    // starts at 0, so its right edge is its width.
    const int w = clientW + int(outer.right - outer.left - inner.right);
    const int h = clientH + int(outer.bottom - outer.top - inner.bottom);
    // Centred on the screen; a frame larger than the screen starts at 0 so that its caption stays
    // reachable.
    MoveWindow(s.frame, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - w) / 2),
               std::max(0, (GetSystemMetrics(SM_CYSCREEN) - h) / 2), w, h, FALSE);
}

INT_PTR CALLBACK frame_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lp);
        s->frame = h;
        // Registered before the controls and the first page are made: that page may send PSM_
        // messages from its own WM_INITDIALOG, and they are answered only if sheet_of finds the
        // frame.
        running()[h] = s;
        build_frame(*s);
        if (!show_page(*s, s->start)) {
            // Kept in the sheet because closing the frame may change the last error before
            // PropertySheetW can read it.
            s->error = GetLastError() ? GetLastError() : DWORD(ERROR_INVALID_DATA);
            EndDialog(h, -1);
        }
        return FALSE;
    }
    Sheet* s = sheet_of(h);
    // Messages before WM_INITDIALOG or after WM_DESTROY have no sheet and get default handling.
    if (!s)
        return FALSE;
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wp) != BN_CLICKED)
                return FALSE;
            switch (LOWORD(wp)) {
                case IDOK:
                    // When a page refuses, the frame simply stays open.
                    if (apply(*s, true))
                        EndDialog(h, 1);
                    return TRUE;
                case IDCANCEL:
                    cancel(*s);
                    return TRUE;
                case ID_APPLY_NOW:
                    apply(*s, false);
                    return TRUE;
                case IDHELP:
                    if (s->current >= 0)
                        notify(*s, s->pages[size_t(s->current)].hwnd, PSN_HELP, 0);
                    return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMHDR*>(lp);
            if (!n || n->hwndFrom != s->tabs)
                return FALSE;
            // TRUE stops the strip from changing tabs. The current page is asked here, which is
            // why the TCN_SELCHANGE case goes to show_page without asking again.
            if (n->code == TCN_SELCHANGING)
                return answer(h, page_keeps(*s) ? TRUE : FALSE);
            if (n->code == TCN_SELCHANGE) {
                const int i = int(SendMessageW(s->tabs, TCM_GETCURSEL, 0, 0));
                if (i >= 0 && i < int(s->pages.size()) && !show_page(*s, i))
                    SendMessageW(s->tabs, TCM_SETCURSEL, WPARAM(s->current), 0); // not made: stay
                return answer(h, 0);
            }
            return FALSE;
        }
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            const int i = page_index(*s, reinterpret_cast<HWND>(wp));
            if (i < 0)
                return answer(h, FALSE);
            SheetPage& p = s->pages[size_t(i)];
            if (msg == PSM_CHANGED)
                ++p.changedCalls;
            // PSM_UNCHANGED clears the flag, and Apply goes grey again unless another page is
            // still changed.
            p.changed = msg == PSM_CHANGED;
            update_apply(*s);
            return answer(h, TRUE);
        }
        case PSM_SETCURSEL: {
            int i = int(wp);
            // A page handle in lParam takes precedence over the index in wParam; a handle that is
            // not in this sheet leaves i at -1 and answers FALSE.
            if (lp) {
                i = -1;
                for (size_t k = 0; k < s->pages.size(); ++k)
                    if (reinterpret_cast<LPARAM>(s->pages[k].handle) == lp)
                        i = int(k);
            }
            if (i < 0 || i >= int(s->pages.size()))
                return answer(h, FALSE);
            // Selecting the current page succeeds without sending it PSN_KILLACTIVE or
            // PSN_SETACTIVE.
            if (i == s->current)
                return answer(h, TRUE);
            if (page_keeps(*s))
                return answer(h, FALSE);
            return answer(h, show_page(*s, i) ? TRUE : FALSE);
        }
        case PSM_GETCURRENTPAGEHWND:
            return answer(h, s->current >= 0 ? reinterpret_cast<LONG_PTR>(s->pages[size_t(s->current)].hwnd)
                                             : 0);
        case PSM_GETTABCONTROL:
            return answer(h, reinterpret_cast<LONG_PTR>(s->tabs));
        case WM_DESTROY:
            // The counts are copied out because the Sheet ends with PropertySheetW, while
            // KavUi_SheetChangedCalls can still ask for them afterwards.
            last_changed().clear();
            for (const SheetPage& p : s->pages)
                last_changed().push_back(p.changedCalls);
            have_last = true;
            running().erase(h);
            return FALSE;
    }
    return FALSE;
}

// The frame's own template: a captioned popup without controls; its size is set when
// the pages are known.
std::vector<uint8_t> frame_template(const std::u16string& caption) {
    std::vector<uint8_t> b;
    // Appends one word, low byte first, the order Bytes::u16 reads.
    auto word = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    // Without DS_SETFONT the template has no font fields, so it ends after the title.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    word(uint16_t(style));
    word(uint16_t(style >> 16));
    word(0);
    word(0);
    word(0); // no items
    // Position 0, 0 and a provisional size of 100 by 100 units.
    for (int i = 0; i < 4; ++i)
        word(i < 2 ? 0 : 100);
    word(0); // menu
    word(0); // class
    for (char16_t c : caption)
        word(uint16_t(c));
    word(0);
    return b;
}

// A text argument that may be a string number of the module.
std::u16string text_or_string(HINSTANCE instance, LPCWSTR text) {
    if (!text)
        return {};
    // A pointer value that fits in 16 bits is a string number. A string that cannot be loaded
    // gives an empty text; one longer than 255 characters is cut.
    if (IS_INTRESOURCE(text)) {
        WCHAR buffer[256];
        const int n = LoadStringW(instance, UINT(reinterpret_cast<uintptr_t>(text)), buffer, 256);
        return std::u16string(buffer, size_t(std::max(0, n)));
    }
    return std::u16string(kavplat::wview(text));
}

// The page's template as a child dialog of the frame, its tab title and pixel size;
// false with a last error when the template is missing or damaged.
bool prepare_page(SheetPage& p) {
    const PROPSHEETPAGEW* rec = p.handle->record();
    if (!rec->pfnDlgProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (rec->dwFlags & PSP_DLGINDIRECT) {
        bytes = reinterpret_cast<const uint8_t*>(rec->pResource);
        size = size_t(1) << 20; // an in-memory template is read as far as its fields go
        if (!bytes) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    } else {
        const void* found = nullptr;
        if (!load_template(rec->hInstance, rec->pszTemplate, found, size))
            return false;
        bytes = static_cast<const uint8_t*>(found);
    }
    TemplateInfo t;
    if (!read_template(bytes, size, t)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    // The sheet works on its own copy because the style is edited below and the caller's template
    // or resource must stay as it is.
    p.dialog.assign(bytes, bytes + t.length);
    // A page is a child of the frame, shown by it: no frame, caption or popup style.
    DWORD style;
    // The style is the first four bytes of a classic template; memcpy reads and writes it without
    // needing an aligned DWORD there.
    std::memcpy(&style, p.dialog.data(), 4);
    style &=
        ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_DISABLED | DS_MODALFRAME | 0x00040000L);
    // DS_CONTROL lets the Tab key move between the page's controls and the frame's.
    style |= WS_CHILD | DS_CONTROL;
    std::memcpy(p.dialog.data(), &style, 4);
    // The base unit is estimated from the font size: 8 points give by = 33 / 3 + 2 = 13 and bx =
    // 6. A page of 200 by 100 units is then 300 by 163 pixels.
    const int by = (4 * t.pointSize + 1) / 3 + 2, bx = by / 2;
    p.width = mul_div(std::max(0, t.cx), bx, 4);
    p.height = mul_div(std::max(0, t.cy), by, 8);
    p.title = (rec->dwFlags & PSP_USETITLE) ? text_or_string(rec->hInstance, rec->pszTitle) : t.title;
    return true;
}

void destroy_page(PSP* page) {
    PROPSHEETPAGEW* rec = page->record();
    // The release callback runs while the record is still whole, and also for a page whose dialog
    // was never made.
    if ((rec->dwFlags & PSP_USECALLBACK) && rec->pfnCallback)
        rec->pfnCallback(nullptr, PSPCB_RELEASE, rec);
    live_pages().erase(page);
    delete page;
}

void log_sheet(const std::u16string& caption, INT_PTR result) {
    append_dialog_log("sheet " + log_field(caption) + "\t" + std::to_string(result) + "\n");
}

} // namespace

HWND sheet_page_of(HWND frame) {
    Sheet* s = sheet_of(frame);
    return s && s->current >= 0 ? s->pages[size_t(s->current)].hwnd : nullptr;
}

} // namespace kavui

using kavui::Sheet;
using kavui::SheetPage;

KAVPLAT_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    // A record shorter than the structure is refused, so record() can be read as a full
    // PROPSHEETPAGEW everywhere else.
    if (!page || page->dwSize < sizeof(PROPSHEETPAGEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* made = new PSP;
    const auto* bytes = reinterpret_cast<const uint8_t*>(page);
    made->bytes.assign(bytes, bytes + page->dwSize);
    kavui::live_pages().insert(made);
    return made;
}

KAVPLAT_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (!kavui::live_pages().count(page)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (page->inSheet) { // a running sheet's page goes with the sheet
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    kavui::destroy_page(page);
    return TRUE;
}

KAVPLAT_API INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
    if (!header || header->dwSize < sizeof(PROPSHEETHEADERW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Sheet sheet;
    sheet.flags = header->dwFlags;
    const bool records = header->dwFlags & PSH_PROPSHEETPAGE;
    // The pages: made from the records, or the handles given, which become the sheet's.
    DWORD error = 0;
    if (header->nPages == 0 || (records ? header->ppsp == nullptr : header->phpage == nullptr))
        error = ERROR_INVALID_PARAMETER;
    if (!records && header->phpage)
        for (UINT i = 0; i < header->nPages; ++i) {
            PSP* page = header->phpage[i];
            // A handle listed twice fails here the second time, since the first pass set inSheet;
            // that also keeps it from being destroyed twice. The loop goes on after an error so
            // that the remaining valid handles are still taken and released below.
            if (!kavui::live_pages().count(page) || page->inSheet) {
                error = ERROR_INVALID_HANDLE;
                continue;
            }
            page->inSheet = true;
            sheet.pages.emplace_back().handle = page;
        }
    if (records && header->ppsp) {
        const auto* at = reinterpret_cast<const uint8_t*>(header->ppsp);
        for (UINT i = 0; !error && i < header->nPages; ++i) {
            const auto* rec = reinterpret_cast<LPCPROPSHEETPAGEW>(at);
            PSP* page = CreatePropertySheetPageW(rec);
            if (!page) {
                error = ERROR_INVALID_PARAMETER;
                break;
            }
            page->inSheet = true;
            sheet.pages.emplace_back().handle = page;
            // Steps by the record's own size, which the call above has checked, so an array of
            // larger records is walked correctly.
            at += rec->dwSize;
        }
    }
    // Tested after the pages are taken, so they are released in this case too. It replaces an
    // earlier error.
    if (header->dwFlags & (PSH_WIZARD | PSH_MODELESS))
        error = ERROR_NOT_SUPPORTED;
    for (SheetPage& p : sheet.pages)
        if (!error && !kavui::prepare_page(p))
            error = GetLastError() ? GetLastError() : DWORD(ERROR_INVALID_DATA);
    if (!error) {
        if (header->dwFlags & PSH_USEPSTARTPAGE) {
            // Compared with the titles prepare_page has set, so this must come after it. The first
            // page with that title wins; none leaves -1, which is an error.
            const std::u16string wanted = kavui::text_or_string(header->hInstance, header->pStartPage);
            sheet.start = -1;
            for (size_t i = 0; i < sheet.pages.size(); ++i)
                if (sheet.pages[i].title == wanted) {
                    sheet.start = int(i);
                    break;
                }
        } else
            sheet.start = header->nStartPage < sheet.pages.size() ? int(header->nStartPage) : -1;
        if (sheet.start < 0)
            error = ERROR_INVALID_PARAMETER;
    }
    // Built even after an error because the log line at the end uses it.
    std::u16string caption = kavui::text_or_string(header->hInstance, header->pszCaption);
    if (header->dwFlags & PSH_PROPTITLE)
        caption = u"Properties for " + caption;

    INT_PTR result = -1;
    if (!error && kavui::driver_present()) {
        const std::vector<uint8_t> frame = kavui::frame_template(caption);
        result = kavui::run_modal(header->hInstance, frame.data(), frame.size(), header->hwndParent,
                                  kavui::frame_proc, reinterpret_cast<LPARAM>(&sheet),
                                  {KAVUI_LOOP_SHEET, 0, true});
        // A reason stored by frame_proc takes precedence over the last error.
        if (sheet.error) {
            error = sheet.error;
            result = -1;
        } else if (result == -1)
            error = GetLastError();
    } else if (!error) {
        result = 0; // nobody to use the sheet: as Cancel
        kavui::last_changed().assign(sheet.pages.size(), 0);
        kavui::have_last = true;
    }
    // Every page taken is destroyed here, whether the sheet ran, failed or was never shown. The
    // caller must not use or destroy the handles it passed afterwards.
    for (SheetPage& p : sheet.pages)
        kavui::destroy_page(p.handle);
    kavui::log_sheet(caption, result);
    // Set last, because the release callbacks and the log may have changed the last error.
    if (result == -1)
        SetLastError(error ? error : DWORD(ERROR_INVALID_PARAMETER));
    return result;
}

KAVPLAT_API int WINAPI KavUi_SheetChangedCalls(HWND hSheet, int page) {
    // With a frame the running sheet's counts are read; with null, those of the sheet that ended
    // last. -1 means no such sheet or page.
    if (hSheet) {
        Sheet* s = kavui::sheet_of(hSheet);
        if (!s || page < 0 || page >= int(s->pages.size()))
            return -1;
        return s->pages[size_t(page)].changedCalls;
    }
    const auto& last = kavui::last_changed();
    if (!kavui::have_last || page < 0 || page >= int(last.size()))
        return -1;
    return last[size_t(page)];
}

KAVPLAT_API BOOL WINAPI KavUi_PageRecord(HPROPSHEETPAGE page, PROPSHEETPAGEW* record) {
    if (!record || !kavui::live_pages().count(page))
        return FALSE;
    // Copies only the structure's own size, so extra bytes of a larger record are left out.
    std::memcpy(record, page->record(), sizeof *record);
    return TRUE;
}

KAVPLAT_API int WINAPI KavUi_LivePages(void) {
    return int(kavui::live_pages().size());
}
