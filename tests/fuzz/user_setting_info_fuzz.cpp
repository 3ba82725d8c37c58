// Fuzz entry of one stored version of the user's setting info "UserSettingInfo", built
// once per version (KAV_FUZZ_USER_SETTING_INFO_VERSION 1, 2 or 3): the value stored in
// the user's key is that version's number (u16le) followed by the input, so that every
// input is read in the version's layout. The printer carries an identifier and a
// printer data record of the current layout, so that pd_GetPrinterData joins the value
// as it does for every user of the printer.
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

#ifndef KAV_FUZZ_USER_SETTING_INFO_VERSION
#error "KAV_FUZZ_USER_SETTING_INFO_VERSION names the stored version"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    static const bool prepared = [&m] {
        PrinterData record = stored_fuzz::defaultPrinterData(m.description);
        return qdSavePrinterDataToRegistry(m.printer, &record, sizeof record, PD_KIND_PRINTER_DATA,
                                           nullptr) != 0;
    }();
    if (!prepared)
        std::abort();
    kav_fuzz::clearUserKeys();
    std::vector<BYTE> value = {BYTE(KAV_FUZZ_USER_SETTING_INFO_VERSION), 0};
    value.insert(value.end(), data, data + size);
    SaveCurrentUserData(m.printer, m.description, value.data(), DWORD(value.size()), REG_BINARY, nullptr,
                        u"UserSettingInfo");
    // The record first: the reads below end with a save of the value.
    PrinterData record;
    stored_fuzz::readPrinterData(m.printer, m.description, &record);
    UserSettingInfo loaded;
    stored_fuzz::readUserSettingInfo(m.printer, m.description, &loaded);
    return 0;
}
