// Walking the JSON model source with the path of every member at hand, so that each
// error names the place in the source (for instance $.records.paper[2].sizeId).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bytes.h"

namespace dddc {

using Json = nlohmann::ordered_json;

// A fault in the source; caught once in main and printed with the source file's name.
struct SourceError {
    std::string path;
    std::string message;
};

class Node {
public:
    Node(const Json& j, std::string path) : j_(&j), path_(std::move(path)) {}

    const Json& json() const { return *j_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail(const std::string& message) const;

    bool is_object() const { return j_->is_object(); }
    bool is_array() const { return j_->is_array(); }
    bool is_string() const { return j_->is_string(); }

    // Members of an object. `need` fails when the member is missing.
    std::optional<Node> find(std::string_view name) const;
    Node need(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }
    // Fails on any member that is neither in `allowed` nor a comment ("#...").
    void only(std::initializer_list<std::string_view> allowed) const;
    void expect_object() const;

    // Elements of an array.
    size_t size() const;
    Node at(size_t i) const;
    void expect_array() const;

    // A JSON integer or a string holding "0x..." hex, within [min, max].
    int64_t number(int64_t min, int64_t max) const;
    uint32_t u8() const { return uint32_t(number(0, 0xFF)); }
    uint32_t u16() const { return uint32_t(number(0, 0xFFFF)); }
    uint32_t u32() const { return uint32_t(number(0, 0xFFFFFFFF)); }
    std::string text() const;
    Bytes hex() const;
    bool boolean() const;

private:
    const Json* j_;
    std::string path_;
};

// The field `name` of an object as a number, 0 when it is left out.
uint32_t opt_u8(const Node& obj, std::string_view name);
uint32_t opt_u16(const Node& obj, std::string_view name);
uint32_t opt_u32(const Node& obj, std::string_view name);

} // namespace dddc
