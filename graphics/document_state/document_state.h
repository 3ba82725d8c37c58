// Document and job control: the engine's document calls and the job state machine that
// turns them into the job-level records of the command stream. The jobCtrl_ operations
// return 0 or -1; a failure while the job header or a page starts aborts the document.
#pragma once

#include "devdata.h"
#include "pages/page_sequencing.h"
#include "winapi/engine.h"

int jobCtrl_Enable(DEVDATA* pdev, HANDLE printer);
int jobCtrl_StartDoc(DEVDATA* pdev, LPCWSTR documentName, LPCWSTR outputName);
int jobCtrl_SetDocInfo(DEVDATA* pdev);
int jobCtrl_EndPage(DEVDATA* pdev);
int jobCtrl_EndDoc(DEVDATA* pdev);
int jobCtrl_AbortDoc(DEVDATA* pdev);
int jobCtrl_Disable(DEVDATA* pdev);
// The first step of every drawing call: starts the page when none is open.
int jobCtrl_informStartDDI(DEVDATA* pdev);
// Marks the job of the new device as continued after a ResetDC.
int jobCtrl_ResetDC(DEVDATA* newPdev, DEVDATA* oldPdev);
int jobCtrl_isJobStarted(const DEVDATA* pdev);
int jobCtrl_isJobOpened(const DEVDATA* pdev);
int jobCtrl_initCGS(DEVDATA* pdev, BOOL sendSettings);
// The fax job start of the fax address escape; -1 without the address block or its size.
int jobCtrl_setFaxInfo(DEVDATA* pdev, DWORD size, const void* addressBlock);

// Stamps and header/footer text drawn by the user-interface library at page ends.
int jobCtrl_setStampDrawMode(DEVDATA* pdev, BOOL stamp, BOOL header);
int jobCtrl_isStampDrawMode(const DEVDATA* pdev);
int jobCtrl_isPhysicalStampMode(const DEVDATA* pdev);
int jobCtrl_isStampTransparency(const DEVDATA* pdev);

// Frees what a job allocated (header/footer block, hidden-mark data, extended data and
// job identifiers) and clears startDocFlag.
void jobCtrl_releaseJobAllocations(DEVDATA* pdev);

BOOL DDI_DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL DDI_DrvStartPage(SURFOBJ* surface);
BOOL DDI_DrvSendPage(SURFOBJ* surface);
BOOL DDI_DrvEndDoc(SURFOBJ* surface, FLONG flags);
