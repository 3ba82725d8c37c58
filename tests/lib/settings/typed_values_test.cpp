// The typed-value helpers: conversion, storing into a slot, formatting and comparison by
// value type.
#include <string>

#include "printer_fixture.h"
#include "settings/setting_access.h"
#include "settings/typed_values.h"

namespace {

using namespace printer_test;

// Type numbers in these checks: 1 and 3 read an unsigned 16-bit value, 2 a signed 16-bit one, 4 a
// signed and 5 an unsigned 32-bit one, 8 a byte and 6 a wide string.
TEST(TypedValues, ConvertStoreFormatCompare) {
    const DWORD all = 0xFFFFFFFFu, one = 1;
    // With all bits set the type alone decides the order against 1: type 5 sees 4294967295 and
    // answers 1, type 4 sees -1 and answers -1.
    EXPECT_EQ(cdmCompare(5, &all, &one), 1);
    EXPECT_EQ(cdmCompare(4, &all, &one), -1);
    EXPECT_EQ(cdmCompare(1, &one, &one), 0);
    EXPECT_EQ(cdmCompare(2, &all, &one), -1);
    EXPECT_EQ(cdmCompare(3, &all, &one), 1);
    EXPECT_EQ(cdmCompare(8, &all, &one), 1);
    // 2 is no order at all: it answers a type that cannot be compared, even for equal operands,
    // and a null operand.
    EXPECT_EQ(cdmCompare(7, &one, &one), 2);
    EXPECT_EQ(cdmCompare(9, &one, &one), 2);
    EXPECT_EQ(cdmCompare(1, nullptr, &one), 2);
    EXPECT_EQ(cdmCompare(6, u"abc", u"abd"), -1);
    EXPECT_EQ(cdmCompare(6, u"abc", u"abc"), 0);
    EXPECT_EQ(cdmCompare(6, u"b", u"abc"), 1);

    // Each width and sign reads v differently: the low word 0xFF80 is 65408 unsigned and -128
    // signed, the low byte 0x80 is 128, and the whole is 305463168.
    const DWORD v = 0x1234FF80u;
    EXPECT_EQ(cdmDmConvertWORD(1, &v), 0xFF80);
    EXPECT_EQ(cdmDmConvertWORD(8, &v), 0x80);
    EXPECT_EQ(cdmDmConvertINT(2, &v), -128);
    EXPECT_EQ(cdmDmConvertDWORD(3, &v), 0xFF80u);
    EXPECT_EQ(cdmDmConvertDWORD(5, &v), v);
    EXPECT_EQ(cdmDmConvertDWORD(6, &v), 0u);
    EXPECT_EQ(cdmDmConvertDWORD(1, nullptr), 0u);

    // The slot starts with all bits set, so a store that wrote only the low 16 or 8 bits would
    // leave ones above them and fail the DWORD checks.
    DDMSLOT slot = ~DDMSLOT(0);
    ASSERT_TRUE(cdmSetData(3, &slot, &v));
    EXPECT_EQ(DWORD(slot), 0xFF80u);
    ASSERT_TRUE(cdmSetData(8, &slot, &v));
    EXPECT_EQ(DWORD(slot), 0x80u);
    ASSERT_TRUE(cdmSetData(6, &slot, u"text"));
    EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(slot)), "text");
    EXPECT_FALSE(cdmSetData(9, &slot, &v));
    EXPECT_FALSE(cdmSetData(1, &slot, nullptr));

    WCHAR buffer[32];
    EXPECT_EQ(text(cdmDmConvertStr(2, &v, buffer)), "-128");
    EXPECT_EQ(text(cdmDmConvertStr(3, &v, buffer)), "65408");
    EXPECT_EQ(text(cdmDmConvertStr(8, &v, buffer)), "128");
    EXPECT_EQ(text(cdmDmConvertStr(1, &v, buffer)), "305463168");
    EXPECT_EQ(text(cdmDmConvertStr(6, u"Stamp", buffer)), "Stamp");
    EXPECT_EQ(cdmDmConvertStr(7, &v, buffer), nullptr);
    EXPECT_EQ(cdmDmConvertStr(1, nullptr, buffer), nullptr);
    // The size counts the closing NUL: 5 leaves room for four characters.
    EXPECT_EQ(text(cdmDmConvertStr(6, u"long text", buffer, 5)), "long") << "cut to the buffer";
}

} // namespace
