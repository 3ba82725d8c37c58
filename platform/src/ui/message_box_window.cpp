// Message boxes as windows: a modal dialog with the caption, an icon for the box's kind,
// the text wrapped to a width, and the buttons of its type in a row under it, the
// default one framed. The UI driver's actions click its buttons; Enter is the default
// (or focused) button and Escape the Cancel button, or OK in a box with OK alone.
#include <algorithm>
#include <cstring>

#include "ui/paint_drawing.h"
#include "winapi/modules.h"

namespace kavui {
namespace {

using namespace paint;

constexpr int kIconId = 20;
constexpr WORD kTextId = 0xFFFF;
constexpr int kMaxTextWidth = 300; // pixels before the text wraps
constexpr int kMargin = 11, kIconSize = 32, kIconGap = 12;
constexpr int kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
constexpr int kPointSize = 8;
const char16_t* const kFace = u"Sans";

struct Button {
    int id;
    const char16_t* text;
};

std::vector<Button> buttons_of(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL:
            return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
        case MB_YESNO:
            return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    }
    return {{IDOK, u"OK"}};
}

struct Box {
    UINT type = 0;
    std::vector<Button> buttons;
    int defaultId = IDOK;
};

// The classic in-memory template, written field by field.
struct TemplateWriter {
    std::vector<uint8_t> bytes;
    void word(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void dword(uint32_t v) {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    }
    void text(std::u16string_view s) {
        for (char16_t c : s)
            word(uint16_t(c));
        word(0);
    }
    void item(DWORD style, int x, int y, int cx, int cy, WORD id, uint16_t classOrdinal,
              std::u16string_view title) {
        while (bytes.size() % 4)
            bytes.push_back(0);
        dword(style);
        dword(0);
        for (int v : {x, y, cx, cy})
            word(uint16_t(short(v)));
        word(id);
        word(0xFFFF);
        word(classOrdinal);
        text(title);
        word(0);
    }
};

// Pixels to dialog units of the box's font, rounded up so that the pixels fit.
int du_x(int px, int baseX) {
    return (px * 4 + baseX - 1) / baseX;
}
int du_y(int px, int baseY) {
    return (px * 8 + baseY - 1) / baseY;
}

// The built-in icon of the box's kind; NULL for a box without one.
HICON icon_of(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return LoadIconW(nullptr, IDI_HAND);
        case MB_ICONQUESTION:
            return LoadIconW(nullptr, IDI_QUESTION);
        case MB_ICONEXCLAMATION:
            return LoadIconW(nullptr, IDI_EXCLAMATION);
        case MB_ICONINFORMATION:
            return LoadIconW(nullptr, IDI_ASTERISK);
    }
    return nullptr;
}

INT_PTR CALLBACK box_procedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            box = reinterpret_cast<Box*>(lp);
            if (HWND icon = GetDlgItem(dlg, kIconId))
                SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(icon_of(box->type)), 0);
            return TRUE; // the focus goes to the default button, the first tab stop
        case WM_COMMAND: {
            if (!box)
                return FALSE;
            int id = LOWORD(wp);
            const bool has = std::any_of(box->buttons.begin(), box->buttons.end(),
                                         [&](const Button& b) { return b.id == id; });
            if (id == IDCANCEL && !has) { // Escape: OK alone answers IDOK, else nothing
                if (box->buttons.size() != 1)
                    return TRUE;
                id = box->buttons[0].id;
            } else if (!has)
                return TRUE;
            EndDialog(dlg, id);
            return TRUE;
        }
    }
    return FALSE;
}

HWND& open_box() {
    static HWND h = nullptr;
    return h;
}

} // namespace

int run_message_box(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type,
                    int fallback) {
    Box box;
    box.type = type;
    box.buttons = buttons_of(type);
    const size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, box.buttons.size() - 1);
    box.defaultId = box.buttons[def].id;
    // The text is measured with the box's font.
    int baseX = 6, baseY = 13;
    {
        const int y = (4 * kPointSize + 1) / 3 + 2;
        baseY = y;
        baseX = y / 2;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -((kPointSize * 96 + 36) / 72);
    std::u16string(kFace).copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    int textWidth = 0, textHeight = 0;
    {
        FontScope scope(dc, font);
        const std::vector<std::u16string> lines = wrap_lines(dc, text, kMaxTextWidth);
        for (const std::u16string& l : lines)
            textWidth = std::max(textWidth, int(text_size(dc, l).cx));
        textHeight = int(lines.size()) * line_height(dc);
    }
    if (font)
        DeleteObject(font);
    DeleteDC(dc);
    const bool icon = (type & MB_ICONMASK) >= MB_ICONHAND && (type & MB_ICONMASK) <= MB_ICONINFORMATION;
    // The layout in pixels: icon and text side by side, the buttons centred under them.
    const int textX = kMargin + (icon ? kIconSize + kIconGap : 0);
    const int contentHeight = std::max(textHeight, icon ? kIconSize : 0);
    const int textY = kMargin + (contentHeight - textHeight) / 2;
    const int rowWidth = int(box.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    const int width = std::max(textX + textWidth + kMargin, rowWidth + 2 * kMargin);
    const int buttonY = kMargin + contentHeight + 12;
    const int height = buttonY + kButtonHeight + kMargin;
    TemplateWriter t;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.dword(style);
    t.dword(0);
    t.word(uint16_t(2 + box.buttons.size() - (icon ? 0 : 1)));
    t.word(uint16_t(du_x((1024 - width) / 2, baseX)));
    t.word(uint16_t(du_y((768 - height) / 2, baseY)));
    t.word(uint16_t(du_x(width, baseX)));
    t.word(uint16_t(du_y(height, baseY)));
    t.word(0); // no menu
    t.word(0); // the dialog class
    t.text(caption);
    t.word(kPointSize);
    t.text(kFace);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    if (icon)
        t.item(child | SS_ICON, du_x(kMargin, baseX), du_y(kMargin, baseY), du_x(kIconSize, baseX),
               du_y(kIconSize, baseY), kIconId, 0x82, u"");
    t.item(child | SS_LEFT | SS_NOPREFIX, du_x(textX, baseX), du_y(textY, baseY), du_x(textWidth + 2, baseX),
           du_y(textHeight, baseY), kTextId, 0x82, text);
    // The default button comes first among the items, so that the dialog manager gives it
    // the focus as the first tab stop; the row keeps the type's order.
    std::vector<size_t> order(box.buttons.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return i == def; });
    for (size_t i : order) {
        const int x = (width - rowWidth) / 2 + int(i) * (kButtonWidth + kButtonGap);
        const DWORD kind = i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        t.item(child | WS_TABSTOP | kind, du_x(x, baseX), du_y(buttonY, baseY), du_x(kButtonWidth, baseX),
               du_y(kButtonHeight, baseY), WORD(box.buttons[i].id), 0x80, box.buttons[i].text);
    }
    // The box is the open one while it runs; boxes shown from a box nest.
    HWND& current = open_box();
    const HWND outer = current;
    struct Watch {
        static INT_PTR CALLBACK proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == WM_INITDIALOG)
                open_box() = dlg;
            return box_procedure(dlg, msg, wp, lp);
        }
    };
    const LoopOrigin origin{KAVUI_LOOP_MESSAGE_BOX, 0, false};
    const INT_PTR answer =
        run_modal(nullptr, t.bytes.data(), t.bytes.size(), IsWindow(owner) ? owner : nullptr, Watch::proc,
                  reinterpret_cast<LPARAM>(&box), origin);
    const HWND shown = current;
    current = outer;
    const bool known = std::any_of(box.buttons.begin(), box.buttons.end(),
                                   [&](const Button& b) { return b.id == int(answer); });
    const int given = known ? int(answer) : fallback;
    if (shown != outer) // the box was made and ran
        report_loop_end(origin, shown, given);
    return given;
}

} // namespace kavui

KAVPLAT_API HWND WINAPI KavUi_MessageBoxWindow(void) {
    HWND h = kavui::open_box();
    return IsWindow(h) ? h : nullptr;
}
