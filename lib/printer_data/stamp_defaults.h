// Stamp records and the built-in rows they are made from: the fallback stamp, the six
// built-in stamps and the default font of the header and footer line. A row names its
// texts and the numbers of its font by resource string ids, so a localised resource
// file changes them without a rebuild.
#pragma once

#include "winapi/gdi_records.h"
#include "winapi/windows.h"

#pragma pack(push, 1)

// A stamp as stored in the registry: 308 bytes, little-endian.
struct StampInfo {
    WCHAR name[33];   // 0: at most 32 characters
    WCHAR text[65];   // 66: at most 64 characters
    DWORD color;      // 196: COLORREF
    WORD value200;    // 200
    WORD reserved202; // 202: zero
    DWORD value204;   // 204
    WORD value208;    // 208
    WORD value210;    // 210
    DWORD value212;   // 212
    LOGFONTW font;    // 216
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

// A built-in stamp (48 bytes).
struct StampRow {
    WORD nameId;
    WORD textId;
    DWORD color;
    WORD value200;
    WORD reserved;
    DWORD value204;
    WORD value208;
    WORD value210;
    DWORD value212;
    StampFontRow font;
};

#pragma pack(pop)

static_assert(sizeof(StampInfo) == 308);
static_assert(sizeof(StampFontRow) == 24);
static_assert(sizeof(StampRow) == 48);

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
