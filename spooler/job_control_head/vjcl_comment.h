// The job information comment, on the job context.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// Makes the job's comment record once per job; 0 success, -1 failure.
int vjclcmnt_initVJCLComment(INIDRIVER* ctx);
// Frees it and clears the pointer.
void vjclcmnt_endVJCLComment(INIDRIVER* ctx);
// Adds a page to the comment with the page's parts, when a page-init record is written:
// 0, or -1 when the page cannot be added (no memory).
int vjclcmnt_setPageInfo(INIDRIVER* ctx);
// Sets the job items from the job records, before the tail writes the comment.
void vjclcmnt_setJobInfo(INIDRIVER* ctx);
// The size of the buffer that vjclcmnt_getVJCLComment fills: 513 bytes.
DWORD vjclcmnt_bufferSizeComment();
// Writes whole comment lines into buffer (vjclcmnt_bufferSizeComment bytes, not
// terminated); *more is 1 while lines are left for the next call. The bytes written, or
// -1 without a comment record.
int vjclcmnt_getVJCLComment(INIDRIVER* ctx, LPBYTE buffer, LPDWORD more);
