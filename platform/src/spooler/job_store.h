// Print jobs: the job a printer handle has started, the record every job keeps in the
// machine's registry (so that every process of the machine finds it), and the files a
// job's bytes lie in.
//
// A job's record is the key HKLM "...\Print\Printers\<printer>\Jobs\<id as %05u>":
//   "Document", "Datatype", "Port", "User"  REG_SZ
//   "Output File"  REG_SZ     the document's output file (a Windows path), only when given
//   "Spool File"   REG_SZ     Windows path of the job's spool file
//   "Submitted"    REG_QWORD  FILETIME ticks of StartDocPrinterW
//   "Bytes"        REG_QWORD  bytes written, stored when the job ends (while it spools,
//                             its spool file's size tells them, up to a gathered
//                             block behind for a despool's job: Job::gathers)
//   "Pages"        REG_DWORD  StartPagePrinter calls, stored when the job ends
//   "Printed To"   REG_SZ     where the bytes went: a port name or a Windows path; only
//                             once they are there
//   "Status Text"  REG_SZ     why the job is held (the device's words), only for a held job
//   "Process"      REG_DWORD  id of the process the job spools in
//   "Process Start" REG_SZ    that process's run: "<boot id> <start time in ticks after
//                             boot>", so that another process under the same id is told
//                             apart; absent when the host does not tell it
//   "Parent Job"   REG_DWORD  for the RAW job of a despool's output: the job it comes from
//   "Output Job"   REG_DWORD  for a despooled job: the RAW job of its output, once made
//   "Status"       REG_DWORD  JOB_STATUS_*; written last, so a record without it is
//                             still being made (and reads as spooling)
// Job ids come from the counter "NextJobId" of HKLM "SOFTWARE\Kavplat\Spooler".
//
// A job of a printer with PRINTER_ATTRIBUTE_ENABLE_DEVQ goes to the port only when the
// printer's configuration library (DevQueryPrintEx) accepts it; a job it refuses stays
// in the queue, held (JOB_STATUS_PAUSED | JOB_STATUS_BLOCKED_DEVQ) with its words.
//
// A job whose bytes reached the port or its output file is removed (record and spool
// file) when the process that printed it ends, unless its printer keeps printed jobs;
// every other job stays until SetJobW deletes it. A record that says spooling while its
// process is gone reads as an aborted job (JOB_STATUS_DELETED): it can never end.
//
// A despooled job and the RAW job of its output are one job for the user: deleting the
// first deletes the second, and the second is cancelled when the first is gone.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

namespace kavplat::spooler {

struct PrinterHandle;
struct LiveDespool;

// A job while it spools, kept by the handle that started it.
struct Job {
    DWORD id = 0;
    std::u16string document, datatype, port, outputFile, user;
    std::u16string spoolFile; // Windows path
    std::string spoolHost;    // its host path
    int fd = -1;              // the spool file, open for writing until the job ends
    uint64_t bytes = 0;       // bytes WritePrinter took, gathered ones included
    // A job that a despool of this process reads (a live despool's job) or writes (its
    // output job) gathers its writes into blocks of kGatherBlock bytes: a process that
    // dies takes such a job's despool with it, so nothing but that despool reads the
    // bytes before the job ends. They reach the spool file when the block is full, at
    // every page mark and at the job's end; other jobs write each call through.
    static constexpr size_t kGatherBlock = 64u << 10;
    bool gathers = false;
    std::vector<BYTE> gathered;
    // The first write of gathered bytes that failed: the job's bytes are no longer whole,
    // so every later write, page mark and the end say it.
    DWORD writeError = ERROR_SUCCESS;
    DWORD pages = 0;
    // Where StartPagePrinter (true) and EndPagePrinter (false) came in the job's bytes,
    // in order: a despool calls the library's page hooks at the same places.
    std::vector<std::pair<uint64_t, bool>> pageMarks;
    // The settings record the job was started with (its handle's, else the printer's
    // default devmode at the start); empty for none.
    std::vector<BYTE> devmode;
    // A despool's output job, whose device was asked about the job it comes from.
    bool deviceAsked = false;
    // For a despool's output job: the id of the job it comes from; 0 otherwise.
    DWORD parentId = 0;
    // The despool that runs while the job spools (a printer that starts printing at once);
    // null when the job is despooled at its end, or not at all.
    std::shared_ptr<LiveDespool> live;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();
    // Writes a WritePrinter call's bytes: gathered or through to the spool file.
    // `written` counts those taken; an error as a Windows code.
    DWORD write(const BYTE* data, DWORD count, DWORD& written);
    // Writes the gathered bytes to the spool file (writeError once one failed).
    DWORD flush();
    // Bytes in the spool file: what a despool may read.
    uint64_t spooled_bytes() const { return bytes - gathered.size(); }
    // Closes the spool file, the gathered bytes written first; an error of either (data
    // not written) as a Windows code.
    DWORD close_spool_file();
};

// What a job's record holds.
struct JobRecord {
    DWORD id = 0;
    std::u16string document, datatype, port, user, spoolFile, printedTo;
    std::u16string statusText; // why a held job is held
    DWORD status = JOB_STATUS_SPOOLING;
    DWORD pages = 0;
    uint64_t bytes = 0;
    uint64_t submitted = 0; // FILETIME ticks
    DWORD parentId = 0;     // the job whose despool made this one; 0 for none
    DWORD outputJob = 0;    // the RAW job of this one's despool; 0 for none
    // The record says spooling but its process is gone: status reads JOB_STATUS_DELETED
    // and statusText says why.
    bool processEnded = false;
};

// Makes a new job of the printer from the fields of `job` that the caller filled
// (document, datatype, port, outputFile, user): takes an id, creates the spool file
// (opened for writing) and the record. Two callers, of any processes of the machine,
// never get the same id or spool file. A despool's output job (parentId set) is named in
// the record of the job it comes from; ERROR_PRINT_CANCELLED when that record is gone.
DWORD create_job(std::u16string_view printerName, Job& job);
// Stores the end of a job in its record: bytes, pages, where the bytes went (none when
// printedTo is empty), the status text (none when empty) and, last, the status.
DWORD finish_record(std::u16string_view printerName, const Job& job, DWORD status,
                    std::u16string_view printedTo, std::u16string_view statusText = {});

// The printer's job records in the order the jobs were started; bytes of a spooling
// job are its spool file's size.
DWORD read_jobs(std::u16string_view printerName, std::vector<JobRecord>& jobs);

// One job's record, opened by its id; ERROR_INVALID_PARAMETER when the printer has no
// such job.
DWORD read_job(std::u16string_view printerName, DWORD id, JobRecord& record);

// Removes a job: its spool file, then its record, and then the RAW job of its despool's
// output. ERROR_INVALID_PARAMETER when the printer has no such job.
DWORD remove_job(std::u16string_view printerName, DWORD id);
// Whether a job was deleted while it spooled: its record is gone, or, for a despool's
// output job, the record of the job it comes from.
bool job_cancelled(std::u16string_view printerName, const Job& job);
// The same for a job whose spool file's host path is known (one this process made):
// without reading its record first.
DWORD remove_known_job(std::u16string_view printerName, DWORD id, const std::string& spoolHost);
// Whether the printer keeps its printed jobs (PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS).
bool keeps_printed_jobs(std::u16string_view printerName);
// A printed job is done once the process that printed it ends: then its spool file and
// record go (job_removal.cpp). Until then the process can still read both, unless it
// has printed 64 newer jobs on the machine since: then the older job goes at once.
void remove_when_done(std::u16string_view printerName, DWORD id, const std::string& spoolHost);

// This process as a job's record names it (job_owner.cpp): its id and the text of its run.
void own_process(DWORD& pid, std::u16string& run);
// Whether the process a record names is gone: no process has its id, the one that has
// it has ended (a zombie) or is another run. False when it cannot be told.
bool process_ended(DWORD pid, std::u16string_view run);

// Copies what is left to read of one descriptor to another, in chunks of 1 MiB
// (job_delivery.cpp).
DWORD copy_bytes(int from, int to);

// Host path of a place a job's bytes go: a port name (its file "<root>/ports/<name
// without its final colon>") or a Windows path. False when it names no file.
bool output_host_path(std::u16string_view target, std::string& hostPath);

// What became of a job delivered.
struct Delivery {
    std::u16string printedTo; // where its bytes went; empty when nowhere
    bool held = false;        // refused by the device: it stays in the queue
    std::u16string heldText;  // the device's words for the refusal
};

// What becomes of a job at its end (job_delivery.cpp): its bytes go to the port (or its
// output file), or through a despool, unless the device refuses it; a job of another
// data type without a spooler-side library ends as its spool file.
DWORD deliver_job(std::u16string_view printerName, const Job& job, Delivery& delivery);

// The spooler-side library the printer's data name ("SPLUserModePrinterDriver"), as
// the Windows path of a file in the driver directory; false when it names none.
bool spooler_library_of(std::u16string_view printerName, std::u16string& libraryPath);
// Runs a job's spool file through that library (despool.cpp): its output becomes a
// RAW job of the printer, delivered where the job's bytes were to go. ERROR_SUCCESS,
// ERROR_PRINT_CANCELLED for an aborted despool, or why it failed.
//
// A job whose bytes go to an output file keeps there the further jobs the library sends
// for it as well (further fax destinations, serially numbered copies): each RAW job that
// the library starts on the despooling thread for the same printer without an output file
// of its own is delivered to a file beside the output ("<output>.2", ".3", ...), and once
// the job's own bytes are in the output, those files follow them there in the order the
// jobs started; their records then name the output as where their bytes went.
DWORD despool_job(std::u16string_view printerName, const Job& job, const std::u16string& libraryPath,
                  std::u16string& printedTo);
// A printer without PRINTER_ATTRIBUTE_QUEUED starts printing at once: a job that would be
// despooled (not RAW, a spooler-side library named, no device to ask first) is handed to
// the library on a thread of its own from its start, each piece as it spools, the page
// hooks at the same places and the library's output the same as at the end. Null when
// the job is despooled at its end (or not at all), or the thread cannot start.
std::shared_ptr<LiveDespool> start_live_despool(std::u16string_view printerName, const Job& job);
// What the job has spooled so far (its bytes and page marks), for its live despool if it
// has one.
void live_despool_progress(const Job& job);
// Ends the live despool once every byte is spooled: it finishes as despool_job does and
// says so (ERROR_SUCCESS, ERROR_PRINT_CANCELLED or why it failed), waiting for its thread.
DWORD finish_live_despool(LiveDespool& live, std::u16string& printedTo);
// Gives up the job's live despool, if it has one: the library is aborted and its output
// job dropped; waits for the thread. A later finish says ERROR_PRINT_CANCELLED.
void abandon_live_despool(const Job& job);

// For a job started without an output file: the file a further job of a despool to an
// output file goes to (above); false when the job is none.
bool further_output_file(std::u16string_view printerName, std::u16string& outputFile);

// Ends the document still open on a handle that is being closed, as EndDocPrinter.
void end_open_document(PrinterHandle& printer);

} // namespace kavplat::spooler
