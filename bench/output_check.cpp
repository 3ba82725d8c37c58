/*
 * Reads a job's KELPO item by item to its end and compares the highest page number met with the
 * count the caller expects. The file variant loads the bytes first and hands them to the same
 * check.
 */
#include "output_check.h"

#include <algorithm>

#include "kelpo_reader.h"
#include "spool_job.h"
#include "bench_machine.h"

namespace kavbench {

bool checkKelpo(std::span<const uint8_t> bytes, uint32_t pages, std::string& error) {
    if (bytes.empty()) {
        error = "the job wrote no KELPO";
        return false;
    }
    kavkelpo::Reader reader(bytes, kavkelpo::Content::Job);
    kavkelpo::Item item;
    uint32_t seen = 0;
    for (;;) {
        const kavkelpo::Reader::Result result = reader.next(item);
        if (result == kavkelpo::Reader::Result::End)
            break;
        if (result == kavkelpo::Reader::Result::Fault) {
            error = "the job's KELPO does not read at offset " + std::to_string(reader.offset()) + ": " +
                    reader.fault();
            return false;
        }
        // The count is the highest page number of any item, not a tally: items on pages 1, 1 and 2
        // give 2, and no items at all give 0.
        seen = std::max(seen, item.page);
    }
    if (seen != pages) {
        error = "the job's KELPO holds " + std::to_string(seen) + " pages, not " + std::to_string(pages);
        return false;
    }
    return true;
}

bool checkKelpoFile(const std::string& path, uint32_t pages, std::string& error) {
    Bytes bytes;
    if (!readFile(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    return checkKelpo(bytes, pages, error);
}

} // namespace kavbench
