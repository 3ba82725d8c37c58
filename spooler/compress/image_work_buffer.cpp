// The work buffer of the in-memory ZODU road; a test refuses it through its seam
// (compress/compress_seams.h) to send the encoder's output through the temporary file.
// The job's work area that keeps it from image to image, and the large blocks a job
// leaves to the next job of the process.
#include <cstdlib>
#include <mutex>

#include "compress/image_compression.h"
#include "compress/compress_seams.h"

namespace {

// Blocks below this size are cheap to get afresh and are not kept.
constexpr SIZE_T kSpareMinBytes = SIZE_T(1) << 20;
// A page's image and the compressor's coefficients of it, at most.
constexpr int kSpareSlots = 2;

// Never destroyed: a job may end while the process's static objects go.
struct SpareBlocks {
    std::mutex lock;
    LPBYTE blocks[kSpareSlots] = {};
    SIZE_T sizes[kSpareSlots] = {};
};

SpareBlocks& l_spares() {
    static SpareBlocks* spares = new SpareBlocks;
    return *spares;
}

} // namespace

LPBYTE ImageComp_TakeSpare(SIZE_T size) {
    if (size < kSpareMinBytes)
        return nullptr;
    SpareBlocks& spares = l_spares();
    std::lock_guard<std::mutex> guard(spares.lock);
    // The smallest kept block that holds size bytes.
    int best = -1;
    for (int i = 0; i < kSpareSlots; ++i)
        if (spares.blocks[i] != nullptr && spares.sizes[i] >= size &&
            (best < 0 || spares.sizes[i] < spares.sizes[best]))
            best = i;
    if (best < 0)
        return nullptr;
    LPBYTE block = spares.blocks[best];
    spares.blocks[best] = nullptr;
    spares.sizes[best] = 0;
    return block;
}

void ImageComp_KeepSpare(LPBYTE block) {
    if (block == nullptr)
        return;
    const SIZE_T size = GlobalSize(block);
    if (size < kSpareMinBytes) {
        GlobalFree(block);
        return;
    }
    SpareBlocks& spares = l_spares();
    LPBYTE dropped = block;
    {
        std::lock_guard<std::mutex> guard(spares.lock);
        // An empty slot, else the smallest kept block makes room when the new one is larger.
        int slot = 0;
        for (int i = 1; i < kSpareSlots; ++i)
            if (spares.sizes[i] < spares.sizes[slot])
                slot = i;
        if (spares.blocks[slot] == nullptr || spares.sizes[slot] < size) {
            dropped = spares.blocks[slot];
            spares.blocks[slot] = block;
            spares.sizes[slot] = size;
        }
    }
    if (dropped != nullptr)
        GlobalFree(dropped);
}

void ImageComp_KeepWorkArea(LPBYTE block) {
    ImageComp_KeepSpare(block);
}

LPBYTE ImageComp_AllocWorkBuffer(DWORD size) {
    if (auto hook = g_compressSeams.ImageComp_AllocWorkBuffer.divert()) [[unlikely]]
        return hook(size);
    if (LPBYTE spare = ImageComp_TakeSpare(size))
        return spare;
    return static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, size > 0 ? size : 1));
}

LPBYTE ImageComp_WorkArea(ImageRotation* area, SIZE_T size, LPBYTE (*allocate)(DWORD size)) {
    if (area->buffer != nullptr && area->size >= size)
        return area->buffer;
    // The old block goes before the new one is made, as a job's peak of memory needs.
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
