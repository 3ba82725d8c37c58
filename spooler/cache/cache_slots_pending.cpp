// The cache's page handling and glyph compression as far as this library carries them
// yet: no slots to empty, and glyphs stay as they came.
#include "byte_order.h"
#include "cache/attribute_cache.h"

void cgs_init_atPage(INIDRIVER*) {}

void cgs_dispose_atPage(INIDRIVER*) {}

BOOL bIsBmpFont(LPCBYTE definition, DWORD size) {
    uint32_t first = 0;
    return definition != nullptr && kav_get_be({definition, size}, 0, 4, &first) && (first & (1u << 22)) != 0;
}

WORD wCmpBmpFont(INIDRIVER*, LPBYTE, DWORD, LPBYTE) {
    return 0;
}
