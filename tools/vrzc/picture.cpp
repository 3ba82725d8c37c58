#include "picture.h"

#include <png.h>

#include <cstring>

namespace vrzc {
namespace {

// The id at the end of a file's name: "374.png", "layout-374.png", "printer-7.icon.png";
// 0 when none.
uint32_t id_of(const std::string& file) {
    size_t end = file.size();
    const size_t slash = file.rfind('/');
    // The search starts after the last slash, so dots in directory names do not count. The first
    // dot ends the name, which makes "printer-7.icon.png" yield "printer-7" and then 7.
    const size_t dot = file.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos)
        end = dot;
    size_t begin = end;
    while (begin > 0 && file[begin - 1] >= '0' && file[begin - 1] <= '9')
        --begin;
    // Five digits at most keep std::stoul within its range; a longer number counts as no id, even
    // with leading zeros.
    if (begin == end || end - begin > 5)
        return 0;
    const uint32_t id = uint32_t(std::stoul(file.substr(begin, end - begin)));
    return id <= 0xFFFF ? id : 0;
}

// Writes the 40 bytes of a BITMAPINFOHEADER field by field in little-endian order. An icon passes
// twice its real height, because its mask rows are counted too.
void put_header(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint16_t bits, uint32_t colours,
                uint32_t imageSize) {
    kav_append_u32le(out, 40);
    kav_append_u32le(out, width);
    kav_append_u32le(out, height); // positive: bottom row first
    kav_append_u16le(out, 1);
    kav_append_u16le(out, bits);
    kav_append_u32le(out, 0); // BI_RGB
    kav_append_u32le(out, imageSize);
    kav_append_u32le(out, 3780); // 96 dots per inch
    kav_append_u32le(out, 3780);
    kav_append_u32le(out, colours);
    kav_append_u32le(out, 0);
}

} // namespace

bool picture_bytes(std::string_view png, std::vector<uint8_t>& out, std::string& problem) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        problem = std::string("not a PNG libpng reads: ") + image.message;
        return false;
    }
    const uint32_t width = image.width, height = image.height;
    // The upper limit also keeps the image size within the header's 32-bit field: 32768 x 32768 at
    // 24 bits is 98304 * 32768 = 3221225472 bytes. This exit lies between libpng's begin and
    // finish calls, so it has to free the image itself.
    if (width == 0 || height == 0 || width > 0x8000 || height > 0x8000) {
        png_image_free(&image);
        problem = "a picture is 1 to 32768 pixels wide and high";
        return false;
    }
    const bool indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && image.colormap_entries <= 256;
    out.clear();
    if (indexed) {
        const uint32_t colours = image.colormap_entries;
        const uint16_t bits = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
        // Setting the format after the header was read tells libpng what to deliver: one index
        // byte per pixel and a colour map of blue, green, red.
        image.format = PNG_FORMAT_BGR_COLORMAP;
        std::vector<png_byte> indices(size_t(width) * height);
        std::vector<png_byte> map(size_t(colours) * 3);
        if (!png_image_finish_read(&image, nullptr, indices.data(), 0, map.data())) {
            problem = std::string("the PNG cannot be read: ") + image.message;
            return false;
        }
        // Rounds the row up to whole 32-bit units. A row of 10 pixels at 4 bits has 40 bits, so
        // (40 + 31) / 32 = 2 units or 8 bytes.
        const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
        put_header(out, width, height, bits, colours, uint32_t(stride * height));
        // A colour table entry takes four bytes, the last one reserved, while libpng's map has
        // three per colour.
        for (uint32_t i = 0; i < colours; ++i) {
            out.push_back(map[i * 3]);
            out.push_back(map[i * 3 + 1]);
            out.push_back(map[i * 3 + 2]);
            out.push_back(0);
        }
        // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0
        // and the loop ends without wrapping.
        for (uint32_t y = height; y-- > 0;) {
            std::vector<uint8_t> row(stride, 0);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t bit = x * bits;
                // Pixels fill each byte from its high bits down. At 4 bits, x = 2 gives bit 8 and
                // a shift of 4, the upper half of byte 1; x = 3 gives bit 12 and a shift of 0, the
                // lower half.
                row[bit / 8] = uint8_t(row[bit / 8] | indices[size_t(y) * width + x] << (8 - bits - bit % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return true;
    }
    image.format = PNG_FORMAT_BGR;
    std::vector<png_byte> pixels(size_t(width) * height * 3);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        problem = std::string("the PNG cannot be read: ") + image.message;
        return false;
    }
    const size_t stride = (size_t(width) * 24 + 31) / 32 * 4;
    put_header(out, width, height, 24, 0, uint32_t(stride * height));
    for (uint32_t y = height; y-- > 0;) {
        const png_byte* from = &pixels[size_t(y) * width * 3];
        out.insert(out.end(), from, from + size_t(width) * 3);
        // Pads the row to the stride: 5 pixels are 15 bytes of colour in a stride of 16, so one
        // zero byte follows.
        out.insert(out.end(), stride - size_t(width) * 3, 0);
    }
    return true;
}

bool compile_picture(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag) {
    const uint32_t id = id_of(file);
    if (id == 0) {
        diag.error(Origin{file, 0}, "a picture's file name ends in its id, 1 to 65535 (\"374.png\")");
        return false;
    }
    std::vector<uint8_t> packed;
    std::string problem;
    if (!picture_bytes(bytes, packed, problem)) {
        diag.error(Origin{file, 0}, problem);
        return false;
    }
    return set.add(kTypeBitmap, id, std::move(packed), Origin{file, 0}, diag);
}

bool icon_bytes(std::string_view png, std::vector<uint8_t>& out, uint32_t& width, uint32_t& height,
                std::string& problem) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        problem = std::string("not a PNG libpng reads: ") + image.message;
        return false;
    }
    width = image.width;
    height = image.height;
    // 256 is the largest side the group entry can express, in a single byte where 0 stands for
    // 256.
    if (width == 0 || height == 0 || width > 256 || height > 256) {
        png_image_free(&image);
        problem = "an icon is 1 to 256 pixels wide and high";
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> pixels(size_t(width) * height * 4);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        problem = std::string("the PNG cannot be read: ") + image.message;
        return false;
    }
    // Colour and mask rows are padded separately. A 16 x 16 icon has strides of 48 and 4 bytes, so
    // its image size is 52 * 16 = 832.
    const size_t colourStride = (size_t(width) * 24 + 31) / 32 * 4,
                 maskStride = (size_t(width) + 31) / 32 * 4;
    out.clear();
    put_header(out, width, height * 2, 24, 0, uint32_t((colourStride + maskStride) * height));
    for (uint32_t y = height; y-- > 0;) {
        std::vector<uint8_t> row(colourStride, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const png_byte* p = &pixels[(size_t(y) * width + x) * 4];
            // Icons are drawn by masking the background and then combining the colours by XOR, so
            // a transparent pixel must stay black to leave the background unchanged. The mask loop
            // below has to use the same threshold of 128.
            if (p[3] >= 128)
                std::memcpy(&row[size_t(x) * 3], p, 3);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (uint32_t y = height; y-- > 0;) {
        std::vector<uint8_t> row(maskStride, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        for (uint32_t x = 0; x < width; ++x)
            if (pixels[(size_t(y) * width + x) * 4 + 3] < 128)
                row[x / 8] = uint8_t(row[x / 8] | 0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return true;
}

bool compile_icon(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag) {
    const uint32_t id = id_of(file);
    if (id == 0) {
        diag.error(Origin{file, 0}, "an icon's file name ends in its id, 1 to 65535 (\"7.icon.png\")");
        return false;
    }
    std::vector<uint8_t> image;
    uint32_t width = 0, height = 0;
    std::string problem;
    if (!icon_bytes(bytes, image, width, height, problem)) {
        diag.error(Origin{file, 0}, problem);
        return false;
    }
    // The group: reserved 0, type 1 (icons), one entry naming the image by its id.
    std::vector<uint8_t> group;
    kav_append_u16le(group, 0);
    kav_append_u16le(group, 1);
    kav_append_u16le(group, 1);
    group.push_back(uint8_t(width == 256 ? 0 : width));
    group.push_back(uint8_t(height == 256 ? 0 : height));
    group.push_back(0); // colour count: more than 256
    group.push_back(0);
    kav_append_u16le(group, 1);  // planes
    kav_append_u16le(group, 24); // bits per pixel
    // The size must be read here, before the image is moved into the set below.
    kav_append_u32le(group, uint32_t(image.size()));
    kav_append_u16le(group, uint16_t(id));
    const Origin at{file, 0};
    // The group is added only if the image was, so a refused image leaves no group that points to
    // it.
    return set.add(kTypeIcon, id, std::move(image), at, diag) &&
           set.add(kTypeGroupIcon, id, std::move(group), at, diag);
}

} // namespace vrzc
