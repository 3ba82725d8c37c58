// The drawing and attribute records: the common pattern (allocate, read whole, resolve
// the offset fields, pass to the colour stage) and the records with parts of their own:
// images, raster patterns, glyph registrations, timing and the end of the job.
#include <bit>
#include <cmath>
#include <cstring>

#include "byte_order.h"
#include "cache/attribute_cache.h"
#include "color/color_conv.h"
#include "compress/image_compression.h"
#include "context/inidriver.h"
#include "drawing_records.h"
#include "output/kelpo_output.h"
#include "parser/parse_handlers.h"

namespace {

std::span<const uint8_t> l_bytes(LPBYTE payload, DWORD length) {
    return {payload, length};
}

// Turns the row's offset fields into parts: each offset must lie inside the payload.
BOOL l_resolveOffsets(LPBYTE payload, DWORD length, const PARSETABLE& row) {
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    for (UINT i = 0; i < row.cOffsets && i < TVKOBJ_MAX_PARTS; ++i) {
        uint32_t offset = 0;
        if (!kav_get_u32le(l_bytes(payload, length), row.abOffsets[i], &offset) || offset > length)
            return FALSE;
        header->apParts[i] = payload + offset;
    }
    return TRUE;
}

// Checks every counted part of the record's layout (the row's offset list, in the same
// order) against the end of its payload: its count field times its unit must fit from
// where the part starts, so that no later stage reads past it. A part with a condition
// is checked only when the condition holds.
BOOL l_partsFit(LPBYTE payload, DWORD length, WORD opcode) {
    const TvkLayout* layout = kavstream::drawing_layout(opcode);
    if (layout == nullptr)
        return TRUE;
    const TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    UINT slot = 0;
    for (size_t i = 0; i < layout->partCount(); ++i) {
        const TvkPart& rule = layout->parts[i];
        if (!tvkdraw::tvk_part_counted(rule))
            continue;
        const LPBYTE part = header->apParts[slot++];
        if (rule.when != nullptr) {
            const int at = tvk_field_offset(*layout, rule.when);
            if (length < DWORD(at) + 1 || payload[at] != rule.whenValue)
                continue;
        }
        const TvkField& count = layout->fields[tvk_field_index(*layout, rule.count)];
        uint32_t n = 0;
        if (part == nullptr ||
            !kav_get_le(l_bytes(payload, length), count.offset, tvk_type_width(count.type), &n) ||
            !kav_fits(length, size_t(part - payload), uint64_t(n) * rule.unit))
            return FALSE;
    }
    return TRUE;
}

// Allocates the record and reads its payload (a short read at the end of data fails the
// job in the parser loop). NULL on failure.
LPBYTE l_readObject(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    if (header.length > PARSER_MAX_PAYLOAD)
        return nullptr;
    LPBYTE payload = TVKAllocObj(ctx, header.length, header.opcode, row.pfnOutput);
    if (payload == nullptr)
        return nullptr;
    GetData(ctx, payload, header.length);
    // The record must hold what its fields say; bytes beyond them (a newer writer's) are
    // read and ignored: the record goes on as long as its fields make it.
    std::string error;
    uint64_t size = header.length;
    if (kavstream::drawing_record_fields_size(header.opcode, l_bytes(payload, header.length), size, error) ==
        kavstream::Describe::Malformed) {
        TVKFreeObj(ctx, payload);
        return nullptr;
    }
    const DWORD length = DWORD(size);
    if (length < header.length) {
        std::memset(payload + length, 0, header.length - length);
        TVKObjHeader(payload)->dwLength = length;
    }
    if (!l_resolveOffsets(payload, length, row) || !l_partsFit(payload, length, header.opcode)) {
        TVKFreeObj(ctx, payload);
        return nullptr;
    }
    return payload;
}

// Allocates a record of head bytes and reads exactly that many; NULL when either fails.
LPBYTE l_readHead(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row, DWORD head) {
    LPBYTE payload = TVKAllocObj(ctx, head, header.opcode, row.pfnOutput);
    if (payload != nullptr && GetData(ctx, payload, head) != head) {
        TVKFreeObj(ctx, payload);
        payload = nullptr;
    }
    return payload;
}

// Reads count bytes of the stream and drops them; false when the stream ends first.
bool l_skip(INIDRIVER* ctx, DWORD count) {
    BYTE scratch[4096];
    while (count != 0) {
        const DWORD want = count < sizeof scratch ? count : DWORD(sizeof scratch);
        if (GetData(ctx, scratch, want) != want)
            return false;
        count -= want;
    }
    return true;
}

BOOL l_passOn(INIDRIVER* ctx, LPBYTE payload) {
    return ColorConv(ctx, payload) != 0;
}

// Reads a variable part of length bytes into a new extension block of the record; what
// the stream no longer holds stays zero.
LPBYTE l_readPart(INIDRIVER* ctx, LPBYTE payload, DWORD length) {
    LPBYTE part = TVKAllocPart(ctx, payload, length);
    if (part != nullptr) {
        // A page's image fills a block of tens of megabytes, whose fresh pages the copy
        // maps as it reaches them. Mapped ahead of it by another thread, the whole block
        // would stand beside the picture's rows that the application still holds while
        // its drawing call goes on.
        const DWORD got = GetData(ctx, part, length);
        if (got < length)
            std::memset(part + got, 0, length - got);
    }
    return part;
}

constexpr tvkdraw::TvkImageHead kImage = tvkdraw::tvk_image_head(tvkdraw::kTvkDrawImage);
constexpr tvkdraw::TvkImageHead kImageF = tvkdraw::tvk_image_head(tvkdraw::kTvkDrawImageF);
static_assert(tvk_field(tvkdraw::kTvkDrawImage, "palette_bytes").type == TvkType::U16 &&
              tvk_field(tvkdraw::kTvkDrawImage, "mask_bytes").type == TvkType::U32 &&
              tvk_field(tvkdraw::kTvkDrawImage, "image_bytes").type == TvkType::U32);
constexpr BYTE kPartPresent = 2;

BOOL l_parseImage(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row,
                  const tvkdraw::TvkImageHead& f) {
    const DWORD head = f.size;
    if (header.length < head)
        return FALSE;
    LPBYTE payload = l_readHead(ctx, header, row, head);
    if (payload == nullptr)
        return FALSE;
    TVKOBJHEADER_MEM* object = TVKObjHeader(payload);
    DWORD rest = header.length - head;
    BOOL ok = TRUE;
    // Each part must lie inside what the record declares, so that the stream stays framed.
    auto readPart = [&](UINT part, DWORD length) {
        if (!ok || length > rest) {
            ok = FALSE;
            return;
        }
        object->apParts[part] = l_readPart(ctx, payload, length);
        ok = object->apParts[part] != nullptr;
        rest -= length;
    };
    const std::span<const uint8_t> bytes = l_bytes(payload, head);
    if (ok && payload[f.maskPresent] == kPartPresent) {
        uint32_t length = 0;
        kav_get_u32le(bytes, f.maskBytes, &length);
        readPart(TVKOBJ_IMAGE_MASK, length);
    }
    const BYTE kind = payload[f.colourKind];
    if (ok && kind >= 8 && kind <= 11) {
        uint16_t length = 0;
        kav_get_u16le(bytes, f.paletteBytes, &length);
        if (payload[f.component] != 8)
            ok = FALSE;
        else
            readPart(TVKOBJ_IMAGE_PALETTE, length);
    }
    if (ok && payload[f.imagePresent] == kPartPresent) {
        uint32_t length = 0;
        kav_get_u32le(bytes, f.imageBytes, &length);
        readPart(TVKOBJ_IMAGE_DATA, length);
    } else if (ok) {
        kav_put_le({payload, head}, f.imageBytes, 4, 0);
    }
    // Bytes beyond the parts (a newer writer's) are read and ignored.
    if (ok && rest != 0)
        ok = l_skip(ctx, rest);
    if (!ok) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    // A JPEG as an application handed it over becomes pixels before the colour stage.
    DirectJpeg_Decode(ctx, payload);
    return l_passOn(ctx, payload);
}

// The raster pattern's byte count lies as far from the end of the head in both forms.
constexpr DWORD kPixelBytesFromEnd =
    tvk_layout_size(tvkdraw::kTvkRasterPattern) - tvk_at(tvkdraw::kTvkRasterPattern, "pixel_bytes");
static_assert(tvk_layout_size(tvkdraw::kTvkRasterPatternF) -
                  tvk_at(tvkdraw::kTvkRasterPatternF, "pixel_bytes") ==
              kPixelBytesFromEnd);
static_assert(tvk_field(tvkdraw::kTvkRasterPattern, "pixel_bytes").type == TvkType::U32);

// Raster patterns: the head, whose byte count must lie inside the rest of the record;
// the colour stage reads the pattern data, and bytes beyond it are read and ignored.
BOOL l_parseRasterPattern(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row,
                          DWORD head) {
    if (header.length < head)
        return FALSE;
    LPBYTE payload = l_readHead(ctx, header, row, head);
    if (payload == nullptr)
        return FALSE;
    uint32_t bytes = 0;
    kav_get_u32le(l_bytes(payload, head), head - kPixelBytesFromEnd, &bytes);
    if (bytes > header.length - head) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    const DWORD surplus = header.length - head - bytes;
    return l_passOn(ctx, payload) && l_skip(ctx, surplus);
}

// Glyph registrations (the definition's size checked with the other parts): bitmap
// glyphs are compressed in place.
BOOL l_parseDownLoadFont(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row,
                         DWORD countOffset) {
    LPBYTE payload = l_readObject(ctx, header, row);
    if (payload == nullptr)
        return FALSE;
    LPBYTE definition = TVKObjPart(payload, 0);
    uint32_t count = 0;
    kav_get_u32le(l_bytes(payload, header.length), countOffset, &count);
    if (bIsBmpFont(definition, count))
        wCmpBmpFont(ctx, definition, count, payload + countOffset);
    return l_passOn(ctx, payload);
}

} // namespace

BOOL ParseCommonObject(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    LPBYTE payload = l_readObject(ctx, header, row);
    return payload != nullptr && l_passOn(ctx, payload);
}

#define KAV_DEFINE_COMMON_PARSE_HANDLER(name)                                                                \
    BOOL name(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {                \
        return ParseCommonObject(ctx, header, row);                                                          \
    }
KAV_COMMON_PARSE_HANDLERS(KAV_DEFINE_COMMON_PARSE_HANDLER)
#undef KAV_DEFINE_COMMON_PARSE_HANDLER

BOOL ParseDrawImage(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseImage(ctx, header, row, kImage);
}

BOOL ParseDrawImageF(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseImage(ctx, header, row, kImageF);
}

BOOL ParseRasterPattern(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseRasterPattern(ctx, header, row, tvk_layout_size(tvkdraw::kTvkRasterPattern));
}

BOOL ParseRasterPatternF(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseRasterPattern(ctx, header, row, tvk_layout_size(tvkdraw::kTvkRasterPatternF));
}

BOOL ParseReadRasterPatternData(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    TVKOBJHEADER_MEM* object = TVKObjHeader(payload);
    if (object->dwLength < kPixelBytesFromEnd || object->apParts[TVKOBJ_PATTERN_DATA] != nullptr)
        return object->apParts[TVKOBJ_PATTERN_DATA] != nullptr;
    uint32_t length = 0;
    kav_get_u32le(l_bytes(payload, object->dwLength), object->dwLength - kPixelBytesFromEnd, &length);
    if (length > PARSER_MAX_PAYLOAD)
        return FALSE;
    object->apParts[TVKOBJ_PATTERN_DATA] = l_readPart(ctx, payload, length);
    return object->apParts[TVKOBJ_PATTERN_DATA] != nullptr;
}

BOOL ParseDownLoadFontB(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseDownLoadFont(ctx, header, row, tvk_at(tvkdraw::kTvkDownLoadFontB, "glyph_bytes"));
}

BOOL ParseDownLoadFont(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseDownLoadFont(ctx, header, row, tvk_at(tvkdraw::kTvkDownLoadFont, "glyph_bytes"));
}

BOOL ParseTimeOut(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    LPBYTE payload = l_readObject(ctx, header, row);
    if (payload == nullptr)
        return FALSE;
    if (header.length < 1 || !TimeOut_MakeText(ctx, payload)) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    return l_passOn(ctx, payload);
}

BOOL ParseEndJob(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    job_ReleaseColorState(ctx);
    LPBYTE payload = TVKAllocObj(ctx, 0, header.opcode, row.pfnOutput);
    if (payload == nullptr)
        return FALSE;
    Parse_SkipPayload(ctx, header.length);
    return l_passOn(ctx, payload);
}

// "FC" and "EF" go out at once as their two opcode bytes, as they stand in the stream.
BOOL ParseSkipNewSection(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE&) {
    const BYTE bytes[2] = {BYTE(header.opcode & 0xFF), BYTE(header.opcode >> 8)};
    Parse_SkipPayload(ctx, header.length);
    return _PutData(ctx, bytes, sizeof bytes);
}

BOOL ParseFormRegisterEnd(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return ParseSkipNewSection(ctx, header, row);
}

BOOL ParseImageLinkStart(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    LPBYTE payload = TVKAllocObj(ctx, 0, header.opcode, row.pfnOutput);
    if (payload == nullptr)
        return FALSE;
    Parse_SkipPayload(ctx, header.length);
    return l_passOn(ctx, payload);
}

BOOL Parse_RoundToTenth(float value, float* rounded) {
    // t = -100 v truncated; ((5 - t) div 10) x 0.1 rounds halves up for v >= 0.
    const float scaled = -100.0f * value;
    if (rounded == nullptr || !std::isfinite(scaled) || std::fabs(scaled) >= 2147483000.0f)
        return FALSE;
    const long t = long(scaled);
    *rounded = float((5 - t) / 10) * 0.1f;
    return TRUE;
}

BOOL Parse_ctrl_startpage(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    if (header.length != TVK_STARTPAGE_SIZE)
        return FALSE;
    LPBYTE payload = l_readHead(ctx, header, row, header.length);
    if (payload == nullptr)
        return FALSE;
    BOOL ok = TRUE;
    for (DWORD offset : {TVK_ED_WIDTH, TVK_ED_LENGTH}) {
        uint32_t bits = 0;
        kav_get_u32le(l_bytes(payload, header.length), offset, &bits);
        float value = std::bit_cast<float>(bits);
        ok = ok && Parse_RoundToTenth(value, &value);
        kav_put_le({payload, header.length}, offset, 4, std::bit_cast<uint32_t>(value));
    }
    if (!ok) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    return l_passOn(ctx, payload);
}

BOOL Parse_ctrl_setcoordinate(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    if (header.length != TVK_SETCOORDINATE_SIZE)
        return FALSE;
    LPBYTE payload = l_readHead(ctx, header, row, header.length);
    return payload != nullptr && l_passOn(ctx, payload);
}
