// The drawing and attribute records: the common pattern (allocate, read whole, resolve
// the offset fields, pass to the colour stage) and the records with parts of their own:
// images, raster patterns, glyph registrations, timing and the end of the job.
#include <bit>
#include <cmath>

#include "byte_order.h"
#include "cache/attribute_cache.h"
#include "color/color_conv.h"
#include "context/inidriver.h"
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

// The size of a record's variable part: a count field times an element size. Each part
// must lie inside the payload, so that no later stage reads past it.
struct PartRule {
    WORD opcode;
    BYTE part;        // index in the row's offset list
    BYTE countOffset; // payload offset of the count
    BYTE countWidth;  // 1, 2 or 4 bytes
    BYTE unit;        // bytes per counted element
    BYTE styleOnly;   // 1: only when the style byte (payload 0) is 6
};
constexpr WORD L(char a, char b) {
    return tvk_letter_opcode(a, b);
}
constexpr PartRule kPartRules[] = {
    {L('A', 'H'), 0, 3, 1, 2, 1},  {L('A', 'h'), 0, 5, 1, 4, 1},  {L('B', '0'), 0, 2, 4, 1, 0},
    {L('B', 'P'), 0, 0, 2, 4, 0},  {L('B', 'p'), 0, 0, 2, 8, 0},  {L('B', 'U'), 0, 0, 2, 12, 0},
    {L('B', 'u'), 0, 0, 2, 24, 0}, {L('C', 'P'), 0, 21, 4, 1, 0}, {L('C', 'p'), 0, 37, 4, 1, 0},
    {L('D', 'C'), 0, 7, 2, 1, 0},  {L('D', 'c'), 0, 13, 2, 1, 0}, {L('D', 'D'), 0, 5, 2, 2, 0},
    {L('D', 'D'), 1, 11, 2, 1, 0}, {L('D', 'd'), 0, 9, 2, 4, 0},  {L('D', 'd'), 1, 15, 2, 1, 0},
    {L('D', 'E'), 0, 15, 4, 1, 0}, {L('D', 'e'), 0, 23, 4, 1, 0}, {L('D', 'F'), 0, 6, 2, 2, 0},
    {L('D', 'F'), 1, 16, 4, 1, 0}, {L('D', 'f'), 0, 10, 2, 4, 0}, {L('D', 'f'), 1, 20, 4, 1, 0},
    {L('D', 'L'), 0, 2, 4, 1, 0},  {L('D', 'H'), 0, 4, 4, 1, 0},
};

// Checks every variable part of the record against the end of its payload.
BOOL l_partsFit(LPBYTE payload, DWORD length, WORD opcode) {
    const TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    for (const PartRule& rule : kPartRules) {
        if (rule.opcode != opcode || (rule.styleOnly && (length < 1 || payload[0] != 6)))
            continue;
        uint32_t count = 0;
        const LPBYTE part = header->apParts[rule.part];
        if (part == nullptr ||
            !kav_get_le(l_bytes(payload, length), rule.countOffset, rule.countWidth, &count) ||
            !kav_fits(length, size_t(part - payload), uint64_t(count) * rule.unit))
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
    // The record must be one the stream's reader takes: its payload ends where its
    // fields say, so a damaged length never passes.
    std::string error;
    if (kavstream::check_drawing_record(header.opcode, l_bytes(payload, header.length), error) ==
            kavstream::Describe::Malformed ||
        !l_resolveOffsets(payload, header.length, row) ||
        !l_partsFit(payload, header.length, header.opcode)) {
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

BOOL l_passOn(INIDRIVER* ctx, LPBYTE payload) {
    return ColorConv(ctx, payload) != 0;
}

// Reads a variable part of length bytes into a new extension block of the record.
LPBYTE l_readPart(INIDRIVER* ctx, LPBYTE payload, DWORD length) {
    LPBYTE part = TVKAllocMore(ctx, payload, length);
    if (part != nullptr)
        GetData(ctx, part, length);
    return part;
}

// Field offsets of the image head in the integer form; the float form adds 16.
constexpr DWORD kImageHeadSize = 58;
constexpr DWORD kImageFloatShift = 16;
constexpr DWORD kImageMaskFlag = 20;
constexpr DWORD kImageMaskLength = 22;
constexpr DWORD kImageDataFlag = 26;
constexpr DWORD kImageKind = 27;
constexpr DWORD kImageBits = 28;
constexpr DWORD kImagePaletteLength = 31;
constexpr DWORD kImageDataLength = 40;
constexpr BYTE kPartPresent = 2;

BOOL l_parseImage(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row, DWORD shift) {
    const DWORD head = kImageHeadSize + shift;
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
    if (ok && payload[kImageMaskFlag + shift] == kPartPresent) {
        uint32_t length = 0;
        kav_get_u32le(bytes, kImageMaskLength + shift, &length);
        readPart(TVKOBJ_IMAGE_MASK, length);
    }
    const BYTE kind = payload[kImageKind + shift];
    if (ok && kind >= 8 && kind <= 11) {
        uint16_t length = 0;
        kav_get_u16le(bytes, kImagePaletteLength + shift, &length);
        if (payload[kImageBits + shift] != 8)
            ok = FALSE;
        else
            readPart(TVKOBJ_IMAGE_PALETTE, length);
    }
    if (ok && payload[kImageDataFlag + shift] == kPartPresent) {
        uint32_t length = 0;
        kav_get_u32le(bytes, kImageDataLength + shift, &length);
        readPart(TVKOBJ_IMAGE_DATA, length);
    } else if (ok) {
        kav_put_le({payload, head}, kImageDataLength + shift, 4, 0);
    }
    // The parts end the record: a length beyond them disagrees with the head's fields.
    if (!ok || rest != 0) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    return l_passOn(ctx, payload);
}

// Raster patterns: the head, whose length field (4 bytes before its end) must cover the
// rest of the record; the colour stage reads the pattern data.
BOOL l_parseRasterPattern(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row,
                          DWORD head) {
    if (header.length < head)
        return FALSE;
    LPBYTE payload = l_readHead(ctx, header, row, head);
    if (payload == nullptr)
        return FALSE;
    uint32_t bytes = 0;
    kav_get_u32le(l_bytes(payload, head), head - 8, &bytes);
    if (bytes != header.length - head) {
        TVKFreeObj(ctx, payload);
        return FALSE;
    }
    return l_passOn(ctx, payload);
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
    return l_parseImage(ctx, header, row, 0);
}

BOOL ParseDrawImageF(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseImage(ctx, header, row, kImageFloatShift);
}

BOOL ParseRasterPattern(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseRasterPattern(ctx, header, row, 20);
}

BOOL ParseRasterPatternF(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseRasterPattern(ctx, header, row, 24);
}

BOOL ParseReadRasterPatternData(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    TVKOBJHEADER_MEM* object = TVKObjHeader(payload);
    if (object->dwLength < 8 || object->apParts[TVKOBJ_PATTERN_DATA] != nullptr)
        return object->apParts[TVKOBJ_PATTERN_DATA] != nullptr;
    uint32_t length = 0;
    kav_get_u32le(l_bytes(payload, object->dwLength), object->dwLength - 8, &length);
    if (length > PARSER_MAX_PAYLOAD)
        return FALSE;
    object->apParts[TVKOBJ_PATTERN_DATA] = l_readPart(ctx, payload, length);
    return object->apParts[TVKOBJ_PATTERN_DATA] != nullptr;
}

BOOL ParseDownLoadFontB(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseDownLoadFont(ctx, header, row, 2);
}

BOOL ParseDownLoadFont(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row) {
    return l_parseDownLoadFont(ctx, header, row, 4);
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
    for (DWORD offset : {3u, 7u}) {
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
