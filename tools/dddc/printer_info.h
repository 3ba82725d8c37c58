// The printer-information section: items 0 to 39 in id order, without tags, each in
// the shape of its row of the item table (one or n elements of a fixed size or strings).
#pragma once

#include <cstdint>
#include <optional>

#include "bytes.h"
#include "source.h"
#include "stored_values.h"

namespace dddc {

constexpr int kPrinterInfoItems = 40;

// Item 1 (logo image id) as given, 0 when left out; for the reference check.
uint32_t printer_info_logo_id(const std::optional<Node>& items);

// All 40 items. Item 0 is written as 0; the caller patches it at offset 0 of the result
// (the section starts with item 0) once the category table's place is known.
Bytes printer_info_section(const std::optional<Node>& items, const WriteContext& ctx);

} // namespace dddc
