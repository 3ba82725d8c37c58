// The standard controls' state, messages and notifications. "Set" messages change the
// state without notifying; the UI driver (dialog_manager.cpp) adds the notifications a
// user's action brings.
#include <algorithm>
#include <utility>

#include "internal.h"
#include "ui/window_system.h"

namespace kavui {
namespace {

// Focus changes reported to the parent with the class's own codes.
LRESULT focus_notify(Window* w, UINT msg, UINT setCode, UINT killCode) {
    // The callers pass WM_SETFOCUS or WM_KILLFOCUS, so whatever isn't the first is a loss of
    // focus.
    if (msg == WM_SETFOCUS)
        notify_parent(w, setCode);
    else
        notify_parent(w, killCode);
    return 0;
}

std::u16string text_of(LPARAM lp) {
    return lp ? std::u16string(kavplat::wview(reinterpret_cast<LPCWSTR>(lp))) : std::u16string();
}

// A null buffer gives just the length, which doesn't count the NUL. The message carries no buffer
// size, so the caller must have room for the length plus one.
LRESULT copy_text(const std::u16string& s, LPARAM out) {
    if (auto* p = reinterpret_cast<LPWSTR>(out)) {
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = u'\0';
    }
    return LRESULT(s.size());
}

// ---- items of list and combo boxes ----

struct ItemCodes {
    // One table per class lets item_message serve list and combo boxes with the same code. The
    // tables are filled by position, so a new member needs its value at the same place in both.
    UINT add, insert, remove, reset, setCur, getCur, getText, getTextLen, count, select, find, getData,
        setData;
};
constexpr ItemCodes kListCodes{LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                               LB_SETCURSEL,  LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,
                               LB_GETCOUNT,   LB_SELECTSTRING, LB_FINDSTRING,   LB_GETITEMDATA,
                               LB_SETITEMDATA};
constexpr ItemCodes kComboCodes{CB_ADDSTRING,  CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                CB_SETCURSEL,  CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                CB_GETCOUNT,   CB_SELECTSTRING, CB_FINDSTRING,   CB_GETITEMDATA,
                                CB_SETITEMDATA};

// An owner-drawn box without the has-strings style keeps a bare value per item instead of a text.
bool has_strings(const Window* w, bool combo) {
    const DWORD ownerDraw = combo ? CBS_OWNERDRAWFIXED : LBS_OWNERDRAWFIXED;
    const DWORD hasStrings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
    return !(w->style & ownerDraw) || (w->style & hasStrings);
}

// The first item from start + 1 on, wrapping, whose text begins with the prefix
// (compared without case); -1 when none.
int find_prefix(const ControlState& s, int start, std::u16string_view prefix) {
    const int n = int(s.items.size());
    const std::u16string p = lower(prefix);
    for (int k = 1; k <= n; ++k) {
        // With 3 items and start 1 the order is 2, 0, 1, so the start item is tried last. A start
        // of -1 gives 0, 1, 2. An empty prefix matches the first item tried.
        const int i = ((start < 0 ? -1 : start) + k) % n;
        if (lower(s.items[size_t(i)].text).starts_with(p))
            return i;
    }
    return -1;
}

// Messages on the items; handled is false for others. The combo's selection also
// sets its edit part's text.
LRESULT item_message(Window* w, bool combo, const ItemCodes& c, UINT msg, WPARAM wp, LPARAM lp,
                     bool& handled) {
    ControlState& s = w->state;
    // The count before the message takes effect, which is why a deletion returns n - 1.
    const int n = int(s.items.size());
    const bool sorted = w->style & (combo ? CBS_SORT : LBS_SORT);
    handled = true;
    // Takes -1 for no selection, or an index the caller has checked. It sends no notification.
    auto select = [&](int i) {
        s.cursel = i;
        if (combo)
            w->text = i >= 0 ? s.items[size_t(i)].text : u"";
        InvalidateRect(w->handle, nullptr, TRUE);
    };
    // The same parameter is a text pointer or the item's value, depending on the box's style.
    // Reading a value as a pointer would fail, so the style is asked first.
    auto item = [&](LPARAM value) {
        Item it;
        if (has_strings(w, combo))
            it.text = text_of(value);
        else
            it.data = value;
        return it;
    };
    if (msg == c.add) {
        Item it = item(lp);
        size_t at = s.items.size();
        if (sorted && has_strings(w, combo)) {
            const std::u16string key = lower(it.text);
            // upper_bound needs the items in lower-case order and places an equal text after those
            // present: "Pear" added to "apple", "pear" lands at 2.
            at = size_t(
                std::upper_bound(s.items.begin(), s.items.end(), key,
                                 [](const std::u16string& k, const Item& x) { return k < lower(x.text); }) -
                s.items.begin());
        }
        s.items.insert(s.items.begin() + long(at), it);
        // The selection stays on its item: with 2 selected, an item put in at 1 moves it to 3. No
        // selection, -1, is below every index and stays as it is.
        if (s.cursel >= int(at))
            ++s.cursel;
        InvalidateRect(w->handle, nullptr, TRUE);
        return LRESULT(at);
    }
    if (msg == c.insert) {
        // -1 appends, while another index outside 0 to n fails. The item goes where it is told
        // even in a sorted box.
        const int at = int(wp) == -1 ? n : int(wp);
        if (at < 0 || at > n)
            return LB_ERR;
        s.items.insert(s.items.begin() + at, item(lp));
        if (s.cursel >= at)
            ++s.cursel;
        InvalidateRect(w->handle, nullptr, TRUE);
        return at;
    }
    if (msg == c.remove) {
        const int at = int(wp);
        if (at < 0 || at >= n)
            return LB_ERR;
        s.items.erase(s.items.begin() + at);
        // Removing the selected item leaves no selection, and removing one before it moves the
        // index down by one.
        if (s.cursel == at)
            s.cursel = -1;
        else if (s.cursel > at)
            --s.cursel;
        InvalidateRect(w->handle, nullptr, TRUE);
        return n - 1;
    }
    if (msg == c.reset) {
        s.items.clear();
        s.cursel = -1;
        s.top = 0;
        if (combo)
            w->text.clear();
        InvalidateRect(w->handle, nullptr, TRUE);
        return 0;
    }
    if (msg == c.setCur) {
        const int at = int(wp);
        // -1 is the way to clear the selection, and it returns LB_ERR like an index out of range.
        // Both leave the box without a selection.
        if (at < 0 || at >= n) {
            select(-1);
            return LB_ERR;
        }
        select(at);
        return at;
    }
    // No selection is -1, the same value as LB_ERR and CB_ERR, so it needs no case of its own.
    if (msg == c.getCur)
        return s.cursel;
    if (msg == c.count)
        return n;
    // Without strings, the text message writes the LONG_PTR itself to the buffer, and both
    // messages return its size in bytes instead of a text length.
    if (msg == c.getText || msg == c.getTextLen) {
        const int at = int(wp);
        if (at < 0 || at >= n)
            return LB_ERR;
        const Item& it = s.items[size_t(at)];
        if (!has_strings(w, combo)) { // the item's data stands for its text
            if (msg == c.getText && lp)
                *reinterpret_cast<LONG_PTR*>(lp) = it.data;
            return LRESULT(sizeof(LONG_PTR));
        }
        return msg == c.getTextLen ? LRESULT(it.text.size()) : copy_text(it.text, lp);
    }
    if (msg == c.select || msg == c.find) {
        if (n == 0)
            return LB_ERR;
        // wParam is the item to search after, so -1 starts at the top. A find reports the index,
        // while a select also moves the selection to it.
        const int at = find_prefix(s, int(wp), text_of(lp));
        if (at >= 0 && msg == c.select)
            select(at);
        return at;
    }
    if (msg == c.getData) {
        const int at = int(wp);
        // An item's data may itself be -1, which then looks the same as LB_ERR.
        return at < 0 || at >= n ? LB_ERR : s.items[size_t(at)].data;
    }
    if (msg == c.setData) {
        const int at = int(wp);
        if (at < 0 || at >= n)
            return LB_ERR;
        s.items[size_t(at)].data = lp;
        return TRUE;
    }
    // Reached for a message outside the table, which the box's own procedure then handles.
    handled = false;
    return 0;
}

int clamp(const ControlState& s, int v) {
    // The bounds are put in order first, as std::clamp needs low before high and an up-down's
    // range may run from 100 to 0. There, 120 becomes 100 and -5 becomes 0.
    return std::clamp(v, std::min(s.minimum, s.maximum), std::max(s.minimum, s.maximum));
}

// A tool is known by its owner window and id together. The pointer leads into the tools vector and
// is good until tools are added or removed.
Tool* find_tool(ControlState& s, const TOOLINFOW* t) {
    if (!t)
        return nullptr;
    for (Tool& x : s.tools)
        if (x.owner == t->hwnd && x.id == t->uId)
            return &x;
    return nullptr;
}

// The text isn't copied: lpszText is set to the tool's own string, replacing the caller's pointer,
// and is good until that text or the tool list changes. cbSize is left as the caller set it.
void fill_tool(const Tool& x, TOOLINFOW* t) {
    t->uFlags = x.flags;
    t->hwnd = x.owner;
    t->uId = x.id;
    t->rect = x.rect;
    t->lParam = x.lParam;
    t->lpszText = const_cast<LPWSTR>(x.text.c_str());
}

} // namespace

void check_radio_in_group(Window* button) {
    Window* p = window(button->parent);
    if (!p)
        return;
    // The group runs from the WS_GROUP control at or before the button to the next one.
    auto& cs = p->children;
    const auto self = std::find(cs.begin(), cs.end(), button->handle);
    auto first = self;
    // Without a WS_GROUP control before the button, the group starts at the parent's first child.
    while (first != cs.begin() && !(window(*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != cs.end(); ++it) {
        Window* c = window(*it);
        // The first control is exempt because it usually carries WS_GROUP itself, and the loop
        // would end before doing anything.
        if (it != first && (c->style & WS_GROUP))
            break;
        // For four radio buttons with WS_GROUP on the first and third, checking the second clears
        // the first and stops at the third. Controls of other kinds in the group are passed over.
        if (is_class(c, u"Button") && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON && c != button &&
            c->state.check) {
            // The state is written directly, so the buttons that lose their mark tell the parent
            // nothing.
            c->state.check = 0;
            InvalidateRect(c->handle, nullptr, TRUE);
        }
    }
    button->state.check = BST_CHECKED;
    InvalidateRect(button->handle, nullptr, TRUE);
}

LRESULT CALLBACK static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    if (msg == STM_SETICON) {
        // The former icon is returned and not destroyed, so it is up to the caller to free it.
        HICON old = w->state.icon;
        w->state.icon = reinterpret_cast<HICON>(wp);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    if (msg == STM_GETICON)
        return reinterpret_cast<LRESULT>(w->state.icon);
    // Icon and bitmap have a slot each, so setting one leaves the other in place and returns the
    // former handle of the same kind.
    if (msg == STM_SETIMAGE && (wp == IMAGE_ICON || wp == IMAGE_BITMAP)) {
        LRESULT old = 0;
        if (wp == IMAGE_ICON) {
            old = reinterpret_cast<LRESULT>(std::exchange(w->state.icon, reinterpret_cast<HICON>(lp)));
        } else {
            old = reinterpret_cast<LRESULT>(std::exchange(w->state.bitmap, reinterpret_cast<HBITMAP>(lp)));
        }
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    if (msg == STM_GETIMAGE && (wp == IMAGE_ICON || wp == IMAGE_BITMAP))
        return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(w->state.icon)
                                : reinterpret_cast<LRESULT>(w->state.bitmap);
    // The other image kinds are answered with 0 here and don't reach DefWindowProcW.
    if (msg == STM_SETIMAGE || msg == STM_GETIMAGE)
        return 0;
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    switch (msg) {
        case BM_GETCHECK:
            return w->state.check;
        case BM_SETCHECK:
            // Redrawn on a real change only. No other button of the group is cleared: that is done
            // for a click, or by CheckRadioButton.
            if (w->state.check != int(wp)) {
                w->state.check = int(wp);
                InvalidateRect(h, nullptr, TRUE);
            }
            return 0;
        case BM_CLICK: { // a user's click: state first, then BN_CLICKED
            const DWORD type = w->style & BS_TYPEMASK;
            // A group box has nothing to click, so the parent isn't told either.
            if (type == BS_GROUPBOX)
                return 0;
            // An automatic check box goes to 0 from any non-zero state, and a three-state one goes
            // 0, 1, 2 and back to 0. The types without a branch here keep their state, and the
            // parent can change it when BN_CLICKED arrives.
            if (type == BS_AUTOCHECKBOX)
                w->state.check = w->state.check ? 0 : 1;
            else if (type == BS_AUTO3STATE)
                w->state.check = (w->state.check + 1) % 3;
            else if (type == BS_AUTORADIOBUTTON)
                check_radio_in_group(w);
            InvalidateRect(h, nullptr, TRUE);
            notify_parent(w, BN_CLICKED);
            return 0;
        }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    switch (msg) {
        case WM_SETTEXT: // no limit applies; EN_CHANGE follows as after typing
            w->text = text_of(lp);
            // The undo text belongs to the text just replaced, so it can't be brought back into
            // the new one.
            s.canUndo = false;
            s.selStart = s.selEnd = 0;
            InvalidateRect(h, nullptr, TRUE);
            notify_parent(w, EN_CHANGE);
            return TRUE;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return focus_notify(w, msg, EN_SETFOCUS, EN_KILLFOCUS);
        case EM_LIMITTEXT:
            // Zero stands for no limit, and EM_GETLIMITTEXT then reports 0x7FFFFFFE.
            s.limit = int(wp);
            return 0;
        case EM_GETLIMITTEXT:
            return s.limit ? s.limit : 0x7FFFFFFE;
        case EM_SETREADONLY:
            if (wp)
                w->style |= ES_READONLY;
            else
                w->style &= ~DWORD(ES_READONLY);
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case EM_SETPASSWORDCHAR:
            // The character and the style bit change together; a zero character turns the masking
            // off.
            s.password = char16_t(wp);
            if (wp)
                w->style |= ES_PASSWORD;
            else
                w->style &= ~DWORD(ES_PASSWORD);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR:
            return (w->style & ES_PASSWORD) ? s.password : 0;
        case EM_CANUNDO:
            return s.canUndo;
        case EM_EMPTYUNDOBUFFER:
            s.canUndo = false;
            return 0;
        case EM_UNDO: { // the text before the last typing comes back, and can be redone
            if (!s.canUndo)
                return FALSE;
            // canUndo stays set, so a second EM_UNDO swaps the two texts back.
            std::swap(w->text, s.undo);
            InvalidateRect(h, nullptr, TRUE);
            notify_parent(w, EN_CHANGE);
            return TRUE;
        }
        case EM_SETSEL: {
            // For "hello", (0, -1) selects 0 to 5, (4, 2) selects 2 to 4, and a negative start
            // gives 0 to 0. A position past the end is pulled back to 5, so the stored selection
            // lies inside the text with its start first.
            const int n = int(w->text.size());
            int a = int(wp), b = int(lp);
            if (a < 0) {
                a = b = 0;
            } else if (b < 0 || b > n)
                b = n;
            s.selStart = std::min(std::min(a, b), n);
            s.selEnd = std::min(std::max(a, b), n);
            return 0;
        }
        case EM_GETSEL:
            // The two pointers are optional and get the full values. The return value has 16 bits
            // for each end, so positions above 65535 are right through the pointers alone.
            if (wp)
                *reinterpret_cast<DWORD*>(wp) = DWORD(s.selStart);
            if (lp)
                *reinterpret_cast<DWORD*>(lp) = DWORD(s.selEnd);
            return MAKELONG(WORD(s.selStart), WORD(s.selEnd));
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    bool handled = false;
    // The item messages are tried first; the switch below sees just what item_message didn't
    // handle.
    const LRESULT r = item_message(w, false, kListCodes, msg, wp, lp, handled);
    if (handled)
        return r;
    switch (msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // A list box without LBS_NOTIFY keeps focus changes to itself, while edit and combo
            // boxes report them regardless of style.
            if (w->style & LBS_NOTIFY)
                return focus_notify(w, msg, LBN_SETFOCUS, LBN_KILLFOCUS);
            return 0;
        case LB_SETTABSTOPS: // kept in dialog units, as given
            // With a null array the count is taken as 0, so the tab stops are cleared and nothing
            // is read.
            s.tabStops.assign(reinterpret_cast<const int*>(lp),
                              reinterpret_cast<const int*>(lp) + (lp ? wp : 0));
            return TRUE;
        case LB_GETTOPINDEX:
            return s.top;
        case LB_SETTOPINDEX:
            // An empty list still accepts index 0, as the bound is at least 1.
            if (int(wp) < 0 || int(wp) >= std::max<int>(1, int(s.items.size())))
                return LB_ERR;
            s.top = int(wp);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case LB_GETITEMHEIGHT:
            return s.itemHeight;
        case LB_SETITEMHEIGHT:
            // The height is in the low word and applies to the whole box; the item index in wParam
            // plays no part.
            s.itemHeight = int(LOWORD(lp));
            return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK combobox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    bool handled = false;
    const LRESULT r = item_message(w, true, kComboCodes, msg, wp, lp, handled);
    if (handled)
        return r;
    switch (msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            return focus_notify(w, msg, CBN_SETFOCUS, CBN_KILLFOCUS);
        case CB_LIMITTEXT:
            s.limit = int(wp);
            return TRUE;
        case CB_SETEDITSEL:
            // The words are read as signed, so 0xFFFF is kept as -1. CB_GETEDITSEL packs it back
            // into 0xFFFF.
            s.selStart = short(LOWORD(lp));
            s.selEnd = short(HIWORD(lp));
            return TRUE;
        case CB_GETEDITSEL:
            return MAKELONG(WORD(s.selStart), WORD(s.selEnd));
        case CB_GETDROPPEDSTATE:
            return s.dropped;
        case CB_GETITEMHEIGHT:
            return s.itemHeight;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// A scroll bar's position stops where its page reaches the end of the range.
int scroll_clamp(const ControlState& s, int v) {
    // With the range 0 to 100 and a page of 10 the highest position is 91, where the page covers
    // 91 to 100. A page of 0 or 1 allows 100. If the page is larger than the range the outer max
    // keeps the upper bound from falling below the lower, and the position stays at the low end.
    const int low = std::min(s.minimum, s.maximum), high = std::max(s.minimum, s.maximum);
    return std::clamp(v, low, std::max(low, high - std::max(s.page - 1, 0)));
}

LRESULT CALLBACK scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    switch (msg) {
        case WM_CREATE:
            // A new scroll bar has no page and a maximum of 0 until the program sets them.
            s.maximum = 0;
            s.page = 0;
            return 0;
        // The previous position is returned, not the one that results from clamping.
        case SBM_SETPOS: {
            const int old = s.pos;
            s.pos = scroll_clamp(s, int(wp));
            if (lp)
                InvalidateRect(h, nullptr, TRUE);
            return old;
        }
        case SBM_GETPOS:
            return s.pos;
        case SBM_SETRANGE:
            s.minimum = int(wp);
            s.maximum = int(lp);
            // The position is fitted in again, as the new range may no longer contain it.
            s.pos = scroll_clamp(s, s.pos);
            return 0;
        case SBM_GETRANGE:
            if (wp)
                *reinterpret_cast<int*>(wp) = s.minimum;
            if (lp)
                *reinterpret_cast<int*>(lp) = s.maximum;
            return 0;
        case SBM_SETSCROLLINFO: {
            const auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            // Fields outside the mask keep their values, so a caller can change the page alone.
            if (si->fMask & SIF_RANGE) {
                s.minimum = si->nMin;
                s.maximum = si->nMax;
            }
            if (si->fMask & SIF_PAGE)
                s.page = int(si->nPage);
            if (si->fMask & SIF_POS)
                s.pos = si->nPos;
            // Clamped once, after range, page and position are in place, so their order in the
            // structure doesn't matter. Position 95 set together with 0 to 100 and a page of 10
            // ends as 91, which is also what is returned.
            s.pos = scroll_clamp(s, s.pos);
            if (wp)
                InvalidateRect(h, nullptr, TRUE);
            return s.pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            // Just the fields asked for by the mask are filled, and the others in the caller's
            // structure stay as they were.
            if (si->fMask & SIF_RANGE) {
                si->nMin = s.minimum;
                si->nMax = s.maximum;
            }
            if (si->fMask & SIF_PAGE)
                si->nPage = UINT(s.page);
            if (si->fMask & SIF_POS)
                si->nPos = s.pos;
            return TRUE;
        }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    // The common end of the messages that change range or position: it brings the position back
    // inside the range and redraws if the message asks for it.
    auto changed = [&](BOOL redraw) {
        s.pos = clamp(s, s.pos);
        if (redraw)
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    };
    switch (msg) {
        case WM_CREATE:
            s.page = 20;
            return 0;
        case TBM_GETPOS:
            return s.pos;
        case TBM_GETRANGEMIN:
            return s.minimum;
        case TBM_GETRANGEMAX:
            return s.maximum;
        case TBM_SETPOS:
            // The range has to be set before the position: in a range of 0 to 100 a position of
            // 150 becomes 100, and widening the range later doesn't bring it back.
            s.pos = int(lp);
            return changed(BOOL(wp));
        case TBM_SETRANGE:
            // Both ends are packed as signed 16-bit words, so 0xFFF6 is read as -10. The messages
            // for a single end carry a full int and can go beyond that.
            s.minimum = short(LOWORD(lp));
            s.maximum = short(HIWORD(lp));
            return changed(BOOL(wp));
        case TBM_SETRANGEMIN:
            s.minimum = int(lp);
            return changed(BOOL(wp));
        case TBM_SETRANGEMAX:
            s.maximum = int(lp);
            return changed(BOOL(wp));
        case TBM_SETTICFREQ:
            return 0;
        case TBM_SETPAGESIZE: {
            // The former size is returned so that the caller can restore it, as with the line size
            // below.
            const int old = s.page;
            s.page = int(lp);
            return old;
        }
        case TBM_GETPAGESIZE:
            return s.page;
        case TBM_SETLINESIZE: {
            const int old = s.line;
            s.line = int(lp);
            return old;
        }
        case TBM_GETLINESIZE:
            return s.line;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// The range is kept as (lower, upper) in minimum and maximum; the position stays inside.
LRESULT CALLBACK updown_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    switch (msg) {
        case WM_CREATE:
            s.minimum = 100; // the class's start range runs from 100 down to 0
            s.maximum = 0;
            s.pos = 0;
            return 0;
        case UDM_SETRANGE:
            // The low word is the upper end and the high word the lower one. UDM_SETRANGE32 has
            // them the other way round, with the lower end in wParam.
            s.maximum = short(LOWORD(lp));
            s.minimum = short(HIWORD(lp));
            s.pos = clamp(s, s.pos);
            return 0;
        case UDM_SETRANGE32:
            s.minimum = int(wp);
            s.maximum = int(lp);
            s.pos = clamp(s, s.pos);
            return 0;
        case UDM_GETRANGE:
            // Each end is cut to 16 bits, so a range set by UDM_SETRANGE32 may need UDM_GETRANGE32
            // to be read in full.
            return MAKELONG(WORD(s.maximum), WORD(s.minimum));
        case UDM_GETRANGE32:
            if (wp)
                *reinterpret_cast<int*>(wp) = s.minimum;
            if (lp)
                *reinterpret_cast<int*>(lp) = s.maximum;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            const int old = s.pos;
            // UDM_SETPOS carries a signed 16-bit value in the low word, so 0xFFFF means -1;
            // UDM_SETPOS32 uses the whole parameter.
            s.pos = clamp(s, msg == UDM_SETPOS ? int(short(LOWORD(lp))) : int(lp));
            return old;
        }
        case UDM_GETPOS:
            // The high word is the error flag, 0 for success. A position of -1 comes back as 65535
            // in the low word, and the caller has to read it as a short.
            return MAKELONG(WORD(s.pos), 0);
        case UDM_GETPOS32:
            // This BOOL reports an error, so FALSE means the position is good.
            if (lp)
                *reinterpret_cast<BOOL*>(lp) = FALSE;
            return s.pos;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK tooltip_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    const auto* t = reinterpret_cast<const TOOLINFOW*>(lp);
    switch (msg) {
        case TTM_ADDTOOLW: {
            if (!t)
                return FALSE;
            Tool x;
            x.flags = t->uFlags;
            x.owner = t->hwnd;
            x.id = t->uId;
            x.rect = t->rect;
            x.lParam = t->lParam;
            // A value up to 0xFFFF is a resource number and not an address, so it must not be read
            // as a string. The tool then keeps an empty text.
            if (t->lpszText && reinterpret_cast<uintptr_t>(t->lpszText) > 0xFFFF)
                x.text = kavplat::wview(t->lpszText);
            s.tools.push_back(x);
            return TRUE;
        }
        case TTM_DELTOOLW:
            // find_tool returns a pointer into the vector, and its distance from the first element
            // gives the index to erase. An unknown tool is ignored.
            if (Tool* x = find_tool(s, t))
                s.tools.erase(s.tools.begin() + (x - s.tools.data()));
            return 0;
        case TTM_UPDATETIPTEXTW:
            // A null text or a resource number empties the tool's text instead of leaving the old
            // one.
            if (Tool* x = find_tool(s, t))
                x->text = t->lpszText && reinterpret_cast<uintptr_t>(t->lpszText) > 0xFFFF
                              ? std::u16string(kavplat::wview(t->lpszText))
                              : std::u16string();
            return 0;
        case TTM_NEWTOOLRECTW:
            if (Tool* x = find_tool(s, t))
                x->rect = t->rect;
            return 0;
        case TTM_SETMAXTIPWIDTH: {
            const int old = s.maxTipWidth;
            s.maxTipWidth = int(lp);
            return old;
        }
        case TTM_GETTOOLCOUNT:
            return LRESULT(s.tools.size());
        case TTM_GETTOOLINFOW:
            if (Tool* x = find_tool(s, t)) {
                // The caller's structure serves as the key first and is then overwritten with the
                // tool's values.
                fill_tool(*x, const_cast<TOOLINFOW*>(t));
                return TRUE;
            }
            return FALSE;
        case TTM_GETTEXTW: // wParam: the buffer's size in characters, at t->lpszText
            if (Tool* x = find_tool(s, t); x && t->lpszText && wp > 0) {
                // The size includes the NUL: "Save all" in a buffer of 4 gives "Sav". With a size
                // of 0 nothing is written, not even the NUL.
                const size_t n = std::min(x->text.size(), size_t(wp) - 1);
                std::copy_n(x->text.data(), n, t->lpszText);
                t->lpszText[n] = u'\0';
            }
            return 0;
        case TTM_ENUMTOOLSW:
            // The index is compared unsigned, so a negative one is a very large number and is
            // refused too. A caller can count up from 0 until FALSE comes back.
            if (wp >= s.tools.size() || !t)
                return FALSE;
            fill_tool(s.tools[wp], const_cast<TOOLINFOW*>(t));
            return TRUE;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// The tabs {text, image, lParam}; the first tab inserted becomes the selection.
LRESULT CALLBACK tab_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window(h);
    ControlState& s = w->state;
    const int n = int(s.tabs.size());
    const int at = int(wp);
    // For messages whose lParam is no item this pointer is never followed; the cases that use it
    // check it for null first.
    auto* item = reinterpret_cast<TCITEMW*>(lp);
    // Copies the fields named by the mask into a tab, so TCM_SETITEMW can change the image and
    // keep the text.
    auto set = [&](Tab& t) {
        if (item->mask & TCIF_TEXT)
            t.text = item->pszText ? std::u16string(kavplat::wview(item->pszText)) : std::u16string();
        if (item->mask & TCIF_IMAGE)
            t.image = item->iImage;
        if (item->mask & TCIF_PARAM)
            t.param = item->lParam;
    };
    switch (msg) {
        case TCM_INSERTITEMW: {
            if (!item || at < 0)
                return -1;
            // An index past the end appends the tab, and the place really used is returned.
            const int where = std::min(at, n);
            Tab t;
            set(t);
            s.tabs.insert(s.tabs.begin() + where, t);
            // With no selection, the first tab gets it, which also happens after the selected tab
            // was deleted. Otherwise the selection stays on its tab: with 1 selected, a tab put in
            // at 0 moves it to 2.
            if (s.cursel < 0)
                s.cursel = 0;
            else if (s.cursel >= where && n > 0)
                ++s.cursel;
            InvalidateRect(h, nullptr, TRUE);
            return where;
        }
        case TCM_SETITEMW:
            if (!item || at < 0 || at >= n)
                return FALSE;
            set(s.tabs[size_t(at)]);
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMW: {
            if (!item || at < 0 || at >= n)
                return FALSE;
            const Tab& t = s.tabs[size_t(at)];
            // The text is copied into the caller's buffer and cut to cchTextMax - 1 characters, so
            // that the NUL fits.
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                const size_t len = std::min(t.text.size(), size_t(item->cchTextMax - 1));
                std::copy_n(t.text.data(), len, item->pszText);
                item->pszText[len] = u'\0';
            }
            if (item->mask & TCIF_IMAGE)
                item->iImage = t.image;
            if (item->mask & TCIF_PARAM)
                item->lParam = t.param;
            return TRUE;
        }
        case TCM_DELETEITEM:
            if (at < 0 || at >= n)
                return FALSE;
            s.tabs.erase(s.tabs.begin() + at);
            // Deleting the selected tab selects no neighbour; the control stays without a
            // selection until one is set or a tab is inserted.
            if (s.cursel == at)
                s.cursel = -1;
            else if (s.cursel > at)
                --s.cursel;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s.tabs.clear();
            s.cursel = -1;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMCOUNT:
            return n;
        case TCM_GETCURSEL:
            return s.cursel;
        case TCM_SETCURSEL: { // silent
            const int old = s.cursel;
            // A bad index leaves the selection alone, unlike in a list box, where it clears it. A
            // return of -1 can also mean that no tab was selected before.
            if (at < 0 || at >= n)
                return -1;
            s.cursel = at;
            InvalidateRect(h, nullptr, TRUE);
            return old;
        }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK generic_control_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(h, msg, wp, lp);
}

} // namespace kavui

KAVPLAT_API BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND b = GetDlgItem(dlg, id);
    if (!b)
        return FALSE;
    // Sent as a message, so the button's own procedure sets the state and redraws. The parent gets
    // no BN_CLICKED.
    SendMessageW(b, BM_SETCHECK, check, 0);
    return TRUE;
}

KAVPLAT_API UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
    HWND b = GetDlgItem(dlg, id);
    // A missing control gives 0, the same as an unchecked button.
    return b ? UINT(SendMessageW(b, BM_GETCHECK, 0, 0)) : 0;
}

KAVPLAT_API BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
    kavui::Window* d = kavui::window(dlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The group is the range of ids and not the WS_GROUP run that a click uses. If check lies
    // outside the range, the whole range ends up unchecked.
    for (HWND c : d->children) {
        kavui::Window* w = kavui::window(c);
        if (w->id >= first && w->id <= last)
            SendMessageW(c, BM_SETCHECK, w->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

namespace {
kavui::Window* scroll_bar(HWND h, int bar) {
    kavui::Window* w = kavui::window(h);
    // Scroll bar controls are served here, not the bars in a window's own frame: SB_HORZ or
    // SB_VERT gives ERROR_INVALID_PARAMETER. A handle that is no window gives
    // ERROR_INVALID_WINDOW_HANDLE.
    if (!w || bar != SB_CTL || !kavui::is_class(w, u"ScrollBar")) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}
} // namespace

KAVPLAT_API int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    // A position can be 0 too, so the last error that scroll_bar sets is what marks a failure.
    return scroll_bar(h, bar) ? int(SendMessageW(h, SBM_SETPOS, WPARAM(pos), redraw)) : 0;
}

KAVPLAT_API int WINAPI GetScrollPos(HWND h, int bar) {
    return scroll_bar(h, bar) ? int(SendMessageW(h, SBM_GETPOS, 0, 0)) : 0;
}

KAVPLAT_API BOOL WINAPI SetScrollRange(HWND h, int bar, int lo, int hi, BOOL) {
    if (!scroll_bar(h, bar))
        return FALSE;
    SendMessageW(h, SBM_SETRANGE, WPARAM(lo), hi);
    return TRUE;
}

KAVPLAT_API int WINAPI SetScrollInfo(HWND h, int bar, const SCROLLINFO* si, BOOL redraw) {
    // A null structure is turned away before scroll_bar runs, so in that case the last error isn't
    // set here.
    if (!si || !scroll_bar(h, bar))
        return 0;
    return int(SendMessageW(h, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(si)));
}

KAVPLAT_API BOOL WINAPI GetScrollInfo(HWND h, int bar, SCROLLINFO* si) {
    if (!si || !scroll_bar(h, bar))
        return FALSE;
    return SendMessageW(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)) != 0;
}

// Reads the control's state directly and sends no message. A handle that is no window counts as
// having no tools.
KAVPLAT_API int WINAPI KavUi_ToolCount(HWND tip) {
    kavui::Window* w = kavui::window(tip);
    return w ? int(w->state.tools.size()) : 0;
}

KAVPLAT_API BOOL WINAPI KavUi_Tool(HWND tip, int index, TOOLINFOW* tool) {
    kavui::Window* w = kavui::window(tip);
    if (!w || !tool || index < 0 || index >= int(w->state.tools.size()))
        return FALSE;
    // The text pointer filled in belongs to the tool, so a caller that wants to keep the text must
    // copy it before the tools change.
    kavui::fill_tool(w->state.tools[size_t(index)], tool);
    return TRUE;
}
