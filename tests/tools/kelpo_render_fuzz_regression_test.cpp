// Inputs the renderer's fuzzing found, each drawn as the fuzz entry draws it (10 dpi): the
// sides come once each, in order, a fault is told with its offset, and nothing reads or
// converts out of range (the sanitizers of the test build check that).
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "kelpo_render.h"

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> sides; // indexes handed to the sink, in order
    bool fault;
    uint64_t faultOffset;
};

const Case kCases[] = {
    // A pattern brush of a negative width is no pattern (its width is not taken unsigned).
    {"pattern of width -256",
     std::string("Ec\x02J\x01"
                 "AP\x43\x70\x41\x51\x02\x01\x04\xFF\x00\x00\x44\xEF\x00\x00\x00\x00"
                 "FB",
                 25),
     {1},
     false,
     0},
    // A dashed line drawn through a matrix that scales by -1.7e38: the page raster stays
    // whole (what cannot be drawn is left out, the side still a picture).
    {"dashes through a matrix of -1.7e38",
     std::string("\x45\x63\x02\x00\x02\x41\x41\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x65\x22\x41"
                 "\x61\xFE\xFF\xFF\xF7\x3D\xA0\x7B\xF6\x3D\xA0\x7B\xF6\x00\x00\x00\x00\x41\x3E\x43"
                 "\x70\x43\x41\x45\x14\x41\x48\x06\x00\x00\x02\x00\x00\x00\x0D\x42\x30\x00\x02\x86"
                 "\x20\x81\x48\xC4\x58\x83\x74\x41\x4B\x01\x42\x44\x42\x41\x46\x42",
                 76),
     {1},
     false,
     0},
    // A hatched Bezier figure of coordinates up to 1e36 through a matrix of -1.7e38, filled:
    // the page raster stays whole.
    {"hatched Bezier figure of coordinates up to 1e36",
     std::string("\x45\x63\x02\x00\x02\x45\x50\x10\x22\x5B\x32\x6D\x73\x5D\x53\x74\x61\x72\x74\x50"
                 "\x61\x67\x65\x22\x41\x61\x3D\xF5\xC2\x8F\x00\x00\x00\x00\xFE\xFF\xFF\xF9\xBD\xF5"
                 "\xC2\x8F\x41\x3E\x7C\xFA\x44\x43\x47\x0A\x41\x4E\x00\x00\x00\x00\x02\x04\x2B\x39"
                 "\xC0\x06\x42\x41\x42\x42\x0A\xF0\x02\x26\x42\x75\x00\x04\x45\x2F\x00\x00\xFC\x00"
                 "\x44\xE1\x00\x00\x43\xB2\x58\x00\x00\x45\x2F\x00\x00\x44\x09\x80\x00\x42\x06\x00"
                 "\x00\x22\x5B\x4E\x00\x00\x80\x00\x42\x43\x42\x44\x44\x00\x48\x06\x00\x00\x22\x5B"
                 "\x4E\x00\x00\x48\x06\x00\x00\x22\x5B\x4E\x00\x00\x00\x01\x41\x48\x06\x00\x00\x22"
                 "\x5B\x4E\x00\x00\x80\x00\x42\x43\x42\x44\x44\x00\x48\x06\x00\x00\x22\x5B\x4E\x00"
                 "\x00\x22\x5B\x4E\x00\x00\x80\x00\x42\x43\x42\x44\x46\x42",
                 174),
     {1},
     false,
     0},
};

// Draws the case's bytes and checks what came out.
void l_expect(const Case& c) {
    kavkelpo::RenderOptions options;
    options.dpi = 10;
    std::vector<uint32_t> sides;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    const kavkelpo::RenderResult result =
        kavkelpo::render(bytes, kavkelpo::Content::Job, options, [&](const kavkelpo::Side& side) {
            sides.push_back(side.index);
            EXPECT_EQ(cairo_surface_status(side.surface), CAIRO_STATUS_SUCCESS) << c.name;
            return true;
        });
    EXPECT_EQ(sides, c.sides) << c.name;
    EXPECT_EQ(result.sides, c.sides.size()) << c.name;
    EXPECT_EQ(result.fault, c.fault) << c.name;
    if (c.fault) {
        EXPECT_EQ(result.offset, c.faultOffset) << c.name;
        EXPECT_FALSE(result.words.empty()) << c.name;
    }
}

TEST(KelpoRenderFuzzRegression, SidesComeWholeAndOnceEach) {
    for (const Case& c : kCases)
        l_expect(c);
}

// A white page shown, then bytes that are no record: the side shown is not handed over
// again at the fault.
TEST(KelpoRenderFuzzRegression, ASideShownBeforeAFaultComesOnce) {
    l_expect({"white page shown, then a fault", std::string("Ec*\0*FE\xA4*", 9), {1}, true, 8});
}

// A line of dashes 0 and 10260 long through a matrix of -1.7e38: the page raster stays
// whole.
TEST(KelpoRenderFuzzRegression, LongDashesThroughAHugeMatrixLeaveTheRasterWhole) {
    l_expect({"dashes 0 and 10260 through a matrix of -1.7e38",
              std::string("\x45\x63\x02\x00\x02\x41\x41\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x41"
                          "\x61\xFE\xFF\xFF\xF7\x3D\xA0\x7B\xF6\x3D\xA0\x7B\xF6\x00\x00\x00\x00\x41\x3E\x7C"
                          "\xE1\x43\xC6\x00\x01\x46\x46\x00\x41\x52\x41\x48\x06\x00\x00\x02\x00\x00\x28\x14"
                          "\x41\x4C\x01\x00\x00\x00\x0D\x41\x4D\x01\x04\x93\x3A\x1F\x42\x41\x42\x42\x00\x64"
                          "\x00\x64\x42\x30\x00\x02\x86\x20\x81\x48\xC4\x58\x83\x74\x41\x4B\x01\x42\x44\x42"
                          "\x41\x46\x42",
                          103),
              {1},
              false,
              0});
}

} // namespace

namespace {

// Ellipses through a matrix of about 1e32 would be cut into countless pieces: they are
// left out, each with its reason, and the side still comes.
TEST(KelpoRenderFuzzRegression, EllipsesLargerThanAnySheetAreLeftOutWithTheirReason) {
    const std::string bytes("\x45\x63\x01\x00\x02\x41\x41\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00\x41"
                            "\x61\x00\x00\x00\x00\x93\x3d\xa0\x7b\xf6\x3d\xa0\x7b\xf6\x00\x00\x00\x00\x41\x3e"
                            "\x7c\xe1\x41\x3e\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43"
                            "\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x4b\x43\x43"
                            "\x43\x7c\xfa\x46\x46\x00\x46\x42",
                            89);
    kavkelpo::RenderOptions options;
    options.dpi = 10;
    std::vector<std::string> notDrawn;
    const kavkelpo::RenderResult result =
        kavkelpo::render({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                         kavkelpo::Content::Job, options, [&](const kavkelpo::Side& side) {
                             notDrawn = side.notDrawn;
                             return true;
                         });
    EXPECT_EQ(result.sides, 1u);
    ASSERT_EQ(notDrawn.size(), 3u);
    EXPECT_EQ(notDrawn[0], "CC at 45: an ellipse larger than any sheet");
}

} // namespace
