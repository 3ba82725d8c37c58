// Form re-entry: a form file that the spooler side kept for a form-registration job is
// sent to the printer again as a job of its own, with a fresh job-control head and the
// matching tail, so that the printer registers the form once more.
#pragma once

#include "winapi/windows.h"

struct Finfo;
struct TVKDEVMODE;
struct PrinterData;

// Results of FormReEntry_NT.
#define FORMRENT_OK 0
#define FORMRENT_FAILED (-1)
#define FORMRENT_NO_FILE (-2)

// File kinds of a form file: where its printer-language data starts, and whether a job
// information comment ends it. The printer's own syntax is 1 or 3 as well.
#define FORMRENT_KIND_OWN 1       // "@PL>" start line
#define FORMRENT_KIND_PJL 2       // "@PJL ENTER LANGUAGE=" start line
#define FORMRENT_KIND_JOBINFO 3   // ended by "@PJL COMMENT QDJOBINFO END"
#define FORMRENT_SYNTAX_JOBATTR 3 // printers of capability 0x40000

// The longest start line (bytes before its line end) and how far from the end of the
// file the universal exit is searched.
#define FORMRENT_LINE_MAX 1024u
#define FORMRENT_TAIL_SEARCH 1024u
// Bytes per copy step, and the JCID buffer of a monitored job.
#define FORMRENT_BLOCK 512u
#define FORMRENT_JCID_BYTES 50u
// The job information comment of the tail: at most this many bytes.
#define FORMRENT_COMMENT_BYTES 1025u

// Sends the form file at path to the printer: 0, FORMRENT_NO_FILE when the file cannot be
// opened (nothing reaches the spooler then), FORMRENT_FAILED on any other failure (a
// started job is aborted, so no partial form reaches the printer).
int FormReEntry_NT(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR path,
                   LPCWSTR printerName, LPCWSTR portName);

// Start, end and kind of a form file's data: 1 found, 0 not (short file, no start line,
// a start line too long or without its line end, no universal exit within the last
// 1024 bytes, a zero byte met on the way). The file position is left anywhere.
int local_FormRent_GetFileInfo_NT(HANDLE file, LPDWORD size, LPDWORD dataStart, LPDWORD dataEnd,
                                  LPDWORD kind);

// The head (part 0) or tail (part 1) of the re-entry job in the printer's syntax,
// written to the job: 1 written whole, 0 on any failure or short write.
int local_FormREnt_WriteVJCLCommands(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, HANDLE spool,
                                     LPCSTR jcid, int part, DWORD syntax);

// Registers the job with the document monitor: the monitor handle, with the JCID in jcid
// (FORMRENT_JCID_BYTES bytes), or 0 when it cannot be registered.
HANDLE local_FormRent_GetJCID(LPSTR jcid, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR printerName,
                              LPCWSTR portName);

// The job information comment of a re-entered form into buffer
// (FORMRENT_COMMENT_BYTES bytes): its byte count, or -1.
int local_FormRent_getVJCLComment(TVKDEVMODE* devmode, PrinterData* printerData, LPBYTE buffer);

// WritePrinter of length bytes: the bytes written (0 on failure).
DWORD local_FormRent_WritePrinter(HANDLE spool, LPCVOID data, DWORD length);

// Whether a registration name may name a form file: not empty, and without "\", "/",
// ":" or "..", which would reach a file outside the form directory.
BOOL FormRent_IsSafeName(LPCWSTR name);
