// Raster operations of DrvBitBlt without a source (boxes, nothing), the argument and
// device checks of the three bit-block entries.
#include "image_fixture.h"

namespace {

using imagetest::ImageTest;

// The two halves of each code are equal, so a case means the same inside and outside a mask.
// 0x0000 and 0xFFFF ignore source and target alike, giving one black and one white box; 0xAAAA
// keeps the target, so no record may come out.
TEST_F(ImageTest, BlackAndWhiteBoxesAndTheUnchangedTarget) {
    struct Case {
        ROP4 rop;
        // The expected record names in stream order, each followed by a blank as names() joins
        // them. An empty string means the call succeeds and draws nothing.
        std::string names;
        std::string colour; // blue of AM
    };
    const Case cases[] = {
        {0x0000, "AM AJ AL AK CG ", "0"},
        {0xFFFF, "AM AJ AL AK CG ", "255"},
        {0xAAAA, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        record();
        ASSERT_TRUE(blt(nullptr, nullptr, RECTL{10, 20, 110, 70}, c.rop));
        const auto rs = records();
        EXPECT_EQ(names(rs), c.names);
        // With nothing drawn there is no rs[0] to look at, so the field checks below must be
        // skipped.
        if (c.names.empty())
            continue;
        EXPECT_EQ(rs[0].fields.at("use"), "1");
        EXPECT_EQ(rs[0].fields.at("target"), "2");
        EXPECT_EQ(rs[0].fields.at("blue"), c.colour);
        EXPECT_EQ(rs[0].fields.at("red"), c.colour);
        EXPECT_EQ(rs[1].fields.at("fill_rule"), "1");
        EXPECT_EQ(rs[2].fields.at("code_kind"), "1");
        EXPECT_EQ(rs[2].fields.at("code"), "13");
        EXPECT_EQ(rs[3].fields.at("draw_mode"), "2");
        EXPECT_EQ(rs[4].fields.at("left"), "10");
        EXPECT_EQ(rs[4].fields.at("bottom"), "70");
    }
}

// 0xF0F0 takes its result from the brush alone. The call therefore works with no source surface
// and must come out as a filled box, without either image record.
TEST_F(ImageTest, APatternOperationDrawsABoxAndNoImage) {
    BRUSHOBJ brush{0x123456, nullptr, 0};
    ASSERT_TRUE(blt(nullptr, nullptr, RECTL{0, 0, 50, 50}, 0xF0F0, &brush));
    const auto rs = records();
    EXPECT_NE(find(rs, "CG"), nullptr) << names(rs);
    EXPECT_EQ(find(rs, "CQ"), nullptr);
    EXPECT_EQ(find(rs, "CP"), nullptr);
}

TEST_F(ImageTest, BoxesStickingOutOfARectangularClipAreCutToIt) {
    CLIPOBJ clip{};
    // DC_RECT says that rclBounds is the whole clip, so a box can be cut by plain intersection:
    // {0, 30, 100, 200} with {20, 20, 60, 60} leaves {20, 30, 60, 60}.
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{20, 20, 60, 60};
    BRUSHOBJ brush{0x123456, nullptr, 0};
    for (ROP4 rop : {ROP4(0x0000), ROP4(0xFFFF), ROP4(0xF0F0)}) {
        SCOPED_TRACE(rop);
        record();
        ASSERT_TRUE(blt(nullptr, nullptr, RECTL{0, 30, 100, 200}, rop, &brush, &clip));
        const auto rs = records();
        const auto* box = find(rs, "CG");
        ASSERT_NE(box, nullptr) << names(rs);
        EXPECT_EQ(box->fields.at("left"), "20");
        EXPECT_EQ(box->fields.at("top"), "30");
        EXPECT_EQ(box->fields.at("right"), "60");
        EXPECT_EQ(box->fields.at("bottom"), "60");
        EXPECT_EQ(find(rs, "AB"), nullptr);
    }
    // Wholly outside the clip: nothing is drawn.
    record();
    // The box starts at 100, past the clip's right and bottom edge at 60. The intersection is
    // empty, which is a success and no error.
    ASSERT_TRUE(blt(nullptr, nullptr, RECTL{100, 100, 120, 120}, 0x0000, &brush, &clip));
    EXPECT_EQ(find(records(), "CG"), nullptr);
}

TEST_F(ImageTest, EntriesRefuseMissingArgumentsAndForeignTargets) {
    imagetest::Bitmap bm(BMF_24BPP, 4, 4, true, [](LONG, LONG) { return 0x808080u; });
    RECTL rect{0, 0, 4, 4};
    POINTL at{0, 0};
    // A refusal needs both signs, the FALSE result and the error code.
    auto refused = [](BOOL r) { return r == FALSE && GetLastError() == ERROR_INVALID_PARAMETER; };
    SetLastError(0);
    EXPECT_TRUE(refused(DDI_DrvCopyBits(nullptr, bm.so(), nullptr, nullptr, &rect, &at)));
    EXPECT_TRUE(refused(DDI_DrvCopyBits(device_, nullptr, nullptr, nullptr, &rect, &at)));
    EXPECT_TRUE(refused(DDI_DrvCopyBits(device_, bm.so(), nullptr, nullptr, nullptr, &at)));
    // A bitmap of the device's own PDEV is not the device surface.
    SURFOBJ bitmapTarget = *bm.so();
    // With the device's own dhpdev in it, this surface can be told from the device by its other
    // members alone.
    bitmapTarget.dhpdev = device_->dhpdev;
    EXPECT_TRUE(refused(DDI_DrvCopyBits(&bitmapTarget, bm.so(), nullptr, nullptr, &rect, &at)));
    EXPECT_TRUE(refused(DDI_DrvStretchBlt(device_, bm.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &rect, nullptr, nullptr, 0)));
    EXPECT_TRUE(refused(DDI_DrvBitBlt(device_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 0)));
    // The opposite case: a copy of the device surface in all but its dhpdev.
    SURFOBJ stranger = *device_;
    stranger.dhpdev = nullptr;
    EXPECT_TRUE(refused(DDI_DrvBitBlt(&stranger, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                                      nullptr, nullptr, 0)));
    EXPECT_TRUE(written().empty());
}

TEST_F(ImageTest, ADeviceSourceIsWhitePaperAndAFailedOutputDrawsNothing) {
    RECTL rect{0, 0, 8, 8};
    POINTL at{0, 0};
    // Copying the device onto itself reports success although no byte is written.
    EXPECT_TRUE(DDI_DrvCopyBits(device_, device_, nullptr, nullptr, &rect, &at));
    EXPECT_TRUE(written().empty());

    imagetest::Bitmap bm(BMF_24BPP, 4, 4, true, [](LONG, LONG) { return 0u; });
    // While this flag is set both entries must return FALSE and write nothing; it is cleared again
    // before the output is looked at.
    pdev_->deviceFlags |= PDEV_OUTPUT_FAILED;
    EXPECT_FALSE(copy(bm.so(), nullptr, RECTL{0, 0, 4, 4}));
    EXPECT_FALSE(blt(nullptr, nullptr, rect, 0));
    pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
    EXPECT_TRUE(written().empty());
}

} // namespace
