// Faults of the printer data record reader that fuzzing found, each test named after its
// fault; the inputs stay in tests/fuzz/corpus/printer_data/.
#include <cstring>
#include <string>
#include <vector>

#include "printer_data/printer_data_upgrade.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"

namespace {

using namespace printer_test;
using Bytes = std::vector<BYTE>;

// Each test starts from the description's default record, alters its head words, stores it in
// pieces and reads it back, so the one difference from a good record is the head.
class PrinterDataFuzzRegressionTest : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        defaults_.resize(PRINTERDATA_SIZE);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), nullptr,
                                          reinterpret_cast<PrinterData*>(defaults_.data()), u"DummyName"));
    }
    // The default record with its head words changed, stored as the printer's record.
    Bytes storeRecord(WORD size, WORD structVersion) {
        // The copy leaves defaults_ as it was, so a test may store several records in a row
        // without one change leaking into the next.
        Bytes record = defaults_;
        PrinterData head;
        std::memcpy(&head, record.data(), sizeof head);
        head.wSize = size;
        head.wStructVersion = structVersion;
        // Just the first 8 bytes go back. The driver version among them comes from the defaults
        // and so stays the current one, which both tests rely on.
        std::memcpy(record.data(), &head, 8);
        storeChunks(u"PrinterData", record);
        return record;
    }
    PrinterData read() {
        PrinterData out;
        // The 0xEE fill makes a head word that the read did not write show up as 0xEEEE in
        // expectCurrentHead.
        std::memset(&out, 0xEE, sizeof out);
        EXPECT_TRUE(pd_GetPrinterData(printer_.h, &out, handle_.get()));
        return out;
    }
    static void expectCurrentHead(const PrinterData& record) {
        EXPECT_EQ(record.wSize, PRINTERDATA_SIZE);
        EXPECT_EQ(record.wStructVersion, PRINTERDATA_STRUCT_VERSION);
        EXPECT_EQ(record.wDriverVersion, PRINTERDATA_DRIVER_VERSION);
    }

    Bytes defaults_;
};

TEST_F(PrinterDataFuzzRegressionTest, StoredRecordOfTheCurrentDriverWithAnotherStructureGetsTheCurrentHead) {
    storeRecord(PRINTERDATA_SIZE, 0x4000);
    expectCurrentHead(read());
}

TEST_F(PrinterDataFuzzRegressionTest, StoredRecordOfTheCurrentVersionsWithAnotherSizeIsNotTakenAsItStands) {
    // Only the size word varies; the stored block stays 4480 bytes long. The words are zero, one
    // below 4480, 4482 just above it, and the largest a WORD holds.
    for (WORD size : {WORD(0), WORD(4000), WORD(PRINTERDATA_SIZE + 2), WORD(0xFFFF)}) {
        SCOPED_TRACE(size);
        const Bytes stored = storeRecord(size, PRINTERDATA_STRUCT_VERSION);
        expectCurrentHead(read());
        PrinterData converted;
        // The converter gets the same bytes directly, since the read above does not show its
        // result code. UPGRADE_PD_UNCHANGED would mean that the block was copied with its wrong
        // size word.
        EXPECT_NE(CommonConvertPrinterData(stored.data(), DWORD(stored.size()), &converted, handle_.get()),
                  UPGRADE_PD_UNCHANGED);
        expectCurrentHead(converted);
    }
}

} // namespace
