// The job information comment: the record of job items and printed pages that the
// job-control tail writes as "@PJL COMMENT QDJOBINFO " lines, its setters and the
// line writer. Text is single-byte.
#pragma once

#include "job_info/job_info_pages.h"
#include "winapi/windows.h"

// Items in writing order (1-24) and the parts of a PAGEINFO line (25-30).
#define IJ_ITEM_VERSION 1u
#define IJ_ITEM_BEGIN 2u
#define IJ_ITEM_PDLTYPE 3u
#define IJ_ITEM_JOBTYPE 4u
#define IJ_ITEM_STOREDJOBTYPE 5u
#define IJ_ITEM_JOBCOPIES 6u
#define IJ_ITEM_PAGECOPIES 7u
#define IJ_ITEM_DUPLEXTYPE 8u
#define IJ_ITEM_NUP 9u
#define IJ_ITEM_POSTER 10u
#define IJ_ITEM_BOOKLETTYPE 11u
#define IJ_ITEM_OUTTRAY 12u
#define IJ_ITEM_PAGEORDER 13u
#define IJ_ITEM_STAPLE 14u
#define IJ_ITEM_PUNCH 15u
#define IJ_ITEM_FOLD 16u
#define IJ_ITEM_SLIPSHEET 17u
#define IJ_ITEM_TONERSAVE 18u
#define IJ_ITEM_PHYSICALPAGES 19u
#define IJ_ITEM_LOGICALPAGES 20u
#define IJ_ITEM_PAGEINFOBEGIN 21u
#define IJ_ITEM_PAGEINFO 22u
#define IJ_ITEM_PAGEINFOEND 23u
#define IJ_ITEM_END 24u
#define IJ_PART_SIZE 25u
#define IJ_PART_COLORMODE 26u
#define IJ_PART_COLORS 27u
#define IJ_PART_INTRAY 28u
#define IJ_PART_ORIENTATION 29u
#define IJ_PART_POSITION 30u
#define IJ_ITEM_LAST IJ_PART_POSITION

#define IJ_PDL_VERSION_CHARS 64u

// Word-table codes.
#define IJ_PDL_UNKNOWN 0u
#define IJ_PDL_KELPO 1u
#define IJ_PDL_POSTSCRIPT 2u
#define IJ_PDL_PCLXL 3u
#define IJ_JOB_PRINT 0u
#define IJ_JOB_VURARAZAD 1u
#define IJ_JOB_INTERNETFAX 2u
#define IJ_JOB_FORMREGISTRATION 3u
#define IJ_STORED_IMMEDIATE 0u
#define IJ_STORED_SECURITY 1u
#define IJ_STORED_PROOF 2u
#define IJ_STORED_DELAY 3u
#define IJ_STORED_QUICKCOPY 4u
#define IJ_STORED_PERSONALBOX 5u
#define IJ_DUPLEX_SIMPLEX 0u
#define IJ_DUPLEX_DUPLEX 1u
#define IJ_DUPLEX_TUMBLE 2u
#define IJ_BOOKLET_NOBOOKLET 0u
#define IJ_BOOKLET_NONEDIVIDE 1u
#define IJ_BOOKLET_AUTODIVIDE 2u
#define IJ_BOOKLET_MANUALDIVIDE 3u
#define IJ_ORDER_1TON 0u
#define IJ_ORDER_NTO1 1u
#define IJ_SLIP_NOSLIPSHEET 0u
#define IJ_SLIP_EMPTY 1u
#define IJ_SLIP_COPY 2u
#define IJ_TONER_OFF 0u
#define IJ_TONER_ON 1u
#define IJ_MODE_UNKNOWN 0u
#define IJ_MODE_COLOR 1u
#define IJ_MODE_MONOCHROME 2u
#define IJ_MODE_EMPTY 3u

// Status bits.
#define IJ_STATUS_INCOMPLETE 0x1u // a required item is missing or a page line lacks its size

// The comment record (`VJCLComment`). Values are kept as given; the writer judges them
// against their word tables and minimums when it writes them.
struct VJCLComment {
    IJ_PageList pages;

    DWORD pdlType;
    char pdlVersion[IJ_PDL_VERSION_CHARS + 1];
    DWORD jobType;
    DWORD storedType;
    LONG jobCopies;
    LONG pageCopies;
    DWORD duplexType;
    LONG nup;
    LONG poster;
    DWORD bookletType;
    LONG bookletThreshold;
    DWORD outTray; // output tray and bin, staple, punch and fold: never set here
    DWORD outBin;
    DWORD pageOrder;
    DWORD staple;
    DWORD punchHoles;
    DWORD punchPosition;
    DWORD fold;
    DWORD slipSheet;
    DWORD tonerSave;
    DWORD logicalPages;
    DWORD physicalPages; // counted when writing starts

    BYTE lineEnd[2];
    DWORD lineEndLength; // 1 (LF) or 2 (CR LF)

    BYTE itemSet[IJ_ITEM_LAST + 1]; // [n] non-zero: item or part n is set; [0] unused

    // Writer position: current item (0 = writing not started) and current page (from 1).
    DWORD currentItem;
    DWORD currentPage;

    DWORD status; // IJ_STATUS_* bits
};

// A new record with room for `initialPages` pages, growing by `growth`; items VERSION,
// BEGIN and END are set and the line end is LF. NULL when out of memory.
VJCLComment* IJ_lInit(DWORD initialPages, DWORD growth);
void IJ_lEnd(VJCLComment* comment);

// Setters: each stores its value and sets its item. 0, or -1 without a record.
int IJ_lSetPdlType(VJCLComment* comment, DWORD code, const char* version); // version cut to 64
int IJ_lSetJobType(VJCLComment* comment, DWORD code);
int IJ_lSetStoredType(VJCLComment* comment, DWORD code);
int IJ_lSetJobCopies(VJCLComment* comment, LONG copies);
int IJ_lSetPageCopies(VJCLComment* comment, LONG copies);
int IJ_lSetDuplexType(VJCLComment* comment, DWORD code);
int IJ_lSetNUp(VJCLComment* comment, LONG pagesPerSheet);
int IJ_lSetPoster(VJCLComment* comment, LONG tiles);
int IJ_lSetBooklet(VJCLComment* comment, DWORD code, LONG threshold);
int IJ_lSetPageOrder(VJCLComment* comment, DWORD code);
int IJ_lSetSlipSheet(VJCLComment* comment, DWORD code);
int IJ_lSetTonerSave(VJCLComment* comment, DWORD code);
int IJ_lSetLogicalPages(VJCLComment* comment, DWORD pages);
// Line end CR LF when flag is non-zero, else LF.
int IJ_lSetCRPut(VJCLComment* comment, int flag);

// Page setters act on the current page and set PAGEINFO and their part; -1 without a
// record or a current page.
int IJ_lSetPaperSize(VJCLComment* comment, const char* text); // cut to 15 characters
int IJ_lSetColorMode(VJCLComment* comment, DWORD code);
int IJ_lSetColors(VJCLComment* comment, LONG colors);
int IJ_lSetInTray(VJCLComment* comment, DWORD tray);
// Adds a page and makes it current: its number, or 0 when no room can be had.
DWORD IJ_lAppendPage(VJCLComment* comment);
// The current page number; 0 before the first page.
DWORD IJ_lGetIndex(const VJCLComment* comment);

// The longest line the writer makes, line end included.
#define IJ_LINE_MAX 160u

// Writes whole lines into buffer from where the last call stopped. *more is 1 when a
// line did not fit (the next call starts with it), 0 after END; *status receives the
// record's status bits. The bytes written (the buffer is not terminated), or -1 for a
// missing record, buffer or out pointer, and for a buffer that holds not even the next
// line, which the call then leaves to a larger buffer.
int IJ_lGetComment(VJCLComment* comment, BYTE* buffer, DWORD size, DWORD* more, DWORD* status);
