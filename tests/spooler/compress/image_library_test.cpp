// Delta row and MMR of 1-bit index images through the compression library: the library
// of the driver directory (its output decoded), none, and a test double.
#include <gtest/gtest.h>

#include "compress/image_stage_fixture.h"
#include "outside/compression/delta_row_decoder.h"
#include "outside/compression/g4_oracle.h"
#include "support/kelpo_capture.h"

using namespace imagetest;

namespace {

// Runs 1-bit index images through delta row and MMR and checks both the image description and the
// bytes left behind. The real library is loaded from the driver directory and its output is
// decoded back to the source picture, while a fake with a chosen output size tests the limit at
// which a result is still taken. A bitmap goes through init, compress, get and finish in that
// order, and the library handle is freed after its last bitmap.
constexpr char16_t kLibraryPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavqdcmp.dll";

// A 1-bit image of 200 x 60 pixels (25 bytes a line): bars that shift every 10 lines.
std::vector<BYTE> bars() {
    std::vector<BYTE> v(25 * 60, 0);
    for (DWORD y = 0; y < 60; ++y)
        for (DWORD x = 0; x < 200; ++x)
            if ((x + 3 * (y / 10)) % 40 < 12)
                v[y * 25 + x / 8] |= BYTE(0x80 >> (x % 8));
    return v;
}

class ImageLibrary : public ImageStageTest {};

TEST_F(ImageLibrary, LoadsOnlyALibraryWithAllSixExports) {
    CompressLibrary* library = Compress_LoadCompress32(kLibraryPath);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Compress_FreeCompress32(library), 0);
    // The settings-access library has none of them; the other file does not exist.
    EXPECT_EQ(Compress_LoadCompress32(KAVPLAT_DRIVER_DIRECTORY u"kavroddm.dll"), nullptr);
    EXPECT_EQ(Compress_LoadCompress32(KAVPLAT_DRIVER_DIRECTORY u"missing.dll"), nullptr);
    EXPECT_EQ(Compress_LoadCompress32(nullptr), nullptr);
}

TEST_F(ImageLibrary, DeltaRowAndMmrDecodeToTheImage) {
    CompressLibrary* library = Compress_LoadCompress32(kLibraryPath);
    ASSERT_NE(library, nullptr);
    const std::vector<BYTE> pixels = bars();
    for (BYTE method : {BYTE(IMAGECOMP_METHOD_DELTAROW), BYTE(IMAGECOMP_METHOD_MMR)}) {
        SCOPED_TRACE(int(method));
        // Compression replaces the bytes in place, so each method starts from a new copy of the
        // picture.
        LocalImage image(200, 60, IMAGECOMP_KIND_INDEX_COLOR, 1, pixels, method);
        image.desc.library = library;
        ASSERT_EQ(ImageComp_CompressImageData(&image.desc, image.pixels.data()), IMAGECOMP_COMPRESSED);
        EXPECT_EQ(image.usedMethod, method);
        EXPECT_LT(image.dataLength(), pixels.size());
        // The MMR decoder takes the width in pixels, the delta row decoder the line length in
        // bytes: 200 pixels / 8 = 25.
        const auto decoded = method == IMAGECOMP_METHOD_MMR ? kavtest::decodeG4(image.data(), 200, 60)
                                                            : kavtest::decodeDeltaRows(image.data(), 25, 60);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, pixels);
    }
    Compress_FreeCompress32(library);
}

TEST_F(ImageLibrary, GetBitmapRefusesRoomSmallerThanTheResult) {
    CompressLibrary* library = Compress_LoadCompress32(kLibraryPath);
    ASSERT_NE(library, nullptr);
    const std::vector<BYTE> pixels = bars();
    ASSERT_EQ(Compress_InitBitmap32(library, 2, 200, 60, 25), 0);
    DWORD size = 0;
    ASSERT_EQ(Compress_CompressBitmap32(library, pixels.data(), 60, &size), 0);
    // With more than one byte of output, size - 1 below is still a room that is not empty.
    ASSERT_GT(size, 1u);
    std::vector<BYTE> out(size, 0xCC);
    EXPECT_EQ(Compress_GetBitmap32(library, out.data(), size - 1), 1);
    // The fill value is intact, so the refusal comes before any byte is written. The result also
    // stays available: the next call, with enough room, succeeds without compressing again.
    EXPECT_EQ(out, std::vector<BYTE>(size, 0xCC));
    EXPECT_EQ(Compress_GetBitmap32(library, out.data(), size), 0);
    EXPECT_EQ(Compress_FinishBitmap32(library), 0);
    Compress_FreeCompress32(library);
}

TEST_F(ImageLibrary, WithoutALibraryTheImageStaysRaw) {
    for (BYTE method : {BYTE(IMAGECOMP_METHOD_DELTAROW), BYTE(IMAGECOMP_METHOD_MMR)}) {
        LocalImage image(200, 60, IMAGECOMP_KIND_INDEX_GRAY, 1, bars(), method);
        // The description starts zeroed and no library is set, so the method is chosen but cannot
        // run; length, bytes and used method stay as they were.
        EXPECT_EQ(ImageComp_CompressImageData(&image.desc, image.pixels.data()), IMAGECOMP_RAW);
        EXPECT_EQ(image.usedMethod, kNoMethodUsed);
        EXPECT_EQ(image.data(), bars());
    }
}

TEST_F(ImageLibrary, OutputLargerThanTheDataLeavesItRawAndEndsTheBitmap) {
    spooltest::FakeCompression fake;
    // One byte more than the image: 1501 against 1500.
    fake.output.assign(bars().size() + 1, 0xAB);
    spooltest::useFakeCompression(&fake);
    LocalImage image(200, 60, IMAGECOMP_KIND_INDEX_GRAY, 1, bars(), IMAGECOMP_METHOD_MMR);
    image.desc.library = spooltest::fakeCompressionLibrary();
    EXPECT_EQ(ImageComp_CompressImageData(&image.desc, image.pixels.data()), IMAGECOMP_RAW);
    EXPECT_EQ(image.usedMethod, kNoMethodUsed);
    EXPECT_EQ(image.data(), bars());
    EXPECT_EQ(fake.method, 2u);
    EXPECT_EQ(fake.width, 200u);
    EXPECT_EQ(fake.lines, 60u);
    EXPECT_EQ(fake.bytesPerLine, 25u);
    // The bitmap is finished even though its output was rejected.
    EXPECT_EQ(fake.finishCalls, 1);
    // As large as the data is taken.
    fake.output.resize(bars().size());
    // The same image can be used again because the rejected run left its 1500 bytes and its length
    // unchanged.
    fake.finishCalls = 0;
    EXPECT_EQ(ImageComp_CompressImageData(&image.desc, image.pixels.data()), IMAGECOMP_COMPRESSED);
    EXPECT_EQ(image.usedMethod, IMAGECOMP_METHOD_MMR);
    EXPECT_EQ(image.data(), fake.output);
    EXPECT_EQ(fake.finishCalls, 1);
    // The fake is a local object, so it is unhooked before it goes out of scope.
    spooltest::useFakeCompression(nullptr);
}

} // namespace
