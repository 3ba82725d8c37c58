// Fuzz entry of a UI script as kavrod sheet --script plays it: the input is the script's
// bytes. A script that reads is played on the document sheet of the sample printer,
// opened on the printer's defaults as an application opens it; the sheet always returns
// (the player closes what the script leaves open), and a line that cannot be done fails
// the play, never the process. What a sheet's OK stores for the user goes before the next
// input.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "sheet_script.h"
#include "winapi/printer_driver.h"
#include "winapi/windows.h"

namespace {

// Lines played of one input: a script of more plays its first ones, so that an input
// takes a bounded time.
constexpr size_t kMaxLines = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kavrod::sheet::PlayerOptions options;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!kavrod::sheet::read_script_text(text, "fuzz.ui", options.lines, error))
        return 0;
    if (options.lines.size() > kMaxLines)
        options.lines.resize(kMaxLines);
    options.scriptFile = "fuzz.ui";
    kav_fuzz::clearUserKeys();
    std::u16string device = kav_fuzz::kPrinter;
    const LONG recordSize = DocumentPropertiesW(nullptr, m.printer, device.data(), nullptr, nullptr, 0);
    kav_fuzz::require(recordSize > 0); // the sample printer always has a record
    std::vector<BYTE> in(size_t(recordSize), 0), out(size_t(recordSize), 0);
    kav_fuzz::require(DocumentPropertiesW(nullptr, m.printer, device.data(),
                                          reinterpret_cast<DEVMODEW*>(in.data()), nullptr,
                                          DM_OUT_BUFFER) == IDOK);
    {
        kavrod::sheet::Player player(options);
        DocumentPropertiesW(nullptr, m.printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                            reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER | DM_PROMPT);
        kav_fuzz::require(player.anyWindowShown()); // the sheet opens on the printer's own defaults
        player.finish();
    }
    kav_fuzz::clearUserKeys();
    return 0;
}
