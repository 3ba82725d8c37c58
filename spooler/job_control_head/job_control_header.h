// The job-control head before a job's KELPO and the tail after it.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// head 1 writes the head, 0 the tail; non-zero when every byte was written.
BOOL OutputVJCL(INIDRIVER* ctx, int head);
