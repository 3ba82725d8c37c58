// The stream reader's framing: record names as their bytes read, and objects pulled
// whole from a source until a clean end or a fault.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stream_reader.h"

namespace {

// The first letter sits in the low byte. Opcodes that do not read as a record name come out as
// four hex digits, high byte first: 'G' (0x47) and 'A' (0x41) give 4147.
TEST(StreamReader, RecordNamesAreTheirBytesAsTheyRead) {
    struct Case {
        uint16_t opcode;
        const char* name;
    };
    const Case cases[] = {
        {tvk_letter_opcode('E', 'A'), "EA"},   {tvk_letter_opcode('B', 'p'), "Bp"},
        {tvk_letter_opcode('B', '0'), "B0"},   {TVKOP_ENABLE, "F6FF"},
        {TVKOP_PAGESTORING_DISPOSE, "EF00"},   {tvk_letter_opcode('G', 'A'), "4147"},
        {tvk_letter_opcode('A', '!'), "2141"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kavstream::opcode_name(c.opcode), c.name);
}

// Bytes handed out in pieces of at most `piece`.
struct Pieces {
    std::vector<uint8_t> bytes;
    // With piece at 1 the reader gets a single byte per call and has to put headers and payloads
    // together itself.
    size_t at = 0, piece = 1;
    static size_t read(void* context, void* buffer, size_t count) {
        auto* p = static_cast<Pieces*>(context);
        // Once the bytes are used up the smallest term is 0, and that return value is what tells
        // the reader that the source has ended.
        size_t n = std::min({count, p->piece, p->bytes.size() - p->at});
        std::memcpy(buffer, p->bytes.data() + p->at, n);
        p->at += n;
        return n;
    }
};

TEST(StreamReader, ObjectsAreReadWholeAndACutObjectIsAFault) {
    const std::vector<uint8_t> stream = {0xFF, 0xF6, 0, 0, 0, 0, 0x45, 0x50, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // The stream is a 6-byte header without payload, then a 6-byte header with 6 bytes of payload,
    // 18 in all. A cut at 3 falls inside the first header; a cut at 14 leaves 2 of the second
    // payload's 6 bytes, after one whole object.
    for (size_t cut : {stream.size(), size_t(3), size_t(14)}) {
        Pieces source{std::vector<uint8_t>(stream.begin(), stream.begin() + long(cut))};
        kavstream::StreamReader reader(Pieces::read, &source);
        kavstream::ObjectHeader header{};
        std::vector<uint8_t> payload;
        std::vector<std::string> names;
        kavstream::StreamReader::Result r;
        while ((r = reader.next(header, payload)) == kavstream::StreamReader::Result::Object)
            names.push_back(kavstream::opcode_name(header.opcode));
        if (cut == stream.size()) {
            EXPECT_EQ(r, kavstream::StreamReader::Result::End);
            EXPECT_EQ(names, (std::vector<std::string>{"F6FF", "EP"}));
            EXPECT_EQ(reader.offset(), stream.size());
        } else {
            EXPECT_EQ(r, kavstream::StreamReader::Result::Fault) << cut;
            EXPECT_FALSE(reader.fault().empty());
        }
    }
}

} // namespace
