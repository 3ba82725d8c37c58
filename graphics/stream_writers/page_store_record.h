// The graphics library's job-data record: the reduced copy of the spooler side's job
// data output that keeps the page store's bookkeeping. It holds the open state and the
// printer handle, the first page of the page store, the count of stored pages and one
// page-information item per stored page. Its spool buffer is never filled here, so
// nothing is ever written through it, and opening and closing only keep the handle.
#pragma once

#include "winapi/base.h"

// Page-information items of the graphics library: the input paper sub-record and the
// landscape flag of the stored page.
#define JOBDATA_PAGEINFO_SIZE 36u

// A growable array of fixed-size items in zeroed engine memory.
struct VariableArray {
    WORD capacity; // items
    WORD itemSize; // bytes
    WORD growth;   // items added by each expansion
    BYTE* items;
};

struct JobData {
    BOOL opened;
    HANDLE printer;
    WORD firstPage;
    WORD storedCount;
    BOOL pageStoreInUse;
    BOOL storing; // a page is being stored
    VariableArray pageInfo;
};

// Results are 0 or -1; every operation fails on a NULL record.
JobData* jobData_enable();
int jobData_disable(JobData* state);
int jobData_open(JobData* state, HANDLE printer);
int jobData_close(JobData* state, int flag);
// Starts the page-information array: first page number, item size, growth in items.
int jobData_page_startToUse(JobData* state, WORD firstPage, WORD itemSize, WORD growth);
int jobData_page_endToUse(JobData* state);
// The page must be the next one of the store (first page + stored count).
int jobData_page_startToStore(JobData* state, WORD page);
int jobData_page_endToStore(JobData* state);
// The page lies in first .. first + capacity - 1 and size is the item size.
int jobData_page_setPageInfo(JobData* state, WORD page, DWORD size, const void* item);
int jobData_page_getPageInfo(JobData* state, WORD page, DWORD size, void* item);
