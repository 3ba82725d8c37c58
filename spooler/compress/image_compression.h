// The compression library record and the image stage's job-level resources.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;
struct CompressLibrary;

// Loads the compression library from its full path; NULL when it cannot be used.
CompressLibrary* Compress_LoadCompress32(LPCWSTR path);
// Frees the library and its record; the library's result.
int Compress_FreeCompress32(CompressLibrary* library);
// Frees the image-rotation work area of the job and clears its handle.
void ImageComp_DeleteRotation(INIDRIVER* ctx);
