// The positional formatter for message templates.
#pragma once

#include <cstdarg>

#include "winapi/windows.h"

// Wide-character formatting with positional escapes: %1s-%9s and %1d-%9d name an
// argument, %s and %d take the next one, upper-case S and D take an argument and show
// nothing, %% gives a percent sign. String arguments are LPCWSTR, number arguments int.
// A piece that does not fit `capacity` (characters with the NUL; 0: no limit) is left
// out whole. Returns the length of the output.
int OrderedSprintf(LPWSTR output, UINT capacity, LPCWSTR format, ...);
int OrderedVSprintf(LPWSTR output, UINT capacity, LPCWSTR format, va_list args);
