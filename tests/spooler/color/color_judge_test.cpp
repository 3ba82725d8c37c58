// Colour judgement: the gray tests, objects of each kind judged strictly and vaguely, the
// page's colour mode, the few-colour count beside the judgement, and the gray test for
// text and graphics.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "color/color_judge.h"
#include "color/few_color.h"
#include "context/inidriver.h"
#include "guarded_bytes.h"
#include "output/job_output.h"
#include "output/raw_job_fixture.h"

namespace colortest {
namespace {

using Bytes = std::vector<BYTE>;

// Checks how objects are judged as colour, gray or near gray, and how that decides the page.
// JudgeObjectTest opens an output on a printer and gives its pixels to the judgement, which sets
// the object's state and, for a colour, the page's colour mode in the context. Once that mode is
// set, later objects are no longer judged, so cases that need a judgement set it back to 0. A
// few-colour count can run beside the judgement. The last test covers the gray test that may
// answer from an earlier state.
constexpr DWORD kColor = 4;
constexpr DWORD kIndexColor = 11;

TEST(ColorJudgeTest, StrictAndVagueGray) {
    const struct {
        BYTE r, g, b;
        // Strict means three equal bytes. Vague compares each byte with the average: up to 5 off
        // is gray while the average is below 192, and up to 2 off from there on. So 189, 192, 195
        // fails with an average of 192 and a distance of 3.
        bool strict, vague;
    } cases[] = {
        {100, 103, 97, false, true},   // within 5 of 100
        {95, 100, 105, false, true},   // exactly 5 off
        {94, 100, 106, false, false},  // 6 off
        {200, 203, 197, false, false}, // from 192 up only 2
        {189, 191, 193, false, true},  // average 191 still takes 5
        {189, 192, 195, false, false}, // average 192: 3 off
        {190, 192, 194, false, true},  {7, 7, 7, true, true},
        {255, 255, 255, true, true},   {0, 0, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        EXPECT_EQ(ColorJudge_IsStrictGray(c.r, c.g, c.b), c.strict);
        EXPECT_EQ(ColorJudge_IsVagueGray(c.r, c.g, c.b), c.vague);
        EXPECT_EQ(ColorJudge_IsVagueGray(c.b, c.r, c.g), c.vague) << "the byte order does not matter";
    }
}

TEST(ColorJudgeTest, TheStateLivesFromJobStartToJobEnd) {
    EXPECT_EQ(ColorJudge_InitColorJudgeInfo(nullptr), -1);
    EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(nullptr), -1);
    ColorJudgeInfo* info = nullptr;
    ASSERT_EQ(ColorJudge_InitColorJudgeInfo(&info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->state, 0u) << "nothing judged yet";
    EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(&info), 0);
    EXPECT_EQ(info, nullptr);
    // Disposing twice is allowed: a pointer that is already null returns 0, and only a missing
    // address is an error.
    EXPECT_EQ(ColorJudge_DisposeColorJudgeInfo(&info), 0);
}

// Output open on the sample printer, the page's colour undecided.
class JudgeObjectTest : public spooltest::RawPrintJobTest {
protected:
    void SetUp() override {
        RawPrintJobTest::SetUp();
        ctx_ = std::make_unique<INIDRIVER>();
        ctx_->hPrinter = printer_.get();
        // The output has to be open, because without it the page's colour counts as fixed and no
        // object is judged.
        ASSERT_EQ(jobOutput_open(ctx_.get(), printer_.get(), nullptr, u"doc", 0), 0);
    }
    void TearDown() override {
        // A test may have closed the output itself, so it is closed here only if still open. The
        // context goes before the base class is torn down, since it holds the base's printer
        // handle.
        if (jobOutput_isOpened(ctx_.get()) == 1)
            jobOutput_close(ctx_.get(), 1);
        ctx_.reset();
        RawPrintJobTest::TearDown();
    }
    // Vague judgement is what the job's setting 1289 asks for.
    void judgeVaguely(bool vague) { ctx_->dwVagueAutoFlag = vague ? 1 : 0; }
    int judge(const Bytes& pixels, DWORD width, DWORD height, DWORD kind, DWORD bits,
              const Bytes& palette = {}, FewColorInfo* fewColor = nullptr) {
        const GuardedBytes guardedPixels(pixels);
        const GuardedBytes guardedPalette(palette);
        // An empty palette is passed as null with 0 entries; otherwise three bytes make one entry.
        return ColorJudge_JudgeObjectColor(&state_, fewColor, ctx_.get(), guardedPixels.data(), width, height,
                                           palette.empty() ? nullptr : guardedPalette.data(),
                                           DWORD(palette.size() / 3), kind, bits);
    }

    std::unique_ptr<INIDRIVER> ctx_;
    ColorJudgeInfo state_{};
};

TEST_F(JudgeObjectTest, JudgesEachKindAndMakesThePageColour) {
    // As a palette this is entry 0 gray and entry 1 red, in the order B, G, R. Whether red counts
    // depends on the pixels using entry 1.
    const Bytes grayRed = {0x50, 0x50, 0x50, 0x00, 0x00, 0xFF};
    const Bytes nearGrayRed = {100, 103, 97, 0x00, 0x00, 0xFF};
    const struct {
        const char* name;
        bool vague;
        DWORD kind, bits, width, height;
        Bytes pixels;
        Bytes palette;
        // 1 is colour, 2 gray, 3 gray only by the vague test, 4 not judged. Only entries used by
        // pixels inside the width count: three pixels of 4 bits in 0x00, 0x10 end with index 1,
        // while in 0x00, 0x01 that index sits in the unused fourth place. An index past the
        // palette is passed over.
        DWORD state;
        int result;
    } cases[] = {
        {"near gray, strictly", false, kColor, 24, 1, 1, {100, 103, 97}, {}, 1, 0},
        {"grays, strictly", false, kColor, 24, 2, 1, {50, 50, 50, 255, 255, 255}, {}, 2, 0},
        {"near gray, vaguely", true, kColor, 24, 2, 1, {100, 103, 97, 0, 0, 0}, {}, 3, 0},
        {"too far at 200, vaguely", true, kColor, 24, 1, 1, {200, 203, 197}, {}, 1, 0},
        {"a colour in the second line", false, kColor, 24, 1, 2, {9, 9, 9, 9, 9, 8}, {}, 1, 0},
        {"8 bits, only the gray entry used", false, kIndexColor, 8, 3, 1, {0, 0, 0}, grayRed, 2, 0},
        {"8 bits, the red entry used", false, kIndexColor, 8, 3, 1, {0, 1, 0}, grayRed, 1, 0},
        {"4 bits, the red entry in the last pixel", false, kIndexColor, 4, 3, 1, {0x00, 0x10}, grayRed, 1, 0},
        {"4 bits, the unused nibble names red", false, kIndexColor, 4, 3, 1, {0x00, 0x01}, grayRed, 2, 0},
        {"1 bit, the red entry in the ninth pixel", false, kIndexColor, 1, 9, 1, {0x00, 0x80}, grayRed, 1, 0},
        {"1 bit, a gray palette", false, kIndexColor, 1, 8, 1, {0xAA}, {0, 0, 0, 9, 9, 9}, 2, 0},
        {"near-gray entry, vaguely", true, kIndexColor, 8, 2, 1, {0, 0}, nearGrayRed, 3, 0},
        {"near-gray entry, strictly", false, kIndexColor, 8, 2, 1, {0, 0}, nearGrayRed, 1, 0},
        {"an index past the palette", false, kIndexColor, 8, 2, 1, {0, 7}, grayRed, 2, 0},
        {"gray kind", false, 3, 8, 2, 1, {0, 0}, {}, 4, -1},
        {"gray index kind", false, 10, 8, 2, 1, {0, 0}, grayRed, 4, -1},
        {"kind 4 at 8 bits", false, kColor, 8, 2, 1, {0, 0}, {}, 4, -1},
        {"kind 11 at 24 bits", false, kIndexColor, 24, 1, 1, {0, 0, 0}, grayRed, 4, -1},
        {"kind 11 without a palette", false, kIndexColor, 8, 2, 1, {0, 0}, {}, 4, -1},
        {"width 0", false, kColor, 24, 0, 1, {}, {}, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case judged as colour leaves 2 here, and the next case would then not be judged at
        // all.
        ctx_->wPageColorMode = 0;
        judgeVaguely(c.vague);
        EXPECT_EQ(judge(c.pixels, c.width, c.height, c.kind, c.bits, c.palette), c.result);
        EXPECT_EQ(state_.state, c.state);
        // Only a colour decides the page. After a gray object it stays undecided, since a later
        // object may still bring colour.
        EXPECT_EQ(ctx_->wPageColorMode, c.state == 1 ? 2u : 0u);
    }
}

TEST_F(JudgeObjectTest, AFixedColourModeIsNotJudgedButStillCounted) {
    ctx_->wPageColorMode = 2;
    FewColorInfo info;
    ASSERT_EQ(fewColor_init(&info, 1, 15, 0), 0);
    EXPECT_EQ(judge({0x50, 0x50, 0x50, 1, 2, 3}, 2, 1, kColor, 24, {}, &info), 0);
    EXPECT_EQ(state_.state, 4u);
    EXPECT_EQ(ctx_->wPageColorMode, 2u);
    EXPECT_EQ(info.count, 2u);

    // A kind whose colours are not known here ends the count.
    EXPECT_EQ(judge({0, 0}, 2, 1, 3, 8, {}, &info), 0);
    EXPECT_EQ(info.active, 0u);

    ctx_->wPageColorMode = 0;
    ASSERT_EQ(jobOutput_close(ctx_.get(), 1), 0); // without output the mode counts as fixed
    EXPECT_EQ(judge({1, 2, 3}, 1, 1, kColor, 24), 0);
    EXPECT_EQ(state_.state, 4u);
    EXPECT_EQ(ctx_->wPageColorMode, 0u);

    EXPECT_EQ(
        ColorJudge_JudgeObjectColor(nullptr, nullptr, ctx_.get(), nullptr, 1, 1, nullptr, 0, kColor, 24), -1);
    EXPECT_EQ(ColorJudge_JudgeObjectColor(&state_, nullptr, nullptr, nullptr, 1, 1, nullptr, 0, kColor, 24),
              -1);
}

// The used palette entries and the direct pixels are counted, also once the first object
// has made the page colour.
TEST_F(JudgeObjectTest, ThePixelsOfJudgedObjectsAreCounted) {
    FewColorInfo info;
    ASSERT_EQ(fewColor_init(&info, 1, 15, 0), 0);
    // Entry 2 of the palette is not used by any pixel and so is not counted.
    EXPECT_EQ(judge({1, 1, 0}, 3, 1, kIndexColor, 8, {0x50, 0x50, 0x50, 0x00, 0x00, 0xFF, 7, 8, 9}, &info),
              0);
    EXPECT_EQ(state_.state, 1u);
    EXPECT_EQ(judge({0x00, 0x00, 0xFF, 0x11, 0x22, 0x33, 0xFF, 0xFF, 0xFF}, 3, 1, kColor, 24, {}, &info), 0);
    EXPECT_EQ(state_.state, 4u);
    EXPECT_EQ(info.active, 1u);
    // Red was counted with the first object and white is left out, so only 0x112233 is new. The
    // colours stand in the order they were first met, with the first byte of the pixel as the
    // highest.
    ASSERT_EQ(info.count, 3u);
    EXPECT_EQ(info.colors[0], 0x0000FFu);
    EXPECT_EQ(info.colors[1], 0x505050u);
    EXPECT_EQ(info.colors[2], 0x112233u);

    // An object that fails the judgement is not counted.
    ctx_->wPageColorMode = 0;
    EXPECT_EQ(judge({0, 0}, 2, 1, 3, 8, {}, &info), -1);
    EXPECT_EQ(info.active, 1u);
    EXPECT_EQ(info.count, 3u);
}

TEST(ColorJudgeGrayTest, AnswersFromTheStateOrJudgesStrictly) {
    const Bytes nearGray = {100, 103, 97};
    const Bytes gray = {60, 60, 60, 60, 60, 60};
    const struct {
        const char* name;
        DWORD state;
        // With 1 the states 1 and 2 are returned as they are, even without pixels. States 3 and 4
        // do not settle the strict question, so the pixels are judged: 100, 103, 97 was vaguely
        // gray but comes out as colour. With 0 the state is ignored.
        DWORD reuse;
        const Bytes* pixels;
        DWORD width, kind, bits;
        int result;
    } cases[] = {
        {"reused colour", 1, 1, &gray, 2, kColor, 24, 1},
        {"reused gray", 2, 1, &nearGray, 1, kColor, 24, 2},
        {"reused gray without pixels", 2, 1, nullptr, 1, kColor, 24, 2},
        {"vague gray is judged again", 3, 1, &nearGray, 1, kColor, 24, 1},
        {"not judged: judged here", 4, 1, &gray, 2, kColor, 24, 2},
        {"no reuse", 1, 0, &gray, 2, kColor, 24, 2},
        {"no reuse, near gray", 2, 0, &nearGray, 1, kColor, 24, 1},
        {"index kind", 3, 1, &gray, 2, kIndexColor, 8, -1},
        {"kind 4 at 8 bits", 0, 0, &gray, 2, kColor, 8, -1},
        {"no pixels", 3, 1, nullptr, 1, kColor, 24, -1},
        {"width 0", 0, 0, &gray, 0, kColor, 24, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorJudgeInfo state{c.state};
        const GuardedBytes pixels(c.pixels != nullptr ? *c.pixels : Bytes{});
        EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(&state, c.pixels != nullptr ? pixels.data() : nullptr,
                                                      c.width, 1, c.kind, c.bits, c.reuse),
                  c.result);
    }
    // A missing state is an error only when it is to be reused; without reuse the pixels alone
    // give the answer.
    EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(nullptr, gray.data(), 2, 1, kColor, 24, 1), -1);
    EXPECT_EQ(ColorJudge_JudgeObjectColorForGrayH(nullptr, gray.data(), 2, 1, kColor, 24, 0), 2);
}

} // namespace
} // namespace colortest
