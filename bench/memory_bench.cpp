// Memory as a job grows: the peak resident memory of a child process that runs a job of
// a few pages and of many, each page a photo (A4 at 150 dpi, JPEG) and a page of text.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "bench_machine.h"
#include "bench_parts.h"
#include "compress/image_compression.h"
#include "photo.h"
#include "spool_job.h"

extern char** environ;

namespace kavbench {
namespace {

constexpr uint16_t kSmallWidth = 1240;
constexpr uint16_t kSmallHeight = 1754;

} // namespace

long memoryOfJob(int pages, std::string& error) {
    Bytes printed;
    if (!printedEnvelope(pages, photoJobSettings(), printed, error))
        return 0;
    const std::string envelopePath = workFolder() + "/memory-" + std::to_string(pages) + ".spl";
    if (!writeFile(envelopePath, printed)) {
        error = "cannot write " + envelopePath;
        return 0;
    }
    std::string self = "/proc/self/exe", flag = "--kavbench-memory-job", root = machineRoot();
    std::string path = envelopePath;
    char* argv[] = {self.data(), flag.data(), root.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        error = "the memory job's process does not start";
        return 0;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the memory job of " + std::to_string(pages) + " pages failed";
        return 0;
    }
    return usage.ru_maxrss;
}

int memoryJobChild(const std::string& root, const std::string& envelopePath) {
    std::string error;
    Bytes printed;
    Envelope envelope;
    if (!useMachine(root, error) || !readFile(envelopePath, printed) ||
        !splitEnvelope(std::move(printed), envelope, error)) {
        std::fprintf(stderr, "kavbench memory job: %s\n", error.c_str());
        return 2;
    }
    const Bytes photo = makePhoto(kSmallWidth, kSmallHeight);
    const Bytes text = textPageRecords();
    uint64_t kelpo = 0;
    const bool ok = runJob(
        envelope,
        [&](size_t) {
            Bytes page = photoRecords(kSmallWidth, kSmallHeight, photo.data(), IMAGECOMP_METHOD_JPEG);
            page.insert(page.end(), text.begin(), text.end());
            return page;
        },
        kelpo, error);
    if (!ok) {
        std::fprintf(stderr, "kavbench memory job: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

} // namespace kavbench
