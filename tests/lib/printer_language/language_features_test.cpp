// The feature test on the printer-language version held in printer data.
#include <gtest/gtest.h>

#include <vector>

#include "printer_fixture.h"
#include "printer_language/language_features.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

namespace {

using FeatureTest = printer_test::ServicedPrinterTest;

// The cases sit on both sides of a feature's first version: 0x01020005 is refused for the paper
// direction, 0x01020006 is accepted. Version 0 is refused too.
TEST_F(FeatureTest, VersionAtLeastTheFeatureSupportsIt) {
    // A zeroed byte buffer serves as the record, and the cases share it.
    std::vector<BYTE> data(sizeof(PrinterData), 0);
    auto* printerData = reinterpret_cast<PrinterData*>(data.data());
    struct Case {
        DWORD version, feature;
        BOOL supported;
    } cases[] = {
        {0x01020005, QF_PAPER_DIRECTION, FALSE}, {0x01020006, QF_PAPER_DIRECTION, TRUE},
        {0x01020007, QF_PAPER_DIRECTION, TRUE},  {0x01010800, QF_COMPRESS_FIRST, FALSE},
        {0x01010801, QF_COMPRESS_FIRST, TRUE},   {0, QF_COMPRESS_SECOND, FALSE},
    };
    for (const Case& c : cases) {
        // The version is stored through the settings library, which the fixture must have started;
        // each case overwrites the one before.
        ASSERT_TRUE(ddm_SetNumber(DDMID_PDLVERSION, nullptr, printerData, c.version));
        EXPECT_EQ(Qf_IsSupportFunction(nullptr, printerData, c.feature), c.supported)
            << std::hex << c.version;
    }
    EXPECT_FALSE(Qf_IsSupportFunction(nullptr, nullptr, 0)); // no record: the setting cannot be read
}

} // namespace
