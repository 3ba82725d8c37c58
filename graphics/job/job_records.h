// The job records of a physical device (include/job_records.h): cleared at the job's
// enable, filled at the job header from the settings record, the printer data and the
// description's capability words, and sent whole by the command-stream writer.
#pragma once

#include "devdata.h"
#include "winapi/windows.h"

// The printer-language versions the job records know.
#define PDL_VERSION_MIN 0x01010501u
#define PDL_VERSION_MAX 0x01020007u

// Clear the record; -1 for no record.
int jobInfo_jobInfo_init(JobInfo* jobInfo);
int jobInfo_layoutInfo_init(LayoutInfo* layoutInfo);
int _pageCtrl_init(PageCtrl* record);

// Fills jobInfo for the job (capabilities: the description's two capability words). The
// fields the document start and the escapes keep (document and output name, printer
// handle, escape status, form-file flag, hidden-mark status) stay. -1, with the record
// untouched, for a version outside PDL_VERSION_MIN..PDL_VERSION_MAX or a setting value
// outside its list.
int jobInfo_jobInfo_initAtJobStart(JobInfo* jobInfo, DWORD version, TVKDEVMODE* settings,
                                   PrinterData* printerData, const DWORD* capabilities);
// Fills offsets 68 to 170 of layoutInfo from jobInfo and the settings, except the input
// tray and the application margins, which stay. -1, with the record untouched, for a
// setting value outside its list.
int jobInfo_layoutInfo_initAtJobStart(LayoutInfo* layoutInfo, const JobInfo* jobInfo, TVKDEVMODE* settings,
                                      const DWORD* capabilities);
// Clears the page counters and the stamp, header and rotation words; -1 for no record.
int _pageCtrl_initAtJobStart(PageCtrl* record);

// The page colour mode 0 to 3 into the page-control record; -1 for another mode.
int jobInfo_pageColorMode_init(DEVDATA* pdev, DWORD mode);
// Setting 8205 clamped into PDL_VERSION_MIN..PDL_VERSION_MAX.
DWORD jobInfo_getPDLVersion(TVKDEVMODE* settings, PrinterData* printerData);
// The version when it lies above 0x01010500, at most PDL_VERSION_MAX and setting 1332 is
// not 0; else PDL_VERSION_MIN.
DWORD jobInfo_getPDLVersion_forQuorbind(DWORD version, TVKDEVMODE* settings, PrinterData* printerData);

// N-up geometry of layoutInfo from its page count: columns and rows; the turned flag;
// the output landscape flag (orientation XOR turned). -1 for a count not 1, 2, 4, 8, 16
// or 32 (or no record).
int SetNupDividedNumber(LayoutInfo* layoutInfo);
int SetNupNumberGrp(LayoutInfo* layoutInfo);
int SetNupOutPaperDirection(LayoutInfo* layoutInfo);

// 1/256 point to 0.1 mm, rounded: (v x 254 + 9216) / 18432 in engine floats.
LONG PSRealToDeciMM(LONG v);

// The papers and the tray of the job into layoutInfo: the input paper from the current
// form (with the page-control flag that it has no printer command of its own), the
// output paper from the output form, and the tray the settings choose. The tray query
// answers -1 when the capability words cannot be read, and gives a tray anyway.
int _getInputPaper(DEVDATA* pdev);
int _getOutputPaper(DEVDATA* pdev);
int _getInputTray(DEVDATA* pdev, WORD* tray);
// The paper direction of the job start (0 to 4) from the filled records.
DWORD _getPaperDirection_atJobStart(const JobInfo* jobInfo, const LayoutInfo* layoutInfo);

// The job start values, run by the job header: jobInfo, layoutInfo and the page-control
// record filled for the job. 0, or -1 when any step fails.
int _setJobCtrl_atJobStart(DEVDATA* pdev);
