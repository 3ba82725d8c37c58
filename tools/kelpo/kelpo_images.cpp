// Images on the page raster. The record's matrix maps the page to the image: a point
// (X, Y) of the logical page shows the pixel (u, v) = ((X - x) m11 + (Y - y) m21 + dx,
// (X - x) m12 + (Y - y) m22 + dy), which is what a cairo pattern matrix is. Pixels are
// sampled at the raster's pixel centres (nearest), with no smoothing at the edges.
#include "kelpo_images.h"

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "kelpo_decode.h"

namespace kavkelpo {

namespace {

constexpr int kPresent = 2;
constexpr int kKindGrey = 3;
constexpr int kKindColour = 4;
constexpr int kKindJpeg = 5;
constexpr int kKindPaletteSent = 15;
constexpr int kMethodRaw = 1;
constexpr int kMethodJpeg = 4;
constexpr int kMethodMmr = 6;
constexpr int kMethodDeltaRow = 7;
constexpr int kMethodZodu = 8;
// Cairo's image surfaces hold at most this many pixels a side.
constexpr uint32_t kMaxSide = 32767;
// No image is larger: an A3 page of 600 dpi has 70 million pixels.
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
// A baseline JPEG takes at least two bits for each block of 8 x 8 samples: a JPEG of
// more pixels than this many times its bytes is damaged.
constexpr uint64_t kJpegPixelsPerByte = 512;

bool fail(std::string& why, std::string words) {
    why = std::move(words);
    return false;
}

// The bytes of a data part, empty when the record has none.
std::span<const uint8_t> partBytes(const Item& item, std::span<const uint8_t> bytes, const char* name) {
    const Part* p = part(item, name);
    if (p == nullptr || p->offset > bytes.size() || p->size > bytes.size() - p->offset)
        return {};
    return bytes.subspan(size_t(p->offset), size_t(p->size));
}

// w and h are u16 on the wire, whatever sign the reader gives them.
uint32_t side(const Item& item, const char* name) {
    return uint32_t(int64_t(number(item, name)) & 0xFFFF);
}

bool isPaletteKind(int kind) {
    return (kind >= 8 && kind <= 11) || kind == kKindPaletteSent;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// Grey is held as ink: 0 is white paper, 255 full ink.
uint32_t ink(uint8_t v) {
    const uint32_t l = 255u - v;
    return rgb(l, l, l);
}

// The pattern matrix of a record's position and matrix; false when it cannot be inverted.
bool patternMatrix(const Item& item, cairo_matrix_t& m) {
    const std::vector<double> v = numbers(item, "matrix");
    if (v.size() != 6)
        return false;
    const double x = number(item, "x"), y = number(item, "y");
    cairo_matrix_init(&m, v[0], v[1], v[2], v[3], v[4] - x * v[0] - y * v[2], v[5] - x * v[1] - y * v[3]);
    cairo_matrix_t inverse = m;
    return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Paints the w x h pixels through the record's matrix; a pure mask (A8) paints cr's
// source through it.
bool paint(const Item& item, cairo_t* cr, cairo_format_t format, const uint8_t* data, int stride, uint32_t w,
           uint32_t h, std::string& why) {
    cairo_matrix_t m;
    if (!patternMatrix(item, m))
        return fail(why, "image matrix cannot be inverted");
    // Cairo loses the whole raster on an image placed at astronomic distances: an image
    // whose corners lie beyond a kilometre of paper at 600 dpi is on no sheet.
    cairo_matrix_t placed = m;
    cairo_matrix_invert(&placed);
    const double corners[4][2] = {{0, 0}, {double(w), 0}, {0, double(h)}, {double(w), double(h)}};
    for (const auto& c : corners) {
        double x = c[0], y = c[1];
        cairo_matrix_transform_point(&placed, &x, &y);
        cairo_user_to_device(cr, &x, &y);
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2.5e7 || std::fabs(y) > 2.5e7)
            return fail(why, "image placed beyond any sheet");
    }
    Surface surface(
        cairo_image_surface_create_for_data(const_cast<uint8_t*>(data), format, int(w), int(h), stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail(why, "no image surface of " + std::to_string(w) + " x " + std::to_string(h));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    if (format == CAIRO_FORMAT_A8) {
        cairo_mask(cr, pattern);
    } else {
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
    }
    cairo_pattern_destroy(pattern);
    cairo_surface_flush(surface.get());
    return true;
}

// ---- JPEG -------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char words[JMSG_LENGTH_MAX];
};

void jpegExit(j_common_ptr cinfo) {
    JpegError* error = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->words);
    std::longjmp(error->jump, 1);
}

// A warning (data cut short or damaged) ends the decoding as an error does: nothing is
// drawn from made-up data.
void jpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        jpegExit(cinfo);
}

// Baseline JPEG into pixels of 1 or 3 bytes, in the components' order.
bool decodeJpeg(std::span<const uint8_t> data, uint32_t w, uint32_t h, std::vector<uint8_t>& pixels,
                int& components, std::string& why) {
    if (data.empty())
        return fail(why, "no JPEG data");
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegExit;
    error.pub.emit_message = jpegMessage;
    // Set before the jump point so that the failure path sees them as they are.
    std::vector<uint8_t>* volatile out = &pixels;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        out->clear();
        return fail(why, std::string("JPEG: ") + error.words);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width != w || cinfo.image_height != h ||
        (cinfo.num_components != 1 && cinfo.num_components != 3)) {
        const std::string words = "JPEG of " + std::to_string(cinfo.image_width) + " x " +
                                  std::to_string(cinfo.image_height) + " in " +
                                  std::to_string(cinfo.num_components) + " components for an image of " +
                                  std::to_string(w) + " x " + std::to_string(h);
        jpeg_destroy_decompress(&cinfo);
        return fail(why, words);
    }
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    components = cinfo.output_components;
    const size_t stride = size_t(w) * size_t(components);
    out->assign(stride * h, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->data() + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ---- pixels -----------------------------------------------------------------------------

// The image's rows as they went into the compression: for a raw image the data, for the
// other methods their decoding.
bool rows(int method, std::span<const uint8_t> data, uint32_t w, uint32_t h, uint32_t bitsPerPixel,
          std::vector<uint8_t>& decoded, std::span<const uint8_t>& out, std::string& why) {
    const uint64_t stride = (uint64_t(w) * bitsPerPixel + 7) / 8;
    switch (method) {
        case kMethodRaw:
            if (data.size() < stride * h)
                return fail(why, "image data hold " + std::to_string(data.size()) + " bytes, " +
                                     std::to_string(w) + " x " + std::to_string(h) + " pixels need " +
                                     std::to_string(stride * h));
            out = data;
            return true;
        case kMethodMmr:
        case kMethodDeltaRow:
            if (bitsPerPixel != 1)
                return fail(why, (method == kMethodMmr ? "MMR" : "delta row") + std::string(" data of ") +
                                     std::to_string(bitsPerPixel) + " bits a pixel");
            if (!(method == kMethodMmr ? decode_mmr(data, w, h, uint32_t(stride), decoded, why)
                                       : decode_delta_row(data, h, uint32_t(stride), decoded, why)))
                return false;
            out = decoded;
            return true;
        case kMethodZodu:
            if (bitsPerPixel != 8 && bitsPerPixel != 24)
                return fail(why, "ZODU data of " + std::to_string(bitsPerPixel) + " bits a pixel");
            if (!decode_zodu(data, w, h, bitsPerPixel, decoded, why))
                return false;
            out = decoded;
            return true;
        default:
            return fail(why, "unknown compression method " + std::to_string(method));
    }
}

// The colour of every palette index: entries of one byte of ink for the grey kinds, of
// blue, green, red for the colour kinds; indexes past the palette are black.
std::vector<uint32_t> paletteColours(const ImageDrawer::Palette& palette, uint32_t bitsPerPixel) {
    const bool grey = palette.kind % 2 == 0;
    const size_t entry = grey ? 1 : 3;
    std::vector<uint32_t> colours(size_t(1) << bitsPerPixel, 0);
    for (size_t i = 0; i < colours.size() && (i + 1) * entry <= palette.bytes.size(); ++i) {
        const uint8_t* e = palette.bytes.data() + i * entry;
        colours[i] = grey ? ink(e[0]) : rgb(e[2], e[1], e[0]);
    }
    return colours;
}

} // namespace

bool ImageDrawer::handles(const std::string& op) {
    return op == "AV" || op == "CQ" || op == "Cq" || op == "CP" || op == "Cp";
}

void ImageDrawer::reset() {
    palettes_.clear();
    last_ = nullptr;
}

bool ImageDrawer::draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) {
    if (item.op == "AV") {
        const std::span<const uint8_t> p = partBytes(item, bytes, "palette");
        Palette& palette = palettes_[int(number(item, "palette_id"))];
        palette.kind = int(number(item, "colour_kind"));
        palette.bytes.assign(p.begin(), p.end());
        last_ = &palette;
        return true;
    }
    if (item.op == "CP" || item.op == "Cp")
        return drawMask(item, bytes, cr, why);
    if (item.op == "CQ" || item.op == "Cq")
        return drawImage(item, bytes, cr, why);
    return fail(why, "not an image record");
}

// A 1-bit mask: the brush paints where a bit differs from `invert`'s.
bool ImageDrawer::drawMask(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr,
                           std::string& why) const {
    const uint32_t w = side(item, "w"), h = side(item, "h");
    if (w == 0 || h == 0)
        return true;
    if (w > kMaxSide || h > kMaxSide)
        return fail(why, "mask of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    const std::span<const uint8_t> mask = partBytes(item, bytes, "mask");
    const size_t rowBytes = (size_t(w) + 7) / 8;
    if (mask.size() < rowBytes * h)
        return fail(why, "mask holds " + std::to_string(mask.size()) + " bytes, " + std::to_string(w) +
                             " x " + std::to_string(h) + " pixels need " + std::to_string(rowBytes * h));
    const uint8_t off = number(item, "invert") != 0 ? 1 : 0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(w));
    std::vector<uint8_t> alpha;
    try {
        alpha.assign(size_t(stride) * h, 0);
    } catch (const std::bad_alloc&) {
        return fail(why, "no memory for the mask");
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (((mask[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) != off)
                alpha[size_t(y) * size_t(stride) + x] = 0xFF;
    return paint(item, cr, CAIRO_FORMAT_A8, alpha.data(), stride, w, h, why);
}

bool ImageDrawer::picture(const Item& item, std::span<const uint8_t> bytes, std::vector<uint32_t>& pixels,
                          bool& masked, std::string& why) const {
    const uint32_t w = side(item, "w"), h = side(item, "h");
    pixels.clear();
    masked = number(item, "mask_present") == kPresent;
    if (number(item, "image_present") != kPresent)
        return fail(why, "no image data");
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || uint64_t(w) * h > kMaxPixels)
        return fail(why, "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels");
    const int kind = int(number(item, "colour_kind"));
    const int method = int(number(item, "pixel_planes"));
    const uint32_t sampleBits = uint32_t(number(item, "bits_per_sample"));
    const std::span<const uint8_t> data = partBytes(item, bytes, "image data");
    const size_t count = size_t(w) * h;
    std::vector<uint8_t> decoded;
    if (kind == kKindJpeg || method == kMethodJpeg) {
        if (kind != kKindJpeg || method != kMethodJpeg)
            return fail(why, "JPEG needs colour kind 5 and method 4, not " + std::to_string(kind) + " and " +
                                 std::to_string(method));
        if (uint64_t(w) * h > kJpegPixelsPerByte * data.size() + 65536)
            return fail(why, "JPEG of " + std::to_string(data.size()) + " bytes for " + std::to_string(w) +
                                 " x " + std::to_string(h) + " pixels");
        int components = 0;
        if (!decodeJpeg(data, w, h, decoded, components, why))
            return false;
        pixels.resize(count);
        // A colour JPEG's components R, G, B hold the stored bytes blue, green, red;
        // a grey JPEG holds light, not ink.
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = decoded.data() + i * size_t(components);
            pixels[i] = components == 1 ? rgb(p[0], p[0], p[0]) : rgb(p[2], p[1], p[0]);
        }
    } else if (kind == kKindGrey || kind == kKindColour) {
        const uint32_t bits = kind == kKindColour ? 24 : 8;
        if (sampleBits != 8)
            return fail(why, "colour kind " + std::to_string(kind) + " with " + std::to_string(sampleBits) +
                                 " bits a sample");
        std::span<const uint8_t> r;
        if (!rows(method, data, w, h, bits, decoded, r, why))
            return false;
        pixels.resize(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = kind == kKindGrey ? ink(r[i]) : rgb(r[3 * i + 2], r[3 * i + 1], r[3 * i]);
    } else if (isPaletteKind(kind)) {
        if (sampleBits != 1 && sampleBits != 2 && sampleBits != 4 && sampleBits != 8)
            return fail(why, "palette image of " + std::to_string(sampleBits) + " bits a pixel");
        Palette own;
        const Palette* palette = &own;
        if (kind == kKindPaletteSent) {
            if (last_ == nullptr)
                return fail(why, "colour kind 15 before any palette");
            palette = last_;
        } else {
            const std::span<const uint8_t> p = partBytes(item, bytes, "palette");
            own.kind = kind;
            own.bytes.assign(p.begin(), p.end());
        }
        std::span<const uint8_t> r;
        if (!rows(method, data, w, h, sampleBits, decoded, r, why))
            return false;
        const std::vector<uint32_t> colours = paletteColours(*palette, sampleBits);
        const size_t stride = (size_t(w) * sampleBits + 7) / 8;
        const unsigned perByte = 8 / sampleBits, top = 8 - sampleBits, keep = (1u << sampleBits) - 1;
        pixels.resize(count);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = r.data() + y * stride;
            for (uint32_t x = 0; x < w; ++x) {
                const unsigned shift = top - (x % perByte) * sampleBits;
                pixels[size_t(y) * w + x] = colours[(row[x / perByte] >> shift) & keep];
            }
        }
    } else {
        return fail(why, "unknown colour kind " + std::to_string(kind));
    }
    if (masked) {
        const std::span<const uint8_t> mask = partBytes(item, bytes, "mask");
        const size_t rowBytes = (size_t(w) + 7) / 8;
        if (mask.size() < rowBytes * h) {
            pixels.clear();
            return fail(why, "mask holds " + std::to_string(mask.size()) + " bytes, " + std::to_string(w) +
                                 " x " + std::to_string(h) + " pixels need " + std::to_string(rowBytes * h));
        }
        // A bit equal to mask_zero's (0, or 1 for any other value) leaves the page as it is.
        const unsigned off = number(item, "mask_zero") != 0 ? 1 : 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t& p = pixels[size_t(y) * w + x];
                p = ((mask[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) != off ? p | 0xFF000000u : 0;
            }
    }
    return true;
}

bool ImageDrawer::drawImage(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr,
                            std::string& why) const {
    // A record without an image puts nothing on the page.
    if (number(item, "image_present") != kPresent)
        return true;
    std::vector<uint32_t> pixels;
    bool masked = false;
    try {
        if (!picture(item, bytes, pixels, masked, why))
            return false;
    } catch (const std::bad_alloc&) {
        return fail(why, "no memory for the image");
    }
    const uint32_t w = side(item, "w"), h = side(item, "h");
    return paint(item, cr, masked ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                 reinterpret_cast<const uint8_t*>(pixels.data()), int(w * 4), w, h, why);
}

} // namespace kavkelpo
