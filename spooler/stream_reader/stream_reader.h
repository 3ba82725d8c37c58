// The one reader of the command stream: framing of its objects and the decoding of
// their fields, shared by the spooler-side parser, `kavrod dump` and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "command_stream.h"

struct TvkLayout;

namespace kavstream {

// The 6-byte object header as read.
struct ObjectHeader {
    uint16_t opcode;
    uint32_t length;
};
inline ObjectHeader read_header(const uint8_t (&bytes)[TVK_HEADER_SIZE]) {
    static_assert(TVK_HEADER_SIZE == 6);
    return {uint16_t(bytes[0] | bytes[1] << 8), uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8 |
                                                    uint32_t(bytes[4]) << 16 | uint32_t(bytes[5]) << 24};
}

// The record's name as its bytes read: "EA", "Bp" for letter objects, "F6FF" for
// control objects, "EE00"/"EF00" for the two page-store objects.
std::string opcode_name(uint16_t opcode);

// Pulls bytes from a source: answers the count delivered, 0 at the end of the data or
// on a failure of the source; the reader asks again after a shorter answer.
using ReadFn = size_t (*)(void* context, void* buffer, size_t count);

// A source over bytes in memory: StreamReader(MemorySource::read, &source).
struct MemorySource {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    static size_t read(void* context, void* buffer, size_t count);
};

// Reads objects one at a time from a source. A header cut short ends the stream when
// no byte of it was read (a clean end) and is a fault otherwise.
class StreamReader {
public:
    // The default limit takes an A3 page of 24-bit pixels at 600 dpi in one record.
    StreamReader(ReadFn read, void* context, uint32_t maxPayload = 256u * 1024u * 1024u);
    enum class Result { Object, End, Fault };
    // Reads the next whole object into header and payload.
    Result next(ObjectHeader& header, std::vector<uint8_t>& payload);
    uint64_t offset() const { return offset_; }         // of the next object
    const std::string& fault() const { return fault_; } // words for a Fault
private:
    // Reads until count bytes are in or the source answers 0; the count read.
    size_t read_fully(void* buffer, size_t count);
    ReadFn read_;
    void* context_;
    uint32_t maxPayload_;
    uint64_t offset_ = 0;
    std::string fault_;
};

// One decoded field: its name and its value as a JSON text (number, string, object or
// array).
struct Field {
    std::string name;
    std::string json;
};
using Fields = std::vector<Field>;

enum class Describe {
    NotMine,   // the decoder does not know this opcode
    Done,      // fields appended
    Malformed, // the payload does not fit the record: error holds the words
};

// Decoders, one per record family; the first that does not answer NotMine decides.
Describe describe_control_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error);
Describe describe_job_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                             std::string& error);
Describe describe_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error);
// JSON texts of field values, for the decoders.
std::string json_number(int64_t value);
// The shortest text that reads back as the same single; null for a NaN or an infinity.
std::string json_float(float value);
// UTF-16 little-endian units as a JSON string (UTF-8, escaped); stops at the first NUL.
std::string json_utf16(std::span<const uint8_t> units);
// Bytes as a JSON string of hexadecimal digits.
std::string json_hex(std::span<const uint8_t> bytes);

// Reads fields of a payload by offset and appends them by name. A field that does not
// lie inside the payload sets `ok` false and appends nothing, so a decoder checks the
// payload's size first and `ok` at the end.
class FieldReader {
public:
    FieldReader(std::span<const uint8_t> payload, Fields& out) : payload_(payload), out_(out) {}
    uint8_t u8(const char* name, size_t offset);
    uint16_t u16(const char* name, size_t offset);
    uint32_t u32(const char* name, size_t offset);
    int16_t i16(const char* name, size_t offset);
    float f32(const char* name, size_t offset);
    // Six floats m11 m12 m21 m22 dx dy as an object.
    void xform(const char* name, size_t offset);
    // count UTF-16 units as a string, up to the first NUL.
    void utf16(const char* name, size_t offset, size_t count);
    void hex(const char* name, size_t offset, size_t count);
    void add(const char* name, std::string json) { out_.push_back({name, std::move(json)}); }
    // Reads without appending.
    bool get(size_t offset, size_t width, uint32_t& value);
    std::span<const uint8_t> payload() const { return payload_; }
    bool ok = true;

private:
    std::span<const uint8_t> payload_;
    Fields& out_;
};

// The size rule of describe_drawing_record alone, without making any field: Done when
// the payload is exactly as long as the drawing record's fields say (fixed part and
// counted variable part), Malformed (error holds the words) when it is not, NotMine for
// an opcode that is no drawing record. The spooler-side parser takes no record whose
// header's length disagrees with its fields.
Describe check_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, std::string& error);
// The same rule for a reader that ignores surplus bytes at the end of a record: Done with
// size the bytes the fields give when the payload holds at least those, Malformed when
// it is shorter, NotMine for an opcode that is no drawing record.
Describe drawing_record_fields_size(uint16_t opcode, std::span<const uint8_t> payload, uint64_t& size,
                                    std::string& error);

// The layout of a drawing record of kTvkDrawingRecords (include/drawing_records.h), or
// NULL: the first entry of the opcode, found by an index made once instead of a search.
const TvkLayout* drawing_layout(uint16_t opcode);

// Tries every family; an opcode no family knows is Malformed ("unknown opcode").
Describe describe_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out, std::string& error);

} // namespace kavstream
