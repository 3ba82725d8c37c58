// Page layout matrices: from the layout record to the coordinate matrix of a logical
// page. A matrix maps the drawing coordinates of the page surface (device dots at the
// job resolution, origin at the top-left corner of the printable area, y downward) to
// the printer's space (points, y upward, origin at the bottom-left corner of the output
// paper). Every step is computed in the engine's FLOATOBJ arithmetic so that the values
// sent are the same on every machine. Operations return 0 or -1; chains OR them.
#pragma once

#include "command_stream.h"
#include "devdata.h"
#include "job_records.h"
#include "winapi/engine.h"

// The six matrix values while they are computed (order m11 m12 m21 m22 dx dy).
struct calcxform {
    FLOATOBJ m11, m12, m21, m22, dx, dy;
};

// A rectangle: left x, "bottom" y (top margin + printable length from the paper's top
// edge), right x, "top" y (the top margin). In the y-upward layout space the printable
// areas are centred, so "bottom" is the upper edge and "top" the lower one.
struct LayoutRect {
    FLOATOBJ left, bottom, right, top;
};

// The page information in device units, built from the layout record.
struct PageInfoStruct {
    FLOATOBJ pageWidth;
    FLOATOBJ pageHeight;
    LayoutRect area;
    FLOATOBJ outWidth;
    FLOATOBJ outHeight;
    LayoutRect out;
    BYTE rotate180;    // 0 none, 1 landscape pages, 2 portrait pages, 3 all
    DWORD zoomOn;      // manual zoom chosen
    WORD zoomPercent;  // 25 to 400; 100 without zoom
    DWORD landscape;   // the paper-landscape flag
    DWORD outTurned;   // 1 swaps the roles of the output axes
    DWORD orientation; // 0 portrait, 1 landscape
    DWORD duplex;      // 0 one-sided, 1 short edge, 2 long edge
    DWORD nupOrder;
    WORD nupCount;
    DWORD nupTurned;
    WORD nupColumns, nupRows;
    DWORD outLandscape;
    DWORD marginMode; // 0 none, 1 left, 2 right, 3 bottom, 4 top
    FLOATOBJ marginFront;
    FLOATOBJ marginBack;
    DWORD marginShrink;
    DWORD originAnchor; // 0 to 4
    FLOATOBJ appLeft, appRight, appTop, appBottom;
    DWORD adjustMode;
    FLOATOBJ adjustX, adjustY;
};

// The placement of the N-up cells on the output paper.
struct XupStyle {
    WORD count;
    DWORD order;
    DWORD orientation;
    WORD columns, rows;
    DWORD outLandscape;
    DWORD type; // cell order type 0 to 7
};

// ---- units ---------------------------------------------------------------------------
// value (0.1 mm) x dpi / 254; a resolution of 0 counts as 600 dpi.
void FLOATOBJ_set_dmm2device(FLOATOBJ* out, LONG value, LONG dpi);
LONG l_dmm2dev(LONG value, LONG dpi);
FLOAT f_dmm2dev(LONG value, LONG dpi);

// ---- the matrix family ---------------------------------------------------------------
int SetUnitMatrix(calcxform* m);
int layout_setBaseMatrix(calcxform* m);
// The matrix as the engine's floating objects, as the coordinate record takes it.
FLOATOBJ_XFORM tvkxform_toFloatObjXform(const tvkxform& m);
int _tvkxform_setBaseMatrix(tvkxform* m);
// P := P x Q.
int comm_Matrix_Product(calcxform* p, const calcxform* q);
// out := a x b (a applied first); out may be an operand.
int layout_concatMatrix(calcxform* out, const calcxform* a, const calcxform* b);
int _tvkxform_concatMatrix(tvkxform* out, const tvkxform* a, const tvkxform* b);
int _tvkxform_scaleMatrix_xy(tvkxform* m, FLOAT sx, FLOAT sy);
int _scaleMatrix_xy(calcxform* m, const FLOATOBJ* sx, const FLOATOBJ* sy);
int _tvkxform_shiftMatrix(tvkxform* m, FLOAT p, FLOAT q);
int _shiftMatrix(calcxform* m, const FLOATOBJ* p, const FLOATOBJ* q);
int _tvkxform_upSideDownMatrix(tvkxform* m);
int _upSideDownMatrix(calcxform* m);
int _conv_tvkxform_calcxform(calcxform* out, const tvkxform* in);
int _conv_calcxform_tvkxform(tvkxform* out, const calcxform* in);
int layout_conv_matrix_tvkxform(tvkxform* out, const calcxform* in);
FLOAT layout_FLOATOBJ_GetFloat(const FLOATOBJ* f);
int MatrixRotate0(calcxform* p, const LayoutRect* r);
int MatrixRotate90(calcxform* p, const LayoutRect* r);
int MatrixRotate270(calcxform* p, const LayoutRect* r);

// ---- page matrices -------------------------------------------------------------------
int pagemat_setPageInfoStruct(PageInfoStruct* info, const LayoutInfo* layoutInfo);
int pagemat_setBaseMatrix(tvkxform* matrix);
// The layout L of one page (page 1 to 32 on the sheet, side 1 front, 2 back); the cell
// rectangle it was placed in when asked.
int comm_Page_Layout(calcxform* out, const PageInfoStruct* info, WORD page, WORD side, LayoutRect* cell);
// D = T x U x L x S: to paper coordinates, y upward, laid out, in points.
int layout_culcDeviceMatrix(const calcxform* layout, calcxform* out, LONG xDpi, LONG yDpi,
                            const FLOATOBJ* pageHeight, const FLOATOBJ* shiftX, const FLOATOBJ* shiftY);
// index 0 to 31 on the sheet, side 0 front or 1 back.
int pagemat_setPageMatrix_byLayoutInfo(tvkxform* matrix, const LayoutInfo* layoutInfo, DWORD index,
                                       DWORD side);
// The same with a poster turn of the output area (1 a quarter turn, 2 three quarters),
// which lays a page across the two tiles of a 2x1 poster.
int _setPageMatrix_byLayoutInfo(tvkxform* matrix, const LayoutInfo* layoutInfo, DWORD index, DWORD side,
                                DWORD posterTurn);
// The current logical page of the device (its N-up position and face).
int pagemat_setPageMatrix_current(DEVDATA* pdev, tvkxform* matrix);
// The whole output paper, shifted by an offset in dots.
int pagemat_setPageMatrix_outputPaper(DEVDATA* pdev, tvkxform* matrix, LONG x, LONG y, DWORD landscape);
// The physical paper for stamps and header/footer.
int pagemat_setPageMatrix_phsycalStamppPaper(DEVDATA* pdev, tvkxform* matrix, LONG x, LONG y,
                                             DWORD landscape);
// 0 portrait, 1 landscape (1 without a device).
DWORD pagemat_getOutputPaperOrient(DEVDATA* pdev);

// ---- the N-up steps, for the imposition and the tests ---------------------------------
// The cell order type of a count, order and output orientation.
DWORD GetXupLayout(WORD count, DWORD order, DWORD outLandscape);
