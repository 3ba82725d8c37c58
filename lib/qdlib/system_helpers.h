// Small system helpers: decimal text, block sizes, the user name, file age and the
// system-version code.
#pragma once

#include "winapi/windows.h"

// Decimal value of a wide string (leading blanks and a sign allowed; 0 for NULL).
int qdLib_atoi(LPCWSTR text);
// Size of the block of qdlib_memory.h behind the pointer, 0 when there is none.
SIZE_T qdLib_GetGlobalSize(LPCVOID block);
// The login user name; for "System"/"SYSTEM" or a failure the Winlogon default user
// name; "UnknownUser" when that cannot be read. Always terminated within size.
void qdLib_GetUserName(LPWSTR buffer, DWORD size);
// The user name a job-control head names its job by: the login user name unless it is
// "SYSTEM" (or cannot be read), else the Winlogon default user name, else empty.
// Always terminated within size.
void qdLib_GetJobUserName(LPWSTR buffer, DWORD size);
// TRUE when the file exists and was last written at least `seconds` seconds ago.
BOOL qdlib_isFilePassage(LPCWSTR path, DWORD seconds);
// TRUE when text begins with the first prefixChars characters of prefix, ASCII letters
// compared without case.
BOOL qdlib_HasPrefixNoCase(LPCWSTR text, LPCWSTR prefix, size_t prefixChars);
// TRUE for a name that GetTempFileNameW makes for that prefix: the prefix, 1 to 4
// hexadecimal digits and ".TMP", without case.
BOOL qdlib_IsTempFileName(LPCWSTR name, LPCWSTR prefix);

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
