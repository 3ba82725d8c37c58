// The few-colour count of a page.
#include "color/few_color.h"

int fewColor_init(FewColorInfo* info, DWORD active, WORD limit, DWORD mode) {
    if (info == nullptr)
        return -1;
    *info = FewColorInfo{};
    for (DWORD& slot : info->colors)
        slot = FEWCOLOR_WHITE;
    if (limit > FEWCOLOR_MAX_LIMIT)
        return -1;
    info->active = active != 0 ? 1 : 0;
    info->limit = limit;
    info->mode = mode;
    return 0;
}

void fewColor_giveup(FewColorInfo* info) {
    if (info != nullptr)
        info->active = 0;
}

void fewColor_countColorsOnPixel(FewColorInfo* info, DWORD color) {
    if (info == nullptr || info->active == 0)
        return;
    color &= FEWCOLOR_WHITE;
    if ((info->mode == 0 || info->mode == 2) && color == FEWCOLOR_WHITE)
        return;
    if (info->mode == 2 && (color & 0xFF) == ((color >> 8) & 0xFF) && (color & 0xFF) == (color >> 16))
        color = 0;
    const WORD used = info->count < FEWCOLOR_SLOTS ? info->count : WORD(FEWCOLOR_SLOTS);
    for (WORD i = 0; i < used; ++i)
        if (info->colors[i] == color)
            return;
    info->count = WORD(info->count + 1);
    if (info->count > info->limit || info->count > FEWCOLOR_SLOTS)
        info->active = 0;
    else
        info->colors[info->count - 1] = color;
}

void fewColor_margeInfo(FewColorInfo* info, const FewColorInfo* other) {
    if (info == nullptr || other == nullptr)
        return;
    if (other->active == 0) {
        fewColor_giveup(info);
        return;
    }
    const WORD used = other->count < FEWCOLOR_SLOTS ? other->count : WORD(FEWCOLOR_SLOTS);
    for (WORD i = 0; i < used && info->active != 0; ++i)
        fewColor_countColorsOnPixel(info, other->colors[i]);
}

int fewColor_addColorCountBits(const FewColorInfo* info, DWORD value, BYTE* out) {
    if (out == nullptr)
        return -1;
    if (value == 2 && info != nullptr && info->active != 0)
        *out = BYTE(info->count * 16u + 2u);
    else
        *out = BYTE(value);
    return 0;
}
