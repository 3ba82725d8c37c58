// Writers of the drawing records: each builds its whole payload in memory, then writes
// the record head and payload through the output buffer.
#include "stream_writers/drawing_writers.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "command_stream.h"

#include "printer_language/language_features.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "stream_writers/output_buffer.h"

using namespace tvkdraw;

namespace {

// Payload buffers and the size table of l_glyphRun both carry this tag when they are taken from
// engine memory.
constexpr ULONG kPayloadTag = 0x64727674; // 'tvrd'
// The largest payload that needs no engine memory. A 16-bit line record has 6 bytes of head and 4
// for each point, so 14 points (62 bytes) stay in the object and 15 (66 bytes) do not.
constexpr DWORD kInline = 64;
// The image setting whose value the image records carry in their sample-kind field.
constexpr WORD kImageSampleSetting = 330;

// A payload of a size fixed in advance, filled field by field. Small payloads stay in
// the object; larger ones take engine memory, whose refusal leaves ok() false.
class Payload {
public:
    // A constructor cannot report a refusal, so it shows in ok(). Callers may put fields
    // regardless: after a refusal each put does nothing and send() returns FALSE, which is why
    // most writers test nothing in between.
    explicit Payload(uint64_t size) { reserve(size); }
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    ~Payload() { release(); }

    // Starts a new payload of size bytes, reusing the memory when it is large enough.
    bool reserve(uint64_t size) {
        // Cleared before any check, so that a refused reserve leaves an empty payload and not the
        // size of the one before it.
        pos_ = 0;
        size_ = 0;
        // Leaves room for the record head, so that head plus payload still counts in 32 bits. The
        // narrowing casts further down, here and in the writers, rely on this limit.
        if (size > 0xFFFFFFFFull - TVK_HEADER_SIZE)
            return ok_ = false;
        // The old contents are dropped, not copied: a new payload starts from position 0 anyway.
        // Memory is exchanged only for a larger request, so a loop over records keeps one block as
        // long as no record outgrows it.
        if (size > capacity_) {
            release();
            data_ = static_cast<BYTE*>(EngAllocMem(0, ULONG(size), kPayloadTag));
            if (data_ == nullptr) {
                // Back to the inline buffer, whose capacity release() has already restored. The
                // destructor then has nothing to free and a later, smaller reserve can still
                // succeed.
                data_ = inline_;
                return ok_ = false;
            }
            capacity_ = DWORD(size);
        }
        size_ = DWORD(size);
        return ok_ = true;
    }
    bool ok() const { return ok_; }

    // The u8, u16 and i16 writers keep just the low bytes of their argument. Whether a value fits
    // must be settled before the call, usually by choosing the float form.
    void u8(uint32_t v) { put(&v, 1, false); }
    void u16(uint32_t v) { put(&v, 2, false); }
    void i16(LONG v) { u16(uint32_t(v)); }
    void u32(uint32_t v) { put(&v, 4, false); }
    void f32(FLOAT f) { u32(l_bits(f)); }
    // A coordinate or length: int16 in the 16-bit form, a single in the float form.
    void value(int64_t v, bool asFloat) {
        // The int64 argument lets callers pass sums and differences of LONGs without overflow. In
        // the float form, whole numbers beyond 16,777,216 may be rounded to the nearest single.
        if (asFloat)
            f32(FLOAT(v));
        else
            i16(LONG(v));
    }
    void codes(const WORD* c, ULONG n) {
        for (ULONG i = 0; i < n; ++i)
            u16(c[i]);
    }
    // The be writers serve the glyph blocks, which are big-endian inside records whose other
    // fields are little-endian.
    void be16(uint32_t v) { put(&v, 2, true); }
    void be32(uint32_t v) { put(&v, 4, true); }
    void bef32(FLOAT f) { be32(l_bits(f)); }
    void bytes(const void* p, uint64_t n) {
        if (!room(n))
            return;
        // An absent mask, palette or row block arrives as a null pointer with length 0, and memcpy
        // must not be given a null pointer even for no bytes.
        if (n != 0)
            std::memcpy(data_ + pos_, p, size_t(n));
        pos_ += DWORD(n);
    }
    void fill(BYTE b, uint64_t n) {
        if (!room(n))
            return;
        std::memset(data_ + pos_, b, size_t(n));
        pos_ += DWORD(n);
    }
    // The colour field: kind 4, then blue, green and red of the device value, and 0.
    void colour(ULONG value) {
        // Takes five bytes. The value 0x00112233 goes out as 04 33 22 11 00; the top byte of the
        // value is not sent.
        u8(4);
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
        u8((value >> 16) & 0xFF);
        u8(0);
    }
    // The payload alone, behind a head already written.
    BOOL write(DEVDATA* pdev) {
        // A payload that came out shorter than its announced size is refused as well as one that
        // ran over, so a layout size and its puts must be changed together.
        if (!ok_ || pos_ != size_)
            return FALSE;
        return pswrite(pdev, data_, size_);
    }
    // Head and payload, only when the payload is complete.
    BOOL send(DEVDATA* pdev, uint16_t opcode) {
        // Checked before the head goes out, because a head without its full payload would make the
        // reader take the following records for data. An empty payload passes, since position and
        // size are both 0.
        if (!ok_ || pos_ != size_)
            return FALSE;
        return tvk_writerecord(pdev, opcode, data_, size_);
    }

private:
    static uint32_t l_bits(FLOAT f) {
        uint32_t b;
        // Copying the bytes gives the bit pattern of the single without breaking the aliasing
        // rules that a pointer cast would.
        std::memcpy(&b, &f, 4);
        return b;
    }
    bool room(uint64_t n) {
        // The position never passes the size, so the subtraction cannot wrap. A failure stays
        // until the next reserve: after one put that did not fit, a smaller one that would fit is
        // refused too, and no payload with a gap can be sent.
        if (!ok_ || n > size_ - pos_)
            return ok_ = false;
        return true;
    }
    // Shifts make the byte order independent of the machine: 0x1234 in two bytes gives 34 12, or
    // 12 34 when bigEndian is set.
    void put(const uint32_t* v, unsigned width, bool bigEndian) {
        if (!room(width))
            return;
        for (unsigned i = 0; i < width; ++i)
            data_[pos_ + (bigEndian ? width - 1 - i : i)] = BYTE(*v >> (8 * i));
        pos_ += width;
    }
    // Leaves the object usable with its inline buffer. Only memory from EngAllocMem may reach
    // EngFreeMem, hence the comparison with inline_.
    void release() {
        if (data_ != inline_)
            EngFreeMem(data_);
        data_ = inline_;
        capacity_ = kInline;
    }

    BYTE inline_[kInline];
    BYTE* data_ = inline_;
    DWORD capacity_ = kInline;
    DWORD size_ = 0;
    DWORD pos_ = 0;
    bool ok_ = false;
};

// A record whose payload is a single byte.
BOOL l_byteRecord(DEVDATA* pdev, uint16_t opcode, BYTE value) {
    Payload p(1);
    p.u8(value);
    return p.send(pdev, opcode);
}

// For records that consist of their head alone.
BOOL l_emptyRecord(DEVDATA* pdev, uint16_t opcode) {
    Payload p(0);
    return p.send(pdev, opcode);
}

// Takes 64 bits so that a difference or product of LONGs can be tested before it is narrowed.
bool l_fits(int64_t v) {
    return v >= -32768 && v <= 32767;
}

FLOATL l_float(LONG v) {
    return FLOATL(v);
}

// A missing origin means 0, 0 for every pattern writer, both when the form is chosen and when the
// fields are written.
POINTL l_origin(const POINTL* origin) {
    return origin != nullptr ? *origin : POINTL{0, 0};
}

// Gives a reference to the device's own slot, read as signed. The path writers share these slots
// from call to call: the start point, the current point, and for each a flag telling whether its
// stored coordinates are whole numbers.
LONG& l_path(DEVDATA* pdev, int index) {
    return reinterpret_cast<LONG&>(pdev->pathState[index]);
}

// The flag and the coordinates belong together: tvk_lineto codes differences from this point only
// while the flag is 1.
void l_setCurrent(DEVDATA* pdev, const POINTL& p, LONG whole) {
    l_path(pdev, TVK_PATH_CURRENT_X) = p.x;
    l_path(pdev, TVK_PATH_CURRENT_Y) = p.y;
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = whole;
}

} // namespace

// ---- the whole-number rule -------------------------------------------------------------

BOOL Check2Byte(LONG value) {
    return l_fits(value) ? TRUE : FALSE;
}

BOOL CheckLongParam(LONG value) {
    return Check2Byte(value);
}

// An empty list passes. One coordinate outside int16 fails the whole list, since a record holds
// all its points in a single form.
BOOL CheckPointlParam(const POINTL* points, ULONG count) {
    for (ULONG i = 0; i < count; ++i)
        if (!Check2Byte(points[i].x) || !Check2Byte(points[i].y))
            return FALSE;
    return TRUE;
}

BOOL CheckRectlParam(const RECTL* rect) {
    return Check2Byte(rect->left) && Check2Byte(rect->top) && Check2Byte(rect->right) &&
           Check2Byte(rect->bottom);
}

BOOL CheckFloatParam(FLOATL value) {
    // A NaN fails every comparison and so is sent in the float form, as are 0.5 and 40000. The
    // result TRUE means that a cast to a 16-bit integer loses nothing.
    return value >= -32768.0f && value <= 32767.0f && value == std::trunc(value) ? TRUE : FALSE;
}

BOOL CheckRectflParam(const FLOATL rect[4]) {
    for (int i = 0; i < 4; ++i)
        if (!CheckFloatParam(rect[i]))
            return FALSE;
    return TRUE;
}

BOOL CheckXformParam(const FLOATL matrix[6]) {
    for (int i = 0; i < 6; ++i)
        if (!CheckFloatParam(matrix[i]))
            return FALSE;
    return TRUE;
}

BOOL CheckPointfixParam(const POINTFIX* points, ULONG count) {
    // The coordinates have four fraction bits. 48 is 3.0 and passes, 40 is 2.5 and fails on its
    // low bits; the shift then gives the whole part for the range test.
    for (ULONG i = 0; i < count; ++i)
        if ((points[i].x & 0xF) != 0 || (points[i].y & 0xF) != 0 || !Check2Byte(points[i].x >> 4) ||
            !Check2Byte(points[i].y >> 4))
            return FALSE;
    return TRUE;
}

// Sixteen steps make one unit, so 40 becomes 2.5.
FLOATL Fix2Float(FIX value) {
    return FLOATL(value) / 16.0f;
}

// ---- class A ---------------------------------------------------------------------------

namespace {

// AB, Ab, CG and Cg: left, top, right, bottom.
BOOL l_boxRecord(DEVDATA* pdev, uint16_t opcode, const FLOATL box[4], bool asFloat) {
    // The 16-bit clip and draw boxes share one layout size here; the build stops if the two
    // layouts ever come to differ in size.
    static_assert(tvk_layout_size(kTvkClipBox) == tvk_layout_size(kTvkDrawBox));
    Payload p(tvk_layout_size(asFloat ? kTvkClipBoxF : kTvkClipBox));
    for (int i = 0; i < 4; ++i) {
        // The cast cuts off any fraction, so callers ask for the 16-bit form only after the values
        // have passed the whole-number check.
        if (asFloat)
            p.f32(box[i]);
        else
            p.i16(LONG(box[i]));
    }
    return p.send(pdev, opcode);
}

BOOL l_boxRecord(DEVDATA* pdev, uint16_t opcode, const RECTL* r, bool asFloat) {
    // Going through singles costs nothing in the 16-bit form, because every int16 value is exact
    // in a single.
    const FLOATL box[4] = {l_float(r->left), l_float(r->top), l_float(r->right), l_float(r->bottom)};
    return l_boxRecord(pdev, opcode, box, asFloat);
}

} // namespace

BOOL tvk_clipbox(DEVDATA* pdev, const RECTL* rect) {
    // The pattern of most writers here: try the 16-bit form and hand the same arguments to the
    // float writer when a value does not fit. Exactly one of the two records goes out.
    if (!CheckRectlParam(rect))
        return tvk_clipboxF(pdev, rect);
    return l_boxRecord(pdev, TVKOP_CLIPBOX, rect, false);
}

BOOL tvk_clipboxF(DEVDATA* pdev, const RECTL* rect) {
    return l_boxRecord(pdev, TVKOP_CLIPBOXF, rect, true);
}

BOOL tvk_clip(DEVDATA* pdev) {
    return l_emptyRecord(pdev, TVKOP_CLIP);
}

BOOL tvk_setlinewidth(DEVDATA* pdev, LONG width) {
    if (!Check2Byte(width))
        return tvk_setlinewidthF(pdev, l_float(width));
    Payload p(tvk_layout_size(kTvkLineWidth));
    p.i16(width);
    return p.send(pdev, TVKOP_LINEWIDTH);
}

BOOL tvk_setlinewidthF(DEVDATA* pdev, FLOATL width) {
    Payload p(tvk_layout_size(kTvkLineWidthF));
    p.f32(width);
    return p.send(pdev, TVKOP_LINEWIDTHF);
}

BOOL tvk_setlinecap(DEVDATA* pdev, ULONG endCap) {
    // Input 0 becomes 2, 1 becomes 3, and anything else, including a value out of range, becomes
    // 1. Line joins are renumbered in the same way.
    return l_byteRecord(pdev, TVKOP_LINECAP, endCap == 0 ? 2 : endCap == 1 ? 3 : 1);
}

BOOL tvk_setlinejoin(DEVDATA* pdev, ULONG join) {
    return l_byteRecord(pdev, TVKOP_LINEJOIN, join == 0 ? 2 : join == 1 ? 3 : 1);
}

BOOL tvk_setlinemiter(DEVDATA* pdev, FLOATL limit) {
    // Written as a negation so that a NaN is raised to 1 as well, along with limits below 1.
    if (!(limit >= 1.0f))
        limit = 1.0f;
    // The short record holds the limit in one byte, so 10 goes there while 10.5 and 300 take the
    // float record.
    if (limit <= 255.0f && limit == std::trunc(limit))
        return l_byteRecord(pdev, TVKOP_LINEMITER, BYTE(limit));
    return tvk_setlinemiterF(pdev, limit);
}

BOOL tvk_setlinemiterF(DEVDATA* pdev, FLOATL limit) {
    Payload p(tvk_layout_size(kTvkLineMiterF));
    p.f32(limit);
    return p.send(pdev, TVKOP_LINEMITERF);
}

namespace {

// The dash unit: 1 for a geometric pen or the alternate style, else the vertical
// resolution / 25 in 16-bit arithmetic.
SHORT l_dashUnit(DEVDATA* pdev, FLONG flags) {
    if (flags & (TVK_LA_GEOMETRIC | TVK_LA_ALTERNATE))
        return 1;
    // The division drops its remainder: a resolution of 600 gives a unit of 24, one of 610 gives
    // 24 too.
    return SHORT(SHORT(DDMS_GetShort(pdev, DDMID_YRESOLUTION)) / 25);
}

// Element i of the pattern as sent: with a start gap the last element goes first.
template <typename T> T l_dashElement(const T* elements, ULONG count, ULONG i, FLONG flags) {
    // With a start gap the elements 4, 2, 6 are sent as 6, 4, 2. The shift keeps their cyclic
    // order, and l_lineStyle moves the starting offset to match. The count must not be 0 here, as
    // the last element is read.
    if (flags & TVK_LA_STARTGAP)
        return i == 0 ? elements[count - 1] : elements[i - 1];
    return elements[i];
}

// A value of the pattern times the unit: 16-bit arithmetic in AH, single precision in Ah.
void l_putDash(Payload& p, SHORT unit, LONG value) {
    p.i16(SHORT(unit * SHORT(value)));
}
void l_putDash(Payload& p, SHORT unit, FLOATL value) {
    p.f32(FLOATL(unit) * value);
}

// AH (LONG elements) or Ah (FLOATL elements).
template <typename T>
BOOL l_lineStyle(DEVDATA* pdev, ULONG count, const T* elements, T styleState, FLONG flags) {
    constexpr bool isFloat = std::is_same_v<T, FLOATL>;
    const uint16_t opcode = isFloat ? TVKOP_LINESTYLEF : TVKOP_LINESTYLE;
    // The count is sent in one byte, which sets the limit of 255. It is tested before the size is
    // worked out and before elements is read.
    if (count > 255 || (count != 0 && elements == nullptr))
        return FALSE;
    const uint32_t head = tvk_layout_size(isFloat ? kTvkLineStyleF : kTvkLineStyle);
    Payload p(count == 0 ? head : head + (isFloat ? 4u : 2u) * count);
    // No elements means a solid line: kind 1 and zeros to the end of the fixed part, without
    // asking for the resolution.
    if (count == 0) {
        p.u8(1);
        p.fill(0, head - 1);
        return p.send(pdev, opcode);
    }
    const SHORT unit = l_dashUnit(pdev, flags);
    // The last element now stands at the front, so the style state grows by its length to begin
    // where it did before. For 4, 2, 6 with a start gap, state 0 and unit 24, the offset sent is
    // 144, followed by 144, 96, 48.
    const T gap = (flags & TVK_LA_STARTGAP) ? elements[count - 1] : T(0);
    p.u8(6);
    l_putDash(p, unit, T(styleState + gap));
    p.u8(count);
    // The offset of the elements from the start of the payload. They follow the fixed part
    // directly, so it equals the size of that part; the other records give their variable data in
    // the same way.
    p.u32(head);
    for (ULONG i = 0; i < count; ++i)
        l_putDash(p, unit, l_dashElement(elements, count, i, flags));
    return p.send(pdev, opcode);
}

} // namespace

BOOL tvk_setlinestyle(DEVDATA* pdev, ULONG count, const LONG* elements, LONG styleState, FLONG flags) {
    return l_lineStyle(pdev, count, elements, styleState, flags);
}

BOOL tvk_setlinestyleF(DEVDATA* pdev, ULONG count, const FLOATL* elements, FLOATL styleState, FLONG flags) {
    return l_lineStyle(pdev, count, elements, styleState, flags);
}

BOOL tvk_setstroke(DEVDATA* pdev, BYTE thinLine) {
    return l_byteRecord(pdev, TVKOP_STROKE, thinLine);
}

BOOL tvk_setfillmode(DEVDATA* pdev, FLONG option) {
    // Anything other than 1 selects 2, so the record holds one of these two values whatever flags
    // come in.
    return l_byteRecord(pdev, TVKOP_FILLMODE, option == 1 ? 1 : 2);
}

BOOL tvk_setdrawmode(DEVDATA* pdev, BYTE mode) {
    return l_byteRecord(pdev, TVKOP_DRAWMODE, mode);
}

BOOL tvk_setropmode(DEVDATA* pdev, BYTE kind, DWORD code) {
    Payload p(tvk_layout_size(kTvkRopMode));
    p.u8(kind);
    p.u32(code);
    return p.send(pdev, TVKOP_ROPMODE);
}

namespace {

// AM and AQ: two bytes, then the colour field.
BOOL l_colourRecord(DEVDATA* pdev, uint16_t opcode, BYTE first, BYTE second, ULONG colour) {
    Payload p(tvk_layout_size(kTvkSolidColor));
    p.u8(first);
    p.u8(second);
    p.colour(colour);
    return p.send(pdev, opcode);
}

} // namespace

// l_colourRecord sizes both records by the solid-colour layout; this keeps the background record
// from drifting away from it.
static_assert(tvk_layout_size(kTvkSolidColor) == tvk_layout_size(kTvkBackColor));

BOOL tvk_setsolidcolor(DEVDATA* pdev, BYTE use, BYTE target, ULONG colour) {
    return l_colourRecord(pdev, TVKOP_SOLIDCOLOR, use, target, colour);
}

BOOL tvk_setbackcolor(DEVDATA* pdev, BYTE target, BYTE mode, ULONG colour) {
    return l_colourRecord(pdev, TVKOP_BACKCOLOR, target, mode, colour);
}

namespace {

// The brush origin in the record's form.
void l_putOrigin(Payload& p, const POINTL& o, bool asFloat) {
    p.value(o.x, asFloat);
    p.value(o.y, asFloat);
}

BOOL l_hatch(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, ULONG hatch, bool asFloat) {
    Payload p(tvk_layout_size(asFloat ? kTvkHatchPatternF : kTvkHatchPattern));
    l_putOrigin(p, l_origin(origin), asFloat);
    p.u8(target);
    p.colour(colour);
    // The hatches 0 to 5 become 2 to 7, and an unknown hatch becomes 1 instead of failing the
    // call.
    p.u8(hatch <= 5 ? hatch + 2 : 1);
    return p.send(pdev, asFloat ? TVKOP_HATCHPATTERNF : TVKOP_HATCHPATTERN);
}

BOOL l_maskPattern(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, WORD w, WORD h,
                   const BYTE* rows, bool asFloat) {
    // Rows are padded to whole bytes: a mask 10 wide and 4 high takes 2 bytes a row, 8 in all. The
    // caller's rows must be laid out like this, as they are copied in one piece.
    const uint64_t bytes = uint64_t((w + 7) / 8) * h;
    if (bytes != 0 && rows == nullptr)
        return FALSE;
    const uint32_t head = tvk_layout_size(asFloat ? kTvkMaskPatternF : kTvkMaskPattern);
    Payload p(head + bytes);
    l_putOrigin(p, l_origin(origin), asFloat);
    p.u8(target);
    p.colour(colour);
    p.u8(1);
    p.u16(w);
    p.u16(h);
    p.u32(head);
    p.bytes(rows, bytes);
    return p.send(pdev, asFloat ? TVKOP_MASKPATTERNF : TVKOP_MASKPATTERN);
}

BOOL l_rasterPattern(DEVDATA* pdev, BYTE target, const POINTL* origin, WORD w, WORD h, const BYTE* pixels,
                     bool asFloat) {
    // 3 x w x h may pass 32 bits: the payload's own check refuses it.
    const uint64_t bytes = 3ull * w * h;
    if (bytes != 0 && pixels == nullptr)
        return FALSE;
    const uint32_t head = tvk_layout_size(asFloat ? kTvkRasterPatternF : kTvkRasterPattern);
    Payload p(head + bytes);
    l_putOrigin(p, l_origin(origin), asFloat);
    p.u8(target);
    p.u8(4);
    p.u8(8);
    p.u16(w);
    p.u16(h);
    p.u8(1);
    // Cutting to 32 bits loses nothing in a record that is sent, because a larger count has
    // already made the payload refuse.
    p.u32(uint32_t(bytes));
    p.u32(head);
    p.bytes(pixels, bytes);
    return p.send(pdev, asFloat ? TVKOP_RASTERPATTERNF : TVKOP_RASTERPATTERN);
}

// Only the origin decides the form of a pattern record; the other fields are the same in both. A
// null origin counts as 0, 0 and so takes the 16-bit form.
bool l_originFits(const POINTL* origin) {
    const POINTL o = l_origin(origin);
    return CheckPointlParam(&o, 1);
}

} // namespace

BOOL tvk_sethatchpattern(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, ULONG hatch) {
    return l_hatch(pdev, target, colour, origin, hatch, !l_originFits(origin));
}

BOOL tvk_sethatchpatternF(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, ULONG hatch) {
    return l_hatch(pdev, target, colour, origin, hatch, true);
}

BOOL tvk_setmaskpattern(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, WORD w, WORD h,
                        const BYTE* rows) {
    return l_maskPattern(pdev, target, colour, origin, w, h, rows, !l_originFits(origin));
}

BOOL tvk_setmaskpatternF(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, WORD w, WORD h,
                         const BYTE* rows) {
    return l_maskPattern(pdev, target, colour, origin, w, h, rows, true);
}

BOOL tvk_setrasterpattern(DEVDATA* pdev, BYTE target, const POINTL* origin, WORD w, WORD h,
                          const BYTE* pixels) {
    return l_rasterPattern(pdev, target, origin, w, h, pixels, !l_originFits(origin));
}

BOOL tvk_setrasterpatternF(DEVDATA* pdev, BYTE target, const POINTL* origin, WORD w, WORD h,
                           const BYTE* pixels) {
    return l_rasterPattern(pdev, target, origin, w, h, pixels, true);
}

BOOL tvk_SetCureDrawMode(DEVDATA* pdev, LONG thinLine, LONG subpath) {
    // The value -1 in either argument means there is nothing to set: no record is written and the
    // call still succeeds.
    if (thinLine == -1 || subpath == -1)
        return TRUE;
    // Only the lowest bit of each argument counts, thinLine in bit 0 and subpath in bit 2. Both
    // set give 5, subpath alone gives 4.
    return l_byteRecord(pdev, TVKOP_SETCUREDRAWMODE, BYTE((thinLine & 1) | ((subpath & 1) << 2)));
}

// ---- class B ---------------------------------------------------------------------------

namespace {

// Writes a list of units (points, or Bezier segments of three points) as records of
// {u16 units, u32 6, points}; chunk(rest) gives the units of the next record. The
// largest record's memory is taken before the first record goes out.
template <typename Chunk, typename Put>
BOOL l_pointRecords(DEVDATA* pdev, uint16_t opcode, ULONG units, uint32_t unitBytes, Chunk chunk, Put put) {
    const uint32_t head = tvk_layout_size(kTvkLineTo);
    // For an empty list this is just the fixed part and the loop never runs, so nothing is written
    // and the result is TRUE.
    Payload p(head + uint64_t(unitBytes) * chunk(units));
    if (!p.ok())
        return FALSE;
    for (ULONG done = 0; done < units;) {
        const ULONG n = chunk(units - done);
        // Starts the payload afresh for each record. Should more memory be needed and refused, the
        // puts do nothing and send() ends the loop with FALSE; records already sent stay in the
        // stream.
        p.reserve(head + uint64_t(unitBytes) * n);
        p.u16(n);
        p.u32(head);
        for (ULONG i = 0; i < n; ++i)
            put(p, done + i);
        if (!p.send(pdev, opcode))
            return FALSE;
        done += n;
    }
    return TRUE;
}

ULONG l_lineChunk(ULONG rest) {
    return rest < TVK_MAX_POINTS ? rest : TVK_MAX_POINTS;
}

// Whole lists of fewer than 65,536 segments go in one record; longer ones in records
// of 21,845 segments until fewer than 65,536 remain.
ULONG l_curveChunk(ULONG rest) {
    // For example 70,000 segments go out as 21,845 and then 48,155, since what is left after the
    // first record fits in one.
    return rest <= TVK_MAX_CURVE_SEGMENTS ? rest : TVK_CURVE_SPLIT_SEGMENTS;
}

void l_putPointl(Payload& p, const POINTL& pt, bool asFloat) {
    l_putOrigin(p, pt, asFloat);
}

void l_putPointfix(Payload& p, const POINTFIX& pt) {
    // Fixed-point lists go out as singles even when all their points are whole; no test is made
    // for a shorter form.
    p.f32(Fix2Float(pt.x));
    p.f32(Fix2Float(pt.y));
}

// TRUE when every delta of the list, from the current point on, fits int16.
bool l_deltasFit(DEVDATA* pdev, ULONG count, const POINTL* points) {
    // Each difference is taken from the point before it, the first from the device's current
    // point. Points that fit may still fail: from 30000 to -30000 is a step of -60000. The 64-bit
    // subtraction keeps such steps from wrapping.
    int64_t x = l_path(pdev, TVK_PATH_CURRENT_X), y = l_path(pdev, TVK_PATH_CURRENT_Y);
    for (ULONG i = 0; i < count; ++i) {
        if (!l_fits(int64_t(points[i].x) - x) || !l_fits(int64_t(points[i].y) - y))
            return false;
        x = points[i].x;
        y = points[i].y;
    }
    return true;
}

} // namespace

// Sign and magnitude in one to three bytes, high bits first. Bit 7 says that another byte follows,
// bit 6 of the first byte is the sign. So 5 is 05, -100 is C0 64 and 10000 is 80 CE 10. Three
// bytes hold 20 bits of magnitude, which is ample for int16 differences; larger values must not be
// passed. With no output pointer only the length is returned.
DWORD tvk_putvarint(LONG value, BYTE* out) {
    const BYTE sign = value < 0 ? 0x40 : 0;
    // Widened before the sign is changed, because the smallest LONG has no positive counterpart in
    // 32 bits.
    const uint32_t m = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
    BYTE b[3];
    DWORD n;
    // The steps lie at 62 and 8190, so 63 already takes two bytes (80 3F) and 8191 takes three.
    if (m <= 62) {
        b[0] = BYTE(sign | m);
        n = 1;
    } else if (m <= 8190) {
        b[0] = BYTE(0x80 | sign | (m >> 7));
        b[1] = BYTE(m & 0x7F);
        n = 2;
    } else {
        b[0] = BYTE(0x80 | sign | ((m >> 14) & 0x3F));
        b[1] = BYTE(0x80 | ((m >> 7) & 0x7F));
        b[2] = BYTE(m & 0x7F);
        n = 3;
    }
    if (out != nullptr)
        std::memcpy(out, b, n);
    return n;
}

BOOL tvk_newpath(DEVDATA* pdev) {
    // Relies on the start and current coordinates occupying consecutive slots. A new path begins
    // at 0, 0 with both points marked whole, so a line may be coded as differences at once.
    for (int i = TVK_PATH_START_X; i <= TVK_PATH_CURRENT_Y; ++i)
        l_path(pdev, i) = 0;
    l_path(pdev, TVK_PATH_START_WHOLE) = 1;
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = 1;
    return l_emptyRecord(pdev, TVKOP_NEWPATH);
}

BOOL tvk_moveto(DEVDATA* pdev, const POINTL* point) {
    l_path(pdev, TVK_PATH_START_X) = point->x;
    l_path(pdev, TVK_PATH_START_Y) = point->y;
    l_path(pdev, TVK_PATH_CURRENT_X) = point->x;
    l_path(pdev, TVK_PATH_CURRENT_Y) = point->y;
    l_path(pdev, TVK_PATH_START_WHOLE) = 1;
    // A point outside int16 goes in the float record, yet the start point stays marked whole: the
    // LONG values stored above are exact whichever record carries them.
    const bool asFloat = !CheckPointlParam(point, 1);
    Payload p(tvk_layout_size(asFloat ? kTvkMoveToF : kTvkMoveTo));
    l_putPointl(p, *point, asFloat);
    return p.send(pdev, asFloat ? TVKOP_MOVETOF : TVKOP_MOVETO);
}

BOOL tvk_movetoF(DEVDATA* pdev, const POINTFIX* point) {
    // The stored coordinates are left alone, as LONG slots have no place for a fraction. Clearing
    // the flags is what stops tvk_lineto from measuring differences from these outdated values.
    l_path(pdev, TVK_PATH_START_WHOLE) = 0;
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = 0;
    Payload p(tvk_layout_size(kTvkMoveToF));
    l_putPointfix(p, *point);
    return p.send(pdev, TVKOP_MOVETOF);
}

BOOL tvk_lineto(DEVDATA* pdev, ULONG count, const POINTL* points) {
    if (count == 0)
        return TRUE;
    const bool whole = CheckPointlParam(points, count);
    // The difference form needs all three: whole points, a current point that is known exactly,
    // and steps within int16. Otherwise the points go as absolute positions, in 16 bits when they
    // fit and as singles when they do not.
    if (whole && l_path(pdev, TVK_PATH_CURRENT_WHOLE) == 1 && l_deltasFit(pdev, count, points))
        return tvk_linetoV(pdev, count, points);
    const BOOL ok =
        l_pointRecords(pdev, whole ? TVKOP_LINETO : TVKOP_LINETOF, count, whole ? 4 : 8, l_lineChunk,
                       [&](Payload& p, ULONG i) { l_putPointl(p, points[i], !whole); });
    // The last point is known exactly even after a float record, because the input was LONG. The
    // next call can therefore return to the difference form.
    l_setCurrent(pdev, points[count - 1], 1);
    return ok;
}

BOOL tvk_linetoF(DEVDATA* pdev, ULONG count, const POINTFIX* points) {
    // The end point may have a fraction, so the next tvk_lineto has to send absolute positions.
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = 0;
    return l_pointRecords(pdev, TVKOP_LINETOF, count, 8, l_lineChunk,
                          [&](Payload& p, ULONG i) { l_putPointfix(p, points[i]); });
}

BOOL tvk_linetoV(DEVDATA* pdev, ULONG count, const POINTL* points) {
    if (count == 0)
        return TRUE;
    // Tested over the whole list before the first record, so a step that is too long leaves
    // nothing written. The whole flag is not tested here: a direct caller must know that the
    // stored current point is the real one.
    if (!l_deltasFit(pdev, count, points))
        return FALSE;
    const uint32_t head = tvk_layout_size(kTvkLineToV);
    // Each record's deltas are coded twice: once to count the bytes for the head, once
    // to write them.
    Payload p(head + 6ull * l_lineChunk(count));
    if (!p.ok())
        return FALSE;
    for (ULONG done = 0; done < count;) {
        const ULONG n = l_lineChunk(count - done);
        // The first difference of every record starts at the current point, which for later
        // records is the last point of the record before. Both passes below must use the same
        // starting values or the byte count in the head would be wrong.
        const LONG x0 = l_path(pdev, TVK_PATH_CURRENT_X), y0 = l_path(pdev, TVK_PATH_CURRENT_Y);
        uint64_t bytes = 0;
        for (ULONG i = 0; i < n; ++i) {
            const POINTL& prev = i == 0 ? POINTL{x0, y0} : points[done + i - 1];
            bytes += tvk_putvarint(points[done + i].x - prev.x, nullptr);
            bytes += tvk_putvarint(points[done + i].y - prev.y, nullptr);
        }
        p.reserve(head + bytes);
        p.u16(n);
        p.u32(uint32_t(bytes));
        p.u32(head);
        for (ULONG i = 0; i < n; ++i) {
            const POINTL& prev = i == 0 ? POINTL{x0, y0} : points[done + i - 1];
            BYTE code[3];
            // The code is complete before bytes() runs, because the inner call, which fills the
            // array and returns its length, is evaluated as an argument.
            p.bytes(code, tvk_putvarint(points[done + i].x - prev.x, code));
            p.bytes(code, tvk_putvarint(points[done + i].y - prev.y, code));
        }
        // Moved on before sending, so that the next record measures from here.
        l_setCurrent(pdev, points[done + n - 1], 1);
        if (!p.send(pdev, TVKOP_LINETOV))
            return FALSE;
        done += n;
    }
    return TRUE;
}

BOOL tvk_curveto(DEVDATA* pdev, ULONG count, const POINTL* points) {
    // Three points make a segment and leftover points are ignored: 7 points give 2 segments, and
    // the current point becomes points[5].
    const ULONG segments = count / 3;
    if (segments == 0)
        return TRUE;
    const bool whole = CheckPointlParam(points, segments * 3);
    const BOOL ok = l_pointRecords(pdev, whole ? TVKOP_CURVETO : TVKOP_CURVETOF, segments, whole ? 12 : 24,
                                   l_curveChunk, [&](Payload& p, ULONG s) {
                                       for (ULONG k = 0; k < 3; ++k)
                                           l_putPointl(p, points[3 * s + k], !whole);
                                   });
    l_setCurrent(pdev, points[segments * 3 - 1], 1);
    return ok;
}

BOOL tvk_curvetoF(DEVDATA* pdev, ULONG count, const POINTFIX* points) {
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = 0;
    return l_pointRecords(pdev, TVKOP_CURVETOF, count / 3, 24, l_curveChunk, [&](Payload& p, ULONG s) {
        for (ULONG k = 0; k < 3; ++k)
            l_putPointfix(p, points[3 * s + k]);
    });
}

BOOL tvk_closepath(DEVDATA* pdev) {
    // Closing takes the pen back to the start of the subpath. The flag is copied with the
    // coordinates, so a start point with a fraction also keeps the next line out of the difference
    // form.
    l_path(pdev, TVK_PATH_CURRENT_X) = l_path(pdev, TVK_PATH_START_X);
    l_path(pdev, TVK_PATH_CURRENT_Y) = l_path(pdev, TVK_PATH_START_Y);
    l_path(pdev, TVK_PATH_CURRENT_WHOLE) = l_path(pdev, TVK_PATH_START_WHOLE);
    return l_emptyRecord(pdev, TVKOP_CLOSEPATH);
}

BOOL tvk_drawpath(DEVDATA* pdev, BYTE mode) {
    // The draw mode is a record of its own and has to come before the drawing it applies to. If it
    // cannot be written, the path is not drawn.
    if (!tvk_setdrawmode(pdev, mode))
        return FALSE;
    return l_emptyRecord(pdev, TVKOP_DRAWPATH);
}

// ---- class C ---------------------------------------------------------------------------

BOOL tvk_drawbox(DEVDATA* pdev, BYTE mode, const RECTL* box) {
    // Checked ahead of the draw mode, since tvk_drawboxF writes that record itself and it would
    // otherwise go out twice.
    if (!CheckRectlParam(box))
        return tvk_drawboxF(pdev, mode, l_float(box->left), l_float(box->top), l_float(box->right),
                            l_float(box->bottom));
    if (!tvk_setdrawmode(pdev, mode))
        return FALSE;
    return l_boxRecord(pdev, TVKOP_DRAWBOX, box, false);
}

BOOL tvk_drawboxF(DEVDATA* pdev, BYTE mode, FLOATL left, FLOATL top, FLOATL right, FLOATL bottom) {
    if (!tvk_setdrawmode(pdev, mode))
        return FALSE;
    const FLOATL box[4] = {left, top, right, bottom};
    return l_boxRecord(pdev, TVKOP_DRAWBOXF, box, true);
}

BOOL tvk_drawellipse(DEVDATA* pdev, BYTE mode, const RECTL* box) {
    const int64_t w = int64_t(box->right) - box->left, h = int64_t(box->bottom) - box->top;
    // The short record holds centre and radii as whole numbers, so an odd width or height, whose
    // half has a fraction, takes the float form.
    if (!CheckRectlParam(box) || (w & 1) != 0 || (h & 1) != 0 || w / 2 > 32767 || h / 2 > 32767)
        return tvk_drawellipseF(pdev, mode, l_float(box->left), l_float(box->top), l_float(box->right),
                                l_float(box->bottom));
    const SHORT rx = SHORT(w / 2), ry = SHORT(h / 2);
    // A width or height of 0 leaves no ellipse to draw; the box keeps the mark that such a flat
    // figure makes.
    if (rx == 0 || ry == 0)
        return tvk_drawbox(pdev, mode, box);
    if (!tvk_setdrawmode(pdev, mode))
        return FALSE;
    Payload p(tvk_layout_size(kTvkDrawEllipse));
    // The box 10, 20, 110, 60 gives the centre 60, 40 and the radii 50 and 20, followed by the
    // angles 0 and 360 for the full turn.
    p.i16(box->left + rx);
    p.i16(box->top + ry);
    p.i16(rx);
    p.i16(ry);
    p.i16(0);
    p.i16(360);
    return p.send(pdev, TVKOP_DRAWELLIPSE);
}

BOOL tvk_drawellipseF(DEVDATA* pdev, BYTE mode, FLOATL left, FLOATL top, FLOATL right, FLOATL bottom) {
    const FLOATL rx = (right - left) / 2.0f, ry = (bottom - top) / 2.0f;
    // The negated tests send zero, negative and NaN radii all to the box.
    if (!(rx > 0.0f) || !(ry > 0.0f))
        return tvk_drawboxF(pdev, mode, left, top, right, bottom);
    if (!tvk_setdrawmode(pdev, mode))
        return FALSE;
    Payload p(tvk_layout_size(kTvkDrawEllipseF));
    p.f32(left + rx);
    p.f32(top + ry);
    p.f32(rx);
    p.f32(ry);
    p.f32(0.0f);
    p.f32(360.0f);
    return p.send(pdev, TVKOP_DRAWELLIPSEF);
}

namespace {

// The 16-bit form cuts off fractions, so a matrix has to pass CheckXformParam first; a scale of
// 1.5 forces the float record.
void l_putMatrix(Payload& p, const FLOATL m[6], bool asFloat) {
    for (int i = 0; i < 6; ++i) {
        if (asFloat)
            p.f32(m[i]);
        else
            p.i16(LONG(m[i]));
    }
}

void l_putPosition(Payload& p, int64_t x, int64_t y, bool asFloat) {
    p.value(x, asFloat);
    p.value(y, asFloat);
}

BOOL l_imageMask(DEVDATA* pdev, const TvkImageMask* mask, bool asFloat) {
    const uint64_t m = uint64_t((mask->w + 7) / 8) * mask->h;
    if (m != 0 && mask->rows == nullptr)
        return FALSE;
    const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawImageMaskF : kTvkDrawImageMask);
    Payload p(head + m);
    l_putPosition(p, mask->dest.x, mask->dest.y, asFloat);
    p.u16(mask->w);
    p.u16(mask->h);
    p.u8(mask->invert);
    l_putMatrix(p, mask->matrix, asFloat);
    p.u32(uint32_t(m));
    p.u32(head);
    p.bytes(mask->rows, m);
    return p.send(pdev, asFloat ? TVKOP_DRAWIMAGEMASKF : TVKOP_DRAWIMAGEMASK);
}

// The value derived from setting 330: 8 for 1, 4 for 2, else 1; 8 whenever four-bit
// data go as eight-bit.
WORD l_sampleKind(DEVDATA* pdev, const TvkImage* image) {
    // A kind given by the caller wins, then the four-bit rule, and only then is the setting read.
    if (image->sampleKind != 0)
        return image->sampleKind;
    if (image->fourBitAsEight)
        return 8;
    const WORD setting = DDMS_GetWord(pdev, kImageSampleSetting);
    return setting == 1 ? 8 : setting == 2 ? 4 : 1;
}

// The image record; with streamed != 0 only its head, mask and palette, the record
// announcing streamed image bytes that follow.
BOOL l_image(DEVDATA* pdev, const TvkImage* image, bool asFloat, DWORD streamed = 0) {
    const bool indexed = image->colourKind == TVK_IMAGE_INDEXED;
    const uint64_t m = image->mask != nullptr ? uint64_t((image->w + 7) / 8) * image->h : 0;
    const uint64_t pal = indexed ? 3ull * image->paletteEntries : 0;
    const BYTE bps = indexed ? image->bitsPerSample : 8;
    const uint64_t bpp = indexed ? bps : 24;
    // Rows are padded to whole bytes: 5 samples of 4 bits take 3 bytes, 10 pixels of 24 bits take
    // 30. In a streamed record this is the count announced by the caller, while the sent count
    // below stays 0 because the bytes come later.
    const uint64_t i = streamed != 0             ? streamed
                       : image->image != nullptr ? (bpp * image->w + 7) / 8 * image->h
                                                 : 0;
    const uint64_t sent = streamed != 0 ? 0 : i;
    // The palette's byte count is a u16: more entries than 21,845 cannot be sent.
    if (pal > 0xFFFF || (pal != 0 && image->palette == nullptr))
        return FALSE;
    const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawImageF : kTvkDrawImage);
    Payload p(head + m + pal + sent);
    l_putPosition(p, image->dest.x, image->dest.y, asFloat);
    l_putMatrix(p, image->matrix, asFloat);
    p.u16(image->w);
    p.u16(image->h);
    // The value 2 announces a mask that is present and 1 none; the image field below uses the same
    // pair of values.
    p.u8(m != 0 ? 2 : 1);
    p.u8(0);
    p.u32(uint32_t(m));
    p.u8(i != 0 ? 2 : 1);
    p.u8(image->colourKind);
    p.u8(indexed ? 8 : 0);
    p.u16(indexed ? image->paletteEntries : 0);
    p.u16(uint32_t(pal));
    // Mask, palette and pixels follow the fixed part in this order, and the offsets must agree
    // with the three copies at the end. With a mask of 20 bytes and a palette of 48, the palette
    // starts 20 bytes after the fixed part and the pixels 68.
    p.u32(uint32_t(head + m));
    p.u8(1);
    p.u8(bps);
    p.u8(1);
    p.u32(uint32_t(i));
    p.u32(m != 0 ? head : 0);
    p.u32(uint32_t(head + m + pal));
    p.u16(l_sampleKind(pdev, image));
    // The rotation flag is passed on only for images larger than 64 in both directions with at
    // least 8 bits a sample; an image 64 wide and 200 high gets 0.
    p.u32(image->w > 64 && image->h > 64 && bps >= 8 ? image->rotationFlag : 0);
    p.bytes(image->mask, m);
    p.bytes(image->palette, pal);
    p.bytes(image->image, sent);
    if (streamed == 0)
        return p.send(pdev, asFloat ? TVKOP_DRAWIMAGEF : TVKOP_DRAWIMAGE);
    // The payload checked only the bytes it holds. The record's full length, with the streamed
    // pixels added, has to fit in 32 bits as well.
    if (!p.ok() || uint64_t(head) + m + pal + i > 0xFFFFFFFFull)
        return FALSE;
    // The head counts pixel bytes that have not been written yet. The caller must follow with
    // exactly that many, or the reader will take the next records for image data.
    return tvk_writeheader(pdev, asFloat ? TVKOP_DRAWIMAGEF : TVKOP_DRAWIMAGE, DWORD(head + m + pal + i)) &&
           p.write(pdev);
}

} // namespace

BOOL tvk_drawimagemask(DEVDATA* pdev, const TvkImageMask* mask) {
    // One value that is not whole, in the position or in the matrix, puts the entire record in the
    // float form.
    const bool whole = CheckPointlParam(&mask->dest, 1) && CheckXformParam(mask->matrix);
    return l_imageMask(pdev, mask, !whole);
}

BOOL tvk_drawimagemaskF(DEVDATA* pdev, const TvkImageMask* mask) {
    return l_imageMask(pdev, mask, true);
}

BOOL tvk_drawimage(DEVDATA* pdev, const TvkImage* image) {
    const bool whole = CheckPointlParam(&image->dest, 1) && CheckXformParam(image->matrix);
    return l_image(pdev, image, !whole);
}

BOOL tvk_drawimageF(DEVDATA* pdev, const TvkImage* image) {
    return l_image(pdev, image, true);
}

BOOL tvk_beginimagerows(DEVDATA* pdev, const TvkImage* header) {
    const bool whole = CheckPointlParam(&header->dest, 1) && CheckXformParam(header->matrix);
    const uint64_t bpp = header->colourKind == TVK_IMAGE_INDEXED ? header->bitsPerSample : 24;
    const uint64_t bytes = (bpp * header->w + 7) / 8 * header->h;
    // Tested before the cast to 32 bits. A count of 0 has to fail here because l_image would take
    // it for an ordinary record that is not streamed.
    if (bytes == 0 || bytes > 0xFFFFFFFFull)
        return FALSE;
    return l_image(pdev, header, !whole, DWORD(bytes));
}

BOOL tvkc_beginimage(DEVDATA* pdev, const TvkImage* header, DWORD imageBytes) {
    if (imageBytes == 0)
        return FALSE;
    // Always the float form, and the byte count is the caller's own; it is not compared with the
    // width and height of the header.
    return l_image(pdev, header, true, imageBytes);
}

BOOL tvkc_drawscanline(DEVDATA* pdev, const BYTE* bytes, DWORD count) {
    // Raw bytes without a head, valid only after a streamed image record has been opened. The
    // calls together must supply the number of bytes that record announced.
    return pswrite(pdev, bytes, count);
}

// ---- class D ---------------------------------------------------------------------------

BOOL tvk_setfont(DEVDATA* pdev, WORD fontNumber) {
    Payload p(tvk_layout_size(kTvkFont));
    // Bit 0 is always set, so 4 and 5 both select 5.
    p.u16(fontNumber | 1u);
    return p.send(pdev, TVKOP_FONT);
}

BOOL tvk_setfontscale(DEVDATA* pdev, const FLOATL matrix[6]) {
    if (!CheckXformParam(matrix))
        return tvk_setfontscaleF(pdev, matrix);
    Payload p(tvk_layout_size(kTvkFontScale));
    l_putMatrix(p, matrix, false);
    return p.send(pdev, TVKOP_FONTSCALE);
}

BOOL tvk_setfontscaleF(DEVDATA* pdev, const FLOATL matrix[6]) {
    Payload p(tvk_layout_size(kTvkFontScaleF));
    l_putMatrix(p, matrix, true);
    return p.send(pdev, TVKOP_FONTSCALEF);
}

namespace {

ULONG l_stringChunk(ULONG rest) {
    return rest < TVK_MAX_STRING_CODES ? rest : TVK_MAX_STRING_CODES;
}

BOOL l_stringA(DEVDATA* pdev, const POINTL* point, BYTE spacing, LONG advance, ULONG count, const WORD* codes,
               bool forceFloat) {
    for (ULONG done = 0; done < count;) {
        const ULONG n = l_stringChunk(count - done);
        // Each record starts where the codes before it end. With x 100 and advance 20, a record
        // beginning at code 2000 starts at 40100, which is outside int16; a long string may thus
        // begin in the 16-bit form and go on in the float form.
        const int64_t x = int64_t(point->x) + int64_t(advance) * done;
        const bool asFloat = forceFloat || !l_fits(x) || !l_fits(point->y) || !l_fits(advance);
        const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawStringAF : kTvkDrawStringA);
        Payload p(head + 2ull * n);
        l_putPosition(p, x, point->y, asFloat);
        p.u8(spacing);
        p.value(advance, asFloat);
        // Counts bytes, not codes: two for each code.
        p.u16(2 * n);
        p.u32(head);
        p.codes(codes + done, n);
        if (!p.send(pdev, asFloat ? TVKOP_DRAWSTRINGAF : TVKOP_DRAWSTRINGA))
            return FALSE;
        done += n;
    }
    return TRUE;
}

BOOL l_stringB(DEVDATA* pdev, BYTE along, ULONG count, const POINTL* positions, const WORD* codes,
               bool forceFloat) {
    for (ULONG done = 0; done < count;) {
        const ULONG n = l_stringChunk(count - done);
        const POINTL& first = positions[done];
        bool asFloat = forceFloat || !CheckPointlParam(&first, 1);
        // The offsets are measured from the first position of the record, not from the neighbour:
        // x values 100, 130, 170 send 30 and 70. One offset that does not fit puts the whole
        // record in the float form.
        for (ULONG i = 1; i < n && !asFloat; ++i)
            asFloat = !l_fits(int64_t(positions[done + i].x) - first.x);
        const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawStringBF : kTvkDrawStringB);
        // The first glyph stands at the position itself and needs no offset, so a record of one
        // code has an empty offset list.
        const uint32_t offsetBytes = (asFloat ? 4u : 2u) * (n - 1);
        Payload p(uint64_t(head) + offsetBytes + 2ull * n);
        l_putPosition(p, first.x, first.y, asFloat);
        p.u8(along);
        p.u16(n - 1);
        p.u32(head);
        p.u16(2 * n);
        p.u32(head + offsetBytes);
        for (ULONG i = 1; i < n; ++i)
            p.value(int64_t(positions[done + i].x) - first.x, asFloat);
        p.codes(codes + done, n);
        if (!p.send(pdev, asFloat ? TVKOP_DRAWSTRINGBF : TVKOP_DRAWSTRINGB))
            return FALSE;
        done += n;
    }
    return TRUE;
}

} // namespace

BOOL tvk_drawstringA(DEVDATA* pdev, const POINTL* point, BYTE spacing, LONG advance, ULONG count,
                     const WORD* codes) {
    return l_stringA(pdev, point, spacing, advance, count, codes, false);
}

BOOL tvk_drawstringAF(DEVDATA* pdev, const POINTL* point, BYTE spacing, LONG advance, ULONG count,
                      const WORD* codes) {
    return l_stringA(pdev, point, spacing, advance, count, codes, true);
}

BOOL tvk_drawstringB(DEVDATA* pdev, BYTE along, ULONG count, const POINTL* positions, const WORD* codes) {
    return l_stringB(pdev, along, count, positions, codes, false);
}

BOOL tvk_drawstringBF(DEVDATA* pdev, BYTE along, ULONG count, const POINTL* positions, const WORD* codes) {
    return l_stringB(pdev, along, count, positions, codes, true);
}

namespace {

bool l_outlineFloat(const TvkGlyph* g) {
    if (g->floatForm)
        return true;
    // The 16-bit form holds the 28.4 values times 4; a point that does not fit goes
    // in the float form, which the block's own flag announces.
    for (WORD i = 0; i < g->pointCount; ++i)
        if (!l_fits(int64_t(g->points[i].x) * 4) || !l_fits(int64_t(g->points[i].y) * 4))
            return true;
    return false;
}

// The size must come from tvk_glyphblocksize for the same glyph. Any mismatch upsets the padding,
// and the payload then refuses to be sent.
void l_putGlyph(Payload& p, const TvkGlyph* g, DWORD size) {
    if (g->kind == TVK_GLYPH_KIND_BITMAP) {
        const DWORD r = (g->w + 7u) / 8u;
        p.be32(size | TVK_GLYPH_BITMAP);
        p.bef32(l_float(g->originX));
        p.bef32(l_float(g->originY));
        p.be16(g->h);
        p.be16(g->w);
        p.u8(r);
        p.u8(1);
        p.bytes(g->rows, uint64_t(r) * g->h);
        // The fixed fields take 18 bytes. A bitmap 10 wide and 2 high has 4 bytes of rows, 22 in
        // all, and is filled with 2 bytes to the block size of 24.
        p.fill(TVK_GLYPH_BITMAP_PAD, size - 18 - uint64_t(r) * g->h);
        return;
    }
    const bool asFloat = l_outlineFloat(g);
    p.be32(size | (asFloat ? TVK_GLYPH_OUTLINE_FLOAT : 0) |
           (g->flags & (TVK_GLYPH_OUTLINE_GRAY | TVK_GLYPH_OUTLINE_BOLD)));
    p.be16(g->pointCount);
    p.be16(g->typeCount);
    for (WORD i = 0; i < g->pointCount; ++i) {
        if (asFloat) {
            p.bef32(Fix2Float(g->points[i].x));
            p.bef32(Fix2Float(g->points[i].y));
        } else {
            p.be16(uint32_t(g->points[i].x * 4));
            p.be16(uint32_t(g->points[i].y * 4));
        }
    }
    // Two point types share a byte, the first in the high half: 1, 2, 3 become 12 30. With an odd
    // count the last low half is 0.
    for (WORD i = 0; i < g->typeCount; i += 2)
        p.u8(((g->types[i] & 0xFu) << 4) | (i + 1 < g->typeCount ? g->types[i + 1] & 0xFu : 0u));
    const uint64_t used = 8 + uint64_t(g->pointCount) * (asFloat ? 8 : 4) + (g->typeCount + 1u) / 2;
    p.fill(TVK_GLYPH_OUTLINE_PAD, size - used);
}

} // namespace

DWORD tvk_glyphblocksize(const TvkGlyph* g) {
    // A result of 0 means that the glyph cannot be written, and callers fail on it. It covers a
    // missing glyph, an unknown kind, missing data and a block over its limit; a valid block is
    // never 0 bytes, as its fixed fields alone take some.
    if (g == nullptr)
        return 0;
    if (g->kind == TVK_GLYPH_KIND_BITMAP) {
        const uint64_t r = (g->w + 7u) / 8u;
        // Rounded up to a multiple of four, so 22 becomes 24.
        const uint64_t size = (18 + r * g->h + 3) & ~3ull;
        // The row length is sent in a single byte, which limits a bitmap to 255 bytes a row, or
        // 2040 pixels.
        if (r > 255 || size > TVK_GLYPH_BITMAP_SIZE || (r * g->h != 0 && g->rows == nullptr))
            return 0;
        return DWORD(size);
    }
    if (g->kind == TVK_GLYPH_KIND_OUTLINE) {
        if ((g->pointCount != 0 && g->points == nullptr) || (g->typeCount != 0 && g->types == nullptr))
            return 0;
        const uint64_t c = l_outlineFloat(g) ? 8 : 4;
        const uint64_t size = (8 + g->pointCount * c + (g->typeCount + 1u) / 2 + 3) & ~3ull;
        return size > TVK_GLYPH_OUTLINE_SIZE ? 0 : DWORD(size);
    }
    return 0;
}

namespace {

// One record of n glyphs from positions[0]: DE/De for one glyph, DF/Df for more.
BOOL l_glyphRecord(DEVDATA* pdev, BYTE runMode, ULONG n, const POINTL* positions, const TvkGlyph* glyphs,
                   const DWORD* sizes, bool forceFloat) {
    uint64_t s = 0;
    for (ULONG i = 0; i < n; ++i)
        s += sizes[i];
    const POINTL& first = positions[0];
    bool asFloat = forceFloat || !CheckPointlParam(&first, 1);
    // A single glyph has a record of its own without an offset list. Its filler fields differ in
    // width between the two forms, hence the branch.
    if (n == 1) {
        const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawDataAF : kTvkDrawDataA);
        Payload p(head + s);
        l_putPosition(p, first.x, first.y, asFloat);
        p.u8(1);
        if (asFloat) {
            p.f32(0.0f);
            p.u32(0);
        } else {
            p.i16(0);
            p.i16(0);
        }
        p.u16(1);
        p.u32(head);
        p.u32(uint32_t(s));
        l_putGlyph(p, glyphs, sizes[0]);
        return p.send(pdev, asFloat ? TVKOP_DRAWDATAAF : TVKOP_DRAWDATAA);
    }
    // The mode with both axes sends an x and a y for each glyph after the first: 3 glyphs make 4
    // offsets there and 2 in the other modes.
    const ULONG k = runMode == TVK_RUN_XY ? 2 * n - 2 : n - 1;
    // The offsets of the 2nd to the n-th glyph from the first, in mode order.
    const auto offset = [&](ULONG j) {
        if (runMode == TVK_RUN_XY) {
            // In this mode even j gives x and odd j gives y: 0 and 1 are the second glyph, 2 and 3
            // the third.
            const POINTL& pt = positions[1 + j / 2];
            return (j & 1) ? int64_t(pt.y) - first.y : int64_t(pt.x) - first.x;
        }
        const POINTL& pt = positions[1 + j];
        return runMode == TVK_RUN_Y ? int64_t(pt.y) - first.y : int64_t(pt.x) - first.x;
    };
    // Sizes depend on the form, so it has to be settled over all offsets before the payload is
    // reserved.
    for (ULONG j = 0; j < k && !asFloat; ++j)
        asFloat = !l_fits(offset(j));
    const uint32_t head = tvk_layout_size(asFloat ? kTvkDrawDataBF : kTvkDrawDataB);
    const uint64_t offsetBytes = uint64_t(asFloat ? 4 : 2) * k;
    Payload p(head + offsetBytes + s);
    l_putPosition(p, first.x, first.y, asFloat);
    p.u8(1);
    p.u8(runMode);
    p.u16(k);
    p.u32(head);
    p.u32(uint32_t(head + offsetBytes));
    p.u32(uint32_t(s));
    for (ULONG j = 0; j < k; ++j)
        p.value(offset(j), asFloat);
    for (ULONG i = 0; i < n; ++i)
        l_putGlyph(p, glyphs + i, sizes[i]);
    return p.send(pdev, asFloat ? TVKOP_DRAWDATABF : TVKOP_DRAWDATAB);
}

BOOL l_glyphRun(DEVDATA* pdev, BYTE runMode, ULONG count, const POINTL* positions, const TvkGlyph* glyphs,
                bool forceFloat) {
    if (runMode < TVK_RUN_X || runMode > TVK_RUN_XY)
        return FALSE;
    if (count == 0)
        return TRUE;
    // Keeps the byte size of the table within the 32 bits that EngAllocMem takes.
    if (count > 0xFFFFFFFFu / sizeof(DWORD))
        return FALSE;
    // Every block's size is known before the first record goes out; a glyph that cannot
    // be written fails the call with nothing written.
    auto* sizes = static_cast<DWORD*>(EngAllocMem(0, ULONG(count * sizeof(DWORD)), kPayloadTag));
    if (sizes == nullptr)
        return FALSE;
    BOOL ok = TRUE;
    for (ULONG i = 0; i < count && ok; ++i)
        ok = (sizes[i] = tvk_glyphblocksize(glyphs + i)) != 0;
    const ULONG maxGlyphs = runMode == TVK_RUN_XY ? TVK_MAX_RUN_GLYPHS_PAIRS : TVK_MAX_RUN_GLYPHS;
    // Glyphs past a record's limits go on in further records, each starting at its own
    // first glyph.
    for (ULONG done = 0; ok && done < count;) {
        ULONG n = 0;
        uint64_t bytes = 0;
        // Fills a record until the glyph limit or the byte limit is reached. The byte limit has to
        // be at least the size of the largest single block, so that n reaches 1 and the outer loop
        // moves on.
        while (done + n < count && n < maxGlyphs && bytes + sizes[done + n] <= TVK_MAX_RUN_OUTLINE_BYTES)
            bytes += sizes[done + n++];
        // A record that fails ends the run, with the earlier ones already in the stream. The table
        // is freed on this path too.
        ok = l_glyphRecord(pdev, runMode, n, positions + done, glyphs + done, sizes + done, forceFloat);
        done += n;
    }
    EngFreeMem(sizes);
    return ok;
}

// The cache writers: DH/DL with the glyph block, DI/DM/Di/Dm with the position.
BOOL l_registGlyph(DEVDATA* pdev, DWORD address, const TvkGlyph* glyph, bool granule) {
    const DWORD s = tvk_glyphblocksize(glyph);
    // The granule form sends the address divided by 64 in 16 bits: 640 becomes 10, and 4,194,240
    // is the highest start it can name. The remainder is dropped, so addresses should be multiples
    // of 64.
    if (s == 0 || (granule && address / 64 > 0xFFFF))
        return FALSE;
    const uint32_t head = tvk_layout_size(granule ? kTvkDownLoadFontB : kTvkDownLoadFont);
    Payload p(uint64_t(head) + s);
    if (granule)
        p.u16(address / 64);
    else
        p.u32(address);
    p.u32(s);
    p.u32(head);
    l_putGlyph(p, glyph, s);
    return p.send(pdev, granule ? TVKOP_DOWNLOADFONTB : TVKOP_DOWNLOADFONT);
}

BOOL l_showGlyph(DEVDATA* pdev, DWORD address, LONG x, LONG y, bool granule, bool asFloat) {
    // The same limit as in l_registGlyph, so an address that could be stored in this form can also
    // be shown in it.
    if (granule && address / 64 > 0xFFFF)
        return FALSE;
    static constexpr uint16_t kOps[2][2] = {{TVKOP_SHOWFONT, TVKOP_SHOWFONTF},
                                            {TVKOP_SHOWFONTB, TVKOP_SHOWFONTBF}};
    // One of these goes out for every glyph shown from the cache: its few bytes are laid
    // out as Payload would lay them, without its bookkeeping, straight into the output
    // buffer when the record fits there.
    const uint16_t op = kOps[granule][asFloat];
    // Between 6 and 12 bytes; the spare buffer below is sized for the largest case, two singles
    // and a full address.
    const DWORD size = (asFloat ? 8 : 4) + (granule ? 2 : 4);
    BYTE aside[12];
    // A null result means that the record could not be placed directly. The bytes are then
    // gathered in the spare buffer and sent as an ordinary record at the end.
    BYTE* placed = tvk_placerecord(pdev, op, size);
    BYTE* bytes = placed != nullptr ? placed : aside;
    DWORD n = 0;
    const auto put = [&](uint32_t v, unsigned width) {
        for (unsigned i = 0; i < width; ++i)
            bytes[n++] = BYTE(v >> (8 * i));
    };
    if (asFloat) {
        const FLOAT fx = FLOAT(int64_t(x)), fy = FLOAT(int64_t(y));
        uint32_t bx = 0, by = 0;
        std::memcpy(&bx, &fx, 4);
        std::memcpy(&by, &fy, 4);
        put(bx, 4);
        put(by, 4);
    } else {
        put(uint32_t(x), 2);
        put(uint32_t(y), 2);
    }
    if (granule)
        put(address / 64, 2);
    else
        put(address, 4);
    return placed != nullptr || tvk_writerecord(pdev, op, aside, n);
}

bool l_granules(DEVDATA* pdev) {
    // Storing and showing have to use the same form of address, so tvk_registchar and tvk_showchar
    // both take it from here.
    return Qf_IsSupportFunction(pdev, QF_COMPRESS_FIRST) != FALSE;
}

bool l_positionFits(LONG x, LONG y) {
    return l_fits(x) && l_fits(y);
}

} // namespace

BOOL tvk_drawDirectDataHeaderB(DEVDATA* pdev, BYTE runMode, ULONG count, const POINTL* positions,
                               const TvkGlyph* glyphs) {
    return l_glyphRun(pdev, runMode, count, positions, glyphs, false);
}

BOOL tvk_drawDirectDataHeaderBF(DEVDATA* pdev, BYTE runMode, ULONG count, const POINTL* positions,
                                const TvkGlyph* glyphs) {
    return l_glyphRun(pdev, runMode, count, positions, glyphs, true);
}

BOOL tvk_registchar(DEVDATA* pdev, DWORD address, const TvkGlyph* glyph) {
    return l_registGlyph(pdev, address, glyph, l_granules(pdev));
}

BOOL tvk_registcharb(DEVDATA* pdev, DWORD address, const TvkGlyph* glyph) {
    return l_registGlyph(pdev, address, glyph, true);
}

BOOL tvk_showchar(DEVDATA* pdev, DWORD address, LONG x, LONG y) {
    return l_showGlyph(pdev, address, x, y, l_granules(pdev), !l_positionFits(x, y));
}

BOOL tvk_glyphGranules(DEVDATA* pdev) {
    return l_granules(pdev) ? TRUE : FALSE;
}

BOOL tvk_showcharAs(DEVDATA* pdev, DWORD address, LONG x, LONG y, BOOL granules) {
    // The caller passes in the answer of tvk_glyphGranules, which can be fetched once for a whole
    // run and spares a feature query for each glyph.
    return l_showGlyph(pdev, address, x, y, granules != FALSE, !l_positionFits(x, y));
}

BOOL tvk_showcharF(DEVDATA* pdev, DWORD address, LONG x, LONG y) {
    return l_showGlyph(pdev, address, x, y, false, true);
}

BOOL tvk_showcharb(DEVDATA* pdev, DWORD address, LONG x, LONG y) {
    return l_showGlyph(pdev, address, x, y, true, !l_positionFits(x, y));
}

BOOL tvk_showcharbF(DEVDATA* pdev, DWORD address, LONG x, LONG y) {
    return l_showGlyph(pdev, address, x, y, true, true);
}
