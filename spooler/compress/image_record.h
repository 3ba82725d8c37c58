// The image stage's view of an image record ("CQ" / "Cq") and its per-job state.
#pragma once

#include <cstdint>
#include <span>

#include "byte_order.h"
#include "compress/image_compression.h"
#include "parser/record_object.h"

struct INIDRIVER;

namespace imagecomp {

// Head offsets of the integer form; the float form's image fields lie 16 bytes further.
constexpr DWORD kFloatShift = 16;
constexpr DWORD kWidth = 16;
constexpr DWORD kHeight = 18;
constexpr DWORD kDataFlag = 26;
constexpr DWORD kKind = 27;
constexpr DWORD kBits = 28;
constexpr DWORD kPaletteEntries = 29;
constexpr DWORD kPaletteBytes = 31;
constexpr DWORD kUsedMethod = 39;
constexpr DWORD kDataLength = 40;
constexpr DWORD kRequestedMethod = 52;
constexpr DWORD kRotationFlag = 54;
constexpr DWORD kHeadSize = 58;
constexpr BYTE kDataPresent = 2;

// The head of a record, bounded by its first block.
inline std::span<uint8_t> head(LPBYTE payload) {
    return {payload, TVKObjHeader(payload)->dwLength};
}
inline uint32_t u16(LPBYTE payload, DWORD at) {
    uint32_t v = 0;
    kav_get_le(head(payload), at, 2, &v);
    return v;
}
inline uint32_t u32(LPBYTE payload, DWORD at) {
    uint32_t v = 0;
    kav_get_le(head(payload), at, 4, &v);
    return v;
}

// From EA to EB: the rotation work area and the image temporary file.
struct Job {
    ImageRotation rotation;
    TempFile tempFile;
};

// The job's state, NULL outside EA..EB.
Job* job(INIDRIVER* ctx);

} // namespace imagecomp
