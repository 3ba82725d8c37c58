// Faults of the stamp store that fuzzing found, each test named after its fault; the
// inputs stay in tests/fuzz/corpus/stamps/.
#ifndef KAV_KERNEL

#include <cstring>
#include <string>

#include "printer_data/current_user.h"
#include "printer_data/stamps.h"
#include "sample_printer_fixture.h"
#include "qdlib/wide_length.h"

namespace {

using namespace printer_test;

class StampsFuzzRegressionTest : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        DWORD count = 0;
        ASSERT_EQ(qdStamp_GetEntryNum(printer_.h, &count, handle_.get()), QDSTAMP_OK); // the built-in six
        ASSERT_EQ(count, 6u);
    }
    // Stores the record as the user's stamp "Mine", as a damaged registry may hold it.
    void store(const StampInfo& record) {
        LPWSTR path = nullptr;
        ASSERT_TRUE(GetCurrentUserStampKey(printer_.h, handle_.get(), &path, CU_STAMP_KEY));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
        qdlib_MemFree(path);
        EXPECT_EQ(RegSetValueExW(key, u"Mine", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record),
                                 sizeof record),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static StampInfo mine() {
        StampInfo record{};
        std::memcpy(record.name, u"Mine", sizeof u"Mine");
        std::memcpy(record.text, u"Text", sizeof u"Text");
        std::memcpy(record.font.lfFaceName, u"Arial", sizeof u"Arial");
        return record;
    }
    // Whether the stamp "Mine" is seen by the list, the count and the lookups.
    bool seen() {
        DWORD count = 0;
        EXPECT_EQ(qdStamp_GetEntryNum(printer_.h, &count, handle_.get()), QDSTAMP_OK);
        WCHAR list[512] = {};
        DWORD size = sizeof list, listed = 0;
        EXPECT_EQ(qdStamp_GetStampList(printer_.h, list, &listed, &size, handle_.get()), QDSTAMP_OK);
        EXPECT_EQ(listed, count);
        StampInfo record;
        const WORD found = qdStamp_GetStampInfo(printer_.h, u"Mine", &record, FALSE, handle_.get());
        EXPECT_EQ(found == QDSTAMP_OK, count == 7);
        if (found == QDSTAMP_OK) {
            EXPECT_LT(qdlib_WideLength(record.text, 65), 65u);
            EXPECT_LT(qdlib_WideLength(record.font.lfFaceName, LF_FACESIZE), size_t(LF_FACESIZE));
        }
        return count == 7;
    }
};

TEST_F(StampsFuzzRegressionTest, StoredStampWithUnterminatedTextOrFaceNameIsNoStamp) {
    StampInfo record = mine();
    store(record);
    EXPECT_TRUE(seen());

    for (WCHAR& c : record.text)
        c = u'T';
    store(record);
    EXPECT_FALSE(seen());
    EXPECT_EQ(qdStamp_EliminationCheck(printer_.h, u"Mine", handle_.get()), QDSTAMP_FAILURE);
    EXPECT_EQ(qdStamp_AdjustmentCheck(printer_.h, &record, handle_.get()), QDSTAMP_NOT_STORED);

    record = mine();
    for (WCHAR& c : record.font.lfFaceName)
        c = u'F';
    store(record);
    EXPECT_FALSE(seen());

    // Texts that fill their fields up to the last character are stamps.
    record = mine();
    for (size_t i = 0; i + 1 < 65; ++i)
        record.text[i] = u'T';
    for (size_t i = 0; i + 1 < LF_FACESIZE; ++i)
        record.font.lfFaceName[i] = u'F';
    store(record);
    EXPECT_TRUE(seen());
}

} // namespace

#endif // KAV_KERNEL
