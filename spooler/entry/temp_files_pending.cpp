// The temporary-file calls of the job entry as far as this branch carries them: plain
// file and printer calls, and no registry list. The temporary-file module replaces them.
#include "entry/tempfile_calls.h"

int TFReg_SetRegRoot(LPCWSTR root) {
    return root != nullptr ? 0 : -1;
}

int TFReg_TryAllDelete() {
    return 0;
}

BOOL drvio_tmpFileName_make(LPWSTR path) {
    if (path == nullptr)
        return FALSE;
    WCHAR directory[MAX_PATH];
    if (GetTempPathW(MAX_PATH, directory) == 0 || GetTempFileNameW(directory, u"QDP", 0, path) == 0)
        return FALSE;
    return TRUE;
}

HANDLE drvio_file_open(LPCWSTR path, DWORD mode) {
    if (path == nullptr)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, (mode & 1) ? CREATE_ALWAYS : OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL drvio_file_close(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE && CloseHandle(handle);
}

BOOL drvio_file_read(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done) {
    *done = 0;
    if (handle == INVALID_HANDLE_VALUE || (buffer == nullptr && count > 0))
        return FALSE;
    return count == 0 || ReadFile(handle, buffer, count, done, nullptr);
}

LONG drvio_file_seekSet(HANDLE handle, LONG distance) {
    return LONG(SetFilePointer(handle, distance, nullptr, FILE_BEGIN));
}

BOOL drvio_file_delete(LPCWSTR path) {
    return path != nullptr && DeleteFileW(path);
}

HANDLE drvio_printer_force_open(HANDLE, LPCWSTR) {
    return nullptr;
}

BOOL drvio_printer_force_close(HANDLE handle) {
    return handle != nullptr;
}

BOOL drvio_printer_write(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written) {
    *written = 0;
    return handle != nullptr && WritePrinter(handle, const_cast<LPVOID>(bytes), count, written) && *written == count;
}

LPWSTR MakeDllFullPath(HANDLE, WORD) {
    return nullptr;
}
