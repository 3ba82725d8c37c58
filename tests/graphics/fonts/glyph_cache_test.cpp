// The printer glyph cache on its own: placement, lookup, eviction order, and a property
// test over random sequences.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "fonts/glyph_cache.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"

namespace {

struct Cache {
    FtsCache* c = nullptr;
    explicit Cache(DWORD capacity) { EXPECT_EQ(fts_init(&c, capacity), FTS_OK); }
    ~Cache() { fts_release(c); }
    // Estimate then entry; both must agree. Returns the code of the entry.
    WORD put(WCHAR ch, DWORD size, DWORD* address, DWORD font = 7, BYTE kind = 0x21) {
        DWORD estimate = 0xFFFFFFFF, moves = 9;
        const WORD e = fts_regist_char(c, ch, font, kind, &estimate, &moves, size, FTS_MODE_ESTIMATE);
        EXPECT_EQ(moves, 0u);
        const WORD r = fts_regist_char(c, ch, font, kind, address, &moves, size, FTS_MODE_PUT);
        EXPECT_EQ(e, r);
        if (r == FTS_OK) {
            EXPECT_EQ(estimate, *address) << "estimate and entry differ for " << int(ch);
        }
        return r;
    }
    bool has(WCHAR ch, DWORD font = 7, BYTE kind = 0x21) {
        DWORD a = 0;
        return fts_get_char(c, ch, font, kind, &a) == FTS_OK;
    }
};

// The blocks partition [0, capacity) without gaps or overlaps, and the list is
// consistent both ways.
void expectPartition(const FtsCache* c) {
    std::map<DWORD, DWORD> ranges;
    const FtsBlock* previous = nullptr;
    size_t n = 0;
    for (const FtsBlock* b = c->lru; b != nullptr; b = b->towardMru, ++n) {
        ASSERT_EQ(b->towardLru, previous);
        ASSERT_EQ(b->address % 64, 0u);
        ASSERT_EQ(b->size % 64, 0u);
        ASSERT_TRUE(ranges.emplace(b->address, b->size).second);
        previous = b;
    }
    ASSERT_EQ(previous, c->mru);
    DWORD at = 0;
    for (const auto& [address, size] : ranges) {
        ASSERT_EQ(address, at);
        at += size;
    }
    ASSERT_EQ(at, c->capacity);
}

TEST(GlyphCache, CapacityIsWholeGranulesAndTheFirstGlyphTakesTheTop) {
    Cache cache(1000);
    EXPECT_EQ(cache.c->capacity, 960u);
    DWORD a = 0;
    ASSERT_EQ(cache.put(u'A', 100, &a), FTS_OK);
    EXPECT_EQ(a, 832u);
    EXPECT_EQ(cache.c->lru->address, 0u);
    EXPECT_EQ(cache.c->lru->size, 832u);
    EXPECT_EQ(cache.c->lru->kindKey, 0);
    EXPECT_TRUE(cache.has(u'A'));
    EXPECT_FALSE(cache.has(u'A', 7, 0x11)); // another kind
    // A glyph as large as the cache can never go in.
    EXPECT_EQ(cache.put(u'B', 960, &a), FTS_NO_ROOM);
    EXPECT_EQ(cache.put(u'B', 896, &a), FTS_OK);
    expectPartition(cache.c);
}

TEST(GlyphCache, WithoutACacheEveryCallSaysSo) {
    DWORD a = 0;
    EXPECT_EQ(fts_get_char(nullptr, u'A', 1, 0x21, &a), FTS_NO_CACHE);
    EXPECT_EQ(fts_regist_char(nullptr, u'A', 1, 0x21, &a, nullptr, 64, FTS_MODE_PUT), FTS_NO_ROOM);
    EXPECT_EQ(fts_release(nullptr), FTS_NO_ROOM);
}

// Fonts whose unique ids agree in their low 16 bits keep glyphs of their own.
TEST(GlyphCache, FontsSharingTheLow16BitsOfTheirIdKeepTheirOwnGlyphs) {
    Cache cache(640);
    DWORD a = 0, b = 0;
    ASSERT_EQ(cache.put(u'A', 64, &a, 0x00010005), FTS_OK);
    EXPECT_FALSE(cache.has(u'A', 0x00020005));
    ASSERT_EQ(cache.put(u'A', 64, &b, 0x00020005), FTS_OK);
    EXPECT_NE(a, b);
    EXPECT_TRUE(cache.has(u'A', 0x00010005));
}

// When the memory is full the least recently used glyph goes first; a lookup spares a
// glyph; a large glyph merges neighbouring blocks and every glyph in them is forgotten.
TEST(GlyphCache, EvictionFollowsRecencyAndMergesNeighbours) {
    Cache cache(256); // four granules
    DWORD a[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cache.put(WCHAR(u'A' + i), 64, &a[i]), FTS_OK);
    // A fills the top, D the bottom.
    EXPECT_EQ(a[0], 192u);
    EXPECT_EQ(a[3], 0u);
    EXPECT_TRUE(cache.has(u'A')); // A is used again: B is now the oldest
    DWORD e = 0;
    ASSERT_EQ(cache.put(u'E', 64, &e), FTS_OK);
    EXPECT_EQ(e, a[1]);
    EXPECT_FALSE(cache.has(u'B'));
    EXPECT_TRUE(cache.has(u'A'));
    expectPartition(cache.c);
    // Recency now (oldest first): C, D, A, E. A 192-byte glyph grows C's block by its
    // neighbours (D below it, then E above).
    DWORD big = 0;
    ASSERT_EQ(cache.put(u'F', 192, &big), FTS_OK);
    EXPECT_EQ(big, 0u);
    EXPECT_FALSE(cache.has(u'C'));
    EXPECT_FALSE(cache.has(u'D'));
    EXPECT_FALSE(cache.has(u'E'));
    EXPECT_TRUE(cache.has(u'A'));
    EXPECT_TRUE(cache.has(u'F'));
    expectPartition(cache.c);
}

// Random sequences of lookups and registrations: after each step the blocks partition
// the memory, the estimate equals the placement, a glyph just placed is found where it
// was placed, a lookup finds what a walk of the recency list from its newest end finds,
// and no two glyphs share an address.
TEST(GlyphCache, RandomSequencesKeepThePartition) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        Cache cache(64 * (4 + random() % 40));
        for (int step = 0; step < 300; ++step) {
            const WCHAR ch = WCHAR(u'A' + random() % 30);
            const DWORD font = 1 + random() % 3;
            const BYTE kind = (random() % 2) ? 0x21 : 0x11;
            DWORD a = 0;
            if (random() % 3 == 0) {
                const FtsBlock* walked = nullptr;
                for (const FtsBlock* b = cache.c->mru; b != nullptr && walked == nullptr; b = b->towardLru)
                    if (b->charKey == ch && b->fontKey == font && b->kindKey == kind)
                        walked = b;
                ASSERT_EQ(fts_get_char(cache.c, ch, font, kind, &a),
                          walked != nullptr ? FTS_OK : FTS_NOT_FOUND);
                if (walked != nullptr) {
                    ASSERT_EQ(a, walked->address);
                    ASSERT_EQ(cache.c->mru, walked);
                }
            } else {
                const DWORD size = 1 + random() % (cache.c->capacity + 64);
                const WORD r = cache.put(ch, size, &a, font, kind);
                ASSERT_EQ(r, (size + 63) / 64 * 64 >= cache.c->capacity ? FTS_NO_ROOM : FTS_OK);
                if (r == FTS_OK) {
                    DWORD found = 0;
                    ASSERT_EQ(fts_get_char(cache.c, ch, font, kind, &found), FTS_OK);
                    ASSERT_EQ(found, a);
                }
            }
            ASSERT_NO_FATAL_FAILURE(expectPartition(cache.c));
            std::map<DWORD, int> used;
            for (const FtsBlock* b = cache.c->lru; b != nullptr; b = b->towardMru) {
                if (b->kindKey != 0) {
                    ASSERT_EQ(used[b->address]++, 0);
                }
            }
        }
    }
}

// An allocation failure while a block is split answers 2 and leaves the cache as it was.
TEST(GlyphCache, AllocationFailureWhileSplittingLeavesTheCacheWhole) {
    Cache cache(640);
    DWORD a = 0;
    ASSERT_EQ(cache.put(u'A', 64, &a), FTS_OK);
    KavPlat_FailEngineAllocation(1);
    DWORD b = 0;
    EXPECT_EQ(fts_regist_char(cache.c, u'B', 7, 0x21, &b, nullptr, 64, FTS_MODE_PUT), FTS_NO_MEMORY);
    KavPlat_FailEngineAllocation(0);
    expectPartition(cache.c);
    EXPECT_TRUE(cache.has(u'A'));
    EXPECT_FALSE(cache.has(u'B'));
    EXPECT_EQ(cache.put(u'B', 64, &b), FTS_OK);
}

} // namespace
