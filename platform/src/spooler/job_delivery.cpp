// What becomes of a job at EndDocPrinter. A RAW job's bytes go to the printer's port
// (or the document's output file); a job of another data type is despooled through the
// printer's spooler-side library when its printer data name one, else it ends as its
// spool file. Before a job goes to the port or a despool, a printer that asks its
// device (PRINTER_ATTRIBUTE_ENABLE_DEVQ) has its configuration library's
// DevQueryPrintEx accept or refuse it.
//
// A port keeps every job that reached it, in the order they reached it: each job is
// appended whole while the job holds the port file's lock (flock), so that jobs of any
// processes never interleave. While a job appends, "<port>.appending" beside the port
// file says where it began and how many bytes it has; a job that finds it there with
// fewer bytes after that offset (its process died while it appended) cuts the port back
// to it before it appends its own, and an append that fails is cut back at once. A job
// deleted while it waits for the port reaches no port.
//
// A document's output file holds that job alone: the bytes are copied into
// "<target>.<id>.part" beside the target, flushed, and renamed over it, so a crash
// leaves at most a ".part" file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "files/files_internal.h"
#include "spooler/config_library.h"
#include "spooler/job_store.h"
#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "winapi/gdi_records.h"
#include "winapi/printer_driver.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

constexpr size_t kCopyChunk = 1 << 20;
// How long a job waiting for its port sleeps between its looks at the lock and at its
// record (a job deleted meanwhile stops waiting), at first and at most.
constexpr auto kFirstPortWait = std::chrono::milliseconds(1);
constexpr auto kLongestPortWait = std::chrono::milliseconds(50);

// Closes a descriptor when the scope ends.
struct ScopedFd {
    int fd = -1;
    ~ScopedFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

DWORD errno_error() {
    return files::error_from_errno(errno);
}

// Copies the spool file to the target host path through a file beside it.
DWORD copy_whole(const std::string& spoolHost, const std::string& target, DWORD jobId) {
    ScopedFd in;
    if ((in.fd = ::open(spoolHost.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        return errno_error();
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%05u.part", unsigned(jobId));
    const std::string part = target + suffix;
    DWORD e = ERROR_SUCCESS;
    {
        ScopedFd out;
        if ((out.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0)
            return errno_error();
        e = copy_bytes(in.fd, out.fd);
        if (e == ERROR_SUCCESS && ::fsync(out.fd) != 0)
            e = errno_error();
        if (::close(out.fd) != 0 && e == ERROR_SUCCESS)
            e = errno_error();
        out.fd = -1;
    }
    if (e == ERROR_SUCCESS && ::rename(part.c_str(), target.c_str()) != 0)
        e = errno_error();
    if (e != ERROR_SUCCESS)
        ::unlink(part.c_str());
    return e;
}

// Takes the port file's lock for the job; ERROR_PRINT_CANCELLED when the job is deleted
// while it waits.
DWORD lock_port(int fd, std::u16string_view printerName, const Job& job) {
    auto wait = kFirstPortWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return errno_error();
        if (job_cancelled(printerName, job))
            return ERROR_PRINT_CANCELLED;
        std::this_thread::sleep_for(wait);
        wait = std::min(wait * 2, kLongestPortWait);
    }
    // Deleted before the lock came: nothing reaches the port.
    return job_cancelled(printerName, job) ? DWORD(ERROR_PRINT_CANCELLED) : DWORD(ERROR_SUCCESS);
}

// Cuts off what an append that did not finish left at the port's end.
void repair_port(int fd, const std::string& marker) {
    std::ifstream in(marker);
    if (!in)
        return;
    unsigned long long began = 0, bytes = 0;
    struct stat st;
    if (in >> began >> bytes && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        uint64_t(st.st_size) > began && uint64_t(st.st_size) - began < bytes &&
        ::ftruncate(fd, off_t(began)) != 0)
        return; // kept: the next job tries again
    ::unlink(marker.c_str());
}

// Appends the spool file's bytes to the port file at `port`, as one unit under its lock.
DWORD append_to_port(std::u16string_view printerName, const Job& job, const std::string& port) {
    ScopedFd in;
    struct stat spooled;
    if ((in.fd = ::open(job.spoolHost.c_str(), O_RDONLY | O_CLOEXEC)) < 0 || ::fstat(in.fd, &spooled) != 0)
        return errno_error();
    ScopedFd out;
    if ((out.fd = ::open(port.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0)
        return errno == EISDIR ? DWORD(ERROR_DIRECTORY_NOT_SUPPORTED) : errno_error();
    DWORD e = lock_port(out.fd, printerName, job);
    if (e != ERROR_SUCCESS)
        return e;
    const std::string marker = port + ".appending";
    repair_port(out.fd, marker);
    struct stat st;
    if (::fstat(out.fd, &st) != 0)
        return errno_error();
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
        std::ofstream begun(marker, std::ios::trunc);
        begun << (unsigned long long)st.st_size << ' ' << (unsigned long long)spooled.st_size << '\n';
    }
    e = copy_bytes(in.fd, out.fd);
    if (e == ERROR_SUCCESS && regular && ::fsync(out.fd) != 0)
        e = errno_error();
    if (e != ERROR_SUCCESS && regular && ::ftruncate(out.fd, st.st_size) != 0)
        return e; // the marker stays: the next job cuts the part off
    if (regular)
        ::unlink(marker.c_str());
    return e; // closing the file releases the lock
}

// Characters of the text a device may give for refusing a job.
constexpr DWORD kRefusalChars = 512;

bool asks_device(std::u16string_view printerName) {
    return (printer_attributes(printerName) & PRINTER_ATTRIBUTE_ENABLE_DEVQ) != 0;
}

// Whether the printer's device takes the job: false with the device's words when its
// configuration library refuses it. A library without DevQueryPrintEx (or none) takes
// every job.
bool device_takes(std::u16string_view printerName, const Job& job, std::u16string& refusal) {
    // The device is asked in the spooler's service.
    ServiceRights service;
    if (job.deviceAsked || !asks_device(printerName))
        return true;
    ConfigLibrary library;
    if (library.load_of_printer(printerName) != ERROR_SUCCESS)
        return true;
    auto query = library.entry<PFN_DevQueryPrintEx>("DevQueryPrintEx");
    if (query == nullptr)
        return true;
    // The library reads the printer through a handle of the spooler's own.
    auto handle = std::make_shared<PrinterHandle>();
    handle->target = PrinterHandle::Target::Printer;
    handle->printerName = printerName;
    handle->access = PRINTER_ACCESS_USE;
    handle->machineRoot = machine_root();
    HANDLE h = register_printer(handle);
    if (h == nullptr)
        return true;
    // The library gets a copy of the record it may write into, aligned as a DEVMODEW.
    std::vector<DEVMODEW> devmode((job.devmode.size() + sizeof(DEVMODEW) - 1) / sizeof(DEVMODEW));
    if (!job.devmode.empty())
        std::memcpy(devmode.data(), job.devmode.data(), job.devmode.size());
    std::vector<WCHAR> text(kRefusalChars + 1, 0);
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof info;
    info.Level = 1;
    info.hPrinter = h;
    info.pDevMode = devmode.empty() ? nullptr : devmode.data();
    info.pszErrorStr = text.data();
    info.cchErrorStr = kRefusalChars;
    const BOOL takes = query(&info);
    unregister_printer(h);
    if (takes)
        return true;
    refusal = text.data(); // the character behind the buffer it was given stays NUL
    return false;
}

} // namespace

DWORD copy_bytes(int from, int to) {
    // Between two regular files the kernel copies the bytes itself, without a buffer of
    // this process; where it cannot (an appending port file, a file system without it)
    // the reads and writes go on from where it stopped.
    struct stat in, out;
    if (::fstat(from, &in) == 0 && ::fstat(to, &out) == 0 && S_ISREG(in.st_mode) && S_ISREG(out.st_mode)) {
        for (;;) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
            if (n == 0)
                return ERROR_SUCCESS;
            if (n < 0 && errno != EINTR)
                break;
        }
    }
    // Not zero-filled: only what a read put there is written.
    const std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    for (;;) {
        const ssize_t n = ::read(from, buffer.get(), kCopyChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno_error();
        if (n == 0)
            return ERROR_SUCCESS;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.get() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno_error();
            done += w;
        }
    }
}

DWORD deliver_job(std::u16string_view printerName, const Job& job, Delivery& delivery) {
    delivery = Delivery{};
    std::u16string& printedTo = delivery.printedTo;
    if (job.live)
        return finish_live_despool(*job.live, printedTo);
    std::u16string library;
    const bool raw = iequals(job.datatype, u"RAW");
    if (!raw && !spooler_library_of(printerName, library))
        return ERROR_SUCCESS; // ends as its spool file
    if (!device_takes(printerName, job, delivery.heldText)) {
        delivery.held = true;
        return ERROR_SUCCESS;
    }
    if (!raw)
        return despool_job(printerName, job, library, printedTo);
    const std::u16string& target = job.outputFile.empty() ? job.port : job.outputFile;
    std::string host;
    if (!output_host_path(target, host))
        return ERROR_UNKNOWN_PORT;
    if (job.outputFile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    }
    // A directory where the bytes are to go would fail the rename as a denied access,
    // which tells nothing of the cause.
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_DIRECTORY_NOT_SUPPORTED;
    DWORD e = job.outputFile.empty() ? append_to_port(printerName, job, host)
                                     : copy_whole(job.spoolHost, host, job.id);
    if (e == ERROR_ACCESS_DENIED && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        e = ERROR_DIRECTORY_NOT_SUPPORTED; // made a directory meanwhile
    if (e == ERROR_SUCCESS)
        printedTo = target;
    return e;
}

} // namespace kavplat::spooler
