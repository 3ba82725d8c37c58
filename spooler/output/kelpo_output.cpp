// The KELPO output operations: each writes one record object as KELPO, its two opcode
// bytes and its operands big-endian, when the attribute cache lets it through; and the
// job framing around them (job-control head, the two header lines, "EA", "EB").
// Images and palettes are in kelpo_images.cpp, the timing texts in kelpo_timing.cpp.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "cache/attribute_cache.h"
#include "command_stream.h"
#include "context/inidriver.h"
#include "job_control_head/job_control_header.h"
#include "output/job_output.h"
#include "output/kelpo_writer.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

using kelpo::Payload;
using kelpo::Writer;

namespace {

// Operand kinds of the fixed groups: stream little-endian in, KELPO big-endian out.
enum class F : BYTE { U8, I16, U32, F32 };

constexpr DWORD l_width(F f) {
    return f == F::U8 ? 1u : f == F::I16 ? 2u : 4u;
}

// Writes fields that follow each other in the payload from offset at; the new offset.
DWORD l_fields(Writer& w, const Payload& p, DWORD at, std::initializer_list<F> fields) {
    for (F f : fields) {
        switch (f) {
            case F::U8:
                w.u8(p.u8(at));
                break;
            case F::I16:
                w.u16(p.u16(at));
                break;
            case F::U32:
                w.u32(p.u32(at));
                break;
            case F::F32:
                w.f32(p.f32(at));
                break;
        }
        at += l_width(f);
    }
    return at;
}

DWORD l_size(std::initializer_list<F> fields) {
    DWORD size = 0;
    for (F f : fields)
        size += l_width(f);
    return size;
}

// A record of fixed operands only, the payload's fields from offset 0 in order.
BOOL l_fixed(INIDRIVER* ctx, LPBYTE payload, std::initializer_list<F> fields) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(l_size(fields)))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, fields);
    return w.finish();
}

// count values of one kind from a variable part (the stream's little-endian values).
void l_array(Writer& w, LPCBYTE part, DWORD count, F f) {
    const DWORD width = l_width(f);
    for (DWORD i = 0; i < count; ++i) {
        LPCBYTE v = part + size_t(i) * width;
        uint32_t value = 0;
        kav_get_le({v, width}, 0, width, &value);
        if (f == F::I16)
            w.u16(WORD(value));
        else if (f == F::F32)
            w.f32(std::bit_cast<float>(value));
        else if (f == F::U32)
            w.u32(value);
        else
            w.u8(BYTE(value));
    }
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

// The stream's colour field is 5 bytes: kind and four value bytes.
constexpr DWORD kColorField = 5;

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

LPBYTE Kelpo_MaskPatternRows(LPBYTE payload, bool isFloat, LPDWORD size) {
    const Payload p(payload);
    const DWORD at = isFloat ? 15u : 11u;
    if (!p.has(at + 8))
        return nullptr;
    const DWORD bytes = (DWORD(p.u16(at)) + 7) / 8 * p.u16(at + 2);
    if (size != nullptr)
        *size = bytes;
    return Kelpo_Part(payload, 0, int(at + 4), bytes);
}

// ---- class F and A: modes and graphics state ------------------------------------------

BOOL SetCureDrawMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL SetStroke(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL OutClipBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::I16, F::I16});
}

BOOL OutClipBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::F32, F::F32});
}

BOOL OutClip(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {});
}

BOOL OutLineWidth(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16});
}

BOOL OutLineWidthF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32});
}

BOOL OutLineCap(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL OutLineJoin(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL OutLineMiter(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL OutLineMiterF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32});
}

namespace {

// "AH"/"Ah": u8 style; style 6 adds the start, the count and the dash lengths.
BOOL l_lineStyle(INIDRIVER* ctx, LPBYTE payload, F value) {
    const Payload p(payload);
    const DWORD countAt = 1 + l_width(value);
    if (ctx == nullptr || !p.has(countAt + 1 + 4))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    const BYTE style = p.u8(0);
    w.u8(style);
    if (style == 6) {
        const BYTE count = p.u8(countAt);
        LPBYTE dashes = Kelpo_Part(payload, 0, int(countAt + 1), DWORD(count) * l_width(value));
        if (count > 0 && dashes == nullptr)
            return FALSE;
        l_fields(w, p, 1, {value, F::U8});
        l_array(w, dashes, count, value);
    }
    return w.finish();
}

} // namespace

BOOL OutLineStyle(INIDRIVER* ctx, LPBYTE payload) {
    return l_lineStyle(ctx, payload, F::I16);
}

BOOL OutLineStyleF(INIDRIVER* ctx, LPBYTE payload) {
    return l_lineStyle(ctx, payload, F::F32);
}

BOOL OutFillMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

BOOL OutDrawMode(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8});
}

// The pair becomes the current raster operation of the page for image conversion.
BOOL OutRopMode(INIDRIVER* ctx, LPBYTE payload) {
    if (!l_fixed(ctx, payload, {F::U8, F::U32}))
        return FALSE;
    const Payload p(payload);
    ctx->bCurrentRopKind = p.u8(0);
    ctx->dwCurrentRop = p.u32(1);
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
    return l_fixed(ctx, payload, {F::I16, F::I16});
}

BOOL OutMoveToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32});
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
    if (ctx == nullptr || !p.has(10))
        return FALSE;
    const DWORD bytes = p.u32(2);
    LPBYTE deltas = Kelpo_Part(payload, 0, 6, bytes);
    if (bytes > 0 && deltas == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u16(p.u16(0));
    w.bytes(deltas, bytes);
    return w.finish();
}

namespace {

// u16 count, then count x per values from part 0.
BOOL l_pointList(INIDRIVER* ctx, LPBYTE payload, DWORD per, F value) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(6))
        return FALSE;
    const DWORD count = p.u16(0);
    LPBYTE points = Kelpo_Part(payload, 0, 2, count * per * l_width(value));
    if (count > 0 && points == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u16(WORD(count));
    l_array(w, points, count * per, value);
    return w.finish();
}

} // namespace

BOOL OutLineTo(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList(ctx, payload, 2, F::I16);
}

BOOL OutLineToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList(ctx, payload, 2, F::F32);
}

BOOL OutCurveTo(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList(ctx, payload, 6, F::I16);
}

BOOL OutCurveToF(INIDRIVER* ctx, LPBYTE payload) {
    return l_pointList(ctx, payload, 6, F::F32);
}

BOOL OutBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16});
}

BOOL OutBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32});
}

// ---- class C: figures and image masks -------------------------------------------------

BOOL OutDrawEllipse(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::I16, F::I16, F::I16, F::I16});
}

BOOL OutDrawEllipseF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
}

BOOL OutDrawBox(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::I16, F::I16});
}

BOOL OutDrawBoxF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::F32, F::F32});
}

namespace {

// "CP"/"Cp": the head's fields, u32 mask length, the mask bytes.
BOOL l_imageMask(INIDRIVER* ctx, LPBYTE payload, std::initializer_list<F> head) {
    const Payload p(payload);
    const DWORD lengthAt = l_size(head);
    if (ctx == nullptr || !p.has(lengthAt + 8))
        return FALSE;
    const DWORD bytes = p.u32(lengthAt);
    LPBYTE mask = Kelpo_Part(payload, 0, int(lengthAt + 4), bytes);
    if (bytes > 0 && mask == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, head);
    w.u32(bytes);
    w.bytes(mask, bytes);
    return w.finish();
}

} // namespace

BOOL OutDrawImageMask(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageMask(
        ctx, payload,
        {F::I16, F::I16, F::I16, F::I16, F::U8, F::I16, F::I16, F::I16, F::I16, F::I16, F::I16});
}

BOOL OutDrawImageMaskF(INIDRIVER* ctx, LPBYTE payload) {
    return l_imageMask(
        ctx, payload,
        {F::F32, F::F32, F::I16, F::I16, F::U8, F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
}

// ---- class D: fonts, strings and glyphs -----------------------------------------------

BOOL OutFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16});
}

BOOL OutFontScale(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::I16, F::I16, F::I16, F::I16});
}

BOOL OutFontScaleF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
}

namespace {

// u16 L, then L div 2 character codes (u16) from part i.
bool l_codes(Writer& w, LPBYTE payload, const Payload& p, DWORD lengthAt, UINT part, int offsetField) {
    const DWORD length = p.u16(lengthAt);
    LPBYTE codes = Kelpo_Part(payload, part, offsetField, length);
    if (length > 0 && codes == nullptr)
        return false;
    w.u16(WORD(length));
    l_array(w, codes, length / 2, F::I16);
    return true;
}

// "DC"/"Dc": x, y, u8, advance, then the codes.
BOOL l_drawStringA(INIDRIVER* ctx, LPBYTE payload, F value) {
    const Payload p(payload);
    const DWORD lengthAt = 2 * l_width(value) + 1 + l_width(value);
    if (ctx == nullptr || !p.has(lengthAt + 6))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {value, value, F::U8, value});
    if (!l_codes(w, payload, p, lengthAt, 0, int(lengthAt + 2)))
        return FALSE;
    return w.finish();
}

// "DD"/"Dd": x, y, u8, count advances, then the codes.
BOOL l_drawStringB(INIDRIVER* ctx, LPBYTE payload, F value) {
    const Payload p(payload);
    const DWORD countAt = 2 * l_width(value) + 1;
    const DWORD lengthAt = countAt + 6;
    if (ctx == nullptr || !p.has(lengthAt + 6))
        return FALSE;
    const DWORD count = p.u16(countAt);
    LPBYTE advances = Kelpo_Part(payload, 0, int(countAt + 2), count * l_width(value));
    if (count > 0 && advances == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {value, value, F::U8});
    w.u16(WORD(count));
    l_array(w, advances, count, value);
    if (!l_codes(w, payload, p, lengthAt, 1, int(lengthAt + 2)))
        return FALSE;
    return w.finish();
}

} // namespace

BOOL OutDrawStringA(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringA(ctx, payload, F::I16);
}

BOOL OutDrawStringAF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringA(ctx, payload, F::F32);
}

BOOL OutDrawStringB(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringB(ctx, payload, F::I16);
}

BOOL OutDrawStringBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawStringB(ctx, payload, F::F32);
}

namespace {

// "DE"/"De": x, y, u8 kind; two advances for kind 3, else one; the glyph count; then
// the glyph block unchanged. The final i16 is always the glyph-count field, whatever
// the kind (the field between is the second advance of kind 3).
BOOL l_drawDataA(INIDRIVER* ctx, LPBYTE payload, F value) {
    const Payload p(payload);
    const DWORD w1 = l_width(value);
    const DWORD countAt = 2 * w1 + 1 + 2 * w1;
    const DWORD bytesAt = countAt + 2 + 4;
    if (ctx == nullptr || !p.has(bytesAt + 4))
        return FALSE;
    const DWORD bytes = p.u32(bytesAt);
    LPBYTE glyph = Kelpo_Part(payload, 0, int(countAt + 2), bytes);
    if (bytes > 0 && glyph == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    const BYTE kind = p.u8(2 * w1);
    l_fields(w, p, 0, {value, value, F::U8});
    if (kind == 3)
        l_fields(w, p, 2 * w1 + 1, {value, value});
    else
        l_fields(w, p, 2 * w1 + 1, {value});
    w.u16(p.u16(countAt));
    w.bytes(glyph, bytes);
    return w.finish();
}

// "DF"/"Df": x, y, u8, u8, u16 count, count offsets, the glyph blocks unchanged.
BOOL l_drawDataB(INIDRIVER* ctx, LPBYTE payload, F value) {
    const Payload p(payload);
    const DWORD countAt = 2 * l_width(value) + 2;
    const DWORD bytesAt = countAt + 10;
    if (ctx == nullptr || !p.has(bytesAt + 4))
        return FALSE;
    const DWORD count = p.u16(countAt);
    const DWORD bytes = p.u32(bytesAt);
    LPBYTE offsets = Kelpo_Part(payload, 0, int(countAt + 2), count * l_width(value));
    LPBYTE glyphs = Kelpo_Part(payload, 1, int(countAt + 6), bytes);
    if ((count > 0 && offsets == nullptr) || (bytes > 0 && glyphs == nullptr))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {value, value, F::U8, F::U8});
    w.u16(WORD(count));
    l_array(w, offsets, count, value);
    w.bytes(glyphs, bytes);
    return w.finish();
}

// "DL"/"DH": the granule or address, then the glyph definition unchanged (possibly
// compressed when it was parsed).
BOOL l_downLoadFont(INIDRIVER* ctx, LPBYTE payload, F key) {
    const Payload p(payload);
    const DWORD bytesAt = l_width(key);
    if (ctx == nullptr || !p.has(bytesAt + 8))
        return FALSE;
    const DWORD bytes = p.u32(bytesAt);
    LPBYTE glyph = Kelpo_Part(payload, 0, int(bytesAt + 4), bytes);
    if (bytes > 0 && glyph == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {key});
    w.bytes(glyph, bytes);
    return w.finish();
}

} // namespace

BOOL OutDrawDataA(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataA(ctx, payload, F::I16);
}

BOOL OutDrawDataAF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataA(ctx, payload, F::F32);
}

BOOL OutDrawDataB(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataB(ctx, payload, F::I16);
}

BOOL OutDrawDataBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_drawDataB(ctx, payload, F::F32);
}

BOOL OutDownLoadFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_downLoadFont(ctx, payload, F::I16);
}

BOOL OutShowFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::I16});
}

BOOL OutShowFontBF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::I16});
}

BOOL OutMoveFontB(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16});
}

BOOL OutDownLoadFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_downLoadFont(ctx, payload, F::U32);
}

BOOL OutShowFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::I16, F::I16, F::U32});
}

BOOL OutShowFontF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::U32});
}

BOOL OutMoveFont(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U32, F::U32});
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
    return l_fixed(ctx, payload, {F::U8});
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

// "AM": the target (payload 1), the colour kind and value; the use byte is not written.
BOOL OutSolidColor(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(2 + kColorField))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    w.u8(p.u8(1));
    l_color(w, p, 2);
    return w.finish();
}

BOOL OutHatchPattern(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(11))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {F::I16, F::I16, F::U8});
    l_color(w, p, 5);
    w.u8(p.u8(10));
    return w.finish();
}

BOOL OutHatchPatternF(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(15))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {F::F32, F::F32, F::U8});
    l_colorF(w, p, 9);
    w.u8(p.u8(14));
    return w.finish();
}

namespace {

// "AO"/"Ao": x, y, target, colour, u8, u16 w, u16 h, the pattern rows.
BOOL l_maskPattern(INIDRIVER* ctx, LPBYTE payload, bool isFloat) {
    const Payload p(payload);
    const DWORD colorAt = isFloat ? 9u : 5u;
    DWORD bytes = 0;
    LPBYTE rows = Kelpo_MaskPatternRows(payload, isFloat, &bytes);
    if (ctx == nullptr || !p.has(colorAt + 14) || (bytes > 0 && rows == nullptr))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    const F v = isFloat ? F::F32 : F::I16;
    l_fields(w, p, 0, {v, v, F::U8});
    if (isFloat)
        l_colorF(w, p, colorAt);
    else
        l_color(w, p, colorAt);
    l_fields(w, p, colorAt + kColorField, {F::U8, F::I16, F::I16});
    w.bytes(rows, bytes);
    return w.finish();
}

// "AP"/"Ap": x, y, target, colour kind, u8, i16, i16, u8, u32 length, the pattern data.
BOOL l_rasterPattern(INIDRIVER* ctx, LPBYTE payload, bool isFloat) {
    const Payload p(payload);
    const F v = isFloat ? F::F32 : F::I16;
    const DWORD lengthAt = isFloat ? 16u : 12u;
    if (ctx == nullptr || !p.has(lengthAt + 8))
        return FALSE;
    const DWORD bytes = p.u32(lengthAt);
    LPBYTE data = Kelpo_Part(payload, TVKOBJ_PATTERN_DATA, -1, bytes);
    if (bytes > 0 && data == nullptr)
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {v, v, F::U8, F::U8, F::U8, F::I16, F::I16, F::U8, F::U32});
    w.bytes(data, bytes);
    return w.finish();
}

} // namespace

BOOL OutMaskPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_maskPattern(ctx, payload, false);
}

BOOL OutMaskPatternF(INIDRIVER* ctx, LPBYTE payload) {
    return l_maskPattern(ctx, payload, true);
}

BOOL OutRasterPattern(INIDRIVER* ctx, LPBYTE payload) {
    return l_rasterPattern(ctx, payload, false);
}

BOOL OutRasterPatternF(INIDRIVER* ctx, LPBYTE payload) {
    return l_rasterPattern(ctx, payload, true);
}

BOOL OutBackColor(INIDRIVER* ctx, LPBYTE payload) {
    const Payload p(payload);
    if (ctx == nullptr || !p.has(2 + kColorField))
        return FALSE;
    Writer w(ctx, TVKObjHeader(payload)->wOpcode);
    l_fields(w, p, 0, {F::U8, F::U8});
    l_color(w, p, 2);
    return w.finish();
}

BOOL OutPatternRes(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8, F::I16});
}

BOOL OutPatternResF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::U8, F::F32});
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
    l_fields(w, p, 0, {F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
    return w.finish();
}

BOOL OutCoordF(INIDRIVER* ctx, LPBYTE payload) {
    return l_fixed(ctx, payload, {F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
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
    l_fields(w, p, 2, {F::F32, F::F32, F::F32, F::F32, F::F32, F::F32});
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
    return l_fixed(ctx, payload, {F::U8});
}
