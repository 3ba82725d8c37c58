// Decoding of the drawing records for the stream reader.
#include "stream_reader.h"

namespace kavstream {

Describe describe_drawing_record(uint16_t, std::span<const uint8_t>, Fields&, std::string&) {
    return Describe::NotMine;
}

} // namespace kavstream
