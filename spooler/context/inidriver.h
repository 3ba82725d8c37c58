// INIDRIVER, the spooler-side job context: one per job, made by DrvSplStartDoc and
// handed back by the spooler on every later call. The spooler's thread (the hooks) and
// the job's parser thread meet only through the hand-off fields, which are kept under
// one lock so that DrvSplAbort may arrive on any spooler thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "cache/attribute_cache_state.h"
#include "command_stream.h"
#include "job_records.h"
#include "parser/record_object.h"
#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

#define INIDRIVER_SIGNATURE 0x44525347u // "GSRD"

// State flags.
#define INIDRIVER_STATE_START 0x1u
#define INIDRIVER_STATE_ENDDOC 0x2u
#define INIDRIVER_STATE_ABORT 0x4u

#define INIDRIVER_DOCNAME_CHARS 260u // 520 bytes of stream record 0xFBFF
#define INIDRIVER_PORTNAME_CHARS 259u
#define INIDRIVER_PRINTERNAME_CHARS 255u
#define INIDRIVER_CLIENTDATA_SIZE 2112u
#define INIDRIVER_FAXINFO_SIZE 76u
#define INIDRIVER_SHEETPAPER_SIZE 32u
#define INIDRIVER_ADDRESSINFO_SIZE (742u + 82u + 1342u) // an entry and the two comments

// The fax information of stream record 0xDFFF: the graphics library's fax state in the
// layout it writes (TvkFaxInfo). This library reads three of its fields.
#define FAXINFO_IS_FAX_OFFSET offsetof(TvkFaxInfo, faxDevice)               // u32: 1 for a fax device
#define FAXINFO_DESTINATION_COUNT_OFFSET offsetof(TvkFaxInfo, destinations) // u32, read as u16
#define FAXINFO_OWN_JOB_OFFSET offsetof(TvkFaxInfo, repeatPerDestination) // u32: each destination its own job

// The page-control record keeps the output-open flags in the low bits of its job state.
#define PAGECTRL_OUTPUT_OPEN_ALL 0x0Fu

// A circular doubly linked list: an empty head links to itself.
struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
};
void InitializeListHead(LIST_ENTRY* head);
BOOL IsListEmpty(const LIST_ENTRY* head);
void InsertTailList(LIST_ENTRY* head, LIST_ENTRY* entry);
// The first entry, unlinked; the head itself when the list is empty.
LIST_ENTRY* RemoveHeadList(LIST_ENTRY* head);

// One destination of a fax sent as one job per destination: its part of the header file.
struct MultiFaxEntry {
    DWORD dwStart;   // start of the part in the header file
    DWORD dwLength;  // bytes of the part
    HANDLE hMonitor; // job-monitor registration owned by the entry, or NULL
    BOOL bRecorded;  // the destination's part was written and closed
};

// The per-destination parts (header file) and the pages shared by all (body file).
// Names and entries are global memory; every release clears its pointer.
struct MultiFaxJobData {
    WORD wCount;        // destinations (entries allocated)
    DWORD dwStart;      // start of the part being written
    LPWSTR pHeaderFile; // MAX_PATH units
    LPWSTR pBodyFile;   // MAX_PATH units
    MultiFaxEntry* pEntries;
};

struct ColorConvParam;
struct ColorJudgeInfo;
struct CompressLibrary;
struct VJCLComment;

struct INIDRIVER {
    DWORD dwSignature;
    HANDLE hPrinter;
    DWORD dwJobId;
    std::atomic<DWORD> dwState; // written by EndDoc and Abort, read by the parser
    HANDLE hHeap;
    // The last freed block of a large record (an image), kept for the next one
    // (parser/record_objects.cpp). Large parts are global blocks, not the heap's: the
    // job's end leaves them to the next job of the process (TVKReleaseLarge).
    LPVOID pKeptBlock;
    std::vector<LPVOID> largeBlocks; // the global blocks the job holds, kept one included
    HANDLE hDataReady;
    HANDLE hDataConsumed;

    // Hand-off, under handoffLock. bytesLeft -1 is the end of data, which close and
    // abort publish; once published it stays, so no later buffer can replace it.
    std::mutex handoffLock;
    const BYTE* pReadPos;
    LONGLONG lBytesLeft;
    BOOL bPublished; // a buffer is published and the parser has not taken it yet
    DWORD dwBufferInHand;
    LONG lOk;
    BOOL bJobFailed; // a record failed or the stream held an unknown opcode (parser thread)

    // How the stream ended, kept by the parser thread and read by the hooks after the
    // join: the spooler's end of document asks for a stream that finished its job.
    BOOL bShortRead;      // GetData met the end of data before it had what it was asked for
    BOOL bStreamCut;      // the data ended inside a record or inside a record header
    BOOL bJobStarted;     // an "EA" was parsed
    BOOL bJobEnded;       // an "EB" was parsed
    BOOL bOutputDisabled; // the last job-output record was 0xF5FF (disable)

    // The work of the job's end after the parser thread (hidden-mark copies, further fax
    // destinations) runs once, at the end of document or else at close; DrvSplAbort,
    // which may come from another spooler thread, waits for it under this lock.
    std::mutex endLock;
    BOOL bEndWorkDone;
    BOOL bEndWorkOk;

    HANDLE hThread;
    PrinterData printerData;
    TVKDEVMODEEX devmode; // stored under handoffLock: DrvSplStartPage copies it
    TVKDEVMODEEX jobStartDevmode;
    BOOL bJobStartDevmodeTaken;
    WCHAR szDocName[INIDRIVER_DOCNAME_CHARS + 1];
    HANDLE hMonitor;
    WCHAR szPortName[INIDRIVER_PORTNAME_CHARS + 1];
    WCHAR szPrinterName[INIDRIVER_PRINTERNAME_CHARS + 1];
    BYTE abFaxInfo[INIDRIVER_FAXINFO_SIZE];
    BYTE abSheetPaper[INIDRIVER_SHEETPAPER_SIZE];
    WORD wCurrentDestination;
    BYTE abCurrentAddress[INIDRIVER_ADDRESSINFO_SIZE];
    MultiFaxJobData multiFax;

    // Blobs from the stream (job heap).
    LPBYTE pOVData;
    DWORD dwOVDataSize;
    LPBYTE pExtOVData;
    DWORD dwExtOVDataSize;
    LPBYTE pJCIDs;
    DWORD dwJCIDsSize;
    LPBYTE pJCLHeaders; // job-control heads block (job heap)
    DWORD dwJCLHeadersSize;

    // Job data of the control records, decoded as they are read. The page-control
    // record is this side's own copy: the output-open flags in its job state and the
    // page's few-colour count (FewColorInfo) in its receiverState are kept when the
    // stream's record is read over it.
    JobInfo jobInfo;
    LayoutInfo layoutInfo;
    PageCtrl pageCtrl;
    BYTE abClientData[INIDRIVER_CLIENTDATA_SIZE];
    BOOL bStamp;

    // State of the later stages, owned by their modules; every release clears it.
    ColorConvParam* pColorParam;
    ColorJudgeInfo* pColorJudge;
    CompressLibrary* pCompress[2]; // both slots may hold one library
    VJCLComment* pComment;
    HANDLE hImageRotation;
    LPVOID pAddressInfo; // fax address blob (owned by the fax module)

    // Attribute cache (owned by cache/) and KELPO output state of the page.
    AttributeCacheState attrCache;
    BYTE bCurrentRopKind; // the last "AL" written on this page
    DWORD dwCurrentRop;
    BOOL bCurrentRopValid;
    DWORD dwTimingStartTick; // tick count at the last "EP" of kind 1

    // Job output state (the job output module owns it).
    std::atomic<HANDLE> hOutputPrinter; // the printer handle while job output is open; DrvSplAbort reads it
    struct JobDataRelease {
        void operator()(struct JobData* state) const; // output/job_output.cpp
    };
    std::unique_ptr<JobData, JobDataRelease> pJobData; // freed with the context when no disable came
    // Page storing: 0 none, 0x8000 store made, | 0x0001 while a page is stored, with the
    // purpose bits 0x3E. Kept here: the stream's page-control record overwrites its copy.
    WORD wPageStoringFlags;
    WORD wPageColorMode;   // of the current page: 0 undecided, 1 monochrome, 2 colour
    DWORD dwVagueAutoFlag; // the job-information flag of setting 1289 (colour-mode record)
    WORD wFirstStoredPage;
    WORD wStoredPageCount;
    WORD wReplayColorCount; // colour count of the last replayed page
    LPWSTR pTmpFileName;    // whole-job temporary file

    // The record path of the parser thread. recordPool: free blocks of small records
    // kept for the next ones (parser/record_objects.cpp). The buffer in hand
    // (entry/job_handoff.cpp): the parser's place in it and the bytes after that, which
    // only the parser reads and writes (lBytesLeft keeps the published count until the
    // buffer is handed back); bEndPublished: the end of data was published (the
    // hand-off sets it under its lock, the parser reads it without).
    TVKOBJPOOL recordPool;
    const BYTE* pHeldPos;
    DWORD dwHeldLeft;
    std::atomic<BOOL> bEndPublished;
};

// Answers the context when handle is a live job context, else NULL.
INIDRIVER* INIDRIVER_FromHandle(LPVOID handle);

// ---- hand-off (job_handoff.cpp) ----------------------------------------------------

// Spooler side: publishes the buffer and waits until the parser has used it up.
BOOL DataAvail(INIDRIVER* ctx, LPVOID buffer, DWORD size, LPDWORD written);
// Parser side: copies up to wanted bytes of the stream; the count copied.
DWORD GetData(INIDRIVER* ctx, LPVOID destination, DWORD wanted);
// Spooler side: publishes the end of data and waits for the parser thread to end.
void handoff_EndAndJoin(INIDRIVER* ctx);
// The ok flag, read and cleared under the hand-off lock.
BOOL handoff_IsOk(INIDRIVER* ctx);
void handoff_SetOk(INIDRIVER* ctx, BOOL ok);

// ---- job end (job_end.cpp) ---------------------------------------------------------

BOOL PDL_InitINIDRIVER(INIDRIVER* ctx);
BOOL PDL_CloseINIDRIVER(INIDRIVER* ctx);
BOOL PDL_AbortINIDRIVER(INIDRIVER* ctx);
void local_OutOfThread_Proc(INIDRIVER* ctx);
BOOL _SplClosePrinterForPDL(INIDRIVER* ctx);
BOOL _output_MultiFaxJob(HANDLE hPrinter, MultiFaxJobData* data, LPCWSTR docName);
BOOL _copy_file2printer(HANDLE hJob, HANDLE hFile, DWORD count);
void _release_MultiFaxJobData(MultiFaxJobData* data);
// Releases the colour-conversion parameters, the colour judgement and the compression
// library (end of job, disable, abort); each pointer is cleared.
void job_ReleaseColorState(INIDRIVER* ctx);
// Frees the hidden-mark data, extended hidden-mark data and job identifier list.
void job_ReleaseBlobs(INIDRIVER* ctx);
// Frees the job-control heads block.
void job_ReleaseJCLHeaders(INIDRIVER* ctx);
// At the end of the job's data: the job's own job-monitor registration is started, kept
// for the first hidden-mark copy, or dropped when the job failed.
void job_SettleMonitor(INIDRIVER* ctx);
// Once per job, after the parser thread has ended: the hidden-mark copies and the further
// fax destinations of a job that succeeded. TRUE when the job and all of them went out;
// later calls answer the first call's result. Takes the end lock itself.
BOOL job_FinishOutput(INIDRIVER* ctx);
// All of the above, the image-rotation area and the job comment (abort and close).
void job_ReleaseJobState(INIDRIVER* ctx);
// Frees a block of the job heap and clears its pointer (and size when given).
void job_HeapFree(INIDRIVER* ctx, LPBYTE* block, DWORD* size);

// Fax information read from the 0xDFFF record.
BOOL faxinfo_IsFaxJob(const INIDRIVER* ctx);
WORD faxinfo_DestinationCount(const INIDRIVER* ctx);
BOOL faxinfo_EachDestinationOwnJob(const INIDRIVER* ctx);

// The thread procedure (parser/parser.cpp).
DWORD WINAPI Parser(LPVOID context);
