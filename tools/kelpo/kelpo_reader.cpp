// The framing of a KELPO job and of a page-store file: the text lines around the
// records, the records one after another, the command blocks of a page store between
// them, and the page count from a page's start to its end.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "kelpo_reader.h"

namespace kavkelpo {

namespace {

using Bytes = std::span<const uint8_t>;

// The universal exit that opens the job-control head and the tail.
constexpr char kUniversalExit[] = "\x1b%-12345X";
// The size leaves out the terminating zero, so 9 bytes are compared and stepped over.
constexpr size_t kUniversalExitSize = sizeof kUniversalExit - 1;

bool l_universal_exit(Bytes b, size_t at) {
    return kav_fits(b.size(), at, kUniversalExitSize) &&
           std::memcmp(b.data() + at, kUniversalExit, kUniversalExitSize) == 0;
}

// The parameter bytes a page-store block of an id carries.
constexpr uint16_t kBlockSizes[] = {56, 0, 0, 24};
// Indexed by block id, in step with kBlockSizes; both have four entries, so an id must be 0 to 3
// before it is used here.
constexpr const char* kBlockEvents[] = {"start page", "show page", "end page", "set coordinate"};

// Page-store blocks hold their floats little-endian, unlike the big-endian operands of the
// records.
float l_float_le(Bytes b, size_t at) {
    uint32_t raw = 0;
    kav_get_u32le(b, at, &raw);
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}

std::string l_hex(uint32_t v, int digits) {
    char t[16];
    std::snprintf(t, sizeof t, "%0*X", digits, unsigned(v));
    return t;
}

} // namespace

// A job begins with text lines, a page store directly with blocks and records. The text and tail
// states are reached only through a universal exit or a job's start, so a page store never enters
// them.
Reader::Reader(std::span<const uint8_t> bytes, Content content)
    : bytes_(bytes), content_(content), state_(content == Content::Job ? State::Text : State::Records) {}

// Ends the reading for good: with the state Done and fault_ filled, each later next() returns
// Fault again. The words must not be empty, or next() would take the stop for a normal end.
Reader::Result Reader::fail(std::string words) {
    fault_ = std::move(words);
    state_ = State::Done;
    return Result::Fault;
}

// Takes one line up to its line feed. The text leaves the feed out but the size counts it, so
// offset plus size is the start of the next item; a carriage return stays in the text. Only a head
// line that starts with '%' becomes a Header, a tail line keeps its kind. The caller makes sure
// that at least one byte remains.
Reader::Result Reader::line(Item& item, ItemKind kind) {
    const uint8_t* start = bytes_.data() + at_;
    const void* feed = std::memchr(start, '\n', bytes_.size() - at_);
    if (feed == nullptr)
        return fail("a text line without its line feed");
    const size_t length = size_t(static_cast<const uint8_t*>(feed) - start);
    item.kind = kind == ItemKind::Head && *start == '%' ? ItemKind::Header : kind;
    item.text.assign(reinterpret_cast<const char*>(start), length);
    item.size = length + 1;
    at_ += length + 1;
    return Result::Item;
}

// Reads a little-endian head of 8 bytes (id, parameter size, distance to the next block), then the
// parameters. All checks come before at_ moves, so a fault leaves the position at the block's
// start.
Reader::Result Reader::block(Item& item) {
    if (!kav_fits(bytes_.size(), at_, 8))
        return fail("command block head cut short: " + std::to_string(bytes_.size() - at_) + " of 8 bytes");
    // UINT64_MAX stands for no expectation, as at the start or after a block with distance 0.
    // Otherwise the block must sit exactly where the one before pointed.
    if (nextBlock_ != UINT64_MAX && at_ != nextBlock_)
        return fail("a command block where the block before points to " + std::to_string(nextBlock_));
    uint16_t id = 0, size = 0;
    uint32_t distance = 0;
    kav_get_u16le(bytes_, at_, &id);
    kav_get_u16le(bytes_, at_ + 2, &size);
    kav_get_u32le(bytes_, at_ + 4, &distance);
    // The id can index the tables because next() comes here only for a first byte of at most 3
    // with a zero after it, or with no byte after it, which the head check above has already
    // refused.
    if (size != kBlockSizes[id])
        return fail(std::string(kBlockEvents[id]) + " block with " + std::to_string(size) +
                    " parameter bytes, where it has " + std::to_string(kBlockSizes[id]));
    if (!kav_fits(bytes_.size(), at_ + 8, size))
        return fail(std::string(kBlockEvents[id]) +
                    " block cut short: " + std::to_string(bytes_.size() - at_ - 8) + " of " +
                    std::to_string(size) + " parameter bytes");
    // The distance counts from this block's first byte, so it must cover at least the head and the
    // parameters: a start-page block takes 8 + 56 = 64 bytes, and 1 to 63 are refused. 0 means
    // that no next block is given.
    if (distance != 0 && distance < 8u + size)
        return fail("a distance of " + std::to_string(distance) +
                    " to the next block, inside this block of " + std::to_string(8 + size) + " bytes");
    item.kind = ItemKind::Block;
    item.blockId = id;
    item.size = 8 + size;
    // The size was matched to the id, so the fixed offsets below stay inside p: the last field of
    // a start page ends at 52 + 4 = 56, the last matrix value at 20 + 4 = 24.
    const Bytes p = bytes_.subspan(at_ + 8, size);
    Fields& f = item.fields;
    f.push_back({"distance", std::to_string(distance)});
    if (id == 0) {
        uint16_t tray = 0;
        uint32_t kind = 0, direction = 0;
        kav_get_u16le(p, 44, &tray);
        kav_get_u32le(p, 48, &kind);
        kav_get_u32le(p, 52, &direction);
        f.push_back({"colorArgument", std::to_string(p[0])});
        f.push_back({"trayArgument", std::to_string(p[1])});
        f.push_back({"paperArgument", std::to_string(p[2])});
        f.push_back({"paperWidth", kavstream::json_float(l_float_le(p, 4))});
        f.push_back({"paperLength", kavstream::json_float(l_float_le(p, 8))});
        f.push_back({"outputPaper", kavstream::json_hex(p.subspan(12, 32))});
        f.push_back({"inputTray", std::to_string(tray)});
        f.push_back({"pageKind", std::to_string(kind)});
        f.push_back({"paperDirection", std::to_string(direction)});
    } else if (id == 3) {
        static const char* const names[] = {"m11", "m12", "m21", "m22", "dx", "dy"};
        std::string m = "{";
        for (size_t i = 0; i < 6; ++i)
            m += std::string(i ? ", \"" : "\"") + names[i] +
                 "\": " + kavstream::json_float(l_float_le(p, 4 * i));
        f.push_back({"matrix", m + "}"});
    }
    // A start-page block opens a page and an end-page block closes it, as the page-init
    // and page-end records that a replay makes of them do.
    if (id == 0) {
        ++pages_;
        inPage_ = true;
    }
    // Set before inPage_ is cleared, so the end-page block still carries the number of the page it
    // closes; what follows it gets 0 until another page opens.
    item.page = inPage_ ? pages_ : 0;
    if (id == 2)
        inPage_ = false;
    // Worked out before at_ moves, since the distance runs from the block's start. A
    // set-coordinate block at 100 with distance 72 sets nextBlock_ to 172 and at_ to 132.
    nextBlock_ = distance == 0 ? UINT64_MAX : at_ + distance;
    at_ += 8 + size;
    return Result::Item;
}

// Gives one item per call and moves at_ past it. The order of the tests matters: the end of the
// data, then the universal exit, then text or tail lines by state, and only then blocks and
// records.
Reader::Result Reader::next(Item& item) {
    if (state_ == State::Done)
        return fault_.empty() ? Result::End : Result::Fault;
    item = Item{};
    item.offset = at_;
    if (at_ >= bytes_.size()) {
        // Reaching the end is a fault while a block is still promised, so a page store cut off
        // between two records is noticed.
        if (nextBlock_ != UINT64_MAX)
            return fail("the data ends before the command block at " + std::to_string(nextBlock_) +
                        " that the block before points to");
        state_ = State::Done;
        return Result::End;
    }
    // Tested in every state of a job and taken as an item of its own without a line feed, so text
    // that follows it on the same line becomes the next item.
    if (content_ == Content::Job && l_universal_exit(bytes_, at_)) {
        // The universal exit after the job's end opens the tail; anywhere else a head.
        item.kind = state_ == State::Tail || (state_ == State::Records && jobEnded_) ? ItemKind::Tail
                                                                                     : ItemKind::Head;
        state_ = item.kind == ItemKind::Tail ? State::Tail : State::Text;
        item.text = kUniversalExit;
        item.size = kUniversalExitSize;
        at_ += kUniversalExitSize;
        return Result::Item;
    }
    const bool pair = at_ + 1 < bytes_.size();
    if (state_ == State::Text) {
        // Text ends at the first line start whose two bytes name a record. Nothing is consumed
        // then: the code falls through and reads that record in the same call.
        if (!pair || !is_opcode(bytes_[at_], bytes_[at_ + 1]))
            return line(item, ItemKind::Head);
        state_ = State::Records;
    }
    if (state_ == State::Tail) {
        const Result r = line(item, ItemKind::Tail);
        // The end of job, with the carriage return of a tail written in CR LF lines.
        std::string_view text = item.text;
        // Only the view is shortened; item.text keeps the carriage return.
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        if (r == Result::Item && (text == "@PJL EOJ" || text == "@EOJO")) {
            state_ = State::Text; // another job may follow
            // Without this reset, a universal exit among the next job's records would be taken for
            // a tail before that job's own EB.
            jobEnded_ = false;
        }
        return r;
    }
    // No opcode starts with a byte of 3 or less, so this cannot hide a record. A lone last byte
    // also goes to block(), which reports the head as cut short.
    if (content_ == Content::PageStore && bytes_[at_] <= 3 && (!pair || bytes_[at_ + 1] == 0))
        return block(item);
    if (!pair || !is_opcode(bytes_[at_], bytes_[at_ + 1])) {
        std::string words = "unknown opcode " + l_hex(bytes_[at_], 2);
        if (pair)
            words += " " + l_hex(bytes_[at_ + 1], 2);
        return fail(pair ? words : "a record cut short: 1 byte " + l_hex(bytes_[at_], 2));
    }
    item.kind = ItemKind::Record;
    item.op.assign(reinterpret_cast<const char*>(bytes_.data() + at_), 2);
    std::string error;
    // The result is a position in the whole data, not a length. Even a record without operands
    // ends at 2 or later, which leaves 0 free to mean failure.
    const size_t end = decode_operands(bytes_, at_ + 2, item.op, content_, item.fields, error, &item.parts);
    if (end == 0)
        return fail(error);
    // A record may end exactly at the promised block but not pass it: with nextBlock_ at 172, an
    // end of 172 is accepted and 173 is a fault. A record that starts at 172 fails too, as a block
    // has to stand there.
    if (nextBlock_ != UINT64_MAX && at_ <= nextBlock_ && end > nextBlock_)
        return fail(item.op + " runs over the command block at " + std::to_string(nextBlock_) +
                    " that the block before points to");
    if (item.op == "Ec") {
        ++pages_;
        inPage_ = true;
    }
    // As with blocks, the number is taken between opening and closing, so both Ec and ED belong to
    // their page.
    item.page = inPage_ ? pages_ : 0;
    if (item.op == "ED")
        inPage_ = false;
    if (item.op == "EB")
        jobEnded_ = true;
    item.size = end - at_;
    at_ = end;
    return Result::Item;
}

std::string json_bytes(std::span<const uint8_t> bytes) {
    std::string out = "\"";
    for (uint8_t c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c > 0x7E) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Text items return early with only their offset and text. For records and blocks the field values
// are put in as they are, so each must already be valid JSON.
std::string item_json(const Item& item) {
    std::string line = "{\"offset\": " + std::to_string(item.offset);
    const auto text = [&](const char* name) {
        line += std::string(", \"") + name +
                "\": " + json_bytes({reinterpret_cast<const uint8_t*>(item.text.data()), item.text.size()});
    };
    switch (item.kind) {
        case ItemKind::Head:
            text("head");
            return line + "}";
        case ItemKind::Header:
            text("header");
            return line + "}";
        case ItemKind::Tail:
            text("tail");
            return line + "}";
        case ItemKind::Record:
            line += ", \"op\": \"" + item.op + "\"";
            break;
        case ItemKind::Block:
            line += ", \"block\": " + std::to_string(item.blockId) + ", \"event\": \"" +
                    kBlockEvents[item.blockId] + "\"";
            break;
    }
    // Page 0 means outside a page, and the key is then left out.
    if (item.page != 0)
        line += ", \"page\": " + std::to_string(item.page);
    for (const Field& f : item.fields)
        line += ", \"" + f.name + "\": " + f.json;
    return line + "}";
}

Kind guess_kind(std::span<const uint8_t> first, uint64_t fileSize) {
    if (first.empty())
        return Kind::Stream;
    if (first[0] == 0x1B || first[0] == '%')
        return Kind::Kelpo;
    if (first.size() < 2 || !is_opcode(first[0], first[1]))
        return Kind::Stream;
    // A letter object of a command stream has the same two bytes; its payload length
    // then fits the file.
    uint32_t length = 0;
    // The sum is made in 64 bits so that a large length cannot wrap. With a length of 16, a file
    // of 22 bytes or more is a Stream and a shorter one is Kelpo.
    return kav_get_u32le(first, 2, &length) && 6 + uint64_t(length) <= fileSize ? Kind::Stream : Kind::Kelpo;
}

} // namespace kavkelpo

namespace kavkelpo {

namespace {

// The numbers of a JSON text in order, quoted keys and strings stepped over; null is NaN.
std::vector<double> l_numbers(const std::string& json) {
    std::vector<double> out;
    const char* p = json.c_str();
    while (*p != 0) {
        if (*p == '"') {
            // Stepping over strings keeps the digits of keys such as "m11" out of the result; a
            // backslash takes the next character with it, so an escaped quote does not end the
            // string.
            for (++p; *p != 0 && *p != '"'; ++p)
                if (*p == '\\' && p[1] != 0)
                    ++p;
            if (*p != 0)
                ++p;
        } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            // If strtod takes nothing, as for a lone '-', one character is skipped so that the
            // loop still ends.
            p = end > p ? end : p + 1;
        } else if (std::strncmp(p, "null", 4) == 0) {
            // A null keeps its place as NaN, so the later values of a list keep their index.
            out.push_back(std::nan(""));
            p += 4;
        } else {
            ++p;
        }
    }
    return out;
}

const Field* l_field(const Item& item, std::string_view name) {
    for (const Field& f : item.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace

// The fallback serves a missing field and one without numbers; a null value gives NaN instead.
// From a list or matrix only the first number is returned.
double number(const Item& item, std::string_view name, double otherwise) {
    const Field* f = l_field(item, name);
    if (f == nullptr)
        return otherwise;
    const std::vector<double> v = l_numbers(f->json);
    return v.empty() ? otherwise : v[0];
}

std::vector<double> numbers(const Item& item, std::string_view name) {
    const Field* f = l_field(item, name);
    return f == nullptr ? std::vector<double>{} : l_numbers(f->json);
}

// Returns the first part of that name, so of several glyph blocks in one record only the first is
// found. The pointer leads into the item and ends with its parts.
const Part* part(const Item& item, std::string_view name) {
    for (const Part& p : item.parts)
        if (name == p.name)
            return &p;
    return nullptr;
}

} // namespace kavkelpo

namespace kavkelpo {

// Six bytes are what guess_kind looks at: two for the opcode and four for the length. pread leaves
// the file position as it was; an empty or unreadable file gives false.
bool is_kelpo_file(int fd) {
    struct stat st;
    uint8_t first[6];
    const ssize_t n = ::pread(fd, first, sizeof first, 0);
    if (n <= 0 || ::fstat(fd, &st) != 0)
        return false;
    return guess_kind({first, size_t(n)}, uint64_t(st.st_size)) == Kind::Kelpo;
}

} // namespace kavkelpo
