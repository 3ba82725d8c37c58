// The file and printer calls of the spooler-side library, and its temporary names.
#include <cstring>

#include "ddd/printer_description.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"
#include "tempfiles/temp_files.h"

namespace {

// Folds ASCII a-z only, so 'q' becomes 'Q' while an accented or full-width letter stays as it is
// and matches only itself.
WCHAR l_fold(WCHAR c) {
    return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

// Both lengths are passed in, so neither text needs a terminator: drvio_tmpFileName_isOwn compares
// just the leading part of a path this way.
bool l_equalsNoCase(LPCWSTR a, size_t aChars, LPCWSTR b, size_t bChars) {
    if (aChars != bChars)
        return false;
    for (size_t i = 0; i < aChars; ++i)
        if (l_fold(a[i]) != l_fold(b[i]))
            return false;
    return true;
}

} // namespace

// The directory calls return 0 on failure and, when the buffer is too small, the size they need.
// The final test therefore accepts only 1 to MAX_PATH - 1 characters, which leaves room for the
// terminator.
BOOL drvio_tmpDirectory(int index, LPWSTR directory) {
    if (directory == nullptr)
        return FALSE;
    DWORD chars = 0;
    switch (index) {
        case 0:
            chars = GetTempPathW(MAX_PATH, directory);
            break;
        case 1:
            chars = GetWindowsDirectoryW(directory, MAX_PATH);
            break;
        case 2:
            chars = GetSystemDirectoryW(directory, MAX_PATH);
            break;
        case 3:
            chars = GetCurrentDirectoryW(MAX_PATH, directory);
            break;
        default:
            return FALSE;
    }
    return chars != 0 && chars < MAX_PATH ? TRUE : FALSE;
}

HANDLE drvio_file_open(LPCWSTR path, DWORD mode) {
    if (path == nullptr)
        return INVALID_HANDLE_VALUE;
    // With the create bit an existing file is emptied; without it the file is opened with its
    // contents, or made when absent.
    const DWORD disposition = (mode & DRVIO_MODE_CREATE) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    // Share mode 0 makes other opens fail while this handle lives. The purge in TFReg_TryAllDelete
    // relies on that to recognise a file some job still holds.
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

BOOL drvio_file_close(HANDLE hFile) {
    return hFile != INVALID_HANDLE_VALUE && CloseHandle(hFile) ? TRUE : FALSE;
}

namespace {

// One read or write of the file calls: the checks they share, then the call.
template <typename Transfer>
BOOL l_transfer(HANDLE hFile, const void* buffer, DWORD count, LPDWORD done, Transfer transfer) {
    // Cleared before the checks, so every failing path leaves a count of 0.
    if (done != nullptr)
        *done = 0;
    if (hFile == INVALID_HANDLE_VALUE || (buffer == nullptr && count > 0))
        return FALSE;
    if (count == 0)
        return TRUE;
    DWORD n = 0;
    if (!transfer(n))
        return FALSE;
    // Success does not mean the full count: a read at the end of the file succeeds with fewer
    // bytes, so callers must look at *done.
    if (done != nullptr)
        *done = n;
    return TRUE;
}

} // namespace

BOOL drvio_file_read(HANDLE hFile, LPVOID buffer, DWORD count, LPDWORD done) {
    return l_transfer(hFile, buffer, count, done,
                      [&](DWORD& n) { return ReadFile(hFile, buffer, count, &n, nullptr); });
}

BOOL drvio_file_write(HANDLE hFile, LPCVOID buffer, DWORD count, LPDWORD done) {
    return l_transfer(hFile, buffer, count, done,
                      [&](DWORD& n) { return WriteFile(hFile, buffer, count, &n, nullptr); });
}

DWORD drvio_file_seekSet(HANDLE hFile, DWORD distance) {
    if (hFile == INVALID_HANDLE_VALUE)
        return DRVIO_SEEK_FAILED;
    LONG high = 0;
    // 0xFFFFFFFF can also be the low half of a valid position, so only the last error tells the
    // two apart; it must be cleared first because a successful call need not reset it.
    SetLastError(NO_ERROR);
    // Passing the high half makes the distance a 64-bit value: 0x80000000 moves 2 GB forward
    // instead of counting as negative.
    const DWORD low = SetFilePointer(hFile, LONG(distance), &high, FILE_BEGIN);
    if ((low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) || high != 0)
        return DRVIO_SEEK_FAILED;
    return low;
}

DWORD drvio_file_seekLast(HANDLE hFile, LONG distance) {
    if (hFile == INVALID_HANDLE_VALUE)
        return DRVIO_SEEK_FAILED;
    // Sign extension for the 64-bit distance: -16 becomes high -1 and low 0xFFFFFFF0. After the
    // call high holds the upper half of the new position, and anything but 0 fails because the
    // result has only 32 bits.
    LONG high = distance < 0 ? -1 : 0;
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(hFile, distance, &high, FILE_END);
    if ((low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) || high != 0)
        return DRVIO_SEEK_FAILED;
    return low;
}

BOOL drvio_file_delete(LPCWSTR path) {
    if (path == nullptr)
        return FALSE;
    const BOOL deleted = DeleteFileW(path);
    // Gone either way: the name leaves the process's record.
    if (deleted || GetLastError() == ERROR_FILE_NOT_FOUND)
        tmpName_forget(path);
    // Callers read the last error after a FALSE, as l_deleteClosed does to choose between retrying
    // and giving up, so nothing before this return may change it.
    return deleted ? TRUE : FALSE;
}

BOOL drvio_tmpFileName_make(LPWSTR path) {
    if (path == nullptr)
        return FALSE;
    for (int i = 0; i < DRVIO_TEMP_DIRECTORIES; ++i) {
        WCHAR directory[MAX_PATH];
        SetLastError(NO_ERROR);
        if (drvio_tmpDirectory(i, directory) && tmpName_makeRecorded(directory, path))
            return TRUE;
    }
    constexpr WCHAR kFallback[] = DRVIO_FALLBACK_TEMP_NAME;
    // The size includes the terminator. No file is made for this name here, unlike the names from
    // tmpName_makeRecorded; it appears when the caller opens it.
    std::memcpy(path, kFallback, sizeof kFallback);
    return TRUE;
}

BOOL drvio_tmpFileName_isOwn(LPCWSTR path) {
    if (path == nullptr)
        return FALSE;
    const size_t pathChars = qdlib_WideLength(path);
    constexpr WCHAR kFallback[] = DRVIO_FALLBACK_TEMP_NAME;
    if (l_equalsNoCase(path, pathChars, kFallback, sizeof kFallback / sizeof(WCHAR) - 1))
        return TRUE;
    // Finds where the file name begins: for "C:\Temp\QDP1A.tmp" nameStart ends at 8, just after
    // the last backslash. 0 means there is no directory part.
    size_t nameStart = pathChars;
    while (nameStart > 0 && path[nameStart - 1] != u'\\')
        --nameStart;
    if (nameStart == 0 || !qdlib_IsTempFileName(path + nameStart, DRVIO_TEMP_PREFIX))
        return FALSE;
    // The directory must be one of the candidates exactly, as GetTempFileNameW joined it.
    for (int i = 0; i < DRVIO_TEMP_DIRECTORIES; ++i) {
        WCHAR directory[MAX_PATH];
        if (!drvio_tmpDirectory(i, directory))
            continue;
        size_t chars = qdlib_WideLength(directory);
        // A drive root already ends in a separator, other directories usually do not: "C:\Windows"
        // grows from 10 to 11 characters. At most 259 characters come back, so the added one fits,
        // but it overwrites the terminator and the text must from here on be used with its length.
        if (chars > 0 && directory[chars - 1] != u'\\' && directory[chars - 1] != u'/')
            directory[chars++] = u'\\';
        if (l_equalsNoCase(path, nameStart, directory, chars))
            return TRUE;
    }
    return FALSE;
}

HANDLE drvio_printer_open(HANDLE hPrinter) {
    return hPrinter;
}

BOOL drvio_printer_close(HANDLE hPrinter) {
    return hPrinter != nullptr ? TRUE : FALSE;
}

HANDLE drvio_printer_force_open(HANDLE hPrinter, LPCWSTR docName) {
    // Without the printer's name a further destination would have to go on inside the
    // job's own output, where it does not belong: that is a failure.
    LPBYTE info = MyGetPrinter(hPrinter, 1);
    if (info == nullptr)
        return nullptr;
    LPWSTR name = reinterpret_cast<PRINTER_INFO_1W*>(info)->pName;
    HANDLE hJob = nullptr;
    // The name points into info, so info is freed only after OpenPrinterW, on both paths.
    if (name == nullptr || !OpenPrinterW(name, &hJob, nullptr)) {
        qdlib_MemFree(info);
        return nullptr;
    }
    qdlib_MemFree(info);
    LPWSTR document = qdlib_WideDup(docName != nullptr ? docName : u"", DRVIO_DOC_NAME_CHARS);
    WCHAR raw[] = u"RAW";
    DOC_INFO_1W doc{document, nullptr, raw};
    // The order matters: a page can start only inside a started document, and a failed copy of the
    // name stops both calls.
    const bool started = document != nullptr &&
                         StartDocPrinterW(hJob, 1, reinterpret_cast<LPBYTE>(&doc)) != 0 &&
                         StartPagePrinter(hJob);
    qdlib_MemFree(document);
    if (!started) {
        ClosePrinter(hJob);
        return nullptr;
    }
    return hJob;
}

BOOL drvio_printer_force_close(HANDLE hPrinter) {
    if (hPrinter == nullptr)
        return FALSE;
    // Each result is stored first so that all three calls run; joined directly with &&, a failed
    // EndPagePrinter would leave the handle open.
    const BOOL page = EndPagePrinter(hPrinter);
    const BOOL doc = EndDocPrinter(hPrinter);
    const BOOL closed = ClosePrinter(hPrinter);
    return page && doc && closed ? TRUE : FALSE;
}

BOOL drvio_printer_write(HANDLE hPrinter, LPCVOID bytes, DWORD count, LPDWORD written) {
    if (written != nullptr)
        *written = 0;
    if (hPrinter == nullptr || (bytes == nullptr && count > 0))
        return FALSE;
    auto* next = static_cast<const BYTE*>(bytes);
    DWORD left = count;
    // A count of 2,500,000 goes out as 1,000,000, 1,000,000 and 500,000 bytes. A count of 0 still
    // makes one WritePrinter call. If a later piece fails, the earlier ones have already been sent
    // although *written stays 0.
    do {
        const DWORD piece = left > DRVIO_PRINTER_PIECE ? DRVIO_PRINTER_PIECE : left;
        DWORD done = 0;
        if (!WritePrinter(hPrinter, const_cast<BYTE*>(next), piece, &done) || done != piece)
            return FALSE;
        next += piece;
        left -= piece;
    } while (left > 0);
    if (written != nullptr)
        *written = count;
    return TRUE;
}
