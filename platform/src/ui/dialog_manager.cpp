// The dialog manager: dialogs built from classic in-memory templates, the dialog
// class's default processing, modal loops fed by the UI driver, and the driver's
// actions, each done as a user's would: the control's state first, then its
// notifications.
#include <algorithm>
#include <cstring>
#include <span>

#include "internal.h"
#include "ui/tree_view.h"
#include "ui/window_system.h"

namespace kavui {
namespace {

// ---- reading templates ----

struct Reader {
    // at is an offset into bytes and may pass the end, after align4 or a skipped block; the next
    // read finds that and clears ok.
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool ok = true;
    // Reads a little-endian word. Past the end it clears ok, leaves at alone and gives 0, and ok
    // is not set again, so a caller may read a run of fields and test ok once at the end.
    uint16_t u16() {
        if (at + 2 > bytes.size()) {
            ok = false;
            return 0;
        }
        const uint16_t v = uint16_t(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t u32() {
        // The low word is read in its own statement: inside one expression the order of the two
        // u16 calls would be unspecified.
        const uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    // A name field: 0 (none), 0xFFFF and an ordinal, or a NUL-ended text.
    void name(uint16_t& ordinal, std::u16string& text) {
        ordinal = 0;
        text.clear();
        uint16_t c = u16();
        if (c == 0xFFFF) {
            ordinal = u16();
            return;
        }
        // A read past the end gives 0 and clears ok, so a text without its NUL ends the loop as
        // well. ordinal 0 with an empty text means the field held nothing.
        while (ok && c != 0) {
            text.push_back(char16_t(c));
            c = u16();
        }
    }
    // Rounds the offset, counted from the template's first byte, up to a multiple of 4: 18 becomes
    // 20, 20 stays.
    void align4() { at = (at + 3) & ~size_t(3); }
};

// One control as the template gives it, position and size still in dialog units; create_dialog
// turns them into pixels. After a successful read_template className is filled, for a class given
// by ordinal too.
struct ItemSpec {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::u16string className;
    std::u16string text;
    uint16_t textOrdinal = 0;
};

struct DialogSpec {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    // Stands when the template has no DS_SETFONT, so such a dialog gets the base units of 8
    // points, 6 by 13.
    int pointSize = 8;
    std::u16string face;
    std::vector<ItemSpec> items;
};

// Indexed by the class ordinal minus 0x80: 0x82 is entry 2, Static.
const char16_t* const kOrdinalClasses[] = {u"Button",  u"Edit",      u"Static",
                                           u"ListBox", u"ScrollBar", u"ComboBox"};

// False with a last error: ERROR_INVALID_DATA for bytes that end early,
// ERROR_CANNOT_FIND_WND_CLASS for a class ordinal outside 0x0080-0x0085.
bool read_template(std::span<const uint8_t> bytes, DialogSpec& d) {
    Reader r{bytes};
    d.style = r.u32();
    d.exStyle = r.u32();
    const uint16_t count = r.u16();
    d.x = short(r.u16());
    d.y = short(r.u16());
    d.cx = short(r.u16());
    d.cy = short(r.u16());
    // Scratch for the fields that are read only to move past them; each name call overwrites both.
    uint16_t ordinal = 0;
    std::u16string text;
    r.name(ordinal, text); // menu: not kept
    r.name(ordinal, text); // class: every dialog is of the dialog class
    r.name(ordinal, d.title);
    if (d.style & DS_SETFONT) {
        d.pointSize = r.u16();
        r.name(ordinal, d.face);
    }
    // The count comes from the template, so ok is tested too: a count larger than the bytes hold
    // stops at the first item that cannot be read.
    for (uint16_t i = 0; r.ok && i < count; ++i) {
        // Each item starts on a 4-byte boundary, while the names before it end on any even offset.
        r.align4();
        ItemSpec it;
        it.style = r.u32();
        it.exStyle = r.u32();
        it.x = short(r.u16());
        it.y = short(r.u16());
        it.cx = short(r.u16());
        it.cy = short(r.u16());
        it.id = r.u16();
        r.name(ordinal, it.className);
        // An empty class text means the class was given by ordinal. ok is tested first so that
        // bytes ending inside the name are reported as ERROR_INVALID_DATA, not as an unknown
        // class. A field holding neither leaves ordinal 0 and is refused here.
        if (r.ok && it.className.empty()) {
            if (ordinal < 0x80 || ordinal > 0x85) {
                SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
                return false;
            }
            it.className = kOrdinalClasses[ordinal - 0x80];
        }
        r.name(it.textOrdinal, it.text);
        const uint16_t extra = r.u16();
        // The item's creation data is stepped over by its byte count and not kept. The jump can
        // land beyond the end, and on the last item no later read would notice, hence the test
        // that follows.
        r.at += extra;
        if (r.at > bytes.size())
            r.ok = false;
        d.items.push_back(std::move(it));
    }
    if (!r.ok) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// a * b / c rounded to the nearest, halves away from zero, with the product in 64 bits so that it
// can't overflow. 7 units at base 6 over 4: (42 + 2) / 4 = 11; for -7: (-42 - 2) / 4 = -11. c must
// be positive; the callers pass 4 or 8.
int mul_div(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return int(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// The one rule of dialog units: a font of p points gives base units
// y = (4p + 1) / 3 + 2 and x = y / 2 pixels (8 points: 6 by 13); the face is not used.
void base_units(int pointSize, int& x, int& y) {
    // Integer division drops the fraction: 9 points give 37 / 3 + 2 = 14, and x = 7.
    y = (4 * pointSize + 1) / 3 + 2;
    x = y / 2;
}

// The nearest dialog at or above h, h itself included, so a control's handle serves as well as its
// dialog's; null when the chain holds none.
Window* dialog_of(HWND h) {
    for (Window* w = window(h); w; w = window(w->parent))
        if (w->dialog)
            return w;
    return nullptr;
}

bool is_owner_draw_fixed(const Window* c) {
    return (is_class(c, u"ListBox") && (c->style & LBS_OWNERDRAWFIXED)) ||
           (is_class(c, u"ComboBox") && (c->style & CBS_OWNERDRAWFIXED));
}

// Asks the dialog for an item height through WM_MEASUREITEM. An itemId of -1 asks about a combo's
// own field: that answer is not stored, and only a real item's height goes into itemHeight.
void measure(Window* dlg, Window* c, UINT itemId) {
    MEASUREITEMSTRUCT m{};
    m.CtlType = is_class(c, u"ListBox") ? ODT_LISTBOX : ODT_COMBOBOX;
    m.CtlID = UINT(c->id);
    m.itemID = itemId;
    m.itemWidth = UINT(c->rect.right - c->rect.left);
    // Filled with the present height, so a dialog that doesn't handle the message leaves it as it
    // was.
    m.itemHeight = UINT(c->state.itemHeight);
    SendMessageW(dlg->handle, WM_MEASUREITEM, WPARAM(c->id), reinterpret_cast<LPARAM>(&m));
    if (itemId != UINT(-1) && window(c->handle))
        c->state.itemHeight = int(m.itemHeight);
}

void integral_height(Window* list) {
    const int edge = ((list->style & WS_BORDER) ? 1 : 0) + ((list->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
    const int height = int(list->rect.bottom - list->rect.top) - 2 * edge;
    const int line = std::max(1, list->state.itemHeight);
    const int lines = std::max(1, height / line);
    if (height > lines * line)
        list->rect.bottom = list->rect.top + lines * line + 2 * edge;
}

// Tests each control's own style bits, in child order: create_dialog asks while the dialog itself
// is still hidden.
HWND first_tab_stop(Window* dlg) {
    for (HWND c : dlg->children) {
        Window* w = window(c);
        if ((w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
            return c;
    }
    return nullptr;
}

// Builds the dialog in a fixed order: frame, controls, measuring, list heights, WM_INITDIALOG,
// focus, showing. Null means failure, or that the dialog was destroyed before its start was over.
// Both modeless and modal dialogs come through here.
HWND create_dialog(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                   LPARAM param) {
    if (!bytes || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DialogSpec d;
    if (!read_template({static_cast<const uint8_t*>(bytes), size}, d))
        return nullptr;
    int bx = 6, by = 13;
    base_units(d.pointSize, bx, by);
    // WS_VISIBLE is held back until WM_INITDIALOG has run, so the dialog isn't shown half filled.
    const DWORD frameless = d.style & ~DWORD(WS_VISIBLE);
    // 1000 by 1000 is a provisional size, used to learn how much the frame takes; the real size is
    // set below.
    HWND h = CreateWindowExW(d.exStyle, u"#32770", d.title.c_str(), frameless, mul_div(d.x, bx, 4),
                             mul_div(d.y, by, 8), 1000, 1000, parent, nullptr, instance, nullptr);
    if (!h)
        return nullptr;
    Window* dlg = window(h);
    dlg->baseX = bx;
    dlg->baseY = by;
    RECT client;
    GetClientRect(h, &client); // the template gives the client size: add the frame
    // Window size less client size is the frame. If the client came out 994 wide, fw is 6, and a
    // template width of 200 units at base 6 gives 300 + 6 = 306.
    const int fw = int(dlg->rect.right - dlg->rect.left - client.right);
    const int fh = int(dlg->rect.bottom - dlg->rect.top - client.bottom);
    dlg->rect.right = dlg->rect.left + mul_div(d.cx, bx, 4) + fw;
    dlg->rect.bottom = dlg->rect.top + mul_div(d.cy, by, 8) + fh;
    dlg->update = {0, 0, mul_div(d.cx, bx, 4), mul_div(d.cy, by, 8)};
    // From here on dialog_proc hands the dialog's messages to this procedure, so it is in place
    // before the measuring and WM_INITDIALOG.
    dlg->dlgProc = proc;
    if (d.style & DS_SETFONT)
        make_dialog_font(dlg, d.pointSize, d.face);
    for (const ItemSpec& it : d.items) {
        const int x = mul_div(it.x, bx, 4), y = mul_div(it.y, by, 8);
        // WS_CHILD is added whatever the template says, and the item's id travels in the menu
        // argument, as CreateWindowExW takes it for child windows.
        HWND c = CreateWindowExW(it.exStyle, it.className.c_str(), it.text.c_str(), it.style | WS_CHILD, x, y,
                                 mul_div(it.cx, bx, 4), mul_div(it.cy, by, 8), h,
                                 reinterpret_cast<HMENU>(uintptr_t(it.id)), instance, nullptr);
        if (!c) {
            // Kept across DestroyWindow, which may change the last error, so the caller learns why
            // the control failed.
            const DWORD e = GetLastError();
            dlg->dlgProc = nullptr; // the procedure never saw the dialog
            DestroyWindow(h);
            SetLastError(e);
            return nullptr;
        }
        if (dlg->font)
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(dlg->font), FALSE);
    }
    // Owner-drawn fixed lists and combos are measured before the dialog starts.
    for (HWND c : std::vector<HWND>(dlg->children)) {
        // The loop walks a copy because WM_MEASUREITEM runs the dialog's procedure, which may add
        // or destroy controls; a handle that no longer names a window is passed over.
        Window* cw = window(c);
        if (!cw || !is_owner_draw_fixed(cw))
            continue;
        // A combo is measured twice, first its own field and then a line of its list. The first
        // message may destroy it, so it is looked up again before the second.
        if (is_class(cw, u"ComboBox"))
            measure(dlg, cw, UINT(-1));
        if (window(c))
            measure(dlg, cw, 0);
    }
    // A list shows whole lines only, as the standard list sizes itself: its height is
    // cut down to the lines that fit, unless its style keeps the height it was given.
    for (HWND c : dlg->children) {
        Window* cw = window(c);
        if (cw && is_class(cw, u"ListBox") && !(cw->style & LBS_NOINTEGRALHEIGHT))
            integral_height(cw);
    }
    // Chosen before WM_INITDIALOG because it is that message's wParam. The procedure may destroy
    // it or the dialog, so both are checked before the focus is set.
    const HWND first = first_tab_stop(dlg);
    if (SendMessageW(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && window(h) && first &&
        IsWindow(first))
        SetFocus(first);
    // The template's style decides, not the window's, since WS_VISIBLE was taken out at creation.
    if (window(h) && (d.style & WS_VISIBLE))
        ShowWindow(h, SW_SHOW);
    return window(h) ? h : nullptr;
}

// For these messages the dialog procedure's return value is itself the answer. For the rest a
// non-zero return only says the message was handled, and the answer is in msgResult.
bool result_is_return_value(UINT msg) {
    switch (msg) {
        case WM_INITDIALOG:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_QUERYDRAGICON:
            return true;
    }
    // The WM_CTLCOLOR messages have consecutive numbers, and their answer is a brush.
    return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
}

// ---- the driver ----

struct Queued {
    // An action waiting for a modal loop. Its text is owned here, and hasText keeps a null text
    // apart from an empty one.
    KAVUI_ACTION action;
    std::u16string text;
    bool hasText;
};
// State shared by all modal loops, nested ones included. refused counts queued actions that
// KavUi_Do turned down; present makes DialogBoxParamW run dialogs when no answerer is set.
struct Driver {
    std::deque<Queued> queue;
    bool present = false;
    int refused = 0;
    KAVUI_LOOP_HOOK hook = nullptr;
    void* hookContext = nullptr;
};
Driver& driver() {
    static Driver* d = new Driver;
    return *d;
}

// A window counts as enabled only if no window up its parent chain is disabled, so a control in a
// disabled page is out of reach although its own style says otherwise.
bool enabled_chain(const Window* w) {
    for (; w; w = window(w->parent))
        if (w->style & WS_DISABLED)
            return false;
    return true;
}

// Sets the error and gives FALSE in one step; run_modal counts a FALSE from a queued action as
// refused.
BOOL refuse(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A value of 0 or more is an index and the text is then ignored: with 3 items, 2 is found and 3
// gives -1. A negative value looks for the text without regard to case, and the first match wins.
int find_item(const Window* c, const KAVUI_ACTION& a) {
    const auto& items = c->state.items;
    if (a.value >= 0)
        return a.value < int(items.size()) ? a.value : -1;
    if (!a.text)
        return -1;
    const std::u16string key = lower(kavplat::wview(a.text));
    for (size_t i = 0; i < items.size(); ++i)
        if (lower(items[i].text) == key)
            return int(i);
    return -1;
}

// The selection is stored before the parent is told, so a handler that reads it sees the new one.
// The handler may destroy the list; callers check the handle before using it again.
void list_choose(Window* c, int index) {
    c->state.cursel = index;
    InvalidateRect(c->handle, nullptr, TRUE);
    if (c->style & LBS_NOTIFY)
        notify_parent(c, LBN_SELCHANGE);
}

// Plays a whole drop-down: opened, selection changed, accepted or cancelled, closed. An index of
// -1 is the cancel and leaves selection and text alone.
BOOL combo_choose(Window* c, int index) {
    HWND h = c->handle;
    c->state.dropped = true;
    notify_parent(c, CBN_DROPDOWN);
    // Each notification runs the parent's code, which may destroy the combo; h, copied beforehand,
    // is checked before c is used again.
    if (!window(h))
        return TRUE;
    // Compared after CBN_DROPDOWN, whose handler may have moved the selection. Choosing the item
    // already selected still sets the text but sends no CBN_SELCHANGE.
    const bool moved = c->state.cursel != index;
    if (index >= 0) {
        c->state.cursel = index;
        c->text = c->state.items[size_t(index)].text;
        InvalidateRect(h, nullptr, TRUE);
        if (moved)
            notify_parent(c, CBN_SELCHANGE);
    }
    if (!window(h))
        return TRUE;
    c->state.dropped = false;
    notify_parent(c, index >= 0 ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (window(h))
        notify_parent(c, CBN_CLOSEUP);
    return TRUE;
}

// Replaces the whole text, as if the user had selected everything and typed; it doesn't insert at
// the caret.
BOOL type_text(Window* c, std::u16string text) {
    HWND h = c->handle;
    const bool edit = is_class(c, u"Edit");
    if (edit && (c->style & ES_READONLY))
        return refuse(ERROR_ACCESS_DENIED);
    // The low two bits hold the combo's kind; a drop-down list has no field to type into.
    if (!edit && (c->style & 3) == CBS_DROPDOWNLIST)
        return refuse(ERROR_INVALID_PARAMETER);
    SetFocus(h);
    if (!window(h))
        return TRUE;
    // A limit of 0 or less means none. The count is in UTF-16 units: with a limit of 5, "abcdefg"
    // becomes "abcde". The cut comes before the comparison below, so text that is equal once cut
    // changes nothing.
    if (c->state.limit > 0 && int(text.size()) > c->state.limit)
        text.resize(size_t(c->state.limit));
    // Unchanged text sends no notification and leaves the undo text as it was.
    if (text == c->text)
        return TRUE;
    c->state.undo = c->text;
    c->state.canUndo = true;
    c->text = std::move(text);
    c->state.selStart = c->state.selEnd = int(c->text.size());
    InvalidateRect(h, nullptr, TRUE);
    notify_parent(c, edit ? EN_CHANGE : CBN_EDITCHANGE);
    return TRUE;
}

// Enter is the focused push button, else the default push button, else IDOK; Escape is
// IDCANCEL. Both reach the dialog as WM_COMMAND from that button (or from no window).
BOOL dialog_key(Window* dlg, int vk) {
    int id = vk == VK_ESCAPE ? IDCANCEL : IDOK;
    if (vk == VK_RETURN) {
        Window* f = window(GetFocus());
        auto push = [](const Window* b) {
            // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON 1, so this leaves out check boxes, radio
            // buttons and group boxes.
            return is_class(b, u"Button") && ((b->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON);
        };
        if (f && f->parent == dlg->handle && push(f))
            id = f->id;
        else
            for (HWND c : dlg->children)
                if (Window* b = window(c);
                    is_class(b, u"Button") && (b->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                    id = b->id;
                    break;
                }
    }
    HWND button = nullptr;
    // When several controls share the id the last one is taken. When none has it button stays null
    // and the command is still sent, so a dialog without a Cancel button can close on Escape.
    for (HWND c : dlg->children)
        if (window(c)->id == id)
            button = c;
    if (button && !IsWindowEnabled(button))
        return refuse(ERROR_ACCESS_DENIED);
    SendMessageW(dlg->handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return TRUE;
}

// The screen point at the centre of a window.
POINT screen_centre(const Window* c) {
    RECT r{};
    GetWindowRect(c->handle, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// F1 on a control: WM_HELP to it, which its default procedure passes up to the dialog.
BOOL help_request(Window* c) {
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, c->id, c->handle, 0, screen_centre(c)};
    SendMessageW(c->handle, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return TRUE;
}

// Tab on a control moves the focus as the dialog manager does: to the next visible,
// enabled tab stop of its dialog after it, wrapping; the focus change is what makes the
// control it leaves check and commit its input. On a sheet's page with no other tab stop
// the frame's OK takes the focus.
BOOL tab_key(Window* c) {
    Window* dlg = window(c->parent);
    if (!dlg)
        return TRUE;
    const std::vector<HWND> list = dlg->children;
    const auto at = size_t(std::find(list.begin(), list.end(), c->handle) - list.begin());
    // k starts at 1, so the search begins after c and meets c itself last. With 3 children and c
    // at index 2 the order is 0, 1, 2.
    for (size_t k = 1; k <= list.size(); ++k) {
        HWND next = list[(at + k) % list.size()];
        Window* w = window(next);
        // Child dialogs, such as a sheet's page, are skipped: they aren't tab stops themselves.
        if (next != c->handle && w && !w->dialog && (w->style & WS_TABSTOP) && IsWindowVisible(next) &&
            enabled_chain(w)) {
            SetFocus(next);
            return TRUE;
        }
    }
    if (HWND frame = dlg->parent; frame && sheet_page_of(frame) == dlg->handle)
        if (HWND okButton = GetDlgItem(frame, IDOK))
            SetFocus(okButton);
    return TRUE;
}

BOOL list_key(Window* c, int vk) {
    HWND h = c->handle;
    SetFocus(h);
    if (!window(h))
        return TRUE;
    const int n = int(c->state.items.size());
    int target = -1;
    if (c->style & LBS_WANTKEYBOARDINPUT) {
        // An owner that wants keyboard input is asked first. -2 says it has dealt with the key, 0
        // or more names the item to go to, and -1 leaves the key to the default moves below.
        const LRESULT r =
            SendMessageW(c->parent, WM_VKEYTOITEM, MAKEWPARAM(vk, WORD(std::max(0, c->state.cursel))),
                         reinterpret_cast<LPARAM>(h));
        if (!window(h) || r == -2)
            return TRUE;
        if (r >= 0)
            target = int(r);
    }
    if (target < 0) {
        // The lines that fit in the list's height make a page: 93 high at 13 a line is 7. Both
        // sides are kept at 1 or more, so Page Up and Page Down move and nothing is divided by
        // zero.
        const int lines = std::max(1, int(c->rect.bottom - c->rect.top) / std::max(1, c->state.itemHeight));
        // With no selection cur is -1: Down goes to 0, and Up to -2, which the clamp brings to 0.
        const int cur = c->state.cursel;
        switch (vk) {
            case VK_UP:
                target = cur - 1;
                break;
            case VK_DOWN:
                target = cur + 1;
                break;
            case VK_HOME:
                target = 0;
                break;
            case VK_END:
                target = n - 1;
                break;
            case VK_PRIOR:
                target = cur - lines;
                break;
            case VK_NEXT:
                target = cur + lines;
                break;
            default:
                return TRUE;
        }
    }
    // An empty list has to leave here, as std::clamp needs its lower bound, 0, not to exceed n -
    // 1.
    if (n == 0)
        return TRUE;
    target = std::clamp(target, 0, n - 1);
    // At either end of the list the key changes nothing, so no LBN_SELCHANGE is sent.
    if (target != c->state.cursel)
        list_choose(c, target);
    return TRUE;
}

BOOL scroll(Window* c, int code, int position) {
    HWND h = c->handle;
    ControlState& s = c->state;
    const bool track = is_class(c, u"msctls_trackbar32");
    // The two classes use different style bits for vertical, so the class decides which one is
    // tested.
    const UINT msg = (c->style & (track ? TBS_VERT : SBS_VERT)) ? WM_VSCROLL : WM_HSCROLL;
    // Must come before the table below, which code indexes directly: SB_LINEUP is 0 and
    // SB_ENDSCROLL 8.
    if (code < SB_LINEUP || code > SB_ENDSCROLL)
        return refuse(ERROR_INVALID_PARAMETER);
    // A scroll bar's own position isn't moved here: its parent gets the code and is left to set
    // it. Only a trackbar moves its thumb itself.
    int pos = position;
    if (track) { // the thumb moves first, clamped; the parent hears of it after
        const int lo = std::min(s.minimum, s.maximum), hi = std::max(s.minimum, s.maximum);
        // In the order of the SB_ codes: line up and down, page up and down, the two thumb codes,
        // top, bottom, end. With pos 95, page 10 and a range of 0 to 100, SB_PAGEDOWN gives 105,
        // clamped to 100.
        const int moves[] = {
            s.pos - s.line, s.pos + s.line, s.pos - s.page, s.pos + s.page, position, position, lo, hi,
            s.pos};
        s.pos = std::clamp(moves[code], lo, hi);
        pos = s.pos;
        InvalidateRect(h, nullptr, TRUE);
    }
    // Only the thumb codes carry a position; with the others the high word is 0 and the parent has
    // to ask the control.
    const bool withPos = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
    SendMessageW(c->parent, msg, MAKEWPARAM(code, withPos ? pos : 0), reinterpret_cast<LPARAM>(h));
    // A trackbar's move is closed with SB_ENDSCROLL. A thumb still being dragged isn't finished,
    // and a code that was SB_ENDSCROLL has just been sent.
    if (track && code != SB_THUMBTRACK && code != SB_ENDSCROLL && window(h))
        SendMessageW(c->parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
    return TRUE;
}

// A tab chosen by the user: TCN_SELCHANGING may keep the tab (a non-zero answer);
// else the selection moves, then TCN_SELCHANGE.
BOOL tab_choose(Window* c, int index) {
    HWND h = c->handle;
    // Choosing the current tab asks and tells the parent nothing. index must be within the tabs;
    // KavUi_Do checks it.
    if (index == c->state.cursel)
        return TRUE;
    NMHDR hdr{h, UINT_PTR(c->id), TCN_SELCHANGING};
    if (SendMessageW(c->parent, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&hdr)) != 0 || !window(h))
        return TRUE;
    c->state.cursel = index;
    InvalidateRect(h, nullptr, TRUE);
    hdr.code = TCN_SELCHANGE;
    SendMessageW(c->parent, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&hdr));
    return TRUE;
}

// Up goes toward the upper end of the range, one step, clamped without wrapping.
BOOL spin(Window* c, int direction) {
    HWND h = c->handle;
    ControlState& s = c->state; // minimum: lower end, maximum: upper end
    // The range may run backwards. From 0 to 100 up adds 1; with minimum 100 and maximum 0 up
    // subtracts 1, still toward maximum. Only the sign of direction counts.
    const int step = (direction > 0) == (s.maximum >= s.minimum) ? 1 : -1;
    s.pos = std::clamp(s.pos + step, std::min(s.minimum, s.maximum), std::max(s.minimum, s.maximum));
    const LPARAM self = reinterpret_cast<LPARAM>(h);
    SendMessageW(c->parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, s.pos), self);
    if (window(h))
        SendMessageW(c->parent, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), self);
    return TRUE;
}

} // namespace

// The window procedure of dialogs. The dialog's own procedure sees each message first; zero from
// it means not handled, and the default processing below follows.
LRESULT CALLBACK dialog_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    if (w->dlgProc) {
        const INT_PTR r = w->dlgProc(h, msg, wp, lp);
        if (r) {
            if (result_is_return_value(msg))
                return r;
            // Looked up afresh because the procedure may have destroyed the dialog, and then there
            // is no msgResult to read.
            Window* still = window(h);
            return still ? still->msgResult : 0;
        }
        if (!window(h))
            return 0;
    }
    switch (msg) {
        case WM_INITDIALOG: // a procedure that answered FALSE has set the focus itself
            return w->dlgProc ? FALSE : TRUE;
        case WM_CLOSE: // as the Cancel button
            // Closing only sends the command: whether the dialog ends is up to its procedure.
            // GetDlgItem gives null for a dialog without a Cancel button.
            SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
            return 0;
        case DM_GETDEFID:
            // The first default push button answers, its id in the low word. The high word is
            // non-zero, which tells an answer from the 0 for none.
            for (HWND c : w->children)
                if (Window* b = window(c);
                    is_class(b, u"Button") && (b->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    return MAKELONG(WORD(b->id), 0x534B);
            return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

void reset_driver() {
    // Actions still waiting are dropped along with the hook and the count.
    Driver& d = driver();
    d.queue.clear();
    d.present = false;
    d.refused = 0;
    d.hook = nullptr;
    d.hookContext = nullptr;
}

// run_modal calls this after the dialog is destroyed, so the hook can use the handle to tell which
// loop ended but not to reach the window.
void report_loop_end(const LoopOrigin& origin, HWND window, INT_PTR result) {
    Driver& d = driver();
    if (!d.hook)
        return;
    const KAVUI_LOOP loop{KAVUI_LOOP_ENDED, origin.kind, window, origin.templateId, result};
    d.hook(&loop, d.hookContext);
}

bool driver_present() {
    return driver().present;
}

bool load_template(HINSTANCE instance, LPCWSTR name, const void*& bytes, size_t& size) {
    // Cleared so that the test below can tell whether FindResourceW set an error of its own; only
    // if it didn't is one supplied.
    SetLastError(0);
    HRSRC info = FindResourceW(instance, name, RT_DIALOG);
    if (!info) {
        if (GetLastError() == 0)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    bytes = LockResource(LoadResource(instance, info));
    size = SizeofResource(instance, info);
    return bytes != nullptr;
}

// The modal loop: the posted queue is pumped before each action; an empty action queue
// ends the dialog as Escape would, and with 0 when its procedure does not end it then.
INT_PTR run_modal(HINSTANCE instance, const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param,
                  const LoopOrigin& origin) {
    // Taken before the dialog is built, since building it may move the focus.
    const HWND focus = GetFocus();
    // The owner is enabled again at the end only if it was enabled at the start, so a nested
    // dialog doesn't enable a window that an outer loop had disabled.
    const bool disableOwner = owner && IsWindow(owner) && IsWindowEnabled(owner);
    HWND h = create_dialog(instance, bytes, size, owner, proc, param);
    if (!h)
        return -1;
    // Disabled only once the dialog exists, so the failure return above has nothing to undo.
    if (disableOwner)
        EnableWindow(owner, FALSE);
    // A modal dialog is shown even if its template lacks WS_VISIBLE.
    ShowWindow(h, SW_SHOW);
    Driver& d = driver();
    bool escaped = false;
    for (;;) {
        KavUi_PumpPosted();
        // Looked up in every round, after the pump: posted messages may have ended or destroyed
        // the dialog.
        Window* w = window(h);
        if (!w || w->ended)
            break;
        if (d.queue.empty()) {
            // The hook plays the user first; it may end the dialog or queue actions.
            if (d.hook) {
                const KAVUI_LOOP loop{KAVUI_LOOP_WAITING, origin.kind, h, origin.templateId, 0};
                // Non-zero from the hook means it acted, so the loop starts over and may ask it
                // again; zero lets the Escape below happen.
                if (d.hook(&loop, d.hookContext))
                    continue;
                w = window(h);
                if (!w || w->ended)
                    break;
            }
            if (!escaped) {
                // Set before the key and not cleared, so Escape is tried once per loop. If Cancel
                // is disabled or the procedure ignores the command, the next round with nothing to
                // do ends the dialog with 0, and the loop can't spin for ever.
                escaped = true;
                dialog_key(w, VK_ESCAPE);
            } else
                EndDialog(h, 0);
            continue;
        }
        // Taken off the queue before it runs: the action may open another modal dialog, whose loop
        // feeds on the same queue and must not find this action again.
        Queued q = std::move(d.queue.front());
        d.queue.pop_front();
        // The pointer is aimed at q's own text only now, with q in its final place; it is valid
        // for this one call.
        if (q.hasText)
            q.action.text = q.text.c_str();
        if (!KavUi_Do(h, &q.action))
            ++d.refused;
    }
    Window* w = window(h);
    // A dialog destroyed without EndDialog leaves no window to read and gives 0.
    const INT_PTR result = w ? w->endResult : 0;
    // The owner is enabled before the dialog goes and before the focus is restored, so the focus
    // can return to a window that takes input.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (w)
        DestroyWindow(h);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    if (origin.reportsEnd)
        report_loop_end(origin, h, result);
    return result;
}

} // namespace kavui

using kavui::Window;

// A null template is passed with size 0 and refused by create_dialog with ERROR_INVALID_PARAMETER.
KAVPLAT_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* t, HWND parent,
                                                   DLGPROC proc, LPARAM param) {
    // The template's length is not given: its fields are read as far as they go.
    return kavui::create_dialog(instance, t, t ? size_t(1) << 20 : 0, parent, proc, param);
}

KAVPLAT_API HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc,
                                           LPARAM param) {
    const void* bytes = nullptr;
    size_t size = 0;
    // Tested before the resource is looked up, so a missing procedure is reported as a bad
    // parameter and not as a missing template.
    if (!name || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!kavui::load_template(instance, name, bytes, size))
        return nullptr;
    return kavui::create_dialog(instance, bytes, size, parent, proc, param);
}

KAVPLAT_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* t, HWND parent,
                                                   DLGPROC proc, LPARAM param) {
    if (!t || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Goes straight to the modal loop: neither the answerer nor the driver's presence is consulted
    // and dialogs.log gets no line. With nothing queued and no hook the dialog is built and then
    // ended by Escape.
    return kavui::run_modal(instance, t, size_t(1) << 20, parent, proc, param);
}

// Only marks the dialog and hides it, so the procedure that called this can go on using its
// handle. run_modal sees the mark in its next round and destroys the window; a modeless dialog
// remains until its owner destroys it. A second call replaces the result.
KAVPLAT_API BOOL WINAPI EndDialog(HWND h, INT_PTR result) {
    Window* w = kavui::window(h);
    if (!w || !w->dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->ended = true;
    w->endResult = result;
    ShowWindow(h, SW_HIDE);
    return TRUE;
}

// h may be a dialog or a control inside one. At 8 points a right of 50 becomes 50 * 6 / 4 = 75 and
// a bottom of 14 becomes 14 * 13 / 8 = 22.75, rounded to 23.
KAVPLAT_API BOOL WINAPI MapDialogRect(HWND h, LPRECT r) {
    Window* d = kavui::dialog_of(h);
    if (!d || !r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    r->left = kavui::mul_div(r->left, d->baseX, 4);
    r->right = kavui::mul_div(r->right, d->baseX, 4);
    r->top = kavui::mul_div(r->top, d->baseY, 8);
    r->bottom = kavui::mul_div(r->bottom, d->baseY, 8);
    return TRUE;
}

// Finds the action's target, refuses what a user couldn't reach, then acts by kind. TRUE means the
// action was carried out, even if it changed nothing or the dialog vanished on the way; FALSE
// comes with a last error.
KAVPLAT_API BOOL WINAPI KavUi_Do(HWND hDlg, const KAVUI_ACTION* a) {
    Window* dlg = kavui::window(hDlg);
    if (!dlg || !a)
        return kavui::refuse(dlg ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    // Handled before the checks on visibility and enabling, so a driver can end a dialog that is
    // hidden or disabled.
    if (a->kind == KAVUI_END)
        return EndDialog(hDlg, a->value);
    Window* c = dlg;
    // Control 0 is the dialog itself. Otherwise only direct children are searched, and the last
    // one with the id is taken.
    if (a->control != 0) {
        c = nullptr;
        for (HWND h : dlg->children)
            if (kavui::window(h)->id == a->control)
                c = kavui::window(h);
        if (!c) {
            if (HWND page = kavui::sheet_page_of(hDlg)) // a sheet: its current page's control
                return KavUi_Do(page, a);
            return kavui::refuse(ERROR_CONTROL_ID_NOT_FOUND);
        }
    }
    if (a->kind == KAVUI_KEY && a->control == 0) {
        // The key goes to the focus when it lies in the dialog, or in a sheet's current page.
        if (Window* f = kavui::window(GetFocus());
            f && (f->parent == hDlg || (f->parent != nullptr && f->parent == kavui::sheet_page_of(hDlg))) &&
            a->value != VK_RETURN && a->value != VK_ESCAPE)
            c = f;
    }
    // The whole parent chain must be enabled, so while a modal dialog has its owner disabled,
    // actions on the owner's controls are refused.
    if (!IsWindowVisible(c->handle) || !kavui::enabled_chain(c))
        return kavui::refuse(ERROR_ACCESS_DENIED);
    // Asked before the class checks below, which know nothing of tree views and would refuse the
    // action.
    if (kavui::tree_view_takes(c, a->kind))
        return kavui::tree_view_act(c, *a);
    const bool button = kavui::is_class(c, u"Button"), list = kavui::is_class(c, u"ListBox"),
               combo = kavui::is_class(c, u"ComboBox"), edit = kavui::is_class(c, u"Edit");
    switch (a->kind) {
        case KAVUI_CLICK:
            // A group box is of the Button class too, but it can't be clicked.
            if (!button || (c->style & BS_TYPEMASK) == BS_GROUPBOX)
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            {
                HWND h = c->handle;
                // A click moves the focus to the button first. A modal box shown while the
                // focus moved (the field left warns) takes the click: it goes no further.
                const uint64_t boxes = kavui::message_boxes_shown();
                SetFocus(h);
                if (IsWindow(h) && kavui::message_boxes_shown() == boxes)
                    SendMessageW(h, BM_CLICK, 0, 0);
            }
            return TRUE;
        case KAVUI_TYPE:
            if (!edit && !combo)
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            return kavui::type_text(c, a->text ? std::u16string(kavplat::wview(a->text)) : std::u16string());
        case KAVUI_CHOOSE:
            if (kavui::is_class(c, u"SysTabControl32")) {
                if (a->value < 0 || a->value >= int(c->state.tabs.size()))
                    return kavui::refuse(ERROR_INVALID_PARAMETER);
                return kavui::tab_choose(c, a->value);
            }
            [[fallthrough]];
        case KAVUI_DOUBLE_CLICK: {
            // Lists take both kinds of action; a combo can be chosen from but not double-clicked.
            if (!list && !(combo && a->kind == KAVUI_CHOOSE))
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            const int index = kavui::find_item(c, *a);
            if (index < 0)
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            HWND h = c->handle;
            SetFocus(h);
            if (!IsWindow(h))
                return TRUE;
            if (combo)
                return kavui::combo_choose(c, index);
            if (c->state.cursel != index)
                kavui::list_choose(c, index);
            // The double click comes after any selection change, as from a mouse. Handlers of the
            // change may have destroyed the list, hence the check.
            if (a->kind == KAVUI_DOUBLE_CLICK && IsWindow(h) && (c->style & LBS_NOTIFY))
                kavui::notify_parent(c, LBN_DBLCLK);
            return TRUE;
        }
        case KAVUI_DROP_CANCEL: {
            if (!combo)
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            HWND h = c->handle;
            SetFocus(h);
            return IsWindow(h) ? kavui::combo_choose(c, -1) : TRUE;
        }
        case KAVUI_KEY:
            if (c != dlg && a->value == VK_F1)
                return kavui::help_request(c);
            // Enter and Escape belong to the dialog even when the action names a control. For
            // Enter the button is then picked by the focus, not by the control named.
            if (c == dlg || a->value == VK_RETURN || a->value == VK_ESCAPE) {
                if (a->value != VK_RETURN && a->value != VK_ESCAPE)
                    return kavui::refuse(ERROR_INVALID_PARAMETER);
                return kavui::dialog_key(dlg, a->value);
            }
            if (a->value == VK_TAB)
                return kavui::tab_key(c);
            if (list)
                return kavui::list_key(c, a->value);
            // Other controls get the bare WM_KEYDOWN; no character message is sent with it.
            SendMessageW(c->handle, WM_KEYDOWN, WPARAM(a->value), 0);
            return TRUE;
        case KAVUI_FOCUS:
            SetFocus(c->handle);
            return TRUE;
        case KAVUI_CONTEXT_MENU: {
            const POINT at = kavui::screen_centre(c);
            SendMessageW(c->handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c->handle),
                         MAKELPARAM(at.x, at.y));
            return TRUE;
        }
        case KAVUI_SCROLL:
            if (!kavui::is_class(c, u"ScrollBar") && !kavui::is_class(c, u"msctls_trackbar32"))
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            return kavui::scroll(c, a->value, a->position);
        case KAVUI_SPIN:
            // 0 has no direction to step in.
            if (!kavui::is_class(c, u"msctls_updown32") || a->value == 0)
                return kavui::refuse(ERROR_INVALID_PARAMETER);
            return kavui::spin(c, a->value);
    }
    return kavui::refuse(ERROR_INVALID_PARAMETER);
}

KAVPLAT_API void WINAPI KavUi_PushAction(const KAVUI_ACTION* a) {
    if (!a)
        return;
    kavui::Driver& d = kavui::driver();
    // The text is copied because the caller's buffer may be gone when a loop gets to the action.
    kavui::Queued q{*a, a->text ? std::u16string(kavplat::wview(a->text)) : std::u16string(),
                    a->text != nullptr};
    // The copied action would still point at the caller's text; run_modal sets the pointer again
    // just before use.
    q.action.text = nullptr;
    d.queue.push_back(std::move(q));
    // Queuing an action is enough to have dialogs run, and present stays set after the queue is
    // empty.
    d.present = true;
}

// Returns the number of children, not the number written, so a call with a null array or a max of
// 0 tells how large the array must be.
KAVPLAT_API int WINAPI KavUi_ChildWindows(HWND hWnd, HWND* children, int max) {
    const Window* w = kavui::window(hWnd);
    if (!w)
        return 0;
    for (int i = 0; i < max && children && size_t(i) < w->children.size(); ++i)
        children[i] = w->children[size_t(i)];
    return int(w->children.size());
}

KAVPLAT_API void WINAPI KavUi_SetLoopHook(KAVUI_LOOP_HOOK hook, void* context) {
    kavui::Driver& d = kavui::driver();
    d.hook = hook;
    d.hookContext = hook ? context : nullptr;
    // Set for a null hook too; KavUi_SetDriverPresent(FALSE) takes it back.
    d.present = true;
}

KAVPLAT_API void WINAPI KavUi_SetDriverPresent(BOOL present) {
    // Leaves the queue and the hook as they are; reset_driver clears those.
    kavui::driver().present = present != FALSE;
}

// Counts queued actions refused in modal loops since the last reset_driver; a direct call of
// KavUi_Do reports its refusal only to its caller.
KAVPLAT_API int WINAPI KavUi_RefusedActions(void) {
    return kavui::driver().refused;
}
