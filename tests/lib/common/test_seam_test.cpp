// Named test seams: without a hook the function's own body runs; a hook sees every call,
// also the calls that the body makes after a pass-on, and a pass-on runs the body for
// that one call only.
#include <vector>

#include <gtest/gtest.h>

#include "common/test_seam.h"

namespace {

int sumDown(int n);
int twiceOf(int n);

struct Seams {
    TestSeam<::sumDown> sumDown;
    TestSeam<::twiceOf> twiceOf;
};
Seams g_seams;

// n + (n - 1) + ... + 1, one call a level.
int sumDown(int n) {
    if (auto hook = g_seams.sumDown.divert()) [[unlikely]]
        return hook(n);
    return n <= 0 ? 0 : n + sumDown(n - 1);
}

int twiceOf(int n) {
    if (auto hook = g_seams.twiceOf.divert()) [[unlikely]]
        return hook(n);
    return 2 * n;
}

std::vector<int> g_seen;

int recordAndPassOn(int n) {
    g_seen.push_back(n);
    return g_seams.sumDown.passOn(n);
}

int answerSeven(int) {
    return 7;
}

int passOnTwice(int n) {
    // Each pass-on runs the body once; the second call is diverted again.
    return g_seams.twiceOf.passOn(n) + twiceOf(n + 100) + g_seams.twiceOf.passOn(n);
}

class TestSeamTest : public ::testing::Test {
protected:
    void SetUp() override { g_seen.clear(); }
    void TearDown() override {
        g_seams.sumDown.hook = nullptr;
        g_seams.twiceOf.hook = nullptr;
    }
};

TEST_F(TestSeamTest, WithoutAHookTheBodyRuns) {
    EXPECT_EQ(sumDown(4), 10);
    EXPECT_EQ(twiceOf(21), 42);
}

TEST_F(TestSeamTest, AHookAnswersInPlaceOfTheBody) {
    g_seams.twiceOf.hook = answerSeven;
    EXPECT_EQ(twiceOf(21), 7);
    EXPECT_EQ(sumDown(3), 6); // another seam's function is left alone
}

TEST_F(TestSeamTest, AHookSeesTheCallsThatAPassedOnBodyMakes) {
    g_seams.sumDown.hook = recordAndPassOn;
    EXPECT_EQ(sumDown(3), 6);
    EXPECT_EQ(g_seen, (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(TestSeamTest, APassOnRunsTheBodyForOneCallOnly) {
    g_seams.twiceOf.hook = [](int n) {
        if (n >= 100)
            return -1; // the call in between reached the hook
        return passOnTwice(n);
    };
    EXPECT_EQ(twiceOf(5), 10 - 1 + 10);
}

} // namespace
