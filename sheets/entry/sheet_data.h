// The data of a document or printer sheet: built from the printer when the sheet opens
// (uiLParamTbl with its uiData and one set of settings), freed when it closes; and the
// document-property file that carries a record's non-device data.
#pragma once

#include "framework/ui_data.h"

// Setting 374: path of the document-property file of the record; 439: 1 when the
// record's non-device data lies in that file, 0 when stored as the user's default.
#define SHEET_DOCUMENT_PROPERTY_FILE 374
#define SHEET_DOCUMENT_PROPERTY_KIND 439

// Storage kinds of the non-device data: 1 a document-property file; 3 (setting 439 is 1)
// and 2 the printer data. Kinds 3 and 2 are stored and read alike: the store makes no
// difference between them.
#define SHEET_STORAGE_FILE 1
#define SHEET_STORAGE_DEFAULT 2
#define SHEET_STORAGE_FROM_FILE 3

// The sheet's table over the printer's record, the input record merged into it (unless
// the mode has DM_USER_DEFAULT), the user-defined sizes of the forms database in its
// printer data and its non-device data; NULL on any failure, with nothing left made.
uiLParamTbl* FillUiLParam(HANDLE hPrinter, TVKDEVMODE* input, DWORD mode);
// Frees the table and its uiData with everything they own (the description handle, the
// copies, the page handles, the tool tips, the favorites work area and control tables
// when still there, the fax address list). NULL is ignored.
void destroyUiLParam(uiLParamTbl* table);
// A new empty file with a unique "QDF" name in the temporary folder (else the Windows,
// the system, the current folder: the first that can be read) into the 260-character
// buffer. FALSE, with the buffer empty, when no such file can be made.
BOOL MakeTempFileName(LPWSTR buffer);

// Setting 374 of the record when it names a document-property file the driver made in
// the user's temporary folder ("QDF" and hexadecimal digits, ".TMP"); else FALSE with
// the buffer empty. The path comes from an application's record: no other file is ever
// read or written through it.
BOOL GetDocumentPropertyFile(TVKDEVMODE* devmode, LPWSTR buffer);
// Writes setting 374 (an empty text clears it).
BOOL SetDocumentPropertyFile(TVKDEVMODE* devmode, LPCWSTR path);
