// The registry reads of the graphics side in a job of TrueType text: the same whatever
// the number of pages, and made again by each job, so that a setting changed between two
// jobs is seen by the second.
#include <gtest/gtest.h>

#include <string>

#include "support/fonts.h"
#include "text_fixture.h"

namespace texttest {
namespace {

class TextJobRegistry : public streamtest::SamplePdevTest {
protected:
    void SetUp() override {
        streamtest::SamplePdevTest::SetUp();
        writeHostFile(host(u"C:\\Windows\\Fonts") + "/LiberationMono-Regular.ttf",
                      readHostFile(kavtest::kLiberation + "LiberationMono-Regular.ttf"));
    }
    // Registry reads from StartDocW to EndDoc of a job of `pages` pages of text.
    DWORD readsOfJob(int pages) {
        LOGFONTW lf{};
        lf.lfHeight = -50;
        std::u16string(u"Liberation Mono").copy(lf.lfFaceName, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectW(&lf);
        EXPECT_NE(font, nullptr);
        DOCINFOW info{sizeof(DOCINFOW), u"Text", nullptr, nullptr, 0};
        const DWORD before = KavPlat_RegistryReads();
        EXPECT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        for (int page = 0; page < pages; ++page) {
            EXPECT_GT(StartPage(dc_), 0) << GetLastError();
            HGDIOBJ old = SelectObject(dc_, font);
            for (int line = 0; line < 4; ++line)
                EXPECT_TRUE(TextOutW(dc_, 100, 100 + 60 * line, u"the quick brown fox", 19))
                    << GetLastError();
            SelectObject(dc_, old);
            EXPECT_GT(EndPage(dc_), 0);
        }
        EXPECT_GT(EndDoc(dc_), 0);
        const DWORD reads = KavPlat_RegistryReads() - before;
        DeleteObject(font);
        return reads;
    }
};

TEST_F(TextJobRegistry, ReadsOncePerJobWhateverItsPages) {
    readsOfJob(1); // what the first job of the process reads once
    const DWORD few = readsOfJob(2);
    const DWORD many = readsOfJob(20);
    EXPECT_EQ(few, many);
    EXPECT_GT(few, 0u);
}

} // namespace
} // namespace texttest
