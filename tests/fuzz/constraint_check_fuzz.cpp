// Fuzz entry of a settings record as kavrod settings --check judges it: the input is the
// whole record (1548 or 5364 bytes, as --save-devmode writes it). One the driver takes is
// merged into the printer's default record, then made consistent as a sheet that opens
// on it makes it (the whole-record check and the poster check), and walked over all
// settings as far as the walk goes; each text handed out ends within its block.
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "fuzz/fuzz_machine.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "settings/settings_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    if (size != TVKDEVMODE_PUBLIC_SIZE && size != TVKDEVMODE_FULL_SIZE)
        return 0;
    std::vector<uint8_t> bytes(TVKDEVMODE_FULL_SIZE, 0);
    std::memcpy(bytes.data(), data, size);
    auto* input = reinterpret_cast<TVKDEVMODE*>(bytes.data());
    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData{};
    if (devmode == nullptr ||
        !cdm_SetDefaultDevmode(m.description, devmode, &printerData, kav_fuzz::kPrinter) ||
        cdm_ModifyDevmode(m.description, devmode, input, &printerData, m.printer, CDM_MODE_CHECK) != 1) {
        dmDeleteTVKDEVMODE(devmode);
        return 0;
    }
    const HINSTANCE module = resource_get_hInstance();
    const WORD unit[2] = {0, 0};
    LPWSTR text = nullptr;
    const WORD checked = const_CheckAndSolveDEVMODE(TRUE, module, m.printer, m.description, devmode, nullptr,
                                                    &printerData, 711, unit, &text);
    kav_fuzz::require(checked == 0 || checked == 1 || checked == 3 || checked == 4);
    kav_fuzz::require(checked == 4 || text == nullptr);
    qdlib_MemFree(text);
    LPWSTR poster = nullptr;
    const WORD posterCheck =
        const_CheckDEVMODE_POSTER(module, m.printer, m.description, devmode, &printerData, unit, &poster);
    if (posterCheck == 11) {
        kav_fuzz::require(poster != nullptr);
        kav_fuzz::require(std::memchr(poster, 0, 512 * sizeof(WCHAR)) != nullptr);
    }
    qdlib_MemFree(poster);
    if (CdmSkipEntry* skip = cdmNewSkipArray()) {
        WORD last = 0;
        int walk = 2;
        for (int round = 0; walk == 2 && round <= 2 * CDM_SKIP_ENTRIES; ++round) {
            LPWORD related = nullptr;
            walk = cdmAllDataConstUpdate(module, m.printer, m.description, devmode, &printerData, &related,
                                         GetDesktopWindow(), skip, &last);
            if (related != nullptr)
                qdlib_MemFree(related);
        }
        cdmFreeSkipArray(skip);
    }
    dmDeleteTVKDEVMODE(devmode);
    return 0;
}
