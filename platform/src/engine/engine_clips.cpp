// Clip objects of the engine: trivial, one rectangle, or a region of closed figures
// that the library takes as a path.
#include <mutex>
#include <unordered_set>

#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

struct Clip {
    CLIPOBJ co{}; // first: a CLIPOBJ* is the clip's address
    std::vector<PathRecord> region;
};

struct Clips {
    std::mutex lock;
    std::unordered_set<Clip*> live;
    ULONG nextUniq = 1;
};
Clips& clips() {
    static Clips* c = new Clips;
    return *c;
}

Clip* find_clip(CLIPOBJ* pco) {
    Clips& c = clips();
    std::lock_guard<std::mutex> guard(c.lock);
    auto* clip = reinterpret_cast<Clip*>(pco);
    return c.live.count(clip) ? clip : nullptr;
}

} // namespace

void ClipDeleter::operator()(CLIPOBJ* pco) const {
    Clips& c = clips();
    auto* clip = reinterpret_cast<Clip*>(pco);
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.live.erase(clip) == 0)
            return;
    }
    delete clip;
}

ClipHolder clip_of(BYTE complexity, const RECTL& bounds, const std::vector<PathRecord>& region) {
    auto* clip = new (std::nothrow) Clip;
    if (clip == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    clip->co.rclBounds = bounds;
    clip->co.iDComplexity = complexity;
    clip->co.iFComplexity = complexity == DC_COMPLEX ? FC_COMPLEX : FC_RECT;
    clip->co.iMode = complexity == DC_COMPLEX ? TC_PATHOBJ : TC_RECTANGLES;
    if (complexity == DC_COMPLEX)
        clip->region = region;
    Clips& c = clips();
    std::lock_guard<std::mutex> guard(c.lock);
    clip->co.iUniq = c.nextUniq++;
    c.live.insert(clip);
    return ClipHolder(&clip->co);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    Clip* clip = find_clip(pco);
    if (clip == nullptr || clip->co.iDComplexity == DC_TRIVIAL)
        return nullptr;
    if (clip->co.iDComplexity == DC_COMPLEX)
        return path_of(clip->region, 0).release();
    const RECTL& r = clip->co.rclBounds;
    auto fix = [](LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; };
    PathRecord rect{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE,
                    {fix(r.left, r.top), fix(r.right, r.top), fix(r.right, r.bottom), fix(r.left, r.bottom)}};
    return path_of({rect}, 0).release();
}
