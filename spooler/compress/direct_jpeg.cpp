// An application's JPEG image as the direct image escape hands it over: a standard JPEG
// whose components are red, green and blue. The printer reads a JPEG's components as the
// spooler side's own encoder writes them (the stored blue, green, red), and the page's
// colour judgement needs the pixels, so the image is decoded here into the pixels of any
// other image: colour as kind 4, grey as an 8-bit image with a grey palette. The image
// stage then compresses it as it asks.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "compress/image_record.h"
#include "context/inidriver.h"

using namespace imagecomp;

namespace {

constexpr BYTE kNoMethod = 1; // the used-method byte of data as the application gave them
constexpr DWORD kGreyEntries = 256;

// The error manager's exit must not return into the library: it jumps back to the
// decoding, which leaves the image as it came.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void l_errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (damaged data that the library decodes on) end the decoding too: the printer
// would not draw such data either.
void l_emitMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// What the JPEG's header says: its size and whether it is colour (3 components) or grey
// (1); false for anything else (CMYK, damaged data).
struct JpegShape {
    DWORD width, height;
    bool grey;
};

// Reads the header, then, when out is given, decodes the rows into it (3 or 1 bytes a
// pixel, width x that a row). No C++ object lives across the jump.
bool l_decode(LPCBYTE data, DWORD length, JpegShape* shape, LPBYTE out) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = l_errorExit;
    errors.pub.emit_message = l_emitMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, length);
    jpeg_read_header(&info, TRUE);
    const bool colour =
        info.num_components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    if (!colour && !grey) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&info);
    *shape = JpegShape{info.output_width, info.output_height, grey};
    if (out != nullptr) {
        const size_t stride = size_t(info.output_width) * (grey ? 1 : 3);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out + stride * info.output_scanline;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

BOOL DirectJpeg_Decode(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    const DWORD s = opcode == TVKOP_DRAWIMAGEF ? kFloatShift : 0;
    if (TVKObjHeader(payload)->dwLength < kHeadSize + s || payload[kKind + s] != IMAGECOMP_KIND_JPEG ||
        payload[kDataFlag + s] != kDataPresent || payload[kUsedMethod + s] != kNoMethod)
        return FALSE;
    LPBYTE data = TVKObjPart(payload, TVKOBJ_IMAGE_DATA);
    const DWORD length = u32(payload, kDataLength + s);
    const DWORD width = u16(payload, kWidth + s), height = u16(payload, kHeight + s);
    JpegShape shape{};
    // The picture must have the size the record gives it, as the printer requires.
    if (data == nullptr || length == 0 || !l_decode(data, length, &shape, nullptr) || shape.width != width ||
        shape.height != height)
        return FALSE;
    const uint64_t bytes = uint64_t(width) * height * (shape.grey ? 1 : 3);
    if (bytes > 0xFFFFFFFFu)
        return FALSE;
    // The new parts are blocks of the record, freed with it; the JPEG's block stays until then.
    LPBYTE pixels = TVKAllocPart(ctx, payload, DWORD(bytes));
    LPBYTE palette = shape.grey ? TVKAllocPart(ctx, payload, 3 * kGreyEntries) : nullptr;
    if (pixels == nullptr || (shape.grey && palette == nullptr) || !l_decode(data, length, &shape, pixels))
        return FALSE;
    TVKOBJHEADER_MEM* object = TVKObjHeader(payload);
    object->apParts[TVKOBJ_IMAGE_DATA] = pixels;
    const std::span<uint8_t> h = head(payload);
    kav_put_le(h, kDataLength + s, 4, DWORD(bytes));
    payload[kHeadAt.sampleBits + s] = 8;
    if (shape.grey) {
        for (DWORD v = 0; v < kGreyEntries; ++v)
            std::memset(palette + 3 * v, int(v), 3);
        object->apParts[TVKOBJ_IMAGE_PALETTE] = palette;
        payload[kKind + s] = IMAGECOMP_KIND_INDEX_COLOR;
        payload[kHeadAt.component + s] = 8; // the palette's entries: 8 bits a component
        kav_put_le(h, kPaletteEntries + s, 2, kGreyEntries);
        kav_put_le(h, kPaletteBytes + s, 2, 3 * kGreyEntries);
    } else {
        payload[kKind + s] = IMAGECOMP_KIND_COLOR;
    }
    return TRUE;
}
