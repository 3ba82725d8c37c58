// Where a job's printer bytes go for --output FILE. The spooler writes a file of the
// machine's temporary folder, whose bytes are delivered to FILE after the job: "-" is
// standard output, a character device (or another file that is not a regular file) is
// written as it is, and a regular file is replaced whole: renamed over FILE, or, from
// another file system, copied beside it and renamed, so that a copy that fails (a full
// file system) leaves the previous FILE as it was and no part of the new one. The further
// jobs a job's driver sends for it (further fax destinations) follow its own bytes in that
// file, as the spooler keeps them there; delivered_jobs names them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver_files.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace fs = std::filesystem;

namespace {

// Copies the whole file into an open descriptor; false with errno's words.
bool l_copyInto(const std::string& from, int out, std::string& words) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        words = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            words = std::string("reading the job's bytes: ") + std::strerror(errno);
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write that takes nothing has no room left.
                words = write_error_words(std::error_code(w < 0 ? errno : ENOSPC, std::generic_category()));
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    return ok;
}

} // namespace

bool output_target(const std::string& file, std::u16string_view tempPrefix, OutputTarget& target,
                   std::string& error) {
    target = OutputTarget{};
    if (file.empty())
        return true;
    std::error_code ec;
    if (file == "-") {
        target.moveTo = file;
    } else {
        const fs::path absolute = fs::absolute(file, ec);
        if (ec || fs::is_directory(absolute, ec)) {
            error = "--output " + file + " names no file it can write";
            return false;
        }
        if (!fs::is_directory(absolute.parent_path(), ec)) {
            error =
                "--output " + file + ": the folder " + absolute.parent_path().string() + " does not exist";
            return false;
        }
        target.moveTo = absolute.string();
    }
    WCHAR folder[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) {
        error = "the machine has no temporary folder for the output (" + error_words(GetLastError()) + ")";
        return false;
    }
    target.windowsPath = std::u16string(folder) + std::u16string(tempPrefix) +
                         kavplat::from_utf8(std::to_string(::getpid())) + u".out";
    char host[KAVPLAT_HOST_PATH_MAX];
    if (KavPlat_HostPathOf(target.windowsPath.c_str(), host, sizeof host) == 0) {
        error = "the machine's temporary folder cannot take the output";
        return false;
    }
    target.hostPath = host;
    return true;
}

bool move_output(const OutputTarget& target, std::string& error) {
    if (target.moveTo.empty())
        return true;
    std::string words;
    bool ok = true;
    struct stat st;
    if (target.moveTo == "-") {
        std::fflush(stdout);
        ok = l_copyInto(target.hostPath, STDOUT_FILENO, words);
        if (!ok)
            error = "the printer's bytes cannot be written to standard output: " + words;
    } else if (::stat(target.moveTo.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device takes the bytes as they come.
        const int out = ::open(target.moveTo.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ok = out >= 0 && l_copyInto(target.hostPath, out, words);
        if (out < 0)
            words = std::strerror(errno);
        if (out >= 0 && ::close(out) != 0 && ok) {
            words = write_error_words(std::error_code(errno, std::generic_category()));
            ok = false;
        }
        if (!ok)
            error = "the printer's bytes cannot be written to " + target.moveTo + ": " + words;
    } else {
        // A link is followed: the file it names is replaced, the link stays.
        std::error_code ec;
        fs::path to = target.moveTo;
        if (fs::is_symlink(to, ec) && fs::exists(to, ec))
            to = fs::canonical(to, ec);
        fs::rename(target.hostPath, to, ec);
        if (ec && ec.value() == EXDEV)
            replace_file_by_copy(target.hostPath, to, ec);
        if (ec) {
            std::error_code there;
            error = "the printer's bytes cannot be written to " + target.moveTo + ": " +
                    write_error_words(ec) +
                    (fs::exists(to, there) ? " (the file there is left as it was)" : "");
            ok = false;
        }
    }
    std::error_code ignored;
    fs::remove(target.hostPath, ignored);
    return ok;
}

std::vector<DeliveredJob> delivered_jobs(HANDLE hPrinter, const OutputTarget& target) {
    std::vector<DeliveredJob> jobs;
    if (target.hostPath.empty())
        return jobs;
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buffer;
    while (!EnumJobsW(hPrinter, 0, 0xFFFFFFFF, 1, buffer.data(), DWORD(buffer.size()), &needed, &count)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size())
            return jobs;
        buffer.resize(needed);
    }
    const auto* infos = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        KAVPLAT_JOB job{};
        if (infos[i].pDatatype != nullptr && std::u16string_view(infos[i].pDatatype) == u"RAW" &&
            KavPlat_GetJob(hPrinter, infos[i].JobId, &job) && target.hostPath == job.OutputFile)
            jobs.push_back(DeliveredJob{job.JobId, job.Bytes});
    }
    return jobs;
}

// Removes the machine's copy of an output that is not to be moved (a failed job).
void drop_output(const OutputTarget& target) {
    std::error_code ec;
    if (!target.moveTo.empty())
        fs::remove(target.hostPath, ec);
}

} // namespace kavrod
