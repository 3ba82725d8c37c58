/*
 * Encodes JSON nodes as the little-endian bytes used inside items and records, appending to a
 * buffer the caller owns. Strings, DEV values and list bodies are built in a buffer of their own
 * first, because their length is written ahead of them. The other writers combine these:
 * put_item_list runs put_list, which calls put_item for each entry, which ends in put_dev and, for
 * text, stored_string. Bad input throws from Node::fail, and put_item may by then have appended
 * its first fields, so the buffer is incomplete after an error.
 */
#include "stored_values.h"

#include <cstring>
#include <limits>

#include "ansi_text.h"

namespace dddc {
namespace {

constexpr size_t kMaxStored = 0xFFFF;

// Width in bytes of a DEV value given as a number, by type; 0 when the type has none.
unsigned dev_width(uint32_t type) {
    // With a width of 0, put_dev refuses a number unless the source gives "size".
    switch (type) {
        case 1:
        case 8:
            return 1;
        case 2:
        case 3:
        case 128:
            return 2;
        case 4:
        case 5:
        case 7:
        case 10:
            return 4;
        default:
            return 0;
    }
}

// Takes the signed and the unsigned range of the width together: width 1 allows -128..255, and -1
// and 255 both end up as the byte FF. The width must not be 0, which would make the shift count
// for min negative.
void put_number_in(Bytes& out, const Node& v, unsigned width) {
    int64_t max = width >= 8 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (8 * width)) - 1;
    int64_t min = width >= 8 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (8 * width - 1));
    kav_append_le(out, uint64_t(v.number(min, max)), width);
}

} // namespace

std::string ansi_text(const Node& where, const std::string& utf8, int codePage) {
    std::string out, problem;
    if (!to_ansi(utf8, codePage, out, problem))
        where.fail(problem);
    return out;
}

Bytes stored_string(const Node& value, const WriteContext& ctx) {
    Bytes out;
    if (value.is_string()) {
        std::string a = ansi_text(value, value.text(), ctx.codePage);
        // Returns before the terminator, so "" gives no bytes at all, while "A" (0x41) gives BE
        // FF.
        if (a.empty())
            return out;
        for (char c : a)
            out.push_back(uint8_t(~uint8_t(c)));
        out.push_back(0xFF); // the terminating NUL, inverted
    } else if (value.is_object()) {
        // Hex bytes are taken as they stand, neither inverted nor terminated.
        if (value.has("hex")) {
            value.only({"hex"});
            out = value.need("hex").hex();
        } else {
            value.only({"text", "lib", "id"});
            Node text = value.need("text");
            // Here an empty text still gets its terminator and trailer. "A" with lib 1 and id 2
            // gives BE FF 01 00 02 00 00.
            std::string a = ansi_text(text, text.text(), ctx.codePage);
            for (char c : a)
                out.push_back(uint8_t(~uint8_t(c)));
            out.push_back(0xFF);
            // The trailer stays as it is: u16 library index, u16 string id, u8 0.
            kav_append_u16le(out, value.need("lib").u16());
            kav_append_u16le(out, value.need("id").u16());
            put_u8(out, 0);
        }
    } else {
        value.fail("a string is expected: \"text\", {\"text\", \"lib\", \"id\"} or {\"hex\"}");
    }
    // put_str and put_dev write this size as a u16, and a longer string would have its length cut.
    if (out.size() > kMaxStored)
        value.fail("the stored string is longer than 65535 bytes");
    return out;
}

void put_str(Bytes& out, const std::optional<Node>& value, const WriteContext& ctx) {
    if (!value) {
        kav_append_u16le(out, 0);
        return;
    }
    Bytes s = stored_string(*value, ctx);
    kav_append_u16le(out, uint32_t(s.size()));
    put_bytes(out, s);
}

void put_dev(Bytes& out, const Node& value, const WriteContext& ctx) {
    value.only({"type", "value", "text", "lib", "id", "hex", "size"});
    uint32_t type = value.need("type").u8();
    std::optional<Node> v = value.find("value");
    std::optional<Node> text = value.find("text");
    std::optional<Node> hex = value.find("hex");
    std::optional<Node> size = value.find("size");
    // Having none of the three is allowed: {"type": 0} writes 00 00 00.
    if (int(v.has_value()) + int(text.has_value()) + int(hex.has_value()) > 1)
        value.fail("a DEV value takes one of \"value\", \"text\" and \"hex\"");
    if ((value.has("lib") || value.has("id")) && !text)
        value.fail("\"lib\" and \"id\" belong to a \"text\"");
    Bytes data;
    // Set only for the hex form, where the stored size may differ from the bytes that follow: type
    // 2, hex "01 02" and size 10 give 02 0A 00 01 02.
    std::optional<uint32_t> sizeField;
    if (v) {
        unsigned width = dev_width(type);
        if (size) {
            uint32_t w = size->u16();
            if (w != 1 && w != 2 && w != 4)
                size->fail("the width of a number is 1, 2 or 4");
            width = w;
        }
        // Tested apart from the width, since a "size" would otherwise let a type-6 number through.
        if (type == 6)
            v->fail("a type-6 value is given as \"text\"");
        if (width == 0)
            v->fail("type " + std::to_string(type) + " has no number form; give \"size\" or \"hex\"");
        // Without "size" the number is stored as a 32-bit float: 1.5 gives 00 00 C0 3F. With
        // "size" it goes to put_number_in as an integer, so "0x3FC00000" with size 4 gives the
        // same bytes.
        if (type == 7 && !size) {
            if (!v->json().is_number())
                v->fail("a type-7 value is a number");
            float f = v->json().get<float>();
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            kav_append_u32le(data, bits);
        } else if (type == 1 && v->json().is_boolean()) {
            kav_append_le(data, v->boolean() ? 1 : 0, width);
        } else {
            put_number_in(data, *v, width);
        }
    } else if (text) {
        if (type != 6)
            text->fail("\"text\" is the form of type-6 values");
        if (size)
            size->fail("the size of a text value is computed");
        // In a DEV value "lib" and "id" stand beside "type", which stored_string would reject, so
        // the three members it knows are gathered in an object of their own. refNode only points
        // to ref, so ref has to live until the call is done. If just one of "lib" and "id" is
        // given, need fails on the other.
        Json ref = Json::object();
        ref["text"] = text->json();
        bool withRef = value.has("lib") || value.has("id");
        if (withRef) {
            ref["lib"] = value.need("lib").json();
            ref["id"] = value.need("id").json();
        }
        Node refNode(ref, value.path());
        data = withRef ? stored_string(refNode, ctx) : stored_string(*text, ctx);
    } else if (hex) {
        data = hex->hex();
        if (size)
            sizeField = size->u16();
    } else if (size) {
        size->fail("\"size\" goes with \"value\" or \"hex\"");
    }
    // Only hex can be too long here: stored_string has its own limit and numbers take at most 4
    // bytes.
    if (data.size() > 0xFFFF)
        value.fail("the value is longer than 65535 bytes");
    put_u8(out, type);
    kav_append_u16le(out, sizeField ? *sizeField : uint32_t(data.size()));
    put_bytes(out, data);
}

void put_opt_dev(Bytes& out, const std::optional<Node>& value, const WriteContext& ctx) {
    if (value) {
        put_dev(out, *value, ctx);
    } else {
        put_u8(out, 0);
        kav_append_u16le(out, 0);
    }
}

Node list_entries(const Node& list) {
    if (list.is_array())
        return list;
    if (!list.is_object())
        list.fail("a list is an array, or {\"entries\": [...], \"count\": N, \"length\": N}");
    list.only({"entries", "count", "length"});
    Node e = list.need("entries");
    e.expect_array();
    return e;
}

void put_list(Bytes& out, const std::optional<Node>& list, const EntryWriter& entry) {
    if (!list) {
        // The length counts the u16 count but not itself, so an empty list has length 2.
        kav_append_u32le(out, 2);
        kav_append_u16le(out, 0);
        return;
    }
    Node entries = list_entries(*list);
    if (entries.size() > 0xFFFF)
        entries.fail("a list holds at most 65535 entries");
    Bytes body;
    for (size_t i = 0; i < entries.size(); ++i)
        entry(body, entries.at(i));
    uint32_t count = uint32_t(entries.size());
    // Summed in 64 bits so that the test below sees the true length. The ids 5 and 7 give 2 + 4 =
    // 6.
    uint64_t length = 2 + uint64_t(body.size());
    if (length > 0xFFFFFFFFu)
        list->fail("the list is too long");
    // The object form can replace the computed count and length, and its numbers are written
    // without comparing them with the entries: {"entries": [5], "count": 3} stores count 3 before
    // a single id.
    if (list->is_object()) {
        if (std::optional<Node> c = list->find("count"))
            count = c->u16();
        if (std::optional<Node> l = list->find("length"))
            length = l->u32();
    }
    kav_append_u32le(out, uint32_t(length));
    kav_append_u16le(out, count);
    put_bytes(out, body);
}

void put_id_list(Bytes& out, const std::optional<Node>& list) {
    put_list(out, list, [](Bytes& b, const Node& e) { kav_append_u16le(b, e.u16()); });
}

void put_item(Bytes& out, const Node& item, const WriteContext& ctx) {
    item.only({"number", "op", "setting", "value"});
    kav_append_u16le(out, opt_u16(item, "number"));
    put_u8(out, opt_u8(item, "op"));
    kav_append_u16le(out, item.need("setting").u16());
    put_dev(out, item.need("value"), ctx);
}

void put_condition(Bytes& out, const Node& condition, const WriteContext& ctx) {
    condition.only({"number", "op", "setting", "value", "link"});
    kav_append_u16le(out, opt_u16(condition, "number"));
    put_u8(out, opt_u8(condition, "op"));
    kav_append_u16le(out, condition.need("setting").u16());
    put_dev(out, condition.need("value"), ctx);
    // The link byte follows the DEV value, so its offset varies with the size of that value.
    put_u8(out, opt_u8(condition, "link"));
}

void put_item_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx) {
    put_list(out, list, [&](Bytes& b, const Node& e) { put_item(b, e, ctx); });
}

void put_str_data_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx) {
    // An empty string still counts as an entry and takes two bytes, its zero length.
    put_list(out, list, [&](Bytes& b, const Node& e) { put_str(b, e, ctx); });
}

void put_condition_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx) {
    put_list(out, list, [&](Bytes& b, const Node& e) { put_condition(b, e, ctx); });
}

void put_indexed_tray_list(Bytes& out, const std::optional<Node>& list) {
    put_list(out, list, [](Bytes& b, const Node& e) {
        // size also fails when the entry is not an array. Each entry takes 6 bytes.
        if (e.size() != 3)
            e.fail("an indexed-tray entry is [u16, u16, u16]");
        for (size_t i = 0; i < 3; ++i)
            kav_append_u16le(b, e.at(i).u16());
    });
}

void put_type_size_value_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx) {
    put_list(out, list, [&](Bytes& b, const Node& e) { put_dev(b, e, ctx); });
}

} // namespace dddc
