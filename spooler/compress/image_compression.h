// The compression library record and the image stage's job-level resources.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;
struct CompressLibrary;

// Loads the compression library from its full path; NULL when it cannot be used.
CompressLibrary* Compress_LoadCompress32(LPCWSTR path);
// Frees the library and its record; the library's result.
int Compress_FreeCompress32(CompressLibrary* library);
// Forwarders to the loaded library's bitmap compression: 0 success, 1 error (also when
// no library is given). Method 2 is MMR.
int Compress_InitBitmap32(CompressLibrary* library, DWORD method, DWORD width, DWORD lines, DWORD bytesPerLine);
int Compress_CompressBitmap32(CompressLibrary* library, LPCBYTE bits, DWORD lines, LPDWORD compressedSize);
// Copies the compressed bits of the last run into out (size bytes of room).
int Compress_GetBitmap32(CompressLibrary* library, LPBYTE out, DWORD size);
int Compress_FinishBitmap32(CompressLibrary* library);
// Frees the image-rotation work area of the job and clears its handle.
void ImageComp_DeleteRotation(INIDRIVER* ctx);
