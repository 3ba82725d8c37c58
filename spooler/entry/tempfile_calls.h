// The temporary-file and printer-I/O calls the job entry and the parser make.
#pragma once

#include "winapi/windows.h"

int TFReg_SetRegRoot(LPCWSTR root);
int TFReg_TryAllDelete();
BOOL drvio_tmpFileName_make(LPWSTR path);
HANDLE drvio_file_open(LPCWSTR path, DWORD mode);
BOOL drvio_file_close(HANDLE handle);
BOOL drvio_file_read(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD done);
LONG drvio_file_seekSet(HANDLE handle, LONG distance);
BOOL drvio_file_delete(LPCWSTR path);
HANDLE drvio_printer_force_open(HANDLE hPrinter, LPCWSTR docName);
BOOL drvio_printer_force_close(HANDLE handle);
BOOL drvio_printer_write(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written);
LPWSTR MakeDllFullPath(HANDLE hPrinter, WORD kind);
