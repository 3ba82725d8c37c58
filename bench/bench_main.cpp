// kavbench: every benchmark of `make bench` on a machine of its own, then the figures.
// Without --benchmark_repetitions each benchmark runs nine times, the repetitions of all
// benchmarks interleaved in a random order, and the figures take the median of them; the
// memory figures run unless a --benchmark_filter leaves out "memory".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_parts.h"
#include "figures.h"
#include "print_bench.h"
#include "process_bench.h"

namespace {

// Compares only the prefix's length, so "--benchmark_repetitions" also finds
// "--benchmark_repetitions=3". The scan starts at 1 to pass over the program name.
bool l_given(int argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// The memory and jobs figures run without a filter, or with one that names them.
bool l_wanted(int argc, char** argv, const char* name) {
    // The first filter argument decides, and name is sought as a plain, case-sensitive substring,
    // not matched as a regular expression. With --benchmark_filter=BM_Colour|memory the answer is
    // true for "memory" and false for "jobs"; a filter of "." is false for both. The 18 is the
    // length of "--benchmark_filter".
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            return std::strstr(argv[i], name) != nullptr;
    return true;
}

// The whole-process print figures run without a filter, or with one that names "print"
// (the render, photo and sheet figures likewise with "render", "photo", "sheet"); once
// each with --benchmark_repetitions=1, else five times.
bool l_printWanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            return std::strstr(argv[i], "print") != nullptr;
    return true;
}
// The whole argument has to match, so --benchmark_repetitions=3 still gives five runs.
int l_printRuns(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_repetitions=1") == 0)
            return 1;
    return 5;
}

} // namespace

int main(int argc, char** argv) {
    // The child modes come before everything else: such a process does one measurement for its
    // parent and must neither make a machine of its own nor have its arguments parsed as benchmark
    // flags. In the second mode argv + 3 is the command to run, already NULL-ended because argv
    // itself is.
    if (argc == 5 && std::strcmp(argv[1], "--kavbench-memory-job") == 0)
        return kavbench::memoryJobChild(argv[2], argv[3], argv[4]);
    if (argc >= 4 && std::strcmp(argv[1], "--kavbench-peak-of") == 0)
        return kavbench::peakOfChild(argv[2], argv + 3);
    if (argc == 4 && std::strcmp(argv[1], "--kavbench-render-memory") == 0)
        return kavbench::renderMemoryChild(argv[2], argv[3]);

    // A copy, because Initialize removes the flags it recognises from the array it is given. The
    // original argv stays whole for l_wanted and l_printRuns, which therefore do not see the
    // defaults added here.
    std::vector<char*> args(argv, argv + argc);
    // args keeps pointers into these two strings, so they must live as long as it does.
    std::string repetitions = "--benchmark_repetitions=9",
                interleaving = "--benchmark_enable_random_interleaving=true";
    if (!l_given(argc, argv, "--benchmark_repetitions"))
        args.push_back(repetitions.data());
    // Repetitions of all benchmarks in a random order, so that a slow spell of the machine
    // does not fall on one side of a figure only.
    if (!l_given(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    // These groups are not registered benchmarks, so the library's own filter cannot switch them
    // off; each one is gated by hand below.
    const bool memory = l_wanted(argc, argv, "memory"), jobs = l_wanted(argc, argv, "jobs"),
               render = l_wanted(argc, argv, "render"), photo = l_wanted(argc, argv, "photo"),
               sheet = l_wanted(argc, argv, "sheet");
    // Initialize lowers count to the arguments it did not take. Any left besides the program name,
    // such as a misspelled flag, end the run here, before a machine is installed.
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    std::string error;
    if (!kavbench::makeMachine(error)) {
        std::fprintf(stderr, "kavbench: %s\n", error.c_str());
        return 2;
    }
    // No benchmark has run yet, so these calls can only declare figures; the times arrive later
    // through the reporter. Benchmarks are named by string, so renaming a BM_ function means
    // changing its name here too.
    kavbench::ratioFigure("colour_vs_lcms2", "BM_ColourOurs", {"BM_ColourLcms"});
    kavbench::ratioFigure("colour_by_line_vs_whole", "BM_ColourOursByLine", {"BM_ColourOurs"});
    kavbench::ratioFigure("colour_colord_srgb_vs_lcms2", "BM_ColourOursColordSrgb",
                          {"BM_ColourLcmsColordSrgb"});
    kavbench::ratioFigure("jpeg_vs_libjpeg", "BM_JpegOurs", {"BM_JpegLibjpeg"});
    kavbench::ratioFigure("zodu_vs_zlib1", "BM_ZoduOurs", {"BM_Zlib1"});
    kavbench::ratioFigure("page_vs_bare", "BM_PageOurs", {"BM_ColourOurs", "BM_JpegLibjpeg"});
    kavbench::spreadFigure("page_vs_bare_spread", "BM_PageOurs");
    kavbench::wallRatioFigure("page_wall_vs_bare", "BM_PageOurs", {"BM_ColourOurs", "BM_JpegLibjpeg"});
    kavbench::wallOverCpuFigure("page_wall_vs_cpu", "BM_PageOurs");
    // BM_PhotoPagesOurs prints a job of four pages while BM_ColourOurs converts a single page,
    // which is why the page count is passed along.
    kavbench::ratioFigure("photo_pages_vs_bare", "BM_PhotoPagesOurs", {"BM_ColourOurs", "BM_JpegLibjpeg"},
                          kavbench::kPhotoPages);
    kavbench::ratioFigure("page_vs_bare_debian", "BM_PageOursDebian",
                          {"BM_ColourOursDebian", "BM_JpegLibjpegDebian"});
    kavbench::ratioFigure("jpeg_vs_libjpeg_debian", "BM_JpegOursDebian", {"BM_JpegLibjpegDebian"});
    kavbench::ratioFigure("zodu_vs_zlib1_debian", "BM_ZoduOursDebian", {"BM_Zlib1Debian"});
    // The last argument is the number of pages in the benchmark's job: 50 for the text jobs, 1 for
    // the rendered pages below.
    kavbench::rateFigure("text_pages_per_s", "BM_TextPages", kavbench::kTextPages);
    kavbench::rateFigure("truetype_text_pages_per_s", "BM_TrueTypeTextPages", kavbench::kTrueTypeTextPages);
    kavbench::ratioFigure("render_photo_vs_bare", "BM_RenderPhotoPage", {"BM_RenderBareRaster"});
    kavbench::ratioFigure("render_shapes_text_vs_bare", "BM_RenderShapesTextPage", {"BM_RenderBareRaster"});
    kavbench::rateFigure("render_photo_pages_per_s", "BM_RenderPhotoPage", 1);
    kavbench::rateFigure("render_shapes_text_pages_per_s", "BM_RenderShapesTextPage", 1);

    // Takes the place of the library's default display reporter, and has to outlive the run that
    // uses it.
    kavbench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (memory) {
        // A result of 0 means failure. The 200-page job is then skipped, so error still holds the
        // first failure's words, and the single test of many covers both runs. With 20000 KiB for
        // 2 pages and 21000 KiB for 200 the figure is 1.05; a value near 1 means that memory does
        // not grow with the page count.
        const long few = kavbench::memoryOfJob(2, error);
        const long many = few > 0 ? kavbench::memoryOfJob(200, error) : 0;
        if (many > 0) {
            std::printf("memory: peak resident %ld KiB with 2 pages, %ld KiB with 200 pages\n", few, many);
            kavbench::setFigure("spooler_memory_200_vs_2", double(many) / double(few), "one run each");
        } else {
            std::fprintf(stderr, "kavbench: %s\n", error.c_str());
        }
        kavbench::PngMemory png;
        if (kavbench::memoryOfPng(png, error)) {
            std::printf(
                "memory: peak resident %ld KiB printing a PNG photo of %u x %u pixels (%.0f KiB decoded), "
                "%ld KiB printing an 8 x 8 PNG\n",
                png.photoKiB, kavbench::kPngWidth, kavbench::kPngHeight, double(png.decodedBytes) / 1024,
                png.tinyKiB);
            // The whole process's peak, and the same less the print of a tiny picture (the
            // program, its libraries and fonts).
            kavbench::setFigure("memory_png_vs_decoded",
                                double(png.photoKiB) * 1024 / double(png.decodedBytes), "one run");
            // The photo decodes to 4000 x 3000 x 3 = 36,000,000 bytes. With peaks of 60000 KiB for
            // the photo and 20000 KiB for the tiny picture, the figure above is about 1.71 and
            // this one, on the difference of 40000 KiB, about 1.14.
            kavbench::setFigure("memory_png_over_tiny_vs_decoded",
                                double(png.photoKiB - png.tinyKiB) * 1024 / double(png.decodedBytes),
                                "one run each");
        } else {
            std::fprintf(stderr, "kavbench: %s\n", error.c_str());
        }
    }
    if (memory) {
        // Guarded as the spooler pair is: the long run starts only after the short one has worked.
        const long few = kavbench::memoryOfRender(2, error);
        const long many = few > 0 ? kavbench::memoryOfRender(200, error) : 0;
        if (many > 0) {
            std::printf(
                "memory: peak resident %ld KiB rendering 2 pages at %.0f dpi, %ld KiB rendering 200 pages\n",
                few, kavbench::kRenderMemoryDpi, many);
            kavbench::setFigure("render_memory_200_vs_2", double(many) / double(few), "one run each");
        } else {
            std::fprintf(stderr, "kavbench: %s\n", error.c_str());
        }
    }
    if (jobs) {
        kavbench::JobTimes times, young;
        if (kavbench::timeJobs(times, young, error)) {
            // kLast is 1000 - 20 = 980, so the last jobs have the indexes 980 to 999.
            constexpr size_t kFew = kavbench::kSideBySide, kLast = size_t(kavbench::kJobs) - kFew;
            // The first jobs come from the young machine, not from this machine's own start, whose
            // times are printed only for comparison.
            const double last = kavbench::fastestOf(times.cpu, kLast, kFew),
                         first = kavbench::fastestOf(young.cpu, 0, kFew);
            std::printf(
                "jobs: fastest of the first %zu jobs %.3f ms CPU (%.3f ms wall); of the last %zu %.3f ms "
                "CPU (%.3f ms wall), beside the first %zu of a young machine %.3f ms CPU (%.3f ms wall)\n",
                kFew, kavbench::fastestOf(times.cpu, 0, kFew) * 1e3,
                kavbench::fastestOf(times.wall, 0, kFew) * 1e3, kFew, last * 1e3,
                kavbench::fastestOf(times.wall, kLast, kFew) * 1e3, kFew, first * 1e3,
                kavbench::fastestOf(young.wall, 0, kFew) * 1e3);
            // Pairs job 980 + i with young job i and takes the median of the 20 ratios, so it need
            // not equal last / first from the line printed above, which uses the fastest times.
            kavbench::setFigure("job_1000th_vs_1st", kavbench::medianRatio(times.cpu, kLast, young.cpu),
                                "median of " + std::to_string(kFew) + " ratios");
        } else {
            std::fprintf(stderr, "kavbench: %s\n", error.c_str());
        }
    }
    // Has to follow the benchmark run, since the notes are collected while the colour benchmarks
    // execute.
    kavbench::printColourNotes();
    const int runs = l_printRuns(argc, argv);
    bool printed = !l_printWanted(argc, argv) || kavbench::printTextFigures(runs);
    // The call stands to the left of && printed on purpose: the other way round, one failed group
    // would short-circuit and skip those after it. A group that is not wanted counts as a success.
    printed = (!render || kavbench::renderProcessFigures(runs)) && printed;
    printed = (!photo || kavbench::photoPrintFigure(runs)) && printed;
    printed = (!sheet || kavbench::sheetPictureFigure(runs)) && printed;
    const bool fuzzed = !l_wanted(argc, argv, "fuzz") || kavbench::fuzzRecordFigures(runs);
    // Comes after the last group that can add a figure, and runs even when some group failed, so
    // the figures that were measured are still shown.
    kavbench::printFigures();
    benchmark::Shutdown();
    // Failed memory or jobs figures only leave a line on standard error; the exit status depends
    // on the print, render, photo, sheet and fuzz groups.
    return printed && fuzzed ? 0 : 2;
}
