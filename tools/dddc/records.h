// The records of the 21 categories: their names in the source and their fields in file
// order, with the format gates of the file that holds them.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "bytes.h"
#include "source.h"
#include "stored_values.h"

namespace dddc {

// Categories in the order of the category table; the reader finds an entry by its
// position in this order, never by a stored number.
constexpr int kCategoryOrder[] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                  13, 14, 15, 16, 18, 19, 20, 21, 22, 23};
constexpr size_t kCategoryCount = sizeof kCategoryOrder / sizeof kCategoryOrder[0];

// The category of a key of "records" (a name or a number); 0 when there is none.
int category_of(std::string_view key);
const char* category_name(int category);

// Category of the items of an option category (13 for 3, 14 for 4).
inline int item_category_of(int optionCategory) {
    return optionCategory == 3 ? 13 : 14;
}

struct RecordEnv {
    WriteContext ctx;
    // Ids given to the inline items of options, by their source object.
    const std::map<const Json*, uint32_t>* inlineIds = nullptr;
};

// The whole record: 4 bytes of 0, the u16 id, the category's fields.
Bytes compile_record(int category, const Node& rec, uint32_t id, const RecordEnv& env);

} // namespace dddc
