// The KELPO output operations: each writes one record object as KELPO, its two opcode
// bytes and its operands big-endian, when the attribute cache lets it through; and the
// job framing around them (job-control head, the two header lines, "EA", "EB").
// Drawing records are written from their layouts in include/drawing_records.h: the
// operand positions, types and the variable parts come from there.
// Images and palettes are in kelpo_images.cpp, the timing texts in kelpo_timing.cpp.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "cache/attribute_cache.h"
#include "command_stream.h"
#include "context/inidriver.h"
#include "drawing_records.h"
#include "job_control_head/job_control_header.h"
#include "output/job_output.h"
#include "output/kelpo_writer.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

using kelpo::Payload;
using kelpo::Writer;
using T = TvkType;
using namespace tvkdraw;

namespace {

// One operand of the payload (stream little-endian in, KELPO big-endian out).
void l_put(Writer& w, const Payload& p, DWORD at, T type) {
    switch (type) {
        case T::U8:
            w.u8(p.u8(at));
            break;
        case T::U16:
        case T::I16:
            w.u16(p.u16(at));
            break;
        case T::U32:
            w.u32(p.u32(at));
            break;
        case T::F32:
            w.f32(p.f32(at));
            break;
    }
}

void l_put(Writer& w, const Payload& p, const TvkField& field) {
    l_put(w, p, field.offset, field.type);
}

// The fields of a layout from index first up to, not including, index last.
void l_puts(Writer& w, const Payload& p, const TvkLayout& layout, size_t first, size_t last) {
    for (size_t i = first; i < last && i < layout.fieldCount; ++i)
        l_put(w, p, layout.fields[i]);
}

// The value of a count field.
DWORD l_count(const Payload& p, const TvkField& field) {
    return field.type == T::U8               ? p.u8(field.offset)
           : tvk_type_width(field.type) == 2 ? p.u16(field.offset)
                                             : p.u32(field.offset);
}

// Writes fields that follow each other in the payload from offset at; the new offset.
DWORD l_fields(Writer& w, const Payload& p, DWORD at, std::initializer_list<T> fields) {
    for (T f : fields) {
        l_put(w, p, at, f);
        at += tvk_type_width(f);
    }
    return at;
}

DWORD l_size(std::initializer_list<T> fields) {
    DWORD size = 0;
    for (T f : fields)
        size += tvk_type_width(f);
    return size;
}

// A record of fixed operands only, the payload's fields from offset 0 in order.
BOOL l_fixed(INIDRIVER* ctx, LPBYTE payload, std::initializer_list<T> fields) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(l_size(fields)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, fields);
    return w.finish();
}

// One field of type Type: its stream bytes (little-endian) turned big-endian at out; the
// end of what was written.
template <T Type> BYTE* l_swapped(BYTE* out, LPCBYTE in) {
    constexpr uint32_t width = tvk_type_width(Type);
    for (uint32_t i = 0; i < width; ++i)
        out[i] = in[width - 1 - i];
    return out + width;
}

// Every field of layout L in order, each of the payload's bytes read once.
template <const TvkLayout& L, size_t... I>
BYTE* l_fieldsOf(BYTE* out, LPCBYTE payload, std::index_sequence<I...>) {
    static_assert(((L.fields[I].offset + tvk_type_width(L.fields[I].type) <= tvk_layout_size(L)) && ...));
    ((out = l_swapped<L.fields[I].type>(out, payload + L.fields[I].offset)), ...);
    return out;
}

template <const TvkLayout& L> constexpr DWORD l_fieldBytes() {
    DWORD size = 0;
    for (size_t i = 0; i < L.fieldCount; ++i)
        size += tvk_type_width(L.fields[i].type);
    return size;
}

// A drawing record without variable parts: every field of its layout in order. The
// fields are known here, so the record is put together in place and written in one
// piece, as the field writer would write it.
template <const TvkLayout& L> BOOL l_record(INIDRIVER* ctx, LPBYTE payload) {
    static_assert(L.partCount() == 0, "a record with variable parts has a writer of its own");
    constexpr DWORD kBytes = 2 + l_fieldBytes<L>();
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    BYTE out[kBytes] = {BYTE(opcode & 0xFF), BYTE(opcode >> 8)};
    l_fieldsOf<L>(out + 2, payload, std::make_index_sequence<L.fieldCount>());
    return _PutData(ctx, out, kBytes);
}

// count values of one kind from a variable part (the stream's little-endian values).
void l_array(Writer& w, LPCBYTE part, DWORD count, T f) {
    const DWORD width = tvk_type_width(f);
    for (DWORD i = 0; i < count; ++i) {
        LPCBYTE v = part + size_t(i) * width;
        uint32_t value = 0;
        kav_get_le({v, width}, 0, width, &value);
        if (f == T::I16 || f == T::U16)
            w.u16(WORD(value));
        else if (f == T::F32)
            w.f32(std::bit_cast<float>(value));
        else if (f == T::U32)
            w.u32(value);
        else
            w.u8(BYTE(value));
    }
}

// Part i of a record whose layout is L, and its size in bytes (its count times its unit).
template <const TvkLayout& L, size_t I> LPBYTE l_part(const Payload& p, LPBYTE payload, DWORD* bytes) {
    constexpr TvkPart part = L.parts[I];
    static_assert(tvk_part_counted(part));
    *bytes = l_count(p, tvk_field(L, part.count)) * part.unit;
    return Kelpo_Part(payload, UINT(I), int(tvk_at(L, part.offset)), *bytes);
}

// A part's bytes as KELPO: raw bytes unchanged, numbers and character codes swapped
// one by one (an odd last byte of codes is not written).
template <const TvkLayout& L, size_t I> void l_putPart(Writer& w, LPCBYTE part, DWORD bytes) {
    constexpr TvkType element = L.parts[I].element;
    if (element == T::U8)
        w.bytes(part, bytes);
    else
        l_array(w, part, bytes / tvk_type_width(element), element);
}

// Colour values: kinds 1 and 2 carry 4 bytes, kind 3 one byte, any other three.
DWORD l_colorBytes(BYTE kind) {
    return kind == 1 || kind == 2 ? 4u : kind == 3 ? 1u : 3u;
}

// u8 colour kind, then the colour value unchanged (payload at: the kind byte).
void l_color(Writer& w, const Payload& p, DWORD at) {
    const BYTE kind = p.u8(at);
    w.u8(kind);
    w.bytes(p.data() + at + 1, l_colorBytes(kind));
}

// u8 colour kind, then the colour as float32 values of byte / 255 (kind 2: the signed
// 32-bit colour / 255), with the float32 factor 1/255.
void l_colorF(Writer& w, const Payload& p, DWORD at) {
    constexpr float kFactor = 1.0f / 255.0f;
    const BYTE kind = p.u8(at);
    w.u8(kind);
    if (kind == 2) {
        w.f32(float(int32_t(p.u32(at + 1))) * kFactor);
        return;
    }
    const DWORD n = kind == 1 ? 4u : kind == 3 ? 1u : 3u;
    for (DWORD i = 0; i < n; ++i)
        w.f32(float(p.u8(at + 1 + i)) * kFactor);
}

// The stream's colour field: its kind and four value bytes, "colour_kind" to
// "colour_reserved" of a layout.
constexpr DWORD kColorField = 5;
static_assert(tvk_at(kTvkSolidColor, "colour_reserved") - tvk_at(kTvkSolidColor, "colour_kind") + 1 ==
              kColorField);

// A float truncated toward zero into i32; out-of-range values are held at the limits.
int32_t l_truncate(float v) {
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(std::trunc(v));
}

DWORD l_pdlVersion(INIDRIVER* ctx) {
    const DDMSLOT v = CoreDDM_GetValueEx(&ctx->devmode.tvk, &ctx->printerData, DDMID_PDLVERSION, 0);
    return DWORD(v);
}

} // namespace

WORD swap2b(WORD value) {
    return WORD((value >> 8) | (value << 8));
}

DWORD swap4b(DWORD value) {
    return __builtin_bswap32(value);
}

float swapfl(float value) {
    return std::bit_cast<float>(swap4b(std::bit_cast<uint32_t>(value)));
}

LPBYTE Kelpo_Part(LPBYTE payload, UINT i, int offsetField, DWORD size) {
    if (payload == nullptr || i >= TVKOBJ_MAX_PARTS)
        return nullptr;
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    LPBYTE part = header->apParts[i];
    if (part == nullptr && offsetField >= 0) {
        uint32_t offset = 0;
        if (!kav_get_u32le({payload, header->dwLength}, size_t(offsetField), &offset) ||
            offset > header->dwLength)
            return nullptr;
        part = payload + offset;
    }
    if (part == nullptr)
        return nullptr;
    if (part >= payload && part <= payload + header->dwLength)
        return kav_fits(header->dwLength, size_t(part - payload), size) ? part : nullptr;
    for (TVKOBJHEADER_MEM* block = header->pNext; block != nullptr; block = block->pNext) {
        if (reinterpret_cast<LPBYTE>(block) + sizeof(TVKOBJHEADER_MEM) == part)
            return size <= block->dwLength ? part : nullptr;
    }
    return nullptr;
}

namespace {

// The rows part of a mask pattern: count rows of (w + 7) / 8 bytes.
template <const TvkLayout& L> LPBYTE l_maskPatternRows(LPBYTE payload, LPDWORD size) {
    constexpr TvkPart rows = L.parts[0];
    static_assert(!tvk_part_counted(rows));
    const Payload p(payload);
    if (!p.has(tvk_layout_size(L)))
        return nullptr;
    const DWORD bytes = (l_count(p, tvk_field(L, "w")) + 7) / 8 * l_count(p, tvk_field(L, rows.count));
    if (size != nullptr)
        *size = bytes;
    return Kelpo_Part(payload, 0, int(tvk_at(L, rows.offset)), bytes);
}

} // namespace

LPBYTE Kelpo_MaskPatternRows(LPBYTE payload, bool isFloat, LPDWORD size) {
    return isFloat ? l_maskPatternRows<kTvkMaskPatternF>(payload, size)
                   : l_maskPatternRows<kTvkMaskPattern>(payload, size);
}

// ---- class F and A: modes and graphics state ------------------------------------------

BOOL SetCureDrawMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkSetCureDrawMode>(ctx, payload);
}

BOOL SetStroke(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkStroke>(ctx, payload);
}

BOOL OutClipBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkClipBox>(ctx, payload);
}

BOOL OutClipBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkClipBoxF>(ctx, payload);
}

BOOL OutClip(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

BOOL OutLineWidth(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineWidth>(ctx, payload);
}

BOOL OutLineWidthF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineWidthF>(ctx, payload);
}

BOOL OutLineCap(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineCap>(ctx, payload);
}

BOOL OutLineJoin(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineJoin>(ctx, payload);
}

BOOL OutLineMiter(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineMiter>(ctx, payload);
}

BOOL OutLineMiterF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkLineMiterF>(ctx, payload);
}

namespace {

// "AH"/"Ah": the kind; the dashed kind adds the start, the count and the dash lengths.
template <const TvkLayout& L> BOOL l_lineStyle(INIDRIVER* ctx, LPBYTE payload) {
    constexpr TvkPart dashes = L.parts[0];
    constexpr TvkField kind = tvk_field(L, dashes.when), count = tvk_field(L, dashes.count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    const BYTE style = p.u8(kind.offset);
    w.u8(style);
    if (style == dashes.whenValue) {
        DWORD bytes = 0;
        LPBYTE part = l_part<L, 0>(p, payload, &bytes);
        if (bytes > 0 && part == nullptr)
            return FALSE;
        l_put(w, p, tvk_field(L, "start"));
        l_put(w, p, count);
        l_putPart<L, 0>(w, part, bytes);
    }
    return w.finish();
}

} // namespace

BOOL OutLineStyle(INIDRIVER* ctx, LPBYTE payload) {
    return l_lineStyle<kTvkLineStyle>(ctx, payload);
}

BOOL OutLineStyleF(INIDRIVER* ctx, LPBYTE payload) {
    return l_lineStyle<kTvkLineStyleF>(ctx, payload);
}

BOOL OutFillMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkFillMode>(ctx, payload);
}

BOOL OutDrawMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkDrawMode>(ctx, payload);
}

// The pair becomes the current raster operation of the page for image conversion.
BOOL OutRopMode(INIDRIVER* ctx, LPBYTE payload) {
    if (!l_record<kTvkRopMode>(ctx, payload))
        return FALSE;
    const Payload p(payload);
    ctx->bCurrentRopKind = BYTE(l_count(p, tvk_field(kTvkRopMode, "code_kind")));
    ctx->dwCurrentRop = l_count(p, tvk_field(kTvkRopMode, "code"));
    ctx->bCurrentRopValid = TRUE;
    return TRUE;
}

BOOL OutInitClip(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

// ---- class B: paths -------------------------------------------------------------------

BOOL OutNewPath(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

BOOL OutMoveTo(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkMoveTo>(ctx, payload);
}

BOOL OutMoveToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkMoveToF>(ctx, payload);
}

BOOL OutClosePath(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

BOOL OutDrawPath(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

// "B0": the point count, then the packed deltas unchanged (their byte count is not written).
BOOL OutLineToV(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(kTvkLineToV)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE deltas = l_part<kTvkLineToV, 0>(p, payload, &bytes);
    if (bytes > 0 && deltas == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_put(w, p, tvk_field(kTvkLineToV, "count"));
    l_putPart<kTvkLineToV, 0>(w, deltas, bytes);
    return w.finish();
}

namespace {

// The count, then the points of part 0.
template <const TvkLayout& L> BOOL l_pointList(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE points = l_part<L, 0>(p, payload, &bytes);
    if (bytes > 0 && points == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_put(w, p, tvk_field(L, L.parts[0].count));
    l_putPart<L, 0>(w, points, bytes);
    return w.finish();
}

} // namespace

BOOL OutLineTo(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList<kTvkLineTo>(ctx, payload);
}

BOOL OutLineToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList<kTvkLineToF>(ctx, payload);
}

BOOL OutCurveTo(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList<kTvkCurveTo>(ctx, payload);
}

BOOL OutCurveToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList<kTvkCurveToF>(ctx, payload);
}

// "BV"/"Bv" have no layout: two values.
BOOL OutBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::I16, T::I16});
}

BOOL OutBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::F32, T::F32});
}

// ---- class C: figures and image masks -------------------------------------------------

BOOL OutDrawEllipse(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkDrawEllipse>(ctx, payload);
}

BOOL OutDrawEllipseF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkDrawEllipseF>(ctx, payload);
}

BOOL OutDrawBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkDrawBox>(ctx, payload);
}

BOOL OutDrawBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkDrawBoxF>(ctx, payload);
}

namespace {

// "CP"/"Cp": the head's fields up to the mask's byte count, that count, the mask bytes.
template <const TvkLayout& L> BOOL l_imageMask(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t countAt = tvk_index(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE mask = l_part<L, 0>(p, payload, &bytes);
    if (bytes > 0 && mask == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, countAt + 1);
    l_putPart<L, 0>(w, mask, bytes);
    return w.finish();
}

} // namespace

BOOL OutDrawImageMask(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageMask<kTvkDrawImageMask>(ctx, payload);
}

BOOL OutDrawImageMaskF(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageMask<kTvkDrawImageMaskF>(ctx, payload);
}

// ---- class D: fonts, strings and glyphs -----------------------------------------------

BOOL OutFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkFont>(ctx, payload);
}

BOOL OutFontScale(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkFontScale>(ctx, payload);
}

BOOL OutFontScaleF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkFontScaleF>(ctx, payload);
}

namespace {

// The character codes of part I: their byte count L, then L div 2 codes.
template <const TvkLayout& L, size_t I> bool l_codes(Writer& w, LPBYTE payload, const Payload& p) {
    DWORD bytes = 0;
    LPBYTE codes = l_part<L, I>(p, payload, &bytes);
    if (bytes > 0 && codes == nullptr)
        return false;
    l_put(w, p, tvk_field(L, L.parts[I].count));
    l_putPart<L, I>(w, codes, bytes);
    return true;
}

// "DC"/"Dc": x, y, spacing, advance, then the codes.
template <const TvkLayout& L> BOOL l_drawStringA(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t lengthAt = tvk_index(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, lengthAt);
    if (!l_codes<L, 0>(w, payload, p))
        return FALSE;
    return w.finish();
}

// "DD"/"Dd": x, y, along, the count of offsets and the offsets, then the codes.
template <const TvkLayout& L> BOOL l_drawStringB(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t countAt = tvk_index(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE offsets = l_part<L, 0>(p, payload, &bytes);
    if (bytes > 0 && offsets == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, countAt + 1);
    l_putPart<L, 0>(w, offsets, bytes);
    if (!l_codes<L, 1>(w, payload, p))
        return FALSE;
    return w.finish();
}

} // namespace

BOOL OutDrawStringA(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringA<kTvkDrawStringA>(ctx, payload);
}

BOOL OutDrawStringAF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringA<kTvkDrawStringAF>(ctx, payload);
}

BOOL OutDrawStringB(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringB<kTvkDrawStringB>(ctx, payload);
}

BOOL OutDrawStringBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringB<kTvkDrawStringBF>(ctx, payload);
}

namespace {

// Run mode 3 carries a second advance where the other modes have a reserved field.
constexpr BYTE kRunModePairs = 3;

// "DE"/"De": x, y, the run mode, the advance; the second advance (the reserved field)
// for run mode 3; the glyph count; then the glyph block unchanged.
template <const TvkLayout& L> BOOL l_drawDataA(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t secondAt = tvk_index(L, "reserved");
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE glyph = l_part<L, 0>(p, payload, &bytes);
    if (bytes > 0 && glyph == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, secondAt);
    if (p.u8(tvk_at(L, "run_mode")) == kRunModePairs)
        l_put(w, p, L.fields[secondAt]);
    l_put(w, p, tvk_field(L, "glyph_count"));
    l_putPart<L, 0>(w, glyph, bytes);
    return w.finish();
}

// "DF"/"Df": x, y, one, the run mode, the count of offsets and the offsets, the glyph
// blocks unchanged.
template <const TvkLayout& L> BOOL l_drawDataB(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t countAt = tvk_index(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD offsetBytes = 0, glyphBytes = 0;
    LPBYTE offsets = l_part<L, 0>(p, payload, &offsetBytes);
    LPBYTE glyphs = l_part<L, 1>(p, payload, &glyphBytes);
    if ((offsetBytes > 0 && offsets == nullptr) || (glyphBytes > 0 && glyphs == nullptr))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, countAt + 1);
    l_putPart<L, 0>(w, offsets, offsetBytes);
    l_putPart<L, 1>(w, glyphs, glyphBytes);
    return w.finish();
}

// "DL"/"DH": the granule or address, then the glyph definition unchanged (possibly
// compressed when it was parsed).
template <const TvkLayout& L> BOOL l_downLoadFont(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t bytesAt = tvk_index(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    DWORD bytes = 0;
    LPBYTE glyph = l_part<L, 0>(p, payload, &bytes);
    if (bytes > 0 && glyph == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, bytesAt);
    l_putPart<L, 0>(w, glyph, bytes);
    return w.finish();
}

} // namespace

BOOL OutDrawDataA(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataA<kTvkDrawDataA>(ctx, payload);
}

BOOL OutDrawDataAF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataA<kTvkDrawDataAF>(ctx, payload);
}

BOOL OutDrawDataB(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataB<kTvkDrawDataB>(ctx, payload);
}

BOOL OutDrawDataBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataB<kTvkDrawDataBF>(ctx, payload);
}

BOOL OutDownLoadFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_downLoadFont<kTvkDownLoadFontB>(ctx, payload);
}

BOOL OutShowFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkShowFontB>(ctx, payload);
}

BOOL OutShowFontBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkShowFontBF>(ctx, payload);
}

BOOL OutMoveFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkMoveFontB>(ctx, payload);
}

BOOL OutDownLoadFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_downLoadFont<kTvkDownLoadFont>(ctx, payload);
}

BOOL OutShowFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkShowFont>(ctx, payload);
}

BOOL OutShowFontF(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkShowFontF>(ctx, payload);
}

BOOL OutMoveFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_record<kTvkMoveFont>(ctx, payload);
}

// ---- job framing ----------------------------------------------------------------------

BOOL OutputHeader(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return FALSE;
    const DWORD version = l_pdlVersion(ctx);
    char line[96];
    int n = std::snprintf(line, sizeof line, "%%QDTVK-%d.%d.%d%%\n", int((version >> 16) & 0xFF),
                          int((version >> 8) & 0xFF), int(version & 0xFF));
    if (!_PutData(ctx, line, DWORD(n)))
        return FALSE;
    OSVERSIONINFOW os{};
    os.dwOSVersionInfoSize = sizeof os;
    DWORD major = 4, minor = 0;
    if (GetVersionExW(&os)) {
        major = os.dwMajorVersion;
        minor = os.dwMinorVersion;
    }
    n = std::snprintf(line, sizeof line, "%%WINNT-%x.%x,TVKDRV-2505.16%%\n", unsigned(major),
                      unsigned(minor));
    return _PutData(ctx, line, DWORD(n));
}

// The job-control head sets the job's ok flag; a failed head writes nothing more. The
// header lines must be written too, or the job fails.
BOOL OutStartJob(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(1))
        return FALSE;
    const BOOL head = OutputVJCL(ctx, 1);
    handoff_SetOk(ctx, head);
    if (!head || !OutputHeader(ctx))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u8(p.u8(0));
    return w.finish();
}

BOOL OutEndJob(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    if (!w.finish())
        return FALSE;
    return OutputVJCL(ctx, 0);
}

BOOL OutUnchargedShowPage(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::U8});
}

BOOL OutTimeOut(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    // The record's first variable part: u8 length, then the text (TimeOut_MakeText).
    LPBYTE text = Kelpo_Part(payload, 0, -1, 1);
    if (text == nullptr || Kelpo_Part(payload, 0, -1, 1u + text[0]) == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.bytes(text, 1u + text[0]);
    return w.finish();
}

// ---- colours and patterns -------------------------------------------------------------

// "AM": the target, the colour kind and value; the use byte is not written.
BOOL OutSolidColor(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(kTvkSolidColor)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_put(w, p, tvk_field(kTvkSolidColor, "target"));
    l_color(w, p, tvk_at(kTvkSolidColor, "colour_kind"));
    return w.finish();
}

namespace {

// The colour field as KELPO: the value bytes in the integer form, floats in the float form.
using ColorWriter = void (*)(Writer& w, const Payload& p, DWORD at);

// "AN"/"An": x, y, target, colour, style.
template <const TvkLayout& L> BOOL l_hatchPattern(INIDRIVER* ctx, LPBYTE payload, ColorWriter color) {
    constexpr size_t colorAt = tvk_index(L, "colour_kind");
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, colorAt);
    color(w, p, L.fields[colorAt].offset);
    l_put(w, p, tvk_field(L, "style"));
    return w.finish();
}

// "AO"/"Ao": x, y, target, colour, bits per pixel, w, h, the pattern rows.
template <const TvkLayout& L> BOOL l_maskPattern(INIDRIVER* ctx, LPBYTE payload, ColorWriter color) {
    constexpr size_t colorAt = tvk_index(L, "colour_kind");
    const Payload p(payload);
    DWORD bytes = 0;
    LPBYTE rows = l_maskPatternRows<L>(payload, &bytes);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)) || (bytes > 0 && rows == nullptr))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, colorAt);
    color(w, p, L.fields[colorAt].offset);
    l_puts(w, p, L, tvk_index(L, "bits_per_pixel"), tvk_index(L, L.parts[0].offset));
    w.bytes(rows, bytes);
    return w.finish();
}

// "AP"/"Ap": every field up to the byte count of the pixels, then the pattern data,
// which the colour stage read into a block of its own.
template <const TvkLayout& L> BOOL l_rasterPattern(INIDRIVER* ctx, LPBYTE payload) {
    constexpr TvkField length = tvk_field(L, L.parts[0].count);
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(L)))
        return FALSE;
    const DWORD bytes = l_count(p, length);
    LPBYTE data = Kelpo_Part(payload, TVKOBJ_PATTERN_DATA, -1, bytes);
    if (bytes > 0 && data == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, L, 0, tvk_index(L, L.parts[0].count) + 1);
    w.bytes(data, bytes);
    return w.finish();
}

} // namespace

BOOL OutHatchPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_hatchPattern<kTvkHatchPattern>(ctx, payload, l_color);
}

BOOL OutHatchPatternF(INIDRIVER* ctx, LPBYTE payload) {
    return l_hatchPattern<kTvkHatchPatternF>(ctx, payload, l_colorF);
}

BOOL OutMaskPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_maskPattern<kTvkMaskPattern>(ctx, payload, l_color);
}

BOOL OutMaskPatternF(INIDRIVER* ctx, LPBYTE payload) {
    return l_maskPattern<kTvkMaskPatternF>(ctx, payload, l_colorF);
}

BOOL OutRasterPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_rasterPattern<kTvkRasterPattern>(ctx, payload);
}

BOOL OutRasterPatternF(INIDRIVER* ctx, LPBYTE payload) {
    return l_rasterPattern<kTvkRasterPatternF>(ctx, payload);
}

// "AQ": target, mode, colour.
BOOL OutBackColor(INIDRIVER* ctx, LPBYTE payload) {
    constexpr size_t colorAt = tvk_index(kTvkBackColor, "colour_kind");
    const Payload p(payload);
    if (ctx == nullptr || !p.has(tvk_layout_size(kTvkBackColor)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_puts(w, p, kTvkBackColor, 0, colorAt);
    l_color(w, p, kTvkBackColor.fields[colorAt].offset);
    return w.finish();
}

BOOL OutPatternRes(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::U8, T::I16});
}

BOOL OutPatternResF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::U8, T::F32});
}

// ---- control records and matrices ------------------------------------------------------

BOOL OutPaperSize(INIDRIVER* ctx, LPBYTE payload) {
    return ctx != nullptr && payload != nullptr;
}

// The geometric transform goes out as the matrix record "Aa".
BOOL OutGeoXform(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(TVK_XFORM_SIZE))
        return FALSE;
    Writer w(ctx, TVKOP_Aa);
    l_fields(w, p, 0, {T::F32, T::F32, T::F32, T::F32, T::F32, T::F32});
    return w.finish();
}

BOOL OutCoordF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::F32, T::F32, T::F32, T::F32, T::F32, T::F32});
}

// Only hands the page's colour mode and the flag of setting 1289 to the job output.
BOOL OutSetColorMode(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(TVK_SETCOLORMODE_SIZE))
        return FALSE;
    return jobOutput_setPageColorMode(ctx, p.u16(TVK_E7_MODE), p.u32(TVK_E7_FLAG1289)) == 0;
}

// A page starts: the cache forgets the page's state; the job output writes "Ec"/"AA".
BOOL Out_ctrl_startpage(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(TVK_STARTPAGE_SIZE))
        return FALSE;
    cgs_init_atPage(ctx);
    return jobOutput_redirect_startpage(ctx, payload) == 0;
}

BOOL Out_ctrl_setcoordinate(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(TVK_SETCOORDINATE_SIZE))
        return FALSE;
    float matrix[6];
    for (DWORD i = 0; i < 6; ++i)
        matrix[i] = p.f32(4 * i);
    return jobOutput_redirect_setcoordinate(ctx, matrix) == 0;
}

// ---- forms ----------------------------------------------------------------------------

// "EE": u16 k, k bytes of the form name. A failed write fails the record.
BOOL OutFormRegisterBegin(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(2) || !p.has(2u + p.u16(0)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u16(p.u16(0));
    w.bytes(payload + 2, p.u16(0));
    return w.finish();
}

// "EH": u16, u16 k, k bytes. A failed write fails the record.
BOOL OutFormDeclaration(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(4) || !p.has(4u + p.u16(2)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u16(p.u16(0));
    w.u16(p.u16(2));
    w.bytes(payload + 4, p.u16(2));
    return w.finish();
}

// "Eg": u16 n, n bytes of the ANSI form name (from a zero-filled 256-byte buffer, zeros
// beyond it), six float32, the option byte and what it asks for. A failed write fails
// the record.
BOOL OutFormOverlayF(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(TVK_Eg_NAME))
        return FALSE;
    const DWORD n = p.u16(0);
    if (!p.has(TVK_Eg_NAME + 2 * n))
        return FALSE;
    std::u16string name(n, u'\0');
    std::memcpy(name.data(), payload + TVK_Eg_NAME, 2 * size_t(n));
    BYTE buffer[256] = {};
    const std::string ansi = Kelpo_AnsiCut(name, sizeof buffer);
    std::memcpy(buffer, ansi.data(), ansi.size());
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u16(WORD(n));
    w.bytes(buffer, n < sizeof buffer ? n : DWORD(sizeof buffer));
    if (n > sizeof buffer)
        w.zeros(n - DWORD(sizeof buffer));
    l_fields(w, p, 2, {T::F32, T::F32, T::F32, T::F32, T::F32, T::F32});
    const BYTE kind = p.u8(26);
    w.u8(kind);
    if (kind == 2) {
        const BYTE option = p.u8(27);
        w.u8(option);
        if (option == 0x51) {
            w.u32(DWORD(l_truncate(p.f32(28))));
            w.u32(DWORD(l_truncate(p.f32(32))));
        }
    }
    return w.finish();
}

BOOL OutInformOrient(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {T::U8});
}
