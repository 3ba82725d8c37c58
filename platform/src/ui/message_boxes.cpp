// Message boxes: each box is appended to the machine's "messageboxes.log" and answered
// by the process's answerer when one is installed; else, with the UI driver present, it
// is shown as a window the driver's actions answer (message_box_window.cpp); else it is
// answered at once by the machine setting "MessageBoxAnswer" when it is there, or by the
// box's first button. GetActiveWindow has no window to answer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>

#include "internal.h"
#include "winapi/user.h"
#include "ui/window_system.h"
#include "ui/log_fields.h"
#include "winapi/windows_ui.h"

namespace {

constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr UINT kButtonsMask = 0x0000000F;

struct MessageBoxLog {
    std::mutex lock;               // one line at a time, so that boxes never interleave
    std::deque<std::string> paths; // one per machine generation; never moved
    uint64_t generation = 0;
};
// Never destroyed: a box may be shown from a static destructor.
MessageBoxLog& message_box_log() {
    static MessageBoxLog* log = new MessageBoxLog;
    return *log;
}

// The answerer of the process and its context, set together under the log's lock.
struct Answerer {
    KAVPLAT_MESSAGEBOX_ANSWERER function = nullptr;
    void* context = nullptr;
};
Answerer& answerer() {
    static Answerer* a = new Answerer;
    return *a;
}

// The log path of the current machine; the caller holds the lock.
const std::string& current_path(MessageBoxLog& log) {
    const uint64_t generation = kavplat::machine_generation();
    if (log.paths.empty() || generation != log.generation) {
        log.paths.push_back(kavplat::machine_root() + "/messageboxes.log");
        log.generation = generation;
    }
    return log.paths.back();
}

void append_line(const std::string& line) {
    MessageBoxLog& log = message_box_log();
    std::lock_guard<std::mutex> guard(log.lock);
    int fd = ::open(current_path(log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return; // the record is lost; the box is answered all the same
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
}

// What a user who takes the first button answers.
int first_button(UINT type) {
    switch (type & kButtonsMask) {
        case 2: // abort, retry, ignore
            return kIdAbort;
        case 3: // yes, no, cancel
        case MB_YESNO:
            return IDYES;
        case 5: // retry, cancel
            return kIdRetry;
        case 6: // cancel, try again, continue
            return IDCANCEL;
        default:
            return IDOK;
    }
}

thread_local uint64_t t_boxesShown = 0;

} // namespace

uint64_t kavui::message_boxes_shown() {
    return t_boxesShown;
}

KAVPLAT_API HWND WINAPI GetActiveWindow(void) {
    return nullptr;
}

KAVPLAT_API HWND WINAPI GetDesktopWindow(void) {
    static char screen;
    return reinterpret_cast<HWND>(&screen);
}

KAVPLAT_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const DWORD saved = GetLastError();
    ++t_boxesShown;
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08X", uType);
    std::string line = flags;
    line += '\t';
    line += kavui::log_field(lpCaption ? kavplat::wview(lpCaption) : std::u16string_view(u"Error"));
    line += '\t';
    line += kavui::log_field(kavplat::wview(lpText));
    line += '\n';
    const int savedErrno = errno;
    append_line(line);
    errno = savedErrno;
    Answerer installed;
    {
        MessageBoxLog& log = message_box_log();
        std::lock_guard<std::mutex> guard(log.lock);
        installed = answerer();
    }
    const std::u16string_view caption = lpCaption ? kavplat::wview(lpCaption) : std::u16string_view(u"Error");
    DWORD answer = 0;
    const int machineAnswer =
        kavplat::setting_dword(u"MessageBoxAnswer", answer) ? int(answer) : first_button(uType);
    int result = 0;
    if (installed.function == nullptr && kavui::driver_present()) {
        // A window the driver's actions answer; it takes the focus for its time.
        result = kavui::run_message_box(hWnd, lpText ? kavplat::wview(lpText) : std::u16string_view(),
                                        caption, uType, machineAnswer);
        SetLastError(saved);
        return result;
    }
    // While a window has the focus, the box takes it for its time and gives it back.
    const HWND focus = GetFocus();
    const HWND box = focus ? CreateWindowExW(0, u"#32770", lpCaption, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                             IsWindow(hWnd) ? hWnd : nullptr, nullptr, nullptr, nullptr)
                           : nullptr;
    if (box)
        SetFocus(box);
    if (installed.function != nullptr)
        result = installed.function(hWnd, lpText, lpCaption, uType, installed.context);
    else
        result = machineAnswer;
    if (box) {
        DestroyWindow(box);
        if (IsWindow(focus))
            SetFocus(focus);
    }
    SetLastError(saved);
    return result;
}

KAVPLAT_API const char* KavPlat_MessageBoxLogPath(void) {
    MessageBoxLog& log = message_box_log();
    std::lock_guard<std::mutex> guard(log.lock);
    return current_path(log).c_str();
}

KAVPLAT_API void KavPlat_SetMessageBoxAnswerer(KAVPLAT_MESSAGEBOX_ANSWERER function, void* context) {
    MessageBoxLog& log = message_box_log();
    std::lock_guard<std::mutex> guard(log.lock);
    answerer().function = function;
    answerer().context = function != nullptr ? context : nullptr;
}
