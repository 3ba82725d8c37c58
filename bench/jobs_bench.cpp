// Jobs on one machine, one after the other: a thousand small jobs handed to the platform
// spooler as an application's print road hands them over (StartDocPrinterW of the
// command stream's data type, WritePrinter, EndDocPrinterW, which despools the job
// through the printer's spooler-side library into a RAW job to an output file), each
// timed. What grows with the jobs of a machine shows as the time of its last jobs over
// the time of the first jobs of a young machine, printed side by side with them (one
// job here, one there), so that a busy spell of the host falls on both alike.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_parts.h"
#include "spool_job.h"
#include "winapi/kavplat.h"
#include "winapi/modules.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

extern char** environ;

namespace kavbench {
namespace {

double l_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One job of the envelope's bytes to the output file on the printer; false with the words.
bool l_printJob(HANDLE printer, const Bytes& stream, std::string& error) {
    std::u16string document = u"jobs bench", datatype = KAVPLAT_STREAM_DATATYPE,
                   file = u"C:\\Windows\\Temp\\jobs-bench.prn";
    DOC_INFO_1W doc{document.data(), file.data(), datatype.data()};
    const DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (id == 0) {
        error = "StartDocPrinterW fails with " + std::to_string(GetLastError());
        return false;
    }
    // No page marks, as kavrod despool hands a kept stream over.
    DWORD written = 0;
    if (!WritePrinter(printer, const_cast<uint8_t*>(stream.data()), DWORD(stream.size()), &written) ||
        written != stream.size() || !EndDocPrinter(printer)) {
        error = "job " + std::to_string(id) + " fails with " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

// The job's CPU and wall-clock seconds appended to the times.
bool l_timedJob(HANDLE printer, const Bytes& stream, JobTimes& times, std::string& error) {
    const double cpu = l_seconds(CLOCK_PROCESS_CPUTIME_ID), wall = l_seconds(CLOCK_MONOTONIC);
    if (!l_printJob(printer, stream, error))
        return false;
    times.cpu.push_back(l_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
    times.wall.push_back(l_seconds(CLOCK_MONOTONIC) - wall);
    return true;
}

// Sets the process on a machine root and opens its registry there (a first read after
// the switch opens the store), so that the timed job does not.
bool l_switchTo(const std::string& root) {
    HKEY key = nullptr;
    if (!KavPlat_SetMachineRoot(root.c_str()) ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The spooler-side library of the current machine, loaded as a despool loads it.
HMODULE l_heldLibrary() {
    return LoadLibraryExW(KAVPLAT_DRIVER_DIRECTORY u"kavrodhm.dll", nullptr,
                          DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A second machine made by kavrod install, with its sample printer open and its
// spooler-side library held loaded, as the timed jobs hold the benchmarks' machine's
// own, so that a despool finds the library loaded on both; the process goes back to
// the benchmarks' machine.
bool l_youngMachine(const std::string& root, HANDLE& printer, HMODULE& library, std::string& error) {
    std::string tool = KAV_TOOLS_DIR "/kavrod/kavrod", install = "install", rootFlag = "--root", where = root,
                quiet = workFolder() + "/young-install.log";
    char* argv[] = {tool.data(), install.data(), rootFlag.data(), where.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, quiet.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "kavrod install of the young machine failed";
        return false;
    }
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    const bool opened = KavPlat_SetMachineRoot(root.c_str()) &&
                        OpenPrinterW(name.data(), &printer, &defaults) != FALSE &&
                        (library = l_heldLibrary()) != nullptr;
    if (!KavPlat_SetMachineRoot(machineRoot().c_str()) || !opened) {
        error = "the young machine's printer does not open";
        return false;
    }
    return true;
}

} // namespace

bool timeJobs(JobTimes& times, JobTimes& young, std::string& error) {
    Bytes stream;
    if (!printedEnvelope(1, stream, error))
        return false;
    const std::string youngRoot = workFolder() + "/young-machine";
    HANDLE youngPrinter = nullptr;
    HMODULE youngLibrary = nullptr;
    if (!l_youngMachine(youngRoot, youngPrinter, youngLibrary, error))
        return false;
    // The benchmarks' machine holds its own spooler-side library loaded as the young one
    // does, so that no despool of either loads and unloads it.
    HMODULE library = l_heldLibrary();
    if (library == nullptr) {
        error = "the spooler-side library of the benchmarks' machine does not load";
        return false;
    }
    times = JobTimes{};
    young = JobTimes{};
    bool ok = true;
    for (int n = 0; ok && n < kJobs - kSideBySide; ++n)
        ok = l_timedJob(printer(), stream, times, error);
    // The last jobs, each after a job of the young machine.
    for (int n = 0; ok && n < kSideBySide; ++n) {
        ok = l_switchTo(youngRoot) && l_timedJob(youngPrinter, stream, young, error);
        ok = l_switchTo(machineRoot()) && ok && l_timedJob(printer(), stream, times, error);
    }
    KavPlat_SetMachineRoot(youngRoot.c_str());
    ClosePrinter(youngPrinter);
    FreeLibrary(youngLibrary);
    KavPlat_SetMachineRoot(machineRoot().c_str());
    FreeLibrary(library);
    if (!ok && error.empty())
        error = "a machine root cannot be used";
    return ok;
}

double medianRatio(const std::vector<double>& times, size_t from, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (size_t i = 0; i < reference.size() && from + i < times.size(); ++i)
        ratios.push_back(times[from + i] / reference[i]);
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

double fastestOf(const std::vector<double>& times, size_t from, size_t count) {
    return *std::min_element(times.begin() + long(from), times.begin() + long(from + count));
}

} // namespace kavbench
