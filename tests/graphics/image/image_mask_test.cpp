// Masks under 0xB8 and 0xE2: a black-and-white source painted with a solid brush goes
// as a one-bit mask (CP), anything else as an image; the mask of DrvStretchBlt is read
// only where it has pixels.
#include "image_fixture.h"

namespace {

using imagetest::Bitmap;
using imagetest::hexField;
using imagetest::ImageTest;
using imagetest::Xlate;

// White where (x + y) % 3 == 0, else black; a 10-pixel row is two bytes.
ULONG checker(LONG x, LONG y) {
    return (x + y) % 3 == 0 ? 0xFFFFFFu : 0u;
}

std::vector<BYTE> checkerRows(LONG x0, LONG w, LONG h) {
    std::vector<BYTE> rows;
    for (LONG y = 0; y < h; ++y) {
        std::vector<BYTE> row((w + 7) / 8, 0);
        for (LONG x = 0; x < w; ++x)
            if (checker(x0 + x, y) != 0)
                row[x / 8] |= BYTE(0x80 >> (x % 8));
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

TEST_F(ImageTest, BlackAndWhiteSourcesUnderTheMaskOperationsGoAsMasks) {
    BRUSHOBJ solid{0x00336699, nullptr, 0};
    struct Case {
        ULONG format;
        ROP4 rop;
        std::vector<ULONG> palette; // one-bit sources
        std::string invert;
    };
    const Case cases[] = {
        {BMF_24BPP, 0xB8B8, {}, "1"},
        {BMF_24BPP, 0xE2E2, {}, "0"},
        {BMF_32BPP, 0xB8B8, {}, "1"},
        {BMF_8BPP, 0xB8B8, {0x000000, 0xFFFFFF}, "1"},
        // One-bit sources go as their own bits; a white entry 0 turns the flag.
        {BMF_1BPP, 0xB8B8, {0x000000, 0xFFFFFF}, "1"},
        {BMF_1BPP, 0xB8B8, {0xFFFFFF, 0x000000}, "0"},
        {BMF_1BPP, 0xE2E2, {0xFFFFFF, 0x000000}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " rop " + std::to_string(c.rop));
        const bool indexed = !c.palette.empty();
        Bitmap bm(c.format, 13, 2, false, [&](LONG x, LONG y) {
            const bool white = checker(x, y) != 0;
            if (!indexed)
                return white ? 0xFFFFFFu : 0u;
            return c.palette[0] == 0xFFFFFF ? (white ? 0u : 1u) : (white ? 1u : 0u);
        });
        Xlate xlate = indexed ? Xlate::indexed(c.palette) : Xlate::identity();
        record();
        ASSERT_TRUE(blt(bm.so(), xlate.get(), RECTL{40, 50, 50, 52}, c.rop, &solid, nullptr, POINTL{3, 0}));
        const auto rs = records();
        EXPECT_EQ(names(rs), "AL AM CP ");
        ASSERT_EQ(rs.size(), 3u);
        EXPECT_EQ(rs[0].fields.at("code_kind"), "1");
        EXPECT_EQ(rs[0].fields.at("code"), "13");
        EXPECT_EQ(rs[1].fields.at("target"), "2");
        EXPECT_EQ(rs[1].fields.at("blue"), "153");
        EXPECT_EQ(rs[1].fields.at("red"), "51");
        const auto& f = rs[2].fields;
        EXPECT_EQ(f.at("w"), "10");
        EXPECT_EQ(f.at("h"), "2");
        EXPECT_EQ(f.at("x"), "40");
        EXPECT_EQ(f.at("invert"), c.invert);
        const std::vector<BYTE> white = checkerRows(3, 10, 2);
        std::vector<BYTE> own = white;
        if (c.palette.size() == 2 && c.palette[0] == 0xFFFFFF)
            for (size_t i = 0; i < own.size(); ++i)
                own[i] = BYTE(~own[i] & (i % 2 == 0 ? 0xFF : 0xC0));
        EXPECT_EQ(f.at("rows"), hexField(own));
    }
}

TEST_F(ImageTest, AGreyPixelAHatchOrAnotherOperationGiveAnImage) {
    BRUSHOBJ solid{0x00336699, nullptr, 0};
    BRUSHOBJ hatch{KAVPLAT_BRUSH_NOT_SOLID, nullptr, 0};
    Bitmap bw(BMF_24BPP, 8, 2, true, checker);
    Bitmap grey(BMF_24BPP, 8, 2, true,
                [](LONG x, LONG y) { return x == 5 && y == 1 ? 0x808080u : checker(x, y); });
    struct Case {
        SURFOBJ* source;
        BRUSHOBJ* brush;
        ROP4 rop;
        std::string rop3; // AL code
    };
    const Case cases[] = {
        {grey.so(), &solid, 0xB8B8, "184"},
        {bw.so(), &hatch, 0xE2E2, "226"},
        {bw.so(), &solid, 0xCCCC, "204"},
        {bw.so(), nullptr, 0xB8B8, "184"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        record();
        ASSERT_TRUE(blt(c.source, nullptr, RECTL{0, 0, 8, 2}, c.rop, c.brush));
        const auto rs = records();
        EXPECT_EQ(find(rs, "CP"), nullptr) << names(rs);
        ASSERT_NE(find(rs, "CQ"), nullptr) << names(rs);
        const auto* al = find(rs, "AL");
        ASSERT_NE(al, nullptr);
        EXPECT_EQ(al->fields.at("code_kind"), "2");
        EXPECT_EQ(al->fields.at("code"), c.rop3);
    }
}

TEST_F(ImageTest, AStretchMaskSmallerThanTheSourceCutsThePart) {
    Bitmap source(BMF_24BPP, 16, 8, true, [](LONG x, LONG y) { return ULONG(x * 16 + y); });
    // 6 x 3 pixels of mask, read from (2, 1): 4 x 2 of it remain.
    Bitmap mask(BMF_1BPP, 6, 3, false, [](LONG x, LONG) { return ULONG(x % 2); });
    ASSERT_TRUE(
        stretch(source.so(), mask.so(), nullptr, RECTL{0, 0, 16, 8}, RECTL{0, 0, 16, 8}, POINTL{2, 1}));
    const auto rs = records();
    const auto* image = find(rs, "Cq");
    ASSERT_NE(image, nullptr) << names(rs);
    EXPECT_EQ(image->fields.at("w"), "4");
    EXPECT_EQ(image->fields.at("h"), "2");
    EXPECT_EQ(image->fields.at("mask_present"), "2");
    // Pixels 2..5 of the mask rows are 0 1 0 1, moved to the top of the byte.
    EXPECT_EQ(image->fields.at("mask"), hexField({0x50, 0x50}));

    // A mask that is no one-bit bitmap is refused.
    Bitmap colourMask(BMF_8BPP, 16, 8, true, [](LONG, LONG) { return 1u; });
    record();
    SetLastError(0);
    EXPECT_FALSE(stretch(source.so(), colourMask.so(), nullptr, RECTL{0, 0, 16, 8}, RECTL{0, 0, 16, 8}));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
