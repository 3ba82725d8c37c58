// Controls of the emulated machine that are ours, not the platform's: which machine
// root the process works on, its settings, and test hooks.
#pragma once

#include "winapi/base.h"

// The driver directory of an installed machine, with its trailing backslash.
#define KAVPLAT_DRIVER_DIRECTORY u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"

// Makes the directory layout and registry of a new machine below hostDir (existing
// parts are kept). 1 on success, 0 on failure.
KAVPLAT_API BOOL KavPlat_CreateMachineRoot(const char* hostDir);
// Switches the process to the machine below hostDir; every later call works on it.
// Without a call, the root is $KAVROD_ROOT, else ./kavrod-root.
KAVPLAT_API BOOL KavPlat_SetMachineRoot(const char* hostDir);
// The current machine root as a host path (no trailing slash).
KAVPLAT_API const char* KavPlat_GetMachineRoot(void);

// What a host directory is as a machine root, for messages in words (the Windows calls
// answer ERROR_CANTOPEN, ERROR_REGISTRY_CORRUPT and the like):
#define KAVPLAT_ROOT_USABLE 0       // a machine root the process can read and write
#define KAVPLAT_ROOT_READ_ONLY 1    // a machine root it can read, not write
#define KAVPLAT_ROOT_NO_DIRECTORY 2 // no such directory
#define KAVPLAT_ROOT_NO_REGISTRY 3  // a directory without registry.db: no machine root
#define KAVPLAT_ROOT_UNREADABLE 4   // its registry.db is damaged, empty, or no registry of ours
// States of a registry.db that may well be sound but cannot be read now:
#define KAVPLAT_ROOT_DISK_FULL 5 // its disk (or the user's quota) is full
#define KAVPLAT_ROOT_NO_ACCESS 6 // the process's user may not read it or the files beside it
#define KAVPLAT_ROOT_IO_ERROR 7  // the host failed to read or write it (I/O error, no memory)
#define KAVPLAT_ROOT_BUSY 8      // another process holds it locked
// One of those for hostDir, with the reason in reason (UTF-8, NUL-terminated, cut to
// capacity; empty for a usable root): what the host or SQLite says, or what is
// wrong with the file. Nothing is created or changed. reason may be NULL.
KAVPLAT_API DWORD KavPlat_CheckMachineRoot(const char* hostDir, char* reason, DWORD capacity);

// Why AddPrinterW refuses a printer name, for messages in words (it answers
// ERROR_INVALID_PRINTER_NAME); 0 when it takes the name.
#define KAVPLAT_PRINTER_NAME_EMPTY 1
#define KAVPLAT_PRINTER_NAME_TOO_LONG 2  // more than KAVPLAT_MAX_PRINTER_NAME characters
#define KAVPLAT_PRINTER_NAME_COMMA 3     // ',' ends a printer name where a suffix follows
#define KAVPLAT_PRINTER_NAME_BACKSLASH 4 // '\' parts a server name from a printer name
#define KAVPLAT_MAX_PRINTER_NAME 220
KAVPLAT_API DWORD KavPlat_PrinterNameFault(LPCWSTR name);

// What the spooler keeps of a print job, for tests and the command line: the host paths
// of its spool file and of the file that received its bytes (the port's file or the
// document's output file; "" while none did). Any handle of the job's printer may ask.
// FALSE with ERROR_INVALID_PARAMETER for a job the printer does not have.
#define KAVPLAT_HOST_PATH_MAX 4096
struct KAVPLAT_JOB {
    DWORD JobId;
    DWORD Status;    // JOB_STATUS_* as EnumJobsW tells it
    ULONGLONG Bytes; // written to the job so far
    DWORD Pages;     // StartPagePrinter calls
    // The job whose despool made this one (its printer's bytes); 0 for a job submitted
    // on its own.
    DWORD ParentJobId;
    // The RAW job of this job's despool, which holds the printer's bytes; 0 for none.
    DWORD OutputJobId;
    // TRUE when the job read as spooling but its process is gone: Status then is
    // JOB_STATUS_DELETED, the job aborted.
    BOOL ProcessEnded;
    char SpoolFile[KAVPLAT_HOST_PATH_MAX];
    char OutputFile[KAVPLAT_HOST_PATH_MAX];
};
KAVPLAT_API BOOL KavPlat_GetJob(HANDLE hPrinter, DWORD jobId, KAVPLAT_JOB* job);

// Host path of a Windows path below the machine root (existing components matched
// without case). Returns the length written, 0 when the path cannot be mapped or
// does not fit.
KAVPLAT_API DWORD KavPlat_HostPathOf(LPCWSTR windowsPath, char* hostPath, DWORD capacity);
// Windows path of a host path below the machine root; 0 when it lies outside.
KAVPLAT_API DWORD KavPlat_WindowsPathOf(const char* hostPath, LPWSTR windowsPath, DWORD capacity);

// Machine settings, kept in the machine's registry under HKEY_LOCAL_MACHINE
// "SOFTWARE\Kavplat\Machine" (docs/machine.md). Names and defaults:
//   "AnsiCodePage"    REG_DWORD  1252
//   "Country"         REG_SZ     "1"     (LOCALE_ICOUNTRY; "" makes the locale unreadable)
//   "DateOrder"       REG_SZ     "0"     (LOCALE_IDATE; "" makes it unreadable)
//   "UserName"        REG_SZ     "kavuser" ("" makes GetUserNameW fail)
//   "IsAdministrator" REG_DWORD  1
//   "OsMajor" 5, "OsMinor" 1, "OsBuild" 2600, "OsPlatform" 2  (REG_DWORD)
//   "FixedTime"       REG_QWORD  absent: the host clock; else FILETIME ticks of a fixed clock
//   "PasswordScrambleKey" REG_BINARY (4 bytes) absent: the built-in key; read by the library
//   "HostName"        REG_SZ     absent: the host's name (gethostname)
//   "HostAddress"     REG_SZ     absent: the first non-loopback IPv4 address, else 127.0.0.1
//   "ScreenBitsPerPixel" REG_DWORD 32 (8, 16, 24 or 32: the screen's depth)
KAVPLAT_API BOOL KavPlat_SetSettingDword(LPCWSTR name, DWORD value);
KAVPLAT_API BOOL KavPlat_SetSettingQword(LPCWSTR name, ULONGLONG value);
KAVPLAT_API BOOL KavPlat_SetSettingString(LPCWSTR name, LPCWSTR value);
KAVPLAT_API BOOL KavPlat_DeleteSetting(LPCWSTR name);

// The machine's host name and dotted IPv4 address (settings "HostName" and
// "HostAddress", else the host's own), written with their NUL into capacity bytes. The
// length, or 0 when it cannot be read or does not fit.
KAVPLAT_API DWORD KavPlat_GetHostName(char* name, DWORD capacity);
KAVPLAT_API DWORD KavPlat_GetHostAddress(char* address, DWORD capacity);

// Test hook: after `successes` further allocations succeed, the next `failures`
// allocations (global memory, heaps, engine memory) fail. (0, 0) turns it off.
KAVPLAT_API void KavPlat_FailAllocations(DWORD successes, DWORD failures);
// Test call: global memory blocks alive now, for tests that check a failed or finished
// call leaves none behind.
KAVPLAT_API DWORD KavPlat_LiveGlobalBlocks(void);

// Host path of the machine's debugger log: OutputDebugStringW and EngDebugPrint
// append their text to it as UTF-8.
KAVPLAT_API const char* KavPlat_DebuggerLogPath(void);

// ---- the graphics engine -----------------------------------------------------------

struct GDIINFO;
struct DEVINFO;

// Live blocks of EngAllocMem with that tag; tag 0 counts every tag.
KAVPLAT_API DWORD KavPlat_EngineLiveBlocks(ULONG tag);
// Test hook: the n-th EngAllocMem from now fails (1: the next one); 0 turns it off.
// It works beside KavPlat_FailAllocations.
KAVPLAT_API void KavPlat_FailEngineAllocation(DWORD n);
// EngAllocMem calls made so far in the process (failed ones included), so that a test
// can learn how many allocations a road makes and fail each of them in turn.
KAVPLAT_API DWORD KavPlat_EngineAllocations(void);
// Reads of the registry store made so far in the process (each query, enumeration or key
// open that reaches the store; printer data and machine settings included), so that a
// test can learn how often a road goes back to the registry.
KAVPLAT_API DWORD KavPlat_RegistryReads(void);
// Surfaces (device surfaces and bitmaps) and palettes of the engine not yet deleted.
KAVPLAT_API DWORD KavPlat_EngineLiveSurfaces(void);
KAVPLAT_API DWORD KavPlat_EngineLivePalettes(void);
// Paths of the engine (EngCreatePath, CLIPOBJ_ppoGetPath, ...) not yet deleted.
KAVPLAT_API DWORD KavPlat_EngineLivePaths(void);

// Test hook of EngWritePrinter: while recording, its calls do not reach the spooler;
// their bytes are kept in order. Call failCall (1-based, 0: none) returns FALSE and
// writes nothing; call shortCall writes one byte less than it was given (TRUE, with
// the short count). Starting again clears the record.
KAVPLAT_API void KavPlat_RecordEngineWrites(DWORD failCall, DWORD shortCall);
KAVPLAT_API void KavPlat_StopRecordingEngineWrites(void);
// The bytes written while recording (up to capacity; buffer may be NULL), returning
// the total; *calls gets the number of EngWritePrinter calls (may be NULL).
KAVPLAT_API DWORD KavPlat_RecordedEngineWrites(BYTE* buffer, DWORD capacity, DWORD* calls);

// The GDIINFO and DEVINFO the graphics library reported for a printer's device
// context (either pointer may be NULL). FALSE for a context that is not a printer's.
KAVPLAT_API BOOL KavPlat_GetDeviceInfo(HDC hdc, GDIINFO* gdiInfo, DEVINFO* devInfo);
// The physical device (DHPDEV) the library made for a printer's device context, NULL
// for any other context: tests and the command line hand it to the library's own calls.
KAVPLAT_API void* KavPlat_GetDevicePdev(HDC hdc);

// A device font as the engine realises it for a library's DrvTextOut and font queries:
// a FONTOBJ (FO_TYPE_DEVICE, face index iFace) whose transform takes the face's design
// units to device pixels. Freed with KavPlat_DeleteFont.
struct FONTOBJ;
struct XFORML;
KAVPLAT_API FONTOBJ* KavPlat_RealizeDeviceFont(ULONG iFace, const XFORML* designToDevice);
KAVPLAT_API void KavPlat_DeleteFont(FONTOBJ* pfo);

// The glyph source of a font that is not realised through the library's font queries
// (a TrueType face of the machine's Fonts folder, or an emulated font of a test).
// FONTOBJ_pifi answers metrics(context); FONTOBJ_cGetGlyphs fills one GLYPHDATA through
// glyph(context, mode, hg, data): FO_GLYPHBITS with gdf.pgb, FO_PATHOBJ with gdf.ppo,
// FO_HGLYPHS neither. What gdf points at belongs to the source and stays valid until
// the next glyph call of that font. release(context) runs when the font is deleted
// (either callback may be NULL).
struct IFIMETRICS;
struct GLYPHDATA;
struct KAVPLAT_FONT_SOURCE {
    void* context;
    const IFIMETRICS* (*metrics)(void* context);
    BOOL (*glyph)(void* context, ULONG mode, ULONG hg, GLYPHDATA* data);
    void (*release)(void* context);
};
// A font of type flFontType (FO_TYPE_TRUETYPE, FO_TYPE_RASTER, with FO_SIM_* flags)
// realised from a glyph source; its transform takes the face's design units to device
// pixels and its iUniq is new. Freed with KavPlat_DeleteFont.
KAVPLAT_API FONTOBJ* KavPlat_RealizeFont(ULONG flFontType, const XFORML* designToDevice,
                                         const KAVPLAT_FONT_SOURCE* source);
// A TrueType face of the machine's Fonts folder realised for a logical font as a printer
// context of dpiX x dpiY pixels per inch realises it when the font is none of the
// printer's faces: the face of its face name, else a default face (fixed pitch when the
// font asks for it); FO_TYPE_TRUETYPE with FO_SIM_BOLD or FO_SIM_ITALIC for a bold or
// italic the face lacks. Glyph handles are the face's glyph indices. NULL with
// ERROR_NOT_SUPPORTED when the folder has no face, ERROR_INVALID_DATA when the face's
// file cannot be read as a font. Freed with KavPlat_DeleteFont.
struct LOGFONTW;
KAVPLAT_API FONTOBJ* KavPlat_RealizeTrueTypeFont(const LOGFONTW* logFont, ULONG dpiX, ULONG dpiY);
// Characters of the text drawn on a printer's device context since it was made that
// neither the TrueType face of their font nor any fallback face of the Fonts folder has
// (they print as the face's missing glyph; a surrogate pair counts once). 0 with
// ERROR_INVALID_HANDLE for a context that is not a printer's.
KAVPLAT_API DWORD KavPlat_MissingCharacters(HDC hdc);

// ---- threads and events ---------------------------------------------------------------

// Test hooks: the n-th CreateEventW / CreateThread call from now fails (1: the next
// one) with ERROR_NOT_ENOUGH_MEMORY; 0 turns the hook off.
KAVPLAT_API void KavPlat_FailEventCreation(DWORD n);
KAVPLAT_API void KavPlat_FailThreadCreation(DWORD n);
// Event and thread handles not yet closed, so that a test sees a road that loses one.
KAVPLAT_API DWORD KavPlat_LiveEvents(void);
KAVPLAT_API DWORD KavPlat_LiveThreads(void);
// Test hook: the available page file that GlobalMemoryStatus reports (the other figures
// stay the host's); (SIZE_T)-1 returns to the host's figure.
KAVPLAT_API void KavPlat_SetAvailablePageFile(SIZE_T bytes);

// Test hook of WriteFile, as a full disk: after `successes` further calls succeed, the
// next `failures` calls write at most partialBytes bytes (never the whole count) and
// fail with ERROR_DISK_FULL, *lpNumberOfBytesWritten telling what they wrote. (0, 0, 0)
// turns it off.
KAVPLAT_API void KavPlat_FailFileWrites(DWORD successes, DWORD failures, DWORD partialBytes);

// ---- despooling through a spooler-side library ---------------------------------------

// The data type of a job that holds a command stream. At EndDocPrinter a job of this
// (or any other non-RAW) data type, of a printer whose printer data
// "SPLUserModePrinterDriver" names a library in the driver directory, is despooled
// through that library's DrvSpl* hooks; RAW jobs always go straight to the port.
#define KAVPLAT_STREAM_DATATYPE u"KAVSTREAM"
#define KAVPLAT_SPOOLER_LIBRARY_VALUE u"SPLUserModePrinterDriver"
// Bytes per DrvSplWritePrinter call of a despool; 0 hands the whole spool file over
// in one call, or in calls of KAVPLAT_WHOLE_STREAM_CALL_LIMIT bytes when it is larger.
// A call also ends where a page starts or ends. Default 4096.
#define KAVPLAT_DEFAULT_DESPOOL_CHUNK 4096
#define KAVPLAT_WHOLE_STREAM_CALL_LIMIT (64u << 20)
KAVPLAT_API void KavPlat_SetDespoolChunkSize(DWORD bytes);
// Calls the library's DrvSplAbort for the running despool of that job, from the
// caller's thread; the despool then ends the job as cancelled (its output is
// discarded, EndDocPrinter fails with ERROR_PRINT_CANCELLED). FALSE when no despool of
// that job is running or it has reached its close.
KAVPLAT_API BOOL KavPlat_AbortDespool(DWORD jobId);

// Test hooks of the spooler's job calls, each counting its calls from now (1: the next
// one; 0: never): OpenPrinterW of a printer fails (ERROR_INVALID_PRINTER_NAME),
// StartDocPrinterW fails (ERROR_NOT_ENOUGH_MEMORY), WritePrinter call writeFail fails
// without writing (ERROR_DISK_FULL), WritePrinter call writeShort writes one byte less
// than it was given and succeeds, EndDocPrinter fails (ERROR_WRITE_FAULT, the job's
// bytes not delivered; the job stays in error until AbortPrinter on the handle deletes
// it). Each fires once; all zero turns them off.
struct KAVPLAT_SPOOLER_FAULTS {
    DWORD openCall;
    DWORD startCall;
    DWORD writeFailCall;
    DWORD writeShortCall;
    DWORD endCall;
};
KAVPLAT_API void KavPlat_SetSpoolerFaults(const KAVPLAT_SPOOLER_FAULTS* faults);
// Test hook: with on TRUE, the byte count asked of every WritePrinter call from now is
// kept (the list starts empty); FALSE stops and empties it. KavPlat_GetWritePrinterCalls
// copies at most capacity counts and returns how many are kept.
KAVPLAT_API void KavPlat_RecordWritePrinterCalls(BOOL on);
KAVPLAT_API DWORD KavPlat_GetWritePrinterCalls(DWORD* counts, DWORD capacity);
