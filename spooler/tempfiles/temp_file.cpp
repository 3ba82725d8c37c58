// The temporary-file object: one file held open without sharing while its job uses it,
// registered in the machine-wide list so that a later job deletes it when this one
// could not. Writes that fail ask the user whether to retry.
#include <climits>
#include <cstring>

#include "common/resource_service.h"
#include "qdlib/qdlib.h"
#include "tempfiles/temp_files.h"
#include "tempfiles/temp_file_seams.h"

namespace {

constexpr WCHAR kBuiltinCaption[] = u"警告";
constexpr WCHAR kBuiltinText[] =
    u"印刷作業ファイルに書き込めませんでした。\n%cドライブに十分な空きがあるかどうか確認してください。\n\n"
    u"[OK]を押すと再試行します。\n[キャンセル]を押すと印刷を中止します。";
constexpr int kTextChars = 512;

bool l_usable(const TempFile* file) {
    return file != nullptr && file->hFile != INVALID_HANDLE_VALUE && file->access != 0;
}

void l_reset(TempFile* file, HINSTANCE hModule) {
    file->hModule = hModule;
    file->hFile = INVALID_HANDLE_VALUE;
    file->path[0] = 0;
    file->size = 0;
    file->position = 0;
    file->pointer = DRVIO_SEEK_FAILED;
    file->access = 0;
    file->aheadStart = 0;
    file->aheadSize = 0;
}

// The bytes just written at offset `at` replace those the read-ahead holds there.
void l_writeAhead(TempFile* file, DWORD at, const BYTE* bytes, DWORD count) {
    const DWORD start = file->aheadStart, end = file->aheadStart + file->aheadSize;
    const DWORD from = at > start ? at : start, to = at + count < end ? at + count : end;
    if (from < to)
        std::memcpy(file->ahead + (from - start), bytes + (from - at), to - from);
}

// Copies count bytes at the position out of the read-ahead; false when it does not hold
// them all.
bool l_readAhead(TempFile* file, void* buffer, DWORD count) {
    if (file->position < file->aheadStart || count > file->aheadSize ||
        file->position - file->aheadStart > file->aheadSize - count)
        return false;
    std::memcpy(buffer, file->ahead + (file->position - file->aheadStart), count);
    file->position += count;
    return true;
}

// The drive letter of the box: upper-cased a-z, as it stands A-Z, else a blank.
WCHAR l_driveLetter(LPCWSTR path) {
    const WCHAR c = path[0];
    if (c == 0 || path[1] != u':')
        return u' ';
    if (c >= u'a' && c <= u'z')
        return static_cast<WCHAR>(c - u'a' + u'A');
    if (c >= u'A' && c <= u'Z')
        return c;
    return u' ';
}

// The format's "%c" becomes the letter and "%%" a percent sign; anything else is copied
// as it stands, so that a resource text cannot ask for an argument that is not there.
void l_formatLetter(LPCWSTR format, WCHAR letter, LPWSTR out, int capacity) {
    int n = 0;
    for (size_t i = 0; format[i] != 0 && n < capacity - 1; ++i) {
        if (format[i] == u'%' && format[i + 1] == u'c') {
            out[n++] = letter;
            ++i;
        } else if (format[i] == u'%' && format[i + 1] == u'%') {
            out[n++] = u'%';
            ++i;
        } else {
            out[n++] = format[i];
        }
    }
    out[n] = 0;
}

// The write-error box; TRUE when the user asks for a retry.
bool l_askRetry(const TempFile* file) {
    WCHAR caption[kTextChars];
    if (qdlib_LoadString(file->hModule, TEMPFILE_STRING_CAPTION, caption, kTextChars) <= 0)
        std::memcpy(caption, kBuiltinCaption, sizeof kBuiltinCaption);
    WCHAR format[kTextChars];
    if (qdlib_LoadString(file->hModule, TEMPFILE_STRING_TEXT, format, kTextChars) <= 0)
        std::memcpy(format, kBuiltinText, sizeof kBuiltinText);
    WCHAR text[kTextChars];
    l_formatLetter(format, l_driveLetter(file->path), text, kTextChars);
    return MessageBoxW(GetActiveWindow(), text, caption,
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
}

// Moves the file pointer to the object's position. The object knows where the pointer
// stands after its own reads, writes and seeks, so that a store read or written piece by
// piece in order makes no seek a piece.
bool l_seekToPosition(TempFile* file) {
    if (file->pointer == file->position)
        return true;
    const bool moved = drvio_file_seekSet(file->hFile, file->position) == file->position;
    file->pointer = moved ? file->position : DRVIO_SEEK_FAILED;
    return moved;
}

// Times a closed file's deletion is tried while another job's purge has it open; the
// purge holds it only to see whether it may delete it.
constexpr int kDeleteAttempts = 200;

enum class Deleted { Now, ByAPurge, No };

// Deletes a file just closed. Between the close and the deletion it is a listed file
// that no job holds, which the purge of a job in another process may take: then the
// file is gone (or held for a moment by that purge, which deletes it), and that purge
// removes the entry.
Deleted l_deleteClosed(LPCWSTR path) {
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (drvio_file_delete(path))
            return Deleted::Now;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return Deleted::ByAPurge;
        if (error != ERROR_SHARING_VIOLATION)
            return Deleted::No;
        Sleep(1);
    }
    return Deleted::No;
}

} // namespace

int tempFile_init(TempFile* file, BOOL purge, HINSTANCE hModule) {
    if (file == nullptr)
        return -1;
    l_reset(file, hModule);
    file->bKeepWhenDone = FALSE;
    file->bKept = FALSE;
    if (purge)
        TFReg_TryAllDelete();
    return 0;
}

int tempFile_open(TempFile* file) {
    if (file == nullptr)
        return -1;
    if (file->hFile != INVALID_HANDLE_VALUE)
        tempFile_closeAndDelete(file);
    if (file->bKept) {
        // The kept file, empty as a new one: its bytes beyond the size are never read.
        file->bKept = FALSE;
        file->size = 0;
        file->position = 0;
        file->pointer = DRVIO_SEEK_FAILED;
        file->access = 1;
        file->aheadSize = 0;
        return 0;
    }
    WCHAR path[DRVIO_PATH_CHARS];
    if (!drvio_tmpFileName_make(path))
        return -1;
    HANDLE h = drvio_file_open(path, DRVIO_MODE_CREATE);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    l_reset(file, file->hModule);
    file->hFile = h;
    std::memcpy(file->path, path, sizeof path);
    // Without the entry the file works all the same; only the later clean-up is lost.
    TFReg_Entry(file->path);
    file->access = 1;
    return 0;
}

int tempFile_closeAndDelete(TempFile* file) {
    if (file == nullptr)
        return -1;
    if (file->bKept)
        return 0;
    if (file->bKeepWhenDone && file->hFile != INVALID_HANDLE_VALUE) {
        file->bKept = TRUE;
        file->size = 0;
        file->position = 0;
        file->pointer = DRVIO_SEEK_FAILED;
        file->access = 0;
        file->aheadSize = 0;
        return 0;
    }
    int result = 0;
    if (file->hFile != INVALID_HANDLE_VALUE) {
        if (!drvio_file_close(file->hFile))
            result = -1;
        file->hFile = INVALID_HANDLE_VALUE;
        switch (l_deleteClosed(file->path)) {
            case Deleted::Now:
                TFReg_Delete(file->path);
                break;
            case Deleted::ByAPurge:
                break; // the entry is that purge's; the name may be another job's by now
            case Deleted::No:
                result = -1; // the entry stays, and a later purge deletes the file
                break;
        }
    }
    l_reset(file, file->hModule);
    return result;
}

void tempFile_keepForReuse(TempFile* file) {
    if (file != nullptr)
        file->bKeepWhenDone = TRUE;
}

int tempFile_endReuse(TempFile* file) {
    if (file == nullptr)
        return -1;
    file->bKeepWhenDone = FALSE;
    if (!file->bKept)
        return 0;
    file->bKept = FALSE;
    return tempFile_closeAndDelete(file);
}

int tempFile_write(TempFile* file, LPCVOID bytes, DWORD count) {
    if (auto hook = g_tempFileSeams.tempFile_write.divert()) [[unlikely]]
        return hook(file, bytes, count);
    if (!l_usable(file) || (bytes == nullptr && count > 0) || count > DWORD(INT_MAX) ||
        count > 0xFFFFFFFFu - file->position)
        return -1;
    if (!l_seekToPosition(file))
        return -1;
    auto* next = static_cast<const BYTE*>(bytes);
    DWORD left = count;
    int retries = 0;
    for (;;) {
        DWORD done = 0;
        const BOOL ok = drvio_file_write(file->hFile, next, left, &done);
        if (ok)
            l_writeAhead(file, file->position, next, done);
        else
            file->aheadSize = 0; // what a failed write left in the file is not known
        next += done;
        left -= done;
        file->position += done;
        file->pointer = ok ? file->position : DRVIO_SEEK_FAILED;
        if (file->position > file->size)
            file->size = file->position;
        if (ok && left == 0)
            break;
        if (!ok || done == 0) {
            // A failed write reports nothing written: the retry writes the same bytes
            // again at the same position.
            if (++retries > TEMPFILE_MAX_RETRIES || !l_askRetry(file)) {
                file->access = 0;
                return -1;
            }
        }
        if (!l_seekToPosition(file))
            return -1;
    }
    return int(count);
}

int tempFile_read(TempFile* file, LPVOID buffer, DWORD count) {
    if (auto hook = g_tempFileSeams.tempFile_read.divert()) [[unlikely]]
        return hook(file, buffer, count);
    if (!l_usable(file) || (buffer == nullptr && count > 0) || count > DWORD(INT_MAX) ||
        count > file->size - file->position)
        return -1;
    if (l_readAhead(file, buffer, count))
        return int(count);
    if (!l_seekToPosition(file))
        return -1;
    DWORD done = 0;
    if (count < TEMPFILE_READ_AHEAD) {
        // The bytes after these come next as a rule: they are read with them.
        const DWORD left = file->size - file->position;
        file->aheadSize = 0;
        if (!drvio_file_read(file->hFile, file->ahead,
                             left < TEMPFILE_READ_AHEAD ? left : TEMPFILE_READ_AHEAD, &done)) {
            file->pointer = DRVIO_SEEK_FAILED;
            return -1;
        }
        file->aheadStart = file->position;
        file->aheadSize = done;
        file->pointer = file->position + done;
        const DWORD given = done < count ? done : count;
        l_readAhead(file, buffer, given);
        return int(given);
    }
    if (!drvio_file_read(file->hFile, buffer, count, &done)) {
        file->pointer = DRVIO_SEEK_FAILED;
        return -1;
    }
    file->position += done;
    file->pointer = file->position;
    return int(done);
}

// The file pointer moves at the next read or write that needs it there: a read that
// the read-ahead holds needs none.
int tempFile_seekSet(TempFile* file, DWORD offset) {
    if (!l_usable(file) || offset > file->size || offset > DWORD(INT_MAX))
        return -1;
    file->position = offset;
    return int(offset);
}

int tempFile_seekLast(TempFile* file) {
    if (!l_usable(file))
        return -1;
    return tempFile_seekSet(file, file->size);
}

int tempFile_status(const TempFile* file) {
    return l_usable(file) ? 1 : -1;
}

int tempFile_getWritten(const TempFile* file) {
    return l_usable(file) && file->size <= DWORD(INT_MAX) ? int(file->size) : -1;
}

int tempFile_flush(const TempFile* file) {
    return l_usable(file) ? 0 : -1;
}

void tempFile_stop_access(TempFile* file) {
    if (file != nullptr)
        file->access = 0;
}
