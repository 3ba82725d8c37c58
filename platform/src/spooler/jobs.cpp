// Print jobs of a printer handle: StartDocPrinterW, StartPagePrinter, WritePrinter,
// EndPagePrinter, EndDocPrinter, AbortPrinter, SetJobW (deleting a job), EnumJobsW
// (level 1) and KavPlat_GetJob.
// A handle has at most one document at a time; its calls are serialised by the
// handle's mutex. Records and files are described in job_store.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files_internal.h"
#include "spooler/job_store.h"
#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "spooler/spooler_faults.h"
#include "winapi/kavplat.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"
#include "winapi/system.h"

namespace kavplat::spooler {
namespace {

constexpr const char16_t* kDefaultDatatype = u"RAW";
constexpr const char16_t* kDefaultUser = u"kavuser";
constexpr DWORD kJobPriority = 1;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The printer's port and default data type, as its key holds them now.
DWORD read_port_and_datatype(std::u16string_view printerName, std::u16string& port,
                             std::u16string& datatype) {
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    if (read_string(k.key, kValuePort, port) != ERROR_SUCCESS || port.empty())
        return ERROR_UNKNOWN_PORT;
    if (read_string(k.key, kValueDatatype, datatype) != ERROR_SUCCESS || datatype.empty())
        datatype = kDefaultDatatype;
    return ERROR_SUCCESS;
}

// The fields of a new job from the document's info and the printer.
DWORD describe_job(const PrinterHandle& printer, const DOC_INFO_1W& info, Job& job) {
    std::u16string printerDatatype;
    DWORD e = read_port_and_datatype(printer.printerName, job.port, printerDatatype);
    if (e != ERROR_SUCCESS)
        return e;
    job.document = wview(info.pDocName);
    if (info.pDatatype && *info.pDatatype)
        job.datatype = info.pDatatype;
    else
        job.datatype = printer.datatype.empty() ? printerDatatype : printer.datatype;
    std::string host;
    if (info.pOutputFile && *info.pOutputFile) {
        job.outputFile = info.pOutputFile;
        if (!host_path(job.outputFile, host))
            return ERROR_PATH_NOT_FOUND;
    } else if (further_output_file(printer.printerName, job.outputFile)) {
        if (!host_path(job.outputFile, host))
            return ERROR_PATH_NOT_FOUND;
    } else if (!output_host_path(job.port, host)) {
        return ERROR_UNKNOWN_PORT;
    }
    job.user = process_user_name(kDefaultUser);
    if (job.user.empty())
        job.user = kDefaultUser;
    job.devmode = printer.devmode;
    if (job.devmode.empty()) {
        ScopedKey k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printer.printerName).c_str(), 0, KEY_READ,
                          &k.key) == ERROR_SUCCESS)
            read_default_devmode(k.key, job.devmode);
    }
    job.deviceAsked = printer.despoolOutput;
    job.parentId = printer.despoolParent;
    return ERROR_SUCCESS;
}

// Ends the handle's document (taken off the handle by the caller): the spool file
// closed, the job delivered, its record finished. A job whose record is gone (or the
// record of the job whose output it is) was cancelled (SetJobW) while it spooled:
// nothing is delivered.
DWORD end_job(const PrinterHandle& printer, Job& job) {
    // A live despool has the last gathered bytes before it learns that the job is complete.
    job.flush();
    live_despool_progress(job);
    DWORD e = job.close_spool_file();
    if (e == ERROR_SUCCESS && job_cancelled(printer.printerName, job)) {
        abandon_live_despool(job);
        ::unlink(job.spoolHost.c_str());
        return ERROR_PRINT_CANCELLED;
    }
    Delivery delivery;
    if (e == ERROR_SUCCESS)
        e = deliver_job(printer.printerName, job, delivery);
    // Deleted meanwhile: its spool file went first, which is what the delivery ran into.
    // Its record goes right after the file, so a delivery that met the removal between
    // the two finds the file gone and the record still there.
    struct stat spooled;
    if (e != ERROR_SUCCESS && e != ERROR_PRINT_CANCELLED &&
        (job_cancelled(printer.printerName, job) ||
         (::stat(job.spoolHost.c_str(), &spooled) != 0 && errno == ENOENT)))
        e = ERROR_PRINT_CANCELLED;
    const std::u16string& printedTo = delivery.printedTo;
    if (e == ERROR_SUCCESS && delivery.held)
        return finish_record(printer.printerName, job, JOB_STATUS_PAUSED | JOB_STATUS_BLOCKED_DEVQ, u"",
                             delivery.heldText);
    const DWORD status = e == ERROR_SUCCESS           ? JOB_STATUS_PRINTED
                         : e == ERROR_PRINT_CANCELLED ? JOB_STATUS_DELETED
                                                      : JOB_STATUS_ERROR;
    const DWORD stored = finish_record(printer.printerName, job, status, printedTo);
    // A job that ends as its spool file is kept: that file is all there is of it.
    if (stored == ERROR_SUCCESS && status == JOB_STATUS_PRINTED && !printedTo.empty() &&
        !keeps_printed_jobs(printer.printerName))
        remove_when_done(printer.printerName, job.id, job.spoolHost);
    return e != ERROR_SUCCESS ? e : stored;
}

// Runs a call on the handle's started document, under the handle's lock.
template <typename Call> BOOL with_job(HANDLE hPrinter, Call call) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> lock(printer->mutex);
    if (!printer->job)
        return fail(ERROR_SPL_NO_STARTDOC);
    const DWORD e = call(*printer);
    return e == ERROR_SUCCESS ? TRUE : fail(e);
}

LPWSTR string_at(LPBYTE buffer, size_t offset) {
    return buffer ? reinterpret_cast<LPWSTR>(buffer + offset) : nullptr;
}

SYSTEMTIME system_time(uint64_t ticks) {
    FILETIME ft{DWORD(ticks), DWORD(ticks >> 32)};
    SYSTEMTIME st{};
    FileTimeToSystemTime(&ft, &st);
    return st;
}

DWORD copy_host_path(const std::string& path, char* out) {
    if (path.size() >= KAVPLAT_HOST_PATH_MAX)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return ERROR_SUCCESS;
}

} // namespace

void end_open_document(PrinterHandle& printer) {
    std::lock_guard<std::mutex> lock(printer.mutex);
    auto job = std::move(printer.job);
    // A handle of another machine than the current one cannot reach its job's record
    // or port: the job stays as its spool file, in state spooling.
    if (job && printer.machineRoot == machine_root())
        end_job(printer, *job);
}

} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return 0;
    if (Level != 1)
        return fail(ERROR_INVALID_LEVEL);
    if (!pDocInfo)
        return fail(ERROR_INVALID_PARAMETER);
    if (!(printer->access & PRINTER_ACCESS_USE))
        return fail(ERROR_ACCESS_DENIED);
    if (fault_start())
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    DOC_INFO_1W info;
    std::memcpy(&info, pDocInfo, sizeof info);
    std::lock_guard<std::mutex> lock(printer->mutex);
    if (printer->job)
        return fail(ERROR_INVALID_PRINTER_STATE);
    auto job = std::make_shared<Job>();
    DWORD e = describe_job(*printer, info, *job);
    if (e == ERROR_SUCCESS)
        e = create_job(printer->printerName, *job);
    if (e != ERROR_SUCCESS)
        return fail(e);
    job->live = start_live_despool(printer->printerName, *job);
    job->gathers = job->live != nullptr || job->parentId != 0;
    printer->job = job;
    printer->failedJob.reset();
    return job->id;
}

// Counts the page and marks where it starts in the job's bytes, for a despool; the
// job's bytes are what WritePrinter writes. A page mark first writes the gathered bytes,
// so that a despool has the bytes before it whole.
KAVPLAT_API BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
    return with_job(hPrinter, [](PrinterHandle& printer) {
        Job& job = *printer.job;
        const DWORD e = job.flush();
        ++job.pages;
        job.pageMarks.push_back({job.bytes, true});
        live_despool_progress(job);
        return e;
    });
}

KAVPLAT_API BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
    return with_job(hPrinter, [](PrinterHandle& printer) {
        Job& job = *printer.job;
        const DWORD e = job.flush();
        job.pageMarks.push_back({job.bytes, false});
        live_despool_progress(job);
        return e;
    });
}

KAVPLAT_API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (!pcWritten)
        return fail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    return with_job(hPrinter, [&](PrinterHandle& printer) {
        if (!pBuf && cbBuf)
            return DWORD(ERROR_INVALID_PARAMETER);
        Job& job = *printer.job;
        note_write(cbBuf);
        bool fails = false;
        const DWORD allowed = fault_write(cbBuf, fails);
        if (fails)
            return DWORD(ERROR_DISK_FULL);
        const uint64_t spooled = job.spooled_bytes();
        const DWORD e = job.write(static_cast<const BYTE*>(pBuf), allowed, *pcWritten);
        if (job.spooled_bytes() != spooled)
            live_despool_progress(job);
        return e;
    });
}

KAVPLAT_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    return with_job(hPrinter, [](PrinterHandle& printer) {
        auto job = std::move(printer.job);
        if (fault_end()) {
            abandon_live_despool(*job);
            job->close_spool_file();
            finish_record(printer.printerName, *job, JOB_STATUS_ERROR, u"");
            printer.failedJob = std::move(job);
            return DWORD(ERROR_WRITE_FAULT);
        }
        return end_job(printer, *job);
    });
}

// Deletes the handle's open document, or the one whose EndDocPrinter failed last.
KAVPLAT_API BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> lock(printer->mutex);
    auto job = printer->job ? std::move(printer->job) : std::move(printer->failedJob);
    printer->failedJob.reset();
    if (!job)
        return fail(ERROR_SPL_NO_STARTDOC);
    abandon_live_despool(*job);
    job->gathered.clear();
    job->close_spool_file();
    // A job cancelled meanwhile has lost its spool file and record already.
    const DWORD e = ::unlink(job->spoolHost.c_str()) == 0 || errno == ENOENT ? DWORD(ERROR_SUCCESS)
                                                                             : files::error_from_errno(errno);
    DWORD stored = finish_record(printer->printerName, *job, JOB_STATUS_DELETED, u"");
    // An aborted job has nothing left to print or keep: its record goes as a
    // printed job's does.
    if (stored == ERROR_SUCCESS)
        remove_when_done(printer->printerName, job->id, job->spoolHost);
    if (stored == ERROR_FILE_NOT_FOUND)
        stored = ERROR_SUCCESS;
    const DWORD result = e != ERROR_SUCCESS ? e : stored;
    return result == ERROR_SUCCESS ? TRUE : fail(result);
}

KAVPLAT_API BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    if (Level != 0)
        return fail(ERROR_INVALID_LEVEL);
    if (pJob || (Command != JOB_CONTROL_CANCEL && Command != JOB_CONTROL_DELETE))
        return fail(ERROR_INVALID_PARAMETER);
    if (!(printer->access & PRINTER_ACCESS_USE))
        return fail(ERROR_ACCESS_DENIED);
    // A despool of the job in this process stops; one in another process runs to its end.
    KavPlat_AbortDespool(JobId);
    const DWORD e = remove_job(printer->printerName, JobId);
    return e == ERROR_SUCCESS ? TRUE : fail(e);
}

KAVPLAT_API BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    if (Level != 1)
        return fail(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || !pcReturned || (!pJob && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    std::vector<JobRecord> jobs;
    DWORD e = read_jobs(printer->printerName, jobs);
    if (e != ERROR_SUCCESS)
        return fail(e);
    const size_t first = std::min<size_t>(FirstJob, jobs.size());
    const size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
    InfoBlock block(count * sizeof(JOB_INFO_1W));
    std::vector<JOB_INFO_1W> infos(count);
    for (size_t i = 0; i < count; ++i) {
        const JobRecord& r = jobs[first + i];
        JOB_INFO_1W& info = infos[i];
        info.JobId = r.id;
        info.pPrinterName = string_at(pJob, block.add_string(printer->printerName));
        info.pMachineName = nullptr;
        info.pUserName = string_at(pJob, block.add_string(r.user));
        info.pDocument = string_at(pJob, block.add_string(r.document));
        info.pDatatype = string_at(pJob, block.add_string(r.datatype));
        info.pStatus = r.statusText.empty() ? nullptr : string_at(pJob, block.add_string(r.statusText));
        info.Status = r.status;
        info.Priority = kJobPriority;
        info.Position = DWORD(first + i + 1);
        info.TotalPages = r.pages;
        info.PagesPrinted = r.status & JOB_STATUS_PRINTED ? r.pages : 0;
        info.Submitted = system_time(r.submitted);
    }
    if (block.size() > 0xFFFFFFFFu)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = DWORD(block.size());
    if (block.size() > cbBuf)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (count) {
        std::memcpy(pJob, infos.data(), count * sizeof(JOB_INFO_1W));
        block.store_pieces(pJob);
    }
    *pcReturned = DWORD(count);
    return TRUE;
}

KAVPLAT_API BOOL KavPlat_GetJob(HANDLE hPrinter, DWORD jobId, KAVPLAT_JOB* job) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    if (!job)
        return fail(ERROR_INVALID_PARAMETER);
    JobRecord r;
    DWORD e = read_job(printer->printerName, jobId, r);
    if (e != ERROR_SUCCESS)
        return fail(e);
    std::memset(job, 0, sizeof *job);
    job->JobId = r.id;
    job->Status = r.status;
    job->Bytes = r.bytes;
    job->Pages = r.pages;
    job->ParentJobId = r.parentId;
    job->OutputJobId = r.outputJob;
    job->ProcessEnded = r.processEnded ? TRUE : FALSE;
    std::string spool, output;
    if (!host_path(r.spoolFile, spool))
        return fail(ERROR_PATH_NOT_FOUND);
    if (!r.printedTo.empty() && !output_host_path(r.printedTo, output))
        return fail(ERROR_PATH_NOT_FOUND);
    if ((e = copy_host_path(spool, job->SpoolFile)) != ERROR_SUCCESS ||
        (e = copy_host_path(output, job->OutputFile)) != ERROR_SUCCESS)
        return fail(e);
    return TRUE;
}
