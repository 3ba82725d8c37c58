// kavrod print's JPEG input decoded into the bitmap rows it hands to the device context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image_input.h"

namespace {

// A JPEG of a picture whose every pixel differs from its neighbours, made by libjpeg.
std::string l_jpegOf(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (unsigned char)(40 + (i * 37 + i / 1013) % 200);
    jpeg_compress_struct c{};
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = rgb.data() + size_t(c.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return jpeg;
}

// The same file decoded by libjpeg alone: blue, green, red, rows of width x 3 bytes.
std::vector<unsigned char> l_decoded(const std::string& jpeg) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * 3;
    std::vector<unsigned char> pixels(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return pixels;
}

// The rows are libjpeg's pixels and zero padding: a small picture, whose rows may take
// memory a freed block of the same size left, and a photo of tens of megabytes, whose
// fresh rows are mapped beside the decoding.
TEST(KavrodImageInput, AJpegsRowsAreItsPixelsAndZeroPadding) {
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{5, 7}, Case{2366, 2400}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string jpeg = l_jpegOf(c.width, c.height);
        const std::vector<unsigned char> expected = l_decoded(jpeg);
        const size_t used = size_t(c.width) * 3, stride = (used + 3) & ~size_t(3);
        ASSERT_NE(used, stride);
        // A block of the rows' size, full of other bytes, given back just before.
        void* other = std::malloc(stride * size_t(c.height));
        ASSERT_NE(other, nullptr);
        std::memset(other, 0xAB, stride * size_t(c.height));
        asm volatile("" : : "r"(other) : "memory");
        std::free(other);
        kavrod::ImageInput image;
        std::string error;
        ASSERT_TRUE(kavrod::decode_image_input(jpeg, false, "'photo.jpg'", image, error)) << error;
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.rows.size(), stride * size_t(c.height));
        size_t wrongPixels = 0, wrongPadding = 0;
        for (size_t y = 0; y < size_t(c.height); ++y) {
            for (size_t x = 0; x < used; ++x)
                wrongPixels += image.rows[stride * y + x] != expected[used * y + x];
            for (size_t x = used; x < stride; ++x)
                wrongPadding += image.rows[stride * y + x] != 0;
        }
        EXPECT_EQ(wrongPixels, 0u);
        EXPECT_EQ(wrongPadding, 0u);
    }
}

} // namespace
