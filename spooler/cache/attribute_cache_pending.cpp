// The attribute cache as far as this library carries it yet: every record goes to its
// output operation and is freed; nothing is kept or compared.
#include "cache/attribute_cache.h"

#include "parser/record_object.h"

BOOL CGSPutObject(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    const BOOL result = header->pfnOutput != nullptr ? header->pfnOutput(ctx, payload) : TRUE;
    TVKFreeObj(ctx, payload);
    return result;
}
