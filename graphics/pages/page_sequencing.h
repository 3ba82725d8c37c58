// Page sequencing: how the engine's (logical) pages map onto the printer's sheets
// (physical pages), what is written at each page start and end, the white pages that
// are put in, and the page store: which pages are stored instead of printed and how the
// stored pages are replayed. Every operation returns 0 or -1 (the OR of its records).
#pragma once

#include "devdata.h"
#include "pdev/drawing_state.h"
#include "winapi/engine.h"

// Job state bits of the page-control record.
#define JOBSTATE_ENABLED 0x1u
#define JOBSTATE_DOCINFO 0x2u
#define JOBSTATE_PHYSICAL_PAGE 0x4u
#define JOBSTATE_LOGICAL_PAGE 0x8u
#define JOBSTATE_RESET 0x40u
#define JOBSTATE_ABORTED 0x8000u

// Purposes of a stored page.
#define PAGESTORE_COLOUR 0x04u
#define PAGESTORE_EVERY_PAGE 0x06u
#define PAGESTORE_POSTER 0x26u
#define PAGESTORE_BOOKLET 0x3Eu

// Printer-language functions page sequencing asks for.
#define QF_FORM_DECLARATION 0x01010902u
#define QF_NEW_SECTION 0x01010903u

// The page start of the document state machine (document_state/), which the end of a
// page that was never drawn on calls.
int jobCtrl_StartPage(DEVDATA* pdev);

// Only after a reset: the input paper (and, when it follows, the output paper) again.
int page_StartPage_Common(DEVDATA* pdev);
int _StartPage_Physical(DEVDATA* pdev);
int _StartPage_Logical(DEVDATA* pdev);
int _EndPage_Logical(DEVDATA* pdev);
int _EndPage_Physical(DEVDATA* pdev);

// A white sheet face from the tray (no page of the application on it).
int _sendWhitePage(DEVDATA* pdev, WORD tray);
// Whether a white page fills a face: kind 0 at a paper change, 1 at the document end,
// 2 behind a banner, interleaf or trailing sheet. 1 or 0.
int _isNeed_InsertWhitePage(DEVDATA* pdev, int kind);
// The step behind a banner, interleaf or trailing white page: a new section, or the
// white back of its sheet.
int _sendBackFaceStep(DEVDATA* pdev);
// Leaves a back face empty (nothing on a front face), with a white page when asked.
int _skipBackFace(DEVDATA* pdev, BOOL whitePage);

// EA, EP 1, EP 6 and the form or pattern record of the job; EP 5 and EB.
int _sendJobHeader(DEVDATA* pdev);
int _sendJobFooter(DEVDATA* pdev);

// The stored pages of a store-every-page job at the document end, once per copy when
// copies are collated by storing.
int outputStoredPage_atEndDoc(DEVDATA* pdev);
// The form registration's end of document.
int outputStoredPage_forFormRegister(DEVDATA* pdev);

// The paper argument of the start-page record and the paper size in mm; -1 when the
// paper's command argument cannot describe it.
int _getPaperArg(DEVDATA* pdev, BYTE* argument, FLOAT* widthMm, FLOAT* lengthMm);
// The tray of the current physical page (the job's tray rules, banner and cover sheet).
int _getInputTray_ofPage(DEVDATA* pdev, WORD* tray);
// The tray's printer-language argument from the description; -1 without one.
int page_getTrayArgument(DEVDATA* pdev, WORD tray, BYTE* argument);

// The booklet finish: the stored pages as one booklet or cut into sub-booklets.
int outputStoredPage_forBooklet(DEVDATA* pdev);
// One (sub-)booklet of the stored pages first..last, surface by surface.
int outputStoredPage_forBookletWithPage(DEVDATA* pdev, WORD first, WORD last);
// The booklet parameters of one stored page on one half of its sheet.
struct bookletParams;
int set_bookletParams(const LayoutInfo* layoutInfo, bookletParams* params, DWORD half, DWORD binding2,
                      WORD page);

// ---- fax jobs ----------------------------------------------------------------------------

// The device's fax state (TvkFaxInfo bytes of DEVDATA::faxState).
TvkFaxInfo* page_faxState(DEVDATA* pdev);
// The fax job start at the address escape: the fax state from the settings, then the
// settings record, the fax state and the address block (0xFCFF, 0xDFFF, 0xD9FF).
int page_startFaxJob(DEVDATA* pdev, const void* addressBlock, DWORD size);
// 1 while the send sheet stands for the application's pages: drawing calls draw nothing.
int page_isSkipFlag(DEVDATA* pdev);
// The send sheet's paper (0xE0FF).
int page_sendSheetPaper(DEVDATA* pdev);
// The send sheet as a page of its own.
int page_sendSheetPage(DEVDATA* pdev);
// Each destination as a job of its own at the document end.
int page_faxRepeatPerDestination(DEVDATA* pdev);
// The first paper of the job, fixed for the repeats.
void page_fixFirstPaper(DEVDATA* pdev);
