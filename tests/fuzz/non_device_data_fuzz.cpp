// Fuzz entry of the non-device data kept as printer data: the input is a list of records
// (fuzz_machine.h) whose slot mod 4 names the chunked value it is stored as by the
// library's chunk writer: 0 "N_Dev" (the "NDEV001" record and the fax blob), 1 "KWZInfo"
// (the "KWZINFO" record), 2 "FaxSendList"; 3 is not stored.
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr const char16_t* kValues[3] = {u"N_Dev", u"KWZInfo", u"FaxSendList"};
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearPrinterData();
    for (const kav_fuzz::Record& r : kav_fuzz::records(data, size))
        if (r.slot % 4 < 3)
            pd_WriteChunkedValue(m.printer, kValues[r.slot % 4], r.bytes.data(), DWORD(r.bytes.size()));
    stored_fuzz::readNonDeviceData(m.printer, nullptr);
    return 0;
}
