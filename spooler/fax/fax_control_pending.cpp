// Fax addresses and the send sheet as far as this library carries them yet: the address
// blob is taken and dropped, no send sheet is written, and no fax number codes are
// available.
#include "fax/fax_control.h"

#include "entry/inidriver.h"

int faxctrl_InitAddressInfo(INIDRIVER* ctx) {
    return ctx != nullptr ? 0 : -1;
}

int faxctrl_DeleteAddressInfo(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    ctx->pAddressInfo = nullptr;
    return 0;
}

int faxctrl_CreateAddressInfoFromMem(INIDRIVER* ctx, DWORD, LPCVOID memory) {
    return ctx != nullptr && memory != nullptr ? 0 : -1;
}

int faxctrl_GetAddressInfo(INIDRIVER* ctx, WORD, LPVOID) {
    return ctx != nullptr ? 0 : -1;
}

int jobOutput_SendsheetUserForm(INIDRIVER* ctx) {
    return ctx != nullptr ? 0 : -1;
}

int jobOutput_SendsheetDefault(INIDRIVER* ctx) {
    return ctx != nullptr ? 0 : -1;
}

int jobOutput_SendsheetString(INIDRIVER* ctx, LPVOID) {
    return ctx != nullptr ? 0 : -1;
}

int GetFANUString(int, LPVOID, LPVOID, DWORD, BOOL, LPBYTE, LPDWORD length) {
    if (length != nullptr)
        *length = 0;
    return 0;
}
