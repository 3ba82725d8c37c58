// ZODU in place, in memory and through the image temporary file, with the library's own
// encoder and with the tests' fake encoder; the work area a job leaves to the next.
#include <gtest/gtest.h>

#include <algorithm>

#include "compress/image_compression.h"
#include "compress/image_stage_fixture.h"
#include "compress/zodu_decoder.h"
#include "compress/zodu_encoder.h"
#include "winapi/kavplat.h"

using namespace imagetest;

namespace {

class ImageZodu : public ImageStageTest {
protected:
    // A 64 x 32 gray image (2048 bytes) with ZODU requested.
    static ImageFields grayImage(std::vector<BYTE> pixels = smooth(64 * 32)) {
        ImageFields s;
        s.width = 64;
        s.height = 32;
        s.requested = IMAGECOMP_METHOD_ZODU;
        s.pixels = std::move(pixels);
        return s;
    }
    // The fake's output for the image: per line its index and byte sum, then EE EE EE.
    static std::vector<BYTE> fakeCode(const ImageFields& s, DWORD bytesPerPixel) {
        std::vector<BYTE> out;
        const DWORD stride = s.width * bytesPerPixel;
        for (DWORD line = 0; line < s.height; ++line) {
            BYTE sum = 0;
            for (DWORD i = 0; i < stride; ++i)
                sum = BYTE(sum + s.pixels[line * stride + i]);
            out.push_back(BYTE(line));
            out.push_back(sum);
        }
        out.insert(out.end(), 3, 0xEE);
        return out;
    }
};

TEST_F(ImageZodu, TheLibrarysEncoderCodesASmoothImageThatDecodesBack) {
    const ImageFields s = grayImage();
    ASSERT_EQ(run(s), 1);
    const auto r = last();
    ASSERT_EQ(u8(r, 39), IMAGECOMP_METHOD_ZODU);
    const std::vector<BYTE> coded = pixelsOf(r);
    EXPECT_LT(coded.size(), s.pixels.size());
    EXPECT_EQ(u32(r, 40), coded.size());
    const zodutest::Decoded d = zodutest::zoduDecode(coded, 64, 8, 32);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, s.pixels);
}

TEST_F(ImageZodu, InMemoryAndTemporaryFileGiveTheSameBytes) {
    struct Case {
        const char* name;
        BYTE kind;
        DWORD bytesPerPixel;
    };
    for (const Case& c : {Case{"gray", IMAGECOMP_KIND_GRAY, 1}, Case{"colour", IMAGECOMP_KIND_COLOR, 3}}) {
        SCOPED_TRACE(c.name);
        ImageFields s = grayImage(smooth(64 * 32 * c.bytesPerPixel, 3));
        s.kind = c.kind;
        std::vector<BYTE> results[2];
        // The file first: once the in-memory road has a work area, the job keeps it.
        for (bool throughFile : {true, false}) {
            FakeZodu fake;
            useFakeZodu(&fake);
            refuseWorkBuffer(throughFile);
            ASSERT_EQ(run(s), 1);
            const auto r = last();
            EXPECT_EQ(u8(r, 39), IMAGECOMP_METHOD_ZODU);
            EXPECT_EQ(fake.bitsPerPixel, 8 * c.bytesPerPixel);
            EXPECT_EQ(fake.terminates, fake.inits);
            results[throughFile] = pixelsOf(r);
        }
        EXPECT_EQ(results[0], fakeCode(s, c.bytesPerPixel));
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST_F(ImageZodu, NotSmallerStaysRawOnBothRoads) {
    const ImageFields s = grayImage();
    for (bool throughFile : {true, false}) {
        SCOPED_TRACE(throughFile ? "temporary file" : "in memory");
        // Each line takes as many bytes as it has: with the end code the result is larger.
        FakeZodu fake;
        fake.lineBytes = 64;
        useFakeZodu(&fake);
        refuseWorkBuffer(throughFile);
        ASSERT_EQ(run(s), 1);
        const auto r = last();
        EXPECT_EQ(u8(r, 39), kNoMethodUsed);
        EXPECT_EQ(u32(r, 40), s.pixels.size());
        EXPECT_EQ(pixelsOf(r), s.pixels);
        EXPECT_EQ(fake.terminates, fake.inits);
    }
}

TEST_F(ImageZodu, TheJobsWorkAreaServesTheNextImagesInMemory) {
    // The first image gets the work area; the next ones find it, even when no further
    // memory is to be had and the temporary file could not be written.
    const ImageFields s = grayImage();
    ASSERT_EQ(run(s), 1);
    ASSERT_EQ(u8(last(), 39), IMAGECOMP_METHOD_ZODU);
    const std::vector<BYTE> first = pixelsOf(last());
    refuseWorkBuffer(true);
    failTempFileWrites(true);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run(s), 1);
        EXPECT_EQ(u8(last(), 39), IMAGECOMP_METHOD_ZODU);
        EXPECT_EQ(pixelsOf(last()), first);
    }
}

TEST_F(ImageZodu, TemporaryFileWriteFailureLeavesTheImageRawAndTheJobGoing) {
    const ImageFields s = grayImage();
    FakeZodu fake;
    useFakeZodu(&fake);
    refuseWorkBuffer(true);
    failTempFileWrites(true);
    ASSERT_EQ(run(s), 1);
    EXPECT_EQ(u8(last(), 39), kNoMethodUsed);
    EXPECT_EQ(pixelsOf(last()), s.pixels);
    // The next image, with the file working again, is compressed.
    failTempFileWrites(false);
    ASSERT_EQ(run(s), 1);
    EXPECT_EQ(u8(last(), 39), IMAGECOMP_METHOD_ZODU);
}

TEST_F(ImageZodu, ReadBackFailureFailsTheObject) {
    const ImageFields s = grayImage();
    FakeZodu fake;
    useFakeZodu(&fake);
    refuseWorkBuffer(true);
    failTempFileReads(true);
    EXPECT_EQ(run(s), 0);
    EXPECT_TRUE(spooltest::seenRecords().empty());
}

TEST_F(ImageZodu, ResultCodesOfTheTemporaryFileRoad) {
    FakeZodu fake;
    useFakeZodu(&fake);
    refuseWorkBuffer(true);
    TempFile file;
    ASSERT_EQ(tempFile_init(&file, FALSE, nullptr), 0);
    struct Case {
        bool failWrites, failReads;
        int method, stage;
    };
    for (const Case& c : {Case{true, false, IMAGECOMP_TEMPFILE_FAILED, IMAGECOMP_RAW},
                          Case{false, true, IMAGECOMP_READBACK_FAILED, IMAGECOMP_TEMPFILE_ERROR},
                          Case{false, false, IMAGECOMP_DONE, IMAGECOMP_COMPRESSED}}) {
        failTempFileWrites(c.failWrites);
        failTempFileReads(c.failReads);
        LocalImage a(64, 32, IMAGECOMP_KIND_GRAY, 8, smooth(2048), IMAGECOMP_METHOD_ZODU);
        a.desc.pTempFile = &file;
        EXPECT_EQ(_ImageComp_CompressByZODU(&a.desc, a.pixels.data()), c.method);
        LocalImage b(64, 32, IMAGECOMP_KIND_GRAY, 8, smooth(2048), IMAGECOMP_METHOD_ZODU);
        b.desc.pTempFile = &file;
        EXPECT_EQ(ImageComp_CompressImageData(&b.desc, b.pixels.data()), c.stage);
    }
    LocalImage noFile(64, 32, IMAGECOMP_KIND_GRAY, 8, smooth(2048), IMAGECOMP_METHOD_ZODU);
    EXPECT_EQ(_ImageComp_CompressByZODU(&noFile.desc, noFile.pixels.data()), IMAGECOMP_MISSING_ARGUMENTS);
    tempFile_closeAndDelete(&file);
}

} // namespace

// The work area a job gives back at its end: one of a megabyte and more waits for the next
// job of the process, whether or not a job ended before; a smaller one is freed.
TEST(ImageWorkArea, AJobsLargeWorkAreaWaitsForTheNextJobAndASmallOneIsFreed) {
    struct Case {
        const char* name;
        SIZE_T bytes;
        bool kept;
    };
    for (const Case& c : {Case{"large", SIZE_T(3) << 20, true}, Case{"small", SIZE_T(64) << 10, false}}) {
        SCOPED_TRACE(c.name);
        while (LPBYTE spare = ImageComp_TakeSpare(SIZE_T(1) << 20))
            GlobalFree(spare);
        const DWORD live = KavPlat_LiveGlobalBlocks();
        auto* area = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, c.bytes));
        ASSERT_NE(area, nullptr);
        ImageComp_KeepWorkArea(area);
        EXPECT_EQ(KavPlat_LiveGlobalBlocks(), live + (c.kept ? 1 : 0));
        LPBYTE taken = ImageComp_TakeSpare(std::max(c.bytes, SIZE_T(1) << 20));
        EXPECT_EQ(taken, c.kept ? area : nullptr);
        if (taken != nullptr)
            GlobalFree(taken);
        EXPECT_EQ(KavPlat_LiveGlobalBlocks(), live);
    }
}
