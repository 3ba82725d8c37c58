// The built-in stamp rows and the records and fonts built from them.
#include "printer_data/stamp_defaults.h"

#include <algorithm>
#include <cstring>

#include "qdlib/qdlib.h"
#include "common/resource_service.h"

namespace {

// A COLORREF keeps red in its low byte: 0xFF is red 255, 0x33 is green 51, and the zero above them
// is blue.
constexpr DWORD kStampColor = 0x000033FF; // RGB(255, 51, 0)
// A resource string id, not a character set value. l_font puts it in every row, so one string sets
// the character set of all built-in fonts.
constexpr WORD kCharSetId = 1790;
constexpr char16_t kUndefined[] = u"Undefined";

// The initialiser is positional and must follow the field order of StampFontRow. Height,
// escapement, orientation and face are string ids, while weight is the number itself.
constexpr StampFontRow l_font(WORD height, WORD escapement, WORD orientation, SHORT weight, WORD face) {
    return StampFontRow{height, 0,          escapement, orientation, weight, 0, 0,    0,
                        0,      kCharSetId, 0,          0,           2,      0, face, 0};
}

// The resource string of id cut to `chars` characters; an empty string when missing.
void l_loadString(WORD id, LPWSTR buffer, int chars) {
    // Emptied first, so that the early return below still leaves a terminated string. The buffer
    // must hold chars + 1 units.
    buffer[0] = 0;
    HINSTANCE module = resource_get_hInstance();
    if (module == nullptr || id == 0)
        return;
    const int copied = qdlib_LoadString(module, id, buffer, chars + 1);
    // The clamp keeps the terminator inside the buffer whatever count comes back: with chars 32, a
    // result of -1 writes index 0 and one of 40 writes index 32.
    buffer[std::clamp(copied, 0, chars)] = 0;
}

// The resource string of id, or "Undefined" when it is missing or empty.
void l_loadText(WORD id, LPWSTR buffer, int chars) {
    l_loadString(id, buffer, chars);
    if (buffer[0] == 0) {
        // The array size counts the NUL, so the subtraction leaves the 9 letters; a smaller limit
        // cuts the word instead of overrunning the buffer.
        const size_t n = std::min<size_t>(sizeof kUndefined / sizeof(WCHAR) - 1, size_t(chars));
        std::memcpy(buffer, kUndefined, n * sizeof(WCHAR));
        buffer[n] = 0;
    }
}

// The decimal number of a resource string of at most 11 characters; 0 when missing.
LONG l_loadNumber(WORD id) {
    WCHAR text[12];
    l_loadString(id, text, 11);
    return text[0] != 0 ? LONG(qdLib_atoi(text)) : 0;
}

} // namespace

const StampRow DefaultStampValue = {1791, 1792, kStampColor, 1, 0,
                                    1,    0,    514,         0, l_font(5149, 5158, 5159, 700, 1793)};

// Initialised by position in StampRow order; the 0 after the colour index is the reserved field.
// The first row thus reads transparent 1, frame 2 (circle), position 514, not tiled.
const StampRow QdStampValue[STAMP_BUILTIN_COUNT] = {
    {1794, 1795, kStampColor, 1, 0, 1, 2, 514, 0, l_font(5150, 5160, 5161, 0, 1796)},
    {1797, 1798, kStampColor, 1, 0, 0, 1, 769, 0, l_font(5151, 5162, 5163, 700, 1799)},
    {1800, 1801, kStampColor, 1, 0, 0, 1, 769, 0, l_font(5152, 5164, 5165, 700, 1802)},
    {1803, 1804, kStampColor, 1, 0, 0, 1, 769, 0, l_font(5153, 5166, 5167, 700, 1805)},
    {1806, 1807, kStampColor, 1, 0, 1, 0, 514, 0, l_font(5154, 5168, 5169, 0, 1808)},
    {1809, 1810, kStampColor, 1, 0, 1, 0, 514, 0, l_font(5155, 5170, 5171, 0, 1811)},
};

const StampFontRow DefaultHeaderLogFont = l_font(5156, 5172, 5173, 400, 1812);

// Missing strings do not make this fail: the numbers become 0, the face "Undefined", and the
// result is still TRUE.
BOOL local_SetValueLogFontInfo(LOGFONTW* font, const StampFontRow* row) {
    if (font == nullptr || row == nullptr)
        return FALSE;
    std::memset(font, 0, sizeof *font);
    font->lfHeight = l_loadNumber(row->heightId);
    font->lfWidth = row->width;
    font->lfEscapement = l_loadNumber(row->escapementId);
    font->lfOrientation = l_loadNumber(row->orientationId);
    font->lfWeight = row->weight;
    font->lfItalic = row->italic;
    font->lfUnderline = row->underline;
    font->lfStrikeOut = row->strikeOut;
    // The cast keeps the low 8 bits, so a string of "256" would give 0.
    font->lfCharSet = BYTE(l_loadNumber(row->charSetId));
    font->lfOutPrecision = row->outPrecision;
    font->lfClipPrecision = row->clipPrecision;
    font->lfQuality = row->quality;
    font->lfPitchAndFamily = row->pitchAndFamily;
    WCHAR face[LF_FACESIZE] = {}; // copied whole: no stack bytes after the NUL
    l_loadText(row->faceNameId, face, LF_FACESIZE - 1);
    std::memcpy(font->lfFaceName, face, sizeof face);
    return TRUE;
}

BOOL SetValueStampInfo(StampInfo* record, const StampRow* row) {
    if (record == nullptr || row == nullptr)
        return FALSE;
    // Also what leaves the record's reserved field zero, as the row's own is not copied.
    std::memset(record, 0, sizeof *record);
    // Copied whole into the stored record: zeroed, so that no stack bytes follow the NULs.
    WCHAR name[STAMP_NAME_CHARS + 1] = {}, text[STAMP_TEXT_CHARS + 1] = {};
    l_loadText(row->nameId, name, STAMP_NAME_CHARS);
    l_loadText(row->textId, text, STAMP_TEXT_CHARS);
    // Each copy takes the size of the local array, so these must stay as long as the record's
    // fields: 66 and 130 bytes.
    std::memcpy(record->name, name, sizeof name);
    std::memcpy(record->text, text, sizeof text);
    record->color = row->color;
    record->colorIndex = row->colorIndex;
    record->transparent = row->transparent;
    record->frame = row->frame;
    record->position = row->position;
    record->tiled = row->tiled;
    return local_SetValueLogFontInfo(&record->font, &row->font);
}

BOOL SetDefaultHeaderLogFont(LOGFONTW* font) {
    return local_SetValueLogFontInfo(font, &DefaultHeaderLogFont);
}
