// A renderer of KELPO: it reads a job (or a page-store file) with the one reader and draws
// every printed side onto a page raster at a chosen resolution, keeping the printer's
// graphics state as docs/kelpo.md defines it. Paths, clips and images go through Cairo;
// the raster operations Cairo lacks are done on the page raster.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kelpo_reader.h"

namespace kavkelpo {

// The default bound of a page raster: 300 million pixels (A3 at 1200 dpi), 1.2 GB.
constexpr uint64_t kRenderMaxPixels = 300000000;

struct RenderOptions {
    double dpi = 150;            // of the page raster; 600 is the printer's own
    std::vector<uint32_t> sides; // printed sides to draw, from 1; empty: every side
    // The largest page raster in pixels; a larger page is drawn as one white pixel.
    uint64_t maxPixels = kRenderMaxPixels;
};

// One printed side, handed to the sink while its raster is alive.
struct Side {
    uint32_t index = 0;               // printed side from 1, in the order the printer delivers them
    uint32_t sheet = 0;               // sheet from 1
    uint32_t side = 1;                // 1 front, 2 back
    double widthMm = 0, heightMm = 0; // of the picture: the paper turned by its paper direction
    bool colour = false;
    uint64_t drawn = 0;                 // records drawn on this side
    std::vector<std::string> notDrawn;  // records it could not draw: "op at offset: why"
    bool cut = false;                   // the bytes broke off inside this side: drawn up to the fault
    cairo_surface_t* surface = nullptr; // the page raster, CAIRO_FORMAT_RGB24
};

// Answers false to stop the rendering.
using SideSink = std::function<bool(const Side&)>;

struct RenderResult {
    bool fault = false;  // the bytes could not be read to their end
    uint64_t offset = 0; // of the item that holds the fault
    std::string words;   // why
    uint32_t sides = 0;  // sides handed to the sink
};

// Draws the sides of `bytes` and hands each to `sink`, one page raster at a time. On a
// fault the sides before it are drawn and nothing is drawn from bytes past it.
RenderResult render(std::span<const uint8_t> bytes, Content content, const RenderOptions& options,
                    const SideSink& sink);

} // namespace kavkelpo
