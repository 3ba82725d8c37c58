// Windows and their messages: handles, classes, slots, the posted queue, focus,
// rectangles, painting onto backing bitmaps, system colours and metrics.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "ui/recorded_calls.h"
#include "ui/tree_view.h"
#include "ui/window_system.h"

namespace kavui {
namespace {

// A class an application registered. The name keeps its spelling for GetClassNameW, while lookups
// compare it without case.
struct Class {
    std::u16string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
};

// Indexed by the number GetSysColor takes. The count below comes from the table's own size, so a
// further entry also widens the bounds checks and the arrays in System.
constexpr DWORD kDefaultColors[] = {0xC8D0D4, 0x808000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000,
                                    0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A,
                                    0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF,
                                    0x404040, 0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6,
                                    0xC0C0C0, 0xD77800, 0xC8D0D4};
constexpr int kColorCount = int(sizeof kDefaultColors / sizeof kDefaultColors[0]);

// All state of the window system. The map owns each Window behind a unique_ptr, so a Window
// pointer stays good while other windows come and go, until its own entry is erased in forget. A
// window is listed either in its parent's children or in topLevel, and popups with an owner are in
// topLevel too.
struct System {
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel;
    std::vector<Class> classes; // registered by applications
    std::deque<MSG> posted;
    HWND focus = nullptr;
    // Grows by 4 with each window and is not set back by a reset, so a handle of a destroyed
    // window does not come to name a newer one.
    uintptr_t next = 0x10010;
    DWORD colors[kColorCount];
    // Made on the first GetSysColorBrush of a colour and deleted when that colour changes or the
    // system is reset.
    HBRUSH brushes[kColorCount] = {};
    System() { std::memcpy(colors, kDefaultColors, sizeof colors); }
};
// Never destroyed: windows may be touched from static destructors.
System& sys() {
    static System* s = new System;
    return *s;
}

struct BuiltIn {
    const char16_t* name;
    WNDPROC proc;
};
// Searched after the applications' classes. RegisterClassW refuses a name found in either list, so
// an application cannot shadow one of these.
const BuiltIn kBuiltIns[] = {
    {u"Static", static_proc},
    {u"Button", button_proc},
    {u"Edit", edit_proc},
    {u"ListBox", listbox_proc},
    {u"ComboBox", combobox_proc},
    {u"ScrollBar", scrollbar_proc},
    {u"msctls_trackbar32", trackbar_proc},
    {u"msctls_updown32", updown_proc},
    {u"SysTabControl32", tab_proc},
    {u"SysTreeView32", tree_view_proc},
    {u"tooltips_class32", tooltip_proc},
    {u"#32770", dialog_proc},
};

// A class may be given as a small integer atom instead of a string, and such a value must not be
// read as a pointer. It becomes "#" and its decimal number: 0x8002 gives "#32770", the name under
// which the dialog class stands in kBuiltIns.
std::u16string class_text(LPCWSTR name) {
    const auto v = reinterpret_cast<uintptr_t>(name);
    if (v <= 0xFFFF)
        return u"#" + kavplat::from_utf8(std::to_string(v));
    return std::u16string(kavplat::wview(name));
}

// Returns the class's procedure and puts the name as registered into spelled, so that creating a
// "BUTTON" yields a window whose class reads "Button". For an unknown class it returns null and
// leaves spelled alone.
WNDPROC find_class(std::u16string_view name, std::u16string& spelled) {
    const std::u16string key = lower(name);
    for (const Class& c : sys().classes)
        if (lower(c.name) == key) {
            spelled = c.name;
            return c.proc;
        }
    for (const BuiltIn& b : kBuiltIns)
        if (lower(b.name) == key) {
            spelled = b.name;
            return b.proc;
        }
    return nullptr;
}

// The lookup for API functions that must report a bad handle through the last error. Code that
// only asks whether a window still lives uses window(), which leaves the last error as it was.
Window* checked(HWND h) {
    Window* w = window(h);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Border widths between the window's rectangle and its client area.
RECT frame_of(const Window* w) {
    RECT f{};
    int edge = 0;
    // The low style bits mean something else in each control class: DS_MODALFRAME has the same
    // value as an edit's ES_AUTOHSCROLL. Without the WS_CHILD test such an edit would get a
    // dialog's frame.
    if (w->style & (WS_DLGFRAME | DS_MODALFRAME) && !(w->style & WS_CHILD))
        edge = 3;
    else if (w->style & WS_BORDER)
        edge = 1;
    if (w->exStyle & WS_EX_CLIENTEDGE)
        edge += 2;
    f.left = f.top = f.right = f.bottom = edge;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; testing for
    // either one would give every bordered window a title bar.
    if ((w->style & WS_CAPTION) == WS_CAPTION)
        f.top += 18;
    if (list_shows_scroll_bar(w))
        f.right += GetSystemMetrics(SM_CXVSCROLL);
    return f;
}

// The screen position of the window's client origin.
POINT client_origin(const Window* w) {
    // Each rectangle is relative to the parent's client area, so the walk adds position and frame
    // at every level up to the screen. A captioned dialog at (100, 100) with borders of 3 and 21
    // and a borderless child at (10, 10) give (113, 131) for the child. Owners are not followed,
    // as a popup's rectangle is already in screen coordinates.
    POINT p{0, 0};
    for (; w; w = window(w->parent)) {
        const RECT f = frame_of(w);
        p.x += w->rect.left + f.left;
        p.y += w->rect.top + f.top;
    }
    return p;
}

// Sends the farewell messages but frees nothing of this window itself; forget does that
// afterwards, so handlers can still use the handle. The flag is set first, which makes a
// DestroyWindow of the same window from one of its handlers return at once. A window hears
// WM_DESTROY before its children and WM_NCDESTROY after them.
void destroy_tree(Window* w) {
    w->destroying = true;
    SendMessageW(w->handle, WM_DESTROY, 0, 0);
    // A copy, because a handler may destroy a sibling and so change the list. Each handle is
    // looked up again for the same reason.
    const std::vector<HWND> children = w->children;
    for (HWND c : children)
        if (Window* cw = window(c))
            destroy_tree(cw);
    SendMessageW(w->handle, WM_NCDESTROY, 0, 0);
    // Popups go with their owner.
    std::vector<HWND> owned;
    // The popups are gathered before any is destroyed, since DestroyWindow erases entries from the
    // map being walked here.
    for (auto& [k, o] : sys().windows)
        if (o->owner == w->handle && !o->destroying)
            owned.push_back(o->handle);
    for (HWND o : owned)
        DestroyWindow(o);
}

// Frees a window and its descendants without sending messages. An unknown handle is ignored.
void forget(HWND h) {
    System& s = sys();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.windows.end())
        return;
    Window* w = it->second.get();
    // Iterates over a copy, as each child's forget removes that child from w->children.
    for (HWND c : std::vector<HWND>(w->children))
        forget(c);
    if (Window* p = window(w->parent))
        std::erase(p->children, h);
    std::erase(s.topLevel, h);
    // DestroyWindow has already moved the focus away; this covers a handler that gave it back
    // while the window was going.
    if (s.focus == h)
        s.focus = nullptr;
    if (w->backing)
        DeleteObject(w->backing);
    // Only the font made for a dialog's template belongs to the window. The one in w->font came
    // with WM_SETFONT and is left to its sender.
    if (w->ownedFont)
        DeleteObject(w->ownedFont);
    // Frees the Window, so it has to come last: w is dangling from here on.
    s.windows.erase(it);
}

// One hidden ancestor hides everything below it. Only parents count, so a popup does not depend on
// its owner's visibility.
bool ancestors_visible(const Window* w) {
    for (; w; w = window(w->parent))
        if (!(w->style & WS_VISIBLE))
            return false;
    return true;
}

} // namespace

// The pointer is borrowed and lasts until the window is destroyed. Any message sent may do that,
// so look the handle up again after a send when the handler could have destroyed the window.
Window* window(HWND h) {
    auto& m = sys().windows;
    auto it = m.find(reinterpret_cast<uintptr_t>(h));
    return it == m.end() ? nullptr : it->second.get();
}

// Folds only A to Z. Class names that differ in the case of other letters count as different.
std::u16string lower(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return r;
}

bool is_class(const Window* w, std::u16string_view name) {
    return w && lower(w->className) == lower(name);
}

void notify_parent(Window* w, UINT code) {
    if (w && w->parent)
        SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(w->handle));
}

// Popups may already have gone with their owner when the copied list reaches them; DestroyWindow
// then just fails. The queue is cleared after the windows, because their last handlers may still
// post.
void release_window_system_objects() {
    System& s = sys();
    for (HWND h : std::vector<HWND>(s.topLevel))
        DestroyWindow(h);
    // Takes the first entry anew each time, since one DestroyWindow can remove several entries and
    // invalidate an iterator.
    while (!s.windows.empty()) // windows whose parent went first
        DestroyWindow(reinterpret_cast<HWND>(s.windows.begin()->first));
    s.posted.clear();
    s.classes.clear();
    s.focus = nullptr;
    std::memcpy(s.colors, kDefaultColors, sizeof s.colors);
    for (HBRUSH& b : s.brushes)
        if (b) {
            DeleteObject(b);
            b = nullptr;
        }
}

// Expects a live window, not null. For a bordered list 100 pixels high with lines of 13, 98 pixels
// are usable: 7 items need 91 and show no bar, 8 need 104 and do. An item height of 0 counts as 1,
// so that many items still overflow.
bool list_shows_scroll_bar(const Window* w) {
    if (!(w->style & WS_VSCROLL) || !is_class(w, u"ListBox"))
        return false;
    if (w->style & LBS_DISABLENOSCROLL)
        return true;
    // Works the height out from the borders and not with GetClientRect, which asks frame_of, which
    // calls this function: that would recurse without end.
    const int edge = ((w->style & WS_BORDER) ? 1 : 0) + ((w->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
    const int height = int(w->rect.bottom - w->rect.top) - 2 * edge;
    return int(w->state.items.size()) * std::max(1, w->state.itemHeight) > height;
}

} // namespace kavui

using kavui::sys;
using kavui::Window;

KAVPLAT_API ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
    if (!c || !c->lpszClassName || !c->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name = kavui::class_text(c->lpszClassName);
    std::u16string spelled;
    if (kavui::find_class(name, spelled)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    sys().classes.push_back({name, c->lpfnWndProc, c->hInstance});
    return ATOM(0xC000 + sys().classes.size());
}

// Goes by name alone and ignores the instance. Windows of the class live on, since each took its
// own copy of the procedure when it was created. Built-in classes are not in this list and fail as
// not found.
KAVPLAT_API BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
    auto& cs = sys().classes;
    const std::u16string key = kavui::lower(kavui::class_text(name));
    const auto n = std::erase_if(cs, [&](const kavui::Class& c) { return kavui::lower(c.name) == key; });
    if (n == 0)
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return n != 0;
}

KAVPLAT_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                        int x, int y, int width, int height, HWND parent, HMENU menu,
                                        HINSTANCE instance, LPVOID) {
    if (!className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string spelled;
    WNDPROC proc = kavui::find_class(kavui::class_text(className), spelled);
    if (!proc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent && !kavui::window(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    kavui::System& s = sys();
    auto w = std::make_unique<Window>();
    w->handle = reinterpret_cast<HWND>(s.next);
    s.next += 4;
    w->className = spelled;
    w->proc = proc;
    w->instance = instance;
    w->style = style;
    w->exStyle = exStyle;
    // For a child window the menu argument carries the control's id; other windows get 0.
    w->id = (style & WS_CHILD) ? int(reinterpret_cast<uintptr_t>(menu)) : 0;
    // A value up to 0xFFFF is a resource number and not a string, so the text stays empty, as it
    // does for null.
    w->text =
        windowName && reinterpret_cast<uintptr_t>(windowName) > 0xFFFF ? kavplat::wview(windowName) : u"";
    // A default x or width overrides its partner too: whatever y or height came with it is
    // dropped.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = height = 100;
    w->rect = {x, y, x + width, y + height};
    // The same argument has two meanings. A child is placed in the parent's client area and listed
    // among its children; any other window is merely owned, keeps screen coordinates and is
    // destroyed with its owner.
    if (style & WS_CHILD)
        w->parent = parent;
    else
        w->owner = parent;
    w->dialog = spelled == u"#32770";
    HWND h = w->handle;
    Window* raw = w.get();
    // The window is registered and linked before WM_CREATE, so that its procedure can already use
    // the handle, find its parent and create children. The unique_ptr is moved away here, hence
    // raw.
    s.windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(w));
    if (Window* p = kavui::window(raw->parent))
        p->children.push_back(h);
    else
        s.topLevel.push_back(h);
    raw->invalid = true;
    raw->update = {0, 0, width, height};
    // Both parameters are 0: there is no CREATESTRUCT, and a procedure must not read one through
    // lParam. An answer of -1 refuses the creation and the window is taken down again.
    if (SendMessageW(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return h;
}

// Works in two passes: destroy_tree tells the windows while their handles are still valid, then
// forget releases them.
KAVPLAT_API BOOL WINAPI DestroyWindow(HWND h) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    if (w->destroying)
        return TRUE;
    // The focus leaves the windows that go.
    for (Window* f = kavui::window(sys().focus); f; f = kavui::window(f->parent))
        if (f == w) {
            // Done while the whole tree still exists, so the focused window, be it this one or a
            // descendant, can handle WM_KILLFOCUS normally.
            SetFocus(nullptr);
            break;
        }
    kavui::destroy_tree(w);
    kavui::forget(h);
    return TRUE;
}

KAVPLAT_API BOOL WINAPI IsWindow(HWND h) {
    return kavui::window(h) != nullptr;
}

KAVPLAT_API HWND WINAPI GetParent(HWND h) {
    Window* w = kavui::checked(h);
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

// Looks at direct children only, and among equal ids the first created wins. The lookup is used
// without a null check because forget takes a window out of its parent's list before freeing it.
KAVPLAT_API HWND WINAPI GetDlgItem(HWND dlg, int id) {
    Window* w = kavui::checked(dlg);
    if (!w)
        return nullptr;
    for (HWND c : w->children)
        if (kavui::window(c)->id == id)
            return c;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

KAVPLAT_API int WINAPI GetDlgCtrlID(HWND h) {
    Window* w = kavui::checked(h);
    return w ? w->id : 0;
}

KAVPLAT_API int WINAPI GetClassNameW(HWND h, LPWSTR out, int n) {
    Window* w = kavui::checked(h);
    if (!w || !out || n <= 0)
        return 0;
    // The size n includes the terminator: with n = 4, "Button" is returned as "But" with length 3.
    const int len = std::min<int>(int(w->className.size()), n - 1);
    std::copy_n(w->className.data(), len, out);
    out[len] = u'\0';
    return len;
}

KAVPLAT_API LONG_PTR WINAPI GetWindowLongPtrW(HWND h, int index) {
    Window* w = kavui::checked(h);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return LONG_PTR(w->style);
        case GWL_EXSTYLE:
            return LONG_PTR(w->exStyle);
        case GWLP_USERDATA:
            return w->userData;
    }
    // These indexes have a meaning for dialogs only; on any other window they end in
    // ERROR_INVALID_INDEX.
    if (w->dialog) {
        if (index == DWLP_MSGRESULT)
            return w->msgResult;
        if (index == DWLP_DLGPROC)
            return reinterpret_cast<LONG_PTR>(w->dlgProc);
        if (index == DWLP_USER)
            return w->dlgUser;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Returns the previous value, so 0 may be a success as well as a failure. Only the stored field
// changes: a new style sends no message and invalidates nothing, though frame_of reads it from the
// next call on.
KAVPLAT_API LONG_PTR WINAPI SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
    Window* w = kavui::checked(h);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrW(h, index);
    switch (index) {
        case GWLP_WNDPROC:
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_ID:
            w->id = int(value);
            return old;
        case GWL_STYLE:
            w->style = DWORD(value);
            return old;
        case GWL_EXSTYLE:
            w->exStyle = DWORD(value);
            return old;
        case GWLP_USERDATA:
            w->userData = value;
            return old;
        case GWLP_HINSTANCE:
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
    }
    if (w->dialog) {
        if (index == DWLP_MSGRESULT) {
            w->msgResult = value;
            return old;
        }
        if (index == DWLP_DLGPROC) {
            w->dlgProc = reinterpret_cast<DLGPROC>(value);
            return old;
        }
        if (index == DWLP_USER) {
            w->dlgUser = value;
            return old;
        }
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Narrows to the 32 bits of a LONG. Values that hold pointers, such as the window procedure,
// belong in the Ptr form.
KAVPLAT_API LONG WINAPI GetWindowLongW(HWND h, int index) {
    return LONG(GetWindowLongPtrW(h, index));
}

KAVPLAT_API LONG WINAPI SetWindowLongW(HWND h, int index, LONG value) {
    return LONG(SetWindowLongPtrW(h, index, value));
}

// Calls the procedure directly without checking the handle. A subclass procedure passes on
// messages this way to the one SetWindowLongPtrW returned when it was replaced.
KAVPLAT_API LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(h, msg, wp, lp) : 0;
}

KAVPLAT_API LRESULT WINAPI DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = kavui::window(h);
    if (!w)
        return 0;
    switch (msg) {
        case WM_SETTEXT:
            w->text = lp ? kavplat::wview(reinterpret_cast<LPCWSTR>(lp)) : u"";
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (!out || wp == 0)
                return 0;
            // wp is the buffer size with its terminator, so one place is kept free. The zero size
            // was turned away above, as wp - 1 would wrap round to a huge count.
            const size_t n = std::min(w->text.size(), size_t(wp) - 1);
            std::copy_n(w->text.data(), n, out);
            out[n] = u'\0';
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(w->text.size());
        case WM_PAINT:
            kavui::paint_window(h);
            return 0;
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wp);
            if (lp)
                InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(w->font);
        case WM_CLOSE:
            DestroyWindow(h);
            return 0;
        case WM_HELP:
        case WM_CONTEXTMENU: // a child's goes on to its parent
            if ((w->style & WS_CHILD) && w->parent)
                return SendMessageW(w->parent, msg, wp, lp);
            return 0;
    }
    return 0;
}

// Delivery is a plain call on the caller's stack. The window may be destroyed by the time it
// returns, and w is not touched afterwards.
KAVPLAT_API LRESULT WINAPI SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = kavui::checked(h);
    if (!w)
        return 0;
    return w->proc(h, msg, wp, lp);
}

KAVPLAT_API LRESULT WINAPI SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageW(c, msg, wp, lp) : 0;
}

KAVPLAT_API BOOL WINAPI PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (!kavui::checked(h))
        return FALSE;
    sys().posted.push_back({h, msg, wp, lp, 0, {0, 0}});
    return TRUE;
}

// Delivers until the queue is empty, including what handlers post meanwhile, so a handler that
// always posts again keeps it running. Returns how many messages reached a window.
KAVPLAT_API int WINAPI KavUi_PumpPosted(void) {
    int n = 0;
    auto& q = sys().posted;
    while (!q.empty()) {
        // Copied and removed before it is sent, because the handler may post, pump again or clear
        // the queue.
        const MSG m = q.front();
        q.pop_front();
        if (kavui::window(m.hwnd)) { // a window destroyed meanwhile gets nothing
            SendMessageW(m.hwnd, m.message, m.wParam, m.lParam);
            ++n;
        }
    }
    return n;
}

KAVPLAT_API BOOL WINAPI EnableWindow(HWND h, BOOL enable) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    // No change means no message and no repaint. The result tells whether the window was disabled
    // before, not whether the call worked.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~DWORD(WS_DISABLED);
    else {
        // The style is set before the focus goes, so a WM_KILLFOCUS handler already sees the
        // window as disabled. Focus on a child of this window stays where it is.
        w->style |= WS_DISABLED;
        if (sys().focus == h)
            SetFocus(nullptr);
    }
    SendMessageW(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    InvalidateRect(h, nullptr, TRUE);
    return wasDisabled;
}

KAVPLAT_API BOOL WINAPI IsWindowEnabled(HWND h) {
    Window* w = kavui::checked(h);
    return w && !(w->style & WS_DISABLED);
}

KAVPLAT_API BOOL WINAPI ShowWindow(HWND h, int cmd) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    const bool show = cmd != SW_HIDE;
    if (show == bool(wasVisible))
        return wasVisible;
    // Sent before the style changes: IsWindowVisible inside the handler still gives the old state.
    // Every command except SW_HIDE counts as showing.
    SendMessageW(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~DWORD(WS_VISIBLE);
    InvalidateRect(h, nullptr, TRUE);
    return wasVisible;
}

KAVPLAT_API BOOL WINAPI IsWindowVisible(HWND h) {
    Window* w = kavui::window(h);
    return w && kavui::ancestors_visible(w);
}

KAVPLAT_API BOOL WINAPI SetWindowTextW(HWND h, LPCWSTR text) {
    if (!kavui::checked(h))
        return FALSE;
    // Goes through the message and does not write w->text, so that a class or subclass procedure
    // can handle the change itself.
    return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

KAVPLAT_API int WINAPI GetWindowTextW(HWND h, LPWSTR out, int n) {
    if (!kavui::checked(h) || !out || n <= 0)
        return 0;
    return int(SendMessageW(h, WM_GETTEXT, WPARAM(n), reinterpret_cast<LPARAM>(out)));
}

KAVPLAT_API int WINAPI GetWindowTextLengthW(HWND h) {
    if (!kavui::checked(h))
        return 0;
    return int(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
}

KAVPLAT_API BOOL WINAPI SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

KAVPLAT_API UINT WINAPI GetDlgItemTextW(HWND dlg, int id, LPWSTR out, int n) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // With no such control the caller still gets an empty string instead of an unset buffer.
        if (out && n > 0)
            out[0] = u'\0';
        return 0;
    }
    return UINT(GetWindowTextW(c, out, n));
}

// The focus moves first, so that GetFocus in the losing window's WM_KILLFOCUS (and in
// the notifications it sends) names the window that gains it.
KAVPLAT_API HWND WINAPI SetFocus(HWND h) {
    if (h && !kavui::checked(h))
        return nullptr;
    kavui::System& s = sys();
    const HWND old = s.focus;
    if (old == h)
        return old;
    s.focus = h;
    if (kavui::window(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere, for instance back to a field
    // with bad input. That inner call has told its own window, and h must not hear of a focus it
    // does not have.
    if (h && s.focus == h)
        SendMessageW(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

KAVPLAT_API HWND WINAPI GetFocus(void) {
    return sys().focus;
}

KAVPLAT_API BOOL WINAPI GetWindowRect(HWND h, LPRECT r) {
    Window* w = kavui::checked(h);
    if (!w || !r)
        return FALSE;
    POINT o{0, 0};
    if (Window* p = kavui::window(w->parent))
        o = kavui::client_origin(p);
    *r = {w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetClientRect(HWND h, LPRECT r) {
    Window* w = kavui::checked(h);
    if (!w || !r)
        return FALSE;
    // A dialog of 200 by 100 with a caption has borders of 3, and 21 at the top, which leaves a
    // client area of 194 by 76. Sizes stop at 0 when the frame is larger than the window.
    const RECT f = kavui::frame_of(w);
    *r = {0, 0, std::max<LONG>(0, w->rect.right - w->rect.left - f.left - f.right),
          std::max<LONG>(0, w->rect.bottom - w->rect.top - f.top - f.bottom)};
    return TRUE;
}

KAVPLAT_API int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
    Window* wf = from ? kavui::checked(from) : nullptr;
    Window* wt = to ? kavui::checked(to) : nullptr;
    // Null stands for the screen and is valid; only a handle that names no window fails.
    if ((from && !wf) || (to && !wt))
        return 0;
    const POINT a = wf ? kavui::client_origin(wf) : POINT{0, 0};
    const POINT b = wt ? kavui::client_origin(wt) : POINT{0, 0};
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < n; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // A result of 0 also means that the points needed no shift, so the cleared last error lets
    // callers tell that from a failure.
    SetLastError(0);
    return MAKELONG(WORD(dx), WORD(dy));
}

KAVPLAT_API BOOL WINAPI ScreenToClient(HWND h, LPPOINT p) {
    Window* w = kavui::checked(h);
    if (!w || !p)
        return FALSE;
    const POINT o = kavui::client_origin(w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI ClientToScreen(HWND h, LPPOINT p) {
    Window* w = kavui::checked(h);
    if (!w || !p)
        return FALSE;
    const POINT o = kavui::client_origin(w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

// The child whose rectangle holds the point (hidden and disabled ones too), else the
// parent itself when the point lies in its client area, else NULL.
KAVPLAT_API HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) {
    Window* w = kavui::checked(parent);
    if (!w)
        return nullptr;
    for (HWND c : w->children) {
        const RECT& r = kavui::window(c)->rect;
        // Right and bottom edges are outside: a child from 10 to 85 holds x = 84 but not 85. Where
        // children overlap, the first created is returned.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
            return c;
    }
    RECT cr;
    GetClientRect(parent, &cr);
    return pt.x >= 0 && pt.y >= 0 && pt.x < cr.right && pt.y < cr.bottom ? parent : nullptr;
}

KAVPLAT_API BOOL WINAPI SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // The far edges shift by the distance from the old corner, so they must be changed before
        // it is overwritten. Moving a rectangle from left 10, right 60 to x = 25 gives right 75
        // and keeps the width of 50.
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    // A mere move sends no WM_SIZE and keeps the backing bitmap, whose contents do not depend on
    // the position. The z-order argument is ignored.
    const bool sized =
        r.right - r.left != w->rect.right - w->rect.left || r.bottom - r.top != w->rect.bottom - w->rect.top;
    w->rect = r;
    if (sized) {
        if (w->backing) { // the next paint makes one of the new client size
            DeleteObject(w->backing);
            w->backing = nullptr;
        }
        RECT c;
        GetClientRect(h, &c);
        SendMessageW(h, WM_SIZE, 0, MAKELONG(WORD(c.right), WORD(c.bottom)));
        InvalidateRect(h, nullptr, TRUE);
    }
    return TRUE;
}

KAVPLAT_API BOOL WINAPI MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL) {
    return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER);
}

KAVPLAT_API BOOL WINAPI InvalidateRect(HWND h, const RECT* r, BOOL) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    RECT c;
    GetClientRect(h, &c);
    RECT add = r ? *r : c;
    // Clipped to the client area; a rectangle wholly outside it changes nothing, not even the
    // invalid flag.
    add = {std::max(add.left, c.left), std::max(add.top, c.top), std::min(add.right, c.right),
           std::min(add.bottom, c.bottom)};
    if (add.right <= add.left || add.bottom <= add.top)
        return TRUE;
    // One bounding rectangle stands for the whole region: (0, 0, 10, 10) and (50, 50, 60, 60)
    // become (0, 0, 60, 60). Nothing is painted here; that waits for UpdateWindow or
    // KavUi_PaintInvalid.
    if (!w->invalid)
        w->update = add;
    else
        w->update = {std::min(w->update.left, add.left), std::min(w->update.top, add.top),
                     std::max(w->update.right, add.right), std::max(w->update.bottom, add.bottom)};
    w->invalid = true;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetUpdateRect(HWND h, LPRECT r, BOOL) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    if (r)
        *r = w->invalid ? w->update : RECT{0, 0, 0, 0};
    return w->invalid;
}

KAVPLAT_API BOOL WINAPI UpdateWindow(HWND h) {
    Window* w = kavui::checked(h);
    if (!w)
        return FALSE;
    // A hidden window stays invalid, so what it missed is painted once it can be seen.
    if (w->invalid && kavui::ancestors_visible(w))
        SendMessageW(h, WM_PAINT, 0, 0);
    return TRUE;
}

// The DC draws on the window's backing bitmap: a 32-bit bitmap of the client size in a
// memory context, made at the first paint and kept until the window goes or is resized.
KAVPLAT_API HDC WINAPI BeginPaint(HWND h, PAINTSTRUCT* ps) {
    Window* w = kavui::checked(h);
    if (!w || !ps)
        return nullptr;
    *ps = {};
    RECT c;
    GetClientRect(h, &c);
    const SIZE kept = kavui::kept_pixels(c.right, c.bottom);
    if (w->backing) { // the client area changed (a list's scroll bar came or went): a new one
        BITMAP b{};
        GetObjectW(w->backing, sizeof b, &b);
        if (b.bmWidth != kept.cx || b.bmHeight != kept.cy) {
            DeleteObject(w->backing);
            w->backing = nullptr;
        }
    }
    // An empty client area gets no bitmap. The caller still receives a memory DC, and what it
    // draws is not kept.
    if (!w->backing && kept.cx > 0 && kept.cy > 0) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kept.cx;
        // A negative height makes the rows run from top to bottom.
        bi.bmiHeader.biHeight = -kept.cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        w->backing = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc && w->backing)
        SelectObject(dc, w->backing);
    w->paintDc = dc;
    ps->hdc = dc;
    ps->fErase = TRUE;
    ps->rcPaint = w->invalid ? w->update : RECT{0, 0, 0, 0};
    // Cleared only after rcPaint has taken the update rectangle. A procedure that answers WM_PAINT
    // without BeginPaint stays invalid and is asked again, while an InvalidateRect made during the
    // painting survives for the next pass.
    w->invalid = false;
    return dc;
}

KAVPLAT_API BOOL WINAPI EndPaint(HWND h, const PAINTSTRUCT* ps) {
    Window* w = kavui::checked(h);
    if (!w || !ps)
        return FALSE;
    // Deletes only the DC; the picture remains in the backing bitmap for KavUi_BackingBitmap and
    // the next paint.
    if (ps->hdc)
        DeleteDC(ps->hdc);
    w->paintDc = nullptr;
    return TRUE;
}

KAVPLAT_API int WINAPI KavUi_PaintInvalid(void) {
    int n = 0;
    std::vector<HWND> order;
    // Taken from the back, hence filled in reverse. Window 1 with children 2 and 3, followed by a
    // top-level window 4, is painted as 1, 2, 3, 4.
    std::vector<HWND> todo(sys().topLevel.rbegin(), sys().topLevel.rend());
    while (!todo.empty()) { // parents before children, children in creation order
        HWND h = todo.back();
        todo.pop_back();
        order.push_back(h);
        if (Window* w = kavui::window(h))
            todo.insert(todo.end(), w->children.rbegin(), w->children.rend());
    }
    for (HWND h : order) {
        // The order was fixed before any painting, so a handler may since have destroyed a window
        // on the list. Windows created meanwhile wait for the next call.
        Window* w = kavui::window(h);
        if (w && w->invalid && kavui::ancestors_visible(w)) {
            SendMessageW(h, WM_PAINT, 0, 0);
            ++n;
        }
    }
    return n;
}

// The window keeps ownership: the bitmap is null before the first paint, and a resize or the
// window's end deletes it.
KAVPLAT_API HBITMAP WINAPI KavUi_BackingBitmap(HWND h) {
    Window* w = kavui::checked(h);
    return w ? w->backing : nullptr;
}

KAVPLAT_API DWORD WINAPI GetSysColor(int i) {
    return i >= 0 && i < kavui::kColorCount ? sys().colors[i] : 0;
}

// The brush is shared and stays the system's, so callers must not delete it or keep it across
// KavUi_SetSysColor.
KAVPLAT_API HBRUSH WINAPI GetSysColorBrush(int i) {
    if (i < 0 || i >= kavui::kColorCount)
        return nullptr;
    HBRUSH& b = sys().brushes[i];
    if (!b)
        b = CreateSolidBrush(sys().colors[i]);
    return b;
}

KAVPLAT_API void WINAPI KavUi_SetSysColor(int i, DWORD color) {
    if (i < 0 || i >= kavui::kColorCount)
        return;
    sys().colors[i] = color;
    // The cached brush has the old colour; dropping it makes the next GetSysColorBrush create a
    // new one. No window is invalidated by this.
    if (HBRUSH& b = sys().brushes[i]) {
        DeleteObject(b);
        b = nullptr;
    }
}

// Limits each side on its own: 2000 by 500 is kept as 1036 by 500. Negative sizes become 0, for
// which BeginPaint makes no bitmap.
SIZE kavui::kept_pixels(LONG width, LONG height) {
    return {std::clamp<LONG>(width, 0, GetSystemMetrics(SM_CXMAXTRACK)),
            std::clamp<LONG>(height, 0, GetSystemMetrics(SM_CYMAXTRACK))};
}

// Fixed values, with 0 for an index not listed. frame_of has the caption height and border widths
// written out as numbers of its own, so change both together.
KAVPLAT_API int WINAPI GetSystemMetrics(int i) {
    switch (i) {
        case SM_CXSCREEN:
            return 1024;
        case SM_CYSCREEN:
            return 768;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return 16;
        case SM_CYCAPTION:
            return 18;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXMAXTRACK: // the screen and a sizing frame each side
            return 1024 + 12;
        case SM_CYMAXTRACK:
            return 768 + 12;
    }
    return 0;
}

// The windows go first, so their last handlers run before the driver's state is cleared.
KAVPLAT_API void WINAPI KavUi_Reset(void) {
    kavui::release_window_system_objects();
    kavui::reset_driver();
    kavui::reset_choosers();
    kavui::reset_shell_help();
}

// Counts children as well as top-level windows, and a window being destroyed until forget has
// erased it.
KAVPLAT_API int WINAPI KavUi_LiveWindows(void) {
    return int(sys().windows.size());
}
