// The process a job spools in. The spooler lives in the processes that print, so a job
// whose process is gone can never end: its record names the process (its id and the
// text of its run, so that a new process under a reused id is not taken for it), and a
// reader takes the job of a process that is gone as aborted.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "spooler/job_store.h"

namespace kavplat::spooler {
namespace {

// The fields of /proc/<pid>/stat after the command name, which may hold spaces and
// parentheses and ends at the line's last ')'. Empty when the file cannot be read.
std::string stat_after_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    const size_t close = line.rfind(')');
    return close == std::string::npos ? std::string() : line.substr(close + 1);
}

// The state letter (field 3) and the start time in clock ticks after boot (field 22).
bool process_stat(pid_t pid, char& state, std::string& startTicks) {
    std::istringstream fields(stat_after_name(pid));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        if (n == 3)
            state = field.empty() ? '?' : field[0];
        if (n == 22) {
            startTicks = field;
            return true;
        }
    }
    return false;
}

std::string boot_id() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// The text of a run: the boot and the start time, which together no other process of
// the host shares with it. Empty when the host does not tell them.
std::string run_of(pid_t pid) {
    char state = 0;
    std::string ticks;
    const std::string boot = boot_id();
    if (boot.empty() || !process_stat(pid, state, ticks))
        return {};
    return boot + " " + ticks;
}

std::mutex& g_ownMutex = *new std::mutex;
pid_t g_ownPid = 0;
std::u16string& g_ownRun = *new std::u16string;

} // namespace

void own_process(DWORD& pid, std::u16string& run) {
    std::lock_guard<std::mutex> lock(g_ownMutex);
    // A child made by fork() is another process: its run is read again.
    const pid_t self = ::getpid();
    if (g_ownPid != self) {
        g_ownPid = self;
        g_ownRun = from_utf8(run_of(self));
    }
    pid = DWORD(self);
    run = g_ownRun;
}

bool process_ended(DWORD pid, std::u16string_view run) {
    if (pid == 0 || pid > DWORD(INT32_MAX))
        return false; // a record that names no process: nothing can be told
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    // A process that exists (EPERM: another user's) may be one that ended and waits to
    // be reaped, or a new one under the same id.
    char state = 0;
    std::string ticks;
    if (!process_stat(pid_t(pid), state, ticks))
        return false; // not readable here: taken as running
    if (state == 'Z' || state == 'X')
        return true;
    if (run.empty())
        return false;
    const std::string boot = boot_id();
    return !boot.empty() && from_utf8(boot + " " + ticks) != run;
}

} // namespace kavplat::spooler
