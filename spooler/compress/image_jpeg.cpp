// Baseline JPEG of 8-bit gray and 24-bit colour images through the IJG 6b interface,
// written into the image temporary file by an own destination manager and read back
// over the pixels when it is smaller. The whole image's DCT blocks that Huffman
// optimisation keeps between its two passes live packed in the job's work area.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compress/image_record.h"

static_assert(JPEG_LIB_VERSION == 62, "the IJG 6b interface");

namespace {

constexpr int kQuality = 83;
// The compressed bytes go into the file in pieces of this size: a page's JPEG of a few
// megabytes in some dozens of writes rather than a thousand.
constexpr DWORD kBufferSize = 64 * 1024;

// The error manager's exit must not return into the library: it jumps back to the
// compression, which destroys the compressor and leaves the image raw.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void l_errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void l_outputMessage(j_common_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    TempFile* file;
    DWORD position; // where the next buffer goes in the file
    DWORD count;    // bytes written so far
    JOCTET* buffer;
};

// Writes the buffer's first count bytes at the file position; a failure raises the
// library's write error.
void l_writeAt(j_compress_ptr cinfo, DWORD count) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (tempFile_seekSet(d->file, d->position) != int(d->position) ||
        tempFile_write(d->file, d->buffer, count) != int(count))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    d->position += count;
    d->count += count;
}

void init_destination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBufferSize));
    d->position = 0;
    d->count = 0;
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBufferSize;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    l_writeAt(cinfo, kBufferSize);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    l_writeAt(cinfo, DWORD(kBufferSize - d->pub.free_in_buffer));
}

// The own destination: the compressed bytes go into the temporary file.
void jpeg_stdio_dest(j_compress_ptr cinfo, TempFile* file) {
    if (cinfo->dest == nullptr)
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Destination)));
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.init_destination = init_destination;
    d->pub.empty_output_buffer = empty_output_buffer;
    d->pub.term_destination = term_destination;
    d->file = file;
    d->position = 0;
    d->count = 0;
}

// The compressor's virtual block arrays, our own and all in memory: a page's image would
// otherwise take its coefficients (1.5 times its pixels in colour) in fresh memory, which
// the kernel maps and zero-fills, every time. The library's sample arrays stay its own.
//
// The library reaches an array a few block rows at a time (an MCU row), writing each row
// once in its first pass and reading it back in the second. Only the rows of its latest
// access are kept as blocks (the window); a row it leaves is packed into the store, each
// block as a mask of its nonzero coefficients and those coefficients in order. Most of a
// photo's quantised coefficients are zero, so the store takes a fraction of the blocks'
// size beside the pixels, and the pages past what it holds are never touched.
struct BlockArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess; // the most rows of one access: the window's
    boolean preZero;
    JBLOCKARRAY window; // maxAccess rows, set when the arrays are realised
    size_t* packedAt;   // each row's place in the store, or kNotPacked
    JDIMENSION first;   // the rows the window holds
    JDIMENSION held;
    bool written; // the window was handed out for writing since it was filled
    BlockArray* next;
};

struct BlockMemory {
    void (*realizeSamples)(j_common_ptr cinfo); // the library's own
    ImageRotation* area;                        // the job's, or NULL
    BlockArray* arrays;
    void* own;   // the windows and the store when there is no job area or they are too large for one
    BYTE* store; // the packed rows
    size_t storeUsed;
    size_t storeSize;
};

constexpr uintptr_t kBlockAlign = 64;
constexpr size_t kNotPacked = ~size_t(0);
// A packed block at most: its mask and all of its coefficients.
constexpr size_t kPackedBlockMax = sizeof(uint64_t) + sizeof(JBLOCK);

BlockMemory* l_blockMemory(j_common_ptr cinfo) {
    return static_cast<BlockMemory*>(cinfo->client_data);
}

jvirt_barray_ptr l_requestBlocks(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                 JDIMENSION rows, JDIMENSION maxAccess) {
    if (pool != JPOOL_IMAGE)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    BlockMemory* memory = l_blockMemory(cinfo);
    auto* array =
        static_cast<BlockArray*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(BlockArray)));
    *array = BlockArray{};
    array->blocksPerRow = blocksPerRow;
    array->rows = rows;
    array->maxAccess = std::min(maxAccess, rows);
    array->preZero = preZero;
    array->next = memory->arrays;
    memory->arrays = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// The work area's block: one an earlier job left, else from the platform's global memory
// as the area's other users.
LPBYTE l_allocBlocks(DWORD size) {
    if (LPBYTE spare = ImageComp_TakeSpare(size))
        return spare;
    return static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, size > 0 ? size : 1));
}

// Which of the block's 64 coefficients are not zero, bit k for coefficient k.
uint64_t l_nonzero(const JCOEF* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int i = 0; i < DCTSIZE2; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(zeros)) ^ 0xFFFFu) << i;
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < DCTSIZE2; ++k)
        mask |= uint64_t(block[k] != 0) << k;
    return mask;
#endif
}

// Packs one row of blocks at out; the bytes it took.
size_t l_packRow(const JBLOCK* row, JDIMENSION blocks, BYTE* out) {
    BYTE* at = out;
    for (JDIMENSION b = 0; b < blocks; ++b) {
        const JCOEF* block = row[b];
        uint64_t mask = l_nonzero(block);
        std::memcpy(at, &mask, sizeof mask);
        at += sizeof mask;
        for (; mask != 0; mask &= mask - 1) {
            std::memcpy(at, &block[__builtin_ctzll(mask)], sizeof(JCOEF));
            at += sizeof(JCOEF);
        }
    }
    return size_t(at - out);
}

void l_unpackRow(const BYTE* in, JBLOCK* row, JDIMENSION blocks) {
    for (JDIMENSION b = 0; b < blocks; ++b) {
        JCOEF* block = row[b];
        uint64_t mask = 0;
        std::memcpy(&mask, in, sizeof mask);
        in += sizeof mask;
        std::memset(block, 0, sizeof(JBLOCK));
        for (; mask != 0; mask &= mask - 1) {
            std::memcpy(&block[__builtin_ctzll(mask)], in, sizeof(JCOEF));
            in += sizeof(JCOEF);
        }
    }
}

void l_realizeArrays(j_common_ptr cinfo) {
    BlockMemory* memory = l_blockMemory(cinfo);
    memory->realizeSamples(cinfo);
    size_t windows = 0, store = 0;
    for (const BlockArray* a = memory->arrays; a != nullptr; a = a->next) {
        windows += kBlockAlign + size_t(a->blocksPerRow) * a->maxAccess * sizeof(JBLOCK);
        store += size_t(a->blocksPerRow) * a->rows * kPackedBlockMax;
    }
    if (windows == 0)
        return;
    const size_t total = windows + store;
    LPBYTE base = nullptr;
    if (memory->area != nullptr && total <= 0xFFFFFFFFu)
        base = ImageComp_WorkArea(memory->area, total, l_allocBlocks);
    else
        base = static_cast<LPBYTE>(memory->own = std::malloc(total));
    if (base == nullptr)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 4);
    uintptr_t at = reinterpret_cast<uintptr_t>(base);
    for (BlockArray* a = memory->arrays; a != nullptr; a = a->next) {
        at = (at + kBlockAlign - 1) & ~(kBlockAlign - 1);
        const size_t rowBytes = size_t(a->blocksPerRow) * sizeof(JBLOCK);
        a->window = static_cast<JBLOCKARRAY>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, size_t(a->maxAccess) * sizeof(JBLOCKROW)));
        for (JDIMENSION row = 0; row < a->maxAccess; ++row)
            a->window[row] = reinterpret_cast<JBLOCKROW>(at + row * rowBytes);
        at += rowBytes * a->maxAccess;
        a->packedAt = static_cast<size_t*>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, size_t(a->rows) * sizeof(size_t)));
        for (JDIMENSION row = 0; row < a->rows; ++row)
            a->packedAt[row] = kNotPacked;
        a->first = 0;
        a->held = 0;
        a->written = false;
    }
    memory->store = reinterpret_cast<BYTE*>(at);
    memory->storeUsed = 0;
    memory->storeSize = size_t(base + total - memory->store);
}

// The window's rows into the store; a row written again takes a new place.
void l_packWindow(j_common_ptr cinfo, BlockMemory* memory, BlockArray* a) {
    const size_t rowMax = size_t(a->blocksPerRow) * kPackedBlockMax;
    for (JDIMENSION i = 0; i < a->held; ++i) {
        if (memory->storeSize - memory->storeUsed < rowMax)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 5);
        a->packedAt[a->first + i] = memory->storeUsed;
        memory->storeUsed += l_packRow(a->window[i], a->blocksPerRow, memory->store + memory->storeUsed);
    }
    a->written = false;
}

JBLOCKARRAY l_accessBlocks(j_common_ptr cinfo, jvirt_barray_ptr pointer, JDIMENSION start, JDIMENSION count,
                           boolean writable) {
    BlockArray* array = reinterpret_cast<BlockArray*>(pointer);
    if (array->window == nullptr || start > array->rows || count > array->rows - start ||
        count > array->maxAccess)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (start != array->first || count != array->held) {
        BlockMemory* memory = l_blockMemory(cinfo);
        if (array->written)
            l_packWindow(cinfo, memory, array);
        for (JDIMENSION i = 0; i < count; ++i) {
            const size_t packed = array->packedAt[start + i];
            if (packed != kNotPacked)
                l_unpackRow(memory->store + packed, array->window[i], array->blocksPerRow);
            else if (array->preZero)
                std::memset(array->window[i], 0, size_t(array->blocksPerRow) * sizeof(JBLOCK));
        }
        array->first = start;
        array->held = count;
    }
    array->written = array->written || writable;
    return array->window;
}

// Compresses the pixels into the file; TRUE with *count the JPEG's size. The compressor
// is destroyed in every case.
bool l_compress(TempFile* file, ImageRotation* area, LPCBYTE pixels, DWORD width, DWORD height,
                int components, DWORD* count) {
    jpeg_compress_struct cinfo{};
    ErrorManager error;
    BlockMemory blocks{};
    blocks.area = area;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = l_errorExit;
    error.pub.output_message = l_outputMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(blocks.own);
        return false;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(cinfo));
    cinfo.client_data = &blocks;
    blocks.realizeSamples = cinfo.mem->realize_virt_arrays;
    cinfo.mem->request_virt_barray = l_requestBlocks;
    cinfo.mem->realize_virt_arrays = l_realizeArrays;
    cinfo.mem->access_virt_barray = l_accessBlocks;
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const DWORD stride = width * DWORD(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    *count = reinterpret_cast<Destination*>(cinfo.dest)->count;
    jpeg_destroy_compress(&cinfo);
    std::free(blocks.own);
    return true;
}

// Gray kept as ink density becomes luminance and back: 255 - v.
void l_invert(LPBYTE pixels, size_t count) {
    for (size_t i = 0; i < count; ++i)
        pixels[i] = BYTE(255 - pixels[i]);
}

// Maps 8-bit indexes through a gray palette (its first byte per entry); FALSE, with the
// pixels untouched, when the palette is missing or an index lies past it.
bool l_mapGrayPalette(const ImageCompDesc* desc, LPBYTE pixels, size_t count) {
    if (desc->pPalette == nullptr || desc->paletteEntries == 0 || desc->paletteBytes < desc->paletteEntries)
        return false;
    const size_t entryBytes = desc->paletteBytes / desc->paletteEntries;
    for (size_t i = 0; i < count; ++i)
        if (pixels[i] >= desc->paletteEntries)
            return false;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = desc->pPalette[pixels[i] * entryBytes];
    return true;
}

} // namespace

int _ImageComp_CompressByJPEG(ImageCompDesc* desc, LPBYTE pixels) {
    if (desc == nullptr || pixels == nullptr || desc->pColorKind == nullptr || desc->pDataLength == nullptr ||
        desc->pUsedMethod == nullptr || desc->pTempFile == nullptr)
        return IMAGECOMP_MISSING_ARGUMENTS;
    const BYTE kind = *desc->pColorKind;
    const int components = kind == IMAGECOMP_KIND_COLOR ? 3 : 1;
    uint32_t raw = 0;
    kav_get_le({desc->pDataLength, 4}, 0, 4, &raw);
    const size_t samples = size_t(desc->width) * desc->height * size_t(components);
    if (samples > raw || samples == 0)
        return IMAGECOMP_NOT_SMALLER;
    if (kind == IMAGECOMP_KIND_INDEX_GRAY) {
        if (!l_mapGrayPalette(desc, pixels, samples))
            return IMAGECOMP_NO_ENCODER;
        *desc->pColorKind = IMAGECOMP_KIND_GRAY;
    }
    const bool gray = *desc->pColorKind == IMAGECOMP_KIND_GRAY;
    if (gray)
        l_invert(pixels, samples);
    TempFile* file = desc->pTempFile;
    DWORD count = 0;
    int result = IMAGECOMP_DONE;
    if (tempFile_status(file) != 1 && tempFile_open(file) != 0)
        result = IMAGECOMP_TEMPFILE_FAILED;
    else if (!l_compress(file, desc->pWork, pixels, desc->width, desc->height, components, &count))
        result = IMAGECOMP_TEMPFILE_FAILED;
    else if (count >= raw)
        result = IMAGECOMP_NOT_SMALLER;
    else if (tempFile_seekSet(file, 0) != 0)
        result = IMAGECOMP_TEMPFILE_FAILED; // nothing was read: the pixels are whole
    else if (tempFile_read(file, pixels, count) != int(count))
        return IMAGECOMP_READBACK_FAILED;
    if (result != IMAGECOMP_DONE) {
        if (gray)
            l_invert(pixels, samples);
        return result;
    }
    kav_put_le({desc->pDataLength, 4}, 0, 4, count);
    *desc->pColorKind = IMAGECOMP_KIND_JPEG;
    *desc->pUsedMethod = IMAGECOMP_METHOD_JPEG;
    return IMAGECOMP_DONE;
}
