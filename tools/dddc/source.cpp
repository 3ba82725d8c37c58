/*
 * Reads typed values out of a parsed JSON document and keeps each member's path beside it for
 * error messages. A caller descends from one node with find, need and at, which return new nodes
 * whose path is the parent's plus one step. The leaf readers check the JSON type before they
 * convert, and a mismatch goes through fail, which throws SourceError and does not return. A node
 * points into the document instead of copying it, so the document must outlive its nodes.
 */
#include "source.h"

#include <cctype>

namespace dddc {
namespace {

bool plain_name(std::string_view name) {
    // The cast matters for bytes above 0x7F: passing a negative char to isdigit or isalnum is
    // undefined behaviour.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::string member_path(const std::string& base, std::string_view name) {
    if (plain_name(name))
        return base + "." + std::string(name);
    return base + "[\"" + std::string(name) + "\"]";
}

} // namespace

void Node::fail(const std::string& message) const {
    throw SourceError{path_, message};
}

void Node::expect_object() const {
    if (!j_->is_object())
        fail("an object is expected");
}

void Node::expect_array() const {
    if (!j_->is_array())
        fail("an array is expected");
}

std::optional<Node> Node::find(std::string_view name) const {
    // A value that is not an object fails here instead of counting as a missing member. A member
    // holding null is found, so a later u8 on it fails.
    expect_object();
    auto it = j_->find(std::string(name));
    if (it == j_->end())
        return std::nullopt;
    return Node(*it, member_path(path_, name));
}

Node Node::need(std::string_view name) const {
    std::optional<Node> n = find(name);
    if (!n)
        fail("the member \"" + std::string(name) + "\" is missing");
    return *n;
}

void Node::only(std::initializer_list<std::string_view> allowed) const {
    expect_object();
    for (auto it = j_->begin(); it != j_->end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key[0] == '#')
            continue;
        bool known = false;
        for (std::string_view a : allowed)
            known = known || a == key;
        if (!known)
            Node(*it, member_path(path_, key)).fail("unknown member \"" + key + "\"");
    }
}

size_t Node::size() const {
    expect_array();
    return j_->size();
}

Node Node::at(size_t i) const {
    expect_array();
    // The const operator[] does no range check, so i must be below size().
    return Node((*j_)[i], path_ + "[" + std::to_string(i) + "]");
}

int64_t Node::number(int64_t min, int64_t max) const {
    int64_t v = 0;
    // This test comes first because is_number_integer is also true for unsigned values; read as
    // int64_t, a number above INT64_MAX would turn negative.
    if (j_->is_number_unsigned()) {
        uint64_t u = j_->get<uint64_t>();
        if (u > uint64_t(INT64_MAX))
            fail("the number is out of range");
        v = int64_t(u);
    } else if (j_->is_number_integer()) {
        v = j_->get<int64_t>();
    } else if (j_->is_string()) {
        const std::string& s = j_->get_ref<const std::string&>();
        // "0x" and 1 to 16 digits, so u cannot overflow its 64 bits below. "0x1F" gives 1, then 1
        // * 16 + 15 = 31.
        if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
            fail("a number is expected (an integer or \"0x...\"), not \"" + s + "\"");
        uint64_t u = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                fail("a number is expected (an integer or \"0x...\"), not \"" + s + "\"");
            u = u * 16 + uint64_t(d);
        }
        if (u > uint64_t(INT64_MAX))
            fail("the number is out of range");
        v = int64_t(u);
    } else if (j_->is_number_float()) {
        fail("a whole number is expected");
    } else {
        fail("a number is expected");
    }
    // Both bounds are inclusive; u8, u16 and u32 cast the result without another check and depend
    // on this one.
    if (v < min || v > max)
        fail("the number " + std::to_string(v) + " is outside " + std::to_string(min) + ".." +
             std::to_string(max));
    return v;
}

std::string Node::text() const {
    if (!j_->is_string())
        fail("a string is expected");
    return j_->get<std::string>();
}

Bytes Node::hex() const {
    Bytes b;
    if (!parse_hex(text(), b))
        fail("hex bytes are expected (pairs of hex digits, blanks allowed)");
    return b;
}

bool Node::boolean() const {
    if (!j_->is_boolean())
        fail("true or false is expected");
    return j_->get<bool>();
}

uint32_t opt_u8(const Node& obj, std::string_view name) {
    std::optional<Node> n = obj.find(name);
    return n ? n->u8() : 0;
}

uint32_t opt_u16(const Node& obj, std::string_view name) {
    std::optional<Node> n = obj.find(name);
    return n ? n->u16() : 0;
}

uint32_t opt_u32(const Node& obj, std::string_view name) {
    std::optional<Node> n = obj.find(name);
    return n ? n->u32() : 0;
}

} // namespace dddc
