// Poster and booklet imposition: the matrices with which a stored page is replayed once
// per poster tile or per half of a booklet sheet, the tile traversal, the crop marks of
// a poster sheet, the division of a booklet into sub-booklets, and which logical page
// goes on which half of which sheet surface.
#pragma once

#include "command_stream.h"
#include "devdata.h"
#include "job_records.h"
#include "winapi/engine.h"

// The page on a blank booklet half.
#define BOOKLET_BLANK_PAGE (-100)

struct PosterLayoutParam {
    tvkxform matrix;  // the logical page onto the whole poster
    FLOAT tileWidth;  // the output printable width in points
    FLOAT tileHeight; // the output printable length in points
    WORD tilesAcross;
    WORD tilesDown;
    DWORD rowMajor; // 1: tiles of one row follow each other
    SHORT xStart, xEnd;
    SHORT yEnd;
    SHORT xStep;
    SHORT yStart;
    SHORT yStep;
};

struct BookletPartition {
    WORD firstPage; // 0-based
    WORD lastPage;
};

// One half of a booklet sheet, lengths in device units.
struct bookletParams {
    FLOAT pageWidth, pageHeight;
    FLOAT pageLeft, pageBottom, pageRight, pageTop;
    DWORD landscape;
    FLOAT outWidth, outHeight;
    FLOAT outLeft, outBottom, outRight, outTop;
    DWORD orientation;
    FLOAT marginLeft, marginRight, marginTop, marginBottom;
    DWORD anchor;
    WORD xResolution, yResolution;
    FLOAT gutter;
    DWORD half;     // 0 first, 1 second
    DWORD binding2; // 1 when the binding value is 2
    BYTE rotate180;
    DWORD shrink;
    DWORD adjustMode;
    FLOATOBJ adjustX, adjustY;
};

// ---- poster --------------------------------------------------------------------------
int pstrJob_getLayoutParam(const LayoutInfo* layoutInfo, PosterLayoutParam* param);
int pstrJob_getPageXform(tvkxform* matrix, const PosterLayoutParam* param, DWORD tile);
// The crop marks of the current poster sheet, in the output paper's coordinates.
int pstrJob_drawPosterTonbo(DEVDATA* pdev);

// One line of a crop mark, from (x1, y1) to (x2, y2) in dots.
struct TonboLine {
    LONG x1, y1, x2, y2;
};
#define POSTER_TONBO_LINES 12u
// The twelve lines for the printable size w x h in dots at the resolutions.
void pstr_getTonboLines(LONG w, LONG h, LONG xDpi, LONG yDpi, TonboLine lines[POSTER_TONBO_LINES]);

// ---- booklet -------------------------------------------------------------------------
// The count of sub-booklets when list is null, else 0 after filling count entries.
int booklet_getBookletPartitionList(WORD pages, BOOL reverse, WORD sheetsPerBooklet, BookletPartition* list);
// 1 when the pages first..last fill a sub-booklet, else 2.
int booklet_checkSession(WORD first, WORD last, WORD sheetsPerBooklet, BOOL cover);
int booklet_getNumOfPaperSurfaces(WORD first, WORD last, BOOL cover);
// The page index on a half of surface k, or BOOKLET_BLANK_PAGE.
int booklet_getLogicalPage(WORD first, WORD last, WORD surface, DWORD binding, DWORD half, BOOL orderFlag,
                           BOOL cover);
int booklet_getLayoutMatrics(tvkxform* matrix, const bookletParams* params);
