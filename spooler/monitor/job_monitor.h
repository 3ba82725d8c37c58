// Job-monitor readiness: a job is registered with the document monitor when its
// job-control head is written (its id text "<client id>.<job id>" goes into the head),
// started ("go") when its data has gone out and released ("reset") when it failed. The
// monitor is reached only through the document-monitor client.
#pragma once

#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct Finfo;
struct INIDRIVER;

// Result codes of readiness, go and reset.
#define HBDM_DONE 1
#define HBDM_MONITOR_FAILED 3
#define HBDM_TOO_LONG 5
#define HBDM_MISSING 6
#define HBDM_BAD_FAX_FLAG 7

// The job id text: shorter than 48 characters; the caller's buffer holds at least this.
#define HBDM_JOBID_BYTES 48u

// What readiness is made from (filled by the caller).
struct HarbendReadiness {
    HINSTANCE hResource; // module with the strings of the fax fields and mailbox name
    HANDLE hPrinter;
    Finfo* description;   // the printer's description files (display names)
    TVKDEVMODE* pDevmode; // settings record (5364 bytes) and printer data, read by id
    PrinterData* pPrinterData;
    BOOL bFax;
    LPCWSTR pUserName;    // NULL: from the settings or the account
    LPCWSTR pDocName;     // NULL: empty
    LPCWSTR pPortName;    // NULL: from the printer
    LPCWSTR pPrinterName; // NULL: from the printer
    LPCBYTE pFaxEntry;    // the destination's fax address entry (742 bytes), or NULL
    WORD wDestinationIndex;
    WORD wDestinationCount;
};

// Registers the job; jobId (at least HBDM_JOBID_BYTES bytes) gets its id text. The
// monitor handle, NULL on failure (jobId is then empty).
HANDLE Harbend_Ready(const HarbendReadiness* input, LPSTR jobId);
// Prepares the monitor: texts single-byte, delayTime low byte hour, high byte minute.
int hbdm_ReadyEx(HANDLE* handle, LPSTR jobId, int faxFlag, DWORD staple, DWORD jobKind, LPCSTR port,
                 LPCSTR document, LPCSTR name, LPCSTR printer, LPCSTR user, LPCSTR recipient, LPCSTR number,
                 WORD delayTime);
// Starts the monitor on the job and releases it: 1, 3 on failure, 6 for no handle.
int hbdm_Go(HANDLE handle);
// Releases it: 1, 3 on failure, 6 for no handle.
int hbdm_Reset(HANDLE handle);
// Whether a monitor can be initialised now (it is initialised and released at once).
BOOL hbdm_IsValid();

// The recipient and number fields (32 bytes each) of a fax destination entry.
void _GetRecipNameForHB(HINSTANCE hResource, LPCBYTE faxEntry, WORD destinations, LPSTR recipient,
                        LPSTR number);
// The time of the platform's clock in seconds since 1970-01-01 00:00 UTC.
DWORD hbdm_SecondsSince1970();
// Seconds from the local time now (hour, minute, second) until hour:minute, today or
// tomorrow.
DWORD hbdm_DelaySeconds(WORD nowHour, WORD nowMinute, WORD nowSecond, WORD hour, WORD minute);

// Registration of a job whose head is built here: the readiness input from the job
// context and the head's settings. The handle, NULL when none was made.
HANDLE hbdm_ReadyForJob(INIDRIVER* ctx, Finfo* description, TVKDEVMODE* devmode, LPSTR jobId);
