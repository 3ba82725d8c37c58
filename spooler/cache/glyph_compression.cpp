// Compression of bitmap glyph definitions ("DL"/"DH") when they are parsed: the bits
// after the 18-byte head are replaced by their MMR form when the compression library
// is loaded and the MMR form is not larger.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "cache/attribute_cache.h"
#include "compress/image_compression.h"
#include "drawing_records.h"
#include "context/inidriver.h"

namespace {

constexpr DWORD kHeadSize = 18;
constexpr DWORD kMethodMMR = 2;
constexpr DWORD kCompressedBit = 1u << 25;
// Bits 0-21 hold the block size of a bitmap glyph, as the graphics library writes them,
// so that a block over 256 KB keeps its size.
constexpr DWORD kSizeBits = TVK_GLYPH_BITMAP_SIZE;

} // namespace

BOOL bIsBmpFont(LPCBYTE definition, DWORD size) {
    uint32_t first = 0;
    return definition != nullptr && kav_get_be({definition, size}, 0, 4, &first) &&
           (first & TVK_GLYPH_BITMAP) != 0;
}

DWORD cgs_CompressedGlyphHead(DWORD first, DWORD compressedSize) {
    const DWORD size = (compressedSize + kHeadSize + 3) & ~3u;
    return (first & ~kSizeBits) | kCompressedBit | (size & kSizeBits);
}

WORD wCmpBmpFont(INIDRIVER* ctx, LPBYTE definition, DWORD size, LPBYTE countField) {
    if (ctx == nullptr || definition == nullptr || countField == nullptr)
        return 1;
    CompressLibrary* library = ctx->pCompress[0];
    if (library == nullptr || size < kHeadSize)
        return 0;
    const std::span<const uint8_t> head{definition, kHeadSize};
    uint32_t first = 0, lines = 0, width = 0;
    kav_get_be(head, 0, 4, &first);
    kav_get_be(head, 12, 2, &lines);
    kav_get_be(head, 14, 2, &width);
    const DWORD bytesPerLine = definition[16];
    const DWORD raw = lines * bytesPerLine;
    if (raw == 0 || raw > size - kHeadSize)
        return 0;
    LPBYTE bits = definition + kHeadSize;
    if (Compress_InitBitmap32(library, kMethodMMR, width, lines, bytesPerLine) != 0)
        return 1;
    // Finish ends every run that Init began, whether its result is kept or not.
    DWORD compressed = 0;
    std::vector<BYTE> out;
    int failed = Compress_CompressBitmap32(library, bits, lines, &compressed);
    const bool keep = failed == 0 && compressed <= raw && ((compressed + kHeadSize + 3) & ~3u) <= size;
    if (keep) {
        out.resize(compressed > 0 ? compressed : 1);
        failed = Compress_GetBitmap32(library, out.data(), compressed);
    }
    failed |= Compress_FinishBitmap32(library);
    if (failed != 0)
        return 1;
    if (!keep)
        return 0;
    std::memcpy(bits, out.data(), compressed);
    const DWORD newFirst = cgs_CompressedGlyphHead(first, compressed);
    kav_put_be({definition, kHeadSize}, 0, 4, newFirst);
    kav_put_le({countField, 4}, 0, 4, newFirst & kSizeBits);
    return 0;
}
