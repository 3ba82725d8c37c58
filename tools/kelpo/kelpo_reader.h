// A reader of KELPO, the printer language that the spooler-side library writes, and of
// the page-store file that holds stored pages: a pull decoder over bytes that gives one
// item at a time (a text line of the job-control head or tail, a header line, a KELPO
// record with its operands by name, or a command block of the page store), with the
// item's offset. docs/kelpo.md describes the format and the decoding rules.
//
// The reader never reads past its bytes and never copies image, pattern, palette or glyph
// data: those parts are given as their lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stream_reader.h"

namespace kavkelpo {

// An operand: its name and its value as a JSON text.
using Field = kavstream::Field;
using Fields = kavstream::Fields;

// A data part of a record (pattern, palette, mask, image data, one glyph block, text):
// where its bytes lie in the reader's bytes. The reader gives their lengths as fields;
// a drawing reader takes the bytes from here.
struct Part {
    const char* name = ""; // "pattern", "palette", "mask", "image data", "glyph block", "text", "name"
    uint64_t offset = 0;
    uint64_t size = 0;
};
using Parts = std::vector<Part>;

enum class ItemKind : uint8_t {
    Head,   // a line of the job-control head; the universal exit is a line of its own
    Header, // a header line ("%QDTVK-1.8.2%")
    Tail,   // a line of the job-control tail; the universal exit is a line of its own
    Record, // a KELPO record
    Block,  // a command block of the page store
};

struct Item {
    ItemKind kind = ItemKind::Record;
    uint64_t offset = 0; // of the item's first byte
    uint64_t size = 0;   // bytes of the item (with a line's line feed, a block's parameters)
    std::string op;      // Record: the opcode as its two letters ("EA", "Cq")
    std::string text;    // Head, Header, Tail: the line without its line feed
    int blockId = -1;    // Block: 0 start page, 1 show page, 2 end page, 3 set coordinate
    uint32_t page = 0;   // the page the item lies in, from 1; 0 outside any page
    Fields fields;       // Record: the operands; Block: the distance and the parameters
    Parts parts;         // Record: its data parts in the order written
};

// The operand `name` of an item as a number (the first number of a list or object), or
// `otherwise` when the item has no such operand.
double number(const Item& item, std::string_view name, double otherwise = 0);
// Every number of the operand `name` in order: a list or a point list flattened, a
// matrix's six values m11 m12 m21 m22 dx dy; empty when there is no such operand.
std::vector<double> numbers(const Item& item, std::string_view name);
// The first data part called `name` (nullptr when the record has none).
const Part* part(const Item& item, std::string_view name);

// What the bytes hold.
enum class Content : uint8_t {
    Job,       // the bytes a printer receives: head, header lines, records, tail
    PageStore, // stored pages: records and command blocks, no text lines
};

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, Content content);
    enum class Result { Item, End, Fault };
    // The next item; End after the last byte; Fault when the bytes at offset() cannot be
    // read (fault() says why). After End or Fault it answers the same again.
    Result next(Item& item);
    // Of the next item, or of the item that holds the fault.
    uint64_t offset() const { return at_; }
    const std::string& fault() const { return fault_; }

private:
    enum class State : uint8_t { Text, Records, Tail, Done };
    Result fail(std::string words);
    Result line(Item& item, ItemKind kind);
    Result block(Item& item);
    std::span<const uint8_t> bytes_;
    Content content_;
    State state_ = State::Text;
    size_t at_ = 0;
    uint32_t pages_ = 0;              // pages opened so far
    bool inPage_ = false;             // between a page's start and its end
    bool jobEnded_ = false;           // an "EB" was read: a universal exit opens the tail
    uint64_t nextBlock_ = UINT64_MAX; // where the last block's distance says the next one is
    std::string fault_;
};

// Whether two bytes are the opcode of a KELPO record.
bool is_opcode(uint8_t first, uint8_t second);

// Whether a page-store command block starts at `at`: an id 0 to 3 (little-endian i16,
// so its first byte is never an ASCII letter) and room for the 8-byte block head.
bool is_block_start(std::span<const uint8_t> bytes, size_t at);

// The record's operands from `at` (just after its two opcode bytes) to the record's end:
// appends them to fields and answers the offset after the record, or sets error and
// answers 0. `content` decides what may follow an "Ec" (command blocks in a page store).
// Data parts go to `parts` when it is given.
size_t decode_operands(std::span<const uint8_t> bytes, size_t at, std::string_view op, Content content,
                       Fields& fields, std::string& error, Parts* parts = nullptr);

// The item as one JSON line without its line feed: {"offset": 0, "head": "..."},
// {"offset": 40, "op": "AM", "page": 1, ...operands}, {"offset": 0, "block": 0, ...}.
std::string item_json(const Item& item);

// Bytes as a JSON string: printable ASCII as it is, every other byte as the character of
// its number (\u001b, \u00e9), so that no byte is lost and the text stays valid UTF-8.
std::string json_bytes(std::span<const uint8_t> bytes);

// What a file holds, told by its first bytes (at least six where the file has them) and
// its size: KELPO when it starts with ESC or "%", or with a KELPO opcode that cannot be
// the head of a command-stream object of that file; otherwise a command stream.
enum class Kind : uint8_t { Stream, Kelpo };
Kind guess_kind(std::span<const uint8_t> first, uint64_t fileSize);
// guess_kind of the file open on fd, from its first bytes and its size; false when they
// cannot be read.
bool is_kelpo_file(int fd);

} // namespace kavkelpo
