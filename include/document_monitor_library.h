// The document-monitor API library: its exports as the monitor client binds them, and
// the job records handed to it. The library is found through the registry key below
// (its default value names the monitor program, "WvnApi" the library's file name).
//
// Records (little-endian, texts single-byte in the ANSI code page, zero-terminated
// inside their field, unused bytes zero):
//   current layout: job record (600 bytes) followed in memory by its destination records
//   (812 bytes each), given to "WvnSetWvnDataEx";
//   older layout: header (532 bytes) followed by destination entries (660 bytes each),
//   given to "WvnSetWvnData".
// The address fields (job +596, older header +528) are written 0 and never read: the
// destination records always follow their header directly.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef KAV_DOCUMENT_MONITOR_LIBRARY
#define WVN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define WVN_EXPORT extern "C"
#endif

#define PANDOR_KEY u"SOFTWARE\\Dalmor\\Harbend\\Client\\Pandor"
#define PANDOR_VALUE_API u"WvnApi"
#define PANDOR_PROGRAM_BYTES 260u // the default value: the monitor program's path
#define PANDOR_API_NAME_BYTES 128u

// Id texts the API writes ("WvnCreateClientId", "WvnCreateJobId") go into buffers of
// this size; a text must end within it.
#define WVN_ID_BYTES 64u

// Current layout: job record.
#define WVNJOB_SIZE 600u
#define WVNJOB_OFF_SIZE 0u
#define WVNJOB_OFF_COUNT 4u     // number of destination records
#define WVNJOB_OFF_KIND 8u      // 3
#define WVNJOB_OFF_STYLE 12u    // 11
#define WVNJOB_OFF_PORT 16u     // [260]
#define WVNJOB_OFF_PRINTER 276u // [256]
#define WVNJOB_OFF_USER 532u    // [64]
#define WVNJOB_OFF_FIRST 596u   // address slot, written 0
#define WVNJOB_PORT_BYTES 260u
#define WVNJOB_PRINTER_BYTES 256u
#define WVNJOB_USER_BYTES 64u

// Current layout: destination record.
#define WVNDEST_SIZE 812u
#define WVNDEST_OFF_SIZE 0u
#define WVNDEST_OFF_KIND 4u
#define WVNDEST_OFF_TIME 8u        // seconds since 1970-01-01 00:00 UTC
#define WVNDEST_OFF_PORT 12u       // [260]
#define WVNDEST_OFF_JOBID 272u     // [64]
#define WVNDEST_OFF_DOCUMENT 336u  // [260]
#define WVNDEST_OFF_RECIPIENT 596u // [32]
#define WVNDEST_OFF_NUMBER 628u    // [32]
#define WVNDEST_OFF_STAPLE 660u
#define WVNDEST_OFF_DELAY 664u // seconds from now
#define WVNDEST_OFF_ZERO 668u  // [64]
#define WVNDEST_OFF_NAME 732u  // [80]
#define WVNDEST_PORT_BYTES 260u
#define WVNDEST_JOBID_BYTES 64u
#define WVNDEST_DOCUMENT_BYTES 260u
#define WVNDEST_FAX_BYTES 32u
#define WVNDEST_NAME_BYTES 80u

// Job kinds of a destination.
#define WVNKIND_PRINT 0u
#define WVNKIND_FAX 1u
#define WVNKIND_SECURE 3u
#define WVNKIND_SAMPLE 4u
#define WVNKIND_DELAYED 5u
#define WVNKIND_FAX_DELAYED 6u
#define WVNKIND_FORM 8u
#define WVNKIND_MAILBOX 9u

// Older layout.
#define WVNOLD_HEADER_SIZE 532u
#define WVNOLD_OFF_COUNT 0u
#define WVNOLD_OFF_KIND 4u
#define WVNOLD_OFF_STYLE 8u
#define WVNOLD_OFF_PORT 12u     // [260]
#define WVNOLD_OFF_PRINTER 272u // [256]
#define WVNOLD_OFF_FIRST 528u   // address slot, written 0
#define WVNOLD_DEST_SIZE 660u
#define WVNOLD_DEST_OFF_SIZE 0u
#define WVNOLD_DEST_OFF_KIND 4u
#define WVNOLD_DEST_OFF_TIME 8u
#define WVNOLD_DEST_OFF_PORT 12u       // [260]
#define WVNOLD_DEST_OFF_JOBID 272u     // [64]
#define WVNOLD_DEST_OFF_DOCUMENT 336u  // [260]
#define WVNOLD_DEST_OFF_RECIPIENT 596u // [32]
#define WVNOLD_DEST_OFF_NUMBER 628u    // [32]

// The most destinations one registration may describe.
#define WVN_MAX_DESTINATIONS 1000u

// Error code of the loader: a needed export is missing.
#define WVN_ERROR_MISSING_EXPORT (-996)

typedef void* WVNHANDLE;
typedef int WVN_ERROR_CODE;

// The exports: the fourteen the client needs, then the three it uses when present.
WVN_EXPORT int WvnSetGroupStyle(WVNHANDLE monitor, unsigned style);
WVN_EXPORT int WvnCreateJobId(WVNHANDLE monitor, char* jobId);
WVN_EXPORT int WvnSetJobId(WVNHANDLE monitor, const char* jobId);
WVN_EXPORT int WvnUnInitializePandor(WVNHANDLE monitor);
WVN_EXPORT WVNHANDLE WvnInitializePandor(int argument);
WVN_EXPORT int WvnSetDestinationCount(WVNHANDLE monitor, unsigned count);
WVN_EXPORT int WvnSetPortName(WVNHANDLE monitor, const char* port);
WVN_EXPORT int WvnSetFriendlyName(WVNHANDLE monitor, const char* name);
WVN_EXPORT int WvnSetParamStyle(WVNHANDLE monitor, unsigned style);
WVN_EXPORT int WvnCreateClientId(WVNHANDLE monitor, char* clientId);
WVN_EXPORT int WvnExecPandor(WVNHANDLE monitor);
WVN_EXPORT int WvnExecPandorPreferences(WVNHANDLE monitor);
WVN_EXPORT int WvnSetJobDestinations(WVNHANDLE monitor, const void* destinations, unsigned count);
WVN_EXPORT int WvnSetWvnData(WVNHANDLE monitor, const void* data);
WVN_EXPORT int WvnExecPandorWithStatus(WVNHANDLE monitor, WVN_ERROR_CODE* status);
WVN_EXPORT int WvnExecPandorPreferencesWithStatus(WVNHANDLE monitor, WVN_ERROR_CODE* status);
WVN_EXPORT int WvnSetWvnDataEx(WVNHANDLE monitor, const void* data);

typedef int (*PFN_WvnSetUnsigned)(WVNHANDLE, unsigned);
typedef int (*PFN_WvnIdOut)(WVNHANDLE, char*);
typedef int (*PFN_WvnText)(WVNHANDLE, const char*);
typedef int (*PFN_WvnHandle)(WVNHANDLE);
typedef WVNHANDLE (*PFN_WvnInitializePandor)(int);
typedef int (*PFN_WvnSetJobDestinations)(WVNHANDLE, const void*, unsigned);
typedef int (*PFN_WvnData)(WVNHANDLE, const void*);
typedef int (*PFN_WvnWithStatus)(WVNHANDLE, WVN_ERROR_CODE*);
