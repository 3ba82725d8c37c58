// Three decisions of page sequencing that read the device description for the current
// paper and trays: whether a page's images are turned by a quarter, whether two-sided
// printing is possible, and the paper of the fax send sheet.
#pragma once

#include "devdata.h"
#include "job_records.h"
#include "winapi/engine.h"

// What the image rotation is judged from, filled by page sequencing.
struct ImageRotationInput {
    DWORD paperLandscape; // 1 when the paper in use lies across
    WORD paperId;         // the paper in use
    WORD inputTray;       // its tray
    WORD feedDirection;   // setting 438
    DWORD layout;         // 0 judged from the paper, 1 the further value decides
    DWORD jobKind;        // 2 and 8: booklets
    DWORD further;        // the orientation taken with layout 1
    WORD finishing[2];    // the two finishing positions of the job
};

// Orientations: 1 portrait, 2 landscape; 0 no demand.
// 1 when the page's images must be turned, else 0.
int JudgeImageRotation(DEVDATA* pdev, const ImageRotationInput* input);

// 1 when two-sided printing is possible with the output paper (of layoutInfo), the input
// tray and the paper type and output tray of the settings, else 0.
int queryDup_isEnableDuplex(DEVDATA* pdev, const PaperInfo* outputPaper, WORD inputTray);

// The send sheet's paper (record 9 of the description's papers) as a paper sub-record;
// when asked, the record's portrait argument and two floats 0.0. 0, or -1 with what was
// filled so far.
int faxctrl_GetSheetPaperInfo(DEVDATA* pdev, PaperInfo* paper, BYTE* portrait, FLOATL* floats);

// The finishing demand, the feed demand and the layout's orientation (0 no demand).
int _Judge_WithFinishing(WORD finishing, WORD paperId);
int _Judge_PaperFeedOrient(DEVDATA* pdev, WORD inputTray, WORD paperId, WORD feedDirection);
int _Judge_WithLayout(DWORD paperLandscape, DWORD layout, DWORD jobKind, DWORD further);
