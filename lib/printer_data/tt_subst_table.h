// The printer's TrueType substitution table: which printer-resident device font
// replaces which TrueType face. One block of UTF-16 text, pairs of NUL-terminated
// strings {TrueType face, device font} ended by an empty string; an empty table is the
// single NUL. Keys are compared exactly. Stored as the chunked printer data
// "FontSubTable".
//
// Every table handed out is one zero-initialised global-memory block owned by the
// caller and freed with ttsb_FreeTrueTypeSubstTable.
#pragma once

#include "printer_data/font_info_record.h" // ttsb_FreeTrueTypeSubstTable
#include "ddd/printer_description.h"
#include "winapi/windows.h"

// The stored table, else the default from the printer's description; NULL when
// neither can be had. The kernel variant builds the default only from the printer
// given as the third argument.
#ifdef KAV_KERNEL
LPBYTE ttsb_CurrentTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused, HANDLE descriptionPrinter);
#else
LPBYTE ttsb_CurrentTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused);
#endif
// The stored table only; NULL when none is stored or it cannot be read.
LPBYTE ttsb_CurrentTrueTypeSubstTableNODEFAULT(HANDLE hPrinter, LPVOID unused);
// The default table from the description's font records; NULL on any failure.
LPBYTE ttsb_DefaultTrueTypeSubstTable(Finfo* handle);
// The device font paired with the face inside the table, or NULL.
LPCWSTR ttsb_FindTrueTypeSubstTable(LPCBYTE table, LPCWSTR face);
#ifndef KAV_KERNEL
// Stores the table (up to and including its final NUL) as "FontSubTable".
BOOL ttsb_SetTrueTypeSubstTable(HANDLE hPrinter, LPVOID unused, LPCBYTE table);
// A new table with the face paired with the device font (NULL removes the pair); the
// old table stays unchanged. NULL for NULL arguments or without memory.
LPBYTE ttsb_ModifyTrueTypeSubstTable(LPCBYTE table, LPCWSTR face, LPCWSTR deviceFont);
// Keeps a stored table; otherwise stores the description's default. TRUE when a table
// is kept or stored.
BOOL UpgradeTrueTypeSubstTable(HANDLE hPrinter, LPVOID reserved, Finfo* handle);
#endif
