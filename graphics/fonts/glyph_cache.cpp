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

// Whether the block holds a glyph: a block whose three keys are 0 is free.
bool l_keyed(const FtsBlock* b) {
    return b->fontKey != 0 || b->charKey != 0 || b->kindKey != 0;
}

FtsBlock*& l_bucket(FtsCache* c, WCHAR character, DWORD fontKey, BYTE kind) {
    const DWORD h = (DWORD(character) * 0x9E3779B1u) ^ (fontKey * 0x85EBCA77u) ^ (DWORD(kind) * 0xC2B2AE3Du);
    return c->buckets[(h ^ (h >> 16)) % FTS_BUCKETS];
}

void l_unindex(FtsCache* c, FtsBlock* b) {
    if (!l_keyed(b))
        return;
    for (FtsBlock** at = &l_bucket(c, b->charKey, b->fontKey, b->kindKey); *at != nullptr;
         at = &(*at)->nextInBucket) {
        if (*at == b) {
            *at = b->nextInBucket;
            break;
        }
    }
    b->nextInBucket = nullptr;
}

void l_index(FtsCache* c, FtsBlock* b) {
    if (!l_keyed(b))
        return;
    FtsBlock*& first = l_bucket(c, b->charKey, b->fontKey, b->kindKey);
    b->nextInBucket = first;
    first = b;
}

void l_pushMru(FtsCache* c, FtsBlock* b) {
    b->recency = ++c->newest;
    b->towardLru = c->mru;
    b->towardMru = nullptr;
    if (c->mru != nullptr)
        c->mru->towardMru = b;
    else
        c->lru = b;
    c->mru = b;
}

void l_pushLru(FtsCache* c, FtsBlock* b) {
    b->recency = --c->oldest;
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

void l_clearKeys(FtsCache* c, FtsBlock* b) {
    l_unindex(c, b);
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

void l_setKeys(FtsCache* c, FtsBlock* b, WCHAR character, DWORD fontKey, BYTE kind) {
    l_unindex(c, b);
    b->charKey = character;
    b->fontKey = fontKey;
    b->kindKey = kind;
    l_index(c, b);
}

WORD fts_put_cache(FtsCache* c, WCHAR character, DWORD fontKey, BYTE kind, DWORD size, DWORD* address) {
    const unsigned long long need = l_need(size);
    if (need >= c->capacity)
        return FTS_NO_ROOM;
    if (FtsBlock* b = l_firstLargeEnough(c, need)) {
        if (b->size == need) {
            l_setKeys(c, b, character, fontKey, kind);
            l_toMru(c, b);
            *address = b->address;
            return FTS_OK;
        }
        // The glyph takes the top end of the block; the rest stays free and goes first.
        FtsBlock* top = l_newBlock(DWORD(b->address + b->size - need), DWORD(need));
        if (top == nullptr)
            return FTS_NO_MEMORY;
        b->size -= DWORD(need);
        l_clearKeys(c, b);
        l_toLru(c, b);
        l_setKeys(c, top, character, fontKey, kind);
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
            l_clearKeys(c, n);
            l_toLru(c, n);
            break;
        }
        l_unlink(c, n);
        l_unindex(c, n);
        EngFreeMem(n);
        if (t->size == need)
            break;
        l_clearKeys(c, t);
    }
    l_setKeys(c, t, character, fontKey, kind);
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
    FtsBlock* found = nullptr;
    if (character == 0 && fontKey == 0 && kind == 0) {
        // The keys of a free block: the most recently used block without a glyph.
        for (FtsBlock* b = cache->mru; b != nullptr && found == nullptr; b = b->towardLru)
            if (!l_keyed(b))
                found = b;
    } else {
        // Of blocks with the same keys, the most recently used one, as a walk of the
        // recency list from its newest end finds it.
        for (FtsBlock* b = l_bucket(cache, character, fontKey, kind); b != nullptr; b = b->nextInBucket)
            if (b->charKey == character && b->fontKey == fontKey && b->kindKey == kind &&
                (found == nullptr || b->recency > found->recency))
                found = b;
    }
    if (found == nullptr)
        return FTS_NOT_FOUND;
    *address = found->address;
    l_toMru(cache, found);
    return FTS_OK;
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
