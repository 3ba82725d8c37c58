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

// The fax number codes of a destination ("@FANU=" kind 1, "@FAEN=" kind 2) into buffer
// (bufferSize bytes), each code line ending in CR LF; *length the bytes written. 1 when
// written.
int GetFANUString(int kind, LPVOID entry, LPVOID lineKit, DWORD bufferSize, BOOL jobAttribute, LPBYTE buffer,
                  LPDWORD length);
