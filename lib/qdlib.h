// The utility library shared by every part of the settings library and by all three
// driver libraries: capability bits, user-defined paper ids, locale-based paper
// defaults, the positional formatter for message templates, unit and string
// conversion, the spooler's forms database, the system-version code and the mapping
// between external setting numbers and setting ids.
//
// Every block a function here returns is zero-initialised memory of qdlib_memory.h
// (global memory, engine memory in the kernel variant) that the caller frees.
#pragma once

#include <cstdarg>

#include "winapi/windows.h"

// ---- Device description capabilities ---------------------------------------------

// Capability words of a device description: word 0 = printer-information item 26,
// word 1 = item 39. A code 0xFFFF0000 + n names bit n (0-31 in word 0, 32-63 in
// word 1); any other code is a mask tested against word 0.
BOOL qdLib_CheckCapability(const DWORD* capabilities, DWORD code);
// TRUE when version >= required.
BOOL qdLib_IsSupportFuncWithVersion(DWORD version, DWORD required);

struct DFileContext;
// The kind of device of a description (the model file's context): item 23's low byte
// 0 (printer) gives 1, 1 (fax) gives 2, anything else (or no readable item) 0.
WORD qdLib_WhatDevice(DFileContext* ddd, LPVOID ignored);
// The two capability words of a description: word 0 = item 26; word 1 = element 0 of
// item 39 when the file's format is 0x1600 or later and the item has it, else 0.
// 0 for NULL arguments or an unreadable item 26, else 1.
BOOL qdLib_GetDDDCapabilities(DFileContext* ddd, DWORD* capabilities);
// qdLib_CheckCapability on the words of a description; 0 when they cannot be read.
BOOL qdLib_CheckCapability_Indirect(DFileContext* ddd, DWORD code);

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

// ---- Positional formatting --------------------------------------------------------

// Wide-character formatting with positional escapes: %1s-%9s and %1d-%9d name an
// argument, %s and %d take the next one, upper-case S and D take an argument and show
// nothing, %% gives a percent sign. String arguments are LPCWSTR, number arguments int.
// A piece that does not fit `capacity` (characters with the NUL; 0: no limit) is left
// out whole. Returns the length of the output.
int OrderedSprintf(LPWSTR output, UINT capacity, LPCWSTR format, ...);
int OrderedVSprintf(LPWSTR output, UINT capacity, LPCWSTR format, va_list args);

// ---- Units ------------------------------------------------------------------------

// 0.1 mm -> 0.01 inch (and mm -> 0.1 inch), rounded half away from zero.
LONG qdlib_MMToInch(LONG value);
// 0.01 inch -> 0.1 mm, rounded half away from zero.
LONG qdlib_InchToMM(LONG value);
// whole = value / 100; fraction = (value mod 100) / 10 with oneDigit, else value mod 100.
// 0 for NULL outputs, else 1.
BOOL qdlib_SeparatePaperSize(BOOL oneDigit, LONG value, LONG* whole, LONG* fraction);

// ---- Strings and memory -----------------------------------------------------------

// New multibyte copy of a wide string in the code page (0 or unknown: the ANSI code
// page); *length gets its byte count without the NUL. On failure *out is NULL.
BOOL qdlib_WideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length, UINT codePage);
// New wide copy of a multibyte string; *length gets its character count with the NUL.
BOOL qdlib_MultiByteToWideChar(LPCSTR multiByte, LPWSTR* out, LPDWORD length, UINT codePage);
// Number of characters of a multibyte string (a double-byte pair counts once). With
// capacity >= 1 the string is also converted into out, cut after the last whole
// character that fits with the NUL; the result is then the number of characters
// converted.
int CopyStr2WideChar(UINT codePage, LPWSTR out, LPCSTR multiByte, int capacity);
// Multibyte length of a wide string in the code page; size 0 answers that length plus 1.
// With a buffer the text is converted into it, cut after the last whole character
// that fits with the NUL (never inside a double-byte character), and the result is
// the length written. A negative size, or a NULL buffer with a positive size: 0.
int copyWideCharStr2MultiByteStr(UINT codePage, LPCWSTR wide, LPSTR out, int size);
// New copies in the other encoding; NULL without memory or for a NULL string.
LPSTR allocAndCopyWC2MB(UINT codePage, LPCWSTR wide);
// *characters (optional) gets the number of characters without the NUL.
LPWSTR allocAndCopyMB2WC(UINT codePage, LPCSTR multiByte, int* characters);
// The code page when the system knows it and it is not 0, else the ANSI code page.
UINT GetValidCodePage(UINT codePage);

// Decimal value of a wide string (leading blanks and a sign allowed; 0 for NULL).
int qdLib_atoi(LPCWSTR text);
// Size of the block of qdlib_memory.h behind the pointer, 0 when there is none.
SIZE_T qdLib_GetGlobalSize(LPCVOID block);
// The login user name; for "System"/"SYSTEM" or a failure the Winlogon default user
// name; "UnknownUser" when that cannot be read. Always terminated within size.
void qdLib_GetUserName(LPWSTR buffer, DWORD size);
// TRUE when the file exists and was last written at least `seconds` seconds ago.
BOOL qdlib_isFilePassage(LPCWSTR path, DWORD seconds);

// ---- Forms database ---------------------------------------------------------------

// Result codes of the forms functions.
#define QDLIB_FORM_OK 1
#define QDLIB_FORM_NOT_FOUND 2
#define QDLIB_FORM_SPOOLER_ERROR 3
#define QDLIB_FORM_NO_MEMORY 10

// All forms of the spooler (level 1) in one new block; 1 ok, 3 spooler error,
// 10 no memory or NULL arguments. *forms is NULL on failure.
WORD MyEnumForms(HANDLE hPrinter, FORM_INFO_1W** forms, LPDWORD size, LPDWORD count);
// New copy of the name of the form at 1-based position formId; 1 ok, 2 id 0 or past
// the end, 3 no forms or spooler error, 10 NULL arguments or no memory. *name is NULL
// on any failure.
WORD GetDatabaseFormNameByID(HANDLE hPrinter, DWORD formId, LPWSTR* name);
// The same name, or NULL.
LPWSTR GetFormNameByID(HANDLE hPrinter, DWORD formId);

// ---- External setting numbers -----------------------------------------------------

// The stable number of favorites files and the hidden-mark attribute list -> setting
// id. Numbers of records of version 0x5002 go through their own list first. 1 found,
// 0 not found.
BOOL qdLib_ConvertDmaIDtoFuncID(WORD externalId, LPWORD settingId, WORD sourceVersion);
// Setting id -> external number; 1 found, 0 not found.
BOOL qdLib_ConvertFuncIDtoDmaID(WORD settingId, LPWORD externalId);

// ---- System version ---------------------------------------------------------------

// System codes.
#define QDLIB_OS_9X_OLD 0x100
#define QDLIB_OS_9X_40 0x101
#define QDLIB_OS_9X_LATER 0x102
#define QDLIB_OS_NT_OLD 0x200
#define QDLIB_OS_NT_4 0x201
#define QDLIB_OS_NT_5 0x202

// 1 with the system code, -1 for NULL or when the version cannot be had.
int osVer_GetOS(LPWORD osCode);
// 0 when the system has no image colour management (*out = 0), 1 with *out = 0x200
// otherwise, -1 for NULL or when osVer_GetOS fails.
int osVer_IsAvaliableICM(LPWORD out);
