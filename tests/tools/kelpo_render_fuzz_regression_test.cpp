// Inputs the renderer's fuzzing found, each drawn as the fuzz entry draws it (10 dpi): the
// sides come once each, in order, and a fault is told with its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelpo_render.h"

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> sides; // indexes handed to the sink, in order
    uint64_t faultOffset;
};

// A white page shown, then bytes that are no record: the side shown is not handed over again
// at the fault.
const Case kCases[] = {
    {"white page shown, then a fault", std::string("Ec*\0*FE\xA4*", 9), {1}, 8},
};

TEST(KelpoRenderFuzzRegression, DISABLED_SidesComeOnceEachAndTheFaultIsTold) {
    for (const Case& c : kCases) {
        kavkelpo::RenderOptions options;
        options.dpi = 10;
        std::vector<uint32_t> sides;
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                             c.bytes.size());
        const kavkelpo::RenderResult result =
            kavkelpo::render(bytes, kavkelpo::Content::Job, options, [&](const kavkelpo::Side& side) {
                sides.push_back(side.index);
                return true;
            });
        EXPECT_EQ(sides, c.sides) << c.name;
        EXPECT_EQ(result.sides, c.sides.size()) << c.name;
        EXPECT_TRUE(result.fault) << c.name;
        EXPECT_EQ(result.offset, c.faultOffset) << c.name;
        EXPECT_FALSE(result.words.empty()) << c.name;
    }
}

} // namespace
