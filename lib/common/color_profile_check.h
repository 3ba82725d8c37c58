// The colour profile check: whether a file is an ICC profile the user may choose as the
// source profile of the colour settings.
#pragma once

#include "winapi/windows.h"

// Results of the colour profile check.
#define CIL_ICC_OK 0
#define CIL_ICC_NO_PATH (-1)
#define CIL_ICC_OPEN_FAILED (-2)
#define CIL_ICC_TOO_SHORT (-3) // shorter than the 132-byte header
#define CIL_ICC_CLOSE_FAILED (-4)
#define CIL_ICC_NOT_ICC (-5)    // no "acsp" signature
#define CIL_ICC_WRONG_KIND (-6) // not an RGB profile of class monitor or input device
#define CIL_ICC_WRONG_PCS (-7)  // connection space neither XYZ nor Lab

// Checks that the file (ANSI path) is a colour profile the user may choose.
int cil_Check_ICC_Prof(LPCSTR path);
// The same check of the file at a wide path, read as the path names it (no conversion to
// the ANSI code page, which could name another file or none).
int cil_Check_ICC_ProfW(LPCWSTR path);
