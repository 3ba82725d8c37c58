// The handle protocol of the compression library: one bitmap at a time is begun,
// compressed into the handle's own buffer, copied out and finished.
#include "qdcmp.h"

#include <cstring>
#include <new>

#include "bitmap_codecs.h"

namespace {

// Keeps one bitmap's format and its compressed bytes between calls, so that the caller can learn
// the size before supplying a buffer. qdcmp_InitBitmap sets the format, qdcmp_CompressBitmap runs
// the chosen encoder and reports the size, and qdcmp_GetBitmap copies the bytes out. The begun and
// compressed flags enforce that order; the calls answer 0 for success and 1 for refusal.
struct Compressor {
    bool begun = false;
    bool compressed = false;
    int kind = 0;
    uint32_t widthPx = 0, lines = 0, bytesPerLine = 0;
    std::vector<uint8_t> output;
};

Compressor* from(QDCHANDLE handle) {
    return static_cast<Compressor*>(handle);
}

} // namespace

QDCMP_API QDCHANDLE qdcmp_LoadCompress(void) {
    return new (std::nothrow) Compressor;
}

QDCMP_API int qdcmp_InitBitmap(QDCHANDLE handle, int kind, uint32_t widthPx, uint32_t lines,
                               uint32_t bytesPerLine) {
    Compressor* c = from(handle);
    if (c == nullptr || (kind != QDCMP_KIND_DELTA_ROW && kind != QDCMP_KIND_MMR))
        return 1;
    // Every row must hold its pixels.
    if (widthPx == 0 || uint64_t(bytesPerLine) * 8 < widthPx)
        return 1;
    // Starting again without finishing is allowed and drops the earlier result.
    c->begun = true;
    c->compressed = false;
    c->kind = kind;
    c->widthPx = widthPx;
    c->lines = lines;
    c->bytesPerLine = bytesPerLine;
    c->output.clear();
    return 0;
}

QDCMP_API int qdcmp_CompressBitmap(QDCHANDLE handle, const uint8_t* bits, uint32_t lines, uint32_t* outSize) {
    Compressor* c = from(handle);
    if (c == nullptr || !c->begun || outSize == nullptr || lines > c->lines || (bits == nullptr && lines > 0))
        return 1;
    // The line count comes from this call and may be smaller than the one announced.
    const qdcmp::BitmapView view{bits, c->widthPx, lines, c->bytesPerLine};
    try {
        c->output = c->kind == QDCMP_KIND_MMR ? qdcmp::encodeMMR(view) : qdcmp::encodeDeltaRows(view);
    } catch (const std::bad_alloc&) {
        c->output.clear();
        return 1;
    }
    c->compressed = true;
    *outSize = uint32_t(c->output.size());
    return 0;
}

QDCMP_API int qdcmp_GetBitmap(QDCHANDLE handle, uint8_t* out) {
    Compressor* c = from(handle);
    if (c == nullptr || !c->compressed || (out == nullptr && !c->output.empty()))
        return 1;
    // The whole output is copied without a size check, so out must hold the size reported by
    // qdcmp_CompressBitmap.
    if (!c->output.empty())
        std::memcpy(out, c->output.data(), c->output.size());
    return 0;
}

QDCMP_API int qdcmp_FinishBitmap(QDCHANDLE handle) {
    Compressor* c = from(handle);
    if (c == nullptr || !c->begun)
        return 1;
    c->begun = false;
    c->compressed = false;
    // Swapping with an empty vector releases the memory, which clear() would keep reserved.
    std::vector<uint8_t>().swap(c->output);
    return 0;
}

QDCMP_API int qdcmp_FreeCompress(QDCHANDLE handle) {
    delete from(handle);
    return 0;
}
