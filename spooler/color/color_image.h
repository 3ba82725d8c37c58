// The colour stage's view of an image record ("CQ" / "Cq"), its settings and the page's
// few-colour count.
#pragma once

#include <cstddef>

#include "byte_order.h"
#include "compress/image_record.h"
#include "parser/record_object.h"
#include "winapi/windows.h"

struct INIDRIVER;
struct TVKDEVMODEEX;
struct FewColorInfo;

namespace colorconv {

// Head offsets of the integer form (the image stage's, with the fields only this stage
// reads); the float form's image fields lie 16 bytes further.
using imagecomp::kDataFlag;
using imagecomp::kDataLength;
using imagecomp::kFloatShift;
using imagecomp::kHeadSize;
using imagecomp::kHeight;
using imagecomp::kKind;
using imagecomp::kPaletteBytes;
using imagecomp::kPaletteEntries;
using imagecomp::kWidth;
constexpr DWORD kComponentBits = imagecomp::kBits; // bits per component, as the image stage reads them
constexpr BYTE kPartPresent = imagecomp::kDataPresent;
constexpr DWORD kMaskFlag = imagecomp::kHeadAt.maskPresent;
constexpr DWORD kMaskLength = imagecomp::kHeadAt.maskBytes;
constexpr DWORD kProcessFlag = imagecomp::kHeadAt.processFlag; // 1: the image's colours are processed
constexpr DWORD kSampleBits = imagecomp::kHeadAt.sampleBits;

// One image record with its parts; valid is false when the head is short.
struct Image {
    bool valid = false;
    DWORD shift = 0;
    LPBYTE head = nullptr;
    BYTE kind = 0;
    DWORD width = 0, height = 0;
    LPBYTE data = nullptr; // NULL when no pixels follow
    DWORD dataLength = 0;
    LPBYTE palette = nullptr;
    DWORD paletteBytes = 0;
    DWORD paletteEntries = 0; // entries of three bytes the palette holds
    DWORD maskLength = 0;
    BYTE processFlag = 0;
    BYTE sampleBits = 0;
};

Image image_of(LPBYTE payload);
// The number of three-byte pixels a colour (kind 4) image holds whole, or 0.
size_t image_colorPixels(const Image& image);
// Rewrites the data length and the kind in the head.
void image_setData(const Image& image, BYTE kind, DWORD dataLength);

// A number setting of the record (types 2 and 10 sign-extended); false when it cannot be
// read.
bool setting_number(TVKDEVMODEEX* devmode, WORD id, LONG* value);
// The number, or fallback when it cannot be read.
LONG setting_or(TVKDEVMODEEX* devmode, WORD id, LONG fallback);

// The page's few-colour count (kept in the page-control state) read and written back.
void page_fewColor(INIDRIVER* ctx, FewColorInfo* info);
void page_setFewColor(INIDRIVER* ctx, const FewColorInfo& info);

} // namespace colorconv
