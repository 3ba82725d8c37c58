// ShellExecuteW, WinHelpW, LoadCursorW and SetCursor: recorded for tests, never run; the
// answers are the ones a test set.
#include <deque>
#include <optional>
#include <vector>

#include "internal.h"
#include "ui/recorded_calls.h"
#include "ui/window_system.h"

namespace kavui {
namespace {

constexpr INT_PTR kShellSuccess = 42; // more than 32: a success

struct ShellRecord {
    HWND hwnd = nullptr;
    // Optional, so that a null argument and an empty string stay distinguishable: text() stores
    // null as no value and c_text() turns it back into null.
    std::optional<std::u16string> verb, file, parameters, directory;
    INT show = 0;
};

struct HelpRecord {
    HWND hwnd = nullptr;
    std::optional<std::u16string> file;
    UINT command = 0;
    ULONG_PTR data = 0;
    // Laid out flat, two entries to a pair: {10, 100, 11, 101} holds two pairs.
    std::vector<DWORD> pairs;
};

struct Records {
    std::deque<ShellRecord> shell; // deques: the texts handed out never move
    std::deque<HelpRecord> help;
    // A plain vector will do here: these entries are handed out by value, so no caller holds a
    // pointer into it.
    std::vector<KAVUI_CURSOR_CALL> cursors;
    INT_PTR shellResult = kShellSuccess;
    BOOL helpResult = TRUE;
    HCURSOR current = nullptr; // nullptr until the first SetCursor: the arrow
    bool cursorSet = false;
};
Records& records() {
    static auto* r = new Records;
    return *r;
}

std::optional<std::u16string> text(LPCWSTR p) {
    if (!p)
        return std::nullopt;
    return std::u16string(kavplat::wview(p));
}

LPCWSTR c_text(const std::optional<std::u16string>& s) {
    return s ? s->c_str() : nullptr;
}

// The system's cursors: one fixed handle each.
struct SystemCursor {
    UINT_PTR id;
    // Only its address matters. Each element's address serves as that cursor's handle, so it is
    // distinct and stays the same for the whole run.
    char handle;
};
SystemCursor kCursors[] = {{32512, 0}, {32514, 0}}; // IDC_ARROW, IDC_WAIT

HCURSOR cursor_handle(SystemCursor& c) {
    return reinterpret_cast<HCURSOR>(&c.handle);
}

} // namespace

// Restores the preset answers as well as emptying the lists. Texts and pairs obtained from
// KavUi_ShellCall or KavUi_HelpCall point into these records and are invalid afterwards.
void reset_shell_help() {
    Records& r = records();
    r.shell.clear();
    r.help.clear();
    r.cursors.clear();
    r.shellResult = kShellSuccess;
    r.helpResult = TRUE;
    r.current = nullptr;
    r.cursorSet = false;
}

} // namespace kavui

using kavui::records;

KAVPLAT_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                           LPCWSTR directory, INT show) {
    kavui::Records& r = records();
    r.shell.push_back(
        {hwnd, kavui::text(verb), kavui::text(file), kavui::text(parameters), kavui::text(directory), show});
    // The number goes out as an HINSTANCE because the API reports success or an error code through
    // that type.
    return reinterpret_cast<HINSTANCE>(r.shellResult);
}

KAVPLAT_API BOOL WINAPI WinHelpW(HWND hwnd, LPCWSTR file, UINT command, ULONG_PTR data) {
    kavui::Records& r = records();
    kavui::HelpRecord h{hwnd, kavui::text(file), command, data, {}};
    // Only for these two commands is data the address of an array; for others it is kept as a
    // plain number. The pairs are copied, so the caller's array may go away after the call.
    if ((command == HELP_CONTEXTMENU || command == HELP_WM_HELP) && data) {
        // The pairs up to the {0, 0} that ends them.
        for (const auto* p = reinterpret_cast<const DWORD*>(data); p[0] != 0 || p[1] != 0; p += 2) {
            h.pairs.push_back(p[0]);
            h.pairs.push_back(p[1]);
        }
    }
    r.help.push_back(std::move(h));
    return r.helpResult;
}

KAVPLAT_API HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const auto number = reinterpret_cast<UINT_PTR>(name);
    HCURSOR found = nullptr;
    // A name of at most 0xFFFF is a resource number rather than a pointer to text, and the
    // system's own cursors are asked for with a null instance.
    if (!instance && number <= 0xFFFF)
        for (kavui::SystemCursor& c : kavui::kCursors)
            if (c.id == number)
                found = kavui::cursor_handle(c);
    // Failed loads are recorded too, with a null handle. A cursor asked for by text is recorded as
    // number 0.
    records().cursors.push_back({FALSE, number <= 0xFFFF ? number : 0, found, nullptr});
    if (!found)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return found;
}

KAVPLAT_API HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    kavui::Records& r = records();
    // Before the first call the previous cursor is the arrow. The flag is needed because
    // SetCursor(nullptr) is a valid call: the one after it must return null, not the arrow.
    const HCURSOR previous = r.cursorSet ? r.current : kavui::cursor_handle(kavui::kCursors[0]);
    r.current = cursor;
    r.cursorSet = true;
    r.cursors.push_back({TRUE, 0, cursor, previous});
    return previous;
}

KAVPLAT_API void WINAPI KavUi_SetShellExecuteResult(INT_PTR result) {
    records().shellResult = result;
}

KAVPLAT_API void WINAPI KavUi_SetWinHelpResult(BOOL result) {
    records().helpResult = result;
}

KAVPLAT_API int WINAPI KavUi_ShellCalls(void) {
    return int(records().shell.size());
}

KAVPLAT_API BOOL WINAPI KavUi_ShellCall(int index, KAVUI_SHELL_CALL* call) {
    const auto& shell = records().shell;
    if (!call || index < 0 || index >= int(shell.size()))
        return FALSE;
    // The texts filled in below are the record's own, not copies, so the caller must not free
    // them.
    const kavui::ShellRecord& s = shell[size_t(index)];
    *call = {s.hwnd,
             kavui::c_text(s.verb),
             kavui::c_text(s.file),
             kavui::c_text(s.parameters),
             kavui::c_text(s.directory),
             s.show};
    return TRUE;
}

KAVPLAT_API int WINAPI KavUi_HelpCalls(void) {
    return int(records().help.size());
}

KAVPLAT_API BOOL WINAPI KavUi_HelpCall(int index, KAVUI_HELP_CALL* call) {
    const auto& help = records().help;
    if (!call || index < 0 || index >= int(help.size()))
        return FALSE;
    // The count given out is of pairs, not entries: four stored values give 2. Without pairs the
    // pointer is null.
    const kavui::HelpRecord& h = help[size_t(index)];
    *call = {h.hwnd,
             kavui::c_text(h.file),
             h.command,
             h.data,
             h.pairs.empty() ? nullptr : h.pairs.data(),
             int(h.pairs.size() / 2)};
    return TRUE;
}

KAVPLAT_API int WINAPI KavUi_CursorCalls(void) {
    return int(records().cursors.size());
}

KAVPLAT_API BOOL WINAPI KavUi_CursorCall(int index, KAVUI_CURSOR_CALL* call) {
    const auto& cursors = records().cursors;
    if (!call || index < 0 || index >= int(cursors.size()))
        return FALSE;
    *call = cursors[size_t(index)];
    return TRUE;
}
