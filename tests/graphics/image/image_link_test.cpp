// The image link: bands of one image are bracketed by 0xFAFF ... 0xF9FF; a call of
// another kind closes the bracket.
#include "image_fixture.h"

namespace {

using imagetest::Bitmap;
using imagetest::ImageTest;

// The records without the graphics state around the images.
std::string linkAndImages(const std::vector<streamtest::Decoded>& rs) {
    std::string out;
    for (const auto& d : rs)
        if (d.op == "FAFF" || d.op == "F9FF" || d.op == "CQ" || d.op == "Cq" || d.op == "CG")
            out += d.op + " ";
    return out;
}

TEST_F(ImageTest, BandsOfOneImageAreLinkedUntilAnotherCallComes) {
    Bitmap band(BMF_24BPP, 40, 10, false, [](LONG x, LONG y) { return ULONG(x * y); });
    for (LONG y = 0; y < 30; y += 10)
        ASSERT_TRUE(copy(band.so(), nullptr, RECTL{0, y, 40, y + 10}));
    // A box (as a path or text call does through SendMergeImage) closes the link.
    ASSERT_TRUE(blt(nullptr, nullptr, RECTL{0, 0, 5, 5}, 0x0000));
    ASSERT_TRUE(copy(band.so(), nullptr, RECTL{0, 40, 40, 50}));
    ASSERT_TRUE(SendMergeImage(pdev_));
    EXPECT_EQ(linkAndImages(records()), "FAFF CQ CQ CQ F9FF CG FAFF CQ F9FF ");
}

TEST_F(ImageTest, WhichImagesContinueTheOpenLink) {
    Bitmap wide(BMF_24BPP, 64, 64, true, [](LONG, LONG) { return 0x010203u; });
    Bitmap deep(BMF_32BPP, 64, 64, true, [](LONG, LONG) { return 0x010203u; });
    Bitmap grey(BMF_8BPP, 64, 64, true, [](LONG, LONG) { return 7u; });
    imagetest::Xlate table = imagetest::Xlate::indexed(std::vector<ULONG>(256, 0x777777));
    imagetest::Xlate identity = imagetest::Xlate::identity();
    struct Step {
        SURFOBJ* source;
        XLATEOBJ* xlate;
        LONG w, h;
        bool stretch;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::string expected;
    };
    const Case cases[] = {
        // Equal widths, then equal heights once the height varied: one link.
        {"same width",
         {{wide.so(), nullptr, 40, 10, false}, {wide.so(), nullptr, 40, 7, false}},
         "FAFF CQ CQ "},
        {"same height",
         {{wide.so(), nullptr, 40, 10, false}, {wide.so(), nullptr, 20, 10, false}},
         "FAFF CQ CQ "},
        // With the height unknown only the width continues, or the first image's size.
        {"width then first height",
         {{wide.so(), nullptr, 40, 10, false},
          {wide.so(), nullptr, 40, 7, false},
          {wide.so(), nullptr, 30, 10, false}},
         "FAFF CQ CQ CQ "},
        {"neither",
         {{wide.so(), nullptr, 40, 10, false}, {wide.so(), nullptr, 30, 7, false}},
         "FAFF CQ F9FF FAFF CQ "},
        // Another pixel format or entry point starts a new link.
        {"format",
         {{wide.so(), nullptr, 40, 10, false}, {deep.so(), identity.get(), 40, 10, false}},
         "FAFF CQ F9FF FAFF CQ "},
        {"entry",
         {{wide.so(), nullptr, 40, 10, false}, {wide.so(), nullptr, 40, 10, true}},
         "FAFF CQ F9FF FAFF CQ "},
        // Indexed images are never linked and close an open link.
        {"indexed",
         {{wide.so(), nullptr, 40, 10, false}, {grey.so(), table.get(), 40, 10, false}},
         "FAFF CQ F9FF CQ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(SendMergeImage(pdev_));
        psflush(pdev_);
        record();
        for (const Step& s : c.steps) {
            const RECTL target{0, 0, s.w, s.h};
            if (s.stretch)
                ASSERT_TRUE(stretch(s.source, nullptr, s.xlate, target, RECTL{0, 0, s.w, s.h}));
            else
                ASSERT_TRUE(copy(s.source, s.xlate, target));
        }
        EXPECT_EQ(linkAndImages(records()), c.expected);
    }
}

} // namespace
