// Rotation of flagged images by a quarter turn, with their placement matrix and origin.
#include <gtest/gtest.h>

#include "compress/image_stage_fixture.h"

using namespace imagetest;

namespace {

// Checks the quarter turn of images, first on bare pixel arrays through imgrot_ImageRotation, then
// on whole records sent through the image stage and read back as the cache got them. The bare
// calls cover the pixel depths taken and refused. For the stage, flagged() builds an image that
// qualifies; one test follows its size, pixels, matrix and origin through the turn, and the other
// changes the image until it no longer qualifies and expects it to arrive unturned.
TEST(ImageRotation, MovesWholePixelsOfEachDepth) {
    // Pixel (i, j) of a 3 x 2 image goes to line i at position (2 - 1 - j).
    for (DWORD bytes : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(bytes);
        const DWORD width = 3, height = 2;
        // Each byte gets its own value (at most 24 of them), so a swapped byte within a pixel
        // shows as well as a misplaced pixel.
        std::vector<BYTE> src(width * height * bytes);
        for (size_t k = 0; k < src.size(); ++k)
            src[k] = BYTE(k + 1);
        ImageRotation area{};
        LPBYTE out = nullptr;
        ASSERT_EQ(imgrot_ImageRotation(&area, width, height, width * bytes, 8 * bytes, src.data(), 1, &out),
                  0);
        for (DWORD j = 0; j < height; ++j)
            for (DWORD i = 0; i < width; ++i)
                for (DWORD k = 0; k < bytes; ++k)
                    EXPECT_EQ(out[i * height * bytes + (height - 1 - j) * bytes + k],
                              src[j * width * bytes + i * bytes + k]);
        // The caller owns the area's buffer and releases it only after the last read of out.
        std::free(area.buffer);
    }
}

TEST(ImageRotation, RefusesOtherDepths) {
    BYTE pixels[16] = {};
    ImageRotation area{};
    LPBYTE out = nullptr;
    for (DWORD bits : {1u, 4u, 12u, 48u})
        EXPECT_EQ(imgrot_ImageRotation(&area, 2, 2, 8, bits, pixels, 1, &out), 1) << bits;
    // free accepts null, so this holds whether or not a refused call allocated a buffer.
    std::free(area.buffer);
}

class ImageRotationStage : public ImageStageTest {};

// A 65 x 70 flagged 8-bit image with m11 = 3, m22 = 4 and origin x = 100.
ImageFields flagged(bool floatForm) {
    ImageFields s;
    s.floatForm = floatForm;
    s.width = 65;
    s.height = 70;
    s.rotation = 1;
    // The requested method stays 0, for which the method choice gives no compression, so the cache
    // gets plain pixels that can be compared one by one.
    s.pixels = smooth(65 * 70, 7);
    s.matrix[0] = 3;
    s.matrix[1] = 0;
    s.matrix[2] = 0;
    s.matrix[3] = 4;
    return s;
}

TEST_F(ImageRotationStage, TurnsFlaggedImageWithMatrixAndOriginInBothForms) {
    for (bool floatForm : {false, true}) {
        SCOPED_TRACE(floatForm ? "float form" : "integer form");
        const ImageFields s = flagged(floatForm);
        ASSERT_EQ(run(s), 1);
        ASSERT_TRUE(cacheGotOne());
        const auto r = last();
        const DWORD sh = shiftOf(s);
        EXPECT_EQ(u16(r, 16 + sh), 70u);
        EXPECT_EQ(u16(r, 18 + sh), 65u);
        const std::vector<BYTE> px = pixelsOf(r, sh);
        ASSERT_EQ(px.size(), s.pixels.size());
        // Source pixel (0, 0) lands at index 69, the end of the first turned line; pixel (0, 69)
        // lands at index 0.
        for (DWORD j = 0; j < 70; ++j)
            for (DWORD i = 0; i < 65; ++i)
                ASSERT_EQ(px[i * 70 + (69 - j)], s.pixels[j * 65 + i]) << i << "," << j;
        if (floatForm) {
            // The old m11 = 3 moves to m12, and m22 = 4 moves to m21 with its sign changed. The
            // offsets dx = 5 and dy = 6 that the record started with are cleared.
            const float expected[6] = {0, 3, -4, 0, 0, 0};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(getAt<float>(r.payload.data(), 8 + 4 * DWORD(k)), expected[k]) << k;
            // The turned image's columns come from the page's y: its origin moves down by
            // the old height over m22, x stays.
            EXPECT_EQ(getAt<float>(r.payload.data(), 0), 100.0f);
            EXPECT_EQ(getAt<float>(r.payload.data(), 4), 70.0f / 4.0f);
        } else {
            const int16_t expected[6] = {0, 3, -4, 0, 0, 0};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(getAt<int16_t>(r.payload.data(), 4 + 2 * DWORD(k)), expected[k]) << k;
            EXPECT_EQ(getAt<int16_t>(r.payload.data(), 0), 100);
            // Integer records drop the fraction: 70 / 4 gives 17, where the float form keeps 17.5.
            EXPECT_EQ(getAt<int16_t>(r.payload.data(), 2), 70 / 4);
        }
    }
}

TEST_F(ImageRotationStage, LeavesImagesThatDoNotQualify) {
    struct Case {
        const char* name;
        ImageFields image;
    };
    std::vector<Case> cases;
    ImageFields s = flagged(false);
    // A width of 64 rules the image out however tall it is, while 65 x 70 qualifies. The pixels
    // are complete, so missing data is not the reason.
    s.width = 64;
    s.height = 1000;
    s.pixels = smooth(64 * 1000);
    cases.push_back({"64 x 1000", s});
    s = flagged(false);
    s.kind = IMAGECOMP_KIND_INDEX_GRAY;
    s.bits = 1;
    // Lines of 1-bit pixels are rounded up to whole bytes: 65 pixels take 9 bytes, 630 for the 70
    // lines.
    s.pixels = smooth((65 + 7) / 8 * 70);
    cases.push_back({"1-bit", s});
    s = flagged(true);
    s.rotation = 0;
    cases.push_back({"not flagged", s});
    s = flagged(true);
    // The turn divides the height by m22 to move the origin, so a zero there has to leave the
    // image as it is, in both record forms.
    s.matrix[3] = 0;
    cases.push_back({"m22 = 0 (float)", s});
    s = flagged(false);
    s.matrix[3] = 0;
    cases.push_back({"m22 = 0 (integer)", s});
    s = flagged(false);
    // One byte short of the 4550 that the size calls for; a turn would read past the end of the
    // data.
    s.pixels.resize(65 * 70 - 1);
    cases.push_back({"fewer bytes than 65 x 70", s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.image), 1);
        ASSERT_TRUE(cacheGotOne());
        const auto r = last();
        const DWORD sh = shiftOf(c.image);
        EXPECT_EQ(u16(r, 16 + sh), c.image.width);
        EXPECT_EQ(u16(r, 18 + sh), c.image.height);
        // The job still succeeds and the record is still sent, with the pixels in their old order.
        EXPECT_EQ(pixelsOf(r, sh), c.image.pixels);
    }
}

} // namespace
