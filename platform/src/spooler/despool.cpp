// Despooling: a job of a printer whose printer data name a spooler-side library is run
// through that library as the print spooler does, once the job is spooled or, for a
// printer that starts printing at once, while it spools (on a thread of its own). The
// library gets a printer handle with a RAW document started on it; it reads the job's
// bytes through DrvSplWritePrinter in chunks and writes its own output with WritePrinter,
// which becomes that RAW job and reaches the port when the despool ends well. DrvSplAbort
// may come from another thread (KavPlat_AbortDespool) while a DrvSplWritePrinter call is
// blocked.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "files/files_internal.h"
#include "spooler/job_store.h"
#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "winapi/kavplat.h"
#include "winapi/modules.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

using StartDocHook = HANDLE(WINAPI*)(HANDLE hPrinter, DWORD jobId);
using WriteHook = BOOL(WINAPI*)(HANDLE hDriver, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
using PageHook = BOOL(WINAPI*)(HANDLE hDriver);
using EndHook = void(WINAPI*)(HANDLE hDriver);
using EndDocHook = BOOL(WINAPI*)(HANDLE hDriver);

struct Hooks {
    StartDocHook startDoc = nullptr;
    WriteHook writePrinter = nullptr;
    PageHook startPage = nullptr, endPage = nullptr;
    EndDocHook endDoc = nullptr;
    EndHook close = nullptr, abort = nullptr;
};

std::atomic<DWORD> g_chunkSize{KAVPLAT_DEFAULT_DESPOOL_CHUNK};
// Chunk size 0 hands the stream over in one call, up to this many bytes: a stream of
// thousands of pages in one buffer would cost its whole size in memory.
constexpr uint64_t kWholeStreamCallLimit = KAVPLAT_WHOLE_STREAM_CALL_LIMIT;

// A despool in progress, as KavPlat_AbortDespool finds it. The lock orders an abort
// before the library's close: after DrvSplClose the driver handle is gone.
struct Running {
    DWORD jobId = 0;
    std::string machineRoot;
    EndHook abort = nullptr;
    HANDLE driver = nullptr;
    std::mutex mutex;
    bool closing = false;
    bool aborted = false;
};
std::mutex& g_runningMutex = *new std::mutex;
std::vector<std::shared_ptr<Running>>& g_running = *new std::vector<std::shared_ptr<Running>>;

// Keeps a despool findable for its lifetime.
struct RunningEntry {
    std::shared_ptr<Running> running = std::make_shared<Running>();
    RunningEntry(DWORD jobId, EndHook abort, HANDLE driver) {
        running->jobId = jobId;
        running->machineRoot = machine_root();
        running->abort = abort;
        running->driver = driver;
        std::lock_guard<std::mutex> lock(g_runningMutex);
        g_running.push_back(running);
    }
    ~RunningEntry() {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        g_running.erase(std::remove(g_running.begin(), g_running.end(), running), g_running.end());
    }
    bool aborted() {
        std::lock_guard<std::mutex> lock(running->mutex);
        return running->aborted;
    }
    // Aborts the library, as KavPlat_AbortDespool does.
    void abort() {
        std::lock_guard<std::mutex> lock(running->mutex);
        if (!running->closing && !running->aborted) {
            running->aborted = true;
            running->abort(running->driver);
        }
    }
    // No abort reaches the library after this; true when one came before.
    bool close() {
        std::lock_guard<std::mutex> lock(running->mutex);
        running->closing = true;
        return running->aborted;
    }
};

// A library and a printer handle released when the scope ends.
struct LoadedLibrary {
    HMODULE module = nullptr;
    ~LoadedLibrary() {
        if (module)
            FreeLibrary(module);
    }
};
struct OpenPrinter {
    HANDLE handle = nullptr;
    bool documentOpen = false;
    ~OpenPrinter() {
        if (!handle)
            return;
        if (documentOpen)
            AbortPrinter(handle);
        ClosePrinter(handle);
    }
};
struct ReadFd {
    int fd = -1;
    ~ReadFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

template <typename T> bool resolve(HMODULE module, const char* name, T& hook) {
    hook = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return hook != nullptr;
}

bool resolve_hooks(HMODULE module, Hooks& hooks) {
    return resolve(module, "DrvSplStartDoc", hooks.startDoc) &&
           resolve(module, "DrvSplWritePrinter", hooks.writePrinter) &&
           resolve(module, "DrvSplStartPage", hooks.startPage) &&
           resolve(module, "DrvSplEndPage", hooks.endPage) && resolve(module, "DrvSplEndDoc", hooks.endDoc) &&
           resolve(module, "DrvSplClose", hooks.close) && resolve(module, "DrvSplAbort", hooks.abort);
}

// A library name from printer data is outside input: a plain file name of the driver
// directory, never a path.
bool is_plain_file_name(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c == u'\\' || c == u'/' || c == u':' || c < 0x20; });
}

// Reads exactly `count` bytes of the spool file into the buffer; false on a read error
// or when the file ends before them (it is shorter than the job's bytes).
bool read_chunk(int fd, std::vector<BYTE>& buffer, size_t count) {
    buffer.resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, buffer.data() + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// What a despool may read of its job: the bytes spooled so far and the page marks among
// them. A job despooled at its end is complete from the start; a live despool's job
// grows as it spools, and is complete at EndDocPrinter, or abandoned when it is given up.
struct SpoolProgress {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t bytes = 0;
    std::vector<std::pair<uint64_t, bool>> pageMarks;
    bool complete = false;
    bool abandoned = false;
};

// How often a despool waiting for its job's bytes looks whether it was aborted.
constexpr auto kAbortLook = std::chrono::milliseconds(10);

// The library's page hooks for the marks at or before `offset`.
void call_page_marks(const std::vector<std::pair<uint64_t, bool>>& marks, const Hooks& hooks, HANDLE driver,
                     size_t& nextMark, uint64_t offset) {
    for (; nextMark < marks.size() && marks[nextMark].first <= offset; ++nextMark)
        (marks[nextMark].second ? hooks.startPage : hooks.endPage)(driver);
}

// Hands the job's bytes to the library as they spool; false when it refused the data
// (a failed or short DrvSplWritePrinter) or the file could not be read. A call waits for
// a whole chunk, a page mark or the job's end, so that the calls are those of a despool
// at the end: none larger than the bytes left, nor, for chunk size 0, than
// kWholeStreamCallLimit, and none across a page mark. A mark's hook comes as soon as it
// is known and its place reached; every mark at or before an offset is known once bytes
// after it are, since marks come before the bytes that follow them.
bool write_through(SpoolProgress& progress, const Hooks& hooks, HANDLE driver, int fd, RunningEntry& entry) {
    const DWORD chunkSetting = g_chunkSize;
    const uint64_t chunkLimit = chunkSetting == 0 ? kWholeStreamCallLimit : chunkSetting;
    std::vector<BYTE> buffer;
    std::vector<std::pair<uint64_t, bool>> marks;
    uint64_t offset = 0;
    size_t nextMark = 0;
    for (;;) {
        uint64_t available = 0;
        bool complete = false;
        {
            std::unique_lock<std::mutex> lock(progress.mutex);
            const auto ready = [&] {
                const auto& all = progress.pageMarks;
                if (progress.complete || progress.abandoned || progress.bytes - offset >= chunkLimit ||
                    (nextMark < all.size() && all[nextMark].first <= offset))
                    return true;
                auto mark = std::upper_bound(all.begin(), all.end(), offset,
                                             [](uint64_t at, const auto& m) { return at < m.first; });
                return mark != all.end() && mark->first <= progress.bytes;
            };
            while (!ready() && !entry.aborted())
                progress.changed.wait_for(lock, kAbortLook);
            if (progress.abandoned)
                return true;
            available = progress.bytes;
            complete = progress.complete;
            marks.insert(marks.end(), progress.pageMarks.begin() + std::ptrdiff_t(marks.size()),
                         progress.pageMarks.end());
        }
        if (entry.aborted())
            return true;
        call_page_marks(marks, hooks, driver, nextMark, offset);
        if (entry.aborted() || (complete && offset >= available))
            return true;
        // A chunk ends where the next page mark stands, so the hook comes at its place.
        uint64_t want = std::min(chunkLimit, available - offset);
        if (nextMark < marks.size() && marks[nextMark].first > offset)
            want = std::min(want, marks[nextMark].first - offset);
        if (want == 0)
            continue; // the marks reached; their bytes are still to come
        if (!read_chunk(fd, buffer, size_t(want)))
            return false;
        DWORD written = 0;
        if (!hooks.writePrinter(driver, buffer.data(), DWORD(buffer.size()), &written) ||
            written != buffer.size())
            return false;
        offset += buffer.size();
    }
}

// The further jobs of the despool that runs on this thread, while its output goes to a
// file (job_store.h).
struct FurtherOutput {
    std::u16string printerName;
    std::u16string outputFile;         // the job's own output, a Windows path
    std::vector<std::u16string> files; // the further jobs' files, in the order they started
};
thread_local FurtherOutput* t_furtherOutput = nullptr;

// Keeps a despool's further output for its lifetime; what is left of the further files at
// its end (a job that failed) goes with it.
struct FurtherOutputScope {
    FurtherOutput output;
    FurtherOutput* outer = t_furtherOutput;
    FurtherOutputScope(std::u16string_view printerName, const std::u16string& outputFile) {
        output.printerName = printerName;
        output.outputFile = outputFile;
        t_furtherOutput = outputFile.empty() ? nullptr : &output;
    }
    ~FurtherOutputScope() {
        t_furtherOutput = outer;
        for (const std::u16string& file : output.files)
            if (std::string host; host_path(file, host))
                ::unlink(host.c_str());
    }
    FurtherOutputScope(const FurtherOutputScope&) = delete;
    FurtherOutputScope& operator=(const FurtherOutputScope&) = delete;
};

// After the job's own bytes reached its output: the further jobs' bytes follow them
// there, in order, and their records name the output. A further job that did not reach
// its file (it failed) adds nothing.
DWORD append_further_output(const FurtherOutput& further) {
    if (further.files.empty())
        return ERROR_SUCCESS;
    std::string outputHost;
    if (!host_path(further.outputFile, outputHost))
        return ERROR_PATH_NOT_FOUND;
    ReadFd out; // closed at the end; the appends are flushed before
    if ((out.fd = ::open(outputHost.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) < 0)
        return files::error_from_errno(errno);
    for (const std::u16string& file : further.files) {
        std::string host;
        ReadFd in;
        if (!host_path(file, host) || (in.fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
            continue;
        if (const DWORD e = copy_bytes(in.fd, out.fd); e != ERROR_SUCCESS)
            return e;
    }
    if (::fsync(out.fd) != 0)
        return files::error_from_errno(errno);
    std::vector<JobRecord> records;
    if (read_jobs(further.printerName, records) != ERROR_SUCCESS)
        return ERROR_SUCCESS; // the bytes are where they belong; the records keep the files' names
    for (const JobRecord& r : records) {
        if (std::none_of(further.files.begin(), further.files.end(),
                         [&](const std::u16string& file) { return iequals(r.printedTo, file); }))
            continue;
        Job moved;
        moved.id = r.id;
        moved.bytes = r.bytes;
        moved.pages = r.pages;
        finish_record(further.printerName, moved, r.status, further.outputFile);
    }
    return ERROR_SUCCESS;
}

} // namespace

bool further_output_file(std::u16string_view printerName, std::u16string& outputFile) {
    FurtherOutput* further = t_furtherOutput;
    if (further == nullptr || !iequals(further->printerName, printerName))
        return false;
    outputFile = further->outputFile + u"." + from_utf8(std::to_string(further->files.size() + 2));
    further->files.push_back(outputFile);
    return true;
}

bool spooler_library_of(std::u16string_view printerName, std::u16string& libraryPath) {
    ScopedKey data;
    const std::u16string key = printer_key_path(printerName) + u'\\' + kPrinterDataKeyName;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &data.key) != ERROR_SUCCESS)
        return false;
    std::u16string name;
    if (read_string(data.key, KAVPLAT_SPOOLER_LIBRARY_VALUE, name) != ERROR_SUCCESS ||
        !is_plain_file_name(name))
        return false;
    libraryPath = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + name;
    return true;
}

namespace {

// What a despool needs of its job, copied: a live despool outlives no field of the job
// it reads, but the job's fields change as it spools.
struct DespoolOf {
    DWORD id = 0;
    std::string spoolHost;
    std::u16string document, outputFile, port;
    explicit DespoolOf(const Job& job)
        : id(job.id), spoolHost(job.spoolHost), document(job.document), outputFile(job.outputFile),
          port(job.port) {}
};

DWORD despool(std::u16string_view printerName, const DespoolOf& job, const std::u16string& libraryPath,
              SpoolProgress& progress, std::u16string& printedTo) {
    // The spooler-side library runs in the spooler's service, with its rights (its
    // threads too), whichever thread despools.
    ServiceRights service;
    LoadedLibrary library;
    library.module = LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library.module)
        return GetLastError() != ERROR_SUCCESS ? GetLastError() : DWORD(ERROR_MOD_NOT_FOUND);
    Hooks hooks;
    if (!resolve_hooks(library.module, hooks))
        return ERROR_PROC_NOT_FOUND;
    ReadFd spool;
    if ((spool.fd = ::open(job.spoolHost.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        return files::error_from_errno(errno);

    // The library's output: a RAW job of the same printer, to where this job was to go.
    OpenPrinter output;
    std::u16string name(printerName), document = job.document, outputFile = job.outputFile, raw = u"RAW";
    if (!OpenPrinterW(name.data(), &output.handle, nullptr))
        return GetLastError();
    if (auto handle = find_printer(output.handle)) {
        handle->despoolOutput = true;
        handle->despoolParent = job.id;
    }
    DOC_INFO_1W doc{document.data(), outputFile.empty() ? nullptr : outputFile.data(), raw.data()};
    if (StartDocPrinterW(output.handle, 1, reinterpret_cast<LPBYTE>(&doc)) == 0)
        return GetLastError();
    output.documentOpen = true;
    FurtherOutputScope further(printerName, outputFile);

    HANDLE driver = hooks.startDoc(output.handle, job.id);
    if (!driver)
        return ERROR_INVALID_PRINTER_COMMAND;
    RunningEntry entry(job.id, hooks.abort, driver);
    const bool accepted = write_through(progress, hooks, driver, spool.fd, entry);
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(progress.mutex);
        abandoned = progress.abandoned;
    }
    if (abandoned)
        entry.abort();
    // The library's end of document says whether it could finish the job.
    bool ended = false;
    if (accepted && !entry.aborted())
        ended = hooks.endDoc(driver) != FALSE;
    const bool aborted = entry.close();
    hooks.close(driver);

    if (aborted)
        return ERROR_PRINT_CANCELLED;
    if (!accepted || !ended)
        return ERROR_INVALID_PRINTER_COMMAND;
    output.documentOpen = false;
    if (!EndDocPrinter(output.handle))
        return GetLastError();
    if (const DWORD e = append_further_output(further.output); e != ERROR_SUCCESS)
        return e;
    printedTo = outputFile.empty() ? job.port : outputFile;
    return ERROR_SUCCESS;
}

// A printer that starts printing at once: not queued, and no device to ask first.
bool starts_at_once(std::u16string_view printerName) {
    const DWORD attributes = printer_attributes(printerName);
    return attributes != 0 && (attributes & (PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_ENABLE_DEVQ)) == 0;
}

} // namespace

DWORD despool_job(std::u16string_view printerName, const Job& job, const std::u16string& libraryPath,
                  std::u16string& printedTo) {
    SpoolProgress progress;
    progress.bytes = job.bytes;
    progress.pageMarks = job.pageMarks;
    progress.complete = true;
    return despool(printerName, DespoolOf(job), libraryPath, progress, printedTo);
}

// A despool on its own thread, fed as its job spools.
struct LiveDespool {
    SpoolProgress progress;
    std::thread thread;
    DWORD result = ERROR_SUCCESS;
    std::u16string printedTo;
    std::mutex finishing; // one finish at a time; the thread is joined once
};

std::shared_ptr<LiveDespool> start_live_despool(std::u16string_view printerName, const Job& job) {
    std::u16string library;
    if (iequals(job.datatype, u"RAW") || job.deviceAsked || !spooler_library_of(printerName, library) ||
        !starts_at_once(printerName))
        return nullptr;
    auto live = std::make_shared<LiveDespool>();
    try {
        live->thread = std::thread(
            [live = live.get(), printer = std::u16string(printerName), of = DespoolOf(job), library] {
                live->result = despool(printer, of, library, live->progress, live->printedTo);
            });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return live;
}

void live_despool_progress(const Job& job) {
    if (!job.live)
        return;
    LiveDespool& live = *job.live;
    {
        std::lock_guard<std::mutex> lock(live.progress.mutex);
        live.progress.bytes = job.spooled_bytes();
        if (live.progress.pageMarks.size() < job.pageMarks.size())
            live.progress.pageMarks.insert(
                live.progress.pageMarks.end(),
                job.pageMarks.begin() + std::ptrdiff_t(live.progress.pageMarks.size()), job.pageMarks.end());
    }
    live.progress.changed.notify_one();
}

namespace {

// Tells the despool that its job is complete (or abandoned) and waits for its end.
DWORD end_live_despool(LiveDespool& live, bool complete) {
    std::lock_guard<std::mutex> finishing(live.finishing);
    if (live.thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(live.progress.mutex);
            (complete ? live.progress.complete : live.progress.abandoned) = true;
        }
        live.progress.changed.notify_one();
        live.thread.join();
        if (!complete)
            live.result = ERROR_PRINT_CANCELLED;
    }
    return live.result;
}

} // namespace

DWORD finish_live_despool(LiveDespool& live, std::u16string& printedTo) {
    const DWORD e = end_live_despool(live, true);
    printedTo = live.printedTo;
    return e;
}

void abandon_live_despool(const Job& job) {
    if (job.live)
        end_live_despool(*job.live, false);
}

} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API void KavPlat_SetDespoolChunkSize(DWORD bytes) {
    g_chunkSize = bytes;
}

KAVPLAT_API BOOL KavPlat_AbortDespool(DWORD jobId) {
    std::shared_ptr<Running> running;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        for (const auto& r : g_running)
            if (r->jobId == jobId && r->machineRoot == machine_root())
                running = r;
    }
    if (!running)
        return FALSE;
    std::lock_guard<std::mutex> lock(running->mutex);
    if (running->closing)
        return FALSE;
    if (!running->aborted) {
        running->aborted = true;
        running->abort(running->driver);
    }
    return TRUE;
}
