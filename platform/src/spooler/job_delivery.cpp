// What becomes of a job at EndDocPrinter. A RAW job's bytes go to the printer's port
// (or the document's output file); a job of another data type is despooled through the
// printer's spooler-side library when its printer data name one, else it ends as its
// spool file.
//
// The bytes go in whole or not at all: they are copied into "<target>.<id>.part" beside
// the target, flushed, and renamed over it, so the target always holds one whole job
// (the last one that ended there) and a crash leaves at most a ".part" file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "files/files_internal.h"
#include "spooler/job_store.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

constexpr size_t kCopyChunk = 1 << 20;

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

DWORD copy_bytes(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno_error();
        if (n == 0)
            return ERROR_SUCCESS;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno_error();
            done += w;
        }
    }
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

} // namespace

DWORD deliver_job(std::u16string_view printerName, const Job& job, std::u16string& printedTo) {
    printedTo.clear();
    if (!iequals(job.datatype, u"RAW")) {
        std::u16string library;
        if (spooler_library_of(printerName, library))
            return despool_job(printerName, job, library, printedTo);
        return ERROR_SUCCESS; // ends as its spool file
    }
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
    DWORD e = copy_whole(job.spoolHost, host, job.id);
    if (e == ERROR_ACCESS_DENIED && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        e = ERROR_DIRECTORY_NOT_SUPPORTED; // made a directory meanwhile
    if (e == ERROR_SUCCESS)
        printedTo = target;
    return e;
}

} // namespace kavplat::spooler
