// The attribute cache: per kind of graphics state the last record sent on the page. A
// state record equal to the one in force is dropped; others are written through their
// output operations. Colour and pattern records for both targets are split in two.
#include "cache/attribute_cache.h"
#include "cache/cache_seams.h"

#include <cstring>

#include "byte_order.h"
#include "drawing_records.h"
#include "context/inidriver.h"
#include "output/kelpo_output.h"
#include "parser/record_object.h"

namespace {

// It has to be constexpr, because its results serve as case labels in the switches below.
constexpr WORD L(char a, char b) {
    return tvk_letter_opcode(a, b);
}

// Target 1 selects the stroke slot and 2 the fill slot; a record with 3 is split by CGSPutObject
// into one of each.
constexpr BYTE kBothTargets = 3;

// The payload offset of the target byte of a colour or pattern record, or -1.
int l_targetOffset(WORD opcode) {
    // The float forms keep the target byte at 8 where the integer forms have it at 4, so the
    // opcode must be known before the byte is read or changed.
    switch (opcode) {
        case L('A', 'M'):
            return 1;
        case L('A', 'N'):
        case L('A', 'O'):
        case L('A', 'P'):
            return 4;
        case L('A', 'n'):
        case L('A', 'o'):
        case L('A', 'p'):
            return 8;
        // 0 is a real offset here, so callers must test for >= 0 and not for non-zero.
        case L('A', 'Q'):
            return 0;
        default:
            return -1;
    }
}

// Gives 0 when the record has no target byte or is too short to hold it. As 0 is neither 1 nor 2,
// GetAttrID files a truncated colour record under the other-target answers instead of reading past
// the payload.
BYTE l_target(LPBYTE payload, int offset) {
    const TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    return offset >= 0 && DWORD(offset) < header->dwLength ? payload[offset] : 0;
}

// A copy of the record: header values, payload, and each variable part (rebased when it
// lies in the payload, copied into an extension block of the copy otherwise).
LPBYTE l_copyObject(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return nullptr;
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    // The length, opcode and output operation pass to the copy at allocation, so it can be
    // compared and written like the original.
    LPBYTE copy = TVKAllocObj(ctx, header->dwLength, header->wOpcode, header->pfnOutput);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, payload, header->dwLength);
    TVKOBJHEADER_MEM* copyHeader = TVKObjHeader(copy);
    for (UINT i = 0; i < TVKOBJ_MAX_PARTS; ++i) {
        LPBYTE part = header->apParts[i];
        if (part == nullptr)
            continue;
        // The part moves by its distance from the payload: one 20 bytes into the payload ends up
        // 20 bytes into the copy. The end address is included, which admits an empty part just
        // behind the last byte.
        if (part >= payload && part <= payload + header->dwLength) {
            copyHeader->apParts[i] = copy + (part - payload);
            continue;
        }
        // A part outside the payload is looked up among the extension blocks and matches only when
        // it points at the first byte after a block's header.
        for (TVKOBJHEADER_MEM* block = header->pNext; block != nullptr; block = block->pNext) {
            LPBYTE data = reinterpret_cast<LPBYTE>(block) + sizeof(TVKOBJHEADER_MEM);
            if (data != part)
                continue;
            LPBYTE more = TVKAllocMore(ctx, copy, block->dwLength);
            if (more == nullptr) {
                // Freeing the half-built copy means the caller gets either a finished copy or
                // null; the original is left as it was.
                TVKFreeObj(ctx, copy);
                return nullptr;
            }
            std::memcpy(more, data, block->dwLength);
            copyHeader->apParts[i] = more;
            break;
        }
    }
    return copy;
}

LPBYTE l_makeCopy(INIDRIVER* ctx, LPBYTE payload) {
    switch (TVKObjHeader(payload)->wOpcode) {
        case L('A', 'O'):
            return MakeCopyMaskPatternObj(ctx, payload);
        case L('A', 'o'):
            return MakeCopyMaskPatternFObj(ctx, payload);
        case L('A', 'P'):
            return MakeCopyRasterPatternObj(ctx, payload);
        case L('A', 'p'):
            return MakeCopyRasterPatternFObj(ctx, payload);
        // Besides the hatch records this takes the plain colour record "AM" and the background
        // record "AQ".
        default:
            return MakeCopyHatchPatternObj(ctx, payload);
    }
}

BOOL l_output(INIDRIVER* ctx, LPBYTE payload) {
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    // A record without an output operation counts as written. The payload is not freed here; that
    // is left to the caller or to the slot that holds it.
    return header->pfnOutput != nullptr ? header->pfnOutput(ctx, payload) : TRUE;
}

void l_freeSlot(INIDRIVER* ctx, UINT slot) {
    TVKFreeObj(ctx, ctx->attrCache.apSlots[slot]);
    // Cleared at once, so that a later comparison or page disposal does not meet the freed record.
    ctx->attrCache.apSlots[slot] = nullptr;
}

// Fixed parts compared byte by byte with the u32 offset field at pointerAt set aside.
bool l_sameFixed(LPBYTE a, LPBYTE b, DWORD fixed, DWORD pointerAt) {
    // The offset field says where the data lies, not what it is, so it must not decide the result.
    // With fixed 19 and pointerAt 15, bytes 0-14 are compared and the second part is empty. fixed
    // must be at least pointerAt + 4, or the unsigned length wraps round.
    return std::memcmp(a, b, pointerAt) == 0 &&
           std::memcmp(a + pointerAt + 4, b + pointerAt + 4, fixed - pointerAt - 4) == 0;
}

bool l_sameBytes(LPCBYTE a, LPCBYTE b, DWORD size) {
    // With no data to compare, missing parts are equal too; the pointers matter only for a size
    // above 0.
    if (size == 0)
        return true;
    return a != nullptr && b != nullptr && std::memcmp(a, b, size) == 0;
}

// Dashes of "AH"/"Ah": compared only for style 6.
bool l_sameLineStyle(LPBYTE a, LPBYTE b, DWORD fixed, DWORD pointerAt, DWORD unit) {
    if (!l_sameFixed(a, b, fixed, pointerAt))
        return false;
    if (a[0] != 6)
        return true;
    // The dash count is the byte just before the offset field: a count of 4 gives 8 bytes for "AH"
    // (unit 2) and 16 for "Ah" (unit 4). Reading it from one record is enough, as l_sameFixed has
    // already found that byte equal in both.
    const DWORD size = DWORD(a[pointerAt - 1]) * unit;
    return l_sameBytes(Kelpo_Part(a, 0, int(pointerAt), size), Kelpo_Part(b, 0, int(pointerAt), size), size);
}

bool l_sameMaskPattern(LPBYTE a, LPBYTE b, bool isFloat) {
    const DWORD fixed = isFloat ? 23u : 19u;
    if (!l_sameFixed(a, b, fixed, fixed - 4))
        return false;
    DWORD sa = 0, sb = 0;
    LPBYTE ra = Kelpo_MaskPatternRows(a, isFloat, &sa);
    LPBYTE rb = Kelpo_MaskPatternRows(b, isFloat, &sb);
    // The sizes are compared first, so that the byte comparison does not run past the shorter set
    // of rows.
    return sa == sb && l_sameBytes(ra, rb, sa);
}

bool l_sameRasterPattern(LPBYTE a, LPBYTE b, DWORD fixed) {
    if (!l_sameFixed(a, b, fixed, fixed - 4))
        return false;
    uint32_t size = 0;
    // The data size stands right before the offset field, at 12 in the 20-byte form and 16 in the
    // 24-byte form. Those bytes were part of the fixed comparison, so the size holds for both
    // records.
    kav_get_u32le({a, fixed}, fixed - 8, &size);
    return l_sameBytes(Kelpo_Part(a, TVKOBJ_PATTERN_DATA, -1, size),
                       Kelpo_Part(b, TVKOBJ_PATTERN_DATA, -1, size), size);
}

} // namespace

UINT GetAttrID(LPBYTE payload) {
    if (payload == nullptr)
        return CGS_NOT_CACHED;
    const WORD opcode = TVKObjHeader(payload)->wOpcode;
    // Integer and float forms of a state share a slot, so the newer one replaces the other. They
    // never count as equal, because IsSameAttr compares opcodes first.
    switch (opcode) {
        case L('A', 'A'):
        case L('A', 'a'):
        case TVKOP_SETCOORDINATE:
        case 0xFDFF:
            return 0;
        case L('A', 'D'):
        case L('A', 'd'):
            return 1;
        case L('A', 'E'):
            return 2;
        case L('A', 'F'):
            return 3;
        case L('A', 'G'):
        case L('A', 'g'):
            return 4;
        case L('A', 'H'):
        case L('A', 'h'):
            return 5;
        case L('A', 'J'):
            return 7;
        case L('A', 'K'):
            return 8;
        case L('A', 'L'):
            return CGS_SLOT_ROP;
        case L('A', 'M'):
        case L('A', 'N'):
        case L('A', 'O'):
        case L('A', 'P'):
        case L('A', 'n'):
        case L('A', 'o'):
        case L('A', 'p'): {
            const BYTE target = l_target(payload, l_targetOffset(opcode));
            return target == 1   ? CGS_SLOT_COLOR_STROKE
                   : target == 2 ? CGS_SLOT_COLOR_FILL
                                 : CGS_COLOR_OTHER_TARGET;
        }
        case L('A', 'Q'): {
            const BYTE target = l_target(payload, 0);
            return target == 1   ? CGS_SLOT_BACK_STROKE
                   : target == 2 ? CGS_SLOT_BACK_FILL
                                 : CGS_BACK_OTHER_TARGET;
        }
        case L('D', 'A'):
            return 14;
        case L('D', 'B'):
        case L('D', 'b'):
            return 15;
        // Both glyph registrations go to slot 16, but IsSameAttr never finds them equal, so each
        // one is written.
        case L('D', 'H'):
        case L('D', 'L'):
            return 16;
        case L('D', 'J'):
        case L('D', 'N'):
            return 17;
        default:
            return CGS_NOT_CACHED;
    }
}

BOOL IsSameAttr(LPBYTE held, LPBYTE candidate) {
    if (held == nullptr || candidate == nullptr)
        return FALSE;
    const TVKOBJHEADER_MEM* a = TVKObjHeader(held);
    const TVKOBJHEADER_MEM* b = TVKObjHeader(candidate);
    if (a->wOpcode != b->wOpcode || a->dwLength != b->dwLength)
        return FALSE;
    const DWORD length = a->dwLength;
    // The length tests guard the fixed parts that the helpers read. A record too short for its
    // form counts as different and is therefore written, not dropped.
    switch (a->wOpcode) {
        case L('A', 'H'):
            return length >= 8 && l_sameLineStyle(held, candidate, 8, 4, 2);
        case L('A', 'h'):
            return length >= 10 && l_sameLineStyle(held, candidate, 10, 6, 4);
        case L('A', 'O'):
            return length >= 19 && l_sameMaskPattern(held, candidate, false);
        case L('A', 'o'):
            return length >= 23 && l_sameMaskPattern(held, candidate, true);
        case L('A', 'P'):
            return length >= 20 && l_sameRasterPattern(held, candidate, 20);
        case L('A', 'p'):
            return length >= 24 && l_sameRasterPattern(held, candidate, 24);
        // The glyph registrations point at their own definitions: never equal.
        case L('D', 'H'):
        case L('D', 'L'):
            return FALSE;
        default:
            return std::memcmp(held, candidate, length) == 0;
    }
}

LPBYTE MakeCopyHatchPatternObj(INIDRIVER* ctx, LPBYTE payload) {
    return l_copyObject(ctx, payload);
}

LPBYTE MakeCopyMaskPatternObj(INIDRIVER* ctx, LPBYTE payload) {
    return l_copyObject(ctx, payload);
}

LPBYTE MakeCopyMaskPatternFObj(INIDRIVER* ctx, LPBYTE payload) {
    return l_copyObject(ctx, payload);
}

LPBYTE MakeCopyRasterPatternObj(INIDRIVER* ctx, LPBYTE payload) {
    return l_copyObject(ctx, payload);
}

LPBYTE MakeCopyRasterPatternFObj(INIDRIVER* ctx, LPBYTE payload) {
    return l_copyObject(ctx, payload);
}

BOOL CGSPutAttrObject(INIDRIVER* ctx, LPBYTE payload, UINT slot) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    // A record for another target takes slot 10 (12) and clears slot 11 (13).
    if (slot == CGS_COLOR_OTHER_TARGET) {
        // The new record takes the place of both targets. If the old fill record stayed, a later
        // record equal to it would be dropped although other state had been sent since.
        l_freeSlot(ctx, CGS_SLOT_COLOR_FILL);
        slot = CGS_SLOT_COLOR_STROKE;
    } else if (slot == CGS_BACK_OTHER_TARGET) {
        l_freeSlot(ctx, CGS_SLOT_BACK_FILL);
        slot = CGS_SLOT_BACK_STROKE;
    }
    // 19 and 20 were mapped to real slots above, so what arrives here is CGS_NOT_CACHED or higher:
    // written once and freed, with nothing held.
    if (slot >= CGS_SLOT_COUNT) {
        const BOOL result = l_output(ctx, payload);
        TVKFreeObj(ctx, payload);
        return result;
    }
    // This must come before the slot is freed, as it reads the held record. On a match the new
    // record is freed, the held one stays, and the drop counts as success.
    if (IsSameAttr(ctx->attrCache.apSlots[slot], payload)) {
        TVKFreeObj(ctx, payload);
        return TRUE;
    }
    l_freeSlot(ctx, slot);
    // The slot owns the record from here on, so it is not freed after output; its bytes are needed
    // for the next comparison.
    ctx->attrCache.apSlots[slot] = payload;
    return l_output(ctx, payload);
}

BOOL CGSPutObject(INIDRIVER* ctx, LPBYTE payload) {
    // An installed hook takes over the whole call, before even the null checks.
    if (auto hook = g_cacheSeams.CGSPutObject.divert()) [[unlikely]]
        return hook(ctx, payload);
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    const int targetAt = l_targetOffset(TVKObjHeader(payload)->wOpcode);
    // Splitting lets each half be compared with its own slot: if only the fill differs from what
    // is held, the stroke half is dropped and just the fill is written.
    if (targetAt >= 0 && l_target(payload, targetAt) == kBothTargets) {
        const bool back = TVKObjHeader(payload)->wOpcode == L('A', 'Q');
        LPBYTE copy = l_makeCopy(ctx, payload);
        if (copy != nullptr) {
            // Changed only after the copy is made. The copy becomes the fill record and goes out
            // first, the original becomes the stroke record.
            copy[targetAt] = 2;
            payload[targetAt] = 1;
            if (!CGSPutAttrObject(ctx, copy, back ? CGS_SLOT_BACK_FILL : CGS_SLOT_COLOR_FILL)) {
                // The stroke half has not reached a slot yet, so it must be freed here; the copy
                // was already handed over.
                TVKFreeObj(ctx, payload);
                return FALSE;
            }
            return CGSPutAttrObject(ctx, payload, back ? CGS_SLOT_BACK_STROKE : CGS_SLOT_COLOR_STROKE);
        }
    }
    // A record for both targets also gets here when it could not be copied. Its target is still 3,
    // so GetAttrID answers 19 or 20 and it goes out whole, clearing the fill slot.
    const UINT slot = GetAttrID(payload);
    if (slot == CGS_NOT_CACHED) {
        const BOOL result = l_output(ctx, payload);
        TVKFreeObj(ctx, payload);
        return result;
    }
    return CGSPutAttrObject(ctx, payload, slot);
}

// The records held are freed here: nothing else refers to them once the page's state
// is forgotten (image conversion reads slot 9 only while an image is converted).
void cgs_dispose_atPage(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return;
    for (UINT slot = 0; slot < CGS_SLOT_COUNT; ++slot)
        l_freeSlot(ctx, slot);
}

void cgs_init_atPage(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return;
    // Each slot must already be null or hold a live record, since whatever is in it is passed to
    // TVKFreeObj.
    cgs_dispose_atPage(ctx);
    AttributeCacheState& cache = ctx->attrCache;
    cache.bLastPaletteValid = FALSE;
    cache.wLastPaletteLength = 0;
    cache.sLastPaletteId = 0;
    cache.bLastPaletteKind = 0;
    // The raster operation is kept in the driver context itself, outside the cache state, so it
    // needs its own reset.
    ctx->bCurrentRopValid = FALSE;
    ctx->bCurrentRopKind = 0;
    ctx->dwCurrentRop = 0;
}
