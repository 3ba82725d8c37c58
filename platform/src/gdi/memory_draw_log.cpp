// The draw log of memory-context drawing, for tests: off until started, entries kept
// (with their points and text) until reset.
#include <deque>
#include <mutex>

#include "gdi/memory_canvas.h"
#include "kavplat_draw_log.h"

namespace kavplat::gdi {
namespace {

// Collects drawing entries in call order and hands them out by index as plain structures. Drawing
// code asks draw_log_on, fills an entry with draw_log_colours and adds it; a test starts the log,
// draws, then reads count and entries. The one mutex guards both the flag and the list.
std::mutex g_logMutex;
bool g_logOn = false;
// A deque: the points and text that handed-out entries point at never move.
std::deque<DrawLogEntry> g_log;

} // namespace

bool draw_log_on() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logOn;
}

void draw_log_add(DrawLogEntry entry) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Asked again because the log may have been reset since the caller's draw_log_on released the
    // mutex.
    if (g_logOn)
        g_log.push_back(std::move(entry));
}

// Needs a pen and a brush in the state, as both are dereferenced unchecked. CLR_INVALID marks a
// null pen, a pen without a brush, or a brush that is not solid.
void draw_log_colours(const DrawingState& s, const Bitmap* bitmap, DrawLogEntry& entry) {
    entry.bitmap = bitmap ? static_cast<HBITMAP>(bitmap->handle) : nullptr;
    const bool nullPen = (s.pen->style & PS_STYLE_MASK) == PS_NULL;
    entry.penColour = nullPen || !s.pen->brush ? CLR_INVALID : s.pen->brush->colour;
    entry.brushColour = s.brush->style == BS_SOLID ? s.brush->colour : CLR_INVALID;
    entry.textColour = s.textColour;
    entry.bkColour = s.bkColour;
    entry.bkMode = s.bkMode;
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API void WINAPI KavPlat_StartDrawLog(void) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Starting again drops earlier entries, so indexes begin at 0.
    g_log.clear();
    g_logOn = true;
}

KAVPLAT_API void WINAPI KavPlat_ResetDrawLog(void) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
    g_logOn = false;
}

KAVPLAT_API int WINAPI KavPlat_DrawLogCount(void) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return int(g_log.size());
}

// The points and text still belong to the log: they are valid until the next start or reset, so
// copy what must last longer. Text is null for entries of other kinds, while an empty text gives
// an empty string.
KAVPLAT_API BOOL WINAPI KavPlat_DrawLogEntry(int index, KAVPLAT_DRAW_ENTRY* entry) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (entry == nullptr || index < 0 || size_t(index) >= g_log.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DrawLogEntry& e = g_log[size_t(index)];
    *entry = KAVPLAT_DRAW_ENTRY{e.kind,
                                e.bitmap,
                                e.rect,
                                e.points.empty() ? nullptr : e.points.data(),
                                int(e.points.size()),
                                e.kind == KAVPLAT_DRAW_TEXT ? e.text.c_str() : nullptr,
                                e.resourceId,
                                e.penColour,
                                e.brushColour,
                                e.textColour,
                                e.bkColour,
                                e.bkMode,
                                e.source,
                                e.clip};
    return TRUE;
}
