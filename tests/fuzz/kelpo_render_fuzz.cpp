// Fuzz entry of KELPO output as kavrod render draws it: every printed side drawn at 10 dpi
// (small rasters, fast runs) and each raster read whole. Any bytes give whole pictures, in
// the order the printer delivers them, or a fault said in words.
#include <cairo.h>

#include <cstdint>
#include <span>

#include "kelpo_render.h"

namespace {

// A side's raster is an RGB24 surface of some pixels; every byte of its rows is read, so
// that a raster smaller than it says is a read past its memory.
bool l_whole(const kavkelpo::Side& side) {
    cairo_surface_t* surface = side.surface;
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
        return false;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface),
              stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0 || stride < width * 4 || data == nullptr)
        return false;
    volatile unsigned sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            sum = sum + data[size_t(y) * size_t(stride) + size_t(x)];
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavkelpo::RenderOptions options;
    options.dpi = 10;
    uint32_t last = 0;
    const kavkelpo::RenderResult result = kavkelpo::render(
        std::span<const uint8_t>(data, size), kavkelpo::Content::Job, options,
        [&](const kavkelpo::Side& side) {
            if (side.index != last + 1 || (side.side != 1 && side.side != 2) || !l_whole(side))
                __builtin_trap(); // sides come whole and in order
            last = side.index;
            return true;
        });
    if (result.sides != last)
        __builtin_trap(); // the result counts the sides handed over
    if (result.fault && result.words.empty())
        __builtin_trap(); // a fault always says why
    if (result.fault && result.offset > size)
        __builtin_trap(); // and where, within the bytes
    return 0;
}
