// The encodings used inside items and records: stored strings (bit-inverted ANSI text,
// with an optional resource trailer), DEV values, lists and their sub-records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bytes.h"
#include "source.h"

namespace dddc {

struct WriteContext {
    int codePage = 1252;
    uint32_t formatVersion = 0; // of the file that holds what is being written
};

// A source text in the code page (fails at the node when it cannot be held).
std::string ansi_text(const Node& where, const std::string& utf8, int codePage);

// The stored bytes of a string value (without the u16 length): "text",
// {"text", "lib", "id"} or {"hex"}. An empty text gives no bytes.
Bytes stored_string(const Node& value, const WriteContext& ctx);
// u16 length + stored bytes; a string left out (nullopt) is length 0.
void put_str(Bytes& out, const std::optional<Node>& value, const WriteContext& ctx);

// DEV value: u8 type, u16 size, data.
void put_dev(Bytes& out, const Node& value, const WriteContext& ctx);
// A DEV of type 0 and size 0 when left out.
void put_opt_dev(Bytes& out, const std::optional<Node>& value, const WriteContext& ctx);

// The entries of a list value: the array itself, or the "entries" of the object form.
Node list_entries(const Node& list);

using EntryWriter = std::function<void(Bytes&, const Node&)>;
// u32 byte length of the rest, u16 count, the entries. A list left out is empty.
void put_list(Bytes& out, const std::optional<Node>& list, const EntryWriter& entry);

void put_id_list(Bytes& out, const std::optional<Node>& list);                                // 515
void put_item_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx);     // 517
void put_str_data_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx); // 520
void put_condition_list(Bytes& out, const std::optional<Node>& list,
                        const WriteContext& ctx);                                                    // 521
void put_indexed_tray_list(Bytes& out, const std::optional<Node>& list);                             // 526
void put_type_size_value_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx); // 527

// Sub-records.
void put_item(Bytes& out, const Node& item, const WriteContext& ctx);
void put_condition(Bytes& out, const Node& condition, const WriteContext& ctx);

} // namespace dddc
