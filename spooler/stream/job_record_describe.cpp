// Decoding of the job, layout and page-control records for the stream reader.
#include "stream_reader.h"

namespace kavstream {

Describe describe_job_record(uint16_t, std::span<const uint8_t>, Fields&, std::string&) {
    return Describe::NotMine;
}

} // namespace kavstream
