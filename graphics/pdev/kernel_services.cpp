// Kernel services of the graphics library.
#include "pdev/kernel_services.h"

#include <cstddef>
#include <cstring>

#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "winapi/engine.h"

namespace {

// The link word in front of each block, padded so the block keeps the host's alignment.
constexpr size_t kLinkRoom = alignof(std::max_align_t);
// l_blockOf steps over kLinkRoom bytes, so a larger link would reach into the first bytes of the
// caller's block.
static_assert(kLinkRoom >= sizeof(PdevHeapBlock));

LPVOID l_blockOf(PdevHeapBlock* link) {
    return reinterpret_cast<LPBYTE>(link) + kLinkRoom;
}

struct CharsetPair {
    UINT charSet;
    UINT codePage;
};
// Searched in this order; the first match wins.
constexpr CharsetPair kCharsets[] = {{0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                     {136, 950},  {177, 1255}, {178, 1256}, {161, 1253}, {162, 1254},
                                     {186, 1257}, {238, 1250}, {204, 1251}, {222, 874}};

} // namespace

PdevHeap* HEAPCREATE() {
    // The memory is not zeroed, so the list head has to be set before the first _HEAPALLOC or walk
    // reads it.
    auto* heap = static_cast<PdevHeap*>(EngAllocMem(0, sizeof(PdevHeap), kTagHeap));
    if (heap != nullptr)
        heap->first = nullptr;
    return heap;
}

LPVOID _HEAPALLOC(PdevHeap* heap, size_t size) {
    // Keeps size + kLinkRoom within the 32-bit length the engine takes: with a link room of 16,
    // 0xFFFFFFEF is the largest size that passes.
    if (heap == nullptr || size > 0xFFFFFFFFu - kLinkRoom)
        return nullptr;
    auto* link = static_cast<PdevHeapBlock*>(EngAllocMem(0, ULONG(size + kLinkRoom), kTagHeap));
    if (link == nullptr)
        return nullptr;
    link->next = heap->first;
    heap->first = link;
    return l_blockOf(link);
}

void HEAPFREE(PdevHeap* heap, LPVOID block) {
    if (heap == nullptr || block == nullptr)
        return;
    // at points to the pointer that leads to the current link, first the one in the heap and then
    // each next, so unlinking the head needs no case of its own.
    for (PdevHeapBlock** at = &heap->first; *at != nullptr; at = &(*at)->next) {
        // The search compares addresses and never reads in front of the given block, so a pointer
        // from elsewhere is harmlessly passed over.
        if (l_blockOf(*at) == block) {
            PdevHeapBlock* found = *at;
            *at = found->next;
            EngFreeMem(found);
            return;
        }
    }
}

void HEAPDESTROY(PdevHeap* heap) {
    if (heap == nullptr)
        return;
    for (PdevHeapBlock* link = heap->first; link != nullptr;) {
        // next has to be read before the link's memory is freed.
        PdevHeapBlock* next = link->next;
        EngFreeMem(link);
        link = next;
    }
    EngFreeMem(heap);
}

LPVOID NTKernel_MAlloc(size_t size) {
    // The ULONG cast would cut a larger size to its low 32 bits and yield a block shorter than
    // requested.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, ULONG(size), kTagZeroed);
}

LPVOID MEMREALLOC(LPVOID old, size_t oldSize, size_t newSize) {
    LPVOID block = NTKernel_MAlloc(newSize);
    if (block == nullptr)
        return nullptr;
    // Growing from 10 to 20 bytes copies 10 and leaves the rest zero; shrinking from 20 to 10
    // copies 10. The copy must come before old is freed.
    if (old != nullptr)
        std::memcpy(block, old, oldSize < newSize ? oldSize : newSize);
    EngFreeMem(old);
    return block;
}

UINT MyGetACP() {
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi;
}

int MyIsDBCSLeadByteEx(UINT codePage, BYTE byte) {
    switch (codePage) {
        case 932:
            return (byte >= 0x80 && byte <= 0xA0) || byte >= 0xDF;
        case 936:
        case 949:
        case 950:
            return byte >= 0x80;
        default:
            return 0;
    }
}

int MyTranslateCharsetInfo(UINT value, CharsetInfo* out, int kind) {
    if (out == nullptr || (kind != TCI_SRCCHARSET && kind != TCI_SRCCODEPAGE))
        return 0;
    for (const CharsetPair& pair : kCharsets) {
        // kind selects the column to compare, but a match fills both members: character set 128
        // and code page 932 each give the pair 128, 932. Without a match out is left as it was.
        if ((kind == TCI_SRCCHARSET ? pair.charSet : pair.codePage) == value) {
            out->charSet = pair.charSet;
            out->codePage = pair.codePage;
            return 1;
        }
    }
    return 0;
}

LONG w40c_Round(LONG a, LONG b, LONG c) {
    if (c == 0)
        return 0;
    // The product of two LONGs can exceed 32 bits, so it is formed in 64.
    const long long product = static_cast<long long>(a) * b;
    const long long rest = product % c;
    // The first decimal digit decides: 7 x 1 / 2 is 3 with rest 1, digit 5, giving 4; 5 x 1 / 11
    // has digit 4 and gives 0.
    return LONG(product / c + ((rest * 10 / c) > 4 ? 1 : 0));
}

ULONG PickDefaultHTPatSize(ULONG xDpi, ULONG yDpi, BOOL smaller) {
    // The coarser direction decides: 600 by 1200 dpi gives 7, or 5 with smaller. The result is
    // odd, down to 1 below 180 dpi with smaller.
    const ULONG r = xDpi < yDpi ? xDpi : yDpi;
    ULONG size = r >= 2400   ? 15
                 : r >= 1800 ? 13
                 : r >= 1200 ? 11
                 : r >= 900  ? 9
                 : r >= 400  ? 7
                 : r >= 180  ? 5
                             : 3;
    if (smaller)
        size -= 2;
    return size;
}

TVKDEVMODEEX* dmCopyNONDEVDAT(TVKDEVMODEEX* destination, const TVKDEVMODEEX* source) {
    if (destination != nullptr && source != nullptr)
        std::memcpy(&destination->nonDev, &source->nonDev, sizeof(NONDEVDAT));
    return destination;
}

void copyFAXDATA(TVKDEVMODEEX* destination, TVKDEVMODEEX* source) {
    static constexpr WORD kNumbers[] = {376, 377, 379, 380, 381};
    static constexpr WORD kStrings[] = {374, 375};
    for (WORD id : kNumbers) {
        DWORD value = 0;
        // A number that cannot be read, like a string whose slot is 0 below, leaves the
        // destination's own value in place.
        if (ddm_GetNumber(id, &source->tvk, nullptr, &value))
            ddm_SetNumber(id, &destination->tvk, nullptr, value);
    }
    for (WORD id : kStrings) {
        const DDMSLOT text = ctl_GetDDMValue(&source->tvk, nullptr, id, DDM_TYPE_STRING);
        if (text != 0)
            ctl_SetDDMValue(&destination->tvk, nullptr, id, DDM_TYPE_STRING, text);
    }
}

int PDL_InitDEVDATA(DEVDATA* /*pdev*/) {
    return 1;
}

int PDL_CopyDEVDATA(DEVDATA* oldPdev, DEVDATA* newPdev) {
    // Without a started document nothing moves and both devices keep what they have; the result is
    // 1 either way.
    if ((oldPdev->deviceFlags & PDEV_DOCUMENT_STARTED) != 0) {
        newPdev->patternResolution = oldPdev->patternResolution;
        newPdev->glyphCache = oldPdev->glyphCache;
        newPdev->glyphCacheOn = oldPdev->glyphCacheOn;
        // The cache now belongs to the new device alone.
        oldPdev->glyphCache = nullptr;
        oldPdev->glyphCacheOn = 0;
    }
    return 1;
}

BOOL bValidatePDEV(const DEVDATA* pdev) {
    return pdev != nullptr && pdev->signature == DEVDATA_SIGNATURE && pdev->endSignature == DEVDATA_SIGNATURE;
}
