// kavrod jobs [--printer NAME] [--cancel ID | --purge]: the print jobs that remain in the
// machine's spooler. Without an action it lists them as JSON lines, per printer (in the
// order the printers were added) in the order the jobs started:
//   {"id": N, "printer": "NAME", "document": "DOC", "state": "STATE", "pages": P,
//    "bytes": B, "submitted": "YYYY-MM-DDTHH:MM:SSZ"}
// with STATE one of spooling, printed, error, deleted, held (the printer's driver
// refused the job: "status" then gives its words) and aborted (the process that printed
// it ended before the job did; "status" says so). A job that was despooled is one line
// with the id the user submitted: the RAW job of its despool's output (the printer's
// bytes) is part of it, its bytes given as "printer_bytes". Other tools and tests read
// this output: keys are only ever added. --cancel ID deletes one job and its printer's
// bytes (a spooling one is cancelled), --purge deletes every job that has ended; each
// says what it did on stderr.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// One job as the spooler tells it.
struct JobLine {
    DWORD id = 0;
    std::u16string document;
    DWORD status = 0;
    std::u16string statusText; // the spooler's or the driver's words on the job
    DWORD pages = 0;
    ULONGLONG bytes = 0;
    SYSTEMTIME submitted{};
    DWORD parent = 0; // the job whose despool made this one
    DWORD output = 0; // the RAW job of this one's despool
    bool processEnded = false;
    bool hasPrinterBytes = false; // the output job is listed, folded into this line
    ULONGLONG printerBytes = 0;
};

// Closes a printer handle when the scope ends.
struct PrinterHandle {
    HANDLE handle = nullptr;
    ~PrinterHandle() {
        if (handle != nullptr)
            ClosePrinter(handle);
    }
};

const char* l_state(const JobLine& job) {
    const DWORD status = job.status;
    if (job.processEnded)
        return "aborted";
    if (status & JOB_STATUS_SPOOLING)
        return "spooling";
    if (status & JOB_STATUS_ERROR)
        return "error";
    if (status & JOB_STATUS_DELETED)
        return "deleted";
    if (status & JOB_STATUS_PRINTED)
        return "printed";
    if (status & JOB_STATUS_BLOCKED_DEVQ)
        return "held";
    return "unknown";
}

bool l_open(const Arguments& args, const std::u16string& name, PrinterHandle& printer, std::string& error) {
    std::u16string printerName = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printerName.data(), &printer.handle, &defaults)) {
        printer.handle = nullptr;
        error = printer_open_words(args, name, GetLastError());
        return false;
    }
    return true;
}

// The printer's jobs as the user submitted them: the output job of a despool listed
// with the job it comes from is folded into that job's line. False with a message.
bool l_jobs(HANDLE printer, const std::u16string& name, std::vector<JobLine>& jobs, std::string& error) {
    std::vector<BYTE> buffer;
    DWORD needed = 0, count = 0;
    // The list may grow between the size query and the call: ask again then.
    for (int attempt = 0;; ++attempt) {
        if (EnumJobsW(printer, 0, 0xFFFFFFFF, 1, buffer.data(), DWORD(buffer.size()), &needed, &count))
            break;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || attempt == 8) {
            error = "cannot read the jobs of printer " + in_quotes(name) + ": " + error_words(GetLastError());
            return false;
        }
        buffer.assign(needed, 0);
    }
    std::vector<JOB_INFO_1W> infos(count);
    if (count != 0)
        std::memcpy(infos.data(), buffer.data(), count * sizeof(JOB_INFO_1W));
    for (const JOB_INFO_1W& info : infos) {
        JobLine job;
        job.id = info.JobId;
        job.document = info.pDocument != nullptr ? info.pDocument : u"";
        job.status = info.Status;
        job.statusText = info.pStatus != nullptr ? info.pStatus : u"";
        job.pages = info.TotalPages;
        job.submitted = info.Submitted;
        KAVPLAT_JOB record{};
        if (KavPlat_GetJob(printer, info.JobId, &record)) {
            job.bytes = record.Bytes;
            job.parent = record.ParentJobId;
            job.output = record.OutputJobId;
            job.processEnded = record.ProcessEnded != FALSE;
        } else if (GetLastError() == ERROR_INVALID_PARAMETER) {
            continue; // removed since the list was read
        }
        jobs.push_back(std::move(job));
    }
    std::vector<JobLine> submitted;
    for (JobLine& job : jobs) {
        const auto parent = std::find_if(submitted.begin(), submitted.end(), [&](const JobLine& p) {
            return job.parent != 0 && p.id == job.parent && p.output == job.id;
        });
        if (parent == submitted.end()) {
            submitted.push_back(std::move(job)); // a job of its own, or one whose parent is gone
            continue;
        }
        parent->hasPrinterBytes = true;
        parent->printerBytes = job.bytes;
    }
    jobs = std::move(submitted);
    return true;
}

std::string l_jsonLine(const std::u16string& printer, const JobLine& job) {
    std::string line = "{\"id\": " + std::to_string(job.id) + ", \"printer\": ";
    json_string(line, printer);
    line += ", \"document\": ";
    json_string(line, job.document);
    char submitted[64];
    std::snprintf(submitted, sizeof submitted, "%04u-%02u-%02uT%02u:%02u:%02uZ",
                  unsigned(job.submitted.wYear), unsigned(job.submitted.wMonth), unsigned(job.submitted.wDay),
                  unsigned(job.submitted.wHour), unsigned(job.submitted.wMinute),
                  unsigned(job.submitted.wSecond));
    line += std::string(", \"state\": \"") + l_state(job) + "\", \"pages\": " + std::to_string(job.pages) +
            ", \"bytes\": " + std::to_string(job.bytes) + ", \"submitted\": \"" + submitted + "\"";
    if (!job.statusText.empty()) {
        line += ", \"status\": ";
        json_string(line, job.statusText);
    }
    if (job.hasPrinterBytes)
        line += ", \"printer_bytes\": " + std::to_string(job.printerBytes);
    return line + "}";
}

// A job id of --cancel: a decimal number from 1.
bool l_jobId(const std::string& text, DWORD& id) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value == 0 || value > 0x7FFFFFFFull)
        return false;
    id = DWORD(value);
    return true;
}

int l_cancel(const Arguments& args, const std::vector<std::u16string>& printers, DWORD id) {
    std::string error;
    for (const std::u16string& name : printers) {
        PrinterHandle printer;
        if (!l_open(args, name, printer, error))
            return args.fail(error);
        KAVPLAT_JOB record{};
        if (!KavPlat_GetJob(printer.handle, id, &record)) {
            if (GetLastError() == ERROR_INVALID_PARAMETER)
                continue; // not a job of this printer
            return args.fail("cannot read job " + std::to_string(id) + " of printer " + in_quotes(name) +
                             ": " + error_words(GetLastError()));
        }
        // The printer's bytes of a job are no job the user submitted or sees listed: an
        // id of theirs is taken as a mistake, not as the job they belong to.
        KAVPLAT_JOB parent{};
        if (record.ParentJobId != 0 && KavPlat_GetJob(printer.handle, record.ParentJobId, &parent) &&
            parent.OutputJobId == id)
            continue;
        if (!SetJobW(printer.handle, id, 0, nullptr, JOB_CONTROL_DELETE)) {
            if (GetLastError() == ERROR_INVALID_PARAMETER)
                continue; // removed meanwhile
            return args.fail("cannot delete job " + std::to_string(id) + " of printer " + in_quotes(name) +
                             ": " + error_words(GetLastError()));
        }
        const bool spooling = (record.Status & JOB_STATUS_SPOOLING) != 0;
        std::fprintf(stderr, "kavrod jobs: job %u of printer %s %s\n", unsigned(id), in_quotes(name).c_str(),
                     spooling ? "cancelled: it was still spooling and reaches no printer"
                              : "deleted with its spool file");
        return 0;
    }
    const std::string where =
        args.has("--printer") ? "printer " + in_quotes(printers.front()) : "the machine root " + args.root;
    return args.fail("no job " + std::to_string(id) + " in " + where + " (kavrod jobs --root " + args.root +
                     " lists the jobs that remain)");
}

int l_purge(const Arguments& args, const std::vector<std::u16string>& printers) {
    std::string error;
    unsigned removed = 0;
    for (const std::u16string& name : printers) {
        PrinterHandle printer;
        std::vector<JobLine> jobs;
        if (!l_open(args, name, printer, error) || !l_jobs(printer.handle, name, jobs, error))
            return args.fail(error);
        for (const JobLine& job : jobs) {
            if (job.status & JOB_STATUS_SPOOLING)
                continue; // not ended: --cancel deletes it
            if (SetJobW(printer.handle, job.id, 0, nullptr, JOB_CONTROL_DELETE))
                ++removed;
            else if (GetLastError() != ERROR_INVALID_PARAMETER)
                return args.fail("cannot delete job " + std::to_string(job.id) + " of printer " +
                                 in_quotes(name) + ": " + error_words(GetLastError()) + " (" +
                                 std::to_string(removed) + " ended jobs deleted before it)");
        }
    }
    std::fprintf(stderr, "kavrod jobs: %u ended %s deleted\n", removed, removed == 1 ? "job" : "jobs");
    return 0;
}

} // namespace

int cmd_jobs(const Arguments& args) {
    std::string error;
    DWORD cancel = 0;
    if (args.has("--cancel") && !l_jobId(args.value("--cancel"), cancel))
        return args.usage_error(
            "--cancel takes a job id, a number from 1 to 2147483647 (kavrod jobs lists them)");
    std::u16string named;
    if (args.has("--printer") && !utf16_argument(args.value("--printer"), named, error))
        return args.fail("the printer name " + error);
    if (!use_machine(args, error))
        return args.fail(error);
    std::vector<std::u16string> printers;
    if (args.has("--printer")) {
        PrinterHandle printer;
        if (!l_open(args, named, printer, error))
            return args.fail(error);
        printers.push_back(named);
    } else if (!list_printers(args, printers, error)) {
        return args.fail(error);
    }
    if (args.has("--cancel"))
        return l_cancel(args, printers, cancel);
    if (args.has("--purge"))
        return l_purge(args, printers);
    for (const std::u16string& name : printers) {
        PrinterHandle printer;
        std::vector<JobLine> jobs;
        if (!l_open(args, name, printer, error) || !l_jobs(printer.handle, name, jobs, error))
            return args.fail(error);
        for (const JobLine& job : jobs)
            std::printf("%s\n", l_jsonLine(name, job).c_str());
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return args.fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

} // namespace kavrod
