// The image stage in a whole job: records read from the stream pass the colour stage, the
// image stage and the attribute cache, and come out as KELPO.
#include <gtest/gtest.h>

#include "compress/image_records.h"
#include "support/kelpo_capture.h"

using namespace spooltest;

namespace {

class ImageStageJobTest : public KelpoJobTest {};

// The stream form of a "CQ": its 58-byte head, then the data.
Bytes imageRecord(const imagetest::ImageFields& s) {
    Bytes head(58, 0);
    setU16(head, 0, uint16_t(int16_t(s.x)));
    for (size_t i = 0; i < 6; ++i)
        setU16(head, 4 + 2 * i, uint16_t(int16_t(s.matrix[i])));
    setU16(head, 16, s.width);
    setU16(head, 18, s.height);
    head[26] = 2;
    head[27] = s.kind;
    head[28] = s.kind == IMAGECOMP_KIND_INDEX_GRAY || s.kind == IMAGECOMP_KIND_INDEX_COLOR ? 8 : 0;
    head[38] = s.bits;
    head[39] = imagetest::kNoMethodUsed;
    setU32(head, 40, uint32_t(s.pixels.size()));
    head[52] = s.requested;
    setU32(head, 54, s.rotation);
    head.insert(head.end(), s.pixels.begin(), s.pixels.end());
    return StreamBuilder().record(letter("CQ"), head).bytes();
}

TEST_F(ImageStageJobTest, FlaggedGrayImageUnderSourceCopyIsTurnedAndSentAsJpeg) {
    imagetest::ImageFields s;
    s.width = 65;
    s.height = 70;
    s.rotation = 1;
    s.requested = IMAGECOMP_METHOD_JPEG;
    s.matrix[0] = 3;
    s.matrix[3] = 4;
    s.matrix[4] = s.matrix[5] = 0;
    for (DWORD i = 0; i < 65u * 70u; ++i)
        s.pixels.push_back(BYTE(60 + i % 65 + i / 65));
    const Bytes stream = cat({StreamBuilder().record(TVKOP_EA, {0x90}).bytes(),
                              StreamBuilder().record(letter("AL"), {2, 204, 0, 0, 0}).bytes(), imageRecord(s),
                              StreamBuilder().record(letter("EB")).bytes()});
    const Run r = run(stream);
    ASSERT_TRUE(r.ok);
    // Width and height swapped, the matrix turned, the y origin moved by 70 / 4; then the
    // JPEG's start marker.
    Bytes head = op("CQ");
    for (int16_t v : {int16_t(100), int16_t(17), int16_t(0), int16_t(3), int16_t(-4), int16_t(0), int16_t(0),
                      int16_t(0), int16_t(70), int16_t(65)})
        be16(head, uint16_t(v));
    // No mask; the data with colour kind 5, head bytes 37 and 38 (8 bits a sample) as
    // sent, method 4.
    head.insert(head.end(), {0, 2, IMAGECOMP_KIND_JPEG, 0, 8, IMAGECOMP_METHOD_JPEG});
    ASSERT_EQ(occurrences(r.bytes, head), 1u);
    const size_t at =
        size_t(std::search(r.bytes.begin(), r.bytes.end(), head.begin(), head.end()) - r.bytes.begin());
    ASSERT_LE(at + head.size() + 7, r.bytes.size());
    const uint32_t length = uint32_t(r.bytes[at + head.size()]) << 24 |
                            uint32_t(r.bytes[at + head.size() + 1]) << 16 |
                            uint32_t(r.bytes[at + head.size() + 2]) << 8 | r.bytes[at + head.size() + 3];
    EXPECT_LT(length, s.pixels.size());
    EXPECT_EQ(r.bytes[at + head.size() + 4], 0xFF);
    EXPECT_EQ(r.bytes[at + head.size() + 5], 0xD8);
}

} // namespace
