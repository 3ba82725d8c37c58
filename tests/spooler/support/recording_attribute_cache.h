// The attribute cache of the test build: it records every record object that reaches
// it (opcode, output operation, payload and parts) and then calls the operation and
// frees the record, as the library's own cache does with a record it lets through.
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

} // namespace spooltest
