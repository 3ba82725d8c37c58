// Modal dialogs: each call of DialogBoxParamW is a line of the machine's "dialogs.log".
// The process's dialog answerer, when set, stands in for the dialog and its user; else,
// with the UI driver present, the dialog is built from its template and run; without
// either the dialog ends as its user's Cancel would, with 0.
#include <cstdio>
#include <mutex>
#include <string>

#include "internal.h"
#include "ui/window_system.h"
#include "winapi/user.h"

namespace {

struct DialogAnswerer {
    std::mutex lock; // the answerer and its context change together; lines never interleave
    KAVPLAT_DIALOG_ANSWERER function = nullptr;
    void* context = nullptr;
};
// Never destroyed: a dialog may be run from a static destructor.
DialogAnswerer& dialog_answerer() {
    static DialogAnswerer* a = new DialogAnswerer;
    return *a;
}

// The template as the log names it: its number, or its name in UTF-8.
std::string template_text(LPCWSTR name) {
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value <= 0xFFFF)
        return std::to_string(value);
    return kavplat::to_utf8(kavplat::wview(name));
}

} // namespace

void kavui::append_dialog_log(const std::string& line) {
    std::lock_guard<std::mutex> guard(dialog_answerer().lock);
    if (std::FILE* f = std::fopen((kavplat::machine_root() + "/dialogs.log").c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

KAVPLAT_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                           DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    if (lpTemplateName == nullptr || lpDialogFunc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const DWORD saved = GetLastError();
    DialogAnswerer& a = dialog_answerer();
    KAVPLAT_DIALOG_ANSWERER function = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        function = a.function;
        context = a.context;
    }
    INT_PTR answer = 0;
    DWORD error = saved;
    if (function)
        answer = function(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, context);
    else if (kavui::driver_present()) {
        const void* bytes = nullptr;
        size_t size = 0;
        answer =
            kavui::load_template(hInstance, lpTemplateName, bytes, size)
                ? kavui::run_modal(
                      hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam,
                      {KAVUI_LOOP_DIALOG,
                       IS_INTRESOURCE(lpTemplateName) ? int(LOWORD(ULONG_PTR(lpTemplateName))) : 0, true})
                : -1;
        if (answer == -1)
            error = GetLastError();
    }
    kavui::append_dialog_log(template_text(lpTemplateName) + "\t" + std::to_string(answer) + "\n");
    SetLastError(error);
    return answer;
}

KAVPLAT_API void KavPlat_SetDialogAnswerer(KAVPLAT_DIALOG_ANSWERER function, void* context) {
    DialogAnswerer& a = dialog_answerer();
    std::lock_guard<std::mutex> guard(a.lock);
    a.function = function;
    a.context = function != nullptr ? context : nullptr;
}
