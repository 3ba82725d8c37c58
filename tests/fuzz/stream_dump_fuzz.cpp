// Fuzz entry of a stored command stream as kavrod dump reads it: every object through
// the stream reader and the decoders of the three record families. The input is the
// stream.
#include <cstdint>
#include <vector>

#include "stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavstream::MemorySource source{std::span<const uint8_t>(data, size)};
    kavstream::StreamReader reader(kavstream::MemorySource::read, &source, 1u << 20);
    kavstream::ObjectHeader header{};
    std::vector<uint8_t> payload;
    while (reader.next(header, payload) == kavstream::StreamReader::Result::Object) {
        kavstream::Fields fields;
        std::string error;
        if (kavstream::describe_record(header.opcode, payload, fields, error) ==
            kavstream::Describe::Malformed)
            break; // kavrod dump stops at the first record it cannot read
    }
    return 0;
}
