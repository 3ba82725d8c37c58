// Faults of the settings record upgrade that fuzzing found, each test named after its
// fault; the inputs stay in tests/fuzz/corpus/favorites/.
#ifndef KAV_KERNEL

#include <cstring>

#include "printer_data/current_user.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "settings/settings_upgrade.h"

namespace {

using namespace printer_test;

struct RecordFree {
    void operator()(TVKDEVMODE* record) const { dmDeleteTVKDEVMODE(record); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

constexpr WORD kForeignDriverExtra = 2000;

class SettingsUpgradeFuzzRegressionTest : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        current_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), current_.get(), nullptr, kTestPrinter));
    }

    // The printer's default record with another private size: the versions of the current
    // layout, a private part that is not that layout's.
    RecordPtr recordWithForeignDriverExtra() const {
        RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        std::memcpy(record.get(), current_.get(), TVKDEVMODE_FULL_SIZE);
        record->dm.dmDriverExtra = kForeignDriverExtra;
        return record;
    }

    RecordPtr current_;
};

TEST_F(SettingsUpgradeFuzzRegressionTest, SameVersionRecordWithAnotherPrivateSizeIsNotTakenUnchanged) {
    const RecordPtr in = recordWithForeignDriverExtra();
    RecordPtr out(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    EXPECT_EQ(UpgradeDefaultDevmode(in.get(), TVKDEVMODE_FULL_SIZE, out.get(), kTestPrinter, handle_.get()),
              UPGRADE_DM_DEFAULTS);
    EXPECT_EQ(out->dm.dmDriverExtra, TVKDEVMODE_PRIVATE_SIZE);
    EXPECT_TRUE(wNTc_IsDevmodeOurs(out.get()));

    // An application's record that claims the other size is not handed back with it.
    DWORD size = TVKDEVMODE_PUBLIC_SIZE;
    EXPECT_EQ(
        CommonConvertDevmode(kTestPrinter, handle_.get(), in.get(), out.get(), &size, CONVERT_DM_UPGRADE), 3);
    EXPECT_EQ(out->dm.dmDriverExtra, TVKDEVMODE_PRIVATE_SIZE);
}

TEST_F(SettingsUpgradeFuzzRegressionTest, StoredFavoriteWithAnotherPrivateSizeLoadsAsARecordOfOurs) {
    const RecordPtr stored = recordWithForeignDriverExtra();
    const DWORD flag = CU_FAVORITE_USER;
    ASSERT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), 1, stored.get(), u"Mine", u"", &flag));
    RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    PrinterData printerData{};
    WCHAR name[64], comment[64];
    DWORD read = 0;
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), current_.get(), &printerData, 1,
                                       record.get(), name, 64, comment, 64, &read, 26));
    EXPECT_EQ(record->dm.dmDriverExtra, TVKDEVMODE_PRIVATE_SIZE);
    EXPECT_TRUE(wNTc_IsDevmodeOurs(record.get()));
}

} // namespace

#endif // KAV_KERNEL
