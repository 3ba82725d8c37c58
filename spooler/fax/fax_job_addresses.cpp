// The fax addresses of a job: the job's copy of the address blob and the line-kit
// record, read from the job context.
#include "context/inidriver.h"
#include "fax/fax_control.h"
#include "fax/fax_settings.h"

int faxctrl_InitAddressInfo(INIDRIVER* ctx) {
    return faxctrl_DeleteAddressInfo(ctx);
}

int faxctrl_DeleteAddressInfo(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    DeleteFaxAddressInfo(ctx->pAddressInfo);
    ctx->pAddressInfo = nullptr;
    return 0;
}

int faxctrl_CreateAddressInfoFromMem(INIDRIVER* ctx, DWORD size, LPCVOID memory) {
    if (ctx == nullptr || memory == nullptr)
        return -1;
    WORD count = 0;
    LPBYTE blob = CreateFaxAddressInfoFromMem(ctx->hPrinter, size, memory, &count);
    if (blob == nullptr)
        return -1;
    faxctrl_DeleteAddressInfo(ctx);
    ctx->pAddressInfo = blob;
    return 0;
}

int faxctrl_GetAddressInfo(INIDRIVER* ctx, WORD index, LPVOID info) {
    if (ctx == nullptr || info == nullptr)
        return -1;
    return GetFaxAddressInfo(ctx->pAddressInfo, index, info) ? 0 : -1;
}

int faxctrl_GetLineKitInfo(INIDRIVER* ctx, FaxLineKitInfo* lineKit) {
    if (ctx == nullptr || lineKit == nullptr)
        return -1;
    *lineKit = FaxLineKitInfo{};
    lineKit->dwSetting4111 = faxset_Number(ctx, 4111);
    faxset_CopyText(faxset_Text(ctx, 5141), lineKit->szLine2Prefix, 5);
    lineKit->wLine2Kind = WORD(faxset_Number(ctx, 5142));
    faxset_CopyText(faxset_Text(ctx, 5143), lineKit->szLine1Prefix, 5);
    lineKit->wLine1Kind = WORD(faxset_Number(ctx, 5144));
    lineKit->wOtherLineKind = WORD(faxset_Number(ctx, 5145));
    return 0;
}
