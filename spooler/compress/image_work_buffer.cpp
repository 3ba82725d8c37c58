// The work buffer of the in-memory ZODU road; a test refuses it through its seam
// (compress/compress_seams.h) to send the encoder's output through the temporary file.
// The job's work area that keeps it from image to image.
#include <cstdlib>

#include "compress/image_compression.h"
#include "compress/compress_seams.h"

LPBYTE ImageComp_AllocWorkBuffer(DWORD size) {
    if (auto hook = g_compressSeams.ImageComp_AllocWorkBuffer.divert()) [[unlikely]]
        return hook(size);
    return static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, size > 0 ? size : 1));
}

LPBYTE ImageComp_WorkArea(ImageRotation* area, SIZE_T size, LPBYTE (*allocate)(DWORD size)) {
    if (area->buffer != nullptr && area->size >= size)
        return area->buffer;
    if (area->buffer != nullptr)
        GlobalFree(area->buffer);
    area->buffer = nullptr;
    area->size = 0;
    if (size > 0xFFFFFFFFu)
        return nullptr;
    area->buffer = allocate(DWORD(size));
    if (area->buffer != nullptr)
        area->size = DWORD(size);
    return area->buffer;
}
