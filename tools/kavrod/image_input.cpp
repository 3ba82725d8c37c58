// PNG files through libpng's simplified reader, JPEG files through the IJG 6b
// interface of libjpeg, both into one 24-bit picture.
#include "image_input.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "../read_file.h"
#include "kavrod.h"

namespace kavrod {

namespace {

constexpr tools::InputKind kImageFile{size_t(256) << 20, "an image file"};
// The most pixels a picture may have, and the most per side (the image records of the
// command stream count pixels and rows in 16 bits).
constexpr uint64_t kMaxPixels = uint64_t(1) << 25;
constexpr uint64_t kMaxSide = 65535;

std::string l_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool l_endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The size of a picture, checked before its rows are made.
bool l_size(ImageInput& image, uint64_t w, uint64_t h, std::string& error) {
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        error = "is " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels, where kavrod print takes at most " + std::to_string(kMaxSide) + " a side and " +
                std::to_string(kMaxPixels) + " in all";
        return false;
    }
    image.width = LONG(w);
    image.height = LONG(h);
    image.rows.assign(image.stride() * size_t(h), 0);
    return true;
}

bool l_readPng(const std::string& bytes, ImageInput& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = std::string("is no PNG image it can read (") + png.message + ")";
        return false;
    }
    if (!l_size(image, png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_BGR;
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.rows.data(), png_int_32(image.stride()), nullptr)) {
        error = std::string("is a damaged PNG image (") + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

// libjpeg's errors end the decoding by a jump back to l_decodeJpeg, never by a return.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void l_jpegExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->back, 1);
}

void l_jpegQuiet(j_common_ptr, int) {}

// The decoding itself, with no object of its own that a jump would leave behind; the
// decompressor is destroyed on every way out. 0, or 1 with libjpeg's words in message,
// or 2 for a colour space without a conversion to RGB.
int l_decodeJpeg(const std::string& bytes, ImageInput& image, JpegErrors& errors, std::string& error) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = l_jpegExit;
    errors.manager.emit_message = l_jpegQuiet;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&info);
    if (!l_size(image, info.output_width, info.output_height, error)) {
        jpeg_destroy_decompress(&info);
        return 3;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rows.data() + image.stride() * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

bool l_readJpeg(const std::string& bytes, ImageInput& image, std::string& error) {
    JpegErrors errors{};
    switch (l_decodeJpeg(bytes, image, errors, error)) {
        case 0:
            return true;
        case 1:
            error = std::string("is no JPEG image it can read (") + errors.message + ")";
            return false;
        case 2:
            error = "is a CMYK JPEG image, which kavrod print cannot turn into RGB";
            return false;
        default:
            return false;
    }
}

} // namespace

bool is_image_input(const std::string& path) {
    const std::string name = l_lower(path);
    return l_endsWith(name, ".png") || l_endsWith(name, ".jpg") || l_endsWith(name, ".jpeg");
}

bool read_image_input(const std::string& path, ImageInput& image, std::string& error) {
    image = ImageInput{};
    image.where = "'" + path + "'";
    std::string bytes;
    if (!tools::read_file(path, kImageFile, bytes, error)) {
        error = "cannot read the image " + image.where + ": " + error;
        return false;
    }
    const bool png = l_endsWith(l_lower(path), ".png");
    if (png ? l_readPng(bytes, image, error) : l_readJpeg(bytes, image, error))
        return true;
    error = "cannot print " + image.where + ": it " + error;
    return false;
}

bool draw_image_page(HDC dc, const ImageInput& image, std::string& error) {
    const int64_t areaW = GetDeviceCaps(dc, HORZRES), areaH = GetDeviceCaps(dc, VERTRES);
    if (areaW <= 0 || areaH <= 0) {
        error = image.where + ": the printer reports no imageable area";
        return false;
    }
    // The larger of the two fits decides: the whole width, or the whole height.
    int64_t w = areaW, h = areaH;
    if (int64_t(image.width) * areaH <= int64_t(image.height) * areaW)
        w = std::max<int64_t>(1, int64_t(image.width) * areaH / image.height);
    else
        h = std::max<int64_t>(1, int64_t(image.height) * areaW / image.width);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int rows =
        StretchDIBits(dc, int((areaW - w) / 2), int((areaH - h) / 2), int(w), int(h), 0, 0, image.width,
                      image.height, image.rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (rows != image.height) {
        error = image.where + " cannot be drawn: " + error_words(GetLastError());
        return false;
    }
    return true;
}

} // namespace kavrod
