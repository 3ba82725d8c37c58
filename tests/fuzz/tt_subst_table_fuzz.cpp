// Fuzz entry of the TrueType substitution table: the input is the table as stored, put
// into the printer's chunked value "FontSubTable" by the library's chunk writer (the
// chunks themselves are the printer_data format's), and read through the table's readers.
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearPrinterData();
    if (size > 0 && size <= PD_MAX_VALUE_BYTES)
        qdSavePrinterDataToRegistry(m.printer, data, DWORD(size), PD_KIND_FONT_SUB_TABLE, nullptr);
    stored_fuzz::readTrueTypeSubstTable(m.printer, m.description);
    return 0;
}
