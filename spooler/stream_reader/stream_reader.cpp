// Framing of the command stream: object headers, opcode names and the pull reader.
#include "stream_reader.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"

namespace kavstream {

// Splits a byte stream into objects and hands their payloads to the decoders. StreamReader::next
// reads a header, checks its length against the limit and then reads the payload, both through
// read_fully, which hides short answers of the source. describe_record is a separate step that
// offers opcode and payload to the decoder families in turn.
std::string opcode_name(uint16_t opcode) {
    const char low = char(opcode & 0xFFu);
    const char high = char(opcode >> 8);
    // The operation is a letter, or a digit (B0).
    const auto isOperation = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // The low byte comes first in the stream and so in the name: 0x4145 has low 0x45 and high 0x41
    // and gives "EA". 0xEE00 has a low byte of 0, fails the test and is written as four hex
    // digits.
    if (low >= 'A' && low <= 'F' && isOperation(high))
        return std::string{low, high};
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(opcode));
    return text;
}

size_t MemorySource::read(void* context, void* buffer, size_t count) {
    auto* source = static_cast<MemorySource*>(context);
    const size_t rest = source->bytes.size() - source->at;
    // At the end of the bytes n is 0, which the reader takes as the end of the data.
    const size_t n = count < rest ? count : rest;
    if (n != 0)
        std::memcpy(buffer, source->bytes.data() + source->at, n);
    source->at += n;
    return n;
}

StreamReader::StreamReader(ReadFn read, void* context, uint32_t maxPayload)
    : read_(read), context_(context), maxPayload_(maxPayload) {}

size_t StreamReader::read_fully(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const size_t n = read_(context_, static_cast<uint8_t*>(buffer) + done, count - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

StreamReader::Result StreamReader::next(ObjectHeader& header, std::vector<uint8_t>& payload) {
    uint8_t head[TVK_HEADER_SIZE];
    const size_t got = read_fully(head, sizeof head);
    if (got == 0)
        return Result::End;
    char text[160];
    if (got < sizeof head) {
        std::snprintf(text, sizeof text, "object header cut short: %zu of 6 bytes", got);
        fault_ = text;
        return Result::Fault;
    }
    header = read_header(head);
    // Checked before the resize, so a damaged length cannot ask for up to 4 GB. The source already
    // stands behind the header here, so another call after this fault would not start at an
    // object.
    if (header.length > maxPayload_) {
        std::snprintf(text, sizeof text, "payload length %u of %s is larger than the reader allows (%u)",
                      unsigned(header.length), opcode_name(header.opcode).c_str(), unsigned(maxPayload_));
        fault_ = text;
        return Result::Fault;
    }
    payload.resize(header.length);
    const size_t body = read_fully(payload.data(), header.length);
    if (body < header.length) {
        std::snprintf(text, sizeof text, "payload of %s cut short: %zu of %u bytes",
                      opcode_name(header.opcode).c_str(), body, unsigned(header.length));
        fault_ = text;
        return Result::Fault;
    }
    // Moves on only after a whole object, so after a fault offset() still gives the start of the
    // object that failed.
    offset_ += TVK_HEADER_SIZE + uint64_t(header.length);
    return Result::Object;
}

Describe describe_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out, std::string& error) {
    for (auto describe : {describe_control_record, describe_job_record, describe_drawing_record}) {
        const Describe result = describe(opcode, payload, out, error);
        // Malformed ends the search just as Done does, so a later family does not overwrite the
        // error text.
        if (result != Describe::NotMine)
            return result;
    }
    error = "unknown opcode " + opcode_name(opcode);
    return Describe::Malformed;
}

} // namespace kavstream
