// Job data output: the spool buffer and its directions, the output file with its
// write-failure box, separate print jobs, and the page store with its command blocks.
#include "output/spool_buffer.h"

#include <climits>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "common/resource_service.h"
#include "common/whole_file.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

constexpr int kBoxChars = 512;
// The built-in strings are copied with their terminators into buffers of kBoxChars characters, so
// a longer wording must still fit there.
constexpr WCHAR kBuiltinCaption[] = u"警告";
constexpr WCHAR kBuiltinText[] =
    u"出力ファイルに書き込めませんでした。\n\n[OK]を押すと続けます。\n[キャンセル]を押すと印刷を中止します。";

// A plain range check, which relies on the closed direction having the lowest number and the
// printer-and-file direction the highest.
bool l_validDirection(SHORT direction) {
    return direction >= JOBDATA_DIRECTION_CLOSED && direction <= JOBDATA_DIRECTION_PRINTER_AND_FILE;
}

// The page store and the closed direction match neither this test nor l_toFile; l_writeOut handles
// them on their own.
bool l_toPrinter(SHORT direction) {
    return direction == JOBDATA_DIRECTION_PRINTER || direction == JOBDATA_DIRECTION_PRINTER_AND_FILE;
}

bool l_toFile(SHORT direction) {
    return direction == JOBDATA_DIRECTION_FILE || direction == JOBDATA_DIRECTION_PRINTER_AND_FILE;
}

// The write-failure box; TRUE when the user answers OK.
bool l_askContinue(const JobData* state) {
    WCHAR caption[kBoxChars];
    if (qdlib_LoadString(state->hModule, JOBDATA_STRING_CAPTION, caption, kBoxChars) <= 0)
        std::memcpy(caption, kBuiltinCaption, sizeof kBuiltinCaption);
    WCHAR text[kBoxChars];
    // A messageId of 0 means that no text was chosen, so the built-in one is used without asking
    // the resources.
    if (state->messageId == 0 || qdlib_LoadString(state->hModule, state->messageId, text, kBoxChars) <= 0)
        std::memcpy(text, kBuiltinText, sizeof kBuiltinText);
    return MessageBoxW(GetActiveWindow(), text, caption,
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
}

// Writes into the output file. A failed write asks the user: OK writes again what is
// not yet written, from where it belongs (a failed write tells nothing of a part it may
// have placed), Cancel fails. A file that was never created cannot be retried: OK then
// lets these bytes go and printing goes on, and every later write asks again. After
// TEMPFILE_MAX_RETRIES answers of OK to one write it fails: a fixed answer of OK (a
// machine without a user) would otherwise ask for ever and the job would never end.
int l_writeFile(JobData* state, const BYTE* bytes, DWORD count) {
    if (count == 0)
        return 0;
    const HANDLE hFile = state->hOutFile;
    // A missing file gets the same failure mark as a failed seek. The loop below then skips the
    // write and goes straight to the question.
    DWORD at = hFile != INVALID_HANDLE_VALUE ? drvio_file_seekLast(hFile, 0) : DRVIO_SEEK_FAILED;
    int retries = 0;
    for (;;) {
        DWORD done = 0;
        const BOOL ok = at != DRVIO_SEEK_FAILED && drvio_file_write(hFile, bytes, count, &done);
        // A short write that made progress goes round again without a question: of 100 bytes with
        // 60 taken, 40 remain and the position moves on by 60.
        if (ok) {
            bytes += done;
            count -= done;
            at += done;
            if (count == 0)
                return 0;
        }
        // A write that reports success but takes no bytes is treated as a failure; otherwise the
        // loop could spin without an end.
        if (!ok || done == 0) {
            // The count is tested before the box is shown, so the user sees it at most
            // TEMPFILE_MAX_RETRIES times for one call, and the next failure returns at once.
            if (++retries > TEMPFILE_MAX_RETRIES || !l_askContinue(state))
                return -1;
            if (hFile == INVALID_HANDLE_VALUE)
                return 0;
            // The failed write may have moved the file position, so it goes back to the first byte
            // not yet confirmed.
            if (at != DRVIO_SEEK_FAILED && drvio_file_seekSet(hFile, at) != at)
                return -1;
        }
    }
}

// Appends to the page-store file; reads of a replay may have moved its position.
int l_appendPageStore(JobData* state, LPCVOID bytes, DWORD count) {
    // Appending must seek first because l_readAt and the patching of block distances leave the
    // position inside the file.
    if (tempFile_seekLast(&state->pageStore) < 0)
        return -1;
    return tempFile_write(&state->pageStore, bytes, count) == int(count) ? 0 : -1;
}

// Writes bytes in the current direction, past the buffer.
int l_writeOut(JobData* state, const BYTE* bytes, DWORD count) {
    // Printer and file are served independently: when the printer write fails, the file still gets
    // the bytes, and the failure stays in result.
    const SHORT direction = state->direction;
    if (direction == JOBDATA_DIRECTION_PAGESTORE)
        return l_appendPageStore(state, bytes, count);
    int result = 0;
    if (l_toPrinter(direction)) {
        DWORD written = 0;
        // A write that takes fewer bytes than asked is a failure here; unlike l_writeFile, the
        // rest is not sent again.
        if (!drvio_printer_write(state->hPrinter, bytes, count, &written) || written != count)
            result = -1;
    }
    if (l_toFile(direction))
        result |= l_writeFile(state, bytes, count);
    if (direction == JOBDATA_DIRECTION_CLOSED)
        result = -1;
    return result;
}

// The size doubles as the offset at which the next appended byte lands. It counts what has reached
// the store, so callers flush the spool buffer before they use it.
DWORD l_pageStoreSize(const JobData* state) {
    const int size = tempFile_getWritten(&state->pageStore);
    return size < 0 ? JOBDATA_NO_OFFSET : DWORD(size);
}

// The item index of a stored page in first .. first + limit - 1, or -1.
long l_pageSlot(const JobData* state, WORD page, DWORD limit) {
    // Testing against firstPage before subtracting keeps the unsigned difference from wrapping.
    // With firstPage 3, page 5 gives index 2, which is accepted when limit is at least 3.
    if (!state->bPageStoreInUse || page < state->firstPage)
        return -1;
    const DWORD index = DWORD(page) - state->firstPage;
    return index < limit ? long(index) : -1;
}

// State 0 is an idle cursor, 1 one that reads a page and 2 one that stores a page. The page
// functions test these values to refuse calls out of order.
void l_resetCursor(JobDataCmdCursor* cursor) {
    *cursor = JobDataCmdCursor{0, JOBDATA_NO_OFFSET, JOBDATA_NO_OFFSET, JOBDATA_NO_OFFSET, 0, 0};
}

// Closes the output file. One written beside its target takes the target's place when
// whole is asked and every byte went in; otherwise it goes and the target stays as it was.
// FALSE when a whole file could not be put in place.
BOOL l_closeOutFile(JobData* state, bool whole = false) {
    const bool written = state->hOutFile != INVALID_HANDLE_VALUE;
    // The handle is closed before the file is moved into place or dropped, and the names are
    // cleared last, so a second call finds nothing to do and returns TRUE.
    if (state->hOutFile != INVALID_HANDLE_VALUE)
        drvio_file_close(state->hOutFile);
    state->hOutFile = INVALID_HANDLE_VALUE;
    BOOL placed = TRUE;
    // A file from jobData_openOutfile has no temporary name. It is just closed and stays where it
    // was written.
    if (state->outFileTemp[0] != 0) {
        if (whole && written)
            placed = qdlib_WholeFileCommit(state->outFileTemp, state->outFileTarget);
        else
            qdlib_WholeFileDrop(state->outFileTemp);
    }
    state->outFileTemp[0] = 0;
    state->outFileTarget[0] = 0;
    return placed;
}

// Reads count bytes of the page store at offset.
bool l_readAt(JobData* state, DWORD offset, LPVOID buffer, DWORD count) {
    // Both the seek and the read must match exactly; a short read counts as a failure, so callers
    // do not see a partly filled buffer as valid.
    return tempFile_seekSet(&state->pageStore, offset) == int(offset) &&
           tempFile_read(&state->pageStore, buffer, count) == int(count);
}

// Where the raw bytes of the page being read end: the next block, else the page end.
DWORD l_readLimit(const JobDataCmdCursor& reader) {
    return reader.nextBlock != JOBDATA_NO_OFFSET ? reader.nextBlock : reader.pageEnd;
}

} // namespace

// ---- growable arrays ----------------------------------------------------------------

int variableArray_create(VariableArray* array, WORD itemSize, WORD growth) {
    if (array == nullptr || itemSize == 0 || growth == 0)
        return -1;
    // The first allocation holds growth items, and each later expansion adds the same number.
    auto* items = static_cast<LPBYTE>(qdlib_MemAlloc(SIZE_T(itemSize) * growth));
    if (items == nullptr)
        return -1;
    *array = VariableArray{growth, itemSize, growth, items};
    return 0;
}

void variableArray_release(VariableArray* array) {
    if (array == nullptr)
        return;
    // The structure is cleared after the free, so variableArray_expand refuses the array until it
    // is created again.
    qdlib_MemFree(array->items);
    *array = VariableArray{};
}

int variableArray_expand(VariableArray* array) {
    if (array == nullptr || array->items == nullptr)
        return -1;
    // The sum is formed in 32 bits so that it cannot wrap: 65530 items plus a growth of 10 give
    // 65540, which is refused.
    const DWORD capacity = DWORD(array->capacity) + array->growth;
    if (capacity > 0xFFFFu)
        return -1; // the capacity is a 16-bit count
    auto* items = static_cast<LPBYTE>(qdlib_MemAlloc(SIZE_T(capacity) * array->itemSize));
    if (items == nullptr)
        return -1;
    // Old items are copied before their memory is freed, and a failed allocation leaves the array
    // as it was. Pointers into the old items are invalid afterwards. The added slots are not
    // filled here.
    std::memcpy(items, array->items, SIZE_T(array->capacity) * array->itemSize);
    qdlib_MemFree(array->items);
    array->items = items;
    array->capacity = WORD(capacity);
    return 0;
}

// There is no bounds check in the item functions; the caller must have made sure that index is
// below capacity.
void variableArray_setItem(VariableArray* array, WORD index, const void* item) {
    std::memcpy(array->items + SIZE_T(index) * array->itemSize, item, array->itemSize);
}

void variableArray_getItem(const VariableArray* array, WORD index, void* item) {
    std::memcpy(item, array->items + SIZE_T(index) * array->itemSize, array->itemSize);
}

void variableArray_fillItem(VariableArray* array, WORD index, BYTE value) {
    std::memset(array->items + SIZE_T(index) * array->itemSize, value, array->itemSize);
}

// ---- state, directions and the spool buffer ---------------------------------------------

JobData* jobData_enable(HINSTANCE hModule) {
    auto* state = static_cast<JobData*>(qdlib_MemAlloc(sizeof(JobData)));
    if (state == nullptr)
        return nullptr;
    state->hModule = hModule;
    // Unlike 0, INVALID_HANDLE_VALUE marks the absence of a file, and the functions that open one
    // test for exactly this value.
    state->hOutFile = INVALID_HANDLE_VALUE;
    state->outFileTarget[0] = 0;
    state->outFileTemp[0] = 0;
    state->messageId = 0;
    tempFile_init(&state->pageStore, FALSE, hModule);
    l_resetCursor(&state->writer);
    l_resetCursor(&state->reader);
    return state;
}

int jobData_disable(JobData* state) {
    if (state == nullptr)
        return -1;
    // Closing with flag 0 treats the job as not completed, so a file still being written beside
    // its target is dropped.
    if (state->direction != JOBDATA_DIRECTION_CLOSED)
        jobData_close(state, 0);
    // While a page is being stored, the direction is the page store and jobData_close passes the
    // output file by, so it is closed here. The state is freed last because the page store still
    // needs it.
    l_closeOutFile(state);
    const int result = state->bPageStoreInUse ? jobData_page_endToUse(state) : 0;
    qdlib_MemFree(state);
    return result;
}

int jobData_open(JobData* state, HANDLE hPrinter) {
    if (state == nullptr || hPrinter == nullptr)
        return -1;
    // A store in use may hold pages that are still to be read back, so initialising it again is
    // left to the idle case.
    if (!state->bPageStoreInUse)
        tempFile_init(&state->pageStore, TRUE, state->hModule); // purges leftovers
    state->hPrinter = drvio_printer_open(hPrinter);
    state->bOwnPrintJob = FALSE;
    state->direction = JOBDATA_DIRECTION_PRINTER;
    return 0;
}

int jobData_close(JobData* state, int flag) {
    if (state == nullptr)
        return -1;
    int result = 0;
    // Changing the direction first flushes the buffer to the old destination, so the file gets its
    // last bytes before it is closed. If that flush fails, the file is dropped even for a
    // completed job.
    if (l_toFile(state->direction)) {
        result |= _jobData_spool_setDirection(state, JOBDATA_DIRECTION_PRINTER);
        // A file of a job that completed is kept whole; an aborted job's goes.
        if (!l_closeOutFile(state, flag != 0 && result == 0))
            result = -1;
    }
    result |= _jobData_spool_flush(state);
    // The handle of a separate print job is not closed here. jobData_closePrinter does that and
    // has to come first, since the flag it requires is cleared below.
    if (!state->bOwnPrintJob)
        drvio_printer_close(state->hPrinter);
    if (state->direction == JOBDATA_DIRECTION_PRINTER_AND_FILE &&
        !l_closeOutFile(state, flag != 0 && result == 0))
        result = -1;
    state->hPrinter = nullptr;
    state->bOwnPrintJob = FALSE;
    state->direction = JOBDATA_DIRECTION_CLOSED;
    return result;
}

int jobData_openPrinter(JobData* state, HANDLE hPrinter, LPCWSTR docName) {
    if (state == nullptr || hPrinter == nullptr ||
        (state->direction != JOBDATA_DIRECTION_CLOSED && state->direction != JOBDATA_DIRECTION_PRINTER))
        return -1;
    // Buffered bytes belong to the present destination and must leave before the handle changes.
    if (_jobData_spool_flush(state) != 0)
        return -1;
    // The new job is opened before the old one is ended, so a failure here leaves the current
    // handle and direction in place.
    HANDLE hJob = drvio_printer_force_open(hPrinter, docName);
    if (hJob == nullptr)
        return -1;
    if (state->bOwnPrintJob)
        drvio_printer_force_close(state->hPrinter);
    state->hPrinter = hJob;
    state->bOwnPrintJob = TRUE;
    state->direction = JOBDATA_DIRECTION_PRINTER;
    return 0;
}

// flag 1 ends the print job as done once its last bytes are out; 0 (the output failed),
// or a last flush that fails, aborts it, so that nothing of a cut job reaches the printer.
int jobData_closePrinter(JobData* state, int flag) {
    if (state == nullptr || !state->bOwnPrintJob)
        return -1;
    int result = flag != 0 ? _jobData_spool_flush(state) : 0;
    if (flag != 0 && result == 0) {
        if (!drvio_printer_force_close(state->hPrinter))
            result = -1;
    } else {
        // Without this the rest of the cancelled job would stay in the buffer and go out with
        // whatever is printed next.
        state->buffered = 0; // the unsent rest goes with the job
        // AbortPrinter needs the handle still open. ClosePrinter then runs whatever the abort
        // returned, so the handle is released, and a failure of either is reported.
        const BOOL aborted = AbortPrinter(state->hPrinter);
        if (!ClosePrinter(state->hPrinter) || !aborted)
            result = -1;
    }
    // A copy in a file shares the fate of the print job: it is put in place when the job ended
    // without a failure and is dropped otherwise.
    if (state->direction == JOBDATA_DIRECTION_PRINTER_AND_FILE &&
        !l_closeOutFile(state, flag != 0 && result == 0))
        result = -1;
    state->hPrinter = nullptr;
    state->bOwnPrintJob = FALSE;
    state->direction = JOBDATA_DIRECTION_CLOSED;
    return result;
}

int jobData_openOutfile(JobData* state, LPCWSTR path, LPDWORD endOffset, DWORD mode) {
    if (state == nullptr || path == nullptr || endOffset == nullptr ||
        state->hOutFile != INVALID_HANDLE_VALUE ||
        (state->direction != JOBDATA_DIRECTION_PRINTER && state->direction != JOBDATA_DIRECTION_CLOSED))
        return -1;
    // Just the create bit of mode is passed on; other bits have no effect here.
    HANDLE hFile = drvio_file_open(path, (mode & DRVIO_MODE_CREATE) != 0 ? DRVIO_MODE_CREATE : 0);
    if (hFile == INVALID_HANDLE_VALUE)
        return -1;
    // The caller learns where its own bytes will begin: 1000 for a file that already holds 1000
    // bytes, 0 for an empty one.
    const DWORD end = drvio_file_seekLast(hFile, 0);
    // The flush still runs in the old direction, so earlier bytes do not end up in the file. On
    // failure the new handle is closed and the state keeps its direction.
    if (end == DRVIO_SEEK_FAILED || _jobData_spool_flush(state) != 0) {
        drvio_file_close(hFile);
        return -1;
    }
    state->hOutFile = hFile;
    state->direction = JOBDATA_DIRECTION_FILE;
    *endOffset = end;
    return 0;
}

// Output goes back to the printer, or stays closed when no printer is held.
int jobData_closeOutfile(JobData* state, LPDWORD size) {
    if (state == nullptr || size == nullptr || state->direction != JOBDATA_DIRECTION_FILE)
        return -1;
    // The direction changes first because that flushes the last bytes into the file; the size
    // taken afterwards then includes them.
    int result = _jobData_spool_setDirection(state, state->hPrinter != nullptr ? JOBDATA_DIRECTION_PRINTER
                                                                               : JOBDATA_DIRECTION_CLOSED);
    const DWORD end = drvio_file_seekLast(state->hOutFile, 0);
    if (end == DRVIO_SEEK_FAILED)
        result = -1;
    *size = end == DRVIO_SEEK_FAILED ? 0 : end;
    l_closeOutFile(state);
    return result;
}

// The direction becomes 4 even when the file cannot be created: the first write then
// tells the user, who may go on printing without the file.
int jobData_startOutputPrinterAndFile(JobData* state, LPCWSTR path) {
    if (state == nullptr || path == nullptr || state->direction != JOBDATA_DIRECTION_PRINTER ||
        state->hOutFile != INVALID_HANDLE_VALUE)
        return -1;
    if (_jobData_spool_flush(state) != 0)
        return -1;
    // The file is written beside its target and put in its place at the end: a re-entry
    // of the form, or another job that registers it, never meets a part of it.
    state->hOutFile = INVALID_HANDLE_VALUE;
    // The target name is stored with its terminator, hence the strict comparison with MAX_PATH. A
    // longer path, or a temporary file that cannot be begun, leaves the handle invalid, and the
    // first write out then asks the user.
    if (std::char_traits<char16_t>::length(path) < MAX_PATH &&
        qdlib_WholeFileBegin(path, state->outFileTemp)) {
        std::memcpy(state->outFileTarget, path,
                    (std::char_traits<char16_t>::length(path) + 1) * sizeof(WCHAR));
        state->hOutFile = drvio_file_open(state->outFileTemp, DRVIO_MODE_CREATE);
    }
    state->direction = JOBDATA_DIRECTION_PRINTER_AND_FILE;
    return 0;
}

int jobData_finishOutputPrinterAndFile(JobData* state) {
    if (state == nullptr || state->direction != JOBDATA_DIRECTION_PRINTER_AND_FILE)
        return -1;
    // The last buffered bytes go to both the printer and the file here. If either write fails, the
    // file is dropped instead of put in place.
    int result = _jobData_spool_setDirection(state, JOBDATA_DIRECTION_PRINTER);
    if (!l_closeOutFile(state, result == 0))
        result = -1;
    return result;
}

int jobData_spool_write(JobData* state, DWORD count, LPCVOID bytes) {
    // The byte count is also the return value, an int, so larger counts are refused. This also
    // keeps the sum with the buffered bytes from wrapping below.
    if (state == nullptr || state->direction == JOBDATA_DIRECTION_CLOSED || (bytes == nullptr && count > 0) ||
        count > DWORD(INT_MAX))
        return -1;
    if (count == 0)
        return 0;
    const DWORD room = state->direction == JOBDATA_DIRECTION_PAGESTORE ? JOBDATA_PAGESTORE_BUFFER_SIZE
                                                                       : JOBDATA_SPOOL_BUFFER_SIZE;
    // Bytes taken into the buffer are reported as written at once; an output error shows up at a
    // later flush. If the room were 100 with 90 bytes waiting, 10 more would still be buffered,
    // while 11 would not.
    if (state->buffered + count <= room) {
        std::memcpy(state->buffer + state->buffered, bytes, count);
        state->buffered += count;
        return int(count);
    }
    // Older bytes go out first to keep the order. The new ones are then written directly, not
    // buffered, even if they would fit into the emptied buffer.
    int result = _jobData_spool_flush(state);
    result |= l_writeOut(state, static_cast<const BYTE*>(bytes), count);
    return result == 0 ? int(count) : -1;
}

int _jobData_spool_setDirection(JobData* state, SHORT direction) {
    if (state == nullptr || !l_validDirection(state->direction) || !l_validDirection(direction))
        return -1;
    // The flush must come before the change, since l_writeOut picks the destination from the
    // current direction. The new direction is set even when the flush fails, and the failure is
    // returned.
    const int result = _jobData_spool_flush(state);
    state->direction = direction;
    return result;
}

int _jobData_spool_flush(JobData* state) {
    if (state == nullptr)
        return -1;
    if (state->buffered == 0)
        return 0;
    const int result = l_writeOut(state, state->buffer, state->buffered);
    // The buffer is emptied even after a failed write. Those bytes are not sent a second time, and
    // the caller learns of the loss from the result.
    state->buffered = 0;
    return result;
}

// ---- page store -------------------------------------------------------------------------

int jobData_page_startToUse(JobData* state, WORD firstPage, WORD itemSize, WORD growth) {
    if (state == nullptr || state->bPageStoreInUse)
        return -1;
    if (variableArray_create(&state->pageInfo, itemSize, growth) != 0)
        return -1;
    // If the index array or the file cannot be had, both arrays are released and the store stays
    // marked as unused, so the call can be repeated.
    if (variableArray_create(&state->pageIndex, JOBDATA_PAGEINDEX_SIZE, growth) != 0 ||
        tempFile_open(&state->pageStore) != 0) {
        variableArray_release(&state->pageInfo);
        variableArray_release(&state->pageIndex);
        return -1;
    }
    state->firstPage = firstPage;
    state->storedCount = 0;
    l_resetCursor(&state->writer);
    l_resetCursor(&state->reader);
    state->bPageStoreInUse = TRUE;
    return 0;
}

int jobData_page_endToUse(JobData* state) {
    if (state == nullptr || !state->bPageStoreInUse)
        return -1;
    // An unfinished page is flushed while the direction is still the page store. Restoring the
    // direction first would send its bytes to the printer or the output file.
    if (state->direction == JOBDATA_DIRECTION_PAGESTORE) {
        _jobData_spool_flush(state);
        state->direction = state->directionBeforeStoring;
    }
    variableArray_release(&state->pageInfo);
    variableArray_release(&state->pageIndex);
    l_resetCursor(&state->writer);
    l_resetCursor(&state->reader);
    state->bPageStoreInUse = FALSE;
    state->storedCount = 0;
    return tempFile_closeAndDelete(&state->pageStore);
}

int jobData_page_startToStore(JobData* state, WORD page) {
    // Pages are stored one at a time and without gaps: with firstPage 1 and three pages stored, 4
    // is the one number accepted. The page number then gives the array index directly.
    if (state == nullptr || !state->bPageStoreInUse || state->writer.state != 0 ||
        DWORD(page) != DWORD(state->firstPage) + state->storedCount ||
        state->direction == JOBDATA_DIRECTION_PAGESTORE || state->direction == JOBDATA_DIRECTION_CLOSED)
        return -1;
    // The buffered bytes still belong to the direction before storing.
    if (_jobData_spool_flush(state) != 0)
        return -1;
    const WORD index = state->storedCount;
    // The index grows by one per stored page, so one expansion is enough to make room for it.
    if (index >= state->pageInfo.capacity && variableArray_expand(&state->pageInfo) != 0)
        return -1;
    if (index >= state->pageIndex.capacity && variableArray_expand(&state->pageIndex) != 0)
        return -1;
    const DWORD start = l_pageStoreSize(state);
    if (start == JOBDATA_NO_OFFSET)
        return -1;
    // Slots from an expansion have undefined contents, so the item is zeroed. This also wipes
    // information set for the page earlier; jobData_page_setPageInfo therefore has to follow this
    // call.
    variableArray_fillItem(&state->pageInfo, index, 0);
    BYTE entry[JOBDATA_PAGEINDEX_SIZE];
    // An index entry holds three little-endian offsets: the page start at 0, its end at 4 and its
    // first command block at 8. In a store of 500 bytes a new page begins with 500, 500 and no
    // block.
    kav_put_u32le(entry, 0, start);
    kav_put_u32le(entry, 4, start);
    kav_put_u32le(entry, 8, JOBDATA_NO_OFFSET);
    variableArray_setItem(&state->pageIndex, index, entry);
    state->writer = JobDataCmdCursor{2, JOBDATA_NO_OFFSET, JOBDATA_NO_OFFSET, JOBDATA_NO_OFFSET, start, 0};
    // Remembered for jobData_page_endToStore and jobData_page_endToUse, which put it back.
    state->directionBeforeStoring = state->direction;
    state->direction = JOBDATA_DIRECTION_PAGESTORE;
    return 0;
}

int jobData_page_endToStore(JobData* state) {
    if (state == nullptr || state->direction != JOBDATA_DIRECTION_PAGESTORE || state->writer.state != 2)
        return -1;
    // The buffer is flushed before the size is taken, so that the page end covers the last raw
    // bytes.
    int result = _jobData_spool_flush(state);
    const DWORD end = l_pageStoreSize(state);
    const WORD index = state->storedCount;
    BYTE entry[JOBDATA_PAGEINDEX_SIZE];
    variableArray_getItem(&state->pageIndex, index, entry);
    kav_put_u32le(entry, 4, end == JOBDATA_NO_OFFSET ? 0 : end);
    kav_put_u32le(entry, 8, state->writer.firstBlock);
    variableArray_setItem(&state->pageIndex, index, entry);
    l_resetCursor(&state->writer);
    // Cursor and direction are put back even when the size could not be read, so the job's output
    // does not stay directed at the store.
    state->direction = state->directionBeforeStoring;
    if (end == JOBDATA_NO_OFFSET)
        return -1;
    // The page can be read from here on, because jobData_page_startToRead accepts pages below this
    // count. The return above leaves it uncounted.
    ++state->storedCount;
    return result;
}

int jobData_page_setPageInfo(JobData* state, WORD page, DWORD size, const void* item) {
    if (state == nullptr || item == nullptr || size != state->pageInfo.itemSize)
        return -1;
    // The limit is the capacity, not the number of stored pages, so the page now being stored can
    // already receive its information.
    const long slot = l_pageSlot(state, page, state->pageInfo.capacity);
    if (slot < 0)
        return -1;
    variableArray_setItem(&state->pageInfo, WORD(slot), item);
    return 0;
}

int jobData_page_getPageInfo(JobData* state, WORD page, DWORD size, void* item) {
    if (state == nullptr || item == nullptr || size != state->pageInfo.itemSize)
        return -1;
    // The same wide limit applies to reading, so the caller must ask for pages that were begun or
    // had their information set; other slots hold nothing written by this code.
    const long slot = l_pageSlot(state, page, state->pageInfo.capacity);
    if (slot < 0)
        return -1;
    variableArray_getItem(&state->pageInfo, WORD(slot), item);
    return 0;
}

int jobData_page_writeCmdBlock(JobData* state, SHORT id, WORD paramSize, LPCVOID params) {
    if (state == nullptr || state->writer.state != 2 || state->direction != JOBDATA_DIRECTION_PAGESTORE ||
        (params == nullptr && paramSize > 0))
        return -1;
    // Raw bytes written before the block must be in the store first; the size read next is then
    // the offset of this block.
    if (_jobData_spool_flush(state) != 0)
        return -1;
    JobDataCmdCursor& writer = state->writer;
    const DWORD offset = l_pageStoreSize(state);
    if (offset == JOBDATA_NO_OFFSET)
        return -1;
    // The first block goes into the page index at the end of the page. For a later one, the
    // previous header gets the distance between both starts: blocks at 100 and 134 give 34 in the
    // header at 100.
    if (writer.firstBlock == JOBDATA_NO_OFFSET) {
        writer.firstBlock = offset;
    } else {
        BYTE distance[4];
        kav_put_u32le(distance, 0, offset - writer.lastBlock);
        // The distance field lies 4 bytes into the header. This write leaves the file position in
        // the middle of the store, which l_appendPageStore corrects before the new block is
        // written.
        if (tempFile_seekSet(&state->pageStore, writer.lastBlock + 4) < 0 ||
            tempFile_write(&state->pageStore, distance, 4) != 4)
            return -1;
    }
    // The header and small parameters go into the file in one write.
    constexpr DWORD kJoined = 256;
    BYTE block[JOBDATA_CMDBLOCK_HEADER_SIZE + kJoined];
    kav_put_u16le(block, 0, uint16_t(id));
    kav_put_u16le(block, 2, paramSize);
    // A distance of 0 marks the last block of the page and stands until another block follows and
    // patches it.
    kav_put_u32le(block, 4, 0);
    // Parameters of up to 256 bytes share the header's write; larger ones follow in a second
    // append straight from the caller's memory.
    const bool joined = paramSize <= kJoined;
    if (joined && paramSize > 0)
        std::memcpy(block + JOBDATA_CMDBLOCK_HEADER_SIZE, params, paramSize);
    if (l_appendPageStore(state, block, JOBDATA_CMDBLOCK_HEADER_SIZE + (joined ? paramSize : 0)) != 0 ||
        (!joined && l_appendPageStore(state, params, paramSize) != 0))
        return -1;
    // The cursor moves on after the block is completely written, so a failed append does not
    // become the block that the next one patches.
    writer.lastBlock = offset;
    writer.pageEnd = offset + JOBDATA_CMDBLOCK_HEADER_SIZE + paramSize;
    // The store must have grown by exactly the header and its parameters since offset was taken.
    // The patched distance lies inside older data and must not add to the size.
    return l_pageStoreSize(state) == writer.pageEnd ? 0 : -1;
}

int jobData_page_startToRead(JobData* state, WORD page) {
    if (state == nullptr)
        return -1;
    // Limiting the index to storedCount admits finished pages only, whose end and first block are
    // in the index.
    const long slot = l_pageSlot(state, page, state->storedCount);
    if (slot < 0)
        return -1;
    BYTE entry[JOBDATA_PAGEINDEX_SIZE];
    variableArray_getItem(&state->pageIndex, WORD(slot), entry);
    uint32_t start = 0, end = 0, first = 0;
    kav_get_u32le(entry, 0, &start);
    kav_get_u32le(entry, 4, &end);
    kav_get_u32le(entry, 8, &first);
    // Reading starts at the page start with the first command block as the next stop. Calling this
    // again for any stored page drops the old position and starts over.
    state->reader = JobDataCmdCursor{1, first, JOBDATA_NO_OFFSET, first, end, start};
    return 0;
}

int jobData_page_readToNextCmdBlock(JobData* state, DWORD count, LPVOID buffer) {
    if (state == nullptr || state->reader.state != 1 || (buffer == nullptr && count > 0) ||
        count > DWORD(INT_MAX))
        return -1;
    JobDataCmdCursor& reader = state->reader;
    const DWORD limit = l_readLimit(reader);
    if (limit < reader.readPos)
        return -1;
    // A read stops at the next block: at position 100 with a block at 130, a request for 50 bytes
    // gives 30. The following call returns 0, which tells the caller to read the header.
    const DWORD n = count < limit - reader.readPos ? count : limit - reader.readPos;
    if (n == 0)
        return 0;
    if (!l_readAt(state, reader.readPos, buffer, n))
        return -1;
    reader.readPos += n;
    return int(n);
}

// A header is checked against the page before it is taken: its parameters must lie
// within the page, and its distance, when not 0, must point past them and inside it.
int jobData_page_readCmdBlockHeader(JobData* state, JobDataCmdBlockHeader* header) {
    if (state == nullptr || header == nullptr || state->reader.state != 1)
        return -1;
    JobDataCmdCursor& reader = state->reader;
    if (reader.nextBlock == JOBDATA_NO_OFFSET) {
        // Without a further block the page ends here, but raw bytes not yet read make the call
        // fail. On success the reader goes idle, and further reads need jobData_page_startToRead.
        if (reader.readPos != reader.pageEnd)
            return -1;
        l_resetCursor(&reader);
        return JOBDATA_READ_PAGE_END;
    }
    const DWORD at = reader.nextBlock;
    BYTE bytes[JOBDATA_CMDBLOCK_HEADER_SIZE];
    // The raw bytes in front of the block must have been read completely. The order of the tests
    // keeps pageEnd - at from wrapping below zero.
    if (reader.readPos != at || reader.pageEnd < at || reader.pageEnd - at < sizeof bytes ||
        !l_readAt(state, at, bytes, sizeof bytes))
        return -1;
    uint16_t id = 0, size = 0;
    uint32_t distance = 0;
    kav_get_u16le(bytes, 0, &id);
    kav_get_u16le(bytes, 2, &size);
    kav_get_u32le(bytes, 4, &distance);
    // The sum can wrap in 32 bits, which shows as a value below at.
    const DWORD paramEnd = at + sizeof bytes + size;
    if (paramEnd < at || paramEnd > reader.pageEnd)
        return -1;
    // For a header of 8 bytes at 100 with 6 parameter bytes and a page end of 150, a distance from
    // 14 to 50 passes; 34 makes 134 the next block.
    if (distance != 0 && (distance < sizeof bytes + DWORD(size) || distance > reader.pageEnd - at))
        return -1;
    *header = JobDataCmdBlockHeader{SHORT(id), size, distance};
    reader.nextBlock = distance != 0 ? at + distance : JOBDATA_NO_OFFSET;
    // The position now stands on the parameters, ready for jobData_page_readCmdBlockParam.
    reader.readPos = at + sizeof bytes;
    return 0;
}

int jobData_page_readCmdBlockParam(JobData* state, DWORD size, LPVOID buffer) {
    if (state == nullptr || state->reader.state != 1 || (buffer == nullptr && size > 0))
        return -1;
    JobDataCmdCursor& reader = state->reader;
    const DWORD limit = l_readLimit(reader);
    // Unlike the raw read, this one is not shortened: the full size must lie before the next block
    // or the page end. The size is not compared with the header's, so a caller that takes fewer
    // bytes meets the rest as raw data.
    if (limit < reader.readPos || size > limit - reader.readPos)
        return -1;
    if (size > 0 && !l_readAt(state, reader.readPos, buffer, size))
        return -1;
    reader.readPos += size;
    return 0;
}
