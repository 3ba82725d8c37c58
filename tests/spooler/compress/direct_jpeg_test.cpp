// An application's JPEG of the direct image escape decoded into pixels before the colour
// stage: colour as blue, green, red, grey as indexes into a grey palette; anything that
// does not decode to the record's size is left as it came.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "compress/image_stage_fixture.h"

using namespace imagetest;

namespace {

// A w x h JPEG of one colour (red, green, blue), or of one grey when components is 1, at
// full quality without subsampled colour.
std::vector<BYTE> flatJpeg(JDIMENSION w, JDIMENSION h, int components, BYTE r, BYTE g, BYTE b) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<BYTE> row;
    for (JDIMENSION x = 0; x < w; ++x)
        if (components == 3)
            row.insert(row.end(), {r, g, b});
        else
            row.push_back(r);
    while (info.next_scanline < h) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<BYTE> bytes(out, out + size);
    std::free(out);
    return bytes;
}

class DirectJpeg : public ImageStageTest {
protected:
    // A Cq record of kind 5 holding the bytes, as the escape's image reaches the parser.
    LPBYTE record(WORD w, WORD h, const std::vector<BYTE>& bytes) {
        ImageFields s;
        s.floatForm = true;
        s.width = w;
        s.height = h;
        s.kind = IMAGECOMP_KIND_JPEG;
        s.requested = IMAGECOMP_METHOD_JPEG;
        s.pixels = bytes;
        return makeImageRecord(job_, s);
    }
    static DWORD length(LPBYTE p) { return getAt<uint32_t>(p, 56); }
};

TEST_F(DirectJpeg, ColourBecomesBlueGreenRedAndGreyAGreyPalette) {
    LPBYTE colour = record(16, 8, flatJpeg(16, 8, 3, 200, 30, 10));
    ASSERT_TRUE(DirectJpeg_Decode(job_, colour));
    EXPECT_EQ(colour[43], IMAGECOMP_KIND_COLOR);
    EXPECT_EQ(colour[54], 8) << "bits a sample";
    ASSERT_EQ(length(colour), 16u * 8u * 3u);
    const LPBYTE px = TVKObjPart(colour, TVKOBJ_IMAGE_DATA);
    for (DWORD i = 0; i < 16u * 8u; ++i) {
        ASSERT_NEAR(px[3 * i], 10, 3) << i;
        ASSERT_NEAR(px[3 * i + 1], 30, 3) << i;
        ASSERT_NEAR(px[3 * i + 2], 200, 3) << i;
    }
    TVKFreeObj(job_, colour);

    LPBYTE grey = record(16, 8, flatJpeg(16, 8, 1, 90, 0, 0));
    ASSERT_TRUE(DirectJpeg_Decode(job_, grey));
    EXPECT_EQ(grey[43], IMAGECOMP_KIND_INDEX_COLOR);
    EXPECT_EQ(grey[44], 8) << "palette component";
    EXPECT_EQ(grey[54], 8) << "bits a sample";
    EXPECT_EQ(getAt<uint16_t>(grey, 45), 256);
    EXPECT_EQ(getAt<uint16_t>(grey, 47), 768);
    ASSERT_EQ(length(grey), 16u * 8u);
    EXPECT_NEAR(TVKObjPart(grey, TVKOBJ_IMAGE_DATA)[0], 90, 1);
    const LPBYTE palette = TVKObjPart(grey, TVKOBJ_IMAGE_PALETTE);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(std::vector<BYTE>(palette + 3 * 90, palette + 3 * 91), (std::vector<BYTE>{90, 90, 90}));
    TVKFreeObj(job_, grey);
}

TEST_F(DirectJpeg, DataThatDoNotDecodeToTheRecordsSizeStayAsTheyCame) {
    const std::vector<BYTE> good = flatJpeg(16, 8, 3, 1, 2, 3);
    struct Case {
        const char* what;
        WORD w, h;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"another width", 15, 8, good},
        {"another height", 16, 9, good},
        {"no JPEG", 16, 8, std::vector<BYTE>(300, 0x5A)},
        {"cut short", 16, 8, std::vector<BYTE>(good.begin(), good.begin() + long(good.size() / 2))},
        {"the start marker only", 16, 8, {0xFF, 0xD8, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LPBYTE p = record(c.w, c.h, c.bytes);
        EXPECT_FALSE(DirectJpeg_Decode(job_, p));
        EXPECT_EQ(p[43], IMAGECOMP_KIND_JPEG);
        EXPECT_EQ(length(p), c.bytes.size());
        const LPBYTE data = TVKObjPart(p, TVKOBJ_IMAGE_DATA);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), data));
        TVKFreeObj(job_, p);
    }
    // Images of other kinds, and JPEG data the image stage made, are not touched.
    ImageFields s;
    s.width = 16;
    s.height = 8;
    s.kind = IMAGECOMP_KIND_COLOR;
    s.pixels = good;
    LPBYTE other = makeImageRecord(job_, s);
    EXPECT_FALSE(DirectJpeg_Decode(job_, other));
    TVKFreeObj(job_, other);
    LPBYTE made = record(16, 8, good);
    made[55] = IMAGECOMP_METHOD_JPEG;
    EXPECT_FALSE(DirectJpeg_Decode(job_, made));
    TVKFreeObj(job_, made);
}

} // namespace
