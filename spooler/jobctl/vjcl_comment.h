// The job information comment, on the job context.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// Makes the job's comment record once per job; 0 success, -1 failure.
int vjclcmnt_initVJCLComment(INIDRIVER* ctx);
// Frees it and clears the pointer.
void vjclcmnt_endVJCLComment(INIDRIVER* ctx);
// Adds a page to the comment with the page's parts, when a page-init record is written.
void vjclcmnt_setPageInfo(INIDRIVER* ctx);
