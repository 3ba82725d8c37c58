// Fuzz entry of a form file as kavrod reenter-form reads it: the input is the whole file,
// put where the settings' form directory and name lead. Its data (start line, universal
// exit, kind) is found within the file or the file is refused; a file that is taken is
// sent to the sample printer as a job of its own, which then leaves nothing behind.
#include <cstddef>

#include "form_reentry.h"
#include "fuzz/fuzz_machine.h"
#include "settings/default_settings.h"

namespace {

constexpr char16_t kPath[] = u"C:\\Windows\\Temp\\fuzz.vfd";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kPath), std::span<const uint8_t>(data, size));
    HANDLE file = CreateFileW(kPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    kav_fuzz::require(file != INVALID_HANDLE_VALUE);
    DWORD fileSize = 0, start = 0, end = 0, kind = 0;
    const int found = local_FormRent_GetFileInfo_NT(file, &fileSize, &start, &end, &kind);
    CloseHandle(file);
    if (found == 1) {
        // The data lies inside the file, and its kind is one of the three.
        kav_fuzz::require(fileSize == size && start <= end && end <= fileSize);
        kav_fuzz::require(kind == FORMRENT_KIND_OWN || kind == FORMRENT_KIND_PJL ||
                          kind == FORMRENT_KIND_JOBINFO);
    }
    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData{};
    if (devmode != nullptr &&
        cdm_SetDefaultDevmode(m.description, devmode, &printerData, kav_fuzz::kPrinter)) {
        const int sent =
            FormReEntry_NT(m.description, devmode, &printerData, kPath, kav_fuzz::kPrinter, u"KAVPORT1:");
        kav_fuzz::require(sent == FORMRENT_OK || sent == FORMRENT_FAILED);
        kav_fuzz::require(found == 1 || sent == FORMRENT_FAILED);
    }
    dmDeleteTVKDEVMODE(devmode);
    kav_fuzz::clearJobs();
    return 0;
}
