// Memory as a job grows: the peak resident memory of a child process that runs a job of
// a few pages and of many, each page a photo (A4 at 150 dpi, JPEG) and a page of text.
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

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

// The peak resident memory of this process's image, in KiB. The kernel's figure for a
// finished child would start from its parent's peak, which a spawned child inherits up
// to its exec.
long l_peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

long memoryOfJob(int pages, std::string& error) {
    const Envelope envelope = benchEnvelope(pages, true);
    const std::string envelopePath = workFolder() + "/memory-" + std::to_string(pages) + ".spl";
    if (!writeFile(envelopePath, envelope.stream)) {
        error = "cannot write " + envelopePath;
        return 0;
    }
    std::string self = "/proc/self/exe", flag = "--kavbench-memory-job", root = machineRoot();
    std::string path = envelopePath, result = envelopePath + ".peak";
    char* argv[] = {self.data(), flag.data(), root.data(), path.data(), result.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        error = "the memory job's process does not start";
        return 0;
    }
    int status = 0;
    long peak = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(std::ifstream(result) >> peak) || peak <= 0) {
        error = "the memory job of " + std::to_string(pages) + " pages failed";
        return 0;
    }
    return peak;
}

int memoryJobChild(const std::string& root, const std::string& envelopePath, const std::string& resultPath) {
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
    std::ofstream(resultPath) << l_peakKiB() << "\n";
    return 0;
}

} // namespace kavbench
