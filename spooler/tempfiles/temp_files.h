// Temporary files of the spooler-side library: the thin layer over the file and
// printer calls (drvio_*), temporary names, the temporary-file object (tempFile_*) with
// its write-retry box, the machine-wide registry list of temporary files (TFReg_*), the
// records of the names each running process made (tmpName_*), and the paths of the
// driver directory and the libraries the description names.
#pragma once

#include "winapi/windows.h"

// ---- file and printer I/O ------------------------------------------------------------

#define DRVIO_MODE_CREATE 0x1 // mode bit 0: create anew, else open or create
#define DRVIO_SEEK_FAILED 0xFFFFFFFF
// Size of the path buffer of drvio_tmpFileName_make, in characters.
#define DRVIO_PATH_CHARS MAX_PATH
// The name used when no candidate directory gives a temporary name.
#define DRVIO_FALLBACK_TEMP_NAME u"c:\\qdtvk.tmp"
// Prefix of the temporary names the library makes.
#define DRVIO_TEMP_PREFIX u"QDP"
// Largest piece drvio_printer_write hands to WritePrinter.
#define DRVIO_PRINTER_PIECE 1000000u
// Characters of the document name a separate print job takes.
#define DRVIO_DOC_NAME_CHARS 257

// Opened for reading and writing, not shared, normal attributes; INVALID_HANDLE_VALUE
// on failure (also for a NULL path).
HANDLE drvio_file_open(LPCWSTR path, DWORD mode);
BOOL drvio_file_close(HANDLE hFile);
// FALSE for INVALID_HANDLE_VALUE, or a NULL buffer with a count above 0; a count of 0
// succeeds without a call. *done (may be NULL) = bytes transferred, 0 on failure.
BOOL drvio_file_read(HANDLE hFile, LPVOID buffer, DWORD count, LPDWORD done);
BOOL drvio_file_write(HANDLE hFile, LPCVOID buffer, DWORD count, LPDWORD done);
// The new position from the start / from the end, or DRVIO_SEEK_FAILED.
DWORD drvio_file_seekSet(HANDLE hFile, DWORD distance);
DWORD drvio_file_seekLast(HANDLE hFile, LONG distance);
BOOL drvio_file_delete(LPCWSTR path);
// A new empty temporary file's name in path (DRVIO_PATH_CHARS characters): the first of
// the temporary-files, Windows, system and current directories that gives a unique name
// of prefix "QDP", else DRVIO_FALLBACK_TEMP_NAME. FALSE only for a NULL buffer.
BOOL drvio_tmpFileName_make(LPWSTR path);
// TRUE for a path drvio_tmpFileName_make can have made: a "QDP" name in one of its
// candidate directories, or the fallback name.
BOOL drvio_tmpFileName_isOwn(LPCWSTR path);
// Candidate directory `index` (0 .. DRVIO_TEMP_DIRECTORIES - 1) of temporary names, read
// into MAX_PATH characters: the temporary-files, Windows, system and current directory.
// FALSE when it cannot be read.
#define DRVIO_TEMP_DIRECTORIES 4
BOOL drvio_tmpDirectory(int index, LPWSTR directory);

// The job's printer handle as it is / TRUE for a non-NULL handle; no system call.
HANDLE drvio_printer_open(HANDLE hPrinter);
BOOL drvio_printer_close(HANDLE hPrinter);
// A new RAW print job on the job's printer with a page started; NULL on failure.
HANDLE drvio_printer_force_open(HANDLE hPrinter, LPCWSTR docName);
// Ends the page and the document and closes the printer; TRUE only when all three
// succeed; FALSE for NULL.
BOOL drvio_printer_force_close(HANDLE hPrinter);
// Writes in pieces of at most DRVIO_PRINTER_PIECE bytes; a piece that fails or is
// written short fails the write with *written = 0, else *written = count.
BOOL drvio_printer_write(HANDLE hPrinter, LPCVOID bytes, DWORD count, LPDWORD written);

// ---- temporary file ---------------------------------------------------------------------

// Bytes a read of fewer bytes than this reads ahead.
#define TEMPFILE_READ_AHEAD 16384u

struct TempFile {
    HINSTANCE hModule;    // module of the message texts (strings 5 and 6)
    HANDLE hFile;         // INVALID_HANDLE_VALUE when closed
    WCHAR path[MAX_PATH]; // empty when closed
    DWORD size;           // the highest position ever written
    DWORD position;       // the current position
    DWORD pointer;        // where the handle's file pointer stands, DRVIO_SEEK_FAILED when unknown
    DWORD access;         // 1 while the file may be used; 0 after Cancel in the retry box
    // Reuse (tempFile_keepForReuse): the close empties the file and keeps it open and
    // listed (bKept) for the next open of the object, instead of a new file each time.
    BOOL bKeepWhenDone;
    BOOL bKept;
    // Read-ahead: aheadSize bytes of the file from offset aheadStart, as the file holds
    // them (the object's writes keep them so), so that a store read back piece by piece
    // makes one read call per TEMPFILE_READ_AHEAD bytes.
    DWORD aheadStart;
    DWORD aheadSize;
    BYTE ahead[TEMPFILE_READ_AHEAD];
};

// Resource strings of the write-error box.
#define TEMPFILE_STRING_TEXT 5
#define TEMPFILE_STRING_CAPTION 6
// Retries of one write before a further failure counts as Cancel, so that a box
// answered OK without a user cannot retry a full disk for ever.
#define TEMPFILE_MAX_RETRIES 10

// Results are 0 or -1 unless said.
int tempFile_init(TempFile* file, BOOL purge, HINSTANCE hModule);
int tempFile_open(TempFile* file);
int tempFile_closeAndDelete(TempFile* file);
// From now on the object's close keeps its file, emptied, for its next open: a store that
// is opened and closed again and again (a page at a time) makes and deletes one file.
void tempFile_keepForReuse(TempFile* file);
// Ends the reuse: a file kept is closed and deleted now, one in use at its close.
int tempFile_endReuse(TempFile* file);
// Bytes written, or -1.
int tempFile_write(TempFile* file, LPCVOID bytes, DWORD count);
// Bytes read, or -1 (also when position + count passes the size: nothing is read).
int tempFile_read(TempFile* file, LPVOID buffer, DWORD count);
// The new position, or -1.
int tempFile_seekSet(TempFile* file, DWORD offset);
int tempFile_seekLast(TempFile* file);
// 1 when open and usable, else -1.
int tempFile_status(const TempFile* file);
int tempFile_getWritten(const TempFile* file);
int tempFile_flush(const TempFile* file);
void tempFile_stop_access(TempFile* file);

// ---- registry list of temporary files ------------------------------------------------------

#define TFREG_DEFAULT_ROOT u"Software\\Solvi Dalmor\\QD TVK Printer Driver\\"
#define TFREG_ROOT_CHARS 127
#define TFREG_SUBKEY u"TempFile\\"

// Sets the process-wide root (at most TFREG_ROOT_CHARS characters); -1 for NULL or a
// longer text.
int TFReg_SetRegRoot(LPCWSTR root);
// The current root, copied into a buffer of TFREG_ROOT_CHARS + 1 characters.
void TFReg_GetRegRoot(LPWSTR root);
int TFReg_Entry(LPCWSTR path);
int TFReg_Delete(LPCWSTR path);
// Deletes the listed files that are the library's own and no job holds, with their
// entries; drops entries of files that are gone, held by a running job, or not the
// library's own (those files are kept). 0 when the list was walked to its end. Then
// deletes the unlisted left-overs of ended processes (tmpName_sweepLeftovers).
int TFReg_TryAllDelete();

// ---- records of the names a process made (temp_name_records.cpp) ------------------------

// The unique-name call (prefix "QDP", number 0) in directory, with the name written to
// the process's record there, so that no other process's purge deletes its file while
// this process runs. TRUE when a name was made.
BOOL tmpName_makeRecorded(LPCWSTR directory, LPWSTR path);
// The named file is gone: the name leaves the process's record, and a record without
// names goes. The last error stays as it was.
void tmpName_forget(LPCWSTR path);
// Deletes the library's names in the candidate directories that no job holds and that no
// running process made, and the records of ended processes.
void tmpName_sweepLeftovers();

// ---- paths --------------------------------------------------------------------------------

// The driver directory with its final "\" in new memory (qdlib_MemFree), or NULL.
LPWSTR MyGetDriverDirectory(HANDLE hPrinter);
// The driver directory + the name of the library of that kind (DDD_DLL_*) from the
// printer's description, in new memory, or NULL.
LPWSTR MakeDllFullPath(HANDLE hPrinter, WORD kind);

// Form-registration files: the directory and the form name come from the settings
// record, which is outside input. A directory uses '\', '/' and 0xA5 as separators and
// may begin with a drive ("X:"); it must not be a UNC path ("\\server\share") nor hold a
// ".." component or a drive after its start. A form name must be a plain name: not
// empty, no separator, no ':' and not "." or "..".
BOOL path_isSafeFormDirectory(LPCWSTR directory);
BOOL path_isSafeFormName(LPCWSTR name);
