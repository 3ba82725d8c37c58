// The image stage: the job's image resources at EA and EB, and for each image the
// rotation, the method choice and the compression in place before the attribute cache.
#include <cstdlib>
#include <cstring>

#include "cache/attribute_cache.h"
#include "command_stream.h"
#include "common/resource_service.h"
#include "compress/image_record.h"
#include "compress/zodu_encoder.h"
#include "drawing_records.h"
#include "context/inidriver.h"

using namespace imagecomp;

namespace imagecomp {

// Takes each drawing record on its way to the attribute cache and compresses image pixels in place
// where that pays. The record EA creates a Job, kept in ctx->hImageRotation, whose temporary file
// and work area the images share until EB deletes it. An image is rotated, described by an
// ImageCompDesc that points into its record, given a method and encoded. A failure that leaves the
// pixels whole sends the image on raw; only a failed read-back from the temporary file, which may
// have overwritten them, drops it.
Job* job(INIDRIVER* ctx) {
    return ctx != nullptr ? static_cast<Job*>(ctx->hImageRotation) : nullptr;
}

} // namespace imagecomp

namespace {

constexpr DWORD kRopKind = tvk_at(tvkdraw::kTvkRopMode, "code_kind");
constexpr DWORD kRopValue = tvk_at(tvkdraw::kTvkRopMode, "code");
constexpr DWORD kRopSize = tvk_layout_size(tvkdraw::kTvkRopMode);

// The length stays in the record and is read from there each time, so it is the current one even
// after l_replaced.
DWORD l_dataLength(const ImageCompDesc* desc) {
    return kav_u32le({desc->pDataLength, 4}, 0);
}

// The pixels were replaced by size bytes of the method's form.
void l_replaced(ImageCompDesc* desc, DWORD size, BYTE method) {
    // Length and method are written straight into the record's head through the description's
    // pointers, so the two change together and only once the new bytes are in place.
    kav_put_le({desc->pDataLength, 4}, 0, 4, size);
    *desc->pUsedMethod = method;
}

bool l_isIndex(BYTE kind) {
    return kind == IMAGECOMP_KIND_INDEX_GRAY || kind == IMAGECOMP_KIND_INDEX_COLOR;
}

// Method-choice rule 2: the images ZODU codes.
bool l_zoduFits(const ImageCompDesc* desc, BYTE kind) {
    return (kind == IMAGECOMP_KIND_COLOR && desc->bitsPerPixel == 24) ||
           ((kind == IMAGECOMP_KIND_GRAY || l_isIndex(kind)) && desc->bitsPerPixel == 8);
}

bool l_oneBitIndex(const ImageCompDesc* desc, BYTE kind) {
    return l_isIndex(kind) && desc->bitsPerPixel == 1;
}

// The description of an image record; FALSE when the head is too short.
BOOL l_describe(INIDRIVER* ctx, LPBYTE payload, DWORD s, ImageCompDesc* desc) {
    // Tested before any field is read. s moves every offset of the head: 0 for TVKOP_DRAWIMAGE,
    // kFloatShift for TVKOP_DRAWIMAGEF.
    if (TVKObjHeader(payload)->dwLength < kHeadSize + s)
        return FALSE;
    *desc = ImageCompDesc{};
    const BYTE kind = payload[kKind + s];
    desc->compressible =
        payload[kDataFlag + s] == kDataPresent && TVKObjPart(payload, TVKOBJ_IMAGE_DATA) != nullptr;
    // For the colour kind the depth is 24 whatever the record's bits byte says.
    desc->bitsPerPixel = kind == IMAGECOMP_KIND_COLOR ? 24 : payload[kBits + s];
    desc->width = WORD(u16(payload, kWidth + s));
    desc->height = WORD(u16(payload, kHeight + s));
    // These pointers lead into the payload, so the description may not outlive the record.
    desc->pUsedMethod = payload + kUsedMethod + s;
    desc->requestedMethod = payload[kRequestedMethod + s];
    desc->pColorKind = payload + kKind + s;
    desc->pDataLength = payload + kDataLength + s;
    // Without a job there is neither a temporary file nor a shared work area; the ZODU path then
    // allocates a buffer for the one image.
    Job* state = job(ctx);
    desc->pTempFile = state != nullptr ? &state->tempFile : nullptr;
    LPBYTE rop = ctx->attrCache.apSlots[CGS_SLOT_ROP];
    // With no such record in the cache, or one too short, both rop fields keep the zeros set
    // above.
    if (rop != nullptr && TVKObjHeader(rop)->dwLength >= kRopSize) {
        desc->ropKind = rop[kRopKind];
        kav_get_le(head(rop), kRopValue, 4, &desc->ropValue);
    }
    desc->pPalette = TVKObjPart(payload, TVKOBJ_IMAGE_PALETTE);
    desc->paletteEntries = WORD(u16(payload, kPaletteEntries + s));
    desc->paletteBytes = WORD(u16(payload, kPaletteBytes + s));
    desc->library = ctx->pCompress[1];
    desc->pWork = state != nullptr ? &state->work : nullptr;
    return TRUE;
}

BOOL l_startJob(INIDRIVER* ctx) {
    // An EA that follows another without an EB between them must not leak the earlier job.
    ImageComp_DeleteRotation(ctx);
    Job* state = static_cast<Job*>(std::calloc(1, sizeof(Job)));
    if (state == nullptr)
        return FALSE;
    if (tempFile_init(&state->tempFile, FALSE, resource_get_hInstance()) != 0) {
        std::free(state);
        return FALSE;
    }
    // The job is attached only when it is complete, so a failed start leaves the context without
    // one.
    ctx->hImageRotation = state;
    return TRUE;
}

int l_image(INIDRIVER* ctx, LPBYTE payload, DWORD s) {
    // Rotation comes first, because the description takes width, height and length from the record
    // as rotation leaves them.
    if (s == 0)
        GetRotateImage(ctx, payload);
    else
        GetRotateImageF(ctx, payload);
    ImageCompDesc desc;
    if (l_describe(ctx, payload, s, &desc) &&
        ImageComp_CompressImageData(&desc, TVKObjPart(payload, TVKOBJ_IMAGE_DATA)) ==
            IMAGECOMP_TEMPFILE_ERROR) {
        // The record is not passed on here, so it is freed on the spot.
        TVKFreeObj(ctx, payload);
        return 0;
    }
    return CGSPutObject(ctx, payload);
}

// The ZODU encoder's output in a work buffer as large as the raw data.
int l_zoduInMemory(ImageCompDesc* desc, LPBYTE pixels, ZoduEncoder* encoder, DWORD stride, LPBYTE work,
                   DWORD raw) {
    DWORD total = 0;
    for (DWORD line = 0; line < desc->height; ++line) {
        // Each line gets the room that is left: with 1000 raw bytes and 600 used, the next may
        // take 400. A negative result abandons the image with its pixels untouched.
        const int n = zoduEncLine(encoder, pixels + size_t(line) * stride, work + total, raw - total);
        if (n < 0) {
            zoduEncTerminate(encoder, nullptr, 0);
            return IMAGECOMP_NOT_SMALLER;
        }
        total += DWORD(n);
    }
    const int end = zoduEncTerminate(encoder, work + total, raw - total);
    if (end < 0)
        return IMAGECOMP_NOT_SMALLER;
    total += DWORD(end);
    // The pixels are the encoder's input, so they are overwritten only after the last line and the
    // ending are done.
    std::memcpy(pixels, work, total);
    l_replaced(desc, total, IMAGECOMP_METHOD_ZODU);
    return IMAGECOMP_DONE;
}

// The encoder's output line by line through the temporary file, then read back.
int l_zoduThroughFile(ImageCompDesc* desc, LPBYTE pixels, ZoduEncoder* encoder, DWORD stride, DWORD raw) {
    // The buffer holds one encoded line at a time, with room for twice the raw one: 600 bytes for
    // 100 pixels of 24 bits.
    const DWORD room = 2 * stride;
    LPBYTE buffer = static_cast<LPBYTE>(std::malloc(room));
    if (buffer == nullptr) {
        zoduEncTerminate(encoder, nullptr, 0);
        return IMAGECOMP_NO_MEMORY;
    }
    TempFile* file = desc->pTempFile;
    int result = IMAGECOMP_DONE;
    DWORD total = 0;
    // The file is shared by the images of the job: it is opened on first need and rewound for each
    // image.
    if ((tempFile_status(file) != 1 && tempFile_open(file) != 0) || tempFile_seekSet(file, 0) != 0)
        result = IMAGECOMP_TEMPFILE_FAILED;
    for (DWORD line = 0; result == IMAGECOMP_DONE && line < desc->height; ++line) {
        const int n = zoduEncLine(encoder, pixels + size_t(line) * stride, buffer, room);
        if (n < 0)
            result = IMAGECOMP_NOT_SMALLER;
        else if (tempFile_write(file, buffer, DWORD(n)) != n)
            result = IMAGECOMP_TEMPFILE_FAILED;
        else if ((total += DWORD(n)) >= raw)
            result = IMAGECOMP_NOT_SMALLER;
    }
    if (result != IMAGECOMP_DONE) {
        // Every way out ends the encoder; with no buffer its remaining output is discarded.
        zoduEncTerminate(encoder, nullptr, 0);
        std::free(buffer);
        return result;
    }
    // The ending is not written to the file. It waits in buffer and is put behind the lines read
    // back below.
    const int end = zoduEncTerminate(encoder, buffer, room);
    // Here the result must be strictly smaller than the raw data, which also guarantees that the
    // lines and the ending fit into pixels. The sum is formed in 64 bits so that it cannot wrap.
    if (end < 0 || uint64_t(total) + DWORD(end) >= raw)
        result = IMAGECOMP_NOT_SMALLER;
    else if (tempFile_seekSet(file, 0) != 0)
        result = IMAGECOMP_TEMPFILE_FAILED; // nothing was read: the pixels are whole
    else if (tempFile_read(file, pixels, total) != int(total))
        result = IMAGECOMP_READBACK_FAILED;
    if (result == IMAGECOMP_DONE) {
        std::memcpy(pixels + total, buffer, DWORD(end));
        l_replaced(desc, total + DWORD(end), IMAGECOMP_METHOD_ZODU);
    }
    std::free(buffer);
    return result;
}

} // namespace

DWORD ImageComp_RawLength(const ImageCompDesc* desc) {
    if (desc == nullptr)
        return 0;
    // Lines are rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. A total beyond 32 bits
    // is capped at the largest DWORD instead of wrapping to a small length that would pass the
    // caller's check.
    const uint64_t stride = (uint64_t(desc->width) * desc->bitsPerPixel + 7) / 8;
    const uint64_t size = stride * desc->height;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(size);
}

BYTE ImageComp_GetCompressMethod(const ImageCompDesc* desc) {
    if (desc == nullptr || desc->compressible != 1 || desc->pColorKind == nullptr ||
        desc->pDataLength == nullptr)
        return IMAGECOMP_METHOD_NONE;
    const BYTE requested = desc->requestedMethod;
    if (requested != IMAGECOMP_METHOD_JPEG && requested != IMAGECOMP_METHOD_MMR &&
        requested != IMAGECOMP_METHOD_DELTAROW && requested != IMAGECOMP_METHOD_ZODU)
        return IMAGECOMP_METHOD_NONE;
    const DWORD length = l_dataLength(desc);
    // The encoders read width x height pixels: a record that holds fewer is sent as it is.
    if (length < IMAGECOMP_MIN_LENGTH || length < ImageComp_RawLength(desc))
        return IMAGECOMP_METHOD_NONE;
    const BYTE kind = *desc->pColorKind;
    // Set when ZODU was considered and did not fit, which opens the way to delta row below: a
    // 1-bit index image that asks for ZODU or JPEG gets delta row.
    bool zoduTried = false;
    if (requested == IMAGECOMP_METHOD_ZODU) {
        if (l_zoduFits(desc, kind))
            return IMAGECOMP_METHOD_ZODU;
        zoduTried = true;
    }
    if (requested == IMAGECOMP_METHOD_JPEG) {
        // Colour index images are left out here; at 8 bits they fall through to ZODU.
        const bool jpegKind =
            (kind == IMAGECOMP_KIND_COLOR && desc->bitsPerPixel == 24) ||
            ((kind == IMAGECOMP_KIND_GRAY || kind == IMAGECOMP_KIND_INDEX_GRAY) && desc->bitsPerPixel == 8);
        // JPEG is taken only under a plain source copy. A 24-bit colour image with another raster
        // operation gets ZODU instead.
        if (jpegKind && desc->ropKind == IMAGECOMP_ROP_KIND && desc->ropValue == IMAGECOMP_ROP_SRCCOPY)
            return IMAGECOMP_METHOD_JPEG;
        if (l_zoduFits(desc, kind))
            return IMAGECOMP_METHOD_ZODU;
        zoduTried = true;
    }
    if ((requested == IMAGECOMP_METHOD_DELTAROW || zoduTried) && l_oneBitIndex(desc, kind))
        return IMAGECOMP_METHOD_DELTAROW;
    // A request for MMR has no substitute: an image that is not a 1-bit index one stays raw.
    if (requested == IMAGECOMP_METHOD_MMR && l_oneBitIndex(desc, kind))
        return IMAGECOMP_METHOD_MMR;
    return IMAGECOMP_METHOD_NONE;
}

int ImageComp_CompressImageData(ImageCompDesc* desc, LPBYTE pixels) {
    const BYTE method = ImageComp_GetCompressMethod(desc);
    if (method == IMAGECOMP_METHOD_NONE || pixels == nullptr)
        return IMAGECOMP_RAW;
    const int result = ImageComp_CompressImageData_byMethod(desc, pixels, method);
    if (result == IMAGECOMP_DONE)
        return IMAGECOMP_COMPRESSED;
    // The read-back bit separates the one failure after which the pixels may be damaged from those
    // after which the image can still go on raw.
    return (result & IMAGECOMP_READBACK_BIT) != 0 ? IMAGECOMP_TEMPFILE_ERROR : IMAGECOMP_RAW;
}

int ImageComp_CompressImageData_byMethod(ImageCompDesc* desc, LPBYTE pixels, BYTE method) {
    switch (method) {
        case IMAGECOMP_METHOD_ZODU:
            return _ImageComp_CompressByZODU(desc, pixels);
        case IMAGECOMP_METHOD_JPEG:
            return _ImageComp_CompressByJPEG(desc, pixels);
        case IMAGECOMP_METHOD_DELTAROW:
        case IMAGECOMP_METHOD_MMR:
            return _ImageComp_CompressByDeltaRowMMR(desc, pixels, method);
        default:
            return IMAGECOMP_NOT_SMALLER;
    }
}

int _ImageComp_CompressByZODU(ImageCompDesc* desc, LPBYTE pixels) {
    if (desc == nullptr || pixels == nullptr || desc->pColorKind == nullptr || desc->pDataLength == nullptr ||
        desc->pUsedMethod == nullptr)
        return IMAGECOMP_MISSING_ARGUMENTS;
    const DWORD bitsPerPixel = *desc->pColorKind == IMAGECOMP_KIND_COLOR ? 24 : 8;
    const DWORD stride = desc->width * (bitsPerPixel / 8);
    const DWORD raw = l_dataLength(desc);
    // The encoder reads height lines of stride bytes, so a shorter block is refused before it
    // starts. The test is repeated here because this function can be called without the method
    // choice.
    if (uint64_t(stride) * desc->height > raw)
        return IMAGECOMP_NOT_SMALLER;
    ZoduEncoder* encoder = zoduEncInit(desc->width, desc->height, bitsPerPixel);
    if (encoder == nullptr)
        return IMAGECOMP_NO_ENCODER;
    // The job's work area is used when there is one; otherwise the buffer belongs to this call and
    // is freed below.
    LPBYTE work = desc->pWork != nullptr ? ImageComp_WorkArea(desc->pWork, raw, ImageComp_AllocWorkBuffer)
                                         : ImageComp_AllocWorkBuffer(raw);
    if (work == nullptr && desc->pTempFile == nullptr) {
        zoduEncTerminate(encoder, nullptr, 0);
        return IMAGECOMP_MISSING_ARGUMENTS;
    }
    // Too little memory for a full work buffer is no failure yet: the slower way through the
    // temporary file needs only two lines' worth.
    if (work == nullptr)
        return l_zoduThroughFile(desc, pixels, encoder, stride, raw);
    const int result = l_zoduInMemory(desc, pixels, encoder, stride, work, raw);
    if (desc->pWork == nullptr)
        GlobalFree(work);
    return result;
}

int _ImageComp_CompressByDeltaRowMMR(ImageCompDesc* desc, LPBYTE pixels, BYTE method) {
    if (desc == nullptr || pixels == nullptr || desc->pDataLength == nullptr || desc->pUsedMethod == nullptr)
        return IMAGECOMP_MISSING_ARGUMENTS;
    // The library's own number for the method, which differs from the method byte stored in the
    // record.
    const DWORD kind = method == IMAGECOMP_METHOD_DELTAROW ? 1 : 2;
    const DWORD bytesPerLine = (DWORD(desc->width) + 7) / 8;
    const DWORD raw = l_dataLength(desc);
    if (uint64_t(bytesPerLine) * desc->height > raw)
        return IMAGECOMP_NOT_SMALLER;
    // A library that was not loaded also ends here, since the forwarder reports failure for a null
    // record; the image then stays raw.
    if (Compress_InitBitmap32(desc->library, kind, desc->width, desc->height, bytesPerLine) != 0)
        return IMAGECOMP_NO_ENCODER;
    DWORD size = 0;
    int result = IMAGECOMP_NOT_SMALLER;
    if (Compress_CompressBitmap32(desc->library, pixels, desc->height, &size) != 0)
        result = IMAGECOMP_NO_ENCODER;
    else if (size <= raw) {
        // The result is copied over the pixels, so this is reached only when it fits into raw
        // bytes; an equal size is accepted.
        if (Compress_GetBitmap32(desc->library, pixels, raw) != 0)
            result = IMAGECOMP_NO_ENCODER;
        else {
            l_replaced(desc, size, method);
            result = IMAGECOMP_DONE;
        }
    }
    // Follows every successful init, whatever became of the steps between, so that the library is
    // done with this bitmap before the next.
    Compress_FinishBitmap32(desc->library);
    return result;
}

int ImageComp(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    switch (TVKObjHeader(payload)->wOpcode) {
        case TVKOP_EA:
            // Without a job the EA record is freed and the failure reported, not passed on to the
            // cache.
            if (!l_startJob(ctx)) {
                TVKFreeObj(ctx, payload);
                return 0;
            }
            break;
        case TVKOP_EB:
            ImageComp_DeleteRotation(ctx);
            break;
        case TVKOP_DRAWIMAGE:
            return l_image(ctx, payload, 0);
        case TVKOP_DRAWIMAGEF:
            return l_image(ctx, payload, kFloatShift);
        default:
            break;
    }
    return CGSPutObject(ctx, payload);
}

void ImageComp_DeleteRotation(INIDRIVER* ctx) {
    Job* state = job(ctx);
    if (state == nullptr)
        return;
    // An invalid handle means that no file is open, so there is nothing to close or delete.
    if (state->tempFile.hFile != INVALID_HANDLE_VALUE)
        tempFile_closeAndDelete(&state->tempFile);
    std::free(state->rotation.buffer);
    // The work buffer is handed over rather than freed here, unlike the rotation buffer.
    ImageComp_KeepWorkArea(state->work.buffer);
    std::free(state);
    // Cleared so that a second call, or an image after EB, finds no job instead of a freed one.
    ctx->hImageRotation = nullptr;
}
