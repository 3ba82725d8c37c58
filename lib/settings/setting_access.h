// Setting value access: every read and write of a setting by its id.
//
// dma_GetValue and dma_SetValue turn an id into its place through the field table
// (setting_fields.h) and apply the access rules of its type. They are the two exports of
// the settings-access library kavroddm, which the user-mode libraries load at run time;
// the graphics library links them in. Around them sit the per-library wrappers
// (ddm_GetValue/ddm_SetValue), convenience readers and writers that pass values by value,
// and the availability layer CoreDDM_GetValue.
//
// The value slot. Numbers travel in it zero-extended, in the data size of their type
// (1, 4, 5, 10: 4 bytes; 2, 3: 2; 8: 1). A string (type 6) or a LOGFONTW (type 9) travels
// as a pointer held in the slot, so a slot that may hold one is pointer-sized (DDMSLOT).
// dma_GetValue gives, for those two types, the field's byte offset within its area,
// which ddm_GetValue turns into a pointer into the record itself (callers never free it).
//
// Records: the settings record (5364 bytes for area 0 and area 1 ids; 1548 bytes suffice
// for area 0 ids, and the caller must not ask a 1548-byte record for a non-device id) and
// the printer data record (4480 bytes); either may be NULL when no id of its area is used.
#pragma once

#include "winapi/windows.h"
#include "printer_data.h"
#include "settings_record.h"

// Results of value access.
#define DDM_OK 0
#define DDM_ERR_NORANGE 1 // the id lies in no range of aId_FuncTbl
#define DDM_ERR_TYPE 2    // the caller's type is neither the stored nor the shown type
#define DDM_ERR_TOOLONG 4 // a string or structure is longer than its field or the caller's size
#define DDM_ERR_SIZE 8    // the caller's size differs from the data size of the caller's type
#define DDM_ERR_OTHER 16  // anything else (no entry, NULL record or pointer, library missing...)

// A value slot that can hold every value, a pointer included.
typedef ULONG_PTR DDMSLOT;

// The size argument of cdm_SetValue and cdmSetParamSize that asks for the type's size.
#define DDM_SIZE_OF_TYPE 0xFFFFFFFFu
// CoreDDM_GetValueEx when the read fails.
#define DDM_VALUE_FAILED 0xFFFFFFFFu
// CoreDDM_GetValue results.
#define COREDDM_OK 0
#define COREDDM_FAILED 3

#if defined(KAV_DDM_LIBRARY)
// Built into the settings-access library: these two are its exports.
#define DDM_ACCESS_EXPORT __attribute__((visibility("default")))
#else
#define DDM_ACCESS_EXPORT
#endif

extern "C" {
// Reads a setting. value receives the value in the data size of *type; *size is that
// size, a string's byte length with its NUL (counted within its field) or 92 for a
// LOGFONTW; *area (optional) the id's area.
DDM_ACCESS_EXPORT WORD dma_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type,
                                    LPDWORD size, LPVOID value, LPWORD area);
// Writes a setting from the slot at value (for types 6 and 9 the slot holds a pointer to
// the string or structure).
DDM_ACCESS_EXPORT WORD dma_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD type,
                                    DWORD size, LPVOID value);
}

typedef WORD (*PFN_dma_GetValue)(WORD, TVKDEVMODE*, PrinterData*, LPWORD, LPDWORD, LPVOID, LPWORD);
typedef WORD (*PFN_dma_SetValue)(WORD, TVKDEVMODE*, PrinterData*, WORD, DWORD, LPVOID);

#if !defined(KAV_DDM_LIBRARY)

#ifndef KAV_KERNEL
// The user-mode binding to kavroddm, counted over the library's attach and detach. The
// first call loads the library named by string 32766 of the calling module from the
// driver directory; FALSE when it cannot be loaded (also on later calls while it is not
// loaded). The two exports are bound on the first read and the first write.
BOOL ddm_AccessInit(HINSTANCE hModule);
// The last call frees the library and forgets the bound exports.
void ddm_AccessEnd();
// Test only: forgets the binding state, so that each test starts as a fresh process.
void ddm_ResetAccessForTest();
#endif

// Reads a setting; for types 6 and 9 the slot (a DDMSLOT) receives a pointer into the record.
WORD ddm_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type, LPDWORD size,
                  LPVOID value);
// Writes a setting.
WORD ddm_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD type, DWORD size,
                  LPVOID value);

// A number setting (any type of ddm_NumberSize) as 32 bits; FALSE when it cannot be
// read or is no number.
BOOL ddm_GetNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD* value);
// Writes a number setting in its own type: the type ddm_GetValue reads for it, in that
// type's size (the low bytes of value). FALSE when it cannot be read, is no number or the
// write fails.
BOOL ddm_SetNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value);

// 1 when the write succeeded, else 0; size DDM_SIZE_OF_TYPE takes cdmSetParamSize's answer.
BOOL cdm_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD size, WORD type,
                  LPVOID value);
// The data size of the type (1, 4, 5, 10: 4; 2, 3: 2; 8: 1; 9: 92); for type 6 the given
// size, or with DDM_SIZE_OF_TYPE the byte length with its NUL of the string the slot
// points to (0 for a NULL pointer). 0 for other types.
DWORD cdmSetParamSize(LPVOID value, WORD type, DWORD size);

// The value of a setting of the expected type (1-6, 8), or 0 when it cannot be read, its
// size is not that of the expected type, or the expected type is another one. For a
// string the result is a pointer into the record.
DDMSLOT ctl_GetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type);
// Writes a value of type 1-6 or 8 given by value (a string as its pointer); the write's
// error is ignored. 0, or -1 for a NULL settings record.
int ctl_SetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type, DDMSLOT value);

// Reads a setting as ddm_GetValue does, but a setting that the current colour and ICM
// choices make meaningless reads as zero (a NULL pointer for a string). 0 read, 3 failure.
WORD CoreDDM_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type, LPDWORD size,
                      LPVOID value);
// The value of CoreDDM_GetValue, or DDM_VALUE_FAILED when it fails.
DDMSLOT CoreDDM_GetValueEx(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, DWORD unused);

#ifdef KAV_KERNEL
// The graphics library's writer of a value of type 1-6 or 8 given by value; the write's error.
WORD CoreDDM_SetValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type, DDMSLOT value);

// Readers on the physical device's own settings record and printer data: the 32-bit
// slot, its low 16 bits, or the string pointer; 0 when the read fails.
struct DEVDATA;
DWORD DDMS_GetBool(DEVDATA* pdev, WORD id);
DWORD DDMS_GetUlong(DEVDATA* pdev, WORD id);
WORD DDMS_GetShort(DEVDATA* pdev, WORD id);
WORD DDMS_GetWord(DEVDATA* pdev, WORD id);
LPWSTR DDMS_GetPStr(DEVDATA* pdev, WORD id);
// Writes a signed 16-bit value (type 2, size 2); the write's error.
WORD DDMS_SetShort(DEVDATA* pdev, WORD id, SHORT value);
#endif

#endif // !KAV_DDM_LIBRARY
