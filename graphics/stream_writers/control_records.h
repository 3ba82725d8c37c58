// Writers of the control records of the command stream and of the job-level letter
// records. The pdl_ctrl_ writers, pdl_setJCLHeaders and pdl_setclientdata return 0 or -1,
// the tvk_ writers TRUE or FALSE, pdl_initclip and pdl_setcoordinate the pswrite result.
// A writer whose precondition fails, or whose payload cannot be built, writes nothing.
#pragma once

#include "command_stream.h"
#include "devdata.h"
#include "winapi/engine.h"

// ---- job, document and pages ---------------------------------------------------------
// 0xF6FF; makes the job-data record first (a left-over one is released) and fails without it.
int pdl_ctrl_enable(DEVDATA* pdev);
// 0xF5FF; frees the job-data record first.
int pdl_ctrl_disable(DEVDATA* pdev);
// 0xF4FF with the document name (at most 260 characters; none gives an empty name),
// after the job-data record is opened with the device's printer handle.
int pdl_ctrl_open(DEVDATA* pdev, LPCWSTR documentName);
// 0xF3FF; the job-data record is closed first with the success flag, the buffer is
// flushed after the record.
int pdl_ctrl_close(DEVDATA* pdev, int success);
int pdl_ctrl_startpage(DEVDATA* pdev, BYTE colorArgument, BYTE trayArgument, BYTE paperArgument,
                       FLOAT widthMm, FLOAT lengthMm, DWORD direction);
// 0xECFF; the matrix is also kept in the device as the current matrix.
int pdl_ctrl_setcoordinate(DEVDATA* pdev, const tvkxform* matrix);
int pdl_ctrl_showpage(DEVDATA* pdev);
int pdl_ctrl_endpage(DEVDATA* pdev);
// 0xE7FF with the page colour mode and the jobInfo flag of setting 1289.
int pdl_ctrl_setcolormode(DEVDATA* pdev, WORD mode);
int pdl_ctrl_startjob(DEVDATA* pdev);

// ---- page store ----------------------------------------------------------------------
// Needs the document information sent and no page store.
int pdl_ctrl_pageStoring_init(DEVDATA* pdev, WORD firstPage, WORD expectedCount);
// Needs the page-storing word 0x8000, a purpose inside 0x3E and the next page of the store.
int pdl_ctrl_pageStoring_start(DEVDATA* pdev, WORD page, DWORD purpose);
// Needs a page being stored.
int pdl_ctrl_pageStoring_stop(DEVDATA* pdev, WORD page);
// Needs the page-storing word 0x8000.
int pdl_ctrl_pageStoring_dispose(DEVDATA* pdev);
// 0xEE00; no matrix gives the identity. Needs the document information sent; a real
// page (bit 15 clear) equal to the other-half page is refused.
int pdl_ctrl_output_aStoredPage_withOtherPageColor(DEVDATA* pdev, WORD page, DWORD kind,
                                                   const tvkxform* matrix, WORD otherPage,
                                                   WORD secondParameter);

// ---- records of the job --------------------------------------------------------------
// 0xFCFF: setting 12 becomes the device's copy count first.
BOOL tvk_setdevmode(DEVDATA* pdev);
// 0xFBFF with the document name of jobInfo.
BOOL tvk_setdocname(DEVDATA* pdev);
BOOL tvk_setprinterdata(DEVDATA* pdev);
BOOL tvk_setjobinfo(DEVDATA* pdev);
BOOL tvk_setlayoutinfo(DEVDATA* pdev);
BOOL tvk_setpagectrl(DEVDATA* pdev);

// ---- data handed over by escape ------------------------------------------------------
// 0xD0FF: exactly the 2112 bytes of client data.
int pdl_setclientdata(DEVDATA* pdev, const void* data, DWORD size);
// 0xD7FF: the block's own size, (entry size + 4) x count + 16, must fit in size.
int pdl_setJCLHeaders(DEVDATA* pdev, const void* block, DWORD size);
// 0xD1FF, 0xCEFF, 0xCFFF: u32 n and the n bytes.
int pdl_ctrl_Set_OVData(DEVDATA* pdev, const void* data, DWORD n);
int pdl_ctrl_Set_ExtOVData(DEVDATA* pdev, const void* data, DWORD n);
int pdl_ctrl_Set_JCIDs(DEVDATA* pdev, const void* data, DWORD n);

// ---- output redirection, fax ---------------------------------------------------------
int pdl_ctrl_changeSpool_forFormRegister(DEVDATA* pdev);
int pdl_ctrl_stopSpool_forFormRegister(DEVDATA* pdev);
int pdl_ctrl_changeSpool_toTmpFile(DEVDATA* pdev);
int pdl_ctrl_stopSpool_toTmpFile(DEVDATA* pdev);
int pdl_ctrl_openPrinter(DEVDATA* pdev);
int pdl_ctrl_closePrinter(DEVDATA* pdev, DWORD success);
int pdl_ctrl_closeFaxHeader(DEVDATA* pdev);
int pdl_ctrl_GetAddressInfo(DEVDATA* pdev, WORD destination);
int pdl_ctrl_SendsheetUserForm(DEVDATA* pdev);
int pdl_ctrl_SendsheetDefault(DEVDATA* pdev);
int pdl_ctrl_SendsheetString(DEVDATA* pdev);
// 0xDFFF: the device's fax state (TvkFaxInfo), its first slot written 0.
int pdl_ctrl_SetFaxInfo(DEVDATA* pdev);
// 0xE0FF: the 32-byte paper sub-record of the send sheet.
int pdl_ctrl_SetSheetPaper(DEVDATA* pdev, const void* paper);
// 0xD9FF: the fax address block, which must hold its header and its entries.
int pdl_ctrl_CreateAddressInfo(DEVDATA* pdev, const void* block, DWORD size);

// ---- job-level letter records --------------------------------------------------------
// EA with the byte ((b << 2 | a) << 4) | c (a = 1, b = 2, c the glyph-cache flag), then
// EP 1 and EP 6.
BOOL tvk_startjob(DEVDATA* pdev, BYTE a, BYTE b, BYTE c);
BOOL tvk_endjob(DEVDATA* pdev);
BOOL tvk_timeout(DEVDATA* pdev, BYTE kind);
// EE and EH: the name in the ANSI code page, at most 255 bytes; no name or an empty one fails.
BOOL tvk_formregister_begin(DEVDATA* pdev, LPCWSTR formName);
BOOL tvk_formregister_end(DEVDATA* pdev);
BOOL tvk_formdeclaration(DEVDATA* pdev, LPCWSTR formName);
// Eg with the identity overlay matrix and the name in UTF-16.
BOOL tvk_formoverlayF(DEVDATA* pdev, LPCWSTR formName);
BOOL tvk_patternres(DEVDATA* pdev, WORD dpi);
BOOL tvk_skipnewsection(DEVDATA* pdev);
BOOL tvk_unchargedshowpage(DEVDATA* pdev);
BOOL tvk_informorientation(DEVDATA* pdev, BOOL across);
// AR.
BOOL pdl_initclip(DEVDATA* pdev);
// Aa from six engine floats, which become the device's current matrix.
BOOL pdl_setcoordinate(DEVDATA* pdev, const FLOATOBJ_XFORM* matrix);
