// Brushes of a drawing call. A hatch or pattern brush is realized by the library on
// first use for a surface; the realization is kept with the logical brush that the
// call's BRUSHOBJ stands for, so that later calls find it.
#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

constexpr ULONG kRbrushTag = 0x7276616B; // 'kavr': realizations

struct Brush {
    BRUSHOBJ bo{}; // first: a BRUSHOBJ* is the brush's address
    ULONG uniq = 0;
    BrushRequest request;
    HSURF ownHatch = nullptr; // the engine's hatch pattern, when the device has none
    PVOID pending = nullptr;  // the block of the realization under way
    PVOID ownBlock = nullptr; // a realization with no logical brush to keep it
    bool realizing = false;
    ~Brush();
};

using Brushes = LiveSet<Brush>;

// Rows of the hatch patterns, top row first, most significant bit leftmost.
constexpr BYTE kHatchRows[HS_DDI_MAX][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, // HS_HORIZONTAL
    {0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF}, // HS_VERTICAL
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}, // HS_FDIAGONAL
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}, // HS_BDIAGONAL
    {0xEF, 0xEF, 0xEF, 0x00, 0xEF, 0xEF, 0xEF, 0xEF}, // HS_CROSS
    {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E}, // HS_DIAGCROSS
};

HSURF hatch_bitmap(ULONG hatch) {
    HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = bm ? EngLockSurface(reinterpret_cast<HSURF>(bm)) : nullptr;
    if (so == nullptr)
        return nullptr;
    for (int y = 0; y < 8; ++y)
        static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = kHatchRows[hatch][y];
    EngUnlockSurface(so);
    return reinterpret_cast<HSURF>(bm);
}

} // namespace

Realizations::~Realizations() {
    for (auto& [surface, block] : bySurface_)
        EngFreeMem(block);
}

PVOID Realizations::find(ULONG surface) {
    std::lock_guard<std::mutex> guard(lock_);
    auto kept = bySurface_.find(surface);
    return kept == bySurface_.end() ? nullptr : kept->second;
}

void Realizations::keep(ULONG surface, PVOID block) {
    std::lock_guard<std::mutex> guard(lock_);
    PVOID& kept = bySurface_[surface];
    EngFreeMem(kept);
    kept = block;
}

Brush::~Brush() {
    if (ownHatch)
        EngDeleteSurface(ownHatch);
    EngFreeMem(ownBlock);
}

void BrushDeleter::operator()(BRUSHOBJ* pbo) const {
    Brushes::instance().destroy(pbo);
}

BrushHolder brush_of(const BrushRequest& request) {
    Brush* brush = Brushes::instance().make();
    if (brush == nullptr)
        return nullptr;
    brush->request = request;
    brush->bo.iSolidColor = request.solidColour;
    if (request.solidColour == KAVPLAT_BRUSH_NOT_SOLID) {
        if (request.pattern == nullptr && request.hatch < HS_DDI_MAX) {
            brush->ownHatch = hatch_bitmap(request.hatch);
            brush->request.pattern = brush->ownHatch ? EngLockSurface(brush->ownHatch) : nullptr;
        }
        // A realization made for this surface by an earlier call.
        if (request.keep && request.target)
            brush->bo.pvRbrush = request.keep->find(request.target->iUniq);
    }
    return BrushHolder(&brush->bo);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    Brush* brush = Brushes::instance().find(pbo);
    if (brush == nullptr)
        return pbo ? pbo->pvRbrush : nullptr;
    const BrushRequest& request = brush->request;
    if (pbo->pvRbrush != nullptr || pbo->iSolidColor != KAVPLAT_BRUSH_NOT_SOLID)
        return pbo->pvRbrush;
    // A library that asks again from inside its own realization gets nothing.
    if (brush->realizing || request.realize == nullptr || request.pattern == nullptr)
        return nullptr;
    brush->realizing = true;
    const BOOL ok =
        request.realize(pbo, request.target, request.pattern, nullptr, request.xlate, request.hatch);
    brush->realizing = false;
    PVOID block = brush->pending;
    brush->pending = nullptr;
    if (!ok || block == nullptr) {
        EngFreeMem(block);
        return nullptr;
    }
    pbo->pvRbrush = block;
    if (request.keep && request.target) {
        request.keep->keep(request.target->iUniq, block);
    } else {
        // Nowhere to keep it beyond this call: the brush frees it.
        brush->ownBlock = block;
    }
    return block;
}

KAVPLAT_API PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    Brush* brush = Brushes::instance().find(pbo);
    if (brush == nullptr || !brush->realizing || cj == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EngFreeMem(brush->pending);
    brush->pending = EngAllocMem(FL_ZERO_MEMORY, cj, kRbrushTag);
    return brush->pending;
}

KAVPLAT_API ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
    return pbo ? pbo->iSolidColor : KAVPLAT_BRUSH_NOT_SOLID;
}
