/*
 * Records what the parser hands to the cache, then frees the object or passes it on. The hook
 * copies payload and parts first, because the object belongs to the cache or is gone afterwards.
 * Tests read the copies through seenRecords, under a lock shared with the hook.
 */
#include "support/recording_attribute_cache.h"

#include "cache/attribute_cache.h"
#include "cache/cache_seams.h"

namespace spooltest {
namespace {

std::mutex g_lock;
std::vector<SeenRecord> g_seen;
bool g_passOn = false;

} // namespace

std::vector<SeenRecord> seenRecords() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_seen;
}

// Clearing also turns passing on off, so passRecordsToCache has to come after it.
void clearSeenRecords() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_seen.clear();
    g_passOn = false;
}

void passRecordsToCache(bool on) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_passOn = on;
}

} // namespace spooltest

namespace {

// The hook on the cache's entry (cache/cache_seams.h), set for the whole test executable.
BOOL l_recordingPutObject(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return FALSE;
    TVKOBJHEADER_MEM* header = TVKObjHeader(payload);
    spooltest::SeenRecord seen{
        header->wOpcode, header->pfnOutput, {payload, payload + header->dwLength}, {}, {}};
    for (UINT i = 0; i < TVKOBJ_MAX_PARTS; ++i) {
        LPBYTE part = header->apParts[i];
        seen.partOffset[i] = -1;
        if (part == nullptr)
            continue;
        // The end itself counts as inside, so an empty part behind the last byte gets an offset
        // and not -2.
        if (part >= payload && part <= payload + header->dwLength) {
            seen.partOffset[i] = long(part - payload);
            continue;
        }
        seen.partOffset[i] = -2;
        // The data of an extension block begins right behind its header; a part that matches no
        // block keeps -2 with empty bytes.
        for (TVKOBJHEADER_MEM* block = header->pNext; block != nullptr; block = block->pNext) {
            LPBYTE data = reinterpret_cast<LPBYTE>(block) + sizeof(TVKOBJHEADER_MEM);
            if (data == part)
                seen.partBytes[i].assign(data, data + block->dwLength);
        }
    }
    bool passOn = false;
    {
        std::lock_guard<std::mutex> lock(spooltest::g_lock);
        spooltest::g_seen.push_back(std::move(seen));
        // Read under the same lock as the push, then used after its release, so the cache runs
        // without it.
        passOn = spooltest::g_passOn;
    }
    if (passOn)
        return g_cacheSeams.CGSPutObject.passOn(ctx, payload);
    TVKFreeObj(ctx, payload);
    return TRUE;
}

[[maybe_unused]] const bool l_hooked = (g_cacheSeams.CGSPutObject.hook = l_recordingPutObject, true);

} // namespace
