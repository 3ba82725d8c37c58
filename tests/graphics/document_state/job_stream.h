// A job's stream as the tests compare it: its record names and their payloads, read
// through the stream reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_reader.h"
#include "winapi/windows.h"

namespace jobtest {

struct Stream {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> payloads;
};

inline Stream readStream(const std::vector<BYTE>& bytes) {
    Stream s;
    kavstream::MemorySource source{std::span<const uint8_t>(bytes.data(), bytes.size())};
    kavstream::StreamReader reader(kavstream::MemorySource::read, &source);
    kavstream::ObjectHeader header{};
    std::vector<uint8_t> payload;
    kavstream::StreamReader::Result r;
    while ((r = reader.next(header, payload)) == kavstream::StreamReader::Result::Object) {
        s.names.push_back(kavstream::opcode_name(header.opcode));
        s.payloads.push_back(payload);
    }
    EXPECT_EQ(r, kavstream::StreamReader::Result::End) << reader.fault();
    return s;
}

// The names one after another, each followed by a blank.
inline std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += n + " ";
    return text;
}

} // namespace jobtest
