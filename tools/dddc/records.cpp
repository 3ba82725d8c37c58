/*
 * Encodes one source record into its bytes, with one writer function for each record layout.
 * compile_record writes the common six-byte start, then either copies a raw body or picks the
 * writer by category. Each writer first names the members it accepts and then appends its fields
 * in a fixed order. The fields carry no tags, so the order of the calls is the format. A new field
 * needs its name in the accepted list as well as a write in the right place, and a version test if
 * older formats lack it.
 */
#include "records.h"

#include <string>

#include "picture.h"

namespace dddc {
namespace {

struct CategoryName {
    int category;
    const char* name;
};
// This table serves both directions: category_of goes from key to number and category_name from
// number to name. The numbers must match the cases in compile_record.
constexpr CategoryName kCategoryNames[] = {
    {3, "deviceOption"},
    {4, "documentOption"},
    {5, "tray"},
    {6, "secondTray"},
    {7, "deviceConstraint"},
    {8, "documentConstraint"},
    {9, "imCondition"},
    {10, "paper"},
    {11, "font"},
    {12, "image"},
    {13, "deviceOptionItem"},
    {14, "documentOptionItem"},
    {15, "vjcl"},
    {16, "tvk"},
    {17, "sizeData"},
    {18, "icon"},
    {19, "paperType"},
    {20, "groupedValues"},
    {21, "favorite"},
    {22, "adcQuery"},
    {23, "trayIndex"},
};

// Format versions at which gated fields appear.
constexpr uint32_t kFormat0200 = 0x0200;
constexpr uint32_t kFormat0400 = 0x0400;
constexpr uint32_t kFormat0500 = 0x0500;

// The size is checked before either element is read. The result is four bytes, width first.
void put_point(Bytes& out, const Node& p) {
    if (p.size() != 2)
        p.fail("a point is [width, length]");
    kav_append_u16le(out, p.at(0).u16());
    kav_append_u16le(out, p.at(1).u16());
}

// u16 size (or u32 with `wide`) and the bytes of an optional hex member.
void put_sized_hex(Bytes& out, const Node& rec, std::string_view name, bool wide) {
    // A missing member leaves the buffer empty, so a length of zero is still written and the
    // fields after it keep their place.
    Bytes b;
    if (std::optional<Node> n = rec.find(name))
        b = n->hex();
    // This lookup cannot miss: more than 65535 bytes can only have come from a member that is
    // present.
    if (!wide && b.size() > 0xFFFF)
        rec.need(name).fail("at most 65535 bytes");
    if (wide)
        kav_append_u32le(out, uint32_t(b.size()));
    else
        kav_append_u16le(out, uint32_t(b.size()));
    put_bytes(out, b);
}

// Writes categories 3 and 4, which share one layout. The items are looked up before anything is
// written because the default item depends on how many there are.
void option(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "selectionMethod", "defaultItem", "refId", "items", "list2", "list3",
            "iconId", "secondName"});
    std::optional<Node> items = r.find("items");
    size_t itemsCount = items ? list_entries(*items).size() : 0;
    put_str(out, r.find("name"), env.ctx);
    put_u8(out, opt_u8(r, "selectionMethod"));
    // Without "defaultItem" the field is 1 when the item list has entries and 0 when it is empty.
    // A given value is written as it is, without a check against the list length.
    if (std::optional<Node> d = r.find("defaultItem"))
        kav_append_u16le(out, d->u16());
    else
        kav_append_u16le(out, itemsCount ? 1 : 0);
    kav_append_u16le(out, opt_u16(r, "refId"));
    put_list(out, items, [&](Bytes& b, const Node& e) {
        // An item may be written out in place as an object instead of an id. Its id is found by
        // the address of its JSON node, so the map must have been filled from this same tree, and
        // the tree must not be copied or moved in between. An object that is not in the map gets
        // id 0.
        if (e.is_object()) {
            auto it = env.inlineIds->find(&e.json());
            kav_append_u16le(b, it == env.inlineIds->end() ? 0 : it->second);
        } else {
            kav_append_u16le(b, e.u16());
        }
    });
    put_id_list(out, r.find("list2"));
    put_id_list(out, r.find("list3"));
    kav_append_u16le(out, opt_u16(r, "iconId"));
    // Below this version a given "secondName" still passes the member check above but leaves no
    // bytes. The other version tests in this file work the same way.
    if (env.ctx.formatVersion >= kFormat0400)
        put_str(out, r.find("secondName"), env.ctx);
}

// Writes categories 13 and 14. No field here depends on the format version, so the layout is the
// same for all of them.
void option_item(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "refCategory", "refId", "itemRefId", "list1", "list2", "value", "iconId"});
    put_str(out, r.find("name"), env.ctx);
    kav_append_u16le(out, opt_u16(r, "refCategory"));
    kav_append_u16le(out, opt_u16(r, "refId"));
    kav_append_u16le(out, opt_u16(r, "itemRefId"));
    put_id_list(out, r.find("list1"));
    put_id_list(out, r.find("list2"));
    put_opt_dev(out, r.find("value"), env.ctx);
    kav_append_u16le(out, opt_u16(r, "iconId"));
}

// Writes categories 5 and 6. Fields that came with later versions stand at the end in version
// order, so an older record is a prefix of a newer one; keep that when adding a field.
void tray(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "sizeId", "trayArg", "papers", "feeds", "duplex", "secondName"});
    put_str(out, r.find("name"), env.ctx);
    kav_append_u16le(out, opt_u16(r, "sizeId"));
    kav_append_u16le(out, opt_u16(r, "trayArg"));
    put_id_list(out, r.find("papers"));
    put_id_list(out, r.find("feeds"));
    if (env.ctx.formatVersion >= kFormat0200)
        put_u8(out, opt_u8(r, "duplex"));
    if (env.ctx.formatVersion >= kFormat0400)
        put_str(out, r.find("secondName"), env.ctx);
}

// After the name come 11 bytes of fixed fields, 14 from format 0x0200 and 16 from 0x0500.
void paper(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "attribute", "sizeId", "imageableId", "marginId", "portraitArg",
            "secondArg", "duplex", "duplexSizeId", "additionalFlag"});
    put_str(out, r.find("name"), env.ctx);
    put_u8(out, opt_u8(r, "attribute"));
    kav_append_u16le(out, opt_u16(r, "sizeId"));
    kav_append_u16le(out, opt_u16(r, "imageableId"));
    kav_append_u16le(out, opt_u16(r, "marginId"));
    kav_append_u16le(out, opt_u16(r, "portraitArg"));
    kav_append_u16le(out, opt_u16(r, "secondArg"));
    if (env.ctx.formatVersion >= kFormat0200) {
        put_u8(out, opt_u8(r, "duplex"));
        kav_append_u16le(out, opt_u16(r, "duplexSizeId"));
    }
    if (env.ctx.formatVersion >= kFormat0500)
        kav_append_u16le(out, opt_u16(r, "additionalFlag"));
}

// Both points are required, so the body is eight bytes: lower width and length, then upper width
// and length.
void size_data(Bytes& out, const Node& r, const RecordEnv&) {
    r.only({"id", "file", "lower", "upper"});
    put_point(out, r.need("lower"));
    put_point(out, r.need("upper"));
}

// Unlike in tray and paper, "duplex" is written here for every format version; only the second
// name depends on it.
void paper_type(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "duplex", "secondName"});
    put_str(out, r.find("name"), env.ctx);
    put_u8(out, opt_u8(r, "duplex"));
    if (env.ctx.formatVersion >= kFormat0400)
        put_str(out, r.find("secondName"), env.ctx);
}

// Writes categories 7 and 8. Of its members only "item" is required. The put_item called here is
// not the function of that name in printer_info.cpp, which is local to that file.
void constraint(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "item", "code", "message", "conditions", "solutions"});
    put_item(out, r.need("item"), env.ctx);
    kav_append_u16le(out, opt_u16(r, "code"));
    put_str(out, r.find("message"), env.ctx);
    put_condition_list(out, r.find("conditions"), env.ctx);
    put_item_list(out, r.find("solutions"), env.ctx);
}

// The condition list varies in length and comes first, so the three numbers after it have no fixed
// offset in the record.
void im_condition(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "conditions", "place1", "place2", "imageId"});
    put_condition_list(out, r.find("conditions"), env.ctx);
    kav_append_u16le(out, opt_u16(r, "place1"));
    kav_append_u16le(out, opt_u16(r, "place2"));
    kav_append_u16le(out, opt_u16(r, "imageId"));
}

void tray_index(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "conditions", "trays"});
    put_condition_list(out, r.find("conditions"), env.ctx);
    put_indexed_tray_list(out, r.find("trays"));
}

// The attribute goes before the conditions here, whereas tvk puts its two single bytes after them.
void vjcl(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "attribute", "conditions", "command", "argument", "additionalFlag"});
    kav_append_u16le(out, opt_u16(r, "attribute"));
    put_condition_list(out, r.find("conditions"), env.ctx);
    put_str(out, r.find("command"), env.ctx);
    put_str(out, r.find("argument"), env.ctx);
    if (env.ctx.formatVersion >= kFormat0500)
        kav_append_u16le(out, opt_u16(r, "additionalFlag"));
}

void tvk(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "conditions", "byte1", "byte2", "data", "dataText"});
    put_condition_list(out, r.find("conditions"), env.ctx);
    put_u8(out, opt_u8(r, "byte1"));
    put_u8(out, opt_u8(r, "byte2"));
    Bytes data;
    std::optional<Node> hex = r.find("data");
    std::optional<Node> text = r.find("dataText");
    // The two forms exclude each other, but both may be missing; the record then ends with a data
    // length of 0.
    if (hex && text)
        r.fail("a TVK record takes \"data\" or \"dataText\"");
    if (hex)
        data = hex->hex();
    if (text) {
        for (char c : text->text()) {
            // Plain char may be signed. Without the cast a byte such as 0xE9 would compare as
            // negative and slip through the test.
            if (static_cast<unsigned char>(c) >= 0x80)
                text->fail("\"dataText\" is ASCII; give other bytes as \"data\"");
            data.push_back(uint8_t(c));
        }
    }
    if (data.size() > 0xFFFF)
        r.fail("at most 65535 bytes of data");
    kav_append_u16le(out, uint32_t(data.size()));
    put_bytes(out, data);
}

// u16 N, N u16 lengths, then the N strings' stored bytes in the same order.
void put_name_list(Bytes& out, const std::optional<Node>& list, const WriteContext& ctx) {
    if (!list) {
        kav_append_u16le(out, 0);
        return;
    }
    if (list->size() > 0xFFFF)
        list->fail("at most 65535 names");
    // All lengths stand before the first string, so every string has to be converted before
    // anything is written. Two names of 3 and 5 stored bytes give the numbers 2, 3, 5 and then 8
    // bytes of text.
    std::vector<Bytes> stored;
    for (size_t i = 0; i < list->size(); ++i)
        stored.push_back(stored_string(list->at(i), ctx));
    kav_append_u16le(out, uint32_t(stored.size()));
    for (const Bytes& s : stored)
        kav_append_u16le(out, uint32_t(s.size()));
    for (const Bytes& s : stored)
        put_bytes(out, s);
}

// The two hex members differ in the width of their length field: u16 for "skipped" and u32 for
// "vfm". "additionalFlag" is written for every version here, while paper and vjcl write it from
// 0x0500 only.
void font(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "secondString", "substitutes", "secondNames", "skipped", "vfm",
            "additionalFlag", "values"});
    put_str(out, r.find("name"), env.ctx);
    put_str(out, r.find("secondString"), env.ctx);
    put_name_list(out, r.find("substitutes"), env.ctx);
    put_name_list(out, r.find("secondNames"), env.ctx);
    put_sized_hex(out, r, "skipped", false);
    put_sized_hex(out, r, "vfm", true);
    kav_append_u16le(out, opt_u16(r, "additionalFlag"));
    // Below this version not even the count of the values is written, so the record ends with the
    // flag.
    if (env.ctx.formatVersion >= kFormat0400) {
        std::optional<Node> values = r.find("values");
        size_t n = values ? values->size() : 0;
        if (n > 0xFFFF)
            values->fail("at most 65535 values");
        kav_append_u16le(out, uint32_t(n));
        for (size_t i = 0; i < n; ++i)
            put_dev(out, values->at(i), env.ctx);
    }
}

// Exactly one of the two members must be given. A "dib" is returned byte for byte without a look
// at its header, so for an icon it must already contain the mask. The last fail call has to throw,
// because no return follows it.
Bytes picture_or_dib(const Node& r, bool icon) {
    std::optional<Node> pic = r.find("picture");
    std::optional<Node> dib = r.find("dib");
    if (pic && dib)
        r.fail("give \"picture\" or \"dib\", not both");
    if (pic)
        return picture_dib(*pic, icon);
    if (dib)
        return dib->hex();
    r.fail("the record needs a \"picture\" or a \"dib\"");
}

void image(Bytes& out, const Node& r, const RecordEnv&) {
    r.only({"id", "file", "kind", "attr1", "attr2", "skipped", "picture", "dib"});
    // The kind is 1 when left out, not 0.
    put_u8(out, r.has("kind") ? r.need("kind").u8() : 1);
    kav_append_u16le(out, opt_u16(r, "attr1"));
    kav_append_u16le(out, opt_u16(r, "attr2"));
    put_sized_hex(out, r, "skipped", false);
    Bytes bitmap = picture_or_dib(r, false);
    Bytes fileHeader = bitmap_file_header(bitmap);
    // The stored size covers the file header and the DIB. A 24-bit picture of one pixel has 40 + 4
    // bytes of DIB, so 58 is written.
    kav_append_u32le(out, uint32_t(fileHeader.size() + bitmap.size()));
    put_bytes(out, fileHeader);
    put_bytes(out, bitmap);
}

// An icon is stored as a bare DIB with no file header, and its size field is u16 where image uses
// u32.
void icon(Bytes& out, const Node& r, const RecordEnv&) {
    r.only({"id", "file", "picture", "dib"});
    Bytes picture = picture_or_dib(r, true);
    // A 32 x 32 icon with 16 colours takes 40 + 64 + 512 + 128 = 744 bytes, but at 256 x 256 and 8
    // bits the colour rows alone are 65536 bytes and fail here.
    if (picture.size() > 0xFFFF)
        r.fail("an icon picture holds at most 65535 bytes");
    kav_append_u16le(out, uint32_t(picture.size()));
    put_bytes(out, picture);
}

void grouped_values(Bytes& out, const Node& r, const RecordEnv&) {
    r.only({"id", "file", "attribute", "type", "elementSize", "count", "elements", "hex"});
    uint32_t elementType = opt_u8(r, "type");
    // The element type only suggests a size: 1 byte for types 1 and 8, 2 bytes for 2 and 3,
    // otherwise 4. An "elementSize" in the source replaces it.
    uint32_t elementSize = elementType == 1 || elementType == 8   ? 1
                           : elementType == 2 || elementType == 3 ? 2
                                                                  : 4;
    if (std::optional<Node> s = r.find("elementSize"))
        elementSize = s->u16();
    std::optional<Node> numbers = r.find("elements");
    std::optional<Node> hex = r.find("hex");
    if (numbers && hex)
        r.fail("give \"elements\" or \"hex\", not both");
    Bytes elements;
    size_t count = 0;
    if (numbers) {
        // The sizes derived from the type are all in range, so this can only fail when
        // "elementSize" was given, and the lookup for the message finds it.
        if (elementSize < 1 || elementSize > 8)
            r.need("elementSize").fail("numbers fit elements of 1 to 8 bytes; give wider ones as \"hex\"");
        // Two-byte elements accept -32768 to 65535, so signed and unsigned values both fit. Eight
        // bytes need their own limits, because shifting a 64-bit value by 64 is undefined.
        int64_t max = elementSize >= 8 ? INT64_MAX : (int64_t(1) << (8 * elementSize)) - 1;
        int64_t min = elementSize >= 8 ? INT64_MIN : -(int64_t(1) << (8 * elementSize - 1));
        count = numbers->size();
        for (size_t i = 0; i < count; ++i)
            kav_append_le(elements, uint64_t(numbers->at(i).number(min, max)), elementSize);
    } else if (hex) {
        elements = hex->hex();
        // The count follows from the bytes: 12 bytes of size 4 make 3 elements. The test for zero
        // avoids a division by zero, as "elementSize" may be 0 with "hex".
        count = elementSize ? elements.size() / elementSize : 0;
    }
    if (count > 0xFFFF)
        r.fail("at most 65535 elements");
    kav_append_u16le(out, opt_u16(r, "attribute"));
    put_u8(out, elementType);
    kav_append_u16le(out, elementSize);
    kav_append_u32le(out, 0);
    // A "count" in the source replaces the computed number but does not change which element bytes
    // follow.
    kav_append_u16le(out, r.has("count") ? r.need("count").u16() : uint32_t(count));
    put_bytes(out, elements);
}

void favorite(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "name", "settings"});
    put_str(out, r.find("name"), env.ctx);
    // This u32 is always 0; no member of the source sets it.
    kav_append_u32le(out, 0);
    std::optional<Node> settings = r.find("settings");
    size_t n = settings ? settings->size() : 0;
    if (n > 0xFFFF)
        settings->fail("at most 65535 settings");
    kav_append_u16le(out, uint32_t(n));
    // Each setting is a u16 followed directly by its value. Both members are required, so no entry
    // can be half written.
    for (size_t i = 0; i < n; ++i) {
        Node e = settings->at(i);
        e.only({"setting", "value"});
        kav_append_u16le(out, e.need("setting").u16());
        put_dev(out, e.need("value"), env.ctx);
    }
}

void adc_query(Bytes& out, const Node& r, const RecordEnv& env) {
    r.only({"id", "file", "group", "code", "valueType", "valueSize", "handler", "flags", "targetId",
            "strings", "values"});
    uint32_t valueType = opt_u8(r, "valueType");
    // The size follows from the value type, so type 2 gives 2 and type 8 gives 1; a type not
    // listed gives 0. "valueSize" overrides this, even for a listed type.
    uint32_t valueSize = valueType == 1 || valueType == 4 || valueType == 5 || valueType == 10 ? 4
                         : valueType == 2 || valueType == 3                                    ? 2
                         : valueType == 8                                                      ? 1
                                                                                               : 0;
    if (std::optional<Node> s = r.find("valueSize"))
        valueSize = s->u16();
    kav_append_u16le(out, opt_u16(r, "group"));
    kav_append_u16le(out, opt_u16(r, "code"));
    put_u8(out, valueType);
    kav_append_u16le(out, valueSize);
    put_u8(out, opt_u8(r, "handler"));
    kav_append_u16le(out, opt_u16(r, "flags"));
    kav_append_u16le(out, opt_u16(r, "targetId"));
    put_str_data_list(out, r.find("strings"), env.ctx);
    put_type_size_value_list(out, r.find("values"), env.ctx);
}

} // namespace

// A key matches by name or by plain decimal number, so "tray" and "5" both give 5, while "05" does
// not match. The result 0 means unknown, which works because the table has no category 0.
int category_of(std::string_view key) {
    for (const CategoryName& c : kCategoryNames)
        if (key == c.name || key == std::to_string(c.category))
            return c.category;
    return 0;
}

// The result points to a string literal, so callers may keep it and must not free it. An unknown
// number gives "?" and never a null pointer, so the result can go straight into a message.
const char* category_name(int category) {
    for (const CategoryName& c : kCategoryNames)
        if (c.category == category)
            return c.name;
    return "?";
}

Bytes compile_record(int category, const Node& rec, uint32_t id, const RecordEnv& env) {
    Bytes out;
    // These four bytes are written as 0 and nothing in this function fills them in. With the u16
    // id they make the six bytes that start every record.
    kav_append_u32le(out, 0);
    kav_append_u16le(out, id);
    // A raw record supplies everything after the id. It returns before the switch, so neither the
    // category nor the format version affects its bytes.
    if (rec.has("raw")) {
        rec.only({"id", "file", "raw"});
        put_bytes(out, rec.need("raw").hex());
        return out;
    }
    // Categories that share a case share a layout, so a change to such a writer alters both of
    // them.
    switch (category) {
        case 3:
        case 4:
            option(out, rec, env);
            break;
        case 13:
        case 14:
            option_item(out, rec, env);
            break;
        case 5:
        case 6:
            tray(out, rec, env);
            break;
        case 7:
        case 8:
            constraint(out, rec, env);
            break;
        case 9:
            im_condition(out, rec, env);
            break;
        case 10:
            paper(out, rec, env);
            break;
        case 11:
            font(out, rec, env);
            break;
        case 12:
            image(out, rec, env);
            break;
        case 15:
            vjcl(out, rec, env);
            break;
        case 16:
            tvk(out, rec, env);
            break;
        case 17:
            size_data(out, rec, env);
            break;
        case 18:
            icon(out, rec, env);
            break;
        case 19:
            paper_type(out, rec, env);
            break;
        case 20:
            grouped_values(out, rec, env);
            break;
        case 21:
            favorite(out, rec, env);
            break;
        case 22:
            adc_query(out, rec, env);
            break;
        case 23:
            tray_index(out, rec, env);
            break;
        default:
            // Reached for a number without a layout, such as the 0 that category_of returns for an
            // unknown key.
            rec.fail("no records of category " + std::to_string(category));
    }
    return out;
}

} // namespace dddc
