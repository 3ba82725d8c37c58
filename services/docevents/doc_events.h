// Document events of the printer device contexts of an application: the settings record
// handed to the graphics engine for a new or reset context (merged, with the
// application margins behind it when asked for), one record of job data per printer
// handle for the context's life, the job data collected at the start of a document and
// sent to the graphics library by private escapes, and the job-control heads built for
// each destination.
#pragma once

#include <cstddef>

#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct Finfo;

// The private escapes the events send.
#define DOCESC_GETDEVMODE 0x5002
#define DOCESC_SETDEVMODE 0x5005
#define DOCESC_SETHEADERFOOTER 0x5007
#define DOCESC_GETISFAX 0x5009
#define DOCESC_SETPRINTERDATA 0x500B
#define DOCESC_STARTDOCFLAG 0x5020
#define DOCESC_STATUS 0x5021
#define DOCESC_DOCNAME 0x5023
#define DOCESC_FAXADDRESS 0x5024
#define DOCESC_JCLHEADERS 0x5025
#define DOCESC_GETPESCSTATUS 0x5028
#define DOCESC_SETPESCSTATUS 0x5029
#define DOCESC_EMFSPOOL 0x502A
#define DOCESC_FORMFILEOFF 0x502B
#define DOCESC_CSDX 0x502C
#define DOCESC_KWZDATA 0x502D
#define DOCESC_GETKWZDATA 0x502E
#define DOCESC_KWZJCID 0x502F
#define DOCESC_KWZSTATUS 0x5030
#define DOCESC_EXTKWZDATA 0x5031
#define DOCESC_LETTERFLAG 0x5100

// Application margins: 10 bytes, little-endian {u16 paper, left, right, top, bottom in
// 0.1 mm}, appended to a 1548-byte record whose dmDriverExtra is raised by 10.
#define APPMARGININFO_SIZE 10u
#define APPMARGIN_DEFAULT 46u
#define DOCEV_APPMARGIN_SETTING 387

// Client data: computer, document, user and printer names, UTF-16 in fixed rooms.
#define CSDX_SIZE 2112u
#define CSDX_COMPUTER_OFFSET 0u
#define CSDX_COMPUTER_CHARS 261u
#define CSDX_DOCUMENT_OFFSET 522u
#define CSDX_DOCUMENT_CHARS 277u
#define CSDX_USER_OFFSET 1076u
#define CSDX_USER_CHARS 257u
#define CSDX_PRINTER_OFFSET 1590u
#define CSDX_PRINTER_CHARS 261u

#define DOCEV_NAME_CHARS 261u
#define DOCEV_USER_CHARS 257u
#define DOCEV_HEADERFOOTER_SIZE 768u
#define DOCEV_PESCSTATUS_SIZE 12u
#define DOCEV_JCID_BYTES 64u
#define DOCEV_JCIDTABLE_ENTRY 68u

// JCLHEADERS: u32 count, u32 entry size, two 32-bit address slots (written as 0), the
// entries {u32 length, text}, then one u32 placeholder position per head.
#define JCLHEADERS_COUNT 0u
#define JCLHEADERS_ENTRYSIZE 4u
#define JCLHEADERS_FIRSTENTRY 8u
#define JCLHEADERS_POSITIONS 12u
#define JCLHEADERS_ENTRIES 16u

// One record per printer handle, from CREATEDCPRE to DELETEDC (zero-filled global memory).
struct DocEventData {
    HANDLE hPrinter;
    HMODULE hLibraryPin;
    DWORD dwStartDocFlag;
    DWORD dwFaxFlag;
    DWORD dwEMFSpoolFlag;
    DWORD dwFormFileOff;
    TVKDEVMODEEX devmode;
    PrinterData printerData;
    WCHAR szDocName[DOCEV_NAME_CHARS];
    WCHAR szUserName[DOCEV_USER_CHARS];
    BYTE abHeaderFooter[DOCEV_HEADERFOOTER_SIZE];
    LPBYTE pJCLHeaders; // JCLHEADERS block, its size in its own count and entry size
    LPBYTE pJCIDList;   // u16 count, then count JCIDs of 64 bytes
    DWORD dwFaxBlobSize;
    LPBYTE pFaxBlob;
    BYTE abPEscStatus[DOCEV_PESCSTATUS_SIZE];
    BYTE abCSDX[CSDX_SIZE];
    DWORD adwKWZStatus[2];
    DWORD dwKWZDataSize;
    LPBYTE pKWZData;
    DWORD dwExtKWZDataSize;
    LPBYTE pExtKWZData;
    DWORD dwJCIDTableSize;
    LPBYTE pJCIDTable;
    DocEventData* next;
};

// The export's worker (without its trace lines): 1, 0 (event not handled) or -1.
int DDI_DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                         PVOID pvOut);

// ---- records ------------------------------------------------------------------------
DocEventData* CreateDocEventData(HANDLE hPrinter);
DocEventData* GetDocEventData(HANDLE hPrinter);
int DeleteDocEventData(HANDLE hPrinter);
int InitialDocEventData(DocEventData* data);
int ReleaseDocEventData(DocEventData* data);
int ResetDocEventData(DocEventData* data);

// ---- settings record for a new or reset context ----------------------------------------
// 1 with the record (or nothing, see addAppMarginInfo) in *output, -1 on failure.
int commonCreateAndResetDCPre(HANDLE hPrinter, DEVMODEW* application, DEVMODEW** output);
// Hands out a copy of the work record, with the application margins when setting 387 is
// on and the form is a paper of the description; 1 in every case.
int addAppMarginInfo(HANDLE hPrinter, TVKDEVMODE* work, DEVMODEW** output);
// The stored margins of the paper (else the defaults) as left, right, top, bottom: 0, or
// -1 when neither can be read (the four stay 46).
int getAppMarginByPaperID(HANDLE hPrinter, WORD paperId, WORD* left, WORD* right, WORD* top, WORD* bottom);

// ---- job data at the start of a document ------------------------------------------------
int DocEventStartDoc(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn);
int DocEventStartDocPost(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn);
int PutEscapeInStartDocPost(HANDLE hPrinter, HDC hdc);
int GetEMFSpoolStatus(HANDLE hPrinter, HDC hdc);
int Harbend_StartDocPost(HANDLE hPrinter);
// The job owner into buffer (*size characters in, the name's length out): 1, or 0.
int GetUserName(LPWSTR buffer, LPDWORD size);
int local_FillCSDX(HANDLE hPrinter, const DOCINFOW* info, LPBYTE clientData);
int local_FillKWZSTATUS(Finfo* handle, LPCWSTR printerName, LPCWSTR modelName, DocEventData* data);
int PrinterStartDocProc(HANDLE hPrinter, HDC hdc, TVKDEVMODE* devmode, PrinterData* printerData,
                        Finfo* handle, DWORD faxFlag);
int local_CallAltRWC(HWND owner, TVKDEVMODE* devmode, PrinterData* printerData, Finfo* handle);
// Stores the three "name=value" answers of the accounting component (within size bytes
// of output) in settings 5174, 5176 and 5175: 1 when all three were stored.
int local_SaveAltRWCAnswers(const char* output, size_t size, TVKDEVMODE* devmode, PrinterData* printerData,
                            Finfo* handle);

// ---- job-control heads ------------------------------------------------------------------
int GetJCLHeader_StartDocPost(HANDLE hPrinter, HDC hdc);
// Bytes of a JCLHEADERS block (0 for none).
DWORD docev_JCLHeadersSize(LPCBYTE block);

// Accounting popup parameters (the dialog edits the copy and the printer data).
struct uiRWCPopupData {
    HANDLE hPrinter;
    TVKDEVMODE* pDevmode;
    PrinterData* pPrinterData;
    Finfo* pFinfo;
    BOOL bUserIdType;
    BOOL bAdministrator;
    BOOL bGuard;
};
#define DOCEV_RWCPOPUP_DIALOG 3550

// ---- for tests ----------------------------------------------------------------------
// Escapes go through this (NULL: ExtEscape of the device context).
using DocEventEscapeFunc = int (*)(HDC hdc, int escape, int inputSize, LPCSTR input, int outputSize,
                                   LPSTR output);
void DocEvent_SetEscapeForTest(DocEventEscapeFunc escape);
// Number of records in the list.
DWORD DocEvent_RecordCountForTest();
