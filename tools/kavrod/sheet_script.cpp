// The script of kavrod sheet and its player (docs/ui-script.md). The player is the
// window system's loop hook: each modal loop (the sheet's frame, a dialog a click opened,
// a message box) asks it for the user's next step, and the script's lines act in the
// innermost open window until it closes.
#include "sheet_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver_files.h"
#include "kavplat_draw_log.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/common_dialogs.h"
#include "winapi/property_sheets.h"
#include "winapi/window_painting.h"
#include "winapi/windows.h"

namespace kavrod::sheet {

namespace {

constexpr int kBoxTextId = 0xFFFF; // the static of a message box's text
// Stands in for the picture's name in control lines taken before their number is known;
// publishPending swaps it. file_name turns characters below 0x20 into '_', so a numbered name made
// by nextPictureName never contains this mark.
constexpr const char* kPendingName = "\x01pending\x01";

std::u16string u16(const std::string& s) {
    return kavplat::from_utf8(s);
}

// The buffer holds one character more than the reported length for the terminating null, and the
// string is then cut to what was really copied. A negative length or count becomes 0, so the
// result is empty rather than a huge resize.
std::u16string text_of(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::u16string s(size_t(std::max(n, 0)) + 1, u'\0');
    const int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(size_t(std::max(got, 0)));
    return s;
}

// Folds ASCII letters only; other characters compare exactly. Class names pass through here as
// well, which is why the code below compares them with lower-case literals such as
// "systreeview32".
std::u16string lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return s;
}

std::u16string trim(std::u16string s) {
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == u' ' || s[start] == u'\t'))
        ++start;
    return s.substr(start);
}

} // namespace

// A label as a script names it: without the mnemonic's & ("&&" is one &), the colon after
// it and a mnemonic suffix of one letter or digit in brackets ("Printing(&U)" is
// "Printing"), compared without case.
std::u16string label_key(std::u16string_view text) {
    // The & goes first, because the bracket test further down looks for exactly three characters:
    // "Printing(&U):" becomes "Printing(U):", then "Printing(U)" without its colon, then
    // "printing".
    std::u16string s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // Of "&&" the second & is copied and the index moves past it, so "A && B" gives "a &
            // b". A single & at the very end of the text is dropped.
            if (i + 1 < text.size() && text[i + 1] == u'&')
                s += text[++i];
            continue;
        }
        s += text[i];
    }
    s = trim(s);
    if (!s.empty() && s.back() == u':')
        s.pop_back();
    // Trimmed again after the colon is gone, since "Copies :" would otherwise keep its blank and
    // miss the key "copies".
    s = trim(s);
    const auto alnum = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    // A suffix is removed only when one ASCII letter or digit stands between the brackets, so
    // "Size (mm)" keeps its text. The size test protects the reads at size-2 and size-3.
    if (s.size() >= 3 && s.back() == u')' && s[s.size() - 3] == u'(' && alnum(s[s.size() - 2]))
        s.resize(s.size() - 3);
    return lower(trim(s));
}

// Returns the first push button among the window's children whose label_key equals `key`, or null.
// `key` must already be in label_key form (lower case, no &), because it is compared as given.
// plain_dialog and the ok and cancel verbs use it for dialogs whose buttons do not carry the
// standard ids.
HWND labelled_button(HWND window, std::u16string_view key) {
    const int count = KavUi_ChildWindows(window, nullptr, 0);
    std::vector<HWND> list(size_t(count > 0 ? count : 0));
    KavUi_ChildWindows(window, list.data(), int(list.size()));
    for (HWND c : list) {
        char16_t cls[16] = {};
        GetClassNameW(c, cls, 16);
        // The button kind is a number in the low bits of the style, not a set of flags, so it has
        // to be masked out and compared as a whole.
        const DWORD type = DWORD(GetWindowLongPtrW(c, GWL_STYLE)) & BS_TYPEMASK;
        if (label_key(cls) == u"button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
            const int n = GetWindowTextLengthW(c);
            std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
            text.resize(size_t(std::max(GetWindowTextW(c, text.data(), n + 1), 0)));
            if (label_key(text) == key)
                return c;
        }
    }
    return nullptr;
}

namespace {

// A list line's text before any tab.
std::u16string line_key(std::u16string_view text) {
    // find returns npos when there is no tab, and the min with the size then keeps the whole text.
    // "A4\t210 x 297" gives "a4".
    return lower(trim(std::u16string(text.substr(0, std::min(text.find(u'\t'), text.size())))));
}

std::u16string class_of(HWND h) {
    char16_t name[64] = {};
    GetClassNameW(h, name, 64);
    return lower(name);
}

// Asks for the number of children first and then fills a list of that size. The order of the list
// matters to callers: find takes a static for the label of the control after it, and typeAndLeave
// walks the list as the tab order.
std::vector<HWND> children_of(HWND h) {
    std::vector<HWND> list(size_t(KavUi_ChildWindows(h, nullptr, 0)));
    KavUi_ChildWindows(h, list.data(), int(list.size()));
    return list;
}

DWORD style_of(HWND h) {
    return DWORD(GetWindowLongPtrW(h, GWL_STYLE));
}

bool is_page(HWND h) {
    // "#32770" is the system's window class for dialogs. A child of this class is a page holding
    // further controls, so callers look into it or pass over it and do not treat it as a control.
    return class_of(h) == u"#32770";
}

// The texts each bitmap shows cut: across (beyond its sides) or below its bottom.
struct Cut {
    // Kept as drawn, since the text is both written to the control's "cut" list and compared to
    // avoid doubles.
    std::u16string text;
    bool across;
};
using CutTexts = std::map<HBITMAP, std::vector<Cut>>;

// Whether a drawn text's cell reaches beyond the box it can show in, so that the user
// sees only part of it. A text of blanks only shows nothing either way.
void add_if_cut(CutTexts& cut, const KAVPLAT_DRAW_ENTRY& e) {
    if (e.text == nullptr || std::u16string_view(e.text).find_first_not_of(u' ') == std::u16string_view::npos)
        return;
    // Sideways one hidden unit is enough to count, unlike the vertical test below, which allows
    // for the empty part of the cell.
    const bool across = e.rect.left < e.clip.left || e.rect.right > e.clip.right;
    // Up and down the cell holds the face's whole ascent and descent, more than its
    // letters need: a line counts as cut when more than a quarter of its cell is hidden.
    const LONG cell = e.rect.bottom - e.rect.top;
    // What sticks out above and below is added up, with each side held at 0 when it fits. For a
    // cell 16 high, 4 hidden gives 4 * 4 <= 16 and the text passes; 5 hidden gives 20 > 16 and it
    // counts as cut.
    const LONG hidden =
        std::max<LONG>(0, e.clip.top - e.rect.top) + std::max<LONG>(0, e.rect.bottom - e.clip.bottom);
    if (!across && 4 * hidden <= cell)
        return;
    // The same text can be drawn several times into one bitmap, for instance when paint_every_item
    // repaints a control, so an equal entry is kept once. Cuts across and cuts below remain
    // separate entries, because controlsLines treats them differently for tree views.
    std::vector<Cut>& texts = cut[e.bitmap];
    for (const Cut& c : texts)
        if (c.text == e.text && c.across == across)
            return;
    texts.push_back({e.text, across});
}

// Whether the user sees the window and may use it: shown, and it and its parents enabled.
bool enabled_chain(HWND h) {
    // Climbs through child windows and ends at the first window without WS_CHILD, so a disabled
    // owner of a dialog does not count against its controls. Only the enabled state is tested
    // here; callers that need the window to be shown ask IsWindowVisible themselves.
    for (; h; h = (style_of(h) & WS_CHILD) ? GetParent(h) : nullptr)
        if (!IsWindowEnabled(h))
            return false;
    return true;
}

// The items of a list or combo box.
std::vector<std::u16string> items_of(HWND h) {
    std::vector<std::u16string> items;
    const std::u16string c = class_of(h);
    // Combo and list boxes have parallel message sets, so one flag picks the right message at each
    // step. Other classes give an empty list, which lets callers ask without testing the class
    // first.
    const bool combo = c == u"combobox";
    if (!combo && c != u"listbox")
        return items;
    const LRESULT count = SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0);
        // Room for the reported length and the terminating null, which the text message writes
        // too. A length reported as an error (negative) still leaves a buffer of one character.
        std::u16string s(size_t(std::max<LRESULT>(n, 0)) + 1, u'\0');
        const LRESULT got =
            SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
        s.resize(size_t(std::max<LRESULT>(got, 0)));
        items.push_back(s);
    }
    return items;
}

// Returns the zero-based selection, or -1 both for a control with nothing selected and for a class
// that has no selection. Callers therefore test for a negative value before they index the items.
int selection_of(HWND h) {
    const std::u16string c = class_of(h);
    if (c == u"combobox")
        return int(SendMessageW(h, CB_GETCURSEL, 0, 0));
    if (c == u"listbox")
        return int(SendMessageW(h, LB_GETCURSEL, 0, 0));
    if (c == u"systabcontrol32")
        return int(SendMessageW(h, TCM_GETCURSEL, 0, 0));
    return -1;
}

// The index of the item whose line text is `wanted`; -1 when none is.
int find_line(HWND h, const std::string& wanted) {
    // Both sides go through line_key, so case, outer blanks and anything after a tab are ignored.
    // When several lines have the same key, the first one is taken.
    const std::u16string key = line_key(u16(wanted));
    const std::vector<std::u16string> items = items_of(h);
    for (size_t i = 0; i < items.size(); ++i)
        if (line_key(items[i]) == key)
            return int(i);
    return -1;
}

// Puts the texts into one line separated by |, each cut at its first tab. It serves the error
// messages and also the comparison of expect items, where the wanted list passes through it as
// well.
std::string joined(const std::vector<std::u16string>& texts) {
    std::string s;
    for (const std::u16string& t : texts)
        s += (s.empty() ? "" : "|") + utf8(t.substr(0, std::min(t.find(u'\t'), t.size())));
    return s;
}

std::vector<std::u16string> tab_titles(HWND strip) {
    std::vector<std::u16string> titles;
    const LRESULT count = SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Titles are read into a fixed buffer of 256 characters, cleared for each tab, so a tab
        // whose text cannot be read gives an empty title and the indexes still match the strip's.
        char16_t text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(strip, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

// A picture's name as a file name: path separators and control characters become '_'.
std::string file_name(const std::string& name) {
    std::string s;
    // The test works on bytes. The bytes of a UTF-8 character beyond ASCII are 0x80 or more and
    // hence pass unchanged: "Paper/Tray: ü" becomes "Paper_Tray_ ü".
    for (char c : name)
        s += (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return s.empty() ? "window" : s;
}

std::string button_name(INT_PTR id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "Abort";
        case IDRETRY:
            return "Retry";
        case IDIGNORE:
            return "Ignore";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
    }
    // An id outside the standard ones is shown as its number, so the report of a box still tells
    // which button ended it.
    return std::to_string(id);
}

// One entry of the table that turns a script's key names into virtual key codes; the names are in
// lower case because key_of folds its input before comparing.
struct KeyName {
    const char* name;
    int key;
};
constexpr KeyName kKeys[] = {
    {"enter", VK_RETURN},   {"escape", VK_ESCAPE}, {"tab", VK_TAB},   {"space", 0x20},
    {"backspace", VK_BACK}, {"up", VK_UP},         {"down", VK_DOWN}, {"left", VK_LEFT},
    {"right", VK_RIGHT},    {"home", VK_HOME},     {"end", VK_END},   {"pageup", VK_PRIOR},
    {"pagedown", VK_NEXT},  {"f1", VK_F1},
};

// A key by its name, or a letter or digit; 0 for none.
int key_of(const std::string& name) {
    std::string n;
    for (char c : name)
        n += char(std::tolower(static_cast<unsigned char>(c)));
    for (const KeyName& k : kKeys)
        if (n == k.name)
            return k.key;
    // The virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" gives
    // 65 and "5" gives 53. Longer names must be in the table above; the 0 for an unknown name
    // makes the caller refuse the line.
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0])))
        return std::toupper(static_cast<unsigned char>(n[0]));
    return 0;
}

bool whole_number(const std::string& s, long long& value) {
    return parse_integer(s, value);
}

} // namespace

// ---- the player ----

Player::Player(PlayerOptions options) : o_(std::move(options)) {
    // The three counts of calls made so far are the starting points of reportChoosers, so calls
    // from before this player are not reported as its own.
    fileCalls_ = KavUi_FileChooserCalls();
    colourCalls_ = KavUi_ColorChooserCalls();
    shellCalls_ = KavUi_ShellCalls();
    // Writing no lines at once replaces a file left by an earlier run with an empty one, and a
    // file that cannot be written fails the run before the script's first step.
    if (!o_.controlsFile.empty())
        addControls("");
    // The hook keeps a plain pointer to this object, so the player has to stay at its address
    // until the destructor takes the hook away. It is set last, when the members it uses are
    // ready.
    KavUi_SetLoopHook(&Player::hook, this);
}

Player::~Player() {
    // Without this, a modal loop run later would call the hook with a pointer to a player that no
    // longer exists.
    KavUi_SetLoopHook(nullptr, nullptr);
}

BOOL CALLBACK Player::hook(const KAVUI_LOOP* loop, void* context) {
    auto* self = static_cast<Player*>(context);
    // Choosers come first, so that their lines in the output precede the report of a box that
    // ended after them.
    self->reportChoosers();
    if (loop->event == KAVUI_LOOP_ENDED) {
        self->ended(*loop);
        return TRUE;
    }
    // waiting may start an action that opens another modal loop, and that loop calls this hook
    // again before the outer call has returned. The player's members are therefore shared by
    // nested calls, and a script runs on from one window into the next.
    return self->waiting(*loop);
}

bool Player::fail(int line, const std::string& message) {
    // Only the first failure is printed, because what follows is usually its consequence. failed_
    // stays set, and the waiting loops and finish look at it.
    if (!failed_) {
        if (o_.scriptFile.empty())
            std::fprintf(stderr, "kavrod sheet: %s\n", message.c_str());
        else
            std::fprintf(stderr, "%s:%d: %s\n", o_.scriptFile.c_str(), line, message.c_str());
    }
    failed_ = true;
    // The constant false lets callers write "return fail(...)", both in functions returning bool
    // and in hook functions returning BOOL, where it becomes FALSE.
    return false;
}

bool Player::closed(HWND window) const {
    // A window that is merely hidden counts as closed too: the user can no longer act in it,
    // though its handle may still exist.
    return !IsWindow(window) || !IsWindowVisible(window);
}

std::string Player::nextPictureName(const std::string& name) {
    char number[16];
    // Counts before printing, so the first picture is 01 and "Page setup" becomes "01-Page setup".
    // Two digits are the least width; from 100 on the number simply grows.
    std::snprintf(number, sizeof number, "%02d", ++pictures_);
    return std::string(number) + "-" + file_name(name);
}

void Player::reportChoosers() {
    // The member is the index of the next call to report and moves on in the loop's header, so an
    // entry that cannot be read is skipped once and not tried again. The number of calls is taken
    // once, before the loop.
    for (int n = KavUi_FileChooserCalls(); fileCalls_ < n; ++fileCalls_) {
        KAVUI_FILE_CHOOSER_CALL call{};
        if (!KavUi_FileChooserCall(fileCalls_, &call))
            continue;
        std::string answer = call.result  ? in_quotes(call.fileOut ? call.fileOut : u"")
                             : call.error ? "error " + std::to_string(call.error)
                                          : std::string("cancel");
        std::fprintf(stderr, "%s file chooser: %s\n", call.save ? "save" : "open", answer.c_str());
    }
    for (int n = KavUi_ColorChooserCalls(); colourCalls_ < n; ++colourCalls_) {
        KAVUI_COLOR_CHOOSER_CALL call{};
        if (!KavUi_ColorChooserCall(colourCalls_, &call))
            continue;
        // A colour value holds red in its lowest byte, so the bytes are printed from the low end:
        // 0x000080FF is shown as FF8000, the same form the colour verb takes.
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", unsigned(call.chosen & 0xFF),
                      unsigned((call.chosen >> 8) & 0xFF), unsigned((call.chosen >> 16) & 0xFF));
        std::fprintf(stderr, "colour chooser: %s\n", call.result ? rgb : "cancel");
    }
    // What the sheet asked the shell to open (nothing is run).
    for (int n = KavUi_ShellCalls(); shellCalls_ < n; ++shellCalls_) {
        KAVUI_SHELL_CALL call{};
        if (!KavUi_ShellCall(shellCalls_, &call))
            continue;
        std::fprintf(stderr, "shell %s: %s\n", call.verb != nullptr ? utf8(call.verb).c_str() : "(default)",
                     in_quotes(call.file != nullptr ? call.file : u"").c_str());
    }
}

namespace {

// Every item of the combos and lists drawn once more where the user would see it (a
// combo's item in its field, a list's lines scrolled into view), with the draw log on,
// so that a text cut in any item is found and not only in those shown now; the controls
// are then put back as they were. The combos' and lists' set messages notify nobody.
void paint_every_item(const std::vector<HWND>& controls, CutTexts& cut) {
    auto logged = [&](HWND c) {
        // The log also holds entries of earlier paints. Remembering its length first means that
        // just the entries added by this repaint are examined.
        const int from = KavPlat_DrawLogCount();
        InvalidateRect(c, nullptr, TRUE);
        KavUi_PaintInvalid();
        for (int i = from, n = KavPlat_DrawLogCount(); i < n; ++i) {
            KAVPLAT_DRAW_ENTRY e{};
            if (KavPlat_DrawLogEntry(i, &e) && e.kind == KAVPLAT_DRAW_TEXT)
                add_if_cut(cut, e);
        }
    };
    for (HWND c : controls) {
        if (!IsWindowVisible(c))
            continue;
        const std::u16string cls = class_of(c);
        if (cls == u"combobox") {
            // The current item needs no second drawing, since controlsLines has repainted and read
            // it already. The value is kept for putting the selection back; -1, for no selection,
            // restores an empty field.
            const LRESULT current = SendMessageW(c, CB_GETCURSEL, 0, 0);
            const LRESULT n = SendMessageW(c, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i)
                if (i != current) {
                    SendMessageW(c, CB_SETCURSEL, WPARAM(i), 0);
                    logged(c);
                }
            SendMessageW(c, CB_SETCURSEL, WPARAM(current), 0);
        } else if (cls == u"listbox") {
            const LRESULT top = SendMessageW(c, LB_GETTOPINDEX, 0, 0);
            const LRESULT n = SendMessageW(c, LB_GETCOUNT, 0, 0);
            RECT client{};
            GetClientRect(c, &client);
            // At least 1, because the height is a divisor in the next line, and at least one line
            // per view, because `lines` is the loops' step and a step of 0 would never end.
            const LRESULT height = std::max<LRESULT>(1, SendMessageW(c, LB_GETITEMHEIGHT, 0, 0));
            const LRESULT lines = std::max<LRESULT>(1, (client.bottom - client.top) / height);
            // The view is moved on by whole windows, first below the lines shown now and then
            // above them. With 20 items, 5 lines in view and the top at 3, the tops asked for are
            // 8, 13 and 18, then 0.
            for (LRESULT at = top + lines; at < n; at += lines) {
                SendMessageW(c, LB_SETTOPINDEX, WPARAM(at), 0);
                logged(c);
            }
            for (LRESULT at = 0; at < top; at += lines) {
                SendMessageW(c, LB_SETTOPINDEX, WPARAM(at), 0);
                logged(c);
            }
            SendMessageW(c, LB_SETTOPINDEX, WPARAM(top), 0);
        } else {
            continue;
        }
        // The restored control is still showing the last item tried; this marks it for the final
        // paint below, so a picture saved afterwards shows the control as the user left it.
        InvalidateRect(c, nullptr, TRUE);
    }
    KavUi_PaintInvalid();
}

} // namespace

// The controls of the window (and of a sheet's current page) as JSON lines, with the
// pictures (resource ids of icons and bitmaps) each one draws when painted afresh.
std::string Player::controlsLines(HWND window, const std::string& pictureName) {
    // Filled in the order of the windows, a visible page's controls at the place of the page.
    // Pages are not listed themselves, and hidden pages are left out with their controls. Controls
    // that are merely hidden are listed, with "visible" false.
    std::vector<HWND> controls;
    auto collect = [&](auto& self, HWND parent) -> void {
        for (HWND c : children_of(parent)) {
            if (is_page(c)) {
                if (IsWindowVisible(c))
                    self(self, c);
                continue;
            }
            controls.push_back(c);
        }
    };
    collect(collect, window);
    // Every control painted again with the draw log on, so that the log tells what each
    // one draws now.
    KavPlat_StartDrawLog();
    auto invalidate = [](auto& self, HWND h) -> void {
        InvalidateRect(h, nullptr, TRUE);
        for (HWND c : children_of(h))
            self(self, c);
    };
    // The whole tree is marked first and painted in one go. Unlike the list above, this also
    // reaches children nested inside controls.
    invalidate(invalidate, window);
    KavUi_PaintInvalid();
    // A picture put together in a hidden bitmap and then copied carries the pictures
    // drawn into that bitmap before the copy.
    std::map<HBITMAP, std::vector<DWORD>> drawn;
    // Texts whose cell does not fit the box they can show in: cut off where they are drawn.
    CutTexts cut;
    auto add = [&](HBITMAP to, DWORD id) {
        std::vector<DWORD>& ids = drawn[to];
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    // Entries are read in the order of drawing, which is what makes the copying of ids right: icon
    // 12 drawn into hidden bitmap A and then A copied to B gives B the 12, while an icon drawn
    // into A after the copy does not reach B.
    for (int i = 0, n = KavPlat_DrawLogCount(); i < n; ++i) {
        KAVPLAT_DRAW_ENTRY e{};
        if (!KavPlat_DrawLogEntry(i, &e))
            continue;
        if (e.kind == KAVPLAT_DRAW_TEXT) {
            add_if_cut(cut, e);
            continue;
        }
        if (e.kind != KAVPLAT_DRAW_ICON && e.kind != KAVPLAT_DRAW_BITMAP_BLIT)
            continue;
        if (e.resourceId != 0)
            add(e.bitmap, e.resourceId);
        // A copy within one bitmap adds nothing new and is left out. For other sources, the ids
        // gathered so far are passed on, so a picture that goes through several bitmaps is
        // followed step by step.
        const auto from =
            e.kind == KAVPLAT_DRAW_BITMAP_BLIT && e.source != e.bitmap ? drawn.find(e.source) : drawn.end();
        if (from != drawn.end()) {
            const std::vector<DWORD> ids = from->second;
            for (DWORD id : ids)
                add(e.bitmap, id);
        }
    }
    // Runs after the loop above has read the log, so icons drawn for items selected merely for the
    // test are not listed among the control's pictures; this pass adds to the cut texts alone. The
    // log has to stay on until it is done.
    paint_every_item(controls, cut);
    KavPlat_ResetDrawLog();

    std::string out;
    for (HWND c : controls) {
        const std::u16string cls = class_of(c);
        // The class is written as the window reports it, while the tests use the lower-case `cls`.
        char16_t spelled[64] = {};
        GetClassNameW(c, spelled, 64);
        std::string line = "{";
        // An empty name leaves the field out; picture passes one for the controls that
        // firstControls_ keeps.
        if (!pictureName.empty()) {
            line += "\"picture\": ";
            json_string(line, u16(pictureName));
            line += ", ";
        }
        line += "\"id\": " + std::to_string(GetDlgCtrlID(c)) + ", \"class\": ";
        json_string(line, spelled);
        line += ", \"text\": ";
        // A password field shows whether it holds one, never its text.
        if (cls == u"edit" && (DWORD(GetWindowLongPtrW(c, GWL_STYLE)) & ES_PASSWORD))
            line += text_of(c).empty() ? "\"not set\"" : "\"set\"";
        else
            json_string(line, text_of(c));
        line += std::string(", \"enabled\": ") + (enabled_chain(c) ? "true" : "false");
        line += std::string(", \"visible\": ") + (IsWindowVisible(c) ? "true" : "false");
        // The button kind is meaningful only together with the class test in the next line, since
        // other classes use the same style bits for their own purposes. Push buttons, group boxes
        // and owner-drawn buttons get no "checked" field.
        const DWORD type = style_of(c) & BS_TYPEMASK;
        if (cls == u"button" && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX &&
            type != BS_OWNERDRAW)
            line += ", \"checked\": " + std::to_string(SendMessageW(c, BM_GETCHECK, 0, 0));
        // A tab strip is not covered by items_of, so its titles stand in as items; for other
        // classes the list is empty and the field is omitted below.
        std::vector<std::u16string> items = cls == u"systabcontrol32" ? tab_titles(c) : items_of(c);
        if (cls == u"listbox" || cls == u"combobox" || cls == u"systabcontrol32") {
            line += ", \"items\": [";
            for (size_t i = 0; i < items.size(); ++i) {
                if (i)
                    line += ", ";
                json_string(line, items[i]);
            }
            line += "], \"selection\": " + std::to_string(selection_of(c));
        }
        if (cls == u"msctls_trackbar32")
            line += ", \"position\": " + std::to_string(SendMessageW(c, TBM_GETPOS, 0, 0));
        else if (cls == u"scrollbar")
            line += ", \"position\": " + std::to_string(SendMessageW(c, SBM_GETPOS, 0, 0));
        else if (cls == u"msctls_updown32")
            line += ", \"position\": " + std::to_string(SendMessageW(c, UDM_GETPOS32, 0, 0));
        // The log knows bitmaps and not windows, so a control is matched with its drawings through
        // the bitmap it is painted on. A control with no entry still gets an empty "pictures"
        // list.
        const auto it = drawn.find(KavUi_BackingBitmap(c));
        line += ", \"pictures\": [";
        if (it != drawn.end())
            for (size_t i = 0; i < it->second.size(); ++i)
                line += (i ? ", " : "") + std::to_string(it->second[i]);
        line += "]";
        // A tree view scrolls by lines and may show its last line in part, as the
        // standard one does: only texts cut across count there.
        std::vector<std::u16string> cutTexts;
        // A text can be recorded twice for one bitmap, once as cut across and once as cut below,
        // and is listed once here.
        if (const auto found = cut.find(KavUi_BackingBitmap(c)); found != cut.end())
            for (const Cut& one : found->second)
                if ((one.across || cls != u"systreeview32") &&
                    std::find(cutTexts.begin(), cutTexts.end(), one.text) == cutTexts.end())
                    cutTexts.push_back(one.text);
        if (!cutTexts.empty()) {
            line += ", \"cut\": [";
            for (size_t i = 0; i < cutTexts.size(); ++i) {
                if (i)
                    line += ", ";
                json_string(line, cutTexts[i]);
            }
            line += "]";
        }
        line += "}\n";
        out += line;
    }
    return out;
}

void Player::picture(HWND window, Frame& f, const std::string& name) {
    // Records the number of actions done when this window was pictured. savePending compares it
    // with the current number to tell that nothing has happened since.
    f.picturedAt = actions_;
    // A number is used up only when a file will carry it. One number serves the picture and its
    // control lines, so the two can be matched by name.
    const std::string numbered = o_.pngDir.empty() && o_.controlsFile.empty() ? name : nextPictureName(name);
    // Taken a single time, at the first window pictured, which is the state before any script line
    // has acted. kavrod sheet --dialog prints these lines.
    if (o_.captureFirstControls && !capturedFirst_) {
        capturedFirst_ = true;
        firstControls_ = controlsLines(window, "");
    }
    if (!o_.controlsFile.empty())
        addControls(controlsLines(window, numbered));
    if (!o_.pngDir.empty()) {
        const std::string path = (std::filesystem::path(o_.pngDir) / (numbered + ".png")).string();
        if (!savePng(window, path))
            fail(lineNow_, "cannot write the picture '" + path + "': " + error_words(GetLastError()));
    }
}

// The controls file is written whole after each picture's lines: a reader of it meets
// the lines so far, never a part of one. A link is followed (the file it names is
// replaced, the link stays); a device or pipe takes the lines as they come.
void Player::addControls(const std::string& lines) {
    // The full text so far is kept in memory, because replacing the file needs the earlier lines
    // as well as the new ones.
    controls_ += lines;
    std::error_code ec;
    const std::filesystem::path target = whole_file_place(o_.controlsFile, ec);
    // An empty place without an error is the sign that the name cannot be replaced as a file; just
    // the new lines are then appended, as the earlier ones have already been sent.
    if (!ec && target.empty()) {
        std::ofstream(o_.controlsFile, std::ios::app) << lines;
        return;
    }
    if (ec || !replace_file(target, controls_, ec))
        fail(lineNow_, "cannot write the controls file '" + o_.controlsFile + "': " + ec.message());
}

// A picture is written beside its name and renamed to it once whole.
bool Player::savePng(HWND window, const std::string& path) {
    std::error_code ec;
    // Copied out of the thread's last error at the moment of failure, because the file work done
    // afterwards can overwrite that value.
    DWORD error = ERROR_SUCCESS;
    const bool saved = replace_file_with(
        path,
        [&](const std::filesystem::path& temporary, std::error_code& e) {
            if (KavPlat_SaveWindowPng(window, temporary.c_str()))
                return true;
            error = GetLastError();
            e = std::make_error_code(std::errc::io_error);
            return false;
        },
        ec);
    // The caller builds its message from GetLastError, so the reason is put back here. When the
    // failure came from the file work and left no code, ERROR_WRITE_FAULT stands for it, so that a
    // failed save does not report success.
    SetLastError(saved ? ERROR_SUCCESS : error != ERROR_SUCCESS ? error : DWORD(ERROR_WRITE_FAULT));
    return saved;
}

void Player::savePending(HWND window, Frame& f) {
    // Any earlier pending state is out of date now. If the window has been pictured and no action
    // has followed, the same state would be written twice, so nothing is kept.
    f.pending = false;
    if ((o_.pngDir.empty() && o_.controlsFile.empty()) || f.picturedAt == actions_)
        return;
    // Whether this state will be needed is known only after the step, when the page has changed or
    // the window has closed, and by then it can no longer be drawn. It is therefore captured now
    // and later either published or discarded.
    f.pending = true;
    f.pendingName = f.name;
    f.pendingControls = o_.controlsFile.empty() ? std::string() : controlsLines(window, kPendingName);
    if (!o_.pngDir.empty()) {
        char tag[32];
        // The window's handle in the name keeps nested windows apart, each of which can have a
        // pending picture at the same time. The file lies in the picture folder itself, so
        // publishing it is a plain rename.
        std::snprintf(tag, sizeof tag, ".pending-%zx.png", reinterpret_cast<size_t>(window));
        f.pendingPng = (std::filesystem::path(o_.pngDir) / tag).string();
        // A failed save does not stop the script here; without a file name, publishPending still
        // writes the control lines and leaves out the picture.
        if (!savePng(window, f.pendingPng))
            f.pendingPng.clear();
    }
}

void Player::publishPending(Frame& f) {
    if (!f.pending)
        return;
    f.pending = false;
    // The number is drawn at this point and not at capture, so states that are thrown away leave
    // no gaps in the numbering.
    const std::string numbered = nextPictureName(f.pendingName);
    if (!o_.controlsFile.empty()) {
        std::string lines = f.pendingControls;
        // The lines hold the name as JSON writes it.
        std::string placeholder;
        json_string(placeholder, u16(kPendingName));
        // The search goes on behind the inserted name, so replaced text is not looked at again.
        // Each line holds the placeholder once as its "picture" field, and the loop changes them
        // all.
        for (size_t at = 0; (at = lines.find(placeholder, at)) != std::string::npos;) {
            std::string quoted;
            json_string(quoted, u16(numbered));
            lines.replace(at, placeholder.size(), quoted);
            at += quoted.size();
        }
        addControls(lines);
    }
    if (!f.pendingPng.empty()) {
        std::error_code ec;
        std::filesystem::rename(f.pendingPng, std::filesystem::path(o_.pngDir) / (numbered + ".png"), ec);
        f.pendingPng.clear();
    }
}

// A sheet's current page: when another one is shown, the one left is pictured as it was
// before the step that left it, and the new one as it is shown.
void Player::followPage(HWND window, Frame& f) {
    HWND page = f.kind == KAVUI_LOOP_SHEET
                    ? reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0))
                    : nullptr;
    // Also the usual way for a window without pages, for which `page` is null. The temporary file
    // has to be removed here, since nothing else would clear it once `pending` is false.
    if (page == f.page) { // still open as it was: the picture before the step is not needed
        if (f.pending && !f.pendingPng.empty()) {
            std::error_code ec;
            std::filesystem::remove(f.pendingPng, ec);
            f.pendingPng.clear();
        }
        f.pending = false;
        return;
    }
    // The old page goes out before the new one is pictured, so the numbers follow the order in
    // which the user saw them, and f.name still belongs to the old page until it is set below.
    publishPending(f);
    f.page = page;
    const std::vector<std::u16string> titles = tab_titles(GetDlgItem(window, KAVUI_SHEET_TABS));
    const int current = int(SendMessageW(GetDlgItem(window, KAVUI_SHEET_TABS), TCM_GETCURSEL, 0, 0));
    // The tab's title names the pictures and also appears in error messages through where_of.
    // Without a current tab, "sheet" is used.
    f.name = current >= 0 && size_t(current) < titles.size() ? utf8(titles[size_t(current)]) : "sheet";
    picture(window, f, f.name);
}

BOOL Player::waiting(const KAVUI_LOOP& loop) {
    const HWND window = loop.window;
    // The reference f is held while actions run nested loops, which add and remove entries of
    // their own, so the container must keep references to other elements valid.
    auto [it, fresh] = frames_.try_emplace(window);
    Frame& f = it->second;
    if (fresh) {
        // Everything in this block happens once per window, at the first time its loop asks for a
        // step; later calls find the frame and go on with the script.
        shown_ = true;
        f.kind = loop.kind;
        f.templateId = loop.templateId;
        // The line being run when the window appeared, used by the message about a dialog left
        // open. It is 0 when no script line has run yet.
        f.openedAtLine = lineNow_;
        open_.push_back(window);
        if (f.kind == KAVUI_LOOP_MESSAGE_BOX) {
            f.name = "box";
            f.boxText = text_of(GetDlgItem(window, kBoxTextId));
            // Kept for a later expect box, which runs after the box has gone and its frame has
            // been erased.
            boxesSinceAction_.push_back(f.boxText);
            picture(window, f, f.name);
        } else if (f.kind == KAVUI_LOOP_DIALOG) {
            f.name = f.templateId != 0 ? "dialog-" + std::to_string(f.templateId) : "dialog";
            picture(window, f, f.name);
        } else {
            followPage(window, f);
        }
    }
    if (failed_)
        return FALSE;
    // Boxes do not take script lines: the line after a click that shows a box belongs to the
    // window below it. What the box is to be answered with must be said beforehand by an answer
    // line.
    if (f.kind == KAVUI_LOOP_MESSAGE_BOX)
        return answerBox(window, f);
    while (next_ < o_.lines.size()) {
        // next_ moves on before the line runs, because the line may open a dialog whose own loop
        // comes back here and must continue with the line after it. When that dialog closes, the
        // outer call resumes at whatever line the inner one reached.
        const ScriptLine& line = o_.lines[next_++];
        lineNow_ = line.number;
        if (!runLine(window, f, line))
            return FALSE;
        // After a closing step the remaining lines are left for the window below, or reported by
        // finish if there is none.
        if (closed(window))
            return TRUE;
        // What the line posted (a dialog that opens by itself) comes before the next line,
        // as the window's own loop delivers it.
        if (KavUi_PumpPosted() != 0 && closed(window))
            return TRUE;
        if (failed_)
            return FALSE;
    }
    // The script is over: a dialog it opened must have closed; the outermost window
    // closes with OK, a sheet without a script after showing every tab.
    if (open_.size() > 1 || open_.front() != window) {
        const std::string what =
            f.templateId ? "dialog " + std::to_string(f.templateId) : std::string("a dialog");
        const std::string by = f.openedAtLine ? "opened by line " + std::to_string(f.openedAtLine)
                                              : std::string("opened as the sheet was shown");
        return fail(o_.lines.empty() ? 0 : o_.lines.back().number,
                    what + " (" + by + ") is still open at the end of the script");
    }
    // The OK below was already given once and the loop has asked again, so the window refused to
    // close. Without this test the player would press OK forever.
    if (f.autoClosed)
        return fail(o_.lines.empty() ? 0 : o_.lines.back().number,
                    "the " + std::string(f.kind == KAVUI_LOOP_SHEET ? "sheet" : "dialog") +
                        " does not close on OK at the end of the script");
    // Tabs are toured once, marked before the steps begin. With three tabs the steps are "tab 2"
    // and "tab 3"; followPage pictures each page as it becomes current.
    if (o_.scriptFile.empty() && f.kind == KAVUI_LOOP_SHEET && !f.toured) {
        f.toured = true;
        HWND strip = GetDlgItem(window, KAVUI_SHEET_TABS);
        const int count = int(SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 1; i < count && !closed(window); ++i) {
            const ScriptLine step{0, "tab", {std::to_string(i + 1)}};
            if (!runLine(window, f, step))
                return FALSE;
        }
        if (closed(window))
            return TRUE;
    }
    // Set before OK is pressed, so that the next call for the same window recognises the refusal.
    // Boxes that OK brings up are still answered, since they leave this function earlier.
    f.autoClosed = true;
    const ScriptLine ok{o_.lines.empty() ? 0 : o_.lines.back().number, "ok", {}};
    if (!runLine(window, f, ok))
        return FALSE;
    return TRUE;
}

BOOL Player::answerBox(HWND box, Frame& f) {
    int button = 0;
    if (haveAnswer_) {
        // An answer serves one box and is used up even when it does not fit, so it cannot slip
        // through to a later box.
        haveAnswer_ = false;
        const PendingAnswer a = answer_;
        // The text has to occur somewhere in the box's text, compared with case. Checked before
        // the button is pressed, so that a wrong box is not answered.
        if (a.hasText && f.boxText.find(u16(a.text)) == std::u16string::npos)
            return fail(a.line, "the box says " + in_quotes(f.boxText) + ", not " + in_quotes(u16(a.text)));
        if (GetDlgItem(box, a.button) == nullptr)
            return fail(a.line, "the box has no " + button_name(a.button) + " button; it says " +
                                    in_quotes(f.boxText));
        // The order of preference is the script's answer line, then the general --answer where the
        // box has such a button, then no answer from the player. A script's answer without a
        // matching button is an error, while an unsuitable --answer is just passed over.
        button = a.button;
    } else if (!o_.answer.empty() && GetDlgItem(box, button_of_word(o_.answer)) != nullptr) {
        button = button_of_word(o_.answer);
    } else {
        return FALSE; // the machine's rule answers
    }
    const KAVUI_ACTION click{KAVUI_CLICK, button, 0, 0, nullptr};
    // The count is shared by all windows, so answering a box also makes the picture of the window
    // below it count as outdated.
    ++actions_;
    if (!KavUi_Do(box, &click))
        return FALSE;
    return TRUE;
}

void Player::ended(const KAVUI_LOOP& loop) {
    // A loop that ended without having asked for a step has no frame, and there is nothing to
    // report or remove.
    const auto it = frames_.find(loop.window);
    if (it == frames_.end())
        return;
    // The window has gone, so the state kept before the step that closed it is its last one and is
    // written now, before the frame holding it is erased.
    publishPending(it->second);
    // Uses the result of the loop and not the button the player chose, so boxes the player left to
    // the machine are reported as well.
    if (it->second.kind == KAVUI_LOOP_MESSAGE_BOX)
        std::fprintf(stderr, "box %s: %s\n", in_quotes(it->second.boxText).c_str(),
                     button_name(loop.result).c_str());
    open_.erase(std::remove(open_.begin(), open_.end(), loop.window), open_.end());
    frames_.erase(it);
}

// The one way in which script lines act on a window: it keeps the state before the step, performs
// the step and then looks for a change of page. With a target, the action's control id is filled
// in here; a null target sends the action to the window itself.
bool Player::act(HWND window, Frame& f, const ScriptLine& line, const KAVUI_ACTION& action, HWND target) {
    // Must come before the count goes up, because savePending compares the count with the one at
    // the last picture; afterwards every state would look changed.
    savePending(window, f);
    ++actions_;
    // The control is addressed by its id within its parent, which for a control on a page is the
    // page and not the sheet. Ids may repeat between the frame and a page.
    HWND on = target ? GetParent(target) : window;
    KAVUI_ACTION a = action;
    if (target)
        a.control = GetDlgCtrlID(target);
    // Cleared so that an error left by an earlier call is not taken for the reason of this
    // refusal.
    SetLastError(0);
    // Does not return until a dialog or box opened by the step has closed; the hook runs the
    // following script lines inside this call.
    const BOOL done = KavUi_Do(on, &a);
    const DWORD error = GetLastError();
    reportChoosers();
    // A line run in a nested window may have failed meanwhile. Its message is already printed, so
    // the outer line just stops.
    if (failed_)
        return false;
    if (!done) {
        const char* why = error == ERROR_ACCESS_DENIED          ? "the control refuses it"
                          : error == ERROR_CONTROL_ID_NOT_FOUND ? "the control is gone"
                                                                : "the control does not take this action";
        return fail(line.number, line.verb + " cannot be done " + where_of(f) + ": " + why);
    }
    // When the step closed the window, the pending state is left in place for ended to publish.
    if (!closed(window))
        followPage(window, f);
    return true;
}

// Both forms begin with a preposition of two letters and a blank. The tab and apply verbs rely on
// that when they cut three characters: "in dialog 12" becomes "dialog 12".
std::string Player::where_of(const Frame& f) {
    if (f.kind == KAVUI_LOOP_SHEET)
        return "on tab " + in_quotes(u16(f.name));
    return f.templateId ? "in dialog " + std::to_string(f.templateId) : std::string("in the dialog");
}

// Carries out one script line in the given window and returns false after a failure has been
// reported. Verbs that need no control are handled first; then the first word is resolved to a
// control, expect examines it, and the remaining verbs act on it. The words a verb needs are
// indexed here without a test of their number, so they must be present in line.words.
bool Player::runLine(HWND window, Frame& f, const ScriptLine& line) {
    const std::string& verb = line.verb;
    const std::vector<std::string>& w = line.words;
    const bool sheet = f.kind == KAVUI_LOOP_SHEET;
    // expect box looks at the boxes of the last line that acted.
    if (verb != "expect" && verb != "picture" && verb != "answer" && verb != "file" && verb != "colour")
        boxesSinceAction_.clear();
    const std::string where = where_of(f);

    // A control by its id, or by its label: the static just before it in tab order, or a
    // button's own text. On a sheet, the current page's controls and the frame's.
    auto find = [&](const std::string& name, HWND& control) -> bool {
        std::vector<HWND> containers;
        HWND page =
            sheet ? reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0)) : nullptr;
        long long id = 0;
        // A name that reads as a number is always taken as an id, so a control labelled "12" has
        // to be named by its id.
        const bool byId = whole_number(name, id);
        // By id the frame is searched before the page and the first hit wins. By label both are
        // searched to the end to find doubles, and the order just decides how they are listed.
        if (byId)
            containers = {window, page};
        else
            containers = {page, window};
        const std::u16string key = label_key(u16(name));
        // A label names one control: a name that two controls answer to is refused with both.
        std::vector<std::pair<HWND, std::u16string>> matches; // the control and the text it matched
        for (HWND container : containers) {
            if (!container)
                continue;
            const std::vector<HWND> list = children_of(container);
            for (size_t i = 0; i < list.size(); ++i) {
                if (is_page(list[i]))
                    continue;
                if (byId) {
                    if (GetDlgCtrlID(list[i]) == id) {
                        control = list[i];
                        return true;
                    }
                } else if (i > 0 && class_of(list[i - 1]) == u"static" &&
                           label_key(text_of(list[i - 1])) == key) {
                    matches.emplace_back(list[i], text_of(list[i - 1]));
                } else if (class_of(list[i]) == u"button" && label_key(text_of(list[i])) == key) {
                    matches.emplace_back(list[i], text_of(list[i]));
                }
            }
        }
        if (matches.size() == 1) {
            control = matches[0].first;
            return true;
        }
        if (matches.size() > 1) {
            std::string named;
            // Joins the names as a sentence does: two give "101 (...) and 102 (...)", three give
            // "101 (...), 102 (...) and 103 (...)".
            for (size_t k = 0; k < matches.size(); ++k)
                named += (k == 0                    ? ""
                          : k + 1 == matches.size() ? " and "
                                                    : ", ") +
                         std::to_string(GetDlgCtrlID(matches[k].first)) + " (" +
                         in_quotes(matches[k].second) + ")";
            return fail(line.number, "the name " + in_quotes(u16(name)) + " " + where +
                                         " fits the controls " + named + "; name one by its id");
        }
        return fail(line.number, "no control " + in_quotes(u16(name)) + " " + where);
    };
    // The test before an action, so that a script cannot do what a user could not. The expect verb
    // does not use it, because it has to examine hidden and disabled controls too.
    auto usable = [&](HWND control, const std::string& name) -> bool {
        if (!IsWindowVisible(control))
            return fail(line.number, "control " + in_quotes(u16(name)) + " " + where + " is hidden");
        if (!enabled_chain(control))
            return fail(line.number, "control " + in_quotes(u16(name)) + " " + where + " is disabled");
        return true;
    };
    // Types a value and then moves the focus away, since many dialogs take over a field's value
    // only when it loses the focus. The type verb, in contrast, leaves the focus in the field.
    auto typeAndLeave = [&](HWND control, const std::string& text) -> bool {
        const std::u16string t = u16(text);
        if (!act(window, f, line, {KAVUI_TYPE, 0, 0, 0, t.c_str()}, control))
            return false;
        // Typing can itself close the window or remove the control; there is then nothing left to
        // leave, and the line counts as done.
        if (closed(window) || !IsWindow(control))
            return true;
        // Leaving: the focus goes to the next tab stop after it (wrapping), as Tab does.
        HWND parent = GetParent(control);
        std::vector<HWND> list = children_of(parent);
        const auto at = std::find(list.begin(), list.end(), control) - list.begin();
        // Starts behind the control and wraps round: for the last of four children, index 3, the
        // first candidate is (3 + 1) % 4 = 0. The last round comes back to the control itself,
        // which is excluded.
        for (size_t k = 1; k <= list.size(); ++k) {
            HWND next = list[(size_t(at) + k) % list.size()];
            if (next != control && !is_page(next) && (style_of(next) & WS_TABSTOP) && IsWindowVisible(next) &&
                enabled_chain(next))
                return act(window, f, line, {KAVUI_FOCUS, 0, 0, 0, nullptr}, next);
        }
        if (sheet && parent != window) // a page of one field: the frame's OK button takes the focus
            if (HWND okButton = GetDlgItem(window, IDOK))
                return act(window, f, line, {KAVUI_FOCUS, 0, 0, 0, nullptr}, okButton);
        return true;
    };

    if (verb == "tab") {
        if (!sheet)
            return fail(line.number, "tab: only a property sheet has tabs, and this is " + where.substr(3));
        HWND strip = GetDlgItem(window, KAVUI_SHEET_TABS);
        const std::vector<std::u16string> titles = tab_titles(strip);
        int index = -1;
        // A number from 1 to the number of tabs is a position, so "2" means index 1. Anything
        // else, including a number out of range, is compared with the titles by label_key.
        long long n = 0;
        if (whole_number(w[0], n) && n >= 1 && n <= (long long)titles.size())
            index = int(n - 1);
        for (size_t i = 0; index < 0 && i < titles.size(); ++i)
            if (label_key(titles[i]) == label_key(u16(w[0])))
                index = int(i);
        if (index < 0)
            return fail(line.number, "no tab " + in_quotes(u16(w[0])) + "; the tabs are " + joined(titles));
        // Choosing the tab already shown would do nothing for the user, so no action is sent or
        // counted and no state is kept for a picture.
        if (index == selection_of(strip))
            return true;
        return act(window, f, line, {KAVUI_CHOOSE, 0, index, 0, nullptr}, strip);
    }
    if (verb == "ok" || verb == "cancel" || verb == "apply") {
        if (verb == "apply" && !sheet)
            return fail(line.number,
                        "apply: only a property sheet has Apply, and this is " + where.substr(3));
        const int id = verb == "ok" ? IDOK : verb == "cancel" ? IDCANCEL : ID_APPLY_NOW;
        // The standard id is tried first, then the button's label, and last the Enter or Escape
        // key. Apply exists only under its id, on the sheet's frame.
        HWND button = GetDlgItem(window, id);
        if (button == nullptr && verb != "apply")
            button = labelled_button(window, verb == "ok" ? u"ok" : u"cancel");
        if (button == nullptr) {
            if (verb == "apply")
                return fail(line.number, "the sheet has no Apply button");
            // A dialog without the button: Enter or Escape.
            return act(window, f, line, {KAVUI_KEY, 0, verb == "ok" ? VK_RETURN : VK_ESCAPE, 0, nullptr},
                       nullptr);
        }
        // A disabled button fails the line instead of being clicked without effect.
        if (!usable(button, verb))
            return false;
        return act(window, f, line, {KAVUI_CLICK, 0, 0, 0, nullptr}, button);
    }
    if (verb == "answer") {
        // Nothing happens until the next box appears and answerBox takes this up, so the line has
        // to stand before the one that causes the box. An unused answer is reported by finish.
        haveAnswer_ = true;
        answer_ = PendingAnswer{line.number, button_of_word(w[0]), w[0], w.size() > 1,
                                w.size() > 1 ? w[1] : std::string()};
        return true;
    }
    if (verb == "file") {
        // The answer is queued for a chooser that opens later, so this line also comes before the
        // one that opens it.
        if (w[0] == "cancel")
            KavUi_PushFileAnswer(nullptr);
        else
            KavUi_PushFileAnswer(u16(w[0]).c_str());
        return true;
    }
    if (verb == "colour") {
        if (w[0] == "cancel") {
            KavUi_PushColorCancel();
            return true;
        }
        unsigned long rgb = 0;
        char* end = nullptr;
        rgb = std::strtoul(w[0].c_str(), &end, 16);
        // Requires six characters, read as hexadecimal to the end: "FF8000" gives 255, 128 and 0,
        // while "FF80" and "FF80zz" are refused.
        if (w[0].size() != 6 || end == nullptr || *end != '\0')
            return fail(line.number, "colour takes RRGGBB in hexadecimal (or cancel), not '" + w[0] + "'");
        KavUi_PushColorAnswer(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        return true;
    }
    if (verb == "picture") {
        picture(window, f, w[0]);
        // picture reports a file that cannot be written through fail and returns nothing, so the
        // result is read from failed_.
        return !failed_;
    }
    // Two words are required, so that a control which happens to be called "box" can still be
    // examined with a longer expect line.
    if (verb == "expect" && w[0] == "box" && w.size() == 2) {
        if (boxesSinceAction_.empty())
            return fail(line.number, "no box was shown by the line before");
        // Any box shown since the last acting line may hold the text, at any place in it; when
        // none does, the message quotes the most recent one.
        for (const std::u16string& text : boxesSinceAction_)
            if (text.find(u16(w[1])) != std::u16string::npos)
                return true;
        return fail(line.number,
                    "the box said " + in_quotes(boxesSinceAction_.back()) + ", not " + in_quotes(u16(w[1])));
    }
    // With a single word the key goes to the window as a whole. With two, the first names a
    // control and the line is handled further down.
    if (verb == "key" && w.size() == 1) {
        const int key = key_of(w[0]);
        if (key == 0)
            return fail(line.number, "no key '" + w[0] + "' (docs/ui-script.md names the keys)");
        return act(window, f, line, {KAVUI_KEY, 0, key, 0, nullptr}, nullptr);
    }

    HWND control = nullptr;
    if (!find(w[0], control))
        return false;
    const std::u16string cls = class_of(control);
    const DWORD style = style_of(control);
    const DWORD buttonType = style & BS_TYPEMASK;
    // The state must be read from the kind of button, because push buttons and group boxes share
    // the class. The automatic kinds and the ones whose dialog sets the mark itself are treated
    // alike.
    const bool checkBox = cls == u"button" && (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX ||
                                               buttonType == BS_3STATE || buttonType == BS_AUTO3STATE);
    const bool radio = cls == u"button" && (buttonType == BS_RADIOBUTTON || buttonType == BS_AUTORADIOBUTTON);

    if (verb == "expect") {
        const std::string& state = w[1];
        // `value` says whether the state called `yes` holds. For "expect X disabled" on an enabled
        // control, value is true and state == yes is false, so the line fails with "is enabled,
        // not disabled".
        auto is = [&](bool value, const char* yes, const char* no) -> bool {
            if (value == (state == yes))
                return true;
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " " + where + " is " +
                                         (value ? yes : no) + ", not " + state);
        };
        if (state == "enabled" || state == "disabled")
            return is(enabled_chain(control), "enabled", "disabled");
        if (state == "shown" || state == "hidden")
            return is(IsWindowVisible(control) != FALSE, "shown", "hidden");
        if (state == "checked" || state == "unchecked") {
            if (!checkBox && !radio)
                return fail(line.number,
                            "control " + in_quotes(u16(w[0])) + " is no check box or radio button");
            // The third state of a three-state box is not BST_CHECKED and therefore counts as
            // unchecked here.
            return is(SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED, "checked", "unchecked");
        }
        if (state == "readonly") {
            if (cls != u"edit" || !(style & ES_READONLY))
                return fail(line.number,
                            "control " + in_quotes(u16(w[0])) + " " + where + " is not read-only");
            return true;
        }
        if (w.size() < 3)
            return fail(line.number, "expect " + state +
                                         " needs its text: text \"…\", selected \"…\" or items \"a|b\", or "
                                         "enabled, disabled, shown, hidden, checked, unchecked, readonly");
        if (state == "text") {
            // Compared exactly, with case and blanks, unlike the names of controls and the lines
            // that set chooses.
            if (text_of(control) == u16(w[2]))
                return true;
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " reads " +
                                         in_quotes(text_of(control)) + ", not " + in_quotes(u16(w[2])));
        }
        if (state == "selected") {
            const int sel = selection_of(control);
            std::vector<std::u16string> items =
                cls == u"systabcontrol32" ? tab_titles(control) : items_of(control);
            const std::u16string now =
                sel >= 0 && size_t(sel) < items.size() ? items[size_t(sel)] : std::u16string();
            // Anything after a tab is left out, but case and blanks count. With nothing selected
            // the text is empty, so expecting "" holds then.
            if (now.substr(0, std::min(now.find(u'\t'), now.size())) == u16(w[2]))
                return true;
            return fail(line.number,
                        "control " + in_quotes(u16(w[0])) + " has " +
                            (sel < 0 ? std::string("no selection") : in_quotes(now) + " selected") +
                            ", not " + in_quotes(u16(w[2])));
        }
        if (state == "items") {
            const std::string now = joined(items_of(control));
            std::string wanted;
            {
                std::vector<std::u16string> parts;
                std::u16string all = u16(w[2]);
                // Splits at each |, so "a|b" gives two parts; the last part runs to the end of the
                // text. The parts then pass through joined, which gives both lists the same form
                // before they are compared.
                for (size_t at = 0;;) {
                    const size_t bar = all.find(u'|', at);
                    parts.push_back(all.substr(at, bar == std::u16string::npos ? bar : bar - at));
                    if (bar == std::u16string::npos)
                        break;
                    at = bar + 1;
                }
                wanted = joined(parts);
            }
            if (now == wanted)
                return true;
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " has the items \"" + now +
                                         "\", not \"" + wanted + "\"");
        }
        return fail(line.number,
                    "expect knows enabled, disabled, shown, hidden, checked, unchecked, readonly, "
                    "text, selected and items, not '" +
                        state + "'");
    }

    // From here on the verbs change something, so the control must be visible and enabled; expect
    // has already returned.
    if (!usable(control, w[0]))
        return false;
    if (verb == "click")
        return act(window, f, line, {KAVUI_CLICK, 0, 0, 0, nullptr}, control);
    if (verb == "type") {
        if (cls == u"edit" && (style & ES_READONLY))
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " " + where + " is read-only");
        // Held in a variable of its own because the action carries just a pointer to the text,
        // which must stay valid until act returns. Without a second word the text is empty.
        const std::u16string t = u16(w.size() > 1 ? w[1] : std::string());
        return act(window, f, line, {KAVUI_TYPE, 0, 0, 0, t.c_str()}, control);
    }
    if (verb == "key") {
        const int key = key_of(w[1]);
        if (key == 0)
            return fail(line.number, "no key '" + w[1] + "' (docs/ui-script.md names the keys)");
        return act(window, f, line, {KAVUI_KEY, 0, key, 0, nullptr}, control);
    }
    if (verb == "dblclick") {
        // Tree lines are not indexed by find_line, so the text itself is passed, with -1 in place
        // of an index.
        if (cls == u"systreeview32") {
            const std::u16string t = u16(w[1]);
            return act(window, f, line, {KAVUI_DOUBLE_CLICK, 0, -1, 0, t.c_str()}, control);
        }
        const int index = find_line(control, w[1]);
        if (index < 0)
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " has no line " +
                                         in_quotes(u16(w[1])) + "; its lines are \"" +
                                         joined(items_of(control)) + "\"");
        return act(window, f, line, {KAVUI_DOUBLE_CLICK, 0, index, 0, nullptr}, control);
    }
    if (verb == "step") {
        const bool up = w[1] == "up";
        if (!up && w[1] != "down")
            return fail(line.number, "step takes up or down, not '" + w[1] + "'");
        // One step when no count is given; the upper limit bounds the time a script line can take.
        long long count = 1;
        if (w.size() > 2 && (!whole_number(w[2], count) || count < 1 || count > 10000))
            return fail(line.number, "step takes a count from 1 to 10000, not '" + w[2] + "'");
        for (long long i = 0; i < count; ++i) {
            // Each step is an action of its own, like repeated clicks on an arrow. An up-down
            // control gets +1 for up, while scroll bars and trackbars get a line-up or line-down
            // scroll.
            KAVUI_ACTION a{KAVUI_SPIN, 0, up ? 1 : -1, 0, nullptr};
            if (cls == u"scrollbar" || cls == u"msctls_trackbar32")
                a = {KAVUI_SCROLL, 0, up ? SB_LINEUP : SB_LINEDOWN, 0, nullptr};
            else if (cls != u"msctls_updown32")
                return fail(line.number,
                            "control " + in_quotes(u16(w[0])) +
                                " is no up-down control, scroll bar or trackbar: step does not move it");
            if (!act(window, f, line, a, control))
                return false;
            // A step may close the window or rebuild its controls; the remaining steps then have
            // no target, and the line counts as done.
            if (closed(window) || !IsWindow(control))
                return true;
        }
        return true;
    }
    // set CONTROL VALUE, by the control's kind.
    const std::string& value = w[1];
    if (cls == u"static")
        return fail(line.number, "control " + in_quotes(u16(w[0])) + " " + where +
                                     " is a static text: set gives it no value");
    if (checkBox || radio) {
        if (value != "on" && value != "off")
            return fail(line.number,
                        "set on a check box or radio button takes on or off, not '" + value + "'");
        // Clicking a radio button cannot clear it, so the script is asked to set the other one.
        if (radio && value == "off")
            return fail(line.number, "a radio button goes off when another of its group is set on");
        const LRESULT wanted = value == "on" ? BST_CHECKED : BST_UNCHECKED;
        // Clicks only while the state differs, so a box already right is left alone. A three-state
        // box goes from checked through the third state to unchecked, so up to two clicks are
        // needed for "off"; three bounds the loop.
        for (int i = 0; i < 3 && SendMessageW(control, BM_GETCHECK, 0, 0) != wanted; ++i) {
            if (!act(window, f, line, {KAVUI_CLICK, 0, 0, 0, nullptr}, control))
                return false;
            if (closed(window) || !IsWindow(control))
                return true;
        }
        return true;
    }
    // Check boxes and radio buttons have been dealt with above, so a button reaching this point
    // has no value to set.
    if (cls == u"button")
        return fail(line.number, "control " + in_quotes(u16(w[0])) + " is a push button: click it");
    if (cls == u"edit") {
        if (style & ES_READONLY)
            return fail(line.number, "control " + in_quotes(u16(w[0])) + " " + where + " is read-only");
        return typeAndLeave(control, value);
    }
    if (cls == u"combobox" || cls == u"listbox") {
        const int index = find_line(control, value);
        if (index >= 0)
            return act(window, f, line, {KAVUI_CHOOSE, 0, index, 0, nullptr}, control);
        // The low two bits hold the combo's kind as a number. The mask and comparison single out
        // the kind with a field to type in; a plain test of the bit would also accept
        // CBS_DROPDOWNLIST, which takes no text.
        if (cls == u"combobox" && (style & 3) == CBS_DROPDOWN)
            return typeAndLeave(control, value);
        return fail(line.number, "control " + in_quotes(u16(w[0])) + " has no item " + in_quotes(u16(value)) +
                                     "; its items are \"" + joined(items_of(control)) + "\"");
    }
    if (cls == u"systreeview32") {
        const std::u16string t = u16(value);
        return act(window, f, line, {KAVUI_CHOOSE, 0, -1, 0, t.c_str()}, control);
    }
    long long position = 0;
    if (cls == u"scrollbar" || cls == u"msctls_trackbar32" || cls == u"msctls_updown32") {
        if (!whole_number(value, position))
            return fail(line.number,
                        "set on a scroll bar, trackbar or up-down control takes a position, not '" + value +
                            "'");
        if (cls == u"msctls_updown32") {
            // Spun one step at a time toward the position, as a user holds the arrow.
            for (int i = 0; i < 100000; ++i) {
                const LRESULT now = SendMessageW(control, UDM_GETPOS32, 0, 0);
                if (now == position)
                    return true;
                INT lower = 0, upper = 0;
                SendMessageW(control, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                             reinterpret_cast<LPARAM>(&upper));
                // A step of +1 moves toward the upper limit, which can be the smaller number. With
                // limits 1 to 99, going from 5 to 8 spins +1; with lower 100 and upper 0, going
                // from 50 to 60 spins -1.
                const bool towardUpper = (position > now) == (upper > lower);
                if (!act(window, f, line, {KAVUI_SPIN, 0, towardUpper ? 1 : -1, 0, nullptr}, control))
                    return false;
                // Ends when a step no longer changes the position, as at the end of the range, so
                // the loop does not run through its whole bound.
                if (closed(window) || !IsWindow(control) || SendMessageW(control, UDM_GETPOS32, 0, 0) == now)
                    return true;
            }
            return true;
        }
        if (!act(window, f, line, {KAVUI_SCROLL, 0, SB_THUMBPOSITION, int(position), nullptr}, control))
            return false;
        // A scroll bar's owner is told of the end of the scrolling as well, as when the user lets
        // go of the thumb. The first message may have closed the window or removed the bar, hence
        // the tests.
        if (cls == u"scrollbar" && !closed(window) && IsWindow(control))
            return act(window, f, line, {KAVUI_SCROLL, 0, SB_ENDSCROLL, 0, nullptr}, control);
        return true;
    }
    return fail(line.number,
                "control " + in_quotes(u16(w[0])) + " (" + utf8(cls) + ") takes no value from set");
}

// To be called after the modal call has returned: it decides whether the whole script was carried
// out. A failure already printed comes first, then lines left over, then an answer that no box
// took.
bool Player::finish() {
    reportChoosers();
    if (failed_)
        return false;
    // next_ is the first line not yet run. It is left over when the window closed before the
    // script ended, for instance after an ok line in the middle.
    if (next_ < o_.lines.size())
        return fail(o_.lines[next_].number, "nothing is open any more for this line to act on");
    if (haveAnswer_)
        return fail(answer_.line, "no box came for this answer");
    return true;
}

} // namespace kavrod::sheet
