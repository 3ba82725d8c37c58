// Hidden-mark output: serially numbered copies with hidden marks, made at close from the
// whole-job temporary file by the outside hidden-mark library, one marked copy per
// serial number, each sent to the printer and registered with the job monitor. The
// control layer kwz_ctrl_* works over the hidden-mark stubs.
#pragma once

#include "hidden_mark_library.h"
#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct INIDRIVER;

// Results of kwz_ctrl_*.
#define KWZ_DONE 1
#define KWZ_CONFLICT 4
#define KWZ_ERR_ARGUMENT (-1)
#define KWZ_ERR_NO_SETTING (-4)
#define KWZ_ERR_MEMORY (-5)
#define KWZ_ERR_READ (-6)
#define KWZ_ERR_CONVERT (-7)
#define KWZ_ERR_LANGUAGE (-8)
#define KWZ_ERR_LEVEL (-9)
#define KWZ_ERR_NO_LIBRARY (-10)
#define KWZ_ERR_SERIAL (-11)
#define KWZ_ERR_NO_ATTRIBUTES (-100)
#define KWZ_ERR_LIBRARY (-101)

// Counts the library gives that are taken: more is a failure of the library.
#define KWZ_MAX_ATTRIBUTES 1024
#define KWZ_MAX_SERIAL_COPIES 9999

// The capability of the description that offers hidden marks (bit 36).
#define KWZ_CAPABILITY 0xFFFF0024u

// One entry of the job id list (stream record 0xCFFF): u32 copy number (from 1), then the
// copy's job id text, zero-terminated within its 64 bytes.
#define KWZ_JOBID_ENTRY_SIZE 68u
#define KWZ_JOBID_TEXT_OFFSET 4u
#define KWZ_JOBID_TEXT_BYTES 64u

// The library's handle and the number of serial copies its settings ask for.
struct KWZHandle {
    KWZLIBHANDLE hLibrary;
    DWORD dwSerialCount; // set by kwz_ctrl_GetNumOfSerial
};

// The driver attribute list: count entries of KWZATTR_SIZE bytes (global memory).
struct KWZDrvAttrList {
    WORD wCount;
    LPBYTE pEntries;
};

// The hidden-mark data of a job.
struct KWZJobData {
    LPCBYTE pSettings;
    DWORD dwSettingsSize;
    LPCBYTE pExtended;
    DWORD dwExtendedSize;
    DWORD dwExpectedCopies;
    LPCBYTE pJobIds; // the job id list, or NULL
    DWORD dwJobIdsSize;
};

// 0 unless the capabilities offer hidden marks and the library is installed; else
// whether the library lists the model. -1 for a missing argument.
int kwz_ctrl_IsAvailable(const DWORD* capabilities, LPCWSTR model);
// languageKind must be 0. The new record goes to *handle.
int kwz_ctrl_GetHandle(LPCWSTR printer, LPCWSTR model, int languageKind, KWZHandle** handle);
// Releases the library's handle and frees the record in every case.
int kwz_ctrl_ReleaseHandle(KWZHandle* handle);
// The library's own handle inside the record; NULL for no record.
KWZLIBHANDLE local_ExtractKWZHandle(const KWZHandle* handle);
int kwz_ctrl_CreateDrvAttrList(KWZHandle* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                               KWZDrvAttrList* list);
int kwz_ctrl_RegisterDrvAttrList(KWZHandle* handle, const KWZDrvAttrList* list);
int kwz_ctrl_DeleteDrvAttrList(KWZDrvAttrList* list);
int kwz_ctrl_ValidateSetting(HWND owner, KWZHandle* handle, const KWZDrvAttrList* list,
                             const KWZJobData* data);
int kwz_ctrl_GetNumOfSerial(KWZHandle* handle, const KWZJobData* data, DWORD* count);

// A hidden-mark settings blob {size, data}.
struct KWZBlob {
    DWORD dwSize;
    LPBYTE pData;
};
// Answers of kwz_ctrl_OpenUI's dialog.
#define KWZ_OPENUI_OK 2
#define KWZ_OPENUI_CANCEL 3
// The largest settings blob a library may ask for.
#define KWZ_MAX_SETTINGS_BYTES 0x100000
// Runs the library's settings dialog over the current blob: KWZ_OPENUI_OK with the new
// blob in *out (qdlib memory the caller frees) and *use 1 when the user turned hidden
// marks on, else 0; KWZ_OPENUI_CANCEL with nothing changed; a KWZ_ERR_ code on failure.
int kwz_ctrl_OpenUI(HWND owner, KWZHandle* handle, const KWZBlob* current, KWZBlob* out, int* use);
// Level 1 only; the texts of the client data at 1044, 1076, 0 and 522.
int kwz_ctrl_RegisterJobAttr(KWZHandle* handle, int level, LPCWSTR text1044, LPCWSTR text1076, LPCWSTR text0,
                             LPCWSTR text522);
// The marked copy of source for serial number serial (from 1) written to target.
int kwz_ctrl_AddOV(KWZHandle* handle, DWORD serial, LPCWSTR source, LPCWSTR target, LPCSTR jobId);

// The two stubs of the spooler side, forwarding to the library QDKWZ_CreateHandle
// loaded; 0 when it lacks the export.
int QDKWZ_SetJobInfo(KWZLIBHANDLE handle, LPCVOID jobInfo);
int QDKWZ_AddOV(KWZLIBHANDLE handle, LPCSTR source, LPCSTR target, LPCSTR jobId, int serial);

// The job id text of entry index of a job id list; FALSE when the list has no such
// entry or its text does not end within its field.
BOOL kwz_JobIdOfCopy(LPCBYTE list, DWORD size, DWORD index, LPSTR text);

// The whole procedure at close: 0, or -1 on any failure (copies already sent stay sent).
int jobOutput_ForOstrivane(INIDRIVER* ctx);
