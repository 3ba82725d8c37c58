// Paths of the engine: records built from moves, lines and curves, enumerated record
// by record. A PATHOBJ* is the address of its path; paths are counted live so that
// tests see every path a library forgot to delete.
#include <algorithm>

#include "engine/engine_drawing.h"
#include "winapi/kavplat.h"

namespace kavplat::engine {
namespace {

struct Path {
    PATHOBJ po{}; // first: a PATHOBJ* is the path's address
    ULONG uniq = 0;
    std::vector<PathRecord> records;
    size_t next = 0;         // the record the next PATHOBJ_bEnum returns
    bool figureOpen = false; // the last record belongs to a figure still going on
    POINTFIX figureStart{};  // where a closed figure goes on from
};

using Paths = LiveSet<Path>;

Path* find_path(PATHOBJ* ppo) {
    return Paths::instance().find(ppo);
}

// The live path, or NULL with ERROR_INVALID_PARAMETER.
Path* path_to_build(PATHOBJ* ppo) {
    Path* path = find_path(ppo);
    if (path == nullptr)
        SetLastError(ERROR_INVALID_PARAMETER);
    return path;
}

void end_figure(Path& path) {
    if (path.figureOpen && !path.records.empty())
        path.records.back().flags |= PD_ENDSUBPATH;
    path.figureOpen = false;
}

// Appends points as lines or curves to the current figure.
bool add_points(Path& path, const POINTFIX* pts, ULONG count, bool beziers) {
    if (count == 0)
        return true;
    if (pts == nullptr || (beziers && count % 3 != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!path.figureOpen) {
        // Lines after a closed figure (or with no move at all) start a new figure at
        // the closed figure's start point (the origin for the first one).
        path.records.push_back({PD_BEGINSUBPATH, {path.figureStart}});
        path.figureOpen = true;
    }
    const FLONG kind = beziers ? PD_BEZIERS : 0;
    PathRecord& last = path.records.back();
    if ((last.flags & PD_BEZIERS) == kind)
        last.points.insert(last.points.end(), pts, pts + count);
    else
        path.records.push_back({kind, std::vector<POINTFIX>(pts, pts + count)});
    path.po.cCurves += beziers ? count / 3 : count;
    if (beziers)
        path.po.fl |= PO_BEZIERS;
    return true;
}

} // namespace

const std::vector<PathRecord>* path_records(PATHOBJ* ppo) {
    Path* path = find_path(ppo);
    if (path == nullptr)
        return nullptr;
    end_figure(*path);
    return &path->records;
}

PathHolder path_of(const std::vector<PathRecord>& records, FLONG fl) {
    Path* path = Paths::instance().make();
    if (path == nullptr)
        return nullptr;
    path->records = records;
    path->po.fl = fl;
    for (const PathRecord& r : records) {
        if (r.flags & PD_BEZIERS) {
            path->po.fl |= PO_BEZIERS;
            path->po.cCurves += ULONG(r.points.size() / 3);
        } else {
            path->po.cCurves += ULONG(r.points.size()) - ((r.flags & PD_BEGINSUBPATH) ? 1 : 0);
        }
    }
    return PathHolder(&path->po);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API PATHOBJ* APIENTRY EngCreatePath(void) {
    Path* path = Paths::instance().make();
    return path ? &path->po : nullptr;
}

KAVPLAT_API void APIENTRY EngDeletePath(PATHOBJ* ppo) {
    Paths::instance().destroy(ppo);
}

KAVPLAT_API BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
    Path* path = path_to_build(ppo);
    if (path == nullptr)
        return FALSE;
    end_figure(*path);
    path->records.push_back({PD_BEGINSUBPATH, {ptfx}});
    path->figureOpen = true;
    path->figureStart = ptfx;
    return TRUE;
}

KAVPLAT_API BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    Path* path = path_to_build(ppo);
    return path && add_points(*path, pptfx, cptfx, false);
}

KAVPLAT_API BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
    Path* path = path_to_build(ppo);
    return path && add_points(*path, pptfx, cptfx, true);
}

KAVPLAT_API BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
    Path* path = path_to_build(ppo);
    if (path == nullptr)
        return FALSE;
    if (path->figureOpen)
        path->records.back().flags |= PD_CLOSEFIGURE;
    end_figure(*path);
    return TRUE;
}

KAVPLAT_API void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    if (Path* path = find_path(ppo))
        path->next = 0;
}

KAVPLAT_API BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (ppd == nullptr)
        return FALSE;
    *ppd = PATHDATA{};
    Path* path = find_path(ppo);
    if (path == nullptr || path->next >= path->records.size())
        return FALSE;
    // The figure still being built ends here as far as any reader can tell.
    end_figure(*path);
    PathRecord& r = path->records[path->next++];
    ppd->flags = r.flags;
    ppd->count = ULONG(r.points.size());
    ppd->pptfx = r.points.data();
    return path->next < path->records.size();
}

KAVPLAT_API void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
    if (prectfx == nullptr)
        return;
    *prectfx = RECTFX{};
    Path* path = find_path(ppo);
    if (path == nullptr)
        return;
    bool first = true;
    for (const PathRecord& r : path->records)
        for (const POINTFIX& p : r.points) {
            if (first) {
                *prectfx = RECTFX{p.x, p.y, p.x, p.y};
                first = false;
                continue;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, p.x);
            prectfx->yTop = std::min(prectfx->yTop, p.y);
            prectfx->xRight = std::max(prectfx->xRight, p.x);
            prectfx->yBottom = std::max(prectfx->yBottom, p.y);
        }
}

KAVPLAT_API DWORD KavPlat_EngineLivePaths(void) {
    return DWORD(Paths::instance().size());
}
