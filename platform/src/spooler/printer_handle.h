// The printer handle of the spooler area: what OpenPrinterW hands out, shared by the
// spooler's calls (forms, printers, printer data and jobs).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace kavplat::spooler {

struct Job;

struct PrinterHandle {
    enum class Target {
        Server,  // the local print server (OpenPrinterW with no name)
        Printer, // a printer of the machine
    };
    Target target = Target::Server;
    // The printer's name as the caller gave it (empty for the server); its key is
    // HKLM "SYSTEM\CurrentControlSet\Control\Print\Printers\<name>".
    std::u16string printerName;
    // The rights granted at open (SERVER_ACCESS_* or PRINTER_ACCESS_* bits and the
    // standard rights).
    ACCESS_MASK access = 0;
    // The machine root the handle was opened on; it is no handle of another machine.
    std::string machineRoot;
    // The data type of the handle's jobs that give none (PRINTER_DEFAULTSW at open);
    // empty: the printer's.
    std::u16string datatype;
    // The settings record of the handle's jobs (PRINTER_DEFAULTSW at open); empty: the
    // printer's default devmode.
    std::vector<BYTE> devmode;
    // A handle of the spooler's own through which a despool writes its output job: that
    // job's device was asked about the job it comes from.
    bool despoolOutput = false;
    // On such a handle: the job being despooled, whose output its job is.
    DWORD despoolParent = 0;
    // Guards the job state below. The handle table keeps the object alive while any
    // call still uses it.
    std::mutex mutex;
    // The document started on the handle, from StartDocPrinterW to EndDocPrinter or
    // AbortPrinter; NULL while none is.
    std::shared_ptr<Job> job;
    // A document whose EndDocPrinter failed by the spooler's fault switch: its job stays
    // in error until AbortPrinter on the handle deletes it or the handle starts another.
    std::shared_ptr<Job> failedJob;

    bool may_administer() const;
};

// Registers a new handle; NULL when the table is full.
HANDLE register_printer(std::shared_ptr<PrinterHandle> printer);
// The open handle h of the current machine; NULL when h is none.
std::shared_ptr<PrinterHandle> find_printer(HANDLE h);
// The open handle h of a printer (not the server); NULL with ERROR_INVALID_HANDLE as
// the last error when h is none.
std::shared_ptr<PrinterHandle> printer_of(HANDLE h);
// Removes h from the table (of any machine); NULL when h is not an open handle.
std::shared_ptr<PrinterHandle> unregister_printer(HANDLE h);

} // namespace kavplat::spooler
