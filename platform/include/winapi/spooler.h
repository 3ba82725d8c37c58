// The print spooler: printer handles and the forms database. Forms live in the
// machine's registry; a machine starts with the standard forms.
#pragma once

#include "winapi/base.h"

#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define SERVER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE)
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

struct DEVMODEW;

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    ACCESS_MASK DesiredAccess;
};
typedef PRINTER_DEFAULTSW* LPPRINTER_DEFAULTSW;

// A NULL printer name opens the local print server, whose handle serves the forms calls.
KAVPLAT_API BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
KAVPLAT_API BOOL WINAPI ClosePrinter(HANDLE hPrinter);

#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

// Sizes and the imageable area in thousandths of a millimetre.
struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};
typedef FORM_INFO_1W* LPFORM_INFO_1W;
static_assert(sizeof(FORM_INFO_1W) == 40);

// Level 1 only. A buffer too small for the forms fails with ERROR_INSUFFICIENT_BUFFER
// and reports the needed size; names are stored in the buffer behind the array.
KAVPLAT_API BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned);
KAVPLAT_API BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                 LPDWORD pcbNeeded);
KAVPLAT_API BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
KAVPLAT_API BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);

// ---- Printers, printer drivers and printer data ----
// A printer is a key HKLM "SYSTEM\CurrentControlSet\Control\Print\Printers\<name>"; its
// data values lie in the subkey "PrinterDriverData". A driver is a key below
// HKLM "SYSTEM\CurrentControlSet\Control\Print\Environments\Windows x64\Drivers\Version-3".

#ifndef ERROR_UNKNOWN_PRINTER_DRIVER
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#endif
#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
#endif
#ifndef ERROR_PRINTER_ALREADY_EXISTS
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#endif
#ifndef ERROR_PRINTER_DRIVER_ALREADY_INSTALLED
#define ERROR_PRINTER_DRIVER_ALREADY_INSTALLED 1795L
#endif
#ifndef ERROR_UNKNOWN_PORT
#define ERROR_UNKNOWN_PORT 1796L
#endif

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

// The Flags of PRINTER_INFO_1W.
#define PRINTER_ENUM_ICON8 0x00800000

typedef void* PSECURITY_DESCRIPTOR;

struct PRINTER_INFO_1W {
    DWORD Flags;         // PRINTER_ENUM_ICON8 for a local printer
    LPWSTR pDescription; // "<name>,<driver name>,<location>"
    LPWSTR pName;
    LPWSTR pComment;
};
typedef PRINTER_INFO_1W* PPRINTER_INFO_1W;
typedef PRINTER_INFO_1W* LPPRINTER_INFO_1W;
static_assert(sizeof(PRINTER_INFO_1W) == 32);

// Strings and the devmode returned by GetPrinterW lie in the caller's buffer behind the
// structure; a NULL pointer means the printer has no such field.
struct PRINTER_INFO_2W {
    LPWSTR pServerName; // NULL: the local machine
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    DEVMODEW* pDevMode; // the printer's default devmode (dmSize + dmDriverExtra bytes)
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor; // never kept: always NULL
    DWORD Attributes;                         // PRINTER_ATTRIBUTE_*
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
typedef PRINTER_INFO_2W* PPRINTER_INFO_2W;
typedef PRINTER_INFO_2W* LPPRINTER_INFO_2W;
static_assert(sizeof(PRINTER_INFO_2W) == 136);

// File names are full paths when returned by GetPrinterDriverW; AddPrinterDriverW takes
// full paths or bare names of files in the driver directory.
struct DRIVER_INFO_2W {
    DWORD cVersion; // 3
    LPWSTR pName;
    LPWSTR pEnvironment; // "Windows x64"
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};
typedef DRIVER_INFO_2W* PDRIVER_INFO_2W;
typedef DRIVER_INFO_2W* LPDRIVER_INFO_2W;
static_assert(sizeof(DRIVER_INFO_2W) == 48);

// Levels 1 and 2. The size query (cbBuf too small) fails with ERROR_INSUFFICIENT_BUFFER
// and sets *pcbNeeded.
KAVPLAT_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                    LPDWORD pcbNeeded);
// The machine's own way to a printer's "Attributes" (PRINTER_ATTRIBUTE_*), as
// GetPrinterW answers them: a printer shared on the network (SHARED | NETWORK) is made
// so. FALSE with ERROR_INVALID_PRINTER_NAME for a printer the machine does not have.
KAVPLAT_API BOOL KavPlat_SetPrinterAttributes(LPCWSTR printerName, DWORD attributes);
// Level 2. A NULL environment is "Windows x64", the only one a machine has. A printer whose
// driver is not registered fails with ERROR_UNKNOWN_PRINTER_DRIVER.
KAVPLAT_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level,
                                          LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 1: the driver directory "C:\Windows\System32\spool\drivers\x64\3" as a string.
// pName must be NULL (the local machine).
KAVPLAT_API BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                   LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);

// The printer data calls return the error code (ERROR_SUCCESS on success) instead of
// setting the last error. GetPrinterDataW: ERROR_MORE_DATA with *pcbNeeded when nSize is
// too small, ERROR_FILE_NOT_FOUND for a missing value. Set and Delete need a handle opened
// with PRINTER_ACCESS_ADMINISTER. A server handle gets ERROR_INVALID_HANDLE.
KAVPLAT_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                         DWORD nSize, LPDWORD pcbNeeded);
KAVPLAT_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                                         DWORD cbData);
KAVPLAT_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// Level 2; pName must be NULL (the local machine). Needs an administrator. Returns a handle
// opened with PRINTER_ALL_ACCESS, or NULL with ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_INVALID_PRINTER_NAME or ERROR_ACCESS_DENIED.
KAVPLAT_API HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Level 2; registers (or replaces) a driver whose files lie in the driver directory.
// Needs an administrator.
KAVPLAT_API BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);

// ---- The default printer ----
// The current user's default printer is the "Device" value (REG_SZ "NAME,winspool,PORT")
// of HKEY_CURRENT_USER "Software\Microsoft\Windows NT\CurrentVersion\Windows".

// The default printer's name as its key keeps it, with its NUL; *pcchBuffer is then the
// characters written, NUL included. FALSE with ERROR_INSUFFICIENT_BUFFER and the
// characters needed in *pcchBuffer when the buffer is too small, ERROR_FILE_NOT_FOUND
// when the user has no default printer or it names a printer the machine no longer has.
KAVPLAT_API BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// Makes a printer of the machine (name compared without case) the user's default;
// FALSE with ERROR_INVALID_PRINTER_NAME for a name the machine has no printer of. NULL
// or "": a user without a default printer gets the machine's first printer, one with a
// default keeps it.
KAVPLAT_API BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);

// ---- Print jobs ----
// A document started on a printer handle opened with PRINTER_ACCESS_USE is a job: a
// spool file "C:\Windows\System32\spool\PRINTERS\<id as %05u>.SPL" that WritePrinter
// appends to, and a record in the printer's key (see docs/machine.md). EndDocPrinter
// appends a RAW job's bytes to the printer's port, which keeps every job that reached
// it (or writes them to DOC_INFO_1W.pOutputFile, which holds that job alone); a job of
// another data type ends as its spool file. ClosePrinter ends a document still open. A
// job whose process is gone before its end reads as JOB_STATUS_DELETED (aborted).

#ifndef ERROR_INVALID_DATATYPE
#define ERROR_INVALID_DATATYPE 1804L
#endif
#ifndef ERROR_INVALID_PRINTER_STATE
#define ERROR_INVALID_PRINTER_STATE 1906L
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile; // NULL: the printer's port
    LPWSTR pDatatype;   // NULL: the handle's data type, else the printer's ("RAW")
};
typedef DOC_INFO_1W* PDOC_INFO_1W;
typedef DOC_INFO_1W* LPDOC_INFO_1W;
static_assert(sizeof(DOC_INFO_1W) == 24);

#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName; // NULL: jobs of this machine
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus; // NULL: Status says it
    DWORD Status;   // JOB_STATUS_SPOOLING, JOB_STATUS_PRINTED, JOB_STATUS_DELETED (aborted), JOB_STATUS_ERROR
    DWORD Priority;
    DWORD Position; // 1-based, in the order the jobs were started
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
typedef JOB_INFO_1W* PJOB_INFO_1W;
typedef JOB_INFO_1W* LPJOB_INFO_1W;
static_assert(sizeof(JOB_INFO_1W) == 96);

// Level 1 only. Returns the job id, 0 on failure: ERROR_INVALID_HANDLE (no printer
// handle), ERROR_ACCESS_DENIED (no PRINTER_ACCESS_USE), ERROR_INVALID_PRINTER_STATE (a
// document is already started on the handle), ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER.
KAVPLAT_API DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
KAVPLAT_API BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
// Appends cbBuf bytes to the current job's spool file; *pcWritten tells how many.
KAVPLAT_API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
KAVPLAT_API BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
KAVPLAT_API BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
// Deletes the current job's spool file; the job's record stays, as JOB_STATUS_DELETED.
// A job whose bytes reached the port (or its output file) is removed, spool file and
// record, when the process that printed it ends, unless the printer's attributes hold
// PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS; until then the process can still read both.
KAVPLAT_API BOOL WINAPI AbortPrinter(HANDLE hPrinter);
// The calls above without a started document fail with ERROR_SPL_NO_STARTDOC.

// Level 0 with pJob NULL and Command JOB_CONTROL_CANCEL or JOB_CONTROL_DELETE (the
// same): deletes the job, its spool file and its record, and so the RAW job of its
// despool's output (KAVPLAT_JOB.OutputJobId). A job that still spools ends
// at its EndDocPrinter with ERROR_PRINT_CANCELLED and reaches no port; a despool of it
// in this process is aborted. FALSE with ERROR_INVALID_PARAMETER for a job the printer
// does not have (or another command), ERROR_INVALID_LEVEL, ERROR_ACCESS_DENIED.
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_DELETE 5
KAVPLAT_API BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// Level 1; the printer's jobs in the order they were started, from index FirstJob, at
// most NoJobs of them. Strings lie in the buffer behind the array.
KAVPLAT_API BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
