// The ZODU encoder as far as this library carries it yet: no encoder can be made, so
// images that would be encoded stay raw.
#include "compress/zodu_encoder.h"

ZoduEncoder* zoduEncInit(DWORD, DWORD, DWORD) {
    return nullptr;
}

int zoduEncLine(ZoduEncoder*, LPCBYTE, LPBYTE, DWORD) {
    return -1;
}

int zoduEncTerminate(ZoduEncoder*, LPBYTE, DWORD) {
    return -1;
}

uint64_t zoduEncMaxOutputSize(DWORD, DWORD, DWORD) {
    return 0;
}
