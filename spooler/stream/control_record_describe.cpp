// Decoding of the control records and the job-level letter records for the stream
// reader.
#include "stream_reader.h"

namespace kavstream {

Describe describe_control_record(uint16_t, std::span<const uint8_t>, Fields&, std::string&) {
    return Describe::NotMine;
}

} // namespace kavstream
