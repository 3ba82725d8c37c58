#include "kelpo_render.h"

#include "kelpo_images.h"
#include "kelpo_text.h"

namespace kavkelpo {

RenderResult render(std::span<const uint8_t> bytes, Content content, const RenderOptions&, const SideSink&) {
    RenderResult result;
    Reader reader(bytes, content);
    Item item;
    Reader::Result r;
    while ((r = reader.next(item)) == Reader::Result::Item) {
    }
    if (r == Reader::Result::Fault) {
        result.fault = true;
        result.offset = reader.offset();
        result.words = reader.fault();
    }
    return result;
}

} // namespace kavkelpo
