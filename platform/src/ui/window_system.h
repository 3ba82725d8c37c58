// The window system's objects, shared by its files: windows, classes, control state.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavplat_ui_driver.h"
#include "winapi/gdi.h"
#include "winapi/gdi_text.h"
#include "winapi/windows_ui.h"

namespace kavui {

struct Item {
    std::u16string text;
    LONG_PTR data = 0;
};

struct Tab {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
};

struct Tool {
    UINT flags = 0;
    HWND owner = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    std::u16string text;
    LPARAM lParam = 0;
};

// What the built-in classes keep; each class uses its own fields.
struct ControlState {
    int check = 0;            // buttons
    HICON icon = nullptr;     // statics
    HBITMAP bitmap = nullptr; // statics (STM_SETIMAGE)
    int limit = 0;            // edits (0: the default maximum)
    std::u16string undo;      // edits: the text before the last typing
    bool canUndo = false;
    char16_t password = u'*';
    int selStart = 0, selEnd = 0;
    std::vector<Item> items; // list and combo boxes
    int cursel = -1;
    int top = 0;
    int itemHeight = 13;
    std::vector<int> tabStops;
    bool dropped = false;
    int minimum = 0, maximum = 100, pos = 0; // scroll bars, track bars, up-down controls
    int page = 10, line = 1;
    std::vector<Tab> tabs;   // tab strips (the selection in cursel)
    std::vector<Tool> tools; // tool tips
    int maxTipWidth = -1;
};

struct Window {
    HWND handle = nullptr;
    std::u16string className; // as registered
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    int id = 0;
    DWORD style = 0, exStyle = 0;
    std::u16string text;
    RECT rect{};                // in the parent's client area (the screen without parent)
    HWND parent = nullptr;      // child windows only
    HWND owner = nullptr;       // popups: the window given as parent
    std::vector<HWND> children; // in creation order
    LONG_PTR userData = 0;
    // Dialogs.
    bool dialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0, dlgUser = 0;
    bool ended = false;
    INT_PTR endResult = 0;
    int baseX = 6, baseY = 13; // dialog base units of the template's font
    // Painting.
    bool invalid = false;
    RECT update{};
    HBITMAP backing = nullptr;
    HDC paintDc = nullptr;
    bool destroying = false;
    HFONT font = nullptr;      // WM_SETFONT's, drawn with
    HFONT ownedFont = nullptr; // a dialog's font of its template, deleted with it
    int paintedSel = -2;       // owner-drawn lists: the selection and items last painted
    size_t paintedItems = 0;
    ControlState state;
};

Window* window(HWND h);
// The window's class name compared without case.
bool is_class(const Window* w, std::u16string_view name);
// WM_COMMAND(MAKEWPARAM(id, code), control) to the control's parent.
void notify_parent(Window* w, UINT code);
std::u16string lower(std::u16string_view s);

// Whether a list box shows its vertical scroll bar: with WS_VSCROLL when its lines do not
// fit its height, always with LBS_DISABLENOSCROLL. The bar takes SM_CXVSCROLL of the
// client area's right side, as the standard list's does (windows.cpp).
bool list_shows_scroll_bar(const Window* w);
// The pixels kept of a window's client area or picture of the given size: at most
// SM_CXMAXTRACK by SM_CYMAXTRACK, the most of a window that the screen shows. A window
// may be larger (a hostile dialog template asks for 50,000 pixels a side); what lies
// beyond is not drawn, as on a screen, and costs no memory.
SIZE kept_pixels(LONG width, LONG height);
// The built-in classes' procedures (controls.cpp).
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tab_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltip_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK generic_control_proc(HWND, UINT, WPARAM, LPARAM);
// The dialog class's procedure (dialog_manager.cpp).
LRESULT CALLBACK dialog_proc(HWND, UINT, WPARAM, LPARAM);
// Makes the auto radio button checked and unchecks the others of its group.
void check_radio_in_group(Window* button);
// Clears the driver and its queue (dialog_manager.cpp).
void reset_driver();
void release_window_system_objects();
// What a modal loop tells the loop hook about itself: its kind, a dialog's template
// number, and whether the loop reports its own end (a message box reports it once its
// answer is known).
struct LoopOrigin {
    int kind = KAVUI_LOOP_DIALOG;
    int templateId = 0;
    bool reportsEnd = true;
};
// Runs a modal dialog of the template bytes under the driver (dialog_manager.cpp).
INT_PTR run_modal(HINSTANCE instance, const void* bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param,
                  const LoopOrigin& origin = {});
// Tells the loop hook, when one is set, that a loop ended with its caller's answer.
void report_loop_end(const LoopOrigin& origin, HWND window, INT_PTR result);
bool driver_present();
// Appends a line to the machine's "dialogs.log"; lines of several threads never interleave.
void append_dialog_log(const std::string& line);
// The current page of a running property sheet's frame; NULL for any other window
// (property_sheet.cpp). The driver's actions find a control the frame lacks there.
HWND sheet_page_of(HWND frame);
// Loads a dialog template of the module; false with a last error.
bool load_template(HINSTANCE instance, LPCWSTR name, const void*& bytes, size_t& size);
// Painting (paint_*.cpp): the class's default WM_PAINT, and the template's font made
// for a dialog (kept in ownedFont, given to the dialog by WM_SETFONT).
void paint_window(HWND h);
void make_dialog_font(Window* dlg, int pointSize, const std::u16string& face);
// A message box as a modal dialog run by the driver (message_box_window.cpp): the
// button's id, or fallback when the driver's actions ran out before a button did.
int run_message_box(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type,
                    int fallback);
// How many message boxes this thread has shown: a click during which a box came up (the
// focus leaving a field whose check warns) was taken by the box and goes no further.
uint64_t message_boxes_shown();

} // namespace kavui
