#include "kelpo_text.h"

namespace kavkelpo {

bool TextDrawer::handles(const std::string& op) {
    return op.size() == 2 && op[0] == 'D' && op != "DB" && op != "Db";
}

bool TextDrawer::draw(const Item&, std::span<const uint8_t>, cairo_t*, std::string& why) {
    why = "text is not drawn";
    return false;
}

void TextDrawer::reset() {}

} // namespace kavkelpo
