// The shared byte-order header: exact bytes in both orders, and the bounds at the end of
// a span (a read or write that would pass it fails and touches nothing).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "byte_order.h"

namespace {

// Six different bytes, so a value shows both where it was read and in which order.
constexpr std::array<uint8_t, 6> kBytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// Reads are usable in constant expressions, so tables of stored layouts can be checked at
// compile time.
constexpr uint32_t constantRead() {
    uint32_t v = 0;
    // A failed read yields 0, which differs from the expected constant, so the assertion below
    // also catches a refusal.
    return kav_get_u32be(kBytes, 2, &v) ? v : 0;
}
static_assert(constantRead() == 0x33445566u);

// One read and its expected outcome. For a refused read, value is the output's starting pattern.
struct ReadCase {
    const char* name;
    size_t width;
    bool bigEndian;
    size_t offset;
    bool ok;
    uint32_t value;
};

// The output after the read; it starts as 0xBEEF (16 bits) or 0xDEADBEEF (32 bits).
uint32_t read(const ReadCase& c, std::span<const uint8_t> bytes, bool* ok) {
    // Any width other than 2 is read as 32 bits.
    if (c.width == 2) {
        uint16_t w = 0xBEEF;
        *ok = c.bigEndian ? kav_get_u16be(bytes, c.offset, &w) : kav_get_u16le(bytes, c.offset, &w);
        // Widened without sign, so an untouched output comes back as 0x0000BEEF.
        return w;
    }
    uint32_t v = 0xDEADBEEFu;
    *ok = c.bigEndian ? kav_get_u32be(bytes, c.offset, &v) : kav_get_u32le(bytes, c.offset, &v);
    return v;
}

TEST(ByteOrder, ReadsBothOrdersUpToTheLastByteAndNoFurther) {
    // The wrapping offsets catch a bounds test that adds first: max - 1 plus 4 is 2, and max plus
    // 2 is 1, both of which would seem to lie within the six bytes.
    const ReadCase cases[] = {
        {"u16le at 0", 2, false, 0, true, 0x2211},
        {"u16be at 0", 2, true, 0, true, 0x1122},
        {"u16le ending on the last byte", 2, false, 4, true, 0x6655},
        {"u16be ending on the last byte", 2, true, 4, true, 0x5566},
        {"u16le one byte past the end", 2, false, 5, false, 0xBEEF},
        {"u16be one byte past the end", 2, true, 5, false, 0xBEEF},
        {"u16le at the end", 2, false, 6, false, 0xBEEF},
        {"u32le ending on the last byte", 4, false, 2, true, 0x66554433u},
        {"u32be ending on the last byte", 4, true, 2, true, 0x33445566u},
        {"u32le one byte past the end", 4, false, 3, false, 0xDEADBEEFu},
        {"u32be one byte past the end", 4, true, 3, false, 0xDEADBEEFu},
        {"u32le at an offset that wraps", 4, false, std::numeric_limits<size_t>::max() - 1, false,
         0xDEADBEEFu},
        {"u16be at an offset that wraps", 2, true, std::numeric_limits<size_t>::max(), false, 0xBEEF},
    };
    for (const ReadCase& c : cases) {
        bool ok = false;
        const uint32_t v = read(c, kBytes, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        // A refused read leaves the output as it was.
        EXPECT_EQ(v, c.value) << c.name;
    }
}

TEST(ByteOrder, EmptyAndMissingOutputsAreRefused) {
    // Any value but 0 would do as a start: it shows that a refused read does not clear its output.
    uint16_t w = 7;
    uint32_t d = 7;
    EXPECT_FALSE(kav_get_u16le({}, 0, &w));
    EXPECT_FALSE(kav_get_u32be({}, 0, &d));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(d, 7u);
    // There is room for these reads, so the null output alone is the reason for refusal.
    EXPECT_FALSE(kav_get_u16be(kBytes, 0, nullptr));
    EXPECT_FALSE(kav_get_u32le(kBytes, 0, nullptr));
    std::array<uint8_t, 0> none{};
    EXPECT_FALSE(kav_put_u16le(none, 0, 1));
}

using Put = bool (*)(std::span<uint8_t>, size_t, uint32_t);
// These wrappers give the four writers one signature for the table. The 16-bit ones keep the low
// half: 0x12345678 is written as 0x5678, which is 78 56 with the low byte first.
constexpr Put kPut16le = [](std::span<uint8_t> b, size_t o, uint32_t v) {
    return kav_put_u16le(b, o, uint16_t(v));
};
constexpr Put kPut16be = [](std::span<uint8_t> b, size_t o, uint32_t v) {
    return kav_put_u16be(b, o, uint16_t(v));
};
constexpr Put kPut32le = [](std::span<uint8_t> b, size_t o, uint32_t v) { return kav_put_u32le(b, o, v); };
constexpr Put kPut32be = [](std::span<uint8_t> b, size_t o, uint32_t v) { return kav_put_u32be(b, o, v); };

TEST(ByteOrder, WritesExactBytesAndRefusesToPassTheEnd) {
    // Adding the width of 4 wraps to 1, which a test of offset plus width against the size of 5
    // would let through.
    constexpr size_t kWrapping = std::numeric_limits<size_t>::max() - 2;
    struct WriteCase {
        const char* name;
        Put put;
        size_t offset;
        bool ok;
        std::array<uint8_t, 5> expected; // untouched bytes stay 0xEE
    };
    const WriteCase cases[] = {
        {"u16le at the end", kPut16le, 3, true, {0xEE, 0xEE, 0xEE, 0x78, 0x56}},
        {"u16be at the end", kPut16be, 3, true, {0xEE, 0xEE, 0xEE, 0x56, 0x78}},
        {"u32le at the end", kPut32le, 1, true, {0xEE, 0x78, 0x56, 0x34, 0x12}},
        {"u32be at the end", kPut32be, 1, true, {0xEE, 0x12, 0x34, 0x56, 0x78}},
        {"u16le one past", kPut16le, 4, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"u32be one past", kPut32be, 2, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"u32le wrapping", kPut32le, kWrapping, false, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const WriteCase& c : cases) {
        std::array<uint8_t, 5> bytes;
        // 0xEE is none of the bytes written (12, 34, 56, 78), so even a partial write before a
        // refusal would show.
        bytes.fill(0xEE);
        EXPECT_EQ(c.put(bytes, c.offset, 0x12345678u), c.ok) << c.name;
        EXPECT_EQ(bytes, c.expected) << c.name;
    }
}

TEST(ByteOrder, NumbersOfOneToFourBytesRoundTripInBothOrders) {
    for (size_t width = 1; width <= 4; ++width) {
        // Cuts the value to the width: 0x84, 0x8384, 0x828384. Width 4 is kept apart because
        // shifting a 32-bit number by 32 is undefined. Every byte has its top bit set, so a sign
        // extension while reading would spoil the result.
        const uint32_t value = width == 4 ? 0x81828384u : 0x81828384u & ((1u << (8 * width)) - 1);
        std::array<uint8_t, 4> le{}, be{};
        ASSERT_TRUE(kav_put_le(le, 0, width, value)) << width;
        ASSERT_TRUE(kav_put_be(be, 0, width, value)) << width;
        // The two orders must mirror each other within the width, not within the four-byte array.
        for (size_t i = 0; i < width; ++i)
            EXPECT_EQ(le[i], be[width - 1 - i]) << width;
        EXPECT_EQ(le[0], 0x84) << width; // the low byte first
        uint32_t a = 0, b = 0;
        // The span is cut to exactly width bytes, so the read has to end on its last byte.
        ASSERT_TRUE(kav_get_le(std::span<const uint8_t>(le).first(width), 0, width, &a));
        ASSERT_TRUE(kav_get_be(std::span<const uint8_t>(be).first(width), 0, width, &b));
        EXPECT_EQ(a, value) << width;
        EXPECT_EQ(b, value) << width;
        // One byte less than the width is a read past the end.
        EXPECT_FALSE(kav_get_le(std::span<const uint8_t>(le).first(width - 1), 0, width, &a)) << width;
    }
    uint32_t v = 0;
    std::array<uint8_t, 8> eight{};
    // Eight bytes leave room enough; it is the width that is refused, as only 1 to 4 are accepted
    // here.
    EXPECT_FALSE(kav_get_le(eight, 0, 0, &v));
    EXPECT_FALSE(kav_get_be(eight, 0, 5, &v));
    EXPECT_FALSE(kav_put_le(eight, 0, 5, 1));
    // The refused write of width 5 left all bytes at zero.
    EXPECT_EQ(eight, (std::array<uint8_t, 8>{}));
}

TEST(ByteOrder, AppendersGrowTheVectorByTheWidth) {
    // The byte already present must survive in front, since the appenders only add at the end.
    std::vector<uint8_t> out = {0xAA};
    kav_append_u16le(out, 0x1234);
    kav_append_u32le(out, 0x89ABCDEFu);
    kav_append_u32be(out, 0x89ABCDEFu);
    // Unlike the 1 to 4 bytes of the fixed-span calls, the appender takes widths up to 8.
    kav_append_le(out, 0x0102030405060708ull, 8);
    kav_append_le(out, 0xFF, 9); // wider than 8 bytes: nothing
    // 1 + 2 + 4 + 4 + 8 = 19 bytes; the call with width 9 adds none.
    const std::vector<uint8_t> expected = {0xAA, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x89, 0xAB, 0xCD,
                                           0xEF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(out, expected);
}

} // namespace
