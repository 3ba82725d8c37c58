// User-defined paper ids and default names, locale paper defaults per country, units
// and the language of the resource file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qdlib/qdlib.h"
#include "common/resource_service.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

// ---- user-defined papers ----------------------------------------------------------

TEST(UsrDefPaper, PaperIdsAndSlots) {
    struct Case {
        WORD paperId;
        WORD slot; // 0xFFFF: not user-defined
    };
    // User-defined ids come in two runs: 262 to 266 are slots 0 to 4, then the count resumes at
    // 287 with slot 5 and ends at 301 with slot 19. Subtracting 262 is therefore right for the
    // lower run alone; in the upper run the offset is 282. The rows 261, 267, 286 and 302 test the
    // ids just outside both runs.
    const Case cases[] = {
        {261, 0xFFFF}, {262, 0},  {264, 2},  {266, 4},      {267, 0xFFFF}, {286, 0xFFFF},
        {287, 5},      {292, 10}, {301, 19}, {302, 0xFFFF}, {0, 0xFFFF},   {0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paperId);
        EXPECT_EQ(qdLib_GetUsrDefPapIndex(c.paperId), c.slot);
        EXPECT_EQ(qdLib_IsUsrDefPaper(c.paperId), c.slot != 0xFFFF ? TRUE : FALSE);
    }
    // Every slot maps back to its paper id.
    for (WORD slot = 0; slot < 20; ++slot) {
        // The loop shows that the two functions are inverses of each other. The fixed value after
        // it pins slot 5, the first of the upper run, to 287.
        const WORD paperId = qdLib_GetUsrDefPapID(slot);
        EXPECT_EQ(qdLib_GetUsrDefPapIndex(paperId), slot) << "slot " << slot;
    }
    EXPECT_EQ(qdLib_GetUsrDefPapID(5), 287);
    // A slot past 19 yields 0xFFFF, which the table above lists as not user-defined, so a failed
    // lookup fed into the other function still fails.
    EXPECT_EQ(qdLib_GetUsrDefPapID(20), 0xFFFF);
    EXPECT_EQ(qdLib_GetUsrDefPapID(0xFFFF), 0xFFFF);
}

TEST(UsrDefPaper, SizeSettingIds) {
    // With 20 slots the width ids start at 5889 and the length ids 20 later at 5909, so slot n has
    // its length at 5909 + n and slot 19 ends the range at 5928. The name ids that follow are not
    // size settings.
    EXPECT_FALSE(qdLib_IsUsrDefPapSizeDdmId(5888));
    EXPECT_TRUE(qdLib_IsUsrDefPapSizeDdmId(5889));  // width of slot 0
    EXPECT_TRUE(qdLib_IsUsrDefPapSizeDdmId(5909));  // length of slot 0
    EXPECT_TRUE(qdLib_IsUsrDefPapSizeDdmId(5928));  // length of slot 19
    EXPECT_FALSE(qdLib_IsUsrDefPapSizeDdmId(5929)); // name of slot 0
}

#ifdef KAV_KERNEL
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif

// The resource file of an installed machine, started as the libraries do at attach.
class ResourceFileTest : public kavtest::MachineTest {
protected:
    // The base machine has to exist before the driver files are installed on it, and the files go
    // in before the resource code is started with their path.
    void SetUp() override {
        MachineTest::SetUp();
        resource_ResetStateForTest();
        installDriverFiles();
        // The module is looked up by the address of a library function, which finds whatever
        // binary the library was linked into. The reference count is left unchanged, so no
        // FreeLibrary is owed for this handle.
        HMODULE own = nullptr;
        // The test executable has no Windows file name, so the path is the one used.
        ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCWSTR>(&qdLib_GetUsrDefPapID), &own));
        resource_startToUse(own, kDriverPath);
    }
    // Undoes SetUp in reverse: the resource file is let go and its process-wide state cleared
    // while the machine still exists.
    void TearDown() override {
        resource_finishToUse();
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }
};

TEST_F(ResourceFileTest, DefaultNameIsStringSixteenAndTheSlotNumber) {
    struct Case {
        WORD slot;
        int capacity;
        const char* expected;
    };
    // The number in the name is the slot plus one, so slot 0 gives 1 and slot 0xFFFE gives 65535.
    // Capacity counts the NUL: 14 leaves room for 13 characters, which turns "User Defined20" into
    // "User Defined2", and 1 leaves room for the NUL alone.
    const Case cases[] = {
        {0, 15, "User Defined1"},
        {19, 15, "User Defined20"}, // 14 characters and the NUL fill the callers' buffers
        {19, 14, "User Defined2"},  // cut, never overrun
        {4, 5, "User"},
        {4, 1, ""},
        {0xFFFE, 64, "User Defined65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " capacity " << c.capacity);
        WCHAR buffer[80];
        // The fill makes a stray write visible. The buffer holds 80 characters and the largest
        // capacity is 64, so the element at index capacity can be read in every row.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // A cut name still counts as success; callers cannot tell from the result that characters
        // were lost.
        EXPECT_TRUE(qdLib_GetUsrDefPap_DefaultName(c.slot, buffer, c.capacity));
        EXPECT_EQ(utf8(buffer), c.expected);
        EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity";
    }
}

TEST_F(ResourceFileTest, LanguageIsStringFiftyOneFortySix) {
    WORD langId = 0;
    EXPECT_TRUE(qdLib_GetLANGID(&langId));
    // 1033 is 0x0409, the Windows language id for US English.
    EXPECT_EQ(langId, 1033);
    EXPECT_FALSE(qdLib_GetLANGID(nullptr));
}

class NoResourceFileTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // State left by an earlier test is dropped and nothing is started afterwards, so the tests
        // of this fixture run without a resource file.
        resource_ResetStateForTest();
    }
};

TEST_F(NoResourceFileTest, DefaultNameFallsBackToTheBuiltInStem) {
    WCHAR buffer[15];
    EXPECT_TRUE(qdLib_GetUsrDefPap_DefaultName(2, buffer, 15));
    // The expected text is joined at compile time from adjacent literals: the built-in stem and
    // "3", which is slot 2 plus one.
    EXPECT_EQ(utf8(buffer), utf8(CDM_USERNAME u"3"));
    EXPECT_FALSE(qdLib_GetUsrDefPap_DefaultName(2, nullptr, 15));
    // Capacity 0 has no room even for the NUL and is refused, whereas capacity 1 succeeds with an
    // empty text.
    EXPECT_FALSE(qdLib_GetUsrDefPap_DefaultName(2, buffer, 0));
}

TEST_F(NoResourceFileTest, NoLanguageWithoutTheResourceFile) {
    // The odd start value shows that a failed call leaves the caller's variable alone.
    WORD langId = 77;
    EXPECT_FALSE(qdLib_GetLANGID(&langId));
    EXPECT_EQ(langId, 77);
}

// ---- locale defaults --------------------------------------------------------------

class LocaleDefaultsTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The answers are cached for the whole process, so they are cleared before and after each
        // test; otherwise the country of one test would decide the next.
        qdlib_ResetLocaleCacheForTest();
    }
    void TearDown() override {
        qdlib_ResetLocaleCacheForTest();
        MachineTest::TearDown();
    }
};

TEST_F(LocaleDefaultsTest, AnswersPerCountry) {
    struct Case {
        const char16_t* country; // "" makes the locale unreadable
        WORD letterFlag;
        signed char group;         // flag 0
        signed char groupWithFlag; // non-zero flag
        signed char default8K16K;
    };
    // The rows probe the edges of the ranges: 50, 59, 500 and 599 answer letter flag 1, while 60
    // and 600 answer 2. A non-zero flag turns group 3 into 0 and group 2 into 1, and leaves 0, 1
    // and 4 as they are. For an unreadable locale the letter flag still falls back to 2, but the
    // other two answers are -2.
    const Case cases[] = {
        {u"1", 1, 4, 4, 0},   {u"2", 1, 4, 4, 0},   {u"7", 2, 0, 0, 0},   {u"44", 2, 0, 0, 0},
        {u"52", 1, 3, 0, 0},  {u"55", 1, 3, 0, 0},  {u"50", 1, 0, 0, 0},  {u"59", 1, 0, 0, 0},
        {u"60", 2, 2, 1, 0},  {u"81", 2, 1, 1, 0},  {u"82", 2, 2, 1, 0},  {u"86", 2, 2, 1, 1},
        {u"593", 1, 3, 0, 0}, {u"500", 1, 0, 0, 0}, {u"599", 1, 0, 0, 0}, {u"600", 2, 0, 0, 0},
        {u"852", 2, 2, 1, 1}, {u"886", 2, 2, 1, 0}, {u"3", 2, 0, 0, 0},   {u"999", 2, 0, 0, 0},
        {u"", 2, -2, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "country '" << utf8(c.country) << "'");
        setString(u"Country", c.country);
#ifdef KAV_KERNEL
        // The graphics library has no locale: nothing depends on the country.
        qdlib_ResetLocaleCacheForTest();
        EXPECT_EQ(driver_get_letter_flag(1), 2);
        EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(0), -2);
        EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(1), -2);
        EXPECT_EQ(qdlib_Get8K16KDefault(), -2);
#else
        // The reset comes after the country is set, so that the first question below reads the new
        // value and not the answer of the previous row.
        qdlib_ResetLocaleCacheForTest();
        EXPECT_EQ(driver_get_letter_flag(1), c.letterFlag);
        EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(0), c.group);
        EXPECT_EQ(qdlib_Get8K16KDefault(), c.default8K16K);
        // Without this second reset the group kept for flag 0 would be returned again: country 52
        // would answer 3 where 0 is expected.
        qdlib_ResetLocaleCacheForTest();
        EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(1), c.groupWithFlag);
        // A capability mask passed as the flag counts as non-zero whatever its bits.
        qdlib_ResetLocaleCacheForTest();
        // The low 16 bits of 0x400000 are zero. A flag narrowed to a WORD would look like 0 and
        // answer 2 for country 1, where 1 is expected.
        EXPECT_EQ(driver_get_letter_flag(0x400000), c.letterFlag);
#endif
    }
}

TEST_F(LocaleDefaultsTest, FlagZeroAnswersA4WithoutLookingOrKeeping) {
    setString(u"Country", u"1");
    EXPECT_EQ(driver_get_letter_flag(0), 2);
#ifndef KAV_KERNEL
    // Country 1 still answers 1 here, so the 2 given for flag 0 was not cached. The next line
    // shows the reverse: a cached 1 does not reach a caller with flag 0.
    EXPECT_EQ(driver_get_letter_flag(1), 1);
    EXPECT_EQ(driver_get_letter_flag(0), 2);
#endif
}

#ifndef KAV_KERNEL
TEST_F(LocaleDefaultsTest, AnswersAreKeptForTheProcess) {
    setString(u"Country", u"52");
    EXPECT_EQ(driver_get_letter_flag(1), 1);
    EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(0), 3);
    EXPECT_EQ(qdlib_Get8K16KDefault(), 0);
    // Country 86 read afresh would answer 2 for the letter flag, 1 for the group with a flag and 1
    // for 8K/16K. Each differs from the kept answer, so a second look at the locale would show.
    setString(u"Country", u"86");
    EXPECT_EQ(driver_get_letter_flag(1), 1);
    // The kept group answer wins whatever the flag.
    EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(1), 3);
    EXPECT_EQ(qdlib_Get8K16KDefault(), 0);
}

TEST_F(LocaleDefaultsTest, UnreadableLocaleIsKeptToo) {
    setString(u"Country", u"");
    EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(0), -2);
    EXPECT_EQ(qdlib_Get8K16KDefault(), -2);
    EXPECT_EQ(driver_get_letter_flag(1), 2);
    // A failed read is cached like a good one. Country 1 would now give 4, 0 and 1, yet the
    // fallback answers stay until the cache is reset.
    setString(u"Country", u"1");
    EXPECT_EQ(qdlib_GetPaperSizeGroupDefault(0), -2);
    EXPECT_EQ(qdlib_Get8K16KDefault(), -2);
    EXPECT_EQ(driver_get_letter_flag(1), 2);
}
#endif

#ifdef KAV_KERNEL
TEST_F(LocaleDefaultsTest, KernelLetterFlagIsWhatWasPut) {
    // In the user-mode build this country answers 1; here the answer 2 shows that the setting is
    // not consulted.
    setString(u"Country", u"1");
    EXPECT_EQ(driver_get_letter_flag(1), 2); // nothing stored yet
    driver_put_letter_flag(1);
    EXPECT_EQ(driver_get_letter_flag(1), 1);
    // Flag 0 bypasses the stored value too, just as it bypasses the cache in the other build.
    EXPECT_EQ(driver_get_letter_flag(0), 2);
    driver_put_letter_flag(7); // not a letter flag: ignored
    EXPECT_EQ(driver_get_letter_flag(1), 1);
    driver_put_letter_flag(2);
    EXPECT_EQ(driver_get_letter_flag(1), 2);
}
#endif

// ---- units ------------------------------------------------------------------------

TEST(Units, MillimetresAndInches) {
    struct Case {
        LONG value;
        LONG inch; // qdlib_MMToInch(value)
        LONG mm;   // qdlib_InchToMM(value)
    };
    // Lengths are tenths of a millimetre and hundredths of an inch, so the factor is 2.54. Results
    // are rounded to the nearest unit: 2100 / 2.54 = 826.8 gives 827, and 1 x 2.54 gives 3.
    // Negative values mirror the positive ones.
    const Case cases[] = {
        {254, 100, 645},  {-254, -100, -645}, {100, 39, 254}, {-100, -39, -254}, {0, 0, 0},
        {1, 0, 3},        {2, 1, 5},          {-2, -1, -5},   {2100, 827, 5334}, {2970, 1169, 7544},
        {850, 335, 2159}, {1100, 433, 2794},  {13, 5, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(qdlib_MMToInch(c.value), c.inch);
        EXPECT_EQ(qdlib_InchToMM(c.value), c.mm);
    }
    // Lengths from outside never overflow.
    EXPECT_EQ(qdlib_InchToMM(INT32_MAX), INT32_MAX);
    // Multiplying by 2.54 would leave the LONG range, so the result is clamped at either end.
    EXPECT_EQ(qdlib_InchToMM(INT32_MIN), INT32_MIN);
    // The quotient, about -845466003.1, fits a LONG, but scaling the value up before the division
    // would overflow 32 bits.
    EXPECT_EQ(qdlib_MMToInch(INT32_MIN), -845466003);
}

TEST(Units, SeparatePaperSize) {
    LONG whole = -1;
    LONG fraction = -1;
    EXPECT_TRUE(qdlib_SeparatePaperSize(FALSE, 827, &whole, &fraction));
    EXPECT_EQ(whole, 8);
    EXPECT_EQ(fraction, 27);
    // With TRUE the fraction is a single digit, cut and not rounded: 27 hundredths become 2, not
    // 3. With FALSE both digits are kept.
    EXPECT_TRUE(qdlib_SeparatePaperSize(TRUE, 827, &whole, &fraction));
    EXPECT_EQ(whole, 8);
    EXPECT_EQ(fraction, 2);
    EXPECT_TRUE(qdlib_SeparatePaperSize(TRUE, 1100, &whole, &fraction));
    EXPECT_EQ(whole, 11);
    EXPECT_EQ(fraction, 0);
    // Both outputs are required; leaving out either one fails the call.
    EXPECT_FALSE(qdlib_SeparatePaperSize(TRUE, 827, nullptr, &fraction));
    EXPECT_FALSE(qdlib_SeparatePaperSize(TRUE, 827, &whole, nullptr));
}

} // namespace
