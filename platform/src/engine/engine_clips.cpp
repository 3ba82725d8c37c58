// Clip objects of the engine: trivial, one rectangle, or a region of closed figures
// that the library takes as a path.
#include "engine/engine_drawing.h"

namespace kavplat::engine {
namespace {

struct Clip {
    CLIPOBJ co{}; // first: a CLIPOBJ* is the clip's address
    ULONG uniq = 0;
    std::vector<PathRecord> region;
};
using Clips = LiveSet<Clip>;

} // namespace

void ClipDeleter::operator()(CLIPOBJ* pco) const {
    Clips::instance().destroy(pco);
}

ClipHolder clip_of(BYTE complexity, const RECTL& bounds, const std::vector<PathRecord>& region) {
    Clip* clip = Clips::instance().make();
    if (clip == nullptr)
        return nullptr;
    clip->co.iUniq = clip->uniq;
    clip->co.rclBounds = bounds;
    clip->co.iDComplexity = complexity;
    clip->co.iFComplexity = complexity == DC_COMPLEX ? FC_COMPLEX : FC_RECT;
    clip->co.iMode = complexity == DC_COMPLEX ? TC_PATHOBJ : TC_RECTANGLES;
    if (complexity == DC_COMPLEX)
        clip->region = region;
    return ClipHolder(&clip->co);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    Clip* clip = Clips::instance().find(pco);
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
