// The tree view: items kept per window by handle, the TVM_ messages (silent, as every
// "set" message of the window system), and the user's choices and expands, which notify
// the parent with WM_NOTIFY as the real control does.
#include "ui/tree_view.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "internal.h"

namespace kavui {
namespace {

using Id = uintptr_t; // an item's handle as a number; 0 is no item

struct Node {
    Id parent = 0;
    std::vector<Id> children;
    std::u16string text;
    LPARAM param = 0;
    int image = 0, selectedImage = 0;
    int cChildren = -1; // -1: not set, the children decide
    bool expanded = false, expandedOnce = false;
};

struct Tree {
    std::unordered_map<Id, Node> nodes; // references stay valid while other items come and go
    std::vector<Id> roots;
    Id caret = 0;
    Id firstVisible = 0; // as last asked for; see first_visible_index
};

// Kept outside the windows so that the shared window record needs no field of its own;
// a tree's entry goes with its window at WM_NCDESTROY.
std::map<HWND, Tree>& trees() {
    static auto* t = new std::map<HWND, Tree>;
    return *t;
}

// Handles are never reused in a process, so a handle of a deleted item or of another
// tree is known as such.
Id take_id() {
    static Id next = 0x1000;
    return next++;
}

HTREEITEM handle(Id id) {
    return reinterpret_cast<HTREEITEM>(id);
}

Tree* tree_of(HWND h) {
    auto it = trees().find(h);
    return it == trees().end() ? nullptr : &it->second;
}

// The item's id when hItem is an item of the tree, else 0 (TVI_ values and stale handles).
Id find(const Tree& t, HTREEITEM hItem) {
    const Id id = reinterpret_cast<Id>(hItem);
    return t.nodes.count(id) ? id : 0;
}

std::vector<Id>& siblings(Tree& t, Id parent) {
    return parent ? t.nodes.at(parent).children : t.roots;
}

bool has_button(const Node& n) {
    return !n.children.empty() || n.cChildren > 0;
}

// Whether every ancestor is expanded, so that a user sees the item.
bool reachable(const Tree& t, Id id) {
    for (Id p = t.nodes.at(id).parent; p; p = t.nodes.at(p).parent)
        if (!t.nodes.at(p).expanded)
            return false;
    return true;
}

void expand_ancestors(Tree& t, Id id) {
    for (Id p = t.nodes.at(id).parent; p; p = t.nodes.at(p).parent) {
        Node& n = t.nodes.at(p);
        n.expanded = n.expandedOnce = true;
    }
}

struct Line {
    Id id;
    int depth;
};
void collect_visible(const Tree& t, const std::vector<Id>& level, int depth, std::vector<Line>& out) {
    for (Id id : level) {
        out.push_back({id, depth});
        const Node& n = t.nodes.at(id);
        if (n.expanded)
            collect_visible(t, n.children, depth + 1, out);
    }
}
std::vector<Line> visible_lines(const Tree& t) {
    std::vector<Line> out;
    collect_visible(t, t.roots, 0, out);
    return out;
}

int lines_per_page(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return std::max(1, int((r.bottom - r.top) / kTreeLineHeight));
}

int index_of(const std::vector<Line>& lines, Id id) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].id == id)
            return int(i);
    return -1;
}

// The line at the top of the view: the item last asked for, or its nearest visible
// ancestor when a collapse hid it; never so far down that the view's last page is not
// full (as the real control scrolls no further).
int first_visible_index(HWND h, const Tree& t, const std::vector<Line>& lines) {
    if (lines.empty())
        return -1;
    Id id = t.nodes.count(t.firstVisible) ? t.firstVisible : 0;
    while (id && !reachable(t, id))
        id = t.nodes.at(id).parent;
    const int wanted = id ? std::max(0, index_of(lines, id)) : 0;
    return std::min(wanted, std::max(0, int(lines.size()) - lines_per_page(h)));
}

// Scrolls as little as makes the line of id seen (its ancestors expanded first).
void ensure_visible(HWND h, Tree& t, Id id) {
    expand_ancestors(t, id);
    const std::vector<Line> lines = visible_lines(t);
    const int at = index_of(lines, id);
    const int first = first_visible_index(h, t, lines);
    const int page = lines_per_page(h);
    if (at < first)
        t.firstVisible = id;
    else if (at >= first + page)
        t.firstVisible = lines[size_t(at - page + 1)].id;
}

UINT state_of(const Tree& t, Id id) {
    const Node& n = t.nodes.at(id);
    return (t.caret == id ? TVIS_SELECTED : 0u) | (n.expanded ? TVIS_EXPANDED : 0u) |
           (n.expandedOnce ? TVIS_EXPANDEDONCE : 0u);
}

// What the notifications give of an item: handle, state and lParam.
TVITEMW notify_item(const Tree& t, Id id) {
    TVITEMW item{};
    if (!id)
        return item;
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = handle(id);
    item.state = state_of(t, id);
    item.stateMask = TVIS_SELECTED | TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    item.lParam = t.nodes.at(id).param;
    return item;
}

// WM_NOTIFY to the tree's parent; the parent's answer (0 without a parent).
LRESULT notify(HWND h, UINT code, NMTREEVIEWW& nm) {
    Window* w = window(h);
    if (!w || !w->parent)
        return 0;
    nm.hdr = {h, UINT_PTR(w->id), code};
    return SendMessageW(w->parent, WM_NOTIFY, WPARAM(w->id), reinterpret_cast<LPARAM>(&nm));
}

bool is_text_callback(LPCWSTR p) {
    return p == reinterpret_cast<LPCWSTR>(intptr_t(-1));
}

// The fields of item that its mask gives. A state bit changes where stateMask has it:
// TVIS_EXPANDED expands or collapses, TVIS_SELECTED makes the item the selection (or
// clears a selection it held).
void apply(Tree& t, Id id, const TVITEMW& item) {
    Node& n = t.nodes.at(id);
    if (item.mask & TVIF_TEXT)
        n.text = item.pszText && !is_text_callback(item.pszText)
                     ? std::u16string(kavplat::wview(item.pszText))
                     : std::u16string();
    if (item.mask & TVIF_IMAGE)
        n.image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE)
        n.selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM)
        n.param = item.lParam;
    if (item.mask & TVIF_CHILDREN)
        n.cChildren = item.cChildren;
    if (item.mask & TVIF_STATE) {
        if (item.stateMask & TVIS_EXPANDED) {
            n.expanded = (item.state & TVIS_EXPANDED) != 0;
            n.expandedOnce = n.expandedOnce || n.expanded;
        }
        if (item.stateMask & TVIS_SELECTED) {
            if (item.state & TVIS_SELECTED)
                t.caret = id;
            else if (t.caret == id)
                t.caret = 0;
        }
    }
}

void read(const Tree& t, Id id, TVITEMW& item) {
    const Node& n = t.nodes.at(id);
    if ((item.mask & TVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const size_t len = std::min(n.text.size(), size_t(item.cchTextMax - 1));
        std::copy_n(n.text.data(), len, item.pszText);
        item.pszText[len] = u'\0';
    }
    if (item.mask & TVIF_IMAGE)
        item.iImage = n.image;
    if (item.mask & TVIF_SELECTEDIMAGE)
        item.iSelectedImage = n.selectedImage;
    if (item.mask & TVIF_PARAM)
        item.lParam = n.param;
    if (item.mask & TVIF_CHILDREN)
        item.cChildren = n.cChildren >= 0 ? n.cChildren : (n.children.empty() ? 0 : 1);
    if (item.mask & TVIF_STATE)
        item.state = state_of(t, id) & item.stateMask;
}

HTREEITEM insert(HWND h, Tree& t, const TVINSERTSTRUCTW* is) {
    if (!is)
        return nullptr;
    Id parent = 0;
    if (is->hParent && is->hParent != TVI_ROOT && !(parent = find(t, is->hParent)))
        return nullptr;
    std::vector<Id>& level = siblings(t, parent);
    Node n;
    n.parent = parent;
    size_t where = level.size();
    if (is->hInsertAfter == TVI_FIRST)
        where = 0;
    else if (is->hInsertAfter == TVI_SORT) {
        // After the last sibling whose text is not greater, compared without case.
        const std::u16string key =
            (is->item.mask & TVIF_TEXT) && is->item.pszText && !is_text_callback(is->item.pszText)
                ? lower(kavplat::wview(is->item.pszText))
                : std::u16string();
        where = 0;
        while (where < level.size() && lower(t.nodes.at(level[where]).text) <= key)
            ++where;
    } else if (is->hInsertAfter && is->hInsertAfter != TVI_LAST) {
        const Id after = find(t, is->hInsertAfter);
        const auto at = std::find(level.begin(), level.end(), after);
        if (!after || at == level.end())
            return nullptr; // not a child of hParent
        where = size_t(at - level.begin()) + 1;
    }
    const Id id = take_id();
    t.nodes.emplace(id, n);
    level.insert(level.begin() + std::ptrdiff_t(where), id);
    apply(t, id, is->item);
    InvalidateRect(h, nullptr, TRUE);
    return handle(id);
}

void collect_subtree(const Tree& t, Id id, std::vector<Id>& out) {
    for (Id c : t.nodes.at(id).children)
        collect_subtree(t, c, out);
    out.push_back(id); // children before their parent
}

// Removes the items and everything under them, then tells the parent of each removed
// item (children first) with TVN_DELETEITEMW, whose itemOld holds its handle and lParam.
void remove(HWND h, Tree& t, const std::vector<Id>& tops, bool tell) {
    std::vector<Id> gone;
    for (Id top : tops)
        collect_subtree(t, top, gone);
    std::vector<std::pair<Id, LPARAM>> told;
    for (Id top : tops) {
        const Id parent = t.nodes.at(top).parent;
        std::vector<Id>& level = siblings(t, parent);
        level.erase(std::remove(level.begin(), level.end(), top), level.end());
        if (std::find(gone.begin(), gone.end(), t.firstVisible) != gone.end())
            t.firstVisible = parent;
    }
    for (Id id : gone) {
        told.push_back({id, t.nodes.at(id).param});
        if (t.caret == id)
            t.caret = 0;
        t.nodes.erase(id);
    }
    InvalidateRect(h, nullptr, TRUE);
    if (!tell)
        return;
    for (const auto& [id, param] : told) {
        if (!window(h))
            return;
        NMTREEVIEWW nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = handle(id);
        nm.itemOld.lParam = param;
        notify(h, TVN_DELETEITEMW, nm);
    }
}

HTREEITEM next_item(HWND h, const Tree& t, WPARAM code, HTREEITEM of) {
    const Id id = find(t, of);
    auto sibling = [&](int step) -> HTREEITEM {
        if (!id)
            return nullptr;
        const Id parent = t.nodes.at(id).parent;
        const std::vector<Id>& level = parent ? t.nodes.at(parent).children : t.roots;
        const auto at = std::find(level.begin(), level.end(), id) - level.begin() + step;
        return at >= 0 && at < std::ptrdiff_t(level.size()) ? handle(level[size_t(at)]) : nullptr;
    };
    switch (code) {
        case TVGN_ROOT:
            return t.roots.empty() ? nullptr : handle(t.roots.front());
        case TVGN_CHILD: {
            if (!of || of == TVI_ROOT)
                return t.roots.empty() ? nullptr : handle(t.roots.front());
            if (!id || t.nodes.at(id).children.empty())
                return nullptr;
            return handle(t.nodes.at(id).children.front());
        }
        case TVGN_NEXT:
            return sibling(+1);
        case TVGN_PREVIOUS:
            return sibling(-1);
        case TVGN_PARENT:
            return id ? handle(t.nodes.at(id).parent) : nullptr;
        case TVGN_CARET:
            return t.caret ? handle(t.caret) : nullptr;
        case TVGN_FIRSTVISIBLE: {
            const std::vector<Line> lines = visible_lines(t);
            const int first = first_visible_index(h, t, lines);
            return first < 0 ? nullptr : handle(lines[size_t(first)].id);
        }
    }
    return nullptr;
}

// ---- the user's actions ----

// The user's click on an item: the tree takes the focus, then TVN_SELCHANGINGW (a
// non-zero answer keeps the old selection), the selection moves, TVN_SELCHANGEDW.
BOOL user_select(HWND h, Id id) {
    SetFocus(h);
    Tree* t = tree_of(h);
    if (!t || !t->nodes.count(id) || t->caret == id)
        return TRUE;
    NMTREEVIEWW nm{};
    nm.action = TVC_BYMOUSE;
    nm.itemOld = notify_item(*t, t->caret);
    nm.itemNew = notify_item(*t, id);
    if (notify(h, TVN_SELCHANGINGW, nm) != 0)
        return TRUE;
    if (!(t = tree_of(h)) || !t->nodes.count(id))
        return TRUE;
    const Id old = t->caret;
    t->caret = id;
    InvalidateRect(h, nullptr, TRUE);
    nm = NMTREEVIEWW{};
    nm.action = TVC_BYMOUSE;
    nm.itemOld = old && t->nodes.count(old) ? notify_item(*t, old) : TVITEMW{};
    nm.itemNew = notify_item(*t, id);
    notify(h, TVN_SELCHANGEDW, nm);
    return TRUE;
}

// The user's click on an item's button: TVN_ITEMEXPANDINGW (a non-zero answer keeps the
// item as it is), the item expands or collapses, TVN_ITEMEXPANDEDW.
BOOL user_toggle(HWND h, Id id) {
    Tree* t = tree_of(h);
    if (!t || !t->nodes.count(id))
        return TRUE;
    const bool expand = !t->nodes.at(id).expanded;
    NMTREEVIEWW nm{};
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew = notify_item(*t, id);
    if (notify(h, TVN_ITEMEXPANDINGW, nm) != 0)
        return TRUE;
    if (!(t = tree_of(h)) || !t->nodes.count(id))
        return TRUE;
    Node& n = t->nodes.at(id);
    n.expanded = expand;
    n.expandedOnce = n.expandedOnce || expand;
    InvalidateRect(h, nullptr, TRUE);
    nm = NMTREEVIEWW{};
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    nm.itemNew = notify_item(*t, id);
    notify(h, TVN_ITEMEXPANDEDW, nm);
    return TRUE;
}

BOOL refused(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The item the action names: value is its handle, or -1 with text the first item in
// order whose text matches without case, among the lines a user sees first.
Id named_item(const Tree& t, const KAVUI_ACTION& a) {
    if (a.value > 0)
        return find(t, handle(Id(unsigned(a.value))));
    if (a.value != -1 || !a.text)
        return 0;
    const std::u16string key = lower(kavplat::wview(a.text));
    for (const Line& l : visible_lines(t))
        if (lower(t.nodes.at(l.id).text) == key)
            return l.id;
    for (const auto& [id, n] : t.nodes) // a match hidden in a collapsed branch
        if (lower(n.text) == key)
            return id;
    return 0;
}

} // namespace

std::vector<TreeLine> tree_visible_lines(HWND h) {
    std::vector<TreeLine> out;
    const Tree* t = tree_of(h);
    if (!t)
        return out;
    const std::vector<Line> lines = visible_lines(*t);
    const int first = first_visible_index(h, *t, lines);
    for (size_t i = first < 0 ? lines.size() : size_t(first); i < lines.size(); ++i) {
        const Node& n = t->nodes.at(lines[i].id);
        out.push_back({handle(lines[i].id), lines[i].depth, n.text, t->caret == lines[i].id, n.expanded,
                       has_button(n), n.image, n.selectedImage});
    }
    return out;
}

LRESULT CALLBACK tree_view_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCDESTROY) {
        trees().erase(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    Tree& t = trees()[h];
    switch (msg) {
        case WM_DESTROY: // the parent hears of every item going, as it may own their lParams
            remove(h, t, std::vector<Id>(t.roots), true);
            break;
        case TVM_INSERTITEMW:
            return reinterpret_cast<LRESULT>(insert(h, t, reinterpret_cast<const TVINSERTSTRUCTW*>(lp)));
        case TVM_DELETEITEM: {
            const auto item = reinterpret_cast<HTREEITEM>(lp);
            if (!item || item == TVI_ROOT) {
                remove(h, t, std::vector<Id>(t.roots), true);
                return TRUE;
            }
            const Id id = find(t, item);
            if (!id)
                return FALSE;
            remove(h, t, {id}, true);
            return TRUE;
        }
        case TVM_EXPAND: {
            const Id id = find(t, reinterpret_cast<HTREEITEM>(lp));
            const UINT code = UINT(wp) & TVE_TOGGLE;
            if (!id || code == 0 || !has_button(t.nodes.at(id)))
                return FALSE;
            Node& n = t.nodes.at(id);
            n.expanded = code == TVE_TOGGLE ? !n.expanded : code == TVE_EXPAND;
            n.expandedOnce = n.expandedOnce || n.expanded;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(next_item(h, t, wp, reinterpret_cast<HTREEITEM>(lp)));
        case TVM_SELECTITEM: {
            const auto item = reinterpret_cast<HTREEITEM>(lp);
            const Id id = find(t, item);
            if (wp == TVGN_CARET && !item) {
                t.caret = 0;
                InvalidateRect(h, nullptr, TRUE);
                return TRUE;
            }
            if (!id || (wp != TVGN_CARET && wp != TVGN_FIRSTVISIBLE))
                return FALSE;
            if (wp == TVGN_CARET) {
                t.caret = id;
                ensure_visible(h, t, id);
            } else {
                expand_ancestors(t, id);
                t.firstVisible = id;
            }
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TVM_ENSUREVISIBLE: {
            const Id id = find(t, reinterpret_cast<HTREEITEM>(lp));
            if (!id)
                return FALSE;
            ensure_visible(h, t, id);
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case TVM_GETITEMW:
        case TVM_SETITEMW: {
            auto* item = reinterpret_cast<TVITEMW*>(lp);
            const Id id = item ? find(t, item->hItem) : 0;
            if (!id)
                return FALSE;
            if (msg == TVM_GETITEMW)
                read(t, id, *item);
            else {
                apply(t, id, *item);
                InvalidateRect(h, nullptr, TRUE);
            }
            return TRUE;
        }
        case TVM_GETCOUNT:
            return LRESULT(t.nodes.size());
    }
    return DefWindowProcW(h, msg, wp, lp);
}

bool tree_view_takes(const Window* c, int kind) {
    return kind == KAVUI_EXPAND ||
           (is_class(c, u"SysTreeView32") && (kind == KAVUI_CHOOSE || kind == KAVUI_DOUBLE_CLICK));
}

// A choice selects the item; a double click selects it, then NM_DBLCLK, then (unless the
// parent answered non-zero) toggles an item with a button; an expand toggles it. An item
// inside a collapsed branch cannot be reached: ERROR_ACCESS_DENIED.
BOOL tree_view_act(Window* c, const KAVUI_ACTION& a) {
    if (!is_class(c, u"SysTreeView32"))
        return refused(ERROR_INVALID_PARAMETER);
    const HWND h = c->handle;
    Tree& t = trees()[h];
    const Id id = named_item(t, a);
    if (!id)
        return refused(ERROR_INVALID_PARAMETER);
    if (!reachable(t, id))
        return refused(ERROR_ACCESS_DENIED);
    if (a.kind == KAVUI_EXPAND) {
        if (!has_button(t.nodes.at(id)))
            return refused(ERROR_INVALID_PARAMETER);
        return user_toggle(h, id);
    }
    user_select(h, id);
    if (a.kind != KAVUI_DOUBLE_CLICK || !window(h))
        return TRUE;
    NMHDR hdr{h, UINT_PTR(c->id), NM_DBLCLK};
    const LRESULT kept =
        c->parent ? SendMessageW(c->parent, WM_NOTIFY, WPARAM(c->id), reinterpret_cast<LPARAM>(&hdr)) : 0;
    const Tree* now = tree_of(h);
    if (kept == 0 && now && now->nodes.count(id) && has_button(now->nodes.at(id)))
        user_toggle(h, id);
    return TRUE;
}

} // namespace kavui
