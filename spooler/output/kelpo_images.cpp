// The image records "CQ"/"Cq" and the palette record "AV" that goes before an indexed
// image unless the same palette is already in force on the page.
#include "cache/attribute_cache.h"
#include "color/few_color.h"
#include "context/inidriver.h"
#include "drawing_records.h"
#include "output/job_output.h"
#include "output/kelpo_writer.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

using kelpo::Payload;
using kelpo::Writer;

namespace {

constexpr WORD kOpcodeAV = tvk_letter_opcode('A', 'V');
// Versions up to this one take the palette inside the image record.
constexpr DWORD kLastInlinePaletteVersion = 0x0101FFFFu;

constexpr BYTE kPartPresent = 2;
constexpr BYTE kKindPaletteSent = 15;
constexpr BYTE kMethodJpeg = 4; // the image stage's method byte of a JPEG image

// A JPEG image's colours cannot be counted: the page gives up its few-colour count and,
// unless its colour mode is settled, becomes a colour page.
void l_giveUpColorCount(INIDRIVER* ctx) {
    static_assert(sizeof(FewColorInfo) <= sizeof(PageCtrl::receiverState));
    FewColorInfo info;
    std::memcpy(&info, ctx->pageCtrl.receiverState, sizeof info);
    fewColor_giveup(&info);
    std::memcpy(ctx->pageCtrl.receiverState, &info, sizeof info);
    if (jobOutput_isFixedAutoColorMode(ctx) == 0)
        jobOutput_setColorModeToColor(ctx);
}

// One image record, its fields where its layout puts them: the place (position, matrix
// and size) as the record holds it, then the mask, palette and image heads, then the
// mask and image bytes.
template <const TvkLayout& L> BOOL l_outImage(INIDRIVER* ctx, LPBYTE payload) {
    constexpr tvkdraw::TvkImageHead h = tvkdraw::tvk_image_head(L);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(h.size))
        return FALSE;
    const BYTE maskFlag = p.u8(h.maskPresent);
    const BYTE dataFlag = p.u8(h.imagePresent);
    const DWORD maskLength = maskFlag == kPartPresent ? p.u32(h.maskBytes) : 0;
    const DWORD dataLength = dataFlag == kPartPresent ? p.u32(h.imageBytes) : 0;
    LPBYTE mask = Kelpo_Part(payload, TVKOBJ_IMAGE_MASK, -1, maskLength);
    LPBYTE data = Kelpo_Part(payload, TVKOBJ_IMAGE_DATA, -1, dataLength);
    if ((maskLength > 0 && mask == nullptr) || (dataLength > 0 && data == nullptr))
        return FALSE;
    BYTE kind = p.u8(h.colourKind);
    const WORD paletteLength = p.u16(h.paletteBytes);
    LPBYTE palette = nullptr;
    if (dataFlag == kPartPresent && IsIndexColor(kind)) {
        palette = Kelpo_Part(payload, TVKOBJ_IMAGE_PALETTE, -1, paletteLength);
        if (paletteLength > 0 && palette == nullptr)
            return FALSE;
        // The palette entries field goes out as the palette's id.
        const int inForce = SetTVKPalette(ctx, kind, p.u8(h.component), SHORT(p.u16(h.paletteEntries)),
                                          paletteLength, palette);
        if (inForce < 0)
            return FALSE;
        if (inForce == 1) {
            kind = kKindPaletteSent;
            payload[h.colourKind] = kind;
        }
    }
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    for (size_t i = 0; i < tvk_index(L, "mask_present"); ++i) {
        const TvkField& f = L.fields[i];
        if (f.type == TvkType::F32)
            w.f32(p.f32(f.offset));
        else
            w.u16(p.u16(f.offset));
    }
    w.u8(maskFlag);
    if (maskFlag == kPartPresent) {
        w.u8(p.u8(h.maskZero));
        w.u32(maskLength);
    }
    w.u8(dataFlag);
    if (dataFlag == kPartPresent) {
        w.u8(kind);
        if (IsIndexColor(kind)) {
            w.u8(p.u8(h.component));
            w.u16(p.u16(h.paletteEntries));
            w.u16(paletteLength);
            w.bytes(palette, paletteLength);
        }
        w.u8(p.u8(h.processFlag));
        w.u8(p.u8(h.sampleBits));
        w.u8(p.u8(h.usedMethod));
        w.u32(dataLength);
    }
    w.bytes(mask, maskLength);
    w.bytes(data, dataLength);
    if (!w.finish())
        return FALSE;
    // The integer form does the same as the float form.
    if (dataFlag == kPartPresent && p.u8(h.usedMethod) == kMethodJpeg)
        l_giveUpColorCount(ctx);
    return TRUE;
}

} // namespace

bool IsIndexColor(BYTE kind) {
    return kind >= 8 && kind <= 11;
}

int SetTVKPalette(INIDRIVER* ctx, BYTE kind, BYTE bits, SHORT id, WORD length, LPCBYTE palette) {
    if (ctx == nullptr || (length > 0 && palette == nullptr))
        return -1;
    const DDMSLOT version = CoreDDM_GetValueEx(&ctx->devmode.tvk, &ctx->printerData, DDMID_PDLVERSION, 0);
    if (version == DDM_VALUE_FAILED || DWORD(version) <= kLastInlinePaletteVersion)
        return 0;
    // A palette longer than the kept copy is never taken for the last one.
    AttributeCacheState& cache = ctx->attrCache;
    if (cache.bLastPaletteValid && cache.sLastPaletteId == id && cache.bLastPaletteKind == kind &&
        cache.wLastPaletteLength == length && length <= CGS_PALETTE_KEPT &&
        (length == 0 || std::memcmp(cache.abLastPalette, palette, length) == 0))
        return 1;
    cache.bLastPaletteValid = FALSE;
    Writer w(ctx, kOpcodeAV);
    w.u8(kind);
    w.u8(bits);
    w.u16(WORD(id));
    w.u16(length);
    w.bytes(palette, length);
    if (!w.finish())
        return -1;
    const WORD kept = length < CGS_PALETTE_KEPT ? length : WORD(CGS_PALETTE_KEPT);
    if (kept > 0)
        std::memcpy(cache.abLastPalette, palette, kept);
    cache.sLastPaletteId = id;
    cache.bLastPaletteKind = kind;
    cache.wLastPaletteLength = length;
    cache.bLastPaletteValid = TRUE;
    return 1;
}

BOOL OutDrawImage(INIDRIVER* ctx, LPBYTE payload) {
    return l_outImage<tvkdraw::kTvkDrawImage>(ctx, payload);
}

BOOL OutDrawImageF(INIDRIVER* ctx, LPBYTE payload) {
    return l_outImage<tvkdraw::kTvkDrawImageF>(ctx, payload);
}
