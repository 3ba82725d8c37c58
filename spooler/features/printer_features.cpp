// The feature test on the job's settings record and printer data.
#include "features/printer_features.h"

#include "context/inidriver.h"
#include "printer_language/language_features.h"

BOOL Qf_IsSupportFunction(INIDRIVER* ctx, DWORD featureVersion) {
    if (ctx == nullptr)
        return FALSE;
    return Qf_IsSupportFunction(&ctx->devmode.tvk, &ctx->printerData, featureVersion);
}
