// Fuzz entry of a favorites file as the edit dialog's read button reads it: the input is
// the whole file, put where a user would choose it. The sample printer's presets are made
// once, so that favorite 1 is there to read onto; the file is read into favorite 20 and
// stored there when it is accepted. Refused or accepted, the reader stays inside its
// buffers whatever "Size", "Num" and the section lists say.
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "favorites/favorites.h"
#include "fuzz/fuzz_machine.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"

namespace {

constexpr char16_t kPath[] = u"C:\\Windows\\Temp\\fuzz.fav";
constexpr WORD kNumber = 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    static bool presets = false;
    if (!presets) {
        std::vector<WORD> list(size_t(uiFav_GetMaximum(m.description)), 0);
        presets = CreateCurrentUserBaseSel(m.printer, m.description, kav_fuzz::kPrinter, list.data(),
                                           WORD(list.size())) == TRUE;
        if (!presets)
            std::abort();
    }
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kPath), std::span<const uint8_t>(data, size));
    TVKDEVMODE* current = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    TVKDEVMODE* record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    if (current != nullptr && record != nullptr &&
        cdm_SetDefaultDevmode(m.description, current, nullptr, kav_fuzz::kPrinter)) {
        uiFavFileRead read{};
        LPCSTR why = nullptr;
        uiFav_ReadFile(m.printer, m.description, current, kPath, kNumber, record, &read, &why);
        qdlib_MemFree(read.comment);
    }
    dmDeleteTVKDEVMODE(record);
    dmDeleteTVKDEVMODE(current);
    return 0;
}
