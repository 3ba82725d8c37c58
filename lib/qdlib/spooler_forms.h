// The spooler's forms database as the library reads it: all forms, or a form's name by position.
//
// Every block a function here returns is zero-initialised memory of qdlib/qdlib_memory.h
// (global memory, engine memory in the kernel variant) that the caller frees.
#pragma once

#include "winapi/windows.h"

// Result codes of the forms functions.
#define QDLIB_FORM_OK 1
#define QDLIB_FORM_NOT_FOUND 2
#define QDLIB_FORM_SPOOLER_ERROR 3
#define QDLIB_FORM_NO_MEMORY 10

// All forms of the spooler (level 1) in one new block; 1 ok, 3 spooler error,
// 10 no memory or NULL arguments. *forms is NULL on failure.
WORD MyEnumForms(HANDLE hPrinter, FORM_INFO_1W** forms, LPDWORD size, LPDWORD count);
// New copy of the name of the form at 1-based position formId; 1 ok, 2 id 0 or past
// the end, 3 no forms or spooler error, 10 NULL arguments or no memory. *name is NULL
// on any failure.
WORD GetDatabaseFormNameByID(HANDLE hPrinter, DWORD formId, LPWSTR* name);
// The same name, or NULL.
LPWSTR GetFormNameByID(HANDLE hPrinter, DWORD formId);
