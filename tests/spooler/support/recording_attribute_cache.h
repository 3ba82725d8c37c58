// The attribute cache's entry in the test build: a hook on the cache's seam
// (cache/cache_seams.h) records every record object that reaches it (opcode, output
// operation, payload and parts). By default the record is then freed and answered with
// success, so that the parser's tests see the records without writing KELPO; with
// passing on the library's own cache takes it.
#pragma once

#include <mutex>
#include <vector>

#include "parser/record_object.h"

namespace spooltest {

struct SeenRecord {
    WORD opcode;
    TVKOutputOperation output;
    std::vector<BYTE> payload;
    // Each part's offset from the payload (-1 absent) or, for extension blocks, -2
    // with the block's bytes in partBytes.
    long partOffset[TVKOBJ_MAX_PARTS];
    std::vector<BYTE> partBytes[TVKOBJ_MAX_PARTS];
};

// The records seen since the last clear, in order.
std::vector<SeenRecord> seenRecords();
void clearSeenRecords();
// Whether recorded records go on to the library's cache (off after clearSeenRecords).
void passRecordsToCache(bool on);

} // namespace spooltest
