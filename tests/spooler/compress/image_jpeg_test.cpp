// Baseline JPEG of gray, colour and gray-palette images, decoded by libjpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <jpeglib.h>

#include "compress/image_record.h"
#include "compress/image_stage_fixture.h"

using namespace imagetest;

namespace {

struct Decoded {
    DWORD width, height;
    int components;
    std::vector<BYTE> samples;
};

struct DecodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

std::optional<Decoded> decodeJpeg(const std::vector<BYTE>& data) {
    jpeg_decompress_struct cinfo{};
    DecodeError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
    };
    error.pub.output_message = [](j_common_ptr) {};
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The samples as they were compressed: no colour conversion on the way out.
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_YCbCr ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    Decoded d{cinfo.output_width, cinfo.output_height, cinfo.output_components, {}};
    d.samples.resize(size_t(d.width) * d.height * size_t(d.components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.samples.data() + size_t(cinfo.output_scanline) * d.width * size_t(d.components);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

double psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The frame markers of a JPEG: baseline is SOF0 (FF C0) and no other SOFn.
bool isBaseline(const std::vector<BYTE>& jpeg) {
    bool sof0 = false;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF)
            continue;
        const BYTE m = jpeg[i + 1];
        if (m == 0xDA)
            break; // the scan's entropy-coded data follow
        if (m == 0xC0)
            sof0 = true;
        else if (m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return false;
    }
    return sof0;
}

// A picture of soft gradients (64 x 48 at most): JPEG keeps it close.
std::vector<BYTE> gradient(DWORD width, DWORD height, int components) {
    std::vector<BYTE> v;
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                v.push_back(BYTE(40 + x + y * DWORD(c + 1)));
    return v;
}

constexpr double kMinPsnr = 30.0;

// The JPEG of libjpeg with its own memory manager, at the image stage's options.
std::vector<BYTE> libjpegOwn(const std::vector<BYTE>& samples, DWORD width, DWORD height, int components) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<BYTE> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

class ImageJpeg : public ImageStageTest {
protected:
    void SetUp() override {
        ImageStageTest::SetUp();
        setRop(true);
    }
    static ImageFields jpegImage(BYTE kind, std::vector<BYTE> pixels, std::vector<BYTE> palette = {},
                                 WORD width = 64, WORD height = 48) {
        ImageFields s;
        s.width = width;
        s.height = height;
        s.kind = kind;
        s.requested = IMAGECOMP_METHOD_JPEG;
        s.pixels = std::move(pixels);
        s.palette = std::move(palette);
        return s;
    }
    // The JPEG the cache got: baseline, of the image's size, close to expected.
    void expectJpegCloseTo(const std::vector<BYTE>& expected, int components) {
        ASSERT_TRUE(cacheGotOne());
        const auto r = last();
        EXPECT_EQ(u8(r, 39), IMAGECOMP_METHOD_JPEG);
        EXPECT_EQ(u8(r, 27), IMAGECOMP_KIND_JPEG);
        const std::vector<BYTE> jpeg = pixelsOf(r);
        EXPECT_LT(jpeg.size(), expected.size());
        EXPECT_TRUE(isBaseline(jpeg));
        const auto d = decodeJpeg(jpeg);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->width, 64u);
        EXPECT_EQ(d->height, 48u);
        EXPECT_EQ(d->components, components);
        EXPECT_GE(psnr(d->samples, expected), kMinPsnr);
    }
};

TEST_F(ImageJpeg, ColourImageIsBaselineAndDecodesClose) {
    // The three stored bytes of a pixel are the three samples, in their order.
    const ImageFields s = jpegImage(IMAGECOMP_KIND_COLOR, gradient(64, 48, 3));
    ASSERT_EQ(run(s), 1);
    expectJpegCloseTo(s.pixels, 3);
}

TEST_F(ImageJpeg, GrayImageIsCodedAsLuminance) {
    const ImageFields s = jpegImage(IMAGECOMP_KIND_GRAY, gradient(64, 48, 1));
    ASSERT_EQ(run(s), 1);
    std::vector<BYTE> luminance;
    for (BYTE v : s.pixels)
        luminance.push_back(BYTE(255 - v));
    expectJpegCloseTo(luminance, 1);
}

TEST_F(ImageJpeg, GrayPaletteImageIsMappedThenCoded) {
    std::vector<BYTE> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = BYTE(255 - i / 2);
    const ImageFields s = jpegImage(IMAGECOMP_KIND_INDEX_GRAY, gradient(64, 48, 1), palette);
    ASSERT_EQ(run(s), 1);
    std::vector<BYTE> luminance;
    for (BYTE index : s.pixels)
        luminance.push_back(BYTE(255 - palette[index]));
    expectJpegCloseTo(luminance, 1);
}

TEST_F(ImageJpeg, NotSmallerRestoresTheGrayPixelsAndKeepsThePaletteMapped) {
    std::vector<BYTE> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = BYTE(i ^ 0x5A);
    struct Case {
        const char* name;
        ImageFields image;
        std::vector<BYTE> expected;
    };
    // One line of noise: its blocks cost more than the raw bytes.
    const std::vector<BYTE> pixels = noise(1024);
    std::vector<BYTE> mapped;
    for (BYTE index : pixels)
        mapped.push_back(palette[index]);
    for (const Case& c :
         {Case{"gray", jpegImage(IMAGECOMP_KIND_GRAY, pixels, {}, 1024, 1), pixels},
          Case{"gray palette", jpegImage(IMAGECOMP_KIND_INDEX_GRAY, pixels, palette, 1024, 1), mapped}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.image), 1);
        const auto r = last();
        EXPECT_EQ(u8(r, 39), kNoMethodUsed);
        EXPECT_EQ(u8(r, 27), IMAGECOMP_KIND_GRAY);
        EXPECT_EQ(pixelsOf(r), c.expected);
    }
}

TEST_F(ImageJpeg, ImagesOfAJobShareOneWorkAreaAndGiveLibjpegsOwnBytes) {
    // Colour, then gray, then a larger colour image (the area grows), then a smaller one
    // (it takes the grown area as it is); the last has no job area at all.
    struct Case {
        BYTE kind;
        WORD width, height;
        bool jobArea;
    };
    auto* state = static_cast<imagecomp::Job*>(job_->hImageRotation);
    LPBYTE grown = nullptr;
    int i = 0;
    for (const Case& c :
         {Case{IMAGECOMP_KIND_COLOR, 64, 48, true}, Case{IMAGECOMP_KIND_GRAY, 96, 40, true},
          Case{IMAGECOMP_KIND_COLOR, 240, 200, true}, Case{IMAGECOMP_KIND_COLOR, 80, 30, true},
          Case{IMAGECOMP_KIND_COLOR, 80, 30, false}}) {
        SCOPED_TRACE(i++);
        const int components = c.kind == IMAGECOMP_KIND_COLOR ? 3 : 1;
        const std::vector<BYTE> pixels = smooth(size_t(c.width) * c.height * size_t(components), unsigned(i));
        std::vector<BYTE> samples = pixels;
        if (components == 1)
            for (BYTE& v : samples)
                v = BYTE(255 - v);
        std::vector<BYTE> jpeg;
        if (c.jobArea) {
            ASSERT_EQ(run(jpegImage(c.kind, pixels, {}, c.width, c.height)), 1);
            ASSERT_EQ(u8(last(), 39), IMAGECOMP_METHOD_JPEG);
            jpeg = pixelsOf(last());
        } else {
            LocalImage a(c.width, c.height, c.kind, BYTE(8 * components), pixels, IMAGECOMP_METHOD_JPEG);
            a.desc.pTempFile = &state->tempFile;
            ASSERT_EQ(_ImageComp_CompressByJPEG(&a.desc, a.pixels.data()), IMAGECOMP_DONE);
            jpeg.assign(a.pixels.begin(), a.pixels.begin() + long(a.dataLength()));
        }
        EXPECT_EQ(jpeg, libjpegOwn(samples, c.width, c.height, components));
        if (c.width == 240)
            grown = state->work.buffer;
    }
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(state->work.buffer, grown);
    EXPECT_GE(state->work.size, DWORD(240 * 200 * 3));
}

// A page's image: its coefficient blocks (over 16 MiB) are mapped by another thread
// while the first pass fills them, and the JPEG is still libjpeg's own, in a fresh work
// area and again in the kept one.
TEST_F(ImageJpeg, APageSizedImageGivesLibjpegsOwnBytes) {
    constexpr WORD kWidth = 2800, kHeight = 2100;
    for (unsigned seed : {3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<BYTE> pixels = smooth(size_t(kWidth) * kHeight * 3, seed);
        ASSERT_EQ(run(jpegImage(IMAGECOMP_KIND_COLOR, pixels, {}, kWidth, kHeight)), 1);
        ASSERT_EQ(u8(last(), 39), IMAGECOMP_METHOD_JPEG);
        EXPECT_EQ(pixelsOf(last()), libjpegOwn(pixels, kWidth, kHeight, 3));
    }
}

// Coefficients kept between the passes come back as they were: images whose blocks are
// dense with them (a texture over the ramp, up to every coefficient of a block), of sizes
// that leave partial blocks and MCUs, one after another in the job's work area, each the
// JPEG libjpeg makes itself.
TEST_F(ImageJpeg, TexturedImagesOfAnySizeGiveLibjpegsOwnBytes) {
    struct Case {
        BYTE kind;
        WORD width, height;
        int texture; // the largest value the texture adds
    };
    int i = 0;
    for (const Case& c : {Case{IMAGECOMP_KIND_COLOR, 333, 201, 96}, Case{IMAGECOMP_KIND_GRAY, 129, 67, 96},
                          Case{IMAGECOMP_KIND_COLOR, 17, 9, 255}, Case{IMAGECOMP_KIND_COLOR, 640, 31, 40},
                          Case{IMAGECOMP_KIND_GRAY, 8, 1000, 160}}) {
        SCOPED_TRACE(i++);
        const int components = c.kind == IMAGECOMP_KIND_COLOR ? 3 : 1;
        const size_t count = size_t(c.width) * c.height * size_t(components);
        std::vector<BYTE> pixels = smooth(count, unsigned(i));
        const std::vector<BYTE> texture = noise(count, unsigned(i));
        for (size_t k = 0; k < count; ++k)
            pixels[k] = BYTE(std::min(255, pixels[k] + texture[k] % (c.texture + 1)));
        std::vector<BYTE> samples = pixels;
        if (components == 1)
            for (BYTE& v : samples)
                v = BYTE(255 - v);
        const std::vector<BYTE> expected = libjpegOwn(samples, c.width, c.height, components);
        ASSERT_EQ(run(jpegImage(c.kind, pixels, {}, c.width, c.height)), 1);
        if (expected.size() >= count) {
            // Larger than the raw pixels: sent raw, as they were.
            EXPECT_EQ(u8(last(), 39), kNoMethodUsed);
            continue;
        }
        ASSERT_EQ(u8(last(), 39), IMAGECOMP_METHOD_JPEG);
        EXPECT_EQ(pixelsOf(last()), expected);
    }
}

TEST_F(ImageJpeg, TemporaryFileWriteFailureLeavesTheImageRawAndTheJobGoing) {
    const ImageFields s = jpegImage(IMAGECOMP_KIND_GRAY, gradient(64, 48, 1));
    failTempFileWrites(true);
    ASSERT_EQ(run(s), 1);
    const auto r = last();
    EXPECT_EQ(u8(r, 39), kNoMethodUsed);
    EXPECT_EQ(u8(r, 27), IMAGECOMP_KIND_GRAY);
    EXPECT_EQ(pixelsOf(r), s.pixels);
    failTempFileWrites(false);
    ASSERT_EQ(run(s), 1);
    EXPECT_EQ(u8(last(), 39), IMAGECOMP_METHOD_JPEG);
}

TEST_F(ImageJpeg, ReadBackFailureFailsTheObject) {
    failTempFileReads(true);
    EXPECT_EQ(run(jpegImage(IMAGECOMP_KIND_COLOR, gradient(64, 48, 3))), 0);
    EXPECT_TRUE(spooltest::seenRecords().empty());
}

TEST_F(ImageJpeg, WithoutSourceCopyZoduIsUsedInstead) {
    setRop(false);
    FakeZodu fake;
    useFakeZodu(&fake);
    ASSERT_EQ(run(jpegImage(IMAGECOMP_KIND_COLOR, gradient(64, 48, 3))), 1);
    EXPECT_EQ(u8(last(), 39), IMAGECOMP_METHOD_ZODU);
    EXPECT_EQ(fake.inits, 1);
}

} // namespace
