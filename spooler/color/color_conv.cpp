// The colour stage: dispatch by opcode, stage 1 of the colour records (judgement, then
// the text or graphics conversion), and the two image stages around the image link.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cache/attribute_cache.h"
#include "color/color_conv.h"
#include "color/color_image.h"
#include "color/few_color.h"
#include "command_stream.h"
#include "compress/image_compression.h"
#include "drawing_records.h"
#include "context/inidriver.h"
#include "output/job_output.h"
#include "setting_ids.h"

using namespace colorconv;

namespace colorconv {

// Gives a view of an image record: the pointers lead into the payload itself, so writes through
// them change the record, and the view must not outlive it. The float opcode moves the head fields
// by a fixed shift, which later writers must add too.
Image image_of(LPBYTE payload) {
    Image image;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    image.shift = opcode == TVKOP_DRAWIMAGEF ? kFloatShift : 0;
    const DWORD s = image.shift;
    const std::span<const uint8_t> head{payload, TVKObjHeader(payload)->dwLength};
    // A head too short for its fields leaves the image as first constructed, and callers must test
    // valid before they use it.
    if (head.size() < kHeadSize + s)
        return image;
    auto u16 = [&](DWORD at) { return DWORD(kav_u16le(head, at + s)); };
    auto u32 = [&](DWORD at) { return DWORD(kav_u32le(head, at + s)); };
    image.valid = true;
    image.head = payload;
    image.kind = payload[kKind + s];
    image.width = u16(kWidth);
    image.height = u16(kHeight);
    image.processFlag = payload[kProcessFlag + s];
    image.sampleBits = payload[kSampleBits + s];
    image.maskLength = payload[kMaskFlag + s] == kPartPresent ? u32(kMaskLength) : 0;
    if (payload[kDataFlag + s] == kPartPresent) {
        image.data = TVKObjPart(payload, TVKOBJ_IMAGE_DATA);
        // The length counts only when the data part exists, so a null data pointer goes with
        // length 0.
        image.dataLength = image.data != nullptr ? u32(kDataLength) : 0;
    }
    image.palette = TVKObjPart(payload, TVKOBJ_IMAGE_PALETTE);
    if (image.palette != nullptr) {
        image.paletteBytes = u16(kPaletteBytes);
        DWORD entries = u16(kPaletteEntries);
        // The entry count comes from the record and is cut to the whole three-byte entries that
        // the palette bytes can hold: 16 entries in 30 bytes become 10. Loops over the palette
        // rely on this bound.
        if (entries > image.paletteBytes / 3)
            entries = image.paletteBytes / 3;
        image.paletteEntries = entries;
    }
    return image;
}

// Answers the pixel count when the image can be converted in place as packed three-byte pixels,
// else 0, so one number serves as both test and loop length. Rows are taken without padding.
size_t image_colorPixels(const Image& image) {
    const size_t pixels = size_t(image.width) * image.height;
    // Dividing the length avoids the overflow that pixels * 3 could meet. A 10 x 10 image needs
    // 300 bytes; with 299 the quotient is 99, below 100, and the answer is 0.
    if (!image.valid || image.kind != IMAGECOMP_KIND_COLOR || image.data == nullptr ||
        image.dataLength / 3 < pixels)
        return 0;
    return pixels;
}

// Rewrites kind and data length in the record's head after the pixels have been replaced. The
// Image passed in keeps its old kind and dataLength, so read them again with image_of if they are
// needed afterwards.
void image_setData(const Image& image, BYTE kind, DWORD dataLength) {
    image.head[kKind + image.shift] = kind;
    kav_put_u32le({image.head, kHeadSize + image.shift}, kDataLength + image.shift, dataLength);
}

// The page's few-colour count lives in the receiver's bytes of the page-control record.
static_assert(sizeof(FewColorInfo) <= sizeof(PageCtrl::receiverState));

// Hands out a copy, since the count is stored as plain bytes; memcpy avoids any question of
// alignment. Changes to the copy are lost unless page_setFewColor writes it back.
void page_fewColor(INIDRIVER* ctx, FewColorInfo* info) {
    std::memcpy(info, ctx->pageCtrl.receiverState, sizeof *info);
}

void page_setFewColor(INIDRIVER* ctx, const FewColorInfo& info) {
    std::memcpy(ctx->pageCtrl.receiverState, &info, sizeof info);
}

} // namespace colorconv

namespace {

// Kind byte of a colour field or raster pattern: 4 goes with three bytes (blue, green, red), 3
// with a single gray byte.
constexpr BYTE kColorKindBGR = 4;
constexpr BYTE kColorKindGray = 3;
constexpr DWORD kColorField = 5;
// With both sides at this limit the pixel count is 4,294,836,225, which still fits the DWORD
// counts given to the conversion calls.
constexpr DWORD kMaxSide = 65535;

// The buffers come from malloc, so they must go back through free and not through delete[].
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<BYTE[], FreeDeleter>;

// Returns null when memory runs out instead of throwing, and each caller tests for it. At least
// one byte is asked for, because malloc(0) may return null and would look like a failure.
Buffer l_alloc(size_t bytes) {
    return Buffer(static_cast<BYTE*>(std::malloc(bytes > 0 ? bytes : 1)));
}

// Conversion needs both the parameters and the judge. When either is missing, the stage-1
// functions pass the record on unconverted instead of failing the job.
bool l_ready(INIDRIVER* ctx) {
    return ctx->pColorParam != nullptr && ctx->pColorJudge != nullptr;
}

// Ends a failed record: the payload is freed here, so the caller must return the 0 at once and not
// touch the payload again.
int l_fail(INIDRIVER* ctx, LPBYTE payload) {
    TVKFreeObj(ctx, payload);
    return 0;
}

// The judgement of an object's colours, with the page's few-colour count.
int l_judge(INIDRIVER* ctx, LPCBYTE pixels, DWORD width, DWORD height, LPCBYTE palette, DWORD entries,
            DWORD kind, DWORD bits) {
    // The judge works on a local copy of the page's count, which is written back whatever the
    // result, so what it has counted carries over to the next object of the page.
    FewColorInfo fewColor;
    page_fewColor(ctx, &fewColor);
    const int result = ColorJudge_JudgeObjectColor(ctx->pColorJudge, &fewColor, ctx, pixels, width, height,
                                                   palette, entries, kind, bits);
    page_setFewColor(ctx, fewColor);
    return result;
}

// The colour field at `at` (kind, blue, green, red, reserved): judged when asked, then
// converted as text or graphics. Colours of another kind than three bytes pass as they
// are. False when the object fails.
bool l_convertColorField(INIDRIVER* ctx, LPBYTE payload, DWORD at, int kind, bool judge) {
    // The whole five-byte field must lie inside the record: a field at offset 2 needs at least 7
    // bytes.
    if (TVKObjHeader(payload)->dwLength < at + kColorField)
        return false;
    LPBYTE field = payload + at;
    if (field[0] != kColorKindBGR)
        return true;
    // A single colour is judged as an image of 1 x 1 pixel with 24 bits, starting after the kind
    // byte.
    if (judge && l_judge(ctx, field + 1, 1, 1, nullptr, 0, kColorKindBGR, 24) != 0)
        return false;
    // The gray test reuses the judgement only when this colour was just judged.
    BYTE out[3] = {};
    const int result = ColorConv_ConvertTextGraph(ctx->pColorParam, ctx->pColorJudge, ctx, &ctx->devmode,
                                                  field + 1, out, 1, 1, kind, judge ? 1 : 0);
    if (result == COLORCONV_RESULT_COLOR) {
        std::memcpy(field + 1, out, 3);
        return true;
    }
    // A gray result fills just out[0]. The field then becomes kind 3, the gray byte and two zeros,
    // so no old green or red stays behind; the reserved byte is left alone.
    if (result == COLORCONV_RESULT_GRAY) {
        field[0] = kColorKindGray;
        field[1] = out[0];
        field[2] = field[3] = 0;
        return true;
    }
    // Negative results, such as no work memory, end here; the field is unchanged and l_colorRecord
    // frees the record.
    return false;
}

// Common path of the records that carry one colour: convert the field at the given offset, then
// hand the record to the image link. After VUQSpool or l_fail the payload no longer belongs to
// this function.
int l_colorRecord(INIDRIVER* ctx, LPBYTE payload, DWORD at, int kind, bool judge = true) {
    if (!l_ready(ctx))
        return VUQSpool(ctx, payload);
    if (!l_convertColorField(ctx, payload, at, kind, judge))
        return l_fail(ctx, payload);
    return VUQSpool(ctx, payload);
}

// The float forms of the three patterns have four more bytes before the colour, so their callers
// add 4 to the offsets. Float images are not covered here; image_of handles their shift.
bool l_isFloat(LPBYTE payload) {
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    return opcode == TVKOP_HATCHPATTERNF || opcode == TVKOP_MASKPATTERNF || opcode == TVKOP_RASTERPATTERNF;
}

// The flat gray of the pixels into gray, then its gray adjustment and the ink density.
void l_grayRoad(ColorConvParam* param, WORD steps, int kind, LPCBYTE source, LPBYTE gray, DWORD width,
                DWORD height) {
    // Works in place on one byte per pixel, so gray needs room for width x height bytes only.
    const size_t pixels = size_t(width) * height;
    cil_ColorToFlatGray(source, gray, width, height);
    if (steps & COLORCONV_STEP_GRAY_ADJUST) {
        const auto* adjust = static_cast<const LCCGrayParam*>(
            param->apEntry[kind == COLORCONV_KIND_TEXT ? COLORCONV_ENTRY_GRAY_TEXT
                                                       : COLORCONV_ENTRY_GRAY_GRAPH]);
        // The adjustment must come before the turn to ink density below, as it works on the flat
        // gray. The step flag is set only if the matching entry exists, so adjust is not tested
        // here.
        cil_LCC_Conv_sGray(adjust, gray, gray, DWORD(pixels));
    }
    cil_SGrayToDGray(gray, gray, width, height);
    // Black printing of a gray: every ink but none becomes full ink.
    if (steps & COLORCONV_STEP_TOBLACK)
        for (size_t i = 0; i < pixels; ++i)
            gray[i] = gray[i] != 0 ? 255 : 0;
}

// The few-colour count of the page ends and, unless its colour mode is settled, the page
// becomes colour: an image whose colours are not processed is not judged.
void l_pageTakesUnjudgedImage(INIDRIVER* ctx) {
    FewColorInfo fewColor;
    page_fewColor(ctx, &fewColor);
    fewColor_giveup(&fewColor);
    page_setFewColor(ctx, fewColor);
    // A settled colour mode is left as it is; otherwise the page is set to colour without looking
    // at the pixels.
    if (jobOutput_isFixedAutoColorMode(ctx) == 0)
        jobOutput_setColorModeToColor(ctx);
}

// Stage 1 for both image forms: judge the colours, correct them in place, then hand the record to
// the image link. Only a payload with process flag 1 is judged or corrected.
int l_imageStage1(INIDRIVER* ctx, LPBYTE payload) {
    const Image image = image_of(payload);
    if (!l_ready(ctx) || !image.valid)
        return VUQSpool(ctx, payload);
    if (image.processFlag != 1) {
        l_pageTakesUnjudgedImage(ctx);
        return VUQSpool(ctx, payload);
    }
    // Judged for the page's colour mode; an image that cannot be judged is still printed.
    const size_t colorPixels = image_colorPixels(image);
    if (colorPixels > 0) {
        // The judge's result is dropped on purpose here, unlike for colour fields and patterns,
        // where a nonzero result fails the record.
        l_judge(ctx, image.data, image.width, image.height, nullptr, 0, IMAGECOMP_KIND_COLOR, 24);
    } else if (image.kind == IMAGECOMP_KIND_INDEX_COLOR && image.data != nullptr &&
               fewColor_imageBytes(image.sampleBits, image.width, image.height) <= image.dataLength) {
        // An indexed image is judged through its palette, and only after the data has been found
        // long enough for its sample size and dimensions.
        l_judge(ctx, image.data, image.width, image.height, image.palette, image.paletteEntries,
                IMAGECOMP_KIND_INDEX_COLOR, image.sampleBits);
    }
    // The correction comes after the judgement, so the page's colour mode is decided on the
    // colours as they arrived. One transform at most is applied: white point/gamma if present,
    // else profile 2.
    ColorConvParam* param = ctx->pColorParam;
    const auto* cst = static_cast<const CSTParam*>(param->apEntry[COLORCONV_ENTRY_WPGAMMA] != nullptr
                                                       ? param->apEntry[COLORCONV_ENTRY_WPGAMMA]
                                                       : param->apEntry[COLORCONV_ENTRY_PROFILE2]);
    // For an indexed image the palette is corrected instead of the pixels; the indexes stay valid
    // and each colour is converted once.
    if (cst != nullptr) {
        if (colorPixels > 0)
            cil_CST_Conv_sBGR(cst, image.data, image.data, DWORD(colorPixels));
        else if (image.kind == IMAGECOMP_KIND_INDEX_COLOR && image.paletteEntries > 0)
            cil_CST_Conv_sBGR(cst, image.palette, image.palette, image.paletteEntries);
    }
    return VUQSpool(ctx, payload);
}

// The raster operation the image stage sees is source copy (kind 2, 204).
bool l_sourceCopy(INIDRIVER* ctx) {
    // The slot holds the page's last raster operation record: one kind byte, then a 32-bit
    // little-endian value. With no record, or one under 5 bytes, the answer is false, so the
    // operation counts as something other than source copy.
    LPBYTE rop = ctx->attrCache.apSlots[CGS_SLOT_ROP];
    if (rop == nullptr || TVKObjHeader(rop)->dwLength < 5)
        return false;
    uint32_t value = 0;
    kav_get_u32le({rop, 5}, 1, &value);
    return rop[0] == IMAGECOMP_ROP_KIND && value == IMAGECOMP_ROP_SRCCOPY;
}

bool l_blackAndWhitePalette(const Image& image) {
    // An empty palette must answer false here; the loop below would otherwise run zero times and
    // report true.
    if (image.paletteEntries == 0)
        return false;
    for (DWORD i = 0; i < image.paletteEntries; ++i) {
        LPCBYTE e = image.palette + 3 * i;
        const bool black = e[0] == 0 && e[1] == 0 && e[2] == 0;
        const bool white = e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF;
        if (!black && !white)
            return false;
    }
    return true;
}

// The colour engine's conversion of a colour image of a good link; false when it fails.
bool l_engineConvert(ColorConvParam* param, const Image& image, size_t pixels) {
    // The flag is cleared first, so running out of memory or an engine error both leave the link
    // marked bad. Stage 2 then skips the engine for images while the flag stays FALSE.
    param->bLinkGood = FALSE;
    Buffer work = l_alloc(pixels * 3);
    if (work == nullptr || param->pfnColorConvert(param->apEntry[COLORCONV_ENTRY_ENGINE], image.data,
                                                  work.get(), image.width, image.height) != 0)
        return false;
    // The engine writes to a separate buffer and the image is overwritten only after it answered
    // 0, so a failed call leaves the pixels as they were.
    std::memcpy(image.data, work.get(), pixels * 3);
    param->bLinkGood = TRUE;
    return true;
}

} // namespace

void ColorToBlanceGray(LPCBYTE bgr, LPBYTE gray, size_t pixels) {
    // Going forward makes the in-place use work: pixel i is read from bytes 3i to 3i + 2 before
    // byte i is written, and i never passes 3i.
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned b = bgr[3 * i], g = bgr[3 * i + 1], r = bgr[3 * i + 2];
        // The weights add up to 256, so white gives 255 - 255 = 0 (no ink) and black gives 255.
        // Pure red gives 77 * 255 >> 8 = 76, thus 179.
        gray[i] = BYTE(255 - ((77 * r + 151 * g + 28 * b) >> 8));
    }
}

// Entry of the colour stage. The chosen function takes over the payload, and either passes it on
// or frees it, so the caller must not use it after the call.
int ColorConv(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    switch (TVKObjHeader(payload)->wOpcode) {
        case TVKOP_SOLIDCOLOR:
            return ColorConv_SolidColor(ctx, payload);
        case TVKOP_HATCHPATTERN:
        case TVKOP_HATCHPATTERNF:
            return ColorConv_HatchPattern(ctx, payload);
        case TVKOP_MASKPATTERN:
        case TVKOP_MASKPATTERNF:
            return ColorConv_MaskPattern(ctx, payload);
        case TVKOP_RASTERPATTERN:
        case TVKOP_RASTERPATTERNF:
            return ColorConv_RasterPattern(ctx, payload);
        case TVKOP_BACKCOLOR:
            return ColorConv_BackColor(ctx, payload);
        case TVKOP_DRAWIMAGE:
            return ColorConv_DrawImageStage1(ctx, payload);
        case TVKOP_DRAWIMAGEF:
            return ColorConv_DrawImageFStage1(ctx, payload);
        default:
            // Records without a colour to convert still go through the image link, so that they
            // keep their place among images that are being held.
            return VUQSpool(ctx, payload);
    }
}

int ColorConv_SolidColor(INIDRIVER* ctx, LPBYTE payload) {
    // A first byte of 0 selects the text settings, any other value the graphics settings. An empty
    // record counts as graphics and then fails the length check of the colour field at offset 2.
    const bool text = TVKObjHeader(payload)->dwLength > 0 && payload[0] == 0;
    return l_colorRecord(ctx, payload, 2, text ? COLORCONV_KIND_TEXT : COLORCONV_KIND_GRAPHICS);
}

int ColorConv_HatchPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_colorRecord(ctx, payload, l_isFloat(payload) ? 9 : 5, COLORCONV_KIND_GRAPHICS);
}

int ColorConv_MaskPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_colorRecord(ctx, payload, l_isFloat(payload) ? 9 : 5, COLORCONV_KIND_GRAPHICS);
}

int ColorConv_BackColor(INIDRIVER* ctx, LPBYTE payload) {
    // Unless the second byte is 1, the colour is converted but not judged for the page, so it adds
    // nothing to the few-colour count. The gray test then has no fresh judgement to reuse and runs
    // with reuse 0.
    const bool opaque = TVKObjHeader(payload)->dwLength > 1 && payload[1] == 1;
    return l_colorRecord(ctx, payload, 2, COLORCONV_KIND_GRAPHICS, opaque);
}

// The pattern data is read from the stream here (the parser reads only the head); its
// width x height three-byte pixels are converted as graphics.
int ColorConv_RasterPattern(INIDRIVER* ctx, LPBYTE payload) {
    // This must come first, even when no conversion is possible: the data still waits in the
    // stream, and the record is not complete without it.
    if (!ParseReadRasterPatternData(ctx, payload))
        return l_fail(ctx, payload);
    if (!l_ready(ctx))
        return VUQSpool(ctx, payload);
    const DWORD s = l_isFloat(payload) ? 4 : 0;
    const std::span<uint8_t> head{payload, TVKObjHeader(payload)->dwLength};
    uint16_t width = 0, height = 0;
    uint32_t length = 0;
    kav_get_u16le(head, 7 + s, &width);
    kav_get_u16le(head, 9 + s, &height);
    kav_get_u32le(head, 12 + s, &length);
    LPBYTE data = TVKObjPart(payload, TVKOBJ_PATTERN_DATA);
    const size_t pixels = size_t(width) * height;
    // A pattern of another kind, without pixels or with too little data is passed on unchanged,
    // not failed. An 8 x 8 pattern needs 192 bytes; 191 / 3 = 63 is below 64, so it is left alone.
    if (payload[5 + s] != kColorKindBGR || pixels == 0 || length / 3 < pixels)
        return VUQSpool(ctx, payload);
    if (l_judge(ctx, data, width, height, nullptr, 0, kColorKindBGR, 24) != 0)
        return l_fail(ctx, payload);
    // Room for three bytes a pixel is enough for either result, as the gray one uses just the
    // first third.
    Buffer out = l_alloc(pixels * 3);
    if (out == nullptr)
        return l_fail(ctx, payload);
    // Reuse is 1 because l_judge has just judged these same pixels; the two calls must stay in
    // this order.
    const int result = ColorConv_ConvertTextGraph(ctx->pColorParam, ctx->pColorJudge, ctx, &ctx->devmode,
                                                  data, out.get(), width, height, COLORCONV_KIND_GRAPHICS, 1);
    if (result == COLORCONV_RESULT_COLOR) {
        std::memcpy(data, out.get(), pixels * 3);
    } else if (result == COLORCONV_RESULT_GRAY) {
        // Gray data fills the front of the old data, and kind and length must change with it. For
        // 8 x 8 pixels the length goes from 192 to 64.
        std::memcpy(data, out.get(), pixels);
        payload[5 + s] = kColorKindGray;
        kav_put_u32le(head, 12 + s, uint32_t(pixels));
    } else {
        return l_fail(ctx, payload);
    }
    return VUQSpool(ctx, payload);
}

// The steps of a text or graphics colour. A judgement state that already holds the
// object's answer (reuse) decides the gray test without judging again; a state of "not
// judged" (the page's colour mode is decided) makes the gray test judge the colour
// itself. In no state are the steps left out: the corrections and the colour to black
// the settings ask for apply to every object, whatever came before it on the page.
WORD _ColorConv_CheckConditionTextGraph(ColorConvParam* param, ColorJudgeInfo* judge, TVKDEVMODEEX* devmode,
                                        LPCBYTE source, DWORD width, DWORD height, int kind, DWORD reuse) {
    // Without parameters no step is chosen, since all corrections come from their entries.
    if (param == nullptr)
        return 0;
    const bool text = kind == COLORCONV_KIND_TEXT;
    const LONG colorMode = setting_or(devmode, DDMID_COLORMODE, 0);
    const LONG grayJudgement = setting_or(devmode, DDMID_GRAYJUDGEMENT, 0);
    const LONG toBlackSetting = setting_or(devmode, DDMID_COLORTOBLACK, 0);
    // Both settings use the same code: 1 for text, 2 for graphics, 3 for both. Each kind therefore
    // compares with its own number and with 3.
    const LONG own = text ? 1 : 2;
    const bool grayOn = colorMode != 1 && (grayJudgement == own || grayJudgement == 3);
    const bool toBlack = toBlackSetting == own || toBlackSetting == 3;
    const LPVOID* entry = param->apEntry;
    WORD steps = 0;
    bool grayHit = false;
    // The gray test runs only when the settings ask for it; the && keeps the judge from being
    // called otherwise. Colour mode 1, in which stage 2 turns images to gray, switches it off.
    if (grayOn && ColorJudge_JudgeObjectColorForGrayH(judge, source, width, height, IMAGECOMP_KIND_COLOR, 24,
                                                      reuse) == COLORJUDGE_GRAY) {
        grayHit = true;
        steps |= COLORCONV_STEP_FLATGRAY;
        if (entry[text ? COLORCONV_ENTRY_GRAY_TEXT : COLORCONV_ENTRY_GRAY_GRAPH] != nullptr)
            steps |= COLORCONV_STEP_GRAY_ADJUST;
    }
    // The colour corrections are left out for a colour found gray, and in colour mode 1 when black
    // is asked for. Missing entries never set a flag, so the conversion can use the entries
    // without testing them.
    if ((colorMode != 1 && !grayHit) || (colorMode == 1 && !toBlack)) {
        if (entry[text ? COLORCONV_ENTRY_ADJUST_TEXT : COLORCONV_ENTRY_ADJUST_GRAPH] != nullptr)
            steps |= COLORCONV_STEP_ADJUST;
        if (entry[COLORCONV_ENTRY_WPGAMMA] != nullptr)
            steps |= COLORCONV_STEP_WPGAMMA;
        if (entry[COLORCONV_ENTRY_PROFILE1] != nullptr)
            steps |= COLORCONV_STEP_PROFILE1;
    }
    // Black is added on either path. Gray text with a gray adjustment and black gives 0x01 + 0x04
    // + 0x20 = 0x25; coloured text with white point/gamma, adjustment and black gives 0x08 + 0x02
    // + 0x20 = 0x2A.
    if (toBlack)
        steps |= COLORCONV_STEP_TOBLACK;
    return steps;
}

// Carries out the chosen steps in a work buffer and copies the result out at the end, so source
// and destination may be the same and an early error leaves the destination untouched. The steps
// must come from the check function with the same parameters and kind.
int _ColorConv_ConvertTextGraphObject(ColorConvParam* param, WORD steps, int kind, LPCBYTE source,
                                      LPBYTE destination, DWORD width, DWORD height) {
    if (param == nullptr)
        return -1;
    if (width > kMaxSide || height > kMaxSide)
        return -5;
    const size_t pixels = size_t(width) * height;
    Buffer work = l_alloc(pixels * 3);
    if (work == nullptr)
        return -5;
    // Flat gray excludes the colour steps below. Only width x height bytes are written to the
    // destination, and the result code is the caller's sole sign of the smaller format.
    if (steps & COLORCONV_STEP_FLATGRAY) {
        l_grayRoad(param, steps, kind, source, work.get(), width, height);
        std::memcpy(destination, work.get(), pixels);
        return COLORCONV_RESULT_GRAY;
    }
    std::memcpy(work.get(), source, pixels * 3);
    const LPVOID* entry = param->apEntry;
    // The order of these blocks matters, not the values of the flags: each works on the output of
    // the one before.
    if (steps & COLORCONV_STEP_WPGAMMA)
        cil_CST_Conv_sBGR(static_cast<const CSTParam*>(entry[COLORCONV_ENTRY_WPGAMMA]), work.get(),
                          work.get(), DWORD(pixels));
    if (steps & COLORCONV_STEP_PROFILE1)
        cil_CST_Conv_sBGR(static_cast<const CSTParam*>(entry[COLORCONV_ENTRY_PROFILE1]), work.get(),
                          work.get(), DWORD(pixels));
    if (steps & COLORCONV_STEP_ADJUST)
        cil_LCC_Conv_sBGR(
            static_cast<const LCCParam*>(entry[kind == COLORCONV_KIND_TEXT ? COLORCONV_ENTRY_ADJUST_TEXT
                                                                           : COLORCONV_ENTRY_ADJUST_GRAPH]),
            work.get(), work.get(), DWORD(pixels));
    // Black comes last, so it acts on the corrected colours and no later correction can lighten
    // its result.
    if (steps & COLORCONV_STEP_TOBLACK)
        cil_ColorToBlack(work.get(), work.get(), width, height);
    std::memcpy(destination, work.get(), pixels * 3);
    return COLORCONV_RESULT_COLOR;
}

int ColorConv_ConvertTextGraph(ColorConvParam* param, ColorJudgeInfo* judge, INIDRIVER*,
                               TVKDEVMODEEX* devmode, LPCBYTE source, LPBYTE destination, DWORD width,
                               DWORD height, int kind, DWORD reuse) {
    if (param == nullptr || source == nullptr || destination == nullptr)
        return -1;
    // The size is tested before the steps are chosen, so an object that is too large never reaches
    // the gray judgement.
    if (width > kMaxSide || height > kMaxSide)
        return -5;
    // The chosen steps are also stored in the parameters, separately for text and graphics, and
    // each conversion overwrites the last value of its kind.
    const WORD steps =
        _ColorConv_CheckConditionTextGraph(param, judge, devmode, source, width, height, kind, reuse);
    (kind == COLORCONV_KIND_TEXT ? param->wTextSteps : param->wGraphSteps) = steps;
    return _ColorConv_ConvertTextGraphObject(param, steps, kind, source, destination, width, height);
}

// Both image entries share one body, because image_of reads the opcode and finds the shifted
// fields itself.
int ColorConv_DrawImageStage1(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageStage1(ctx, payload);
}

int ColorConv_DrawImageFStage1(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageStage1(ctx, payload);
}

// Finishes an image on its way to the image stage: engine, image adjustment, then gray, each in
// place on the result of the one before. Without parameters, or with a process flag other than 1,
// the record goes on unchanged.
int ColorConv_DrawImageStage2(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return 0;
    ColorConvParam* param = ctx->pColorParam;
    Image image = image_of(payload);
    if (param != nullptr && image.valid && image.processFlag == 1) {
        const size_t colorPixels = image_colorPixels(image);
        // The engine is used only while the link is good and for full three-byte images; indexed
        // images skip it. If it fails, the record is freed and 0 is returned.
        if (param->bLinkGood && colorPixels > 0 && param->pfnColorConvert != nullptr &&
            !l_engineConvert(param, image, colorPixels))
            return l_fail(ctx, payload);
        const auto* adjust = static_cast<const LCCParam*>(param->apEntry[COLORCONV_ENTRY_ADJUST_IMAGE]);
        if (adjust != nullptr) {
            if (colorPixels > 0)
                cil_LCC_Conv_sBGR(adjust, image.data, image.data, DWORD(colorPixels));
            else if (image.kind == IMAGECOMP_KIND_INDEX_COLOR && image.paletteEntries > 0)
                cil_LCC_Conv_sBGR(adjust, image.palette, image.palette, image.paletteEntries);
        }
        // Colour mode 1 asks for gray output, so every colour or indexed image that can be
        // converted becomes gray ink density here.
        const bool grayOutput = setting_or(&ctx->devmode, DDMID_COLORMODE, 0) == 1;
        const bool indexColor = image.kind == IMAGECOMP_KIND_INDEX_COLOR && image.paletteEntries > 0;
        // Three bytes shrink to one inside the same buffer, so the head must be corrected
        // afterwards: 100 x 50 pixels go from 15000 bytes to 5000, with 8 bits per component.
        if (colorPixels > 0 && grayOutput) {
            ColorToBlanceGray(image.data, image.data, colorPixels);
            image_setData(image, IMAGECOMP_KIND_GRAY, DWORD(colorPixels));
            payload[kComponentBits + image.shift] = 8;
        } else if (indexColor && (grayOutput || (l_blackAndWhitePalette(image) && !l_sourceCopy(ctx)))) {
            // Outside gray output, a palette of pure black and white is also turned to gray,
            // unless the raster operation is source copy. Black becomes 255 and white 0, as ink
            // density; the indexes in the data do not change.
            ColorToBlanceGray(image.palette, image.palette, image.paletteEntries);
            image.head[kKind + image.shift] = IMAGECOMP_KIND_INDEX_GRAY;
            // A gray entry takes one byte, so the palette length now equals the entry count: 256
            // entries go from 768 bytes to 256.
            kav_put_u16le({payload, kHeadSize + image.shift}, kPaletteBytes + image.shift,
                          uint16_t(image.paletteEntries));
        }
    }
    // Any nonzero answer of the image stage becomes 1, to keep to the 1 or 0 that the colour stage
    // returns.
    return ImageComp(ctx, payload) != 0 ? 1 : 0;
}
