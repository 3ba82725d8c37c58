// The graphics library's physical device DEVDATA (the engine's PDEV) and its two forms.
// The record lives only in memory, so its fields use the host's natural types; the
// records it carries for the command stream keep their stream sizes.
#pragma once

#include <cstddef>

#include "job_records.h"
#include "printer_data.h"
#include "settings_record.h"
#include "winapi/base.h"
#include "winapi/engine.h"

struct Paper;
struct DFileContext;

// 'TVKD' as one multi-character constant, at both ends of a valid DEVDATA.
#define DEVDATA_SIGNATURE 0x54564B44u

// deviceFlags bits.
#define PDEV_DOCUMENT_STARTED 0x4u
#define PDEV_OUTPUT_FAILED 0x8u
#define PDEV_JOB_DEVICE_DATA 0x4000u
#define PDEV_PAGE_OPEN 0x8000u
#define PDEV_CONTINUED_JOB 0x100000u

#define PDEV_OUTPUT_CAPACITY 4096u
#define PDEV_JOBINFO_SIZE 1340u
#define PDEV_LAYOUTINFO_SIZE 176u
#define PDEV_PAGECONTROL_SIZE 140u
#define PDEV_FAXSTATE_SIZE 76u
#define PDEV_PRIVATEESCAPES_SIZE 68u
#define PDEV_CLIENTDATA_SIZE 2112u

// A form: lengths in 1/256 point (18432 per inch), the imageable area measured from the
// paper's top-left corner.
struct PrinterForm {
    WCHAR name[32];
    LONG left, top, right, bottom;
    LONG width, length;
    DWORD landscape;    // 1 when turned for a landscape page
    DWORD replaced;     // 1 when the description's default paper replaced the requested one
    Paper* paperRecord; // owned by the form, or NULL
};

// One device font of the description as the enable path registers it.
struct DeviceFontEntry {
    WCHAR faceName[32];
    BYTE pitchAndFamily;
    BYTE charSet;
    WORD weight;
    BYTE italic;
    DWORD fontNumber; // the record's hexadecimal font number
    BOOL registered;  // offered to the engine as a device face
};

// One heap block's link word sits in front of the block; the heap holds the list head.
struct PdevHeapBlock {
    PdevHeapBlock* next;
};
struct PdevHeap {
    PdevHeapBlock* first;
};

struct DEVDATA {
    DWORD signature;
    TVKDEVMODEEX settings; // devmode, private part, non-device data (5364 bytes)
    PrinterData* printerData;
    PdevHeap* heap;
    HANDLE printer;
    DWORD logicalDpi;
    DWORD copies;
    void* engineDevice; // HDEV
    void* surface;      // HSURF
    void* palette;      // HPALETTE
    DWORD deviceFlags;
    PrinterForm currentForm;
    PrinterForm outputForm;
    DFileContext* dddMain;
    DFileContext* dddBase;
    DWORD stampMode;
    DeviceFontEntry* deviceFonts; // every font record of the description
    DWORD deviceFontCount;        // registered fonts (the engine's face count)
    DWORD allFontCount;           // font records
    DWORD pathState[6];
    // Clip cache: the clip last sent to the printer (clipState 0 none, 1 the rectangle
    // clipRect, 2 the path block clipPath of clipPathSize bytes and clipPathRecords
    // entries, 3 unknown), valid on the page clipPage (logical pages done + 1; any other
    // value reads as unknown). penMatrix is the geometric pen's transform, keptMatrix the
    // page matrix kept while the pen's matrix is in force (coordinatesChanged 1).
    DWORD clipState;
    RECTL clipRect;
    void* clipPath;
    DWORD clipPathSize;
    DWORD clipPathRecords;
    DWORD clipPage;
    FLOATOBJ_XFORM penMatrix;
    FLOATOBJ_XFORM keptMatrix;
    DWORD coordinatesChanged;
    LPBYTE substTable;
    void* fontState[3];
    void* mergeImage;
    void* jobData;
    JobInfo jobInfo;
    LayoutInfo layoutInfo;
    PageCtrl pageControl;
    void* headerFooter;
    BYTE faxState[PDEV_FAXSTATE_SIZE];
    DWORD faxDevice; // 1 when the description says the device is a fax
    DWORD startDocFlag;
    BYTE privateEscapes[PDEV_PRIVATEESCAPES_SIZE];
    DWORD outCapacity;
    LPBYTE outNext;
    DWORD outCount;
    DWORD outOwed; // data bytes an open record still needs: zeros before any other write
    BYTE outBuffer[PDEV_OUTPUT_CAPACITY];
    BYTE clientData[PDEV_CLIENTDATA_SIZE];
    DWORD hiddenMarkSize;
    void* hiddenMark;
    DWORD hiddenMarkExtSize;
    void* hiddenMarkExt;
    void* jobIdentifiers;
    FLOATOBJ_XFORM currentMatrix; // the coordinate matrix of the last 0xECFF or Aa record
    WORD patternResolution;
    void* glyphCache;
    DWORD glyphCacheOn;
    // The metrics blocks of the registered device fonts (face index i is entry i - 1),
    // from the heap; deviceFontCount entries.
    LPBYTE* deviceFontMetrics;
    DWORD endSignature;
};

static_assert(sizeof(TVKDEVMODEEX) == TVKDEVMODE_FULL_SIZE);
static_assert(sizeof(JobInfo) == PDEV_JOBINFO_SIZE && sizeof(LayoutInfo) == PDEV_LAYOUTINFO_SIZE &&
              sizeof(PageCtrl) == PDEV_PAGECONTROL_SIZE);
