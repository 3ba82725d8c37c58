// The typed-value helpers that all settings code uses: a value of one of the setting
// value types (DDMValueType) through a pointer to its data.
#pragma once

#include "winapi/windows.h"

// The value at pointer (of the type) as 16-bit, int or 32-bit; 0 for NULL or types 6,
// 7, 9.
WORD cdmDmConvertWORD(WORD type, LPCVOID value);
int cdmDmConvertINT(WORD type, LPCVOID value);
DWORD cdmDmConvertDWORD(WORD type, LPCVOID value);
// Stores the value at pointer into the 4-byte slot (cleared first) in the type's size;
// for type 6 the slot receives the pointer itself (so a slot for strings is a DDMSLOT).
BOOL cdmSetData(WORD type, LPVOID slot, LPCVOID value);
// Formats the value as decimal text (strings copied) into text (capacity characters
// with the NUL; at least 12 for numbers); text, or NULL for NULL or another type.
LPWSTR cdmDmConvertStr(WORD type, LPCVOID value, LPWSTR text, DWORD capacity = 256);
// 0 equal, 1 first greater, -1 first smaller; 2 for NULL, a NULL string or types 7, 9.
int cdmCompare(WORD type, LPCVOID first, LPCVOID second);
