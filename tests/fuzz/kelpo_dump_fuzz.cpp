// Fuzz entry of KELPO output as kavrod dump reads it: every item through the KELPO reader
// and its JSON line, and the guess of the file's kind. The input is the bytes a printer
// receives (KAV_FUZZ_KELPO_PAGESTORE 0) or a page-store file (1).
#include <cstdint>
#include <span>

#include "kelpo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    kavkelpo::guess_kind(bytes.first(size < 6 ? size : 6), size);
    kavkelpo::Reader reader(bytes,
                            KAV_FUZZ_KELPO_PAGESTORE ? kavkelpo::Content::PageStore : kavkelpo::Content::Job);
    kavkelpo::Item item;
    while (reader.next(item) == kavkelpo::Reader::Result::Item)
        kavkelpo::item_json(item);
    return 0;
}
