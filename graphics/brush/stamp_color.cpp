// Stamps drawn with transparency: the application's colours give way to the stamp colour
// (setting 301) as a see-through 8 x 8 one-bit pattern; and the stamp brackets.
#include "brush/brush_colors.h"

#include "command_stream.h"
#include "settings/setting_access.h"
#include "stream_writers/drawing_writers.h"
#include "stream_writers/output_buffer.h"

namespace {

constexpr WORD kStampColourSetting = 301; // 0x00BBGGRR
constexpr ULONG kTag = 0x73727674;        // 'tvrs'
constexpr BYTE kBackTransparent = 2;

struct StampMask {
    ULONG percent;
    BYTE rows[8]; // top row first, the leftmost pixel in the most significant bit
};
constexpr StampMask kStampMasks[] = {
    {25, {0xAA, 0x00, 0x55, 0x00, 0xAA, 0x00, 0x55, 0x00}}, // _STAMP_TRANS_25
    {50, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}}, // _STAMP_TRANS_50
    {75, {0xBB, 0xBB, 0xEE, 0xEE, 0xBB, 0xBB, 0xEE, 0xEE}}, // _STAMP_TRANS_75
};

const StampMask* l_mask(ULONG percent) {
    for (const StampMask& m : kStampMasks)
        if (m.percent == percent)
            return &m;
    return nullptr;
}

} // namespace

BOOL SetStampColor(DEVDATA* pdev, ULONG target, ULONG percent) {
    const StampMask* mask = l_mask(percent);
    if (pdev == nullptr || mask == nullptr)
        return FALSE;
    // Red in the low byte of the setting; the device colour has blue there.
    const ULONG rgb = DDMS_GetUlong(pdev, kStampColourSetting);
    const ULONG colour = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);

    // A one-bit realization of 8 rows, each padded to four bytes, and no palette.
    constexpr ULONG kRowBytes = 4, kSize = sizeof(TvkRealizedBrush) + 8 * kRowBytes;
    auto* rb = static_cast<TvkRealizedBrush*>(EngAllocMem(FL_ZERO_MEMORY, kSize, kTag));
    if (rb == nullptr)
        return FALSE;
    rb->width = 8;
    rb->height = 8;
    rb->pixelFormat = BMF_1BPP;
    rb->flags = BMF_TOPDOWN;
    rb->paletteOffset = kSize;
    rb->hatch = HS_DDI_MAX + 1;
    BYTE* bits = reinterpret_cast<BYTE*>(rb) + sizeof(TvkRealizedBrush);
    for (ULONG y = 0; y < 8; ++y)
        bits[y * kRowBytes] = mask->rows[y];
    const BOOL sent = SendMaskPattern(pdev, target, colour, nullptr, rb);
    EngFreeMem(rb);
    if (!sent)
        return FALSE;
    tvk_setbackcolor(pdev, BYTE(target), kBackTransparent, colour);
    return TRUE;
}

BOOL pdl_beginstamp(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_STAMP_ON, nullptr, 0);
}

BOOL pdl_endstamp(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_STAMP_OFF, nullptr, 0);
}
