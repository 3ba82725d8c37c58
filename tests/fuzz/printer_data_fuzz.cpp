// Fuzz entry of the chunked printer data and the printer data record kept in it. The
// input is a list of records (fuzz_machine.h); slot s stands for, with s mod 128:
//   0       "PrinterDataSize" (REG_DWORD)
//   1-99    the pieces "PrinterData1" ... "PrinterData99" (REG_BINARY)
//   100     the printer identifier "PRNID" (REG_BINARY)
// and a slot of 128 or more stores its value with the other type (REG_BINARY for the
// size, REG_DWORD for the others). The printer's data and user keys are cleared first.
#include <string>

#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearPrinterData();
    kav_fuzz::clearUserKeys();
    for (const kav_fuzz::Record& r : kav_fuzz::records(data, size)) {
        const unsigned value = r.slot % 128;
        const bool otherType = r.slot >= 128;
        if (value == 0)
            kav_fuzz::putPrinterData(u"PrinterDataSize", otherType ? REG_BINARY : REG_DWORD, r.bytes);
        else if (value <= PD_MAX_CHUNKS)
            kav_fuzz::putPrinterData(u"PrinterData" + std::u16string(kav_fuzz::decimal(value)),
                                     otherType ? REG_DWORD : REG_BINARY, r.bytes);
        else if (value == 100)
            kav_fuzz::putPrinterData(u"PRNID", otherType ? REG_DWORD : REG_BINARY, r.bytes);
    }
    PrinterData record;
    stored_fuzz::readPrinterData(m.printer, m.description, &record);
    return 0;
}
