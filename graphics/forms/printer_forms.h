// The current form (the paper the application draws on) and the output form (the paper
// that is fed) of a physical device, with their sizes and imageable areas.
#pragma once

#include "devdata.h"
#include "winapi/windows.h"

struct DDD_POINT;

// Results of the forms-database lookups.
#define FORM_FOUND 1
#define FORM_NOT_IN_DATABASE 2
#define FORM_SPOOLER_ERROR 3
#define FORM_BAD_ARGUMENTS 10

// Current form, then output form, then the landscape turn.
BOOL SetFormMetrics(DEVDATA* pdev);
BOOL GetCurForm(DEVDATA* pdev, PrinterForm* form);
BOOL GetOutForm(DEVDATA* pdev, PrinterForm* current, PrinterForm* output);
// The description's default paper as a form (replaced stays 0).
BOOL GetDefaultPrinterForm(DEVDATA* pdev, PrinterForm* form);

// The form's size and imageable area in 0.1 mm: width, length, left, top, right, bottom.
WORD form_GetPaperSize(HANDLE printer, LPCWSTR name, DWORD index, WORD out[6]);
// A copy of the spooler's form (its name in the caller's 32 characters).
WORD GetDatabaseFormsByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W* form, WCHAR (&formName)[32]);
WORD GetDatabaseFormsByID(HANDLE printer, DWORD index, FORM_INFO_1W* form, WCHAR (&formName)[32]);

// Paper records of the description (category 10); free with ddd_Free.
WORD GetDddPaperByFormName(DFileContext* main, DFileContext* base, LPCWSTR name, Paper** paper);
WORD GetSameDddPaper(DFileContext* main, DFileContext* base, LONG width, LONG length, Paper** paper);
WORD GetDefaultDddPaper(DFileContext* main, DFileContext* base, Paper** paper);

BOOL SetPrinterForm(Paper* paper, PrinterForm* form, BOOL noMargins);
BOOL SetPrinterFormImageableArea(PrinterForm* form, Paper* paper, WORD width, WORD length, BOOL noMargins);
BOOL AdjustCustomPaper(DEVDATA* pdev, WORD width, WORD length, PrinterForm* form);
void AdjustPrinterFormLandscape(DEVDATA* pdev, PrinterForm* form);
BOOL getMarginDefaultEx(Paper* paper, BOOL noMargins, DDD_POINT* leftTop, DDD_POINT* rightBottom);

int IsCustomDddPaper(const Paper* paper);
int IsValidSize(const Paper* paper, WORD width, WORD length);
int IsValidCommand(const Paper* paper);
int IsCutSize(const Paper* paper, WORD width, WORD length);

// 0.1 mm to the forms' 1/256 point and back.
LONG TenthMmToPSReal(LONG v);
LONG PSRealToTenthMm(LONG v);

// Frees the paper records of both forms.
void FreeFormPapers(DEVDATA* pdev);
