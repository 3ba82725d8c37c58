// Whole processes beside their references, each run in turn with its reference so that a
// busy spell of the host falls on both alike, the figures by the medians of wall-clock
// time: kavrod render at 600 dpi of a text page and of a photo page beside Ghostscript's
// png16m of the same pages, kavrod print of a photograph beside the floor program (its
// decode and the same JPEG in one process), and the pictures of kavrod sheet --png.
#include "process_bench.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_parts.h"
#include "figures.h"
#include "kelpo_reader.h"
#include "output_check.h"
#include "photo.h"
#include "print_bench.h"
#include "spool_job.h"

namespace fs = std::filesystem;

namespace kavbench {
namespace {

constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr char kTextToPdf[] = "/usr/lib/cups/filter/texttopdf";
constexpr char kKavrod[] = KAV_TOOLS_DIR "/kavrod/kavrod";

struct Runs {
    std::vector<double> wall;
    double median() const { return medianOf(wall); }
    double spread() const { return spreadOf(wall); }
    std::string basis() const {
        return "median of " + std::to_string(wall.size()) + (wall.size() == 1 ? " run" : " runs");
    }
};

std::string l_log(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(0, 400);
}

// One run of the program into runs; false, with its log in error, when it fails.
bool l_run(const std::vector<std::string>& words, Runs& runs, std::string& error,
           const std::string& outPath = "/dev/null") {
    const std::string log = workFolder() + "/process.log";
    ProcessTimes t;
    if (!timedProcess(words, outPath, log, nullptr, t)) {
        error = words[0] + " failed: " + l_log(log);
        return false;
    }
    runs.wall.push_back(t.wall);
    return true;
}

// The width and height of a PNG file; false when it does not read as one.
bool l_pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    width = image.width;
    height = image.height;
    png_image_free(&image);
    return ok;
}

void l_line(const std::string& what, const Runs& r) {
    std::printf("process: %s (median of %zu runs): wall %.3f s, spread %.3f\n", what.c_str(), r.wall.size(),
                r.median(), r.spread());
}

// The KELPO job that kavrod print writes for the input on A4 in colour; empty when it fails.
std::string l_printed(const std::string& input, std::string& error) {
    const std::string output = input + ".prn";
    if (!runKavrod({"print", "--printer", "KAV C3520", "--set", "paper=9", "--set", "colour_mode=colour",
                    "--output", output, input},
                   error))
        return std::string();
    return output;
}

// A PDF of one A4 page with the picture (blue, green, red) fitted into the page less
// margins of a sixth of an inch, as kavrod print fits it to the imageable area.
bool l_photoPdf(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bgr) {
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
    const int stride = cairo_image_surface_get_stride(picture);
    uint8_t* data = cairo_image_surface_get_data(picture);
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* in = bgr.data() + size_t(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x, in += 3)
            row[x] = uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    cairo_surface_mark_dirty(picture);
    const double pageW = 595.276, pageH = 841.89, margin = 12;
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), pageW, pageH);
    cairo_t* cr = cairo_create(pdf);
    const double scale = std::min((pageW - 2 * margin) / width, (pageH - 2 * margin) / height);
    cairo_translate(cr, (pageW - width * scale) / 2, (pageH - height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    // No interpolation asked of the PDF's reader: the cheapest drawing of the picture.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(picture);
    return ok;
}

// kavrod render at 600 dpi of the KELPO job beside gs png16m at 600 dpi of the PDF, on
// A4; the figure our median over Ghostscript's. False with the reason when one fails.
bool l_renderFigure(const std::string& name, const std::string& what, const std::string& kelpo,
                    const std::string& pdf, int runs, std::string& error) {
    const std::string ours = workFolder() + "/" + name + "-%03d.png",
                      theirs = workFolder() + "/" + name + "-gs.png";
    const std::vector<std::string> render{kKavrod, "render", "--dpi", "600", "--out", ours, kelpo};
    const std::vector<std::string> gs{kGhostscript,
                                      "-q",
                                      "-dNOPAUSE",
                                      "-dBATCH",
                                      "-dSAFER",
                                      "-sDEVICE=png16m",
                                      "-r600",
                                      "-sPAPERSIZE=a4",
                                      "-dFIXEDMEDIA",
                                      "-dPDFFitPage",
                                      "-sOutputFile=" + theirs,
                                      pdf};
    Runs r, g;
    for (int i = 0; i < runs; ++i)
        if (!l_run(render, r, error) || !l_run(gs, g, error))
            return false;
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    const std::string first = workFolder() + "/" + name + "-001.png";
    // A4 at 600 dpi, to a pixel as the page's millimetres round.
    if (!l_pngSize(first, w, h) || !l_pngSize(theirs, gw, gh) || std::abs(int(w) - 4960) > 1 ||
        std::abs(int(h) - 7016) > 1) {
        error = "kavrod render of " + kelpo + " did not write one A4 page at 600 dpi (" + std::to_string(w) +
                " x " + std::to_string(h) + ")";
        return false;
    }
    l_line("kavrod render --dpi 600 of " + what + ", PNG written", r);
    l_line("gs png16m at 600 dpi of the same page (" + std::to_string(gw) + " x " + std::to_string(gh) + ")",
           g);
    std::printf("process: PNG files of %s: ours %.1f MiB, Ghostscript's %.1f MiB\n", what.c_str(),
                double(fs::file_size(first)) / 1048576, double(fs::file_size(theirs)) / 1048576);
    setFigure(name + "_vs_gs", r.median() / g.median(), r.basis(), r.spread());
    return true;
}

// The largest image data part of the KELPO job: the photo's JPEG.
bool l_largestImage(const Bytes& job, Bytes& image) {
    kavkelpo::Reader reader(job, kavkelpo::Content::Job);
    kavkelpo::Item item;
    const kavkelpo::Part* best = nullptr;
    kavkelpo::Part kept;
    while (reader.next(item) == kavkelpo::Reader::Result::Item)
        for (const kavkelpo::Part& p : item.parts)
            if (std::string(p.name) == "image data" && p.size > kept.size) {
                kept = p;
                best = &kept;
            }
    if (best == nullptr || kept.offset + kept.size > job.size())
        return false;
    image.assign(job.begin() + long(kept.offset), job.begin() + long(kept.offset + kept.size));
    return true;
}

} // namespace

bool renderProcessFigures(int runs) {
    if (access(kGhostscript, X_OK) != 0 || access(kTextToPdf, X_OK) != 0) {
        std::printf("process: render_text_vs_gs and render_photo_vs_gs withheld: %s or %s is missing "
                    "(packages ghostscript, cups-filters)\n",
                    kGhostscript, kTextToPdf);
        return true;
    }
    std::string error;
    // The text page: one page of the print figures' text, and texttopdf's PDF of it.
    const std::string text = writePrintText(1);
    const std::string textPdf = workFolder() + "/render-text.pdf";
    const std::string textKelpo = text.empty() ? std::string() : l_printed(text, error);
    Runs once;
    if (textKelpo.empty() ||
        !l_run({kTextToPdf, "1", "kavbench", "render-text", "1", "", text}, once, error, textPdf) ||
        !checkKelpoFile(textKelpo, 1, error) ||
        !l_renderFigure("render_text", "a page of text", textKelpo, textPdf, runs, error)) {
        std::fprintf(stderr, "kavbench: the render figure of text: %s\n", error.c_str());
        return false;
    }
    // The photo page: the render benchmark's photo printed in colour, and a PDF of it.
    constexpr uint32_t kW = 1600, kH = 2200;
    const std::vector<uint8_t> photo = makePhoto(kW, kH);
    const std::string png = workFolder() + "/render-process-photo.png",
                      photoPdf = workFolder() + "/render-photo.pdf";
    const std::string photoKelpo = writePng(png, kW, kH, photo) ? l_printed(png, error) : std::string();
    if (photoKelpo.empty() || !l_photoPdf(photoPdf, kW, kH, photo) || !checkKelpoFile(photoKelpo, 1, error) ||
        !l_renderFigure("render_photo", "a photo page", photoKelpo, photoPdf, runs, error)) {
        std::fprintf(stderr, "kavbench: the render figure of the photo: %s\n",
                     error.empty() ? "its files cannot be written" : error.c_str());
        return false;
    }
    return true;
}

bool photoPrintFigure(int runs) {
    if (access(kDebianPhotoPath, R_OK) != 0) {
        std::printf(
            "process: photo_print_vs_floor withheld: %s is missing (package lomiri-wallpapers-20.04)\n",
            kDebianPhotoPath);
        return true;
    }
    const std::string output = workFolder() + "/photo-print.prn",
                      floorJpeg = workFolder() + "/photo-floor.jpg";
    const std::vector<std::string> print{kKavrod,     "print",     "--root",        machineRoot(),
                                         "--printer", "KAV C3520", "--set",         "colour_mode=colour",
                                         "--output",  output,      kDebianPhotoPath};
    // The pixels go to the compressor as the print hands them over: blue, green, red.
    const std::vector<std::string> floor{KAV_PHOTO_FLOOR, kDebianPhotoPath, floorJpeg, "--swap"};
    Runs ours, theirs;
    std::string error;
    for (int i = 0; i < runs; ++i)
        if (!l_run(print, ours, error) || !l_run(floor, theirs, error)) {
            std::fprintf(stderr, "kavbench: the photo print figure: %s\n", error.c_str());
            return false;
        }
    Bytes job, sent, floorBytes;
    if (!checkKelpoFile(output, 1, error) || !readFile(output, job) || !l_largestImage(job, sent) ||
        !readFile(floorJpeg, floorBytes)) {
        std::fprintf(stderr, "kavbench: the photo print figure: %s\n",
                     error.empty() ? "no JPEG in the printed job" : error.c_str());
        return false;
    }
    const bool same = sent == floorBytes;
    l_line("kavrod print of the photograph in colour, KELPO written", ours);
    l_line("the floor: decode and the same JPEG in one process", theirs);
    std::printf("process: the printed JPEG (%zu bytes) is %s\n", sent.size(),
                same ? "byte-identical to the floor's" : "NOT the floor's");
    setFigure("photo_print_vs_floor", ours.median() / theirs.median(), ours.basis(), ours.spread());
    return true;
}

bool sheetPictureFigure(int runs) {
    const std::string folder = workFolder() + "/sheet-pictures";
    const std::vector<std::string> plain{kKavrod, "sheet", "--root", machineRoot(), "--printer", "KAV C3520"};
    std::vector<std::string> pictures = plain;
    pictures.insert(pictures.end(), {"--png", folder});
    Runs without, with;
    std::string error;
    // A sheet takes a tenth of a second: three times the runs of the other figures, so
    // that a difference of two medians of a few milliseconds a picture stands out of the
    // noise of a shared machine.
    for (int i = 0; i < 3 * runs; ++i) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder, ignored);
        if (!l_run(plain, without, error) || !l_run(pictures, with, error)) {
            std::fprintf(stderr, "kavbench: the sheet picture figure: %s\n", error.c_str());
            return false;
        }
    }
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        uint32_t w = 0, h = 0;
        if (entry.path().extension() == ".png" && l_pngSize(entry.path().string(), w, h) && w > 0 && h > 0)
            ++count;
    }
    if (count == 0) {
        std::fprintf(stderr, "kavbench: kavrod sheet --png saved no picture\n");
        return false;
    }
    l_line("kavrod sheet, every tab shown, then OK", without);
    l_line("the same with --png (" + std::to_string(count) + " pictures)", with);
    setFigure("sheet_picture_ms", (with.median() - without.median()) * 1e3 / double(count),
              "medians of " + std::to_string(with.wall.size()) + " runs with and without the pictures",
              with.spread());
    return true;
}

} // namespace kavbench
