// The image stage's view of an image record ("CQ" / "Cq") and its per-job state.
#pragma once

#include <cstdint>
#include <span>

#include "byte_order.h"
#include "drawing_records.h"
#include "compress/image_compression.h"
#include "parser/record_object.h"

struct INIDRIVER;

namespace imagecomp {

// Head offsets of the integer form, from its layout; the float form's image fields lie
// kFloatShift bytes further.
constexpr tvkdraw::TvkImageHead kHeadAt = tvkdraw::tvk_image_head(tvkdraw::kTvkDrawImage);
constexpr tvkdraw::TvkImageHead kHeadAtF = tvkdraw::tvk_image_head(tvkdraw::kTvkDrawImageF);
constexpr DWORD kFloatShift = kHeadAtF.width - kHeadAt.width;
static_assert(kHeadAtF.size == kHeadAt.size + kFloatShift &&
              kHeadAtF.imageBytes == kHeadAt.imageBytes + kFloatShift &&
              kHeadAtF.rotationHint == kHeadAt.rotationHint + kFloatShift);
constexpr DWORD kWidth = kHeadAt.width;
constexpr DWORD kHeight = kHeadAt.height;
constexpr DWORD kDataFlag = kHeadAt.imagePresent;
constexpr DWORD kKind = kHeadAt.colourKind;
// Bits per component as the graphics library writes them: "bits_per_sample" (8 for
// direct colour, 1, 4 or 8 for indexed data). The byte before the palette entries holds
// the palette entry's component size, 8 for every indexed image.
constexpr DWORD kBits = kHeadAt.sampleBits;
constexpr DWORD kPaletteEntries = kHeadAt.paletteEntries;
constexpr DWORD kPaletteBytes = kHeadAt.paletteBytes;
constexpr DWORD kUsedMethod = kHeadAt.usedMethod;
constexpr DWORD kDataLength = kHeadAt.imageBytes;
constexpr DWORD kRequestedMethod = kHeadAt.requestedMethod;
constexpr DWORD kRotationFlag = kHeadAt.rotationHint;
constexpr DWORD kHeadSize = kHeadAt.size;
constexpr BYTE kDataPresent = 2;

// The head of a record, bounded by its first block.
inline std::span<uint8_t> head(LPBYTE payload) {
    return {payload, TVKObjHeader(payload)->dwLength};
}
inline uint32_t u16(LPBYTE payload, DWORD at) {
    return kav_u16le(head(payload), at);
}
inline uint32_t u32(LPBYTE payload, DWORD at) {
    return kav_u32le(head(payload), at);
}

// From EA to EB: the rotation work area, the compression's work area (ZODU output,
// JPEG coefficients) and the image temporary file. The areas are kept from image to
// image and page to page, so that a page's image does not take fresh memory each time.
struct Job {
    ImageRotation rotation;
    ImageRotation work;
    TempFile tempFile;
};

// The job's state, NULL outside EA..EB.
Job* job(INIDRIVER* ctx);

} // namespace imagecomp
