// The image link: between its start (0xFAFF) and end (0xF9FF) records the objects are
// held while the colour engine looks at every colour image of the link; at the end they
// go through stage 2 in order. Whatever cannot be held ends holding and goes on at once.
#include "color/color_conv.h"
#include "color/color_image.h"
#include "command_stream.h"
#include "compress/image_compression.h"
#include "drawing_records.h"
#include "context/inidriver.h"
#include "setting_ids.h"

using namespace colorconv;

namespace {

VUQHANDLE l_handle(const ColorConvParam* param) {
    return param->apEntry[COLORCONV_ENTRY_ENGINE];
}

bool l_isImage(WORD opcode) {
    return opcode == TVKOP_DRAWIMAGE || opcode == TVKOP_DRAWIMAGEF;
}

bool l_enqueue(ColorConvParam* param, LPBYTE payload) {
    auto* entry = static_cast<VUQSpoolEntry*>(GlobalAlloc(GPTR, sizeof(VUQSpoolEntry)));
    if (entry == nullptr)
        return false;
    entry->payload = payload;
    if (param->pQueueTail != nullptr)
        param->pQueueTail->next = entry;
    else
        param->pQueueHead = entry;
    param->pQueueTail = entry;
    return true;
}

// Stage 2 of every held record in order; after a failure the rest are dropped.
bool l_sendQueue(INIDRIVER* ctx, ColorConvParam* param) {
    bool ok = true;
    while (param->pQueueHead != nullptr) {
        VUQSpoolEntry* entry = param->pQueueHead;
        param->pQueueHead = entry->next;
        if (param->pQueueHead == nullptr)
            param->pQueueTail = nullptr;
        LPBYTE payload = entry->payload;
        GlobalFree(entry);
        if (!ok)
            TVKFreeObj(ctx, payload);
        else
            ok = ColorConvStage2(ctx, payload) != 0;
    }
    return ok;
}

// A CQ/Cq of the link: the engine takes a colour image into its view of the link.
void l_addImage(ColorConvParam* param, LPBYTE payload) {
    if (!param->bLinkGood)
        return;
    param->bLinkGood = FALSE;
    const Image image = image_of(payload);
    if (image_colorPixels(image) > 0 &&
        param->pfnCreateParam(l_handle(param), image.data, image.width, image.height) == 0)
        param->bLinkGood = TRUE;
}

// The bytes an image needs while it is held: palette, pixels and mask, plus 4.
ULONGLONG l_heldBytes(LPBYTE payload) {
    const Image image = image_of(payload);
    return ULONGLONG(image.paletteBytes) + image.dataLength + image.maskLength + 4;
}

int l_linkStart(INIDRIVER* ctx, ColorConvParam* param, LPBYTE payload) {
    // Records still held from a link that never ended go on first.
    const bool ok = param == nullptr || VUQSpoolFlush(ctx) != 0;
    TVKFreeObj(ctx, payload);
    if (!ok)
        return 0;
    if (param != nullptr)
        param->bEngineMode = BYTE(setting_or(&ctx->devmode, DDMID_COLORENGINEMODE, 0));
    if (param != nullptr && param->bEngineMode != 0 && l_handle(param) != nullptr &&
        param->pfnCreateParamBegin != nullptr &&
        param->pfnCreateParamBegin(l_handle(param), param->bEngineMode) == 0) {
        param->bQueuing = TRUE;
        param->bLinkGood = TRUE;
    }
    return 1;
}

int l_linkEnd(INIDRIVER* ctx, ColorConvParam* param, LPBYTE payload) {
    bool ok = true;
    if (param != nullptr) {
        if (param->bQueuing && param->bLinkGood) {
            param->bLinkGood = FALSE;
            if (param->pfnCreateParamEnd(l_handle(param)) == 0)
                param->bLinkGood = TRUE;
        }
        ok = l_sendQueue(ctx, param);
        if (l_handle(param) != nullptr && param->pfnDeleteParam != nullptr)
            param->pfnDeleteParam(l_handle(param));
        param->bQueuing = FALSE;
        param->bLinkGood = FALSE;
    }
    TVKFreeObj(ctx, payload);
    return ok ? 1 : 0;
}

} // namespace

BOOL CheckMemoryRequired(ULONGLONG bytes) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    const ULONGLONG quarter = bytes > (~0ULL >> 2) ? ~0ULL : bytes * 4;
    const ULONGLONG pages = quarter / 4096 + 1;
    const ULONGLONG need = pages > (~0ULL / 4096) ? ~0ULL : pages * 4096;
    return ULONGLONG(status.dwAvailPageFile) >= need;
}

BOOL VUQSpool_IsHolding(INIDRIVER* ctx) {
    return ctx != nullptr && ctx->pColorParam != nullptr && ctx->pColorParam->bQueuing &&
           ctx->pColorParam->pQueueHead != nullptr;
}

int VUQSpoolFlush(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return 0;
    ColorConvParam* param = ctx->pColorParam;
    if (param == nullptr)
        return 1;
    // The engine has not seen the end of the link: nothing held is converted by it.
    param->bLinkGood = FALSE;
    const bool ok = l_sendQueue(ctx, param);
    param->bQueuing = FALSE;
    return ok ? 1 : 0;
}

int ColorConvStage2(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    if (l_isImage(TVKObjHeader(payload)->wOpcode))
        return ColorConv_DrawImageStage2(ctx, payload);
    return ImageComp(ctx, payload) != 0 ? 1 : 0;
}

int VUQSpool(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    ColorConvParam* param = ctx->pColorParam;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    if (opcode == TVKOP_IMAGELINK_START)
        return l_linkStart(ctx, param, payload);
    if (opcode == TVKOP_IMAGELINK_END)
        return l_linkEnd(ctx, param, payload);
    if (param == nullptr || !param->bQueuing)
        return ColorConvStage2(ctx, payload);
    bool held;
    if (l_isImage(opcode)) {
        l_addImage(param, payload);
        held = param->bLinkGood && CheckMemoryRequired(l_heldBytes(payload)) && l_enqueue(param, payload);
    } else {
        held = l_enqueue(param, payload);
    }
    if (held)
        return 1;
    // Holding ends: what is held goes on, then this object.
    if (VUQSpoolFlush(ctx) == 0) {
        TVKFreeObj(ctx, payload);
        return 0;
    }
    return ColorConvStage2(ctx, payload);
}
