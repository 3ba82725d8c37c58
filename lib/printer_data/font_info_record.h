// The font-information record and the callbacks that fill it from the system's font
// enumeration: the full names of the installed TrueType faces, each once. The graphics
// library cannot enumerate fonts; only the freeing of a substitution table is there in
// both variants.
#pragma once

#include "winapi/windows.h"

// One listed face name. The name is a block of its own (qdlib_memory.h).
struct UI_FONTNAME {
    UI_FONTNAME* pNext;
    LPWSTR pName;
    // The substitution dialog's choice for this face: 0 none, else the 1-based position
    // among the printer fonts.
    WORD wPrinterFont;
};

// The font-information record of the user-interface data. Lives in memory only, so
// its slots have natural sizes; every block it points to is a block of
// qdlib_memory.h and belongs to it.
struct UI_FONTINFO {
    HDC hdc;                  // device context the faces are enumerated on
    DWORD dwNameCount;        // names in the list
    UI_FONTNAME* pFirstName;  // list in the order first met
    LPBYTE pSubstTable;       // working TrueType substitution table, or NULL
    DWORD dwPrinterFontCount; // printer fonts named in pPrinterFontNames
    LPWSTR pPrinterFontNames; // name buffer (32 characters per printer font), or NULL
    BOOL bSuccess;            // 1 until the enumeration runs out of memory
    DWORD dwByteTotal;        // sum of (length + 1) x 2 over the names
};

// Frees a TrueType substitution table block; NULL is ignored.
void ttsb_FreeTrueTypeSubstTable(LPBYTE table);

#ifndef KAV_KERNEL

// EnumFontFamiliesW callbacks; lParam is the UI_FONTINFO. The family callback passes
// over families without TRUETYPE_FONTTYPE (1) and enumerates the faces of a TrueType
// family on the record's device context with uiEnumFontFaceProc, returning that
// enumeration's result.
int CALLBACK uiEnumFontFamilyProc(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD fontType,
                                  LPARAM lParam);
// Appends the full name of a TrueType face unless an equal name (exact comparison) is
// listed, and counts it; 1. Other faces and listed names: 1, nothing changed. Out of
// memory: the record's success flag becomes 0 and the result is 0, which stops the
// enumeration.
int CALLBACK uiEnumFontFaceProc(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD fontType,
                                LPARAM lParam);
// Frees every name node of the record and its name; the list becomes empty (the counts
// are left as they are).
void uiFreeFontNames(UI_FONTINFO* info);
// Frees the record that *fontInfo points to (the slot of the user-interface data):
// every name node and its name, the substitution table, the name buffer and the
// record; the slot becomes NULL. NULL slots and records are ignored.
void uiFreeFontInfo(UI_FONTINFO** fontInfo);

#endif
