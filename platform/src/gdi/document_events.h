// The document events of a printer device context: the drawing interface calls the
// printer's configuration library's DrvDocumentEvent around the graphics library's
// entries. No lock of the drawing interface is held while an event runs, so that the
// library's own calls on the context (escapes, drawing, pages) go through.
#pragma once

#include <atomic>
#include <string_view>

#include "spooler/config_library.h"
#include "winapi/printer_driver.h"

namespace kavplat::gdi {

class DocumentEvents {
public:
    DocumentEvents() = default;
    DocumentEvents(const DocumentEvents&) = delete;
    DocumentEvents& operator=(const DocumentEvents&) = delete;
    // Closes the printer handle of the events; the library is freed after it.
    ~DocumentEvents();

    // Loads the configuration library of the printer and opens the printer handle that
    // every event names. A printer whose library is missing, does not load or lacks
    // the export gets no events. Keeps the last error.
    void open(std::u16string_view printerName);

    // The library's answer to the event; DOCUMENTEVENT_UNSUPPORTED without events. The
    // last error is cleared before the call, so a failure can tell whether the library
    // set one.
    int raise(HDC hdc, int event, ULONG cbIn = 0, PVOID pvIn = nullptr, ULONG cbOut = 0,
              PVOID pvOut = nullptr);
    // True while an event of this context runs: the pages the library starts and ends
    // itself then (the stamp sheet of ENDDOC) raise no events of their own.
    bool running() const { return depth_.load() > 0; }

private:
    spooler::ConfigLibrary library_;
    PFN_DrvDocumentEvent entry_ = nullptr;
    HANDLE printer_ = nullptr;
    std::atomic<int> depth_{0};
};

// After an event answered DOCUMENTEVENT_FAILURE: the library's last error, else fallback.
void keep_event_error(DWORD fallback);

} // namespace kavplat::gdi
