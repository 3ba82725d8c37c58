// The work buffer of the in-memory ZODU road, in a file of its own so that a test build
// can refuse it and send the encoder's output through the temporary file.
#include <cstdlib>

#include "compress/image_compression.h"

LPBYTE ImageComp_AllocWorkBuffer(DWORD size) {
    return static_cast<LPBYTE>(std::malloc(size > 0 ? size : 1));
}
