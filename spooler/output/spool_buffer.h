// Job data output: the 2,048-byte spool buffer of a job's KELPO bytes and the four
// directions it empties into (printer, page store, output file, printer and file; a page
// being stored gathers up to 64 KiB in it before a write of the page-store file), the
// page store in a temporary file with its command blocks, and the growable arrays that
// index it. Results are 0 success and -1 failure unless said; every operation fails on
// a NULL state.
#pragma once

#include "tempfiles/temp_files.h"
#include "winapi/windows.h"

#define JOBDATA_SPOOL_BUFFER_SIZE 2048u
// What the buffer holds while a page is stored: the page-store file is this library's own
// and is read only once a page is whole (every change of direction and every command
// block flushes the buffer first), so its bytes go in pieces of this size, not the
// printer's.
#define JOBDATA_PAGESTORE_BUFFER_SIZE 65536u

// Directions of the spool buffer.
#define JOBDATA_DIRECTION_CLOSED 0
#define JOBDATA_DIRECTION_PRINTER 1
#define JOBDATA_DIRECTION_PAGESTORE 2
#define JOBDATA_DIRECTION_FILE 3
#define JOBDATA_DIRECTION_PRINTER_AND_FILE 4

// Write-failure message id of the output file while a form file is written.
#define JOBDATA_MESSAGE_FORMFILE 4u
// Resource string of the caption of the write-failure box.
#define JOBDATA_STRING_CAPTION 6u

// Page-store file: the page index entry, the command-block header and the block ids.
#define JOBDATA_PAGEINDEX_SIZE 12u
#define JOBDATA_CMDBLOCK_HEADER_SIZE 8u
#define JOBDATA_NO_OFFSET 0xFFFFFFFFu
#define JOBDATA_BLOCK_STARTPAGE 0
#define JOBDATA_BLOCK_SHOWPAGE 1
#define JOBDATA_BLOCK_ENDPAGE 2
#define JOBDATA_BLOCK_SETCOORDINATE 3
// jobData_page_readCmdBlockHeader: the page has no further block.
#define JOBDATA_READ_PAGE_END 3

// A growable array of fixed-size items in zeroed memory. It checks no index: callers keep
// indexes below the capacity.
struct VariableArray {
    WORD capacity; // items
    WORD itemSize; // bytes
    WORD growth;   // items added by each expansion
    LPBYTE items;
};

// Needs a non-zero item size and growth; the first capacity is the growth.
int variableArray_create(VariableArray* array, WORD itemSize, WORD growth);
void variableArray_release(VariableArray* array);
// Capacity + growth items, old items kept and new ones zero; -1 (array unchanged) when
// memory runs out or the capacity would pass 65535 items.
int variableArray_expand(VariableArray* array);
void variableArray_setItem(VariableArray* array, WORD index, const void* item);
void variableArray_getItem(const VariableArray* array, WORD index, void* item);
void variableArray_fillItem(VariableArray* array, WORD index, BYTE value);

// One stored page in the page-store file.
struct JobDataPageIndex {
    DWORD start;      // offset of the page's first byte
    DWORD end;        // offset after its last byte
    DWORD firstBlock; // offset of its first command block, JOBDATA_NO_OFFSET when none
};

struct JobDataCmdBlockHeader {
    SHORT id;
    WORD paramSize;
    DWORD distance; // to the next block of the page; 0 in the page's last block
};

// Where command blocks are written or read. The page store keeps one for writing and
// one for reading, so that a stored page can be replayed while another is stored.
struct JobDataCmdCursor {
    WORD state;       // 0 idle, 1 reading, 2 writing
    DWORD firstBlock; // of the page; JOBDATA_NO_OFFSET = none
    DWORD lastBlock;  // last block written; JOBDATA_NO_OFFSET = none
    DWORD nextBlock;  // next block to read; JOBDATA_NO_OFFSET = none left
    DWORD pageEnd;    // end of the page (writing: the file's end after the last block)
    DWORD readPos;
};

struct JobData {
    SHORT direction;        // JOBDATA_DIRECTION_*
    HANDLE hPrinter;        // the job's spooler handle, or a print job of jobData_openPrinter
    BOOL bOwnPrintJob;      // hPrinter is a print job opened here
    WORD firstPage;         // number of the first stored page
    WORD storedCount;       // pages completely stored
    VariableArray pageInfo; // one item per stored page
    DWORD buffered;
    BYTE buffer[JOBDATA_PAGESTORE_BUFFER_SIZE];
    TempFile pageStore;
    BOOL bPageStoreInUse;
    SHORT directionBeforeStoring; // restored when the stored page ends
    HINSTANCE hModule;            // module of the message texts
    HANDLE hOutFile;              // INVALID_HANDLE_VALUE when none
    // A file written beside its target while the printer gets the same bytes: renamed over
    // the target once whole, removed when the job does not finish it ("" when none).
    WCHAR outFileTarget[MAX_PATH];
    WCHAR outFileTemp[MAX_PATH];
    DWORD messageId;         // text of the write-failure box
    VariableArray pageIndex; // one JobDataPageIndex per stored page
    JobDataCmdCursor writer;
    JobDataCmdCursor reader;
};

JobData* jobData_enable(HINSTANCE hModule);
int jobData_disable(JobData* state);
int jobData_open(JobData* state, HANDLE hPrinter);
int jobData_close(JobData* state, int flag);
int jobData_openPrinter(JobData* state, HANDLE hPrinter, LPCWSTR docName);
int jobData_closePrinter(JobData* state, int flag);
// mode 1 creates the file anew, 0 opens or creates it; *endOffset = its end.
int jobData_openOutfile(JobData* state, LPCWSTR path, LPDWORD endOffset, DWORD mode);
int jobData_closeOutfile(JobData* state, LPDWORD size);
int jobData_startOutputPrinterAndFile(JobData* state, LPCWSTR path);
int jobData_finishOutputPrinterAndFile(JobData* state);

// The count, or -1.
int jobData_spool_write(JobData* state, DWORD count, LPCVOID bytes);
int _jobData_spool_setDirection(JobData* state, SHORT direction);
int _jobData_spool_flush(JobData* state);

int jobData_page_startToUse(JobData* state, WORD firstPage, WORD itemSize, WORD growth);
int jobData_page_endToUse(JobData* state);
int jobData_page_startToStore(JobData* state, WORD page);
int jobData_page_endToStore(JobData* state);
int jobData_page_setPageInfo(JobData* state, WORD page, DWORD size, const void* item);
int jobData_page_getPageInfo(JobData* state, WORD page, DWORD size, void* item);
int jobData_page_writeCmdBlock(JobData* state, SHORT id, WORD paramSize, LPCVOID params);
int jobData_page_startToRead(JobData* state, WORD page);
// Raw bytes up to the next block or the page end; the count read, or -1.
int jobData_page_readToNextCmdBlock(JobData* state, DWORD count, LPVOID buffer);
// 0 header read, JOBDATA_READ_PAGE_END, -1 failure (also a header that cannot be read).
int jobData_page_readCmdBlockHeader(JobData* state, JobDataCmdBlockHeader* header);
int jobData_page_readCmdBlockParam(JobData* state, DWORD size, LPVOID buffer);
