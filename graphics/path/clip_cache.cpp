// The clip of a drawing call as the printer gets it: AR, a clip rectangle, or a clip path
// (the path, AK 2 and AC), each sent only when it differs from the clip last sent.
#include <cstdint>
#include <cstring>

#include "path/path_clip.h"
#include "stream_writers/control_records.h"
#include "stream_writers/drawing_writers.h"

namespace {

constexpr ULONG kTagClipPath = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('c') << 24; // "Dpsc"

// The clip state, unknown once the page the cache was filled on has ended: the page
// starts reset the printer's clip.
DWORD& l_state(DEVDATA* pdev) {
    if (pdev->clipPage != DWORD(pdev->pageControl.logicalPagesDone) + 1) {
        pdev->clipState = CLIPSTATE_UNKNOWN;
        pdev->clipPage = DWORD(pdev->pageControl.logicalPagesDone) + 1;
    }
    return pdev->clipState;
}

// AR when a clip is (or may be) in force.
void l_resetClip(DEVDATA* pdev) {
    if (l_state(pdev) != CLIPSTATE_NONE)
        pdl_initclip(pdev);
    pdev->clipState = CLIPSTATE_NONE;
}

bool l_inside(const RECTL& inner, const RECTL& outer) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// ---- the cached path block -------------------------------------------------------------

// Records and points of the engine's path; the block size, 0 for an empty path or one
// whose block would not fit 32 bits.
DWORD GetPathDataSize(PATHOBJ* path, ULONG* records) {
    uint64_t n = 0, points = 0;
    PATHDATA pd{};
    PATHOBJ_vEnumStart(path);
    for (BOOL more = TRUE; more;) {
        more = PATHOBJ_bEnum(path, &pd);
        if (pd.count == 0)
            continue;
        ++n;
        points += pd.count;
    }
    const uint64_t size = n * sizeof(CachedPathEntry) + points * sizeof(POINTFIX);
    if (size > UINT32_MAX || n == 0) {
        *records = 0;
        return 0;
    }
    *records = ULONG(n);
    return DWORD(size);
}

// The block: the entries in enumeration order, then every point; each entry points at
// its own points inside the block.
void EnumPathData(PATHOBJ* path, BYTE* block, ULONG records) {
    auto* entries = reinterpret_cast<CachedPathEntry*>(block);
    auto* points = reinterpret_cast<POINTFIX*>(block + records * sizeof(CachedPathEntry));
    PATHDATA pd{};
    ULONG i = 0;
    PATHOBJ_vEnumStart(path);
    for (BOOL more = TRUE; more && i < records;) {
        more = PATHOBJ_bEnum(path, &pd);
        if (pd.count == 0)
            continue;
        entries[i] = CachedPathEntry{pd.flags, pd.count, points};
        std::memcpy(points, pd.pptfx, pd.count * sizeof(POINTFIX));
        points += pd.count;
        ++i;
    }
}

// Equal blocks of one size and record count: flags and counts entry by entry, then the
// point bytes.
bool PathDataCmp(const BYTE* a, const BYTE* b, DWORD size, ULONG records) {
    const auto* ea = reinterpret_cast<const CachedPathEntry*>(a);
    const auto* eb = reinterpret_cast<const CachedPathEntry*>(b);
    for (ULONG i = 0; i < records; ++i)
        if (ea[i].flags != eb[i].flags || ea[i].count != eb[i].count)
            return false;
    const size_t head = records * sizeof(CachedPathEntry);
    return std::memcmp(a + head, b + head, size - head) == 0;
}

// Copies block from over block to, whose entries then point into to.
void PathDataCpy(BYTE* to, const BYTE* from, DWORD size, ULONG records) {
    std::memcpy(to, from, size);
    auto* entries = reinterpret_cast<CachedPathEntry*>(to);
    auto* points = reinterpret_cast<POINTFIX*>(to + records * sizeof(CachedPathEntry));
    for (ULONG i = 0; i < records; ++i) {
        entries[i].points = points;
        points += entries[i].count;
    }
}

void l_dropCachedPath(DEVDATA* pdev) {
    if (pdev->clipPath != nullptr)
        HEAPFREE(pdev->heap, pdev->clipPath);
    pdev->clipPath = nullptr;
    pdev->clipPathSize = 0;
    pdev->clipPathRecords = 0;
}

enum class Cached { Unchanged, Replaced, NotCached, Failure };

Cached DoCacheClipPath(DEVDATA* pdev, PATHOBJ* path) {
    ULONG records = 0;
    const DWORD size = GetPathDataSize(path, &records);
    if (size == 0)
        return Cached::Failure;
    if (l_state(pdev) == CLIPSTATE_PATH && pdev->clipPath != nullptr && pdev->clipPathSize == size &&
        pdev->clipPathRecords == records) {
        auto* fresh = static_cast<BYTE*>(EngAllocMem(0, size, kTagClipPath));
        if (fresh == nullptr) {
            l_dropCachedPath(pdev);
            return Cached::NotCached;
        }
        EnumPathData(path, fresh, records);
        auto* cached = static_cast<BYTE*>(pdev->clipPath);
        const bool same = PathDataCmp(fresh, cached, size, records);
        if (!same)
            PathDataCpy(cached, fresh, size, records);
        EngFreeMem(fresh);
        return same ? Cached::Unchanged : Cached::Replaced;
    }
    l_dropCachedPath(pdev);
    auto* block = static_cast<BYTE*>(_HEAPALLOC(pdev->heap, size));
    if (block == nullptr)
        return Cached::NotCached;
    EnumPathData(path, block, records);
    pdev->clipPath = block;
    pdev->clipPathSize = size;
    pdev->clipPathRecords = records;
    return Cached::Replaced;
}

// A complex clip: its path, unless it is the one in force.
BOOL l_complexClip(DEVDATA* pdev, CLIPOBJ* clip) {
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (path == nullptr)
        return FALSE;
    const Cached cached = DoCacheClipPath(pdev, path);
    BOOL ok = TRUE;
    if (cached == Cached::Failure) {
        ok = FALSE;
    } else if (cached != Cached::Unchanged) {
        l_resetClip(pdev);
        ok = cached == Cached::Replaced
                 ? DrvCommonPath(pdev, nullptr, static_cast<const CachedPathEntry*>(pdev->clipPath),
                                 pdev->clipPathRecords, nullptr)
                 : DrvCommonPath(pdev, path, nullptr, 0, nullptr);
        // Without AC the printer keeps the whole page as its clip.
        if (ok) {
            tvk_setdrawmode(pdev, 2);
            tvk_clip(pdev);
            pdev->clipState = CLIPSTATE_PATH;
        }
    }
    EngDeletePath(path);
    return ok;
}

} // namespace

BOOL bDoClipObj(DEVDATA* pdev, CLIPOBJ* clip, const RECTL* bounds) {
    if (pdev == nullptr)
        return FALSE;
    if (l_state(pdev) == CLIPSTATE_UNKNOWN) {
        pdl_initclip(pdev);
        pdev->clipState = CLIPSTATE_NONE;
    }
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        l_resetClip(pdev);
        return TRUE;
    }
    if (clip->iDComplexity == DC_COMPLEX)
        return l_complexClip(pdev, clip);
    if (clip->iDComplexity != DC_RECT)
        return FALSE;

    const RECTL& c = clip->rclBounds;
    if (bounds != nullptr && l_inside(*bounds, c)) {
        l_resetClip(pdev);
        return TRUE;
    }
    if (pdev->clipState == CLIPSTATE_RECT) {
        const RECTL& cached = pdev->clipRect;
        if (c.left == cached.left && c.top == cached.top && c.right == cached.right &&
            c.bottom == cached.bottom)
            return TRUE;
        // A clip inside the one in force narrows it: the printer intersects the two.
        if (!l_inside(c, cached))
            l_resetClip(pdev);
    } else if (pdev->clipState == CLIPSTATE_PATH) {
        l_resetClip(pdev);
    }
    RECTL r;
    TVK_WinRect2DevRectLONG(&r, c.left, c.top, c.right, c.bottom);
    tvk_clipbox(pdev, &r);
    pdev->clipState = CLIPSTATE_RECT;
    pdev->clipRect = r;
    return TRUE;
}
