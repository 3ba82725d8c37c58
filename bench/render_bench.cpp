// Rendering of KELPO as kavrod render draws it: an A4 colour page at 600 dpi on one core,
// a photo page and a page of shapes and text, each printed once by `kavrod print`, beside
// the bare page raster (an A4 RGB24 raster of 600 dpi made and painted white with Cairo,
// what every page costs before anything is drawn on it). Memory: the peak resident memory
// of a child process that renders a job of a few pages and of many, whose ratio is near 1
// when one page raster is held at a time.
#include <cairo.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_machine.h"
#include "bench_parts.h"
#include "kelpo_render.h"
#include "photo.h"
#include "spool_job.h"

extern char** environ;

namespace kavbench {
namespace {

// The photo of the photo page: as large as kavrod print fits it to the imageable area of
// A4 at 600 dpi, a third of the page's pixels in each direction scaled up by the printer.
constexpr uint32_t kPhotoWidth = 1600;
constexpr uint32_t kPhotoHeight = 2200;

[[noreturn]] void l_stop(const std::string& error) {
    std::fprintf(stderr, "kavbench: %s\n", error.c_str());
    std::exit(2);
}

// The KELPO job that kavrod print writes for the input file, on A4 (paper 9), in colour.
Bytes l_printed(const std::string& input) {
    const std::string output = input + ".prn";
    std::string error;
    Bytes kelpo;
    if (!runKavrod({"print", "--printer", "KAV C3520", "--set", "paper=9", "--set", "colour_mode=colour",
                    "--output", output, input},
                   error) ||
        !readFile(output, kelpo))
        l_stop(error.empty() ? "no KELPO job of " + input : error);
    return kelpo;
}

// A page of shapes (those of docs/examples/shapes.json) and lines of text: in a TrueType
// face, whose glyphs each page registers anew, when asked, and in a device font of the
// printer's own; the page repeated `pages` times.
std::string l_shapesAndText(int pages, bool trueType) {
    std::string page = R"({"draw": [
        {"op": "Pen", "style": "solid", "width": 6, "color": "#1F3A93"},
        {"op": "Brush", "style": "solid", "color": "#F5D76E"},
        {"op": "Rectangle", "left": 200, "top": 200, "right": 1600, "bottom": 900},
        {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#C0392B"},
        {"op": "Ellipse", "left": 1800, "top": 200, "right": 2800, "bottom": 900},
        {"op": "Pen", "style": "dash", "color": "#000000"},
        {"op": "PolyBezier", "points": [[200, 1400], [900, 1000], [1500, 1800], [2800, 1400]]},
        {"op": "Clip", "left": 200, "top": 2000, "right": 1400, "bottom": 2600},
        {"op": "Brush", "style": "solid", "color": "#27AE60"},
        {"op": "Polygon", "points": [[100, 2700], [800, 1900], [1500, 2700]]},
        {"op": "Clip", "reset": true},
        {"op": "TextColor", "color": "#1F3A93"})";
    if (trueType) {
        page += R"(, {"op": "Font", "face": "DejaVu Sans", "height": -100})";
        for (int line = 0; line < 12; ++line)
            page += R"(, {"op": "Text", "x": 200, "y": )" + std::to_string(3000 + line * 150) +
                    R"(, "text": "The quick brown fox jumps over the lazy dog, line )" +
                    std::to_string(line + 1) + R"("})";
    }
    page += R"(, {"op": "Font", "face": "Courier", "height": -100})";
    for (int line = 0; line < 8; ++line)
        page += R"(, {"op": "Text", "x": 200, "y": )" + std::to_string(5000 + line * 150) +
                R"(, "text": "Device font text of the printer's own, line )" + std::to_string(line + 1) +
                R"("})";
    page += "]}";
    std::string script = R"({"pages": [)";
    for (int p = 0; p < pages; ++p)
        script += (p > 0 ? ", " : "") + page;
    return script + "]}";
}

Bytes l_shapesJob(int pages, bool trueType) {
    const std::string input =
        workFolder() + "/render-shapes-" + std::to_string(pages) + (trueType ? "-truetype" : "") + ".json";
    const std::string script = l_shapesAndText(pages, trueType);
    if (!writeFile(input, Bytes(script.begin(), script.end())))
        l_stop("cannot write " + input);
    return l_printed(input);
}

const Bytes& l_photoJob() {
    static const Bytes job = [] {
        const std::string input = workFolder() + "/render-photo.png";
        if (!writePng(input, kPhotoWidth, kPhotoHeight, makePhoto(kPhotoWidth, kPhotoHeight)))
            l_stop("cannot write " + input);
        return l_printed(input);
    }();
    return job;
}

// Renders the job's sides at the resolution, the sink only counting them; the records
// drawn and not drawn of the last run.
struct Rendered {
    uint32_t sides = 0;
    uint64_t drawn = 0, notDrawn = 0;
    bool a4 = true; // every side on A4 paper
};
Rendered l_render(const Bytes& job, double dpi) {
    kavkelpo::RenderOptions options;
    options.dpi = dpi;
    Rendered rendered;
    const kavkelpo::RenderResult result =
        kavkelpo::render(job, kavkelpo::Content::Job, options, [&](const kavkelpo::Side& side) {
            ++rendered.sides;
            rendered.drawn += side.drawn;
            rendered.notDrawn += side.notDrawn.size();
            rendered.a4 =
                rendered.a4 && std::abs(side.widthMm - 210) < 1 && std::abs(side.heightMm - 297) < 1;
            return true;
        });
    if (result.fault)
        l_stop("the benchmark's job does not render: " + result.words);
    return rendered;
}

void l_renderPages(benchmark::State& state, const Bytes& job) {
    Rendered rendered;
    for (auto _ : state)
        rendered = l_render(job, 600);
    if (rendered.sides != 1 || !rendered.a4)
        state.SkipWithError("the job is not one A4 page");
    state.counters["sides"] = rendered.sides;
    state.counters["drawn"] = double(rendered.drawn);
    state.counters["not_drawn"] = double(rendered.notDrawn);
}

void BM_RenderPhotoPage(benchmark::State& state) {
    l_renderPages(state, l_photoJob());
}

void BM_RenderShapesTextPage(benchmark::State& state) {
    static const Bytes job = l_shapesJob(1, true);
    l_renderPages(state, job);
}

// The reference: the bare A4 raster at 600 dpi, made, painted white and given up.
void BM_RenderBareRaster(benchmark::State& state) {
    for (auto _ : state) {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kPageWidth), int(kPageHeight));
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
}

} // namespace

BENCHMARK(BM_RenderPhotoPage)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderShapesTextPage)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBareRaster)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

long memoryOfRender(int pages, std::string& error) {
    const Bytes job = l_shapesJob(pages, false);
    const std::string path = workFolder() + "/render-memory-" + std::to_string(pages) + ".prn";
    if (!writeFile(path, job)) {
        error = "cannot write " + path;
        return 0;
    }
    std::string self = "/proc/self/exe", flag = "--kavbench-render-memory", file = path,
                result = path + ".peak";
    char* argv[] = {self.data(), flag.data(), file.data(), result.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    long peak = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !(std::ifstream(result) >> peak) || peak <= 0) {
        error = "the render of " + std::to_string(pages) + " pages failed";
        return 0;
    }
    return peak;
}

int renderMemoryChild(const std::string& jobPath, const std::string& resultPath) {
    Bytes job;
    if (!readFile(jobPath, job)) {
        std::fprintf(stderr, "kavbench render memory: cannot read %s\n", jobPath.c_str());
        return 2;
    }
    l_render(job, kRenderMemoryDpi);
    std::ofstream(resultPath) << peakKiB() << "\n";
    return 0;
}

} // namespace kavbench
