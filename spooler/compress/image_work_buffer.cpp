// The work buffer of the in-memory ZODU road; a test refuses it through its seam
// (compress/compress_seams.h) to send the encoder's output through the temporary file.
#include <cstdlib>

#include "compress/image_compression.h"
#include "compress/compress_seams.h"

LPBYTE ImageComp_AllocWorkBuffer(DWORD size) {
    if (auto hook = g_compressSeams.ImageComp_AllocWorkBuffer.divert()) [[unlikely]]
        return hook(size);
    return static_cast<LPBYTE>(std::malloc(size > 0 ? size : 1));
}
