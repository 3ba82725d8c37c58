// Job records and spool files: making a job (its id, spool file and record), storing
// its end, and reading a printer's records back (layout in job_store.h).
#include "spooler/job_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "files/files_internal.h"
#include "spooler/forms_database.h"
#include "spooler/printer_registry.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

constexpr const char16_t* kSpoolerKeyPath = u"SOFTWARE\\Kavplat\\Spooler";
constexpr const char16_t* kNextJobIdValue = u"NextJobId";
constexpr const char16_t* kJobsKeyName = u"Jobs";
constexpr const char16_t* kSpoolFolder = u"C:\\Windows\\System32\\spool\\PRINTERS\\";
// Ids stay positive in a signed 32-bit slot; 0 is StartDocPrinterW's failure.
constexpr DWORD kFirstJobId = 1;
constexpr DWORD kLastJobId = 0x7FFFFFFF;
// Ids whose spool file or record is left from earlier jobs are passed over, this many
// in a row at most.
constexpr int kIdAttempts = 1000;

constexpr const char16_t* kValueDocument = u"Document";
constexpr const char16_t* kValueJobDatatype = u"Datatype";
constexpr const char16_t* kValueJobPort = u"Port";
constexpr const char16_t* kValueUser = u"User";
constexpr const char16_t* kValueOutputFile = u"Output File";
constexpr const char16_t* kValueSpoolFile = u"Spool File";
constexpr const char16_t* kValueSubmitted = u"Submitted";
constexpr const char16_t* kValueBytes = u"Bytes";
constexpr const char16_t* kValuePages = u"Pages";
constexpr const char16_t* kValuePrintedTo = u"Printed To";
constexpr const char16_t* kValueJobStatus = u"Status";
constexpr const char16_t* kValueStatusText = u"Status Text";
constexpr const char16_t* kValueProcess = u"Process";
constexpr const char16_t* kValueProcessStart = u"Process Start";
constexpr const char16_t* kValueParentJob = u"Parent Job";
constexpr const char16_t* kValueOutputJob = u"Output Job";

std::u16string job_key_name(DWORD id) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", unsigned(id));
    return from_utf8(digits);
}

std::u16string jobs_key_path(std::u16string_view printerName) {
    return printer_key_path(printerName) + u'\\' + kJobsKeyName;
}

std::u16string job_key_path(std::u16string_view printerName, DWORD id) {
    return jobs_key_path(printerName) + u'\\' + job_key_name(id);
}

uint64_t now_filetime() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// The record's first fields, written at once; Status goes last.
LONG write_new_record(HKEY key, const Job& job) {
    struct Text {
        const char16_t* value;
        const std::u16string& text;
    };
    const Text texts[] = {
        {kValueDocument, job.document}, {kValueJobDatatype, job.datatype}, {kValueJobPort, job.port},
        {kValueUser, job.user},         {kValueSpoolFile, job.spoolFile},
    };
    // The process first: a record that its process left half made is known as its.
    DWORD pid = 0;
    std::u16string run;
    own_process(pid, run);
    ValueBatch record;
    record.dword(kValueProcess, pid);
    if (!run.empty())
        record.string(kValueProcessStart, run);
    for (const Text& t : texts)
        record.string(t.value, t.text);
    if (!job.outputFile.empty())
        record.string(kValueOutputFile, job.outputFile);
    record.qword(kValueSubmitted, now_filetime());
    if (job.parentId != 0)
        record.dword(kValueParentJob, job.parentId);
    record.dword(kValueJobStatus, JOB_STATUS_SPOOLING);
    return record.write(key);
}

// Creates the spool file of id exclusively: EEXIST means the id is taken.
int create_spool_file(const std::string& host) {
    return ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// The fields of a record read at once (one moment of its key); a field the key lacks
// keeps its value.
void read_record(const KeyValues& values, JobRecord& r) {
    const auto text = [&values](const char16_t* name, std::u16string& field) {
        if (std::optional<std::u16string> t = values.string(name))
            field = std::move(*t);
    };
    text(kValueDocument, r.document);
    text(kValueJobDatatype, r.datatype);
    text(kValueJobPort, r.port);
    text(kValueUser, r.user);
    text(kValueSpoolFile, r.spoolFile);
    text(kValuePrintedTo, r.printedTo);
    text(kValueStatusText, r.statusText);
    values.qword(kValueSubmitted, r.submitted);
    values.dword(kValuePages, r.pages);
    values.dword(kValueParentJob, r.parentId);
    values.dword(kValueOutputJob, r.outputJob);
    if (!values.dword(kValueJobStatus, r.status))
        r.status = JOB_STATUS_SPOOLING;
    if (r.status & JOB_STATUS_SPOOLING) {
        std::string host;
        struct stat st;
        r.bytes = host_path(r.spoolFile, host) && ::stat(host.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
        // A job whose process is gone never ends: it is aborted, with what it had spooled.
        DWORD pid = 0;
        std::u16string run;
        text(kValueProcessStart, run);
        if (values.dword(kValueProcess, pid) && process_ended(pid, run)) {
            r.status = JOB_STATUS_DELETED;
            r.processEnded = true;
            r.statusText = u"the process that printed it (" + from_utf8(std::to_string(pid)) +
                           u") ended before the job did";
        }
    } else {
        values.qword(kValueBytes, r.bytes);
    }
}

// The id a job key's name gives; 0 when it is none.
DWORD parse_job_id(std::u16string_view name) {
    uint64_t id = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9' || (id = id * 10 + (c - u'0')) > kLastJobId)
            return 0;
    }
    return DWORD(id);
}

} // namespace

Job::~Job() {
    // A job given up while it spools (its handle closed under another machine root) takes
    // its live despool with it, and stays as its spool file.
    abandon_live_despool(*this);
    close_spool_file();
}

namespace {

DWORD write_all(int fd, const BYTE* data, size_t count, size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return files::error_from_errno(errno);
        written += size_t(n);
    }
    return ERROR_SUCCESS;
}

} // namespace

DWORD Job::flush() {
    if (writeError != ERROR_SUCCESS || gathered.empty())
        return writeError;
    size_t done = 0;
    writeError = write_all(fd, gathered.data(), gathered.size(), done);
    // Bytes that did not reach the file are gone: the job counts those that did.
    if (writeError != ERROR_SUCCESS)
        bytes -= gathered.size() - done;
    gathered.clear();
    return writeError;
}

DWORD Job::write(const BYTE* data, DWORD count, DWORD& written) {
    written = 0;
    if (writeError != ERROR_SUCCESS)
        return writeError;
    size_t done = 0;
    DWORD e = ERROR_SUCCESS;
    if (!gathers) {
        e = write_all(fd, data, count, done);
    } else {
        if (gathered.size() + count > kGatherBlock && (e = flush()) != ERROR_SUCCESS)
            return e;
        if (count >= kGatherBlock) {
            e = write_all(fd, data, count, done);
        } else {
            if (gathered.capacity() < kGatherBlock)
                gathered.reserve(kGatherBlock);
            gathered.insert(gathered.end(), data, data + count);
            done = count;
        }
    }
    written = DWORD(done);
    bytes += done;
    return e;
}

DWORD Job::close_spool_file() {
    if (fd < 0)
        return ERROR_SUCCESS;
    const DWORD flushed = flush();
    const int e = ::close(fd) == 0 ? 0 : errno;
    fd = -1;
    if (flushed != ERROR_SUCCESS)
        return flushed;
    return e == 0 ? ERROR_SUCCESS : files::error_from_errno(e);
}

DWORD create_job(std::u16string_view printerName, Job& job) {
    // The spooler keeps its records with the machine's own rights.
    ServiceRights service;
    ScopedKey printerKey, jobsKey, counterKey;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_ALL_ACCESS,
                           &printerKey.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME; // deleted since the handle was opened
    if (e == ERROR_SUCCESS)
        e = RegCreateKeyExW(printerKey.key, kJobsKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &jobsKey.key, nullptr);
    if (e == ERROR_SUCCESS)
        e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSpoolerKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &counterKey.key, nullptr);
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    std::string folder;
    if (!host_path(kSpoolFolder, folder))
        return ERROR_PATH_NOT_FOUND;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a machine root made before jobs existed

    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        DWORD id = 0;
        if ((e = registry_take_number(counterKey.key, kNextJobIdValue, kFirstJobId, kLastJobId, id)) !=
            ERROR_SUCCESS)
            return DWORD(e);
        const std::u16string name = job_key_name(id);
        const std::u16string spoolFile = kSpoolFolder + name + u".SPL";
        // The spooler alone names the files of its folder, always in this spelling, so the
        // new name goes beside the folder's host path as it is: matching it without case
        // would read the whole folder, which holds every job not yet removed.
        const std::string host = folder + "/" + to_utf8(name) + ".SPL";
        const int fd = create_spool_file(host);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return files::error_from_errno(errno);
        ScopedKey k;
        DWORD disposition = 0;
        e = RegCreateKeyExW(jobsKey.key, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &k.key, &disposition);
        if (e == ERROR_SUCCESS && disposition != REG_CREATED_NEW_KEY) {
            ::close(fd); // a record of an earlier job with this id: keep both, take another
            ::unlink(host.c_str());
            continue;
        }
        job.id = id;
        job.spoolFile = spoolFile;
        job.spoolHost = host;
        job.fd = fd;
        if (e == ERROR_SUCCESS)
            e = write_new_record(k.key, job);
        // A despool's output job is named in the record of the job it comes from, so that
        // deleting that job deletes it too; a job deleted meanwhile gets no output.
        if (e == ERROR_SUCCESS && job.parentId != 0) {
            ScopedKey parent;
            e = RegOpenKeyExW(jobsKey.key, job_key_name(job.parentId).c_str(), 0, KEY_ALL_ACCESS,
                              &parent.key);
            if (e == ERROR_FILE_NOT_FOUND)
                e = ERROR_PRINT_CANCELLED;
            if (e == ERROR_SUCCESS)
                e = write_dword(parent.key, kValueOutputJob, id);
        }
        if (e != ERROR_SUCCESS) {
            if (k.key) {
                RegCloseKey(k.key);
                k.key = nullptr;
                RegDeleteKeyW(jobsKey.key, name.c_str());
            }
            job.close_spool_file();
            ::unlink(host.c_str());
            job.id = 0;
            return DWORD(e);
        }
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_ENOUGH_MEMORY;
}

DWORD finish_record(std::u16string_view printerName, const Job& job, DWORD status,
                    std::u16string_view printedTo, std::u16string_view statusText) {
    // The spooler keeps its records with the machine's own rights.
    ServiceRights service;
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, job_key_path(printerName, job.id).c_str(), 0, KEY_ALL_ACCESS,
                           &k.key);
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    ValueBatch end;
    end.qword(kValueBytes, job.bytes);
    end.dword(kValuePages, job.pages);
    if (!printedTo.empty())
        end.string(kValuePrintedTo, printedTo);
    if (!statusText.empty())
        end.string(kValueStatusText, statusText);
    end.dword(kValueJobStatus, status);
    return DWORD(end.write(k.key));
}

DWORD read_jobs(std::u16string_view printerName, std::vector<JobRecord>& jobs) {
    jobs.clear();
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, jobs_key_path(printerName).c_str(), 0, KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS; // no job yet
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    for (DWORD i = 0;; ++i) {
        WCHAR name[kMaxKeyNameLength + 1];
        DWORD length = DWORD(std::size(name));
        e = RegEnumKeyExW(k.key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (e != ERROR_SUCCESS)
            return DWORD(e);
        JobRecord r;
        if ((r.id = parse_job_id(std::u16string_view(name, length))) == 0)
            continue;
        KeyValues values;
        KeyValues::Found found = KeyValues::Found::Neither;
        const LONG read = values.load_path(jobs_key_path(printerName) + u'\\' + std::u16string(name, length),
                                           nullptr, found);
        if (read != ERROR_SUCCESS)
            continue; // deleted meanwhile
        read_record(values, r);
        jobs.push_back(std::move(r));
    }
}

DWORD read_job(std::u16string_view printerName, DWORD id, JobRecord& record) {
    if (id < kFirstJobId || id > kLastJobId)
        return ERROR_INVALID_PARAMETER;
    KeyValues values;
    KeyValues::Found found = KeyValues::Found::Neither;
    const LONG e = values.load_path(job_key_path(printerName, id), nullptr, found);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PARAMETER; // no such job (or no job of the printer yet)
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    record = JobRecord{};
    record.id = id;
    read_record(values, record);
    return ERROR_SUCCESS;
}

DWORD remove_job(std::u16string_view printerName, DWORD id) {
    // The spooler keeps its records with the machine's own rights.
    ServiceRights service;
    JobRecord r;
    DWORD e = read_job(printerName, id, r);
    if (e != ERROR_SUCCESS)
        return e;
    std::string host;
    if (r.spoolFile.empty() || !host_path(r.spoolFile, host))
        host.clear();
    e = remove_known_job(printerName, id, host);
    // The printer's bytes of the job go with it; an output job already gone is no fault.
    if (e == ERROR_SUCCESS && r.outputJob != 0 && r.outputJob != id) {
        JobRecord output;
        if (read_job(printerName, r.outputJob, output) == ERROR_SUCCESS && output.parentId == id) {
            const DWORD o = remove_job(printerName, r.outputJob);
            if (o != ERROR_INVALID_PARAMETER)
                e = o;
        }
    }
    return e;
}

bool job_cancelled(std::u16string_view printerName, const Job& job) {
    JobRecord r;
    return read_job(printerName, job.id, r) == ERROR_INVALID_PARAMETER ||
           (job.parentId != 0 && read_job(printerName, job.parentId, r) == ERROR_INVALID_PARAMETER);
}

DWORD remove_known_job(std::u16string_view printerName, DWORD id, const std::string& spoolHost) {
    // The spooler keeps its records with the machine's own rights.
    ServiceRights service;
    // The spool file first: a record whose file is gone still lists the job, so that it
    // can be removed again; a spool file without its record would lie there unseen.
    if (!spoolHost.empty() && ::unlink(spoolHost.c_str()) != 0 && errno != ENOENT)
        return files::error_from_errno(errno);
    // One registry call (one transaction) finds the record by its path and deletes it.
    const LONG le = RegDeleteKeyW(HKEY_LOCAL_MACHINE, job_key_path(printerName, id).c_str());
    return le == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_SUCCESS) : DWORD(le); // removed meanwhile
}

bool keeps_printed_jobs(std::u16string_view printerName) {
    return (printer_attributes(printerName) & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) != 0;
}

bool output_host_path(std::u16string_view target, std::string& hostPath) {
    if (target.find_first_of(u"\\/") != std::u16string_view::npos)
        return host_path(target, hostPath);
    std::u16string_view port = target;
    if (!port.empty() && port.back() == u':')
        port.remove_suffix(1);
    if (port.empty() || port == u"." || port == u"..")
        return false;
    for (char16_t c : port) {
        if (c < 0x20)
            return false;
    }
    hostPath = machine_root() + "/ports/" + to_utf8(port);
    return true;
}

} // namespace kavplat::spooler
