// External setting numbers: the stable numbers of favorites files and the hidden-mark
// attribute list, mapped to and from setting ids.
#pragma once

#include "winapi/windows.h"

// The stable number of favorites files and the hidden-mark attribute list -> setting
// id. Numbers of records of version 0x5002 go through their own list first. 1 found,
// 0 not found.
BOOL qdLib_ConvertDmaIDtoFuncID(WORD externalId, LPWORD settingId, WORD sourceVersion);
// Setting id -> external number; 1 found, 0 not found.
BOOL qdLib_ConvertFuncIDtoDmaID(WORD settingId, LPWORD externalId);
