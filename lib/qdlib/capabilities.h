// Capability bits of a device description and the feature-version test.
#pragma once

#include "winapi/windows.h"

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
