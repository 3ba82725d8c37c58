// The colour engine: its data file, the curves a link's histograms give, and the call
// protocol (calls out of order or with bad arguments are answered, never followed).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "vuq_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VuqParams, TheShippedDataFileAndItsRefusals) {
    vuq::Params p;
    ASSERT_TRUE(vuq::parse_params(readFile(KAV_VUQ_DATA_FILE), &p));
    EXPECT_DOUBLE_EQ(p.blackClip, 0.5);
    EXPECT_DOUBLE_EQ(p.whiteClip, 0.5);
    EXPECT_EQ(p.strength, 100);
    EXPECT_EQ(p.balance, 50);
    EXPECT_DOUBLE_EQ(p.maxGain, 1.25);
    EXPECT_EQ(p.minRange, 16);

    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"KAVVUQ 1\n", true},
        {"# comment\n\nKAVVUQ 1\r\nstrength 40 # half\r\n", true},
        {"", false},
        {"strength 40\n", false},            // no signature first
        {"KAVVUQ 2\n", false},               // another version
        {"KAVVUQ 1\nstrength\n", false},     // no value
        {"KAVVUQ 1\nstrength 101\n", false}, // out of range
        {"KAVVUQ 1\nstrength 4.5\n", false}, // not whole
        {"KAVVUQ 1\nblack_clip 20.5\n", false},
        {"KAVVUQ 1\nmax_gain 0.5\n", false},
        {"KAVVUQ 1\nmin_range 0\n", false},
        {"KAVVUQ 1\nbalance 1e400\n", false},
        {"KAVVUQ 1\nbalance nan\n", false},
        {"KAVVUQ 1\ncolour 1\n", false}, // unknown key
    };
    for (const auto& c : cases) {
        vuq::Params q;
        q.strength = -7;
        EXPECT_EQ(vuq::parse_params(c.text, &q), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(q.strength, -7) << "a refused file leaves the parameters as they were";
        }
    }
    vuq::Params q;
    ASSERT_TRUE(vuq::parse_params("KAVVUQ 1\nstrength 40\n", &q));
    EXPECT_EQ(q.strength, 40);
    EXPECT_EQ(q.balance, 50) << "keys not given keep their defaults";
}

// Histograms of pixels whose three channels run from lo to hi (one pixel each value).
vuq::Histograms ramp(int lo, int hi, int offsetGreen = 0) {
    vuq::Histograms h{};
    for (int v = lo; v <= hi; ++v) {
        ++h.count[0][v];
        ++h.count[1][v + offsetGreen];
        ++h.count[2][v];
        ++h.pixels;
    }
    return h;
}

TEST(VuqCurves, LevelsStretchEachChannelBetweenItsClippedBlackAndWhitePoints) {
    vuq::Params p;
    p.blackClip = p.whiteClip = 0;
    p.balance = 0;
    uint8_t curves[3][256];
    vuq::make_curves(p, VUQ_MODE_LEVELS, ramp(50, 200), curves);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(curves[c][0], 0);
        EXPECT_EQ(curves[c][50], 0);
        EXPECT_EQ(curves[c][125], 128); // (75 x 255 / 150) = 127.5, rounded
        EXPECT_EQ(curves[c][200], 255);
        EXPECT_EQ(curves[c][255], 255);
    }
    // Clipping: 10 % of 151 pixels is 15.1, so the 16th value from each end is the point.
    p.blackClip = p.whiteClip = 10;
    vuq::make_curves(p, VUQ_MODE_LEVELS, ramp(50, 200), curves);
    EXPECT_EQ(curves[0][65], 0);
    EXPECT_EQ(curves[0][185], 255);
    // Half strength goes half the way.
    p.blackClip = p.whiteClip = 0;
    p.strength = 50;
    vuq::make_curves(p, VUQ_MODE_LEVELS, ramp(50, 200), curves);
    EXPECT_EQ(curves[0][50], 25);
    EXPECT_EQ(curves[0][200], 228); // 200 + 55 / 2 = 227.5, rounded
    // A narrow range keeps the identity; so does an empty link.
    p.strength = 100;
    vuq::make_curves(p, VUQ_MODE_LEVELS, ramp(100, 110), curves);
    EXPECT_EQ(curves[1][105], 105);
    vuq::make_curves(p, VUQ_MODE_LEVELS_AND_BALANCE, vuq::Histograms{}, curves);
    EXPECT_EQ(curves[2][77], 77);
}

TEST(VuqCurves, BalanceDrawsTheChannelMeansTogetherWithinTheGainLimit) {
    vuq::Params p;
    p.strength = 0; // levels off: only the balance acts
    p.balance = 100;
    uint8_t curves[3][256];
    // Green runs 40 above blue and red: its mean is 165 against 125.
    vuq::make_curves(p, VUQ_MODE_LEVELS_AND_BALANCE, ramp(50, 200, 40), curves);
    const double target = (125.0 + 165.0 + 125.0) / 3.0;
    EXPECT_EQ(curves[0][100], uint8_t(std::lround(100 * target / 125.0)));
    EXPECT_EQ(curves[1][100], uint8_t(std::lround(100 * target / 165.0)));
    // The same link in levels-only mode is not balanced.
    vuq::make_curves(p, VUQ_MODE_LEVELS, ramp(50, 200, 40), curves);
    EXPECT_EQ(curves[1][100], 100);
    // A gray link stays gray.
    vuq::make_curves(p, VUQ_MODE_LEVELS_AND_BALANCE, ramp(50, 200), curves);
    EXPECT_EQ(curves[0][120], curves[1][120]);
    EXPECT_EQ(curves[1][120], curves[2][120]);
    // The gain limit holds a channel far off the others.
    p.maxGain = 1.1;
    vuq::make_curves(p, VUQ_MODE_LEVELS_AND_BALANCE, ramp(10, 60, 150), curves);
    EXPECT_EQ(curves[1][200], uint8_t(std::lround(200 / 1.1)));
}

// The exports on an engine opened with a data file of the machine.
class VuqEngineTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        writeHostFile(host(u"C:\\engine\\kavvuq.dat"), "KAVVUQ 1\nblack_clip 0\nwhite_clip 0\nbalance 0\n");
        handle_ = VUQ_LoadVUQ32("C:\\engine\\kavvuq.dat");
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(VUQ_FreeVUQ32(handle_), VUQ_OK);
        }
        MachineTest::TearDown();
    }
    VUQHANDLE handle_ = nullptr;
};

TEST_F(VuqEngineTest, ALinkIsSeenWholeBeforeItsImagesAreConverted) {
    const Bytes dark{50, 50, 50, 60, 60, 60}, light{200, 200, 200};
    ASSERT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam32(handle_, dark.data(), 2, 1), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam32(handle_, light.data(), 1, 1), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam_End32(handle_), VUQ_OK);
    Bytes out(6);
    ASSERT_EQ(VUQ_ColorConvert32(handle_, dark.data(), out.data(), 2, 1), VUQ_OK);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 17, 17, 17})); // 10 x 255 / 150 = 17
    Bytes inPlace = light;
    ASSERT_EQ(VUQ_ColorConvert32(handle_, inPlace.data(), inPlace.data(), 1, 1), VUQ_OK);
    EXPECT_EQ(inPlace, (Bytes{255, 255, 255}));
    EXPECT_EQ(VUQ_DeleteParam32(handle_), VUQ_OK);
    // The next link starts from empty histograms.
    ASSERT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam32(handle_, dark.data(), 2, 1), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam_End32(handle_), VUQ_OK);
    ASSERT_EQ(VUQ_ColorConvert32(handle_, dark.data(), out.data(), 2, 1), VUQ_OK);
    EXPECT_EQ(out, dark) << "a range of 10 is below min_range: unchanged";
}

TEST_F(VuqEngineTest, CallsOutOfOrderOrWithBadArgumentsAreRefused) {
    const Bytes px{1, 2, 3};
    Bytes out(3);
    // Nothing begun.
    EXPECT_EQ(VUQ_CreateParam32(handle_, px.data(), 1, 1), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_CreateParam_End32(handle_), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_ColorConvert32(handle_, px.data(), out.data(), 1, 1), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_DeleteParam32(handle_), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_CreateParam_Begin32(handle_, 0), VUQ_ERR_ARGUMENT);
    EXPECT_EQ(VUQ_CreateParam_Begin32(handle_, 3), VUQ_ERR_ARGUMENT);
    // Collecting: no conversion yet, no second begin.
    ASSERT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS_AND_BALANCE), VUQ_OK);
    EXPECT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_ColorConvert32(handle_, px.data(), out.data(), 1, 1), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_CreateParam32(handle_, nullptr, 1, 1), VUQ_ERR_ARGUMENT);
    EXPECT_EQ(VUQ_CreateParam32(handle_, px.data(), 0, 1), VUQ_ERR_ARGUMENT);
    EXPECT_EQ(VUQ_CreateParam32(handle_, px.data(), 1, 65536), VUQ_ERR_ARGUMENT);
    ASSERT_EQ(VUQ_CreateParam_End32(handle_), VUQ_OK);
    // Ready: no more images, no second end.
    EXPECT_EQ(VUQ_CreateParam32(handle_, px.data(), 1, 1), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_CreateParam_End32(handle_), VUQ_ERR_ORDER);
    EXPECT_EQ(VUQ_ColorConvert32(handle_, px.data(), nullptr, 1, 1), VUQ_ERR_ARGUMENT);
    EXPECT_EQ(VUQ_ColorConvert32(handle_, nullptr, out.data(), 1, 1), VUQ_ERR_ARGUMENT);
    EXPECT_EQ(VUQ_ColorConvert32(handle_, px.data(), out.data(), 1, 1), VUQ_OK);
    // A link given up while it is collected.
    ASSERT_EQ(VUQ_DeleteParam32(handle_), VUQ_OK);
    ASSERT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS), VUQ_OK);
    EXPECT_EQ(VUQ_DeleteParam32(handle_), VUQ_OK);
    // Handles that are not the engine's.
    int other = 0;
    for (VUQHANDLE h : {VUQHANDLE(nullptr), VUQHANDLE(&other)}) {
        EXPECT_EQ(VUQ_CreateParam_Begin32(h, VUQ_MODE_LEVELS), VUQ_ERR_ARGUMENT);
        EXPECT_EQ(VUQ_CreateParam32(h, px.data(), 1, 1), VUQ_ERR_ARGUMENT);
        EXPECT_EQ(VUQ_CreateParam_End32(h), VUQ_ERR_ARGUMENT);
        EXPECT_EQ(VUQ_DeleteParam32(h), VUQ_ERR_ARGUMENT);
        EXPECT_EQ(VUQ_ColorConvert32(h, px.data(), out.data(), 1, 1), VUQ_ERR_ARGUMENT);
        EXPECT_EQ(VUQ_FreeVUQ32(h), VUQ_ERR_ARGUMENT);
    }
    // A freed handle is no longer the engine's.
    EXPECT_EQ(VUQ_FreeVUQ32(handle_), VUQ_OK);
    EXPECT_EQ(VUQ_CreateParam_Begin32(handle_, VUQ_MODE_LEVELS), VUQ_ERR_ARGUMENT);
    handle_ = nullptr;
}

TEST_F(VuqEngineTest, ADataFileThatCannotBeUsedGivesNoHandle) {
    EXPECT_EQ(VUQ_LoadVUQ32(nullptr), nullptr);
    EXPECT_EQ(VUQ_LoadVUQ32("C:\\engine\\missing.dat"), nullptr);
    writeHostFile(host(u"C:\\engine\\bad.dat"), "KAVVUQ 1\nstrength 300\n");
    EXPECT_EQ(VUQ_LoadVUQ32("C:\\engine\\bad.dat"), nullptr);
    writeHostFile(host(u"C:\\engine\\big.dat"), "KAVVUQ 1\n" + std::string(70000, '#') + "\n");
    EXPECT_EQ(VUQ_LoadVUQ32("C:\\engine\\big.dat"), nullptr) << "larger than a data file can be";
}

} // namespace
