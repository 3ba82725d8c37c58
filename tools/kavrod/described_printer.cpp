// A printer opened for use with its device description, as the commands that read or
// check a printer's settings need it.
#include <vector>

#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

std::string description_open_words(std::u16string_view name) {
    return "the device description of printer " + in_quotes(name) +
           " cannot be opened: its model file or base file in the driver directory is missing or damaged "
           "(install the model again with kavrod install)";
}

// On success the resource service stays in use and the caller holds both the printer and the
// description handle, to be released when done. On failure all of this has been undone, both
// handles are null and failure holds the message.
bool open_described_printer(const Arguments& args, const std::u16string& name, HANDLE& hPrinter,
                            Finfo*& handle, std::string& failure, DWORD access) {
    // The driver directory, where the description's files and the resource file lie.
    resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    hPrinter = nullptr;
    handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &hPrinter, &defaults) || hPrinter == nullptr) {
        // Taken first, because the cleanup call after it could change the last error.
        const DWORD code = GetLastError();
        resource_finishToUse();
        hPrinter = nullptr;
        failure = printer_open_words(args, name, code);
        return false;
    }
    handle = cddd_Open(hPrinter);
    if (handle == nullptr) {
        resource_finishToUse();
        ClosePrinter(hPrinter);
        hPrinter = nullptr;
        failure = description_open_words(name);
        return false;
    }
    return true;
}

std::u16string printer_port(HANDLE hPrinter) {
    DWORD needed = 0;
    // Called without a buffer just to learn the size; needed staying 0 means that the printer
    // cannot be queried, and the port comes back empty.
    GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
    if (needed == 0)
        return {};
    std::vector<BYTE> block(needed);
    if (!GetPrinterW(hPrinter, 2, block.data(), needed, &needed))
        return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    // pPortName points into block, so the text is copied before block goes.
    return info->pPortName ? std::u16string(info->pPortName) : std::u16string();
}

} // namespace kavrod
