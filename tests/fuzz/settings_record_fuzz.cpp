// Fuzz entry of a settings record as an application hands it over (a `--merge` or
// `--devmode` file, a record passed to the driver): the input is the whole record. One
// that claims more bytes than it holds is refused as the command line refuses it; any
// other is checked as the driver's own, merged into the printer's default record in both
// check modes and brought to the current layout, each read only within the input. It
// then goes to the driver's document properties as an application's input record
// (DM_IN_BUFFER | DM_OUT_BUFFER), with and without a header, into an output of exactly
// the record's 1548 bytes: the answer is 1 or -1, never a read past the input. As the
// application's record of the device-capability lists, each list is written into exactly
// as many entries as its count without an output, never past them.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry/document_properties.h"
#include "fuzz/fuzz_machine.h"
#include "settings/default_settings.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade.h"

extern "C" LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                      DEVMODEW* pdmInput, DWORD fMode);
extern "C" BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
extern "C" DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, LPVOID pvOutput,
                                       DEVMODEW* pDevMode);

namespace {

void l_require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    if (size < offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD) || size > TVKDEVMODE_FULL_SIZE)
        return 0;
    WORD dmSize = 0, dmDriverExtra = 0;
    std::memcpy(&dmSize, data + offsetof(DEVMODEW, dmSize), sizeof dmSize);
    std::memcpy(&dmDriverExtra, data + offsetof(DEVMODEW, dmDriverExtra), sizeof dmDriverExtra);
    if (cdm_GetOutsideRecordSize(dmSize, dmDriverExtra) > size)
        return 0;
    // Exactly the bytes handed over, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    auto* input = reinterpret_cast<TVKDEVMODE*>(bytes.data());
    cdm_IsDevmode(m.description, input, nullptr);
    for (WORD mode : {WORD(CDM_MODE_CHECK), WORD(CDM_MODE_PUBLIC_CHECK)}) {
        TVKDEVMODE* driver = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        PrinterData printerData{};
        if (driver != nullptr) {
            cdm_SetDefaultDevmode(m.description, driver, &printerData, kav_fuzz::kPrinter);
            cdm_ModifyDevmode(m.description, driver, input, &printerData, m.printer, mode);
        }
        dmDeleteTVKDEVMODE(driver);
    }
    TVKDEVMODE* out = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    DWORD outSize = TVKDEVMODE_PUBLIC_SIZE;
    if (out != nullptr)
        CommonConvertDevmode(kav_fuzz::kPrinter, m.description, input, out, &outSize, CONVERT_DM_UPGRADE);
    dmDeleteTVKDEVMODE(out);

    std::u16string name = kav_fuzz::kPrinter;
    std::vector<uint8_t> answer(TVKDEVMODE_PUBLIC_SIZE);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = m.printer;
    header.pszPrinterName = name.data();
    header.pdmIn = reinterpret_cast<DEVMODEW*>(bytes.data());
    header.pdmOut = reinterpret_cast<DEVMODEW*>(answer.data());
    header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER;
    const LONG simple = SimpleDocumentProperties(&header);
    l_require((simple == 1 || simple == -1) && header.cbOut == TVKDEVMODE_PUBLIC_SIZE);
    const LONG asked =
        DrvDocumentProperties(nullptr, m.printer, name.data(), reinterpret_cast<DEVMODEW*>(answer.data()),
                              reinterpret_cast<DEVMODEW*>(bytes.data()), DM_IN_BUFFER | DM_OUT_BUFFER);
    l_require(asked == IDOK || asked == -1);
    // The same record as a job's, asked before the port: taken, or refused in words.
    WCHAR text[16] = {};
    DEVQUERYPRINT_INFO query{sizeof query, 1,  m.printer, reinterpret_cast<DEVMODEW*>(bytes.data()),
                             text,         16, 0};
    if (!DevQueryPrintEx(&query))
        l_require(query.cchNeeded == 27 && text[15] == 0);
    // One list of each writer that the record decides (papers, sizes, bins).
    const struct {
        WORD capability;
        size_t entryBytes;
    } lists[] = {{DC_PAPERSIZE, 8}, {DC_PAPERNAMES, 128}, {DC_BINNAMES, 48}};
    for (const auto& list : lists) {
        auto* record = reinterpret_cast<DEVMODEW*>(bytes.data());
        const DWORD n = DrvDeviceCapabilities(m.printer, name.data(), list.capability, nullptr, record);
        if (n == 0xFFFFFFFFu || n == 0)
            continue;
        std::vector<uint8_t> entries(size_t(n) * list.entryBytes);
        l_require(DrvDeviceCapabilities(m.printer, name.data(), list.capability, entries.data(), record) ==
                  n);
    }
    return 0;
}
