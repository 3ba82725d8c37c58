// The configuration library's document events of one printer device context.
#include "gdi/document_events.h"

#include <string>

#include "winapi/spooler.h"

namespace kavplat::gdi {

// Forwards document events to the entry a printer's configuration library exports, naming a
// printer handle opened for them. open obtains entry and handle together, raise calls the entry
// and counts the events under way, and keep_event_error relies on raise having cleared the last
// error beforehand.
DocumentEvents::~DocumentEvents() {
    if (printer_ != nullptr) {
        const DWORD error = GetLastError();
        ClosePrinter(printer_);
        SetLastError(error);
    }
}

void DocumentEvents::open(std::u16string_view printerName) {
    const DWORD error = GetLastError();
    if (library_.load_of_printer(printerName) == ERROR_SUCCESS)
        entry_ = library_.entry<PFN_DrvDocumentEvent>("DrvDocumentEvent");
    std::u16string name(printerName);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    // A failed open drops the entry too, so raise answers DOCUMENTEVENT_UNSUPPORTED instead of
    // passing a null printer.
    if (entry_ != nullptr && !OpenPrinterW(name.data(), &printer_, &defaults)) {
        printer_ = nullptr;
        entry_ = nullptr;
    }
    SetLastError(error);
}

int DocumentEvents::raise(HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    if (entry_ == nullptr)
        return DOCUMENTEVENT_UNSUPPORTED;
    ++depth_;
    SetLastError(ERROR_SUCCESS);
    const int answer = entry_(printer_, hdc, event, cbIn, pvIn, cbOut, pvOut);
    --depth_;
    return answer;
}

void keep_event_error(DWORD fallback) {
    if (GetLastError() == ERROR_SUCCESS)
        SetLastError(fallback);
}

} // namespace kavplat::gdi
