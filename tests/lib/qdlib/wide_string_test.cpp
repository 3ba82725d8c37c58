// Copies and lengths of UTF-16 strings that lie inside stored records: at odd addresses
// and in fields that may lack their NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"

namespace {

// The text (without its NUL unless terminated) at byte 1 of a new block of exactly the
// bytes it takes, so that a read past the field is a read past the block.
std::unique_ptr<BYTE[]> l_oddField(std::u16string_view text, bool terminated, LPCWSTR* field) {
    const size_t bytes = 1 + (text.size() + (terminated ? 1 : 0)) * sizeof(WCHAR);
    auto block = std::make_unique<BYTE[]>(bytes);
    std::memcpy(block.get() + 1, text.data(), text.size() * sizeof(WCHAR));
    *field = reinterpret_cast<LPCWSTR>(block.get() + 1);
    return block;
}

TEST(WideString, CopiesAndMeasuresAStringAtAnOddAddress) {
    LPCWSTR field = nullptr;
    const auto block = l_oddField(u"Letter", true, &field);
    EXPECT_EQ(qdlib_UnalignedWideLength(field), 6u);
    EXPECT_EQ(qdlib_UnalignedWideChar(field, 5), u'r');
    LPWSTR copy = qdlib_WideDup(field);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"Letter");
    EXPECT_EQ(qdlib_MemSize(copy), 7 * sizeof(WCHAR));
    qdlib_MemFree(copy);
}

TEST(WideString, AFieldWithoutItsNulIsReadNoFurtherThanTheLimit) {
    struct Case {
        const char* name;
        size_t limit;
        std::u16string expected;
    };
    const Case cases[] = {
        {"the whole field", 8, u"A4 Small"},
        {"cut inside it", 2, u"A4"},
        {"nothing", 0, u""},
    };
    for (const Case& c : cases) {
        LPCWSTR field = nullptr;
        const auto block = l_oddField(u"A4 Small", false, &field);
        EXPECT_EQ(qdlib_UnalignedWideLength(field, c.limit), c.expected.size()) << c.name;
        LPWSTR copy = qdlib_WideDup(field, c.limit);
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(std::u16string(copy), c.expected) << c.name;
        qdlib_MemFree(copy);
    }
}

TEST(WideString, NullHasNoCopyAndNoLength) {
    EXPECT_EQ(qdlib_WideDup(nullptr), nullptr);
    EXPECT_EQ(qdlib_UnalignedWideLength(nullptr), 0u);
    LPWSTR empty = qdlib_WideDup(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    qdlib_MemFree(empty);
}

} // namespace
