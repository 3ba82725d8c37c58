// The choice of compression method: requested method x colour kind x bits x data length
// x current raster operation.
#include <gtest/gtest.h>

#include "compress/image_records.h"

using namespace imagetest;

namespace {

enum class Rop { None, SourceCopy, Other, OtherKind };

struct MethodCase {
    BYTE requested, kind, bits;
    DWORD length;
    Rop rop;
    BYTE expected;
};

TEST(ImageCompressMethod, ChoiceTable) {
    const BYTE Z = IMAGECOMP_METHOD_ZODU, J = IMAGECOMP_METHOD_JPEG, D = IMAGECOMP_METHOD_DELTAROW,
               M = IMAGECOMP_METHOD_MMR, N = IMAGECOMP_METHOD_NONE;
    const MethodCase cases[] = {
        // ZODU requested: 24-bit colour and 8-bit gray and index images; 1-bit index falls to delta row.
        {8, 4, 24, 1023, Rop::SourceCopy, N},
        {8, 4, 24, 1024, Rop::SourceCopy, Z},
        {8, 3, 8, 1024, Rop::None, Z},
        {8, 10, 8, 1024, Rop::None, Z},
        {8, 11, 8, 1024, Rop::None, Z},
        {8, 3, 16, 1024, Rop::None, N},
        {8, 10, 1, 1024, Rop::None, D},
        {8, 11, 1, 1024, Rop::None, D},
        {8, 11, 1, 1023, Rop::None, N},
        // JPEG requested: only under source copy, else ZODU where it fits, else delta row.
        {4, 4, 24, 1024, Rop::SourceCopy, J},
        {4, 4, 24, 1023, Rop::SourceCopy, N},
        {4, 3, 8, 1024, Rop::SourceCopy, J},
        {4, 10, 8, 1024, Rop::SourceCopy, J},
        {4, 11, 8, 1024, Rop::SourceCopy, Z},
        {4, 4, 24, 1024, Rop::Other, Z},
        {4, 4, 24, 1024, Rop::OtherKind, Z},
        {4, 3, 8, 1024, Rop::None, Z},
        {4, 10, 1, 1024, Rop::SourceCopy, D},
        {4, 3, 1, 1024, Rop::SourceCopy, N},
        // Delta row and MMR: 1-bit index images only.
        {7, 10, 1, 1024, Rop::None, D},
        {7, 11, 1, 1023, Rop::None, N},
        {7, 3, 8, 1024, Rop::None, N},
        {6, 11, 1, 1024, Rop::None, M},
        {6, 10, 1, 1023, Rop::None, N},
        {6, 10, 8, 1024, Rop::None, N},
        // Other requests.
        {0, 4, 24, 4096, Rop::SourceCopy, N},
        {1, 4, 24, 4096, Rop::SourceCopy, N},
        {5, 3, 8, 4096, Rop::SourceCopy, N},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "requested " << int(c.requested) << " kind " << int(c.kind) << " bits " << int(c.bits)
                     << " length " << c.length << " rop " << int(c.rop));
        // 16 lines of 8 pixels need at most 384 bytes: the length alone decides.
        LocalImage image(8, 16, c.kind, c.bits, std::vector<BYTE>(c.length), c.requested);
        image.desc.ropKind = c.rop == Rop::None ? 0 : c.rop == Rop::OtherKind ? 1 : IMAGECOMP_ROP_KIND;
        image.desc.ropValue = c.rop == Rop::None ? 0 : c.rop == Rop::Other ? 0x66 : IMAGECOMP_ROP_SRCCOPY;
        EXPECT_EQ(ImageComp_GetCompressMethod(&image.desc), c.expected);
    }
}

TEST(ImageCompressMethod, NothingForImagesWithoutPixelsOrWithFewerBytesThanTheyNeed) {
    LocalImage absent(8, 16, IMAGECOMP_KIND_COLOR, 24, std::vector<BYTE>(2048), IMAGECOMP_METHOD_ZODU);
    absent.desc.compressible = 0;
    EXPECT_EQ(ImageComp_GetCompressMethod(&absent.desc), IMAGECOMP_METHOD_NONE);
    // 40 x 10 colour pixels need 1200 bytes; the record holds 1100.
    LocalImage shortData(40, 10, IMAGECOMP_KIND_COLOR, 24, std::vector<BYTE>(1100), IMAGECOMP_METHOD_ZODU);
    EXPECT_EQ(ImageComp_GetCompressMethod(&shortData.desc), IMAGECOMP_METHOD_NONE);
    LocalImage exact(40, 10, IMAGECOMP_KIND_COLOR, 24, std::vector<BYTE>(1200), IMAGECOMP_METHOD_ZODU);
    EXPECT_EQ(ImageComp_GetCompressMethod(&exact.desc), IMAGECOMP_METHOD_ZODU);
}

} // namespace
