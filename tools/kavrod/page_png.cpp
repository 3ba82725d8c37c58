#include "page_png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kavrod {
namespace {

// zlib level 1, run-length matches only, every row filtered against the row above: rows of
// a printed page mostly repeat the one above them, and white runs are long. Measured on
// 600-dpi A4 pages, this writes a page of text in a sixth of the time of zlib's default
// level with adaptive filters, at 1.4 times its size, and a photo page in a third of the
// time at about its size.
constexpr int kZlibLevel = 1;
constexpr int kStrategy = Z_RLE;
constexpr int kRowFilter = PNG_FILTER_UP;

struct Failure {
    std::jmp_buf jump;
    char words[200] = "";
};

void l_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->words, sizeof failure->words, "%s", message);
    std::longjmp(failure->jump, 1);
}

void l_warning(png_structp, png_const_charp) {}

// The file and libpng's state, given up on every way out.
struct Writer {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() {
        if (png != nullptr)
            png_destroy_write_struct(&png, &info);
        if (file != nullptr)
            std::fclose(file);
    }
};

// Writes the rows; false when libpng failed (the reason in failure). Kept apart from the
// setjmp caller so that no object with a destructor lives across the jump.
bool l_rows(Writer& w, Failure& failure, const uint8_t* data, int stride, int width, int height,
            std::vector<uint8_t>& row) {
    if (setjmp(failure.jump) != 0)
        return false;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A white background, as Cairo's writer gives it.
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 255;
    png_set_bKGD(w.png, w.info, &white);
    png_set_compression_level(w.png, kZlibLevel);
    png_set_compression_strategy(w.png, kStrategy);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, kRowFilter);
    png_write_info(w.png, w.info);
    for (int y = 0; y < height; ++y) {
        // A pixel of the raster is a native 32-bit word 0xXXRRGGBB.
        const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* out = row.data();
        for (int x = 0; x < width; ++x, out += 3) {
            const uint32_t p = in[x];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
        }
        png_write_row(w.png, row.data());
    }
    png_write_end(w.png, w.info);
    return true;
}

} // namespace

bool write_page_png(cairo_surface_t* surface, const std::string& path, std::string& error) {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) {
        const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        if (status != CAIRO_STATUS_SUCCESS)
            error = "cannot write '" + path + "': " + cairo_status_to_string(status);
        return status == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    Writer w;
    w.file = std::fopen(path.c_str(), "wb");
    if (w.file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    Failure failure;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, l_error, l_warning);
    w.info = w.png != nullptr ? png_create_info_struct(w.png) : nullptr;
    if (w.info == nullptr) {
        error = "cannot write '" + path + "': out of memory";
        return false;
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    if (!l_rows(w, failure, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                width, height, row)) {
        error = "cannot write '" + path + "': " + failure.words;
        return false;
    }
    const bool written = std::fflush(w.file) == 0 && std::ferror(w.file) == 0;
    const int closed = std::fclose(w.file);
    w.file = nullptr;
    if (!written || closed != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace kavrod
