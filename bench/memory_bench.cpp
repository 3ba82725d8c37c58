// Memory as a job grows: the peak resident memory of a child process that runs a job of
// a few pages and of many, each page a photo (A4 at 150 dpi, JPEG) and a page of text.
// Memory of a picture: the peak resident memory of kavrod print of a PNG photo, over the
// bytes of its decoded pixels.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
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

} // namespace

// The peak resident memory, in KiB, of kavrod print of the file on the benchmarks'
// machine, run by a child of this program made for it (see peakOfChild); 0 when it failed.
long printPeakKiB(const std::string& file, std::string& error) {
    std::string self = "/proc/self/exe", flag = "--kavbench-peak-of", result = file + ".peak";
    std::string tool = KAV_TOOLS_DIR "/kavrod/kavrod", print = "print", rootFlag = "--root",
                root = machineRoot(), printerFlag = "--printer", name = "KAV C3520", outputFlag = "--output",
                output = file + ".prn", input = file;
    char* argv[] = {self.data(),  flag.data(),       result.data(), tool.data(),
                    print.data(), rootFlag.data(),   root.data(),   printerFlag.data(),
                    name.data(),  outputFlag.data(), output.data(), input.data(),
                    nullptr};
    pid_t pid = 0;
    int status = 0;
    long peak = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(std::ifstream(result) >> peak) || peak <= 0) {
        error = "kavrod print of " + file + " failed";
        return 0;
    }
    return peak;
}

// The peak resident memory of this process's image, in KiB. The kernel's figure for a
// finished child would start from its parent's peak, which a spawned child inherits up
// to its exec.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A picture of three bytes a pixel (blue, green, red) as a PNG file; false when it
// cannot be written.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_BGR;
    const bool ok = png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

int peakOfChild(const std::string& resultPath, char** argv) {
    const std::string log = resultPath + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 2;
    std::ofstream(resultPath) << usage.ru_maxrss << "\n";
    return 0;
}

bool memoryOfPng(PngMemory& memory, std::string& error) {
    const std::string photo = workFolder() + "/photo.png", tiny = workFolder() + "/tiny.png";
    if (!writePng(photo, kPngWidth, kPngHeight, makePhoto(kPngWidth, kPngHeight)) ||
        !writePng(tiny, 8, 8, makePhoto(8, 8))) {
        error = "the PNG files cannot be written";
        return false;
    }
    memory.decodedBytes = uint64_t(kPngWidth) * kPngHeight * 3;
    memory.photoKiB = printPeakKiB(photo, error);
    memory.tinyKiB = memory.photoKiB > 0 ? printPeakKiB(tiny, error) : 0;
    return memory.tinyKiB > 0;
}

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
    std::ofstream(resultPath) << peakKiB() << "\n";
    return 0;
}

} // namespace kavbench
