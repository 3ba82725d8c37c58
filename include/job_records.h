// The three job records the graphics library keeps in its physical device and sends
// whole in the command stream: `jobInfo` (0xD6FF, what kind of job this is),
// `layoutInfo` (0xD5FF, papers, margins, N-up, zoom, poster, booklet, duplex) and the
// page-control record (0xD4FF, job state and page counters). docs/command-stream.md
// lists every field.
//
// The structures are the stream layouts: little-endian, every field at its stream
// offset, reserved bytes written as 0. Every field lies on its natural alignment, so the
// structures need no packing, and the writer sends a record as its bytes (the host is
// little-endian, checked below). The receiving side decodes a record once, with the
// decoders at the end, and reads it by field name; the stream reader goes through the
// field tables. Lengths are in 0.1 mm unless said.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "command_stream.h"

static_assert(std::endian::native == std::endian::little,
              "the job records are sent as their in-memory bytes");

// One paper of `layoutInfo` (32 bytes).
struct PaperInfo {
    uint16_t paperId;
    uint16_t width;
    uint16_t length;
    uint16_t printableWidth;
    uint16_t printableLength;
    uint16_t leftOffset; // (width - printable width + 1) / 2
    uint16_t topOffset;  // (length - printable length + 1) / 2
    uint16_t reserved14[2];
    uint16_t leftMargin;
    uint16_t rightMargin;
    uint16_t topMargin;
    uint16_t bottomMargin;
    uint16_t reserved26;
    uint32_t flag; // input paper: 1; output paper: 1 when it may be printed on both sides
};
static_assert(sizeof(PaperInfo) == 32);
static_assert(offsetof(PaperInfo, paperId) == 0 && offsetof(PaperInfo, width) == 2 &&
              offsetof(PaperInfo, length) == 4 && offsetof(PaperInfo, printableWidth) == 6 &&
              offsetof(PaperInfo, printableLength) == 8 && offsetof(PaperInfo, leftOffset) == 10 &&
              offsetof(PaperInfo, topOffset) == 12 && offsetof(PaperInfo, leftMargin) == 18 &&
              offsetof(PaperInfo, rightMargin) == 20 && offsetof(PaperInfo, topMargin) == 22 &&
              offsetof(PaperInfo, bottomMargin) == 24 && offsetof(PaperInfo, flag) == 28);

#define JOBINFO_NAME_CHARS 260u
#define JOBINFO_HEADERFOOTER_ITEMS 6u
#define JOBINFO_INTERLEAF_SHEETS 20u

// `jobInfo` (1340 bytes). Flags are 1 or 0. Fields marked "kept" are not touched by the
// job-start fill: the document start and the private escapes set them.
struct JobInfo {
    uint32_t pdlVersion; // printer-language version, 0x01010501 to 0x01020007
    uint8_t reserved4[8];
    uint32_t colorMode;             // 0 automatic, 1 monochrome, 2 colour
    uint32_t colorMode3IsAutomatic; // setting 1289: colour mode 3 (setting 270) counts as automatic
    uint32_t specialMode;           // settings 4129 and 5153 on in automatic colour
    uint16_t specialModeValue;      // low byte of setting 5126
    uint16_t reserved26;
    uint32_t specialModeKind;   // bits 8-11 of setting 5126: 0, 1, 2
    uint16_t sides;             // 1 one-sided, 2 two-sided
    uint16_t pagesPerSheet;     // setting 295: 1, 2, 4, 8, 16, 32
    uint16_t jobHeaderDeferred; // booklet by the printer, hidden-mark copies, form registration
    uint16_t reserved38;
    uint32_t skipBlankPages;
    uint32_t reserved44;
    uint32_t poster;
    uint16_t posterColumns; // tiles across of a poster job, else 0
    uint16_t posterRows;    // tiles down of a poster job, else 0
    uint32_t posterCropMarks;
    uint32_t booklet;
    uint32_t bookletKind; // 0 one booklet, 1 divided evenly, 2 sub-booklets of a fixed size
    uint16_t sheetsPerSubBooklet;
    uint16_t reserved70;
    uint32_t surfaceOrderFlag; // set by page sequencing when a booklet store opens
    // Set by page sequencing at physical page 0. The spooler side reads it for the
    // booklet's sheet count in the job-control head: set, the count is odd.
    uint32_t coverFlag;
    uint32_t bookletByPrinter; // the printer makes the booklet
    uint32_t stampOnPhysicalSheet;
    uint32_t stampOnLogicalPages;
    uint32_t stampFirstPageOnly;
    uint32_t stampTransparent;
    uint32_t outputPaperFollowsInput;
    uint32_t paperMayChangePerPage;
    uint32_t physicalPageStartFlag; // always 0
    uint32_t reserved112;
    int32_t thinLineMode; // setting 1293, -1 below version 0x01010701 (not sent)
    int32_t subpathMode;  // setting 1294, -1 below version 0x01010701 (not sent)
    uint32_t formRegistration;
    uint32_t formOverlay;
    uint32_t bannerMode;        // 0 none, 1 banner sheet from the banner tray, 2 white banner page
    uint32_t headerFooterItems; // 1 when any item is on
    uint16_t headerFooterValues[JOBINFO_HEADERFOOTER_ITEMS]; // settings 351-356, 0xFFFF when off
    uint32_t constantOne;                                    // always 1
    uint16_t stapleEdge; // setting 326: the staple position as the user sees the page
    uint16_t punchEdge;  // setting 344: the punch position as the user sees the page
    uint32_t printWithoutMargins;
    uint32_t applicationMargins;
    uint16_t copies;
    uint16_t reserved170;
    uint32_t storeEveryPage;
    uint32_t collateByStoring;
    uint32_t reverseOrder; // setting 1312: pages in reverse order
    uint32_t hiddenMarkCopies;
    uint16_t bannerTray;
    uint16_t jobTray; // set by page sequencing at physical page 0
    uint32_t sendOrientation;
    uint32_t reserved196;
    uint8_t escapeStatus; // kept: 0x10 data escapes off, 0x01 status 1 received
    uint8_t reserved201[3];
    uint32_t formFileDisabled; // kept: escape 0x502B
    // capability 0x40000: the printer makes the copies itself, so the job comment
    // reports none
    uint32_t printerMakesCopies;
    uint32_t collate;
    uint32_t tonerSave; // setting 1320
    uint32_t jobType;   // setting 334: 1, 2, 3, else 0
    // setting 1313, slip sheets: 0 none, 1 blank, 2 printed (setting 441 on)
    uint32_t slipSheetMode;
    char16_t documentName[JOBINFO_NAME_CHARS]; // kept: UTF-16, NUL-terminated within
    uint16_t documentNameEnd;                  // always 0
    char16_t outputName[JOBINFO_NAME_CHARS];   // kept: UTF-16, NUL-terminated within
    uint16_t reserved1270;
    // kept: a 32-bit token of the job's printer handle (its low 32 bits). It is never an
    // address: no reader may use it as one.
    uint32_t printerHandle;
    uint32_t reserved1276;
    uint32_t hiddenMarkStatus[2]; // kept: escape 0x5030 {output on, serial copies}
    uint32_t trailingSheet;
    uint32_t interleavedSheets;
    uint16_t trailingSheetTray;
    uint16_t interleafTray;
    uint16_t interleafSheetNumbers[JOBINFO_INTERLEAF_SHEETS];
};
static_assert(sizeof(JobInfo) == TVK_JOBINFO_SIZE);
static_assert(offsetof(JobInfo, pdlVersion) == 0 && offsetof(JobInfo, colorMode) == 12 &&
              offsetof(JobInfo, colorMode3IsAutomatic) == 16 && offsetof(JobInfo, specialMode) == 20 &&
              offsetof(JobInfo, specialModeValue) == 24 && offsetof(JobInfo, specialModeKind) == 28 &&
              offsetof(JobInfo, sides) == 32 && offsetof(JobInfo, pagesPerSheet) == 34 &&
              offsetof(JobInfo, jobHeaderDeferred) == 36 && offsetof(JobInfo, skipBlankPages) == 40 &&
              offsetof(JobInfo, poster) == 48 && offsetof(JobInfo, posterColumns) == 52 &&
              offsetof(JobInfo, posterRows) == 54 && offsetof(JobInfo, posterCropMarks) == 56 &&
              offsetof(JobInfo, booklet) == 60 && offsetof(JobInfo, bookletKind) == 64 &&
              offsetof(JobInfo, sheetsPerSubBooklet) == 68 && offsetof(JobInfo, surfaceOrderFlag) == 72 &&
              offsetof(JobInfo, coverFlag) == 76 && offsetof(JobInfo, bookletByPrinter) == 80);
static_assert(offsetof(JobInfo, stampOnPhysicalSheet) == 84 && offsetof(JobInfo, stampOnLogicalPages) == 88 &&
              offsetof(JobInfo, stampFirstPageOnly) == 92 && offsetof(JobInfo, stampTransparent) == 96 &&
              offsetof(JobInfo, outputPaperFollowsInput) == 100 &&
              offsetof(JobInfo, paperMayChangePerPage) == 104 &&
              offsetof(JobInfo, physicalPageStartFlag) == 108 && offsetof(JobInfo, thinLineMode) == 116 &&
              offsetof(JobInfo, subpathMode) == 120 && offsetof(JobInfo, formRegistration) == 124 &&
              offsetof(JobInfo, formOverlay) == 128 && offsetof(JobInfo, bannerMode) == 132 &&
              offsetof(JobInfo, headerFooterItems) == 136 && offsetof(JobInfo, headerFooterValues) == 140 &&
              offsetof(JobInfo, constantOne) == 152 && offsetof(JobInfo, stapleEdge) == 156 &&
              offsetof(JobInfo, punchEdge) == 158 && offsetof(JobInfo, printWithoutMargins) == 160 &&
              offsetof(JobInfo, applicationMargins) == 164 && offsetof(JobInfo, copies) == 168);
static_assert(offsetof(JobInfo, storeEveryPage) == 172 && offsetof(JobInfo, collateByStoring) == 176 &&
              offsetof(JobInfo, reverseOrder) == 180 && offsetof(JobInfo, hiddenMarkCopies) == 184 &&
              offsetof(JobInfo, bannerTray) == 188 && offsetof(JobInfo, jobTray) == 190 &&
              offsetof(JobInfo, sendOrientation) == 192 && offsetof(JobInfo, escapeStatus) == 200 &&
              offsetof(JobInfo, formFileDisabled) == 204 && offsetof(JobInfo, printerMakesCopies) == 208 &&
              offsetof(JobInfo, collate) == 212 && offsetof(JobInfo, tonerSave) == 216 &&
              offsetof(JobInfo, jobType) == 220 && offsetof(JobInfo, slipSheetMode) == 224 &&
              offsetof(JobInfo, documentName) == 228 && offsetof(JobInfo, documentNameEnd) == 748 &&
              offsetof(JobInfo, outputName) == 750 && offsetof(JobInfo, printerHandle) == 1272 &&
              offsetof(JobInfo, reserved1276) == 1276 && offsetof(JobInfo, hiddenMarkStatus) == 1280 &&
              offsetof(JobInfo, trailingSheet) == 1288 && offsetof(JobInfo, interleavedSheets) == 1292 &&
              offsetof(JobInfo, trailingSheetTray) == 1296 && offsetof(JobInfo, interleafTray) == 1298 &&
              offsetof(JobInfo, interleafSheetNumbers) == 1300);

// Bits of jobInfo.escapeStatus.
#define JOBINFO_STATUS_RECEIVED 0x01u
#define JOBINFO_DATA_ESCAPES_OFF 0x10u

// `layoutInfo` (176 bytes). The application margins (offsets 152 to 161) are kept: the
// escape 0x5010 sets them and the job-start fill leaves them.
struct LayoutInfo {
    PaperInfo inputPaper;    // the paper the application draws on, upright
    uint32_t inputLandscape; // setting 7 = 2
    PaperInfo outputPaper;   // the paper that is fed
    uint8_t rotate180;       // setting 437: 0 none, 1 landscape, 2 portrait, 3 all pages
    uint8_t reserved69[3];
    uint32_t duplex;      // 0 one-sided, 1 setting 16 = 3, 2 setting 16 = 2
    uint32_t marginMode;  // output margin mode 0 to 4
    uint16_t marginFront; // setting 268 with a margin mode
    uint16_t marginBack;  // setting 269 with a margin mode
    uint32_t zoomOn;      // setting 1281 with one page per sheet
    uint16_t zoomPercent; // 25 to 400; 100 without zoom
    uint16_t reserved90;
    uint32_t marginShrink; // setting 1283 without zoom
    uint16_t inputTray;    // tray of the job
    uint16_t reserved98;
    uint32_t nupOrder; // setting 264: 0 to 6
    uint16_t nupCount; // pages per sheet; 1 for poster and booklet
    uint16_t reserved106;
    uint32_t nupTurned; // 1 for 2, 8 and 32 pages per sheet
    uint16_t nupColumns;
    uint16_t nupRows;
    uint32_t orientation;  // 0 portrait, 1 landscape
    uint32_t outLandscape; // orientation XOR nupTurned
    uint16_t xResolution;
    uint16_t yResolution;
    uint32_t bookletSetting1291;
    uint32_t bookletShrink; // setting 1292 when 1291 is on
    uint16_t bookletGutter; // setting 324 when 1291 is on
    uint16_t reserved138;
    uint32_t bookletBinding; // 1 (setting 322 = 0) or 2 (setting 322 = 1)
    uint16_t posterColumns;  // 1 without poster
    uint16_t posterRows;     // 1 without poster
    uint32_t originAnchor;   // setting 382: 1 to 4, else 0
    uint16_t appLeft;        // kept: application margins of escape 0x5010
    uint16_t appRight;
    uint16_t appTop;
    uint16_t appBottom;
    uint16_t appPaperId;
    uint16_t reserved162;
    uint32_t adjustMode; // print-position adjustment, setting 459: 1, 2, else 0
    uint16_t adjustX;    // setting 460 in mode 1
    uint16_t adjustY;    // setting 461 in mode 1
    uint32_t reserved172;
};
static_assert(sizeof(LayoutInfo) == TVK_LAYOUTINFO_SIZE);
static_assert(offsetof(LayoutInfo, inputPaper) == 0 && offsetof(LayoutInfo, inputLandscape) == 32 &&
              offsetof(LayoutInfo, outputPaper) == 36 && offsetof(LayoutInfo, rotate180) == 68 &&
              offsetof(LayoutInfo, duplex) == 72 && offsetof(LayoutInfo, marginMode) == 76 &&
              offsetof(LayoutInfo, marginFront) == 80 && offsetof(LayoutInfo, marginBack) == 82 &&
              offsetof(LayoutInfo, zoomOn) == 84 && offsetof(LayoutInfo, zoomPercent) == 88 &&
              offsetof(LayoutInfo, marginShrink) == 92 && offsetof(LayoutInfo, inputTray) == 96 &&
              offsetof(LayoutInfo, nupOrder) == 100 && offsetof(LayoutInfo, nupCount) == 104 &&
              offsetof(LayoutInfo, nupTurned) == 108 && offsetof(LayoutInfo, nupColumns) == 112 &&
              offsetof(LayoutInfo, nupRows) == 114 && offsetof(LayoutInfo, orientation) == 116 &&
              offsetof(LayoutInfo, outLandscape) == 120 && offsetof(LayoutInfo, xResolution) == 124 &&
              offsetof(LayoutInfo, yResolution) == 126);
static_assert(offsetof(LayoutInfo, bookletSetting1291) == 128 && offsetof(LayoutInfo, bookletShrink) == 132 &&
              offsetof(LayoutInfo, bookletGutter) == 136 && offsetof(LayoutInfo, bookletBinding) == 140 &&
              offsetof(LayoutInfo, posterColumns) == 144 && offsetof(LayoutInfo, posterRows) == 146 &&
              offsetof(LayoutInfo, originAnchor) == 148 && offsetof(LayoutInfo, appLeft) == 152 &&
              offsetof(LayoutInfo, appRight) == 154 && offsetof(LayoutInfo, appTop) == 156 &&
              offsetof(LayoutInfo, appBottom) == 158 && offsetof(LayoutInfo, appPaperId) == 160 &&
              offsetof(LayoutInfo, adjustMode) == 164 && offsetof(LayoutInfo, adjustX) == 168 &&
              offsetof(LayoutInfo, adjustY) == 170);

// The page-control record (140 bytes). The spooler side reads the record over its own
// copy and keeps bytes 0-3 and 12-87 (its output-open flags and page bookkeeping);
// only bytes 4-11 and 88-139 travel.
struct PageCtrl {
    uint32_t jobState;           // 0x1 enabled, 0x2 document information sent, 0x4 physical
                                 // page, 0x8 logical page, 0x40 reset, 0x8000 aborted
    uint32_t pageStoring;        // 0, 0x8000 store made, 0x8001 | purpose while a page is stored
    uint32_t pageColorMode;      // 0 automatic, 1 monochrome, 2 colour
    uint8_t receiverState[76];   // the spooler side's own: its page's few-colour count
    uint16_t sheetNumber;        // from 0
    uint16_t physicalPage;       // from 0
    uint16_t logicalPagesDone;   // in the job
    uint16_t logicalPageOnSheet; // on the current sheet
    uint16_t face;               // 0 front, 1 back
    uint16_t reserved98;
    uint16_t firstStoredPage;
    // Stored pages stopped. The spooler side reads the same word as the job's page count
    // for the booklet's sheet count in the job-control head.
    uint16_t storedPagesStopped;
    uint32_t stampDrawing;
    uint32_t reserved108[2];
    uint32_t headerDrawing;
    uint32_t imageRotation;       // of the page
    uint32_t inputPaperNoCommand; // the input paper has no printer command of its own
    uint16_t reserved128;
    uint16_t inputTray;      // of the current page
    uint32_t colorArgKind;   // 2 normal page; 0 white page, 1 below version 0x01020000
    uint32_t paperDirection; // 0 to 4
};
static_assert(sizeof(PageCtrl) == TVK_PAGECONTROL_SIZE);
static_assert(offsetof(PageCtrl, jobState) == 0 && offsetof(PageCtrl, pageStoring) == 4 &&
              offsetof(PageCtrl, pageColorMode) == 8 && offsetof(PageCtrl, receiverState) == 12 &&
              offsetof(PageCtrl, sheetNumber) == 88 && offsetof(PageCtrl, physicalPage) == 90 &&
              offsetof(PageCtrl, logicalPagesDone) == 92 && offsetof(PageCtrl, logicalPageOnSheet) == 94 &&
              offsetof(PageCtrl, face) == 96 && offsetof(PageCtrl, firstStoredPage) == 100 &&
              offsetof(PageCtrl, storedPagesStopped) == 102 && offsetof(PageCtrl, stampDrawing) == 104 &&
              offsetof(PageCtrl, headerDrawing) == 116 && offsetof(PageCtrl, imageRotation) == 120 &&
              offsetof(PageCtrl, inputPaperNoCommand) == 124 && offsetof(PageCtrl, inputTray) == 130 &&
              offsetof(PageCtrl, colorArgKind) == 132 && offsetof(PageCtrl, paperDirection) == 136);

// The bytes of the page-control record that the stream carries to the spooler side.
#define PAGECTRL_STREAM_FIRST 4u
#define PAGECTRL_STREAM_OWN_FIRST 12u
#define PAGECTRL_STREAM_OWN_END 88u

// ---- Field tables: the one description of the records for their readers --------------

enum class JobFieldKind : uint8_t {
    U8,
    U16,
    U32,
    S32,
    Text16, // count UTF-16 characters, up to the first NUL
    Paper,  // a PaperInfo
};

struct JobField {
    const char* name;
    uint16_t offset;
    JobFieldKind kind;
    uint16_t count; // elements of an array; 1 for a single value
};

// clang-format off
#define JOB_FIELD(type, name, kind, count) \
    JobField{#name, uint16_t(offsetof(type, name)), JobFieldKind::kind, count}
// A field whose name in the stream reader's output is older than its member's name.
#define JOB_FIELD_KEY(type, name, key, kind, count) \
    JobField{key, uint16_t(offsetof(type, name)), JobFieldKind::kind, count}
// clang-format on

inline constexpr JobField kPaperInfoFields[] = {
    JOB_FIELD(PaperInfo, paperId, U16, 1),         JOB_FIELD(PaperInfo, width, U16, 1),
    JOB_FIELD(PaperInfo, length, U16, 1),          JOB_FIELD(PaperInfo, printableWidth, U16, 1),
    JOB_FIELD(PaperInfo, printableLength, U16, 1), JOB_FIELD(PaperInfo, leftOffset, U16, 1),
    JOB_FIELD(PaperInfo, topOffset, U16, 1),       JOB_FIELD(PaperInfo, leftMargin, U16, 1),
    JOB_FIELD(PaperInfo, rightMargin, U16, 1),     JOB_FIELD(PaperInfo, topMargin, U16, 1),
    JOB_FIELD(PaperInfo, bottomMargin, U16, 1),    JOB_FIELD(PaperInfo, flag, U32, 1),
};

inline constexpr JobField kJobInfoFields[] = {
    JOB_FIELD(JobInfo, pdlVersion, U32, 1),
    JOB_FIELD(JobInfo, colorMode, U32, 1),
    JOB_FIELD_KEY(JobInfo, colorMode3IsAutomatic, "setting1289On", U32, 1),
    JOB_FIELD(JobInfo, specialMode, U32, 1),
    JOB_FIELD(JobInfo, specialModeValue, U16, 1),
    JOB_FIELD(JobInfo, specialModeKind, U32, 1),
    JOB_FIELD(JobInfo, sides, U16, 1),
    JOB_FIELD(JobInfo, pagesPerSheet, U16, 1),
    JOB_FIELD(JobInfo, jobHeaderDeferred, U16, 1),
    JOB_FIELD(JobInfo, skipBlankPages, U32, 1),
    JOB_FIELD(JobInfo, poster, U32, 1),
    JOB_FIELD(JobInfo, posterColumns, U16, 1),
    JOB_FIELD(JobInfo, posterRows, U16, 1),
    JOB_FIELD(JobInfo, posterCropMarks, U32, 1),
    JOB_FIELD(JobInfo, booklet, U32, 1),
    JOB_FIELD(JobInfo, bookletKind, U32, 1),
    JOB_FIELD(JobInfo, sheetsPerSubBooklet, U16, 1),
    JOB_FIELD(JobInfo, surfaceOrderFlag, U32, 1),
    JOB_FIELD(JobInfo, coverFlag, U32, 1),
    JOB_FIELD(JobInfo, bookletByPrinter, U32, 1),
    JOB_FIELD(JobInfo, stampOnPhysicalSheet, U32, 1),
    JOB_FIELD(JobInfo, stampOnLogicalPages, U32, 1),
    JOB_FIELD(JobInfo, stampFirstPageOnly, U32, 1),
    JOB_FIELD(JobInfo, stampTransparent, U32, 1),
    JOB_FIELD(JobInfo, outputPaperFollowsInput, U32, 1),
    JOB_FIELD(JobInfo, paperMayChangePerPage, U32, 1),
    JOB_FIELD(JobInfo, physicalPageStartFlag, U32, 1),
    JOB_FIELD(JobInfo, thinLineMode, S32, 1),
    JOB_FIELD(JobInfo, subpathMode, S32, 1),
    JOB_FIELD(JobInfo, formRegistration, U32, 1),
    JOB_FIELD(JobInfo, formOverlay, U32, 1),
    JOB_FIELD(JobInfo, bannerMode, U32, 1),
    JOB_FIELD(JobInfo, headerFooterItems, U32, 1),
    JOB_FIELD(JobInfo, headerFooterValues, U16, JOBINFO_HEADERFOOTER_ITEMS),
    JOB_FIELD(JobInfo, constantOne, U32, 1),
    JOB_FIELD_KEY(JobInfo, stapleEdge, "setting326", U16, 1),
    JOB_FIELD_KEY(JobInfo, punchEdge, "setting344", U16, 1),
    JOB_FIELD(JobInfo, printWithoutMargins, U32, 1),
    JOB_FIELD(JobInfo, applicationMargins, U32, 1),
    JOB_FIELD(JobInfo, copies, U16, 1),
    JOB_FIELD(JobInfo, storeEveryPage, U32, 1),
    JOB_FIELD(JobInfo, collateByStoring, U32, 1),
    JOB_FIELD_KEY(JobInfo, reverseOrder, "setting1312On", U32, 1),
    JOB_FIELD(JobInfo, hiddenMarkCopies, U32, 1),
    JOB_FIELD(JobInfo, bannerTray, U16, 1),
    JOB_FIELD(JobInfo, jobTray, U16, 1),
    JOB_FIELD(JobInfo, sendOrientation, U32, 1),
    JOB_FIELD(JobInfo, escapeStatus, U8, 1),
    JOB_FIELD(JobInfo, formFileDisabled, U32, 1),
    JOB_FIELD_KEY(JobInfo, printerMakesCopies, "capability40000", U32, 1),
    JOB_FIELD(JobInfo, collate, U32, 1),
    JOB_FIELD_KEY(JobInfo, tonerSave, "setting1320On", U32, 1),
    JOB_FIELD(JobInfo, jobType, U32, 1),
    JOB_FIELD_KEY(JobInfo, slipSheetMode, "setting1313Mode", U32, 1),
    JOB_FIELD(JobInfo, documentName, Text16, JOBINFO_NAME_CHARS),
    JOB_FIELD(JobInfo, outputName, Text16, JOBINFO_NAME_CHARS),
    JOB_FIELD(JobInfo, printerHandle, U32, 1),
    JOB_FIELD(JobInfo, hiddenMarkStatus, U32, 2),
    JOB_FIELD(JobInfo, trailingSheet, U32, 1),
    JOB_FIELD(JobInfo, interleavedSheets, U32, 1),
    JOB_FIELD(JobInfo, trailingSheetTray, U16, 1),
    JOB_FIELD(JobInfo, interleafTray, U16, 1),
    JOB_FIELD(JobInfo, interleafSheetNumbers, U16, JOBINFO_INTERLEAF_SHEETS),
};

inline constexpr JobField kLayoutInfoFields[] = {
    JOB_FIELD(LayoutInfo, inputPaper, Paper, 1),   JOB_FIELD(LayoutInfo, inputLandscape, U32, 1),
    JOB_FIELD(LayoutInfo, outputPaper, Paper, 1),  JOB_FIELD(LayoutInfo, rotate180, U8, 1),
    JOB_FIELD(LayoutInfo, duplex, U32, 1),         JOB_FIELD(LayoutInfo, marginMode, U32, 1),
    JOB_FIELD(LayoutInfo, marginFront, U16, 1),    JOB_FIELD(LayoutInfo, marginBack, U16, 1),
    JOB_FIELD(LayoutInfo, zoomOn, U32, 1),         JOB_FIELD(LayoutInfo, zoomPercent, U16, 1),
    JOB_FIELD(LayoutInfo, marginShrink, U32, 1),   JOB_FIELD(LayoutInfo, inputTray, U16, 1),
    JOB_FIELD(LayoutInfo, nupOrder, U32, 1),       JOB_FIELD(LayoutInfo, nupCount, U16, 1),
    JOB_FIELD(LayoutInfo, nupTurned, U32, 1),      JOB_FIELD(LayoutInfo, nupColumns, U16, 1),
    JOB_FIELD(LayoutInfo, nupRows, U16, 1),        JOB_FIELD(LayoutInfo, orientation, U32, 1),
    JOB_FIELD(LayoutInfo, outLandscape, U32, 1),   JOB_FIELD(LayoutInfo, xResolution, U16, 1),
    JOB_FIELD(LayoutInfo, yResolution, U16, 1),    JOB_FIELD(LayoutInfo, bookletSetting1291, U32, 1),
    JOB_FIELD(LayoutInfo, bookletShrink, U32, 1),  JOB_FIELD(LayoutInfo, bookletGutter, U16, 1),
    JOB_FIELD(LayoutInfo, bookletBinding, U32, 1), JOB_FIELD(LayoutInfo, posterColumns, U16, 1),
    JOB_FIELD(LayoutInfo, posterRows, U16, 1),     JOB_FIELD(LayoutInfo, originAnchor, U32, 1),
    JOB_FIELD(LayoutInfo, appLeft, U16, 1),        JOB_FIELD(LayoutInfo, appRight, U16, 1),
    JOB_FIELD(LayoutInfo, appTop, U16, 1),         JOB_FIELD(LayoutInfo, appBottom, U16, 1),
    JOB_FIELD(LayoutInfo, appPaperId, U16, 1),     JOB_FIELD(LayoutInfo, adjustMode, U32, 1),
    JOB_FIELD(LayoutInfo, adjustX, U16, 1),        JOB_FIELD(LayoutInfo, adjustY, U16, 1),
};

// Bytes 12-87 are not the writer's and are not listed.
inline constexpr JobField kPageCtrlFields[] = {
    JOB_FIELD(PageCtrl, jobState, U32, 1),           JOB_FIELD(PageCtrl, pageStoring, U32, 1),
    JOB_FIELD(PageCtrl, pageColorMode, U32, 1),      JOB_FIELD(PageCtrl, sheetNumber, U16, 1),
    JOB_FIELD(PageCtrl, physicalPage, U16, 1),       JOB_FIELD(PageCtrl, logicalPagesDone, U16, 1),
    JOB_FIELD(PageCtrl, logicalPageOnSheet, U16, 1), JOB_FIELD(PageCtrl, face, U16, 1),
    JOB_FIELD(PageCtrl, firstStoredPage, U16, 1),    JOB_FIELD(PageCtrl, storedPagesStopped, U16, 1),
    JOB_FIELD(PageCtrl, stampDrawing, U32, 1),       JOB_FIELD(PageCtrl, headerDrawing, U32, 1),
    JOB_FIELD(PageCtrl, imageRotation, U32, 1),      JOB_FIELD(PageCtrl, inputPaperNoCommand, U32, 1),
    JOB_FIELD(PageCtrl, inputTray, U16, 1),          JOB_FIELD(PageCtrl, colorArgKind, U32, 1),
    JOB_FIELD(PageCtrl, paperDirection, U32, 1),
};

#undef JOB_FIELD
#undef JOB_FIELD_KEY

// ---- Decoding on the receiving side -------------------------------------------------

// A whole record from its payload. A payload of another length is not the record: it
// leaves *record as it was and answers false.
template <class Record> bool jobRecord_decode(std::span<const uint8_t> payload, Record* record) {
    static_assert(std::is_same_v<Record, JobInfo> || std::is_same_v<Record, LayoutInfo> ||
                  std::is_same_v<Record, PageCtrl>);
    if (record == nullptr || payload.size() != sizeof(Record))
        return false;
    std::memcpy(record, payload.data(), sizeof(Record));
    return true;
}

// The page-control record over the receiver's own copy: only the bytes the stream
// carries for it (4-11 and 88-139) change it, as jobRecord_decode does for whole records.
inline bool pageCtrl_decodeOver(std::span<const uint8_t> payload, PageCtrl* record) {
    PageCtrl sent;
    if (!jobRecord_decode(payload, &sent))
        return false;
    auto* own = reinterpret_cast<uint8_t*>(record);
    const auto* from = reinterpret_cast<const uint8_t*>(&sent);
    std::memcpy(own + PAGECTRL_STREAM_FIRST, from + PAGECTRL_STREAM_FIRST,
                PAGECTRL_STREAM_OWN_FIRST - PAGECTRL_STREAM_FIRST);
    std::memcpy(own + PAGECTRL_STREAM_OWN_END, from + PAGECTRL_STREAM_OWN_END,
                sizeof(PageCtrl) - PAGECTRL_STREAM_OWN_END);
    return true;
}
