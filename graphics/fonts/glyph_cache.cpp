// The printer glyph cache: placement, lookup and eviction over one recency list.
#include "fonts/glyph_cache.h"

#include "winapi/engine.h"

namespace {

constexpr ULONG kTagCache = ULONG('F') | ULONG('t') << 8 | ULONG('s') << 16 | ULONG('c') << 24;

FtsBlock* l_newBlock(DWORD address, DWORD size) {
    auto* b = static_cast<FtsBlock*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(FtsBlock), kTagCache));
    if (b != nullptr) {
        b->address = address;
        b->size = size;
    }
    return b;
}

void l_unlink(FtsCache* c, FtsBlock* b) {
    if (b->towardLru != nullptr)
        b->towardLru->towardMru = b->towardMru;
    else
        c->lru = b->towardMru;
    if (b->towardMru != nullptr)
        b->towardMru->towardLru = b->towardLru;
    else
        c->mru = b->towardLru;
    b->towardLru = b->towardMru = nullptr;
}

void l_pushMru(FtsCache* c, FtsBlock* b) {
    b->towardLru = c->mru;
    b->towardMru = nullptr;
    if (c->mru != nullptr)
        c->mru->towardMru = b;
    else
        c->lru = b;
    c->mru = b;
}

void l_pushLru(FtsCache* c, FtsBlock* b) {
    b->towardMru = c->lru;
    b->towardLru = nullptr;
    if (c->lru != nullptr)
        c->lru->towardLru = b;
    else
        c->mru = b;
    c->lru = b;
}

void l_toMru(FtsCache* c, FtsBlock* b) {
    if (c->mru == b)
        return;
    l_unlink(c, b);
    l_pushMru(c, b);
}

void l_toLru(FtsCache* c, FtsBlock* b) {
    if (c->lru == b)
        return;
    l_unlink(c, b);
    l_pushLru(c, b);
}

void l_clearKeys(FtsBlock* b) {
    b->fontKey = 0;
    b->charKey = 0;
    b->kindKey = 0;
}

// Bytes a glyph of size bytes takes: size rounded up to whole granules, at least one
// (64-bit, so that a size near the 32-bit limit does not wrap to a small need).
unsigned long long l_need(DWORD size) {
    const unsigned long long granules =
        (static_cast<unsigned long long>(size) + FTS_GRANULE - 1) / FTS_GRANULE;
    return (granules != 0 ? granules : 1) * FTS_GRANULE;
}

// The first block from the least recently used end that starts at hi or ends at lo,
// other than self.
FtsBlock* l_neighbour(const FtsCache* c, const FtsBlock* self, DWORD lo, DWORD hi) {
    for (FtsBlock* b = c->lru; b != nullptr; b = b->towardMru)
        if (b != self && (b->address == hi || b->address + b->size == lo))
            return b;
    return nullptr;
}

// The first block from the least recently used end at least need bytes long.
FtsBlock* l_firstLargeEnough(const FtsCache* c, unsigned long long need) {
    for (FtsBlock* b = c->lru; b != nullptr; b = b->towardMru)
        if (b->size >= need)
            return b;
    return nullptr;
}

WORD fts_estimate_cache(const FtsCache* c, DWORD size, DWORD* address) {
    const unsigned long long need = l_need(size);
    if (need >= c->capacity)
        return FTS_NO_ROOM;
    if (const FtsBlock* b = l_firstLargeEnough(c, need)) {
        *address = DWORD(b->address + b->size - need);
        return FTS_OK;
    }
    // Grow the least recently used block's range by its neighbours until it holds the
    // glyph.
    const FtsBlock* t = c->lru;
    DWORD lo = t->address, hi = t->address + t->size;
    while (hi - lo < need) {
        const FtsBlock* n = l_neighbour(c, t, lo, hi);
        if (n == nullptr)
            return FTS_NO_ROOM;
        if (n->address == hi)
            hi = n->address + n->size;
        else
            lo = n->address;
    }
    *address = lo;
    return FTS_OK;
}

void l_setKeys(FtsBlock* b, WCHAR character, DWORD fontKey, BYTE kind) {
    b->charKey = character;
    b->fontKey = fontKey;
    b->kindKey = kind;
}

WORD fts_put_cache(FtsCache* c, WCHAR character, DWORD fontKey, BYTE kind, DWORD size, DWORD* address) {
    const unsigned long long need = l_need(size);
    if (need >= c->capacity)
        return FTS_NO_ROOM;
    if (FtsBlock* b = l_firstLargeEnough(c, need)) {
        if (b->size == need) {
            l_setKeys(b, character, fontKey, kind);
            l_toMru(c, b);
            *address = b->address;
            return FTS_OK;
        }
        // The glyph takes the top end of the block; the rest stays free and goes first.
        FtsBlock* top = l_newBlock(DWORD(b->address + b->size - need), DWORD(need));
        if (top == nullptr)
            return FTS_NO_MEMORY;
        b->size -= DWORD(need);
        l_clearKeys(b);
        l_toLru(c, b);
        l_setKeys(top, character, fontKey, kind);
        l_pushMru(c, top);
        *address = top->address;
        return FTS_OK;
    }
    FtsBlock* t = c->lru;
    for (;;) {
        FtsBlock* n = l_neighbour(c, t, t->address, t->address + t->size);
        if (n == nullptr)
            return FTS_NO_ROOM;
        if (n->address + n->size == t->address)
            t->address = n->address; // t takes the lower range
        t->size += n->size;
        if (t->size > need) {
            // t keeps what the glyph needs; n holds the rest, free, and goes first.
            n->address = DWORD(t->address + need);
            n->size = DWORD(t->size - need);
            t->size = DWORD(need);
            l_clearKeys(n);
            l_toLru(c, n);
            break;
        }
        l_unlink(c, n);
        EngFreeMem(n);
        if (t->size == need)
            break;
        l_clearKeys(t);
    }
    l_setKeys(t, character, fontKey, kind);
    l_toMru(c, t);
    *address = t->address;
    return FTS_OK;
}

} // namespace

WORD fts_init(FtsCache** cache, DWORD capacity) {
    *cache = nullptr;
    auto* c = static_cast<FtsCache*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(FtsCache), kTagCache));
    if (c == nullptr)
        return FTS_NO_MEMORY;
    c->capacity = capacity / FTS_GRANULE * FTS_GRANULE;
    FtsBlock* all = l_newBlock(0, c->capacity);
    if (all == nullptr) {
        EngFreeMem(c);
        return FTS_NO_MEMORY;
    }
    l_pushMru(c, all);
    *cache = c;
    return FTS_OK;
}

WORD fts_release(FtsCache* cache) {
    if (cache == nullptr)
        return FTS_NO_ROOM;
    for (FtsBlock* b = cache->lru; b != nullptr;) {
        FtsBlock* next = b->towardMru;
        EngFreeMem(b);
        b = next;
    }
    EngFreeMem(cache);
    return FTS_OK;
}

WORD fts_get_char(FtsCache* cache, WCHAR character, DWORD fontKey, BYTE kind, DWORD* address) {
    if (cache == nullptr)
        return FTS_NO_CACHE;
    for (FtsBlock* b = cache->mru; b != nullptr; b = b->towardLru) {
        if (b->charKey == character && b->fontKey == fontKey && b->kindKey == kind) {
            *address = b->address;
            l_toMru(cache, b);
            return FTS_OK;
        }
    }
    return FTS_NOT_FOUND;
}

WORD fts_regist_char(FtsCache* cache, WCHAR character, DWORD fontKey, BYTE kind, DWORD* address,
                     DWORD* moveCount, DWORD size, int mode) {
    if (moveCount != nullptr)
        *moveCount = 0;
    if (cache == nullptr || address == nullptr)
        return FTS_NO_ROOM;
    if (mode == FTS_MODE_ESTIMATE)
        return fts_estimate_cache(cache, size, address);
    return fts_put_cache(cache, character, fontKey, kind, size, address);
}
