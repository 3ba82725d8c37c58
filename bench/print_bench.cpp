/*
 * Runs whole programs as child processes, times them and turns the medians into figures. Both
 * parts use one spawn-and-wait routine that yields wall, user and system time. The print part
 * writes its own text files, prints them in turns with a CUPS filter as reference, checks the
 * pages of the output and then compares peak memory. The fuzz part replays one record and then
 * many, so that the difference leaves the cost of the added records. The runs of a part share a
 * log that each run truncates, so a failure's text has to be read before the next run.
 */
#include "print_bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_parts.h"
#include "figures.h"
#include "output_check.h"

extern char** environ;

namespace kavbench {
namespace {

// CUPS's filter, as cups-filters installs it.
constexpr char kTextToPdf[] = "/usr/lib/cups/filter/texttopdf";

double seconds_of(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The text file of `pages` pages: pages of lines of words of at most 80 characters, each page ended by a
// form feed; the same bytes in every run.
std::string l_textFile(int pages) {
    static const char* const kWords[] = {"the",  "quick", "brown",   "fox",    "jumps", "over",
                                         "lazy", "dog",   "printer", "driver", "page",  "text"};
    // The fixed seed makes a shorter text the exact beginning of a longer one, so prints of
    // different lengths differ only in their page count.
    uint32_t state = 1;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The upper half of the state picks the word, since the low bits of such a generator
        // repeat after short periods. The first call gives 1103527590 >> 16 = 16838, and 16838 %
        // 12 = 2 is "brown".
        return (state >> 16) % (sizeof kWords / sizeof kWords[0]);
    };
    std::string text;
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < kPrintTextLines; ++line) {
            std::string words;
            // Twelve words with their spaces make 47 to 95 characters, so the cut at 80 below may
            // fall inside a word and a line may also end short of it.
            for (int w = 0; w < 12; ++w)
                words += (w > 0 ? " " : "") + std::string(kWords[next()]);
            text += words.substr(0, 80) + "\n";
        }
        text += "\f";
    }
    return text;
}

} // namespace

// Runs words[0] with the words as its arguments, standard output to outPath and standard error to
// log. The words must not be empty, and the first must be a path, because posix_spawn does not
// search PATH. A null environment passes on this process's own. False means that the program could
// not be started or waited for, or did not exit with status 0.
bool timedProcess(const std::vector<std::string>& words, const std::string& outPath, const std::string& log,
                  char** environment, ProcessTimes& times) {
    // argv needs writable strings, so it points into this copy, which has to stay unchanged until
    // the spawn has returned.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The clock starts once the file actions are ready, so the wall time covers the spawn, the run
    // and the wait, but not this preparation.
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, copy.front().c_str(), &actions, nullptr, argv.data(),
                                    environment ? environment : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage(RUSAGE_CHILDREN) would add up all
    // the children waited for so far.
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.user = seconds_of(usage.ru_utime);
    times.system = seconds_of(usage.ru_stime);
    // The times are already filled in for a program that exits with an error, so a caller may use
    // them only when this returns true.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The runs of one program: their times, in the order run.
struct Runs {
    // The three lists grow together, one entry a run. Medians are taken from each list separately,
    // so the median user time may come from another run than the median wall time.
    std::vector<double> wall, user, system;
    void add(const ProcessTimes& t) {
        wall.push_back(t.wall);
        user.push_back(t.user);
        system.push_back(t.system);
    }
};

// One more run, added to `runs`; false when it fails.
bool l_oneMore(const std::vector<std::string>& words, const std::string& outPath, const std::string& log,
               char** environment, Runs& runs) {
    ProcessTimes t;
    if (!timedProcess(words, outPath, log, environment, t))
        return false;
    runs.add(t);
    return true;
}

// The whole log as one string, empty when the file cannot be opened.
std::string l_log(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `lines` is the number of lines in one run, not in all of them, as it is divided by the median
// wall time of a run.
void l_line(const std::string& what, const Runs& r, double lines) {
    const double wall = medianOf(r.wall);
    std::printf("print: %s (median of %zu runs): wall %.3f s (spread %.3f), user %.3f s, system %.3f s, "
                "%.0f lines/s\n",
                what.c_str(), r.wall.size(), wall, spreadOf(r.wall), medianOf(r.user), medianOf(r.system),
                lines / wall);
}

std::string l_basis(const Runs& r) {
    return "median of " + std::to_string(r.wall.size()) + (r.wall.size() == 1 ? " run" : " runs");
}

} // namespace

// The page count is part of the file name, so the long, short and two-page texts stand side by
// side in the work folder. An empty path tells the caller of a failure.
std::string writePrintText(int pages) {
    const std::string path = workFolder() + "/print-text-" + std::to_string(pages) + ".txt";
    const std::string bytes = l_textFile(pages);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? path : std::string();
}

namespace {

// The output goes next to the text as its name plus ".prn"; printTextFigures builds the same name
// again to check the pages, so the two must agree.
std::vector<std::string> l_print(const std::string& text) {
    return {KAV_TOOLS_DIR "/kavrod/kavrod",
            "print",
            "--root",
            machineRoot(),
            "--printer",
            "KAV C3520",
            "--output",
            text + ".prn",
            text};
}

} // namespace

bool printTextFigures(int runs) {
    const std::string text = writePrintText(kPrintTextPages), shortText = writePrintText(kShortTextPages),
                      twoPages = writePrintText(2);
    if (text.empty() || shortText.empty() || twoPages.empty()) {
        std::fprintf(stderr, "kavbench: the text files cannot be written in %s\n", workFolder().c_str());
        return false;
    }
    const double lines = double(kPrintTextPages) * kPrintTextLines;
    const std::string log = workFolder() + "/print.log";
    const std::vector<std::string> print = l_print(text), printShort = l_print(shortText);
    // texttopdf as a CUPS filter run alone: job id, user, title, copies, options, file;
    // the PDF goes to standard output.
    const bool reference = access(kTextToPdf, X_OK) == 0;
    // The filter gets just these two variables instead of our environment. The array points into
    // both strings, which therefore have to outlive the loop below.
    std::string charset = "CHARSET=utf-8", path = "PATH=/usr/bin:/bin";
    char* environment[] = {charset.data(), path.data(), nullptr};
    const std::vector<std::string> textToPdf{kTextToPdf, "1", "kavbench", "print-text", "1", "", text};
    // The runs of the programs take turns, so that a busy spell of the host falls on all
    // alike.
    Runs ours, theirs, oursShort;
    bool referenceRuns = reference;
    std::string referenceFault, error;
    for (int i = 0; i < runs; ++i) {
        // A failed print of ours ends the whole measurement, while a failed reference run only
        // costs the comparison.
        if (!l_oneMore(print, "/dev/null", log, nullptr, ours) ||
            !l_oneMore(printShort, "/dev/null", log, nullptr, oursShort)) {
            std::fprintf(stderr, "kavbench: kavrod print of the text file failed: %s\n", l_log(log).c_str());
            return false;
        }
        // After its first failure the reference is not run again. The log is kept at once, because
        // the next print truncates it.
        if (referenceRuns && !l_oneMore(textToPdf, "/dev/null", log, environment, theirs)) {
            referenceFault = l_log(log);
            referenceRuns = false;
        }
    }
    // Checked after the loop, so that reading the output adds nothing between the timed runs.
    if (!checkKelpoFile(text + ".prn", kPrintTextPages, error) ||
        !checkKelpoFile(shortText + ".prn", kShortTextPages, error)) {
        std::fprintf(stderr, "kavbench: kavrod print of the text file: %s\n", error.c_str());
        return false;
    }
    l_line("kavrod print of " + std::to_string(kPrintTextPages) + " pages of text", ours, lines);
    l_line("kavrod print of " + std::to_string(kShortTextPages) + " pages of text", oursShort,
           double(kShortTextPages) * kPrintTextLines);
    setFigure("print_text_pages_per_s", kPrintTextPages / medianOf(ours.wall), l_basis(ours),
              spreadOf(ours.wall));
    setFigure("print_text_10_pages_per_s", kShortTextPages / medianOf(oursShort.wall), l_basis(oursShort),
              spreadOf(oursShort.wall));
    // What a print costs before its pages: the short print less its pages at the long
    // print's cost a page.
    const double perPage =
        (medianOf(ours.wall) - medianOf(oursShort.wall)) / (kPrintTextPages - kShortTextPages);
    // For example, 1000 pages in 10.0 s and 10 pages in 0.199 s give 9.801 / 990 = 0.0099 s a
    // page, and 0.199 - 0.099 = 0.1 s, a start of 100 ms.
    setFigure("print_text_start_ms", (medianOf(oursShort.wall) - kShortTextPages * perPage) * 1e3,
              "from the medians of the two prints");

    // Memory: the whole process's peak, a long print over a short one.
    const long few = printPeakKiB(twoPages, error);
    // The long print is measured only when the short one gave a peak, which also keeps the ratio's
    // divisor above zero. A failure here is reported, but the function goes on without the memory
    // figure.
    const long many = few > 0 ? printPeakKiB(text, error) : 0;
    if (many > 0) {
        std::printf("print: peak resident %ld KiB printing 2 pages of text, %ld KiB printing %d pages\n", few,
                    many, kPrintTextPages);
        setFigure("print_memory_1000_vs_2", double(many) / double(few), "one run each");
    } else {
        std::fprintf(stderr, "kavbench: %s\n", error.c_str());
    }

    // A missing or failing reference withholds the comparison but still returns true, since our
    // own figures are already set.
    if (!reference) {
        std::printf("print: print_text_lines_vs_texttopdf withheld: %s is missing (package cups-filters)\n",
                    kTextToPdf);
        return true;
    }
    if (!referenceRuns) {
        std::printf("print: print_text_lines_vs_texttopdf withheld: texttopdf failed: %s\n",
                    referenceFault.c_str());
        return true;
    }
    l_line("texttopdf of the same file", theirs, lines);
    // Our lines per second over texttopdf's, by the medians; the spread is ours.
    setFigure("print_text_lines_vs_texttopdf", medianOf(theirs.wall) / medianOf(ours.wall), l_basis(ours),
              spreadOf(ours.wall));
    return true;
}

// Returns -1 as soon as one run fails; a wall time is not negative, so callers test for a value
// below 0.
double medianWall(const std::vector<std::string>& words, const std::string& log, int runs) {
    Runs all;
    for (int i = 0; i < runs; ++i)
        if (!l_oneMore(words, "/dev/null", log, nullptr, all))
            return -1;
    return medianOf(all.wall);
}

bool fuzzRecordFigures(int runs) {
    namespace fs = std::filesystem;
    const std::string corpus = KAV_FUZZ_CORPUS_DIR "/settings_record", one = workFolder() + "/fuzz-one",
                      many = workFolder() + "/fuzz-many", log = workFolder() + "/fuzz.log";
    std::error_code ec;
    // Both folders start empty, so that inputs left by an earlier call with a different count are
    // not replayed and counted.
    fs::remove_all(one, ec);
    fs::remove_all(many, ec);
    fs::create_directories(one);
    fs::create_directories(many);
    const std::string first = corpus + "/default-5364.dm";
    fs::copy_file(first, one + "/0000", ec);
    std::ifstream in(first, std::ios::binary);
    const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ec || record.empty()) {
        std::fprintf(stderr, "kavbench: the record %s cannot be read\n", first.c_str());
        return false;
    }
    // The same record unchanged, then with one byte flipped in turn, spread over the record.
    for (int i = 0; i <= kFuzzRecordInputs; ++i) {
        std::string bytes = record;
        // Input 0 stays unchanged. With a record of 200 bytes and 100 flips, inputs 1, 2 and 100
        // flip bytes 0, 2 and 198; the index stays below the size because i - 1 is less than the
        // number of flips.
        if (i > 0)
            bytes[size_t(i - 1) * bytes.size() / kFuzzRecordInputs] ^= char(0xFF);
        char name[16];
        std::snprintf(name, sizeof name, "/%04d", i);
        std::ofstream(many + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string replay = KAV_FUZZ_REPLAY_DIR "/settings_record_fuzz_replay";
    // The replay over one record measures mostly what the program costs before its inputs, to be
    // subtracted below. If it fails, the longer replay is skipped and the log still holds its
    // message.
    const double base = medianWall({replay, one}, log, runs);
    const double all = base < 0 ? -1 : medianWall({replay, many}, log, runs);
    if (all < 0) {
        std::fprintf(stderr, "kavbench: the replay of the settings-record fuzz entry failed: %s\n",
                     l_log(log).c_str());
        return false;
    }
    std::printf(
        "fuzz: settings-record entry over 1 record %.3f s, over %d records %.3f s (medians of %d runs)\n",
        base, kFuzzRecordInputs + 1, all, runs);
    // The many folder has kFuzzRecordInputs more files than the other, so that count belongs to
    // the time difference: 1000 more records in 2.5 s against 0.5 s make 500 a second. When the
    // longer replay was not slower, there is no rate to give and NAN is passed.
    setFigure("fuzz_settings_record_per_s", all > base ? kFuzzRecordInputs / (all - base) : NAN,
              "from the medians of the two replays");
    return true;
}

} // namespace kavbench
