// kavrod render FILE: draws what the printer would print. A KELPO job (or a page-store
// file with --kind pagestore) is drawn as it is; a command stream is first run through
// the printer's spooler-side library as kavrod despool --output does. One PNG per printed
// side, one JSON line per side on standard output, and with --pdf the same sides as the
// pages of one PDF (docs/kelpo.md, "kavrod render").
#include <cairo-pdf.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../read_file.h"
#include "driver_files.h"
#include "kavrod.h"
#include "kelpo_reader.h"
#include "kelpo_render.h"
#include "page_png.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

namespace fs = std::filesystem;

// A file that is removed when the command ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    }
};

// "1,3-5": printed sides from 1; false for anything else.
bool l_pages(const std::string& text, std::vector<uint32_t>& sides) {
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t dash = item.find('-');
        const std::string a = item.substr(0, dash), b = dash == std::string::npos ? a : item.substr(dash + 1);
        auto whole = [](const std::string& s, uint32_t& v) {
            if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
                return false;
            v = uint32_t(std::stoul(s));
            return v >= 1;
        };
        uint32_t first = 0, last = 0;
        if (!whole(a, first) || !whole(b, last) || last < first || last - first > 100000)
            return false;
        for (uint32_t i = first; i <= last; ++i)
            sides.push_back(i);
        at = comma + 1;
    }
    return !sides.empty();
}

// The output pattern: exactly one conversion %d, optionally with a zero flag and width
// ("%03d"), and %% for a percent sign.
bool l_pattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '0')
            ++j;
        size_t digits = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && digits < 2) {
            ++j;
            ++digits;
        }
        if (j >= pattern.size() || pattern[j] != 'd')
            return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string l_fileName(const std::string& pattern, uint32_t index) {
    std::vector<char> name(pattern.size() + 128);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name.data(), name.size(), pattern.c_str(), int(index));
#pragma GCC diagnostic pop
    return name.data();
}

// A length in mm as JSON: to a tenth of a millimetre.
std::string l_mm(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", mm);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s;
}

std::string l_json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string l_sideLine(const kavkelpo::Side& side, const std::string& file) {
    std::string line = "{\"index\": " + std::to_string(side.index) +
                       ", \"sheet\": " + std::to_string(side.sheet) + ", \"side\": \"" +
                       (side.side == 2 ? "back" : "front") + "\", \"paper_mm\": [" + l_mm(side.widthMm) +
                       ", " + l_mm(side.heightMm) + "], \"colour\": " + (side.colour ? "true" : "false") +
                       ", \"records\": " + std::to_string(side.drawn) + ", \"not_drawn\": [";
    for (size_t i = 0; i < side.notDrawn.size(); ++i)
        line += (i != 0 ? ", " : "") + l_json(side.notDrawn[i]);
    line += "], \"file\": " + l_json(file);
    if (side.cut)
        line += ", \"cut\": true";
    return line + "}";
}

// The PDF is written beside its name and renamed to it once finished whole; a PDF that
// is not finished goes, and the file of that name stays as it was.
struct Pdf {
    cairo_surface_t* surface = nullptr;
    fs::path place;        // where it goes whole; empty for a device or pipe, written as it comes
    std::string temporary; // the file beside it while it is written
    ~Pdf() {
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        if (!temporary.empty()) {
            std::error_code ec;
            fs::remove(temporary, ec);
        }
    }
    // Finishes the document and puts it in its place; false with the words why.
    bool finish(const std::string& path, std::string& error) {
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            error = "cannot write '" + path + "': " + cairo_status_to_string(cairo_surface_status(surface));
            return false;
        }
        if (place.empty())
            return true;
        std::error_code ec;
        fs::rename(temporary, place, ec);
        if (ec) {
            error = "cannot write '" + path + "': " + write_error_words(ec);
            return false;
        }
        temporary.clear();
        return true;
    }
};

// A side as one page of the PDF, the raster laid on the paper's size. The raster goes in
// bands that are views of its rows (no copy), alive until the page is out: the PDF
// surface converts and compresses one band at a time and keeps no copy of the raster, so
// that --pdf does not double what a side takes.
bool l_pdfPage(Pdf& pdf, const std::string& path, const kavkelpo::Side& side, double dpi,
               std::string& error) {
    const double w = side.widthMm * 72 / 25.4, h = side.heightMm * 72 / 25.4;
    if (pdf.surface == nullptr) {
        std::error_code ec;
        pdf.place = whole_file_place(path, ec);
        if (ec) {
            error = "cannot write '" + path + "': " + ec.message();
            return false;
        }
        if (!pdf.place.empty())
            pdf.temporary = temporary_beside(pdf.place).string();
        pdf.surface =
            cairo_pdf_surface_create(pdf.place.empty() ? path.c_str() : pdf.temporary.c_str(), w, h);
    } else
        cairo_pdf_surface_set_size(pdf.surface, w, h);
    cairo_surface_flush(side.surface);
    unsigned char* pixels = cairo_image_surface_get_data(side.surface);
    const int width = cairo_image_surface_get_width(side.surface);
    const int height = cairo_image_surface_get_height(side.surface);
    const int stride = cairo_image_surface_get_stride(side.surface);
    constexpr int kBandRows = 256;
    std::vector<cairo_surface_t*> bands;
    cairo_t* cr = cairo_create(pdf.surface);
    cairo_scale(cr, 72 / dpi, 72 / dpi);
    for (int y = 0; pixels != nullptr && y < height; y += kBandRows) {
        cairo_surface_t* band =
            cairo_image_surface_create_for_data(pixels + size_t(y) * size_t(stride), CAIRO_FORMAT_RGB24,
                                                width, std::min(kBandRows, height - y), stride);
        bands.push_back(band);
        cairo_set_source_surface(cr, band, 0, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
    }
    cairo_show_page(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    for (cairo_surface_t* band : bands)
        cairo_surface_destroy(band);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write '" + path + "': " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace

int cmd_render(const Arguments& args) {
    kavkelpo::RenderOptions options;
    if (args.has("--dpi")) {
        const std::string& text = args.value("--dpi");
        long long dpi = 0;
        if (!parse_integer(text, dpi) || dpi < 10 || dpi > 1200)
            return args.usage_error("--dpi takes a number from 10 to 1200, not '" + text + "'");
        options.dpi = double(dpi);
    }
    if (args.has("--max-pixels")) {
        const std::string& text = args.value("--max-pixels");
        long long pixels = 0;
        if (!parse_integer(text, pixels) || pixels < 1 || pixels > (long long)kavkelpo::kRenderMaxPixels)
            return args.usage_error("--max-pixels takes a number from 1 to " +
                                    std::to_string(kavkelpo::kRenderMaxPixels) + ", not '" + text + "'");
        options.maxPixels = uint64_t(pixels);
    }
    if (args.has("--pages") && !l_pages(args.value("--pages"), options.sides))
        return args.usage_error("--pages takes printed sides from 1 such as 1,3-5, not '" +
                                args.value("--pages") + "'");
    const std::string pattern = args.has("--out") ? args.value("--out") : "page-%03d.png";
    if (!l_pattern(pattern))
        return args.usage_error("--out takes a file name with one %d (such as page-%03d.png), not '" +
                                pattern + "'");
    const std::string& kind = args.value("--kind");
    if (!kind.empty() && kind != "stream" && kind != "kelpo" && kind != "pagestore")
        return args.usage_error("--kind is stream, kelpo or pagestore, not '" + kind + "'");

    std::string path = args.operands.front(), error;
    int fd = tools::open_input(path, tools::kCommandStream, error);
    if (fd < 0)
        return args.fail("cannot read '" + path + "': " + error);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        ::close(fd);
        return args.fail("'" + path + "' is empty: it holds no command stream, KELPO job or page-store file");
    }
    kavkelpo::Content content = kavkelpo::Content::Job;
    TemporaryFile kelpo;
    if (kind == "pagestore") {
        content = kavkelpo::Content::PageStore;
    } else if (kind == "stream" || (kind.empty() && !kavkelpo::is_kelpo_file(fd))) {
        // The printer's bytes of the stream, as the spooler side writes them.
        ::close(fd);
        char name[] = "/tmp/kavrod-render-XXXXXX";
        const int tmp = ::mkstemp(name);
        if (tmp < 0)
            return args.fail(std::string("cannot make a temporary file: ") + std::strerror(errno));
        ::close(tmp);
        kelpo.path = name;
        Arguments despool = args;
        if (!despool.has("--printer")) {
            std::u16string printer;
            if (!chosen_printer(args, printer, error))
                return args.fail(error);
            despool.values["--printer"] = utf8(printer);
        }
        DespoolRun run;
        if (!despool_stream(despool, path, kelpo.path, KAVPLAT_DEFAULT_DESPOOL_CHUNK, run, error))
            return args.fail(error);
        path = kelpo.path;
        if ((fd = tools::open_input(path, tools::kCommandStream, error)) < 0)
            return args.fail("cannot read '" + path + "': " + error);
    }

    tools::Mapping mapping;
    std::string mapError;
    if (!tools::map_input(fd, mapping, mapError))
        return args.fail("cannot read '" + path + "': " + mapError);
    const std::span<const uint8_t> bytes(mapping.bytes(), mapping.length());

    Pdf pdf;
    const std::string pdfPath = args.value("--pdf");
    std::string writeError;
    const kavkelpo::RenderResult result =
        kavkelpo::render(bytes, content, options, [&](const kavkelpo::Side& side) {
            const std::string file = l_fileName(pattern, side.index);
            // Each picture is written beside its name and renamed to it once whole.
            std::string pngError, temporaryName;
            std::error_code ec;
            replace_file_with(
                file,
                [&](const fs::path& temporary, std::error_code& e) {
                    temporaryName = temporary.string();
                    if (!write_page_png(side.surface, temporaryName, pngError))
                        e = std::make_error_code(std::errc::io_error);
                    return !e;
                },
                ec);
            if (ec) {
                if (pngError.empty()) {
                    writeError = "cannot write '" + file + "': " + write_error_words(ec);
                } else {
                    // The words name the file the user asked for, not its temporary.
                    const size_t at = pngError.find(temporaryName);
                    writeError =
                        at == std::string::npos ? pngError : pngError.replace(at, temporaryName.size(), file);
                }
                return false;
            }
            if (!pdfPath.empty() && !l_pdfPage(pdf, pdfPath, side, options.dpi, writeError))
                return false;
            std::printf("%s\n", l_sideLine(side, file).c_str());
            return true;
        });
    std::fflush(stdout);
    if (!writeError.empty())
        return args.fail(writeError);
    if (pdf.surface != nullptr && !pdf.finish(pdfPath, writeError))
        return args.fail(writeError);
    if (result.fault)
        return args.fail("offset " + std::to_string(result.offset) + ": " + result.words);
    if (std::ferror(stdout))
        return args.fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

} // namespace kavrod
