// The colour stage as far as this library carries it yet: no conversion and no image
// link; every object goes straight on to the image stage. A raster pattern still takes
// its pattern data from the stream here, as the parser leaves it to this stage.
#include "color/color_conv.h"

#include "command_stream.h"
#include "compress/image_compression.h"
#include "entry/inidriver.h"
#include "parser/record_object.h"

int ColorConv(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    if (opcode == tvk_letter_opcode('A', 'P') || opcode == tvk_letter_opcode('A', 'p')) {
        if (!ParseReadRasterPatternData(ctx, payload)) {
            TVKFreeObj(ctx, payload);
            return 0;
        }
    }
    if (opcode == TVKOP_IMAGELINK_START || opcode == TVKOP_IMAGELINK_END) {
        TVKFreeObj(ctx, payload);
        return 1;
    }
    return ImageComp(ctx, payload) ? 1 : 0;
}

struct ColorConvParam {
    int unused;
};

int ColorConv_CreateParam(ColorConvParam** param, TVKDEVMODEEX* devmode, HINSTANCE, Finfo*) {
    if (param == nullptr || devmode == nullptr)
        return -1;
    *param = static_cast<ColorConvParam*>(GlobalAlloc(GPTR, sizeof(ColorConvParam)));
    return *param != nullptr ? 0 : -2;
}

int ColorConv_DisposeParam(ColorConvParam** param) {
    if (param != nullptr && *param != nullptr) {
        GlobalFree(*param);
        *param = nullptr;
    }
    return 0;
}

BOOL VUQSpool_IsHolding(INIDRIVER*) {
    return FALSE;
}

int VUQSpoolFlush(INIDRIVER* ctx) {
    return ctx != nullptr ? 1 : 0;
}
