// The hidden-mark library: its exports as the hidden-mark stubs forward to them, and the
// records handed to it. The library is found through the registry value below, which
// holds its full path; the models it supports are listed under the key's "PRINTERS".
// docs/hidden-marks.md describes our library.
#pragma once

#include <cstddef>
#include <cstdint>

// The exports are declared for the library's own build only: the driver's stubs have
// the same names and reach the library through the function types at the end.
#ifdef KAV_HIDDEN_MARK_LIBRARY
#define QDKWZ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define KWZ_PRODUCT_KEY u"SOFTWARE\\Solvi Dalmor\\Ostrivane Basic"
#define KWZ_VALUE_INSTALL_PATH u"DRVIFInstallPath"
#define KWZ_PRINTERS_SUBKEY u"PRINTERS"
#define KWZ_INSTALL_PATH_BYTES 256u

// One entry of the driver attribute list (12 bytes, little-endian).
#define KWZATTR_SIZE 12u
#define KWZATTR_OFF_SIZE 0u  // u32 12, set before the library fills the list
#define KWZATTR_OFF_VALUE 4u // u32 the setting's value
#define KWZATTR_OFF_ID 8u    // u16 the library's attribute id
#define KWZATTR_OFF_OWN 10u  // two bytes of the library's own

// The job information record (800 bytes; texts single-byte, zero-terminated).
#define KWZJOB_SIZE 800u
#define KWZJOB_OFF_SIZE 0u
#define KWZJOB_OFF_TIME 4u      // seconds since 1970-01-01 00:00 UTC
#define KWZJOB_OFF_TEXT1044 8u  // [16]
#define KWZJOB_OFF_TEXT1076 24u // [256] the user name
#define KWZJOB_OFF_TEXT0 280u   // [260] the computer name
#define KWZJOB_OFF_TEXT522 540u // [260] the document name
#define KWZJOB_TEXT1044_BYTES 16u
#define KWZJOB_TEXT1076_BYTES 256u
#define KWZJOB_TEXT0_BYTES 260u
#define KWZJOB_TEXT522_BYTES 260u

typedef void* KWZLIBHANDLE;

#ifdef KAV_HIDDEN_MARK_LIBRARY
QDKWZ_EXPORT KWZLIBHANDLE QDKWZ_CreateHandle(const char* printer, const char* model, const char* language,
                                             unsigned short languageId);
QDKWZ_EXPORT int QDKWZ_ReleaseHandle(KWZLIBHANDLE handle);
// 1 OK, 2 Cancel, -1 failure; *use non-zero when the user turned hidden marks on.
QDKWZ_EXPORT int QDKWZ_DisplayUI(KWZLIBHANDLE handle, void* owner, void* buffer, int size, int* use);
QDKWZ_EXPORT int QDKWZ_GetSizeOfSettings(KWZLIBHANDLE handle);
QDKWZ_EXPORT int QDKWZ_SetKWZSettings(KWZLIBHANDLE handle, const void* settings, int size,
                                      const void* extended, int extendedSize);
// 1 no conflict, 0 conflict, -1 failure.
QDKWZ_EXPORT int QDKWZ_CheckConflict(KWZLIBHANDLE handle, const void* attributes, const void* settings,
                                     int size, void* owner);
QDKWZ_EXPORT int QDKWZ_GetNumOfIDs(KWZLIBHANDLE handle);
QDKWZ_EXPORT int QDKWZ_GetIDList(KWZLIBHANDLE handle, void* entries);
QDKWZ_EXPORT int QDKWZ_SetDriverSettings(KWZLIBHANDLE handle, const void* entries);
QDKWZ_EXPORT int QDKWZ_GetNumOfOutputs(KWZLIBHANDLE handle);
QDKWZ_EXPORT int QDKWZ_SetJobInfo(KWZLIBHANDLE handle, const void* jobInfo);
// Writes the marked copy of source to target; non-zero on success.
QDKWZ_EXPORT int QDKWZ_AddOV(KWZLIBHANDLE handle, const char* source, const char* target, const char* jobId,
                             int serial);
#endif

typedef KWZLIBHANDLE (*PFN_QDKWZ_CreateHandle)(const char*, const char*, const char*, unsigned short);
typedef int (*PFN_QDKWZ_Handle)(KWZLIBHANDLE);
typedef int (*PFN_QDKWZ_DisplayUI)(KWZLIBHANDLE, void*, void*, int, int*);
typedef int (*PFN_QDKWZ_SetKWZSettings)(KWZLIBHANDLE, const void*, int, const void*, int);
typedef int (*PFN_QDKWZ_CheckConflict)(KWZLIBHANDLE, const void*, const void*, int, void*);
typedef int (*PFN_QDKWZ_Entries)(KWZLIBHANDLE, void*);
typedef int (*PFN_QDKWZ_ConstEntries)(KWZLIBHANDLE, const void*);
typedef int (*PFN_QDKWZ_AddOV)(KWZLIBHANDLE, const char*, const char*, const char*, int);
