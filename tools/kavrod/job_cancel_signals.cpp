// SIGINT and SIGTERM during a print: the job is cancelled through the spooler, not left
// spooling by a process that is gone. The handler does only what is safe in a signal
// handler (it notes the signal and writes one byte into a pipe); the watcher thread
// does the rest.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
// The byte that stops the watcher; signal numbers are below it.
constexpr unsigned char kQuit = 0xFF;

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_pipeWrite = -1;

struct Watch {
    int pipeRead = -1;
    struct sigaction previous[std::size(kSignals)] = {};
    bool installed[std::size(kSignals)] = {};
    std::thread watcher;
    std::mutex mutex; // guards the job
    std::u16string printer;
    DWORD jobId = 0;
};
Watch* g_watch = nullptr;

extern "C" void l_onSignal(int signo) {
    const int saved = errno;
    if (g_signal == 0)
        g_signal = signo;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (g_pipeWrite >= 0)
        (void)!::write(g_pipeWrite, &byte, 1);
    errno = saved;
}

// Deletes the job when it still spools: a job that reached the printer stays printed.
void l_cancel(const std::u16string& name, DWORD jobId) {
    std::u16string printerName = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, &defaults))
        return;
    KAVPLAT_JOB record{};
    if (KavPlat_GetJob(printer, jobId, &record) && (record.Status & JOB_STATUS_SPOOLING) != 0)
        SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_CANCEL);
    ClosePrinter(printer);
}

void l_watch(Watch& watch) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(watch.pipeRead, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kQuit)
            return;
        std::lock_guard<std::mutex> lock(watch.mutex);
        if (watch.jobId != 0)
            l_cancel(watch.printer, watch.jobId);
    }
}

} // namespace

JobCancelSignals::JobCancelSignals() {
    int ends[2];
    if (g_watch != nullptr || ::pipe2(ends, O_CLOEXEC) != 0)
        return;
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK); // a handler never blocks
    g_watch = new Watch;
    g_watch->pipeRead = ends[0];
    g_pipeWrite = ends[1];
    g_signal = 0;
    g_watch->watcher = std::thread(l_watch, std::ref(*g_watch));
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction now {};
        if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = l_onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        g_watch->installed[i] = ::sigaction(kSignals[i], &action, &g_watch->previous[i]) == 0;
    }
}

JobCancelSignals::~JobCancelSignals() {
    if (g_watch == nullptr)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (g_watch->installed[i])
            ::sigaction(kSignals[i], &g_watch->previous[i], nullptr);
    const unsigned char quit = kQuit;
    const int write = g_pipeWrite;
    g_pipeWrite = -1;
    // The pipe holds at most a few bytes, so the quit byte always fits.
    (void)!::write(write, &quit, 1);
    g_watch->watcher.join();
    ::close(write);
    ::close(g_watch->pipeRead);
    delete g_watch;
    g_watch = nullptr;
}

void JobCancelSignals::set_job(const std::u16string& printer, DWORD jobId) {
    if (g_watch == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_watch->mutex);
    g_watch->printer = printer;
    g_watch->jobId = jobId;
    // A signal that came before the job was known cancels it now.
    if (g_signal != 0 && jobId != 0)
        l_cancel(printer, jobId);
}

int JobCancelSignals::signal() const {
    return g_signal;
}

const char* JobCancelSignals::signal_name() const {
    return g_signal == SIGINT ? "SIGINT" : g_signal == SIGTERM ? "SIGTERM" : "a signal";
}

} // namespace kavrod
