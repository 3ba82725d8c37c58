// Printed jobs go when they are done. The spooler lives in the processes that print, so
// a job is done when the process that printed it ends: that process still reports the
// job and copies its spool file after EndDocPrinter (kavrod print --spool does). At
// exit the process removes the spool files and records of the jobs it printed, on
// whichever machine root each was printed. A process that prints on keeps only its
// latest done jobs: an older one goes as soon as kKeptDoneJobs newer ones are done, so
// that its spool files and records do not pile up job after job.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "spooler/job_store.h"
#include "winapi/kavplat.h"

namespace kavplat::spooler {
namespace {

struct DoneJob {
    pid_t pid; // a child made by fork() inherits the list, but not the jobs
    std::string root;
    std::u16string printer;
    DWORD id;
    std::string spoolHost;
};

// Done jobs of this process kept until it ends, the newest ones (a despooled job is two:
// the stream's job and the RAW job of the library's output).
constexpr size_t kKeptDoneJobs = 64;

// Never destroyed: they are read at exit.
std::mutex& g_doneMutex = *new std::mutex;
std::vector<DoneJob>& g_done = *new std::vector<DoneJob>;

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_done_jobs() {
    std::vector<DoneJob> done;
    {
        std::lock_guard<std::mutex> lock(g_doneMutex);
        done.swap(g_done);
    }
    const pid_t self = ::getpid();
    for (const DoneJob& job : done) {
        // A root that is gone (a test's temporary machine) has nothing left to remove.
        if (job.pid != self || !is_directory(job.root))
            continue;
        if (job.root != machine_root() && !KavPlat_SetMachineRoot(job.root.c_str()))
            continue;
        remove_job(job.printer, job.id);
    }
}

} // namespace

void remove_when_done(std::u16string_view printerName, DWORD id, const std::string& spoolHost) {
    std::vector<DoneJob> older;
    {
        std::lock_guard<std::mutex> lock(g_doneMutex);
        // Registered after the registry's own exit handler, so it runs before that one
        // closes the registry.
        static const bool registered = std::atexit(remove_done_jobs) == 0;
        (void)registered;
        const pid_t self = ::getpid();
        const std::string& root = machine_root();
        g_done.push_back(DoneJob{self, root, std::u16string(printerName), id, spoolHost});
        // The oldest done jobs of this process on this machine beyond the kept ones; jobs
        // of other machine roots wait for the exit, when each root is set again.
        size_t kept = size_t(std::count_if(g_done.begin(), g_done.end(), [&](const DoneJob& job) {
            return job.pid == self && job.root == root;
        }));
        for (auto it = g_done.begin(); kept > kKeptDoneJobs && it != g_done.end();) {
            if (it->pid != self || it->root != root) {
                ++it;
                continue;
            }
            older.push_back(std::move(*it));
            it = g_done.erase(it);
            --kept;
        }
    }
    for (const DoneJob& job : older)
        remove_known_job(job.printer, job.id, job.spoolHost);
}

} // namespace kavplat::spooler
