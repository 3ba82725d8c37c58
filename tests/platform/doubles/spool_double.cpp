// A spooler-side library for the spooler's despool tests: it exports the seven DrvSpl*
// hooks, writes a line per call to a log the test reads, and echoes the bytes it is
// given to its printer handle, ending with "|end" at a close after a good job. A mode
// makes it refuse the job, fail a write, or block in a write until it is aborted from
// another thread.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "winapi/spooler.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

struct Job {
    HANDLE printer;
    bool failed = false;
    bool aborted = false;
    int writes = 0;
};

std::mutex g_lock;
std::condition_variable g_abortSeen;
std::string g_log;
std::string g_mode;

void log(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += line + "\n";
}

std::string mode() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_mode;
}

bool echo(HANDLE printer, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WritePrinter(printer, const_cast<void*>(bytes), count, &written) && written == count;
}

} // namespace

DOUBLE_API HANDLE DrvSplStartDoc(HANDLE hPrinter, DWORD jobId) {
    log("StartDoc " + std::to_string(jobId));
    // A test in another process (the command line) chooses the mode by the environment.
    if (const char* m = std::getenv("KAV_SPOOL_DOUBLE_MODE")) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_mode = m;
    }
    if (mode() == "refuse-startdoc")
        return nullptr;
    return new Job{hPrinter};
}

DOUBLE_API BOOL DrvSplWritePrinter(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    auto* job = static_cast<Job*>(hDriver);
    log("Write " + std::to_string(cbBuf));
    *pcWritten = 0;
    const std::string m = mode();
    ++job->writes;
    if (m == "block") {
        std::unique_lock<std::mutex> guard(g_lock);
        g_abortSeen.wait(guard, [job] { return job->aborted; });
        return FALSE;
    }
    if (m == "short-at:" + std::to_string(job->writes)) {
        *pcWritten = cbBuf > 0 ? cbBuf - 1 : 0;
        return TRUE;
    }
    if (job->failed || m == "fail-at:" + std::to_string(job->writes)) {
        job->failed = true;
        return FALSE;
    }
    if (!echo(job->printer, pBuf, cbBuf)) {
        job->failed = true;
        return FALSE;
    }
    *pcWritten = cbBuf;
    return TRUE;
}

DOUBLE_API BOOL DrvSplStartPage(HANDLE) {
    log("StartPage");
    return TRUE;
}

DOUBLE_API BOOL DrvSplEndPage(HANDLE) {
    log("EndPage");
    return TRUE;
}

DOUBLE_API BOOL DrvSplEndDoc(HANDLE) {
    log("EndDoc");
    return TRUE;
}

// A further RAW job of the same printer, as a fax destination of its own: opened by
// the printer's name while the despool still holds its job.
void second_job(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    std::string info(needed, '\0');
    if (!GetPrinterW(printer, 1, reinterpret_cast<LPBYTE>(info.data()), needed, &needed))
        return log("Second failed");
    HANDLE second = nullptr;
    if (!OpenPrinterW(reinterpret_cast<PRINTER_INFO_1W*>(info.data())->pName, &second, nullptr))
        return log("Second failed");
    std::u16string doc = u"second", raw = u"RAW";
    DOC_INFO_1W docInfo{doc.data(), nullptr, raw.data()};
    const bool ok = StartDocPrinterW(second, 1, reinterpret_cast<LPBYTE>(&docInfo)) != 0 &&
                    echo(second, "second", 6) && EndDocPrinter(second);
    ClosePrinter(second);
    log(ok ? "Second" : "Second failed");
}

DOUBLE_API void DrvSplClose(HANDLE hDriver) {
    auto* job = static_cast<Job*>(hDriver);
    log("Close");
    if (!job->failed && !job->aborted) {
        if (mode() == "second-job")
            second_job(job->printer);
        echo(job->printer, "|end", 4);
    }
    delete job;
}

DOUBLE_API void DrvSplAbort(HANDLE hDriver) {
    auto* job = static_cast<Job*>(hDriver);
    log("Abort");
    std::lock_guard<std::mutex> guard(g_lock);
    job->aborted = true;
    g_abortSeen.notify_all();
}

DOUBLE_API const char* SplDouble_Log() {
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_lock);
    copy = g_log;
    return copy.c_str();
}

DOUBLE_API void SplDouble_ClearLog() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
}

// "" (echo), "refuse-startdoc", "fail-at:<n>", "short-at:<n>", "block" or "second-job".
DOUBLE_API void SplDouble_SetMode(const char* m) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_mode = m ? m : "";
}
