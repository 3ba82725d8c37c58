// User-defined paper ids, the paper defaults of the user's country and length units.
#pragma once

#include "winapi/windows.h"

// ---- User-defined papers ----------------------------------------------------------
// 20 slots: paper ids 262-266 are slots 0-4, 287-301 slots 5-19. A slot's width is
// setting 5889 + slot, its length 5909 + slot, its name 5929 + slot.
BOOL qdLib_IsUsrDefPaper(WORD paperId);
// TRUE for the width and length settings 5889-5928.
BOOL qdLib_IsUsrDefPapSizeDdmId(WORD settingId);
// Slot 0-19 of a user-defined paper id, 0xFFFF for any other id.
WORD qdLib_GetUsrDefPapIndex(WORD paperId);
// Paper id of a slot, 0xFFFF for a slot above 19.
WORD qdLib_GetUsrDefPapID(WORD slot);
// Default name of a slot: resource string 16 (else CDM_USERNAME) followed by slot + 1,
// cut to `capacity` characters with its NUL. 0 for a NULL buffer or capacity < 1.
BOOL qdLib_GetUsrDefPap_DefaultName(WORD slot, LPWSTR buffer, int capacity);

// Built-in stem of the default names when the resource file has no string 16.
#define CDM_USERNAME u"\u30e6\u30fc\u30b6\u30fc\u5b9a\u7fa9"

// ---- Locale defaults --------------------------------------------------------------
// 1 letter family, 2 A4 family; flag 0 answers 2.
WORD driver_get_letter_flag(DWORD flag);
#ifdef KAV_KERNEL
// The graphics library has no locale: the letter flag comes from the user-interface
// library by private escape and is kept here (1 or 2; other values are ignored).
void driver_put_letter_flag(WORD letterFlag);
#endif
// Paper-size group default 0-4 for the user's country, or -2 (0xFE as a byte) when
// the locale cannot be read. A non-zero flag turns 2 into 1 and 3 into 0.
signed char qdlib_GetPaperSizeGroupDefault(DWORD flag);
// 8K/16K default 0 or 1 for the user's country, or -2 when the locale cannot be read.
signed char qdlib_Get8K16KDefault();
// The language of the resource file (its string 5146 as a decimal number); 0 when the
// string is missing or langId is NULL, else 1.
BOOL qdLib_GetLANGID(LPWORD langId);

// Test only: forgets the locale answers that are otherwise kept for the life of the
// process (and, in the kernel variant, the stored letter flag), so that one test
// process can try several countries.
void qdlib_ResetLocaleCacheForTest();

// ---- Units ------------------------------------------------------------------------
// 0.1 mm -> 0.01 inch (and mm -> 0.1 inch), rounded half away from zero.
LONG qdlib_MMToInch(LONG value);
// 0.01 inch -> 0.1 mm, rounded half away from zero.
LONG qdlib_InchToMM(LONG value);
// whole = value / 100; fraction = (value mod 100) / 10 with oneDigit, else value mod 100.
// 0 for NULL outputs, else 1.
BOOL qdlib_SeparatePaperSize(BOOL oneDigit, LONG value, LONG* whole, LONG* fraction);
