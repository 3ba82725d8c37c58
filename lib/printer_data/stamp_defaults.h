// Stamp records and the built-in rows they are made from: the fallback stamp, the six
// built-in stamps and the default font of the header and footer line. A row names its
// texts and the numbers of its font by resource string ids, so a localised resource
// file changes them without a rebuild.
#pragma once

#include <cstddef>

#include "winapi/gdi_records.h"
#include "winapi/windows.h"

#pragma pack(push, 1)

// A stamp as stored in the registry: 308 bytes, little-endian. The numbers are those of
// the stamp settings that the property sheets copy into and out of a settings record.
struct StampInfo {
    WCHAR name[33];    // 0: at most 32 characters, NUL-terminated; the stamp's identity
    WCHAR text[65];    // 66: at most 64 characters, NUL-terminated
    DWORD color;       // 196: COLORREF of the text (setting 301)
    WORD colorIndex;   // 200: stock colour 1-7, 8 the free colour (setting 300)
    WORD reserved;     // 202: zero
    DWORD transparent; // 204: 1 for a transparent stamp (setting 1287)
    WORD frame;        // 208: 0 none, 1 rectangle, 2 circle (setting 302)
    WORD position;     // 210: placement code on the page (setting 303)
    DWORD tiled;       // 212: 1 to repeat the stamp over the physical sheet (setting 1288)
    LOGFONTW font;     // 216: font of the text
};

// A font made of resource strings (24 bytes).
struct StampFontRow {
    WORD heightId; // decimal text
    SHORT width;
    WORD escapementId;  // decimal text
    WORD orientationId; // decimal text
    SHORT weight;
    BYTE italic;
    BYTE underline;
    BYTE strikeOut;
    BYTE reserved;
    WORD charSetId; // decimal text
    BYTE outPrecision;
    BYTE clipPrecision;
    BYTE quality;
    BYTE pitchAndFamily;
    WORD faceNameId;
    WORD reserved2;
};

// A built-in stamp (48 bytes): resource string ids of the name and text, then the numbers
// of StampInfo from color to tiled, then the font.
struct StampRow {
    WORD nameId;       // 0
    WORD textId;       // 2
    DWORD color;       // 4
    WORD colorIndex;   // 8
    WORD reserved;     // 10: zero
    DWORD transparent; // 12
    WORD frame;        // 16
    WORD position;     // 18
    DWORD tiled;       // 20
    StampFontRow font; // 24
};

#pragma pack(pop)

static_assert(sizeof(StampInfo) == 308);
static_assert(offsetof(StampInfo, name) == 0);
static_assert(offsetof(StampInfo, text) == 66);
static_assert(offsetof(StampInfo, color) == 196);
static_assert(offsetof(StampInfo, colorIndex) == 200);
static_assert(offsetof(StampInfo, reserved) == 202);
static_assert(offsetof(StampInfo, transparent) == 204);
static_assert(offsetof(StampInfo, frame) == 208);
static_assert(offsetof(StampInfo, position) == 210);
static_assert(offsetof(StampInfo, tiled) == 212);
static_assert(offsetof(StampInfo, font) == 216);

static_assert(sizeof(StampFontRow) == 24);
static_assert(offsetof(StampFontRow, heightId) == 0);
static_assert(offsetof(StampFontRow, width) == 2);
static_assert(offsetof(StampFontRow, escapementId) == 4);
static_assert(offsetof(StampFontRow, orientationId) == 6);
static_assert(offsetof(StampFontRow, weight) == 8);
static_assert(offsetof(StampFontRow, italic) == 10);
static_assert(offsetof(StampFontRow, underline) == 11);
static_assert(offsetof(StampFontRow, strikeOut) == 12);
static_assert(offsetof(StampFontRow, reserved) == 13);
static_assert(offsetof(StampFontRow, charSetId) == 14);
static_assert(offsetof(StampFontRow, outPrecision) == 16);
static_assert(offsetof(StampFontRow, clipPrecision) == 17);
static_assert(offsetof(StampFontRow, quality) == 18);
static_assert(offsetof(StampFontRow, pitchAndFamily) == 19);
static_assert(offsetof(StampFontRow, faceNameId) == 20);
static_assert(offsetof(StampFontRow, reserved2) == 22);

static_assert(sizeof(StampRow) == 48);
static_assert(offsetof(StampRow, nameId) == 0);
static_assert(offsetof(StampRow, textId) == 2);
static_assert(offsetof(StampRow, color) == 4);
static_assert(offsetof(StampRow, colorIndex) == 8);
static_assert(offsetof(StampRow, reserved) == 10);
static_assert(offsetof(StampRow, transparent) == 12);
static_assert(offsetof(StampRow, frame) == 16);
static_assert(offsetof(StampRow, position) == 18);
static_assert(offsetof(StampRow, tiled) == 20);
static_assert(offsetof(StampRow, font) == 24);

#define STAMP_NAME_CHARS 32
#define STAMP_TEXT_CHARS 64
#define STAMP_BUILTIN_COUNT 6

// The record handed out when no stamp is named.
extern const StampRow DefaultStampValue;
// The six built-in stamps.
extern const StampRow QdStampValue[STAMP_BUILTIN_COUNT];
// The default font of the header and footer line.
extern const StampFontRow DefaultHeaderLogFont;

// Builds a stamp record from a row: the name and text from the resource file ("Undefined"
// when missing or empty), the numbers copied, the font by local_SetValueLogFontInfo.
// FALSE for NULL arguments.
BOOL SetValueStampInfo(StampInfo* record, const StampRow* row);
// Builds a font from a font row: height, escapement, orientation and character set are
// the decimal numbers of their resource strings (0 when missing), the face name the
// resource string of the face id ("Undefined" when missing). FALSE for NULL arguments.
BOOL local_SetValueLogFontInfo(LOGFONTW* font, const StampFontRow* row);
// The default header and footer font. FALSE for NULL.
BOOL SetDefaultHeaderLogFont(LOGFONTW* font);
