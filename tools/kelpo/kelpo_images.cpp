#include "kelpo_images.h"

namespace kavkelpo {

bool ImageDrawer::handles(const std::string& op) {
    return op == "AV" || op == "CQ" || op == "Cq" || op == "CP" || op == "Cp";
}

bool ImageDrawer::draw(const Item&, std::span<const uint8_t>, cairo_t*, std::string& why) {
    why = "images are not drawn";
    return false;
}

void ImageDrawer::reset() {}

} // namespace kavkelpo
