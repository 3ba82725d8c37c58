// The job-control generator: the head (universal exit and one text command per line,
// from the description's category-15 records and the job's settings) and the tail, as
// bytes in a caller's buffer. Results are byte counts, or the negative codes below.
#pragma once

#include <cstddef>

#include "ddd/ddd_file.h"
#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

// Errors of the generator.
#define VJCL_ERR_READ (-110)
#define VJCL_ERR_NO_COMMAND (-120)
#define VJCL_ERR_NO_ARGUMENT (-130)
#define VJCL_ERR_ALLOWANCE (-140)
#define VJCL_ERR_OPERATOR (-160)
#define VJCL_ERR_TYPE (-170)
#define VJCL_ERR_FLAG_OPERATOR (-175)
#define VJCL_ERR_UNKNOWN_ID (-210)
#define VJCL_ERR_NOT_WRITABLE (-220)
#define VJCL_ERR_SIZE (-230)
#define VJCL_ERR_COPY (-310)
#define VJCL_ERR_MEASURE (-320)
#define VJCL_ERR_CONVERT (-340)
#define VJCL_ERR_SETTING_READ (-410)
#define VJCL_ERR_CONDITION_TYPE (-420)
#define VJCL_ERR_BOX_NUMBER (-440)
#define VJCL_ERR_DOCUMENT_HOUSE (-510)
#define VJCL_ERR_REQUIRED (-610)
#define VJCL_ERR_NAME_MODE (-620)

// The user name kept for the head: at most 64 characters.
#define VJCL_USERNAME_CHARS 64u
#define VJCL_JOBID_BYTES 64u

// The fax destinations a head covers: the current one, or the range first..last.
struct FaxLineKitInfo;
struct VJCLFaxInfo {
    WORD wFirst;
    WORD wLast;
    LPVOID pAddressInfo; // the fax module's address record of the current destination
    LPCVOID pBlob;       // the job's address blob: the entries of a range (NULL: the current one only)
    const FaxLineKitInfo* pLineKit;
};

// What the head is built from (filled by OutputVJCL, by the callers in the user-interface
// library, or by a test).
struct VJCLHeadParam {
    TVKDEVMODE* pDevmode; // the job-start settings record (5364 bytes)
    PrinterData* pPrinterData;
    BOOL bJobMonitor; // a job-monitor registration gave pJobId
    char szJobId[VJCL_JOBID_BYTES];
    WCHAR szUserName[VJCL_USERNAME_CHARS + 1];
    LPCWSTR pDocName;
    BOOL bHardCode;          // write the hard-coded commands
    const VJCLFaxInfo* pFax; // NULL for no fax destination
    HANDLE hPrinter;         // finds the driver directory of the document-house library
    DWORD dwBookletSheets;   // n of "@BKTP="; 0 writes the placeholder
    DWORD dwBKTPPosition;    // out: byte position of the placeholder, 0 for none
};

LONG vjcl_bufferSizeHead(DFileContext* model, DFileContext* base);
LONG vjcl_bufferSizeTail(DFileContext* model, DFileContext* base);
LONG vjcl_bufferSizeUniversalExit(DFileContext* model, DFileContext* base);
LONG vjcl_bufferSizeEndOfJob(DFileContext* model, DFileContext* base);

// Each writes into buffer (size bytes) and answers the bytes written.
LONG vjcl_getVJCLCommandsHead(DFileContext* model, DFileContext* base, VJCLHeadParam* param, LPBYTE buffer,
                              DWORD size);
LONG vjcl_getVJCLCommandsTail(DFileContext* model, DFileContext* base, LPBYTE buffer, DWORD size);
LONG vjcl_getVJCLCommandsUniversalExit(DFileContext* model, DFileContext* base, LPBYTE buffer, DWORD size);
LONG vjcl_getVJCLCommandsEndOfJob(DFileContext* model, DFileContext* base, LPBYTE buffer, DWORD size);

// Writes "@BKTP=" + sheets (wrapped in job-attribute mode) over the placeholder at
// position of the head text (textLength bytes). 1 when done or nothing to do (position
// 0); 0 when the text does not fit the head at that position.
int vjcl_overwriteVJCLCommandsBKTP(DFileContext* model, DFileContext* base, DWORD sheets, DWORD position,
                                   LPBYTE text, DWORD textLength);
