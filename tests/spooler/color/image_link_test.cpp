// The image link with the colour engine: the engine sees every colour image of the link
// before it converts any, the objects of the link are held until its end, and whatever
// cannot be held (a refusal, too little memory, no engine) goes on at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "color_stage_fixture.h"
#include "setting_ids.h"

namespace colortest {
namespace {

namespace fs = std::filesystem;

constexpr WORD kLinkStart = TVKOP_IMAGELINK_START;
constexpr WORD kLinkEnd = TVKOP_IMAGELINK_END;

// A colour image of 2 x 1 pixels whose first byte is `first`.
Bytes colourImage(BYTE first) {
    // Two pixels of three bytes each give the six bytes. The recording engine writes the first
    // byte at the end of its Add and Convert lines, so images of one size can be told apart in the
    // log: 10 here gives "Add 2x1 10".
    return imageRecord(2, 1, 4, 8, {}, {first, 2, 3, 4, 5, 6});
}

// Order matters in these tests: settings first, then useDouble, then any refuse_, and only then
// startLink, because the job copies its settings at the start and the engine's Begin is logged for
// the link's start.
class ImageLinkTest : public ColorStageTest {
protected:
    // The base class fills settings_ with the printer's defaults, so both numbers have to be set
    // after it or they would be overwritten.
    void SetUp() override {
        ColorStageTest::SetUp();
        setNumber(settings_, DDMID_COLORENGINEMODE, 1);
        setNumber(settings_, DDMID_COLORMODE, 2);
    }
    // The job is closed by the base class before our own load of the engine is dropped. engine_
    // stays null in tests that never call useDouble.
    void TearDown() override {
        ColorStageTest::TearDown();
        if (engine_ != nullptr)
            FreeLibrary(engine_);
    }
    // The recording engine in place of the installed one; its controls are reached through
    // a load of our own, which also keeps its log across the job's load and free.
    void useDouble(const char* built = KAV_VUQ_DOUBLE) {
        fs::copy_file(built, driverFile("kavvuq.dll"), fs::copy_options::overwrite_existing);
        engine_ = LoadLibraryW(KAVPLAT_DRIVER_DIRECTORY u"kavvuq.dll");
        ASSERT_NE(engine_, nullptr);
        reset_ =
            reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(engine_, "vuqdouble_Reset")));
        refuse_ = reinterpret_cast<void (*)(const char*)>(
            reinterpret_cast<void*>(GetProcAddress(engine_, "vuqdouble_Refuse")));
        log_ = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void*>(GetProcAddress(engine_, "vuqdouble_Log")));
        // The partial build has to export these three controls as well, so the export it lacks is
        // one the job needs and not one the test needs.
        ASSERT_TRUE(reset_ != nullptr && refuse_ != nullptr && log_ != nullptr);
        // Emptying the log here makes each expected log begin with what the job itself asks of the
        // engine.
        reset_();
    }
    std::string engineLog() const { return log_(); }
    std::vector<WORD> seenOpcodes() const {
        std::vector<WORD> opcodes;
        for (const auto& r : seen())
            opcodes.push_back(r.opcode);
        return opcodes;
    }
    // Starts the job and the link: true when both were taken.
    bool startLink() {
        if (!start())
            return false;
        // Records seen during the job's start are dropped, so that the tests count only what
        // leaves from the link's start on.
        spooltest::clearSeenRecords();
        return feed(StreamBuilder().record(kLinkStart).bytes());
    }

    HMODULE engine_ = nullptr;
    void (*reset_)() = nullptr;
    void (*refuse_)(const char*) = nullptr;
    const char* (*log_)() = nullptr;
};

TEST_F(ImageLinkTest, TheEngineSeesEveryImageBeforeItConvertsAnyAndTheLinkIsHeldToItsEnd) {
    useDouble();
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder()
                         .record(letter("CQ"), colourImage(10))
                         .record(letter("AM"), solidColor(1, 1, 2, 3))
                         .record(letter("CQ"), colourImage(20))
                         .bytes()));
    EXPECT_TRUE(seen().empty()) << "held until the end of the link";
    EXPECT_TRUE(VUQSpool_IsHolding(job_));
    ASSERT_TRUE(feed(StreamBuilder().record(kLinkEnd).bytes()));
    // The solid colour needs no engine, yet it is held too: sent ahead, it would change places
    // with the first image.
    EXPECT_EQ(seenOpcodes(), (std::vector<WORD>{letter("CQ"), letter("AM"), letter("CQ")}));
    // Both Add lines and the End come before the first Convert, and the Delete closes the link.
    // There is no Free yet, since the job keeps the library for later links.
    EXPECT_EQ(engineLog(), "Load kavvuq.dat\nBegin 1\nAdd 2x1 10\nAdd 2x1 20\nEnd\n"
                           "Convert 2x1 10\nConvert 2x1 20\nDelete\n");
    const auto records = seen();
    ASSERT_EQ(records.size(), 3u);
    // The double inverts every byte, 255 - 10 = 245 and 255 - 2 = 253, so converted pixels can't
    // be mistaken for the original ones.
    EXPECT_EQ(records[0].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{245, 253, 252, 251, 250, 249}))
        << "the engine's conversion";
    EXPECT_FALSE(VUQSpool_IsHolding(job_));

    // After the link, images go on at once and the engine is freed at the job's end.
    spooltest::clearSeenRecords();
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(30)).bytes()));
    EXPECT_EQ(seen().size(), 1u);
    DrvSplClose(job_);
    job_ = nullptr;
    // "Free\n" is five characters long. The log can still be read after the job's close because
    // our own load keeps the library in memory.
    EXPECT_EQ(engineLog().substr(engineLog().size() - 5), "Free\n");
}

TEST_F(ImageLinkTest, ALinkWithoutItsEndGoesOutBeforeItsPageShows) {
    useDouble();
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(10)).bytes()));
    EXPECT_TRUE(seen().empty());
    feed(StreamBuilder().record(TVKOP_SHOWPAGE).bytes());
    // No link end was fed, so it is the page's record that drove the held image out.
    EXPECT_EQ(seenOpcodes(), (std::vector<WORD>{letter("CQ")}));
    EXPECT_FALSE(VUQSpool_IsHolding(job_));
}

TEST_F(ImageLinkTest, ARefusedBeginHoldsNothing) {
    useDouble();
    refuse_("Begin");
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(10)).bytes()));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{10, 2, 3, 4, 5, 6})) << "not converted";
    ASSERT_TRUE(feed(StreamBuilder().record(kLinkEnd).bytes()));
    // After the refusal there is no Add, End or Convert, but the Delete still comes, and only once
    // although the link's end follows.
    EXPECT_EQ(engineLog(), "Load kavvuq.dat\nBegin 1\nDelete\n");
}

TEST_F(ImageLinkTest, ARefusedImageEndsHoldingAndWhatWasHeldGoesOnUnconverted) {
    useDouble();
    refuse_("Add");
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder()
                         .record(letter("AM"), solidColor(1, 1, 2, 3))
                         .record(letter("CQ"), colourImage(10))
                         .record(letter("CQ"), colourImage(20))
                         .bytes()));
    // All three are out before the link's end is fed, with the held colour still ahead of the
    // images.
    EXPECT_EQ(seenOpcodes(), (std::vector<WORD>{letter("AM"), letter("CQ"), letter("CQ")}));
    ASSERT_TRUE(feed(StreamBuilder().record(kLinkEnd).bytes()));
    // The second image is never offered: one refusal ends the engine's part in the whole link.
    EXPECT_EQ(engineLog(), "Load kavvuq.dat\nBegin 1\nAdd 2x1 10\nDelete\n");
    EXPECT_EQ(seen()[1].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{10, 2, 3, 4, 5, 6}));
}

TEST_F(ImageLinkTest, TooLittlePageFileForAnImageFlushesTheLinkAndConvertsNothing) {
    useDouble();
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder().record(letter("AM"), solidColor(1, 1, 2, 3)).bytes()));
    EXPECT_TRUE(seen().empty());
    // The image needs (4 x (6 + 4)) div 4096 + 1 pages: one page less is too little.
    KavPlat_SetAvailablePageFile(4095);
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(10)).bytes()));
    EXPECT_EQ(seenOpcodes(), (std::vector<WORD>{letter("AM"), letter("CQ")}));
    EXPECT_EQ(seen()[1].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{10, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(VUQSpool_IsHolding(job_));
    ASSERT_TRUE(feed(StreamBuilder().record(kLinkEnd).bytes()));
    // The image's Add is logged although memory was short, but without an End nothing is
    // converted.
    EXPECT_EQ(engineLog(), "Load kavvuq.dat\nBegin 1\nAdd 2x1 10\nDelete\n");
}

TEST_F(ImageLinkTest, OnePageOfPageFileIsEnoughForASmallImage) {
    useDouble();
    KavPlat_SetAvailablePageFile(4096);
    ASSERT_TRUE(startLink());
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(10)).bytes()));
    EXPECT_TRUE(seen().empty());
    // 4 x 1024 = 4096, and 4096 div 4096 + 1 = 2 pages, more than the one available. With 1023 it
    // is 4092 div 4096 + 1 = 1 page, which just fits.
    EXPECT_FALSE(CheckMemoryRequired(1024)) << "4 x 1024 bytes take two pages";
    EXPECT_TRUE(CheckMemoryRequired(1023));
}

TEST_F(ImageLinkTest, WithoutTheEngineOrOneOfItsExportsNothingIsHeld) {
    for (const char* road : {"missing library", "missing export", "no handle", "engine off"}) {
        SCOPED_TRACE(road);
        const std::string name(road);
        if (name == "missing library") {
            fs::remove(driverFile("kavvuq.dll"));
        } else {
            useDouble(name == "missing export" ? KAV_VUQ_DOUBLE_PARTIAL : KAV_VUQ_DOUBLE);
            if (name == "no handle")
                refuse_("Load");
        }
        if (name == "engine off")
            setNumber(settings_, DDMID_COLORENGINEMODE, 0);
        ASSERT_TRUE(startLink());
        EXPECT_EQ(ColorConv_GetParamAddr(job_->pColorParam, 4), nullptr) << "no engine handle";
        ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), colourImage(10)).bytes()));
        EXPECT_EQ(seen().size(), 1u);
        ASSERT_TRUE(feed(StreamBuilder().record(kLinkEnd).bytes()));
        // In the "missing library" round useDouble is not called, so there is no log to ask.
        if (log_ != nullptr) {
            // Only "no handle" gets as far as the engine's Load. With an export missing or the
            // engine switched off, not even that call is made.
            EXPECT_EQ(engineLog(), name == "no handle" ? "Load kavvuq.dat\n" : "");
        }
        // Each round needs a fresh job and library. The job closes before our load is freed, and
        // the pointers are cleared so that TearDown does not release them a second time.
        DrvSplClose(job_);
        job_ = nullptr;
        if (engine_ != nullptr)
            FreeLibrary(engine_);
        engine_ = nullptr;
        log_ = nullptr;
        setNumber(settings_, DDMID_COLORENGINEMODE, 1);
    }
}

TEST_F(ImageLinkTest, TheInstalledEngineStretchesTheLinksLevels) {
    ASSERT_TRUE(startLink());
    ASSERT_NE(ColorConv_GetParamAddr(job_->pColorParam, 4), nullptr);
    ASSERT_TRUE(feed(StreamBuilder()
                         .record(letter("CQ"), imageRecord(1, 1, 4, 8, {}, {50, 50, 50}))
                         .record(letter("CQ"), imageRecord(1, 1, 4, 8, {}, {200, 200, 200}))
                         .record(kLinkEnd)
                         .bytes()));
    const auto records = seen();
    ASSERT_EQ(records.size(), 2u);
    // The levels are taken over the whole link: 50 is the lowest and becomes 0, 200 is the highest
    // and becomes 255. Either image alone has a single level and no range to stretch.
    EXPECT_EQ(records[0].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{0, 0, 0}));
    EXPECT_EQ(records[1].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{255, 255, 255}));
}

} // namespace
} // namespace colortest
