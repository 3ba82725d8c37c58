// Colour judgement of the objects of a page and the few-colour count of their pixels.
#include "color/color_judge.h"

#include "color/few_color.h"
#include "compress/image_compression.h"
#include "output/job_output.h"

bool ColorJudge_IsStrictGray(BYTE r, BYTE g, BYTE b) {
    return r == g && g == b;
}

bool ColorJudge_IsVagueGray(BYTE r, BYTE g, BYTE b) {
    if (ColorJudge_IsStrictGray(r, g, b))
        return true;
    const int avg = (r + g + b) / 3;
    const int t = avg < 192 ? 5 : 2;
    const int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const int hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    return avg - t <= lo && avg + t >= hi;
}

namespace {

using GrayTest = bool (*)(BYTE, BYTE, BYTE);

bool l_isIndexDepth(DWORD bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// The kinds and depths whose pixels are judged and counted.
bool l_isJudgedKind(DWORD kind, DWORD bits) {
    return (kind == IMAGECOMP_KIND_COLOR && bits == 24) ||
           (kind == IMAGECOMP_KIND_INDEX_COLOR && l_isIndexDepth(bits));
}

// True when every three-byte pixel of the image passes the test.
bool l_allPixelsGray(LPCBYTE pixels, size_t bytes, GrayTest isGray) {
    for (size_t i = 0; i + 3 <= bytes; i += 3)
        if (!isGray(pixels[i], pixels[i + 1], pixels[i + 2]))
            return false;
    return true;
}

// A palette of only gray entries makes the image gray at once; otherwise every used
// entry is judged. Indexes past the palette have no colour and are passed over.
bool l_allUsedEntriesGray(LPCBYTE pixels, DWORD width, DWORD height, DWORD bits, LPCBYTE palette,
                          DWORD entries, GrayTest isGray) {
    if (entries > (1u << bits))
        entries = 1u << bits;
    bool gray[256];
    bool allGray = true;
    for (DWORD i = 0; i < entries; ++i) {
        gray[i] = isGray(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
        allGray = allGray && gray[i];
    }
    if (allGray)
        return true;
    const size_t lineBytes = fewColor_lineBytes(bits, width);
    for (DWORD y = 0; y < height; ++y) {
        LPCBYTE line = pixels + y * lineBytes;
        for (DWORD x = 0; x < width; ++x) {
            const BYTE index = fewColor_pixelIndex(line, bits, x);
            if (index < entries && !gray[index])
                return false;
        }
    }
    return true;
}

// COLORJUDGE_COLOR, the gray result of the test, or COLORJUDGE_NOT_JUDGED for an object
// that cannot be judged.
DWORD l_judge(bool strict, LPCBYTE pixels, DWORD width, DWORD height, LPCBYTE palette, DWORD entries,
              DWORD kind, DWORD bits) {
    const size_t bytes = fewColor_imageBytes(bits, width, height);
    if (!l_isJudgedKind(kind, bits) || pixels == nullptr || bytes == 0)
        return COLORJUDGE_NOT_JUDGED;
    const GrayTest isGray = strict ? ColorJudge_IsStrictGray : ColorJudge_IsVagueGray;
    const DWORD grayResult = strict ? COLORJUDGE_GRAY : COLORJUDGE_VAGUE_GRAY;
    if (kind == IMAGECOMP_KIND_COLOR)
        return l_allPixelsGray(pixels, bytes, isGray) ? grayResult : COLORJUDGE_COLOR;
    if (palette == nullptr || entries == 0)
        return COLORJUDGE_NOT_JUDGED;
    return l_allUsedEntriesGray(pixels, width, height, bits, palette, entries, isGray) ? grayResult
                                                                                       : COLORJUDGE_COLOR;
}

} // namespace

int ColorJudge_InitColorJudgeInfo(ColorJudgeInfo** info) {
    if (info == nullptr)
        return -1;
    *info = static_cast<ColorJudgeInfo*>(GlobalAlloc(GPTR, sizeof(ColorJudgeInfo)));
    return *info != nullptr ? 0 : -2;
}

int ColorJudge_DisposeColorJudgeInfo(ColorJudgeInfo** info) {
    if (info == nullptr)
        return -1;
    if (*info != nullptr) {
        GlobalFree(*info);
        *info = nullptr;
    }
    return 0;
}

int ColorJudge_JudgeObjectColor(ColorJudgeInfo* state, FewColorInfo* fewColor, INIDRIVER* ctx, LPCBYTE pixels,
                                DWORD width, DWORD height, LPCBYTE palette, DWORD paletteEntries,
                                DWORD colorKind, DWORD bits) {
    if (state == nullptr || ctx == nullptr)
        return -1;
    if (jobOutput_isFixedAutoColorMode(ctx) != 0) {
        state->state = COLORJUDGE_NOT_JUDGED;
    } else {
        const bool strict = jobOutput_isFixedVagueAutoColor(ctx) == 1;
        state->state = l_judge(strict, pixels, width, height, palette, paletteEntries, colorKind, bits);
        if (state->state == COLORJUDGE_COLOR)
            jobOutput_setColorModeToColor(ctx);
        if (state->state == COLORJUDGE_NOT_JUDGED)
            return -1;
    }
    // The page keeps being counted after its colour is fixed; a count that cannot take
    // these pixels no longer says anything.
    if (fewColor != nullptr && fewColor->active != 0) {
        const bool counted = l_isJudgedKind(colorKind, bits) &&
                             fewColor_countColorsInDIB(fewColor, pixels, width, height, bits, 1, palette,
                                                       paletteEntries, 0) == 0;
        if (!counted)
            fewColor_giveup(fewColor);
    }
    return 0;
}

int ColorJudge_JudgeObjectColorForGrayH(const ColorJudgeInfo* state, LPCBYTE pixels, DWORD width,
                                        DWORD height, DWORD colorKind, DWORD bits, DWORD reuse) {
    if (reuse != 0) {
        if (state == nullptr)
            return -1;
        if (state->state == COLORJUDGE_COLOR || state->state == COLORJUDGE_GRAY)
            return int(state->state);
    }
    const size_t bytes = fewColor_imageBytes(bits, width, height);
    if (colorKind != IMAGECOMP_KIND_COLOR || bits != 24 || pixels == nullptr || bytes == 0)
        return -1;
    return l_allPixelsGray(pixels, bytes, ColorJudge_IsStrictGray) ? COLORJUDGE_GRAY : COLORJUDGE_COLOR;
}
