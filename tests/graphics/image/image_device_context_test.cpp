// Images an application draws through a device context of the sample printer: the
// engine hands the bitmap's rows to the library as they lie in memory.
#include <cstring>

#include "image_fixture.h"

namespace {

using imagetest::hexField;
using imagetest::ImageTest;

// A header with room for the three bit-field masks that may follow it.
struct Dib {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

TEST_F(ImageTest, ApplicationBitmapsOfSixteenBitsAndBottomUpRowsReachTheImageRecord) {
    // Two rows of two 5-5-5 pixels, top-down: red, blue 16 of 31 / white, black.
    Dib dib16{{sizeof(BITMAPINFOHEADER), 2, -2, 1, 16, BI_RGB, 0, 0, 0, 0, 0}, {}};
    const WORD pixels16[4] = {WORD(31 << 10 | 16), 0x7FFF, 0, WORD(31 << 5)};
    ASSERT_EQ(StretchDIBits(dc_, 30, 40, 2, 2, 0, 0, 2, 2, pixels16, reinterpret_cast<BITMAPINFO*>(&dib16),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    // A bottom-up 24-bit bitmap: its first row in memory is the bottom one.
    Dib dib24{{sizeof(BITMAPINFOHEADER), 1, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    const BYTE pixels24[8] = {0x01, 0x02, 0x03, 0, 0x0A, 0x0B, 0x0C, 0};
    ASSERT_EQ(StretchDIBits(dc_, 0, 0, 1, 2, 0, 0, 1, 2, pixels24, reinterpret_cast<BITMAPINFO*>(&dib24),
                            DIB_RGB_COLORS, SRCCOPY),
              2);
    const auto rs = records();
    std::vector<std::string> images;
    for (const auto& d : rs)
        if (d.op == "CQ")
            images.push_back(d.fields.at("image"));
    ASSERT_EQ(images.size(), 2u) << names(rs);
    // Blue 16 of 31 widens to 132; green 31 of 31 to 255.
    EXPECT_EQ(images[0], hexField({132, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 0}));
    EXPECT_EQ(images[1], hexField({0x0A, 0x0B, 0x0C, 0x01, 0x02, 0x03}));
}

TEST_F(ImageTest, AMirroredStretchKeepsItsDirectionInTheImageMatrix) {
    Dib dib{{sizeof(BITMAPINFOHEADER), 2, -1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    const BYTE pixels[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    ASSERT_EQ(StretchDIBits(dc_, 10, 0, -4, 2, 0, 0, 2, 1, pixels, reinterpret_cast<BITMAPINFO*>(&dib),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    const auto rs = records();
    const auto* image = find(rs, "Cq");
    ASSERT_NE(image, nullptr) << names(rs);
    // The first corner is the right edge; the image runs leftwards from it.
    EXPECT_EQ(image->fields.at("x"), "10");
    EXPECT_EQ(image->fields.at("m11"), "-0.5");
    EXPECT_EQ(image->fields.at("m22"), "0.5");
    EXPECT_EQ(image->fields.at("image"), hexField({1, 2, 3, 4, 5, 6}));
}

} // namespace
