// Fax addresses of the job and the send sheet. Results 0 success, -1 failure.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

int faxctrl_InitAddressInfo(INIDRIVER* ctx);
int faxctrl_DeleteAddressInfo(INIDRIVER* ctx);
int faxctrl_CreateAddressInfoFromMem(INIDRIVER* ctx, DWORD size, LPCVOID memory);
// Fills the current address information record for destination index.
int faxctrl_GetAddressInfo(INIDRIVER* ctx, WORD index, LPVOID info);

int jobOutput_SendsheetUserForm(INIDRIVER* ctx);
int jobOutput_SendsheetDefault(INIDRIVER* ctx);
int jobOutput_SendsheetString(INIDRIVER* ctx, LPVOID addressInfo);
