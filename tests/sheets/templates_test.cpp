// The dialog templates of the resource file against what the sheets need of them: each
// control the expectation files (tests/sheets/templates/*.expect) list is in its
// template in the class and style of its kind; and every template is tidy: its controls
// lie inside it and do not overlap (except inside group boxes, and an up-down control
// on its buddy), their texts fit with the dialog's font, every template has the same
// font, and the tabs of a sheet have one size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sheet_resources.h"

namespace {

using namespace kavtest;

// Window class names do not depend on case, so "BUTTON" in a template has to match u"Button" here;
// only the letters A to Z are folded. The sizes are compared first because std::equal gets no end
// for b and would otherwise read past it when b is the shorter one.
bool sameClass(const std::u16string& a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// ---- The expectation files ----

struct Expected {
    std::string where; // FILE:LINE
    uint32_t dialog = 0;
    // The -1 of an expectation file is kept here as 0xFFFF, the value a template holds for a
    // control with that id.
    WORD control = 0;
    std::string kind;
};

// Every control line of every .expect file; a malformed line is a failure naming it.
std::vector<Expected> expectations() {
    std::vector<Expected> out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(KAV_SHEET_EXPECTATIONS_DIR))
        if (e.path().extension() == ".expect")
            files.push_back(e.path());
    // A directory is listed in no fixed order; sorting makes the failures come out in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        // Starts again at 0 for each file, so a control line cannot fall under the last dialog of
        // the file read before.
        uint32_t dialog = 0;
        // The count goes up in the loop header, so the lines left by a continue below (blank,
        // comment or malformed) are counted too and FILE:LINE stays right.
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = path.filename().string() + ":" + std::to_string(number);
            // Everything from "#" on is a comment. A line that holds nothing else has no first
            // word afterwards and is skipped without a failure.
            if (const size_t hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            std::string first, second, rest;
            if (!(words >> first))
                continue;
            const bool two = bool(words >> second);
            // A line has exactly two words. With three, as in "1092 push x", the read of rest
            // succeeds; with one, the read of second has already failed, so rest fails as well and
            // only !two catches the line.
            if (words >> rest || !two) {
                ADD_FAILURE() << where << ": expected \"dialog ID\" or \"CONTROL KIND\", got \"" << line
                              << "\"";
                continue;
            }
            char* end = nullptr;
            if (first == "dialog") {
                // The number is stored before it is checked. After "dialog abc" it is 0, so the
                // control lines that follow are reported as well, until a good dialog line comes.
                dialog = uint32_t(std::strtoul(second.c_str(), &end, 10));
                if (*end || dialog == 0 || dialog > 65535)
                    ADD_FAILURE() << where << ": bad dialog id \"" << second << "\"";
                continue;
            }
            const long id = std::strtol(first.c_str(), &end, 10);
            // A character left at end means the word was not a number throughout: "12x" stops at
            // the "x". -1 is allowed for controls without an id of their own, and 65535 is the
            // largest value a WORD holds.
            if (*end || id < -1 || id > 65535) {
                ADD_FAILURE() << where << ": bad control id \"" << first << "\"";
                continue;
            }
            if (dialog == 0) {
                ADD_FAILURE() << where << ": a control before any \"dialog ID\" line";
                continue;
            }
            out.push_back({where, dialog, WORD(id), second});
        }
    }
    return out;
}

// What a control of a kind must be: an empty text when it is one, else what is wrong.
std::string kindMismatch(const TemplateControl& c, const std::string& kind) {
    const DWORD s = c.style;
    // These parts of the style are numbers and not single flags, so each is masked out and
    // compared whole. CBS_DROPDOWNLIST is 3, for example, and contains the bits of both CBS_SIMPLE
    // (1) and CBS_DROPDOWN (2), so testing for one bit would take one type for another.
    const DWORD button = s & BS_TYPEMASK, comboType = s & 3, staticType = s & SS_TYPEMASK;
    // Turns a check into the result of the function: empty when it holds, else the description of
    // what was wanted, which the test prints after the kind.
    auto need = [&](bool ok, const char* what) { return ok ? std::string() : std::string(what); };
    // The low style bits mean something different in each window class, so every check of a style
    // below is joined with one of the class.
    const bool isButton = sameClass(c.className, u"Button"), isCombo = sameClass(c.className, u"ComboBox"),
               isList = sameClass(c.className, u"ListBox"), isEdit = sameClass(c.className, u"Edit"),
               isStatic = sameClass(c.className, u"Static");
    if (kind == "list")
        return need(isCombo && comboType == CBS_DROPDOWNLIST && !(s & CBS_OWNERDRAWFIXED),
                    "a ComboBox with CBS_DROPDOWNLIST, not owner-drawn");
    if (kind == "list-owner")
        return need(isCombo && comboType == CBS_DROPDOWNLIST && (s & CBS_OWNERDRAWFIXED),
                    "a ComboBox with CBS_DROPDOWNLIST and CBS_OWNERDRAWFIXED");
    if (kind == "combo")
        return need(isCombo && comboType == CBS_DROPDOWN, "a ComboBox with CBS_DROPDOWN");
    if (kind == "listbox")
        return need(isList && !(s & LBS_OWNERDRAWFIXED), "a ListBox, not owner-drawn");
    if (kind == "listbox-owner")
        return need(isList && (s & LBS_OWNERDRAWFIXED), "a ListBox with LBS_OWNERDRAWFIXED");
    if (kind == "edit")
        return need(isEdit && !(s & ES_PASSWORD), "an Edit without ES_PASSWORD");
    if (kind == "password")
        return need(isEdit && (s & ES_PASSWORD), "an Edit with ES_PASSWORD");
    // WS_GROUP starts a new group, and an automatic radio button clears the others of its own
    // group only. A later button with WS_GROUP would split the choice in two, and a first one
    // without it would join the buttons before it; hence the two kinds.
    if (kind == "radio")
        return need(isButton && button == BS_AUTORADIOBUTTON && !(s & WS_GROUP),
                    "a Button with BS_AUTORADIOBUTTON, without WS_GROUP");
    if (kind == "radio-first")
        return need(isButton && button == BS_AUTORADIOBUTTON && (s & WS_GROUP),
                    "a Button with BS_AUTORADIOBUTTON and WS_GROUP");
    if (kind == "push")
        return need(isButton && (button == BS_PUSHBUTTON || button == BS_DEFPUSHBUTTON),
                    "a Button with BS_PUSHBUTTON or BS_DEFPUSHBUTTON");
    if (kind == "check")
        return need(isButton && button == BS_AUTOCHECKBOX, "a Button with BS_AUTOCHECKBOX");
    if (kind == "group")
        return need(isButton && button == BS_GROUPBOX, "a Button with BS_GROUPBOX");
    if (kind == "scroll")
        return need(sameClass(c.className, u"ScrollBar"), "a ScrollBar");
    if (kind == "spin")
        return need(sameClass(c.className, u"msctls_updown32"), "an msctls_updown32");
    if (kind == "slider")
        return need(sameClass(c.className, u"msctls_trackbar32"), "an msctls_trackbar32");
    if (kind == "tree")
        return need(sameClass(c.className, u"SysTreeView32"), "a SysTreeView32");
    if (kind == "static")
        return need(isStatic && staticType != SS_ICON, "a Static that is no icon");
    if (kind == "icon")
        return need(isStatic && staticType == SS_ICON, "a Static with SS_ICON");
    // The check is the same as for "static"; only the text of the failure differs, as it says who
    // draws the picture.
    if (kind == "picture")
        return need(isStatic && staticType != SS_ICON,
                    "a Static that is no icon (the sheet draws the picture)");
    // Asks only that the control exists, which the caller has already made sure of.
    if (kind == "any")
        return {};
    // Reached by a kind that none of the checks above knows, so a misspelt word in an expectation
    // file fails instead of passing unnoticed.
    return "of a kind that does not exist (see tests/sheets/templates/README.md)";
}

class Templates : public SheetResourcesTest {
protected:
    void SetUp() override {
        SheetResourcesTest::SetUp();
        // The templates are moved into a map by id, so the tests walk them in rising order of id.
        // Should an id come twice, emplace keeps the first template and drops the later one.
        for (DialogResource& d : dialogTemplates(container()))
            dialogs_.emplace(d.id, std::move(d));
    }
    std::map<uint32_t, DialogResource> dialogs_;
};

TEST_F(Templates, EveryExpectedControlIsInItsTemplateInTheClassOfItsKind) {
    std::set<uint32_t> missing;
    for (const Expected& e : expectations()) {
        const auto d = dialogs_.find(e.dialog);
        if (d == dialogs_.end()) {
            // insert tells whether the id is new, so a dialog without a template is reported once,
            // at the first line that needs it, and not again for each of its controls.
            if (missing.insert(e.dialog).second)
                ADD_FAILURE() << e.where << ": dialog " << e.dialog
                              << " has no template in the resource file";
            continue;
        }
        const auto& controls = d->second.controls;
        // Takes the first control with the id. For -1 that is the first of perhaps several
        // controls, and the kind is checked against that one alone.
        const auto c = std::find_if(controls.begin(), controls.end(),
                                    [&](const TemplateControl& t) { return t.id == e.control; });
        if (c == controls.end()) {
            ADD_FAILURE() << e.where << ": dialog " << e.dialog << " has no control " << e.control;
            continue;
        }
        const std::string wrong = kindMismatch(*c, e.kind);
        if (!wrong.empty())
            ADD_FAILURE() << e.where << ": dialog " << e.dialog << " control " << e.control << " ("
                          << utf8(c->className) << ", style 0x" << std::hex << c->style << std::dec
                          << ") is to be " << e.kind << ": " << wrong;
    }
}

// ---- Every template ----

struct Box {
    // The right and bottom edges are not part of the box: a control from 0 to 10 and its neighbour
    // from 10 to 20 touch without intersecting. For contains, shared edges are allowed, so a
    // control may reach the very edge of its dialog.
    int left, top, right, bottom;
    bool intersects(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool contains(const Box& o) const {
        return left <= o.left && top <= o.top && o.right <= right && o.bottom <= bottom;
    }
};

bool isGroupBox(const TemplateControl& c) {
    return sameClass(c.className, u"Button") && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
}

// The control's place in dialog units; a drop-down combo counts with its field alone.
Box place(const TemplateControl& c) {
    // The height of a drop-down combo in a template takes in its opened list, which covers its
    // neighbours only while it is open. A height of 80 therefore counts as 14 and one of 12 stays
    // 12. A CBS_SIMPLE combo always shows its list and keeps its full height.
    int height = c.cy;
    if (sameClass(c.className, u"ComboBox") && (c.style & 3) != CBS_SIMPLE)
        height = std::min(height, 14);
    return {c.x, c.y, c.x + c.cx, c.y + height};
}

// Shows the id 0xFFFF as -1, the way the expectation files write it, so that a failure can be
// matched with them.
std::string named(const DialogResource& d, const TemplateControl& c) {
    std::ostringstream s;
    s << "dialog " << d.id << " control " << (c.id == 0xFFFF ? -1 : int(c.id)) << " (" << utf8(c.className)
      << " \"" << utf8(c.text) << "\" at " << c.x << "," << c.y << " size " << c.cx << "x" << c.cy << ")";
    return s.str();
}

TEST_F(Templates, NoControlLiesOutsideItsDialogOrOnAnother) {
    for (const auto& [id, d] : dialogs_) {
        const Box dialog{0, 0, d.cx, d.cy};
        std::set<WORD> ids;
        for (size_t i = 0; i < d.controls.size(); ++i) {
            const TemplateControl& a = d.controls[i];
            // Only -1 may be used by several controls; any other id has to be unique, since
            // looking a control up by its id finds just one of them.
            if (a.id != 0xFFFF && !ids.insert(a.id).second)
                ADD_FAILURE() << named(d, a) << ": its id is used twice";
            if (a.cx <= 0 || a.cy <= 0)
                ADD_FAILURE() << named(d, a) << ": it has no size";
            if (!dialog.contains(place(a)))
                ADD_FAILURE() << named(d, a) << " lies outside the dialog of size " << d.cx << "x" << d.cy;
            // Starting after i looks at each pair once and never at a control against itself.
            for (size_t k = i + 1; k < d.controls.size(); ++k) {
                const TemplateControl& b = d.controls[k];
                if (!place(a).intersects(place(b)))
                    continue;
                // A group box holds what lies inside it; an up-down control sits on the
                // edge of its buddy, the control just before it; a control that starts
                // hidden takes the place of another at run time.
                if ((isGroupBox(a) && place(a).contains(place(b))) ||
                    (isGroupBox(b) && place(b).contains(place(a))))
                    continue;
                // Only the control directly before the up-down control may be overlapped by it; on
                // any other control it is reported.
                if (k == i + 1 && sameClass(b.className, u"msctls_updown32"))
                    continue;
                if (!(a.style & WS_VISIBLE) || !(b.style & WS_VISIBLE))
                    continue;
                ADD_FAILURE() << named(d, a) << " overlaps " << named(d, b);
            }
        }
    }
}

// The text as shown: a single "&" marks the next character and is not drawn.
std::u16string withoutMnemonic(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out.push_back(u'&');
            // The "&" itself is stepped over and the character after it is copied: "&Name:"
            // becomes "Name:". An "&" at the very end marks nothing and is dropped.
            if (i + 1 < text.size())
                ++i;
            else
                continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// The room a control gives its text, in pixels, and whether the text wraps there:
// nothing for controls that show no text of the template.
struct TextRoom {
    int width = 0, height = 0;
    bool wraps = false;
};
// The width and height are those of the whole control in pixels; what its frame, box or gap takes
// is subtracted here. lineHeight is needed for group boxes only.
std::optional<TextRoom> textRoom(const TemplateControl& c, int width, int height, int lineHeight) {
    if (sameClass(c.className, u"Static")) {
        const DWORD type = c.style & SS_TYPEMASK;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
            return TextRoom{width, height, true};
        if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
            return TextRoom{width, height, false};
        // The other static types, such as SS_ICON, are not measured.
        return std::nullopt;
    }
    if (!sameClass(c.className, u"Button"))
        return std::nullopt;
    switch (c.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: // inside the raised edge (and the default frame)
            return TextRoom{width - 4, height - 2, false};
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: // beside the 13-pixel box and its gap of 4
            return TextRoom{width - 17, height, true};
        case BS_GROUPBOX: // on the top line, 10 pixels in and 4 from the right end
            // The height of a group box is that of the whole group and says nothing about its
            // title, so the title gets the height of one line. The 14 is the 10 and the 4
            // together: a box 200 pixels wide leaves 186.
            return TextRoom{width - 14, lineHeight, false};
    }
    // The button types not named above, such as owner-drawn ones, are not measured.
    return std::nullopt;
}

TEST_F(Templates, EveryTextFitsItsControlWithTheDialogsFont) {
    for (const auto& [id, d] : dialogs_) {
        HWND dlg = createQuiet(id);
        if (!dlg)
            continue;
        HDC dc = CreateCompatibleDC(nullptr);
        // Asking the dialog for its font measures with the one it really got. The font belongs to
        // the dialog, so further down it is taken out of the DC before the dialog is destroyed.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dc, &tm)) << "dialog " << id << ": its font gives no metrics";
        for (const TemplateControl& c : d.controls) {
            const std::u16string shown = withoutMnemonic(c.text);
            if (shown.empty())
                continue;
            // MapDialogRect turns dialog units into pixels by the dialog's own font: with a base
            // width of 6 pixels, 50 units become 50 * 6 / 4 = 75. As the rectangle starts at 0,0,
            // its right and bottom are the control's width and height.
            RECT r{0, 0, c.cx, c.cy};
            MapDialogRect(dlg, &r);
            const std::optional<TextRoom> room = textRoom(c, int(r.right), int(r.bottom), int(tm.tmHeight));
            if (!room)
                continue;
            // DT_CALCRECT draws nothing and writes the space needed into the rectangle. With word
            // breaks the text is wrapped at the given width and bottom grows line by line, but a
            // single word wider than the room still pushes right beyond it; so both directions are
            // checked below.
            RECT need{0, 0, room->width, 0};
            const UINT format = DT_CALCRECT | (room->wraps ? DT_WORDBREAK : DT_SINGLELINE);
            ASSERT_NE(DrawTextW(dc, shown.c_str(), int(shown.size()), &need, format), 0)
                << named(d, c) << ": its text cannot be measured, error " << GetLastError();
            if (need.right > room->width || need.bottom > room->height)
                ADD_FAILURE() << named(d, c) << ": its text needs " << need.right << "x" << need.bottom
                              << " pixels and has " << room->width << "x" << room->height << " (lines of "
                              << tm.tmHeight << ")";
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DestroyWindow(dlg);
    }
}

TEST_F(Templates, OneFontAndOneSizeForTheTabsOfASheet) {
    const DialogResource* first = nullptr;
    for (const auto& [id, d] : dialogs_) {
        // Without DS_SETFONT a template names no font, so there is nothing to compare.
        if (!(d.style & DS_SETFONT))
            continue;
        // The reference is the template with the lowest id that names a font. The pointer stays
        // good because it points into dialogs_, which the loop does not change.
        if (!first)
            first = &d;
        if (d.face != first->face || d.points != first->points)
            ADD_FAILURE() << "dialog " << id << " has the font " << d.points << " \"" << utf8(d.face)
                          << "\", dialog " << first->id << " " << first->points << " \"" << utf8(first->face)
                          << "\"";
    }
    // The root tabs of both sheets, then the pages of the two sheets opened from a tab.
    const std::vector<std::vector<uint32_t>> sheets = {
        {520, 521, 505, 537, 524, 504, 501, 3580, 503}, {506, 512, 507}, {2590, 2770, 2440}};
    for (const std::vector<uint32_t>& pages : sheets) {
        const DialogResource* size = nullptr;
        for (uint32_t page : pages) {
            const auto d = dialogs_.find(page);
            if (d == dialogs_.end())
                continue;
            // The first page that has a template sets the size for its sheet. Pages without a
            // template are passed over here; the test of the expectation files reports those it
            // lists.
            if (!size)
                size = &d->second;
            if (d->second.cx != size->cx || d->second.cy != size->cy)
                ADD_FAILURE() << "page " << page << " is " << d->second.cx << "x" << d->second.cy << ", page "
                              << size->id << " of the same sheet " << size->cx << "x" << size->cy;
        }
    }
}

} // namespace
