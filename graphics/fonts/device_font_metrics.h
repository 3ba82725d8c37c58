// The metrics block of a registered device font: what the engine's font queries and the
// text road read, built from the font record's metric record (VFM).
#pragma once

#include <cstddef>
#include <string_view>

#include "devdata.h"
#include "printer_language/char_widths.h"
#include "winapi/engine.h"

// Fields of a VFM record by their offsets; the "text offset" fields count from byte
// kTextBase of the record.
namespace vfm_field {
constexpr size_t kTextBase = 6;
constexpr size_t kVertRes = 10;
constexpr size_t kHorzRes = 12;
constexpr size_t kAscent = 14;
constexpr size_t kInternalLeading = 16;
constexpr size_t kExternalLeading = 18;
constexpr size_t kUnderline = 21;
constexpr size_t kStrikeOut = 22;
constexpr size_t kWeight = 23;
constexpr size_t kCharSet = 25;
constexpr size_t kPitchAndFamily = 30;
constexpr size_t kAverageWidth = 31;
constexpr size_t kMaximumWidth = 33;
constexpr size_t kFirstChar = 35;
constexpr size_t kLastChar = 36;
constexpr size_t kDefaultChar = 37;
constexpr size_t kBreakChar = 38;
constexpr size_t kFaceName = 45;
constexpr size_t kExtMetrics = 59;
constexpr size_t kWidthTable = 63;
constexpr size_t kKernPairs = 71;
constexpr size_t kFontNumber = 79;
constexpr size_t kHeadSize = kFontNumber + 4;
} // namespace vfm_field

#define FONT_METRICS_VERSION 0x10000
#define VFM_EXTMETRICS_WORDS 26

// The head of a metrics block. The IFIMETRICS (with its names and simulations), the
// kerning pairs (with a closing zero pair) and the copy of the VFM record follow it
// at the offsets given, all inside the one block of size bytes.
struct DeviceFontMetrics {
    DWORD version; // FONT_METRICS_VERSION
    DWORD size;    // bytes of the whole block
    DWORD ifiOffset;
    DWORD kernPairCount;
    DWORD kernPairOffset;
    DWORD vfmSize;
    DWORD vfmOffset;
    DWORD fontNumber;
    DWORD extMetrics[VFM_EXTMETRICS_WORDS / 2]; // words 0-25, two to a value
    BOOL widthTablesOpen;                       // widthCursor reads the VFM copy
    TvkFontInfo widthCursor;
    WORD widths[256]; // codes 0-255, in the record's units
};

// TRUE when every offset and count of the VFM record lies inside its size bytes: the
// head, the two names, the extended metrics, the width table, the kerning pairs and
// the font number, and first <= last code.
BOOL vfm_IsSound(const BYTE* vfm, DWORD size);

// The face name, the name behind it and the font number's text of a VFM record; an
// empty view for a text that does not lie inside the record.
void vfm_Texts(const BYTE* vfm, DWORD size, std::string_view* face, std::string_view* second,
               std::string_view* number);

// Builds the metrics block of a VFM record from the device's heap; NULL for a damaged
// record, an allocation failure or a block whose written sizes differ from the sizes
// computed beforehand.
LPBYTE pntfmConvertVfmToNtm(DEVDATA* pdev, const BYTE* vfm, DWORD size);

inline const DeviceFontMetrics* fontMetricsOf(const BYTE* block) {
    return reinterpret_cast<const DeviceFontMetrics*>(block);
}
inline IFIMETRICS* ifiMetricsOf(BYTE* block) {
    return reinterpret_cast<IFIMETRICS*>(block + fontMetricsOf(block)->ifiOffset);
}

// The value of a font number's hexadecimal text, up to its first non-digit.
DWORD HexFontNumber(std::string_view text);

// Code page of a Windows character set (0 and the symbol sets 1 and 2 read as 1252).
UINT CodePageOfCharSet(BYTE charSet);
// TRUE for the double-byte character sets 128, 129, 134 and 136.
BOOL IsDBCSCharSet(BYTE charSet);
// TRUE for the double-byte code pages 932, 936, 949 and 950.
BOOL IsDBCSCodePage(UINT codePage);
// ANSI text to UTF-16 in the current ANSI code page into out of characters units
// (the terminator included); the output is always terminated.
void CopyStr2Unicode(LPWSTR out, LPCSTR text, DWORD characters);
// Copies at most characters - 1 characters, terminates and zero-fills the rest.
void CopyStringW(LPWSTR out, LPCWSTR text, DWORD characters);
