// The printer-language feature test.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// True when the job's printer-language version (setting 8205) is at least the feature
// version.
BOOL Qf_IsSupportFunction(INIDRIVER* ctx, DWORD featureVersion);
