// Whether the current user holds administrator rights.
#pragma once

#include "winapi/windows.h"

// TRUE when the groups of the process token include the local Administrators group
// (S-1-5-32-544); FALSE otherwise or when the token cannot be read.
BOOL uiGetUserPermission();
