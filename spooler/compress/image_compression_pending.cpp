// The compression library as far as this library carries it yet: none is ever loaded,
// so images and glyphs go out uncompressed.
#include "compress/image_compression.h"

#include "entry/inidriver.h"

CompressLibrary* Compress_LoadCompress32(LPCWSTR) {
    return nullptr;
}

int Compress_FreeCompress32(CompressLibrary*) {
    return 0;
}

int Compress_InitBitmap32(CompressLibrary*, DWORD, DWORD, DWORD, DWORD) {
    return 1;
}

int Compress_CompressBitmap32(CompressLibrary*, LPCBYTE, DWORD, LPDWORD) {
    return 1;
}

int Compress_GetBitmap32(CompressLibrary*, LPBYTE, DWORD) {
    return 1;
}

int Compress_FinishBitmap32(CompressLibrary*) {
    return 1;
}

void ImageComp_DeleteRotation(INIDRIVER* ctx) {
    if (ctx != nullptr)
        ctx->hImageRotation = nullptr;
}
