/*
 * Writes the printer-information items one after another by id, with the shape table deciding how
 * each is laid out. printer_info_section first checks all keys of the source object, then writes a
 * placeholder for item 0 and passes items 1 to 39 to put_item. Nothing in the output marks where
 * an item starts, so one that is left out must still write its empty form, or all later items
 * would shift.
 */
#include "printer_info.h"

#include <string>

namespace dddc {
namespace {

// One row per item: a count of 1 or 0 (0: a u16 count stands in the file) and the
// element size (0: each element is a u16 length and a stored string).
struct ItemShape {
    uint8_t count;
    uint8_t elementSize;
};
// The index is the item id, so the order of the rows is part of the format. Row 0 is not
// consulted, because item 0 is written directly.
constexpr ItemShape kItemShapes[kPrinterInfoItems] = {
    {1, 4}, {1, 2}, {1, 4}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 4}, {1, 4}, // 0-9
    {1, 2}, {1, 4}, {1, 4}, {1, 0}, {0, 1}, {1, 4}, {1, 2}, {1, 0}, {1, 0}, {1, 0}, // 10-19
    {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 4}, {0, 2}, {0, 0}, {1, 0}, // 20-29
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 4}, // 30-39
};

void put_element(Bytes& out, const Node& v, unsigned size, const WriteContext& ctx) {
    if (size == 0) {
        put_str(out, v, ctx);
        return;
    }
    // The range takes both signed and unsigned spellings: for one byte it is -128 to 255, and -1
    // and 255 both store 0xFF.
    int64_t max = (int64_t(1) << (8 * size)) - 1;
    int64_t min = -(int64_t(1) << (8 * size - 1));
    kav_append_le(out, uint64_t(v.number(min, max)), size);
}

void put_item(Bytes& out, int id, const std::optional<Node>& v, const WriteContext& ctx) {
    const ItemShape shape = kItemShapes[id];
    // The "hex" form replaces the whole item, including any count or string length, so those bytes
    // must already have the item's shape.
    if (v && v->is_object() && v->has("hex")) {
        v->only({"hex"});
        put_bytes(out, v->need("hex").hex());
        return;
    }
    if (shape.count == 1) {
        // An absent single element becomes a zero of its own width, or a zero length for a string.
        if (!v) {
            if (shape.elementSize == 0)
                kav_append_u16le(out, 0);
            else
                kav_append_le(out, 0, shape.elementSize);
            return;
        }
        if (v->is_array())
            v->fail("item " + std::to_string(id) + " holds one element, not a list");
        put_element(out, *v, shape.elementSize, ctx);
        return;
    }
    if (!v) {
        kav_append_u16le(out, 0);
        return;
    }
    // A list may be a plain array or an object with its own count. The given count is written even
    // when it differs from the values: a "count" of 3 without "values" writes 3 and no elements.
    std::optional<Node> entries = v;
    std::optional<uint32_t> count;
    if (v->is_object()) {
        v->only({"count", "values"});
        count = v->need("count").u16();
        entries = v->find("values");
    } else if (!v->is_array()) {
        v->fail("item " + std::to_string(id) + " is a list: an array is expected");
    }
    size_t n = entries ? entries->size() : 0;
    if (n > 0xFFFF)
        entries->fail("at most 65535 elements");
    kav_append_u16le(out, count ? *count : uint32_t(n));
    for (size_t i = 0; i < n; ++i)
        put_element(out, entries->at(i), shape.elementSize, ctx);
}

} // namespace

uint32_t printer_info_logo_id(const std::optional<Node>& items) {
    if (!items)
        return 0;
    std::optional<Node> v = items->find("1");
    // An item given as an object, such as the "hex" form, reports 0 here.
    if (!v || (v->is_object()))
        return 0;
    return v->u16();
}

Bytes printer_info_section(const std::optional<Node>& items, const WriteContext& ctx) {
    if (items) {
        items->expect_object();
        // The write loop looks up known ids only, so a mistyped key would go unnoticed without
        // this pass.
        for (auto it = items->json().begin(); it != items->json().end(); ++it) {
            const std::string& key = it.key();
            if (!key.empty() && key[0] == '#')
                continue;
            Node n = *items->find(key);
            bool numeric =
                !key.empty() && key.size() <= 2 && key.find_first_not_of("0123456789") == std::string::npos;
            int id = numeric ? std::stoi(key) : -1;
            if (id == 0)
                n.fail("item 0 is the distance to the category table; dddc computes it");
            // Comparing the number turned back into text refuses "07", which the write loop,
            // looking for "7", would never find.
            if (!numeric || id < 1 || id >= kPrinterInfoItems || std::to_string(id) != key)
                n.fail("printer-information items are \"1\" to \"39\"");
        }
    }
    Bytes out;
    kav_append_u32le(out, 0); // item 0, patched by the caller
    for (int id = 1; id < kPrinterInfoItems; ++id)
        put_item(out, id, items ? items->find(std::to_string(id)) : std::nullopt, ctx);
    return out;
}

} // namespace dddc
